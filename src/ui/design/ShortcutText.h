#pragma once

#include <QKeySequence>
#include <QString>

// A shortcut as the desktop names its keys: Qt calls the Super (Windows) key "Meta", a Linux desktop and
// its keyboards call it Super. Only the text shown changes; shortcuts are stored as Qt's portable text.
namespace ShortcutText {

QString of(const QKeySequence &sequence);

}
