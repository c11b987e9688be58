#pragma once

#include "ui/design/HeightForWidthCache.h"

#include <QLayout>
#include <QList>

// A column of items, top to bottom, each as tall as it asks to be at the column's width and never
// less: when the widget is shorter than its items (its parent has not caught up with a row that grew),
// the items overflow it instead of being squeezed. A squeezed row would lay its text out at a passing
// height and again at its own moments later; this way a row that grows moves only what lies below
// it. Space left over stays under the last item. Hidden widgets take no room.
class ColumnLayout : public QLayout {
    Q_OBJECT
public:
    explicit ColumnLayout(QWidget *parent = nullptr);
    ~ColumnLayout() override;

    void addWidget(QWidget *widget) { insertWidget(count(), widget); }
    void insertWidget(int index, QWidget *widget);

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    void invalidate() override;

private:
    // The height an item takes at the given width.
    static int itemHeight(QLayoutItem *item, int width);
    int columnHeight(int width) const;
    // The widest of the shown items' sizes, with the margins.
    int widest(QSize (QLayoutItem::*size)() const) const;

    QList<QLayoutItem *> m_items;
    mutable HeightForWidthCache m_heights;
};
