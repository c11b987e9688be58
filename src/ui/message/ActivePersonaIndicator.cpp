/*
 * Paints and drives the persona chip: a rounded fill, a person symbol, the persona's name cut to
 * fit, and a × button over its right end. The constructor wires the × to clearPersona, the hover
 * animation to the ×'s colour and a repaint, and the opacity-settings notification to
 * readSettings, then calls setPersona last so the first persona sets the tool tip, accessible name
 * and geometry. A left press and release inside the chip, or Space, Return or Enter, opens the
 * prompt popover, one at a time. The layout constants feed nameRect, sizeHint, minimumSizeHint and
 * resizeEvent alike, so changing one moves all four together.
 */
#include "ui/message/ActivePersonaIndicator.h"

#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/PersonaManager.h"
#include "ui/design/Appearance.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Material.h"
#include "ui/design/MessageIconButton.h"
#include "ui/design/PlainText.h"
#include "ui/design/SystemImage.h"
#include "ui/message/PersonaChipAccessible.h"
#include "ui/message/PersonaPromptPopover.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using namespace DesignSystem;

namespace {
// Pixel sizes from left to right: padding, symbol, innerGap to the name, gap to the ×, the ×
// itself (clearSide square), padding. Without the name they sum to 2*10 + 10 + 4 + 6 + 14 = 54.
constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 4;
constexpr int symbolSize = 10;
constexpr int innerGap = 4;
constexpr int gap = 6;
constexpr int clearSide = 14;
}

ActivePersonaIndicator::ActivePersonaIndicator(PersonaManager &personas, const Persona &persona, QWidget *parent)
    : QWidget(parent)
    , m_personas(personas)
    , m_clear(new MessageIconButton(this))
{
    setFont(systemFont(11, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    PersonaChipAccessible::install();
    m_clear->setFixedSize(clearSide, clearSide);
    m_clear->setSymbol(QStringLiteral("xmark"));
    m_clear->setSymbolSize(8);
    m_clear->setSymbolOpacity(1.0);
    m_clear->setLabel(QStringLiteral("Clear persona"));
    m_clear->setReveal(1);
    connect(m_clear, &QAbstractButton::clicked, this, &ActivePersonaIndicator::clearPersona);
    m_hover.setDuration(milliseconds(Duration::hover));
    m_hover.setEasingCurve(QEasingCurve::InOutQuad);
    // Each step of the animation moves the ×'s colour from 60% to 100% of the secondary colour and
    // repaints, because backgroundColor also reads the animation's value when frosted glass is
    // off.
    connect(&m_hover, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const qreal hover = value.toReal();
        const DesignColor color = Colors::secondary.opacity(0.6 + 0.4 * hover);
        m_clear->setColors(color, color);
        update();
    });
    // The resting colour, the same as hover 0, before any animation has run.
    m_clear->setColors(Colors::secondary.opacity(0.6), Colors::secondary.opacity(0.6));
    // Read before the first paint; the notification reads again and repaints because the fill
    // depends on both settings.
    readSettings();
    NotificationCenter::defaultCenter().addObserver(this, NotificationName::opacitySettingsChanged,
                                                    [this](const Notification &) {
                                                        readSettings();
                                                        update();
                                                    });
    setPersona(persona);
}

void ActivePersonaIndicator::setPersona(const Persona &persona)
{
    m_persona = persona;
    PlainText::setToolTip(this, QStringLiteral("Active persona: ") + persona.name
                                    + QStringLiteral(". Click to view prompt, or click × to clear."));
    setAccessibleName(persona.name);
    // The size hint follows the name's width, so the layout must ask again.
    updateGeometry();
    update();
}

void ActivePersonaIndicator::readSettings()
{
    m_disableFrostedGlass = Materials::frostedGlassDisabled();
    m_translucent = Materials::translucent();
}

QColor ActivePersonaIndicator::backgroundColor() const
{
    // The frosted fill does not change with hover.
    if (!m_disableFrostedGlass)
        return Materials::fill(Material::ultraThin, m_translucent);
    // While animating, the current value is used; otherwise the end state, so a still chip reads
    // exactly 0 or 1.
    const qreal hover = m_hover.state() == QAbstractAnimation::Running ? m_hover.currentValue().toReal()
                                                                         : (m_hovered ? 1.0 : 0.0);
    const auto between = [hover](qreal rest, qreal hovered) {
        // Linear blend held at both ends: dark with hover 0.5 gives alpha 0.25 + (0.4 - 0.25) *
        // 0.5 = 0.325.
        return hover <= 0 ? rest : hover >= 1 ? hovered : rest + (hovered - rest) * hover;
    };
    QColor fill = Appearance::isDark(palette()) ? QColor(Qt::black) : QColor(Qt::white);
    fill.setAlphaF(Appearance::isDark(palette()) ? between(0.25, 0.4) : between(0.7, 0.9));
    return fill;
}

void ActivePersonaIndicator::setHovered(bool hovered)
{
    // Repeated enter or leave events would otherwise restart the animation.
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    // Each change starts from the far end, 0 to 1 or 1 to 0, even if stopped halfway.
    m_hover.stop();
    m_hover.setStartValue(hovered ? 0.0 : 1.0);
    m_hover.setEndValue(hovered ? 1.0 : 0.0);
    m_hover.start();
}

void ActivePersonaIndicator::enterEvent(QEnterEvent *event)
{
    setHovered(true);
    QWidget::enterEvent(event);
}

void ActivePersonaIndicator::leaveEvent(QEvent *event)
{
    setHovered(false);
    QWidget::leaveEvent(event);
}

void ActivePersonaIndicator::clearPersona()
{
    m_personas.setSelectedPersona(std::nullopt);
    m_personas.saveSelectedPersona();
}

void ActivePersonaIndicator::mousePressEvent(QMouseEvent *event)
{
    // The whole chip takes the press, so that it never reaches the window (which would start a move).
    m_pressed = event->button() == Qt::LeftButton;
    // A press with another button is left unaccepted and goes on to the parent.
    event->setAccepted(m_pressed);
}

void ActivePersonaIndicator::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return event->ignore();
    // Only a left press on this chip followed by a release still inside it counts; dragging out
    // cancels. m_pressed is cleared either way.
    const bool click = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click)
        showPromptPopover();
}

void ActivePersonaIndicator::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Any other key, Tab included, takes the default handling.
    if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter)
        return QWidget::keyPressEvent(event);
    showPromptPopover();
}

void ActivePersonaIndicator::showPromptPopover()
{
    // m_popover is a QPointer, so it becomes null once the popover is destroyed; while one is
    // showing, another open does nothing.
    if (!m_popover)
        m_popover = PersonaPromptPopover::showFor(this, m_persona);
}

void ActivePersonaIndicator::focusInEvent(QFocusEvent *event)
{
    // Repaints so paintEvent switches between the focus border and the plain one.
    QWidget::focusInEvent(event);
    update();
}

void ActivePersonaIndicator::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

QRect ActivePersonaIndicator::nameRect() const
{
    // left is 10 + 10 + 4 = 24; a chip 120 wide gives a name 120 - 24 - 6 - 14 - 10 = 66 pixels
    // wide, and never less than 0.
    const int left = horizontalPadding + symbolSize + innerGap;
    return {left, 0, std::max(width() - left - gap - clearSide - horizontalPadding, 0), height()};
}

QString ActivePersonaIndicator::displayedName() const
{
    QString name = m_persona.name;
    // Line breaks show as spaces so the name stays on one line, then it is cut to nameRect's
    // width.
    name.replace(u'\n', u' ');
    return fontMetrics().elidedText(name, Qt::ElideRight, nameRect().width());
}

QSize ActivePersonaIndicator::sizeHint() const
{
    QString name = m_persona.name;
    name.replace(u'\n', u' ');
    // The width that shows the whole name uncut, plus one pixel.
    const int text = fontMetrics().horizontalAdvance(name) + 1;
    // Height: the taller of the × and a line of text, with 4 pixels above and below.
    return {2 * horizontalPadding + symbolSize + innerGap + text + gap + clearSide,
            std::max(clearSide, fontMetrics().height()) + 2 * verticalPadding};
}

QSize ActivePersonaIndicator::minimumSizeHint() const
{
    // The same frame with no text, 54 pixels, so the name can shrink to nothing while the symbol
    // and × still fit.
    return {2 * horizontalPadding + symbolSize + innerGap + gap + clearSide, sizeHint().height()};
}

void ActivePersonaIndicator::resizeEvent(QResizeEvent *)
{
    // The × sits horizontalPadding from the right edge, centred vertically, and moves only here.
    m_clear->move(width() - horizontalPadding - clearSide, (height() - clearSide) / 2);
}

void ActivePersonaIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1-pixel stroke falls on pixel centres within the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, value(Radius::medium), value(Radius::medium));
    p.fillPath(shape, backgroundColor());
    // With keyboard focus, a 1.5-pixel accent border; otherwise a faint 1-pixel one.
    p.strokePath(shape, hasFocus() ? QPen(Colors::accent.opacity(0.6).resolve(palette()), 1.5)
                                   : QPen(Colors::secondary.opacity(0.15).resolve(palette()), 1));
    SystemImage::paint(p, QRectF(horizontalPadding, 0, symbolSize, height()), QStringLiteral("person.crop.circle.fill"),
                       symbolSize, Colors::secondary.opacity(0.8).resolve(palette()));
    p.setPen(Colors::secondary.resolve(palette()));
    p.drawText(nameRect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, displayedName());
}

PersonaPromptPopover *ActivePersonaIndicator::popover() const
{
    return m_popover;
}
