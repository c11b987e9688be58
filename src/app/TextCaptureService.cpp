/*
 * Captures the text selected in the frontmost application and hands it to a callback, one capture
 * at a time. A capture first checks accessibility trust, asking for permission once if needed. It
 * then tries three sources in turn: the accessible selection read through a future, the primary
 * selection, and a synthetic Ctrl+C whose clipboard change is polled for before the user's
 * clipboard is put back. Every desktop step goes through the Desktop table of functions, which one
 * constructor fills with the real calls and the other takes ready-made. Each path ends in finish,
 * which clears the busy flag and passes the result to the stored callback.
 */
#include "app/TextCaptureService.h"

#include "platform/Log.h"
#include "platform/AccessibilityTrust.h"
#include "platform/AtSpiSelection.h"
#include "platform/FrontApplication.h"
#include "platform/FrontApplicationName.h"
#include "platform/X11Input.h"

#include <QClipboard>
#include <QDateTime>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

KIVO_LOGGING_CATEGORY(lcTextCapture, TextCaptureService)

namespace {

// Returns null when the running application is only a QCoreApplication, since
// QGuiApplication::clipboard needs a GUI application; each caller here checks for null.
QClipboard *clipboard()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

// Copies the bytes of every format into a new QMimeData the caller owns; a null source gives an
// empty copy, which restoreClipboard turns into clearing the clipboard.
std::unique_ptr<QMimeData> copyOf(const QMimeData *data)
{
    auto copy = std::make_unique<QMimeData>();
    if (!data)
        return copy;
    for (const QString &format : data->formats()) {
        const QByteArray bytes = data->data(format);
        copy->setData(format, bytes);
    }
    return copy;
}

} // namespace

// Values outside the three cases fall through to an empty string.
QString TextCaptureService::description(Error error)
{
    switch (error) {
    case Error::NoFrontmostApp:
        return QStringLiteral("Could not determine the frontmost application");
    case Error::NoTextSelected:
        return QStringLiteral("No text is selected in the current application");
    case Error::AccessibilityPermissionDenied:
        return QStringLiteral("Accessibility permission is required to capture text");
    }
    return {};
}

// The empty entry becomes a blank line once the entries are joined with newlines.
QString TextCaptureService::alertText()
{
    return QStringList{
        QStringLiteral("Kivo needs the desktop's accessibility support to capture text from other applications."),
        QString(),
        QStringLiteral("After clicking \"Open System Settings\":"),
        QStringLiteral("1. Your desktop's accessibility settings will open"),
        QStringLiteral("2. Turn on assistive technologies (on GNOME: any switch under Seeing, Hearing or Typing,"
                       " or \"gsettings set org.gnome.desktop.interface toolkit-accessibility true\")"),
        QStringLiteral("3. Restart the applications you want to capture text from"),
        QStringLiteral("4. Return to Kivo and try again"),
    }
        .join(u'\n');
}

TextCaptureService::TextCaptureService(QObject *parent)
    : QObject(parent)
    , m_frontName(&FrontApplicationName::current)
    , m_trust(new AccessibilityTrust(this))
{
    // Each check connects a handler that disconnects itself through the shared connection before
    // answering, so repeated checks don't pile up handlers; the context object ends the connection
    // if it is destroyed first.
    m_desktop.checkTrusted = [this](QObject *context, std::function<void(bool)> answer) {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(m_trust, &AccessibilityTrust::checked, context, [connection, answer](bool trusted) {
            QObject::disconnect(*connection);
            answer(trusted);
        });
        m_trust->refresh();
    };
    // Until setPermissionAlert replaces it, the request is declined at once, so askPermission
    // opens no settings and only checks again after the wait.
    m_desktop.showPermissionAlert = [](std::function<void(bool)> answer) { answer(false); };
    m_desktop.openAccessibilitySettings = [] {
        if (!AccessibilityTrust::openAccessibilitySettings())
            qCWarning(lcTextCapture) << "No accessibility settings program was found";
    };
    // Gives nullopt without an X11 connection or an active window; the name falls back to the
    // application identifier when no name function is set or it returns none.
    m_desktop.frontApplication = [this]() -> std::optional<FrontApp> {
        X11Input *x11 = this->x11();
        if (!x11)
            return std::nullopt;
        const std::optional<X11Input::ActiveWindow> window = x11->activeWindow();
        if (!window)
            return std::nullopt;
        FrontApp front;
        front.pid = window->pid;
        front.terminal = X11Input::isTerminal(*window);
        front.bundleIdentifier = FrontApplication::system().identifier();
        front.name = m_frontName ? m_frontName() : std::nullopt;
        if (!front.name)
            front.name = front.bundleIdentifier;
        return front;
    };
    m_desktop.readAccessibleSelection = [](std::optional<qint64> pid) { return AtSpiSelection::read(pid); };
    // Where the clipboard has no selection mode this gives nullopt, which sends the capture on
    // towards the copy keystroke.
    m_desktop.readPrimarySelection = []() -> std::optional<QString> {
        QClipboard *board = clipboard();
        if (!board || !board->supportsSelection())
            return std::nullopt;
        return board->text(QClipboard::Selection);
    };
    // Without an X11 connection no modifier counts as held and the keystroke fails, so the copy
    // path ends in NoTextSelected.
    m_desktop.modifiersHeld = [this] { return x11() && x11()->modifiersHeld(); };
    m_desktop.sendCopyKeystroke = [this] { return x11() && x11()->sendCopyKeystroke(); };
}

// Tries the connection only once: a non-X11 session or a failed connect leaves m_x11 null, and
// every later call returns null without retrying.
X11Input *TextCaptureService::x11()
{
    // Connected on the first capture, not while the application starts.
    if (!m_x11Opened) {
        m_x11Opened = true;
        if (X11Input::sessionIsX11())
            m_x11 = X11Input::connect();
    }
    return m_x11.get();
}

// Uses the given table as is; only openAccessibilitySettings is checked before it is called, so
// every other function must be set.
TextCaptureService::TextCaptureService(Desktop desktop, QObject *parent)
    : QObject(parent)
    , m_desktop(std::move(desktop))
{
}

// The change counter mirrors pollClipboard: the clipboard is put back only if the keystroke
// actually changed it.
TextCaptureService::~TextCaptureService()
{
    // A capture cut short by the end of the application still gives the clipboard back.
    if (m_snapshot && m_clipboardChanges > 0)
        restoreClipboard();
}

void TextCaptureService::setFrontApplicationName(std::function<std::optional<QString>()> frontName)
{
    m_frontName = std::move(frontName);
}

void TextCaptureService::setPermissionAlert(std::function<void(std::function<void(bool)>)> showAlert)
{
    m_desktop.showPermissionAlert = std::move(showAlert);
}

// Returns false and leaves the running capture alone when one is in progress; the bumped
// generation makes answers from an earlier permission alert be ignored, and the result may reach
// done before this returns if the trust check answers at once.
bool TextCaptureService::captureSelectedText(std::function<void(const Result &)> done)
{
    if (m_capturing)
        return false;
    m_capturing = true;
    m_done = std::move(done);
    ++m_generation;
    m_desktop.checkTrusted(this, [this](bool trusted) {
        if (trusted)
            readSelection();
        else
            askPermission();
    });
    return true;
}

// The alert's answer is dropped if the service is gone, a newer capture has started or this one
// has already finished; whatever the answer, trust is checked again after permissionWaitMs, and a
// second refusal ends with AccessibilityPermissionDenied.
void TextCaptureService::askPermission()
{
    qCDebug(lcTextCapture) << "Explicitly requesting accessibility permission";
    const QPointer<TextCaptureService> self(this);
    const quint64 generation = m_generation;
    m_desktop.showPermissionAlert([self, generation](bool openSettings) {
        if (!self || self->m_generation != generation || !self->m_capturing)
            return;
        if (openSettings && self->m_desktop.openAccessibilitySettings)
            self->m_desktop.openAccessibilitySettings();
        // With self as the timer's context, the second check is cancelled if the service is
        // destroyed during the wait.
        QTimer::singleShot(permissionWaitMs, Qt::PreciseTimer, self, [self] {
            self->m_desktop.checkTrusted(self, [self](bool trusted) {
                if (trusted)
                    self->readSelection();
                else
                    self->finish(Error::AccessibilityPermissionDenied);
            });
        });
    });
}

// No front application ends the capture at once; a missing or empty accessible selection falls
// through to the primary selection.
void TextCaptureService::readSelection()
{
    const std::optional<FrontApp> front = m_desktop.frontApplication();
    if (!front) {
        finish(Error::NoFrontmostApp);
        return;
    }
    auto *watcher = new QFutureWatcher<std::optional<QString>>(this);
    // front is copied into the lambda because the optional is local, and the watcher is deleted
    // later because it is still emitting finished.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, front = *front] {
        watcher->deleteLater();
        const std::optional<QString> text = watcher->future().result();
        if (text && !text->isEmpty())
            succeed(front, *text);
        else
            readViaPrimary(front);
    });
    watcher->setFuture(m_desktop.readAccessibleSelection(front->pid));
}

// A non-empty primary selection wins; otherwise terminals stop here and other applications go on
// to the copy keystroke.
void TextCaptureService::readViaPrimary(const FrontApp &front)
{
    const std::optional<QString> text = m_desktop.readPrimarySelection();
    if (text && !text->isEmpty()) {
        succeed(front, *text);
        return;
    }
    if (front.terminal) {
        // Ctrl+C in a terminal would interrupt whatever runs there.
        finish(Error::NoTextSelected);
        return;
    }
    readViaCopy(front);
}

void TextCaptureService::readViaCopy(const FrontApp &front)
{
    waitForModifiers(front, 0);
}

void TextCaptureService::waitForModifiers(const FrontApp &front, int waitedMs)
{
    // A Ctrl+C sent while the user still holds Alt or Super of the hot key would be another combination.
    if (m_desktop.modifiersHeld()) {
        // Example: with a 50 ms step and a 500 ms limit, checks run at 0, 50, … 500 ms, and if the
        // modifiers are still held at the eleventh the capture ends.
        if (waitedMs >= modifierWaitMs) {
            finish(Error::NoTextSelected);
            return;
        }
        QTimer::singleShot(clipboardPollMs, this, [this, front, waitedMs] {
            waitForModifiers(front, waitedMs + clipboardPollMs);
        });
        return;
    }
    QClipboard *board = clipboard();
    if (!board) {
        finish(Error::NoTextSelected);
        return;
    }
    // Snapshot and change counter are both set up before the keystroke, so its change can't be
    // missed; only Clipboard-mode changes count, not selection changes.
    m_snapshot = copyOf(board->mimeData(QClipboard::Clipboard));
    m_clipboardChanges = 0;
    m_clipboardWatch = connect(board, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard)
            ++m_clipboardChanges;
    });
    // On failure the watch and snapshot are undone before finishing, so the destructor won't
    // restore anything.
    if (!m_desktop.sendCopyKeystroke()) {
        qCWarning(lcTextCapture) << "Failed to create copy keystroke events";
        disconnect(m_clipboardWatch);
        m_snapshot.reset();
        finish(Error::NoTextSelected);
        return;
    }
    QTimer::singleShot(clipboardPollMs, this, [this, front] { pollClipboard(front, 1); });
}

// Polls up to clipboardPolls times, clipboardPollMs apart, and stops at the first clipboard
// change; with no change nothing is read or restored, since the clipboard still holds the user's
// data.
void TextCaptureService::pollClipboard(const FrontApp &front, int polls)
{
    QClipboard *board = clipboard();
    if (m_clipboardChanges == 0 && polls < clipboardPolls) {
        QTimer::singleShot(clipboardPollMs, this, [this, front, polls] { pollClipboard(front, polls + 1); });
        return;
    }
    std::optional<QString> text;
    if (m_clipboardChanges > 0 && board) {
        const QMimeData *data = board->mimeData(QClipboard::Clipboard);
        if (data && data->hasText())
            text = data->text();
    }
    // The clipboard is restored before the callback runs, and the snapshot is then dropped so the
    // destructor can't restore it a second time.
    disconnect(m_clipboardWatch);
    if (m_clipboardChanges > 0)
        restoreClipboard();
    m_snapshot.reset();
    if (text && !text->isEmpty())
        succeed(front, *text);
    else
        finish(Error::NoTextSelected);
}

// Hands the clipboard a fresh copy because setMimeData takes ownership and the snapshot must stay
// intact; an empty snapshot clears the clipboard instead.
void TextCaptureService::restoreClipboard()
{
    QClipboard *board = clipboard();
    if (!board || !m_snapshot)
        return;
    if (m_snapshot->formats().isEmpty())
        board->clear(QClipboard::Clipboard);
    else
        board->setMimeData(copyOf(m_snapshot.get()).release(), QClipboard::Clipboard);
}

// Falls back to unknownApp when the name is missing or empty; the timestamp is local time when the
// text was obtained.
void TextCaptureService::succeed(const FrontApp &front, const QString &text)
{
    CapturedText captured;
    captured.text = text;
    captured.sourceApp = front.name && !front.name->isEmpty() ? *front.name : unknownApp;
    captured.bundleIdentifier = front.bundleIdentifier;
    captured.timestamp = QDateTime::currentDateTime();
    finish(captured);
}

// The callback is taken out of m_done before it runs, so it may start a new capture, and a later
// finish without one calls nothing.
void TextCaptureService::finish(const Result &result)
{
    m_capturing = false;
    std::function<void(const Result &)> done = std::exchange(m_done, {});
    if (done)
        done(result);
}
