/*
 * Takes screenshots asked for by three notifications, one at a time, through a screenshot service
 * this widget owns. Each captured image is added to the view model's attachments under the front
 * application's name. While a capture runs, an application-wide event filter catches a plain
 * Escape and cancels the service. The result handler ends the capturing state and logs. It shows a
 * banner for some failures, and after an image or such a failure it brings the main window back
 * and asks for input focus shortly after. Starting a new capture clears the banner.
 */
#include "ui/chat/ScreenshotHelperView.h"

#include "app/state/WindowManager.h"
#include "engine/ChatViewModel.h"
#include "platform/Log.h"
#include "engine/MessageAttachmentManager.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "platform/FrontApplicationName.h"
#include "ui/design/DesignSystem.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>

KIVO_LOGGING_CATEGORY(lcScreenshotHelper, ScreenshotHelperView)

namespace {

// The word the banner uses for a kind.
QString bannerWord(ScreenshotType type)
{
    // FullScreen breaks out to the final return, so any value the switch does not name also reads
    // "full screen".
    switch (type) {
    case ScreenshotType::Window:
        return QStringLiteral("window");
    case ScreenshotType::Interactive:
        return QStringLiteral("screenshot");
    case ScreenshotType::FullScreen:
        break;
    }
    return QStringLiteral("full screen");
}

} // namespace

ScreenshotHelperView::ScreenshotHelperView(ChatViewModel &viewModel, WindowManager *windowManager, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_windowManager(windowManager)
    , m_service(new ScreenshotService(this))
    , m_banner(new QLabel(this))
{
    setObjectName(QStringLiteral("screenshotHelper"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->addWidget(m_banner, 1);
    m_banner->setObjectName(QStringLiteral("screenshotErrorBanner"));
    m_banner->setFont(DesignSystem::systemFont(10));
    m_banner->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    m_banner->setWordWrap(true);
    m_banner->setTextFormat(Qt::PlainText);
    QPalette palette = m_banner->palette();
    palette.setColor(QPalette::WindowText, DesignSystem::Colors::error.resolve());
    m_banner->setPalette(palette);
    // With no error the whole widget is hidden, so it takes no space until a failure is reported.
    setError(std::nullopt);

    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Every notification goes through startCapture, so a request that arrives while a capture runs
    // is dropped.
    center.addObserver(this, NotificationName::captureWindow,
                       [this](const Notification &) { startCapture(ScreenshotType::Window); });
    center.addObserver(this, NotificationName::captureInteractive,
                       [this](const Notification &) { startCapture(ScreenshotType::Interactive); });
    center.addObserver(this, NotificationName::captureFullScreen,
                       [this](const Notification &) { startCapture(ScreenshotType::FullScreen); });
}

ScreenshotHelperView::~ScreenshotHelperView()
{
    // The input bar goes away: a running capture ends with its tool, and nothing is added.
    if (m_capturing) {
        qCInfo(lcScreenshotHelper) << "Screenshot capture was cancelled";
        setCapturing(false);
        // Signals from the service to this view are cut before the service is destroyed, as this
        // view is already being torn down.
        m_service->disconnect(this);
        delete m_service;
    }
}

void ScreenshotHelperView::setCapturing(bool capturing)
{
    // The guard pairs each installation of the filter with one removal and makes ending an idle
    // capture a no-op.
    if (capturing == m_capturing)
        return;
    m_capturing = capturing;
    // Escape reaches the application's filter before any widget or shortcut, whichever window has it.
    if (capturing)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool ScreenshotHelperView::eventFilter(QObject *watched, QEvent *event)
{
    // Only Escape with no modifier is caught; Shift+Escape, for example, passes through to the
    // widgets as usual.
    if (m_capturing && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            // The override is taken so that no Escape shortcut fires; the press then ends the capture.
            event->accept();
            // Both the ShortcutOverride and the KeyPress of one Escape are swallowed, but only the
            // press cancels, so the service is cancelled once per key.
            if (event->type() == QEvent::KeyPress)
                m_service->cancel();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ScreenshotHelperView::startCapture(ScreenshotType type)
{
    if (m_capturing)
        return;
    // A banner from the last failure is cleared as soon as the next capture begins.
    setError(std::nullopt);
    setCapturing(true);
    m_service->captureScreenshot(type, [this, type](const ScreenshotService::Result &result) {
        handle(type, result);
    });
}

void ScreenshotHelperView::handle(ScreenshotType type, const ScreenshotService::Result &result)
{
    if (const QImage *image = std::get_if<QImage>(&result)) {
        const QString source = FrontApplicationName::current().value_or(QStringLiteral("Unknown App"));
        // A missing or empty front application name is both stored as "Unknown App".
        m_viewModel.attachments().addImage(*image, source.isEmpty() ? QStringLiteral("Unknown App") : source);
        setCapturing(false);
        bringMainWindowBack();
        return;
    }
    // The result is either an image or an error; with no image, it must hold the error.
    const ScreenshotService::Error error = std::get<ScreenshotService::Error>(result);
    const QString word = ScreenshotService::logWord(type);
    const QString description = ScreenshotService::description(error);
    // A cancel or a missing output file only logs and returns, with no banner and the main window
    // left as it is. The three capture failures show the description alone. A missing private
    // folder is prefixed, e.g. "Failed to capture window: " plus the description.
    switch (error) {
    case ScreenshotService::Error::Cancelled:
        setCapturing(false);
        qCInfo(lcScreenshotHelper) << "Screenshot capture was cancelled";
        return;
    case ScreenshotService::Error::CaptureOutputMissing:
        setCapturing(false);
        qCCritical(lcScreenshotHelper).noquote() << word << "capture error:" << description;
        return;
    case ScreenshotService::Error::WindowCaptureFailed:
    case ScreenshotService::Error::InteractiveCaptureFailed:
    case ScreenshotService::Error::FullScreenCaptureFailed:
        setError(description);
        setCapturing(false);
        qCCritical(lcScreenshotHelper).noquote() << word << "capture error:" << description;
        break;
    case ScreenshotService::Error::NoPrivateFolder:
        setError(QStringLiteral("Failed to capture ") + bannerWord(type) + QStringLiteral(": ") + description);
        setCapturing(false);
        qCCritical(lcScreenshotHelper).noquote() << word << "capture failed:" << description;
        break;
    }
    // Reached only by the failures that show a banner.
    bringMainWindowBack();
}

void ScreenshotHelperView::setError(const std::optional<QString> &error)
{
    m_error = error;
    // Passing nullopt sets both the text and the accessible name to an empty string.
    m_banner->setText(error.value_or(QString()));
    m_banner->setAccessibleName(error.value_or(QString()));
    // Without a message the banner takes no space.
    setVisible(error.has_value());
}

void ScreenshotHelperView::bringMainWindowBack()
{
    // The guarded pointer is null when no window manager was given or it has been destroyed; the
    // focus request is still scheduled.
    if (m_windowManager)
        m_windowManager->bringForwardAfterCapture();
    DesignSystem::after(DesignSystem::Duration::fast, this, [this] { Q_EMIT inputFocusWanted(); });
}
