// kivo-test-env: x11
#include "engine/CapturedText.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/PersonaManager.h"
#include "engine/UserDefaults.h"
#include "support/AccessibleTree.h"
#include "support/AtSpiEventLog.h"
#include "support/FocusVisibility.h"
#include "support/ProviderStoreFixture.h"
#include "ui/attachments/ImagePreviewCell.h"
#include "ui/attachments/TextPreviewCell.h"
#include "ui/attachments/TextPreviewPopover.h"
#include "ui/chat/ImageMenuButtonView.h"
#include "ui/design/IconButton.h"
#include "ui/design/Popover.h"
#include "ui/message/ActivePersonaIndicator.h"
#include "ui/message/PersonaIndicator.h"
#include "ui/message/PersonaPromptPopover.h"
#include "ui/settings/personas/PersonaRowView.h"
#include "ui/settings/providers/ProviderCard.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// Before the application starts: Qt's bridge then serves the accessibility bus as it does for a reader.
const bool accessibilityAsked = (AtSpiEventLog::ensureAccessibility(), true);

Persona persona(const QString &name, const QString &prompt = QStringLiteral("prompt"))
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return Persona{QUuid::createUuid(), name, prompt, now, now};
}

Provider provider()
{
    return {QUuid::createUuid(), QStringLiteral("Local Test"), QStringLiteral("http://127.0.0.1:9/v1"), true,
            {QStringLiteral("m1")}, QStringLiteral("m1")};
}

QMenu *openMenu()
{
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

Popover *openPopover()
{
    return qobject_cast<Popover *>(QApplication::activePopupWidget());
}

// Where a key typed now goes: into the pop-up that is open, else to the widget with the keyboard.
QWidget *keyboard()
{
    if (QWidget *popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    return QApplication::focusWidget();
}

}

// Menus and popovers as a keyboard and a screen reader meet them, over the accessibility bus: a menu opened
// by the keyboard starts on its first item, which a reader hears at once; a popover opened by the keyboard
// takes it, is in the tree under its control with its text and buttons, and gives the keyboard back when
// Escape closes it. With a reader listening, Qt hands each typed key to the reader's registry first and
// delivers it when the registry answers: what a key does is waited for.
class MenusAndPopoversByKeyboardTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<AtSpiEventLog> m_log;
    std::unique_ptr<QWidget> m_window;
    QStringList m_calls;

    // A window with a field before the widget, so that the keyboard has somewhere to come from.
    QLineEdit *place(QWidget *widget)
    {
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        auto *field = new QLineEdit(m_window.get());
        field->setAccessibleName(QStringLiteral("Field"));
        layout->addWidget(field);
        layout->addWidget(widget);
        layout->addStretch();
        m_window->resize(400, 300);
        m_window->show();
        m_window->activateWindow();
        if (!QTest::qWaitForWindowActive(m_window.get()))
            return nullptr;
        field->setFocus();
        return field;
    }

    // The focus events a reader heard, as the names it asks the bus for.
    QStringList focusedNames() const
    {
        QStringList names;
        for (const AtSpiEventLog::Event &event : m_log->events()) {
            if (event.kind == QLatin1String("focus:"))
                names.append(m_log->nameOf(event));
        }
        return names;
    }

    // The last focus event a reader heard.
    std::optional<AtSpiEventLog::Event> lastFocus() const
    {
        const QList<AtSpiEventLog::Event> &events = m_log->events();
        const auto found = std::find_if(events.crbegin(), events.crend(), [](const AtSpiEventLog::Event &event) {
            return event.kind == QLatin1String("focus:");
        });
        return found == events.crend() ? std::nullopt : std::optional(*found);
    }

    // The name of what last got the focus, as a reader asks for it; empty while nothing has.
    QString lastFocusName() const
    {
        const std::optional<AtSpiEventLog::Event> focus = lastFocus();
        return focus ? m_log->nameOf(*focus) : QString();
    }

    // Whether a reader walking the bus from anchor down finds the popover among its children, as a dialog.
    bool readerFindsUnder(QWidget *anchor, Popover *popover)
    {
        const std::optional<AtSpiEventLog::Event> any = lastFocus();
        if (!any)
            return false;
        const QString popoverPath = AtSpiEventLog::pathOf(QAccessible::queryAccessibleInterface(popover));
        const QStringList children =
            m_log->childrenAt(any->service, AtSpiEventLog::pathOf(QAccessible::queryAccessibleInterface(anchor)));
        return children.contains(popoverPath) && m_log->roleNameAt(any->service, popoverPath) == QLatin1String("dialog");
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(accessibilityAsked);
        m_log = AtSpiEventLog::start();
        QVERIFY(m_log);
        QVERIFY(QAccessible::isActive());
    }
    void cleanupTestCase() { m_log.reset(); }
    void init() { m_calls.clear(); }
    void cleanup()
    {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        m_window.reset();
    }

    // The menu buttons of the settings and the input bar, and the menu key on a persona: opened by the
    // keyboard, the first item is active, a reader hears it named, and Return chooses it; opened by the
    // pointer, nothing is active.
    void menusOpenedByTheKeyboardStartOnTheirFirstItem_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<int>("key"); // 0: a click
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("first"); // empty: no item active
        QTest::addColumn<QString>("chosen");
        const int none = Qt::NoModifier;
        QTest::newRow("provider options, Space") << "provider" << int(Qt::Key_Space) << none << "Select Provider" << "select";
        QTest::newRow("provider options, Return") << "provider" << int(Qt::Key_Return) << none << "Select Provider" << "select";
        QTest::newRow("active provider options, Enter") << "active provider" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "Edit" << "edit";
        QTest::newRow("provider options, click") << "provider" << 0 << none << "" << "";
        QTest::newRow("persona, menu key") << "persona" << int(Qt::Key_Menu) << none << "Select" << "select";
        QTest::newRow("current persona, Shift+F10") << "current persona" << int(Qt::Key_F10) << int(Qt::ShiftModifier) << "Edit" << "edit";
        QTest::newRow("persona actions, click") << "persona" << 0 << none << "" << "";
        QTest::newRow("add image, Return") << "add image" << int(Qt::Key_Return) << none << "Add File\tCtrl+Shift+P" << "add file";
        QTest::newRow("add image, Space") << "add image" << int(Qt::Key_Space) << none << "Add File\tCtrl+Shift+P" << "add file";
    }
    void menusOpenedByTheKeyboardStartOnTheirFirstItem()
    {
        QFETCH(QString, widget);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, first);
        QFETCH(QString, chosen);

        ProviderStoreFixture providers;
        QWidget *keyTarget = nullptr;
        QWidget *clickTarget = nullptr;
        QWidget *shown = nullptr;
        if (widget.endsWith(QLatin1String("provider"))) {
            auto *card = new ProviderCard(provider(), providers.store);
            card->setSelected(widget.startsWith(QLatin1String("active")));
            connect(card, &ProviderCard::selectRequested, this, [this] { m_calls << "select"; });
            connect(card, &ProviderCard::editRequested, this, [this] { m_calls << "edit"; });
            keyTarget = clickTarget = card->optionsButton();
            shown = card;
        } else if (widget.endsWith(QLatin1String("persona"))) {
            auto *row = new PersonaRowView(persona(QStringLiteral("Writer")), widget.startsWith(QLatin1String("current")));
            connect(row, &PersonaRowView::selectRequested, this, [this] { m_calls << "select"; });
            connect(row, &PersonaRowView::editRequested, this, [this] { m_calls << "edit"; });
            keyTarget = row;
            clickTarget = row->menuButton();
            shown = row;
        } else {
            auto *button = new ImageMenuButtonView;
            connect(button, &ImageMenuButtonView::selectImageRequested, this, [this] { m_calls << "add file"; });
            keyTarget = clickTarget = button;
            shown = button;
        }
        QVERIFY(place(shown));

        m_log->clear();
        if (key) {
            keyTarget->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(keyTarget->hasFocus());
            QTest::keyClick(keyTarget, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        } else {
            QTest::mouseClick(clickTarget, Qt::LeftButton);
        }
        QTRY_VERIFY(openMenu());
        QMenu *menu = openMenu();
        if (first.isEmpty()) {
            QCOMPARE(menu->activeAction(), nullptr);
            menu->close();
            QVERIFY(m_calls.isEmpty());
            return;
        }
        QVERIFY(menu->activeAction());
        QCOMPARE(menu->activeAction()->text(), first);
        // The reader hears the item get the focus and asks the bus what it is called.
        QTRY_VERIFY(lastFocus().has_value());
        QTRY_COMPARE(lastFocusName(), first);
        QCOMPARE(m_log->roleName(*lastFocus()), QStringLiteral("menu item"));

        // The keyboard goes on from there: Return chooses the item the reader heard.
        QTest::keyClick(keyboard(), Qt::Key_Return);
        QTRY_VERIFY(!openMenu());
        QCOMPARE(m_calls, QStringList{chosen});
    }

    // An answer's persona tag: Tab reaches it, Return opens the prompt with the keyboard on the prompt's
    // text, the popover is a dialog under the tag in the tree with the text and its "Edit Persona" button,
    // Tab reaches the button and Return presses it; Escape closes the popover and gives the keyboard back.
    void thePersonaPromptOpensForTheKeyboardAndReader()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("Kivo.conf")));
        PersonaManager personas(defaults);
        personas.addPersona(QStringLiteral("Translator"), QStringLiteral("Translate into French."));
        auto *tag = new PersonaIndicator(personas);
        tag->setPersonaId(personas.personas().last().id);
        QLineEdit *field = place(tag);
        QVERIFY(field);
        QTRY_VERIFY(field->hasFocus());
        QStringList settingsAsked;
        QObject observer;
        NotificationCenter::defaultCenter().addObserver(&observer, NotificationName::openSettings,
                                                        [&](const Notification &) { settingsAsked << "open"; });

        QTest::keyClick(field, Qt::Key_Tab);
        QTRY_VERIFY(tag->hasFocus());
        QAccessibleInterface *tagFace = QAccessible::queryAccessibleInterface(tag);
        QCOMPARE(tagFace->role(), QAccessible::Button);
        QCOMPARE(tagFace->text(QAccessible::Name), QStringLiteral("Translator"));
        QVERIFY(!tagFace->state().expanded);

        m_log->clear();
        QTest::keyClick(tag, Qt::Key_Return);
        QTRY_VERIFY(openPopover());
        auto *popover = qobject_cast<PersonaPromptPopover *>(openPopover());
        QVERIFY(popover);
        QCOMPARE(popover->anchor(), tag);
        QTRY_COMPARE(QApplication::focusWidget(), popover->promptLabel());
        QVERIFY(tagFace->state().expanded);

        // In the tree, from the application down: a dialog named after the persona under the tag, holding
        // the prompt and the button.
        QAccessibleInterface *dialog = nullptr;
        for (QAccessibleInterface *iface : AccessibleTree::descendants(QAccessible::queryAccessibleInterface(qApp))) {
            if (iface->object() == popover)
                dialog = iface;
        }
        QVERIFY(dialog);
        QCOMPARE(dialog->role(), QAccessible::Dialog);
        QCOMPARE(dialog->text(QAccessible::Name), QStringLiteral("Translator"));
        QCOMPARE(dialog->parent()->object(), tag);
        QAccessibleInterface *prompt = nullptr;
        QAccessibleInterface *edit = nullptr;
        for (QAccessibleInterface *iface : AccessibleTree::descendants(dialog)) {
            if (iface->text(QAccessible::Name) == QLatin1String("Translate into French."))
                prompt = iface;
            if (iface->role() == QAccessible::Button && iface->text(QAccessible::Name) == QLatin1String("Edit Persona"))
                edit = iface;
        }
        QVERIFY(prompt);
        QVERIFY(edit);
        QVERIFY2(AccessibleTree::faults(popover).isEmpty(), qPrintable(AccessibleTree::faults(popover).join(u'\n')));
        // Each of its stops shows when it has the keyboard.
        QVERIFY2(FocusVisibility::unseen(popover).isEmpty(), qPrintable(FocusVisibility::unseen(popover).join(u'\n')));
        QTRY_COMPARE(QApplication::focusWidget(), popover->promptLabel());
        // A reader hears the prompt get the keyboard and finds the dialog walking the bus.
        QTRY_VERIFY(focusedNames().contains(QStringLiteral("Translate into French.")));
        QVERIFY(readerFindsUnder(tag, popover));

        QTest::keyClick(keyboard(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), popover->editButton());
        QTRY_COMPARE(lastFocusName(), QStringLiteral("Edit Persona"));
        QTest::keyClick(keyboard(), Qt::Key_Return);
        QTRY_COMPARE(settingsAsked, QStringList{"open"});
        QVERIFY(openPopover());

        m_log->clear();
        QTest::keyClick(keyboard(), Qt::Key_Escape);
        QTRY_VERIFY(!openPopover());
        QTRY_VERIFY(tag->hasFocus());
        QVERIFY(!tagFace->state().expanded);
        QTRY_COMPARE(lastFocusName(), QStringLiteral("Translator"));

        // Opened by the pointer, it closes to where the keyboard was.
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QTest::mouseClick(tag, Qt::LeftButton);
        QTRY_VERIFY(openPopover());
        QTest::keyClick(keyboard(), Qt::Key_Escape);
        QTRY_VERIFY(!openPopover());
        QTRY_VERIFY(field->hasFocus());
    }

    // The selected persona's chip above the conversation opens the same prompt; a reader's press opens it.
    void theActivePersonaChipOpensThePromptForAReader()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("Kivo.conf")));
        PersonaManager personas(defaults);
        auto *chip = new ActivePersonaIndicator(personas, persona(QStringLiteral("Editor"), QString()));
        QVERIFY(place(chip));
        chip->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(chip->hasFocus());
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(chip);
        QCOMPARE(face->role(), QAccessible::Button);
        QVERIFY(face->actionInterface());
        face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(openPopover());
        auto *popover = qobject_cast<PersonaPromptPopover *>(openPopover());
        QVERIFY(popover);
        QCOMPARE(face->child(face->childCount() - 1)->object(), popover);
        QCOMPARE(QApplication::focusWidget(), popover->promptLabel());
        QCOMPARE(popover->promptLabel()->text(), QStringLiteral("No system prompt configured"));
        QTest::keyClick(keyboard(), Qt::Key_Escape);
        QTRY_VERIFY(!openPopover());
        QTRY_VERIFY(chip->hasFocus());
    }

    // The previews of attachments: Return or Space on a tile opens its popover with the keyboard inside, a
    // dialog named after the attachment under the tile, with its text; the copy button of a text is
    // reached by Tab and pressed by Return; Escape gives the keyboard back to the tile.
    void attachmentPreviewsOpenForTheKeyboardAndReader_data()
    {
        QTest::addColumn<bool>("text");
        QTest::addColumn<int>("key");
        QTest::newRow("text, Return") << true << int(Qt::Key_Return);
        QTest::newRow("image, Space") << false << int(Qt::Key_Space);
    }
    void attachmentPreviewsOpenForTheKeyboardAndReader()
    {
        QFETCH(bool, text);
        QFETCH(int, key);
        AttachmentTile *tile = nullptr;
        QString name;
        QString readable;
        if (text) {
            tile = new TextPreviewCell(CapturedText{QStringLiteral("Captured words."), QStringLiteral("Editor"),
                                                    std::nullopt, QDateTime::currentDateTime()},
                                       AttachmentTile::Removable);
            name = QStringLiteral("Text from Editor");
            readable = QStringLiteral("Captured words.");
        } else {
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            tile = new ImagePreviewCell(image, AttachmentTile::Fixed, QStringLiteral("Camera"), std::nullopt,
                                        QDateTime::currentDateTime());
            name = QStringLiteral("Image from Camera");
            readable = QStringLiteral("Dimensions: 40 × 30");
        }
        QLineEdit *field = place(tile);
        QVERIFY(field);
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_Tab);
        QTRY_VERIFY(tile->hasFocus());

        m_log->clear();
        QTest::keyClick(tile, Qt::Key(key));
        QTRY_VERIFY(openPopover());
        Popover *popover = openPopover();
        QAccessibleInterface *tileFace = QAccessible::queryAccessibleInterface(tile);
        QAccessibleInterface *dialog = tileFace->child(tileFace->childCount() - 1);
        QVERIFY(dialog);
        QCOMPARE(dialog->object(), popover);
        QCOMPARE(dialog->role(), QAccessible::Dialog);
        QCOMPARE(dialog->text(QAccessible::Name), name);
        QCOMPARE(tileFace->indexOfChild(dialog), tileFace->childCount() - 1);
        QVERIFY(tileFace->state().expanded);
        QVERIFY2(AccessibleTree::faults(popover).isEmpty(), qPrintable(AccessibleTree::faults(popover).join(u'\n')));
        const QList<QAccessibleInterface *> inside = AccessibleTree::descendants(dialog);
        QVERIFY(std::any_of(inside.cbegin(), inside.cend(), [&](QAccessibleInterface *iface) {
            const QAccessibleTextInterface *textFace = iface->textInterface();
            return iface->text(QAccessible::Name) == readable
                   || (textFace && textFace->text(0, textFace->characterCount()) == readable);
        }));
        QTRY_VERIFY(readerFindsUnder(tile, popover));
        QVERIFY2(FocusVisibility::unseen(popover).isEmpty(), qPrintable(FocusVisibility::unseen(popover).join(u'\n')));

        // The keyboard is inside: on the text, or on the popover itself when nothing in it takes the
        // keyboard, whose name and details a reader hears.
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus == popover || popover->isAncestorOf(focus));
        QTRY_VERIFY(lastFocus().has_value());
        QTRY_COMPARE(AtSpiEventLog::source(*lastFocus()), QAccessible::queryAccessibleInterface(focus));
        if (text) {
            auto *preview = static_cast<TextPreviewPopover *>(popover);
            QCOMPARE(focus, preview->textView());
            QTest::keyClick(keyboard(), Qt::Key_Tab);
            QTRY_COMPARE(QApplication::focusWidget(), preview->copyButton());
            QTRY_COMPARE(lastFocusName(), QStringLiteral("Copy text"));
            QTest::keyClick(keyboard(), Qt::Key_Return);
            QTRY_VERIFY(preview->copiedToClipboard());
            QCOMPARE(QApplication::clipboard()->text(), readable);
        } else {
            QCOMPARE(focus, popover);
            QCOMPARE(lastFocusName(), name);
            QVERIFY(popover->accessibleDescription().contains(readable));
        }

        QTest::keyClick(keyboard(), Qt::Key_Escape);
        QTRY_VERIFY(!openPopover());
        QTRY_VERIFY(tile->hasFocus());
        QVERIFY(!tileFace->state().expanded);
    }
};

QTEST_MAIN(MenusAndPopoversByKeyboardTest)
#include "tst_MenusAndPopoversByKeyboard.moc"
