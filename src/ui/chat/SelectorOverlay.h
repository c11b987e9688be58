#pragma once

#include "engine/Persona.h"
#include "engine/Provider.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class AppState;
class PersonaManager;
class ProviderConfigurationManager;
class QVariantAnimation;
class SelectorManager;

// The host of the model and persona selector over the chat: while the selector state says it is shown, a
// dimming layer (a click on it posts "DismissModelSelector") and a fresh selector, 10 points in from the
// edges, fade in; they fade out and the selector is discarded when it is hidden. What the selector
// reports is written to the provider or persona store, and the selector is hidden.
class SelectorOverlay : public QWidget {
    Q_OBJECT
public:
    using SelectorFactory = std::function<QWidget *(QWidget *parent)>;

    static constexpr int selectorInset = 10;
    static constexpr qreal dimOpacity = 0.3;
    static constexpr int fadeMilliseconds = 100;

    // The factory builds the selector on each opening; without one, the standard selector.
    SelectorOverlay(AppState &appState, ProviderConfigurationManager &providers, PersonaManager &personas,
                    SelectorFactory factory = {}, QWidget *parent = nullptr);

    QWidget *selector() const { return m_selector; }
    // 0 hidden, 1 fully shown.
    qreal presence() const { return m_presence; }

    // Clears the selector's shown flag and its last command.
    void hideSelector();
    // Builds a selector out of sight, lays it out and draws its panel into an image, then lets it go: what
    // the first opening would otherwise do for the first time (the fonts of its texts, its symbols, its
    // style, and its shadow, which the pixmap cache keeps as after any opening) is done now, while the
    // application is idle. Nothing happens while a selector is shown.
    void prepare();

    // What the selector reports. Each is applied one event-loop turn later, after the selector has
    // finished handling the key or click: the choice goes to the store and the selector is hidden.
    void applyModelChoice(const Provider &provider, const QString &model);
    void applyPersonaChoice(const std::optional<Persona> &persona);
    void dismissSelector();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void visibilityChanged();
    void setPresence(qreal presence);
    void placeSelector();

    SelectorManager &m_selectorManager;
    ProviderConfigurationManager &m_providers;
    PersonaManager &m_personas;
    SelectorFactory m_factory;
    QPointer<QWidget> m_selector;
    QVariantAnimation *m_fade;
    qreal m_presence = 0;
};
