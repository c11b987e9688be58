#include "ui/chat/TransparentScrollView.h"

#include "ui/design/OverlayScrollBarStyle.h"

#include <QScrollBar>

TransparentScrollView::TransparentScrollView(QWidget *content, QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    OverlayScrollBarStyle::apply(verticalScrollBar());
    setWidget(content);
    // Set after setWidget(), which turns the content's background on.
    content->setAutoFillBackground(false);
}
