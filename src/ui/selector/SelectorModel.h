#pragma once

#include "app/state/SelectorMode.h"
#include "engine/Persona.h"
#include "engine/Provider.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

class AppState;
class PersonaManager;
class ProviderConfigurationManager;
class QTimer;
class SelectorManager;

// What the model and persona selector shows and where its highlight is, without any widget: the query
// and its debounced copy, the filtered providers, models and personas, the row numbering, the highlighted
// row and what the keys, a pick and a tab switch do. It owns no data: it reads the provider and persona
// stores and hands every choice to its host with a signal. Built afresh for every opening.
class SelectorModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QString debouncedSearchText READ debouncedSearchText NOTIFY debouncedSearchTextChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY selectedIndexChanged)
public:
    // The slide direction of the last tab switch.
    enum class AnimationDirection { none, leftToRight, rightToLeft };

    // A provider with the part of its model names that passed the filter, in the provider's order.
    struct ProviderModels {
        Provider provider;
        QStringList models;
    };
    // One model row: the provider and one of its names.
    struct ModelRow {
        Provider provider;
        QString model;
    };

    static constexpr int debounceMilliseconds = 200;

    SelectorModel(AppState &appState, ProviderConfigurationManager &providers, PersonaManager &personas,
                  QObject *parent = nullptr);

    SelectorMode selectorMode() const;
    AnimationDirection animationDirection() const { return m_animationDirection; }
    QString searchText() const { return m_searchText; }
    // Empty text clears the filter at once; any other filters debounceMilliseconds after the last change.
    void setSearchText(const QString &text);
    // Filters by the query at once when its delay is still running (Return picks from what was typed).
    void applyPendingSearchText();
    QString debouncedSearchText() const { return m_debouncedSearchText; }
    int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index);

    const QList<ProviderModels> &filteredProviders() const { return m_filteredProviders; }
    const QList<ModelRow> &flattenedModels() const { return m_flattenedModels; }
    const QList<Persona> &filteredPersonas() const { return m_filteredPersonas; }
    bool shouldShowNoneOption() const { return m_shouldShowNoneOption; }
    // The personas tab offers only the create row: the persona store is empty.
    bool showsCreateRow() const;
    // Rows that the highlight can be on in the current tab.
    int rowCount() const;
    // Nothing to show: the empty result instead of a list.
    bool isEmpty() const;

    // The model rows of providers, provider by provider and name by name.
    static QList<ModelRow> flattenModels(const QList<ProviderModels> &providers);
    // The first row of that provider and exact name; 0 when either is absent or no row matches.
    static int flatIndexOfModel(const std::optional<QUuid> &providerId, const std::optional<QString> &model,
                                const QList<ProviderModels> &providers);

    // The row of the model in use, the first persona match or the persona in use.
    int initialModelIndex() const;
    int initialPersonaIndex() const;
    void resetSelection();
    // One row up (-1) or down (+1), clamped, no wrap-around.
    void moveSelection(int step);
    // Picks the highlighted row (Return); at most one pick per selector.
    void selectCurrentItem();
    // A click on a model row: highlights it, then picks it.
    void clickModel(const Provider &provider, const QString &model);
    // A click on the None row (no persona) or a persona row (its row number).
    void clickPersona(int row);
    // A click on the create row: settings open on Personas and the selector closes.
    void clickCreatePersona();
    // The gear: settings on the page of the tab; the selector closes.
    void openSettingsForMode();
    void switchMode(SelectorMode mode);
    // Escape and "DismissModelSelector".
    void dismiss();
    // Keys pressed while the selector has the keyboard; false when the key is not the selector's.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);

Q_SIGNALS:
    // What the selector reports to its host, which applies a choice to the stores and hides the
    // selector: a model picked, a persona picked (none clears it), or the selector closed.
    void modelSelected(const Provider &provider, const QString &model);
    void personaSelected(const std::optional<Persona> &persona);
    void dismissed();
    void searchTextChanged();
    void debouncedSearchTextChanged();
    void selectedIndexChanged();
    // Sent before the tab changes, so views can keep what they show for a slide.
    void modeAboutToChange(SelectorMode from, SelectorMode to);
    void modeChanged();
    // The filtered lists were computed again (query, tab or stores changed).
    void contentChanged();
    // The persona or model in use changed: check marks move.
    void inUseChanged();
    // The search field should take the keyboard focus.
    void focusSearchRequested();

private:
    void modeDidChange();
    void setDebouncedSearchText(const QString &text);
    void recompute();
    void requestSearchFocus();
    void pickModel(const ModelRow &row);
    void pickPersona(const std::optional<Persona> &persona);
    void openSettingsPage(const QString &page, bool dismissWithNotification);
    int personaRowOffset() const { return m_shouldShowNoneOption ? 1 : 0; }

    AppState &m_appState;
    SelectorManager &m_selector;
    ProviderConfigurationManager &m_providers;
    PersonaManager &m_personas;
    QTimer *m_debounce;
    QString m_searchText;
    QString m_debouncedSearchText;
    QString m_pendingSearchText;
    int m_selectedIndex = 0;
    AnimationDirection m_animationDirection = AnimationDirection::none;
    bool m_picked = false;

    // Lower-cased names, computed once per change of the stores.
    struct LoweredProvider {
        QString name;
        QStringList models;
    };
    QList<LoweredProvider> m_loweredProviders;
    QStringList m_loweredPersonas;

    QList<ProviderModels> m_filteredProviders;
    QList<ModelRow> m_flattenedModels;
    QList<Persona> m_filteredPersonas;
    bool m_shouldShowNoneOption = false;
};
