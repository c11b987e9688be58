#pragma once

#include "ui/chat/SelectorOverlay.h"

#include <QWidget>

class AppState;
class ChatView;
class PersonaManager;
class ProviderConfigurationManager;

// The root view of the main window: the window's translucent backdrop, the chat view, and over them,
// while the selector is open, the selector overlay.
class ContentView : public QWidget {
    Q_OBJECT
public:
    // Uses the shared provider and persona stores.
    explicit ContentView(AppState &appState, QWidget *parent = nullptr);
    ContentView(AppState &appState, ProviderConfigurationManager &providers, PersonaManager &personas,
                SelectorOverlay::SelectorFactory selectorFactory = {}, QWidget *parent = nullptr);

    ChatView *chatView() const { return m_chatView; }
    SelectorOverlay *selectorOverlay() const { return m_overlay; }
    // The backdrop as it is painted now.
    QColor backdropColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ChatView *m_chatView;
    SelectorOverlay *m_overlay;
    bool m_translucent = false;
};
