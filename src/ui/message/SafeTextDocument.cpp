/*
 * Answers every resource request with an empty value, so nothing loads.
 */
#include "ui/message/SafeTextDocument.h"

#include <QVariant>

QVariant SafeTextDocument::loadResource(int, const QUrl &)
{
    return {};
}
