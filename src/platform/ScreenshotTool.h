#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QProcess;

// The screen-capture program: maim (slop draws the selections), started as a child process with an
// argument list, never through a shell. It writes a PNG to the path it is given.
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
    };

    static inline const QString defaultProgram = QStringLiteral("maim");

    explicit ScreenshotTool(QObject *parent = nullptr);
    ~ScreenshotTool() override;

    // The program to run: a name looked up on PATH, or an absolute path.
    void setProgram(const QString &program) { m_program = program; }
    QString program() const { return m_program; }

    static QStringList arguments(Mode mode, const QString &outputPath);

    // Runs the program once; done runs exactly once, on the main thread. One run at a time: a run
    // started while another runs fails at once. errorText (when set) says why the program could not
    // be started.
    void run(Mode mode, const QString &outputPath, std::function<void(Outcome, const QString &errorText)> done);
    bool isRunning() const;
    // Asks a running program to end (SIGTERM); its run ends with Terminated.
    void terminate();

    // The private folder for screenshot files: "kivo-screenshots" with mode 0700 in the user's
    // runtime folder ($XDG_RUNTIME_DIR), created on demand. Nothing when it cannot be made private
    // (not a folder, another owner, or a symbolic link).
    static std::optional<QString> privateDirectory();

private:
    void complete(Outcome outcome, const QString &errorText = {});

    QString m_program = defaultProgram;
    QPointer<QProcess> m_process;
    bool m_terminating = false;
    std::function<void(Outcome, const QString &)> m_done;
};
