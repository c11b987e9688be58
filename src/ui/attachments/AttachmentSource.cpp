/*
 * Turns an attachment's source details into an application icon, a time-of-day caption and a drawn
 * icon or fallback symbol, for use by both the tiles and their popovers.
 */
#include "ui/attachments/AttachmentSource.h"

#include "platform/AppIcons.h"
#include "ui/design/SystemImage.h"

#include <QLocale>
#include <QPainter>

namespace AttachmentSource {

std::optional<QIcon> icon(const std::optional<QString> &sourceApp, const std::optional<QString> &bundleIdentifier)
{
    // When a bundle identifier is present, its lookup result is returned as it is, even if empty,
    // and the app name is not consulted.
    if (bundleIdentifier)
        return AppIcons::iconForBundleIdentifier(*bundleIdentifier);
    if (sourceApp)
        return AppIcons::iconForAppNamed(*sourceApp);
    return std::nullopt;
}

std::optional<QString> capturedAtText(const std::optional<QDateTime> &timestamp)
{
    // An invalid date-time is treated like a missing one, so no caption is shown.
    if (!timestamp || !timestamp->isValid())
        return std::nullopt;
    return QLocale::system().toString(timestamp->toLocalTime().time(), QLocale::ShortFormat);
}

void paintIcon(QPainter &painter, const QRectF &rect, const std::optional<QIcon> &icon, const QString &symbol,
               qreal symbolSize, const QColor &color)
{
    // The icon is painted into the rect rounded to whole pixels, while the symbol keeps the
    // fractional rect.
    if (icon)
        icon->paint(&painter, rect.toAlignedRect());
    else
        SystemImage::paint(painter, rect, symbol, symbolSize, color);
}

}
