#pragma once

#include "app/state/Updater.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QUrl>

// The application's updater, started at once, and the messages that answer a check. The answer to a check
// the user asked for is a dialog; what automatic checks and downloads find is announced, and the shell
// decides how it reaches the user (the desktop's notifications, the tray, or showAnnouncement's dialog).
// Text from the feed is only ever shown as plain text.
class UpdaterController : public QObject {
    Q_OBJECT
public:
    // News from an automatic check or a download.
    struct Announcement {
        enum class Kind { UpdateAvailable, Downloaded, DownloadFailed };
        Kind kind = Kind::UpdateAvailable;
        // Fixed wording: never holds text from the feed.
        QString title;
        QString text;
        // The release page, when the feed names one.
        QUrl page;
    };

    explicit UpdaterController(QObject *parent = nullptr);
    UpdaterController(Updater *updater, QObject *parent = nullptr);

    Updater *updater() const { return m_updater; }
    // Test seam: resultMessage(), for tests that click and read it as a user would.
    // The message answering the last check (or showing the last announcement), while it is shown.
    QMessageBox *resultMessage() const { return m_message; }
    // Shows an announcement as a dialog of its own, brought to the front: the way to the user when the
    // desktop has no notification service and no tray.
    void showAnnouncement(const UpdaterController::Announcement &announcement);

Q_SIGNALS:
    void announced(const UpdaterController::Announcement &announcement);

private:
    void showMessage(QMessageBox::Icon icon, const QString &text, const QString &informative, const QUrl &page = {});
    void showResult(const Updater::Result &result);

    Updater *m_updater;
    QPointer<QMessageBox> m_message;
};

Q_DECLARE_METATYPE(UpdaterController::Announcement)
