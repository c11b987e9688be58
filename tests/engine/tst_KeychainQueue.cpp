#include "engine/KeychainQueue.h"

#include <QTest>

#include <atomic>
#include <memory>

using namespace std::chrono_literals;

// The queue held while the application starts: keyring work asked for then runs once it resumes.
class KeychainQueueTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void jobsAskedForWhileHeldRunInOrderOnResume()
    {
        KeychainQueue queue;
        queue.hold();
        std::atomic<int> started{0};
        QStringList answers;
        for (const QString &value : {QStringLiteral("first"), QStringLiteral("second")}) {
            queue.run([value, &started] { ++started; return KeychainQueue::Result{value, std::nullopt}; }, this,
                      [&answers](const KeychainQueue::Result &result) { answers.append(result.value.value_or(QString())); });
        }
        // A receiver gone before the queue resumes is never asked about.
        auto gone = std::make_unique<QObject>();
        queue.run([&started] { ++started; return KeychainQueue::Result{}; }, gone.get(),
                  [](const KeychainQueue::Result &) { QFAIL("answered a receiver that is gone"); });
        gone.reset();

        QTest::qWait(100);
        QCOMPARE(started.load(), 0);
        QVERIFY(answers.isEmpty());

        queue.resume();
        QTRY_COMPARE(answers, QStringList({QStringLiteral("first"), QStringLiteral("second")}));
        QCOMPARE(started.load(), 2);
    }

    // Time spent held is not the keyring's: the time limit starts when the job does.
    void theTimeLimitCountsFromResume()
    {
        KeychainQueue queue;
        queue.setTimeout(200ms);
        queue.hold();
        std::optional<KeychainQueue::Result> answer;
        queue.run([] { return KeychainQueue::Result{QStringLiteral("key"), std::nullopt}; }, this,
                  [&answer](const KeychainQueue::Result &result) { answer = result; });
        QTest::qWait(400);
        QVERIFY(!answer);
        queue.resume();
        QTRY_VERIFY(answer);
        QVERIFY(!answer->error);
        QCOMPARE(answer->value, QStringLiteral("key"));
    }
};

QTEST_GUILESS_MAIN(KeychainQueueTest)
#include "tst_KeychainQueue.moc"
