#include "ui/design/Popover.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>

#include <utility>

namespace {

// A dialog whose parent is its anchor, not the application as for other windows.
class PopoverAccessible : public QAccessibleWidget {
public:
    explicit PopoverAccessible(Popover *popover)
        : QAccessibleWidget(popover, QAccessible::Dialog)
    {
    }

    QAccessibleInterface *parent() const override
    {
        QWidget *anchor = static_cast<Popover *>(widget())->anchor();
        return anchor ? QAccessible::queryAccessibleInterface(anchor) : QAccessibleWidget::parent();
    }
};

QAccessibleInterface *popoverAccessible(const QString &className, QObject *object)
{
    // Asked first with the popover's own class, which Qt has nothing for.
    auto *popover = qobject_cast<Popover *>(object);
    if (!popover || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    return new PopoverAccessible(popover);
}

}

Popover::Popover(QWidget *anchor)
    : QFrame(anchor, Qt::Popup)
    , m_anchor(anchor)
{
    static bool accessible = false;
    if (!std::exchange(accessible, true))
        QAccessible::installFactory(popoverAccessible);
    setAttribute(Qt::WA_DeleteOnClose);
}

Popover *Popover::openOn(const QWidget *anchor)
{
    if (!anchor)
        return nullptr;
    const QList<Popover *> popovers = anchor->findChildren<Popover *>(Qt::FindDirectChildrenOnly);
    for (Popover *popover : popovers) {
        if (popover->isVisible() && popover->anchor() == anchor)
            return popover;
    }
    return nullptr;
}

void Popover::setVisible(bool visible)
{
    // Before it shows: the pop-up opens with the keyboard where it was put.
    if (visible && !isVisible())
        takeKeyboard();
    QFrame::setVisible(visible);
}

void Popover::takeKeyboard()
{
    QWidget *current = focusWidget();
    if (current && (current == this || isAncestorOf(current)))
        return;
    for (QWidget *widget = nextInFocusChain(); widget && widget != this; widget = widget->nextInFocusChain()) {
        if (isAncestorOf(widget) && widget->isVisibleTo(this) && widget->isEnabled()
            && (widget->focusPolicy() & Qt::TabFocus)) {
            widget->setFocus(Qt::PopupFocusReason);
            return;
        }
    }
    // Nothing in it takes the keyboard: the popover itself has it, and a reader speaks its name.
    setFocusPolicy(Qt::StrongFocus);
    setFocus(Qt::PopupFocusReason);
}

void Popover::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // Readers that keep the tree learn of the new child of the anchor.
    QAccessibleEvent created(this, QAccessible::ObjectCreated);
    QAccessible::updateAccessibility(&created);
    tellAnchorExpanded();
}

void Popover::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    Q_EMIT closed();
    tellAnchorExpanded();
}

void Popover::tellAnchorExpanded()
{
    if (!m_anchor)
        return;
    QAccessible::State changed;
    changed.expanded = true;
    QAccessibleStateChangeEvent event(m_anchor, changed);
    QAccessible::updateAccessibility(&event);
}

void Popover::keyPressEvent(QKeyEvent *event)
{
    // Buttons let Return and Enter through; here they press the one that has the keyboard.
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(event->modifiers() & ~Qt::KeypadModifier)) {
        if (auto *button = qobject_cast<QAbstractButton *>(focusWidget()); button && isAncestorOf(button)) {
            button->click();
            event->accept();
            return;
        }
    }
    // Escape closes a pop-up.
    QFrame::keyPressEvent(event);
}

void Popover::mousePressEvent(QMouseEvent *event)
{
    // A press outside closes the pop-up and goes on to where it was made, except on the anchor: there it
    // would open the popover again.
    const QPoint global = event->globalPosition().toPoint();
    if (!rect().contains(event->position().toPoint()) && m_anchor
        && m_anchor->rect().contains(m_anchor->mapFromGlobal(global)))
        setAttribute(Qt::WA_NoMouseReplay);
    QFrame::mousePressEvent(event);
}
