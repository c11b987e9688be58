#include "ui/highlight/HighlightWorker.h"

#include "engine/SliceScheduler.h"
#include "platform/Log.h"
#include "ui/highlight/HighlightProtocol.h"

#include <QFileInfo>
#include <QPointer>

#include <utility>

KIVO_LOGGING_CATEGORY(lcHighlightWorker, HighlightWorker)

namespace {

HighlightWorker *sharedWorker = nullptr;

// A helper let go has this long to end after its input is closed before it is killed.
constexpr std::chrono::milliseconds retireGrace{5000};

} // namespace

struct HighlightWorker::Job {
    quint64 id = 0;
    QString code;
    QString language;
    QPointer<QObject> receiver;
    Done done;
    bool resent = false; // sent again to a new helper after the last one ended without a fault
};

HighlightWorker &HighlightWorker::shared()
{
    static HighlightWorker worker;
    sharedWorker = &worker;
    return worker;
}

void HighlightWorker::releaseSharedEngine()
{
    if (sharedWorker)
        sharedWorker->releaseEngine();
}

QString HighlightWorker::defaultProgram()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() + QStringLiteral("/kivo-highlight");
}

HighlightWorker::HighlightWorker(QString program)
    : m_program(std::move(program))
{
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(jobTimeout);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        qCWarning(lcHighlightWorker, "the highlighting helper took too long over a block of code; it is ended");
        if (m_helper)
            m_helper->kill();
    });
}

HighlightWorker::~HighlightWorker()
{
    if (sharedWorker == this)
        sharedWorker = nullptr;
    for (QProcess *helper : {m_helper, m_retiring}) {
        if (!helper)
            continue;
        helper->disconnect(this);
        helper->kill();
        helper->waitForFinished(1000); // an ended process, at exit
        delete helper;
    }
}

qint64 HighlightWorker::helperProcessId() const
{
    return m_helper ? m_helper->processId() : 0;
}

void HighlightWorker::highlight(const QString &code, const QString &language, QObject *context, Done done)
{
    auto job = std::make_shared<Job>();
    job->id = ++m_lastId;
    job->code = code;
    job->language = language;
    job->receiver = context;
    job->done = std::move(done);
    m_jobs.push_back(std::move(job));
    sendNext();
}

void HighlightWorker::releaseEngine()
{
    m_unavailable = false;
    m_releasing = true;
    sendNext();
}

void HighlightWorker::sendNext()
{
    while (!m_current && !m_jobs.empty()) {
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        if (!job->receiver)
            continue;
        if (m_unavailable || (!m_helper && !startHelper())) {
            answer(std::move(job), std::nullopt);
            continue;
        }
        m_current = std::move(job);
        m_helper->write(HighlightProtocol::frame(HighlightProtocol::Request{m_current->id, m_current->code,
                                                                             m_current->language}));
        m_timeout.start();
    }
    if (!m_current && m_jobs.empty() && m_releasing) {
        m_releasing = false;
        stopHelper();
    }
}

bool HighlightWorker::startHelper()
{
    auto *helper = new QProcess(this);
    helper->setProgram(m_program);
    // Its warnings go where Kivo's go.
    helper->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper->setInputChannelMode(QProcess::ManagedInputChannel);
    connect(helper, &QProcess::readyReadStandardOutput, this, [this, helper] {
        if (helper == m_helper)
            readReplies();
    });
    // Its end is told after the current pass of the event loop, never from inside a call of this class.
    connect(helper, &QProcess::finished, this, [this, helper](int code, QProcess::ExitStatus status) {
        helperEnded(helper, status == QProcess::NormalExit && code == 0);
    }, Qt::QueuedConnection);
    connect(helper, &QProcess::errorOccurred, this, [this, helper](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // a crash is told by finished() as well
        if (helper == m_helper) {
            qCWarning(lcHighlightWorker, "the highlighting helper %s cannot be started: %s", qPrintable(m_program),
                      qPrintable(helper->errorString()));
            m_unavailable = true;
        }
        helperEnded(helper, false);
    }, Qt::QueuedConnection);
    m_received.clear();
    helper->start(QIODevice::ReadWrite);
    if (helper->state() == QProcess::NotRunning) {
        // Refused at once (its end is still told, and deletes it).
        qCWarning(lcHighlightWorker, "the highlighting helper %s cannot be started: %s", qPrintable(m_program),
                  qPrintable(helper->errorString()));
        m_unavailable = true;
        return false;
    }
    m_helper = helper;
    return true;
}

void HighlightWorker::stopHelper()
{
    QProcess *helper = std::exchange(m_helper, nullptr);
    if (!helper)
        return;
    if (m_retiring)
        endHelper(m_retiring);
    m_retiring = helper;
    // It ends once it has read to the end of its input.
    helper->closeWriteChannel();
    QTimer::singleShot(retireGrace, helper, [helper] { helper->kill(); });
}

void HighlightWorker::endHelper(QProcess *helper)
{
    helper->disconnect(this);
    helper->kill();
    // Reaped when its end is told; deleted with it.
    connect(helper, &QProcess::finished, helper, &QObject::deleteLater);
    if (helper->state() == QProcess::NotRunning)
        helper->deleteLater();
}

void HighlightWorker::readReplies()
{
    m_received += m_helper->readAllStandardOutput();
    for (;;) {
        QByteArray payload;
        const auto taken = HighlightProtocol::takeFrame(m_received, payload);
        if (taken == HighlightProtocol::Take::Incomplete)
            return;
        auto reply = taken == HighlightProtocol::Take::Taken ? HighlightProtocol::readReply(payload)
                                                                   : std::nullopt;
        if (!reply || (reply->id != HighlightProtocol::collectedNotice && (!m_current || reply->id != m_current->id))) {
            qCWarning(lcHighlightWorker, "the highlighting helper's answer cannot be read; it is ended");
            // Whatever else it writes is not read.
            disconnect(m_helper, &QProcess::readyReadStandardOutput, this, nullptr);
            m_received.clear();
            m_helper->kill();
            return;
        }
        if (reply->id == HighlightProtocol::collectedNotice) {
            ++m_collections;
            continue;
        }
        m_timeout.stop();
        answer(std::exchange(m_current, nullptr), std::move(reply->markup));
        sendNext();
        if (!m_helper)
            return;
    }
}

void HighlightWorker::helperEnded(QProcess *helper, bool finishedCleanly)
{
    if (helper == m_retiring) {
        m_retiring = nullptr;
        ++m_releases;
        helper->deleteLater();
        return;
    }
    if (helper != m_helper) {
        helper->deleteLater();
        return;
    }
    m_helper = nullptr;
    m_received.clear();
    m_timeout.stop();
    helper->deleteLater();
    if (auto job = std::exchange(m_current, nullptr)) {
        // A helper that ended on its own while idle, just as the job was sent, has not seen it: the job
        // goes to the next one. Any other end loses it: the code stays plain.
        if (finishedCleanly && !job->resent) {
            job->resent = true;
            m_jobs.push_front(std::move(job));
        } else {
            answer(std::move(job), std::nullopt);
        }
    }
    sendNext();
}

void HighlightWorker::answer(std::shared_ptr<Job> job, std::optional<HighlightMarkup> markup)
{
    // Several answers often come back in one pass of the event loop: they are handed out from the next one,
    // a slice at a time. Colours come after the segments of an answer and before find's text ahead: the
    // code already shows, plain, meanwhile.
    m_answers.emplace_back(std::move(job), std::move(markup));
    if (!SliceScheduler::instance().isScheduled(this))
        SliceScheduler::instance().schedule(this, SliceScheduler::Highlight, [this](QDeadlineTimer deadline) {
            return handOutAnswers(deadline);
        });
}

bool HighlightWorker::handOutAnswers(QDeadlineTimer deadline)
{
    return SliceScheduler::runSlice(deadline, [this] { return !m_answers.empty(); }, [this] {
        auto [job, markup] = std::move(m_answers.front());
        m_answers.pop_front();
        // Its context may have gone meanwhile.
        if (job->receiver)
            job->done(markup);
        return true;
    });
}
