#pragma once

#include "app/state/WindowPositioningService.h"

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class KeyGrabber;
class UserDefaults;

// What a global hot key does when it is released (KeyboardShortcutsManager carries it out).
enum class HotKeyAction {
    ToggleApp,           // shows or hides the main window
    CaptureSelectedText, // captures the text selected in the front application
    CaptureWindow,       // posts "CaptureWindow"
    CaptureInteractive,  // posts "CaptureInteractive"
    CaptureFullScreen,   // posts "CaptureFullScreen"
    SnapWindow,          // snaps the main window to the hot key's edge
};

// One global hot key as the application knows it: the name its handlers and the settings use (its
// shortcut is stored under HotKeyRegistry::settingsKey(name)), the label of its settings row, the
// default stored on first use, the shortcut the start-up fills in when none is stored, and what it does.
struct HotKeyName {
    QString name;
    QString label;
    // Stored when the name is first used and the settings hold no entry for it at all.
    std::optional<QKeySequence> declaredDefault;
    // Set at start-up when the name has no shortcut (never stored, or cleared by the user).
    QKeySequence startupShortcut;
    HotKeyAction action = HotKeyAction::ToggleApp;
    // Where SnapWindow moves the main window.
    WindowPositioningService::WindowPosition edge = WindowPositioningService::WindowPosition::Left;

    // Belongs to the window-positioning group of the settings (the four snap keys).
    bool isWindowPositioning() const { return action == HotKeyAction::SnapWindow; }
};

// The global keyboard-shortcut registry: keeps one shortcut per hot-key name in the settings
// (portable key-sequence text), grabs it on the desktop and runs the name's key-up handlers when
// it is released. A shortcut is a single key combination; an empty sequence means none.
class HotKeyRegistry : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool suspended READ isSuspended NOTIFY suspendedChanged)
public:
    // Why a name's shortcut does or does not work right now.
    enum class Availability {
        Active,        // grabbed; releasing it runs the handlers
        NoShortcut,    // the name has no shortcut
        Refused,       // another program holds the combination (the X server refused the grab)
        Unsupported,   // the keyboard has no key for it, or it is not a single key combination
        Suspended,     // all grabs are paused while a shortcut is being recorded
        NoX11,         // no X11 display (e.g. a pure Wayland session): global hot keys cannot work
    };
    Q_ENUM(Availability)

    // The nine hot keys in the order of the settings rows.
    static const QList<HotKeyName> &names();
    static std::optional<HotKeyName> name(const QString &name);
    // The settings key that stores a name's shortcut.
    static QString settingsKey(const QString &name);

    // The registry over the desktop's X11 display (or without grabs when there is none). Held, it
    // starts suspended, as after one suspend(), and connects to the display only when resumed: the
    // application's start grabs nothing until its window is up, then resumes it.
    explicit HotKeyRegistry(UserDefaults &defaults, QObject *parent = nullptr, bool held = false);
    // The registry over the given grabber; null means no X11.
    HotKeyRegistry(UserDefaults &defaults, std::unique_ptr<KeyGrabber> grabber, QObject *parent = nullptr,
                   bool held = false);
    ~HotKeyRegistry() override;

    // The stored shortcut; nothing when none was ever stored or the user cleared it.
    std::optional<QKeySequence> shortcut(const QString &name) const;
    // Stores the shortcut and grabs it at once (replacing the name's previous grab). An empty
    // sequence clears the shortcut.
    void setShortcut(const QString &name, const QKeySequence &shortcut);
    // Stores "no shortcut" and releases the grab; it stays cleared until the next launch.
    void clearShortcut(const QString &name);

    // Whether a key may be a global shortcut without Ctrl, Alt or Super: F1–F35 and the media keys.
    static bool standsAlone(Qt::Key key);
    // The other name whose shortcut is the combination; nothing when no other uses it.
    std::optional<HotKeyName> nameUsing(QKeyCombination combination, const QString &except) const;
    // Why the combination cannot become the name's shortcut, for the user; empty when it can. It needs
    // Ctrl, Alt or Super (unless its key stands alone): a plain key would be taken from every
    // application on the desktop. And it must not be another name's: both would act at one press.
    QString refusalText(const QString &name, QKeyCombination combination) const;

    Availability availability(const QString &name) const;
    // A sentence for the user saying why the shortcut does not work; empty while it is active.
    QString availabilityText(const QString &name) const;
    // False without an X11 display: no shortcut can be grabbed.
    bool isGlobalAvailable() const;

    // Runs handler on the main thread each time the name's shortcut is released (auto-repeat
    // ignored). The handler is dropped when context is destroyed.
    void addKeyUpHandler(const QString &name, QObject *context, std::function<void()> handler);

    // Pauses every grab (e.g. while a recorder records, so the combination reaches it); resume()
    // grabs them again. Calls nest: grabs return after as many resume() as suspend().
    void suspend();
    void resume();
    bool isSuspended() const;

Q_SIGNALS:
    // A name's stored shortcut changed (set, cleared, or filled in).
    void shortcutChanged(const QString &name);
    // A name's availability changed.
    void availabilityChanged(const QString &name);
    void suspendedChanged();

private:
    struct Entry;
    void setGrabber(std::unique_ptr<KeyGrabber> grabber);
    void grabAll();
    void ensureDeclaredDefault(const QString &name) const;
    void regrab(const QString &name);
    void setAvailability(const QString &name, Availability availability);
    void onReleased(int id);

    UserDefaults &m_defaults;
    std::unique_ptr<KeyGrabber> m_grabber;
    QHash<QString, Availability> m_availability;
    std::vector<std::unique_ptr<Entry>> m_handlers;
    int m_suspendCount = 0;
    // Held at the start: the display is connected to on the first resume().
    bool m_connectOnResume = false;
};
