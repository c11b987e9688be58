#pragma once

#include <QString>

#include <optional>

// Whether a process is a terminal emulator, told by what it has open rather than by its name: a
// terminal holds the master side of a pseudo-terminal (/dev/ptmx), whatever its window class. Editors
// with a built-in terminal often hold it in a process they started, so those count too.
namespace PseudoTerminal {

// True when process pid, or a process it started, has /dev/ptmx open. Nothing when pid's own open
// files cannot be read (no such process, or another user's): then nobody can say it is not a
// terminal. Reads the process table under procRoot (the system's /proc unless a test gives another).
std::optional<bool> heldByProcessTree(qint64 pid, const QString &procRoot = QStringLiteral("/proc"));

} // namespace PseudoTerminal
