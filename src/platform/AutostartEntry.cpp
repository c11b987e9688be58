#include "platform/AutostartEntry.h"

#include "platform/AppIdentity.h"
#include "platform/AutostartError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

namespace {

const QString mainGroup = QStringLiteral("[Desktop Entry]");
const QString execKey = QStringLiteral("Exec");
const QString hiddenKey = QStringLiteral("Hidden");
const QString gnomeEnabledKey = QStringLiteral("X-GNOME-Autostart-enabled");

bool isTrue(const QString &value)
{
    return value == QLatin1String("true") || value == QLatin1String("1");
}

bool isFalse(const QString &value)
{
    return value == QLatin1String("false") || value == QLatin1String("0");
}

// An existing entry, line by line as it is written, so that a change touches only the lines it must.
class EntryFile {
public:
    explicit EntryFile(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        m_read = true;
        const QString text = QString::fromUtf8(file.readAll());
        m_lines = text.split(QLatin1Char('\n'));
        // A last line end leaves an empty last part, which joining puts back.
        bool inMain = false;
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            const QString line = m_lines.at(i).trimmed();
            if (line.startsWith(QLatin1Char('['))) {
                inMain = line == mainGroup;
                if (inMain && m_header < 0)
                    m_header = i;
            } else if (inMain && m_header >= 0 && !line.startsWith(QLatin1Char('#'))) {
                m_mainLines.append(i);
            }
        }
    }

    bool isRead() const { return m_read; }
    bool hasMainGroup() const { return m_header >= 0; }

    // The line of the main group that holds key; -1 when none does. The last one counts, as for the
    // desktop's parsers.
    qsizetype find(const QString &key) const
    {
        qsizetype found = -1;
        for (const qsizetype i : m_mainLines) {
            if (keyOf(m_lines.at(i)) == key)
                found = i;
        }
        return found;
    }
    QString value(qsizetype line) const
    {
        const QString &text = m_lines.at(line);
        return text.mid(valueStart(text)).trimmed();
    }
    // The raw value, as written after "Key=" and its blanks.
    QString rawValue(qsizetype line) const
    {
        const QString &text = m_lines.at(line);
        return text.mid(valueStart(text));
    }
    // Keeps the line's "Key=" part as it is written.
    void setRawValue(qsizetype line, const QString &value)
    {
        QString &text = m_lines[line];
        text = text.left(valueStart(text)) + value;
    }
    void addToMainGroup(const QString &line)
    {
        m_lines.insert(m_header + 1, line);
        for (qsizetype &i : m_mainLines) {
            if (i > m_header)
                ++i;
        }
        m_mainLines.append(m_header + 1);
    }
    QByteArray bytes() const { return m_lines.join(QLatin1Char('\n')).toUtf8(); }

private:
    static QString keyOf(const QString &line)
    {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        return equals < 0 ? QString() : line.left(equals).trimmed();
    }
    static qsizetype valueStart(const QString &line)
    {
        qsizetype start = line.indexOf(QLatin1Char('=')) + 1;
        while (start < line.size() && (line.at(start) == u' ' || line.at(start) == u'\t'))
            ++start;
        return start;
    }

    bool m_read = false;
    QStringList m_lines;
    qsizetype m_header = -1;
    QList<qsizetype> m_mainLines;
};

// The program part of an Exec value as written in the file (its first argument, with a leading env):
// where it starts and ends in the written text, and the program it names once the string's escapes
// and Exec's quoting are undone.
struct FirstArgument {
    qsizetype start = 0;
    qsizetype end = 0;
    QString program;
};

// One argument of Exec's value from i on (blanks before it skipped): its text with Exec's quoting undone,
// and where it ends.
QString argumentAt(const QString &value, qsizetype &i)
{
    while (i < value.size() && value.at(i) == u' ')
        ++i;
    QString argument;
    if (i < value.size() && value.at(i) == u'"') {
        // Inside quotes, ", `, $ and \ take a backslash.
        for (++i; i < value.size() && value.at(i) != u'"'; ++i) {
            if (value.at(i) == u'\\' && i + 1 < value.size() && QStringView(u"\"`$\\").contains(value.at(i + 1)))
                ++i;
            argument += value.at(i);
        }
        if (i < value.size())
            ++i;
    } else {
        for (; i < value.size() && value.at(i) != u' '; ++i)
            argument += value.at(i);
    }
    return argument;
}

FirstArgument firstArgument(const QString &written)
{
    // The string's escapes undone, with where in the written text each character came from.
    QString value;
    QList<qsizetype> from;
    for (qsizetype i = 0; i < written.size(); ++i) {
        const qsizetype at = i;
        QChar c = written.at(i);
        if (c == u'\\' && i + 1 < written.size()) {
            const char16_t next = written.at(i + 1).unicode();
            const char16_t unescaped = next == u's' ? u' '
                                       : next == u'n' ? u'\n'
                                       : next == u't' ? u'\t'
                                       : next == u'r' ? u'\r'
                                       : next == u'\\' ? u'\\'
                                                       : 0;
            if (unescaped) {
                c = QChar(unescaped);
                ++i;
            }
        }
        value += c;
        from.append(at);
    }
    from.append(written.size());

    FirstArgument result;
    qsizetype i = 0;
    while (i < value.size() && value.at(i) == u' ')
        ++i;
    result.start = from.at(i);
    QString program = argumentAt(value, i);
    // "env PROGRAM …", as written for a program whose path holds %: the program is env's argument. An
    // env given variables or options is a wrapper of the user's.
    if (program == QLatin1String("env")) {
        qsizetype next = i;
        const QString argument = argumentAt(value, next);
        if (!argument.isEmpty() && !argument.startsWith(QLatin1Char('-')) && !argument.contains(QLatin1Char('='))) {
            program = argument;
            i = next;
        }
    }
    result.end = from.at(i);
    result.program = program.replace(QLatin1String("%%"), QLatin1String("%"));
    return result;
}

// Whether Exec's program should become executable: it is another copy of it, a program of the same
// name elsewhere (an earlier install, a build). Only the names are compared: the old program is not
// looked at, it may be gone. A program of another name (a wrapper) and a bare name, which the desktop
// looks up in the PATH, are the user's choice.
bool needsProgramUpdate(const QString &current, const QString &executable)
{
    if (current.isEmpty())
        return true;
    if (current == executable || !current.contains(QLatin1Char('/')))
        return false;
    return QFileInfo(current).fileName() == QFileInfo(executable).fileName();
}

// Points the entry's Exec at executable where it must, changing its program only; true when it did.
bool pointExecAt(EntryFile &entry, const QString &executable)
{
    const qsizetype exec = entry.find(execKey);
    if (exec < 0) {
        entry.addToMainGroup(execKey + QLatin1Char('=') + AutostartEntry::execProgram(executable));
        return true;
    }
    const QString written = entry.rawValue(exec);
    const FirstArgument first = firstArgument(written);
    if (!needsProgramUpdate(first.program, executable))
        return false;
    entry.setRawValue(exec, written.left(first.start) + AutostartEntry::execProgram(executable)
                                + written.mid(first.end));
    return true;
}

AutostartEntry::State stateOf(const EntryFile &entry)
{
    if (!entry.isRead())
        return AutostartEntry::State::Absent;
    // Without its main group the desktop starts nothing.
    if (!entry.hasMainGroup())
        return AutostartEntry::State::TurnedOff;
    const qsizetype hidden = entry.find(hiddenKey);
    const qsizetype enabled = entry.find(gnomeEnabledKey);
    if ((hidden >= 0 && isTrue(entry.value(hidden))) || (enabled >= 0 && isFalse(entry.value(enabled))))
        return AutostartEntry::State::TurnedOff;
    return AutostartEntry::State::On;
}

}

QString AutostartEntry::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/autostart/") + AppIdentity::bundleIdentifier + QStringLiteral(".desktop");
}

AutostartEntry::AutostartEntry(QString filePath, QString executable)
    : m_filePath(std::move(filePath))
    , m_executable(executable.isEmpty() ? QCoreApplication::applicationFilePath() : std::move(executable))
{
}

QString AutostartEntry::quotedExecArgument(const QString &argument)
{
    // Inside double quotes, ", `, $ and \ take a backslash; then % doubles (field codes), and the
    // string value escapes its own backslashes and control characters.
    QString quoted;
    for (QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted = QLatin1Char('"') + quoted.replace(QLatin1Char('%'), QLatin1String("%%")) + QLatin1Char('"');
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    quoted.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    quoted.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return quoted;
}

QString AutostartEntry::execProgram(const QString &program)
{
    const QString quoted = quotedExecArgument(program);
    return program.contains(QLatin1Char('%')) ? QStringLiteral("env ") + quoted : quoted;
}

QString AutostartEntry::contents() const
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%2\n"
                          "Comment=Chat with language models\n"
                          "Exec=%1\n"
                          "Icon=%3\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execProgram(m_executable), AppIdentity::displayName, AppIdentity::bundleIdentifier);
}

AutostartEntry::State AutostartEntry::state() const
{
    return stateOf(EntryFile(m_filePath));
}

QString AutostartEntry::program() const
{
    const EntryFile entry(m_filePath);
    const qsizetype exec = entry.isRead() ? entry.find(execKey) : -1;
    return exec < 0 ? QString() : firstArgument(entry.rawValue(exec)).program;
}

void AutostartEntry::checkFolderWritable(const QString &folder) const
{
    // The owner's write bit is honoured even where the process could write regardless (root).
    if (!(QFile::permissions(folder) & QFileDevice::WriteOwner))
        throw AutostartError(QStringLiteral("The folder %1 is read-only.").arg(QDir::toNativeSeparators(folder)));
}

void AutostartEntry::write(const QByteArray &contents) const
{
    const QString folder = QFileInfo(m_filePath).absolutePath();
    if (!QDir().mkpath(folder))
        throw AutostartError(QStringLiteral("The folder %1 could not be created.").arg(QDir::toNativeSeparators(folder)));
    checkFolderWritable(folder);
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        throw AutostartError(
            QStringLiteral("%1 could not be written: %2").arg(QDir::toNativeSeparators(m_filePath), file.errorString()));
    }
    file.write(contents);
    if (!file.commit()) {
        throw AutostartError(
            QStringLiteral("%1 could not be written: %2").arg(QDir::toNativeSeparators(m_filePath), file.errorString()));
    }
}

void AutostartEntry::enable() const
{
    EntryFile entry(m_filePath);
    if (!entry.isRead() || !entry.hasMainGroup()) {
        write(contents().toUtf8());
        return;
    }
    bool changed = false;
    const qsizetype hidden = entry.find(hiddenKey);
    if (hidden >= 0 && isTrue(entry.value(hidden))) {
        entry.setRawValue(hidden, QStringLiteral("false"));
        changed = true;
    }
    const qsizetype enabled = entry.find(gnomeEnabledKey);
    if (enabled >= 0 && isFalse(entry.value(enabled))) {
        entry.setRawValue(enabled, QStringLiteral("true"));
        changed = true;
    }
    if (pointExecAt(entry, m_executable))
        changed = true;
    if (changed)
        write(entry.bytes());
}

bool AutostartEntry::updateProgram() const
{
    EntryFile entry(m_filePath);
    if (!entry.isRead() || !entry.hasMainGroup() || !pointExecAt(entry, m_executable))
        return false;
    write(entry.bytes());
    return true;
}

void AutostartEntry::disable() const
{
    if (!QFileInfo::exists(m_filePath))
        return;
    checkFolderWritable(QFileInfo(m_filePath).absolutePath());
    QFile file(m_filePath);
    if (!file.remove()) {
        throw AutostartError(
            QStringLiteral("%1 could not be removed: %2").arg(QDir::toNativeSeparators(m_filePath), file.errorString()));
    }
}
