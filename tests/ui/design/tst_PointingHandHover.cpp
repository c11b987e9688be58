/*
 * Tests PointingHandHover on a child widget: while its rule is enabled it shows the pointing-hand
 * cursor and reports hovering, and switching the rule keeps the cursor and the hover state in
 * step. Each test gets a fresh 200x200 window with a 50x50 target at (10,10), shown and exposed,
 * with the pointer parked outside. Cleanup deletes the window, which takes the target with it.
 */
#include "ui/design/PointingHandHover.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

class PointingHandHoverTest : public QObject {
    Q_OBJECT
private:
    QWidget *m_window = nullptr;
    QWidget *m_target = nullptr;

    // Moves are in window coordinates: (30,30) falls inside the target, which spans 10 to 60, and
    // (150,150) falls outside it.
    void moveInside() { QTest::mouseMove(m_window, QPoint(30, 30)); }
    void moveOutside() { QTest::mouseMove(m_window, QPoint(150, 150)); }

private Q_SLOTS:
    void init()
    {
        m_window = new QWidget;
        m_window->resize(200, 200);
        m_target = new QWidget(m_window);
        m_target->setGeometry(10, 10, 50, 50);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // Starting outside makes the first moveInside a real enter, so each test sees exactly one
        // transition.
        moveOutside();
    }
    void cleanup() { delete m_window; }

    void enabledRuleShowsTheHandAndReportsHovering()
    {
        PointingHandHover *hover = PointingHandHover::install(m_target);
        QSignalSpy changes(hover, &PointingHandHover::hoveredChanged);
        QCOMPARE(m_target->cursor().shape(), Qt::PointingHandCursor);

        moveInside();
        QTRY_VERIFY(hover->isHovered());
        moveOutside();
        QTRY_VERIFY(!hover->isHovered());
        // Exactly two signals: one on entering and one on leaving, with no repeats.
        QCOMPARE(changes.count(), 2);
        QCOMPARE(changes.at(0).at(0).toBool(), true);
        QCOMPARE(changes.at(1).at(0).toBool(), false);
    }

    void disabledRuleLeavesTheCursorAndNeverHovers()
    {
        PointingHandHover *hover = PointingHandHover::install(m_target, false);
        QSignalSpy changes(hover, &PointingHandHover::hoveredChanged);
        // A disabled rule sets no cursor at all, so the widget's own-cursor attribute stays clear.
        QVERIFY(!m_target->testAttribute(Qt::WA_SetCursor));
        moveInside();
        QTRY_VERIFY(m_target->underMouse());
        QVERIFY(!hover->isHovered());
        QCOMPARE(changes.count(), 0);
    }

    void switchingWhileThePointerIsInsideStaysPaired()
    {
        PointingHandHover *hover = PointingHandHover::install(m_target, false);
        moveInside();
        QTRY_VERIFY(m_target->underMouse());

        hover->setEnabled(true);
        // Checked without waiting: enabling while the pointer is already inside must report
        // hovering at once, with no new enter event.
        QVERIFY(hover->isHovered());
        QCOMPARE(m_target->cursor().shape(), Qt::PointingHandCursor);

        hover->setEnabled(false);
        QVERIFY(!hover->isHovered());
        // Disabling unsets the cursor rather than setting an arrow.
        QVERIFY(!m_target->testAttribute(Qt::WA_SetCursor));

        hover->setEnabled(true);
        moveOutside();
        QTRY_VERIFY(!hover->isHovered());
        // The cursor belongs to the widget: outside it the window's own cursor shows again.
        QCOMPARE(m_window->cursor().shape(), Qt::ArrowCursor);
    }
};

QTEST_MAIN(PointingHandHoverTest)
#include "tst_PointingHandHover.moc"
