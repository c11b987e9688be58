#include "ui/message/search/FlatQueue.h"

#include <QTest>

#include <vector>

// The queue's entries come out in the order they went in, however its one buffer is reused: entries taken
// from the front, one put back, more added while some are still waiting (the buffer full and its front
// already taken), or a range added at once.
class FlatQueueTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Operations, one per character: a digit adds that entry, "t" takes the first entry (its value logged),
    // "b" puts the last entry taken back in front, "r" adds the entries 7, 8 and 9 at once, "c" clears.
    void entriesComeOutInOrder_data()
    {
        QTest::addColumn<QString>("operations");
        QTest::addColumn<QString>("taken");
        QTest::addColumn<QString>("left");
        QTest::newRow("first in, first out") << "123ttt" << "123" << "";
        QTest::newRow("an entry put back comes out first again") << "12tb3tt" << "112" << "3";
        QTest::newRow("put back when nothing was taken before it") << "1tb" << "1" << "1";
        QTest::newRow("added while the front was taken") << "1234tt56t" << "123" << "456";
        QTest::newRow("drained, then filled again") << "12tt34t" << "123" << "4";
        QTest::newRow("a range added behind the waiting entries") << "12tr" << "1" << "2789";
        QTest::newRow("ranges added again and again while taking") << "1trtrt" << "178" << "9789";
        QTest::newRow("cleared: nothing waits, later entries come out") << "12tc3" << "1" << "3";
    }

    void entriesComeOutInOrder()
    {
        QFETCH(QString, operations);
        QFETCH(QString, taken);
        QFETCH(QString, left);
        FlatQueue<int> queue;
        QString log;
        int last = -1;
        for (const QChar op : operations) {
            if (op.isDigit()) {
                queue.push_back(op.digitValue());
            } else if (op == u't') {
                last = queue.takeFirst();
                log += QString::number(last);
            } else if (op == u'b') {
                queue.putBackFirst(last);
            } else if (op == u'r') {
                const std::vector<int> range{7, 8, 9};
                queue.append(range.cbegin(), range.cend());
            } else if (op == u'c') {
                queue.clear();
            }
        }
        QCOMPARE(log, taken);
        QString waiting;
        for (const int entry : queue)
            waiting += QString::number(entry);
        QCOMPARE(waiting, left);
        QCOMPARE(queue.size(), std::size_t(left.size()));
        QCOMPARE(queue.empty(), left.isEmpty());
    }

    // Thousands of entries through a queue whose front is taken as others arrive (the buffer compacted
    // again and again): none lost, none out of order.
    void manyEntriesWhileTaking()
    {
        FlatQueue<int> queue;
        int next = 0;
        int expected = 0;
        for (int round = 0; round < 3000; ++round) {
            queue.push_back(next++);
            queue.push_back(next++);
            QCOMPARE(queue.takeFirst(), expected++);
        }
        while (!queue.empty())
            QCOMPARE(queue.takeFirst(), expected++);
        QCOMPARE(expected, next);
    }
};

QTEST_APPLESS_MAIN(FlatQueueTest)
#include "tst_FlatQueue.moc"
