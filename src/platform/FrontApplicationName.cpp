/*
 * Names the front application: Kivo's own display name while it has focus, otherwise the active
 * window's desktop entry name or its raw identifier.
 */
#include "platform/FrontApplicationName.h"

#include "platform/AppIdentity.h"
#include "platform/DesktopEntry.h"
#include "platform/FrontApplication.h"

#include <QGuiApplication>

namespace FrontApplicationName {
namespace {
// The identifier comes from another process's window: it may only ever name one file.
bool isPlainFileName(const QString &id)
{
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..") && !id.contains(QLatin1Char('/'))
        && !id.contains(QChar(u'\0'));
}
}

std::optional<QString> current()
{
    // The focus check applies only in a GUI application; any other kind goes straight to the X
    // lookup.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) && QGuiApplication::focusWindow())
        return AppIdentity::displayName;
    const std::optional<QString> id = FrontApplication::system().identifier();
    if (!id || id->isEmpty())
        return std::nullopt;
    if (*id == AppIdentity::bundleIdentifier)
        return AppIdentity::displayName;
    if (isPlainFileName(*id)) {
        const std::optional<DesktopEntry> entry = DesktopEntry::find(*id);
        if (entry && !entry->name.isEmpty())
            return entry->name;
    }
    // Falls back to the raw identifier when it is not a plain file name or its entry has no name.
    return *id;
}

}
