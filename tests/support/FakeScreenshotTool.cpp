/*
 * Writes a shell script into a temporary folder. On each run it logs the run's arguments, the mode
 * of the output folder and its process id into files there, then acts on a behaviour it reads from
 * another file. Because the behaviour file is read at every run, setBehaviour() affects the next
 * run, and the accessors parse the log files back.
 */
#include "FakeScreenshotTool.h"

#include <QFile>
#include <QImage>

FakeScreenshotTool::FakeScreenshotTool()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.save(m_dir.filePath(QStringLiteral("image.png")));
    setBehaviour(QStringLiteral("ok"));
    const QString dir = m_dir.path();
    QFile script(program());
    script.open(QIODevice::WriteOnly);
    // The for loop leaves $last as the final argument, the output path. exec keeps the shell's
    // pid, so the logged pid is that of the sleeping process, and under hang the ignored TERM
    // stays ignored across exec. An unknown behaviour exits 3.
    script.write(QStringLiteral(R"SH(#!/bin/sh
dir='%1'
for last; do :; done
printf '%s\037' "$@" >> "$dir/args"; echo >> "$dir/args"
stat -c %a "$(dirname "$last")" >> "$dir/modes"
echo $$ >> "$dir/pids"
case "$(cat "$dir/behaviour")" in
  ok) cp "$dir/image.png" "$last"; exit 0 ;;
  fail) exit 1 ;;
  nofile) exit 0 ;;
  empty) : > "$last"; exit 0 ;;
  cancel) echo "Selection was cancelled by keystroke or right-click." >&2; exit 1 ;;
  failcancelled) echo "Maim encountered an error:" >&2; echo "Error: the grab was cancelled by the X server" >&2; exit 1 ;;
  wait) : > "$last"; exec sleep 30 ;;
  hang) : > "$last"; trap '' TERM; exec sleep 300 ;;
esac
exit 3
)SH")
                     .arg(dir)
                     .toUtf8());
    script.close();
    // Owner-only permissions, with the execute bit needed to run it.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString FakeScreenshotTool::program() const
{
    return m_dir.filePath(QStringLiteral("fake-maim"));
}

void FakeScreenshotTool::setBehaviour(const QString &behaviour)
{
    QFile file(m_dir.filePath(QStringLiteral("behaviour")));
    // Truncate so that a shorter word does not leave the tail of the previous one.
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(behaviour.toUtf8());
}

QList<QStringList> FakeScreenshotTool::runs() const
{
    QFile file(m_dir.filePath(QStringLiteral("args")));
    QList<QStringList> result;
    if (!file.open(QIODevice::ReadOnly))
        return result;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        // Each argument is followed by the separator, so "-s", "/tmp/a.png" gives a line that
        // splits into those two and an empty last item, removed next.
        QStringList arguments = QString::fromUtf8(line).split(QChar(0x1f));
        arguments.removeLast();
        result.append(arguments);
    }
    return result;
}

QList<qint64> FakeScreenshotTool::processes() const
{
    QFile file(m_dir.filePath(QStringLiteral("pids")));
    QList<qint64> result;
    if (!file.open(QIODevice::ReadOnly))
        return result;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            result.append(line.toLongLong());
    }
    return result;
}

bool FakeScreenshotTool::isAlive(qint64 pid)
{
    // A process that has ended but was not yet reaped is no longer running.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    // The state letter follows ") " after the command name, which may itself contain ')', hence
    // lastIndexOf; Z marks a zombie.
    return close >= 0 && line.mid(close + 2, 1) != "Z";
}

QStringList FakeScreenshotTool::folderModes() const
{
    QFile file(m_dir.filePath(QStringLiteral("modes")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}
