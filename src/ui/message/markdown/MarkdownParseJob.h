#pragma once

#include "ui/message/markdown/MarkdownDocument.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <memory>

// Parses one message's text into blocks on a worker thread, one parse at a time, within a budget of time
// counted from when the parse has its turn (parses of all views take turns in cmark). Text that grew at its
// end is parsed on from the last top-level block of the document before. The result is handed over after
// the paint already due, never in the middle of the GUI thread's work. GUI thread only; the parse itself
// runs on a pool that is never destroyed, so a runaway parse of hostile text never holds up the end of the
// process.
class MarkdownParseJob : public QObject {
    Q_OBJECT
public:
    using DocumentPtr = std::shared_ptr<const MarkdownDocument>;

    static constexpr int defaultBudgetMs = 250;
    // How long one parse may run, from when it has its turn; process-wide.
    static int budgetMs();
    static void setBudgetMs(int milliseconds);

    explicit MarkdownParseJob(QObject *parent = nullptr);
    ~MarkdownParseJob() override;

    // Parses text; previous (parsed from previousText) is taken over as far as text begins with the same
    // blocks. Only one parse runs at a time: call it once finished() has come.
    void start(const QString &text, const DocumentPtr &previous, const QString &previousText);
    // True from start() until finished() (also after overBudget()).
    bool isRunning() const { return m_running; }
    // The text of the parse running, or of the last one.
    const QString &text() const { return m_text; }
    // Stops listening: the parse in flight finishes on its own and its result is dropped; no signal follows.
    void abandon();

    // The cells of all tables of doc.
    static qint64 tableCells(const MarkdownDocument &doc);

Q_SIGNALS:
    // The parse in flight has run over its budget; finished() follows when it ends, without a document.
    void overBudget();
    // The parse ended: doc is its result, or null when it ran over its budget.
    void finished(const MarkdownParseJob::DocumentPtr &doc);

protected:
    bool event(QEvent *event) override;

private:
    // The worker is done: the budget stops, and the result is taken after the paint already due.
    void ended();
    void budgetExpired();

    QString m_text;
    bool m_running = false;
    bool m_resultDue = false; // the parse ended and its result waits to be taken
    bool m_inTime = false;
    QFutureWatcher<DocumentPtr> m_watcher;
    QTimer m_budget;
    std::shared_ptr<std::atomic<qint64>> m_startedAt; // steady ms; -1 while waiting for its turn
};
