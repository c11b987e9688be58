#include "ui/chat/SendButtonView.h"

#include "ui/design/DesignSystem.h"
#include "ui/design/MaterialShape.h"
#include "ui/design/PointingHandHover.h"
#include "ui/design/SystemImage.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {
constexpr int side = 24;
constexpr int symbolSize = 12;
}

SendButtonView::SendButtonView(QWidget *parent)
    : QAbstractButton(parent)
    , m_hover(PointingHandHover::install(this))
{
    // Clicking the button leaves the keyboard focus in the editor.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The press decides what the click does: an answer that ends while Stop is held down must not
    // turn the release into sending the draft.
    connect(this, &QAbstractButton::pressed, this, [this] { m_pressedWhileProcessing = m_processing; });
    connect(this, &QAbstractButton::clicked, this, &SendButtonView::trigger);
    connect(m_hover, &PointingHandHover::hoveredChanged, this, qOverload<>(&QWidget::update));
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

bool SendButtonView::isHovered() const
{
    return m_hover->isHovered();
}

QSize SendButtonView::sizeHint() const
{
    return QSize(side, side);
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
    setToolTip(tip);
    setAccessibleName(tip);
    update();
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
    return QAbstractButton::event(event);
}

void SendButtonView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(0, 0, side, side);
    painter.fillPath(MaterialShape::roundedRectangle(DesignSystem::value(DesignSystem::Radius::medium)).path(frame),
                     DesignSystem::Colors::gray.opacity(0.1).resolve());
    painter.setOpacity(symbolOpacity() * (isDown() ? 0.7 : 1.0));
    SystemImage::paint(painter, frame, symbolName(), symbolSize, DesignSystem::Colors::primary.resolve());
}
