#pragma once

#include "app/Updater.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>

// The application's updater, started at once, and the messages that answer a check. An automatic check
// speaks only when it finds a newer version, through the tray.
class UpdaterController : public QObject {
    Q_OBJECT
public:
    explicit UpdaterController(QObject *parent = nullptr);
    UpdaterController(Updater *updater, QObject *parent = nullptr);

    Updater *updater() const { return m_updater; }
    // The message answering the last check, while it is shown.
    QMessageBox *resultMessage() const { return m_message; }

Q_SIGNALS:
    // A note for the tray icon.
    void trayMessage(const QString &title, const QString &text);

private:
    void showMessage(QMessageBox::Icon icon, const QString &text, const QString &informative, const QUrl &page = {});
    void showResult(const Updater::Result &result);

    Updater *m_updater;
    QPointer<QMessageBox> m_message;
};
