#pragma once

// Whether a compositing manager runs, so that translucent windows blend with what lies behind them.
namespace Compositor {

// X11: a client owns the selection _NET_WM_CM_S<n> of the default screen n. Wayland always composites;
// offscreen and other platforms never do. Asks the X server once per pass of the event loop (the calls of
// one pass share the answer); GUI thread only.
bool isRunning();

}
