#include "platform/BackgroundThread.h"

#include "support/ProcessThreads.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace {

QString currentName()
{
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return QString::fromUtf8(name);
}

} // namespace

class BackgroundThreadTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The thread takes the batch policy and its name once; a thread it starts afterwards is a background
    // thread too (the highlighter's engine starts its own threads); the thread that started it is not.
    void aThreadBecomesABackgroundThreadOnceWithTheThreadsItStarts()
    {
        int policy = -1;
        int childPolicy = -1;
        QString name;
        QString nameAfterSecondCall;
        std::thread thread([&] {
            BackgroundThread::enter("kivo-test");
            policy = sched_getscheduler(0);
            name = currentName();
            std::thread child([&] { childPolicy = sched_getscheduler(0); });
            child.join();
            BackgroundThread::enter("kivo-other");
            nameAfterSecondCall = currentName();
        });
        thread.join();
        QCOMPARE(policy, SCHED_BATCH);
        QCOMPARE(name, QStringLiteral("kivo-test"));
        QCOMPARE(childPolicy, SCHED_BATCH);
        QCOMPARE(nameAfterSecondCall, QStringLiteral("kivo-test"));
        QCOMPARE(sched_getscheduler(0), SCHED_OTHER); // the thread that started it, running this test
    }

    // Threads a library started with a policy of its own are found by name, also when started after an
    // earlier look; others are left as they are.
    void threadsStartedElsewhereAreAdoptedByName()
    {
        std::atomic<int> named{0};
        std::atomic<bool> done{false};
        const auto start = [&](const char *name) {
            return std::thread([&, name] {
                pthread_setname_np(pthread_self(), name);
                ++named;
                while (!done)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
        };
        std::thread first = start("kivo-adoptee");
        std::thread other = start("kivo-bystander");
        QTRY_COMPARE(named.load(), 2);
        // One that names itself only after a look: until then it bears the name of the thread that started it.
        std::atomic<bool> nameNow{false};
        std::thread slow([&] {
            while (!nameNow)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            pthread_setname_np(pthread_self(), "kivo-adoptee");
            ++named;
            while (!done)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        BackgroundThread::adopt({"kivo-adoptee"});
        nameNow = true;
        std::thread later = start("kivo-adoptee");
        QTRY_COMPARE(named.load(), 4);
        BackgroundThread::adopt({"kivo-adoptee"});

        const auto adoptees = ProcessThreads::named(QStringLiteral("kivo-adoptee"));
        const auto bystanders = ProcessThreads::named(QStringLiteral("kivo-bystander"));
        done = true;
        for (std::thread *thread : {&first, &other, &slow, &later})
            thread->join();
        QCOMPARE(adoptees.size(), 3);
        for (const ProcessThreads::Thread &thread : adoptees)
            QCOMPARE(thread.policy, SCHED_BATCH);
        QCOMPARE(bystanders.size(), 1);
        QCOMPARE(bystanders.first().policy, SCHED_OTHER);
    }
};

QTEST_GUILESS_MAIN(BackgroundThreadTest)
#include "tst_BackgroundThread.moc"
