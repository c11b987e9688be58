#include "ui/settings/SheetScrollArea.h"

#include "ui/design/OverlayScrollBarStyle.h"

#include <QScrollArea>
#include <QScrollBar>

namespace SheetScrollArea {

QScrollArea *wrap(QWidget *form)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    OverlayScrollBarStyle::apply(scroll->verticalScrollBar());
    scroll->setWidget(form);
    return scroll;
}

}
