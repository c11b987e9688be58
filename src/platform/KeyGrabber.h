#pragma once

#include <QKeyCombination>
#include <QObject>

#include <memory>

// System-wide key grabs: a key combination that reaches us whichever window is in front.
// Each grab has an id chosen by the caller; a grab of an id replaces its previous one.
class KeyGrabber : public QObject {
    Q_OBJECT
public:
    enum class Result {
        Grabbed,
        Refused,     // another client holds the combination
        Unsupported, // no key of the keyboard produces it
    };

    using QObject::QObject;

    virtual Result grab(int id, QKeyCombination key) = 0;
    virtual void ungrab(int id) = 0;

    // The grabber over the X11 display named by DISPLAY; null when there is none.
    static std::unique_ptr<KeyGrabber> createForDisplay();

Q_SIGNALS:
    // The grabbed combination was released after a press (once per press, auto-repeat ignored).
    void released(int id);
};
