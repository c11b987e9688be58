#pragma once

#include <QIcon>
#include <QString>

#include <optional>

// Icons of the applications attachments come from, looked up through XDG desktop entries and the
// icon theme. Names come from other processes: anything that is not a single path component is refused.
namespace AppIcons {
// The icon of the desktop entry "<bundleIdentifier>.desktop". Not cached.
std::optional<QIcon> iconForBundleIdentifier(const QString &bundleIdentifier);
// The icon of the entry named so (or, without its spaces, by desktop id or window class); a name with a "."
// falls back to the bundle-identifier lookup. Cached under a lock, misses included; callable from any thread.
std::optional<QIcon> iconForAppNamed(const QString &name);
}
