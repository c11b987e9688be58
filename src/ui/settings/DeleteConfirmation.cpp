#include "ui/settings/DeleteConfirmation.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace DeleteConfirmation {

QMessageBox *open(QWidget *parent, const QString &title, const QString &message, std::function<void()> onDelete)
{
    auto *alert = new QMessageBox(QMessageBox::Warning, title, QString(), QMessageBox::NoButton, parent);
    alert->setTextFormat(Qt::PlainText);
    alert->setText(title);
    alert->setInformativeText(message);
    if (auto *label = alert->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
        // The alert takes the width its texts need at their narrowest: without a width of its own the
        // message would wrap after every word under a short title. Lines of about 40 characters.
        const QFontMetrics metrics(label->font());
        label->setMinimumWidth(std::min(metrics.horizontalAdvance(message) + 1, 40 * metrics.averageCharWidth()));
    }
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
