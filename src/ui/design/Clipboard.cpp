/*
 * Copies text to the system clipboard, clearing the clipboard before setting the text.
 */
#include "ui/design/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace Clipboard {

void copyText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

}
