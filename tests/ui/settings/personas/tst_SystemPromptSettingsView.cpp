/*
 * Tests SystemPromptSettingsView, the settings page that lists personas, shows the selected one on
 * a card, and opens sheets to create, edit and delete them. open places the page in a 420 by 480
 * window over a given PersonaManager, by default the fixture's store. row, click and marks reach
 * the list's built rows, and deleteAlertFor raises the delete confirmation through a row's menu.
 * The tests drive the page as a user would and then check several things: the store and the
 * fixture's stored state, which cards and buttons are shown, where focus goes after a deletion,
 * and how the scrolling list builds its rows. The last test checks that a ChatFixture's requests
 * carry the chosen persona's prompt as a system message.
 */
#include "engine/Uuid.h"
#include "support/ChatFixture.h"
#include "support/MenuItems.h"
#include "support/PersonaStoreFixture.h"
#include "ui/design/ProminentButton.h"
#include "ui/design/IconButton.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/StyledLabel.h"
#include "ui/settings/TextInputField.h"
#include "ui/settings/personas/NativeTextEditor.h"
#include "ui/settings/personas/PersonaEditView.h"
#include "ui/settings/personas/PersonaListView.h"
#include "ui/settings/personas/PersonaPageButton.h"
#include "ui/settings/personas/PersonaRowView.h"
#include "ui/settings/personas/SelectedPersonaCard.h"
#include "ui/settings/personas/SystemPromptSettingsView.h"

#include <QAction>
#include <QApplication>
#include <QWheelEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

const auto trigger = &MenuItems::trigger;

// isVisibleTo asks whether each label would show with widget shown, so only the texts the card
// presents are collected.
QStringList visibleLabelTexts(const QWidget *widget)
{
    QStringList texts;
    for (const QLabel *label : widget->findChildren<QLabel *>()) {
        if (label->isVisibleTo(widget))
            texts.append(label->text());
    }
    return texts;
}

// Finds an alert button by its text; returns null when none matches.
QAbstractButton *button(QMessageBox *alert, const QString &text)
{
    for (QAbstractButton *b : alert->buttons()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

}

class SystemPromptSettingsViewTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<PersonaStoreFixture> m_f;
    std::unique_ptr<QWidget> m_window;
    // Not owning: the layout puts the page into the window, which deletes it.
    SystemPromptSettingsView *m_page = nullptr;

    // The page in a window of the settings window's size, over store.
    bool open(PersonaManager &store)
    {
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        // Created without a parent; addWidget reparents it into the window.
        m_page = new SystemPromptSettingsView(store, 16);
        layout->addWidget(m_page);
        m_window->resize(420, 480);
        m_window->show();
        return QTest::qWaitForWindowExposed(m_window.get());
    }
    bool open() { return open(m_f->store); }
    // Null for a persona whose row has not been built yet, which the lazy-building test relies on.
    PersonaRowView *row(const Persona &persona) { return m_page->list()->row(persona.id); }
    // Clicks at x 40, halfway down, on the row's body.
    void click(PersonaRowView *row) { QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, row->height() / 2)); }
    QList<bool> marks()
    {
        QList<bool> list;
        // One flag per built row, in the list's order.
        for (PersonaRowView *r : m_page->list()->builtRows())
            list.append(r->isSelected());
        return list;
    }
    QMessageBox *deleteAlertFor(const Persona &persona)
    {
        trigger(row(persona)->makeMenu(), QStringLiteral("Delete"));
        QMessageBox *alert = m_page->deleteAlert();
        // Null if no alert was raised or it never got exposed.
        return alert && QTest::qWaitForWindowExposed(alert) ? alert : nullptr;
    }

private Q_SLOTS:
    void init() { m_f = std::make_unique<PersonaStoreFixture>(); }
    void cleanup()
    {
        m_window.reset();
        m_f.reset();
    }

    void aFreshStoreInvitesToCreateAPersona()
    {
        QVERIFY(open());
        QVERIFY(m_page->addButton()->isVisible());
        QCOMPARE(m_page->addButton()->text(), QStringLiteral("Add persona"));
        QCOMPARE(m_page->addButton()->toolTip(), QStringLiteral("Create new persona"));
        QVERIFY(!m_page->clearButton()->isVisible());
        QVERIFY(!m_page->selectedCard()->isVisible());
        QStringList shown = visibleLabelTexts(m_page->noPersonaCard());
        shown.sort();
        // Sorting makes the comparison independent of the order the labels were found in.
        QCOMPARE(shown, (QStringList{"Create a persona above to customize how the model responds", "Inactive",
                                     "No Persona Selected", "Using default model behavior"}));
        QCOMPARE(m_page->noPersonaCard()->height(), 150);
        QVERIFY(m_page->list()->emptyText()->isVisible());
        QCOMPARE(m_page->list()->emptyText()->text(), QStringLiteral("No personas created yet"));
        // Only as tall as the text with its padding.
        QCOMPARE(m_page->list()->height(), m_page->list()->emptyText()->sizeHint().height() + 2 * 16 + 2 * 6);
    }

    void theCurrentPersonaIsShownAndMarked()
    {
        const Persona a = m_f->add(QStringLiteral("A"), QStringLiteral("a"));
        const Persona b = m_f->add(QStringLiteral("B"), QStringLiteral("b"));
        const Persona c = m_f->add(QStringLiteral("C"), QStringLiteral("c"));
        QVERIFY(open());
        QVERIFY(visibleLabelTexts(m_page->noPersonaCard())
                    .contains(QStringLiteral("Choose a persona below to customize how the model responds")));
        QCOMPARE(marks(), (QList<bool>{false, false, false}));
        // The first row starts 6 below the top, and each next row starts 6 below the previous
        // one's last pixel, since bottom() + 1 is the next line.
        QCOMPARE(row(a)->geometry().top(), 6);
        QVERIFY(row(b)->geometry().top() == row(a)->geometry().bottom() + 1 + 6);

        click(row(b));
        QCOMPARE(m_f->store.selectedPersona(), b);
        // The stored selection is the persona id as Uuid::text produces it.
        QCOMPARE(m_f->storedSelection(), std::optional(Uuid::text(b.id)));
        QCOMPARE(marks(), (QList<bool>{false, true, false}));
        QVERIFY(m_page->clearButton()->isVisible());
        QCOMPARE(m_page->clearButton()->width(), m_page->addButton()->width());
        QVERIFY(m_page->selectedCard()->isVisible());
        QVERIFY(!m_page->noPersonaCard()->isVisible());
        QCOMPARE(m_page->selectedCard()->height(), 150);
        QCOMPARE(m_page->selectedCard()->persona(), b);

        // The current persona chosen again stays current and is stored again.
        m_f->defaults.remove(QStringLiteral("kivo.selectedPersona"));
        click(row(b));
        QCOMPARE(m_f->store.selectedPersona(), b);
        QCOMPARE(m_f->storedSelection(), std::optional(Uuid::text(b.id)));

        // Rows are kept and updated in place as the store changes.
        PersonaRowView *kept = row(c);
        // Selecting through the store, not by a click, must update the existing row in place: same
        // object, new mark.
        m_f->select(c);
        QCOMPARE(row(c), kept);
        QCOMPARE(marks(), (QList<bool>{false, false, true}));
        QCOMPARE(m_page->selectedCard()->persona(), c);
    }

    void bothClearButtonsClearTheStoredSelection_data()
    {
        QTest::addColumn<bool>("onCard");
        QTest::newRow("page") << false;
        QTest::newRow("card") << true;
    }
    void bothClearButtonsClearTheStoredSelection()
    {
        QFETCH(bool, onCard);
        const Persona a = m_f->add(QStringLiteral("A"), QStringLiteral("a"));
        m_f->select(a);
        QVERIFY(open());
        QCOMPARE(m_page->clearButton()->toolTip(),
                 QStringLiteral("Clear persona selection - no system prompt will be used"));
        if (onCard)
            QTest::mouseClick(m_page->selectedCard()->clearButton(), Qt::LeftButton);
        else
            QTest::mouseClick(m_page->clearButton(), Qt::LeftButton);
        QCOMPARE(m_f->store.selectedPersona(), std::nullopt);
        QCOMPARE(m_f->storedSelection(), std::nullopt);
        QVERIFY(!m_page->clearButton()->isVisible());
        QVERIFY(m_page->noPersonaCard()->isVisible());
        QCOMPARE(marks(), QList<bool>{false});
        QCOMPARE(m_f->store.personas(), QList<Persona>{a});
    }

    void personasAreCreatedAndEditedInTheSheet()
    {
        const Persona writer = m_f->add(QStringLiteral("Writer"), QStringLiteral("w"));
        m_f->select(writer);
        QVERIFY(open());

        // The add button stores nothing until the sheet saves.
        QTest::mouseClick(m_page->addButton(), Qt::LeftButton);
        // editorSheet is non-null only while a sheet is open, and the sheet is parented to the
        // window, not to the page.
        PersonaEditView *sheet = m_page->editorSheet();
        QVERIFY(sheet);
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(sheet));
        QCOMPARE(sheet->parentWidget(), m_window.get());
        QVERIFY(!sheet->isEditing());
        QCOMPARE(m_f->store.personas().size(), 1);
        // Escape discards the new sheet, and the fixture still holds only "Writer".
        QTest::keyClick(sheet->nameField()->lineEdit(), Qt::Key_Escape);
        QTRY_VERIFY(!m_page->editorSheet());
        QCOMPARE(m_f->storedPersonas(), QList<Persona>{writer});

        QTest::mouseClick(m_page->addButton(), Qt::LeftButton);
        sheet = m_page->editorSheet();
        QVERIFY(sheet);
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(sheet));
        QCOMPARE(sheet->name(), QString());
        // "writer" differs from "Writer" only by case, so it is accepted as a new name.
        QTest::keyClicks(sheet->nameField()->lineEdit(), QStringLiteral("writer"));
        sheet->promptEditor()->setFocus();
        QTest::keyClicks(sheet->promptEditor(), QStringLiteral("lower case"));
        QTest::keyClick(sheet->promptEditor(), Qt::Key_Return, Qt::ControlModifier);
        QTRY_VERIFY(!m_page->editorSheet());
        QCOMPARE(m_f->store.personas().size(), 2);
        // The new persona comes last, and "Writer" stays selected, so the marks read true, false.
        const Persona lower = m_f->store.personas().last();
        QCOMPARE(lower.name, QStringLiteral("writer"));
        QVERIFY(row(lower));
        QCOMPARE(marks(), (QList<bool>{true, false}));

        // Editing the current persona through its row's menu shows the change on the card at once.
        PersonaRowView *kept = row(writer);
        trigger(kept->makeMenu(), QStringLiteral("Edit"));
        sheet = m_page->editorSheet();
        QVERIFY(sheet && sheet->isEditing());
        QCOMPARE(sheet->name(), QStringLiteral("Writer"));
        QCOMPARE(sheet->prompt(), QStringLiteral("w"));
        // One sheet at a time.
        trigger(row(lower)->makeMenu(), QStringLiteral("Edit"));
        QCOMPARE(m_page->editorSheet(), sheet);
        sheet->promptEditor()->setFocus();
        // Ctrl+End moves past "w", so typing "rite" makes the prompt "write".
        QTest::keyClick(sheet->promptEditor(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(sheet->promptEditor(), QStringLiteral("rite"));
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!m_page->editorSheet());
        // Saving the edit keeps the same row object, and both the card and the store show the new
        // prompt.
        QCOMPARE(row(writer), kept);
        QCOMPARE(m_page->selectedCard()->persona().prompt, QStringLiteral("write"));
        QCOMPARE(m_f->store.selectedPersona()->prompt, QStringLiteral("write"));
    }

    void deletionIsConfirmed()
    {
        const Persona current = m_f->add(QStringLiteral("Current"), QStringLiteral("c"));
        // The name holds markup, quotes and an apostrophe. The confirmation must quote it verbatim
        // and its label must use plain text, so nothing is rendered.
        const Persona other = m_f->add(QStringLiteral("Bob's <b>\"best\"</b>"), QStringLiteral("o"));
        m_f->select(current);
        QVERIFY(open());

        // Cancel changes nothing.
        QMessageBox *alert = deleteAlertFor(other);
        QVERIFY(alert);
        QCOMPARE(alert->windowTitle(), QStringLiteral("Delete Persona"));
        QCOMPARE(alert->informativeText(), QStringLiteral("Are you sure you want to delete the persona 'Bob's "
                                                          "<b>\"best\"</b>'? This action cannot be undone."));
        // Found by the object name QMessageBox gives its informative label.
        const auto *message = alert->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
        QVERIFY(message);
        QCOMPARE(message->textFormat(), Qt::PlainText);
        // Wide enough for lines of words, not a word a line: the message takes four lines at most.
        QTRY_VERIFY(message->isVisible());
        // At least 30 average characters wide and at most four lines plus 4 pixels high; on
        // failure the actual height is printed.
        QVERIFY(message->width() >= 30 * message->fontMetrics().averageCharWidth());
        QVERIFY2(message->height() <= 4 * message->fontMetrics().lineSpacing() + 4,
                 qPrintable(QString::number(message->height())));
        // Cancel is the default button, so Return cancels the deletion.
        QCOMPARE(alert->defaultButton()->text(), QStringLiteral("Cancel"));
        QTest::keyClick(alert, Qt::Key_Return);
        QTRY_VERIFY(!m_page->deleteAlert());
        QCOMPARE(m_f->storedPersonas().size(), 2);

        // Deleting another persona keeps the current one.
        alert = deleteAlertFor(other);
        QVERIFY(alert);
        button(alert, QStringLiteral("Delete"))->click();
        QTRY_VERIFY(!m_page->deleteAlert());
        QCOMPARE(m_f->storedPersonas(), QList<Persona>{current});
        QCOMPARE(m_f->store.selectedPersona(), current);
        // Rows are removed after the store changes, so the count is polled.
        QTRY_COMPARE(m_page->list()->builtRows().size(), 1);

        // Deleting the current persona leaves none current.
        alert = deleteAlertFor(current);
        QVERIFY(alert);
        QCOMPARE(alert->informativeText(),
                 QStringLiteral("Are you sure you want to delete the persona 'Current'? This action cannot be undone."));
        button(alert, QStringLiteral("Delete"))->click();
        // The selection clears at once on the click, before any of the polled checks below.
        QCOMPARE(m_f->store.selectedPersona(), std::nullopt);
        QCOMPARE(m_f->storedSelection(), std::nullopt);
        QVERIFY(m_f->storedPersonas().isEmpty());
        QVERIFY(m_page->noPersonaCard()->isVisible());
        QVERIFY(!m_page->clearButton()->isVisible());
        QVERIFY(m_page->list()->emptyText()->isVisible());
        QTRY_VERIFY(m_page->list()->builtRows().isEmpty());
    }

    // The keyboard on a persona that is deleted goes to the next row, else the one before, else to the
    // button that adds a persona.
    void theKeyboardOfADeletedPersonaGoesToTheNextRow()
    {
        const Persona a = m_f->add(QStringLiteral("A"), QStringLiteral("a"));
        const Persona b = m_f->add(QStringLiteral("B"), QStringLiteral("b"));
        const Persona c = m_f->add(QStringLiteral("C"), QStringLiteral("c"));
        QVERIFY(open());
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        const auto deleteWithKeyboardOn = [this](const Persona &persona) {
            // TabFocusReason gives the row keyboard focus as if it had been reached by Tab.
            row(persona)->setFocus(Qt::TabFocusReason);
            QMessageBox *alert = deleteAlertFor(persona);
            QVERIFY(alert);
            button(alert, QStringLiteral("Delete"))->click();
            QTRY_VERIFY(!m_page->deleteAlert());
            // The window manager gives the window its activation back, and the window its keyboard.
            m_window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        };
        // B has a row after it, so focus goes to C. C is then last, so focus goes back to A. A is
        // then alone, so focus goes to the add button.
        deleteWithKeyboardOn(b);
        QTRY_COMPARE(QApplication::focusWidget(), row(c));
        deleteWithKeyboardOn(c);
        QTRY_COMPARE(QApplication::focusWidget(), row(a));
        deleteWithKeyboardOn(a);
        QTRY_COMPARE(QApplication::focusWidget(), m_page->addButton());
    }

    // At the settings window's width the page's buttons show their titles whole.
    void theButtonsAreNotCut()
    {
        const Persona current = m_f->add(QStringLiteral("Current"), QStringLiteral("c"));
        m_f->select(current);
        QVERIFY(open());
        // As in the settings window: 400 wide, the page 16 in from its edges.
        m_window->layout()->setContentsMargins(16, 16, 16, 16);
        m_window->resize(400, 500);
        // The page must end up 400 - 2 * 16 = 368 wide.
        QTRY_COMPARE(m_page->width(), 400 - 2 * 16);
        for (PersonaPageButton *button : {m_page->addButton(), m_page->clearButton()}) {
            QVERIFY(button->isVisible());
            // A button at least as wide as its size hint shows its whole title; the title is
            // printed if it is cut.
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
        }
    }

    void theListGrowsToThreeHundredThenScrolls()
    {
        const Persona only = m_f->add(QStringLiteral("Only"));
        QVERIFY(open());
        // A single persona makes the list one row high plus 2 * 6.
        QCOMPARE(m_page->list()->height(), PersonaRowView::rowHeight() + 2 * 6);
        for (int i = 1; i < 20; ++i)
            m_f->add(QStringLiteral("Persona %1").arg(i));
        // Twenty personas would be taller, so the list stops at 300 and scrolls.
        QCOMPARE(m_page->list()->height(), 300);
        QScrollBar *bar = m_page->list()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        // The wheel scrolls it.
        QWheelEvent wheel(QPointF(50, 50), m_page->list()->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_page->list()->viewport(), &wheel);
        QVERIFY(bar->value() > 0);
        // The first row stays built after scrolling away from it.
        QVERIFY(row(only));
    }

    void rowsAreBuiltAsTheyComeIntoView()
    {
        for (int i = 0; i < 200; ++i)
            m_f->add(QStringLiteral("Persona %1").arg(i));
        QVERIFY(open());
        const QList<Persona> personas = m_f->store.personas();
        PersonaListView *list = m_page->list();
        const qsizetype built = list->builtRows().size();
        // Of 200 personas, only 8 to 59 rows are built at first, and the last one is not among
        // them.
        QVERIFY(built > 7 && built < 60);
        QVERIFY(!row(personas.last()));

        // By keyboard: the arrow keys walk the list, building what comes next.
        row(personas.first())->setFocus();
        // Each key goes to whichever widget has focus at that moment, so focus walks down.
        // Starting at "Persona 0", 120 presses land on "Persona 120".
        for (int i = 0; i < 120; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        PersonaRowView *focused = qobject_cast<PersonaRowView *>(QApplication::focusWidget());
        QVERIFY(focused);
        QCOMPARE(focused->persona().name, QStringLiteral("Persona 120"));
        QVERIFY(list->verticalScrollBar()->value() > 0);
        // shown is the viewport's rectangle in the list content's coordinates; the focused row
        // lying inside it means it was scrolled into view.
        const QRect shown(list->widget()->mapFrom(list->viewport(), QPoint(0, 0)), list->viewport()->size());
        QVERIFY(shown.contains(focused->geometry()));
        QTest::keyClick(focused, Qt::Key_Space);
        QCOMPARE(m_f->store.selectedPersona()->name, QStringLiteral("Persona 120"));

        // Scrolling to the end builds the last rows.
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        QVERIFY(row(personas.last()));
        // Jumping to the end builds the last rows but not all 200, so the rows in between are
        // skipped.
        QVERIFY(list->builtRows().size() < personas.size());
        // Tab goes through the built rows in the list's order.
        PersonaRowView *nearEnd = row(personas.at(personas.size() - 3));
        QVERIFY(nearEnd);
        nearEnd->setFocus();
        QTest::keyClick(nearEnd, Qt::Key_Tab);
        // Tab from the third-to-last built row reaches the second-to-last, following the list's
        // order.
        QCOMPARE(QApplication::focusWidget(), row(personas.at(personas.size() - 2)));
    }

    void theChatUsesTheChosenPersona()
    {
        // The ChatFixture carries its own persona store and defaults, and the page is opened over
        // that store.
        ChatFixture chat;
        chat.personas.addPersona(QStringLiteral("Pirate"), QStringLiteral("Speak like a pirate."));
        const Persona pirate = chat.personas.personas().first();
        QVERIFY(open(chat.personas));
        click(row(pirate));
        // Choosing the row writes the persona id into the chat's defaults under the key the store
        // reads.
        QCOMPARE(chat.defaults.string(QStringLiteral("kivo.selectedPersona")), std::optional(Uuid::text(pirate.id)));
        QVERIFY(chat.exchange(QStringLiteral("Hi"), QStringLiteral("Arr")));
        const QJsonArray sent = chat.requestMessages(0);
        // The first message sent is the system message with the prompt, followed by the user's
        // text.
        QCOMPARE(sent.at(0).toObject(), (QJsonObject{{"role", "system"}, {"content", "Speak like a pirate."}}));
        QCOMPARE(sent.at(1).toObject(), (QJsonObject{{"role", "user"}, {"content", "Hi"}}));

        // Cleared on the page: the next request has no system message.
        QTest::mouseClick(m_page->clearButton(), Qt::LeftButton);
        QVERIFY(chat.exchange(QStringLiteral("Again"), QStringLiteral("Ok")));
        // After the clear, the second request begins with the user's message, with no system
        // message before it.
        QCOMPARE(chat.requestMessages(1).at(0).toObject().value(QStringLiteral("role")), QStringLiteral("user"));
    }
};

QTEST_MAIN(SystemPromptSettingsViewTest)
#include "tst_SystemPromptSettingsView.moc"
