/*
 * Fixed RGBA colours for the light and dark appearance, with faded scaling a colour's existing
 * alpha.
 */
#include "ui/message/MessageColors.h"

bool MessageColors::isDark(const QPalette &palette)
{
    // A window colour with lightness below 0.5 counts as dark.
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor MessageColors::primary(bool dark)
{
    return dark ? QColor(255, 255, 255, 217) : QColor(0, 0, 0, 217);
}

QColor MessageColors::secondary(bool dark)
{
    return dark ? QColor(235, 235, 245, 153) : QColor(60, 60, 67, 153);
}

QColor MessageColors::tertiary(bool dark)
{
    // Secondary's alpha of 153/255, which is 0.6, becomes 0.36.
    return faded(secondary(dark), 0.6);
}

QColor MessageColors::info(bool dark)
{
    return dark ? QColor(10, 132, 255) : QColor(0, 122, 255);
}

QColor MessageColors::cyan(bool dark)
{
    return dark ? QColor(100, 210, 255) : QColor(50, 173, 230);
}

QColor MessageColors::confirmation(bool dark)
{
    return dark ? QColor(48, 209, 88) : QColor(52, 199, 89);
}

QColor MessageColors::faded(QColor color, qreal opacity)
{
    // The opacity multiplies the existing alpha, so primary's 217 at 0.5 becomes about 108.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}
