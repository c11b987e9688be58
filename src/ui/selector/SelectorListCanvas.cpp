/*
 * Draws a list of header and row lines at the positions the caller laid out, finds the line under
 * a point, tracks hover, press and highlight, and reports a completed left click on a row through
 * rowClicked. m_items holds every line in order, and m_rowItems maps each row number to its index
 * in m_items. Hit tests, repaints and screen-reader lookups all go from a row number to an item
 * index through m_rowItems. The binary searches in itemAt, rowAt and paintEvent only work if
 * setItems receives items sorted top to bottom. Accessible interfaces for lines are created on
 * demand, cached by item index, and deleted when the list shrinks or the widget is destroyed.
 */
#include "ui/selector/SelectorListCanvas.h"

#include "ui/design/DesignSystem.h"
#include "ui/design/SystemImage.h"
#include "ui/selector/SelectorListAccessible.h"
#include "ui/selector/SelectorItemAccessible.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

using namespace DesignSystem;

constexpr qreal cornerRadius = 8;
constexpr qreal itemSpacing = 8;
constexpr qreal iconSpacing = 6;
// Badge padding is used both by headerHeight and paintHeader, so a header is always tall enough
// for its capsules.
constexpr qreal badgeHorizontalPadding = 4;
constexpr qreal badgeVerticalPadding = 2;

QFont headlineFont()
{
    return systemFont(13, QFont::DemiBold);
}

QFont captionFont()
{
    return systemFont(10);
}

// The rows of the canvas are looked up by class name when a screen reader asks for the widget.
QAccessibleInterface *accessibleFactory(const QString &className, QObject *object)
{
    // Any other class name returns nullptr, so Qt falls back to its other factories or its default
    // handling.
    if (className == QLatin1String(SelectorListCanvas::staticMetaObject.className()) && object->isWidgetType())
        return new SelectorListAccessible(static_cast<SelectorListCanvas *>(object));
    return nullptr;
}

}

SelectorListCanvas::SelectorListCanvas(QWidget *parent)
    : QWidget(parent)
{
    // A function-local static runs its initializer once per process, so the factory is installed a
    // single time however many canvases are built.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("selectorListCanvas"));
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    // Plain rows leave their background unpainted, so Qt must paint the parent's background
    // underneath before paintEvent runs.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

SelectorListCanvas::~SelectorListCanvas()
{
    // Passing 0 drops every cached interface, so none outlives the widget it points to.
    dropItemInterfaces(0);
}

qreal SelectorListCanvas::rowHeight()
{
    // A row is one line of body text plus the row padding above and below; for example, a 16-pixel
    // line gives 16 + 2 * 6 = 28.
    return QFontMetricsF(bodyFont()).height() + 2 * rowVerticalPadding;
}

qreal SelectorListCanvas::headerHeight()
{
    // A header is the taller of the headline text and a badge capsule; for example, a 12-pixel
    // caption line gives a 12 + 2 * 2 = 16 capsule.
    return std::max(QFontMetricsF(headlineFont()).height(),
                    QFontMetricsF(captionFont()).height() + 2 * badgeVerticalPadding);
}

void SelectorListCanvas::setItems(QList<SelectorListItem> items, qreal contentHeight)
{
    // The old size tells which cached interfaces now point past the end of the list.
    const qsizetype oldItems = m_items.size();
    m_items = std::move(items);
    m_contentHeight = contentHeight;
    // Row indexes are appended in ascending item order, so m_rowItems is sorted by position too,
    // which rowAt's binary search relies on.
    m_rowItems.clear();
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).kind == SelectorListItem::Kind::row)
            m_rowItems.append(int(i));
    }
    // Hover and press are cleared because row numbers may now name other lines; the highlighted
    // row number is kept as it was.
    m_hoveredRow = -1;
    m_pressedRow = -1;
    // The list is only trimmed when it shrinks; an interface whose index still exists keeps that
    // index and describes whatever line now sits there.
    if (m_items.size() < oldItems)
        dropItemInterfaces(int(m_items.size()));
    // ObjectReorder tells screen readers that the children changed and must be read again.
    QAccessibleEvent reorder(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reorder);
    // sizeHint depends on the new content height, so the layout has to ask again.
    updateGeometry();
    update();
}

const SelectorListItem *SelectorListCanvas::rowItem(int row) const
{
    if (row < 0 || row >= m_rowItems.size())
        return nullptr;
    return &m_items.at(m_rowItems.at(row));
}

QRectF SelectorListCanvas::rowRect(int row) const
{
    const SelectorListItem *item = rowItem(row);
    if (!item)
        return {};
    // The rectangle spans the width minus 10 on each side, clamped at 0; for example, a 150-wide
    // widget gives x 10 and width 130.
    return QRectF(horizontalPadding, item->top, std::max<qreal>(0, width() - 2 * horizontalPadding), item->height);
}

QRectF SelectorListCanvas::itemRect(int item) const
{
    if (item < 0 || item >= m_items.size())
        return {};
    const SelectorListItem &line = m_items.at(item);
    return QRectF(horizontalPadding, line.top, std::max<qreal>(0, width() - 2 * horizontalPadding), line.height);
}

int SelectorListCanvas::itemAt(const QPointF &point) const
{
    // An item that ends at or above y counts as "before", so a point exactly on a border belongs
    // to the lower line; with items [0,28) and [28,56), y = 28 gives the second item.
    const auto it = std::lower_bound(m_items.cbegin(), m_items.cend(), point.y(),
                                     [](const SelectorListItem &item, qreal y) { return item.top + item.height <= y; });
    if (it == m_items.cend())
        return -1;
    const int item = int(it - m_items.cbegin());
    // The containment check turns points in the side padding, in gaps between lines, or below the
    // last line into -1.
    return itemRect(item).contains(point) ? item : -1;
}

int SelectorListCanvas::rowAt(const QPointF &point) const
{
    // Items are laid out top to bottom: find the first one that ends below the point.
    const auto it = std::lower_bound(m_rowItems.cbegin(), m_rowItems.cend(), point.y(), [this](int index, qreal y) {
        const SelectorListItem &item = m_items.at(index);
        return item.top + item.height <= y;
    });
    if (it == m_rowItems.cend())
        return -1;
    const int row = int(it - m_rowItems.cbegin());
    // The result is a position in m_rowItems (a row number), not an index into m_items.
    return rowRect(row).contains(point) ? row : -1;
}

void SelectorListCanvas::setSelectedRow(int row)
{
    // Returning early on the same row avoids sending the selection and focus events again.
    if (row == m_selectedRow)
        return;
    const int old = m_selectedRow;
    m_selectedRow = row;
    // For -1 or an unknown row, rowRect is empty and updateRow does nothing.
    updateRow(old);
    updateRow(row);
    announceSelection();
}

void SelectorListCanvas::announceSelection()
{
    // Sent whatever the state of the accessibility bus: the platform drops what nobody listens to.
    QAccessibleInterface *row = rowInterface(m_selectedRow);
    // With no highlighted row, or a row number past the end, there is no interface and no event is
    // sent.
    if (!row)
        return;
    // Selection is sent before Focus, so screen readers treat the highlighted row as the focused
    // child even though the widget never takes focus.
    QAccessibleEvent selection(row, QAccessible::Selection);
    QAccessible::updateAccessibility(&selection);
    QAccessibleEvent focus(row, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
}

QAccessibleInterface *SelectorListCanvas::itemInterface(int item) const
{
    if (item < 0 || item >= m_items.size())
        return nullptr;
    // A cached Id is turned back into the same registered interface, so a screen reader sees one
    // stable object per line.
    const auto it = m_itemInterfaces.constFind(item);
    if (it != m_itemInterfaces.cend())
        return QAccessible::accessibleInterface(*it);
    // The cache is mutable so lookups can stay const, but the interface needs a non-const widget
    // pointer.
    auto *iface = new SelectorItemAccessible(const_cast<SelectorListCanvas *>(this), item);
    // Registering hands the interface to Qt's registry, which returns the Id kept here;
    // dropItemInterfaces later deletes it through that Id.
    m_itemInterfaces.insert(item, QAccessible::registerAccessibleInterface(iface));
    return iface;
}

QAccessibleInterface *SelectorListCanvas::rowInterface(int row) const
{
    return rowItem(row) ? itemInterface(m_rowItems.at(row)) : nullptr;
}

void SelectorListCanvas::dropItemInterfaces(int fromItem)
{
    // The iterator is advanced either by erase or by ++, so deleting entries while walking the
    // hash stays valid.
    for (auto it = m_itemInterfaces.begin(); it != m_itemInterfaces.end();) {
        if (it.key() >= fromItem) {
            QAccessible::deleteAccessibleInterface(it.value());
            it = m_itemInterfaces.erase(it);
        } else {
            ++it;
        }
    }
}

void SelectorListCanvas::updateRow(int row)
{
    const QRectF rect = rowRect(row);
    // The extra pixel on each side also repaints antialiased outline pixels that fall on the edge
    // of the aligned rectangle.
    if (!rect.isEmpty())
        update(rect.toAlignedRect().adjusted(-1, -1, 1, 1));
}

void SelectorListCanvas::setHoveredRow(int row)
{
    if (row == m_hoveredRow)
        return;
    const int old = m_hoveredRow;
    m_hoveredRow = row;
    updateRow(old);
    updateRow(row);
}

QSize SelectorListCanvas::sizeHint() const
{
    // The preferred width is a fixed 200; the height is rounded up so a fractional content height
    // is not cut off, for example 412.3 becomes 413.
    return QSize(200, int(std::ceil(m_contentHeight)));
}

void SelectorListCanvas::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF exposed(event->rect());
    const qreal width = std::max<qreal>(0, this->width() - 2 * horizontalPadding);
    // Only the items in the exposed band are drawn; they are sorted by position.
    auto first = std::lower_bound(m_items.cbegin(), m_items.cend(), exposed.top(),
                                  [](const SelectorListItem &item, qreal y) { return item.top + item.height < y; });
    for (auto it = first; it != m_items.cend() && it->top <= exposed.bottom(); ++it) {
        const QRectF rect(horizontalPadding, it->top, width, it->height);
        if (it->kind == SelectorListItem::Kind::header)
            paintHeader(painter, *it, rect);
        else
            paintRow(painter, *it, rect);
    }
}

void SelectorListCanvas::paintRow(QPainter &painter, const SelectorListItem &item, const QRectF &rect) const
{
    const QPalette &pal = palette();
    const QColor accent = Colors::accent.resolve(pal);
    QColor fill = Qt::transparent;
    QColor outline = Qt::transparent;
    // A highlighted row wins over a hovered one; plain rows get no box at all.
    if (item.row == m_selectedRow) {
        fill = Colors::accent.opacity(0.2).resolve(pal);
        outline = accent;
    } else if (item.row == m_hoveredRow) {
        fill = Colors::accent.opacity(0.1).resolve(pal);
        outline = Colors::accent.opacity(0.5).resolve(pal);
    }
    if (fill.alpha() > 0) {
        QPainterPath path;
        // The half-pixel inset puts the 1-pixel stroke on whole pixels inside the row rectangle.
        const QRectF box = rect.adjusted(0.5, 0.5, -0.5, -0.5);
        path.addRoundedRect(box, cornerRadius, cornerRadius);
        painter.fillPath(path, fill);
        painter.setPen(QPen(outline, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }

    // The content box shrinks from the left for the symbol and from the right for the check mark;
    // the title gets whatever width remains.
    QRectF content = rect.adjusted(rowHorizontalPadding, rowVerticalPadding, -rowHorizontalPadding, -rowVerticalPadding);
    if (!item.symbol.isEmpty()) {
        // The symbol is centred vertically; for example, a content centre at y 50 puts the
        // 12-pixel symbol at 44..56.
        const QRectF icon(content.left(), content.center().y() - symbolSize / 2, symbolSize, symbolSize);
        SystemImage::paint(painter, icon, item.symbol, symbolSize, Colors::secondary.resolve(pal));
        content.setLeft(icon.right() + iconSpacing);
    }
    if (item.checked) {
        const QRectF mark(content.right() - symbolSize, content.center().y() - symbolSize / 2, symbolSize, symbolSize);
        SystemImage::paint(painter, mark, QStringLiteral("checkmark.circle.fill"), symbolSize, accent);
        content.setRight(mark.left() - itemSpacing);
    }
    const QFont font = bodyFont();
    painter.setFont(font);
    painter.setPen(Colors::primary.resolve(pal));
    // The title is elided to the remaining width, so a long title ends in an ellipsis instead of
    // running under the check mark.
    const QString text = QFontMetricsF(font).elidedText(item.title, Qt::ElideRight, content.width());
    painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

void SelectorListCanvas::paintHeader(QPainter &painter, const SelectorListItem &item, const QRectF &rect) const
{
    const QPalette &pal = palette();
    const QFont caption = captionFont();
    const QFontMetricsF captionMetrics(caption);
    struct Badge {
        QString text;
        QColor background;
        QColor foreground;
    };
    QList<Badge> badges;
    const QColor primary = Colors::primary.resolve(pal);
    if (item.custom)
        badges.append({QStringLiteral("Custom"), Colors::secondary.opacity(0.2).resolve(pal), primary});
    if (item.active)
        badges.append({QStringLiteral("Active"), Colors::confirmation.opacity(0.5).resolve(pal), primary});
    // Each badge reserves its leading spacing plus its padded text width, and this total is taken
    // from the name's room before the name is elided.
    qreal badgesWidth = 0;
    for (const Badge &badge : badges)
        badgesWidth += itemSpacing + captionMetrics.horizontalAdvance(badge.text) + 2 * badgeHorizontalPadding;

    const QFont headline = headlineFont();
    const QFontMetricsF headlineMetrics(headline);
    // For example, a 300-wide header with 80 of badges leaves 220 for the name; the result never
    // drops below 0.
    const qreal nameRoom = std::max<qreal>(0, rect.width() - badgesWidth);
    const QString name = headlineMetrics.elidedText(item.title, Qt::ElideRight, nameRoom);
    painter.setFont(headline);
    painter.setPen(primary);
    const qreal nameWidth = headlineMetrics.horizontalAdvance(name);
    // The name's rectangle is only as wide as the text, so the badges that follow start right
    // after the name.
    painter.drawText(QRectF(rect.left(), rect.top(), nameWidth + 1, rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);

    qreal x = rect.left() + nameWidth;
    painter.setFont(caption);
    for (const Badge &badge : badges) {
        x += itemSpacing;
        const qreal w = captionMetrics.horizontalAdvance(badge.text) + 2 * badgeHorizontalPadding;
        const qreal h = captionMetrics.height() + 2 * badgeVerticalPadding;
        const QRectF box(x, rect.center().y() - h / 2, w, h);
        QPainterPath capsule;
        // A corner radius of half the height gives the capsule fully round ends.
        capsule.addRoundedRect(box, h / 2, h / 2);
        painter.fillPath(capsule, badge.background);
        painter.setPen(badge.foreground);
        painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, badge.text);
        x += w;
    }
}

void SelectorListCanvas::mousePressEvent(QMouseEvent *event)
{
    // The list's blank parts belong to the panel: they take the click and do nothing.
    event->accept();
    // Only a left press on a row is remembered; a press on blank space stores -1.
    m_pressedRow = event->button() == Qt::LeftButton ? rowAt(event->position()) : -1;
}

void SelectorListCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // The press is cleared whatever happens next, so it cannot carry over into a later release.
    const int pressed = std::exchange(m_pressedRow, -1);
    // The click counts only when the release lands on the same row as the press, so dragging off a
    // row cancels it.
    if (event->button() == Qt::LeftButton && pressed >= 0 && rowAt(event->position()) == pressed)
        Q_EMIT rowClicked(pressed);
}

void SelectorListCanvas::mouseMoveEvent(QMouseEvent *event)
{
    // This works without a pressed button because mouse tracking is enabled in the constructor.
    setHoveredRow(rowAt(event->position()));
    QWidget::mouseMoveEvent(event);
}

void SelectorListCanvas::leaveEvent(QEvent *event)
{
    // Once the pointer leaves the widget, no row stays lit.
    setHoveredRow(-1);
    QWidget::leaveEvent(event);
}
