/*
 * Opens its own X connection to learn, for a text capture, which window is in front, which process
 * and machine made it, who owns the PRIMARY and CLIPBOARD selections and which modifier keys are
 * down, and to send a synthetic Ctrl+C through XTEST. connect() opens the connection, interns
 * atoms and records this client's resource-id base and mask. Only then does it test whether the
 * X-Resource extension reports processes in this process's own numbering; until that test passes,
 * every process lookup yields nothing. sendCopyKeystroke grabs the server, so no other client can
 * act between its front-window check and the key events. The class-name lists sort windows into
 * terminals and programs that forward keys elsewhere.
 */
#include "platform/X11Input.h"
#include "platform/XcbScreen.h"

#include <QGuiApplication>
#include <QList>
#include <QSysInfo>

#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <unistd.h>

namespace {

// xcb replies are malloc'd; XcbReply frees them on every return path, early ones included.
struct FreeDeleter {
    void operator()(void *pointer) const { std::free(pointer); }
};
template<typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

// Keysyms, not keycodes: sendCopyKeystroke turns them into this keyboard's keycodes.
constexpr quint32 keysymControlL = 0xffe3;
constexpr quint32 keysymC = 0x63;

} // namespace

// Owns the connection: the destructor disconnects it.
struct X11Input::Connection {
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t activeWindowAtom = XCB_ATOM_NONE;
    xcb_atom_t pidAtom = XCB_ATOM_NONE;
    xcb_atom_t clipboardAtom = XCB_ATOM_NONE;
    // Every resource id this client creates is resourceBase with only bits inside resourceMask
    // added; clientOf() uses the mask and learnWhetherServerKnowsProcesses() uses the base.
    quint32 resourceBase = 0;
    quint32 resourceMask = 0;
    // The server answers which process a client is (X-Resource 1.2 or later), in process numbers that
    // are this process's: it names this process as the maker of this connection.
    bool knowsProcesses = false;

    ~Connection()
    {
        if (connection)
            xcb_disconnect(connection);
    }

    // One blocking round trip per name; only_if_exists is 0, so a missing atom is created, and
    // XCB_ATOM_NONE comes back only on error.
    xcb_atom_t atom(const char *name)
    {
        const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name);
        const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    XcbReply<xcb_get_property_reply_t> property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
    {
        // At most 1024 32-bit units (4096 bytes) of the value are read; a type that does not match
        // gives an empty value.
        const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, window, property, type, 0, 1024);
        return XcbReply<xcb_get_property_reply_t>(xcb_get_property_reply(connection, cookie, nullptr));
    }

    // Only 8-bit properties count; any other format, or a failed read, gives an empty array.
    QByteArray text(xcb_window_t window, xcb_atom_t name)
    {
        const auto reply = property(window, name, XCB_GET_PROPERTY_TYPE_ANY);
        if (!reply || reply->format != 8)
            return {};
        return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get()));
    }

    // Whether WM_CLIENT_MACHINE names this machine.
    bool isLocal(xcb_window_t window)
    {
        // A text property may end in NUL bytes.
        QByteArray machine = text(window, XCB_ATOM_WM_CLIENT_MACHINE);
        // Example: the bytes b, o, x, NUL become "box".
        while (machine.endsWith('\0'))
            machine.chop(1);
        // An empty machine name never counts as local.
        return X11Input::isThisMachine(QString::fromLocal8Bit(machine));
    }

    // _NET_WM_PID, as the window gives it.
    std::optional<qint64> claimedPid(xcb_window_t window)
    {
        const auto pid = property(window, pidAtom, XCB_ATOM_CARDINAL);
        if (!pid || pid->format != 32 || xcb_get_property_value_length(pid.get()) < 4)
            return std::nullopt;
        const quint32 value = *static_cast<const quint32 *>(xcb_get_property_value(pid.get()));
        // A pid of 0 is treated as no pid at all.
        if (value == 0)
            return std::nullopt;
        return value;
    }

    // The process the server names as the maker of a resource's client, in the server's numbers.
    std::optional<qint64> serverProcessOf(quint32 resource)
    {
        // Asks for the local client pid of whichever client created the resource; any resource id
        // of that client will do.
        xcb_res_client_id_spec_t spec{resource, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        const XcbReply<xcb_res_query_client_ids_reply_t> reply(xcb_res_query_client_ids_reply(
            connection, xcb_res_query_client_ids(connection, 1, &spec), nullptr));
        if (!reply)
            return std::nullopt;
        // The first positive pid among the returned ids wins; entries of another kind, or without
        // a value, are skipped.
        for (auto ids = xcb_res_query_client_ids_ids_iterator(reply.get()); ids.rem > 0;
             xcb_res_client_id_value_next(&ids)) {
            if (!(ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)
                || xcb_res_client_id_value_value_length(ids.data) < 1)
                continue;
            const quint32 pid = *xcb_res_client_id_value_value(ids.data);
            if (pid > 0)
                return pid;
        }
        return std::nullopt;
    }

    void learnWhetherServerKnowsProcesses()
    {
        // Uses the extension data xcb caches; an absent extension leaves knowsProcesses false.
        const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_res_id);
        if (!extension || !extension->present)
            return;
        const XcbReply<xcb_res_query_version_reply_t> version(
            xcb_res_query_version_reply(connection, xcb_res_query_version(connection, 1, 2), nullptr));
        // Client ids need X-Resource 1.2: a server answering 1.1 returns here, while 1.2 or 2.0
        // goes on.
        if (!version || version->server_major < 1 || (version->server_major == 1 && version->server_minor < 2))
            return;
        // Under another PID namespace than the server's, its numbers would name other processes here.
        knowsProcesses = serverProcessOf(resourceBase) == qint64(::getpid());
    }

    // Whether the keyboard focus is window or lies inside it.
    bool focusWithin(xcb_window_t window)
    {
        // Example: focus on a child of a child of window reaches window after two parent steps.
        const XcbReply<xcb_get_input_focus_reply_t> focus(
            xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        // Without a focus window (none, or the window under the pointer), keys could go anywhere.
        if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT)
            return false;
        xcb_window_t current = focus->focus;
        // At most 64 steps up the parent chain; reaching the root or None first means the focus
        // lies outside window.
        for (int depth = 0; depth < 64 && current != XCB_WINDOW_NONE && current != root; ++depth) {
            if (current == window)
                return true;
            const XcbReply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(connection, xcb_query_tree(connection, current), nullptr));
            // A failed tree query (a window that went away) counts as outside.
            if (!tree)
                return false;
            current = tree->parent;
        }
        return false;
    }
};

bool X11Input::sessionIsX11()
{
    // Without DISPLAY there is no X server to talk to.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    const auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    // With no QGuiApplication (a core application, or none yet), DISPLAY alone decides; with one,
    // Qt must run on xcb, so a Wayland session that also sets DISPLAY gives false.
    return !gui || QGuiApplication::platformName() == QLatin1String("xcb");
}

std::unique_ptr<X11Input> X11Input::connect(const QByteArray &displayName)
{
    // An empty displayName with DISPLAY unset gives null at once.
    if (displayName.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY"))
        return nullptr;
    auto connection = std::make_unique<Connection>();
    if (!XcbScreen::open(displayName, connection->connection, connection->root))
        return nullptr;
    // Atoms that cannot be interned stay XCB_ATOM_NONE, and the reads that use them then find
    // nothing.
    connection->activeWindowAtom = connection->atom("_NET_ACTIVE_WINDOW");
    connection->pidAtom = connection->atom("_NET_WM_PID");
    connection->clipboardAtom = connection->atom("CLIPBOARD");
    // Without setup data the mask stays 0, and clientOf() returns 0 for every window.
    if (const xcb_setup_t *setup = xcb_get_setup(connection->connection)) {
        connection->resourceBase = setup->resource_id_base;
        connection->resourceMask = setup->resource_id_mask;
    }
    // Must follow the resource base: the test asks which process made this connection's own base
    // id.
    connection->learnWhetherServerKnowsProcesses();
    return std::unique_ptr<X11Input>(new X11Input(std::move(connection)));
}

X11Input::X11Input(std::unique_ptr<Connection> connection)
    : d(std::move(connection))
{
}

X11Input::~X11Input() = default;

std::optional<X11Input::ActiveWindow> X11Input::activeWindow()
{
    // Reads _NET_ACTIVE_WINDOW from the root; a missing, short or None value means there is no
    // front window.
    const auto active = d->property(d->root, d->activeWindowAtom, XCB_ATOM_WINDOW);
    if (!active || active->format != 32 || xcb_get_property_value_length(active.get()) < 4)
        return std::nullopt;
    ActiveWindow result;
    result.window = *static_cast<const xcb_window_t *>(xcb_get_property_value(active.get()));
    if (result.window == XCB_WINDOW_NONE)
        return std::nullopt;
    result.client = clientOf(result.window);
    // Process numbers are read only for a window whose WM_CLIENT_MACHINE names this host; a remote
    // window's numbers belong to another machine, so both stay empty.
    if (d->isLocal(result.window)) {
        result.claimedPid = d->claimedPid(result.window);
        result.pid = processOf(result.window);
    }
    const auto wmClass = d->property(result.window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    if (wmClass && wmClass->format == 8) {
        const QByteArray bytes(static_cast<const char *>(xcb_get_property_value(wmClass.get())),
                               xcb_get_property_value_length(wmClass.get()));
        // WM_CLASS holds the instance name and then the class name, each ending in NUL: xterm,
        // NUL, XTerm, NUL gives instance xterm and class XTerm; a missing part gives an empty
        // string.
        const QList<QByteArray> parts = bytes.split('\0');
        result.instanceName = QString::fromLocal8Bit(parts.value(0));
        result.className = QString::fromLocal8Bit(parts.value(1));
    }
    return result;
}

std::optional<X11Input::SelectionOwner> X11Input::primarySelectionOwner()
{
    return selectionOwner(XCB_ATOM_PRIMARY);
}

std::optional<X11Input::SelectionOwner> X11Input::clipboardOwner()
{
    // Nothing when CLIPBOARD could not be interned.
    if (d->clipboardAtom == XCB_ATOM_NONE)
        return std::nullopt;
    return selectionOwner(d->clipboardAtom);
}

std::optional<X11Input::SelectionOwner> X11Input::selectionOwner(quint32 selection)
{
    const XcbReply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
        d->connection, xcb_get_selection_owner(d->connection, selection), nullptr));
    // Nothing when the selection has no owner or the query fails.
    if (!reply || reply->owner == XCB_WINDOW_NONE)
        return std::nullopt;
    SelectionOwner owner;
    owner.window = reply->owner;
    owner.client = clientOf(owner.window);
    // The owner is often a hidden window of the application that names nothing itself: the server
    // knows its maker all the same.
    owner.pid = processOf(owner.window);
    return owner;
}

quint32 X11Input::clientOf(quint32 window) const
{
    // Clears the per-client bits. Example: mask 0x001FFFFF and window 0x04A00007 give client
    // 0x04A00000; with no mask known, the answer is 0.
    return d->resourceMask ? window & ~d->resourceMask : 0;
}

std::optional<qint64> X11Input::processOf(quint32 resource)
{
    // Until connect() has seen the server name this very process, its pids could name other
    // processes here.
    if (!d->knowsProcesses)
        return std::nullopt;
    return d->serverProcessOf(resource);
}

bool X11Input::modifiersHeld()
{
    const XcbReply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(d->connection, xcb_query_pointer(d->connection, d->root), nullptr));
    if (!pointer)
        return false;
    // Shift, Control, Mod1 and Mod4; lock states such as Caps Lock and Num Lock don't count. False
    // when the pointer query fails.
    constexpr quint16 modifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
    return (pointer->mask & modifiers) != 0;
}

CopyKeystroke X11Input::sendCopyKeystroke(const ActiveWindow &expected)
{
    // The keymap is read anew on each call, so a layout changed since the last call is followed.
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(d->connection);
    if (!symbols)
        return CopyKeystroke::Failed;
    // Each lookup returns a malloc'd list of keycodes ending in XCB_NO_SYMBOL; only the first is
    // used, and a list that starts with it means the key is not on this keyboard.
    const XcbReply<xcb_keycode_t> control(xcb_key_symbols_get_keycode(symbols, keysymControlL));
    const XcbReply<xcb_keycode_t> c(xcb_key_symbols_get_keycode(symbols, keysymC));
    xcb_key_symbols_free(symbols);
    if (!control || !c || *control == XCB_NO_SYMBOL || *c == XCB_NO_SYMBOL)
        return CopyKeystroke::Failed;

    // While the server is grabbed it serves this connection alone: no window manager or application
    // can bring another window to the front between the check and the keys.
    xcb_grab_server(d->connection);
    // Stays FrontChanged, with no key sent, unless the same window and the same process are still
    // front, the window's processConfirmed() holds and the focus lies within the window.
    CopyKeystroke result = CopyKeystroke::FrontChanged;
    const std::optional<ActiveWindow> now = activeWindow();
    if (now && now->window == expected.window && now->pid == expected.pid && now->processConfirmed()
        && d->focusWithin(expected.window)) {
        result = CopyKeystroke::Sent;
        // Press Control, press c, release c, release Control, in that order.
        const std::pair<quint8, xcb_keycode_t> events[] = {
            {XCB_KEY_PRESS, *control}, {XCB_KEY_PRESS, *c}, {XCB_KEY_RELEASE, *c}, {XCB_KEY_RELEASE, *control}};
        for (const auto &[type, keycode] : events) {
            const xcb_void_cookie_t cookie =
                xcb_test_fake_input_checked(d->connection, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            // Each event is checked by its own round trip; an error marks the whole keystroke
            // Failed, but the remaining events are still sent, so the releases are attempted.
            const XcbReply<xcb_generic_error_t> error(xcb_request_check(d->connection, cookie));
            if (error)
                result = CopyKeystroke::Failed;
        }
    }
    // Reached on every path after the grab, so no early return leaves the server grabbed.
    xcb_ungrab_server(d->connection);
    // Pushes the ungrab out now.
    xcb_flush(d->connection);
    return result;
}

// Names compare without case. Example: local box.lan and client box share the short name box and
// one side has no dot, so true; box.lan against box.home both have dots and differ, so false.
bool X11Input::isThisMachine(const QString &clientMachine)
{
    if (clientMachine.isEmpty())
        return false;
    const QString local = QSysInfo::machineHostName();
    if (clientMachine.compare(local, Qt::CaseInsensitive) == 0)
        return true;
    // One side may give the fully qualified name and the other the short one.
    const QString shortLocal = local.section(u'.', 0, 0);
    const QString shortClient = clientMachine.section(u'.', 0, 0);
    return !shortLocal.isEmpty() && shortLocal.compare(shortClient, Qt::CaseInsensitive) == 0
        && (!clientMachine.contains(u'.') || !local.contains(u'.'));
}

bool X11Input::isTerminal(const ActiveWindow &window)
{
    static const QStringList terminals = {
        QStringLiteral("xterm"), QStringLiteral("uxterm"), QStringLiteral("urxvt"), QStringLiteral("rxvt"),
        QStringLiteral("konsole"), QStringLiteral("alacritty"), QStringLiteral("kitty"), QStringLiteral("terminator"),
        QStringLiteral("tilix"), QStringLiteral("st"), QStringLiteral("st-256color"), QStringLiteral("wezterm"),
        QStringLiteral("org.wezfurlong.wezterm"), QStringLiteral("foot"), QStringLiteral("sakura"),
        QStringLiteral("terminology"), QStringLiteral("eterm"), QStringLiteral("aterm"), QStringLiteral("guake"),
        QStringLiteral("tilda"), QStringLiteral("yakuake"), QStringLiteral("cool-retro-term"), QStringLiteral("kgx"),
        QStringLiteral("gnome-console"), QStringLiteral("org.gnome.console"), QStringLiteral("termite"),
        QStringLiteral("hyper"), QStringLiteral("tabby"), QStringLiteral("contour"), QStringLiteral("ptyxis"),
        QStringLiteral("blackbox"), QStringLiteral("com.raggesilver.blackbox"), QStringLiteral("zutty"),
        QStringLiteral("lxterm"), QStringLiteral("mlterm"), QStringLiteral("kterm"), QStringLiteral("xvt"),
    };
    // Each name is lowered, then matched exactly against the list or as any name containing
    // "terminal": XTerm becomes xterm and matches, and gnome-terminal-server matches by the word.
    for (const QString &name : {window.instanceName, window.className}) {
        const QString lower = name.toLower();
        if (lower.isEmpty())
            continue;
        if (terminals.contains(lower) || lower.contains(QLatin1String("terminal")))
            return true;
    }
    return false;
}

bool X11Input::forwardsKeys(const ActiveWindow &window)
{
    // Whole families first: viewers of VNC, RDP and SPICE sessions, virtual machine consoles, and
    // clients of remote shells, whatever their program is called.
    static const QStringList families = {
        QStringLiteral("vnc"),        QStringLiteral("rdp"),     QStringLiteral("spice"),
        QStringLiteral("remote"),     QStringLiteral("virt"),    QStringLiteral("vmware"),
        QStringLiteral("virtualbox"), QStringLiteral("qemu"),    QStringLiteral("ssh"),
        QStringLiteral("telnet"),     QStringLiteral("serial"),
    };
    // Programs of their own name: PuTTY (SSH, telnet, rlogin and serial lines, without a local
    // pseudo-terminal) and serial consoles, remote desktop and virtual machine clients.
    static const QStringList programs = {
        QStringLiteral("putty"),
        QStringLiteral("remmina"),
        QStringLiteral("org.remmina.remmina"),
        QStringLiteral("rdesktop"),
        QStringLiteral("vinagre"),
        QStringLiteral("krdc"),
        QStringLiteral("org.kde.krdc"),
        QStringLiteral("gnome-connections"),
        QStringLiteral("org.gnome.connections"),
        QStringLiteral("gnome-boxes"),
        QStringLiteral("org.gnome.boxes"),
        QStringLiteral("x2goclient"),
        QStringLiteral("x2goagent"),
        QStringLiteral("nxplayer"),
        QStringLiteral("nxplayer.bin"),
        QStringLiteral("nxagent"),
        QStringLiteral("xpra"),
        QStringLiteral("wfica"),
        QStringLiteral("anydesk"),
        QStringLiteral("teamviewer"),
        QStringLiteral("rustdesk"),
        QStringLiteral("looking-glass-client"),
        QStringLiteral("moonlight"),
        QStringLiteral("com.moonlight_stream.moonlight"),
        QStringLiteral("gtkterm"),
        QStringLiteral("moserial"),
        QStringLiteral("termius"),
        QStringLiteral("electerm"),
    };
    // Each lowered name is tried against the exact program names first, then against every family
    // as a substring: org.remmina.Remmina matches exactly, virt-manager by virt, and any name
    // containing remote or ssh counts.
    for (const QString &name : {window.instanceName, window.className}) {
        const QString lower = name.toLower();
        if (lower.isEmpty())
            continue;
        if (programs.contains(lower))
            return true;
        for (const QString &family : families) {
            if (lower.contains(family))
                return true;
        }
    }
    return false;
}
