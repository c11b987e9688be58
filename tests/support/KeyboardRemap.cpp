/*
 * Moves a keysym to another keycode under X11 by rewriting the server's keyboard mapping through
 * xcb. The constructor reads the whole mapping and finds the first keycode whose first symbol is
 * keysym, and a spare keycode whose symbols are all zero. It copies the old row to the spare and
 * blanks the old one. The destructor writes both saved rows back, and setKeysyms waits for the
 * server after each change.
 */
#include "support/KeyboardRemap.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

KeyboardRemap::KeyboardRemap(quint32 keysym)
{
    m_connection = xcb_connect(nullptr, nullptr);
    // Clearing the connection makes isValid false and makes the destructor skip every X call.
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    // The reply is allocated by xcb with malloc, so std::free releases it.
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_keyboard_mapping_reply(m_connection, xcb_get_keyboard_mapping(m_connection, first, count), nullptr),
        &std::free);
    if (!mapping)
        return;
    m_perKeycode = mapping->keysyms_per_keycode;
    const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    auto row = [&](int index) {
        return QList<quint32>(keysyms + index * m_perKeycode, keysyms + (index + 1) * m_perKeycode);
    };
    for (int i = 0; i < count; ++i) {
        const QList<quint32> symbols = row(i);
        if (!m_old && symbols.value(0) == keysym) {
            m_old = quint8(first + i);
            m_oldKeysyms = symbols;
        }
        // A free keycode from the top of the range, away from the keys in use.
        const int spare = count - 1 - i;
        // spare counts down from the last keycode while i counts up, so the first all-zero row
        // found is the highest; spare > 0 keeps the lowest keycode out of the choice.
        if (!m_spare && spare > 0 && std::all_of(keysyms + spare * m_perKeycode, keysyms + (spare + 1) * m_perKeycode,
                                                 [](xcb_keysym_t symbol) { return symbol == 0; })) {
            m_spare = quint8(first + spare);
            m_spareKeysyms = row(spare);
        }
    }
    // When the symbol is on no key, clearing m_spare makes isValid false, so the destructor
    // restores nothing.
    if (!m_old) {
        m_spare = 0;
        return;
    }
    if (!m_spare)
        return;
    // The spare gets the symbol before the old key is blanked, so the symbol is never missing from
    // the map between the two changes.
    setKeysyms(m_spare, m_oldKeysyms);
    setKeysyms(m_old, QList<quint32>(m_perKeycode, 0));
}

KeyboardRemap::~KeyboardRemap()
{
    if (!m_connection)
        return;
    if (isValid()) {
        setKeysyms(m_old, m_oldKeysyms);
        setKeysyms(m_spare, m_spareKeysyms);
    }
    xcb_disconnect(m_connection);
}

void KeyboardRemap::setKeysyms(quint8 keycode, const QList<quint32> &keysyms)
{
    xcb_change_keyboard_mapping(m_connection, 1, keycode, m_perKeycode, keysyms.constData());
    // Done once this returns: the server has sent every client its notice of the change.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}
