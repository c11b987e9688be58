#pragma once

#include <QPointer>
#include <QWidget>

class AppState;
class PersonaInfoCard;
class PersonaManager;
class ProminentButton;
class ProviderConfigurationManager;
class ProviderModelCard;
class QAction;
class QLabel;
class SystemImage;

// What an empty conversation shows. With no provider: "No Provider Configured" and a button (Ctrl+,)
// that opens the settings on the providers page. With a provider: an invitation to type and the cards
// of the selected provider and persona; the cards open the selector on their tab, and the persona card
// can clear the persona.
class ChatEmptyStateView : public QWidget {
    Q_OBJECT
public:
    ChatEmptyStateView(AppState &appState, ProviderConfigurationManager &providers, PersonaManager &personas,
                       QWidget *parent = nullptr);

    // Test seams: the state, texts and cards shown, for tests that read and click them.
    bool showsNoProviderState() const { return m_noProvider; }
    QString titleText() const;
    QString subtitleText() const;
    QString symbolName() const;
    ProminentButton *settingsButton() const { return m_settingsButton; }
    // The cards are made the first time a provider is configured; null until then.
    ProviderModelCard *providerCard() const { return m_providerCard; }
    PersonaInfoCard *personaCard() const { return m_personaCard; }

    // Shows the settings window on the providers page.
    void openProviderSettings();
    // Clears the selected persona and removes the stored selection.
    void clearPersona();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void makeCards();
    void refresh();
    void refreshColors();
    void bindSettingsKey();

    AppState &m_appState;
    ProviderConfigurationManager &m_providers;
    PersonaManager &m_personas;
    SystemImage *m_symbol;
    QLabel *m_title;
    QLabel *m_subtitle;
    ProminentButton *m_settingsButton;
    QWidget *m_cards = nullptr;
    ProviderModelCard *m_providerCard = nullptr;
    PersonaInfoCard *m_personaCard = nullptr;
    QPointer<QAction> m_settingsAction;
    bool m_noProvider = true;
};
