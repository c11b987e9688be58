#pragma once

#include <QString>

#include <optional>

// The application whose window is active on the desktop.
class FrontApplication {
public:
    virtual ~FrontApplication() = default;

    // The desktop id of the active window's application (without ".desktop"), else its WM_CLASS class;
    // nothing without an X display or an active window.
    virtual std::optional<QString> identifier() = 0;

    // The lookup on the X display named by DISPLAY (_NET_ACTIVE_WINDOW).
    static FrontApplication &system();
};
