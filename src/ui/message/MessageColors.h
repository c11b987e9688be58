#pragma once

#include <QColor>
#include <QPalette>

// The colours that message rendering draws with, for the light or dark appearance.
// Label colours follow the desktop's label conventions; accents are the system palette's.
class MessageColors {
public:
    MessageColors() = delete;

    // Dark when the palette's window colour is dark.
    static bool isDark(const QPalette &palette);

    static QColor primary(bool dark);
    static QColor secondary(bool dark);
    static QColor tertiary(bool dark);
    static QColor info(bool dark);
    static QColor cyan(bool dark);
    static QColor confirmation(bool dark);

    // The colour at that opacity, on top of its own.
    static QColor faded(QColor color, qreal opacity);
};
