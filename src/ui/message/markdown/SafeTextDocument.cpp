/*
 * Returns an empty QVariant for every resource the document requests.
 */
#include "ui/message/markdown/SafeTextDocument.h"

#include <QVariant>

QVariant SafeTextDocument::loadResource(int, const QUrl &)
{
    return {};
}
