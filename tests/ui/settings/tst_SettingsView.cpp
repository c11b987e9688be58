/*
 * Tests the settings view's tab bar and pages: tab order and tags, when pages get made, scroll bar
 * looks, which tab opens, how the chosen tab is kept, keyboard use, and the window's fixed size
 * and close keys. Each test builds a fresh ProviderStoreFixture and wraps it in a Run, which
 * builds an AppState, a PersonaManager and a SettingsView over the fixture's defaults. The tests
 * then inspect the view through tabBar(), page(tag) and selectedTab(). The chosen tab lives in
 * three places that the view keeps in step: the tab bar, AppState's desired tab and the
 * lastSelectedSettingsTab key, which a later Run reads back.
 */
#include "app/state/AppState.h"
#include "app/shell/SettingsWindow.h"
#include "engine/PersonaManager.h"
#include "engine/SettingsKeys.h"
#include "ui/design/OverlayScrollBarStyle.h"
#include "ui/settings/AboutSettingsView.h"
#include "ui/settings/AccessibilitySettingsView.h"
#include "ui/settings/HotkeysSettingsView.h"
#include "ui/settings/SettingsTabBar.h"
#include "ui/settings/UiSettingsView.h"
#include "ui/settings/UpdaterSettingsView.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/personas/SystemPromptSettingsView.h"
#include "ui/settings/providers/ProviderConfigurationView.h"
#include "support/DrawnPixels.h"
#include "support/ProviderStoreFixture.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <memory>

namespace {

// The labels the tab bar shows, in order; the tag at the same index in the next list is what
// page(), selectedTab() and the stored key use, and the two differ only for text capture.
const QStringList labels{"Providers", "UI", "Personas", "Hotkeys", "Text Capture", "Updates", "About"};
const QStringList tags{"Providers", "UI", "Personas", "Hotkeys", "Accessibility", "Updates", "About"};

// One run of the application: its root state over the fixture's settings, and the settings window's view.
struct Run {
    // Members are built in declaration order, so the state and personas the view refers to exist
    // before the view; the view also shares the fixture's store and defaults, and its fourth
    // argument is null.
    explicit Run(ProviderStoreFixture &f)
        : state(f.defaults)
        , personas(f.defaults)
        , view(std::make_unique<SettingsView>(state, f.store, personas, nullptr, f.defaults))
    {
    }
    // Returns false if the window is not exposed in time, so callers wrap it in QVERIFY.
    bool open()
    {
        view->show();
        return QTest::qWaitForWindowExposed(view.get());
    }
    AppState state;
    PersonaManager personas;
    // Declared last and held by pointer, so it is destroyed before the state and personas it uses.
    std::unique_ptr<SettingsView> view;
};

}

class SettingsViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // page(tag) answers here before the view is ever shown, so asking for a page is enough to have
    // it.
    void theSevenTabsInOrder()
    {
        ProviderStoreFixture f;
        Run run(f);
        SettingsTabBar *bar = run.view->tabBar();
        QStringList shown;
        QStringList shownTags;
        // Looping to count() makes an extra or missing tab fail the comparisons as well as a wrong
        // order.
        for (int i = 0; i < bar->count(); ++i) {
            shown.append(bar->tabText(i));
            shownTags.append(bar->tag(i));
        }
        QCOMPARE(shown, labels);
        QCOMPARE(shownTags, tags);
        QVERIFY(qobject_cast<ProviderConfigurationView *>(run.view->page(QStringLiteral("Providers"))));
        QVERIFY(qobject_cast<SystemPromptSettingsView *>(run.view->page(QStringLiteral("Personas"))));
        for (const QString &tag : tags)
            QVERIFY2(run.view->page(tag), qPrintable(tag));
    }

    // Opening makes the page on screen alone, so that the first frame waits for it only; the other pages
    // follow once that frame is painted, and a tab clicked meanwhile gets its page at once.
    void pagesAreMadeWhenFirstNeeded()
    {
        ProviderStoreFixture f;
        // Storing Personas makes that tab the one on screen at opening, so only its page should
        // exist right after show().
        f.defaults.setString(SettingsKeys::lastSelectedSettingsTab, QStringLiteral("Personas"));
        Run run(f);
        QVERIFY(!run.view->findChild<SystemPromptSettingsView *>());
        run.view->show();
        QVERIFY(run.view->findChild<SystemPromptSettingsView *>());
        QVERIFY(!run.view->findChild<AboutSettingsView *>());
        QVERIFY(!run.view->findChild<ProviderConfigurationView *>());
        SettingsTabBar *bar = run.view->tabBar();
        // The click lands before the window is exposed, while the other pages are still unmade;
        // indexOfTag turns the tag into the tab's index.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(bar->indexOfTag(QStringLiteral("Hotkeys"))).center());
        QVERIFY(run.view->findChild<HotkeysSettingsView *>());
        QVERIFY(run.view->findChild<HotkeysSettingsView *>()->isVisible());
        // Once the first frame is painted, the remaining pages are made later from the event loop,
        // so QTRY_VERIFY polls rather than checking once.
        QVERIFY(QTest::qWaitForWindowExposed(run.view.get()));
        QTRY_VERIFY(run.view->findChild<AboutSettingsView *>() && run.view->findChild<ProviderConfigurationView *>()
                    && run.view->findChild<UpdaterSettingsView *>());
    }

    // The Accessibility tag holds the accessibility pane even though its tab reads "Text Capture".
    void theGeneralPanesSitOnTheirTabs()
    {
        ProviderStoreFixture f;
        Run run(f);
        QVERIFY(qobject_cast<UiSettingsView *>(run.view->page(QStringLiteral("UI"))));
        QVERIFY(qobject_cast<HotkeysSettingsView *>(run.view->page(QStringLiteral("Hotkeys"))));
        QVERIFY(qobject_cast<AccessibilitySettingsView *>(run.view->page(QStringLiteral("Accessibility"))));
        QVERIFY(qobject_cast<UpdaterSettingsView *>(run.view->page(QStringLiteral("Updates"))));
        QVERIFY(qobject_cast<AboutSettingsView *>(run.view->page(QStringLiteral("About"))));
    }

    // Every pane and list that scrolls does so with the same floating scroll bar, which no pane flashes
    // when the window opens, not even one with more than it shows; scrolling a pane shows its bar.
    void scrollBarsLookTheSameInEveryPane()
    {
        ProviderStoreFixture f;
        Run run(f);
        QVERIFY(run.open());
        // Asking for every page makes sure each one exists, so its scroll areas are among the
        // children found below.
        for (const QString &tag : tags)
            QVERIFY(run.view->page(tag));
        int areas = 0;
        QAbstractScrollArea *overflowing = nullptr;
        for (QAbstractScrollArea *area : run.view->findChildren<QAbstractScrollArea *>()) {
            // Skips scroll areas that belong to another top-level window and those whose vertical
            // bar is never shown.
            if (area->window() != run.view.get() || area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
                continue;
            ++areas;
            QScrollBar *bar = area->verticalScrollBar();
            QVERIFY2(qobject_cast<OverlayScrollBarStyle *>(bar->style()), area->metaObject()->className());
            QVERIFY2(!DrawnPixels::any(bar), area->metaObject()->className());
            // Keeps the first area whose content is taller than its viewport (maximum above 0),
            // the one scrolled below.
            if (!overflowing && bar->maximum() > 0)
                overflowing = area;
        }
        // At least five scroll areas with a possible bar must turn up across the pages.
        QVERIFY(areas >= 5);
        QVERIFY(overflowing);
        const QPoint inside = overflowing->viewport()->rect().center();
        // An angle delta of (0, -120) is one notch of the wheel turned toward the user, which
        // scrolls down by one step; with no pixel delta, the value must rise from 0.
        QWheelEvent wheel(inside, overflowing->viewport()->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(overflowing->viewport(), &wheel);
        QVERIFY(overflowing->verticalScrollBar()->value() > 0);
        QVERIFY(DrawnPixels::any(overflowing->verticalScrollBar()));
    }

    // A null stored string means the key is never written, as on first launch; an unknown tag
    // falls back to the first tab, Providers.
    void opensOnTheStoredOrDefaultTab_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("first launch") << QString() << "Providers";
        QTest::newRow("text capture") << "Accessibility" << "Accessibility";
        QTest::newRow("about") << "About" << "About";
        QTest::newRow("unknown tag") << "Nonsense" << "Providers";
    }
    void opensOnTheStoredOrDefaultTab()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        ProviderStoreFixture f;
        // Only a null string skips the write, so a row with an empty but non-null string would
        // still store it.
        if (!stored.isNull())
            f.defaults.setString(SettingsKeys::lastSelectedSettingsTab, stored);
        Run run(f);
        QVERIFY(run.open());
        QCOMPARE(run.view->selectedTab(), shown);
    }

    // The first Run lives in its own scope, so it is destroyed before the relaunch and its closing
    // happens first.
    void clickingATabIsRememberedAcrossRuns()
    {
        ProviderStoreFixture f;
        {
            Run run(f);
            QVERIFY(run.open());
            SettingsTabBar *bar = run.view->tabBar();
            // Indexes into labels, which line up with the tab indices as the first test checks.
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(labels.indexOf("Text Capture")).center());
            QCOMPARE(run.view->selectedTab(), QStringLiteral("Accessibility"));
            // One click updates the selection, the stored key and AppState's desired tab together.
            QCOMPARE(f.defaults.string(SettingsKeys::lastSelectedSettingsTab), QStringLiteral("Accessibility"));
            QCOMPARE(run.state.desiredSettingsTab(), QStringLiteral("Accessibility"));
        }
        Run relaunched(f);
        // A new AppState over the same defaults reads the desired tab from the stored key before
        // any view opens.
        QCOMPARE(relaunched.state.desiredSettingsTab(), QStringLiteral("Accessibility"));
        QVERIFY(relaunched.open());
        QCOMPARE(relaunched.view->tabBar()->tabText(relaunched.view->tabBar()->currentIndex()),
                 QStringLiteral("Text Capture"));
    }

    void theDesiredTabSwitchesAnOpenWindow()
    {
        ProviderStoreFixture f;
        Run run(f);
        QVERIFY(run.open());
        // An open view follows the desired tab at once, without waiting for the event loop, and
        // stores the new tab too.
        run.state.setDesiredSettingsTab(QStringLiteral("Updates"));
        QCOMPARE(run.view->selectedTab(), QStringLiteral("Updates"));
        QCOMPARE(f.defaults.string(SettingsKeys::lastSelectedSettingsTab), QStringLiteral("Updates"));

        // A tag no tab carries leaves the page alone.
        run.state.setDesiredSettingsTab(QStringLiteral("Nonsense"));
        QCOMPARE(run.view->selectedTab(), QStringLiteral("Updates"));
    }

    void aClosedWindowReopensOnTheLastWish()
    {
        ProviderStoreFixture f;
        Run run(f);
        QVERIFY(run.open());
        // The wish below is made while the view is hidden, and it must still be honoured at the
        // next show.
        run.view->hide();
        run.state.setDesiredSettingsTab(QStringLiteral("Hotkeys"));
        QVERIFY(run.open());
        QCOMPARE(run.view->selectedTab(), QStringLiteral("Hotkeys"));

        // Closing stores the tab on screen, whatever the key held meanwhile.
        f.defaults.setString(SettingsKeys::lastSelectedSettingsTab, QStringLiteral("UI"));
        run.view->hide();
        // Hiding writes the tab on screen back to the key, overwriting the UI value set just
        // before.
        QCOMPARE(f.defaults.string(SettingsKeys::lastSelectedSettingsTab), QStringLiteral("Hotkeys"));
    }

    void theTabsAnswerTheKeyboard()
    {
        ProviderStoreFixture f;
        Run run(f);
        QVERIFY(run.open());
        run.view->tabBar()->setFocus();
        // Right arrow from the first tab, Providers, moves to UI, and keyboard selection updates
        // the desired tab as a click does.
        QTest::keyClick(run.view->tabBar(), Qt::Key_Right);
        QCOMPARE(run.view->selectedTab(), QStringLiteral("UI"));
        QCOMPARE(run.state.desiredSettingsTab(), QStringLiteral("UI"));
    }

    void theWindowIsAnOrdinaryWindowOfBoundedSize()
    {
        ProviderStoreFixture f;
        AppState state(f.defaults);
        // The window is built over an AppState alone, with a null second argument.
        SettingsWindow window(state, nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.isWindow());
        // Size bounds are 380 to 450 pixels wide and 450 to 500 pixels high, checked for the
        // limits and for the actual size.
        QVERIFY(window.minimumWidth() >= 380 && window.maximumWidth() <= 450);
        QVERIFY(window.minimumHeight() >= 450 && window.maximumHeight() <= 500);
        QVERIFY(window.width() >= 380 && window.width() <= 450);
        QVERIFY(window.height() >= 450 && window.height() <= 500);
        // It keeps its size: some window managers draw a resize band along the bottom of a window the user
        // may resize, which looks like a widget cut off there.
        QCOMPARE(window.minimumSize(), window.maximumSize());
        // The tab bar must be at least as wide as it asks for, so no tab is squeezed.
        QVERIFY(window.settingsView()->tabBar()->width() >= window.settingsView()->tabBar()->sizeHint().width());

        // Escape closes it, as Ctrl+W does.
        for (const QKeyCombination close : {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::ControlModifier, Qt::Key_W)}) {
            // Each round shows and activates the window again, because the previous key closed it,
            // and waits until it is active so the key reaches it.
            window.show();
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window));
            QTest::keyClick(&window, close.key(), close.keyboardModifiers());
            QVERIFY(!window.isVisible());
        }
    }
};

QTEST_MAIN(SettingsViewTest)
#include "tst_SettingsView.moc"
