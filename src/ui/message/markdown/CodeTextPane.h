#pragma once

#include "ui/highlight/HighlightedCode.h"
#include "ui/message/markdown/CodeColourOverlay.h"

#include <QTextCursor>
#include <QTextLayout>
#include <QWidget>

#include <functional>

class QTextDocument;

// The code of a block, drawn from a text document that it lays out once, without wrapping, at its
// natural width: plain or with syntax colours. Code that grows at its end (streamed) lays out only what
// was added, and syntax colours are painted over the lines already laid out; bold or italic text that
// takes as much room as the plain text (a monospaced font's styles do) is shaped on its own and drawn in
// its place (CodeColourOverlay). Selectable by mouse (drag, double click for a word, triple click for a
// line) and by keyboard once focused (the caret keys, with Shift to select), copied with Ctrl+C or the
// context menu. A single widget, with no scroll area or scroll bars of its own: the code block around it
// shifts it sideways, and it asks that scroller to follow the caret and a drag. Wheel events go to the
// parent.
class CodeTextPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int margin = 8;

    explicit CodeTextPane(QWidget *parent = nullptr);

    void setPlain(const QString &text, const QFont &font, const QColor &color);
    void setHighlighted(const HighlightedCode &code);
    QString text() const { return m_text; }
    QString toPlainText() const { return m_text; }
    // True when the pane shows syntax colours.
    bool isHighlighted() const { return m_highlighted; }
    // Test seam: the colour the character at offset is drawn in (tests check the colours shown).
    QColor colourAt(int offset) const;
    QTextDocument *document() const { return m_document; }
    // Shown to assistive technologies with the text.
    void setLanguage(const QString &language) { m_language = language; }
    QString accessibleLabel() const;

    QString selectedText() const;
    // The selection as offsets into the text: anchor, then the caret; equal when nothing is selected.
    QPair<int, int> selection() const { return {m_cursor.anchor(), m_cursor.position()}; }
    void setSelection(int anchor, int position);
    // Where the character at offset is drawn (as wide as the caret), and the offset nearest to point.
    QRect characterRect(int offset) const;
    int offsetAt(const QPointF &point) const;
    // Asks the scroller around to show the text from start to end.
    void reveal(int start, int end);
    void selectAll();
    void copy() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    // Tells the code block around that the keyboard came or went.
    void focusChangedInBlock();
    // Replaces the document's text, keeping the selection where the text stays the same.
    void rebuild(const std::function<void(QTextCursor &)> &fill);
    // Fills the document from cursor on (its end, when text is added to streamed code), laying out only the
    // lines it touches, and puts the selection back at the offsets kept.
    void edit(QTextCursor cursor, const std::function<void(QTextCursor &)> &fill, QPair<int, int> kept);
    // Fills the document with the plain text in font, unless it holds just that.
    void fillPlain(const QString &text, const QFont &font);
    // Clamped to the text, without telling anyone (the text was replaced under it).
    void placeCursor(int anchor, int position);
    void revealCaret();
    // The selection was made: offered as the primary selection, drawn and announced.
    void selectionChanged();
    // The caret or the selection moved: drawn, and told to assistive technologies.
    void caretMoved();

    QTextDocument *m_document;
    QTextCursor m_cursor;
    QString m_text;
    QString m_language;
    // Syntax colours painted over the plain document; empty when plain, or when the colours are in the
    // document (they change the letters' widths).
    CodeColourOverlay m_overlay;
    // The document holds the text in one format (plain, or coloured by painting over it).
    bool m_documentPlain = true;
    QSize m_size;
    bool m_highlighted = false;
    bool m_dragging = false;
    qint64 m_lastDoubleClick = -1; // event time of the last double click, for a triple click
    QPointF m_doubleClickAt;
};
