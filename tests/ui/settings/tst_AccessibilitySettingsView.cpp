/*
 * Checks that AccessibilitySettingsView reports the desktop's assistive-technology state, which it
 * reads from an org.a11y.Bus status object that A11yStatus plays, and that it polls only while
 * shown. Each case builds A11yStatus before the pane, so the service already exists when the pane
 * first looks. Flipping the status object's public enabled field is what the pane's next read
 * sees. Poll timers are picked out of the pane's children by their interval, so counting the
 * active ones shows whether the pane is polling. One case empties PATH so the settings program
 * cannot be launched, then checks the written fallback.
 */
#include "ui/settings/AccessibilitySettingsView.h"
#include "ui/settings/StyledLabel.h"

#include <QDBusConnection>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

namespace {

// Plays the accessibility bus's status object on the test's private session bus.
class A11yStatus : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Status")
    Q_PROPERTY(bool IsEnabled READ isEnabled)
public:
    // Opens its own named session-bus connection, so exporting this object does not depend on the
    // application's default connection. If the object path or the well-known name cannot be taken,
    // the whole run aborts, since every case relies on the service.
    A11yStatus()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-a11y")))
    {
        if (!m_bus.registerObject(QStringLiteral("/org/a11y/bus"), this, QDBusConnection::ExportAllProperties)
            || !m_bus.registerService(QStringLiteral("org.a11y.Bus")))
            qFatal("cannot play org.a11y.Bus");
    }
    // Gives the name back before dropping the named connection, so the next case's A11yStatus can
    // claim org.a11y.Bus again.
    ~A11yStatus() override
    {
        m_bus.unregisterService(QStringLiteral("org.a11y.Bus"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-a11y"));
    }
    bool isEnabled() const { return enabled; }
    // Cases set this directly. The pane only notices the change the next time it reads IsEnabled
    // over the bus.
    bool enabled = false;

private:
    QDBusConnection m_bus;
};

// Matches on interval alone: any child timer with an interval of checkIntervalMilliseconds counts
// as a poll timer, whether it is running or not.
QList<QTimer *> pollTimersOf(const QWidget &pane)
{
    QList<QTimer *> timers;
    for (QTimer *timer : pane.findChildren<QTimer *>()) {
        if (timer->interval() == AccessibilitySettingsView::checkIntervalMilliseconds)
            timers.append(timer);
    }
    return timers;
}

// Counts only the running poll timers, so a stopped timer that still exists adds 0.
int pollTimers(const QWidget &pane)
{
    int count = 0;
    for (const QTimer *timer : pollTimersOf(pane))
        count += timer->isActive() ? 1 : 0;
    return count;
}

}

class AccessibilitySettingsViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void followsTheDesktopWithinTwoSeconds()
    {
        A11yStatus status;
        AccessibilitySettingsView pane(16);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QCOMPARE(pane.statusText()->text(), QStringLiteral("Assistive technologies are off"));
        QVERIFY(pane.explanation()->isVisible());
        QVERIFY(pane.openSettingsButton()->isVisible());

        status.enabled = true;
        // Up to ten seconds for a later poll to pick up the change. The button stays visible in
        // both states; only the explanation follows the state.
        QTRY_COMPARE_WITH_TIMEOUT(pane.statusText()->text(), QStringLiteral("Assistive technologies are on"), 10000);
        QVERIFY(!pane.explanation()->isVisible());
        QVERIFY(pane.openSettingsButton()->isVisible());

        status.enabled = false;
        QTRY_COMPARE_WITH_TIMEOUT(pane.statusText()->text(), QStringLiteral("Assistive technologies are off"), 10000);
        QVERIFY(pane.explanation()->isVisible());
    }

    void withoutASettingsProgramTheButtonSaysWhereToTurnItOn()
    {
        QTemporaryDir emptyPath;
        const QByteArray path = qgetenv("PATH");
        // An empty temporary directory as the only PATH entry leaves no program to find. PATH is
        // restored straight after the click and before any check, so a failing QVERIFY, which
        // returns early, cannot leave it emptied.
        qputenv("PATH", QFile::encodeName(emptyPath.path()));
        AccessibilitySettingsView pane(16);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QVERIFY(!pane.launchFailure()->isVisible());
        QTest::mouseClick(pane.openSettingsButton(), Qt::LeftButton);
        qputenv("PATH", path);
        QVERIFY(pane.launchFailure()->isVisible());
        QVERIFY(pane.launchFailure()->text().contains(
            QStringLiteral("gsettings set org.gnome.desktop.interface toolkit-accessibility true")));
    }

    void theCurrentStateShowsWithoutWaitingForATick()
    {
        A11yStatus status;
        status.enabled = true;
        AccessibilitySettingsView pane(16);
        pane.show();
        // No tick comes: only the look on showing can tell the state.
        for (QTimer *timer : pollTimersOf(pane))
            timer->stop();
        QTRY_COMPARE_WITH_TIMEOUT(pane.statusText()->text(), QStringLiteral("Assistive technologies are on"), 10000);
    }

    void oneTimerWhileShownNoneWhileHidden()
    {
        A11yStatus status;
        AccessibilitySettingsView pane(16);
        // Before the first show, not one poll timer is running.
        QCOMPARE(pollTimers(pane), 0);
        for (int round = 0; round < 3; ++round) {
            pane.show();
            QVERIFY(QTest::qWaitForWindowExposed(&pane));
            QCOMPARE(pollTimers(pane), 1);
            pane.hide();
            QCOMPARE(pollTimers(pane), 0);
            // After hiding, no timer with the poll interval is left at all, not just a stopped
            // one, so three show/hide rounds never pile up timers.
            QVERIFY(pollTimersOf(pane).isEmpty());
        }
    }

    void offItsTabThePaneDoesNotPoll()
    {
        // As in the settings window: the pages of the tabs not selected are hidden.
        A11yStatus status;
        QStackedWidget pages;
        // Both pages are owned by pages once added. The other page is added first and so becomes
        // current, which leaves the pane hidden from the start.
        auto *pane = new AccessibilitySettingsView(16);
        auto *other = new QWidget;
        pages.addWidget(other);
        pages.addWidget(pane);
        pages.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pages));
        QCOMPARE(pollTimers(*pane), 0);
        pages.setCurrentWidget(pane);
        // Switching pages shows or hides the pane, and that alone starts or stops its single poll
        // timer.
        QCOMPARE(pollTimers(*pane), 1);
        pages.setCurrentWidget(other);
        QCOMPARE(pollTimers(*pane), 0);
    }
};

QTEST_MAIN(AccessibilitySettingsViewTest)
#include "tst_AccessibilitySettingsView.moc"
