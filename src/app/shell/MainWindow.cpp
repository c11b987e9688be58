#include "app/shell/MainWindow.h"

#include "app/shell/AppCommands.h"
#include "app/shell/FramePacer.h"
#include "app/shell/WindowButton.h"
#include "app/state/WindowManager.h"
#include "platform/HttpClient.h"
#include "ui/chat/ChatInputView.h"
#include "ui/chat/ChatView.h"
#include "ui/chat/ContentView.h"
#include "ui/chat/InputTextEditorView.h"
#include "ui/design/MenuOpener.h"
#include "ui/settings/SettingsLinkHandler.h"

#include <QAbstractButton>
#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

MainWindow::MainWindow(AppState &appState, AppCommands &commands, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setWindowTitle(WindowManager::mainWindowTitle);
    setMinimumSize(WindowManager::minimumSizeOn(this));
    resize(minimumSize());
    setMouseTracking(true);
    setAutoFillBackground(true);
    // The native window first: its requests to the X server are answered while the contents are built
    // (and while a worker lists the fonts their text waits for).
    winId();
    // On another screen the minimum fits that one.
    connect(windowHandle(), &QWindow::screenChanged, this,
            [this] { setMinimumSize(WindowManager::minimumSizeOn(this)); });
    new FramePacer(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(resizeMargin, 0, resizeMargin, resizeMargin);
    layout->setSpacing(0);
    layout->addWidget(makeTitleStrip(commands));
    auto *content = new ContentView(appState, this);
    m_content = content;
    layout->addWidget(content, 1);
    // The message input has the keyboard from the first moment the window is active: keys typed at once
    // (after a launch or the hot key) do not wait for the focus request that follows the activation.
    InputTextEditorView *editor = content->chatView()->inputView()->editor();
    editor->setFocus(Qt::OtherFocusReason);
    // The network module (libcurl with OpenSSL, GnuTLS, Kerberos, LDAP and the rest, about 8 MB resident
    // for good once opened) is opened on a worker when a message is first written, typed, pasted or
    // captured: the first request finds it open, and a window left at rest never maps it.
    connect(editor, &QPlainTextEdit::textChanged, this, [] { HttpClient::preload(); }, Qt::SingleShotConnection);
    auto *settingsLinks = new SettingsLinkHandler(appState, this);
    connect(settingsLinks, &SettingsLinkHandler::settingsRequested, this, &MainWindow::settingsRequested);

    // The commands' keys live on the window, so they work while its menu is closed.
    addActions(commands.allActions());
    // F10 opens the menu from the keyboard, as the menu button takes no focus.
    auto *openMenu = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(openMenu, &QShortcut::activated, this, &MainWindow::popUpMenu);
}

void MainWindow::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (m_firstFramePainted)
        return;
    m_firstFramePainted = true;
    // Queued: the frame this paint belongs to is drawn and flushed before the next turn of the loop.
    QTimer::singleShot(0, this, &MainWindow::firstFramePresented);
}

void MainWindow::prepareFirstOpenings()
{
    m_content->selectorOverlay()->prepare();
}

void MainWindow::popUpMenu()
{
    MenuOpener::popup(m_menuButton->menu(), m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())),
                      MenuOpener::OpenedBy::Keyboard);
}

QWidget *MainWindow::makeTitleStrip(AppCommands &commands)
{
    auto *strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("titleStrip"));
    strip->setFixedHeight(28);
    auto *layout = new QHBoxLayout(strip);
    layout->setContentsMargins(4, 0, 0, 0);
    layout->setSpacing(6);

    auto *close = new WindowButton(QStringLiteral("closeButton"), QStringLiteral("Close"), QColor(0xff, 0x5f, 0x57), this);
    auto *minimize =
        new WindowButton(QStringLiteral("minimizeButton"), QStringLiteral("Minimize"), QColor(0xfe, 0xbc, 0x2e), this);
    auto *zoom = new WindowButton(QStringLiteral("zoomButton"), QStringLiteral("Maximize"), QColor(0x28, 0xc8, 0x40), this);
    connect(close, &QToolButton::clicked, this, &QWidget::close);
    connect(minimize, &QToolButton::clicked, this, &QWidget::showMinimized);
    connect(zoom, &QToolButton::clicked, this, &MainWindow::toggleZoom);
    for (QToolButton *button : {close, minimize, zoom})
        layout->addWidget(button);
    layout->addStretch();

    auto *menu = new QMenu(this);
    for (QAction *action : commands.menuLayout()) {
        if (action)
            menu->addAction(action);
        else
            menu->addSeparator();
    }
    m_menuButton = new QToolButton(strip);
    m_menuButton->setObjectName(QStringLiteral("menuButton"));
    m_menuButton->setText(QStringLiteral("☰"));
    m_menuButton->setToolTip(QStringLiteral("Menu"));
    m_menuButton->setAccessibleName(QStringLiteral("Menu"));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    // Like the window buttons, the menu button never takes the focus from the message input; its
    // commands have their own keys.
    m_menuButton->setFocusPolicy(Qt::NoFocus);
    m_menuButton->setMenu(menu);
    layout->addWidget(m_menuButton);
    return strip;
}

void MainWindow::toggleZoom()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

Qt::Edges MainWindow::edgesAt(const QPoint &position) const
{
    Qt::Edges edges;
    if (position.x() < resizeMargin)
        edges |= Qt::LeftEdge;
    if (position.x() >= width() - resizeMargin)
        edges |= Qt::RightEdge;
    if (position.y() >= height() - resizeMargin)
        edges |= Qt::BottomEdge;
    if (position.y() < 2)
        edges |= Qt::TopEdge;
    return edges;
}

void MainWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !windowHandle()) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint position = event->position().toPoint();
    const Qt::Edges edges = edgesAt(position);
    if (edges && !isMaximized())
        windowHandle()->startSystemResize(edges);
    else if (!isOnControl(position))
        windowHandle()->startSystemMove();
}

bool MainWindow::isOnControl(const QPoint &position) const
{
    // Controls take their own presses; one that reaches the window anyway (from a badge that shows the
    // pointing hand but takes no click) is still a press on a control, never on the background.
    for (const QWidget *widget = childAt(position); widget && widget != this; widget = widget->parentWidget()) {
        if (qobject_cast<const QAbstractButton *>(widget)
            || (widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::PointingHandCursor))
            return true;
    }
    return false;
}

void MainWindow::mouseMoveEvent(QMouseEvent *event)
{
    const Qt::Edges edges = edgesAt(event->position().toPoint());
    if ((edges & (Qt::LeftEdge | Qt::TopEdge)) == (Qt::LeftEdge | Qt::TopEdge)
        || (edges & (Qt::RightEdge | Qt::BottomEdge)) == (Qt::RightEdge | Qt::BottomEdge))
        setCursor(Qt::SizeFDiagCursor);
    else if ((edges & (Qt::RightEdge | Qt::TopEdge)) == (Qt::RightEdge | Qt::TopEdge)
             || (edges & (Qt::LeftEdge | Qt::BottomEdge)) == (Qt::LeftEdge | Qt::BottomEdge))
        setCursor(Qt::SizeBDiagCursor);
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        setCursor(Qt::SizeHorCursor);
    else if (edges & (Qt::TopEdge | Qt::BottomEdge))
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void MainWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && event->position().y() < 28)
        toggleZoom();
    QWidget::mouseDoubleClickEvent(event);
}
