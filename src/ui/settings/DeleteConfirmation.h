#pragma once

#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

// The alert that confirms a deletion on a settings page: the title, then the message shown literally,
// "Cancel" (the default and Escape button) and "Delete". Window-modal over parent's window, deleted
// when it closes.
namespace DeleteConfirmation {

QMessageBox *open(QWidget *parent, const QString &title, const QString &message, std::function<void()> onDelete);

}
