/*
 * Runs syntax highlighting on one shared background thread. highlight queues work onto a host
 * object living on that thread, which creates the engine on first use, turns its HTML into
 * HighlightMarkup, and queues done back to the worker's own thread, where it runs only if the
 * context object still exists.
 */
#include "ui/message/highlight/HighlightWorker.h"

#include "ui/message/highlight/HighlightJsEngine.h"

#include <QPointer>

HighlightWorker &HighlightWorker::shared()
{
    static HighlightWorker worker;
    return worker;
}

HighlightWorker::HighlightWorker()
{
    m_thread.setObjectName(QStringLiteral("highlight.js"));
    m_host = new QObject;
    m_host->moveToThread(&m_thread);
    // Direct connection: runs on the highlight thread as it finishes, so the engine and host are
    // deleted on the thread they were used on.
    connect(&m_thread, &QThread::finished, m_host, [this] {
        delete m_engine;
        m_engine = nullptr;
        delete m_host;
        m_host = nullptr;
    }, Qt::DirectConnection);
    m_thread.start();
}

HighlightWorker::~HighlightWorker()
{
    m_thread.quit();
    // Waiting makes the destructor return only after that cleanup has run.
    m_thread.wait();
}

void HighlightWorker::highlight(const QString &code, const QString &language, QObject *context, Done done)
{
    QPointer<QObject> receiver(context);
    QMetaObject::invokeMethod(m_host, [this, code, language, receiver, done = std::move(done)]() mutable {
        if (!m_engine)
            m_engine = new HighlightJsEngine;
        std::optional<HighlightMarkup> markup;
        if (const auto html = m_engine->highlightHtml(code, language))
            markup = HighlightMarkup::fromHtml(*html);
        QMetaObject::invokeMethod(this, [receiver, markup = std::move(markup), done = std::move(done)] {
            if (receiver)
                done(markup);
        }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}
