#pragma once

#include "engine/TextRange.h"

#include <QList>
#include <QString>

// A lowercased text prepared for searching up to canonical equivalence: "é" finds "e\u0301".
// Matches are reported in UTF-16 code units of the lowercased text and never split a
// character from the combining marks that follow it.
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
    bool isBoundary(qsizetype foldedPosition) const;
    qsizetype originalPosition(qsizetype foldedPosition) const;

    QString m_folded;
    qsizetype m_length = 0;
    bool m_identity = true;
    // Start of each segment (a starter with its combining marks), in the text and in m_folded,
    // each followed by the end as a sentinel.
    QList<qsizetype> m_starts;
    QList<qsizetype> m_foldedStarts;
};
