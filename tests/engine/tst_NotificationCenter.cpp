/*
 * Checks that a notification center calls each callback registered for an observer object and a
 * notification name, and does so synchronously inside post, passing the posted object and user
 * info through. The tests also cover three cases: deliveries skip other names, destroyed observers
 * and removed observers; a post made while nobody listens is not replayed to later registrations;
 * and a callback may remove or add registrations while a post is still being delivered.
 */
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"

#include <QTest>

class NotificationCenterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void deliversSynchronouslyWithObjectAndUserInfo()
    {
        NotificationCenter center;
        QObject observer;
        QList<Notification> received;
        center.addObserver(&observer, NotificationName::openSettings,
                           [&](const Notification &n) { received.append(n); });
        // Delivery happens inside post, so the checks right after it need no event loop; the name
        // check below also pins the constant's string form.
        center.post(NotificationName::openSettings, QVariant(42), {{QStringLiteral("tab"), QStringLiteral("UI")}});
        QCOMPARE(received.size(), 1);
        QCOMPARE(received[0].name, QStringLiteral("OpenSettings"));
        QCOMPARE(received[0].object.toInt(), 42);
        QCOMPARE(received[0].userInfo.value(QStringLiteral("tab")).toString(), QStringLiteral("UI"));
    }

    void onlyMatchingNamesAndLiveObserversReceive()
    {
        NotificationCenter center;
        int calls = 0;
        {
            // The observer is destroyed when this block ends, so its registration must not fire
            // when stopStreaming is posted later.
            QObject shortLived;
            center.addObserver(&shortLived, NotificationName::stopStreaming, [&](const Notification &) { ++calls; });
        }
        QObject observer;
        center.addObserver(&observer, NotificationName::captureWindow, [&](const Notification &) { ++calls; });
        center.post(NotificationName::stopStreaming);
        QCOMPARE(calls, 0);
        // After removal the captureWindow registration no longer fires, so calls stays 0 across
        // both posts.
        center.removeObserver(&observer);
        center.post(NotificationName::captureWindow);
        QCOMPARE(calls, 0);
    }

    void aPostWithoutObserversIsLost()
    {
        NotificationCenter center;
        center.post(NotificationName::captureWindow);
        QObject observer;
        int calls = 0;
        center.addObserver(&observer, NotificationName::captureWindow, [&](const Notification &) { ++calls; });
        QCOMPARE(calls, 0);
    }

    void observersMayChangeRegistrationsWhileDelivering()
    {
        NotificationCenter center;
        QObject a, b;
        int bCalls = 0;
        center.addObserver(&a, NotificationName::focusTextInput, [&](const Notification &) {
            // b is removed from inside a's callback during the same post, so b's callback must not
            // run even though it was registered before the post; the nested addObserver adds to
            // the list being delivered.
            center.removeObserver(&b);
            center.addObserver(&a, NotificationName::focusTextInput, [](const Notification &) {});
        });
        center.addObserver(&b, NotificationName::focusTextInput, [&](const Notification &) { ++bCalls; });
        center.post(NotificationName::focusTextInput);
        QCOMPARE(bCalls, 0);
    }
};

QTEST_GUILESS_MAIN(NotificationCenterTest)
#include "tst_NotificationCenter.moc"
