#include "ui/chat/SendButtonView.h"

#include "ui/design/DesignSystem.h"
#include "ui/design/MaterialShape.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {
constexpr int glyphSize = 12;
constexpr int padding = 4; // a 24-pixel square
}

SendButtonView::SendButtonView(QWidget *parent)
    : IconButton(QString(), glyphSize, parent)
{
    // Clicking the button leaves the keyboard focus in the editor (Tab reaches it, a click does not).
    setPadding(padding);
    setColors(DesignSystem::Colors::primary, DesignSystem::Colors::primary);
    // Dimmed by its own rule while there is nothing to send, not by being disabled.
    setDisabledOpacity(1.0);
    setPressedOpacity(0.7);
    // The press decides what the click does: an answer that ends while Stop is held down must not
    // turn the release into sending the draft.
    connect(this, &QAbstractButton::pressed, this, [this] { m_pressedWhileProcessing = m_processing; });
    connect(this, &QAbstractButton::clicked, this, &SendButtonView::trigger);
    refresh();
}

void SendButtonView::setProcessing(bool processing)
{
    m_processing = processing;
    refresh();
}

void SendButtonView::setInputEmpty(bool inputEmpty)
{
    m_inputEmpty = inputEmpty;
    refresh();
}

void SendButtonView::setIsDisabled(bool disabled)
{
    m_disabled = disabled;
    refresh();
}

QString SendButtonView::symbolName() const
{
    return m_processing ? QStringLiteral("stop.circle.fill") : QStringLiteral("arrow.up.circle.fill");
}

qreal SendButtonView::symbolOpacity() const
{
    return !m_processing && (m_inputEmpty || m_disabled) ? 0.5 : 1.0;
}

void SendButtonView::refresh()
{
    setEnabled(m_processing || !(m_inputEmpty || m_disabled));
    QString tip;
    if (m_processing)
        tip = QStringLiteral("Stop generating");
    else if (m_disabled)
        tip = QStringLiteral("Configure a provider to send messages");
    else
        tip = QStringLiteral("Send message");
    setLabel(tip);
    setSymbol(symbolName());
    setSymbolOpacity(symbolOpacity());
}

void SendButtonView::trigger()
{
    // Every click, by mouse or keyboard, starts with a press.
    const bool stop = m_pressedWhileProcessing.value_or(m_processing);
    m_pressedWhileProcessing.reset();
    if (stop && !m_processing)
        return; // the answer ended while Stop was held: there is nothing left to stop
    if (stop)
        Q_EMIT stopRequested();
    else
        Q_EMIT sendRequested();
}

bool SendButtonView::event(QEvent *event)
{
    // Handled here so that the tool tip shows also while the button is disabled.
    if (event->type() == QEvent::ToolTip) {
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), toolTip(), this, rect());
        return true;
    }
    return IconButton::event(event);
}

bool SendButtonView::focusNextPrevChild(bool next)
{
    // Asked by Qt as the button is disabled with the keyboard on it.
    if (!isEnabled() && hasFocus()) {
        Q_EMIT focusLeft();
        if (!hasFocus())
            return true;
    }
    return IconButton::focusNextPrevChild(next);
}

void SendButtonView::paintEvent(QPaintEvent *event)
{
    // A faint rounded square behind the symbol, not dimmed while pressed.
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const MaterialShape shape = MaterialShape::roundedRectangle(DesignSystem::value(DesignSystem::Radius::medium));
        painter.fillPath(shape.path(QRectF(rect())), DesignSystem::Colors::gray.opacity(0.1).resolve());
    }
    IconButton::paintEvent(event);
}
