#include "ui/design/Visibility.h"

#include <QWidget>

void Visibility::set(QWidget *widget, bool visible)
{
    // A part never hidden shows with its window: showing it now would only lay it out early.
    if (widget->isHidden() == visible)
        widget->setVisible(visible);
}
