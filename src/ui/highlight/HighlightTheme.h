#pragma once

#include "ui/highlight/HighlightMarkup.h"
#include "ui/highlight/HighlightedCode.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QTextCharFormat>

#include <optional>

// A highlight.js CSS colour theme, read into rules over highlight scopes. Only what colours code
// text is kept: colour, weight, style, decoration and span backgrounds; the block background and
// the theme's fonts are not used.
class HighlightTheme {
public:
    // The theme of that full name from the embedded styles, or nothing when there is none.
    static std::optional<HighlightTheme> named(const QString &fullThemeName);
    static HighlightTheme fromCss(const QString &css);

    // The colour of code outside any scope; invalid when the theme sets none.
    QColor foreground() const { return m_foreground; }

    QTextCharFormat format(const HighlightMarkup &markup, int scope) const;
    HighlightedCode apply(const HighlightMarkup &markup, const QFont &font) const;

private:
    struct Declarations {
        std::optional<QColor> color;
        std::optional<QColor> background;
        std::optional<bool> bold;
        std::optional<bool> italic;
        std::optional<bool> underline;
        std::optional<bool> strikeOut;
    };
    struct Rule {
        QList<QStringList> compounds; // outermost first; each a set of classes
        int specificity = 0;
        int order = 0;
        Declarations declarations;
    };

    static Declarations parseDeclarations(const QString &block);
    bool matches(const Rule &rule, const HighlightMarkup &markup, int scope) const;

    QList<Rule> m_rules;
    QColor m_foreground;
};
