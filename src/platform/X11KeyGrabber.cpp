/*
 * Registers global hot keys as passive key grabs on the root window of its own X connection, and
 * emits released(id) when a grabbed combination's key is let go. grab turns a Qt key into a
 * keysym, then into every keycode that produces it, and grabs each keycode with the modifiers plus
 * four lock variants. readEvents runs when the socket is readable, from a queued call after each
 * round trip, or when the release timer fires. It records presses under a grab in m_pressed and
 * turns releases into signals, skipping auto-repeat release/press pairs. A keyboard mapping change
 * rebuilds the symbol table and the NumLock modifier, then grabs again whatever moved.
 */
#include "platform/X11KeyGrabber.h"

#include "platform/Log.h"
#include "platform/X11Input.h"
#include "platform/XcbScreen.h"

#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <utility>

KIVO_LOGGING_CATEGORY(lcKeyGrabber, X11KeyGrabber)

namespace {

// Looked up in the keyboard's symbol table to learn which modifier bit NumLock sits on.
constexpr quint32 keysymNumLock = 0xff7f;

// xcb hands out replies and keycode lists allocated with malloc, so the caller frees them with
// free.
template<typename T>
struct FreeDeleter {
    void operator()(T *pointer) const { std::free(pointer); }
};
template<typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter<T>>;

} // namespace

// Owns the xcb connection and the key symbol table read from it; the table is freed before the
// connection is closed.
struct X11KeyGrabber::Connection {
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    xcb_key_symbols_t *symbols = nullptr;
    // Mod2 stays in use when the modifier mapping cannot be read or no modifier carries NumLock.
    quint16 numLockMask = XCB_MOD_MASK_2;

    ~Connection()
    {
        if (symbols)
            xcb_key_symbols_free(symbols);
        if (connection)
            xcb_disconnect(connection);
    }

    // An X grab matches the exact modifier state, so each combination is grabbed four times. For
    // example, Ctrl+Alt+T with NumLock on Mod2 is grabbed as Control|Mod1 plus none, Lock, Mod2
    // and Lock|Mod2.
    static QList<quint16> lockCombinations(quint16 numLockMask)
    {
        return {0, XCB_MOD_MASK_LOCK, numLockMask, quint16(XCB_MOD_MASK_LOCK | numLockMask)};
    }

    // The modifier mapping lists 8 modifiers with keycodes_per_modifier keycodes each, zero for
    // unused slots; the first modifier holding a NumLock keycode wins. A NumLock keycode under
    // modifier index 4 gives 1 << 4, which is Mod2.
    void findNumLock()
    {
        // Reset first, so that a mapping without NumLock falls back to Mod2 instead of keeping the
        // old bit.
        numLockMask = XCB_MOD_MASK_2;
        XcbReply<xcb_get_modifier_mapping_reply_t> mapping(
            xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
        if (!mapping)
            return;
        XcbReply<xcb_keycode_t> numLockCodes(xcb_key_symbols_get_keycode(symbols, keysymNumLock));
        if (!numLockCodes)
            return;
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mapping.get());
        const int perModifier = mapping->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < perModifier; ++i) {
                const xcb_keycode_t code = codes[modifier * perModifier + i];
                // Zero slots are skipped; the NumLock list ends at XCB_NO_SYMBOL.
                for (const xcb_keycode_t *numLock = numLockCodes.get(); code && *numLock != XCB_NO_SYMBOL; ++numLock) {
                    if (*numLock == code) {
                        numLockMask = quint16(1 << modifier);
                        return;
                    }
                }
            }
        }
    }
};

// There is no grabber outside an X11 session; the result is also null when connect fails.
std::unique_ptr<KeyGrabber> KeyGrabber::createForDisplay()
{
    if (!X11Input::sessionIsX11())
        return nullptr;
    return X11KeyGrabber::connect();
}

// On any failure the partly filled Connection is destroyed, closing whatever was opened.
std::unique_ptr<X11KeyGrabber> X11KeyGrabber::connect(const QByteArray &displayName)
{
    auto connection = std::make_unique<Connection>();
    if (!XcbScreen::open(displayName, connection->connection, connection->root))
        return nullptr;
    connection->symbols = xcb_key_symbols_alloc(connection->connection);
    if (!connection->symbols)
        return nullptr;
    // Each grab copies the NumLock mask, so it must be known before the first grab.
    connection->findNumLock();
    return std::unique_ptr<X11KeyGrabber>(new X11KeyGrabber(std::move(connection)));
}

X11KeyGrabber::X11KeyGrabber(std::unique_ptr<Connection> connection)
    : d(std::move(connection))
{
    // The notifier sees only data still on the socket; events xcb already moved into its queue
    // need drainQueuedEventsLater.
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(d->connection), QSocketNotifier::Read, this);
    QObject::connect(m_notifier, &QSocketNotifier::activated, this, &X11KeyGrabber::readEvents);
    // A release held back is the user letting go unless an auto-repeat's press follows within this time.
    m_releaseWait = new QTimer(this);
    m_releaseWait->setSingleShot(true);
    m_releaseWait->setInterval(30);
    QObject::connect(m_releaseWait, &QTimer::timeout, this, &X11KeyGrabber::readEvents);
}

X11KeyGrabber::~X11KeyGrabber()
{
    // The ids are copied because ungrab removes entries from m_grabs. The server grabs are
    // released here, before d closes the connection.
    const QList<int> ids = m_grabs.keys();
    for (int id : ids)
        ungrab(id);
}

quint32 X11KeyGrabber::keysymForKey(Qt::Key key)
{
    const int code = int(key);
    // Qt letter keys use uppercase codes and X letter keysyms are lowercase, so Qt::Key_C gives
    // 'c'; Shift is carried as a modifier instead.
    if (code >= Qt::Key_A && code <= Qt::Key_Z)
        return quint32(code - Qt::Key_A + 'a');
    // In these printable Latin-1 ranges, Qt key codes and keysyms have the same value.
    if ((code >= 0x20 && code <= 0x7e) || (code >= 0xa0 && code <= 0xff))
        return quint32(code);
    // Qt's F1 to F35 are mapped in order onto consecutive keysyms from a fixed base.
    if (code >= Qt::Key_F1 && code <= Qt::Key_F35)
        return quint32(0xffbe + (code - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Left: return 0xff51;
    case Qt::Key_Up: return 0xff52;
    case Qt::Key_Right: return 0xff53;
    case Qt::Key_Down: return 0xff54;
    case Qt::Key_Home: return 0xff50;
    case Qt::Key_End: return 0xff57;
    case Qt::Key_PageUp: return 0xff55;
    case Qt::Key_PageDown: return 0xff56;
    case Qt::Key_Insert: return 0xff63;
    case Qt::Key_Delete: return 0xffff;
    case Qt::Key_Escape: return 0xff1b;
    case Qt::Key_Tab: return 0xff09;
    case Qt::Key_Backspace: return 0xff08;
    case Qt::Key_Return: return 0xff0d;
    case Qt::Key_Enter: return 0xff8d;
    case Qt::Key_Print: return 0xff61;
    case Qt::Key_Pause: return 0xff13;
    case Qt::Key_Menu: return 0xff67;
    // The XF86 keysyms of the media keys.
    case Qt::Key_VolumeDown: return 0x1008ff11;
    case Qt::Key_VolumeMute: return 0x1008ff12;
    case Qt::Key_VolumeUp: return 0x1008ff13;
    case Qt::Key_MediaPlay: return 0x1008ff14;
    case Qt::Key_MediaStop: return 0x1008ff15;
    case Qt::Key_MediaPrevious: return 0x1008ff16;
    case Qt::Key_MediaNext: return 0x1008ff17;
    case Qt::Key_MediaRecord: return 0x1008ff1c;
    case Qt::Key_MediaPause: return 0x1008ff31;
    case Qt::Key_MicMute: return 0x1008ffb2;
    default: return 0;
    }
}

// Alt and Meta are mapped to the fixed Mod1 and Mod4 bits, not looked up in the modifier mapping.
// The result is Unsupported when the key has no keysym or no keycode produces it, and Refused when
// any request fails; in both cases nothing stays grabbed for id.
KeyGrabber::Result X11KeyGrabber::grab(int id, QKeyCombination key)
{
    // Releases any earlier combination of this id first; refreshKeyboardMapping relies on this to
    // move a grab.
    ungrab(id);
    const quint32 keysym = keysymForKey(key.key());
    if (keysym == 0)
        return Result::Unsupported;
    Grab grab;
    grab.key = key;
    grab.keycodes = keycodesFor(keysym);
    if (grab.keycodes.isEmpty())
        return Result::Unsupported;
    // Recording the mask used here lets the release undo these exact grabs, even after NumLock
    // moves to another modifier.
    grab.numLockMask = d->numLockMask;
    const Qt::KeyboardModifiers modifiers = key.keyboardModifiers();
    if (modifiers & Qt::ShiftModifier)
        grab.modifiers |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        grab.modifiers |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        grab.modifiers |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        grab.modifiers |= XCB_MOD_MASK_4;

    // Every request is checked: the server refuses a combination another client holds (BadAccess).
    QList<xcb_void_cookie_t> cookies;
    for (quint8 keycode : std::as_const(grab.keycodes)) {
        for (quint16 locks : Connection::lockCombinations(grab.numLockMask)) {
            cookies.append(xcb_grab_key_checked(d->connection, 1, d->root, quint16(grab.modifiers | locks), keycode,
                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    // Every cookie is checked even after a refusal, so that each error reply is collected and
    // freed.
    bool refused = false;
    for (const xcb_void_cookie_t &cookie : std::as_const(cookies)) {
        XcbReply<xcb_generic_error_t> error(xcb_request_check(d->connection, cookie));
        refused = refused || error != nullptr;
    }
    // The grab is inserted before the refusal is handled, so that ungrab finds it and releases the
    // requests that did succeed.
    m_grabs.insert(id, grab);
    // xcb_request_check waits for replies, and events may have been queued meanwhile.
    drainQueuedEventsLater();
    if (refused) {
        ungrab(id);
        return Result::Refused;
    }
    return Result::Grabbed;
}

// A keysym found on several keys yields several keycodes, and each one is grabbed; the list from
// xcb ends at XCB_NO_SYMBOL, and repeats are dropped.
QList<quint8> X11KeyGrabber::keycodesFor(quint32 keysym) const
{
    QList<quint8> result;
    XcbReply<xcb_keycode_t> keycodes(xcb_key_symbols_get_keycode(d->symbols, keysym));
    for (const xcb_keycode_t *code = keycodes.get(); code && *code != XCB_NO_SYMBOL; ++code) {
        if (!result.contains(*code))
            result.append(*code);
    }
    return result;
}

void X11KeyGrabber::drainQueuedEventsLater()
{
    // A round trip reads whatever events arrived before its reply into xcb's queue, where the socket
    // notifier no longer sees them: a key pressed meanwhile would wait for the next one.
    if (m_drainPending)
        return;
    // Many calls before the read lead to a single queued readEvents, which clears the flag.
    m_drainPending = true;
    QMetaObject::invokeMethod(this, &X11KeyGrabber::readEvents, Qt::QueuedConnection);
}

// Only modifiers and keycode are compared, not the NumLock mask.
bool X11KeyGrabber::sameCombinationInUse(int exceptId, quint8 keycode, quint16 modifiers) const
{
    for (auto it = m_grabs.constBegin(); it != m_grabs.constEnd(); ++it) {
        if (it.key() != exceptId && it->modifiers == modifiers && it->keycodes.contains(keycode))
            return true;
    }
    return false;
}

// The server keeps one grab per keycode and modifiers on the root window. If another id still uses
// the same combination, that grab is kept; for example, with ids 1 and 2 both on Ctrl+F5,
// ungrabbing 1 leaves the server grab in place.
void X11KeyGrabber::releaseX11Grab(int id)
{
    // value() yields an empty Grab for an unknown id; ungrab checks for the id before calling
    // this.
    const Grab grab = m_grabs.value(id);
    for (quint8 keycode : grab.keycodes) {
        if (sameCombinationInUse(id, keycode, grab.modifiers))
            continue;
        for (quint16 locks : Connection::lockCombinations(grab.numLockMask))
            xcb_ungrab_key(d->connection, keycode, d->root, quint16(grab.modifiers | locks));
    }
    // A round trip: once this returns, another program can grab the combination.
    XcbReply<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(d->connection, xcb_get_input_focus(d->connection), nullptr));
    drainQueuedEventsLater();
}

// An unknown id is ignored. The id is also removed from keys held down, so its release is never
// emitted, and entries left with no id are dropped.
void X11KeyGrabber::ungrab(int id)
{
    if (!m_grabs.contains(id))
        return;
    releaseX11Grab(id);
    m_grabs.remove(id);
    for (auto it = m_pressed.begin(); it != m_pressed.end();) {
        it->removeAll(id);
        it = it->isEmpty() ? m_pressed.erase(it) : std::next(it);
    }
}

// A grab is kept when its NumLock mask and keycodes are unchanged; any other grab goes through
// grab(), which first releases it with its old keycodes and mask.
void X11KeyGrabber::refreshKeyboardMapping()
{
    // The keyboard layout changed: the same combinations may now sit on other keycodes. A switch
    // between keyboards reports a change too, mostly with the same keys: those grabs stay as they are,
    // so that the key press that made the switch is not missed while they are made again.
    xcb_key_symbols_free(d->symbols);
    d->symbols = xcb_key_symbols_alloc(d->connection);
    d->findNumLock();
    drainQueuedEventsLater();
    // Iterates over a copy, because grab() changes m_grabs.
    const QHash<int, Grab> grabs = m_grabs;
    for (auto it = grabs.constBegin(); it != grabs.constEnd(); ++it) {
        if (it->numLockMask == d->numLockMask && it->keycodes == keycodesFor(keysymForKey(it->key.key())))
            continue;
        // After a failure, grab() has already removed the id, so the hot key stays off until it is
        // grabbed again.
        if (grab(it.key(), it->key) != Result::Grabbed)
            qCWarning(lcKeyGrabber) << "A hot key could not be grabbed again after a keyboard change";
    }
}

// A keycode not pressed under a grab adds nothing.
void X11KeyGrabber::releaseKey(quint8 keycode, QList<int> &releasedIds)
{
    const auto pressed = m_pressed.constFind(keycode);
    if (pressed == m_pressed.constEnd())
        return;
    releasedIds += *pressed;
    m_pressed.erase(pressed);
}

// All queued events are taken at once and handled in order, then freed. The mapping refresh
// happens after the loop, and the released signals are emitted last, once the state is settled.
void X11KeyGrabber::readEvents()
{
    // Cleared first, so that a round trip made during this call schedules another read.
    m_drainPending = false;
    QList<xcb_generic_event_t *> events;
    while (xcb_generic_event_t *event = xcb_poll_for_event(d->connection))
        events.append(event);
    // Stops reading from a connection that has failed, so that the notifier does not keep firing
    // on it.
    if (xcb_connection_has_error(d->connection)) {
        qCWarning(lcKeyGrabber) << "The X11 connection for hot keys was lost";
        m_notifier->setEnabled(false);
    }

    bool mappingChanged = false;
    QList<int> releasedIds;
    qsizetype first = 0;
    // When the timer fires with nothing new, events is empty, and the held release counts as the
    // user letting go.
    if (m_heldRelease) {
        // The release read last time: the press right after it, with the same time, makes it a repeat.
        const HeldRelease held = *std::exchange(m_heldRelease, std::nullopt);
        m_releaseWait->stop();
        const xcb_generic_event_t *next = events.value(0);
        const auto *press = reinterpret_cast<const xcb_key_press_event_t *>(next);
        // The 0x7f mask drops the bit that marks events sent by another client.
        if (next && (next->response_type & 0x7f) == XCB_KEY_PRESS && press->detail == held.keycode
            && press->time == held.time)
            first = 1;
        else
            releaseKey(held.keycode, releasedIds);
    }
    for (qsizetype i = first; i < events.size(); ++i) {
        xcb_generic_event_t *event = events.at(i);
        const quint8 type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS) {
            auto *press = reinterpret_cast<xcb_key_press_event_t *>(event);
            // Lock and NumLock are removed, because grab modifiers never contain them. For
            // example, Ctrl+T with NumLock on arrives as Control|Mod2 and compares as Control.
            const quint16 modifiers = press->state & ~quint16(XCB_MOD_MASK_LOCK | d->numLockMask);
            if (m_pressed.contains(press->detail))
                continue; // auto-repeat while held
            QList<int> ids;
            for (auto it = m_grabs.constBegin(); it != m_grabs.constEnd(); ++it) {
                if (it->modifiers == modifiers && it->keycodes.contains(press->detail))
                    ids.append(it.key());
            }
            // Only keys that match a grab are tracked; releases of any other key therefore find
            // nothing in m_pressed.
            if (!ids.isEmpty())
                m_pressed.insert(press->detail, ids);
        } else if (type == XCB_KEY_RELEASE) {
            auto *release = reinterpret_cast<xcb_key_release_event_t *>(event);
            // Without detectable auto-repeat the server sends a release and a press with the same
            // time for each repeat: that release is not the user letting go.
            if (i + 1 < events.size() && (events.at(i + 1)->response_type & 0x7f) == XCB_KEY_PRESS) {
                auto *next = reinterpret_cast<xcb_key_press_event_t *>(events.at(i + 1));
                if (next->detail == release->detail && next->time == release->time) {
                    // The repeat's press is skipped together with its release.
                    ++i;
                    continue;
                }
            }
            // Last in what was read: on a busy machine the repeat's press may come with the next read.
            if (i + 1 == events.size() && m_pressed.contains(release->detail)) {
                m_heldRelease = HeldRelease{release->detail, release->time};
                m_releaseWait->start();
                continue;
            }
            releaseKey(release->detail, releasedIds);
        } else if (type == XCB_MAPPING_NOTIFY) {
            auto *mapping = reinterpret_cast<xcb_mapping_notify_event_t *>(event);
            xcb_refresh_keyboard_mapping(d->symbols, mapping);
            // Pointer mapping changes leave the key grabs alone.
            mappingChanged = mappingChanged || mapping->request != XCB_MAPPING_POINTER;
        }
    }
    for (xcb_generic_event_t *event : std::as_const(events))
        std::free(event);
    // Runs after the events are freed and the whole batch is handled.
    if (mappingChanged)
        refreshKeyboardMapping();
    for (int id : std::as_const(releasedIds))
        Q_EMIT released(id);
}
