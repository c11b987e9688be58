/*
 * Draws an answer's persona chip: a tinted pill with a person symbol and the persona's name,
 * elided to fit. setPersonaId stores an identifier and lookUp resolves it against the persona
 * store, again on every personasChanged; the result decides visibility, Tab focus, tooltip,
 * accessible name and size. Mouse and key handlers both end in showPromptPopover, which keeps at
 * most one popover open through a guarded pointer.
 */
#include "ui/message/PersonaIndicator.h"

#include "engine/PersonaManager.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/PlainText.h"
#include "ui/design/SystemImage.h"
#include "ui/message/PersonaChipAccessible.h"
#include "ui/message/PersonaPromptPopover.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

using namespace DesignSystem;

namespace {
constexpr int horizontalPadding = 6;
constexpr int verticalPadding = 2;
constexpr int symbolSize = 10;
constexpr int gap = 4;
}

PersonaIndicator::PersonaIndicator(PersonaManager &personas, QWidget *parent)
    : QWidget(parent)
    , m_personas(personas)
{
    setFont(systemFont(9, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    // The height stays at the hint; the width may shrink down to minimumSizeHint.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    PersonaChipAccessible::install();
    // Re-resolving on every store change makes a renamed persona update the chip and a deleted one
    // hide it.
    connect(&personas, &PersonaManager::personasChanged, this, &PersonaIndicator::lookUp);
    // Hidden until lookUp finds a persona.
    hide();
}

void PersonaIndicator::setPersonaId(const std::optional<QUuid> &personaId)
{
    m_personaId = personaId;
    lookUp();
}

void PersonaIndicator::lookUp()
{
    std::optional<Persona> found;
    if (m_personaId) {
        for (const Persona &persona : m_personas.personas()) {
            if (persona.id == *m_personaId) {
                found = persona;
                break;
            }
        }
    }
    // True also when nothing is found, so clearing always resets the tooltip and name; a store
    // signal that leaves the name alone skips the relayout and repaint.
    const bool nameChanged = !found || !m_persona || found->name != m_persona->name;
    m_persona = found;
    setVisible(found.has_value());
    // A Tab stop while it names a persona.
    setFocusPolicy(found ? Qt::TabFocus : Qt::NoFocus);
    if (!nameChanged)
        return;
    PlainText::setToolTip(this, found ? found->name : QString());
    setAccessibleName(found ? found->name : QString());
    updateGeometry();
    update();
}

QString PersonaIndicator::displayedName() const
{
    if (!m_persona)
        return {};
    QString name = m_persona->name;
    // Line breaks become spaces so the name draws on one line; sizeHint does the same so the
    // measured width matches.
    name.replace(u'\n', u' ');
    return fontMetrics().elidedText(name, Qt::ElideRight, nameRect().width());
}

QRect PersonaIndicator::nameRect() const
{
    // With the padding, symbol and gap the name starts at 6 + 10 + 4 = 20; at a width of 100 it
    // gets 100 - 20 - 6 = 74 pixels, and never a negative width when the chip is narrower.
    const int left = horizontalPadding + symbolSize + gap;
    return {left, 0, std::max(width() - left - horizontalPadding, 0), height()};
}

QSize PersonaIndicator::sizeHint() const
{
    QString name = m_persona ? m_persona->name : QString();
    name.replace(u'\n', u' ');
    const int text = fontMetrics().horizontalAdvance(name) + 1;
    // Height is the taller of the symbol and a text line, plus 2 pixels above and below.
    return {2 * horizontalPadding + symbolSize + gap + text, std::max(symbolSize, fontMetrics().height()) + 2 * verticalPadding};
}

QSize PersonaIndicator::minimumSizeHint() const
{
    // The narrowest useful chip shows the symbol, one character and the ellipsis, but never asks
    // for more than the full hint, so a short name keeps its whole width.
    const int text = std::min(fontMetrics().horizontalAdvance(QStringLiteral("W…")), sizeHint().width());
    return {std::min(sizeHint().width(), 2 * horizontalPadding + symbolSize + gap + text), sizeHint().height()};
}

void PersonaIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(Colors::secondary.opacity(0.1).resolve(palette()));
    // A corner radius of half the height rounds the ends into a pill.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    if (hasFocus()) {
        // Inset by half the 1.5 pen so the ring's stroke stays inside the widget.
        const QRectF ring = r.adjusted(0.75, 0.75, -0.75, -0.75);
        p.setPen(QPen(Colors::accent.opacity(0.8).resolve(palette()), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
    SystemImage::paint(p, QRectF(horizontalPadding, 0, symbolSize, height()), QStringLiteral("person.crop.circle.fill"),
                       symbolSize, Colors::secondary.opacity(0.7).resolve(palette()));
    p.setPen(Colors::secondary.opacity(0.8).resolve(palette()));
    p.drawText(nameRect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, displayedName());
}

void PersonaIndicator::mousePressEvent(QMouseEvent *event)
{
    // The press is the chip's: passed on, it would reach the window and start moving it.
    m_pressed = event->button() == Qt::LeftButton;
    // Only a left press is accepted; other buttons are ignored and travel on to the parent.
    event->setAccepted(m_pressed);
}

void PersonaIndicator::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return event->ignore();
    // A click needs the press to have started on the chip and the release to land inside it;
    // dragging off before releasing cancels it.
    const bool click = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click)
        showPromptPopover();
}

void PersonaIndicator::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)
        && !(event->modifiers() & ~Qt::KeypadModifier)) {
        showPromptPopover();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PersonaIndicator::focusInEvent(QFocusEvent *event)
{
    // Repaint so the focus ring appears.
    QWidget::focusInEvent(event);
    update();
}

void PersonaIndicator::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // Repaint so the focus ring disappears.
    update();
}

void PersonaIndicator::showPromptPopover()
{
    // m_popover is a QPointer and clears itself when the popover is destroyed; while one is open,
    // a further click or key does nothing.
    if (!m_persona || m_popover)
        return;
    m_popover = PersonaPromptPopover::showFor(this, *m_persona);
}

PersonaPromptPopover *PersonaIndicator::popover() const
{
    return m_popover;
}
