/*
 * Runs one screenshot at a time through ScreenshotTool. captureScreenshot builds a unique PNG path
 * in the tool's private folder and starts the tool in the mode for the kind. The tool's callback
 * then maps the outcome to an image or an Error. Every path ends in finish, which deletes the file
 * and hands the result to the stored callback, emptying it so that a second finish does nothing.
 * m_done doubles as the busy flag, m_cancelled makes any outcome after cancel() report Cancelled,
 * and the destructor removes a file left by a capture still running.
 */
#include "app/state/ScreenshotService.h"

#include "platform/Log.h"
#include "platform/ScreenshotTool.h"

#include <QFile>
#include <QImageReader>
#include <QUuid>

KIVO_LOGGING_CATEGORY(lcScreenshotService, ScreenshotService)

namespace {

// Interactive maps to the tool's Area mode; FullScreen and any value outside the enum fall through
// to FullScreen.
ScreenshotTool::Mode modeOf(ScreenshotType type)
{
    switch (type) {
    case ScreenshotType::Window:
        return ScreenshotTool::Mode::Window;
    case ScreenshotType::Interactive:
        return ScreenshotTool::Mode::Area;
    case ScreenshotType::FullScreen:
        break;
    }
    return ScreenshotTool::Mode::FullScreen;
}

// The error for a kind when the tool does not succeed, and also for a request refused because
// another capture is running.
ScreenshotService::Error failureOf(ScreenshotType type)
{
    switch (type) {
    case ScreenshotType::Window:
        return ScreenshotService::Error::WindowCaptureFailed;
    case ScreenshotType::Interactive:
        return ScreenshotService::Error::InteractiveCaptureFailed;
    case ScreenshotType::FullScreen:
        break;
    }
    return ScreenshotService::Error::FullScreenCaptureFailed;
}

} // namespace

// A value outside the enum yields an empty string.
QString ScreenshotService::description(Error error)
{
    switch (error) {
    case Error::WindowCaptureFailed:
        return QStringLiteral("Failed to capture window");
    case Error::CaptureOutputMissing:
        return QStringLiteral("The captured image could not be read");
    case Error::InteractiveCaptureFailed:
        return QStringLiteral("Failed to capture interactive screenshot");
    case Error::FullScreenCaptureFailed:
        return QStringLiteral("Failed to capture full screen");
    case Error::Cancelled:
        return QStringLiteral("The capture was cancelled");
    case Error::NoPrivateFolder:
        return QStringLiteral("No private folder for the screenshot could be made");
    }
    return {};
}

QString ScreenshotService::logWord(ScreenshotType type)
{
    switch (type) {
    case ScreenshotType::Window:
        return QStringLiteral("window");
    case ScreenshotType::Interactive:
        return QStringLiteral("interactive");
    case ScreenshotType::FullScreen:
        break;
    }
    return QStringLiteral("fullScreen");
}

ScreenshotService::ScreenshotService(QObject *parent)
    : QObject(parent)
    , m_tool(new ScreenshotTool(this))
{
}

ScreenshotService::~ScreenshotService()
{
    // The program ends first, so that it cannot write the file after it is removed.
    delete m_tool;
    // m_file is set only while a capture runs; finish clears it, so after a finished capture
    // nothing is left to remove.
    if (!m_file.isEmpty())
        QFile::remove(m_file);
}

void ScreenshotService::captureScreenshot(ScreenshotType type, std::function<void(const Result &)> done)
{
    // A second request while one runs is refused at once with the kind's failure; the running
    // capture and its callback are left untouched.
    if (m_done) {
        done(failureOf(type));
        return;
    }
    m_done = std::move(done);
    // Reset before the new capture starts, so a cancel() from an earlier capture cannot mark this
    // one cancelled.
    m_cancelled = false;
    const std::optional<QString> folder = ScreenshotTool::privateDirectory();
    if (!folder) {
        finish(Error::NoPrivateFolder);
        return;
    }
    // A fresh UUID per capture gives every run its own file name, so runs never overwrite each
    // other's output.
    m_file = *folder + QStringLiteral("/kivo-screenshot-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png");
    m_tool->run(modeOf(type), m_file,
                [this, type](ScreenshotTool::Outcome outcome, const QString &errorText) {
                    if (!errorText.isEmpty())
                        qCCritical(lcScreenshotService).noquote() << "Failed to launch screencapture:" << errorText;
                    // A cancel wins over every other outcome: after cancel(), even a tool that
                    // reports success yields Cancelled, and finish discards the file.
                    if (m_cancelled || outcome == ScreenshotTool::Outcome::Terminated
                        || outcome == ScreenshotTool::Outcome::CancelledByUser) {
                        finish(Error::Cancelled);
                        return;
                    }
                    // A timeout gets its own log line but reaches the caller as the same failure
                    // as any other unsuccessful run.
                    if (outcome == ScreenshotTool::Outcome::TimedOut) {
                        qCCritical(lcScreenshotService).noquote()
                            << "The screen-capture program did not finish in time and was ended";
                        finish(failureOf(type));
                        return;
                    }
                    if (outcome != ScreenshotTool::Outcome::Succeeded) {
                        finish(failureOf(type));
                        return;
                    }
                    // The file is read as PNG explicitly; an empty or unreadable file gives a null
                    // image and CaptureOutputMissing rather than a blank picture.
                    QImageReader reader(m_file, "png");
                    const QImage image = reader.read();
                    if (image.isNull())
                        finish(Error::CaptureOutputMissing);
                    else
                        finish(image);
                });
}

void ScreenshotService::cancel()
{
    // With no capture pending there is nothing to cancel, and m_cancelled stays false.
    if (!m_done)
        return;
    m_cancelled = true;
    // If the tool is not running, only the flag is set; the tool's callback checks it whenever it
    // runs.
    if (m_tool->isRunning()) {
        qCInfo(lcScreenshotService) << "Screenshot capture cancelled";
        m_tool->terminate();
    }
}

void ScreenshotService::finish(const Result &result)
{
    if (!m_file.isEmpty())
        QFile::remove(m_file);
    m_file.clear();
    // m_done is emptied before the callback runs, so the callback may start a new capture without
    // being refused as busy.
    std::function<void(const Result &)> done = std::exchange(m_done, {});
    if (done)
        done(result);
}
