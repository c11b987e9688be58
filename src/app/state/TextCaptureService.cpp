#include "app/state/TextCaptureService.h"

#include "platform/Log.h"
#include "platform/X11TextCaptureDesktop.h"

#include <QClipboard>
#include <QDateTime>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QMimeData>
#include <QTimer>

KIVO_LOGGING_CATEGORY(lcTextCapture, TextCaptureService)

namespace {

QClipboard *clipboard()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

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

QString TextCaptureService::description(Error error)
{
    switch (error) {
    case Error::NoFrontmostApp:
        return QStringLiteral("Could not determine the frontmost application");
    case Error::NoTextSelected:
        return QStringLiteral("No text is selected in the current application");
    case Error::AccessibilityPermissionDenied:
        return QStringLiteral("Assistive technologies must be on to capture text");
    }
    return {};
}

TextCaptureService::PermissionAlert TextCaptureService::permissionAlert(bool canOpenSettings)
{
    PermissionAlert alert;
    alert.title = QStringLiteral("Assistive Technologies Are Off");
    const QString intro =
        QStringLiteral("Kivo found no selected text it could read. Some applications share their selection only "
                       "through the desktop's accessibility support, which is off.");
    const QString turnOn = QStringLiteral("Turn on assistive technologies (on GNOME: any switch under Seeing, Hearing "
                                          "or Typing, or \"gsettings set org.gnome.desktop.interface "
                                          "toolkit-accessibility true\")");
    if (canOpenSettings) {
        alert.openButton = QStringLiteral("Open Accessibility Settings");
        alert.closeButton = QStringLiteral("Cancel");
        alert.text = QStringList{
            intro,
            QString(),
            QStringLiteral("After clicking \"Open Accessibility Settings\":"),
            QStringLiteral("1. Your desktop's accessibility settings will open"),
            QStringLiteral("2. ") + turnOn,
            QStringLiteral("3. Restart the applications you want to capture text from"),
            QStringLiteral("4. Return to Kivo and try again"),
        }.join(u'\n');
    } else {
        // No settings program is known: the text says where the switch is, and the one button closes.
        alert.closeButton = QStringLiteral("OK");
        alert.text = QStringList{
            intro,
            QString(),
            QStringLiteral("No accessibility settings program was found on this desktop. To turn it on:"),
            QStringLiteral("1. ") + turnOn + QStringLiteral(" in your desktop's settings or a terminal"),
            QStringLiteral("2. Restart the applications you want to capture text from"),
            QStringLiteral("3. Return to Kivo and try again"),
        }.join(u'\n');
    }
    return alert;
}

TextCaptureService::TextCaptureService(QObject *parent)
    : QObject(parent)
    , m_ownDesktop(std::make_unique<X11TextCaptureDesktop>())
    , m_desktop(m_ownDesktop.get())
{
}

TextCaptureService::TextCaptureService(TextCaptureDesktop &desktop, QObject *parent)
    : QObject(parent)
    , m_desktop(&desktop)
{
}

TextCaptureService::~TextCaptureService()
{
    // A capture cut short by the end of the application still gives the clipboard back, when it holds
    // what the copy put there.
    if (m_snapshot && m_clipboardChanges > 0 && frontOwnsClipboard(m_copyFront))
        restoreClipboard();
}

bool TextCaptureService::captureSelectedText(std::function<void(const Result &)> done)
{
    if (m_capturing)
        return false;
    m_capturing = true;
    m_done = std::move(done);
    ++m_generation;
    // The bus decides only whether the accessible object can be read; the other ways need no permission.
    m_desktop->checkTrusted(this, [this](bool trusted) { readSelection(trusted); });
    return true;
}

void TextCaptureService::readSelection(bool trusted)
{
    const std::optional<FrontApp> front = m_desktop->frontApplication();
    if (!front) {
        finish(Error::NoFrontmostApp);
        return;
    }
    if (!trusted) {
        qCDebug(lcTextCapture) << "The accessibility bus is off: the focused object is not read";
        readViaPrimary(*front, trusted);
        return;
    }
    readViaAccessibility(*front, [this, front = *front] { readViaPrimary(front, true); });
}

void TextCaptureService::readViaAccessibility(const FrontApp &front, std::function<void()> otherwise)
{
    // Without the front window's process, any application's focused object could be read.
    if (!front.pid) {
        qCDebug(lcTextCapture) << "The front window's process is not known: its accessible object is not read";
        otherwise();
        return;
    }
    auto *watcher = new QFutureWatcher<std::optional<QString>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, front, otherwise] {
        watcher->deleteLater();
        const std::optional<QString> text = watcher->future().result();
        if (text && !text->isEmpty())
            succeed(front, *text);
        else
            otherwise();
    });
    watcher->setFuture(m_desktop->readAccessibleSelection(*front.pid));
}

void TextCaptureService::readViaPrimary(const FrontApp &front, bool trusted)
{
    // PRIMARY holds the last selection made anywhere on the desktop: it is the front application's
    // only when that application owns it.
    const std::optional<SelectionOwner> owner = m_desktop->primarySelectionOwner();
    if (owner && ownsSelection(front, *owner)) {
        const std::optional<QString> text = m_desktop->readPrimarySelection();
        if (text && !text->isEmpty()) {
            succeed(front, *text);
            return;
        }
    } else {
        qCDebug(lcTextCapture) << "PRIMARY is not the front application's: it is not read";
    }
    if (!mayCopyFrom(front)) {
        nothingFound(front, trusted);
        return;
    }
    waitForModifiers(front, trusted, 0);
}

bool TextCaptureService::ownsSelection(const FrontApp &front, const SelectionOwner &owner)
{
    // A toolkit may own selections with a hidden window of its own that names no process (Qt does):
    // the X client that made it tells then.
    return (front.client && owner.client == front.client) || (front.pid && owner.pid == front.pid);
}

bool TextCaptureService::mayCopyFrom(const FrontApp &front) const
{
    // Ctrl+C in a terminal would interrupt whatever runs there. A terminal is a process holding a
    // pseudo-terminal master, whatever its window class; a window whose process cannot be known gets no
    // keystroke at all. The process is the one the X server names; a window that names another (from
    // another PID namespace, or a lie) could be a terminal whose process is not the one checked.
    if (!front.pid) {
        qCDebug(lcTextCapture) << "No copy keystroke: the front window's process is not known";
        return false;
    }
    if (!front.processConfirmed) {
        qCDebug(lcTextCapture) << "No copy keystroke: the front window does not name the process that made it";
        return false;
    }
    // A remote terminal, remote desktop or virtual machine would pass the keys on to another machine.
    if (front.forwardsKeys) {
        qCDebug(lcTextCapture) << "No copy keystroke: the front window forwards keys to another machine";
        return false;
    }
    const std::optional<bool> pseudoTerminal = m_desktop->holdsPseudoTerminal(*front.pid);
    if (!pseudoTerminal) {
        qCDebug(lcTextCapture) << "No copy keystroke: the front window's process cannot be read";
        return false;
    }
    if (*pseudoTerminal || front.terminal) {
        qCDebug(lcTextCapture) << "No copy keystroke: the front window is a terminal";
        return false;
    }
    return true;
}

void TextCaptureService::waitForModifiers(const FrontApp &front, bool trusted, int waitedMs)
{
    // A Ctrl+C sent while the user still holds Alt or Super of the hot key would be another combination.
    if (m_desktop->modifiersHeld()) {
        if (waitedMs >= modifierWaitMs) {
            nothingFound(front, trusted);
            return;
        }
        QTimer::singleShot(clipboardPollMs, this, [this, front, trusted, waitedMs] {
            waitForModifiers(front, trusted, waitedMs + clipboardPollMs);
        });
        return;
    }
    QClipboard *board = clipboard();
    if (!board) {
        nothingFound(front, trusted);
        return;
    }
    m_snapshot = copyOf(board->mimeData(QClipboard::Clipboard));
    m_clipboardChanges = 0;
    m_clipboardWatch = connect(board, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard)
            ++m_clipboardChanges;
    });
    // The user may have brought another window to the front while the keys were held: the keystroke
    // goes only to the window that was checked, still in front.
    m_copyFront = front;
    const CopyKeystroke sent = m_desktop->sendCopyKeystroke(front);
    if (sent != CopyKeystroke::Sent) {
        if (sent == CopyKeystroke::FrontChanged)
            qCDebug(lcTextCapture) << "No copy keystroke: another window came to the front";
        else
            qCCritical(lcTextCapture) << "Failed to create copy keystroke events";
        disconnect(m_clipboardWatch);
        m_snapshot.reset();
        nothingFound(front, trusted);
        return;
    }
    QTimer::singleShot(clipboardPollMs, this, [this, front, trusted] { pollClipboard(front, trusted, 1); });
}

void TextCaptureService::pollClipboard(const FrontApp &front, bool trusted, int polls)
{
    // Any program may write to the clipboard meanwhile (a clipboard or password manager, a phone's
    // clipboard sync, a remote desktop): only what the front application put there is taken.
    const std::optional<QString> copied = m_clipboardChanges > 0 ? readFrontApplicationsCopy(front) : std::nullopt;
    if (!copied && polls < clipboardPolls) {
        QTimer::singleShot(clipboardPollMs, this,
                           [this, front, trusted, polls] { pollClipboard(front, trusted, polls + 1); });
        return;
    }
    disconnect(m_clipboardWatch);
    // What another program wrote is left as it is: the clipboard is put back only over the copy.
    if (copied)
        restoreClipboard();
    else if (m_clipboardChanges > 0)
        qCDebug(lcTextCapture) << "The clipboard was changed by another application than the one in front: it is not read";
    m_snapshot.reset();
    if (copied && !copied->isEmpty())
        succeed(front, *copied);
    else
        nothingFound(front, trusted);
}

bool TextCaptureService::frontOwnsClipboard(const FrontApp &front) const
{
    const std::optional<SelectionOwner> owner = m_desktop->clipboardOwner();
    return owner && ownsSelection(front, *owner);
}

std::optional<QString> TextCaptureService::readFrontApplicationsCopy(const FrontApp &front)
{
    QClipboard *board = clipboard();
    const std::optional<SelectionOwner> owner = m_desktop->clipboardOwner();
    if (!board || !owner || !ownsSelection(front, *owner))
        return std::nullopt;
    QString text;
    const QMimeData *data = board->mimeData(QClipboard::Clipboard);
    if (data && data->hasText())
        text = data->text();
    // Another program may have taken the clipboard while it was read: then what was read may be its.
    const std::optional<SelectionOwner> after = m_desktop->clipboardOwner();
    if (!after || after->window != owner->window || after->client != owner->client)
        return std::nullopt;
    return text;
}

void TextCaptureService::nothingFound(const FrontApp &front, bool trusted)
{
    // With the accessibility bus off, the focused object might have told: say so once per run.
    if (trusted || m_alertShown) {
        finish(Error::NoTextSelected);
        return;
    }
    m_alertShown = true;
    askPermission(front);
}

void TextCaptureService::askPermission(const FrontApp &front)
{
    qCDebug(lcTextCapture) << "Explicitly requesting accessibility permission";
    m_alertGeneration = m_generation;
    m_alertFront = front;
    if (!isSignalConnected(QMetaMethod::fromSignal(&TextCaptureService::permissionAlertRequested))) {
        QTimer::singleShot(0, this, [this, generation = m_generation] {
            if (m_alertGeneration == generation)
                answerPermissionAlert(false);
        });
        return;
    }
    Q_EMIT permissionAlertRequested(permissionAlert(m_desktop->canOpenAccessibilitySettings()));
}

void TextCaptureService::answerPermissionAlert(bool openSettings)
{
    if (!m_alertGeneration || *m_alertGeneration != m_generation || !m_capturing)
        return;
    m_alertGeneration.reset();
    if (openSettings)
        m_desktop->openAccessibilitySettings();
    // A moment for the switch: an application that follows it can then be read.
    QTimer::singleShot(permissionWaitMs, Qt::PreciseTimer, this,
                       [this, front = m_alertFront, generation = m_generation] {
                           if (generation == m_generation && m_capturing)
                               afterPermissionAlert(front);
                       });
}

void TextCaptureService::afterPermissionAlert(const FrontApp &front)
{
    m_desktop->checkTrusted(this, [this, front](bool trusted) {
        if (!trusted) {
            finish(Error::NoTextSelected);
            return;
        }
        readViaAccessibility(front, [this] { finish(Error::NoTextSelected); });
    });
}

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

void TextCaptureService::succeed(const FrontApp &front, const QString &text)
{
    CapturedText captured;
    captured.text = text;
    captured.sourceApp = front.name && !front.name->isEmpty() ? *front.name : unknownApp;
    captured.bundleIdentifier = front.bundleIdentifier;
    captured.timestamp = QDateTime::currentDateTime();
    finish(captured);
}

void TextCaptureService::finish(const Result &result)
{
    m_capturing = false;
    std::function<void(const Result &)> done = std::exchange(m_done, {});
    if (done)
        done(result);
}
