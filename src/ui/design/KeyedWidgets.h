#pragma once

#include "ui/design/ReadingOrderFocus.h"

#include <QBoxLayout>
#include <QHash>
#include <QList>
#include <QWidget>

// Widgets kept one per item identity and updated in place, never rebuilt wholesale.
namespace KeyedWidgets {

// Lays out one widget per key of keys, in that order: the widgets of keys no longer listed leave the
// layout and are deleted once control is back in the event loop (one of them may be running the
// click that removed it); missing ones are made by make(key). The caller then updates each widget.
// The keyboard in a widget that goes moves to the nearest one that stays (ReadingOrderFocus::handOff);
// true when none could take it, for the caller to find it a place.
template<typename Key, typename Widget, typename Make>
bool sync(QHash<Key, Widget *> &widgets, QBoxLayout *layout, const QList<Key> &keys, Make make)
{
    QList<QWidget *> before;
    for (int i = 0; i < layout->count(); ++i) {
        if (QWidget *widget = layout->itemAt(i)->widget())
            before.append(widget);
    }
    const qsizetype focused = ReadingOrderFocus::indexHoldingFocus(before);
    for (auto it = widgets.begin(); it != widgets.end();) {
        layout->removeWidget(it.value());
        if (keys.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->hide();
        it.value()->deleteLater();
        it = widgets.erase(it);
    }
    for (const Key &key : keys) {
        Widget *&widget = widgets[key];
        if (!widget)
            widget = make(key);
        layout->addWidget(widget);
    }
    const auto stays = [&widgets](QWidget *widget) {
        for (Widget *kept : std::as_const(widgets)) {
            if (kept == widget)
                return true;
        }
        return false;
    };
    return focused >= 0 && !stays(before.at(focused)) && ReadingOrderFocus::handOff(before, focused, stays);
}

}
