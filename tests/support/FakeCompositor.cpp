/*
 * Makes X11 clients see a compositing manager by having a native window of this process, created
 * but never shown, own the _NET_WM_CM_S0 selection; the claim lasts as long as that window.
 */
#include "support/FakeCompositor.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

FakeCompositor::FakeCompositor()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t *connection = x11->connection();
    const char name[] = "_NET_WM_CM_S0";
    // The zero only-if-exists flag creates the atom when it is absent, and sizeof minus one leaves
    // out the terminating NUL; xcb allocates the reply with malloc, hence the free() below.
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof(name) - 1, name), nullptr);
    if (!atom)
        return;
    m_owner = std::make_unique<QWindow>();
    m_owner->create();
    xcb_set_selection_owner(connection, static_cast<xcb_window_t>(m_owner->winId()), atom->atom, XCB_CURRENT_TIME);
    xcb_flush(connection);
    std::free(atom);
    m_active = true;
}

// Destroying the owning window releases the selection.
FakeCompositor::~FakeCompositor() = default;
