#include "ui/design/OverlayScrollBarStyle.h"

#include "ui/design/ScrollAreaAccessible.h"

#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QStyleFactory>

void OverlayScrollBarStyle::apply(QScrollBar *scrollBar)
{
    // A bar that comes and goes must not change what screen readers count in its scroll area.
    ScrollAreaAccessible::install();
    static QPointer<OverlayScrollBarStyle> shared;
    if (!shared) {
        shared = new OverlayScrollBarStyle(QStyleFactory::create(QApplication::style()->name()));
        shared->setParent(qApp);
    }
    scrollBar->setStyle(shared);
}

OverlayScrollBarStyle::OverlayScrollBarStyle(QStyle *base)
    : QProxyStyle(base)
{
}

int OverlayScrollBarStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                                     QStyleHintReturn *returnData) const
{
    if (hint == SH_ScrollBar_Transient)
        return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

int OverlayScrollBarStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    if (metric == PM_ScrollView_ScrollBarOverlap)
        return QProxyStyle::pixelMetric(PM_ScrollBarExtent, option, widget);
    return QProxyStyle::pixelMetric(metric, option, widget);
}
