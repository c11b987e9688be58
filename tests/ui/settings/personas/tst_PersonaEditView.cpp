/*
 * Tests PersonaEditView, the window-modal sheet that creates a persona or edits a stored one,
 * against a PersonaStoreFixture rebuilt for every test by init and dropped by cleanup. Each test
 * opens the sheet over a fresh host window through open, fills the name field and prompt editor
 * with real key presses through typeName and typePrompt, and then saves, cancels or runs into
 * validation. After that it checks both the sheet and what the fixture's store holds. Alerts the
 * sheet raises are read with alertTitle and closed with dismissAlert, which also checks their
 * shape. Data-driven rows cover create versus edit, reserved and duplicate names, blank names and
 * every way of closing.
 */
#include "support/PersonaStoreFixture.h"
#include "ui/design/ProminentButton.h"
#include "ui/design/IconButton.h"
#include "ui/settings/ClearButton.h"
#include "ui/settings/SheetHeaderView.h"
#include "ui/settings/TextInputField.h"
#include "ui/settings/personas/NativeTextEditor.h"
#include "ui/settings/personas/PersonaEditView.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <memory>

class PersonaEditViewTest : public QObject {
    Q_OBJECT
private:
    // Recreated in init for each test, so no persona carries over from one test to the next.
    std::unique_ptr<PersonaStoreFixture> m_f;
    // Owns the host window and, through Qt parenting, the sheet opened over it.
    std::unique_ptr<QWidget> m_host;
    // Not owning: the sheet lives and dies with m_host.
    PersonaEditView *m_sheet = nullptr;

    // The sheet opened over a host window, as the personas page opens it.
    PersonaEditView *open(const std::optional<Persona> &persona)
    {
        // Each call replaces the host, so a second open in one test would delete the first host
        // together with its sheet.
        m_host = std::make_unique<QWidget>();
        m_host->resize(400, 400);
        m_host->show();
        m_sheet = new PersonaEditView(m_f->store, persona, 16, m_host.get());
        m_sheet->open();
        // Null when the sheet never gets exposed, so QVERIFY(open(...)) stops the test at once.
        return QTest::qWaitForWindowExposed(m_sheet) ? m_sheet : nullptr;
    }
    void typeName(const QString &text)
    {
        QLineEdit *edit = m_sheet->nameField()->lineEdit();
        // Select all and Delete empty the field by key, as a user would, so the field's own edit
        // handling runs instead of a direct setText.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        // Tab would leave the field: it comes pasted.
        for (const QChar ch : text) {
            if (ch == QLatin1Char('\t'))
                edit->insert(QStringLiteral("\t"));
            else
                QTest::keyClicks(edit, QString(ch));
        }
    }
    void typePrompt(const QString &text)
    {
        // Focus first so the key presses reach the editor, then select all and Delete to empty it.
        m_sheet->promptEditor()->setFocus();
        m_sheet->promptEditor()->selectAll();
        QTest::keyClick(m_sheet->promptEditor(), Qt::Key_Delete);
        // Line breaks are sent as real Return presses. For example, "\n\n  Rhyme.  \n" splits into
        // "", "", "  Rhyme.  " and "", so three Returns are pressed around the single typed line.
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(m_sheet->promptEditor(), Qt::Key_Return);
            QTest::keyClicks(m_sheet->promptEditor(), lines.at(i));
        }
    }
    // The open alert's title; empty when none is open.
    QString alertTitle()
    {
        QMessageBox *alert = m_sheet->alert();
        return alert ? alert->windowTitle() : QString();
    }
    void dismissAlert()
    {
        // The alert must carry its message as both its text and its title, with one OK button.
        // Escape closes it, and QTRY_VERIFY waits until the sheet no longer reports an alert.
        QMessageBox *alert = m_sheet->alert();
        QVERIFY(alert);
        QCOMPARE(alert->text(), alert->windowTitle());
        QCOMPARE(alert->buttons().size(), 1);
        QCOMPARE(alert->buttons().first()->text(), QStringLiteral("OK"));
        QTest::keyClick(alert, Qt::Key_Escape);
        QTRY_VERIFY(!m_sheet->alert());
    }

private Q_SLOTS:
    void init() { m_f = std::make_unique<PersonaStoreFixture>(); }
    void cleanup()
    {
        // The host goes first, taking the sheet with it, before the store the sheet was given is
        // destroyed.
        m_host.reset();
        m_f.reset();
    }

    void createOrEdit_data()
    {
        QTest::addColumn<QString>("storedName"); // null: no persona given
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("saveTitle");
        // Three starting points: a null name means no persona at all, an empty name a blank
        // persona that is never stored, and "Writer" a persona already in the store.
        QTest::newRow("no persona") << QString() << "New Persona" << "Create Persona";
        QTest::newRow("blank persona") << "" << "New Persona" << "Create Persona";
        QTest::newRow("stored persona") << "Writer" << "Edit Persona" << "Save Changes";
    }
    void createOrEdit()
    {
        QFETCH(QString, storedName);
        QFETCH(QString, title);
        QFETCH(QString, saveTitle);
        std::optional<Persona> persona;
        if (!storedName.isNull()) {
            const QDateTime now = QDateTime::currentDateTimeUtc();
            // The blank persona gets its own uuid but is not added to the store; m_f->add stores
            // "Writer" with a prompt.
            persona = storedName.isEmpty() ? Persona{QUuid::createUuid(), QString(), QString(), now, now}
                                           : m_f->add(storedName, QStringLiteral("Write well."));
        }
        QVERIFY(open(persona));
        QCOMPARE(m_sheet->header()->title(), title);
        QCOMPARE(m_sheet->saveButton()->text(), saveTitle);
        QCOMPARE(m_sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(m_sheet->name(), storedName.isNull() ? QString() : storedName);
        // Save is enabled only with a non-empty name, so it is off for both the null and the blank
        // row.
        QCOMPARE(m_sheet->saveButton()->isEnabled(), !storedName.isEmpty());

        // Typed with spaces and a tab around the name, and with blank lines around the prompt. The
        // stored result must be "Poet" and "Rhyme.", so saving trims both fields.
        typeName(QStringLiteral("  Poet \t"));
        typePrompt(QStringLiteral("\n\n  Rhyme.  \n"));
        QTest::mouseClick(m_sheet->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!m_sheet->isVisible());
        const QList<Persona> stored = m_f->storedPersonas();
        // Exactly one persona: when editing, the save replaced "Writer" instead of adding beside
        // it.
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().name, QStringLiteral("Poet"));
        QCOMPARE(stored.first().prompt, QStringLiteral("Rhyme."));
        if (storedName.isEmpty() && persona) // the blank persona's identifier is not used
            QVERIFY(stored.first().id != persona->id);
        // Editing keeps the stored persona's id.
        if (!storedName.isEmpty())
            QCOMPARE(stored.first().id, persona->id);
    }

    void namesAreValidated_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("editing"); // editing "Writer"; else creating
        QTest::addColumn<QString>("alert"); // empty: saved
        // These are the exact alert titles the sheet must show for each refused name.
        const QString reserved = QStringLiteral("The name 'None' is reserved and cannot be used for a persona.");
        const QString taken = QStringLiteral("A persona with this name already exists. Please choose a different name.");
        // "none" is reserved in any case, with spaces around it and even when editing. Duplicates
        // are checked after trimming but are case-sensitive, and an edited persona may keep its
        // own name. "Nonesuch" only begins with "none" and is accepted.
        QTest::newRow("none") << "none" << false << reserved;
        QTest::newRow(" NoNe with spaces") << "  NoNe " << false << reserved;
        QTest::newRow("none when editing") << "NONE" << true << reserved;
        QTest::newRow("nonesuch") << "Nonesuch" << false << "";
        QTest::newRow("duplicate when creating") << "Writer" << false << taken;
        QTest::newRow("duplicate after trimming") << " Editor\t" << false << taken;
        QTest::newRow("other case when creating") << "writer" << false << "";
        QTest::newRow("own name when editing") << "Writer" << true << "";
        QTest::newRow("other's name when editing") << "Editor" << true << taken;
        QTest::newRow("other case when editing") << "EDITOR" << true << "";
    }
    void namesAreValidated()
    {
        QFETCH(QString, typed);
        QFETCH(bool, editing);
        QFETCH(QString, alert);
        // Two personas are stored before the sheet opens, and before snapshots the list so a
        // refused save can be shown to change nothing.
        const Persona writer = m_f->add(QStringLiteral("Writer"), QStringLiteral("w"));
        m_f->add(QStringLiteral("Editor"), QStringLiteral("e"));
        const QList<Persona> before = m_f->store.personas();
        QVERIFY(open(editing ? std::optional(writer) : std::nullopt));
        typeName(typed);
        typePrompt(QStringLiteral("p"));
        // Return in the name field saves like the button.
        QTest::keyClick(m_sheet->nameField()->lineEdit(), Qt::Key_Return);
        if (alert.isEmpty()) {
            QVERIFY(!m_sheet->alert());
            QTRY_VERIFY(!m_sheet->isVisible());
            // An accepted edit keeps the count at 2; an accepted create adds a third.
            QCOMPARE(m_f->store.personas().size(), editing ? 2 : 3);
            return;
        }
        // The alert may appear only after the key press is handled, so its title is polled.
        QTRY_COMPARE(alertTitle(), alert);
        dismissAlert();
        // Refused: the sheet stays open with everything typed, the store as it was; and again.
        QVERIFY(m_sheet->isVisible());
        // name() still returns the text exactly as typed, untrimmed, for example "  NoNe ".
        QCOMPARE(m_sheet->name(), typed);
        QCOMPARE(m_sheet->prompt(), QStringLiteral("p"));
        QCOMPARE(m_f->store.personas(), before);
        // A second try through the button must raise the same alert, so a refusal leaves the sheet
        // able to validate again.
        QTest::mouseClick(m_sheet->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(alertTitle(), alert);
        dismissAlert();
    }

    void aBlankNameCannotBeSaved_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty") << "";
        QTest::newRow("spaces") << "   ";
        QTest::newRow("tab") << "\t";
    }
    void aBlankNameCannotBeSaved()
    {
        QFETCH(QString, typed);
        QVERIFY(open(std::nullopt));
        typeName(typed);
        // Neither Return nor Ctrl+Return saves with a blank name. qWait(50) gives any deferred
        // alert or closing time to happen before the checks that none did.
        QVERIFY(!m_sheet->saveButton()->isEnabled());
        QTest::keyClick(m_sheet->nameField()->lineEdit(), Qt::Key_Return);
        QTest::keyClick(m_sheet->nameField()->lineEdit(), Qt::Key_Return, Qt::ControlModifier);
        QTest::qWait(50);
        QVERIFY(!m_sheet->alert());
        QVERIFY(m_sheet->isVisible());
        QVERIFY(m_f->store.personas().isEmpty());
        // The clear button is there while the field holds anything, blank or not.
        auto *clear = m_sheet->nameField()->findChild<ClearButton *>();
        QVERIFY(clear);
        QCOMPARE(clear->isVisible(), !typed.isEmpty());
    }

    void ctrlReturnSavesFromThePromptWithAnEmptyPrompt()
    {
        QVERIFY(open(std::nullopt));
        typeName(QStringLiteral("Plain"));
        m_sheet->promptEditor()->setFocus();
        QTest::keyClick(m_sheet->promptEditor(), Qt::Key_Return); // a new line, nothing else
        QVERIFY(m_sheet->isVisible());
        // The prompt holds only a line break, and it is stored as empty, so saving trims it away
        // entirely.
        QCOMPARE(m_sheet->prompt(), QStringLiteral("\n"));
        // Ctrl+Return inside the prompt editor saves and accepts the dialog, while a plain Return
        // only adds a line.
        QTest::keyClick(m_sheet->promptEditor(), Qt::Key_Return, Qt::ControlModifier);
        QTRY_VERIFY(!m_sheet->isVisible());
        QCOMPARE(m_sheet->result(), int(QDialog::Accepted));
        QCOMPARE(m_f->store.personas().size(), 1);
        QCOMPARE(m_f->store.personas().first().prompt, QString());
    }

    void closingInAnyWayKeepsTheStore_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("close button") << "close";
        QTest::newRow("Escape in the name") << "escape name";
        QTest::newRow("Escape in the prompt") << "escape prompt";
    }
    void closingInAnyWayKeepsTheStore()
    {
        QFETCH(QString, how);
        const Persona writer = m_f->add(QStringLiteral("Writer"), QStringLiteral("w"));
        QVERIFY(open(writer));
        typeName(QStringLiteral("Changed"));
        typePrompt(QStringLiteral("changed"));
        // Each branch is one way of leaving without saving; every one must reject the dialog.
        if (how == QLatin1String("cancel"))
            QTest::mouseClick(m_sheet->cancelButton(), Qt::LeftButton);
        else if (how == QLatin1String("close"))
            QTest::mouseClick(m_sheet->header()->closeButton(), Qt::LeftButton);
        else if (how == QLatin1String("escape name"))
            QTest::keyClick(m_sheet->nameField()->lineEdit(), Qt::Key_Escape);
        else
            QTest::keyClick(m_sheet->promptEditor(), Qt::Key_Escape);
        QTRY_VERIFY(!m_sheet->isVisible());
        QCOMPARE(m_sheet->result(), int(QDialog::Rejected));
        // Both the store's list and the fixture's storedPersonas must still hold only the
        // unchanged "Writer".
        QCOMPARE(m_f->store.personas(), QList<Persona>{writer});
        QCOMPARE(m_f->storedPersonas(), QList<Persona>{writer});
    }

    void theFormIsReachableByKeyboardAndNamed()
    {
        QVERIFY(open(std::nullopt));
        // Focus is polled because it reaches the name field only after the sheet is shown.
        QTRY_VERIFY(m_sheet->nameField()->lineEdit()->hasFocus());
        QCOMPARE(m_sheet->nameField()->lineEdit()->accessibleName(), QStringLiteral("Persona Name"));
        QCOMPARE(m_sheet->promptEditor()->accessibleName(), QStringLiteral("System Prompt"));
        // Tab leaves the prompt instead of typing a tab into it.
        m_sheet->promptEditor()->setFocus();
        QTest::keyClick(m_sheet->promptEditor(), Qt::Key_Tab);
        QVERIFY(!m_sheet->promptEditor()->hasFocus());
        QCOMPARE(m_sheet->prompt(), QString());
        // It opens at 500 x 480 where the screen has room, and the window manager may resize it from
        // 500 x 400 up to the screen.
        const QRect screen = m_sheet->screen()->availableGeometry();
        QCOMPARE(m_sheet->size(), QSize(500, 480));
        QCOMPARE(m_sheet->minimumSize(), QSize(500, 400));
        QVERIFY(m_sheet->maximumWidth() <= screen.width() && m_sheet->maximumHeight() <= screen.height());
        // The maximum height must be above 480, so the sheet can grow past the size it opens at.
        QVERIFY(m_sheet->maximumHeight() > 480);
    }
};

QTEST_MAIN(PersonaEditViewTest)
#include "tst_PersonaEditView.moc"
