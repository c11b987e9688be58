#pragma once

#include "ui/design/HeightForWidthCache.h"

#include <QTextEdit>

// Read-only, selectable plain text, wrapped at its width (long plain text is shown in pieces of these).
// Wheel events go to the parent. It keeps its layout at its own width; a height asked at another width
// is measured on a copy once and remembered until the text changes.
class CodeTextView : public QTextEdit {
    Q_OBJECT
public:
    explicit CodeTextView(QWidget *parent = nullptr);

    void setPlain(const QString &text, const QFont &font, const QColor &color);
    QString text() const { return m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int measure(int width) const;

    QString m_text;
    mutable HeightForWidthCache m_heights;
};
