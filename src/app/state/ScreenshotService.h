#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <variant>

class ScreenshotTool;

// The kind of a screenshot.
enum class ScreenshotType { Window, Interactive, FullScreen };

// Takes one screenshot with the screen-capture tool: the tool writes a PNG into a private folder,
// the service reads it back and removes the file on every way out.
class ScreenshotService : public QObject {
    Q_OBJECT
public:
    enum class Error {
        WindowCaptureFailed,
        CaptureOutputMissing,
        InteractiveCaptureFailed,
        FullScreenCaptureFailed,
        Cancelled,          // cancel(), or Escape in the tool
        NoPrivateFolder,    // the private folder for the file could not be made
    };
    static QString description(Error error);
    // The word the log prints for a kind: "window", "interactive", "fullScreen".
    static QString logWord(ScreenshotType type);

    using Result = std::variant<QImage, Error>;

    explicit ScreenshotService(QObject *parent = nullptr);
    ~ScreenshotService() override;

    ScreenshotTool &tool() const { return *m_tool; }

    // Starts a capture; done runs once with the image or the error, on the main thread.
    void captureScreenshot(ScreenshotType type, std::function<void(const Result &)> done);
    // Ends a running capture: the tool is asked to terminate and the capture ends Cancelled.
    void cancel();
    // Test seam: tests wait for a capture to end.
    bool isCapturing() const { return bool(m_done); }

private:
    void finish(const Result &result);

    ScreenshotTool *m_tool;
    QString m_file;
    bool m_cancelled = false;
    std::function<void(const Result &)> m_done;
};
