#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// One JavaScriptCore context, a VM of its own, with highlight.js and its language grammars loaded;
// grammars outside highlight.js's common set take part only when named, not in auto-detection. Code and
// language names reach the script as values. Contexts run in parallel on different threads, but each
// one serves one thread at a time.
class HighlightJsContext {
public:
    struct Score {
        double relevance = 0;
        QString html;
    };

    // Every grammar.
    HighlightJsContext();
    // highlight.js's common set and the named extra grammars only: enough to score the languages that
    // auto-detection tries when the names are another context's embeddedGrammars(), at a fraction of
    // the memory.
    explicit HighlightJsContext(const QStringList &extraGrammars);
    ~HighlightJsContext();
    HighlightJsContext(const HighlightJsContext &) = delete;
    HighlightJsContext &operator=(const HighlightJsContext &) = delete;

    // False when the script could not be loaded; every call then gives nothing.
    bool isValid() const;
    QString version() const;

    // highlight.js's HTML for the code: with the named language (illegal input ignored), or by its own
    // auto-detection over every language when the name is empty. An unknown language gives nothing.
    std::optional<QString> highlight(const QString &code, const QString &language) const;

    // The languages auto-detection tries, in the order it tries them.
    QStringList autoDetectLanguages() const;
    // The grammars those languages embed by name, at any depth.
    QStringList embeddedGrammars() const;
    // The code highlighted in one of those languages as auto-detection does (illegal input stops it).
    std::optional<Score> score(const QString &code, const QString &language) const;
    // The winner among the scores of autoDetectLanguages(), in that order, by the ranking auto-detection
    // uses: the index of the language, or -1 for plain text. Nothing on failure.
    std::optional<int> best(const std::vector<double> &relevances) const;
    // The code as plain text, escaped as auto-detection gives it when no language wins.
    std::optional<QString> plainText(const QString &code) const;
    // Collects the VM's garbage now and sweeps it, so that its freed memory can go back to the system.
    // Without an event loop on the VM's thread nothing else does this but further allocation.
    void collectGarbage() const;

private:
    explicit HighlightJsContext(const std::optional<QStringList> &extraGrammars);

    struct Private;
    std::unique_ptr<Private> d;
};
