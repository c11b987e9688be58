/*
 * Shows one message's attachments as a sideways row of tiles. attachmentElements merges the
 * message's images and captured texts into one list of type, index and timestamp, sorted newest
 * first. cellFor makes the tile for one element, and setMessage rebuilds the whole row widget only
 * when that list differs from the last one. The strip's height is fixed to one tile plus padding,
 * and its scroll bars are hidden.
 */
#include "ui/message/MessageAttachmentStrip.h"

#include "engine/ImageDecoding.h"
#include "engine/Uuid.h"
#include "ui/attachments/ImagePreviewCell.h"
#include "ui/attachments/TextPreviewCell.h"
#include "ui/design/DesignSystem.h"

#include <QHBoxLayout>

#include <algorithm>

using namespace DesignSystem;

MessageAttachmentStrip::MessageAttachmentStrip(QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // One 80-point tile plus the xs spacing once above and once below it.
    setFixedHeight(cellSide + 2 * int(value(Spacing::xs)));
}

QList<AttachmentElement> MessageAttachmentStrip::attachmentElements(const Message &message)
{
    QList<AttachmentElement> elements;
    for (qsizetype i = 0; i < message.images.size(); ++i) {
        const MessageImage &image = message.images[i];
        // The prefix keeps an image and a text that share an id apart when element lists are
        // compared.
        elements.append({QStringLiteral("img_") + Uuid::text(image.id), AttachmentType::Image, i, image.timestamp});
    }
    for (qsizetype i = 0; i < message.texts.size(); ++i) {
        const MessageText &text = message.texts[i];
        elements.append({QStringLiteral("txt_") + Uuid::text(text.id), AttachmentType::Text, i, text.timestamp});
    }
    // stable_sort with a greater-than comparison puts the newest first and keeps equal timestamps
    // in input order: images before texts, each in list order.
    std::stable_sort(elements.begin(), elements.end(),
                     [](const AttachmentElement &a, const AttachmentElement &b) { return a.timestamp > b.timestamp; });
    return elements;
}

QWidget *MessageAttachmentStrip::cellFor(const Message &message, const AttachmentElement &element, QWidget *parent)
{
    if (element.type == AttachmentType::Image) {
        // An out-of-range index gives null, and setMessage then adds no tile for that element.
        if (element.index < 0 || element.index >= message.images.size())
            return nullptr;
        const MessageImage &image = message.images.at(element.index);
        return new ImagePreviewCell(ImageDecoding::fromData(image.imageData), AttachmentTile::Fixed, image.sourceApp,
                                    image.bundleIdentifier, image.timestamp, parent);
    }
    if (element.index < 0 || element.index >= message.texts.size())
        return nullptr;
    const MessageText &text = message.texts.at(element.index);
    return new TextPreviewCell(CapturedText{text.text, text.sourceApp, text.bundleIdentifier, text.timestamp},
                               AttachmentTile::Fixed, parent);
}

void MessageAttachmentStrip::setMessage(const Message &message)
{
    const QList<AttachmentElement> elements = attachmentElements(message);
    // An equal list with a row already in place skips the rebuild, so the existing tiles stay.
    if (elements == m_elements && widget())
        return;
    m_elements = elements;
    // The old tiles belong to the old row, which QScrollArea deletes when setWidget replaces it,
    // so the list only needs clearing.
    m_cells.clear();
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 4, 10, 4);
    layout->setSpacing(int(value(Spacing::xs)));
    for (const AttachmentElement &element : elements) {
        if (QWidget *cell = cellFor(message, element, row)) {
            layout->addWidget(cell);
            m_cells.append(cell);
        }
    }
    layout->addStretch(1);
    // Because widgetResizable is false, the area keeps the row's own size, so the row takes its
    // natural width here, before it is set.
    row->adjustSize();
    setWidget(row);
    // The scroll area fills what it is given with the window colour; the strip lies on the row's own
    // background instead.
    row->setAutoFillBackground(false);
}
