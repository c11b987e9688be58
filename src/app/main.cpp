/*
 * Sets the application's identity names, then shows the main window and runs the event loop until
 * it exits.
 */
#include "app/MainWindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kivo"));
    QApplication::setApplicationName(QStringLiteral("Kivo"));
    QApplication::setDesktopFileName(QStringLiteral("llc.brask.Kivo"));

    MainWindow window;
    window.show();
    return QApplication::exec();
}
