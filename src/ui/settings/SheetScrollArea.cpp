#include "ui/settings/SheetScrollArea.h"

#include "ui/design/OverlayScrollBarStyle.h"

#include <QScrollArea>
#include <QScrollBar>

namespace SheetScrollArea {

QScrollArea *wrap(QWidget *form)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Tab goes from control to control, scrolling each into view; the area itself is no stop.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    OverlayScrollBarStyle::apply(scroll->verticalScrollBar());
    scroll->setWidget(form);
    return scroll;
}

}
