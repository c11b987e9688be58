#include "engine/SettingsFileFormat.h"

#include <QDataStream>
#include <QDateTime>
#include <QIODevice>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringEncoder>
#include <QStringList>

namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

bool isHexDigit(char16_t ch)
{
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

bool isPlainKeyCharacter(char16_t ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_'
        || ch == '-' || ch == '.';
}

// A key or section name: "/" becomes "\", letters, digits and "_-." stay, the rest is %XX or %UXXXX.
void appendEscapedKey(const QString &key, QByteArray &out)
{
    for (const QChar qch : key) {
        char16_t ch = qch.unicode();
        if (ch == '/') {
            out += '\\';
        } else if (isPlainKeyCharacter(ch)) {
            out += char(ch);
        } else if (ch <= 0xFF) {
            out += '%';
            out += hexDigits[ch / 16];
            out += hexDigits[ch % 16];
        } else {
            char code[4];
            for (int i = 3; i >= 0; --i) {
                code[i] = hexDigits[ch % 16];
                ch >>= 4;
            }
            out += "%U";
            out.append(code, 4);
        }
    }
}

// A value's text with its escapes; quoted when it holds ";", "," or "=" or starts or ends with a space.
// Text is written as UTF-8, except inside the binary forms, whose characters stand for bytes and are
// written as \x escapes from 0x7F up. A digit after a \x or \0 escape is escaped too, so that it is not
// read as part of it. Two kinds of character are escaped even in text, since they would not read back
// as they were: U+FEFF, which QSettings' reader drops as a byte order mark where a run of text begins
// (at the start of a value, after a quote or an escape), and a lone half of a surrogate pair, which
// UTF-8 cannot hold.
void appendEscapedString(const QString &text, QByteArray &out)
{
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    const bool useUtf8 = !(text.startsWith(QLatin1String("@ByteArray(")) || text.startsWith(QLatin1String("@Variant("))
                           || text.startsWith(QLatin1String("@DateTime(")));
    const qsizetype start = out.size();
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar qch = text.at(i);
        const char16_t ch = qch.unicode();
        if (useUtf8 && qch.isSurrogate()) {
            if (qch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                out += toUtf8(QStringView(text).sliced(i, 2));
                escapeNextIfDigit = false;
                ++i;
            } else {
                out += "\\x" + QByteArray::number(uint(ch), 16);
                escapeNextIfDigit = true;
            }
            continue;
        }
        if (ch == ';' || ch == ',' || ch == '=')
            needsQuotes = true;
        if (escapeNextIfDigit && isHexDigit(ch)) {
            out += "\\x" + QByteArray::number(uint(ch), 16);
            continue;
        }
        escapeNextIfDigit = false;
        switch (ch) {
        case '\0':
            out += "\\0";
            escapeNextIfDigit = true;
            break;
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        case '"':
        case '\\':
            out += '\\';
            out += char(ch);
            break;
        default:
            if (ch <= 0x1F || ch == 0xFEFF || (ch >= 0x7F && !useUtf8)) {
                out += "\\x" + QByteArray::number(uint(ch), 16);
                escapeNextIfDigit = true;
            } else if (useUtf8) {
                out += toUtf8(QStringView(&qch, 1));
            } else {
                out += char(ch);
            }
        }
    }
    if (needsQuotes || (start < out.size() && (out.at(start) == ' ' || out.at(out.size() - 1) == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

QString latin1(const char *prefix, const QByteArray &bytes)
{
    return QLatin1String(prefix) + QLatin1String(bytes.constData(), bytes.size()) + QLatin1Char(')');
}

// One value in the text form QSettings gives it.
QString valueText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray:
        return latin1("@ByteArray(", value.toByteArray());
    case QMetaType::QKeySequence:
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double: {
        QString text = value.toString();
        if (text.contains(QChar::Null))
            return QStringLiteral("@String(") + text + QLatin1Char(')');
        if (text.startsWith(QLatin1Char('@')))
            text.prepend(QLatin1Char('@'));
        return text;
    }
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        return QString::asprintf("@Rect(%d %d %d %d)", r.x(), r.y(), r.width(), r.height());
    }
    case QMetaType::QSize: {
        const QSize s = value.toSize();
        return QString::asprintf("@Size(%d %d)", s.width(), s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = value.toPoint();
        return QString::asprintf("@Point(%d %d)", p.x(), p.y());
    }
    default: {
        const bool dateTime = value.typeId() == QMetaType::QDateTime;
        QByteArray bytes;
        {
            QDataStream stream(&bytes, QIODevice::WriteOnly);
            stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            stream << value;
        }
        return latin1(dateTime ? "@DateTime(" : "@Variant(", bytes);
    }
    }
}

void appendValue(const QVariant &value, QByteArray &out)
{
    // A list of any length but one is written as a list; one element is written as the list value it is.
    const bool list = value.typeId() == QMetaType::QStringList
        || (value.typeId() == QMetaType::QVariantList && value.toList().size() != 1);
    if (!list) {
        appendEscapedString(valueText(value), out);
        return;
    }
    const QVariantList items = value.toList();
    if (items.isEmpty()) {
        // An empty list reads back from the invalid value.
        out += "@Invalid()";
        return;
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i)
            out += ", ";
        appendEscapedString(valueText(items.at(i)), out);
    }
}

}

QString SettingsFileFormat::normalizedKey(const QString &key)
{
    return key.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

QByteArray SettingsFileFormat::serialize(const QMap<QString, QVariant> &values)
{
    // Keys with a slash go to the section named by their first part; the others to [General], first.
    QMap<QString, QMap<QString, QVariant>> sections;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
        const QString section = slash < 0 ? QString() : it.key().left(slash);
        sections[section].insert(slash < 0 ? it.key() : it.key().mid(slash + 1), it.value());
    }
    QByteArray out;
    bool first = true;
    for (auto section = sections.cbegin(); section != sections.cend(); ++section) {
        if (!first)
            out += '\n';
        first = false;
        QByteArray name;
        appendEscapedKey(section.key(), name);
        if (name.isEmpty())
            out += "[General]";
        else if (name.compare("general", Qt::CaseInsensitive) == 0)
            out += "[%General]";
        else
            out += '[' + name + ']';
        out += '\n';
        for (auto entry = section.value().cbegin(); entry != section.value().cend(); ++entry) {
            appendEscapedKey(entry.key(), out);
            out += '=';
            appendValue(entry.value(), out);
            out += '\n';
        }
    }
    return out;
}
