/*
 * A single application-owned object that filters the application's events to turn palette changes
 * into one signal, and that judges light or dark from the palette's window colour.
 */
#include "ui/design/Appearance.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>

Appearance &Appearance::shared()
{
    // Owned by the application; made again for a later application object.
    static QPointer<Appearance> instance;
    if (!instance)
        instance = new Appearance();
    return *instance;
}

Appearance::Appearance()
    : QObject(qGuiApp)
{
    qGuiApp->installEventFilter(this);
}

bool Appearance::isDark(const QPalette &palette)
{
    // A window colour of lightness 127 counts as dark; one of 128 counts as light.
    return palette.color(QPalette::Window).lightness() < 128;
}

bool Appearance::isDark() const
{
    return isDark(QGuiApplication::palette());
}

bool Appearance::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange)
        Q_EMIT changed();
    // Returning false lets the palette change still reach everything else.
    return false;
}
