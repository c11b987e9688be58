#pragma once

#include <QDateTime>
#include <QIcon>
#include <QString>

#include <optional>

class QPainter;
class QRectF;

// What the attachment tiles and their popovers show of where an attachment came from.
namespace AttachmentSource {

// The source application's icon: by bundle identifier when there is one (the name is then not tried),
// else by name. Nothing when neither leads to an icon.
std::optional<QIcon> icon(const std::optional<QString> &sourceApp, const std::optional<QString> &bundleIdentifier);

// The time of day of timestamp in the user's short time format (no date), or nothing without a time.
std::optional<QString> capturedAtText(const std::optional<QDateTime> &timestamp);

// Draws icon into rect, or, without one, the symbol at symbolSize in color.
void paintIcon(QPainter &painter, const QRectF &rect, const std::optional<QIcon> &icon, const QString &symbol,
               qreal symbolSize, const QColor &color);

}
