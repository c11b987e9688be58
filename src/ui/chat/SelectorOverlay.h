#pragma once

#include "ui/selector/SelectorCallbacks.h"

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
// edges, fade in; they fade out and the selector is discarded when it is hidden. The selector
// gets callbacks that write the provider or persona store and then hide it.
class SelectorOverlay : public QWidget {
    Q_OBJECT
public:
    using SelectorFactory = std::function<QWidget *(const SelectorCallbacks &callbacks, QWidget *parent)>;

    static constexpr int selectorInset = 10;
    static constexpr qreal dimOpacity = 0.3;
    static constexpr int fadeMilliseconds = 100;

    // The factory builds the selector on each opening; without one, the standard selector.
    SelectorOverlay(AppState &appState, ProviderConfigurationManager &providers, PersonaManager &personas,
                    SelectorFactory factory = {}, QWidget *parent = nullptr);

    QWidget *selector() const { return m_selector; }
    const SelectorCallbacks &callbacks() const { return m_callbacks; }
    // 0 hidden, 1 fully shown.
    qreal presence() const { return m_presence; }

    // Clears the selector's shown flag and its last command.
    void hideSelector();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void visibilityChanged();
    void setPresence(qreal presence);
    void placeSelector();
    SelectorCallbacks makeCallbacks();

    SelectorManager &m_selectorManager;
    ProviderConfigurationManager &m_providers;
    PersonaManager &m_personas;
    SelectorFactory m_factory;
    SelectorCallbacks m_callbacks;
    QPointer<QWidget> m_selector;
    QVariantAnimation *m_fade;
    qreal m_presence = 0;
};
