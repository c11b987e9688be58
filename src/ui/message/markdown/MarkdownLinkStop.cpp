/*
 * A focusable, mouse-transparent widget sized to the union of a link's word boxes. It paints a
 * rounded ring around each box only while it has focus. Return, Enter or the accessible press
 * action all end in activate(), which emits activated() with the address. The first stop ever
 * constructed installs the accessibility factory for every stop.
 */
#include "ui/message/markdown/MarkdownLinkStop.h"

#include "ui/design/DesignSystem.h"
#include "ui/message/markdown/MarkdownLinkStopAccessible.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace {
// Room around the words for the focus ring.
constexpr int ringMargin = 2;
}

MarkdownLinkStop::MarkdownLinkStop(const QString &text, const QString &url, QWidget *segment)
    : QWidget(segment)
    , m_text(text)
    , m_url(url)
{
    // The flag lives for the whole process, and std::exchange hands back its old value, so only
    // the first construction installs the factory.
    static bool accessible = false;
    if (!std::exchange(accessible, true))
        QAccessible::installFactory(MarkdownLinkStopAccessible::factory);
    // Pointer events fall through to the segment underneath, so only the keyboard and
    // accessibility reach the stop.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::TabFocus);
}

void MarkdownLinkStop::setLink(const QString &text, const QString &url)
{
    // An unchanged link sends no accessibility event.
    if (text == m_text && url == m_url)
        return;
    m_text = text;
    m_url = url;
    // The accessible name is built from the words, so screen readers are told to read it again.
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
}

void MarkdownLinkStop::place(const QList<QRectF> &boxes)
{
    if (boxes == m_boxes)
        return;
    m_boxes = boxes;
    // Unites the boxes with the margin added on every side. For example, (10,5 30×12) and (0,20
    // 15×12) unite to (0,5 40×27), and the geometry becomes (-2,3 44×31).
    QRectF all;
    for (const QRectF &box : boxes)
        all |= box;
    setGeometry(all.toAlignedRect().adjusted(-ringMargin, -ringMargin, ringMargin, ringMargin));
    // The boxes may move inside the same geometry, so the ring is redrawn; without focus nothing
    // is drawn at all.
    if (hasFocus())
        update();
}

void MarkdownLinkStop::activate()
{
    Q_EMIT activated(m_url);
}

void MarkdownLinkStop::keyPressEvent(QKeyEvent *event)
{
    // The keypad's Enter carries KeypadModifier, so that bit alone is allowed; Shift+Return and
    // the like go to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !(event->modifiers() & ~Qt::KeypadModifier)) {
        event->accept();
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MarkdownLinkStop::focusInEvent(QFocusEvent *event)
{
    // Emitted before the base handling, so the segment can re-place the stop before the ring is
    // painted.
    Q_EMIT focusArriving();
    QWidget::focusInEvent(event);
    update();
}

void MarkdownLinkStop::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void MarkdownLinkStop::paintEvent(QPaintEvent *)
{
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(DesignSystem::Colors::accent.opacity(0.8).resolve(palette()), 1.5));
    painter.setBrush(Qt::NoBrush);
    // The boxes are in the segment's coordinates; subtracting the widget's position brings them
    // into its own. The ring runs 1 px outside each box, inside the 2 px margin.
    const QPointF origin = -QPointF(pos());
    for (const QRectF &box : std::as_const(m_boxes))
        painter.drawRoundedRect(box.translated(origin).adjusted(-1, -1, 1, 1), 3, 3);
}
