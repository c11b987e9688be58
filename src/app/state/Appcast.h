#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVersionNumber>

#include <optional>

// An update feed: an RSS 2.0 channel whose items each describe one release. The version of an
// item is its "version" element or the "version" attribute of its enclosure (any namespace);
// "shortVersionString" gives the version shown to the user. The enclosure's "signature" attribute (any
// namespace) holds the base64 Ed25519 signature of the file, its "length" the file's size in bytes.
class Appcast {
public:
    struct Item {
        QString title;
        QVersionNumber version;
        QString displayVersion;
        QUrl link;
        QUrl downloadUrl;
        // Empty when absent or not base64.
        QByteArray signature;
        // 0 when absent or not a number.
        qint64 length = 0;
    };

    // Nothing when the data is not a well-formed feed.
    static std::optional<Appcast> parse(const QByteArray &data);

    const QList<Item> &items() const { return m_items; }
    // The newest item strictly newer than current, if any; versions that differ only by trailing zero
    // components are equal.
    std::optional<Item> newestAfter(const QVersionNumber &current) const;

private:
    QList<Item> m_items;
};
