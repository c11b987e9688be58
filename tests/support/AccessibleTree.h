#pragma once

#include <QAccessible>
#include <QList>
#include <QStringList>

class QWidget;

// A window's tree of accessible objects as a screen reader's client reads it (the same objects Qt
// exposes over AT-SPI), and the faults such a client would meet in it.
namespace AccessibleTree {

// Every object under root, depth first, root excluded.
QList<QAccessibleInterface *> descendants(QAccessibleInterface *root);

// One line per object that fails the rules: a focusable object without a plain-text name that says what
// it is, and any object whose name or description holds markup. Each line says where the object is.
QStringList faults(QWidget *window);

// Whether text holds a markup tag (as a rich-text tool tip or label would pass it on).
bool holdsMarkup(const QString &text);

// A short description of an object for failure messages: its role, name and widget.
QString describe(QAccessibleInterface *iface);

}
