// kivo-test-env: x11
// kivo-test-env: keyring
#include "app/state/AppState.h"
#include "app/state/ChatAppState.h"
#include "app/state/SelectorManager.h"
#include "app/shell/KivoApp.h"
#include "app/shell/MainWindow.h"
#include "app/shell/SettingsWindow.h"
#include "engine/ChatViewModel.h"
#include "engine/PersonaManager.h"
#include "engine/ProviderConfigurationManager.h"
#include "support/FakeProvider.h"
#include "support/MenuItems.h"
#include "ui/chat/ChatInputView.h"
#include "ui/chat/ChatView.h"
#include "ui/chat/ImageMenuButtonView.h"
#include "ui/chat/InputTextEditorView.h"
#include "ui/chat/SendButtonView.h"
#include "ui/design/IconButton.h"
#include "ui/design/ProminentButton.h"
#include "ui/message/markdown/CodeTextPane.h"
#include "ui/settings/SettingsTabBar.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/TextInputField.h"
#include "ui/settings/personas/NativeTextEditor.h"
#include "ui/settings/personas/PersonaEditView.h"
#include "ui/settings/personas/PersonaPageButton.h"
#include "ui/settings/personas/SystemPromptSettingsView.h"
#include "ui/settings/providers/AddProviderView.h"
#include "ui/settings/providers/ApiConnectionTester.h"
#include "ui/settings/providers/ApiKeyField.h"
#include "ui/settings/providers/ApiKeyFormSection.h"
#include "ui/settings/providers/BaseURLField.h"
#include "ui/settings/providers/CustomProviderFieldsSection.h"
#include "ui/settings/providers/EditProviderView.h"
#include "ui/settings/providers/ProviderCard.h"
#include "ui/settings/providers/ProviderConfigurationView.h"
#include "ui/settings/providers/ProviderTypePicker.h"
#include "ui/settings/providers/TestConnectionButton.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

// The whole first hour from the keyboard alone, as a new user goes: a custom provider added, tested
// and saved through the sheet, its model picked with Ctrl+K, a persona created and picked, a message
// sent. Every key goes to the window that has the keyboard and from there to its focused control.
class KeyboardOnlyTest : public QObject {
    Q_OBJECT
private:
    KivoApp *m_app = nullptr;
    FakeProvider *m_provider = nullptr;

    MainWindow *window() { return m_app->mainWindow(); }
    ChatView *chatView() { return window()->findChild<ChatView *>(); }
    InputTextEditorView *editor() { return chatView()->inputView()->editor(); }
    SettingsView *settings() { return m_app->settingsWindow()->settingsView(); }
    static QWidget *focus() { return QApplication::focusWidget(); }

    static void key(int key, Qt::KeyboardModifiers modifiers = {})
    {
        QWindow *target = QGuiApplication::focusWindow();
        QVERIFY(target);
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }
    static void type(const QString &text)
    {
        QWindow *target = QGuiApplication::focusWindow();
        QVERIFY(target);
        for (const QChar c : text)
            QTest::keyClick(target, c.toLatin1());
    }
    // Presses Tab until the keyboard is on widget; fails after a round of the window.
    static void tabTo(QWidget *widget)
    {
        for (int i = 0; i < 40 && focus() != widget; ++i)
            key(Qt::Key_Tab);
        QCOMPARE(focus(), widget);
    }
    // Ctrl+L, waited for: the input takes the keyboard a moment after the keys (so that a window shown by
    // them is up first). Started away from the input, so the wait is for that moment, which must not
    // come after a later click.
    void focusTheInput()
    {
        if (focus() == editor())
            key(Qt::Key_Tab);
        QVERIFY(focus() != editor());
        key(Qt::Key_L, Qt::ControlModifier);
        QTRY_COMPARE(focus(), editor());
    }
    // Whether the widget is wholly inside the visible part of its scroll area.
    static bool inView(QWidget *widget, QScrollArea *area)
    {
        const QRect shown = area->viewport()->rect();
        const QRect at(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
        return widget->isVisible() && shown.contains(at);
    }

private Q_SLOTS:
    void initTestCase()
    {
        KivoApp::setUpApplication();
        m_provider = new FakeProvider(this);
        m_app = new KivoApp;
        m_app->launch();
        QVERIFY(QTest::qWaitForWindowActive(window()));
    }

    void cleanupTestCase() { delete m_app; }

    void addACustomProviderTestItAndSaveIt()
    {
        key(Qt::Key_Comma, Qt::ControlModifier);
        QTRY_VERIFY(m_app->settingsWindow() && m_app->settingsWindow()->isActiveWindow());
        auto *providers = qobject_cast<ProviderConfigurationView *>(settings()->page(QStringLiteral("Providers")));
        tabTo(providers->addProviderButton());
        key(Qt::Key_Space);
        QTRY_VERIFY(providers->addProviderSheet() && providers->addProviderSheet()->isActiveWindow());
        AddProviderView *sheet = providers->addProviderSheet();

        // The type from its list, then each field in turn: the small buttons inside the fields (clear, show
        // the key) are no stops; "Add" beside a typed model name is.
        QCOMPARE(focus(), sheet->typePicker()->findChild<QComboBox *>());
        key(Qt::Key_End);
        QCOMPARE(sheet->selectedProviderType(), ProviderTypePicker::custom);
        key(Qt::Key_Tab);
        type(QStringLiteral("Local"));
        key(Qt::Key_Tab);
        type(m_provider->url(QStringLiteral("/v1")).toString());
        key(Qt::Key_Tab);
        type(QStringLiteral("sk-local"));
        key(Qt::Key_Tab);
        QCOMPARE(focus(), sheet->newModelInput()->lineEdit());
        for (const QString &model : {QStringLiteral("p1-model"), QStringLiteral("p2-model-05"), QStringLiteral("p3"),
                                     QStringLiteral("p4")}) {
            type(model);
            key(Qt::Key_Return);
        }
        // A name typed and Tab: the keyboard is on "Add", which Space presses; it comes back to the field.
        type(QStringLiteral("p5"));
        key(Qt::Key_Tab);
        QCOMPARE(focus(), sheet->addModelButton());
        key(Qt::Key_Space);
        QCOMPARE(focus(), sheet->newModelInput()->lineEdit());
        QCOMPARE(sheet->customFields()->customName(), QStringLiteral("Local"));
        QCOMPARE(sheet->customFields()->customBaseURL(), m_provider->url(QStringLiteral("/v1")).toString());
        QCOMPARE(sheet->apiKeySection()->field()->key(), QStringLiteral("sk-local"));
        QCOMPARE(sheet->models().size(), 5);

        // At its size with five models the sheet keeps Save in view; the test's result comes into view.
        QVERIFY(sheet->saveButton()->isVisible());
        QVERIFY(sheet->rect().contains(QRect(sheet->saveButton()->mapTo(sheet, QPoint(0, 0)),
                                             sheet->saveButton()->size())));
        m_provider->setDefaultAnswer(FakeProvider::Answer::body(200, FakeProvider::completionBody(QStringLiteral("hi"))));
        tabTo(sheet->tester()->testButton());
        key(Qt::Key_Space);
        // The button keeps the keyboard while it tests, and after: Space tests again, the sheet stays.
        QCOMPARE(focus(), sheet->tester()->testButton());
        QTRY_COMPARE(sheet->tester()->apiTestStatus(), ApiConnectionTester::ApiTestStatus::success);
        QTRY_VERIFY(inView(sheet->tester()->badge(), sheet->scrollArea()));
        QCOMPARE(focus(), sheet->tester()->testButton());
        key(Qt::Key_Space);
        QTRY_VERIFY(!sheet->tester()->isTestingApi());
        QCOMPARE(sheet->tester()->apiTestStatus(), ApiConnectionTester::ApiTestStatus::success);
        QVERIFY(providers->addProviderSheet());
        QCOMPARE(sheet->customFields()->customName(), QStringLiteral("Local"));
        // The result dismissed: the keyboard is back on "Test Connection", and the next Space tests again.
        key(Qt::Key_Tab);
        QCOMPARE(focus(), sheet->tester()->dismissButton());
        key(Qt::Key_Space);
        QCOMPARE(sheet->tester()->apiTestStatus(), ApiConnectionTester::ApiTestStatus::none);
        QCOMPARE(focus(), sheet->tester()->testButton());
        key(Qt::Key_Space);
        QTRY_COMPARE(sheet->tester()->apiTestStatus(), ApiConnectionTester::ApiTestStatus::success);
        QVERIFY(providers->addProviderSheet());
        QCOMPARE(sheet->customFields()->customName(), QStringLiteral("Local"));
        QCOMPARE(sheet->models().size(), 5);

        tabTo(sheet->saveButton());
        key(Qt::Key_Space);
        QTRY_VERIFY(!providers->addProviderSheet());
        const std::optional<Provider> saved = ProviderConfigurationManager::shared().selectedProvider();
        QVERIFY(saved);
        QCOMPARE(saved->name, QStringLiteral("Local"));
        QCOMPARE(saved->models.size(), 5);
        // The sheet gone, the keyboard is back on the button that opened it.
        QTRY_COMPARE(focus(), providers->addProviderButton());

        // Its key replaced in the edit sheet and tested; the result dismissed, the sheet stays, and Save
        // stores the new key.
        MenuItems::trigger(providers->cards().first()->makeMenu(), QStringLiteral("Edit"));
        QTRY_VERIFY(providers->editProviderSheet() && providers->editProviderSheet()->isActiveWindow());
        EditProviderView *edit = providers->editProviderSheet();
        QTRY_COMPARE(edit->apiKey(), QStringLiteral("sk-local"));
        QTRY_COMPARE(focus(), edit->apiKeyField()->input()->lineEdit());
        key(Qt::Key_A, Qt::ControlModifier);
        type(QStringLiteral("sk-new"));
        QTRY_VERIFY(edit->tester());
        tabTo(edit->tester()->testButton());
        key(Qt::Key_Space);
        QTRY_COMPARE(edit->tester()->apiTestStatus(), ApiConnectionTester::ApiTestStatus::success);
        key(Qt::Key_Tab);
        QCOMPARE(focus(), edit->tester()->dismissButton());
        key(Qt::Key_Space);
        QCOMPARE(focus(), edit->tester()->testButton());
        key(Qt::Key_Space);
        QTRY_COMPARE(edit->tester()->apiTestStatus(), ApiConnectionTester::ApiTestStatus::success);
        QVERIFY(providers->editProviderSheet());
        QCOMPARE(edit->apiKey(), QStringLiteral("sk-new"));
        tabTo(edit->saveButton());
        key(Qt::Key_Space);
        QTRY_VERIFY(!providers->editProviderSheet());
        std::optional<QString> stored;
        ProviderConfigurationManager::shared().readApiKey(
            *saved, this, [&stored](const std::optional<QString> &key, const auto &) { stored = key.value_or(QString()); });
        QTRY_VERIFY(stored);
        QCOMPARE(*stored, QStringLiteral("sk-new"));

        // Escape closes the settings.
        QTRY_VERIFY(m_app->settingsWindow()->isActiveWindow());
        key(Qt::Key_Escape);
        QTRY_VERIFY(!m_app->settingsWindow()->isVisible());
    }

    void pickTheModelWithCtrlK()
    {
        window()->activateWindow();
        QTRY_VERIFY(window()->isActiveWindow());
        QTRY_COMPARE(focus(), editor());
        key(Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(focus() && focus()->objectName() == QLatin1String("selectorSearchInput"));
        // Typed and picked at once, before the filter's delay.
        type(QStringLiteral("p2-model-05"));
        key(Qt::Key_Return);
        QTRY_VERIFY(!AppState::shared().selectorManager()->isModelSelectorVisible());
        QCOMPARE(ProviderConfigurationManager::shared().selectedProvider()->selectedModel, QStringLiteral("p2-model-05"));
        QTRY_COMPARE(focus(), editor());
    }

    void createAPersonaAndPickIt()
    {
        key(Qt::Key_Comma, Qt::ControlModifier);
        QTRY_VERIFY(m_app->settingsWindow()->isActiveWindow());
        tabTo(settings()->tabBar());
        while (settings()->selectedTab() != QLatin1String("Personas"))
            key(Qt::Key_Right);
        auto *personas = qobject_cast<SystemPromptSettingsView *>(settings()->page(QStringLiteral("Personas")));
        tabTo(personas->addButton());
        key(Qt::Key_Space);
        QTRY_VERIFY(personas->editorSheet() && personas->editorSheet()->isActiveWindow());
        PersonaEditView *sheet = personas->editorSheet();
        QCOMPARE(focus(), sheet->nameField()->lineEdit());
        type(QStringLiteral("Pirate"));
        key(Qt::Key_Tab);
        QCOMPARE(focus(), sheet->promptEditor());
        type(QStringLiteral("Talk like a pirate."));
        key(Qt::Key_Tab);
        QCOMPARE(sheet->promptEditor()->text(), QStringLiteral("Talk like a pirate."));
        QCOMPARE(focus(), sheet->cancelButton());
        key(Qt::Key_Tab);
        QCOMPARE(focus(), sheet->saveButton());
        key(Qt::Key_Space);
        QTRY_VERIFY(!personas->editorSheet());
        QCOMPARE(PersonaManager::shared().personas().constLast().name, QStringLiteral("Pirate"));
        QTRY_COMPARE(focus(), personas->addButton());
        key(Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY(!m_app->settingsWindow()->isVisible());

        window()->activateWindow();
        QTRY_VERIFY(window()->isActiveWindow());
        QTRY_COMPARE(focus(), editor());
        key(Qt::Key_P, Qt::ControlModifier);
        QTRY_VERIFY(focus() && focus()->objectName() == QLatin1String("selectorSearchInput"));
        type(QStringLiteral("pirate"));
        key(Qt::Key_Return);
        QTRY_COMPARE(PersonaManager::shared().selectedPersona()->name, QStringLiteral("Pirate"));
        QTRY_COMPARE(focus(), editor());
    }

    void sendAndReachTheAnswersActions()
    {
        m_provider->setDefaultAnswer(FakeProvider::Answer::sse({FakeProvider::chunkLine(QStringLiteral("Arr."))}));
        ChatViewModel &chat = *AppState::shared().chatAppState()->chatViewModel();
        type(QStringLiteral("Hello"));
        key(Qt::Key_Return);
        QTRY_VERIFY(chat.messages().size() == 2 && !chat.isProcessing());
        const QJsonArray sent = m_provider->requests().constLast().json().value(QStringLiteral("messages")).toArray();
        QCOMPARE(sent.first().toObject().value(QStringLiteral("content")).toString(), QStringLiteral("Talk like a pirate."));

        type(QStringLiteral("More"));
        tabTo(chatView()->inputView()->sendButton());
        QCOMPARE(editor()->text(), QStringLiteral("More"));
        for (int i = 0; i < 40 && focus()->accessibleName() != QLatin1String("Copy message"); ++i)
            key(Qt::Key_Tab);
        QCOMPARE(focus()->accessibleName(), QStringLiteral("Copy message"));
    }

    // The "+" button shows a ring when Tab brings the keyboard to it, and as well when the window hands it the
    // keyboard (at start without a provider, when the input is off): the user always sees where it is.
    void tabShowsWhereTheKeyboardIsOnTheImageButton()
    {
        auto *button = chatView()->inputView()->findChild<ImageMenuButtonView *>();
        QVERIFY(button && button->isVisible());
        focusTheInput();
        const QImage unfocused = button->grab().toImage();
        // The button follows the input: Tab reaches it, Shift+Tab goes back.
        key(Qt::Key_Tab);
        QCOMPARE(focus(), button);
        QVERIFY(button->grab().toImage() != unfocused);
        key(Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(focus(), editor());
        QCOMPARE(button->grab().toImage(), unfocused);
        button->setFocus(Qt::OtherFocusReason);
        QCOMPARE(focus(), button);
        QVERIFY(button->grab().toImage() != unfocused);
    }

    // "Select All" from a code block's context menu, then Ctrl+C: the code goes to the clipboard, not the
    // answer it stands in.
    void copyWhatIsSelectedInACodeBlock()
    {
        ChatViewModel &chat = *AppState::shared().chatAppState()->chatViewModel();
        m_provider->setDefaultAnswer(FakeProvider::Answer::sse(
            {FakeProvider::chunkLine(QStringLiteral("Run this:\n\n```python\nprint('ready')\n```\n\nDone."))}));
        focusTheInput();
        key(Qt::Key_A, Qt::ControlModifier);
        type(QStringLiteral("Code"));
        key(Qt::Key_Return);
        QTRY_VERIFY(!chat.isProcessing() && chat.messages().constLast().content.contains(QLatin1String("Done.")));
        CodeTextPane *pane = nullptr;
        QTRY_VERIFY((pane = chatView()->findChildren<CodeTextPane *>().value(0)) && pane->isVisible());
        QTRY_VERIFY(pane->toPlainText().contains(QLatin1String("print('ready')")));

        // The list scrolls to the new answer: click once the code stands still under the pointer.
        QPoint at;
        QTRY_VERIFY([&] {
            const QPoint now = pane->mapTo(window(), pane->rect().center());
            const bool still = now == at;
            at = now;
            QWidget *under = window()->childAt(at);
            return still && under && (under == pane || pane->isAncestorOf(under));
        }());
        QTest::mouseClick(window()->windowHandle(), Qt::RightButton, {}, at);
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
        QAction *selectAll = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->text() == QLatin1String("Select All"))
                selectAll = action;
        }
        QVERIFY(selectAll);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(selectAll).center());
        QTRY_VERIFY(!QApplication::activePopupWidget());
        // On a desktop the menu's keyboard grab takes the window's activation while it is open, and gives it
        // back when it closes; so does switching to another window and back.
        QWidget elsewhere;
        elsewhere.resize(100, 100);
        elsewhere.show();
        elsewhere.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        elsewhere.hide();
        window()->activateWindow();
        QTRY_VERIFY(window()->isActiveWindow());
        QCoreApplication::processEvents();
        QApplication::clipboard()->clear();
        key(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), pane->toPlainText());
        QCOMPARE(focus(), pane);
    }
};

QTEST_MAIN(KeyboardOnlyTest)
#include "tst_KeyboardOnly.moc"
