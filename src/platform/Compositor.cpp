#include "platform/Compositor.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>

namespace {

int defaultScreenNumber()
{
    int screen = 0;
    char *host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0)
        return 0;
    std::free(host);
    return screen;
}

xcb_atom_t internAtom(xcb_connection_t *connection, const QByteArray &name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

bool selectionHasOwner(xcb_connection_t *connection, xcb_atom_t selection)
{
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    std::free(owner);
    return owned;
}

bool x11CompositorRuns()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return false;
    // The application keeps one X connection, so the atom is interned once.
    static const xcb_atom_t selection =
        internAtom(x11->connection(), "_NET_WM_CM_S" + QByteArray::number(defaultScreenNumber()));
    return selection != XCB_NONE && selectionHasOwner(x11->connection(), selection);
}

}

namespace Compositor {

bool isRunning()
{
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb"))
        return platform.startsWith(QLatin1String("wayland"));
    // Each translucent view asks as it is made, several in the pass that builds a window: one round trip
    // to the X server answers them all, and the next pass asks again.
    static std::optional<bool> answer;
    if (!answer) {
        answer = x11CompositorRuns();
        QTimer::singleShot(0, qGuiApp, [] { answer.reset(); });
    }
    return *answer;
}

}
