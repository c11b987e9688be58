#pragma once

#include "platform/KeyGrabber.h"

#include <QHash>
#include <QList>

#include <memory>
#include <optional>

class QSocketNotifier;

// Key grabs on the X11 root window over a connection of its own, one grab per NumLock/CapsLock
// combination, so that a hot key works whatever lock keys are on.
class QTimer;

class X11KeyGrabber : public KeyGrabber {
    Q_OBJECT
public:
    // Null when the display cannot be opened.
    static std::unique_ptr<X11KeyGrabber> connect(const QByteArray &displayName = {});
    ~X11KeyGrabber() override;

    Result grab(int id, QKeyCombination key) override;
    void ungrab(int id) override;

    // The X keysym for a Qt key; 0 when there is none.
    static quint32 keysymForKey(Qt::Key key);

private:
    struct Connection;
    struct Grab {
        QList<quint8> keycodes;
        quint16 modifiers = 0;
        // The NumLock modifier when it was grabbed: its combinations are the ones released.
        quint16 numLockMask = 0;
        QKeyCombination key;
    };

    explicit X11KeyGrabber(std::unique_ptr<Connection> connection);
    void readEvents();
    void drainQueuedEventsLater();
    QList<quint8> keycodesFor(quint32 keysym) const;
    bool sameCombinationInUse(int exceptId, quint8 keycode, quint16 modifiers) const;
    void releaseX11Grab(int id);
    void refreshKeyboardMapping();

    // A release read last in a batch: an auto-repeat's press may still be on its way.
    struct HeldRelease {
        quint8 keycode = 0;
        quint32 time = 0;
    };
    void releaseKey(quint8 keycode, QList<int> &releasedIds);

    std::unique_ptr<Connection> d;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_releaseWait = nullptr;
    std::optional<HeldRelease> m_heldRelease;
    QHash<int, Grab> m_grabs;
    // Keycodes pressed under a grab, with the ids whose combination they started.
    QHash<quint8, QList<int>> m_pressed;
    bool m_drainPending = false;
};
