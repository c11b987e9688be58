#pragma once

#include "engine/TextRange.h"

#include <QList>
#include <QString>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QTextLayout;
class QTextLine;

// A message text drawn plain in the monospaced body font, wrapped and selectable, with the search
// marks painted over it: the other matches in the colours of a text selection, the current one in
// black on yellow. Changing the marks never lays the text out again. The text is laid out in pieces
// of whole lines, a few pieces per event-loop turn, so a long text never holds up the GUI for long;
// pieces whose text is unchanged keep their layout when the text grows.
class MarkedText : public QWidget {
    Q_OBJECT
public:
    static constexpr int pieceSize = 4096;
    static constexpr int sliceMs = 8;

    struct Mark {
        TextRange range;
        bool current = false;
        bool operator==(const Mark &other) const = default;
    };

    explicit MarkedText(QWidget *parent = nullptr);
    ~MarkedText() override;

    // The monospaced system font at the body size.
    static QFont textFont();
    // The colours of the current match.
    static QColor currentMatchBackground(bool dark);
    static QColor currentMatchForeground();

    void setText(const QString &text);
    QString text() const { return m_text; }

    // The search marks. With an empty query nothing is marked. A range that does not fit the text, or
    // one of whose ends splits a character, is left out.
    void setMarks(const QString &searchQuery, const QList<TextRange> &matchRanges, bool isCurrentMatch,
                  const std::optional<TextRange> &currentMatchRange);
    void clearMarks();
    // Worked out when first needed: a row off screen pays nothing for its marks.
    const QList<Mark> &drawnMarks() const;

    // Lays the text out for width, spending at most budgetMs (one piece at least); true when the
    // whole text is laid out at that width.
    bool prepare(int width, int budgetMs = sliceMs);
    bool isLaidOut(int width) const;

    QString selectedText() const;
    void selectAll();
    void clearSelection();
    // The position in the text nearest to point (widget coordinates).
    qsizetype positionAt(const QPointF &point) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Piece {
        qsizetype start = 0;
        qsizetype length = 0;
        std::unique_ptr<QTextLayout> layout; // laid out at m_width when present
        qreal top = 0;
        qreal height = 0;
    };

    struct Paint {
        QColor background;
        QColor foreground;
        QList<TextRange> ranges; // in text order
    };

    static std::vector<std::pair<qsizetype, qsizetype>> cut(const QString &text);
    QList<Paint> paintsOf(const QPalette &palette) const;
    void paintLine(QPainter &p, const Piece &piece, const QTextLine &line, const QPointF &origin,
                   const QList<Paint> &paints) const;
    bool isBoundary(qsizetype position) const;
    void layOutPiece(Piece &piece) const;
    bool layOutSome(int budgetMs) const;
    void restartLayout(int width) const;
    void continueLayout();
    qsizetype laidOutCount() const;
    int laidOutHeight() const;
    void heightMayHaveChanged(int before);
    void resolveMarks() const;

    QString m_text;
    QString m_query;
    QList<TextRange> m_ranges;
    bool m_isCurrentMatch = false;
    std::optional<TextRange> m_currentRange;
    mutable QList<Mark> m_marks;
    mutable bool m_marksResolved = true;
    mutable std::optional<QTextBoundaryFinder> m_boundaries;
    mutable std::vector<Piece> m_pieces;
    mutable int m_width = -1;
    mutable QTimer m_layoutTimer;
    qsizetype m_anchor = -1;
    qsizetype m_cursor = -1;
    bool m_selecting = false;
};
