/*
 * Drives ApiConnectionTester against a FakeProvider, a local HTTP server that plays answers queued
 * with enqueue and records each request it receives. init gives every slot a fresh server and a
 * shown tester; a slot sets key, base URL and model with setInputs, presses Test Connection by
 * mouse or keyboard, then reads the outcome from apiTestStatus, apiTestError, the badge and every
 * text the widget exposes. Later slots change, hide or destroy the tester while a delayed answer
 * is still on its way, to check that results no longer wanted are dropped. Keyboard slots check
 * that focus stays on the test button rather than passing to a neighbouring Close button.
 */
#include "support/FakeProvider.h"
#include "ui/design/Announcer.h"
#include "ui/design/IconButton.h"
#include "ui/settings/providers/ApiConnectionTester.h"
#include "ui/settings/providers/SecretRedaction.h"
#include "ui/settings/providers/TestConnectionButton.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using Status = ApiConnectionTester::ApiTestStatus;
using Answer = FakeProvider::Answer;

namespace {

// Builds the compact OpenAI-style error envelope: errorBody("No.") gives
// {"error":{"message":"No.","type":"invalid_request_error"}}. The tester is expected to show the
// message after "status code <n> ", as the failure rows spell out.
QByteArray errorBody(const QString &message)
{
    return QJsonDocument(QJsonObject{{"error", QJsonObject{{"message", message}, {"type", "invalid_request_error"}}}})
        .toJson(QJsonDocument::Compact);
}

// A chat completion whose answer starts only after ms.
Answer delayedCompletion(int ms)
{
    // The delay holds the reply back long enough for a slot to see the tester still testing, or to
    // change, hide or destroy it before the answer lands; the body is sent with Content-Length
    // framing.
    Answer answer;
    answer.delay(ms).head(200, {{"Content-Type", "application/json"}}, Answer::Framing::ContentLength);
    return answer.write(FakeProvider::completionBody(QStringLiteral("late"))).end();
}

// A port on which nothing listens.
quint16 closedPort()
{
    // listen with no port asks the system for a free one; closing the server releases it, so a
    // connection to that port is refused unless another process takes it in between.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// The texts the tester shows, its tool tips and accessible names.
QStringList everythingShown(const QWidget &tester)
{
    // Collects tool tips, accessible names and descriptions of every child widget, plus label
    // texts, empty strings included; used both to find "Connected" or "Failed" and to prove the
    // API key appears nowhere a user or screen reader could read it.
    QStringList texts;
    for (const QWidget *widget : tester.findChildren<QWidget *>()) {
        texts << widget->toolTip() << widget->accessibleName() << widget->accessibleDescription();
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            texts << label->text();
    }
    return texts;
}

}

// A window with a tester and, after it, a "Close" button that counts its presses: where Qt would hand the
// keyboard on from the tester, as in a sheet.
struct TesterBesideClose {
    // The tester and button are created without a parent; adding them to the window's layout
    // reparents them, so the window deletes both when the struct goes out of scope.
    QWidget window;
    ApiConnectionTester *tester = new ApiConnectionTester;
    QPushButton *close = new QPushButton(QStringLiteral("Close"));
    // Read through a const reference in the keyboard slots, so any press of Close that a stray
    // Space caused would show up as a non-zero count.
    int closes = 0;

    TesterBesideClose()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(tester);
        layout->addWidget(close);
        QObject::connect(close, &QPushButton::clicked, &window, [this] { ++closes; });
        window.show();
    }
};

class ApiConnectionTesterTest : public QObject {
    Q_OBJECT
private:
    // Both are rebuilt by init for every slot; cleanup destroys the tester before the server it
    // may still be talking to.
    FakeProvider *m_provider = nullptr;
    std::unique_ptr<ApiConnectionTester> m_tester;

    // The model defaults to "test-model", which oneNonStreamedRequestSaysHi then expects in the
    // request body.
    void run(const QString &key, const QString &baseURL, const QString &model = QStringLiteral("test-model"))
    {
        m_tester->setInputs(key, baseURL, model);
        QTest::mouseClick(m_tester->testButton(), Qt::LeftButton);
    }
    // The tester is handed the base URL ending in /v1 and appends the endpoint itself, giving the
    // /v1/chat/completions path checked below.
    QString v1() const { return m_provider->url(QStringLiteral("/v1")).toString(); }

private Q_SLOTS:
    void init()
    {
        m_provider = new FakeProvider;
        m_tester = std::make_unique<ApiConnectionTester>();
        m_tester->show();
    }
    void cleanup()
    {
        m_tester.reset();
        delete m_provider;
    }

    // The button is enabled only when key, base URL and model are all non-empty; emptiness is
    // judged without trimming, so a key of two spaces enables it. No test has run, so the badge
    // stays hidden in every row.
    void theButtonNeedsAllThreeTexts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("all present") << "k" << "http://127.0.0.1:1/v1" << "m" << true;
        QTest::newRow("no key") << "" << "http://127.0.0.1:1/v1" << "m" << false;
        QTest::newRow("no base URL") << "k" << "" << "m" << false;
        QTest::newRow("no model") << "k" << "http://127.0.0.1:1/v1" << "" << false;
        QTest::newRow("a key of spaces counts") << "  " << "http://127.0.0.1:1/v1" << "m" << true;
    }
    void theButtonNeedsAllThreeTexts()
    {
        QFETCH(QString, key);
        QFETCH(QString, url);
        QFETCH(QString, model);
        QFETCH(bool, enabled);
        m_tester->setInputs(key, url, model);
        QCOMPARE(m_tester->testButton()->isEnabled(), enabled);
        QVERIFY(!m_tester->badge()->isVisible());
    }

    // Checks the exact wire format: one POST, a Bearer header with the key as given, and a JSON
    // body with exactly three keys, stream false and a single user message "hi".
    void oneNonStreamedRequestSaysHi()
    {
        m_provider->enqueue(Answer::body(200, FakeProvider::completionBody(QStringLiteral("Hello"))));
        run(QStringLiteral("k1"), v1());
        // Checked straight after the click, before the event loop runs, so the testing state and
        // spinner must be set at once, not when the reply arrives.
        QVERIFY(m_tester->isTestingApi());
        QVERIFY(m_tester->testButton()->isSpinning());
        QVERIFY(!m_tester->testButton()->isEnabled());
        QTRY_COMPARE(m_tester->apiTestStatus(), Status::success);
        QVERIFY(!m_tester->isTestingApi());
        QVERIFY(m_tester->testButton()->isEnabled());
        QVERIFY(m_tester->badge()->isVisible());
        QVERIFY(everythingShown(*m_tester).contains(QStringLiteral("Connected")));
        QCOMPARE(m_tester->apiTestError(), QString());

        QCOMPARE(m_provider->requests().size(), 1);
        const FakeProvider::Request request = m_provider->requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/v1/chat/completions"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer k1"));
        const QJsonObject body = request.json();
        QCOMPARE(body.keys(), (QStringList{"messages", "model", "stream"}));
        QCOMPARE(body.value("model").toString(), QStringLiteral("test-model"));
        QCOMPARE(body.value("stream").toBool(true), false);
        QCOMPARE(body.value("messages").toArray(), (QJsonArray{QJsonObject{{"role", "user"}, {"content", "hi"}}}));
    }

    // A status of 0 marks the closed-port row: no answer is queued and the URL points at
    // closedPort. In the "key echoed" row the server repeats the key, and the shown text must
    // carry SecretRedaction::mask in its place.
    void failuresShowTheirDescription_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("refused key") << "bad" << 401 << "Incorrect API key." << "status code 401 Incorrect API key.";
        QTest::newRow("key echoed") << "sk-live-123456" << 401 << "Incorrect API key provided: sk-live-123456."
                                    << "status code 401 Incorrect API key provided: " + SecretRedaction::mask + ".";
        QTest::newRow("closed port") << "k1" << 0 << ""
                                     << "Failed to communicate with OpenAI Compatible API: Connection refused";
    }
    void failuresShowTheirDescription()
    {
        QFETCH(QString, key);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QString url = v1();
        if (status == 0)
            url = QStringLiteral("http://127.0.0.1:%1/v1").arg(closedPort());
        else
            m_provider->enqueue(Answer::body(status, errorBody(message)));
        run(key, url);
        QTRY_COMPARE(m_tester->apiTestStatus(), Status::failure);
        QCOMPARE(m_tester->apiTestError(), shown);
        const QStringList texts = everythingShown(*m_tester);
        QVERIFY(texts.contains(QStringLiteral("Failed")));
        QVERIFY(texts.contains(shown));
        // Only keys longer than four characters are searched for: "bad" (3) and "k1" (2) could
        // match ordinary words, while "sk-live-123456" must not appear in any shown text.
        if (key.size() > 4) {
            for (const QString &text : texts)
                QVERIFY2(!text.contains(key), qPrintable(text));
        }
    }

    // Pressed from the keyboard, the button keeps the keyboard while it is disabled for the test (Qt would
    // hand it to the next control, in a sheet its Close button, which the next Space would press); the
    // result is announced, and Space tests again.
    void theButtonKeepsTheKeyboardWhileItTests()
    {
        TesterBesideClose beside;
        QWidget &window = beside.window;
        ApiConnectionTester *tester = beside.tester;
        const int &closes = beside.closes;
        QVERIFY(QTest::qWaitForWindowActive(&window));
        tester->setInputs(QStringLiteral("sk-test"), v1(), QStringLiteral("test-model"));
        // The 300 ms delay keeps the test running while focus is checked on a disabled button.
        m_provider->enqueue(delayedCompletion(300));
        tester->testButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tester->testButton(), Qt::Key_Space);
        QVERIFY(tester->isTestingApi());
        QVERIFY(!tester->testButton()->isEnabled());
        QCOMPARE(QApplication::focusWidget(), tester->testButton());
        QTRY_COMPARE(tester->apiTestStatus(), Status::success);
        QCOMPARE(QApplication::focusWidget(), tester->testButton());
        QCOMPARE(Announcer::of(&window)->text(), QStringLiteral("Connected"));

        m_provider->enqueue(Answer::body(401, errorBody(QStringLiteral("bad key"))));
        // Sent to the window rather than the button, so Space reaches whatever holds focus; the
        // result and the zero count of closes prove that is still the test button.
        QTest::keyClick(window.windowHandle(), Qt::Key_Space);
        QTRY_COMPARE(tester->apiTestStatus(), Status::failure);
        QCOMPARE(closes, 0);
        QCOMPARE(QApplication::focusWidget(), tester->testButton());
        QCOMPARE(Announcer::of(&window)->text(), QStringLiteral("Failed: ") + tester->apiTestError());
        // Tab goes on from it.
        QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != tester->testButton());
    }

    // The result dismissed from the keyboard: the keyboard goes back to "Test Connection", not on to the
    // control after the tester (in a sheet, its Close button, which the next Space would press).
    void dismissingAResultGivesTheKeyboardBackToTheButton_data()
    {
        QTest::addColumn<bool>("works");
        QTest::newRow("connected") << true;
        QTest::newRow("failed") << false;
    }
    // Run once for a success and once for a failure, since the badge, and so the dismiss button,
    // differs between them.
    void dismissingAResultGivesTheKeyboardBackToTheButton()
    {
        QFETCH(bool, works);
        TesterBesideClose beside;
        QWidget &window = beside.window;
        ApiConnectionTester *tester = beside.tester;
        const int &closes = beside.closes;
        QVERIFY(QTest::qWaitForWindowActive(&window));
        tester->setInputs(QStringLiteral("sk-test"), v1(), QStringLiteral("test-model"));
        m_provider->enqueue(works ? Answer::body(200, FakeProvider::completionBody(QStringLiteral("hi")))
                                  : Answer::body(401, errorBody(QStringLiteral("bad key"))));
        tester->testButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window.windowHandle(), Qt::Key_Space);
        QTRY_COMPARE(tester->apiTestStatus(), works ? Status::success : Status::failure);

        // Focus is moved to the dismiss button first, so the later check shows that dismissing,
        // not the earlier Space, brings it back to the test button.
        tester->dismissButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window.windowHandle(), Qt::Key_Space);
        QCOMPARE(tester->apiTestStatus(), Status::none);
        QVERIFY(!tester->badge()->isVisible());
        QCOMPARE(QApplication::focusWidget(), tester->testButton());
        // The next Space tests again; nothing else is pressed.
        m_provider->enqueue(Answer::body(200, FakeProvider::completionBody(QStringLiteral("hi"))));
        QTest::keyClick(window.windowHandle(), Qt::Key_Space);
        QTRY_COMPARE(tester->apiTestStatus(), Status::success);
        QCOMPARE(closes, 0);
    }

    // After a failure, changing the inputs leaves the failure badge alone; starting a new test
    // hides it and clears the error at once, before the 200 ms answer arrives, and success leaves
    // the error empty.
    void aNewTestHidesTheOldBadgeAndDismissForgetsIt()
    {
        m_provider->enqueue(Answer::body(401, errorBody(QStringLiteral("No."))));
        run(QStringLiteral("k"), v1());
        QTRY_COMPARE(m_tester->apiTestStatus(), Status::failure);

        // The badge stays while the inputs change.
        m_tester->setInputs(QStringLiteral("k2"), v1(), QStringLiteral("other"));
        QCOMPARE(m_tester->apiTestStatus(), Status::failure);

        m_provider->enqueue(delayedCompletion(200));
        QTest::mouseClick(m_tester->testButton(), Qt::LeftButton);
        QVERIFY(!m_tester->badge()->isVisible());
        QCOMPARE(m_tester->apiTestError(), QString());
        QTRY_COMPARE(m_tester->apiTestStatus(), Status::success);
        QCOMPARE(m_tester->apiTestError(), QString());

        QTest::mouseClick(m_tester->dismissButton(), Qt::LeftButton);
        QCOMPARE(m_tester->apiTestStatus(), Status::none);
        QVERIFY(!m_tester->badge()->isVisible());
    }

    // A result that arrives for a key the host no longer holds is dropped: it must not say the new key
    // fails (or works). The next test uses the new key.
    void aResultForValuesNoLongerCurrentIsDropped()
    {
        // answerPlayed fires once the server has sent the answer; the short wait after it lets the
        // tester process the reply before the slot checks that it was ignored.
        QSignalSpy played(m_provider, &FakeProvider::answerPlayed);
        m_provider->enqueue(Answer().delay(300).head(401, {{"Content-Type", "application/json"}},
                                                   Answer::Framing::ContentLength)
                                .write(errorBody(QStringLiteral("Incorrect API key")))
                                .end());
        run(QStringLiteral("sk-wrong"), v1());
        // Waiting until the server has the request makes the change of key happen mid-flight, not
        // before anything was sent.
        QTRY_COMPARE(m_provider->requests().size(), 1);
        QVERIFY(m_tester->isTestingApi());
        // Setting new inputs ends the test at once and re-enables the button, without waiting for
        // the old reply.
        m_tester->setInputs(QStringLiteral("sk-right"), v1(), QStringLiteral("test-model"));
        QVERIFY(!m_tester->isTestingApi());
        QVERIFY(m_tester->testButton()->isEnabled());
        QVERIFY(played.wait(5000));
        QTest::qWait(50);
        QCOMPARE(m_tester->apiTestStatus(), Status::none);
        QVERIFY(!m_tester->badge()->isVisible());

        m_provider->enqueue(Answer::body(200, FakeProvider::completionBody(QStringLiteral("hi"))));
        QTest::mouseClick(m_tester->testButton(), Qt::LeftButton);
        QTRY_COMPARE(m_tester->apiTestStatus(), Status::success);
        // Index 1 is the second request the server saw; it must carry the new key, not the one
        // from the abandoned test.
        QCOMPARE(m_provider->requests().at(1).header("Authorization"), QByteArray("Bearer sk-right"));
    }

    // Shown anew by its host, the tester starts idle, and a test still under way then is forgotten.
    void aTesterShownAnewStartsIdle()
    {
        m_provider->enqueue(Answer::body(401, errorBody(QStringLiteral("No."))));
        run(QStringLiteral("k"), v1());
        QTRY_COMPARE(m_tester->apiTestStatus(), Status::failure);
        m_tester->hide();
        m_tester->show();
        QCOMPARE(m_tester->apiTestStatus(), Status::none);
        QCOMPARE(m_tester->apiTestError(), QString());
        QVERIFY(!m_tester->badge()->isVisible());

        QSignalSpy played(m_provider, &FakeProvider::answerPlayed);
        m_provider->enqueue(delayedCompletion(300));
        QTest::mouseClick(m_tester->testButton(), Qt::LeftButton);
        // The count is 2 because the failed test earlier in this slot sent the first request to
        // the same server.
        QTRY_COMPARE(m_provider->requests().size(), 2);
        m_tester->hide();
        m_tester->show();
        QVERIFY(!m_tester->isTestingApi());
        QVERIFY(played.wait(5000));
        QTest::qWait(50);
        QCOMPARE(m_tester->apiTestStatus(), Status::none);
    }

    // Destroys the tester while its request is still unanswered; the slot passes as long as the
    // late reply causes no crash and events keep flowing.
    void aTestOutlivesItsTester()
    {
        QSignalSpy played(m_provider, &FakeProvider::answerPlayed);
        m_provider->enqueue(delayedCompletion(300));
        run(QStringLiteral("k"), v1());
        QTRY_COMPARE(m_provider->requests().size(), 1);
        m_tester.reset();
        QVERIFY(played.wait(5000));
        // The late answer reaches nothing; the event loop keeps running.
        QTest::qWait(50);
    }
};

QTEST_MAIN(ApiConnectionTesterTest)
#include "tst_ApiConnectionTester.moc"
