/*
 * Checks IconButton's hover colour, with and without a fade, its square fixed size derived from
 * symbol size and padding, and how reveal and keyboard focus decide whether anything is painted.
 * The hover test sends enter and leave events straight to a button that is never shown. The reveal
 * test places the button in a shown window after a QPushButton, so that Tab can move the focus
 * onto it.
 */
#include "ui/design/DesignSystem.h"
#include "ui/design/IconButton.h"

#include <QApplication>
#include <QEnterEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

class IconButtonTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // With fadeMs 0 the colour switches at once. With 200 it animates from the rest colour.
    void hoverColourSwitchesOrFades_data()
    {
        QTest::addColumn<int>("fadeMs");
        QTest::newRow("at once") << 0;
        QTest::newRow("faded") << 200;
    }
    void hoverColourSwitchesOrFades()
    {
        QFETCH(int, fadeMs);
        IconButton button(QStringLiteral("xmark.circle.fill"), 12);
        button.setHoverFade(fadeMs);
        // The symbol opacity of 0.5 applies to both the rest (secondary) and the hover (primary)
        // colour, so both expected colours are computed with it.
        button.setSymbolOpacity(0.5);
        const QColor rest = DesignSystem::Colors::secondary.opacity(0.5).resolve();
        const QColor hovered = DesignSystem::Colors::primary.opacity(0.5).resolve();
        QSignalSpy changes(&button, &IconButton::hoveredChanged);
        QCOMPARE(button.currentColor(), rest);

        // The local, scene and global positions are all (2,2), a point inside the button.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(&button, &enter);
        QVERIFY(button.isHovered());
        QCOMPARE(changes.size(), 1);
        QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
        // A fade starts from the rest colour; without one the hover colour is there at once.
        QCOMPARE(button.currentColor() == hovered, fadeMs == 0);
        QTRY_COMPARE(button.currentColor(), hovered);

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&button, &leave);
        QVERIFY(!button.isHovered());
        // hoveredChanged is emitted once per transition: entering gives 1, leaving gives 2.
        QCOMPARE(changes.size(), 2);
        QTRY_COMPARE(button.currentColor(), rest);
    }

    void sizeFollowsSymbolAndPadding_data()
    {
        QTest::addColumn<qreal>("symbolSize");
        QTest::addColumn<int>("padding");
        QTest::addColumn<int>("side");
        // All three rows agree with side = ceil(symbolSize) + 2 × padding + 4: 12 + 4 = 16, 10 + 4
        // + 4 = 18, and 11 + 4 = 15.
        QTest::newRow("12, no padding") << 12.0 << 0 << 16;
        QTest::newRow("10, padding 2") << 10.0 << 2 << 18;
        QTest::newRow("fractional size rounds up") << 10.5 << 0 << 15;
    }
    void sizeFollowsSymbolAndPadding()
    {
        QFETCH(qreal, symbolSize);
        QFETCH(int, padding);
        QFETCH(int, side);
        IconButton button(QStringLiteral("trash"), symbolSize);
        button.setPadding(padding);
        QCOMPARE(button.sizeHint(), QSize(side, side));
        // TabFocus means the button takes the focus from Tab but not from a click.
        QCOMPARE(button.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(button.focusPolicy(), Qt::TabFocus);
    }

    // A button can keep its place while hidden (the buttons a row reveals on hover); the keyboard on it
    // shows it in full, whatever it is revealed to.
    void revealedInPartOrInFullWithTheKeyboard_data()
    {
        QTest::addColumn<qreal>("reveal");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("drawn");
        // Only a zero reveal without focus leaves the button undrawn. Keyboard focus overrides the
        // zero reveal.
        QTest::newRow("hidden") << 0.0 << false << false;
        QTest::newRow("hidden, with the keyboard") << 0.0 << true << true;
        QTest::newRow("half") << 0.5 << false << true;
        QTest::newRow("shown") << 1.0 << false << true;
    }
    void revealedInPartOrInFullWithTheKeyboard()
    {
        QFETCH(qreal, reveal);
        QFETCH(bool, focused);
        QFETCH(bool, drawn);
        QWidget window;
        auto *before = new QPushButton(QStringLiteral("before"), &window);
        auto *button = new IconButton(QStringLiteral("trash"), 12, &window);
        // Placed below the push button. Created after it, the button comes next in the focus
        // chain, so one Tab from before lands on it.
        button->move(0, 40);
        button->resize(button->sizeHint());
        button->setLabel(QStringLiteral("Delete"));
        button->setReveal(reveal);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        before->setFocus();
        if (focused)
            QTest::keyClick(before, Qt::Key_Tab);
        // Focus moves through the event loop, hence QTRY. In the unfocused rows, the button must
        // not gain the focus.
        QTRY_COMPARE(button->hasFocus(), focused);
        QCOMPARE(button->reveal(), reveal);
        const QImage image = button->grab().toImage();
        bool painted = false;
        // Every pixel is compared with the top-left one. Any difference means something was
        // painted; a uniform image means nothing was.
        for (int y = 0; y < image.height() && !painted; ++y) {
            for (int x = 0; x < image.width() && !painted; ++x)
                painted = image.pixelColor(x, y) != image.pixelColor(0, 0);
        }
        QCOMPARE(painted, drawn);
        // The label sets both the tooltip and the accessible name, whatever the reveal.
        QCOMPARE(button->toolTip(), QStringLiteral("Delete"));
        QCOMPARE(button->accessibleName(), QStringLiteral("Delete"));
    }
};

QTEST_MAIN(IconButtonTest)
#include "tst_IconButton.moc"
