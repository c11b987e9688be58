/*
 * Implements the shared attachment tile: a fixed 80-point square with a 16-point header, an
 * optional divider and a body painted by the subclass. Painting fills the rounded shape, clips to
 * it, has the subclass draw the body and draws the header, then strokes the outline and, while
 * focused, an accent ring. A left click, or Return, Enter or Space, calls openPreview, which keeps
 * the subclass's popover in a QPointer and emits showPreviewChanged; the popover's closed signal
 * clears the pointer again. Delete, Backspace and the remove button each end in removeRequested.
 */
#include "ui/attachments/AttachmentTile.h"

#include "ui/attachments/AttachmentPopover.h"
#include "ui/attachments/AttachmentRemoveButton.h"
#include "ui/attachments/AttachmentSource.h"
#include "ui/attachments/AttachmentTileAccessible.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/MaterialShape.h"
#include "ui/design/PointingHandHover.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <utility>

namespace {
constexpr qreal headerPadding = 4;
constexpr qreal iconSide = 10;
constexpr qreal iconNameSpacing = 2;
constexpr qreal nameFontSize = 8;

// The fill, the clip and the focus ring all use this medium-radius path, so they share the same
// corners.
QPainterPath tileShape(const QRectF &rect)
{
    return MaterialShape::roundedRectangle(DesignSystem::value(DesignSystem::Radius::medium)).path(rect);
}
}

AttachmentTile::AttachmentTile(const Source &source, Removal removal, QWidget *parent)
    : QWidget(parent)
    , m_sourceApp(source.app)
    , m_icon(AttachmentSource::icon(source.app, source.bundleIdentifier))
    , m_fallbackSymbol(source.fallbackSymbol)
    , m_divider(source.divider)
    , m_hover(PointingHandHover::install(this))
{
    // The accessibility factory is installed once per process, by the first tile built;
    // std::exchange returns false only on that first call.
    static bool accessible = false;
    if (!std::exchange(accessible, true))
        QAccessible::installFactory(AttachmentTileAccessible::factory);
    setFixedSize(side, side);
    setFocusPolicy(Qt::TabFocus);
    if (removal == Removable) {
        m_removeButton = new AttachmentRemoveButton(this);
        // Centres the remove button vertically in the header: the 12-point button gives (16 - 12)
        // / 2 = 2, and it sits at x = 80 - 4 - 12 = 64.
        const int margin = (headerHeight - m_removeButton->height()) / 2;
        m_removeButton->move(side - int(headerPadding) - m_removeButton->width(), margin);
        connect(m_removeButton, &QAbstractButton::clicked, this, &AttachmentTile::removeRequested);
    }
}

bool AttachmentTile::isHovered() const
{
    return m_hover->isHovered();
}

QSize AttachmentTile::sizeHint() const
{
    return QSize(side, side);
}

QRectF AttachmentTile::bodyRect() const
{
    // With a divider the body starts one point lower, at y = 17, and is 63 points tall; without
    // one it starts at y = 16 and is 64 points tall.
    const qreal top = headerHeight + (m_divider ? 1 : 0);
    return QRectF(0, top, side, side - top);
}

void AttachmentTile::openPreview()
{
    // While a popover is open, further requests do nothing, so a tile has at most one popover.
    if (m_popover)
        return;
    m_popover = makePopover();
    // The closed handler clears the pointer and reports the preview as hidden; the QPointer also
    // nulls itself if the popover is destroyed.
    connect(m_popover, &AttachmentPopover::closed, this, [this] {
        m_popover = nullptr;
        Q_EMIT showPreviewChanged(false);
    });
    m_popover->showAnchored();
    Q_EMIT showPreviewChanged(true);
}

void AttachmentTile::closePreview()
{
    if (m_popover)
        m_popover->close();
}

void AttachmentTile::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        openPreview();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void AttachmentTile::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Only the keypad modifier is allowed, so keypad Enter still opens the preview while, say,
    // Shift+Return passes on to the base class.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
        && !(event->modifiers() & ~Qt::KeypadModifier)) {
        openPreview();
        event->accept();
        return;
    }
    // Keyboard removal works only on a removable tile; on a fixed tile the key goes to the base
    // handler.
    if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && event->modifiers() == Qt::NoModifier && m_removeButton) {
        event->accept();
        Q_EMIT removeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AttachmentTile::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Repaint so the focus ring appears or disappears.
    update();
}

void AttachmentTile::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void AttachmentTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The outline path is inset half a pixel so its 1-point stroke stays inside the widget; the
    // clip below uses the full rect.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = tileShape(frame);
    painter.fillPath(shape, DesignSystem::Colors::gray.opacity(0.1).resolve());
    painter.save();
    // The clip keeps body and header contents inside the rounded corners; restore lifts it before
    // the outline is stroked.
    painter.setClipPath(tileShape(QRectF(rect())));
    paintBody(painter, bodyRect());
    paintHeader(painter);
    painter.restore();
    painter.setPen(QPen(DesignSystem::Colors::gray.opacity(0.2).resolve(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    if (hasFocus()) {
        painter.setPen(QPen(DesignSystem::Colors::accent.opacity(0.8).resolve(), 2));
        painter.drawPath(tileShape(QRectF(rect()).adjusted(1, 1, -1, -1)));
    }
}

void AttachmentTile::paintHeader(QPainter &painter)
{
    const QRectF header(0, 0, side, headerHeight);
    painter.fillRect(header, DesignSystem::Colors::gray.opacity(0.05).resolve());
    if (m_divider) {
        painter.fillRect(QRectF(2, headerHeight, side - 4, 1), DesignSystem::Colors::gray.opacity(0.3).resolve());
    }
    // Without a source name the header stays an empty tinted strip, even if an icon was found.
    if (!m_sourceApp)
        return;
    const QRectF icon(headerPadding, (headerHeight - iconSide) / 2, iconSide, iconSide);
    painter.save();
    // A fallback symbol is drawn at 70% opacity, an application icon at full opacity.
    painter.setOpacity(m_icon ? 1.0 : 0.7);
    AttachmentSource::paintIcon(painter, icon, m_icon, m_fallbackSymbol, iconSide,
                                DesignSystem::Colors::secondary.resolve());
    painter.restore();
    const qreal nameLeft = icon.right() + iconNameSpacing;
    // The name runs from x = 16 (icon right edge 14, plus 2) to x = 62 (2 points left of the
    // button at 64), or to x = 76 when there is no remove button.
    const qreal nameRight = m_removeButton ? m_removeButton->geometry().left() - iconNameSpacing
                                           : side - headerPadding;
    const QFont font = DesignSystem::systemFont(int(nameFontSize), QFont::Medium);
    painter.setFont(font);
    painter.setPen(DesignSystem::Colors::secondary.resolve());
    // qMax keeps the width from going negative when the button crowds the icon, so elidedText
    // never receives a negative width.
    const QRectF nameRect(nameLeft, 0, qMax<qreal>(0, nameRight - nameLeft), headerHeight);
    const QString elided = QFontMetricsF(font).elidedText(*m_sourceApp, Qt::ElideRight, nameRect.width());
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elided);
}
