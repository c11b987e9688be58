/*
 * Reads and changes window-manager hints (EWMH and ICCCM properties) of windows over the X
 * connection Qt already opened, using the xcb-ewmh helper. prepare() sends the intern-atom
 * requests for the EWMH atoms, WM_STATE and WM_CLIENT_LEADER, and parks their cookies in a
 * function-local static. The first instance() collects every reply into a Connection and builds
 * the one object, or yields null when there is no X11 connection or the EWMH atoms could not be
 * set up. Writing methods flush at once; reading methods wait for each reply, so each read costs a
 * round trip.
 */
#include "platform/X11Ewmh.h"

#include <QGuiApplication>
#include <QHash>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdlib>
#include <optional>
#include <utility>

// The xcb connection itself belongs to Qt: the destructor wipes only the EWMH atom tables and
// never disconnects.
struct X11Ewmh::Connection {
    xcb_connection_t *connection = nullptr;
    xcb_ewmh_connection_t ewmh{};
    xcb_atom_t wmState = XCB_ATOM_NONE;
    xcb_atom_t clientLeader = XCB_ATOM_NONE;

    ~Connection() { xcb_ewmh_connection_wipe(&ewmh); }

    // Maps a State to its _NET_WM_STATE atom; a value outside the enum gives XCB_ATOM_NONE.
    xcb_atom_t atom(State state) const
    {
        switch (state) {
        case State::Above:
            return ewmh._NET_WM_STATE_ABOVE;
        case State::SkipTaskbar:
            return ewmh._NET_WM_STATE_SKIP_TASKBAR;
        case State::SkipPager:
            return ewmh._NET_WM_STATE_SKIP_PAGER;
        }
        return xcb_atom_t(XCB_ATOM_NONE);
    }

    // Root window of screen 0, the same screen number that the _NET_ACTIVE_WINDOW,
    // _NET_CURRENT_DESKTOP and _NET_WORKAREA reads below pass.
    xcb_window_t root() const { return ewmh.screens[0]->root; }
};

namespace {

// ICCCM WM_STATE value of a window the window manager no longer shows.
constexpr quint32 withdrawnState = 0;

// Sends the request without waiting; only_if_exists is 0, so the server creates the atom when no
// client has named it yet.
xcb_intern_atom_cookie_t requestAtom(xcb_connection_t *connection, const QByteArray &name)
{
    return xcb_intern_atom(connection, 0, quint16(name.size()), name.constData());
}

xcb_atom_t atomReply(xcb_connection_t *connection, xcb_intern_atom_cookie_t cookie)
{
    // Blocks until the answer arrives; a failed request gives XCB_ATOM_NONE, and every property
    // read or request on that atom then finds nothing.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return xcb_atom_t(XCB_ATOM_NONE);
    const xcb_atom_t atom = reply->atom;
    // xcb allocates replies with malloc, so they are released with free, never delete.
    std::free(reply);
    return atom;
}

QByteArray atomName(xcb_connection_t *connection, xcb_atom_t atom)
{
    // One blocking round trip per atom; an empty name when the request fails.
    xcb_get_atom_name_reply_t *reply = xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr);
    if (!reply)
        return {};
    const QByteArray name(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
    std::free(reply);
    return name;
}

// Whether a WM_STATE reply says the window manager shows or iconifies the window; frees the reply.
bool managedState(xcb_get_property_reply_t *reply)
{
    // No reply (an error or a broken connection) counts as withdrawn.
    if (!reply)
        return false;
    bool managed = false;
    // The first CARD32 of WM_STATE is the state: 1 (Normal) or 3 (Iconic) count as managed, 0 as
    // withdrawn. A window without WM_STATE yields a zero-length value and so counts as withdrawn
    // too.
    if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
        const quint32 state = *static_cast<const quint32 *>(xcb_get_property_value(reply));
        managed = state != withdrawnState;
    }
    std::free(reply);
    return managed;
}

QList<xcb_atom_t> readStates(xcb_ewmh_connection_t *ewmh, xcb_window_t window)
{
    QList<xcb_atom_t> atoms;
    xcb_ewmh_get_atoms_reply_t reply;
    // An empty list when the window has no _NET_WM_STATE or the request fails.
    if (xcb_ewmh_get_wm_state_reply(ewmh, xcb_ewmh_get_wm_state(ewmh, window), &reply, nullptr)) {
        atoms = QList<xcb_atom_t>(reply.atoms, reply.atoms + reply.atoms_len);
        xcb_ewmh_get_atoms_reply_wipe(&reply);
    }
    return atoms;
}

// The atoms asked for by prepare(), until instance() reads the answers.
struct AtomRequests {
    xcb_connection_t *connection = nullptr;
    xcb_ewmh_connection_t ewmh{};
    // Cookie array from xcb_ewmh_init_atoms, handed with ewmh to xcb_ewmh_init_atoms_replies in
    // instance().
    xcb_intern_atom_cookie_t *ewmhCookies = nullptr;
    xcb_intern_atom_cookie_t wmState{};
    xcb_intern_atom_cookie_t clientLeader{};
};

std::optional<AtomRequests> &pendingRequests()
{
    // Filled by prepare() and emptied by the first instance(); a function-local static, so it
    // exists whatever the order of static initialisation.
    static std::optional<AtomRequests> requests;
    return requests;
}

// Set once prepare() has got past the QGuiApplication check, so the atoms are asked for at most
// once, even when that first attempt found no X11 connection.
bool requestsSent = false;

}

void X11Ewmh::prepare()
{
    // Before the QGuiApplication exists nothing is set, so a later call can still try.
    if (requestsSent || !qGuiApp)
        return;
    requestsSent = true;
    // Null when Qt runs on another platform plugin; instance() then finds nothing pending and
    // returns null for good.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    AtomRequests &requests = pendingRequests().emplace();
    requests.connection = x11->connection();
    // Every atom is asked for before any answer is awaited: one round trip, or none left by the time
    // the answers are read.
    requests.ewmhCookies = xcb_ewmh_init_atoms(requests.connection, &requests.ewmh);
    requests.wmState = requestAtom(requests.connection, "WM_STATE");
    requests.clientLeader = requestAtom(requests.connection, "WM_CLIENT_LEADER");
    // Pushes the requests out now, so the server answers while the application does other work.
    xcb_flush(requests.connection);
}

X11Ewmh *X11Ewmh::instance()
{
    // Runs once, on the first call (thread-safe static initialisation); every later call returns
    // the same pointer, null included. Calling prepare() here covers a first call with no
    // prepare() before it.
    static X11Ewmh *instance = [] () -> X11Ewmh * {
        prepare();
        std::optional<AtomRequests> &pending = pendingRequests();
        if (!pending)
            return nullptr;
        // Taken out of the static so the cookies are read only once.
        const AtomRequests requests = *std::exchange(pending, std::nullopt);
        auto connection = std::make_unique<Connection>();
        connection->connection = requests.connection;
        connection->ewmh = requests.ewmh;
        // Waits for all EWMH atom replies; when prepare() ran well before, they have usually
        // already arrived.
        const bool initialised = xcb_ewmh_init_atoms_replies(&connection->ewmh, requests.ewmhCookies, nullptr);
        // Read even when the EWMH setup failed, so no reply is left waiting on Qt's connection.
        connection->wmState = atomReply(connection->connection, requests.wmState);
        connection->clientLeader = atomReply(connection->connection, requests.clientLeader);
        // On failure the Connection is destroyed on return, wiping whatever tables were filled.
        if (!initialised)
            return nullptr;
        // Kept for the rest of the process in the static above.
        return new X11Ewmh(std::move(connection));
    }();
    return instance;
}

X11Ewmh::X11Ewmh(std::unique_ptr<Connection> connection)
    : d(std::move(connection))
{
}

X11Ewmh::~X11Ewmh() = default;

void X11Ewmh::applyStates(WId window, const QList<std::pair<State, bool>> &states,
                          std::optional<bool> onAllDesktops)
{
    const auto id = xcb_window_t(window);
    // Every question first, then every answer: one round trip.
    const xcb_get_property_cookie_t managedCookie =
        xcb_get_property(d->connection, 0, id, d->wmState, d->wmState, 0, 2);
    const xcb_get_property_cookie_t statesCookie = xcb_ewmh_get_wm_state(&d->ewmh, id);
    // Only an explicit false moves the window back; nullopt leaves its desktop alone.
    const bool backToCurrent = onAllDesktops && !*onAllDesktops;
    xcb_get_property_cookie_t desktopCookie{};
    xcb_get_property_cookie_t currentCookie{};
    if (backToCurrent) {
        desktopCookie = xcb_ewmh_get_wm_desktop(&d->ewmh, id);
        currentCookie = xcb_ewmh_get_current_desktop(&d->ewmh, 0);
    }
    const bool managed = managedState(xcb_get_property_reply(d->connection, managedCookie, nullptr));
    QList<xcb_atom_t> atoms;
    xcb_ewmh_get_atoms_reply_t statesReply;
    if (xcb_ewmh_get_wm_state_reply(&d->ewmh, statesCookie, &statesReply, nullptr)) {
        atoms = QList<xcb_atom_t>(statesReply.atoms, statesReply.atoms + statesReply.atoms_len);
        xcb_ewmh_get_atoms_reply_wipe(&statesReply);
    }
    // Stays empty when the window's desktop is to be left as it is.
    std::optional<quint32> target;
    if (onAllDesktops && *onAllDesktops) {
        target = allDesktops;
    } else if (backToCurrent) {
        // Example: a window on allDesktops with current desktop 1 gets target 1; a window already
        // on desktop 2 gets no target and stays on 2. An unreadable current desktop counts as 0.
        quint32 desktop = 0;
        quint32 current = 0;
        const bool hasDesktop = xcb_ewmh_get_wm_desktop_reply(&d->ewmh, desktopCookie, &desktop, nullptr);
        if (!xcb_ewmh_get_current_desktop_reply(&d->ewmh, currentCookie, &current, nullptr))
            current = 0;
        // A window on one desktop stays there; one on every desktop (or none yet) comes to the current one.
        if (!hasDesktop || desktop == allDesktops)
            target = current;
    }

    // A managed window's states belong to the window manager, so each change goes to it as a
    // client message.
    if (managed) {
        for (const auto &[state, on] : states)
            xcb_ewmh_request_change_wm_state(&d->ewmh, 0, id, on ? XCB_EWMH_WM_STATE_ADD : XCB_EWMH_WM_STATE_REMOVE,
                                             d->atom(state), XCB_ATOM_NONE, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
        if (target)
            xcb_ewmh_request_change_wm_desktop(&d->ewmh, 0, id, *target, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    } else {
        // A withdrawn window gets the properties written directly, for the window manager to read
        // when the window is mapped. An empty states list leaves _NET_WM_STATE untouched.
        if (!states.isEmpty()) {
            for (const auto &[state, on] : states) {
                const xcb_atom_t atom = d->atom(state);
                // removeAll before append keeps each atom at most once. Example: [ABOVE, X] with
                // (Above, false) and (SkipPager, true) becomes [X, SKIP_PAGER].
                atoms.removeAll(atom);
                if (on)
                    atoms.append(atom);
            }
            xcb_ewmh_set_wm_state(&d->ewmh, id, quint32(atoms.size()), atoms.data());
        }
        if (target)
            xcb_ewmh_set_wm_desktop(&d->ewmh, id, *target);
    }
    // Client messages and property writes are only buffered until this flush.
    xcb_flush(d->connection);
}

void X11Ewmh::activate(WId window)
{
    // Sent as a pager would: the user asked for the window, so focus-stealing rules do not apply.
    xcb_ewmh_request_change_active_window(&d->ewmh, 0, xcb_window_t(window), XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
                                          XCB_CURRENT_TIME, XCB_WINDOW_NONE);
    xcb_flush(d->connection);
}

bool X11Ewmh::isManaged(WId window) const
{
    // One blocking round trip; asks for two CARD32s of WM_STATE, of which only the first is looked
    // at.
    return managedState(xcb_get_property_reply(
        d->connection, xcb_get_property(d->connection, 0, xcb_window_t(window), d->wmState, d->wmState, 0, 2),
        nullptr));
}

std::optional<WId> X11Ewmh::activeWindow() const
{
    xcb_window_t active = XCB_WINDOW_NONE;
    // Nothing when the root has no _NET_ACTIVE_WINDOW or the request fails.
    if (!xcb_ewmh_get_active_window_reply(&d->ewmh, xcb_ewmh_get_active_window(&d->ewmh, 0), &active, nullptr))
        return std::nullopt;
    return WId(active);
}

QStringList X11Ewmh::stateNames(WId window) const
{
    QStringList names;
    // One round trip for the states, then one more per atom for its name.
    for (xcb_atom_t atom : readStates(&d->ewmh, xcb_window_t(window)))
        names.append(QString::fromLatin1(atomName(d->connection, atom)));
    return names;
}

std::optional<quint32> X11Ewmh::desktop(WId window) const
{
    quint32 value = 0;
    // Nothing when the window has no _NET_WM_DESKTOP; a window on every desktop comes back as
    // allDesktops.
    if (!xcb_ewmh_get_wm_desktop_reply(&d->ewmh, xcb_ewmh_get_wm_desktop(&d->ewmh, xcb_window_t(window)), &value,
                                       nullptr))
        return std::nullopt;
    return value;
}

std::optional<QRect> X11Ewmh::workArea() const
{
    quint32 current = 0;
    // The result is ignored: when it cannot be read, current stays 0 and the first work area is
    // used.
    xcb_ewmh_get_current_desktop_reply(&d->ewmh, xcb_ewmh_get_current_desktop(&d->ewmh, 0), &current, nullptr);
    xcb_ewmh_get_workarea_reply_t reply;
    if (!xcb_ewmh_get_workarea_reply(&d->ewmh, xcb_ewmh_get_workarea(&d->ewmh, 0), &reply, nullptr))
        return std::nullopt;
    std::optional<QRect> area;
    if (reply.workarea_len > 0) {
        // _NET_WORKAREA holds one rectangle per desktop; an index past the end falls back to the
        // first. Example: current 3 with two rectangles gives rectangle 0.
        const xcb_ewmh_geometry_t &g = reply.workarea[current < reply.workarea_len ? current : 0];
        area = QRect(int(g.x), int(g.y), int(g.width), int(g.height));
    }
    // An empty list gives nothing, after the reply is wiped.
    xcb_ewmh_get_workarea_reply_wipe(&reply);
    return area;
}

void X11Ewmh::clearClientLeaderTitle(WId window)
{
    // Reads one WINDOW value of WM_CLIENT_LEADER; nothing happens when the window has none.
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        d->connection,
        xcb_get_property(d->connection, 0, xcb_window_t(window), d->clientLeader, XCB_ATOM_WINDOW, 0, 1), nullptr);
    if (!reply)
        return;
    if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
        const xcb_window_t leader = *static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
        // When the window is its own leader nothing is deleted, so the visible title stays.
        if (leader != xcb_window_t(window)) {
            xcb_delete_property(d->connection, leader, XCB_ATOM_WM_NAME);
            xcb_delete_property(d->connection, leader, d->ewmh._NET_WM_NAME);
            xcb_flush(d->connection);
        }
    }
    std::free(reply);
}
