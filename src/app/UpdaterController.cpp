#include "app/UpdaterController.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>

UpdaterController::UpdaterController(QObject *parent)
    : UpdaterController(new Updater(Updater::configuredFeedUrl(), QVersionNumber::fromString(QStringLiteral(KIVO_VERSION))),
                        parent)
{
}

UpdaterController::UpdaterController(Updater *updater, QObject *parent)
    : QObject(parent)
    , m_updater(updater)
{
    m_updater->setParent(this);
    connect(m_updater, &Updater::checkFinished, this, &UpdaterController::showResult);
    m_updater->start();
}

void UpdaterController::showResult(const Updater::Result &result)
{
    delete m_message;
    auto *box = new QMessageBox();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Software Update"));
    switch (result.kind) {
    case Updater::Result::Kind::UpToDate:
        box->setIcon(QMessageBox::Information);
        box->setText(QStringLiteral("Kivo is up to date."));
        box->setInformativeText(QStringLiteral("Version %1 is the newest version.").arg(m_updater->currentVersion().toString()));
        break;
    case Updater::Result::Kind::UpdateAvailable: {
        box->setIcon(QMessageBox::Information);
        box->setText(QStringLiteral("Kivo %1 is available.").arg(result.update->displayVersion));
        box->setInformativeText(QStringLiteral("You have version %1.").arg(m_updater->currentVersion().toString()));
        const QUrl page = result.update->link;
        if (page.isValid()) {
            QPushButton *open = box->addButton(QStringLiteral("Open Release Page"), QMessageBox::AcceptRole);
            connect(open, &QPushButton::clicked, box, [page] { QDesktopServices::openUrl(page); });
        }
        break;
    }
    case Updater::Result::Kind::Failed:
        box->setIcon(QMessageBox::Warning);
        box->setText(QStringLiteral("Kivo could not check for updates."));
        box->setInformativeText(result.error);
        break;
    }
    box->addButton(QMessageBox::Close);
    m_message = box;
    box->show();
}
