#pragma once

#include <QString>

#include <optional>

// Whether Kivo's windows can be opened, found out before Qt starts: Qt's X11 platform, when it cannot
// connect, aborts (SIGABRT) after a message meant for packagers ("Reinstalling the application may fix
// this problem"). Only X11 is checked: a platform the user chose (-platform or QT_QPA_PLATFORM, such as
// offscreen or wayland) and a Wayland session without one chosen are left to Qt.
class DisplayCheck {
public:
    // platform and display: the values of Qt's -platform and -display options, empty when not given.
    // Nothing when Kivo can start; otherwise one line for the terminal that says why it cannot,
    // without its line end.
    static std::optional<QString> problem(const QString &platform, const QString &display);
};
