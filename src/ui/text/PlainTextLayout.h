#pragma once

#include "engine/TextRange.h"

#include <QFont>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QTextLayout;

// The lines of a long plain text, wrapped in one font: laid out in pieces of whole lines, as many per
// call as a time budget allows, for one width (its own); pieces whose text is unchanged keep their
// layout when the text changes. Heights at up to maxMeasures other widths are measured piece by piece
// on the side (each piece laid out once there and dropped, its height kept), so that asking about
// another width never throws the own width's layout away. Line feeds break lines; the layout draws a
// line separator for each and nothing for the carriage return of a CR LF pair.
class PlainTextLayout {
public:
    static constexpr int pieceSize = 4096;
    static constexpr size_t maxMeasures = 2;

    struct Piece {
        qsizetype start = 0;
        qsizetype length = 0;
        std::unique_ptr<QTextLayout> layout; // laid out at the own width when present
        qreal top = 0;
        qreal height = 0;
    };

    PlainTextLayout();
    ~PlainTextLayout();

    // The text cut into pieces: whole lines, grouped up to pieceSize; a longer line is cut on its own
    // (never inside a surrogate pair). A line feed between two pieces belongs to neither.
    static std::vector<std::pair<qsizetype, qsizetype>> cut(const QString &text);
    // The pieces from start on (the start of a piece), added to pieces.
    static void cutFrom(const QString &text, qsizetype start, std::vector<std::pair<qsizetype, qsizetype>> &pieces);

    const QString &text() const { return m_text; }
    // Replaces the text: pieces before the first change keep their layout and measured heights; the pieces
    // are cut again from the first change on only.
    void setText(const QString &text);
    // A new font: every layout and height known is dropped; the own width stays (none while it is not
    // wider than nothing).
    void setFont(const QFont &font);

    // The own width; -1 before the first.
    int width() const { return m_width; }
    // Lays out at width from now on (the layout at the width given up is dropped, its heights kept as
    // a measure of that width). Nothing changes when width is the own width already.
    void restart(int width);
    // Lays out pieces in order, spending at most budgetMs (one piece at least); true when all are.
    bool layOutSome(int budgetMs);
    // How many pieces from the first are laid out, and the height they take.
    qsizetype laidOutCount() const;
    int laidOutHeight() const;
    bool isLaidOut() const { return laidOutCount() == qsizetype(m_pieces.size()); }
    // Whether a piece still waits to be laid out, or a height at another width to be measured.
    bool hasPendingWork() const;
    // Measures one width that was asked about and is not complete yet, within budgetMs; true when that
    // made its height complete.
    bool measurePending(int budgetMs);

    // The height at another width than the own: measured within budgetMs, pieces not measured yet
    // counted at their height at the own width (where known). complete says whether all were measured.
    int measuredHeight(int width, int budgetMs, bool *complete);

    const std::vector<Piece> &pieces() const { return m_pieces; }
    // The piece that holds position (its end included), or null.
    const Piece *pieceAt(qsizetype position) const;
    // The position in the text nearest to point, in the laid-out pieces.
    qsizetype positionAt(const QPointF &point) const;
    // The box of the character at position; empty where it is not laid out yet.
    QRect characterRect(qsizetype position) const;
    // Where range is drawn: the lines it lies on, from its start to its end. The pieces up to the range
    // are laid out at once where they were not yet. None for a range not drawn.
    std::optional<QRectF> rangeRect(const TextRange &range);

private:
    // Heights of the pieces at a width other than the own; -1 where not measured yet.
    struct Measure {
        int width = -1;
        std::vector<qreal> heights;
        unsigned use = 0;
    };

    std::unique_ptr<QTextLayout> layOutText(qsizetype start, qsizetype length, int width, qreal *height) const;
    void layOutPiece(Piece &piece);
    Measure &measureFor(int width);
    bool measureSome(Measure &measure, int budgetMs) const;
    int heightOf(const Measure &measure) const;
    static bool isMeasured(const Measure &measure);

    QString m_text;
    QFont m_font;
    std::vector<Piece> m_pieces;
    int m_width = -1;
    std::vector<Measure> m_measures; // at most maxMeasures
    unsigned m_measureClock = 0;
};
