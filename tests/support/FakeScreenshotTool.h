#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A stand-in for the screen-capture program: a script that records its arguments and the mode of
// the folder it writes into, then behaves as told: "ok" writes a 40×30 PNG, "fail" exits 1, "nofile"
// exits 0 without writing, "empty" writes an empty file, "cancel" exits as maim does on Escape,
// "failcancelled" fails with a message that speaks of cancelling, "wait" sleeps until it is terminated,
// "hang" sleeps and ignores SIGTERM.
class FakeScreenshotTool {
public:
    FakeScreenshotTool();

    QString program() const;
    void setBehaviour(const QString &behaviour);
    // The arguments of each run, in order.
    QList<QStringList> runs() const;
    // The permission bits (octal text) of the output's folder at each run.
    QStringList folderModes() const;
    // The process of each run.
    QList<qint64> processes() const;
    // Whether a process of a run still runs.
    static bool isAlive(qint64 pid);

private:
    QTemporaryDir m_dir;
};
