#pragma once

#include "engine/CapturedText.h"

#include <QList>
#include <QUuid>
#include <QWidget>

class AttachmentTile;
class ChatViewModel;
class ImagePreviewCell;
class QHBoxLayout;
class QPropertyAnimation;
class QScrollArea;
class TextPreviewCell;

// The input bar's strip of pending attachments: one tile per pending image or text, newest first, each
// with a remove button, in a 100-point row that scrolls sideways (a vertical wheel scrolls it too) without
// scroll bars. Hidden while nothing is pending. Tiles are kept per attachment, so their state (an open
// popover) survives every other change of the chat; each addition or removal scrolls back to the start.
// Each tile is a Tab stop; when the tile with the keyboard goes, the keyboard goes to the tile now in its
// place (or the one before), or focusLeft() tells that none is left.
class AttachmentsPreviewView : public QWidget {
    Q_OBJECT
public:
    explicit AttachmentsPreviewView(ChatViewModel &viewModel, QWidget *parent = nullptr);

    static constexpr int stripHeight = 100;

    // The tiles in the order shown.
    QList<AttachmentTile *> tiles() const;
    QScrollArea *scrollArea() const { return m_scrollArea; }
    // Takes off the attachment added last (the first tile); false when nothing is pending.
    bool removeNewest();

Q_SIGNALS:
    // The tile that had the keyboard went, and no tile is left to take it.
    void focusLeft();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct ImageTile {
        QUuid id;
        ImagePreviewCell *cell;
    };
    // A text has no identifier: equal texts are told apart by their rank among equal ones.
    struct TextTile {
        CapturedText text;
        qsizetype occurrence;
        TextPreviewCell *cell;
    };

    void sync();
    ImagePreviewCell *imageCell(qsizetype index);
    TextPreviewCell *textCell(qsizetype index);
    void removeImage(const QUuid &id);
    void removeText(const CapturedText &text, qsizetype occurrence);
    void scrollToStart();

    ChatViewModel &m_viewModel;
    QScrollArea *m_scrollArea;
    QWidget *m_row;
    QHBoxLayout *m_rowLayout;
    QWidget *m_startAnchor;
    QPropertyAnimation *m_scrollAnimation;
    QList<ImageTile> m_imageTiles;
    QList<TextTile> m_textTiles;
    QList<AttachmentTile *> m_order;
    qsizetype m_imageCount = 0;
    qsizetype m_textCount = 0;
};
