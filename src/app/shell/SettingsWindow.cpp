#include "app/shell/SettingsWindow.h"

#include "ui/design/ScreenFit.h"
#include "ui/settings/SettingsView.h"

#include <QScreen>
#include <QShortcut>
#include <QWindow>
#include <QVBoxLayout>

SettingsWindow::SettingsWindow(AppState &appState, Updater *updater, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_view(new SettingsView(appState, updater, this))
{
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // 400 wide unless the tabs need more (up to 450), 500 high, and kept at that size: a window the user can
    // resize gets a resize handle along its bottom edge from some window managers (openbox), which looks
    // like a widget cut off there.
    m_preferred = QSize(qBound(400, m_view->minimumSizeHint().width(), 450), preferredHeight);
    fitToScreen();
    // Escape and Ctrl+W close it, as they close a desktop's preferences window. A control that takes
    // them for itself (a recorder recording, an open list) keeps them.
    // Each key once: a key listed twice would be ambiguous, and Qt would fire neither.
    QList<QKeySequence> keys{QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)};
    for (const QKeySequence &key : QKeySequence::keyBindings(QKeySequence::Close)) {
        if (!keys.contains(key))
            keys.append(key);
    }
    auto *close = new QShortcut(this);
    close->setKeys(keys);
    connect(close, &QShortcut::activated, this, &QWidget::close);
}

void SettingsWindow::fitToScreen()
{
    QSize room = m_preferred;
    QRect available;
    if (const QScreen *screen = this->screen()) {
        available = screen->availableGeometry();
        // The frame is known once the window manager has put the window up; until then none is counted.
        const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
        room = available.size().shrunkBy(frame);
    }
    const QSize size = m_preferred.boundedTo(room);
    if (size != this->size() || minimumSize() != maximumSize())
        setFixedSize(size);
    if (!isVisible() || available.isEmpty())
        return;
    // Wholly on the screen: moved in where the frame reaches past an edge.
    const QRect frame = frameGeometry();
    if (available.contains(frame))
        return;
    move(ScreenFit::topLeftWithin(frame, available));
}

bool SettingsWindow::event(QEvent *event)
{
    const bool result = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
        // Again once the window manager has framed and placed it.
        m_framing = true;
        QMetaObject::invokeMethod(this, &SettingsWindow::fitToScreen, Qt::QueuedConnection);
        break;
    case QEvent::ScreenChangeInternal:
        QMetaObject::invokeMethod(this, &SettingsWindow::fitToScreen, Qt::QueuedConnection);
        break;
    case QEvent::Move:
        // Only while it is being put up: a window the user moves is left where it is put.
        if (m_framing && windowHandle() && !windowHandle()->frameMargins().isNull()) {
            m_framing = false;
            QMetaObject::invokeMethod(this, &SettingsWindow::fitToScreen, Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    return result;
}
