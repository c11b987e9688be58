#pragma once

// What the benchmarks share: running the event loop without idling, medians and maxima of samples, and a
// watch of the event loop's longest stall.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QProcess>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

// CPU time of the calling thread, in milliseconds.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Heap the C library has handed out and not been given back, in bytes.
inline double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

// Runs the event loop until done() holds or timeoutMs pass. Unlike QTest::qWaitFor, which sleeps
// 10 ms between turns, it never idles, so the stalls measured meanwhile are the application's own.
template<typename Predicate>
bool runUntil(Predicate done, int timeoutMs)
{
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start();
    if (!done())
        loop.exec();
    return done();
}

inline void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Samples {
    QList<double> ms;
    void add(double value) { ms.append(value); }
    double median() const
    {
        QList<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted.isEmpty() ? 0 : sorted.at(sorted.size() / 2);
    }
    double max() const { return ms.isEmpty() ? 0 : *std::max_element(ms.cbegin(), ms.cend()); }
};

// Watches the event loop with a 1 ms timer and keeps the longest gap, and the most CPU time the thread
// used within one gap (its own work, whatever the machine's load).
struct StallWatch {
    QElapsedTimer clock;
    QTimer timer;
    qint64 last = 0;
    double longestMs = 0;
    double lastCpuMs = 0;
    double longestBusyCpuMs = 0;

    StallWatch()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            longestMs = std::max(longestMs, (now - last) / 1e6);
            last = now;
            const double cpu = threadCpuMs();
            longestBusyCpuMs = std::max(longestBusyCpuMs, cpu - lastCpuMs);
            lastCpuMs = cpu;
        });
    }
    void start()
    {
        longestMs = 0;
        longestBusyCpuMs = 0;
        lastCpuMs = threadCpuMs();
        clock.start();
        last = 0;
        timer.start();
    }
    double stop()
    {
        timer.stop();
        return longestMs;
    }
};

// A loaded machine beside the application: busy loops in processes of their own, as many as asked, each
// ended (by its own process id) when the hog goes. KIVO_BENCH_HOG=N in the environment asks a benchmark
// for N of them; without it the figures are taken as the machine is.
class CpuHog {
public:
    explicit CpuHog(int processes)
    {
        for (int i = 0; i < processes; ++i) {
            auto loop = std::make_unique<QProcess>();
            loop->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            if (loop->waitForStarted())
                m_loops.push_back(std::move(loop));
        }
    }
    ~CpuHog()
    {
        for (const auto &loop : m_loops) {
            loop->kill();
            loop->waitForFinished();
        }
    }
    static int requested() { return qEnvironmentVariableIntValue("KIVO_BENCH_HOG"); }
    int size() const { return int(m_loops.size()); }

private:
    std::vector<std::unique_ptr<QProcess>> m_loops;
};
