#pragma once

#include "ui/message/search/ScrollProxy.h"

#include <QObject>
#include <QPointer>
#include <QScrollArea>

#include <functional>

// The scroll proxy of a conversation shown in a scroll area: finds the row of a message and moves the
// vertical scroll bar (without animation) so that the row's anchor point meets the same point of the
// viewport, clamped to the scrollable range.
class MessageListScrollProxy : public QObject, public ScrollProxy {
    Q_OBJECT
public:
    // The row that shows a message, or null.
    using RowLookup = std::function<QWidget *(const QUuid &)>;

    MessageListScrollProxy(QScrollArea *area, RowLookup rowFor, QObject *parent = nullptr);

    void scrollTo(const QUuid &id, const QPointF &anchor) override;
    // Test and benchmark seam: a proxy of a list made without a window.
    // Hands every "ScrollToSearchMatch" to this proxy from now on, as long as it lives.
    void observeSearchMatches();

private:
    QPointer<QScrollArea> m_area;
    RowLookup m_rowFor;
};
