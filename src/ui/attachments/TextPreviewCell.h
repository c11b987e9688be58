#pragma once

#include "engine/CapturedText.h"
#include "ui/attachments/AttachmentTile.h"

// The tile of one captured or pasted text: its source application and the first 200 characters of the
// text, wrapped to the tile and broken at its line ends. A click opens a TextPreviewPopover with the whole text.
class TextPreviewCell : public AttachmentTile {
    Q_OBJECT
public:
    TextPreviewCell(const CapturedText &capturedText, Removal removal, QWidget *parent = nullptr);

    static constexpr qsizetype previewLength = 200;
    static constexpr int textAreaMaxHeight = 60;

    CapturedText capturedText() const { return m_capturedText; }
    // Test seam: the text the tile shows.
    QString previewText() const { return m_previewText; }

protected:
    void paintBody(QPainter &painter, const QRectF &rect) override;
    AttachmentPopover *makePopover() override;

private:
    CapturedText m_capturedText;
    QString m_previewText;
    QString m_drawnText; // m_previewText with its line ends as the layout breaks them
};
