/*
 * Builds a warning box for a failed save, opens it without blocking and hands it back.
 */
#include "ui/settings/SaveFailureAlert.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace SaveFailureAlert {

QMessageBox *open(QWidget *parent, const QString &reason)
{
    auto *alert = new QMessageBox(QMessageBox::Warning, title, QString(), QMessageBox::NoButton, parent);
    // Plain text in both labels shows markup in reason literally; Qt's informative label is found
    // by its object name.
    alert->setTextFormat(Qt::PlainText);
    alert->setText(title);
    alert->setInformativeText(reason);
    if (auto *label = alert->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    QPushButton *ok = alert->addButton(QMessageBox::Ok);
    alert->setDefaultButton(ok);
    alert->setEscapeButton(ok);
    // The box deletes itself when closed, so the returned pointer is valid only until then.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
    return alert;
}

}
