/*
 * Connects to an X display, the default one when the name is empty, and finds the root window of
 * the screen xcb chose. On failure the connection may be left set, for the caller to close.
 */
#include "platform/XcbScreen.h"

bool XcbScreen::open(const QByteArray &displayName, xcb_connection_t *&connection, xcb_window_t &root)
{
    int screenNumber = 0;
    connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    if (!connection || xcb_connection_has_error(connection))
        return false;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // A screen number beyond the listed screens leaves rem at zero, which makes this fail.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return false;
    root = screens.data->root;
    return true;
}
