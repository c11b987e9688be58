#pragma once

#include <QList>
#include <QString>

#include <optional>

// The keys we use of the [Desktop Entry] group of an installed XDG desktop file.
struct DesktopEntry {
    QString id; // the file name without ".desktop"
    QString name;
    QString icon;
    QString startupWMClass;

    // Reads one desktop file; nothing when it cannot be read.
    static std::optional<DesktopEntry> read(const QString &path, const QString &id);
    // The entry installed under "<id>.desktop" in the applications folders; id must be a plain file name.
    static std::optional<DesktopEntry> find(const QString &id);
    // Every installed entry; an entry in an earlier folder hides a later one with the same id.
    static QList<DesktopEntry> all();
};
