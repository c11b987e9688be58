#pragma once

#include <QIcon>
#include <QString>

#include <optional>

// Icons of the applications attachments come from, looked up through XDG desktop entries and the
// icon theme. Names come from other processes: anything that is not a single path component is refused.
namespace AppIcons {
// Not cached.
std::optional<QIcon> iconForBundleIdentifier(const QString &bundleIdentifier);
// Cached under a lock, misses included; callable from any thread.
std::optional<QIcon> iconForAppNamed(const QString &name);
}
