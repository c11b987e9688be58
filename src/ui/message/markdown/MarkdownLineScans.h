#pragma once

#include "ui/message/markdown/MarkdownRenderingFallbackReason.h"

#include <QString>
#include <QStringView>

#include <limits>
#include <optional>
#include <utility>

// The line tests of the Markdown guard, part-way through a text: lists nested too deeply, blocks with
// too many inline elements, and tables with too many cells (missing ones counted). The first
// two read lines as the guard splits them (at every line separator), the table test as the Markdown
// parser does (at line feeds and carriage returns). A text that streams in grows at its end, so the
// tests read on in a longer text that begins with the one read: only lines sure to stay as they are
// are read for good, the last one again with every text.
class MarkdownLineScans {
public:
    // Nothing read yet; a text whose tables hold more than maxTableCells cells is refused.
    explicit MarkdownLineScans(qint64 maxTableCells);

    // Whether longer begins with the text read so far (and something was read).
    bool continuesIn(const QString &longer) const;
    // Reads the lines of longer that are sure to stay as they are, however the text goes on.
    void readCompleteLines(const QString &longer);
    // The judgement of the whole of text: the rest read, the last line included.
    std::optional<MarkdownRenderingFallbackReason> finish(const QString &whole) const;

    // Each test alone over a whole text. Test seams: the reference that a streamed reading must match.
    static bool hasDeeplyNestedList(QStringView text);
    static bool hasExcessiveInlineContent(QStringView text);
    // The table cells the Markdown parser makes of the text, estimated from its lines as the parser
    // splits them: each row of a table counts the larger of its own cells and the table's columns.
    // Counting stops once it passes `limit`.
    static qint64 tableCellCount(QStringView text, qint64 limit = std::numeric_limits<qint64>::max());

    // A code fence that opens on the line (its character and length), and whether a line closes one.
    static std::optional<std::pair<QChar, int>> openingFence(QStringView line);
    static bool isClosingFence(QStringView line, QChar character, int length);
    // Runs of marker characters (* _ ~ ` [ ] < >) on the line; an escaped one ends a run and counts none.
    static int inlineMarkerRunCount(QStringView line);

private:
    // The three tests, each fed one line after another; once a test has found its fault, later lines
    // change nothing.
    struct NestedListScan {
        int previousDepth = 0;
        int run = 0;
        bool found = false;
        bool feed(QStringView line);
    };

    struct InlineContentScan {
        // The open fence's character and length; plain values, so no optimiser doubts they are set.
        bool inFence = false;
        QChar fenceCharacter;
        int fenceLength = 0;
        int count = 0;
        bool previousWasText = false;
        bool found = false;
        bool feed(QStringView line);
    };

    // Lines as the Markdown parser sees them; a line is given by where it starts and ends in the text, so
    // that the scan can go on in a longer text that begins with the same lines.
    struct TableCellScan {
        explicit TableCellScan(qint64 limit)
            : limit(limit)
        {
        }

        qint64 limit;
        qint64 cells = 0;
        qint64 columns = 0; // of the table being read; 0 outside tables
        qsizetype previousStart = -1; // the line before, when it was not blank
        qsizetype previousEnd = -1;
        std::optional<std::pair<QChar, int>> fence;
        bool feed(QStringView text, qsizetype start, qsizetype end);
    };

    // Feeds the lines of whole[from, to) to the line tests (with complete, only lines a separator ends).
    void readLines(const QString &whole, qsizetype from, qsizetype to, bool complete);
    void readParserLines(const QString &whole, qsizetype from, qsizetype to, bool complete);

    QString m_text; // what has been read, kept to tell whether a later text begins with it
    qsizetype m_lineEnd = 0; // the line tests have read every line before it
    qsizetype m_parserEnd = 0; // the table test has read every line the parser sees before it
    NestedListScan m_nested;
    InlineContentScan m_inlineContent;
    TableCellScan m_tables;
};
