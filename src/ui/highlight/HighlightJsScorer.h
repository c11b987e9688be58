#pragma once

#include "ui/highlight/HighlightJsContext.h"

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Highlights one piece of code in many languages at once, as auto-detection needs: the calling thread
// works through the languages in its own context while helper threads, each with a context of its own,
// take the others. The helpers start, and load highlight.js, on the first call; each costs a thread and
// a JavaScriptCore VM of its own with the common grammars: about 20 MB once it has worked a while
// (4 MB loaded, the rest its heap and compiled code). Like the main thread of the highlighting process,
// the helpers run no event loop, so JavaScriptCore's collection timers never fire on them.
class HighlightJsScorer {
public:
    // Helpers load highlight.js's common grammars and the named extra ones.
    HighlightJsScorer(int helperCount, const QStringList &helperGrammars);
    ~HighlightJsScorer();
    HighlightJsScorer(const HighlightJsScorer &) = delete;
    HighlightJsScorer &operator=(const HighlightJsScorer &) = delete;

    // The code's score in each language, in the languages' order; nothing when any of them failed.
    // `own` is the calling thread's context.
    std::optional<std::vector<HighlightJsContext::Score>> score(const QString &code, const QStringList &languages,
                                                                const HighlightJsContext &own);
    // Each helper collects its VM's garbage on its own thread, as soon as it is free.
    void collectGarbage();

private:
    struct Job;

    void startHelpers();
    void runHelper(int slot);

    const int m_helperCount;
    const QStringList m_helperGrammars;
    std::vector<std::thread> m_helpers;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::shared_ptr<Job> m_job; // the call in progress, if any
    unsigned long long m_generation = 0; // counts calls, so each helper sees each call once
    unsigned long long m_collections = 0; // counts collectGarbage() calls, likewise
    bool m_stopping = false;
};
