/*
 * Checks that the status menu answers Ctrl+, and Ctrl+Q from the key text written after a tab in
 * its item labels, while no action owns a real QAction shortcut. Each press that triggers an item
 * closes the popup, so the menu is shown again before the next key. A disabled item must ignore
 * its key even though its label still shows it.
 */
#include "app/shell/StatusMenu.h"

#include <QSignalSpy>
#include <QTest>

class StatusMenuTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answersTheKeysItShowsWithoutBindingThem()
    {
        StatusMenu menu;
        QAction *open = menu.addAction(QStringLiteral("Open Kivo"));
        QAction *preferences = menu.addAction(QStringLiteral("Settings…\tCtrl+,"));
        QAction *quit = menu.addAction(QStringLiteral("Quit\tCtrl+Q"));
        // The keys come only from the label text after the tab, so every action must have an empty
        // shortcut.
        for (QAction *action : menu.actions())
            QVERIFY(action->shortcut().isEmpty());
        QSignalSpy opened(open, &QAction::triggered);
        QSignalSpy preferred(preferences, &QAction::triggered);
        QSignalSpy quitted(quit, &QAction::triggered);

        menu.popup(QPoint(100, 100));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        QTest::keyClick(&menu, Qt::Key_Comma, Qt::ControlModifier);
        QCOMPARE(preferred.size(), 1);
        // Triggering an item closes the menu, which is why it is popped up again below.
        QVERIFY(!menu.isVisible());

        menu.popup(QPoint(100, 100));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        QTest::keyClick(&menu, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quitted.size(), 1);
        QCOMPARE(opened.size(), 0);
        // Preferences is still at 1 and Open at 0, so Ctrl+Q reached only Quit.
        QCOMPARE(preferred.size(), 1);
    }

    void aDisabledItemIgnoresItsKey()
    {
        StatusMenu menu;
        QAction *quit = menu.addAction(QStringLiteral("Quit\tCtrl+Q"));
        quit->setEnabled(false);
        QSignalSpy quitted(quit, &QAction::triggered);
        menu.popup(QPoint(100, 100));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        // The label still carries Ctrl+Q, but the press must not trigger the disabled item.
        QTest::keyClick(&menu, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quitted.size(), 0);
    }
};

QTEST_MAIN(StatusMenuTest)
#include "tst_StatusMenu.moc"
