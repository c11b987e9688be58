#include "app/shell/SettingsWindow.h"

#include "ui/design/ScreenFit.h"
#include "ui/design/ScreenFitWatch.h"
#include "ui/settings/SettingsView.h"

#include <QShortcut>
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
    connect(new ScreenFitWatch(this), &ScreenFitWatch::fitDue, this, &SettingsWindow::fitToScreen);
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
    const QSize room = ScreenFit::room(this);
    const QSize size = room.isEmpty() ? m_preferred : m_preferred.boundedTo(room);
    if (size != this->size() || minimumSize() != maximumSize())
        setFixedSize(size);
    ScreenFit::keepOnScreen(this);
}
