/*
 * Builds the image preview popover as a single column: an optional source header with a divider,
 * lines for the dimensions and the estimated file size, and the enlarged image framed by padding
 * and made draggable. The accessible description is gathered from the finished labels, so every
 * label must exist before that step. The static helpers format the dimensions and byte counts and
 * compute the displayed image size, which keeps both sides within maxImageSide.
 */
#include "ui/attachments/ImagePreviewPopover.h"

#include "engine/ImageHelpers.h"
#include "ui/attachments/AttachmentSource.h"
#include "ui/attachments/DraggableImageModifier.h"
#include "ui/design/DesignSystem.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {
constexpr int imagePadding = 16;
constexpr int popoverPadding = 16;

// The enlarged image, fitted into its frame.
class PopoverImage : public QWidget {
public:
    PopoverImage(const QImage &image, QWidget *parent)
        : QWidget(parent)
        , m_image(image)
    {
        // Sized once from the image, so the popover's layout works with the image's final size.
        setFixedSize(ImagePreviewPopover::displaySize(image));
        setAccessibleName(QStringLiteral("Image"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_image.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The image is stretched to the widget rect, which displaySize has already given the
        // image's proportions.
        painter.drawImage(QRectF(rect()), m_image);
    }

private:
    QImage m_image;
};
}

ImagePreviewPopover::ImagePreviewPopover(QWidget *anchor, const QImage &image,
                                         const std::optional<QString> &sourceApp,
                                         const std::optional<QString> &bundleIdentifier,
                                         const std::optional<QDateTime> &timestamp)
    : AttachmentPopover(anchor)
{
    setMinimumSize(300, 200);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(popoverPadding, popoverPadding, popoverPadding, popoverPadding);
    column->setSpacing(DesignSystem::value(DesignSystem::Spacing::medium));
    // Without a source name there is neither a header nor a divider above the details.
    if (sourceApp) {
        column->addWidget(makeHeader(AttachmentSource::icon(sourceApp, bundleIdentifier), QStringLiteral("photo"),
                                     QStringLiteral("Image from ") + *sourceApp,
                                     AttachmentSource::capturedAtText(timestamp)));
        column->addWidget(makeDivider(this));
    }
    auto *details = new QVBoxLayout;
    details->setSpacing(DesignSystem::value(DesignSystem::Spacing::small));
    QLabel *dimensions = makeLabel(QStringLiteral("Dimensions: ") + dimensionsText(image),
                                   DesignSystem::systemFont(10), DesignSystem::Colors::secondary.resolve(), this);
    dimensions->setObjectName(QStringLiteral("dimensionsLabel"));
    details->addWidget(dimensions);
    // The size shown is the JPEG byte count at the attachment compression factor, not the size of
    // any stored file.
    const qint64 bytes = ImageHelpers::jpegByteCount(image, ImageHelpers::attachmentCompressionFactor);
    QLabel *fileSize = makeLabel(QStringLiteral("File size: ") + fileSizeText(bytes),
                                 DesignSystem::systemFont(10, QFont::Medium), DesignSystem::Colors::primary.resolve(),
                                 this);
    fileSize->setObjectName(QStringLiteral("fileSizeLabel"));
    details->addWidget(fileSize);
    details->addWidget(makeDivider(this));
    column->addLayout(details);
    m_imageView = new PopoverImage(image, this);
    m_imageView->setObjectName(QStringLiteral("imageView"));
    DraggableImageModifier::install(m_imageView, image);
    auto *framed = new QHBoxLayout;
    framed->setContentsMargins(imagePadding, imagePadding, imagePadding, imagePadding);
    framed->addWidget(m_imageView, 0, Qt::AlignCenter);
    column->addLayout(framed, 1);
    // Nothing in it takes the keyboard: the popover itself does, and readers hear its name and what its lines
    // below the title say.
    QStringList lines;
    // Every label except one named titleLabel contributes its text, in the order findChildren
    // returns them.
    for (const QLabel *label : findChildren<QLabel *>()) {
        if (label->objectName() != QLatin1String("titleLabel"))
            lines.append(label->text());
    }
    setAccessibleDescription(lines.join(QStringLiteral(". ")));
}

QString ImagePreviewPopover::dimensionsText(const QImage &image)
{
    // A null image shows 0 × 0; point sizes are floored, so a width of 99.6 shows as 99.
    const QSizeF size = image.isNull() ? QSizeF(0, 0) : image.deviceIndependentSize();
    return QStringLiteral("%1 × %2").arg(qint64(std::floor(size.width()))).arg(qint64(std::floor(size.height())));
}

QString ImagePreviewPopover::fileSizeText(qint64 bytes)
{
    const QLocale locale = QLocale::system();
    // Below 1000 bytes the exact count is shown; only 1 takes the singular, so 0 shows as "0
    // bytes".
    if (bytes < 1000)
        return bytes == 1 ? QStringLiteral("1 byte") : locale.toString(bytes) + QStringLiteral(" bytes");
    const char *units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = -1;
    // Decimal units of 1000, stopping at TB; since bytes is at least 1000, the loop divides at
    // least once and leaves unit between 0 and 3.
    while (value >= 1000 && unit < 3) {
        value /= 1000;
        ++unit;
    }
    // Kilobytes whole, megabytes with one decimal, larger units with two.
    const int decimals = qMin(unit, 2);
    // In an English locale, 1,500,000 bytes gives "1.5 MB", 2,000,000 gives "2.0", which is
    // trimmed to "2 MB", and 1,234 gives "1 KB".
    QString number = locale.toString(value, 'f', decimals);
    if (decimals > 0) {
        // Builds the locale's all-zero fraction, such as ".0" or ".00", so only whole values are
        // trimmed; "2.50" keeps its trailing zero.
        const QString zeros = locale.decimalPoint() + QString(decimals, locale.zeroDigit().at(0));
        if (number.endsWith(zeros))
            number.chop(zeros.size());
    }
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QSize ImagePreviewPopover::displaySize(const QImage &image)
{
    if (image.isNull())
        return QSize(0, 0);
    const QSizeF natural = image.deviceIndependentSize();
    // An image within maxImageSide on both sides keeps its natural point size; a larger one
    // shrinks to fit, so with a maxImageSide of 400, 800 × 600 becomes 400 × 300.
    if (natural.width() <= maxImageSide && natural.height() <= maxImageSide)
        return natural.toSize();
    return natural.scaled(QSizeF(maxImageSide, maxImageSide), Qt::KeepAspectRatio).toSize();
}
