#pragma once

#include <QList>
#include <QtGlobal>

struct xcb_connection_t;

// Under X11, moves a key symbol to a keycode no key uses, as a change of keyboard layout would, and
// puts the keyboard back as it was when the object goes.
class KeyboardRemap {
public:
    explicit KeyboardRemap(quint32 keysym);
    ~KeyboardRemap();
    KeyboardRemap(const KeyboardRemap &) = delete;
    KeyboardRemap &operator=(const KeyboardRemap &) = delete;

    // False when there is no display, the symbol is on no key, or no keycode is free.
    bool isValid() const { return m_connection && m_spare != 0; }
    quint8 oldKeycode() const { return m_old; }
    quint8 newKeycode() const { return m_spare; }

private:
    void setKeysyms(quint8 keycode, const QList<quint32> &keysyms);

    xcb_connection_t *m_connection = nullptr;
    quint8 m_perKeycode = 0;
    quint8 m_old = 0;
    quint8 m_spare = 0;
    QList<quint32> m_oldKeysyms;
    QList<quint32> m_spareKeysyms;
};
