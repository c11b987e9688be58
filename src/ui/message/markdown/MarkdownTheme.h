#pragma once

#include "engine/MessageRole.h"

#include <QColor>
#include <QFont>

#include <optional>

// The look of rendered Markdown for one message role and appearance. Sizes are in em of the
// surrounding font. Built once per role and appearance from the application palette and kept
// (GUI thread only).
struct MarkdownTheme {
    struct Heading {
        qreal size = 1;
        QFont::Weight weight = QFont::Normal;
        qreal marginTop = 0;
        qreal marginBottom = 0;
        bool secondaryColour = false;
    };

    bool dark = false;
    QColor text;
    QColor secondaryText;
    QColor inlineCodeForeground;
    QColor inlineCodeBackground;
    QColor link;
    std::optional<QColor> strongForeground;
    QColor quoteBar;
    QColor quoteBackground;
    QColor tableBorder;
    QColor tableHeaderBackground;
    QColor tableOddRowBackground;
    QColor thematicBreak;
    QColor taskMarker;
    Heading headings[6];
    qreal paragraphMarginBottom = 0.75;
    qreal listItemMargin = 0.2;
    qreal thematicBreakMargin = 1.0;
    qreal codeBlockMarginTop = 0.8;
    qreal codeBlockMarginBottom = 1.0;
    qreal markerMinWidth = 1.5;
    qreal markerGap = 0.4;
    int quotePadding = 4;
    int quoteIndent = 12;
    int quoteBarWidth = 4;
    int quoteRadius = 4;

    static const MarkdownTheme &cached(MessageRole role, bool dark);
    static MarkdownTheme make(MessageRole role, bool dark);
};
