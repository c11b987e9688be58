#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QProcess;

// The screen-capture program: maim (slop draws the selections), started as a child process with an
// argument list, never through a shell. It writes a PNG to the path it is given. A run that does not end
// in time, is stopped, or outlives the application is ended with SIGTERM and, if that does not end
// it, SIGKILL.
class ScreenshotTool : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        Window,     // the user clicks a window
        Area,       // the user drags a rectangle
        FullScreen, // the whole screen at once
    };
    enum class Outcome {
        Succeeded,     // exit status 0
        Failed,        // not started, crashed or a non-zero status
        CancelledByUser, // Escape or a right click in the selection
        Terminated,    // stopped through terminate()
        TimedOut,      // did not end within the time limit of its mode, and was ended
    };

    static inline const QString defaultProgram = QStringLiteral("maim");
    // What maim prints, and the status it exits with, when the user ends a selection with Escape or a
    // right click.
    static inline const QByteArray cancelMessage = QByteArrayLiteral("Selection was cancelled by keystroke or right-click.");
    static constexpr int cancelStatus = 1;
    // The whole screen is taken without the user: far longer than that means the program hangs. A
    // selection waits for the user and has no limit (Escape in Kivo ends it).
    static constexpr int fullScreenTimeLimitMs = 30000;
    // How long a program asked to end (SIGTERM) has before it is killed (SIGKILL), and a killed one
    // before its run ends without it.
    static constexpr int terminateGraceMs = 2000;

    explicit ScreenshotTool(QObject *parent = nullptr);
    ~ScreenshotTool() override;

    // The program to run: a name looked up on PATH, or an absolute path.
    void setProgram(const QString &program) { m_program = program; }
    QString program() const { return m_program; }

    static QStringList arguments(Mode mode, const QString &outputPath);

    // The time limit of a mode; nothing for none.
    std::optional<int> timeLimitMs(Mode mode) const;
    // Changes the full-screen limit and the grace after SIGTERM (tests use short ones).
    void setFullScreenTimeLimit(int milliseconds) { m_fullScreenLimitMs = milliseconds; }
    void setTerminateGrace(int milliseconds) { m_graceMs = milliseconds; }

    // Runs the program once; done runs exactly once, on the main thread. One run at a time: a run
    // started while another runs fails at once. errorText (when set) says why the program could not
    // be started.
    void run(Mode mode, const QString &outputPath, std::function<void(Outcome, const QString &errorText)> done);
    bool isRunning() const;
    // Ends a running program (SIGTERM, then SIGKILL); its run ends with Terminated.
    void terminate();

    // How a program's end reads: a cancelled selection is told by the exit status and what the program
    // printed together, and by the missing picture, never by a word of the message alone.
    static Outcome outcomeOf(int exitCode, bool crashed, const QByteArray &errors, bool wroteOutput);

    // The private folder for screenshot files: "kivo-screenshots" with mode 0700 in the user's
    // runtime folder ($XDG_RUNTIME_DIR), created on demand. Nothing when it cannot be made private
    // (not a folder, another owner, or a symbolic link).
    static std::optional<QString> privateDirectory();

private:
    void stop(Outcome reason);
    void complete(Outcome outcome, const QString &errorText = {});

    QString m_program = defaultProgram;
    int m_fullScreenLimitMs = fullScreenTimeLimitMs;
    int m_graceMs = terminateGraceMs;
    QPointer<QProcess> m_process;
    QString m_outputPath;
    // What the program printed on its error output (the end of it, bounded).
    QByteArray m_errors;
    // Why the program is being ended; nothing while it runs on its own.
    std::optional<Outcome> m_stopping;
    // Counts the runs, so that a late timer of an earlier run does nothing.
    quint64 m_run = 0;
    std::function<void(Outcome, const QString &)> m_done;
};
