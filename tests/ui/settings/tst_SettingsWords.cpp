#include "app/state/AppState.h"
#include "engine/PersonaManager.h"
#include "ui/settings/SettingsTabBar.h"
#include "ui/settings/SettingsView.h"
#include "support/ProviderStoreFixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

namespace {

// Words of another desktop that a Linux user should not meet: the tray icon, the taskbar entry,
// workspaces, the window buttons, a click, the Super key, the keyring, Settings and assistive technologies
// (switched on, not a permission granted) are called so.
const QRegularExpression foreignWords(
    QStringLiteral("\\b(menu ?bar|dock|spaces|traffic ?lights?|taps?|meta|keychain|system settings|preferences|"
                   "permission)\\b"),
    QRegularExpression::CaseInsensitiveOption);

// Every text a screen reader or the pointer can bring up in the subtree of an accessible object.
void readAccessible(QAccessibleInterface *node, QStringList &texts, int depth = 0)
{
    if (!node || depth > 64)
        return;
    for (QAccessible::Text kind : {QAccessible::Name, QAccessible::Description, QAccessible::Help, QAccessible::Value})
        texts.append(node->text(kind));
    for (int i = 0; i < node->childCount(); ++i)
        readAccessible(node->child(i), texts, depth + 1);
}

// The texts the widgets show or hold as tool tips, shown or not.
void readWidgets(QWidget *root, QStringList &texts)
{
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *widget : widgets) {
        texts << widget->toolTip() << widget->accessibleName() << widget->accessibleDescription()
              << widget->windowTitle();
        if (auto *label = qobject_cast<QLabel *>(widget))
            texts << label->text();
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            texts << button->text();
        if (auto *field = qobject_cast<QLineEdit *>(widget))
            texts << field->text();
    }
}

}

class SettingsWordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyLabelAndToolTipUsesLinuxWords()
    {
        ProviderStoreFixture f;
        AppState state(f.defaults);
        PersonaManager personas(f.defaults);
        // No updater: the Updates tab shows its note about builds without a feed as well.
        SettingsView view(state, f.store, personas, nullptr, f.defaults);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        SettingsTabBar *bar = view.tabBar();
        QCOMPARE(bar->count(), 7);
        QStringList texts;
        for (int i = 0; i < bar->count(); ++i) {
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
            QCOMPARE(bar->currentIndex(), i);
            QWidget *page = view.page(bar->tag(i));
            QTRY_VERIFY(page->isVisible());
            texts << bar->tabText(i) << bar->tabToolTip(i);
            readAccessible(QAccessible::queryAccessibleInterface(page), texts);
            readWidgets(page, texts);
        }
        texts.removeAll(QString());
        // The labels this is about are among what was read.
        for (const char *label : {"Hide window buttons", "Follow between workspaces", "Hide tray icon",
                                     "Hide taskbar entry (settings will reopen)"})
            QVERIFY2(texts.contains(QString::fromUtf8(label)), label);
        QStringList foreign;
        for (const QString &text : std::as_const(texts)) {
            if (foreignWords.match(text).hasMatch())
                foreign.append(text);
        }
        foreign.removeDuplicates();
        QVERIFY2(foreign.isEmpty(), qPrintable(foreign.join(QStringLiteral(" | "))));
    }
};

QTEST_MAIN(SettingsWordsTest)
#include "tst_SettingsWords.moc"
