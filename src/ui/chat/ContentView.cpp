#include "ui/chat/ContentView.h"

#include "app/state/AppState.h"
#include "app/state/ChatAppState.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/PersonaManager.h"
#include "engine/ProviderConfigurationManager.h"
#include "ui/chat/ChatView.h"
#include "ui/design/Appearance.h"
#include "ui/design/Material.h"

#include <QPainter>

ContentView::ContentView(AppState &appState, QWidget *parent)
    : ContentView(appState, ProviderConfigurationManager::shared(), PersonaManager::shared(), {}, parent)
{
}

ContentView::ContentView(AppState &appState, ProviderConfigurationManager &providers, PersonaManager &personas,
                         SelectorOverlay::SelectorFactory selectorFactory, QWidget *parent)
    : QWidget(parent)
    , m_chatView(new ChatView(*appState.chatAppState()->chatViewModel(), appState, providers, personas, this))
    , m_overlay(new SelectorOverlay(appState, providers, personas, std::move(selectorFactory), this))
{
    setObjectName(QStringLiteral("contentView"));
    m_chatView->setBackdrop([this] { return backdropColor(); });
    // Whether a compositor runs is asked of the X server: once here and when the look changes, not at
    // every paint (the chat is painted again with every streamed piece of an answer).
    m_translucent = Materials::translucent();
    const auto reread = [this] {
        m_translucent = Materials::translucent();
        update();
    };
    connect(&Appearance::shared(), &Appearance::changed, this, reread);
    NotificationCenter::defaultCenter().addObserver(this, NotificationName::opacitySettingsChanged,
                                                    [reread](const Notification &) { reread(); });
}

QColor ContentView::backdropColor() const
{
    // Without a compositor the backdrop is the window's own colour, as under the title strip.
    if (m_translucent)
        return Materials::fill(Material::hudWindow, true);
    return palette().color(QPalette::Window);
}

QSize ContentView::sizeHint() const
{
    return m_chatView->sizeHint();
}

QSize ContentView::minimumSizeHint() const
{
    return m_chatView->minimumSizeHint();
}

void ContentView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), backdropColor());
}

void ContentView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_chatView->setGeometry(rect());
    m_overlay->setGeometry(rect());
}
