#include "platform/DisplayCheck.h"

#include <QStringList>

#include <xcb/xcb.h>

namespace {

// Whether Qt will start on X11 and nothing else: the platform named (the first value of a list that Qt
// tries in turn, each maybe with options after a colon) is xcb, or none is named and the session is no
// Wayland session, where Qt's default platform is X11.
bool demandsX11(const QString &platform)
{
    const QString chosen = platform.isEmpty() ? qEnvironmentVariable("QT_QPA_PLATFORM") : platform;
    if (chosen.isEmpty()) {
        return qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
            && qEnvironmentVariable("XDG_SESSION_TYPE") != QLatin1String("wayland");
    }
    for (const QString &entry : chosen.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (entry.section(QLatin1Char(':'), 0, 0).trimmed() != QLatin1String("xcb"))
            return false;
    }
    return true;
}

QString reason(int error)
{
    switch (error) {
    case XCB_CONN_CLOSED_PARSE_ERR:
        return QStringLiteral("it is not a display name");
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return QStringLiteral("it has no such screen");
    default:
        return QStringLiteral("no X server there accepted the connection");
    }
}

}

std::optional<QString> DisplayCheck::problem(const QString &platform, const QString &display)
{
    if (!demandsX11(platform))
        return std::nullopt;
    const QString name = display.isEmpty() ? qEnvironmentVariable("DISPLAY") : display;
    const QString source = display.isEmpty() ? QStringLiteral("DISPLAY") : QStringLiteral("-display");
    if (name.isEmpty())
        return QStringLiteral("Kivo needs an X11 display: DISPLAY is not set.");
    // A connection of its own, closed again at once: Qt makes its own.
    int screen = 0;
    xcb_connection_t *connection = xcb_connect(name.toLocal8Bit().constData(), &screen);
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    if (!error)
        return std::nullopt;
    return QStringLiteral("Kivo needs an X11 display: \"%1\" (%2) could not be opened: %3.")
        .arg(name, source, reason(error));
}
