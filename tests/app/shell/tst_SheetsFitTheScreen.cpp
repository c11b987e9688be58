// kivo-test-env: x11
// kivo-test-env: keyring
#include "app/shell/KivoApp.h"
#include "app/shell/MainWindow.h"
#include "app/shell/SettingsWindow.h"
#include "engine/Provider.h"
#include "engine/ProviderConfigurationManager.h"
#include "support/FakeProvider.h"
#include "support/MenuItems.h"
#include "ui/design/IconButton.h"
#include "ui/design/ProminentButton.h"
#include "ui/settings/SettingsTabBar.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/SheetHeaderView.h"
#include "ui/settings/TextInputField.h"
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

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

namespace {

// Where a widget lies on the screen.
QRect onScreen(const QWidget *widget)
{
    // mapToGlobal gives the top-left corner in screen coordinates, so the rectangle can be
    // compared with the screen's available geometry.
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

QString describe(const QRect &rect)
{
    // Formats a rectangle for failure messages, for example "0,24 320x176".
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

}

// A scale factor of 2 and fonts at 192 dpi, which Qt takes as a second factor of 2: on the test's 1280 x 800
// screen that leaves 320 x 200 points, less the panel. Every sheet lies within the screen, the window
// manager may resize it only within the screen, and every one of its buttons can be seen there, those of
// the form once it is scrolled to them, the actions under it at once.
class SheetsFitTheScreenTest : public QObject {
    Q_OBJECT
private:
    // Created in initTestCase and deleted in cleanupTestCase; the provider is a child of the test
    // object and goes with it.
    KivoApp *m_app = nullptr;
    FakeProvider *m_provider = nullptr;

    SettingsView *settings() { return m_app->settingsWindow()->settingsView(); }

    // Clicks the centre of the tab, as a user would, then checks that the selection followed.
    void showTab(const QString &tag)
    {
        SettingsTabBar *bar = settings()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(bar->indexOfTag(tag)).center());
        QCOMPARE(settings()->selectedTab(), tag);
    }

    ProviderConfigurationView *providersPage()
    {
        // qobject_cast yields null when the page is not a ProviderConfigurationView, so a wrong
        // tag fails at the first use.
        return qobject_cast<ProviderConfigurationView *>(settings()->page(QStringLiteral("Providers")));
    }

    static void type(TextInputField *field, const QString &text)
    {
        // The line edit takes the focus first, so the keys go to that field and not to whichever
        // widget held the focus.
        field->lineEdit()->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(field->lineEdit(), text);
    }

    // The sheet within the screen, frame and all, between bounds the screen holds, and each of its buttons
    // on the screen: the header's and the actions' as they are, the form's scrolled into view.
    static void expectWithinTheScreen(SettingsSheet *sheet)
    {
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        // The available geometry leaves out the panel, so every check below is against the part of
        // the screen a window may use.
        const QRect available = sheet->screen()->availableGeometry();
        // Retried because the window manager can still place or resize the sheet after it is first
        // exposed.
        QTRY_VERIFY2(available.contains(sheet->frameGeometry()),
                     qPrintable(describe(sheet->frameGeometry()) + QStringLiteral(" in ") + describe(available)));
        // Maximum sizes within the screen mean the window manager can only resize the sheet within
        // it.
        QVERIFY(sheet->maximumWidth() <= available.width());
        QVERIFY(sheet->maximumHeight() <= available.height());
        QVERIFY(sheet->minimumWidth() <= sheet->width() && sheet->minimumHeight() <= sheet->height());
        // Differing minimum and maximum sizes keep the sheet resizable.
        QVERIFY(sheet->minimumSize() != sheet->maximumSize());

        QScrollArea *area = sheet->scrollArea();
        const QList<QAbstractButton *> buttons = sheet->findChildren<QAbstractButton *>();
        int seen = 0;
        for (QAbstractButton *button : buttons) {
            // Buttons hidden within the sheet, such as those of a collapsed part, are not checked.
            if (!button->isVisibleTo(sheet))
                continue;
            ++seen;
            const QString name = button->accessibleName().isEmpty() ? button->text() : button->accessibleName();
            if (area->widget()->isAncestorOf(button)) {
                // Zero margins scroll just far enough; processEvents lets the scroll take effect
                // before the positions are read.
                area->ensureWidgetVisible(button, 0, 0);
                QCoreApplication::processEvents();
                const QRect viewport = onScreen(area->viewport());
                QVERIFY2(viewport.contains(onScreen(button)),
                         qPrintable(name + QStringLiteral(": ") + describe(onScreen(button))
                                    + QStringLiteral(" outside the form's view ") + describe(viewport)));
            }
            QVERIFY2(available.contains(onScreen(button)),
                     qPrintable(name + QStringLiteral(": ") + describe(onScreen(button)) + QStringLiteral(" in ")
                                + describe(available)));
            QVERIFY2(onScreen(sheet).contains(onScreen(button)), qPrintable(name));
        }
        // Guards against passing with no buttons checked at all.
        QVERIFY(seen > 0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // QT_SCALE_FACTOR 2 times a font DPI of 192 over the usual 96 gives 2 × 2 = 4, so the 1280
        // × 800 screen offers 320 × 200 points.
        QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 4.0);
        // Application-wide setup comes before the app object is created; settings open only once
        // the main window is active.
        KivoApp::setUpApplication();
        m_provider = new FakeProvider(this);
        m_app = new KivoApp;
        m_app->launch();
        QVERIFY(QTest::qWaitForWindowActive(m_app->mainWindow()));
        m_app->openSettings();
        QTRY_VERIFY(m_app->settingsWindow() && m_app->settingsWindow()->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(m_app->settingsWindow()));
    }
    void cleanupTestCase() { delete m_app; }

    void addProviderCustomWithModelsAndATest()
    {
        showTab(QStringLiteral("Providers"));
        ProviderConfigurationView *providers = providersPage();
        QTest::mouseClick(providers->addProviderButton(), Qt::LeftButton);
        QTRY_VERIFY(providers->addProviderSheet() && providers->addProviderSheet()->isVisible());
        AddProviderView *sheet = providers->addProviderSheet();
        // Only the custom type shows the name and base URL fields typed into below.
        sheet->typePicker()->choose(ProviderTypePicker::custom);
        type(sheet->customFields()->nameInput(), QStringLiteral("Local"));
        type(sheet->customFields()->baseURLField()->input(), m_provider->url(QStringLiteral("/v1")).toString());
        type(sheet->apiKeySection()->field()->input(), QStringLiteral("sk-local"));
        for (const QString &model : {QStringLiteral("p1-model"), QStringLiteral("p2-model")}) {
            type(sheet->newModelInput(), model);
            // Return commits each model name, so two models are listed before the half-typed one.
            QTest::keyClick(sheet->newModelInput()->lineEdit(), Qt::Key_Return);
        }
        // A half-typed name, so that "Add" shows too.
        type(sheet->newModelInput(), QStringLiteral("p3"));
        // The tester appears some time after the fields are filled, so the test waits for it.
        QTRY_VERIFY(sheet->tester());
        expectWithinTheScreen(sheet);
        QVERIFY(sheet->tester()->testButton()->isVisible());
        QVERIFY(sheet->saveButton()->isEnabled());

        // A failed test's result, several lines long, comes into view with the sheet still on the screen.
        m_provider->setDefaultAnswer(FakeProvider::Answer::body(
            401, QByteArrayLiteral("{\"error\":{\"message\":\"The key was not accepted by this server\"}}")));
        // The fake provider answers 401 with a message, so the test ends in failure and its text
        // takes up room in the sheet.
        QTest::mouseClick(sheet->tester()->testButton(), Qt::LeftButton);
        QTRY_COMPARE(sheet->tester()->apiTestStatus(), ApiConnectionTester::ApiTestStatus::failure);
        expectWithinTheScreen(sheet);
        // Rejecting closes the sheet; the page then drops it, which the next wait checks.
        sheet->reject();
        QTRY_VERIFY(!providers->addProviderSheet());
    }

    void editProvider()
    {
        // The provider is added through the manager rather than the sheet; the callback flags
        // completion, and the context object bounds its lifetime.
        const Provider provider{QUuid::createUuid(), QStringLiteral("Local"), m_provider->url(QStringLiteral("/v1")).toString(),
                                true, {QStringLiteral("p1-model")}, QStringLiteral("p1-model")};
        bool added = false;
        QObject context;
        ProviderConfigurationManager::shared().addProvider(provider, QStringLiteral("sk-local"), &context,
                                                           [&](const std::optional<QString> &) { added = true; });
        QTRY_VERIFY(added);
        ProviderConfigurationView *providers = providersPage();
        QTRY_COMPARE(providers->cards().size(), 1);
        // Opens the editor from the card's menu item, as the user does.
        MenuItems::trigger(providers->cards().first()->makeMenu(), QStringLiteral("Edit"));
        QTRY_VERIFY(providers->editProviderSheet() && providers->editProviderSheet()->isVisible());
        EditProviderView *sheet = providers->editProviderSheet();
        QTRY_VERIFY(sheet->tester());
        expectWithinTheScreen(sheet);
        sheet->reject();
        QTRY_VERIFY(!providers->editProviderSheet());
    }

    void newPersona()
    {
        // The persona editor is checked with a name typed in, so Save is enabled.
        showTab(QStringLiteral("Personas"));
        auto *personas = qobject_cast<SystemPromptSettingsView *>(settings()->page(QStringLiteral("Personas")));
        QVERIFY(personas);
        QTest::mouseClick(personas->addButton(), Qt::LeftButton);
        QTRY_VERIFY(personas->editorSheet() && personas->editorSheet()->isVisible());
        PersonaEditView *sheet = personas->editorSheet();
        type(sheet->nameField(), QStringLiteral("Pirate"));
        expectWithinTheScreen(sheet);
        QVERIFY(sheet->cancelButton()->isVisible() && sheet->saveButton()->isVisible());
        QVERIFY(sheet->saveButton()->isEnabled());
        sheet->reject();
        QTRY_VERIFY(!personas->editorSheet());
    }
};

int main(int argc, char **argv)
{
    // Before the application starts: every point is two pixels, and the text twice as large again.
    qputenv("QT_SCALE_FACTOR", "2");
    qputenv("QT_FONT_DPI", "192");
    QApplication app(argc, argv);
    SheetsFitTheScreenTest test;
    // Records the source folder so test data can be found relative to this file.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_SheetsFitTheScreen.moc"
