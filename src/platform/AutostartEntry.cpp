#include "platform/AutostartEntry.h"

#include "platform/AppIdentity.h"
#include "platform/AutostartError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

QString readExec(const QString &path, bool *hidden)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QString exec;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inMainGroup = line == QLatin1String("[Desktop Entry]");
        else if (inMainGroup && line.startsWith(QLatin1String("Exec=")))
            exec = line.mid(5);
        else if (inMainGroup && line == QLatin1String("Hidden=true"))
            *hidden = true;
    }
    return exec;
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
        .arg(quotedExecArgument(m_executable), AppIdentity::displayName, AppIdentity::bundleIdentifier);
}

bool AutostartEntry::isEnabled() const
{
    bool hidden = false;
    const QString exec = readExec(m_filePath, &hidden);
    return !hidden && exec == quotedExecArgument(m_executable);
}

void AutostartEntry::checkFolderWritable(const QString &folder) const
{
    // The owner's write bit is honoured even where the process could write regardless (root).
    if (!(QFile::permissions(folder) & QFileDevice::WriteOwner))
        throw AutostartError(QStringLiteral("The folder %1 is read-only.").arg(QDir::toNativeSeparators(folder)));
}

void AutostartEntry::enable() const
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
    file.write(contents().toUtf8());
    if (!file.commit()) {
        throw AutostartError(
            QStringLiteral("%1 could not be written: %2").arg(QDir::toNativeSeparators(m_filePath), file.errorString()));
    }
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
