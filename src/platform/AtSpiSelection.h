#pragma once

#include <QFuture>
#include <QString>

#include <optional>

// The selected text of the focused object of another application, read over the AT-SPI
// accessibility bus. The walk to the focused object takes many bus calls, so it runs on a worker
// thread with short timeouts and a time budget.
namespace AtSpiSelection {

// Searches the application of process pid for its focused object and returns that object's selected
// text; nothing when there is no accessibility bus, no such application, no focused object, no
// selection, or the budget ran out. Blocking: call it off the GUI thread. Says at debug level what it
// found (never the text).
std::optional<QString> readFocusedSelection(qint64 pid, int budgetMs = 1500);

// readFocusedSelection on a worker thread.
QFuture<std::optional<QString>> read(qint64 pid);

} // namespace AtSpiSelection
