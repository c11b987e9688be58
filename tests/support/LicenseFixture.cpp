/*
 * Builds property-list files for licence tests. writeList and writeLicense turn their arguments
 * into a root map holding a PreferenceSpecifiers array. That map is encoded as XML through
 * writeValue or as binary through BinaryWriter. writeRaw then stores the bytes in the temporary
 * directory and aborts the run on any failure.
 */
#include "support/LicenseFixture.h"

#include <QFile>
#include <QXmlStreamWriter>

namespace {

// Type is always present; Title and File are added only when they are non-empty.
QVariantMap specifier(const QString &type, const QString &title, const QString &file)
{
    QVariantMap map{{QStringLiteral("Type"), type}};
    if (!title.isEmpty())
        map.insert(QStringLiteral("Title"), title);
    if (!file.isEmpty())
        map.insert(QStringLiteral("File"), file);
    return map;
}

void writeValue(QXmlStreamWriter &xml, const QVariant &value)
{
    // Maps, lists, booleans and integers get their own plist elements; every other type, doubles
    // included, is written as string text.
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        xml.writeStartElement(QStringLiteral("dict"));
        const QVariantMap map = value.toMap();
        // QVariantMap iterates in key order, so the dict keys come out sorted.
        for (auto it = map.begin(); it != map.end(); ++it) {
            xml.writeTextElement(QStringLiteral("key"), it.key());
            writeValue(xml, it.value());
        }
        xml.writeEndElement();
        break;
    }
    case QMetaType::QVariantList:
        xml.writeStartElement(QStringLiteral("array"));
        for (const QVariant &item : value.toList())
            writeValue(xml, item);
        xml.writeEndElement();
        break;
    case QMetaType::Bool:
        xml.writeEmptyElement(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
        xml.writeTextElement(QStringLiteral("integer"), QString::number(value.toLongLong()));
        break;
    default:
        xml.writeTextElement(QStringLiteral("string"), value.toString());
        break;
    }
}

// The binary encoding: objects in order, one-byte offsets table entries of four bytes, two-byte references.
class BinaryWriter {
public:
    // All objects are added first, then laid out after the 8-byte header, recording where each one
    // starts. The offset table follows, then a 32-byte trailer: six unused bytes, offset size 4,
    // reference size 2, the object count, top object 0 and the table's offset.
    QByteArray write(const QVariant &root)
    {
        add(root);
        QByteArray out("bplist00");
        QList<quint32> offsets;
        for (const QByteArray &object : m_objects) {
            offsets.append(quint32(out.size()));
            out += object;
        }
        const quint64 tableOffset = quint64(out.size());
        for (quint32 offset : offsets)
            out += bigEndian(offset, 4);
        out += QByteArray(6, '\0');
        out += char(4);
        out += char(2);
        out += bigEndian(quint64(m_objects.size()), 8);
        out += bigEndian(0, 8);
        out += bigEndian(tableOffset, 8);
        return out;
    }

private:
    static QByteArray bigEndian(quint64 value, int bytes)
    {
        QByteArray out(bytes, '\0');
        for (int i = bytes - 1; i >= 0; --i, value >>= 8)
            out[i] = char(value & 0xFF);
        return out;
    }

    // Counts below 15 fit in the marker's low nibble. Larger counts set the nibble to 0xF and
    // follow it with a two-byte integer object (0x11). For example, a 20-character ASCII string
    // starts with 0x5F 0x11 0x00 0x14.
    static QByteArray marker(int type, qsizetype count)
    {
        if (count < 15)
            return QByteArray(1, char((type << 4) | int(count)));
        return QByteArray(1, char((type << 4) | 0x0F)) + char(0x11) + bigEndian(quint64(count), 2);
    }

    int add(const QVariant &value)
    {
        // The slot is reserved before recursing, so a parent's index is lower than its children's
        // and the root stays object 0.
        const int index = int(m_objects.size());
        m_objects.append(QByteArray());
        QByteArray object;
        if (value.typeId() == QMetaType::QVariantMap) {
            const QVariantMap map = value.toMap();
            QList<int> keys;
            QList<int> values;
            for (auto it = map.begin(); it != map.end(); ++it) {
                keys.append(add(it.key()));
                values.append(add(it.value()));
            }
            object = marker(0xD, map.size());
            // A dict lists all key references first, then all value references, in matching order.
            for (int ref : keys + values)
                object += bigEndian(quint64(ref), 2);
        } else if (value.typeId() == QMetaType::QVariantList) {
            QList<int> refs;
            for (const QVariant &item : value.toList())
                refs.append(add(item));
            object = marker(0xA, refs.size());
            for (int ref : refs)
                object += bigEndian(quint64(ref), 2);
        } else if (value.typeId() == QMetaType::Bool) {
            object = QByteArray(1, value.toBool() ? char(0x09) : char(0x08));
        } else {
            const QString text = value.toString();
            bool ascii = true;
            for (QChar c : text)
                ascii = ascii && c.unicode() < 128;
            if (ascii) {
                // ASCII text is stored one byte per character; other text is stored as big-endian
                // UTF-16 units, with the count taken in units.
                object = marker(0x5, text.size()) + text.toLatin1();
            } else {
                object = marker(0x6, text.size());
                for (QChar c : text)
                    object += bigEndian(c.unicode(), 2);
            }
        }
        m_objects[index] = object;
        return index;
    }

    QList<QByteArray> m_objects;
};

}

void LicenseFixture::writeRaw(const QString &name, const QByteArray &bytes) const
{
    QFile file(m_dir.filePath(name));
    // A short write fails the same way as a failed open; qFatal ends the test run.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
}

void LicenseFixture::writeResults(const QString &text) const
{
    writeRaw(QStringLiteral("LicenseResults.txt"), text.toUtf8());
}

void LicenseFixture::writeList(const QList<QStringList> &entries, Encoding encoding) const
{
    QVariantList specifiers;
    for (const QStringList &entry : entries)
        specifiers.append(specifier(entry.value(0), entry.value(1), entry.value(2)));
    const QVariantMap root{{QStringLiteral("PreferenceSpecifiers"), specifiers}};
    writeRaw(QStringLiteral("LicenseList.plist"), encoding == Encoding::Xml ? xml(root) : binary(root));
}

void LicenseFixture::writeLicense(const QString &key, const QList<std::optional<QString>> &footers,
                                  Encoding encoding) const
{
    QVariantList specifiers;
    for (const std::optional<QString> &footer : footers) {
        QVariantMap map{{QStringLiteral("Type"), QStringLiteral("PSGroupSpecifier")}};
        // An empty optional leaves the dict holding only its Type.
        if (footer)
            map.insert(QStringLiteral("FooterText"), *footer);
        specifiers.append(map);
    }
    const QVariantMap root{{QStringLiteral("PreferenceSpecifiers"), specifiers}};
    writeRaw(key + QStringLiteral(".plist"), encoding == Encoding::Xml ? xml(root) : binary(root));
}

QByteArray LicenseFixture::xml(const QVariant &root)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("plist"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    writeValue(xml, root);
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

QByteArray LicenseFixture::binary(const QVariant &root)
{
    return BinaryWriter().write(root);
}
