#pragma once

#include <QBoxLayout>
#include <QHash>
#include <QList>
#include <QWidget>

// Widgets kept one per item identity and updated in place, never rebuilt wholesale.
namespace KeyedWidgets {

// Lays out one widget per key of keys, in that order: the widgets of keys no longer listed leave the
// layout and are deleted once control is back in the event loop (one of them may be running the
// click that removed it); missing ones are made by make(key). The caller then updates each widget.
template<typename Key, typename Widget, typename Make>
void sync(QHash<Key, Widget *> &widgets, QBoxLayout *layout, const QList<Key> &keys, Make make)
{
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
}

}
