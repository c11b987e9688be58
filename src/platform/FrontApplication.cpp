/*
 * Finds the application behind the active window on the X display, using xcb and its EWMH helpers.
 * identifier() opens the connection lazily and reopens it after an error, reads _NET_ACTIVE_WINDOW
 * on the connected screen, then reads that window's _GTK_APPLICATION_ID, _KDE_NET_WM_DESKTOP_FILE
 * and WM_CLASS properties in that order. The connection, the EWMH atoms and the two interned atoms
 * are kept by the one instance that system() returns, and are released when it is destroyed.
 */
#include "platform/FrontApplication.h"

#include "platform/Log.h"

#include <QByteArray>
#include <QList>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdlib>
#include <memory>

KIVO_LOGGING_CATEGORY(lcFrontApplication, FrontApplication)

namespace {

// xcb replies are allocated with malloc and belong to the caller, so they are released with free.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

class X11FrontApplication final : public FrontApplication {
public:
    ~X11FrontApplication() override { disconnect(); }

    std::optional<QString> identifier() override
    {
        if (!connect())
            return std::nullopt;
        const std::optional<xcb_window_t> window = activeWindow();
        if (!window)
            return std::nullopt;
        return identifierOf(*window);
    }

private:
    bool connect()
    {
        // A working connection is reused; one that has failed is closed and opened again.
        if (m_connection && !xcb_connection_has_error(m_connection))
            return true;
        disconnect();
        // xcb_connect with no name uses DISPLAY, so without it nothing is attempted.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return false;
        int screen = 0;
        m_connection = xcb_connect(nullptr, &screen);
        if (xcb_connection_has_error(m_connection)) {
            qCWarning(lcFrontApplication) << "Cannot connect to the X display";
            disconnect();
            return false;
        }
        m_ewmh = std::make_unique<xcb_ewmh_connection_t>();
        xcb_intern_atom_cookie_t *cookies = xcb_ewmh_init_atoms(m_connection, m_ewmh.get());
        // If the EWMH atoms cannot be interned, the connection is closed so that the next call
        // starts over.
        if (!xcb_ewmh_init_atoms_replies(m_ewmh.get(), cookies, nullptr)) {
            m_ewmh.reset();
            disconnect();
            return false;
        }
        m_screen = screen;
        // Either atom may be XCB_ATOM_NONE when interning fails; property() then returns nothing
        // and that source is skipped.
        m_gtkApplicationId = internAtom("_GTK_APPLICATION_ID");
        m_kdeDesktopFile = internAtom("_KDE_NET_WM_DESKTOP_FILE");
        return true;
    }

    void disconnect()
    {
        // The EWMH data is wiped while the connection it came from is still open.
        if (m_ewmh) {
            xcb_ewmh_connection_wipe(m_ewmh.get());
            m_ewmh.reset();
        }
        if (m_connection)
            xcb_disconnect(m_connection);
        m_connection = nullptr;
    }

    xcb_atom_t internAtom(const char *name)
    {
        const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(m_connection, 0, uint16_t(qstrlen(name)), name);
        const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_connection, cookie, nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    std::optional<xcb_window_t> activeWindow()
    {
        xcb_window_t window = XCB_WINDOW_NONE;
        const xcb_get_property_cookie_t cookie = xcb_ewmh_get_active_window(m_ewmh.get(), m_screen);
        // A failed reply and a window of none both give no result.
        if (!xcb_ewmh_get_active_window_reply(m_ewmh.get(), cookie, &window, nullptr) || window == XCB_WINDOW_NONE)
            return std::nullopt;
        return window;
    }

    QByteArray property(xcb_window_t window, xcb_atom_t atom)
    {
        if (atom == XCB_ATOM_NONE)
            return {};
        // Reads at most 1024 32-bit units (4096 bytes) of any type, without deleting the property;
        // only 8-bit values are taken, as text.
        const xcb_get_property_cookie_t cookie =
            xcb_get_property(m_connection, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
        const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_connection, cookie, nullptr));
        if (!reply || reply->format != 8)
            return {};
        return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get()));
    }

    std::optional<QString> identifierOf(xcb_window_t window)
    {
        // For example, "org.example.Viewer.desktop" becomes "org.example.Viewer". An empty value
        // moves on to the next atom.
        for (const xcb_atom_t atom : {m_gtkApplicationId, m_kdeDesktopFile}) {
            QString id = QString::fromUtf8(property(window, atom)).trimmed();
            if (id.endsWith(QLatin1String(".desktop")))
                id.chop(8);
            if (!id.isEmpty())
                return id;
        }
        // WM_CLASS holds the instance name and the class name, each ending with a NUL.
        const QList<QByteArray> parts = property(window, XCB_ATOM_WM_CLASS).split('\0');
        // For "viewer\0Viewer\0", the split gives "viewer", "Viewer" and "", so parts[1] is the
        // class "Viewer".
        const QString wmClass = parts.size() > 1 ? QString::fromLocal8Bit(parts[1]).trimmed() : QString();
        if (wmClass.isEmpty())
            return std::nullopt;
        return wmClass;
    }

    xcb_connection_t *m_connection = nullptr;
    std::unique_ptr<xcb_ewmh_connection_t> m_ewmh;
    int m_screen = 0;
    xcb_atom_t m_gtkApplicationId = XCB_ATOM_NONE;
    xcb_atom_t m_kdeDesktopFile = XCB_ATOM_NONE;
};

}

FrontApplication &FrontApplication::system()
{
    // Created on the first call and kept until the process ends.
    static X11FrontApplication instance;
    return instance;
}
