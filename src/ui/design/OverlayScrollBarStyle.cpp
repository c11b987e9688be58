#include "ui/design/OverlayScrollBarStyle.h"

#include "ui/design/ScrollAreaAccessible.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionComplex>

namespace {

constexpr char revealedProperty[] = "kivoOverlayBarRevealed";

}

void OverlayScrollBarStyle::apply(QScrollBar *scrollBar)
{
    // A bar that comes and goes must not change what screen readers count in its scroll area.
    ScrollAreaAccessible::install();
    static QPointer<OverlayScrollBarStyle> shared;
    if (!shared) {
        shared = new OverlayScrollBarStyle(QStyleFactory::create(QApplication::style()->name()));
        shared->setParent(qApp);
    }
    if (scrollBar->style() == shared)
        return;
    scrollBar->setStyle(shared);
    // Scrolled content, by the user or by the application (an answer that grows at the end), shows the bar.
    connect(scrollBar, &QAbstractSlider::valueChanged, shared, [scrollBar] { reveal(scrollBar); });
    scrollBar->installEventFilter(shared);
}

void OverlayScrollBarStyle::reveal(QScrollBar *scrollBar)
{
    if (isRevealed(scrollBar))
        return;
    scrollBar->setProperty(revealedProperty, true);
    scrollBar->update();
}

bool OverlayScrollBarStyle::isRevealed(const QScrollBar *scrollBar)
{
    return scrollBar->property(revealedProperty).toBool();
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

void OverlayScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                               QPainter *painter, const QWidget *widget) const
{
    // Not drawn at all, not even at no opacity: the base style takes a bar's first drawing for a change
    // that shows it and starts fading it out.
    if (control == CC_ScrollBar) {
        const auto *bar = qobject_cast<const QScrollBar *>(widget);
        if (bar && !isRevealed(bar))
            return;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

bool OverlayScrollBarStyle::eventFilter(QObject *watched, QEvent *event)
{
    // The pointer on the bar, or a click on its strip, shows it.
    const QEvent::Type type = event->type();
    if (type == QEvent::HoverEnter || type == QEvent::HoverMove || type == QEvent::MouseButtonPress) {
        if (auto *bar = qobject_cast<QScrollBar *>(watched))
            reveal(bar);
    }
    return QProxyStyle::eventFilter(watched, event);
}
