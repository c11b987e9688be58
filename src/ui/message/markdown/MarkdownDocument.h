#pragma once

#include <QList>
#include <QString>

#include <cstddef>

// A parsed message text, flattened for drawing: leaf blocks in reading order, each with the path of
// quotes and list items around it. Built off the GUI thread; plain values only.
struct MarkdownDocument {
    // Containers deeper than this are drawn at this depth.
    static constexpr int maxDrawnDepth = 12;

    enum InlineStyle : quint8 { Strong = 1, Emphasis = 2, Strikethrough = 4, Code = 8, Link = 16 };

    struct Inline {
        QString text;
        quint8 style = 0;
        QString url; // the link target as the parser decoded it, for Link runs
        bool operator==(const Inline &) const = default;
    };
    using Inlines = QList<Inline>;

    enum class ListMarker { Bullet, Ordered, TaskOpen, TaskDone };

    struct Container {
        enum class Kind { Quote, ListItem };
        Kind kind = Kind::Quote;
        ListMarker marker = ListMarker::Bullet;
        int number = 0;     // ordered items: the item's number
        int widestNumber = 0; // ordered items: the largest number of the list
        bool tight = false; // list items: the list is tight
    };

    enum class Alignment { None, Left, Center, Right };

    struct Block {
        enum class Kind { Paragraph, Heading, CodeBlock, ThematicBreak, Table };
        Kind kind = Kind::Paragraph;
        int headingLevel = 0;
        Inlines inlines;
        QList<int> path;        // container ids, outermost first
        QList<int> markers;     // list items whose marker sits on this block's first line
        bool firstInItem = false; // starts the innermost list item of its path
        bool lastInItem = false;  // ends the innermost list item of its path
        // Code blocks.
        QString language;
        QString code;
        // Tables: the header row first.
        QList<QList<Inlines>> rows;
        QList<Alignment> alignments;
        size_t fingerprint = 0;
    };

    // Where a longer text that begins with this one may be parsed on from: the start of the last top-level
    // block, which is the only one more text can still change. offset is -1 when the text has no block, or
    // may define link references (a definition changes links anywhere in the text).
    struct Resume {
        qsizetype offset = -1; // in the text: the first character of the block's first line
        int block = 0;         // the index of its first leaf block
        int container = 0;     // the containers before it
    };

    QList<Container> containers;
    QList<Block> blocks;
    Resume resume;
    bool mayDefineLinks = false; // a line may be a link reference definition
};

// Runs and blocks hold only Qt's shared containers and plain values, which may be moved in memory as bytes:
// a growing list of them is then reallocated in place (a long answer's blocks take megabytes), not moved
// element by element into a new block of memory.
Q_DECLARE_TYPEINFO(MarkdownDocument::Inline, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(MarkdownDocument::Block, Q_RELOCATABLE_TYPE);
