#include "ui/message/markdown/MarkdownParseJob.h"

#include "platform/BackgroundThread.h"
#include "ui/message/markdown/MarkdownParser.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>
#include <QtConcurrent>

#include <chrono>

using Doc = MarkdownDocument;

namespace {

std::atomic<int> budget{MarkdownParseJob::defaultBudgetMs};

// Parses run here, never on the GUI thread. The pool is never destroyed: a runaway parse of
// hostile text must not hold up the end of the process.
QThreadPool *parsePool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(32);
        return p;
    }();
    return pool;
}

// Posted below the priority of a window's paint: a result is taken after the paint already due, and what
// it changes is painted in the next round of posted events, not in the same one.
const QEvent::Type resultEvent = QEvent::Type(QEvent::registerEventType());
constexpr int resultPriority = Qt::LowEventPriority - 1;

qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

int MarkdownParseJob::budgetMs()
{
    return budget.load();
}

void MarkdownParseJob::setBudgetMs(int milliseconds)
{
    budget.store(milliseconds);
}

qint64 MarkdownParseJob::tableCells(const MarkdownDocument &doc)
{
    qint64 cells = 0;
    for (const Doc::Block &block : doc.blocks) {
        if (block.kind == Doc::Block::Kind::Table)
            cells += qint64(block.rows.size()) * block.alignments.size();
    }
    return cells;
}

MarkdownParseJob::MarkdownParseJob(QObject *parent)
    : QObject(parent)
{
    m_budget.setSingleShot(true);
    connect(&m_budget, &QTimer::timeout, this, &MarkdownParseJob::budgetExpired);
    connect(&m_watcher, &QFutureWatcher<DocumentPtr>::finished, this, &MarkdownParseJob::ended);
}

MarkdownParseJob::~MarkdownParseJob()
{
    // A parse still running finishes on its own; its result is dropped.
    abandon();
}

void MarkdownParseJob::start(const QString &text, const DocumentPtr &previous, const QString &previousText)
{
    m_running = true;
    m_text = text;
    m_budget.start(budgetMs());
    auto startedAt = std::make_shared<std::atomic<qint64>>(-1);
    m_startedAt = startedAt;
    // Text that grew at its end is parsed on from the last top-level block of the text before: only that part
    // can have changed.
    DocumentPtr from;
    if (previous && previous->resume.offset >= 0 && text.size() >= previous->resume.offset
        && QStringView(text).left(previous->resume.offset) == QStringView(previousText).left(previous->resume.offset))
        from = previous;
    m_watcher.setFuture(QtConcurrent::run(parsePool(), [text, from, startedAt] {
        BackgroundThread::enter("kivo-parse");
        // Parses take turns; the budget counts from this parse's turn.
        const auto started = [&startedAt] { startedAt->store(steadyMs()); };
        return std::make_shared<const Doc>(from ? MarkdownParser::parseFrom(*from, text, started)
                                                : MarkdownParser::parse(text, started));
    }));
}

void MarkdownParseJob::abandon()
{
    m_watcher.disconnect(this);
    m_resultDue = false;
    m_budget.stop();
}

void MarkdownParseJob::ended()
{
    m_inTime = m_budget.isActive();
    m_budget.stop();
    m_resultDue = true;
    QCoreApplication::postEvent(this, new QEvent(resultEvent), resultPriority);
}

bool MarkdownParseJob::event(QEvent *event)
{
    if (event->type() != resultEvent)
        return QObject::event(event);
    if (std::exchange(m_resultDue, false)) {
        m_running = false;
        Q_EMIT finished(m_inTime ? m_watcher.result() : nullptr);
    }
    return true;
}

void MarkdownParseJob::budgetExpired()
{
    // The budget counts from the start of the parse, not from a wait for a free thread.
    const qint64 startedAt = m_startedAt ? m_startedAt->load() : 0;
    const qint64 left = startedAt < 0 ? budgetMs() : startedAt + budgetMs() - steadyMs();
    if (left > 0)
        return m_budget.start(int(left));
    Q_EMIT overBudget();
}
