#include "ui/settings/PaneScrollArea.h"

#include "ui/design/OverlayScrollBarStyle.h"

#include <QScrollBar>

PaneScrollArea::PaneScrollArea(QWidget *content, QWidget *parent)
    : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // Tab goes from control to control, scrolling each into view; the area itself is no stop.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The same floating scroll bar as the other settings pages and the sheets.
    OverlayScrollBarStyle::apply(verticalScrollBar());
    content->setAutoFillBackground(false);
    setWidget(content);
    viewport()->setAutoFillBackground(false);
}
