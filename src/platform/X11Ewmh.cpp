#include "platform/X11Ewmh.h"

#include <QGuiApplication>
#include <QHash>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdlib>

struct X11Ewmh::Connection {
    xcb_connection_t *connection = nullptr;
    xcb_ewmh_connection_t ewmh{};
    xcb_atom_t wmState = XCB_ATOM_NONE;
    xcb_atom_t compositorSelection = XCB_ATOM_NONE;
    xcb_atom_t clientLeader = XCB_ATOM_NONE;

    ~Connection() { xcb_ewmh_connection_wipe(&ewmh); }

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

    xcb_window_t root() const { return ewmh.screens[0]->root; }
};

namespace {

// ICCCM WM_STATE value of a window the window manager no longer shows.
constexpr quint32 withdrawnState = 0;

xcb_atom_t internAtom(xcb_connection_t *connection, const QByteArray &name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, quint16(name.size()), name.constData()),
                              nullptr);
    if (!reply)
        return xcb_atom_t(XCB_ATOM_NONE);
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

QByteArray atomName(xcb_connection_t *connection, xcb_atom_t atom)
{
    xcb_get_atom_name_reply_t *reply = xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr);
    if (!reply)
        return {};
    const QByteArray name(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
    std::free(reply);
    return name;
}

QList<xcb_atom_t> readStates(xcb_ewmh_connection_t *ewmh, xcb_window_t window)
{
    QList<xcb_atom_t> atoms;
    xcb_ewmh_get_atoms_reply_t reply;
    if (xcb_ewmh_get_wm_state_reply(ewmh, xcb_ewmh_get_wm_state(ewmh, window), &reply, nullptr)) {
        atoms = QList<xcb_atom_t>(reply.atoms, reply.atoms + reply.atoms_len);
        xcb_ewmh_get_atoms_reply_wipe(&reply);
    }
    return atoms;
}

}

X11Ewmh *X11Ewmh::instance()
{
    static X11Ewmh *instance = [] () -> X11Ewmh * {
        auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!x11 || !x11->connection())
            return nullptr;
        auto connection = std::make_unique<Connection>();
        connection->connection = x11->connection();
        xcb_intern_atom_cookie_t *cookies = xcb_ewmh_init_atoms(connection->connection, &connection->ewmh);
        if (!xcb_ewmh_init_atoms_replies(&connection->ewmh, cookies, nullptr))
            return nullptr;
        connection->wmState = internAtom(connection->connection, "WM_STATE");
        connection->compositorSelection = internAtom(connection->connection, "_NET_WM_CM_S0");
        connection->clientLeader = internAtom(connection->connection, "WM_CLIENT_LEADER");
        return new X11Ewmh(std::move(connection));
    }();
    return instance;
}

X11Ewmh::X11Ewmh(std::unique_ptr<Connection> connection)
    : d(std::move(connection))
{
}

X11Ewmh::~X11Ewmh() = default;

void X11Ewmh::setStates(WId window, const QList<State> &states, bool on)
{
    if (!isManaged(window)) {
        setStateProperty(window, states, on);
        return;
    }
    const xcb_ewmh_wm_state_action_t action = on ? XCB_EWMH_WM_STATE_ADD : XCB_EWMH_WM_STATE_REMOVE;
    for (qsizetype i = 0; i < states.size(); i += 2) {
        const xcb_atom_t second = i + 1 < states.size() ? d->atom(states.at(i + 1)) : xcb_atom_t(XCB_ATOM_NONE);
        xcb_ewmh_request_change_wm_state(&d->ewmh, 0, xcb_window_t(window), action, d->atom(states.at(i)), second,
                                         XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    }
    xcb_flush(d->connection);
}

void X11Ewmh::setStateProperty(WId window, const QList<State> &states, bool on)
{
    QList<xcb_atom_t> atoms = readStates(&d->ewmh, xcb_window_t(window));
    for (State state : states) {
        const xcb_atom_t atom = d->atom(state);
        atoms.removeAll(atom);
        if (on)
            atoms.append(atom);
    }
    xcb_ewmh_set_wm_state(&d->ewmh, xcb_window_t(window), quint32(atoms.size()), atoms.data());
    xcb_flush(d->connection);
}

void X11Ewmh::setOnAllDesktops(WId window, bool on)
{
    quint32 target = allDesktops;
    if (!on) {
        const std::optional<quint32> current = desktop(window);
        if (current && *current != allDesktops)
            return;
        target = 0;
        xcb_ewmh_get_current_desktop_reply(&d->ewmh, xcb_ewmh_get_current_desktop(&d->ewmh, 0), &target, nullptr);
    }
    if (isManaged(window))
        xcb_ewmh_request_change_wm_desktop(&d->ewmh, 0, xcb_window_t(window), target,
                                           XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    else
        xcb_ewmh_set_wm_desktop(&d->ewmh, xcb_window_t(window), target);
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
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        d->connection, xcb_get_property(d->connection, 0, xcb_window_t(window), d->wmState, d->wmState, 0, 2),
        nullptr);
    if (!reply)
        return false;
    bool managed = false;
    if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
        const quint32 state = *static_cast<const quint32 *>(xcb_get_property_value(reply));
        managed = state != withdrawnState;
    }
    std::free(reply);
    return managed;
}

QStringList X11Ewmh::stateNames(WId window) const
{
    QStringList names;
    for (xcb_atom_t atom : readStates(&d->ewmh, xcb_window_t(window)))
        names.append(QString::fromLatin1(atomName(d->connection, atom)));
    return names;
}

std::optional<quint32> X11Ewmh::desktop(WId window) const
{
    quint32 value = 0;
    if (!xcb_ewmh_get_wm_desktop_reply(&d->ewmh, xcb_ewmh_get_wm_desktop(&d->ewmh, xcb_window_t(window)), &value,
                                       nullptr))
        return std::nullopt;
    return value;
}

std::optional<QRect> X11Ewmh::workArea() const
{
    quint32 current = 0;
    xcb_ewmh_get_current_desktop_reply(&d->ewmh, xcb_ewmh_get_current_desktop(&d->ewmh, 0), &current, nullptr);
    xcb_ewmh_get_workarea_reply_t reply;
    if (!xcb_ewmh_get_workarea_reply(&d->ewmh, xcb_ewmh_get_workarea(&d->ewmh, 0), &reply, nullptr))
        return std::nullopt;
    std::optional<QRect> area;
    if (reply.workarea_len > 0) {
        const xcb_ewmh_geometry_t &g = reply.workarea[current < reply.workarea_len ? current : 0];
        area = QRect(int(g.x), int(g.y), int(g.width), int(g.height));
    }
    xcb_ewmh_get_workarea_reply_wipe(&reply);
    return area;
}

bool X11Ewmh::compositorRunning() const
{
    xcb_get_selection_owner_reply_t *reply = xcb_get_selection_owner_reply(
        d->connection, xcb_get_selection_owner(d->connection, d->compositorSelection), nullptr);
    if (!reply)
        return false;
    const bool running = reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return running;
}

void X11Ewmh::clearClientLeaderTitle(WId window)
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        d->connection,
        xcb_get_property(d->connection, 0, xcb_window_t(window), d->clientLeader, XCB_ATOM_WINDOW, 0, 1), nullptr);
    if (!reply)
        return;
    if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
        const xcb_window_t leader = *static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
        if (leader != xcb_window_t(window)) {
            xcb_delete_property(d->connection, leader, XCB_ATOM_WM_NAME);
            xcb_delete_property(d->connection, leader, d->ewmh._NET_WM_NAME);
            xcb_flush(d->connection);
        }
    }
    std::free(reply);
}
