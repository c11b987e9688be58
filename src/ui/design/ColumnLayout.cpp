/*
 * A QLayout that stacks its items in one column, each at its height for the column width, and
 * caches the column's total height per width until the items change or the layout is invalidated.
 * sizeHint, heightForWidth and setGeometry all go through itemHeight, so the hint and the
 * placement agree.
 */
#include "ui/design/ColumnLayout.h"

#include <QWidget>

#include <algorithm>

ColumnLayout::ColumnLayout(QWidget *parent)
    : QLayout(parent)
{
}

ColumnLayout::~ColumnLayout()
{
    // The layout owns its items; takeAt removes them from the list one at a time until it is
    // empty.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void ColumnLayout::insertWidget(int index, QWidget *widget)
{
    addChildWidget(widget);
    // Out-of-range indexes are clamped: -1 inserts at the top, and anything past the end appends.
    m_items.insert(std::clamp(index, 0, count()), new QWidgetItemV2(widget));
    invalidate();
}

void ColumnLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem *ColumnLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

int ColumnLayout::itemHeight(QLayoutItem *item, int width)
{
    const int wanted = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    // The upper bound is raised to the minimum so std::clamp never sees a minimum greater than the
    // maximum; the minimum always wins.
    return std::clamp(wanted, item->minimumSize().height(), std::max(item->minimumSize().height(), item->maximumSize().height()));
}

int ColumnLayout::columnHeight(int width) const
{
    return m_heights.value(width, [this](int w) {
        int height = 0;
        int shown = 0;
        for (QLayoutItem *item : m_items) {
            if (item->isEmpty())
                continue;
            height += itemHeight(item, w);
            ++shown;
        }
        // Spacing is added only between shown items, and negative spacing counts as zero: heights
        // of 20, 30 and 40 with spacing 6 give 90 + 12 = 102.
        return height + std::max(shown - 1, 0) * std::max(spacing(), 0);
    });
}

int ColumnLayout::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // The margins come off the width before the column is measured and go back onto the height.
    return columnHeight(std::max(width - margins.left() - margins.right(), 0)) + margins.top() + margins.bottom();
}

int ColumnLayout::widest(QSize (QLayoutItem::*size)() const) const
{
    const QMargins margins = contentsMargins();
    int width = 0;
    for (QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            width = std::max(width, (item->*size)().width());
    }
    return width + margins.left() + margins.right();
}

QSize ColumnLayout::sizeHint() const
{
    const int width = widest(&QLayoutItem::sizeHint);
    return {width, heightForWidth(width)};
}

QSize ColumnLayout::minimumSize() const
{
    // The minimum height is zero, so the parent may make the widget shorter than its items and
    // they overflow rather than shrink.
    return {widest(&QLayoutItem::minimumSize), 0};
}

void ColumnLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    int y = area.top();
    for (QLayoutItem *item : std::as_const(m_items)) {
        if (item->isEmpty())
            continue;
        const int width = std::min(area.width(), item->maximumSize().width());
        const int height = itemHeight(item, width);
        // An item already in place is left alone: setting a widget's geometry, even to the same one, makes
        // it and its parents work out again which of their children cover them at the next paint, which
        // in a long column of rows costs a walk over every row.
        const QRect placed(area.left(), y, width, height);
        if (item->geometry() != placed)
            item->setGeometry(placed);
        y += height + std::max(spacing(), 0);
    }
}

void ColumnLayout::invalidate()
{
    m_heights.clear();
    QLayout::invalidate();
}
