/*
 * Implements the desktop interface for X11 by handing each question to a helper. Trust and
 * accessibility settings go to AccessibilityTrust, selection reading to AT-SPI, terminal checks to
 * PseudoTerminal, and names to FrontApplication and FrontApplicationName. Windows, selection
 * owners, modifiers and the copy keystroke go to an X11Input opened on first use; when no X11
 * session or connection exists, these return nothing, false or Failed.
 */
#include "platform/X11TextCaptureDesktop.h"

#include "platform/AccessibilityTrust.h"
#include "platform/AtSpiSelection.h"
#include "platform/FrontApplication.h"
#include "platform/FrontApplicationName.h"
#include "platform/Log.h"
#include "platform/PseudoTerminal.h"
#include "platform/X11Input.h"

#include <QClipboard>
#include <QGuiApplication>

#include <memory>

KIVO_LOGGING_CATEGORY(lcTextCaptureDesktop, X11TextCaptureDesktop)

X11TextCaptureDesktop::X11TextCaptureDesktop()
    : m_trust(std::make_unique<AccessibilityTrust>())
{
}

X11TextCaptureDesktop::~X11TextCaptureDesktop() = default;

// The connection is tried only once; if it fails, the result stays null for the lifetime of this
// object.
X11Input *X11TextCaptureDesktop::x11()
{
    if (!m_x11Opened) {
        m_x11Opened = true;
        if (X11Input::sessionIsX11())
            m_x11 = X11Input::connect();
    }
    return m_x11.get();
}

// The connection removes itself on its first checked signal, so answer runs at most once. It is
// held in a shared_ptr so that the lambda can reach it, and it also ends with context.
void X11TextCaptureDesktop::checkTrusted(QObject *context, std::function<void(bool)> answer)
{
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(m_trust.get(), &AccessibilityTrust::checked, context,
                                   [connection, answer = std::move(answer)](bool trusted) {
                                       QObject::disconnect(*connection);
                                       answer(trusted);
                                   });
    m_trust->refresh();
}

bool X11TextCaptureDesktop::canOpenAccessibilitySettings()
{
    return AccessibilityTrust::canOpenAccessibilitySettings();
}

void X11TextCaptureDesktop::openAccessibilitySettings()
{
    if (!AccessibilityTrust::openAccessibilitySettings())
        qCCritical(lcTextCaptureDesktop) << "No accessibility settings program was found";
}

std::optional<QString> X11TextCaptureDesktop::frontApplicationName()
{
    return FrontApplicationName::current();
}

std::optional<TextCaptureDesktop::FrontApp> X11TextCaptureDesktop::frontApplication()
{
    X11Input *input = x11();
    if (!input)
        return std::nullopt;
    const std::optional<X11Input::ActiveWindow> window = input->activeWindow();
    if (!window)
        return std::nullopt;
    FrontApp front;
    front.pid = window->pid;
    front.processConfirmed = window->processConfirmed();
    front.window = window->window;
    front.terminal = X11Input::isTerminal(*window);
    front.forwardsKeys = X11Input::forwardsKeys(*window);
    // A client of 0 means unknown and leaves the field at its default.
    if (window->client)
        front.client = window->client;
    front.bundleIdentifier = FrontApplication::system().identifier();
    front.name = frontApplicationName();
    // Without a display name, the identifier is used instead.
    if (!front.name)
        front.name = front.bundleIdentifier;
    return front;
}

QFuture<std::optional<QString>> X11TextCaptureDesktop::readAccessibleSelection(qint64 pid)
{
    return AtSpiSelection::read(pid);
}

namespace {

// Carries over an X owner; a client of 0 leaves the field at its default.
std::optional<TextCaptureDesktop::SelectionOwner> ownerOf(const std::optional<X11Input::SelectionOwner> &owner)
{
    if (!owner)
        return std::nullopt;
    TextCaptureDesktop::SelectionOwner result;
    if (owner->client)
        result.client = owner->client;
    result.pid = owner->pid;
    result.window = owner->window;
    return result;
}

} // namespace

std::optional<TextCaptureDesktop::SelectionOwner> X11TextCaptureDesktop::primarySelectionOwner()
{
    X11Input *input = x11();
    return ownerOf(input ? input->primarySelectionOwner() : std::nullopt);
}

std::optional<TextCaptureDesktop::SelectionOwner> X11TextCaptureDesktop::clipboardOwner()
{
    X11Input *input = x11();
    return ownerOf(input ? input->clipboardOwner() : std::nullopt);
}

std::optional<QString> X11TextCaptureDesktop::readPrimarySelection()
{
    // The clipboard needs a QGuiApplication; a plain QCoreApplication gives nothing.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return std::nullopt;
    QClipboard *board = QGuiApplication::clipboard();
    if (!board->supportsSelection())
        return std::nullopt;
    return board->text(QClipboard::Selection);
}

std::optional<bool> X11TextCaptureDesktop::holdsPseudoTerminal(qint64 pid)
{
    return PseudoTerminal::heldByProcessTree(pid);
}

bool X11TextCaptureDesktop::modifiersHeld()
{
    X11Input *input = x11();
    return input && input->modifiersHeld();
}

CopyKeystroke X11TextCaptureDesktop::sendCopyKeystroke(const FrontApp &front)
{
    X11Input *input = x11();
    if (!input)
        return CopyKeystroke::Failed;
    // Only window and pid are carried over; every other field of expected keeps its default.
    X11Input::ActiveWindow expected;
    expected.window = front.window;
    expected.pid = front.pid;
    return input->sendCopyKeystroke(expected);
}
