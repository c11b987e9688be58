#include "ui/chat/TransparentScrollView.h"

#include "ui/design/OverlayScrollBar.h"

TransparentScrollView::TransparentScrollView(QWidget *content, QWidget *parent)
    : QScrollArea(parent)
    , m_overlayBar(new OverlayScrollBar(this))
{
    setFrameShape(QFrame::NoFrame);
    // The keyboard goes to what it holds (the messages, the empty state's controls), never to the area
    // itself; the page keys pressed there scroll it.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setWidget(content);
    // Set after setWidget(), which turns the content's background on.
    content->setAutoFillBackground(false);
}
