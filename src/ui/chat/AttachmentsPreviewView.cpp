/*
 * Keeps a row of attachment tiles in step with the view model's selected images and texts. Every
 * change of either list runs sync. sync matches the existing tiles to the new lists: images by id,
 * texts by value and by rank among equal texts. It retires the tiles left over, makes missing
 * tiles on demand and lays the row out again in the order of the attachment manager's preview
 * elements. Removal runs the other way: a tile's remove request turns its id or text rank back
 * into a current index for the manager, whose change comes back through sync. The scroll position
 * animates back to 0 on show and whenever a count changes.
 */
#include "ui/chat/AttachmentsPreviewView.h"

#include "engine/ChatViewModel.h"
#include "engine/MessageAttachmentManager.h"
#include "engine/ImageDecoding.h"
#include "ui/attachments/ImagePreviewCell.h"
#include "ui/attachments/TextPreviewCell.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/MaterialShape.h"
#include "ui/design/ReadingOrderFocus.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace {
// Elements with the same time and kind were added within one clock tick: the later one is the newer.
void putNewestFirstWithinTicks(QList<PreviewElement> &elements)
{
    // Only adjacent runs are reversed, and the order across ticks stays as given. For example,
    // [A(t1, text), B(t1, text), C(t2, image)] becomes [B, A, C].
    auto sameTick = [](const PreviewElement &a, const PreviewElement &b) {
        return a.timestamp == b.timestamp && a.type == b.type;
    };
    for (auto run = elements.begin(); run != elements.end();) {
        // The run's first element always matches itself, so end lies past run and the loop always
        // moves on.
        auto end = std::find_if_not(run, elements.end(), [&](const PreviewElement &e) { return sameTick(*run, e); });
        std::reverse(run, end);
        run = end;
    }
}

// A null tile is skipped. Hiding takes the tile out of sight at once, while the deletion waits for
// the event loop.
void retire(AttachmentTile *tile)
{
    if (!tile)
        return;
    tile->closePreview();
    tile->hide();
    tile->deleteLater();
}

qsizetype occurrenceAt(const QList<CapturedText> &texts, qsizetype index)
{
    // This counts the equal texts before index, so index must be below texts.size(). For [x, y,
    // x], index 2 gives 1 and index 0 gives 0.
    return std::count(texts.begin(), texts.begin() + index, texts[index]);
}

qsizetype indexOfOccurrence(const QList<CapturedText> &texts, const CapturedText &text, qsizetype occurrence)
{
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // occurrence counts down only on equal texts, so the loop returns the equal text of that
        // rank. It gives -1 when there are fewer equal texts.
        if (texts[i] == text && occurrence-- == 0)
            return i;
    }
    return -1;
}
}

AttachmentsPreviewView::AttachmentsPreviewView(ChatViewModel &viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_scrollArea(new QScrollArea(this))
    , m_row(new QWidget)
    , m_rowLayout(new QHBoxLayout(m_row))
    , m_startAnchor(new QWidget(m_row))
    , m_scrollAnimation(new QPropertyAnimation(m_scrollArea->horizontalScrollBar(), "value", this))
{
    setFixedHeight(stripHeight);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scrollArea);

    m_startAnchor->setObjectName(QStringLiteral("startAnchor"));
    // The anchor stays in the row's first slot, ahead of every tile, because tiles are always
    // inserted just before the trailing stretch.
    m_startAnchor->setFixedSize(1, 1);
    m_rowLayout->setContentsMargins(10, 6, 10, 6);
    m_rowLayout->setSpacing(DesignSystem::value(DesignSystem::Spacing::medium));
    m_rowLayout->addWidget(m_startAnchor, 0, Qt::AlignVCenter);
    // The trailing stretch keeps the tiles packed at the start of the row.
    m_rowLayout->addStretch();
    m_row->setAutoFillBackground(false);

    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setWidget(m_row);
    m_scrollArea->viewport()->setAutoFillBackground(false);
    // The filter turns wheel events on the viewport into sideways scrolling; see eventFilter.
    m_scrollArea->viewport()->installEventFilter(this);

    m_scrollAnimation->setDuration(DesignSystem::milliseconds(DesignSystem::Duration::standard));
    m_scrollAnimation->setEasingCurve(QEasingCurve::InOutQuad);

    connect(&viewModel, &ChatViewModel::selectedImageAttachmentsChanged, this, &AttachmentsPreviewView::sync);
    connect(&viewModel, &ChatViewModel::selectedTextsChanged, this, &AttachmentsPreviewView::sync);
    // The first sync builds tiles for attachments that are already pending.
    sync();
}

QList<AttachmentTile *> AttachmentsPreviewView::tiles() const
{
    // m_order is rebuilt from the preview elements on every sync.
    return m_order;
}

void AttachmentsPreviewView::sync()
{
    const QList<ImageAttachment> images = m_viewModel.selectedImageAttachments();
    const QList<CapturedText> texts = m_viewModel.selectedTexts();
    // Before a tile that goes is hidden (Qt would hand its keyboard on by its own order).
    const QList<QWidget *> before(m_order.cbegin(), m_order.cend());
    const qsizetype focusedAt = ReadingOrderFocus::indexHoldingFocus(before);

    QList<ImageTile> keptImages;
    QList<TextTile> keptTexts;
    for (const ImageAttachment &image : images) {
        auto it = std::find_if(m_imageTiles.begin(), m_imageTiles.end(),
                               [&](const ImageTile &t) { return t.id == image.id; });
        // Each match is moved out of m_imageTiles. Duplicate ids therefore never share one tile,
        // and what is left over is exactly the removed tiles. New entries get a null cell, which
        // imageCell fills on demand.
        keptImages.append(it != m_imageTiles.end() ? *it : ImageTile{image.id, nullptr});
        if (it != m_imageTiles.end())
            m_imageTiles.erase(it);
    }
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // For example, with texts [x, y, x] the entries are (x, 0), (y, 0) and (x, 1). Removing
        // the first x makes the last x rank 0, so it takes the tile of (x, 0) and the (x, 1) tile
        // is retired; both show equal text.
        const qsizetype occurrence = occurrenceAt(texts, i);
        auto it = std::find_if(m_textTiles.begin(), m_textTiles.end(), [&](const TextTile &t) {
            return t.occurrence == occurrence && t.text == texts[i];
        });
        keptTexts.append(it != m_textTiles.end() ? *it : TextTile{texts[i], occurrence, nullptr});
        if (it != m_textTiles.end())
            m_textTiles.erase(it);
    }
    // What is left belongs to removed attachments. Deleted later: the click that removed one may still
    // be running in its remove button.
    for (const ImageTile &gone : std::as_const(m_imageTiles))
        retire(gone.cell);
    for (const TextTile &gone : std::as_const(m_textTiles))
        retire(gone.cell);
    // From here on, m_imageTiles[i] and m_textTiles[i] belong to images[i] and texts[i], which
    // imageCell and textCell rely on.
    m_imageTiles = keptImages;
    m_textTiles = keptTexts;

    QList<PreviewElement> elements = m_viewModel.attachments().previewElements();
    putNewestFirstWithinTicks(elements);
    // Every tile leaves the layout and is inserted again in the new order; removeWidget does not
    // delete it.
    for (AttachmentTile *tile : std::as_const(m_order))
        m_rowLayout->removeWidget(tile);
    m_order.clear();
    for (const PreviewElement &element : std::as_const(elements)) {
        // Elements without an index get no tile. An index outside the lists gives a null tile and
        // is skipped too.
        if (!element.index)
            continue;
        AttachmentTile *tile = element.type == PreviewElementType::Image
                                   ? static_cast<AttachmentTile *>(imageCell(*element.index))
                                   : textCell(*element.index);
        if (!tile)
            continue;
        // count() - 1 is the slot just before the trailing stretch.
        m_rowLayout->insertWidget(m_rowLayout->count() - 1, tile, 0, Qt::AlignVCenter);
        tile->show();
        m_order.append(tile);
    }

    // The keyboard left on a tile that went goes to the tile in its place, or the one before.
    const auto stays = [this](QWidget *tile) { return m_order.contains(static_cast<AttachmentTile *>(tile)); };
    // The keyboard is handed on only when the tile that held it is not kept; a kept tile keeps the
    // focus wherever it moved. focusLeft is emitted when handOff returns true.
    if (focusedAt >= 0 && !stays(before.at(focusedAt)) && ReadingOrderFocus::handOff(before, focusedAt, stays))
        Q_EMIT focusLeft();
    // The strip is hidden only when both lists are empty.
    setVisible(!images.isEmpty() || !texts.isEmpty());
    // The scroll returns to the start only when a count changes, not on a sync that leaves both
    // counts as they were.
    if (images.size() != m_imageCount || texts.size() != m_textCount) {
        m_imageCount = images.size();
        m_textCount = texts.size();
        scrollToStart();
    }
}

ImagePreviewCell *AttachmentsPreviewView::imageCell(qsizetype index)
{
    if (index < 0 || index >= m_imageTiles.size())
        return nullptr;
    ImageTile &tile = m_imageTiles[index];
    if (!tile.cell) {
        // The view model is read again at this index, which matches m_imageTiles because sync
        // keeps them in the same order.
        const ImageAttachment attachment = m_viewModel.selectedImageAttachments().at(index);
        const QUuid id = attachment.id;
        // The stored image data is decoded as JPEG each time a tile is made.
        tile.cell = new ImagePreviewCell(ImageDecoding::fromData(attachment.imageData, "jpeg"),
                                         AttachmentTile::Removable, attachment.sourceApp,
                                         attachment.bundleIdentifier, attachment.timestamp, m_row);
        // The id is captured, not the index: indexes shift as other attachments go, and
        // removeImage finds the current index at click time.
        connect(tile.cell, &AttachmentTile::removeRequested, this, [this, id] { removeImage(id); });
    }
    return tile.cell;
}

TextPreviewCell *AttachmentsPreviewView::textCell(qsizetype index)
{
    if (index < 0 || index >= m_textTiles.size())
        return nullptr;
    TextTile &tile = m_textTiles[index];
    if (!tile.cell) {
        const CapturedText text = tile.text;
        const qsizetype occurrence = tile.occurrence;
        tile.cell = new TextPreviewCell(text, AttachmentTile::Removable, m_row);
        // The text and its rank are captured for the same reason; removeText finds the matching
        // index when the click comes.
        connect(tile.cell, &AttachmentTile::removeRequested, this,
                [this, text, occurrence] { removeText(text, occurrence); });
    }
    return tile.cell;
}

bool AttachmentsPreviewView::removeNewest()
{
    if (m_order.isEmpty())
        return false;
    // This runs the same path as the first tile's remove button. The removal comes back as a view
    // model change, and sync rebuilds the row.
    Q_EMIT m_order.first()->removeRequested();
    return true;
}

void AttachmentsPreviewView::removeImage(const QUuid &id)
{
    const QList<ImageAttachment> images = m_viewModel.selectedImageAttachments();
    auto it = std::find_if(images.begin(), images.end(), [&](const ImageAttachment &a) { return a.id == id; });
    // An id that is no longer selected does nothing.
    if (it != images.end())
        m_viewModel.attachments().removeImage(it - images.begin());
}

void AttachmentsPreviewView::removeText(const CapturedText &text, qsizetype occurrence)
{
    const qsizetype index = indexOfOccurrence(m_viewModel.selectedTexts(), text, occurrence);
    // A rank with no equal text left gives -1 and does nothing.
    if (index >= 0)
        m_viewModel.attachments().removeText(index);
}

void AttachmentsPreviewView::scrollToStart()
{
    // Stopping first lets a new change restart the animation smoothly from wherever the row is
    // now.
    m_scrollAnimation->stop();
    m_scrollAnimation->setStartValue(m_scrollArea->horizontalScrollBar()->value());
    m_scrollAnimation->setEndValue(0);
    m_scrollAnimation->start();
}

bool AttachmentsPreviewView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scrollArea->viewport() && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint pixels = wheel->pixelDelta();
        const QPoint angle = wheel->angleDelta();
        // Whichever direction the wheel turns, the row moves sideways.
        const int delta = !pixels.isNull() ? (qAbs(pixels.y()) > qAbs(pixels.x()) ? pixels.y() : pixels.x())
                                           : (qAbs(angle.y()) > qAbs(angle.x()) ? angle.y() : angle.x()) / 2;
        QScrollBar *bar = m_scrollArea->horizontalScrollBar();
        // A running scroll-back animation is stopped so that it does not override the wheel.
        m_scrollAnimation->stop();
        bar->setValue(bar->value() - delta);
        // The event is consumed so the scroll area does not scroll it again.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void AttachmentsPreviewView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape =
        MaterialShape::roundedRectangle(DesignSystem::value(DesignSystem::Radius::base)).path(QRectF(rect()));
    painter.fillPath(shape, DesignSystem::Colors::gray.opacity(0.1).resolve());
}

void AttachmentsPreviewView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each time the strip shows, it starts at its first, newest tile.
    scrollToStart();
}
