/*
 * Tests PersonaRowView, one row of the persona list, shown alone in a window built by make. make
 * connects the row's select, edit and delete requests to lambdas that append "select", "edit" or
 * "delete" to m_calls, so tests can assert exactly which requests reached the page and in what
 * order. It then parks the pointer below the row so every test starts unhovered. Menus are read
 * and triggered through the shared MenuItems helpers, the open menu is found with openMenu, and
 * changes in look are detected by comparing grabbed images.
 */
#include "support/MenuItems.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/IconButton.h"
#include "ui/settings/personas/PersonaRowView.h"

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// Each call makes a new uuid and uses the current UTC time for both timestamps; only the name
// varies.
Persona persona(const QString &name)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return Persona{QUuid::createUuid(), name, QStringLiteral("prompt"), now, now};
}

// Pointers to the MenuItems statics, so calls read as trigger(menu, text) and texts(menu).
const auto trigger = &MenuItems::trigger;
const auto texts = &MenuItems::texts;

}

class PersonaRowViewTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QWidget> m_window;
    PersonaRowView *m_row = nullptr;
    QStringList m_calls;

    // A row in a window, with room below it for the pointer to leave to.
    PersonaRowView *make(const Persona &p, bool selected)
    {
        // Replacing the window deletes the previous one together with its row.
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        // The row is created without a parent; addWidget reparents it into the window, which then
        // owns it.
        m_row = new PersonaRowView(p, selected);
        connect(m_row, &PersonaRowView::selectRequested, this, [this] { m_calls << "select"; });
        connect(m_row, &PersonaRowView::editRequested, this, [this] { m_calls << "edit"; });
        connect(m_row, &PersonaRowView::deleteRequested, this, [this] { m_calls << "delete"; });
        layout->addWidget(m_row);
        layout->addStretch();
        m_window->resize(360, 120);
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            return nullptr;
        // The point (180, 110) lies inside the 360 by 120 window but in the stretch under the row.
        QTest::mouseMove(m_window.get(), QPoint(180, 110));
        return m_row;
    }
    // Renders the row to an image, so a change in look can be detected without knowing any colour.
    QImage look() { return m_row->grab().toImage(); }
    // The row's menu on screen; a closed one may wait for its deletion.
    QMenu *openMenu() const
    {
        for (QMenu *menu : m_row->findChildren<QMenu *>()) {
            if (menu->isVisible())
                return menu;
        }
        return nullptr;
    }

private Q_SLOTS:
    // Cleared per test, so each test sees only the requests it caused.
    void init() { m_calls.clear(); }
    void cleanup() { m_window.reset(); }

    void selectedAndUnselectedRows_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QStringList>("menu");
        // A selected row's menu leaves out "Select"; an unselected one offers all three items.
        QTest::newRow("selected") << true << QStringList{"Edit", "Delete"};
        QTest::newRow("not selected") << false << QStringList{"Select", "Edit", "Delete"};
    }
    void selectedAndUnselectedRows()
    {
        QFETCH(bool, selected);
        QFETCH(QStringList, menu);
        QVERIFY(make(persona(QStringLiteral("Writer")), selected));
        QCOMPARE(texts(m_row->makeMenu()), menu);
        // Assistive technology hears the name and whether it is the current persona.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(m_row);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Writer"));
        QVERIFY(accessible->state().checkable);
        QCOMPARE(bool(accessible->state().checked), selected);
        QAccessibleInterface *menuButton = QAccessible::queryAccessibleInterface(m_row->menuButton());
        QCOMPARE(menuButton->text(QAccessible::Name), QStringLiteral("Actions for Writer"));

        // The row's look follows the store, not clicks: clicking keeps the mark as it was.
        const QImage before = look();
        // The click only requests selection. isChecked keeps its given value, and only setSelected
        // changes the drawn mark and the accessible checked state.
        QTest::mouseClick(m_row, Qt::LeftButton, {}, QPoint(40, m_row->height() / 2));
        QCOMPARE(m_calls, QStringList{"select"});
        QCOMPARE(m_row->isChecked(), selected);
        m_row->setSelected(!selected);
        QVERIFY(look() != before);
        QCOMPARE(bool(accessible->state().checked), !selected);
    }

    void everyActionReachesThePage()
    {
        QVERIFY(make(persona(QStringLiteral("Writer")), false));
        // Each makeMenu call builds a fresh menu, so every item is triggered on its own menu.
        trigger(m_row->makeMenu(), QStringLiteral("Select"));
        trigger(m_row->makeMenu(), QStringLiteral("Edit"));
        trigger(m_row->makeMenu(), QStringLiteral("Delete"));
        QCOMPARE(m_calls, (QStringList{"select", "edit", "delete"}));
        m_calls.clear();

        // The ellipsis opens the menu and selects nothing.
        QTest::mouseClick(m_row->menuButton(), Qt::LeftButton);
        QTRY_VERIFY(openMenu());
        // An unselected row's menu has three actions: Select, Edit and Delete.
        QCOMPARE(openMenu()->actions().size(), 3);
        QTest::keyClick(openMenu(), Qt::Key_Escape);
        QTRY_VERIFY(!openMenu());
        QVERIFY(m_calls.isEmpty());

        // The keyboard: Space and Return select the focused row, the menu key and Shift+F10 open its menu,
        // on its first item.
        m_row->setFocus();
        QTest::keyClick(m_row, Qt::Key_Space);
        QTest::keyClick(m_row, Qt::Key_Return);
        QCOMPARE(m_calls, (QStringList{"select", "select"}));
        // Both menu keys are tried. Each time the menu opens with "Select" active, Down moves to
        // "Edit" and Return triggers it, which adds two "edit" calls after the two selects.
        for (const auto &[key, modifiers] : {std::pair(Qt::Key_Menu, Qt::NoModifier), std::pair(Qt::Key_F10, Qt::ShiftModifier)}) {
            QTest::keyClick(m_row, key, modifiers);
            QTRY_VERIFY(openMenu());
            QMenu *menu = openMenu();
            QCOMPARE(menu->activeAction()->text(), QStringLiteral("Select"));
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return); // "Edit"
            QTRY_VERIFY(!openMenu());
        }
        QCOMPARE(m_calls, (QStringList{"select", "select", "edit", "edit"}));
    }

    // "Delete" stands apart in the destructive colour; the other items do not.
    void deleteIsDrawnAsTheDestructiveChoice()
    {
        QVERIFY(make(persona(QStringLiteral("Writer")), false));
        // drawnIn returns the texts of the items drawn in the given colour; only "Delete" may be
        // among them.
        QCOMPARE(MenuItems::drawnIn(m_row->makeMenu(), DesignSystem::Colors::destructive.resolve()),
                 QStringList{QStringLiteral("Delete")});
    }

    void hoveringTintsOnlyAnUnselectedRow()
    {
        QVERIFY(make(persona(QStringLiteral("Writer")), false));
        const QImage idle = look();
        QTest::mouseMove(m_row, QPoint(40, m_row->height() / 2));
        // Hover state follows mouse-move events, so it is polled.
        QTRY_VERIFY(m_row->isRowHovered());
        const QImage tinted = look();
        QVERIFY(tinted != idle);
        QCOMPARE(m_row->cursor().shape(), Qt::ArrowCursor);
        QTest::mouseMove(m_window.get(), QPoint(180, 110));
        QTRY_VERIFY(!m_row->isRowHovered());
        // Leaving the row must restore exactly the idle image, pixel for pixel.
        QCOMPARE(look(), idle);

        m_row->setSelected(true);
        const QImage selected = look();
        QTest::mouseMove(m_row, QPoint(40, m_row->height() / 2));
        QTRY_VERIFY(m_row->isRowHovered());
        // Once selected, the row looks the same with or without the pointer over it.
        QCOMPARE(look(), selected);
    }

    void theEllipsisLightsUpUnderThePointer()
    {
        QVERIFY(make(persona(QStringLiteral("Writer")), false));
        IconButton *button = m_row->menuButton();
        const QColor idle = button->currentColor();
        // The ellipsis shows a pointing hand, while the row body keeps the arrow checked above.
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseMove(button, button->rect().center());
        QTRY_VERIFY(button->isHovered());
        QVERIFY(button->currentColor() != idle);
    }

    void theNameIsShownAsItIs()
    {
        // Markup, an ampersand and an apostrophe must all come through as plain characters, both
        // on screen and to assistive technology.
        const QString name = QStringLiteral("<b>Bold</b> & Co's");
        QVERIFY(make(persona(name), false));
        QCOMPARE(m_row->displayedName(), name);
        QCOMPARE(QAccessible::queryAccessibleInterface(m_row)->text(QAccessible::Name), name);
        // An ampersand is no mnemonic: Alt+C does nothing.
        QTest::keyClick(m_window.get(), Qt::Key_C, Qt::AltModifier);
        QVERIFY(m_calls.isEmpty());
        // A long name is cut to the row's width.
        m_row->setPersona(persona(QString(200, QLatin1Char('n'))));
        // Two hundred 'n' characters cannot fit, so the shown name must end in the ellipsis
        // character U+2026.
        QVERIFY(m_row->displayedName().endsWith(QChar(0x2026)));
    }
};

QTEST_MAIN(PersonaRowViewTest)
#include "tst_PersonaRowView.moc"
