#include "ui/settings/DeleteConfirmation.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace DeleteConfirmation {

QMessageBox *open(QWidget *parent, const QString &title, const QString &message, std::function<void()> onDelete)
{
    auto *alert = new QMessageBox(QMessageBox::Warning, title, QString(), QMessageBox::NoButton, parent);
    alert->setTextFormat(Qt::PlainText);
    alert->setText(title);
    alert->setInformativeText(message);
    if (auto *label = alert->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    QPushButton *cancel = alert->addButton(QMessageBox::Cancel);
    QPushButton *remove = alert->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(remove, &QPushButton::clicked, alert, std::move(onDelete));
    alert->open();
    return alert;
}

}
