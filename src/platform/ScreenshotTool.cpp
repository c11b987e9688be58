#include "platform/ScreenshotTool.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long quitting waits for the program after SIGTERM, and again after SIGKILL.
constexpr int quitGraceMs = 500;
// The end of the error output that is kept.
constexpr qsizetype maxErrorBytes = 4096;

} // namespace

ScreenshotTool::ScreenshotTool(QObject *parent)
    : QObject(parent)
{
}

ScreenshotTool::~ScreenshotTool()
{
    // The application ends: the program ends with it, asked first, then killed.
    if (m_process) {
        m_done = nullptr;
        m_process->disconnect(this);
        if (m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            if (!m_process->waitForFinished(quitGraceMs)) {
                m_process->kill();
                m_process->waitForFinished(quitGraceMs);
            }
        }
        delete m_process;
    }
}

QStringList ScreenshotTool::arguments(Mode mode, const QString &outputPath)
{
    // No OpenGL for the selection overlay: it works on every X server, also without a GPU.
    switch (mode) {
    case Mode::Window:
        // A click picks the window under the pointer; the huge tolerance turns every drag into a click.
        return {QStringLiteral("--select"), QStringLiteral("--tolerance=9999999"), QStringLiteral("--noopengl"),
                QStringLiteral("--format=png"), outputPath};
    case Mode::Area:
        return {QStringLiteral("--select"), QStringLiteral("--noopengl"), QStringLiteral("--format=png"), outputPath};
    case Mode::FullScreen:
        return {QStringLiteral("--format=png"), outputPath};
    }
    return {};
}

std::optional<int> ScreenshotTool::timeLimitMs(Mode mode) const
{
    if (mode == Mode::FullScreen)
        return m_fullScreenLimitMs;
    return std::nullopt;
}

ScreenshotTool::Outcome ScreenshotTool::outcomeOf(int exitCode, bool crashed, const QByteArray &errors,
                                                 bool wroteOutput)
{
    if (crashed)
        return Outcome::Failed;
    if (exitCode == 0)
        return Outcome::Succeeded;
    if (exitCode == cancelStatus && !wroteOutput) {
        const QList<QByteArray> lines = errors.split('\n');
        for (const QByteArray &line : lines) {
            if (line.trimmed() == cancelMessage)
                return Outcome::CancelledByUser;
        }
    }
    return Outcome::Failed;
}

void ScreenshotTool::run(Mode mode, const QString &outputPath,
                         std::function<void(Outcome, const QString &)> done)
{
    if (m_process) {
        done(Outcome::Failed, tr("Another capture is running"));
        return;
    }
    m_done = std::move(done);
    m_stopping.reset();
    m_errors.clear();
    m_outputPath = outputPath;
    const quint64 run = ++m_run;
    auto *process = new QProcess(this);
    m_process = process;
    process->setProgram(m_program);
    process->setArguments(arguments(mode, outputPath));
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    connect(process, &QProcess::readyReadStandardError, this, [this, process] {
        // Only the end is kept: a program that prints without end cannot fill the memory.
        m_errors += process->readAllStandardError();
        if (m_errors.size() > maxErrorBytes)
            m_errors = m_errors.right(maxErrorBytes);
    });
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
        m_errors += process->readAllStandardError();
        process->deleteLater();
        if (m_process != process)
            return; // a run given up on after SIGKILL
        if (m_stopping) {
            complete(*m_stopping);
            return;
        }
        const QFileInfo output(m_outputPath);
        complete(outcomeOf(exitCode, status != QProcess::NormalExit, m_errors, output.exists() && output.size() > 0));
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || m_process != process)
            return;
        const QString text = process->errorString();
        process->deleteLater();
        complete(Outcome::Failed, text);
    });
    if (const std::optional<int> limit = timeLimitMs(mode)) {
        QTimer::singleShot(*limit, this, [this, run] {
            if (run == m_run && m_process && !m_stopping)
                stop(Outcome::TimedOut);
        });
    }
    process->start(QIODevice::ReadOnly);
}

bool ScreenshotTool::isRunning() const
{
    return m_process != nullptr;
}

void ScreenshotTool::terminate()
{
    if (m_process && !m_stopping)
        stop(Outcome::Terminated);
}

void ScreenshotTool::stop(Outcome reason)
{
    m_stopping = reason;
    if (m_process->state() == QProcess::NotRunning)
        return;
    m_process->terminate();
    const quint64 run = m_run;
    QTimer::singleShot(m_graceMs, this, [this, run] {
        if (run != m_run || !m_process)
            return;
        m_process->kill();
        QTimer::singleShot(m_graceMs, this, [this, run] {
            if (run != m_run || !m_process || !m_stopping)
                return;
            // Not even SIGKILL ended it (it waits in the kernel): the run ends without it, and the
            // process goes when it finally does.
            QProcess *stuck = m_process;
            stuck->setParent(nullptr);
            complete(*m_stopping);
        });
    });
}

void ScreenshotTool::complete(Outcome outcome, const QString &errorText)
{
    m_process = nullptr;
    m_stopping.reset();
    std::function<void(Outcome, const QString &)> done = std::exchange(m_done, {});
    if (done)
        done(outcome, errorText);
}

std::optional<QString> ScreenshotTool::privateDirectory()
{
    // Qt checks that the runtime folder belongs to the user and is private (it makes one in the
    // temporary folder when XDG_RUNTIME_DIR is unset).
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return std::nullopt;
    const QString path = runtime + QStringLiteral("/kivo-screenshots");
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return std::nullopt;
    if ((info.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return std::nullopt;
    return path;
}
