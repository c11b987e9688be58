#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// highlight.js's HTML taken apart: the plain code text and, for each run of it, the nested
// highlight scopes (class lists) around it. Independent of any colour theme.
struct HighlightMarkup {
    struct Scope {
        QStringList classes;
        int parent = -1; // index into scopes, -1 for the code element itself
    };
    struct Run {
        int start = 0;
        int length = 0;
        int scope = -1;
    };

    QString text;
    QList<Scope> scopes;
    QList<Run> runs;

    // Reads the span-only HTML that highlight.js produces; anything else gives nothing.
    static std::optional<HighlightMarkup> fromHtml(const QString &html);
};
