#include "ui/chat/TransparentScrollView.h"

#include "ui/design/FocusRing.h"
#include "ui/design/OverlayScrollBar.h"

TransparentScrollView::TransparentScrollView(QWidget *content, QWidget *parent)
    : QScrollArea(parent)
    , m_overlayBar(new OverlayScrollBar(this))
{
    setFrameShape(QFrame::NoFrame);
    // A stop for the keyboard between the messages' controls, where the arrow and page keys scroll.
    setAccessibleName(QStringLiteral("Conversation"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setWidget(content);
    // Set after setWidget(), which turns the content's background on.
    content->setAutoFillBackground(false);
    // The content covers the area: the ring that shows the keyboard here is drawn over it.
    FocusRing::install(this);
}
