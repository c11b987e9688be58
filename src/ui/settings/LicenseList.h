#pragma once

#include "ui/settings/LicenseInfo.h"

#include <QList>
#include <QString>

#include <optional>

// Reads the licence resources that the build writes for the About pane: the result text (one line per
// library with its name, owner, version and project page), the licence list (a property list with one
// child-pane entry per library) and one property list per library holding its licence text. Nothing here
// reports an error: a failure gives an empty or partial list or a fallback text.
class LicenseList {
public:
    struct LibraryResult {
        QString name;
        QString nameSpecified;
        QString owner;
        std::optional<QString> version;
        QString source;
    };

    static inline const QString resultFileName = QStringLiteral("LicenseResults.txt");
    static inline const QString listFileName = QStringLiteral("LicenseList.plist");
    // Where the build puts the resources.
    static inline const QString defaultResourcePath = QStringLiteral(":/licenses");
    // The link of a library the result text does not describe.
    static inline const QString codeHostingRoot = QStringLiteral("https://github.com");

    // The libraries in the resource directory, sorted by name; nothing when the directory is empty or the
    // licence list cannot be read.
    static std::optional<QList<LicenseInfo>> load(const QString &resourcePath);

    static QList<LibraryResult> parseLibraryResults(const QString &resourcePath);
    static QString loadLicenseText(const QString &resourcePath, const QString &key);
    static QString extractAuthor(const QString &licenseText);
    static QString libraryDescription(const QString &title, const std::optional<QString> &owner);

    // Splits at every newline character and trims each line of tabs and spaces.
    static QStringList trimmedLines(const QString &text);
};
