#include "ui/message/MessageAttachmentStrip.h"

#include "engine/Uuid.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/PlainText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <algorithm>

using namespace DesignSystem;

namespace {

MessageAttachmentStrip::CellFactory &cellFactory()
{
    static MessageAttachmentStrip::CellFactory factory = &MessageAttachmentStrip::defaultCell;
    return factory;
}

// A rounded 80 × 80 cell showing a picture or the start of a text.
class AttachmentCell : public QWidget {
public:
    AttachmentCell(const QImage &image, const QString &excerpt, QWidget *parent)
        : QWidget(parent), m_image(image), m_excerpt(excerpt)
    {
        setFixedSize(MessageAttachmentStrip::cellSide, MessageAttachmentStrip::cellSide);
        setFont(systemFont(9));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(shape, Colors::gray.opacity(0.1).resolve(palette()));
        p.setClipPath(shape);
        if (!m_image.isNull()) {
            const QImage scaled = m_image.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            p.drawImage(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        } else {
            p.setPen(Colors::primary.resolve(palette()));
            p.drawText(rect().adjusted(4, 4, -4, -4), Qt::TextWrapAnywhere | Qt::AlignTop | Qt::AlignLeft, m_excerpt);
        }
        p.setClipping(false);
        p.strokePath(shape, QPen(Colors::gray.opacity(0.2).resolve(palette()), 1));
    }

private:
    QImage m_image;
    QString m_excerpt;
};

QString firstCharacters(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count && end < text.size(); ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

}

MessageAttachmentStrip::MessageAttachmentStrip(QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(cellSide + 2 * int(value(Spacing::xs)));
}

QList<AttachmentElement> MessageAttachmentStrip::attachmentElements(const Message &message)
{
    QList<AttachmentElement> elements;
    for (qsizetype i = 0; i < message.images.size(); ++i) {
        const MessageImage &image = message.images[i];
        elements.append({QStringLiteral("img_") + Uuid::text(image.id), AttachmentType::Image, i, image.timestamp});
    }
    for (qsizetype i = 0; i < message.texts.size(); ++i) {
        const MessageText &text = message.texts[i];
        elements.append({QStringLiteral("txt_") + Uuid::text(text.id), AttachmentType::Text, i, text.timestamp});
    }
    std::stable_sort(elements.begin(), elements.end(),
                     [](const AttachmentElement &a, const AttachmentElement &b) { return a.timestamp > b.timestamp; });
    return elements;
}

void MessageAttachmentStrip::setCellFactory(CellFactory factory)
{
    cellFactory() = factory ? std::move(factory) : CellFactory(&MessageAttachmentStrip::defaultCell);
}

QWidget *MessageAttachmentStrip::defaultCell(const Message &message, const AttachmentElement &element, QWidget *parent)
{
    if (element.type == AttachmentType::Image) {
        if (element.index < 0 || element.index >= message.images.size())
            return nullptr;
        const MessageImage &image = message.images[element.index];
        auto *cell = new AttachmentCell(QImage::fromData(image.imageData), QString(), parent);
        PlainText::setToolTip(cell, image.sourceApp);
        return cell;
    }
    if (element.index < 0 || element.index >= message.texts.size())
        return nullptr;
    const MessageText &text = message.texts[element.index];
    auto *cell = new AttachmentCell(QImage(), firstCharacters(text.text, 200), parent);
    PlainText::setToolTip(cell, text.sourceApp);
    return cell;
}

void MessageAttachmentStrip::setMessage(const Message &message)
{
    const QList<AttachmentElement> elements = attachmentElements(message);
    if (elements == m_elements && widget())
        return;
    m_elements = elements;
    m_cells.clear();
    auto *row = new QWidget;
    row->setAutoFillBackground(false);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 4, 10, 4);
    layout->setSpacing(int(value(Spacing::xs)));
    for (const AttachmentElement &element : elements) {
        if (QWidget *cell = cellFactory()(message, element, row)) {
            layout->addWidget(cell);
            m_cells.append(cell);
        }
    }
    layout->addStretch(1);
    row->adjustSize();
    setWidget(row);
}
