#pragma once

#include "engine/TextRange.h"
#include "ui/text/PlainTextLayout.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QWidget>

#include <optional>

class QKeyEvent;
class QPainter;
class QTextLine;

// Long text drawn plain in the widget's font, wrapped and selectable, optionally with marks painted
// over it: the marked ranges in the colours of a text selection, one current mark in black on yellow.
// Changing the marks never lays the text out again. The text is laid out in pieces of whole lines, a
// few pieces per event-loop turn while the widget is shown, so a long text never holds up the GUI for
// long; pieces whose text is unchanged keep their layout when the text grows. The layout
// (PlainTextLayout) is kept for the widget's own width; a height asked at another width is measured
// piece by piece on the side, so the two widths of a scroll area never take turns throwing each
// other's layout away.
//
// One selection runs over the whole text: a drag or a Shift+click selects, Ctrl+A selects all, Ctrl+C
// copies, and a selection made is offered as the primary selection. A click takes the keyboard and puts
// the caret there; from it the arrows, Home and End (Ctrl+Home and Ctrl+End for the whole text) move it,
// and with Shift they select. Tab does not stop here. Double clicks and the context menu are left to the
// parents. Screen readers read it as read-only text named "Message text", with its caret, selection and
// characters' places (PlainTextViewAccessible).
class PlainTextView : public QWidget {
    Q_OBJECT
public:
    static constexpr int sliceMs = 8;

    struct Mark {
        TextRange range;
        bool current = false;
        bool operator==(const Mark &other) const = default;
    };

    explicit PlainTextView(QWidget *parent = nullptr);
    ~PlainTextView() override;

    // The colours of the current mark.
    static QColor currentMarkBackground(bool dark);
    static QColor currentMarkForeground();

    void setText(const QString &text);
    QString text() const { return m_layout.text(); }
    // The colour of the text; the primary text colour of the palette unless set.
    void setTextColor(const QColor &color);

    // The marks: ranges in text order, current the one set apart (if any). A range that does not fit
    // the text, or one of whose ends splits a character, is left out.
    void setMarks(const QList<TextRange> &ranges, const std::optional<TextRange> &current);
    void clearMarks();
    // Worked out when first needed: a text off screen pays nothing for its marks.
    const QList<Mark> &drawnMarks() const;

    // Lays the text out for width, spending at most budgetMs (one piece at least); true when the
    // whole text is laid out at that width.
    bool prepare(int width, int budgetMs = sliceMs);
    bool isLaidOut(int width) const;
    // Test seam: how many pieces the text is laid out in (tests check that a long text is cut).
    qsizetype pieceCount() const { return qsizetype(m_layout.pieces().size()); }

    QString selectedText() const;
    void selectAll();
    void clearSelection();
    // The selection's fixed end and the caret; both -1 before the first click.
    qsizetype anchor() const { return m_anchor; }
    qsizetype caret() const { return m_cursor; }
    // Selects from anchor to caret (equal: the caret alone), each put within the text.
    void setSelection(qsizetype anchor, qsizetype caret);
    // The position in the text nearest to point (widget coordinates).
    qsizetype positionAt(const QPointF &point) const;
    // Where range is drawn at the widget's width (widget coordinates): the lines it lies on, from the
    // start of the range to its end. The text up to the range is laid out at once where it was not yet.
    // None for a range outside the text, or before the widget has a width.
    std::optional<QRectF> rangeRect(const TextRange &range);

    // The box of the character at position, in widget coordinates; empty where it is not laid out yet.
    QRect characterRect(qsizetype position) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The height at some width may be different now: more of the text was laid out or measured.
    void heightChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Paint {
        QColor background;
        QColor foreground;
        QList<TextRange> ranges; // in text order
    };

    QList<Paint> paintsOf(const QPalette &palette) const;
    void paintLine(QPainter &p, const PlainTextLayout::Piece &piece, const QTextLine &line, const QPointF &origin,
                   const QList<Paint> &paints) const;
    bool isBoundary(qsizetype position) const;
    // Where the caret goes for a movement key, or -1 for a key that moves nothing.
    qsizetype movedCaret(const QKeyEvent &event) const;
    // The selection changed: drawn, told to screen readers, offered as the primary selection.
    void selectionChanged(bool offer);
    // Scrolls the scroll area around so that the caret shows.
    void revealCaret();
    // Lays out at the widget's own width from now on, and the first pieces there.
    void followWidth();
    void continueLayout();
    void heightMayHaveChanged(int before);
    void resolveMarks() const;

    mutable PlainTextLayout m_layout;
    std::optional<QColor> m_color;
    QList<TextRange> m_ranges;
    std::optional<TextRange> m_currentRange;
    mutable QList<Mark> m_marks;
    mutable bool m_marksResolved = true;
    mutable std::optional<QTextBoundaryFinder> m_boundaries;
    mutable QTimer m_layoutTimer;
    qsizetype m_anchor = -1;
    qsizetype m_cursor = -1;
    bool m_selecting = false;
};
