/*
 * Tests the persona chips and their prompt popover by driving them with simulated mouse, enter and
 * leave events. Each test builds its own Store, so personas and settings live in a temporary
 * directory. Checks cover the shown name, tool tips, whether the popover is open, and what stays
 * stored after the chip's clear button is clicked. Only one test writes to the standard
 * UserDefaults, and cleanup removes that key after every test so later tests start in frosted
 * mode.
 */
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/PersonaManager.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/MessageIconButton.h"
#include "ui/message/ActivePersonaIndicator.h"
#include "ui/message/PersonaIndicator.h"
#include "ui/message/PersonaPromptPopover.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Members are initialised in declaration order, which this order needs: defaults takes its file
// path from dir, and personas is built on defaults.
struct Store {
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("Kivo.conf"))};
    PersonaManager personas{defaults};

    // Returns the new persona by taking the last entry of personas(), so it relies on addPersona
    // putting the new one at the end.
    Persona add(const QString &name, const QString &prompt)
    {
        personas.addPersona(name, prompt);
        return personas.personas().last();
    }
};

// Counts the mouse presses a widget receives from its children.
class PressCounter : public QObject {
public:
    int presses = 0;

protected:
    // Only observes: returning false lets every event go on to the watched object unchanged.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        return false;
    }
};

// A dark window colour makes a chip pick its dark-scheme background.
QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(30, 30, 30));
    palette.setColor(QPalette::WindowText, Qt::white);
    return palette;
}

}

class PersonaIndicatorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        // Store's defaults vanish with the temporary directory, but this key is written to the
        // standard defaults, so it must be removed here.
        UserDefaults::standard().remove(SettingsKeys::disableFrostedGlass);
    }

    void answerChipOpensThePrompt()
    {
        Store store;
        const Persona persona = store.add(QStringLiteral("Translator"), QStringLiteral("Translate into French."));
        PersonaIndicator chip(store.personas);
        chip.setPersonaId(persona.id);
        chip.show();
        // Waits until the window is mapped so the click is actually delivered.
        QVERIFY(QTest::qWaitForWindowExposed(&chip));
        QCOMPARE(chip.displayedName(), QStringLiteral("Translator"));
        QTest::mouseClick(&chip, Qt::LeftButton);
        QVERIFY(chip.isShowingPromptPopover());
        QCOMPARE(chip.popover()->promptLabel()->text(), QStringLiteral("Translate into French."));
        QCOMPARE(chip.popover()->width(), PersonaPromptPopover::popoverWidth);
        chip.popover()->close();
        // The check is retried while events run, since the chip may learn of the close only after
        // the event loop turns.
        QTRY_VERIFY(!chip.isShowingPromptPopover());
    }

    // Both chips take the whole press: none reaches the widget they lie in (the window, where a press on the
    // background starts a move). A press dragged off the chip and let go there opens nothing.
    void theChipsTakeThePress()
    {
        Store store;
        const Persona persona = store.add(QStringLiteral("Translator"), QStringLiteral("Translate into French."));
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *tag = new PersonaIndicator(store.personas, &window);
        tag->setPersonaId(persona.id);
        auto *bar = new ActivePersonaIndicator(store.personas, persona, &window);
        layout->addWidget(tag);
        layout->addWidget(bar);
        window.resize(300, 120);
        PressCounter counter;
        // The filter sits on the window itself, so it counts only presses the chips leave
        // unaccepted and Qt passes up to their parent.
        window.installEventFilter(&counter);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Both chip types go through the same steps; shows() calls the matching type's
        // isShowingPromptPopover, because the loop holds them as plain QWidget pointers.
        for (QWidget *chip : {static_cast<QWidget *>(tag), static_cast<QWidget *>(bar)}) {
            const auto shows = [&] {
                return chip == tag ? tag->isShowingPromptPopover() : bar->isShowingPromptPopover();
            };
            // at is 8 px from the left edge at half height; away is 30 px past the bottom-right
            // corner, off the chip.
            const QPoint at(8, chip->height() / 2);
            const QPoint away(chip->width() + 30, chip->height() + 30);
            // Pressing, dragging off and releasing outside must not count as a click.
            QTest::mousePress(chip, Qt::LeftButton, {}, at);
            QTest::mouseMove(chip, away);
            QTest::mouseRelease(chip, Qt::LeftButton, {}, away);
            QCOMPARE(counter.presses, 0);
            QVERIFY(!shows());
            QTest::mouseClick(chip, Qt::LeftButton, {}, at);
            QCOMPARE(counter.presses, 0);
            QVERIFY(shows());
            // A click on the chip while its prompt is open closes the prompt, and opens it not again.
            QCursor::setPos(chip->mapToGlobal(at));
            // The click goes through the window's native handle at the chip's point mapped into
            // window coordinates, so it is delivered as the platform would deliver it.
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, chip->mapTo(&window, at));
            QTRY_VERIFY(!shows());
            // A short wait shows the same click does not reopen the prompt once its events have
            // all run.
            QTest::qWait(20);
            QVERIFY(!shows());
        }
    }

    void unknownPersonaShowsNothing()
    {
        Store store;
        PersonaIndicator chip(store.personas);
        // An empty id and an id that no persona has both leave the chip hidden.
        chip.setPersonaId(std::nullopt);
        QVERIFY(chip.isHidden());
        chip.setPersonaId(QUuid::createUuid());
        QVERIFY(chip.isHidden());
        QVERIFY(!chip.persona());
    }

    void longNamesAreCutButWholeInTheToolTips()
    {
        Store store;
        const QString name = QStringLiteral("A persona with a remarkably long name that will not fit");
        const Persona persona = store.add(name, QString());
        PersonaIndicator chip(store.personas);
        chip.setPersonaId(persona.id);
        // At 80 px the long name cannot fit, so the shown name is cut with an ellipsis while the
        // tool tip keeps the whole name.
        chip.resize(80, chip.sizeHint().height());
        QVERIFY(chip.displayedName().endsWith(u'…'));
        QVERIFY(chip.toolTip().contains(name));
        ActivePersonaIndicator active(store.personas, persona);
        active.resize(120, active.sizeHint().height());
        QVERIFY(active.displayedName().endsWith(u'…'));
        QVERIFY(active.toolTip().contains(QStringLiteral("Active persona: ") + name
                                          + QStringLiteral(". Click to view prompt, or click × to clear.")));
    }

    // Columns: the prompt stored on the persona, the label text expected, and whether the label
    // uses the secondary colour. An empty prompt shows a placeholder in that colour.
    void popoverContents_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("secondary");
        QTest::newRow("prompt") << "Be brief." << "Be brief." << false;
        QTest::newRow("empty prompt") << "" << "No system prompt configured" << true;
        QTest::newRow("markup stays text") << "<b>bold</b>" << "<b>bold</b>" << false;
    }

    void popoverContents()
    {
        QFETCH(QString, prompt);
        QFETCH(QString, shown);
        QFETCH(bool, secondary);
        Store store;
        PersonaPromptPopover popover(store.add(QStringLiteral("P"), prompt));
        QCOMPARE(popover.promptLabel()->text(), shown);
        // Plain-text format is what keeps "<b>bold</b>" shown literally rather than rendered.
        QCOMPARE(popover.promptLabel()->textFormat(), Qt::PlainText);
        const QColor colour = popover.promptLabel()->palette().color(QPalette::WindowText);
        QCOMPARE(colour == DesignSystem::Colors::secondary.resolve(), secondary);
    }

    void longPromptScrollsInsideTwoHundredPoints()
    {
        Store store;
        // Eighty lines far exceed the height limit, so the prompt sits in a scroll area held at
        // maxPromptHeight.
        PersonaPromptPopover popover(store.add(QStringLiteral("P"), QStringLiteral("A long prompt line.\n").repeated(80)));
        auto *scroll = popover.findChild<QScrollArea *>();
        QVERIFY(scroll);
        QCOMPARE(scroll->height(), PersonaPromptPopover::maxPromptHeight);
        // A popover built without a persona has no scroll area at all.
        QCOMPARE(PersonaPromptPopover(std::nullopt).findChild<QScrollArea *>(), nullptr);
    }

    void editOpensThePersonaSettings()
    {
        Store store;
        PersonaPromptPopover popover(store.add(QStringLiteral("P"), QString()));
        QVariantMap asked;
        QObject observer;
        // The observer object bounds the subscription's life; the handler keeps the notification's
        // userInfo for the check below.
        NotificationCenter::defaultCenter().addObserver(&observer, NotificationName::openSettings,
                                                        [&](const Notification &n) { asked = n.userInfo; });
        QCOMPARE(popover.editButton()->toolTip(), QStringLiteral("Edit Persona"));
        static_cast<QAbstractButton *>(popover.editButton())->click();
        QCOMPARE(asked.value(QStringLiteral("tab")).toString(), QStringLiteral("Personas"));
    }

    void clearButtonClearsAndSavesWithoutThePopover()
    {
        Store store;
        const Persona persona = store.add(QStringLiteral("Coder"), QStringLiteral("Write code."));
        store.personas.setSelectedPersona(persona);
        // Saving first means the check below proves that clearing also removes the stored key, not
        // just the in-memory selection.
        store.personas.saveSelectedPersona();
        QVERIFY(store.defaults.string(SettingsKeys::selectedPersona).has_value());
        ActivePersonaIndicator chip(store.personas, persona);
        chip.resize(300, chip.sizeHint().height());
        chip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chip));
        QCOMPARE(chip.clearButton()->toolTip(), QStringLiteral("Clear persona"));
        QTest::mouseClick(chip.clearButton(), Qt::LeftButton);
        QVERIFY(!store.personas.selectedPersona());
        QVERIFY(!store.defaults.string(SettingsKeys::selectedPersona).has_value());
        QVERIFY(!chip.isShowingPromptPopover());

        // After clearing, a click on the chip's middle still opens the prompt, so the chip keeps
        // showing its persona.
        QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(chip.width() / 2, chip.height() / 2));
        QVERIFY(chip.isShowingPromptPopover());
        chip.popover()->close();
    }

    void solidBackgroundFollowsHoverSchemeAndSetting()
    {
        Store store;
        ActivePersonaIndicator chip(store.personas, store.add(QStringLiteral("P"), QString()));
        QVERIFY(!chip.disableFrostedGlass());
        // Kept so the check below can show that the solid colour differs from the frosted one.
        const QColor frosted = chip.backgroundColor();

        UserDefaults::standard().setBool(SettingsKeys::disableFrostedGlass, true);
        // The post is what makes the chip read the setting again from the standard defaults.
        NotificationCenter::defaultCenter().post(NotificationName::opacitySettingsChanged);
        QVERIFY(chip.disableFrostedGlass());
        QColor light = Qt::white;
        light.setAlphaF(0.7);
        // Light scheme, solid and not hovered: white at 0.7 alpha. Hovering raises it to 0.9.
        QCOMPARE(chip.backgroundColor(), light);
        QVERIFY(chip.backgroundColor() != frosted);

        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        // A synthetic enter event sets the hover state without moving the real pointer. The
        // hovered colour may arrive only later, so the comparison is retried.
        QApplication::sendEvent(&chip, &enter);
        QVERIFY(chip.isHovered());
        light.setAlphaF(0.9);
        QTRY_COMPARE(chip.backgroundColor(), light);

        chip.setPalette(darkPalette());
        QColor dark = Qt::black;
        dark.setAlphaF(0.4);
        // With the dark palette, still hovered, the chip uses black at 0.4 alpha. After the leave
        // event it drops to 0.25.
        QCOMPARE(chip.backgroundColor(), dark);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&chip, &leave);
        dark.setAlphaF(0.25);
        QTRY_COMPARE(chip.backgroundColor(), dark);
    }
};

QTEST_MAIN(PersonaIndicatorTest)
#include "tst_PersonaIndicator.moc"
