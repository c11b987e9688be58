#pragma once

#include <QRect>
#include <QStringList>
#include <QWindow>

#include <memory>
#include <optional>
#include <utility>

// Window-manager hints of the Extended Window Manager Hints over the application's X connection.
// Every call does nothing (or reads nothing) when the application does not run on X11.
class X11Ewmh {
public:
    enum class State { Above, SkipTaskbar, SkipPager };
    // The desktop number that stands for "every desktop".
    static constexpr quint32 allDesktops = 0xFFFFFFFF;

    // Nothing when the application does not run on X11.
    static X11Ewmh *instance();
    // Asks the X server for the hints' atoms without waiting for the answer, which the first instance()
    // then reads; call it well before the hints are first needed.
    static void prepare();

    ~X11Ewmh();
    X11Ewmh(const X11Ewmh &) = delete;
    X11Ewmh &operator=(const X11Ewmh &) = delete;

    // Adds (true) or removes (false) each window state and, when given, puts the window on every desktop
    // or back on the current one: requests to the window manager while it manages the window, the
    // properties themselves while the window is withdrawn. What has to be read first is asked for in one
    // round trip to the X server.
    void applyStates(WId window, const QList<std::pair<State, bool>> &states, std::optional<bool> onAllDesktops);
    // Asks the window manager to raise, de-iconify and focus the window.
    void activate(WId window);

    // True while the window manager shows or iconifies the window (not withdrawn).
    bool isManaged(WId window) const;
    // The window the window manager has made active (_NET_ACTIVE_WINDOW); nothing when it does not say.
    std::optional<WId> activeWindow() const;
    // Test seam: the window states the window manager set, for tests of the windows.
    QStringList stateNames(WId window) const;
    std::optional<quint32> desktop(WId window) const;
    // The current desktop's work area: the screen less panels and docks.
    std::optional<QRect> workArea() const;
    // Removes the title of the window's hidden group-leader window, so that the only window
    // carrying the application's title is the one the user sees.
    void clearClientLeaderTitle(WId window);

private:
    struct Connection;
    explicit X11Ewmh(std::unique_ptr<Connection> connection);

    std::unique_ptr<Connection> d;
};
