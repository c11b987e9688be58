/*
 * Parses an RSS update feed into release items with a streaming XML reader. parse walks rss, then
 * each channel, then each item. readItem fills one item from its child elements, and readEnclosure
 * fills it from the enclosure's attributes. newestAfter then picks the highest version above the
 * running one.
 */
#include "app/state/Appcast.h"

#include <QXmlStreamReader>

namespace {

QUrl webUrl(const QString &text)
{
    // Only http and https URLs that parse in strict mode are kept. Anything else, such as a file:
    // URL, becomes an empty QUrl.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) ? url : QUrl();
}

QByteArray signature(const QString &text)
{
    // Any invalid base64 aborts decoding and yields an empty array rather than a partial one.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

void readEnclosure(const QXmlStreamAttributes &attributes, Appcast::Item &item)
{
    // The enclosure's version attributes fill a field only while it is still empty, while
    // readItem's version elements assign unconditionally. An item's version element therefore wins
    // over the attribute in either order, whereas for url, signature and length the last attribute
    // wins.
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (attribute.name() == QLatin1String("url"))
            item.downloadUrl = webUrl(attribute.value().toString());
        else if (attribute.name() == QLatin1String("version") && item.version.isNull())
            item.version = QVersionNumber::fromString(attribute.value().toString().trimmed());
        else if (attribute.name() == QLatin1String("shortVersionString") && item.displayVersion.isEmpty())
            item.displayVersion = attribute.value().toString().trimmed();
        else if (attribute.name() == QLatin1String("signature"))
            item.signature = signature(attribute.value().toString());
        else if (attribute.name() == QLatin1String("length"))
            item.length = qMax<qint64>(0, attribute.value().toString().trimmed().toLongLong());
    }
}

Appcast::Item readItem(QXmlStreamReader &xml)
{
    Appcast::Item item;
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        if (name == QLatin1String("enclosure")) {
            readEnclosure(xml.attributes(), item);
            // Skipping the rest of the enclosure leaves the reader at its end element, so the loop
            // continues with the next sibling.
            xml.skipCurrentElement();
        } else if (name == QLatin1String("title")) {
            item.title = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (name == QLatin1String("link")) {
            item.link = webUrl(xml.readElementText(QXmlStreamReader::SkipChildElements));
        } else if (name == QLatin1String("version")) {
            item.version = QVersionNumber::fromString(xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed());
        } else if (name == QLatin1String("shortVersionString")) {
            item.displayVersion = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else {
            xml.skipCurrentElement();
        }
    }
    // Without a shortVersionString, the displayed text is the parsed version, e.g. "1.2.3". A null
    // version gives an empty string.
    if (item.displayVersion.isEmpty())
        item.displayVersion = item.version.toString();
    return item;
}

}

std::optional<Appcast> Appcast::parse(const QByteArray &data)
{
    QXmlStreamReader xml(data);
    // The root must be rss. Other children than channel, and other children of a channel than
    // item, are skipped.
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("rss"))
        return std::nullopt;
    Appcast appcast;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("channel")) {
            xml.skipCurrentElement();
            continue;
        }
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("item"))
                appcast.m_items.append(readItem(xml));
            else
                xml.skipCurrentElement();
        }
    }
    // A reader error, such as XML that breaks partway through, discards every item read so far.
    if (xml.hasError())
        return std::nullopt;
    return appcast;
}

std::optional<Appcast::Item> Appcast::newestAfter(const QVersionNumber &current) const
{
    // Trailing zero components do not count: 0.1.0.0 is 0.1.0.
    const QVersionNumber running = current.normalized();
    std::optional<Item> newest;
    for (const Item &item : m_items) {
        const QVersionNumber version = item.version.normalized();
        // Items without a version are never chosen. Example: running 1.2 with items 1.2.0 and 1.3,
        // the first normalizes to 1.2 and is not newer, so 1.3 is returned. On equal versions the
        // earlier item is kept.
        if (item.version.isNull() || version <= running)
            continue;
        if (!newest || version > newest->version.normalized())
            newest = item;
    }
    return newest;
}
