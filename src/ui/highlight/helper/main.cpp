// kivo-highlight: runs highlight.js for Kivo in a process of its own, so that JavaScriptCore (its code,
// its VMs and their heaps, tens of megabytes) is never mapped into Kivo and goes back to the system, all
// of it, when this process ends. Kivo starts it beside itself on the first code block and speaks
// HighlightProtocol over its standard input and output: one request at a time, each answered in turn.
// It ends when its input closes (Kivo let it go, or is gone) or after a minute without work; Kivo starts
// it again on demand.
#include "platform/BackgroundThread.h"
#include "platform/DescriptorWriter.h"
#include "ui/highlight/HighlightJsEngine.h"
#include "ui/highlight/HighlightProtocol.h"

#include <QByteArray>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <memory>

#include <poll.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// How long the jobs must have stopped before the VMs' garbage is collected, and before the process ends.
// With no event loop the engine's own collection timers never fire: without this, the garbage of a long
// answer's code blocks would stay until the next jobs.
constexpr std::chrono::milliseconds collectionDelay = 1s;
constexpr std::chrono::milliseconds idleExitDelay = 60s;
// After a collection the threads are looked at a few times more: those the collection started bear this
// thread's name until they name themselves, and would otherwise wait for the next job to be adopted.
constexpr std::chrono::milliseconds lateAdoptionDelay = 250ms;
constexpr int lateAdoptions = 4;

// The engine starts its compiler and collector threads as it goes, with a policy of its own.
void adoptEngineThreads()
{
    BackgroundThread::adopt({"JITWorker", "HeapHelper"});
}

bool writeAll(const QByteArray &bytes)
{
    return DescriptorWriter::writeAll(STDOUT_FILENO, bytes) == 0;
}

} // namespace

int main()
{
    // Kivo gone: a write fails instead of ending the process by a signal.
    std::signal(SIGPIPE, SIG_IGN);
    // Every thread of this process, the engine's included, yields to Kivo's GUI thread.
    BackgroundThread::enter("kivo-highlight");
    std::unique_ptr<HighlightJsEngine> engine;
    bool garbage = false; // jobs ran since the last collection
    int adoptionsLeft = 0;
    QByteArray input;
    for (;;) {
        pollfd wait{STDIN_FILENO, POLLIN, 0};
        const auto delay = garbage ? collectionDelay : adoptionsLeft > 0 ? lateAdoptionDelay : idleExitDelay;
        const int ready = ::poll(&wait, 1, int(delay.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return 1;
        if (ready == 0) {
            if (!garbage && adoptionsLeft > 0) {
                adoptEngineThreads();
                --adoptionsLeft;
                continue;
            }
            if (!garbage)
                return 0; // idle: Kivo starts another when it needs one
            engine->collectGarbage();
            adoptEngineThreads();
            adoptionsLeft = lateAdoptions;
            garbage = false;
            if (!writeAll(HighlightProtocol::frame(HighlightProtocol::Reply{HighlightProtocol::collectedNotice, {}})))
                return 0;
            continue;
        }
        char chunk[64 * 1024];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0; // Kivo closed the input
        input.append(chunk, n);
        for (;;) {
            QByteArray payload;
            const auto taken = HighlightProtocol::takeFrame(input, payload);
            if (taken == HighlightProtocol::Take::Incomplete)
                break;
            const auto request = taken == HighlightProtocol::Take::Taken ? HighlightProtocol::readRequest(payload)
                                                                         : std::nullopt;
            if (!request || request->id == HighlightProtocol::collectedNotice)
                return 2; // not Kivo speaking
            if (!engine)
                engine = std::make_unique<HighlightJsEngine>();
            HighlightProtocol::Reply reply{request->id, {}};
            if (const auto html = engine->highlightHtml(request->code, request->language))
                reply.markup = HighlightMarkup::fromHtml(*html);
            garbage = true;
            adoptEngineThreads();
            if (!writeAll(HighlightProtocol::frame(reply)))
                return 0;
        }
    }
}
