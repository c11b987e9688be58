#pragma once

#include "ui/highlight/HighlightTheme.h"
#include "ui/highlight/HighlightedCode.h"

#include <QFont>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// highlight.js with one colour theme and a code font. The engine itself is shared by all
// highlighters (its output does not depend on the theme); this adds the theme's colours.
class Highlighter {
public:
    using Done = std::function<void(std::optional<HighlightedCode>)>;

    // Nothing when the theme cannot be loaded.
    static std::unique_ptr<Highlighter> create(const QString &fullThemeName);

    void setCodeFont(const QFont &font) { m_font = font; }
    QFont codeFont() const { return m_font; }
    const HighlightTheme &theme() const { return m_theme; }

    // Highlights off the GUI thread with the named language, or auto-detection when it is empty.
    // done runs on the GUI thread while context lives; nothing for an unknown language or a failure.
    void highlight(const QString &code, const QString &language, QObject *context, Done done) const;

    HighlightedCode apply(const HighlightMarkup &markup) const { return m_theme.apply(markup, m_font); }

private:
    explicit Highlighter(HighlightTheme theme) : m_theme(std::move(theme)) {}

    HighlightTheme m_theme;
    QFont m_font;
};
