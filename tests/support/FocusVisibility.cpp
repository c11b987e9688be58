#include "support/FocusVisibility.h"

#include "support/AccessibleTree.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace FocusVisibility {

namespace {

constexpr int ringRoom = 3;

bool isStop(const QWidget *widget)
{
    return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)
           && !widget->focusProxy() && !widget->visibleRegion().isEmpty();
}

// A dialog's default button is drawn as one with and without the keyboard: its mark moves to whichever
// button of the dialog takes the keyboard, and so shows the keyboard; there is no look without it to compare.
bool marksTheKeyboardAsDefault(const QWidget *widget)
{
    const auto *button = qobject_cast<const QPushButton *>(widget);
    return button && button->isDefault() && button->autoDefault();
}

// Whether something else of the window lies over the middle of the widget (an overlay that is open).
bool isCovered(const QWidget *widget, const QWidget *window)
{
    const QWidget *top = window->childAt(widget->mapTo(window, widget->rect().center()));
    return top && top != widget && !widget->isAncestorOf(top);
}

// How many pixels differ between two looks of the same area.
qsizetype changedPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return qsizetype(a.width()) * a.height();
    qsizetype changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            changed += a.pixel(x, y) != b.pixel(x, y);
    }
    return changed;
}

// Enough of a change to be seen: for a text field its caret, for any other control as many pixels as half
// of one side and one end of it (a ring around it changes all four), not a few corner pixels.
bool isSeen(const QWidget *widget, qsizetype changed)
{
    if (widget->testAttribute(Qt::WA_InputMethodEnabled))
        return changed > 0;
    return changed >= (widget->width() + widget->height()) / 2;
}

// Where the widget and its ring lie in its window.
QRect areaOf(const QWidget *widget, const QWidget *window)
{
    return QRect(widget->mapTo(window, QPoint()), widget->size())
        .adjusted(-ringRoom, -ringRoom, ringRoom, ringRoom)
        .intersected(window->rect());
}

QImage look(QWidget *window, const QRect &area)
{
    QCoreApplication::processEvents();
    return window->grab(area).toImage();
}

}

QStringList unseen(QWidget *window)
{
    QStringList found;
    // Held weakly: the events let through while looking may take widgets away.
    QList<QPointer<QWidget>> widgets;
    for (QWidget *widget : window->findChildren<QWidget *>())
        widgets.append(widget);
    QPointer<QWidget> before = window->focusWidget();
    // A text field shows the keyboard by its caret: steady while looking, so that a busy machine does not
    // grab it in the off half of a blink.
    const int flashTime = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    for (const QPointer<QWidget> &widget : std::as_const(widgets)) {
        if (!widget || !isStop(widget) || widget->window() != window || isCovered(widget, window)
            || marksTheKeyboardAsDefault(widget))
            continue;
        if (QWidget *focus = window->focusWidget())
            focus->clearFocus();
        QCoreApplication::processEvents();
        const QRect area = areaOf(widget, window);
        const QImage without = look(window, area);
        // Events let through may have moved the keyboard (a window activated again gives its own) or the
        // widget (a window still settling its layout): such a look compares nothing.
        if (!widget || widget->hasFocus())
            continue;
        // As a Tab key press marks the window: styles draw their focus frames from then on.
        window->setAttribute(Qt::WA_KeyboardFocusChange);
        widget->setFocus(Qt::TabFocusReason);
        if (!widget->hasFocus())
            continue;
        const QImage with = look(window, area);
        if (!widget || !widget->hasFocus() || areaOf(widget, window) != area)
            continue;
        if (!isSeen(widget, changedPixels(with, without)))
            found.append(AccessibleTree::describe(QAccessible::queryAccessibleInterface(widget)));
    }
    if (before)
        before->setFocus(Qt::OtherFocusReason);
    QApplication::setCursorFlashTime(flashTime);
    return found;
}

}
