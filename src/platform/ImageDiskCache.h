#pragma once

#include <QImage>
#include <QString>

#include <optional>

// Small rendered images kept on disk between runs, so that a start can show them without drawing them
// again. One folder per version of the application: a new version starts afresh and removes the
// folders of the others. An entry that cannot be read back whole counts as missing.
class ImageDiskCache {
public:
    // Under folder, in a folder of its own for this version.
    ImageDiskCache(const QString &folder, const QString &version);

    // The folder under the user's cache folder where the application keeps rendered symbols.
    static ImageDiskCache &symbols();

    // key: letters, digits, '.', '-' and '_' only; other keys are never stored.
    std::optional<QImage> load(const QString &key) const;
    void store(const QString &key, const QImage &image);

    QString path() const { return m_path; }

private:
    QString fileFor(const QString &key) const;

    QString m_folder;
    QString m_path;
    bool m_prepared = false;
};
