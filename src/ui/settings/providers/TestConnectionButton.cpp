/*
 * Paints a button with its text on the left and a 12-pixel status square on the right. The
 * constructor connects the looping angle animation and the hover helper to update(), so each
 * animation step and each hover change triggers a repaint. setSpinning starts or stops that
 * animation. paintEvent reads the animation's current angle to draw the spinner arc, and draws the
 * refresh symbol instead while no test is running.
 */
#include "ui/settings/providers/TestConnectionButton.h"

#include "ui/design/DesignSystem.h"
#include "ui/design/PointingHandHover.h"
#include "ui/design/SystemImage.h"
#include "ui/settings/TextStyle.h"

#include <QPainter>
#include <QVariantAnimation>

namespace {
// Side in pixels of the square that holds the symbol or the spinner; sizeHint reserves this width
// next to the text.
constexpr int statusBox = 12;
}

TestConnectionButton::TestConnectionButton(QWidget *parent)
    : QAbstractButton(parent)
    , m_hover(PointingHandHover::install(this))
    , m_spin(new QVariantAnimation(this))
{
    setText(QStringLiteral("Test Connection"));
    setFont(TextStyle::weighted(TextStyle::caption(), QFont::Medium));
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // One full turn from 0 to 360 degrees every 900 ms; a loop count of -1 repeats until stop() is
    // called.
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(900);
    m_spin->setLoopCount(-1);
    // qOverload selects the argument-free update(), because QWidget::update is overloaded.
    connect(m_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_hover, &PointingHandHover::hoveredChanged, this, qOverload<>(&QWidget::update));
}

void TestConnectionButton::setSpinning(bool spinning)
{
    // Returns early when the state is unchanged, so a second setSpinning(true) does not restart
    // the animation from 0 degrees.
    if (m_spinning == spinning)
        return;
    m_spinning = spinning;
    if (spinning)
        m_spin->start();
    else
        m_spin->stop();
    update();
}

bool TestConnectionButton::focusNextPrevChild(bool next)
{
    // Asked by Qt as the button is disabled with the keyboard on it: it stays.
    if (m_spinning && !isEnabled() && hasFocus())
        return true;
    return QAbstractButton::focusNextPrevChild(next);
}

bool TestConnectionButton::isHovered() const
{
    return m_hover->isHovered();
}

QSize TestConnectionButton::sizeHint() const
{
    // Text advance plus the status box plus 24 pixels for insets and gap, and the taller of text
    // and box plus 10; text 100 wide and 14 high gives 136 by 24.
    return QSize(fontMetrics().horizontalAdvance(text()) + statusBox + 24, qMax(fontMetrics().height(), statusBox) + 10);
}

QSize TestConnectionButton::minimumSizeHint() const
{
    // The minimum equals the preferred size, so a layout never squeezes the text under the status
    // square.
    return sizeHint();
}

void TestConnectionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel border on pixel centres, so antialiasing keeps it
    // sharp.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A stronger fill only while enabled and hovered or pressed: 0.18 against 0.1.
    const qreal fill = isEnabled() && (isHovered() || isDown()) ? 0.18 : 0.1;
    painter.setBrush(DesignSystem::Colors::gray.opacity(fill).resolve());
    painter.setPen(QPen(hasFocus() ? DesignSystem::Colors::accent.opacity(0.6).resolve()
                                   : DesignSystem::Colors::gray.opacity(0.15).resolve(),
                        1));
    painter.drawRoundedRect(box, 6, 6);

    // Text and status are drawn at half opacity while disabled; the field above is not.
    painter.setOpacity(isEnabled() ? 1.0 : 0.5);
    const QRectF content = box.adjusted(6, 4, -6, -4);
    painter.setPen(DesignSystem::Colors::secondary.resolve());
    painter.setFont(font());
    painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter, text());
    // The status square is right-aligned in the content area and centred vertically on it.
    const QRectF status(content.right() - statusBox, content.center().y() - statusBox / 2.0, statusBox, statusBox);
    if (m_spinning)
        paintSpinner(painter, status);
    else
        SystemImage::paint(painter, status, QStringLiteral("arrow.clockwise"), 10,
                           DesignSystem::Colors::secondary.opacity(0.7).resolve());
}

void TestConnectionButton::paintSpinner(QPainter &painter, const QRectF &box) const
{
    const QRectF ring = box.adjusted(1.5, 1.5, -1.5, -1.5);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(DesignSystem::Colors::gray.opacity(0.3).resolve(), 1.5));
    painter.drawEllipse(ring);
    QPen arc(DesignSystem::Colors::secondary.resolve(), 1.5);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    // drawArc counts in sixteenths of a degree, counter-clockwise. Negating the angle turns the
    // arc clockwise: at 90 degrees the start is -1440. The arc spans 100 degrees.
    const int start = -int(m_spin->currentValue().toReal() * 16);
    painter.drawArc(ring, start, 100 * 16);
}
