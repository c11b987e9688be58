#include "engine/OffThreadRelease.h"

#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

// Records the thread that destroys it.
struct Tracked {
    explicit Tracked(std::atomic<QThread *> &freedOn)
        : freedOn(freedOn)
    {
    }
    ~Tracked() { freedOn.store(QThread::currentThread()); }
    std::atomic<QThread *> &freedOn;
};

} // namespace

// Values let go on a pool thread: the last reference is dropped there, a reference still shared elsewhere
// keeps the data alive and intact.
class OffThreadReleaseTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lastReferenceIsFreedOnAPoolThread()
    {
        std::atomic<QThread *> freedOn{nullptr};
        auto value = std::make_shared<Tracked>(freedOn);
        const std::weak_ptr<Tracked> watch = value;
        OffThreadRelease::release(std::move(value));
        QVERIFY(!value);
        QTRY_VERIFY(watch.expired());
        QVERIFY(freedOn.load() != nullptr);
        QVERIFY(freedOn.load() != QThread::currentThread());
    }

    void sharedDataStaysWithTheOtherReference()
    {
        std::atomic<QThread *> freedOn{nullptr};
        auto kept = std::make_shared<Tracked>(freedOn);
        OffThreadRelease::release(std::shared_ptr<Tracked>(kept));
        QTRY_COMPARE(kept.use_count(), 1L);
        QCOMPARE(freedOn.load(), nullptr);
        kept.reset();
        QCOMPARE(freedOn.load(), QThread::currentThread());

        // A large buffer shared with the caller: the caller's copy reads the same bytes after the release.
        QByteArray buffer(4 << 20, 'x');
        buffer[123] = 'y';
        const QByteArray copy = buffer;
        OffThreadRelease::release(std::move(buffer));
        QTRY_VERIFY(copy.isDetached());
        QCOMPARE(copy.size(), 4 << 20);
        QCOMPARE(copy.count('y'), 1);
    }

    void manyValuesAreAllFreed()
    {
        // Released faster than one thread frees them: every one is freed all the same.
        std::vector<std::weak_ptr<Tracked>> watches;
        std::vector<std::unique_ptr<std::atomic<QThread *>>> threads;
        for (int i = 0; i < 200; ++i) {
            threads.push_back(std::make_unique<std::atomic<QThread *>>(nullptr));
            auto value = std::make_shared<Tracked>(*threads.back());
            watches.push_back(value);
            OffThreadRelease::release(std::move(value));
        }
        for (const auto &watch : watches)
            QTRY_VERIFY(watch.expired());
        for (const auto &thread : threads)
            QVERIFY(thread->load() != QThread::currentThread());
    }
};

QTEST_GUILESS_MAIN(OffThreadReleaseTest)
#include "tst_OffThreadRelease.moc"
