/*
 * Loads a named theme into a Highlighter and sends code to the shared worker, colouring each
 * returned markup with the theme and font.
 */
#include "ui/highlight/Highlighter.h"

#include "ui/highlight/HighlightWorker.h"

std::unique_ptr<Highlighter> Highlighter::create(const QString &fullThemeName)
{
    auto theme = HighlightTheme::named(fullThemeName);
    if (!theme)
        return nullptr;
    return std::unique_ptr<Highlighter>(new Highlighter(std::move(*theme)));
}

void Highlighter::highlight(const QString &code, const QString &language, QObject *context, Done done) const
{
    // The colours are applied on the GUI thread once the markup is back.
    const HighlightTheme theme = m_theme;
    const QFont font = m_font;
    HighlightWorker::shared().highlight(code, language, context,
        [theme, font, done = std::move(done)](std::optional<HighlightMarkup> markup) {
            if (!markup)
                return done(std::nullopt);
            done(theme.apply(*markup, font));
        });
}
