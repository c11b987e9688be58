#pragma once

#include "ui/message/highlight/HighlightedCode.h"

#include <QTextEdit>

// Read-only, selectable text that takes the size of its content: code without wrapping (its width
// grows; a scroll area around it scrolls sideways) or wrapped plain text. Wheel events go to the parent.
class CodeTextView : public QTextEdit {
    Q_OBJECT
public:
    explicit CodeTextView(bool wrap, QWidget *parent = nullptr);

    void setPlain(const QString &text, const QFont &font, const QColor &color);
    void setHighlighted(const HighlightedCode &code);
    QString text() const { return m_text; }
    // True when the view shows syntax colours.
    bool isHighlighted() const { return m_highlighted; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void contentChanged();
    QSizeF contentSize() const;

    bool m_wrap = false;
    bool m_highlighted = false;
    QString m_text;
};
