/*
 * Turns the updater's outcomes into dialogs and announcements. The controller takes ownership of
 * the updater, connects its three signals and only then starts it. Results of checks the user
 * asked for become a message box, while automatic results and download outcomes are emitted as
 * announced, and the listener decides how they reach the user. At most one message box is tracked
 * at a time, because showMessage deletes the previous one before building the next.
 */
#include "app/state/UpdaterController.h"

#include "app/state/UpdateSignature.h"
#include "engine/UserDefaults.h"
#include "platform/LinkOpener.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

UpdaterController::UpdaterController(QObject *parent)
    : UpdaterController(new Updater(Updater::configuredFeedUrl(), QVersionNumber::fromString(QStringLiteral(KIVO_VERSION)),
                                    UpdateSignature::configuredPublicKey(), UserDefaults::standard()),
                        parent)
{
}

UpdaterController::UpdaterController(Updater *updater, QObject *parent)
    : QObject(parent)
    , m_updater(updater)
{
    // Reparenting makes the updater's lifetime follow the controller's, whoever created it.
    m_updater->setParent(this);
    connect(m_updater, &Updater::checkFinished, this, &UpdaterController::showResult);
    connect(m_updater, &Updater::downloadFinished, this, [this](const Appcast::Item &update, const QString &path) {
        Q_EMIT announced({Announcement::Kind::Downloaded, QStringLiteral("Kivo update downloaded"),
                          QStringLiteral("Kivo %1 was saved as %2. Kivo does not install it; open it when you are ready.")
                              .arg(update.displayVersion, path),
                          update.link});
    });
    connect(m_updater, &Updater::downloadFailed, this, [this](const QString &message) {
        Q_EMIT announced(
            {Announcement::Kind::DownloadFailed, QStringLiteral("Kivo could not download the update"), message, {}});
    });
    // Started after the connections, so the outcome of a check that start begins is delivered to
    // the slots above.
    m_updater->start();
}

void UpdaterController::showResult(const Updater::Result &result)
{
    // Automatic checks stay silent unless a newer version was found: up-to-date and failed results
    // announce nothing.
    if (!result.userInitiated) {
        if (result.kind == Updater::Result::Kind::UpdateAvailable)
            Q_EMIT announced({Announcement::Kind::UpdateAvailable, QStringLiteral("A new version of Kivo is available"),
                              QStringLiteral("Kivo %1 is available. You have version %2.")
                                  .arg(result.update->displayVersion, m_updater->currentVersion().toString()),
                              result.update->link});
        return;
    }
    switch (result.kind) {
    case Updater::Result::Kind::UpToDate:
        showMessage(QMessageBox::Information, QStringLiteral("Kivo is up to date."),
                    QStringLiteral("Version %1 is the newest version.").arg(m_updater->currentVersion().toString()));
        break;
    case Updater::Result::Kind::UpdateAvailable:
        showMessage(QMessageBox::Information, QStringLiteral("Kivo %1 is available.").arg(result.update->displayVersion),
                    QStringLiteral("You have version %1.").arg(m_updater->currentVersion().toString()),
                    result.update->link);
        break;
    case Updater::Result::Kind::Failed:
        showMessage(QMessageBox::Warning, QStringLiteral("Kivo could not check for updates."), result.error);
        break;
    }
}

void UpdaterController::showAnnouncement(const Announcement &announcement)
{
    const bool failure = announcement.kind == Announcement::Kind::DownloadFailed;
    showMessage(failure ? QMessageBox::Warning : QMessageBox::Information, announcement.title, announcement.text,
                announcement.page);
    // m_message is the box showMessage has just created and shown, so it can be raised and
    // activated at once.
    m_message->raise();
    m_message->activateWindow();
}

void UpdaterController::showMessage(QMessageBox::Icon icon, const QString &text, const QString &informative,
                                    const QUrl &page)
{
    // If the previous box was already closed, WA_DeleteOnClose has deleted it and the QPointer is
    // null, so this deletes nothing.
    delete m_message;
    auto *box = new QMessageBox();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Software Update"));
    box->setIcon(icon);
    // The texts carry the feed's version and the saved file's name: plain text, never rich text or links
    // (the informative text's label would otherwise open links by itself).
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setInformativeText(informative);
    // The labels QMessageBox made for the main and informative texts are forced to plain text too,
    // and none of them opens links.
    for (QLabel *label : box->findChildren<QLabel *>()) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
    // A page LinkOpener rejects gets no button, leaving only Close.
    if (LinkOpener::isAllowed(page)) {
        QPushButton *open = box->addButton(QStringLiteral("Open Release Page"), QMessageBox::AcceptRole);
        // Tied to the box, so the connection goes when the box is deleted; page is captured by
        // value.
        connect(open, &QPushButton::clicked, box, [page] { LinkOpener::open(page); });
    }
    box->addButton(QMessageBox::Close);
    m_message = box;
    box->show();
}
