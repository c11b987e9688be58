#pragma once

#include "engine/TextRange.h"

#include <QList>
#include <QString>

// A lowercased text prepared for searching up to canonical equivalence: "é" finds "e\u0301".
// Matches are reported in UTF-16 code units of the lowercased text and never split a
// character from the combining marks that follow it. Only the runs of non-ASCII characters are
// decomposed and mapped back; ASCII text is searched as it stands.
class FoldedText {
public:
    FoldedText() = default;
    // text must already be lowercased.
    explicit FoldedText(const QString &text);

    // The form a query takes before it is searched.
    static QString foldQuery(const QString &query);

    // Every non-overlapping occurrence of a folded query, left to right.
    QList<TextRange> find(const QString &foldedQuery) const;

private:
    // A stretch of the text that holds non-ASCII characters (with the character a leading combining
    // mark belongs to), in the text and in m_folded.
    struct Run {
        qsizetype start = 0;
        qsizetype end = 0;
        qsizetype foldedStart = 0;
        qsizetype foldedEnd = 0;
    };

    const Run *runAt(qsizetype foldedPosition) const;
    bool isBoundary(qsizetype foldedPosition) const;
    qsizetype originalPosition(qsizetype foldedPosition) const;

    QString m_folded;
    qsizetype m_length = 0;
    QList<Run> m_runs;
    // Start of each segment (a starter with its combining marks) inside the runs, in the text and in
    // m_folded.
    QList<qsizetype> m_starts;
    QList<qsizetype> m_foldedStarts;
};
