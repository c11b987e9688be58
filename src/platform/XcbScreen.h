#pragma once

#include <QByteArray>

#include <xcb/xcb.h>

// Opens a connection of our own to an X server and finds the root window of its default screen.
class XcbScreen {
public:
    // displayName empty: the display named by DISPLAY. On failure returns false and sets connection
    // to a connection the caller still disconnects (or to null).
    static bool open(const QByteArray &displayName, xcb_connection_t *&connection, xcb_window_t &root);
};
