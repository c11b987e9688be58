// kivo-test-env: x11
#include "platform/FrontApplication.h"

#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// A top-level window of another client, with its identifying properties.
class ClientWindow {
public:
    // The window is 120 by 80 pixels at (10, 10) on the first screen's root, with no border and no
    // attribute values set. It stays unmapped until map(), so properties set before then are
    // already there when the window manager first sees it.
    explicit ClientWindow(xcb_connection_t *c) : m_c(c), m_window(xcb_generate_id(c))
    {
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        m_root = screen->root;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, m_root, 10, 10, 120, 80, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    }
    // Flushing makes the destroy reach the server now, so this row's window is gone before the
    // next row creates its windows.
    ~ClientWindow() { xcb_destroy_window(m_c, m_window); xcb_flush(m_c); }

    // The value is written as UTF8_STRING in 8-bit units, with its size in bytes and no
    // terminating NUL added, and it replaces any earlier value.
    void setProperty(const char *name, const QByteArray &value)
    {
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, atom(name), atom("UTF8_STRING"), 8,
                            uint32_t(value.size()), value.constData());
    }
    void setWmClass(const QByteArray &instance, const QByteArray &className)
    {
        // WM_CLASS holds the instance and then the class, each ending in NUL: ("marker", "Marker")
        // gives "marker\0Marker\0", 14 bytes.
        const QByteArray value = instance + '\0' + className + '\0';
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            uint32_t(value.size()), value.constData());
    }
    void map()
    {
        // Mapping is what lets the window manager manage the window; activate() has no effect
        // before that.
        xcb_map_window(m_c, m_window);
        xcb_flush(m_c);
    }
    // Asks the window manager to activate the window, as a pager would.
    void activate()
    {
        xcb_client_message_event_t event;
        // Zeroing leaves every field and data word that is not set below at 0.
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = m_window;
        event.type = atom("_NET_ACTIVE_WINDOW");
        // In the EWMH message, word 0 is the source indication and word 1 is the timestamp.
        event.data.data32[0] = 2;
        event.data.data32[1] = XCB_CURRENT_TIME;
        // Sent to the root with substructure redirect and notify masks, the message reaches the
        // window manager, which selects substructure redirect on the root.
        xcb_send_event(m_c, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&event));
        xcb_flush(m_c);
    }

private:
    xcb_atom_t atom(const char *name)
    {
        // Each call is a blocking round trip; only_if_exists is 0, so a name the server does not
        // know yet is created. A null reply yields XCB_ATOM_NONE, and the reply is freed either
        // way.
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }

    xcb_connection_t *m_c;
    xcb_window_t m_window;
    xcb_window_t m_root = XCB_WINDOW_NONE;
};

// Repeats the activation request until the front application is the expected one: a window
// manager under load may see the request before it manages the window, and then ignores it.
bool activates(ClientWindow &window, const std::optional<QString> &expected)
{
    window.map();
    // The request is sent again on every poll until the identifier matches; qWaitFor gives up
    // after 30 s and then returns false.
    return QTest::qWaitFor([&] {
        window.activate();
        return FrontApplication::system().identifier() == expected;
    }, 30000);
}

}

class FrontApplicationTest : public QObject {
    Q_OBJECT
private:
    // One connection is shared by every window the tests create; it is opened in initTestCase and
    // closed in cleanupTestCase.
    xcb_connection_t *m_c = nullptr;

private Q_SLOTS:
    // Runs before any lookup with a display, so no connection is open yet.
    void withoutDisplayNothing()
    {
        // DISPLAY is restored after the check, so that later test functions can connect.
        const QByteArray display = qgetenv("DISPLAY");
        qunsetenv("DISPLAY");
        QCOMPARE(FrontApplication::system().identifier(), std::nullopt);
        qputenv("DISPLAY", display);
    }

    void initTestCase()
    {
        m_c = xcb_connect(nullptr, nullptr);
        // xcb_connect reports failure through the connection's error state, not through a null
        // result.
        QVERIFY(!xcb_connection_has_error(m_c));
    }

    void cleanupTestCase() { xcb_disconnect(m_c); }

    void identifiesActiveWindow_data()
    {
        // An empty value in a row means that property is never set on the window.
        QTest::addColumn<QByteArray>("gtkApplicationId");
        QTest::addColumn<QByteArray>("kdeDesktopFile");
        QTest::addColumn<QByteArray>("wmClass");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("WM_CLASS class name") << QByteArray() << QByteArray() << QByteArray("Chromium")
                                             << std::optional<QString>(QStringLiteral("Chromium"));
        // The GTK application id wins over both the KDE desktop file and WM_CLASS.
        QTest::newRow("GTK application id first")
            << QByteArray("org.gnome.TextEditor") << QByteArray("other") << QByteArray("Gnome-text-editor")
            << std::optional<QString>(QStringLiteral("org.gnome.TextEditor"));
        // ".desktop" is dropped: "org.kde.kate.desktop" becomes "org.kde.kate".
        QTest::newRow("KDE desktop file without suffix")
            << QByteArray() << QByteArray("org.kde.kate.desktop") << QByteArray("kate")
            << std::optional<QString>(QStringLiteral("org.kde.kate"));
        // With no property set, the identifier is empty (std::nullopt).
        QTest::newRow("nothing to identify") << QByteArray() << QByteArray() << QByteArray()
                                             << std::optional<QString>();
    }

    void identifiesActiveWindow()
    {
        QFETCH(QByteArray, gtkApplicationId);
        QFETCH(QByteArray, kdeDesktopFile);
        QFETCH(QByteArray, wmClass);
        QFETCH(std::optional<QString>, expected);
        // A marker window first, so the window under test becoming active is observable.
        ClientWindow marker(m_c);
        marker.setWmClass("marker", "Marker");
        // The class part of WM_CLASS is what is expected, "Marker", not the instance "marker".
        QVERIFY(activates(marker, QStringLiteral("Marker")));

        ClientWindow window(m_c);
        if (!gtkApplicationId.isEmpty())
            window.setProperty("_GTK_APPLICATION_ID", gtkApplicationId);
        if (!kdeDesktopFile.isEmpty())
            window.setProperty("_KDE_NET_WM_DESKTOP_FILE", kdeDesktopFile);
        if (!wmClass.isEmpty())
            window.setWmClass("instance", wmClass);
        QVERIFY(activates(window, expected));
    }
};

QTEST_GUILESS_MAIN(FrontApplicationTest)
#include "tst_FrontApplication.moc"
