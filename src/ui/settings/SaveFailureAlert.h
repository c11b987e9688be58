#pragma once

#include <QString>

class QMessageBox;
class QWidget;

// The alert that tells a change on a settings page could not be saved: "The change could not be saved",
// then the reason shown literally, and "OK". Window-modal over parent's window, deleted when it closes.
namespace SaveFailureAlert {

inline const QString title = QStringLiteral("The change could not be saved");

QMessageBox *open(QWidget *parent, const QString &reason);

}
