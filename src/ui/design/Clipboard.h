#pragma once

#include <QString>

// Copying to the system clipboard. The clipboard is cleared first, so a copy replaces every format that
// another application left there, not only its text.
namespace Clipboard {

void copyText(const QString &text);

}
