#pragma once

#include "ui/selector/SelectorListItem.h"

#include <QAccessible>
#include <QHash>
#include <QList>
#include <QWidget>

// The painted body of a selector list: headers and rows drawn from a list of items, the highlighted row
// with an accent fill and outline, the hovered one lighter, the in-use row with a check mark. It never
// takes focus; a click on a row reports its number. Screen readers see its lines in order: a heading per
// provider header and a list item per row, with the highlighted row as the selected and focused child.
class SelectorListCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal horizontalPadding = 10;
    static constexpr qreal rowHorizontalPadding = 10;
    static constexpr qreal rowVerticalPadding = 6;
    static constexpr qreal symbolSize = 12;

    explicit SelectorListCanvas(QWidget *parent = nullptr);
    ~SelectorListCanvas() override;

    // Replaces what is drawn; contentHeight is the height of everything, bottom padding included.
    void setItems(QList<SelectorListItem> items, qreal contentHeight);
    const QList<SelectorListItem> &items() const { return m_items; }
    qreal contentHeight() const { return m_contentHeight; }
    int rowCount() const { return int(m_rowItems.size()); }
    // The item of a row number, or nullptr.
    const SelectorListItem *rowItem(int row) const;
    // The full rectangle of a row (its fill), empty for an unknown row.
    QRectF rowRect(int row) const;
    // The rectangle of any line (header or row) by its position in items(), empty for an unknown one.
    QRectF itemRect(int item) const;
    // The row under a point, or -1.
    int rowAt(const QPointF &point) const;
    // The line (header or row) under a point, by its position in items(), or -1.
    int itemAt(const QPointF &point) const;

    int selectedRow() const { return m_selectedRow; }
    void setSelectedRow(int row);

    // Heights of the two kinds of line, from the fonts.
    static qreal rowHeight();
    static qreal headerHeight();

    QSize sizeHint() const override;

Q_SIGNALS:
    void rowClicked(int row);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    friend class SelectorListAccessible;
    friend class SelectorItemAccessible;

    void paintRow(QPainter &painter, const SelectorListItem &item, const QRectF &rect) const;
    void paintHeader(QPainter &painter, const SelectorListItem &item, const QRectF &rect) const;
    void setHoveredRow(int row);
    void updateRow(int row);
    void announceSelection();
    QAccessibleInterface *itemInterface(int item) const;
    QAccessibleInterface *rowInterface(int row) const;
    void dropItemInterfaces(int fromItem);

    QList<SelectorListItem> m_items;
    // Item index of each row number.
    QList<int> m_rowItems;
    qreal m_contentHeight = 0;
    int m_selectedRow = -1;
    int m_hoveredRow = -1;
    int m_pressedRow = -1;
    mutable QHash<int, QAccessible::Id> m_itemInterfaces;
};
