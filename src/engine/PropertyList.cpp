/*
 * Parses property lists into QVariant trees, sending data that starts with "bplist00" to a binary
 * reader and everything else to an XML reader. Dictionaries become QVariantMap, arrays
 * QVariantList, integers and UIDs qint64, reals double, data QByteArray, strings QString, dates
 * UTC QDateTime and booleans bool. Both readers bound nesting by maximumDepth and keep only the
 * first error message. On any failure they give nothing at all rather than a partial tree. The
 * binary reader also caches each decoded object by index and tracks open containers to reject
 * cycles.
 */
#include "engine/PropertyList.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

#include <cmath>
#include <cstring>

namespace {

// The root is depth 0 and depth 256 is still accepted, so 257 levels of nesting pass.
constexpr int maximumDepth = 256;
// Seconds from 1970-01-01 to 2001-01-01, the epoch of property-list dates.
constexpr qint64 referenceDateOffset = 978307200;

void setError(QString *error, const QString &message)
{
    // A null pointer means the caller wants no message.
    if (error)
        *error = message;
}

// A date given in seconds since 2001-01-01; nothing for NaN, the infinities and times too far away to be
// held in milliseconds since 1970.
std::optional<QDateTime> dateFromReferenceSeconds(double seconds)
{
    // Seconds 0 give 978307200000 ms; the arithmetic stays in double so the range test below sees
    // the true magnitude.
    const double milliseconds = (seconds + double(referenceDateOffset)) * 1000.0;
    // 2^63: the first value a qint64 cannot hold.
    constexpr double limit = 9223372036854775808.0;
    // Converting a double outside qint64's range is undefined, so the range is tested before the
    // cast.
    if (!std::isfinite(milliseconds) || milliseconds >= limit || milliseconds < -limit)
        return std::nullopt;
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(qint64(milliseconds), Qt::UTC);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// The XML encoding.
class XmlReader {
public:
    explicit XmlReader(const QByteArray &data)
        : m_xml(data)
    {
    }

    std::optional<QVariant> read(QString *error)
    {
        std::optional<QVariant> root;
        // Tokens before the first element, such as the declaration, doctype, comments and white
        // space, are skipped.
        while (!m_xml.atEnd() && !m_xml.hasError()) {
            if (m_xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (m_xml.name() != QLatin1String("plist")) {
                fail(QStringLiteral("The data is not a property list."));
                break;
            }
            // False here means the plist element closed with no child.
            if (!m_xml.readNextStartElement()) {
                fail(QStringLiteral("The property list is empty."));
                break;
            }
            root = value(0);
            // value() leaves the reader on the root's end tag, so any further start element inside
            // plist is a second root.
            if (root && m_xml.readNextStartElement())
                fail(QStringLiteral("The property list holds more than one root value."));
            break;
        }
        // m_error is set only through fail(); otherwise the message comes from the XML parser.
        if (m_xml.hasError() || !root) {
            setError(error, m_error.isEmpty() ? QStringLiteral("The property list is not well-formed XML: %1")
                                                    .arg(m_xml.errorString())
                                              : m_error);
            return std::nullopt;
        }
        return root;
    }

private:
    void fail(const QString &message)
    {
        // The first message wins, and raiseError() stops the stream so every enclosing loop ends.
        if (m_error.isEmpty())
            m_error = message;
        m_xml.raiseError(message);
    }

    // Reads the element the reader stands on.
    std::optional<QVariant> value(int depth)
    {
        if (depth > maximumDepth) {
            fail(QStringLiteral("The property list is nested too deeply."));
            return std::nullopt;
        }
        const QString name = m_xml.name().toString();
        if (name == QLatin1String("dict")) {
            QVariantMap map;
            // readNextStartElement() returns false at the dict's end tag or on an error; the check
            // after the loop tells these apart.
            while (m_xml.readNextStartElement()) {
                if (m_xml.name() != QLatin1String("key")) {
                    fail(QStringLiteral("A dictionary entry has no key."));
                    return std::nullopt;
                }
                // Each key pairs with the next element; a repeated key replaces the earlier value.
                const QString key = m_xml.readElementText();
                if (!m_xml.readNextStartElement()) {
                    fail(QStringLiteral("The key \"%1\" has no value.").arg(key));
                    return std::nullopt;
                }
                std::optional<QVariant> item = value(depth + 1);
                if (!item)
                    return std::nullopt;
                map.insert(key, *item);
            }
            return m_xml.hasError() ? std::nullopt : std::optional<QVariant>(map);
        }
        if (name == QLatin1String("array")) {
            QVariantList list;
            while (m_xml.readNextStartElement()) {
                std::optional<QVariant> item = value(depth + 1);
                if (!item)
                    return std::nullopt;
                list.append(*item);
            }
            return m_xml.hasError() ? std::nullopt : std::optional<QVariant>(list);
        }
        if (name == QLatin1String("true") || name == QLatin1String("false")) {
            // Booleans are empty elements; the reader moves to their end tag.
            m_xml.skipCurrentElement();
            return QVariant(name == QLatin1String("true"));
        }
        // Every other element must hold text only; a child element makes readElementText() raise
        // an error.
        const QString text = m_xml.readElementText();
        if (m_xml.hasError())
            return std::nullopt;
        if (name == QLatin1String("string"))
            return QVariant(text);
        if (name == QLatin1String("integer")) {
            bool ok = false;
            // Only base-10 text after trimming is accepted; text outside qint64 fails and falls
            // through to the error below.
            const qint64 number = text.trimmed().toLongLong(&ok);
            if (ok)
                return QVariant(number);
        } else if (name == QLatin1String("real")) {
            bool ok = false;
            const double number = text.trimmed().toDouble(&ok);
            if (ok)
                return QVariant(number);
        } else if (name == QLatin1String("data")) {
            QByteArray compact = text.toLatin1();
            // Line breaks and indentation are removed; any other character outside base64 then
            // aborts decoding.
            compact.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
            const QByteArray::FromBase64Result decoded =
                QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
            if (decoded)
                return QVariant(decoded.decoded);
        } else if (name == QLatin1String("date")) {
            // Dates with an offset are converted, so every result carries UTC.
            const QDateTime date = QDateTime::fromString(text.trimmed(), Qt::ISODate);
            if (date.isValid())
                return QVariant(date.toUTC());
        }
        // Unknown element names and unparsable scalars both end here; only the first 40 characters
        // of the text are quoted.
        fail(QStringLiteral("The value \"%1\" of a <%2> element is not valid.").arg(text.left(40), name));
        return std::nullopt;
    }

    QXmlStreamReader m_xml;
    QString m_error;
};

// The binary encoding: objects addressed through an offset table, described by a 32-byte trailer.
class BinaryReader {
public:
    explicit BinaryReader(const QByteArray &data)
        : m_data(data)
    {
    }

    std::optional<QVariant> read(QString *error)
    {
        const qint64 size = m_data.size();
        // An 8-byte header plus the 32-byte trailer is the smallest possible input.
        if (size < 8 + 32) {
            setError(error, QStringLiteral("The binary property list is truncated."));
            return std::nullopt;
        }
        const qint64 trailer = size - 32;
        // Trailer layout: byte 6 is the offset width and byte 7 the reference width, followed by
        // the big-endian 8-byte object count, top object index and offset-table position.
        m_offsetSize = quint8(m_data[trailer + 6]);
        m_refSize = quint8(m_data[trailer + 7]);
        const quint64 objectCount = unsignedAt(trailer + 8, 8);
        const quint64 topObject = unsignedAt(trailer + 16, 8);
        const quint64 tableOffset = unsignedAt(trailer + 24, 8);
        // The offset table must sit between header and trailer and hold objectCount entries;
        // dividing avoids overflow, for example 10 bytes of room with 2-byte offsets allow 5
        // objects.
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8 || objectCount == 0
            || topObject >= objectCount || tableOffset < 8 || tableOffset >= quint64(trailer)
            || objectCount > quint64(trailer - qint64(tableOffset)) / m_offsetSize) {
            setError(error, QStringLiteral("The binary property list has an invalid trailer."));
            return std::nullopt;
        }
        m_objectCount = objectCount;
        m_tableOffset = qint64(tableOffset);
        // Objects must lie before the offset table; has() enforces this bound.
        m_objectsEnd = m_tableOffset;
        std::optional<QVariant> root = object(topObject, 0);
        if (!root)
            setError(error, m_error);
        return root;
    }

private:
    quint64 unsignedAt(qint64 offset, int bytes) const
    {
        // Reads big-endian with no bounds check of its own; callers check offsets first.
        quint64 value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | quint8(m_data[offset + i]);
        return value;
    }

    bool fail(const QString &message)
    {
        if (m_error.isEmpty())
            m_error = message;
        return false;
    }

    bool has(qint64 offset, qint64 bytes) const
    {
        // The range [offset, offset + bytes) must lie within [8, m_objectsEnd]; subtraction
        // instead of addition keeps the test from overflowing.
        return offset >= 8 && bytes >= 0 && offset <= m_objectsEnd && bytes <= m_objectsEnd - offset;
    }

    // The count in a marker's low nibble, or in the integer object that follows it.
    bool count(qint64 &offset, quint8 marker, qint64 &result)
    {
        // Marker 0x53 gives 3; 0x5F means an integer object follows, for example 0x11 0x01 0x00
        // gives 256.
        const int nibble = marker & 0x0F;
        if (nibble != 0x0F) {
            result = nibble;
            return true;
        }
        if (!has(offset, 1))
            return fail(QStringLiteral("The binary property list is truncated."));
        const quint8 intMarker = quint8(m_data[offset]);
        const int bytes = 1 << (intMarker & 0x0F);
        if ((intMarker & 0xF0) != 0x10 || bytes > 8 || !has(offset + 1, bytes))
            return fail(QStringLiteral("The binary property list has an invalid length."));
        const quint64 value = unsignedAt(offset + 1, bytes);
        // Bounding counts by the object area keeps later products such as length * 2 or refs *
        // m_refSize far from overflow.
        if (value > quint64(m_objectsEnd))
            return fail(QStringLiteral("The binary property list has an invalid length."));
        result = qint64(value);
        // The payload starts after the length integer.
        offset += 1 + bytes;
        return true;
    }

    // An object is decoded once; every later reference to it shares the decoded value, so that objects
    // referring to the same children many times over cost no more than the data holds.
    std::optional<QVariant> object(quint64 index, int depth)
    {
        if (index >= m_objectCount) {
            fail(QStringLiteral("The binary property list refers to a missing object."));
            return std::nullopt;
        }
        // m_open holds containers whose children are being decoded; meeting one again means a
        // cycle.
        if (depth > maximumDepth || m_open.contains(index)) {
            fail(QStringLiteral("The binary property list is nested too deeply or refers to itself."));
            return std::nullopt;
        }
        const auto decoded = m_decoded.constFind(index);
        // Cached values are returned without decoding again; only successful decodes are cached,
        // and failures propagate at once.
        if (decoded != m_decoded.constEnd())
            return *decoded;
        std::optional<QVariant> value = decode(index, depth);
        if (value)
            m_decoded.insert(index, *value);
        return value;
    }

    std::optional<QVariant> decode(quint64 index, int depth)
    {
        qint64 offset = qint64(unsignedAt(m_tableOffset + qint64(index) * m_offsetSize, m_offsetSize));
        if (!has(offset, 1)) {
            fail(QStringLiteral("The binary property list has an object outside the data."));
            return std::nullopt;
        }
        const quint8 marker = quint8(m_data[offset++]);
        const int type = marker >> 4;
        switch (type) {
        // 0x08 is false, 0x09 true and 0x00 null (an invalid QVariant); other fill bytes are
        // rejected.
        case 0x0:
            if (marker == 0x08 || marker == 0x09)
                return QVariant(marker == 0x09);
            if (marker == 0x00)
                return QVariant();
            break;
        case 0x1: {
            // The width is 2 to the power of the nibble: 0x10 is one byte, 0x13 eight, 0x14
            // sixteen; larger nibbles are rejected.
            const int bytes = 1 << (marker & 0x0F);
            if (bytes > 16 || !has(offset, bytes))
                break;
            // 16-byte integers keep their low 8 bytes, which hold every value that fits 64 bits.
            const int used = qMin(bytes, 8);
            // Widths below 8 bytes are unsigned; 8 bytes are two's complement.
            return QVariant(qint64(unsignedAt(offset + bytes - used, used)));
        }
        case 0x2:
        case 0x3: {
            // Reals take their width from the nibble (0x22 four bytes, 0x23 eight); a date must be
            // exactly 0x33, eight bytes.
            const int bytes = type == 0x3 ? 8 : 1 << (marker & 0x0F);
            if ((bytes != 4 && bytes != 8) || (type == 0x3 && marker != 0x33) || !has(offset, bytes))
                break;
            double number = 0;
            if (bytes == 4) {
                // The big-endian bits are assembled into an integer and copied into the float
                // unchanged.
                const quint32 bits = quint32(unsignedAt(offset, 4));
                float f;
                std::memcpy(&f, &bits, 4);
                number = f;
            } else {
                const quint64 bits = unsignedAt(offset, 8);
                std::memcpy(&number, &bits, 8);
            }
            if (type == 0x2)
                return QVariant(number);
            if (std::optional<QDateTime> date = dateFromReferenceSeconds(number))
                return QVariant(*date);
            fail(QStringLiteral("The binary property list holds a date that is not a point in time."));
            return std::nullopt;
        }
        case 0x4:
        case 0x5:
        case 0x6: {
            qint64 length = 0;
            if (!count(offset, marker, length))
                return std::nullopt;
            // UTF-16 lengths count code units of two bytes; ASCII strings are read as Latin-1.
            const qint64 bytes = type == 0x6 ? length * 2 : length;
            if (!has(offset, bytes))
                break;
            const QByteArray raw = m_data.mid(offset, bytes);
            if (type == 0x4)
                return QVariant(raw);
            if (type == 0x5)
                return QVariant(QString::fromLatin1(raw));
            QString text(length, Qt::Uninitialized);
            for (qint64 i = 0; i < length; ++i)
                text[i] = QChar(char16_t((quint8(raw[2 * i]) << 8) | quint8(raw[2 * i + 1])));
            return QVariant(text);
        }
        case 0x8: {
            // UIDs store nibble + 1 bytes, at most 8, and come back as plain integers.
            const int bytes = (marker & 0x0F) + 1;
            if (!has(offset, bytes) || bytes > 8)
                break;
            return QVariant(qint64(unsignedAt(offset, bytes)));
        }
        case 0xA:
        case 0xC:
        case 0xD: {
            qint64 entries = 0;
            if (!count(offset, marker, entries))
                return std::nullopt;
            // A dictionary holds all key references, then all value references.
            const qint64 refs = type == 0xD ? entries * 2 : entries;
            if (!has(offset, refs * m_refSize))
                break;
            // A container is marked open only while its children decode; a reference back to it
            // during that time is a cycle.
            m_open.insert(index);
            std::optional<QVariant> result = type == 0xD ? dictionary(offset, entries, depth)
                                                         : array(offset, entries, depth);
            m_open.remove(index);
            return result;
        }
        default:
            break;
        }
        fail(QStringLiteral("The binary property list holds an invalid object."));
        return std::nullopt;
    }

    std::optional<QVariant> array(qint64 offset, qint64 entries, int depth)
    {
        QVariantList list;
        for (qint64 i = 0; i < entries; ++i) {
            std::optional<QVariant> item = object(unsignedAt(offset + i * m_refSize, m_refSize), depth + 1);
            if (!item)
                return std::nullopt;
            list.append(*item);
        }
        return QVariant(list);
    }

    std::optional<QVariant> dictionary(qint64 offset, qint64 entries, int depth)
    {
        QVariantMap map;
        for (qint64 i = 0; i < entries; ++i) {
            // With 2 entries and 1-byte references, the keys sit at offset and offset + 1, and the
            // values at offset + 2 and offset + 3.
            std::optional<QVariant> key = object(unsignedAt(offset + i * m_refSize, m_refSize), depth + 1);
            if (!key)
                return std::nullopt;
            if (key->typeId() != QMetaType::QString) {
                fail(QStringLiteral("A dictionary key of the binary property list is not a string."));
                return std::nullopt;
            }
            std::optional<QVariant> item =
                object(unsignedAt(offset + (entries + i) * m_refSize, m_refSize), depth + 1);
            if (!item)
                return std::nullopt;
            // A repeated key keeps the last value.
            map.insert(key->toString(), *item);
        }
        return QVariant(map);
    }

    // Only a reference: the data must outlive the reader, as it does inside parseBinary.
    const QByteArray &m_data;
    int m_offsetSize = 0;
    int m_refSize = 0;
    quint64 m_objectCount = 0;
    qint64 m_tableOffset = 0;
    qint64 m_objectsEnd = 0;
    QSet<quint64> m_open;
    QHash<quint64, QVariant> m_decoded;
    QString m_error;
};

}

std::optional<QVariant> PropertyList::parse(const QByteArray &data, QString *error)
{
    // Anything without the binary magic goes to the XML reader, which reports non-XML input
    // itself.
    if (data.startsWith("bplist00"))
        return parseBinary(data, error);
    return parseXml(data, error);
}

std::optional<QVariant> PropertyList::parseXml(const QByteArray &data, QString *error)
{
    return XmlReader(data).read(error);
}

std::optional<QVariant> PropertyList::parseBinary(const QByteArray &data, QString *error)
{
    return BinaryReader(data).read(error);
}
