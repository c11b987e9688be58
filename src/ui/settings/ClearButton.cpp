/*
 * An IconButton showing a 12-point clear symbol at 70% opacity, named Clear for screen readers.
 */
#include "ui/settings/ClearButton.h"

ClearButton::ClearButton(QWidget *parent)
    : IconButton(QStringLiteral("xmark.circle.fill"), 12, parent)
{
    setSymbolOpacity(0.7);
    setAccessibleName(QStringLiteral("Clear"));
}
