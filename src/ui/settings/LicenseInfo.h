#pragma once

#include <QString>

#include <optional>

// One library as the About pane shows it.
struct LicenseInfo {
    QString name;
    QString author;
    QString description;
    QString githubURL;
    QString licenseText;
    std::optional<QString> version;

    bool operator==(const LicenseInfo &) const = default;
};
