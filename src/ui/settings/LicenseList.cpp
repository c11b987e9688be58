#include "ui/settings/LicenseList.h"

#include "engine/PropertyList.h"

#include <QCollator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

// The fields read from one entry of a licence property list; each optional field is absent when
// its key is missing, and type is the only key an entry must have.
struct PreferenceSpecifier {
    std::optional<QString> footerText;
    std::optional<QString> license;
    QString type;
    std::optional<QString> file;
    std::optional<QString> title;
};

// These are the breaks trimmedLines splits at: LF, VT, FF, CR, NEL and the Unicode line and
// paragraph separators. A CR LF pair therefore splits twice: "a\r\nb" gives "a", "" and "b".
bool isNewline(QChar c)
{
    switch (c.unicode()) {
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

// A tab or any Unicode space separator, such as a space or a no-break space, is a blank; newlines
// are not.
bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Only the ends are stripped and inner blanks stay; text made only of blanks gives an empty string
// because start meets end.
QString trimBlanks(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return text.mid(start, end - start).toString();
}

// The entries of a licence property list; nothing when the data breaks the format.
std::optional<QList<PreferenceSpecifier>> decodeLicenseList(const QByteArray &data, QString *error)
{
    // A parse failure returns here with error as PropertyList::parse left it.
    const std::optional<QVariant> root = PropertyList::parse(data, error);
    if (!root)
        return std::nullopt;
    // Every shape failure sets this one message, so a caller cannot tell which check failed.
    const auto wrongFormat = [error] {
        if (error)
            *error = QStringLiteral("The data couldn't be read because it isn't in the correct format.");
        return std::nullopt;
    };
    // The root must be a dictionary whose "PreferenceSpecifiers" is an array; a missing key gives
    // an invalid QVariant, which fails the array check.
    if (root->typeId() != QMetaType::QVariantMap)
        return wrongFormat();
    const QVariant array = root->toMap().value(QStringLiteral("PreferenceSpecifiers"));
    if (array.typeId() != QMetaType::QVariantList)
        return wrongFormat();
    QList<PreferenceSpecifier> entries;
    for (const QVariant &item : array.toList()) {
        // One item that is not a dictionary rejects the whole list, not just that item.
        if (item.typeId() != QMetaType::QVariantMap)
            return wrongFormat();
        const QVariantMap map = item.toMap();
        bool valid = true;
        // A missing key only leaves the field absent, but a key holding a non-string, such as a
        // number, marks the entry invalid; all five keys are read before valid is checked.
        const auto text = [&map, &valid](const QString &key) -> std::optional<QString> {
            const auto it = map.constFind(key);
            if (it == map.constEnd())
                return std::nullopt;
            if (it->typeId() != QMetaType::QString) {
                valid = false;
                return std::nullopt;
            }
            return it->toString();
        };
        PreferenceSpecifier entry;
        entry.footerText = text(QStringLiteral("FooterText"));
        entry.license = text(QStringLiteral("License"));
        const std::optional<QString> type = text(QStringLiteral("Type"));
        entry.file = text(QStringLiteral("File"));
        entry.title = text(QStringLiteral("Title"));
        if (!valid || !type)
            return wrongFormat();
        entry.type = *type;
        entries.append(entry);
    }
    return entries;
}

// Fixed descriptions keyed by library title. They take precedence over the owner-based text in
// libraryDescription, and the table is built on the first call.
const QHash<QString, QString> &descriptions()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("cmark-gfm"), QStringLiteral("GitHub's fork of the cmark Markdown parser")},
    };
    return table;
}

}

// The loop runs one past the end, so the last line is appended even without a final newline. Text
// ending in a newline therefore ends with an empty line, and empty text gives one empty line.
QStringList LicenseList::trimmedLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isNewline(text[i])) {
            lines.append(trimBlanks(QStringView(text).mid(start, i - start)));
            start = i + 1;
        }
    }
    return lines;
}

QList<LicenseList::LibraryResult> LicenseList::parseLibraryResults(const QString &resourcePath)
{
    // A missing or unreadable result file gives an empty list, and load then extracts every author
    // from the licence text.
    QFile file(resourcePath + QLatin1Char('/') + resultFileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    QList<LibraryResult> results;
    // Only lines starting with "name:" are read. For "name: foo, owner: Bar, version: 1.2", the
    // result gets name foo, owner Bar and version 1.2.
    for (const QString &line : trimmedLines(text)) {
        if (!line.startsWith(QLatin1String("name:")))
            continue;
        LibraryResult result;
        for (const QString &piece : line.split(QStringLiteral(", "))) {
            const QStringList parts = piece.split(QStringLiteral(": "));
            // A piece with no ": ", or with more than one, is skipped, and so is any unknown key.
            // A trailing "version:" trimmed of its space therefore leaves version absent, the same
            // as an empty value.
            if (parts.size() != 2)
                continue;
            const QString key = trimBlanks(parts[0]);
            const QString value = trimBlanks(parts[1]);
            if (key == QLatin1String("name"))
                result.name = value;
            else if (key == QLatin1String("nameSpecified"))
                result.nameSpecified = value;
            else if (key == QLatin1String("owner"))
                result.owner = value;
            else if (key == QLatin1String("version"))
                result.version = value.isEmpty() ? std::nullopt : std::optional<QString>(value);
            else if (key == QLatin1String("source"))
                result.source = value;
        }
        // Every "name:" line yields a result, even one with empty fields, and results keep file
        // order.
        results.append(result);
    }
    return results;
}

QString LicenseList::loadLicenseText(const QString &resourcePath, const QString &key)
{
    // Every failure returns a message in place of the licence text, so the caller always has a
    // string to show.
    if (resourcePath.isEmpty())
        return QStringLiteral("License not found");
    // The key is the file name taken from the list entry, so each library's property list sits
    // beside the list in resourcePath.
    QFile file(resourcePath + QLatin1Char('/') + key + QStringLiteral(".plist"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("License file not found");
    QString error;
    const std::optional<QList<PreferenceSpecifier>> entries = decodeLicenseList(file.readAll(), &error);
    if (!entries)
        return QStringLiteral("Failed to parse license: ") + error;
    // The first entry that carries FooterText gives the text, and the other entries are passed
    // over.
    for (const PreferenceSpecifier &entry : *entries) {
        if (entry.footerText)
            return *entry.footerText;
    }
    return QStringLiteral("License text not found");
}

QString LicenseList::extractAuthor(const QString &licenseText)
{
    static const QRegularExpression copyright(QStringLiteral("\\(c\\)\\s*\\d+.*?([A-Za-z\\s]+)"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    // Splits at single spaces and rejoins everything from the third piece on, so the first two
    // words, usually the mark and the year, are dropped.
    const auto fromThirdPiece = [](const QString &text) -> std::optional<QString> {
        const QStringList pieces = text.split(QLatin1Char(' '));
        if (pieces.size() < 3)
            return std::nullopt;
        return trimBlanks(pieces.mid(2).join(QLatin1Char(' ')));
    };
    for (const QString &line : trimmedLines(licenseText)) {
        if (!line.toLower().startsWith(QLatin1String("copyright")))
            continue;
        const QRegularExpressionMatch match = copyright.match(line);
        if (match.hasMatch()) {
            if (std::optional<QString> author = fromThirdPiece(match.captured(0)))
                return *author;
        }
        if (std::optional<QString> author = fromThirdPiece(line))
            return *author;
    }
    return QStringLiteral("Unknown");
}

QString LicenseList::libraryDescription(const QString &title, const std::optional<QString> &owner)
{
    const auto it = descriptions().constFind(title);
    if (it != descriptions().constEnd())
        return *it;
    if (owner)
        return QStringLiteral("Open source library by ") + *owner;
    return QStringLiteral("Open source library");
}

std::optional<QList<LicenseInfo>> LicenseList::load(const QString &resourcePath)
{
    // An empty path gives nothing, not an empty list.
    if (resourcePath.isEmpty())
        return std::nullopt;
    // The results are read before the list so each entry can look up its own result; a missing
    // result file does not stop loading.
    const QList<LibraryResult> results = parseLibraryResults(resourcePath);
    const QString listPath = resourcePath + QLatin1Char('/') + listFileName;
    if (!QFileInfo::exists(listPath))
        return std::nullopt;
    QFile file(listPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The error is discarded here, so any decode failure hides the whole list.
    const std::optional<QList<PreferenceSpecifier>> entries = decodeLicenseList(file.readAll(), nullptr);
    if (!entries)
        return std::nullopt;

    QList<LicenseInfo> licenses;
    for (const PreferenceSpecifier &entry : *entries) {
        if (!entry.file || !entry.title || entry.type != QLatin1String("PSChildPaneSpecifier"))
            continue;
        const QString &title = *entry.title;
        // The key is everything after the last "/" of File; with no "/", lastIndexOf gives -1 and
        // the whole name is kept.
        const QString key = entry.file->mid(entry.file->lastIndexOf(QLatin1Char('/')) + 1);
        LicenseInfo info;
        info.name = title;
        info.licenseText = loadLicenseText(resourcePath, key);
        // A result matches when its name equals the key or its nameSpecified equals the title; the
        // first match in file order wins.
        const auto match = std::find_if(results.begin(), results.end(), [&](const LibraryResult &result) {
            return result.name == key || result.nameSpecified == title;
        });
        std::optional<QString> owner;
        if (match != results.end()) {
            // owner is set only from a matching result, so an unmatched library gets the plain
            // description even when an author was extracted.
            owner = match->owner;
            info.author = match->owner;
            info.githubURL = match->source;
            info.version = match->version;
        } else {
            info.author = extractAuthor(info.licenseText);
            info.githubURL = codeHostingRoot;
        }
        info.description = libraryDescription(title, owner);
        licenses.append(info);
    }
    // A case-insensitive collator puts "alpha" before "Beta". stable_sort keeps list order for
    // names the collator finds equal.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(licenses.begin(), licenses.end(), [&collator](const LicenseInfo &a, const LicenseInfo &b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return licenses;
}
