/*
 * A Qt Test suite for the settings form controls: secure text fields, Return handling, clear and
 * show/hide buttons, hover colouring, the sheet header's close action and form-field captions.
 * Most tests build real widgets, show them in a dialog, drive them with simulated keys, clicks and
 * enter/leave events, and then read back text, focus, symbols and accessibility names.
 * DialogWithDefault places a field next to a default button, so a click count that stays at zero
 * proves that Return never reached the button. hover() produces pointer entry and exit without
 * moving a real cursor. Each test builds its own widgets, so no state carries between tests.
 */
#include "ui/design/DesignSystem.h"
#include "ui/settings/ClearButton.h"
#include "ui/settings/FormField.h"
#include "ui/settings/SheetHeaderView.h"
#include "ui/settings/StyledLabel.h"
#include "ui/settings/TextInputField.h"
#include "ui/settings/ToggleVisibilityButton.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QEnterEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A dialog with a default button, to show that Return in a field never reaches it.
struct DialogWithDefault {
    // The layout is parented to the dialog, so the field and the button become the dialog's
    // children and are deleted with it. Setting the button as default means a Return the field
    // lets through would click it, and the lambda counts those clicks.
    DialogWithDefault()
    {
        auto *layout = new QVBoxLayout(&dialog);
        layout->addWidget(field);
        layout->addWidget(button);
        button->setDefault(true);
        QObject::connect(button, &QPushButton::clicked, [this] { ++defaultClicks; });
    }
    // The dialog is shown before focus is given to the field. The result is false if the window is
    // not exposed within QTest's timeout, and callers turn that into a failure.
    bool open()
    {
        dialog.show();
        field->setFocus();
        return QTest::qWaitForWindowExposed(&dialog);
    }
    QDialog dialog;
    // Member initialisers run before the constructor body, so both widgets exist, still without a
    // parent, when the constructor adds them to the layout.
    TextInputField *field = new TextInputField(QStringLiteral("Placeholder"));
    QPushButton *button = new QPushButton(QStringLiteral("Default"));
    int defaultClicks = 0;
};

// sendEvent delivers the event synchronously, so the widget's hover state has changed by the time
// this returns. The enter event uses local point (1,1) and the matching global position.
void hover(QWidget *widget, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), widget->mapToGlobal(QPointF(1, 1)));
        QCoreApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &leave);
    }
}

}

class SettingsFormControlsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Secure mode changes only the echo mode. The placeholder and the typed text must survive each
    // switch in either direction.
    void securityChangesOnlyTheDisplay()
    {
        TextInputField field(QStringLiteral("sk-..."));
        QCOMPARE(field.lineEdit()->placeholderText(), QStringLiteral("sk-..."));
        field.setSecure(true);
        QCOMPARE(field.lineEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(field.lineEdit()->placeholderText(), QStringLiteral("sk-..."));
        field.setText(QStringLiteral("secret value"));
        field.setSecure(false);
        QCOMPARE(field.text(), QStringLiteral("secret value"));
        QCOMPARE(field.lineEdit()->echoMode(), QLineEdit::Normal);
        field.setSecure(true);
        QCOMPARE(field.text(), QStringLiteral("secret value"));
        QCOMPARE(field.lineEdit()->echoMode(), QLineEdit::Password);
    }

    // The first Return is pressed before anything listens to submitted. Even then it must neither
    // click the default button nor close the dialog, which a default button's accept would do.
    void returnRunsOnlyTheSubmitAction()
    {
        DialogWithDefault d;
        QVERIFY(d.open());
        QTest::keyClick(d.field->lineEdit(), Qt::Key_Return);
        QCOMPARE(d.defaultClicks, 0);
        QVERIFY(d.dialog.isVisible());

        int submits = 0;
        connect(d.field, &TextInputField::submitted, this, [&submits] { ++submits; });
        QTest::keyClick(d.field->lineEdit(), Qt::Key_Return);
        QTest::keyClick(d.field->lineEdit(), Qt::Key_Enter);
        // Return and Enter each emit submitted once, which gives 2.
        QCOMPARE(submits, 2);
        QCOMPARE(d.defaultClicks, 0);
    }

    void theClearButtonFollowsTheText()
    {
        DialogWithDefault d;
        // The clear button is added before the dialog is shown, so it is laid out with the field
        // from the start and is hidden while the text is empty.
        ClearButton *clear = d.field->addClearButton();
        QVERIFY(d.open());
        QVERIFY(!clear->isVisible());
        QTest::keyClicks(d.field->lineEdit(), QStringLiteral("a"));
        QVERIFY(clear->isVisible());
        QCOMPARE(clear->symbol(), QStringLiteral("xmark.circle.fill"));
        QTest::mouseClick(clear, Qt::LeftButton);
        QCOMPARE(d.field->text(), QString());
        QVERIFY(!clear->isVisible());
    }

    // Tab goes from a field to the next control past the buttons inside it: typing goes on in the next
    // field, and a space never clears the one before. The buttons stay for the pointer, named for screen
    // readers after what they do.
    void theClearButtonIsNoTabStop()
    {
        QDialog dialog;
        auto *layout = new QVBoxLayout(&dialog);
        auto *name = new TextInputField(QStringLiteral("Name"));
        auto *url = new TextInputField(QStringLiteral("URL"));
        name->lineEdit()->setAccessibleName(QStringLiteral("Provider Name"));
        layout->addWidget(name);
        layout->addWidget(url);
        ClearButton *clear = name->addClearButton();
        auto *eye = new ToggleVisibilityButton;
        eye->setSubject(QStringLiteral("name"));
        name->addTrailingWidget(eye);
        url->addClearButton();
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        name->setFocus();
        // Keys go to the QWindow rather than to a widget, so Qt's own focus routing decides where
        // they land, as with real typing.
        QWindow *window = dialog.windowHandle();
        for (const char c : {'a', 'b'})
            QTest::keyClick(window, c);
        QVERIFY(clear->isVisible());
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), url->lineEdit());
        // If Tab had stopped on the clear button, this space would press it and empty "ab".
        // Instead, the url field receives " c".
        QTest::keyClick(window, Qt::Key_Space);
        QTest::keyClick(window, 'c');
        QCOMPARE(name->text(), QStringLiteral("ab"));
        QCOMPARE(url->text(), QStringLiteral(" c"));
        QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), name->lineEdit());
        // The button's accessible name is "Clear " followed by the accessible name of the field's
        // line edit.
        QCOMPARE(QAccessible::queryAccessibleInterface(clear)->text(QAccessible::Name),
                 QStringLiteral("Clear Provider Name"));
        QVERIFY(!QAccessible::queryAccessibleInterface(clear)->state().focusable);
        // The eye's name joins the action a click would take with its subject, so after one click
        // it changes from "Show name" to "Hide name".
        QCOMPARE(QAccessible::queryAccessibleInterface(eye)->text(QAccessible::Name), QStringLiteral("Show name"));
        QVERIFY(!QAccessible::queryAccessibleInterface(eye)->state().focusable);
        eye->click();
        QCOMPARE(QAccessible::queryAccessibleInterface(eye)->text(QAccessible::Name), QStringLiteral("Hide name"));

        // A click empties the field and leaves the keyboard in it, ready for the new text.
        url->setFocus();
        // The click empties the field and also takes focus away from url.
        QTest::mouseClick(clear, Qt::LeftButton);
        QCOMPARE(name->text(), QString());
        QCOMPARE(QApplication::focusWidget(), name->lineEdit());
    }

    void theEyeShowsWhatClickingItWouldDo()
    {
        ToggleVisibilityButton eye;
        QSignalSpy changes(&eye, &ToggleVisibilityButton::secretVisibleChanged);
        // The symbol shows what a click would do, and each click emits secretVisibleChanged once.
        // After two clicks the spy holds 2 entries, and the second carries false.
        QCOMPARE(eye.symbol(), QStringLiteral("eye"));
        QVERIFY(!eye.isSecretVisible());
        eye.click();
        QCOMPARE(eye.symbol(), QStringLiteral("eye.slash"));
        QVERIFY(eye.isSecretVisible());
        eye.click();
        QCOMPARE(eye.symbol(), QStringLiteral("eye"));
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes.at(1).at(0).toBool(), false);
    }

    void hoverColoursTheIconAndShowsTheHand()
    {
        ClearButton button;
        // The expected colours are resolved from the design system at 0.7 opacity. The
        // pointing-hand cursor is set before any hover happens.
        const QColor secondary = DesignSystem::Colors::secondary.opacity(0.7).resolve();
        const QColor primary = DesignSystem::Colors::primary.opacity(0.7).resolve();
        QCOMPARE(button.currentColor(), secondary);
        QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
        hover(&button, true);
        QVERIFY(button.isHovered());
        QCOMPARE(button.currentColor(), primary);
        hover(&button, false);
        QVERIFY(!button.isHovered());
        QCOMPARE(button.currentColor(), secondary);
    }

    void escapeAndTheCloseButtonRunTheSameAction()
    {
        QDialog sheet;
        int closes = 0;
        // The header is added to the sheet's layout, which parents it to the sheet. closeRequested
        // is counted directly, with no dialog slot in between.
        auto *header = new SheetHeaderView(QStringLiteral("Add Provider"), 16);
        connect(header, &SheetHeaderView::closeRequested, this, [&] { ++closes; });
        auto *layout = new QVBoxLayout(&sheet);
        layout->addWidget(header);
        auto *field = new QLineEdit;
        layout->addWidget(field);
        QSignalSpy rejected(&sheet, &QDialog::rejected);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        QCOMPARE(header->title(), QStringLiteral("Add Provider"));
        // The title is shown through a StyledLabel child of the header.
        QCOMPARE(header->findChild<StyledLabel *>()->text(), QStringLiteral("Add Provider"));

        field->setFocus();
        // The field is a plain QLineEdit that does not handle Escape, so the key travels on to the
        // sheet, where the header's action takes it.
        QTest::keyClick(field, Qt::Key_Escape);
        QCOMPARE(closes, 1);
        // The header's action is the only thing Escape does.
        QCOMPARE(rejected.size(), 0);
        QTest::mouseClick(header->closeButton(), Qt::LeftButton);
        QCOMPARE(closes, 2);
    }

    void aFormFieldCaptionsItsRows()
    {
        FormField field(QStringLiteral("Base URL"), QStringLiteral("globe"));
        auto *row = new QLineEdit;
        // addContent reparents the row to the FormField.
        field.addContent(row);
        QCOMPARE(field.label(), QStringLiteral("Base URL"));
        const auto captions = field.findChildren<StyledLabel *>();
        QCOMPARE(captions.size(), 1);
        QCOMPARE(captions.first()->text(), QStringLiteral("Base URL"));
        // Plain text means the caption shows its string literally and is never read as rich text.
        QCOMPARE(captions.first()->textFormat(), Qt::PlainText);
        QCOMPARE(row->parentWidget(), &field);
    }
};

// QTEST_MAIN supplies a main that creates a QApplication. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(SettingsFormControlsTest)
#include "tst_SettingsFormControls.moc"
