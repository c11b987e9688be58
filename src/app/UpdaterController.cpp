/*
 * Turns an Updater's outcomes into what the user sees. Checks the user asked for become message
 * boxes; automatic ones become tray notes. A finished download becomes a tray note and a failed
 * one a warning box. The controller adopts the updater as its child and starts it only after all
 * connections are made. At most one result message is open, tracked by the guarded m_message.
 */
#include "app/UpdaterController.h"

#include "app/UpdateSignature.h"
#include "engine/UserDefaults.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>

// Builds the updater from the build's feed URL, its version string, the configured public key and
// the standard user defaults.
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
    // Reparenting ties the updater's lifetime to the controller, whatever parent it came with.
    m_updater->setParent(this);
    connect(m_updater, &Updater::checkFinished, this, &UpdaterController::showResult);
    connect(m_updater, &Updater::downloadFinished, this, [this](const Appcast::Item &update, const QString &path) {
        Q_EMIT trayMessage(QStringLiteral("Kivo %1 downloaded").arg(update.displayVersion),
                           QStringLiteral("Saved as %1. Kivo does not install it; open it when you are ready.").arg(path));
    });
    connect(m_updater, &Updater::downloadFailed, this, [this](const QString &message) {
        showMessage(QMessageBox::Warning, QStringLiteral("Kivo could not download the update."), message);
    });
    m_updater->start();
}

void UpdaterController::showResult(const Updater::Result &result)
{
    // An automatic check speaks only when an update is available. Its up-to-date and failed
    // results are dropped silently.
    if (!result.userInitiated) {
        if (result.kind == Updater::Result::Kind::UpdateAvailable)
            Q_EMIT trayMessage(QStringLiteral("Kivo %1 is available").arg(result.update->displayVersion),
                               QStringLiteral("You have version %1.").arg(m_updater->currentVersion().toString()));
        return;
    }
    switch (result.kind) {
    case Updater::Result::Kind::UpToDate:
        showMessage(QMessageBox::Information, QStringLiteral("Kivo is up to date."),
                    QStringLiteral("Version %1 is the newest version.").arg(m_updater->currentVersion().toString()));
        break;
    case Updater::Result::Kind::UpdateAvailable:
        // The release-page button is added only when the item's link is a valid URL.
        showMessage(QMessageBox::Information, QStringLiteral("Kivo %1 is available.").arg(result.update->displayVersion),
                    QStringLiteral("You have version %1.").arg(m_updater->currentVersion().toString()),
                    result.update->link);
        break;
    case Updater::Result::Kind::Failed:
        showMessage(QMessageBox::Warning, QStringLiteral("Kivo could not check for updates."), result.error);
        break;
    }
}

void UpdaterController::showMessage(QMessageBox::Icon icon, const QString &text, const QString &informative,
                                    const QUrl &page)
{
    // Deleting the previous box keeps one message open. When the user already closed it,
    // WA_DeleteOnClose freed it, the QPointer reads null and the delete does nothing.
    delete m_message;
    // Made without a parent, so the box is its own top-level window and is freed when closed.
    auto *box = new QMessageBox();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Software Update"));
    box->setIcon(icon);
    box->setText(text);
    box->setInformativeText(informative);
    if (page.isValid()) {
        QPushButton *open = box->addButton(QStringLiteral("Open Release Page"), QMessageBox::AcceptRole);
        // The box is the connection's context, so the lambda dies with it. AcceptRole makes the
        // click also close the box.
        connect(open, &QPushButton::clicked, box, [page] { QDesktopServices::openUrl(page); });
    }
    box->addButton(QMessageBox::Close);
    m_message = box;
    box->show();
}
