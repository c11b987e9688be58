/*
 * Reads the Name, Icon and StartupWMClass keys of a desktop file's [Desktop Entry] group, for one
 * file found by id or for every file in the applications folders. read() does the parsing for both
 * find() and all(): it skips comments, other groups and lines without '=', and unescapes the
 * values it keeps; a file over one mebibyte, or one that cannot be opened, gives nothing.
 */
#include "platform/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStandardPaths>

namespace {
constexpr qint64 maxEntrySize = 1 << 20;
const QString suffix = QStringLiteral(".desktop");

// Desktop-entry escapes: \s \n \t \r \\.
QString unescaped(const QString &value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A lone backslash at the end is kept as it is; an unknown escape such as \x gives the
        // character after the backslash, x.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            result.append(c);
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's': result.append(QLatin1Char(' ')); break;
        case 'n': result.append(QLatin1Char('\n')); break;
        case 't': result.append(QLatin1Char('\t')); break;
        case 'r': result.append(QLatin1Char('\r')); break;
        default: result.append(next); break;
        }
    }
    return result;
}

void assign(DesktopEntry &entry, const QString &key, const QString &value)
{
    if (key == QLatin1String("Name"))
        entry.name = unescaped(value);
    else if (key == QLatin1String("Icon"))
        entry.icon = unescaped(value);
    else if (key == QLatin1String("StartupWMClass"))
        entry.startupWMClass = unescaped(value);
}
}

std::optional<DesktopEntry> DesktopEntry::read(const QString &path, const QString &id)
{
    QFile file(path);
    if (file.size() > maxEntrySize || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    // id comes from the caller, not from the file; keys the file lacks stay empty.
    DesktopEntry entry{id, {}, {}, {}};
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Any later group header ends the main group, so keys under a group such as [Desktop
            // Action new] are ignored.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inMainGroup || line.startsWith(QLatin1Char('#')) || equals < 0)
            continue;
        // A repeated key overwrites the earlier value; a localized key such as Name[de] matches
        // nothing and is ignored.
        assign(entry, line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return entry;
}

std::optional<DesktopEntry> DesktopEntry::find(const QString &id)
{
    const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id + suffix);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return std::nullopt;
    return read(path, id);
}

QList<DesktopEntry> DesktopEntry::all()
{
    QList<DesktopEntry> result;
    QSet<QString> seen;
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        const QStringList files = QDir(folder).entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
        for (const QString &file : files) {
            const QString id = file.chopped(suffix.size());
            // Folders come in QStandardPaths order, so the first folder holding an id wins; the id
            // counts as seen even when its file cannot be read, which still hides later copies.
            if (seen.contains(id))
                continue;
            seen.insert(id);
            if (auto entry = read(QDir(folder).filePath(file), id))
                result.append(*entry);
        }
    }
    return result;
}
