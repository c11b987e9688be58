/*
 * Finds an icon for an application from a name or identifier, through desktop entries and icon
 * themes. iconForAppNamed checks the shared cache first. resolveByName then matches desktop
 * entries by name, id or window class, trying the name without spaces too, and falls back to
 * treating a dotted name as an entry id. An entry's icon is either a file path or a theme name; a
 * theme name is tried in the current theme, then in the hicolor and pixmaps folders of each data
 * directory. Outside names and relative Icon= values must be a single file-name component before
 * they form a path.
 */
#include "platform/AppIcons.h"

#include "platform/AppIconCache.h"
#include "platform/DesktopEntry.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
const QStringList imageSuffixes{QStringLiteral(".png"), QStringLiteral(".svg"), QStringLiteral(".xpm")};

// Names from other processes must never reach the file system as anything but one file name.
bool isSingleComponent(const QString &name)
{
    // Rejecting "..", "." and slashes keeps a name such as "../x" from leaving the icon folders
    // once it is joined into a path.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'));
}

std::optional<QIcon> iconFromFile(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    const QIcon icon(path);
    return icon.isNull() ? std::nullopt : std::optional(icon);
}

// hicolor and legacy pixmaps, for when the current theme does not know the name.
std::optional<QIcon> fallbackThemeIcon(const QString &name)
{
    QIcon icon;
    for (const QString &dataDir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        QStringList folders;
        const QDir hicolor(dataDir + QStringLiteral("/icons/hicolor"));
        // Each folder under hicolor is scanned, such as 48x48/apps, and every file that exists is
        // added to one icon, so QIcon can pick a size.
        for (const QString &size : hicolor.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            folders.append(hicolor.filePath(size + QStringLiteral("/apps")));
        folders.append(dataDir + QStringLiteral("/pixmaps"));
        for (const QString &folder : folders) {
            for (const QString &suffix : imageSuffixes) {
                const QString path = folder + QLatin1Char('/') + name + suffix;
                if (QFileInfo(path).isFile())
                    icon.addFile(path);
            }
        }
    }
    return icon.isNull() ? std::nullopt : std::optional(icon);
}

std::optional<QIcon> themeIcon(const QString &name)
{
    const QIcon icon = QIcon::fromTheme(name);
    if (!icon.isNull())
        return icon;
    return fallbackThemeIcon(name);
}

// The Icon= value of a desktop entry: an absolute path to an existing file, or a theme name.
std::optional<QIcon> iconForEntry(const DesktopEntry &entry)
{
    // An absolute Icon= value is used only when it names an existing file that loads; it never
    // falls back to the theme.
    if (QDir::isAbsolutePath(entry.icon))
        return iconFromFile(entry.icon);
    if (!isSingleComponent(entry.icon))
        return std::nullopt;
    return themeIcon(entry.icon);
}

bool matches(const DesktopEntry &entry, const QString &candidate)
{
    // The entry name must match exactly, while the id and StartupWMClass match ignoring case; an
    // empty window class never matches.
    return entry.name == candidate || entry.id.compare(candidate, Qt::CaseInsensitive) == 0
        || (!entry.startupWMClass.isEmpty() && entry.startupWMClass.compare(candidate, Qt::CaseInsensitive) == 0);
}

std::optional<QIcon> resolveByName(const QString &name)
{
    QStringList candidates{name};
    // "Text Editor" is also tried as "TextEditor"; a name made only of spaces adds no empty
    // candidate.
    const QString withoutSpaces = QString(name).remove(QLatin1Char(' '));
    if (withoutSpaces != name && !withoutSpaces.isEmpty())
        candidates.append(withoutSpaces);
    const QList<DesktopEntry> entries = DesktopEntry::all();
    // Candidates are tried in order over all entries, so a match on the exact name wins over one
    // on the spaceless form. An entry that matches but gives no icon is skipped.
    for (const QString &candidate : candidates) {
        for (const DesktopEntry &entry : entries) {
            if (!matches(entry, candidate))
                continue;
            if (auto icon = iconForEntry(entry))
                return icon;
        }
    }
    // A name with a dot is looked up as a desktop entry id, such as a reverse-domain identifier.
    if (name.contains(QLatin1Char('.')))
        return AppIcons::iconForBundleIdentifier(name);
    return std::nullopt;
}
}

namespace AppIcons {
std::optional<QIcon> iconForBundleIdentifier(const QString &bundleIdentifier)
{
    if (!isSingleComponent(bundleIdentifier))
        return std::nullopt;
    const auto entry = DesktopEntry::find(bundleIdentifier);
    return entry ? iconForEntry(*entry) : std::nullopt;
}

std::optional<QIcon> iconForAppNamed(const QString &name)
{
    if (!isSingleComponent(name))
        return std::nullopt;
    // A remembered miss comes back as a set outer optional holding nothing, so it returns nothing
    // without resolving again.
    if (const auto cached = AppIconCache::shared().lookup(name))
        return *cached;
    // Resolved outside the lock; two concurrent first lookups both resolve and the later store stands.
    const auto icon = resolveByName(name);
    AppIconCache::shared().store(name, icon);
    return icon;
}
}
