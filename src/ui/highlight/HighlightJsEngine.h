#pragma once

#include <QString>

#include <memory>
#include <optional>

// highlight.js 11 running in JavaScriptCore. Loads the embedded script and every language grammar;
// grammars outside highlight.js's common set take part only when named, not in auto-detection.
// Code and language reach the script as values. Not thread-safe: use one engine from one thread.
//
// Auto-detection highlights the code in every candidate language, so it spreads the candidates over
// the calling thread and up to two helper threads, each with a JavaScriptCore VM of its own; the
// winner is chosen as highlight.js chooses it, so the result is the same as its own auto-detection.
// The helpers start on the first auto-detection and cost a thread and about 20 MB each.
class HighlightJsEngine {
public:
    HighlightJsEngine();
    ~HighlightJsEngine();
    HighlightJsEngine(const HighlightJsEngine &) = delete;
    HighlightJsEngine &operator=(const HighlightJsEngine &) = delete;

    // False when the script could not be loaded; every highlight then gives nothing.
    bool isValid() const;

    // highlight.js's HTML for the code: with the named language, or auto-detected when the name is
    // empty. An unknown language or a failure gives nothing.
    std::optional<QString> highlightHtml(const QString &code, const QString &language) const;

    QString version() const;

    // Collects the garbage of every VM, the helpers' on their own threads; see HighlightJsContext.
    void collectGarbage();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
