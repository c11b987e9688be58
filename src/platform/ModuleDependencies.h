#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The shared libraries a module needs, listed in a file beside it when it is built (one soname a line, each
// after those it needs), and opened one at a time before the module. Opened all at once with the module,
// they would hold the dynamic loader's lock for the whole of it, and the lock is one that any thread
// starting a thread or first touching a thread-local also takes; opened one by one, each holds it for one
// library. Only plain sonames are opened, found the way the loader finds them: a line naming a path, or
// anything else, is passed over, so the list can make the process load nothing the module would not. A
// library that cannot be opened is passed over too, and a missing list opens nothing: the module then
// loads whatever is left itself. Libraries opened stay loaded, as the module does.
class ModuleDependencies {
public:
    // The list beside the module at modulePath: its name with ".deps" for ".so".
    static QString listPath(const QString &modulePath);

    // The plain sonames among the list's lines, in order.
    static QList<QByteArray> sonames(const QByteArray &list);

    // Opens, in order, the libraries listed beside the module at modulePath; returns how many were opened.
    // Never call it on the GUI thread: each library is mapped, relocated and initialised on the caller's.
    static int open(const QString &modulePath);
};
