#include "app/state/WindowManager.h"

#include "app/state/AppState.h"
#include "app/state/SelectorManager.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"
#include "platform/X11Ewmh.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

bool isMainWindowTitle(const QWidget *window)
{
    return window && window->windowTitle() == WindowManager::mainWindowTitle;
}

// Windows of our own that the window manager shows: not menus, tooltips or the tray icon.
bool isApplicationWindow(const QWidget *widget)
{
    if (!widget->isWindow() || widget->windowFlags().testFlag(Qt::BypassWindowManagerHint))
        return false;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

}

WindowManager::WindowManager(QObject *parent)
    : WindowManager(UserDefaults::standard(), parent)
{
}

WindowManager::WindowManager(UserDefaults &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    setupWindowObservers();
}

WindowManager::~WindowManager() = default;

void WindowManager::setAppState(AppState *appState)
{
    m_appState = appState;
}

void WindowManager::setupWindowObservers()
{
    qApp->installEventFilter(this);
    // Windows titled before this was made; the later ones are noted as their title is set or they are shown.
    for (QWidget *window : QApplication::topLevelWidgets())
        noteTitledWindow(window);
    NotificationCenter::defaultCenter().addObserver(this, NotificationName::windowSettingsChanged,
                                                    [this](const Notification &) { handleWindowSettingsChanged(); });
}

bool WindowManager::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::WindowTitleChange:
        if (watched->isWidgetType())
            noteTitledWindow(static_cast<QWidget *>(watched));
        break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::WindowStateChange:
    case QEvent::Close:
    case QEvent::Show:
        if (watched->isWidgetType())
            return handleWidgetEvent(static_cast<QWidget *>(watched), event);
        break;
    case QEvent::Expose:
        // After the paint this expose asks for: the window's first frame does not wait for the
        // requests to the window manager.
        if (watched->isWindowType())
            QTimer::singleShot(0, this, [this, window = QPointer<QWindow>(static_cast<QWindow *>(watched))] {
                if (window)
                    handleWindowExposed(window);
            });
        break;
    default:
        break;
    }
    return false;
}

bool WindowManager::handleWidgetEvent(QWidget *widget, QEvent *event)
{
    if (!widget->isWindow())
        return false;
    if (event->type() == QEvent::Show) {
        noteTitledWindow(widget);
        if (isApplicationWindow(widget)) {
            // Before the window is mapped the states are written as properties; once the window
            // manager shows it they are requested again, in case it dropped them on an earlier hide.
            applyPlatformStates(widget);
            if (QWindow *handle = widget->windowHandle(); handle && !m_pendingStates.contains(handle))
                m_pendingStates.append(handle);
        }
        return false;
    }
    if (!isMainWindowTitle(widget))
        return false;
    switch (event->type()) {
    case QEvent::WindowActivate:
        windowDidBecomeMain(widget);
        break;
    case QEvent::WindowDeactivate:
        windowDidResignMain(widget);
        break;
    case QEvent::WindowStateChange:
        if (widget->isMinimized())
            windowDidMiniaturize(widget);
        break;
    case QEvent::Close:
        if (!windowShouldClose(widget)) {
            event->ignore();
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

void WindowManager::handleWindowExposed(QWindow *window)
{
    if (!window->isExposed())
        return;
    QWidget *widget = QWidget::find(window->winId());
    if (m_pendingStates.removeAll(window) > 0 && widget)
        applyPlatformStates(widget);
    if (m_pendingActivation.removeAll(window) > 0) {
        if (X11Ewmh *x11 = X11Ewmh::instance())
            x11->activate(window->winId());
    }
    // Shown again soon after a hide, a window can keep the input focus without becoming the
    // active window again, and then its shortcuts would not work.
    if (widget && QGuiApplication::focusWindow() == window && QApplication::activeWindow() != widget)
        QApplication::setActiveWindow(widget);
}

void WindowManager::windowDidBecomeMain(QWidget *window)
{
    m_mainWindow = window;
    applyWindowAppearance(window);
    window->setMinimumSize(minimumSizeOn(window));
}

QSize WindowManager::minimumSizeOn(const QWidget *window)
{
    const QRect frame = visibleFrame(window);
    return frame.isEmpty() ? minimumWindowSize : minimumWindowSize.boundedTo(frame.size());
}

void WindowManager::windowDidResignMain(QWidget *window)
{
    // The selector closes when the user has left the window, not when the focus only flickered.
    QTimer::singleShot(resignGraceMilliseconds, this, [this, window = QPointer<QWidget>(window)] {
        if (!window || !window->isActiveWindow())
            resetSelector();
    });
}

void WindowManager::windowDidMiniaturize(QWidget *)
{
    resetSelector();
}

void WindowManager::applyWindowAppearance(QWidget *window)
{
    // The frameless look, the clear background and the resizing are the main window's own.
    updateWindowButtons(window);
    applyWindowLevel(window);
}

void WindowManager::updateWindowButtons(QWidget *window)
{
    const bool hidden = m_defaults.boolValue(SettingsKeys::showTrafficLightButtons);
    for (const QString &name : windowButtonNames) {
        if (auto *button = window->findChild<QWidget *>(name))
            button->setHidden(hidden);
    }
}

void WindowManager::applyWindowLevel(QWidget *window)
{
    if (!window->testAttribute(Qt::WA_WState_Created))
        return;
    // A window not yet exposed gets its states once it has been painted: the first activation comes just
    // before the first frame, and asking the window manager then would hold that frame back.
    if (QWindow *handle = window->windowHandle(); handle && m_pendingStates.contains(handle))
        return;
    applyPlatformStates(window);
}

void WindowManager::applyPlatformStates(QWidget *window)
{
    X11Ewmh *x11 = X11Ewmh::instance();
    if (!x11)
        return;
    const WId id = window->winId();
    QList<std::pair<X11Ewmh::State, bool>> states{{X11Ewmh::State::SkipTaskbar, m_taskbarEntriesHidden},
                                                  {X11Ewmh::State::SkipPager, m_taskbarEntriesHidden}};
    std::optional<bool> onAllDesktops;
    if (isMainWindowTitle(window)) {
        states.prepend({X11Ewmh::State::Above, m_defaults.boolValue(SettingsKeys::enableWindowHover)});
        onAllDesktops = m_defaults.boolValue(SettingsKeys::followBetweenSpaces);
    }
    x11->applyStates(id, states, onAllDesktops);
}

void WindowManager::handleWindowSettingsChanged()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!isMainWindowTitle(window))
            continue;
        updateWindowButtons(window);
        applyWindowLevel(window);
    }
}

void WindowManager::setTaskbarEntriesHidden(bool hidden)
{
    m_taskbarEntriesHidden = hidden;
    // A hidden window gets its states when it is shown.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (isApplicationWindow(window) && window->isVisible())
            applyPlatformStates(window);
    }
}

bool WindowManager::windowShouldClose(QWidget *window)
{
    if (!isMainWindowTitle(window))
        return true;
    hideApplication();
    resetSelector();
    return false;
}

void WindowManager::noteTitledWindow(QWidget *widget)
{
    // Noted with the main window's title even while it is not a window yet (titled before it is parted from
    // its parent); whether it is one is asked when a main window is looked for.
    if (!isMainWindowTitle(widget) || m_titledWindows.contains(widget))
        return;
    m_titledWindows.removeIf([](const QPointer<QWidget> &window) { return window.isNull(); });
    m_titledWindows.append(widget);
}

QWidget *WindowManager::findMainWindow() const
{
    if (isMainWindowTitle(m_mainWindow))
        return m_mainWindow;
    // The windows that had the main window's title at some point, in the order they were noted: looking
    // among all top-level widgets has Qt walk every widget of the application (tens of thousands with a
    // long conversation shown), and this is asked at every step through the matches of find.
    for (const QPointer<QWidget> &window : m_titledWindows) {
        if (window && window->isWindow() && isMainWindowTitle(window))
            return window;
    }
    return nullptr;
}

void WindowManager::toggleWindow()
{
    QWidget *window = findMainWindow();
    if (isApplicationActive() && window && window->isVisible() && !window->isMinimized()) {
        hideApplication();
        resetSelector();
        return;
    }
    bringForward(window);
    NotificationCenter::defaultCenter().post(NotificationName::focusTextInput);
}

bool WindowManager::isApplicationActive() const
{
    // The window manager's own record where it names a window: Qt learns of an activation from the
    // focus events that follow it, a moment later on a loaded machine.
    if (X11Ewmh *x11 = X11Ewmh::instance()) {
        if (const std::optional<WId> active = x11->activeWindow(); active && *active != 0) {
            const QWidgetList windows = QApplication::topLevelWidgets();
            return std::any_of(windows.cbegin(), windows.cend(), [&](const QWidget *window) {
                return window->testAttribute(Qt::WA_WState_Created) && window->internalWinId() == *active;
            });
        }
    }
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void WindowManager::hideApplication()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (isApplicationWindow(window) && window->isVisible()) {
            m_hiddenWindows.append(window);
            window->hide();
        }
    }
}

void WindowManager::bringForward(QWidget *window)
{
    const QList<QPointer<QWidget>> hidden = std::exchange(m_hiddenWindows, {});
    for (const QPointer<QWidget> &other : hidden) {
        if (other && other != window)
            other->show();
    }
    if (window)
        showAndActivate(window);
}

void WindowManager::showAndActivate(QWidget *window)
{
    const bool wasShown = window->isVisible();
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    requestActivation(window, wasShown);
}

void WindowManager::bringForwardAfterCapture()
{
    QWidget *window = findMainWindow();
    if (window && !window->isMinimized())
        showAndActivate(window);
}

void WindowManager::requestActivation(QWidget *window, bool mapped)
{
    X11Ewmh *x11 = X11Ewmh::instance();
    QWindow *handle = window->windowHandle();
    if (!x11 || !handle)
        return;
    // A window being mapped is activated once the window manager shows it.
    if (mapped && x11->isManaged(handle->winId()))
        x11->activate(handle->winId());
    else if (!m_pendingActivation.contains(handle))
        m_pendingActivation.append(handle);
}

void WindowManager::snapMainWindow(WindowPositioningService::WindowPosition position)
{
    QWidget *window = findMainWindow();
    if (!window)
        return;
    const QRect frame = visibleFrame(window);
    if (frame.isEmpty())
        return;
    if (m_positioning.isAnimating())
        m_positioning.combineMovement(window, position, frame);
    else
        m_positioning.moveWindow(window, position, frame);
}

QRect WindowManager::visibleFrame(const QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    if (X11Ewmh *x11 = X11Ewmh::instance()) {
        const std::optional<QRect> area = x11->workArea();
        if (area && screen->devicePixelRatio() == 1.0) {
            const QRect visible = area->intersected(screen->geometry());
            if (!visible.isEmpty())
                return visible;
        }
    }
    return screen->availableGeometry();
}

void WindowManager::resetSelector()
{
    if (m_appState)
        m_appState->selectorManager()->resetSelector();
}
