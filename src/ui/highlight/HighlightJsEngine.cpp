/*
 * Highlights through one context on the calling thread: a named language goes to it directly, and
 * an empty name goes to autoDetect. There, the scorer scores every auto-detection language in
 * parallel, context.best picks the winner by index, and that index selects the matching score's
 * HTML or, for -1, the plain text.
 */
#include "ui/highlight/HighlightJsEngine.h"

#include "ui/highlight/HighlightJsContext.h"
#include "ui/highlight/HighlightJsScorer.h"

#include <QThread>

#include <algorithm>

namespace {

// Helpers beside the calling thread: a third one measured no faster, at another 20 MB.
int helperCount()
{
    // Cores minus the calling thread, clamped to 0 to 2: eight cores give 2 helpers, and one core
    // gives none, so the caller scores every language alone.
    return std::clamp(QThread::idealThreadCount() - 1, 0, 2);
}

} // namespace

struct HighlightJsEngine::Private {
    HighlightJsContext context;
    std::unique_ptr<HighlightJsScorer> scorer; // made on the first auto-detection

    std::optional<QString> autoDetect(const QString &code)
    {
        // Helpers load only the common set plus these embedded grammars, which is enough to score
        // every language that auto-detection tries.
        if (!scorer)
            scorer = std::make_unique<HighlightJsScorer>(helperCount(), context.embeddedGrammars());
        const auto scores = scorer->score(code, context.autoDetectLanguages(), context);
        if (!scores)
            return std::nullopt;
        std::vector<double> relevances;
        relevances.reserve(scores->size());
        for (const auto &score : *scores)
            relevances.push_back(score.relevance);
        const auto best = context.best(relevances);
        if (!best)
            return std::nullopt;
        // The index -1 means plain text ranked first.
        if (*best < 0)
            return context.plainText(code);
        return scores->at(size_t(*best)).html;
    }
};

HighlightJsEngine::HighlightJsEngine()
    : d(std::make_unique<Private>())
{
}

HighlightJsEngine::~HighlightJsEngine() = default;

bool HighlightJsEngine::isValid() const
{
    return d->context.isValid();
}

QString HighlightJsEngine::version() const
{
    return d->context.version();
}

void HighlightJsEngine::collectGarbage()
{
    d->context.collectGarbage();
    if (d->scorer)
        d->scorer->collectGarbage();
}

std::optional<QString> HighlightJsEngine::highlightHtml(const QString &code, const QString &language) const
{
    // An invalid context goes to highlight(), which gives nothing without starting the scorer's
    // helpers.
    if (!language.isEmpty() || !d->context.isValid())
        return d->context.highlight(code, language);
    return d->autoDetect(code);
}
