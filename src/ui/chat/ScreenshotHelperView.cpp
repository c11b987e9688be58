#include "ui/chat/ScreenshotHelperView.h"

#include "app/WindowManager.h"
#include "engine/ChatViewModel.h"
#include "platform/Log.h"
#include "engine/MessageAttachmentManager.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "platform/FrontApplicationName.h"
#include "ui/design/DesignSystem.h"

#include <QHBoxLayout>
#include <QLabel>

KIVO_LOGGING_CATEGORY(lcScreenshotHelper, ScreenshotHelperView)

namespace {

// The word the banner uses for a kind.
QString bannerWord(ScreenshotType type)
{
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

ScreenshotHelperView::ScreenshotHelperView(ChatViewModel &viewModel, WindowManager *windowManager,
                                           std::function<void()> focusInput, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_windowManager(windowManager)
    , m_focusInput(std::move(focusInput))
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
    setError(std::nullopt);

    NotificationCenter &center = NotificationCenter::defaultCenter();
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
        m_service->disconnect(this);
        delete m_service;
    }
}

void ScreenshotHelperView::startCapture(ScreenshotType type)
{
    if (m_capturing)
        return;
    setError(std::nullopt);
    m_capturing = true;
    m_service->captureScreenshot(type, [this, type](const ScreenshotService::Result &result) {
        handle(type, result);
    });
}

void ScreenshotHelperView::handle(ScreenshotType type, const ScreenshotService::Result &result)
{
    if (const QImage *image = std::get_if<QImage>(&result)) {
        const QString source = FrontApplicationName::current().value_or(QStringLiteral("Unknown App"));
        m_viewModel.attachments().addImage(*image, source.isEmpty() ? QStringLiteral("Unknown App") : source);
        m_capturing = false;
        bringMainWindowBack();
        return;
    }
    const ScreenshotService::Error error = std::get<ScreenshotService::Error>(result);
    const QString word = ScreenshotService::logWord(type);
    const QString description = ScreenshotService::description(error);
    switch (error) {
    case ScreenshotService::Error::Cancelled:
        m_capturing = false;
        qCInfo(lcScreenshotHelper) << "Screenshot capture was cancelled";
        return;
    case ScreenshotService::Error::CaptureOutputMissing:
        m_capturing = false;
        qCWarning(lcScreenshotHelper).noquote() << word << "capture error:" << description;
        return;
    case ScreenshotService::Error::WindowCaptureFailed:
    case ScreenshotService::Error::InteractiveCaptureFailed:
    case ScreenshotService::Error::FullScreenCaptureFailed:
        setError(description);
        m_capturing = false;
        qCWarning(lcScreenshotHelper).noquote() << word << "capture error:" << description;
        break;
    case ScreenshotService::Error::NoPrivateFolder:
        setError(QStringLiteral("Failed to capture ") + bannerWord(type) + QStringLiteral(": ") + description);
        m_capturing = false;
        qCWarning(lcScreenshotHelper).noquote() << word << "capture failed:" << description;
        break;
    }
    bringMainWindowBack();
}

void ScreenshotHelperView::setError(const std::optional<QString> &error)
{
    m_error = error;
    m_banner->setText(error.value_or(QString()));
    m_banner->setAccessibleName(error.value_or(QString()));
    // Without a message the banner takes no space.
    setVisible(error.has_value());
}

void ScreenshotHelperView::bringMainWindowBack()
{
    if (m_windowManager) {
        if (QWidget *window = m_windowManager->findMainWindow())
            m_windowManager->showAndActivate(window);
    }
    DesignSystem::after(DesignSystem::Duration::fast, this, [this] {
        if (m_focusInput)
            m_focusInput();
    });
}
