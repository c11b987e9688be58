#include "platform/ScreenshotTool.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

ScreenshotTool::ScreenshotTool(QObject *parent)
    : QObject(parent)
{
}

ScreenshotTool::~ScreenshotTool()
{
    if (m_process) {
        m_done = nullptr;
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(1000);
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

void ScreenshotTool::run(Mode mode, const QString &outputPath,
                         std::function<void(Outcome, const QString &)> done)
{
    if (m_process) {
        done(Outcome::Failed, tr("Another capture is running"));
        return;
    }
    m_done = std::move(done);
    m_terminating = false;
    auto *process = new QProcess(this);
    m_process = process;
    process->setProgram(m_program);
    process->setArguments(arguments(mode, outputPath));
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
        const QByteArray errors = process->readAllStandardError();
        process->deleteLater();
        if (m_terminating)
            complete(Outcome::Terminated);
        else if (status == QProcess::NormalExit && exitCode == 0)
            complete(Outcome::Succeeded);
        else if (status == QProcess::NormalExit && errors.contains("cancelled"))
            complete(Outcome::CancelledByUser);
        else
            complete(Outcome::Failed);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        const QString text = process->errorString();
        process->deleteLater();
        complete(Outcome::Failed, text);
    });
    process->start(QIODevice::ReadOnly);
}

bool ScreenshotTool::isRunning() const
{
    return m_process != nullptr;
}

void ScreenshotTool::terminate()
{
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    m_terminating = true;
    m_process->terminate();
}

void ScreenshotTool::complete(Outcome outcome, const QString &errorText)
{
    m_process = nullptr;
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
