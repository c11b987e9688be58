/*
 * Checks SendButtonView on its own in a small window. The state set through setProcessing,
 * setInputEmpty and setIsDisabled decides its symbol, enabled state, opacity and tool tip. A click
 * emits sendRequested or stopRequested, which init's connections count into m_sends and m_stops.
 * Each test gets a fresh window and button, and cleanup hides any tool tip so none leaks into the
 * next test.
 */
#include "ui/chat/SendButtonView.h"

#include <QLineEdit>
#include <QTest>
#include <QToolTip>

class SendButtonViewTest : public QObject {
    Q_OBJECT
private:
    QWidget *m_window = nullptr;
    SendButtonView *m_button = nullptr;
    // Reset in init, so each test counts only its own clicks.
    int m_sends = 0;
    int m_stops = 0;

    void setState(bool processing, bool inputEmpty, bool disabled)
    {
        m_button->setProcessing(processing);
        m_button->setInputEmpty(inputEmpty);
        m_button->setIsDisabled(disabled);
    }

private Q_SLOTS:
    void init()
    {
        m_sends = m_stops = 0;
        m_window = new QWidget;
        m_window->resize(200, 100);
        m_button = new SendButtonView(m_window);
        m_button->move(50, 40);
        // Sized to its hint so that clicks and hovering at its centre land on it.
        m_button->resize(m_button->sizeHint());
        connect(m_button, &SendButtonView::sendRequested, this, [this] { ++m_sends; });
        connect(m_button, &SendButtonView::stopRequested, this, [this] { ++m_stops; });
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    void cleanup()
    {
        // Tool tips are shared by the whole application, so one left showing could make the next
        // tool tip check pass on its own.
        QToolTip::hideText();
        delete m_window;
    }

    void showsTheStateItIsGiven_data()
    {
        QTest::addColumn<bool>("processing");
        QTest::addColumn<bool>("inputEmpty");
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<qreal>("opacity");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<int>("sends");
        QTest::addColumn<int>("stops");
        const QString send = QStringLiteral("arrow.up.circle.fill");
        const QString stop = QStringLiteral("stop.circle.fill");
        const QString noProvider = QStringLiteral("Configure a provider to send messages");
        QTest::newRow("something to send") << false << false << false << send << true << 1.0 << "Send message" << 1 << 0;
        // With nothing to send the button is disabled, drawn at half opacity, and a click emits
        // nothing.
        QTest::newRow("nothing to send") << false << true << false << send << false << 0.5 << "Send message" << 0 << 0;
        QTest::newRow("no provider") << false << false << true << send << false << 0.5 << noProvider << 0 << 0;
        QTest::newRow("no provider, nothing to send") << false << true << true << send << false << 0.5 << noProvider << 0 << 0;
        // In both generating rows the button is the stop button: it stays enabled and stops even
        // with empty input and no provider.
        QTest::newRow("generating") << true << false << false << stop << true << 1.0 << "Stop generating" << 0 << 1;
        QTest::newRow("generating, empty, no provider")
            << true << true << true << stop << true << 1.0 << "Stop generating" << 0 << 1;
    }
    void showsTheStateItIsGiven()
    {
        QFETCH(bool, processing);
        QFETCH(bool, inputEmpty);
        QFETCH(bool, disabled);
        QFETCH(QString, symbol);
        QFETCH(bool, enabled);
        QFETCH(qreal, opacity);
        QFETCH(QString, toolTip);
        QFETCH(int, sends);
        QFETCH(int, stops);
        setState(processing, inputEmpty, disabled);
        QCOMPARE(m_button->symbolName(), symbol);
        QCOMPARE(m_button->isEnabled(), enabled);
        QCOMPARE(m_button->symbolOpacity(), opacity);
        QCOMPARE(m_button->toolTip(), toolTip);
        // Clicking after the checks shows whether a disabled button swallows the click and which
        // signal an enabled one sends.
        QTest::mouseClick(m_button, Qt::LeftButton);
        QCOMPARE(m_sends, sends);
        QCOMPARE(m_stops, stops);
    }

    void toolTipShowsWhileDisabled()
    {
        setState(false, false, true);
        QVERIFY(!m_button->isEnabled());
        // Moving first away from the button and then onto it gives the disabled button a real
        // hover, which it needs to show its tool tip.
        QTest::mouseMove(m_window, QPoint(10, 10));
        QTest::mouseMove(m_window, m_button->geometry().center());
        // The long timeout allows for the platform's delay before a tool tip appears.
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 10000);
        QCOMPARE(QToolTip::text(), QStringLiteral("Configure a provider to send messages"));
    }

    void pointsWithAHandAndKeepsTheFocusWhereItIs()
    {
        setState(false, false, false);
        QCOMPARE(m_button->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseMove(m_window, m_button->geometry().center());
        QTRY_VERIFY(m_button->isHovered());

        auto *editor = new QLineEdit(m_window);
        editor->show();
        editor->setFocus();
        QTRY_VERIFY(editor->hasFocus());
        QTest::mouseClick(m_button, Qt::LeftButton);
        QCOMPARE(m_sends, 1);
        // The click sends but leaves the focus in the editor, so typing can go on.
        QVERIFY(editor->hasFocus());
    }
};

QTEST_MAIN(SendButtonViewTest)
#include "tst_SendButtonView.moc"
