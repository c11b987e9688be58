#include "support/DrawnPixels.h"
#include "ui/chat/TransparentScrollView.h"
#include "ui/design/OverlayScrollBar.h"

#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

class TransparentScrollViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scrollsVerticallyWithAFloatingBar()
    {
        QWidget window;
        window.resize(300, 200);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *content = new QWidget;
        content->setMinimumSize(100, 1000);
        auto *view = new TransparentScrollView(content);
        layout->addWidget(view);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(view->content(), content);
        QCOMPARE(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QTRY_VERIFY(view->verticalScrollBar()->maximum() > 0);
        OverlayScrollBar *bar = view->overlayScrollBar();
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(bar->maximum(), view->verticalScrollBar()->maximum());
        // The bar floats over the content: the content keeps the full width.
        QCOMPARE(view->viewport()->width(), view->width());
        QCOMPARE(content->width(), view->width());
        QCOMPARE(bar->geometry().right(), view->viewport()->geometry().right());
        QCOMPARE(bar->geometry().top(), view->viewport()->geometry().top());
        QCOMPARE(bar->height(), view->viewport()->height());
        // Content longer than the area when it is shown is no reason to flash the bar.
        QVERIFY(!bar->isFlashed());
        QVERIFY(!DrawnPixels::any(bar));

        // Dragging the bar scrolls the content; scrolling the content moves the bar and brings it into view.
        const QPoint thumb(bar->width() / 2, 10);
        QTest::mousePress(bar, Qt::LeftButton, {}, thumb);
        QTest::mouseMove(bar, thumb + QPoint(0, 60));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, thumb + QPoint(0, 60));
        QVERIFY(view->verticalScrollBar()->value() > 0);
        QCOMPARE(content->y(), -view->verticalScrollBar()->value());
        QVERIFY(DrawnPixels::any(bar));
        QTRY_VERIFY(!bar->isFlashed());
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 3)); // a page down
        QCOMPARE(bar->value(), view->verticalScrollBar()->value());
        view->verticalScrollBar()->setValue(0);
        QCOMPARE(bar->value(), 0);
        QVERIFY(bar->isFlashed());

        // The window grows: the bar follows the viewport's height.
        window.resize(300, 260);
        QTRY_COMPARE(bar->height(), view->viewport()->height());

        // Nothing to scroll: no bar.
        content->setMinimumSize(100, 50);
        QTRY_VERIFY(!bar->isVisible());
    }

    void drawsNoBackgroundOfItsOwn()
    {
        QWidget backdrop;
        backdrop.resize(120, 120);
        backdrop.setAutoFillBackground(true);
        QPalette red = backdrop.palette();
        red.setColor(QPalette::Window, Qt::red);
        backdrop.setPalette(red);
        // Content with a background colour of its own still lets the backdrop through.
        auto *content = new QWidget;
        QPalette blue = content->palette();
        blue.setColor(QPalette::Window, Qt::blue);
        content->setPalette(blue);
        auto *view = new TransparentScrollView(content, &backdrop);
        view->setGeometry(10, 10, 100, 100);
        backdrop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&backdrop));
        const QImage shot = backdrop.grab().toImage();
        QCOMPARE(shot.pixelColor(60, 60), QColor(Qt::red));
    }
};

QTEST_MAIN(TransparentScrollViewTest)
#include "tst_TransparentScrollView.moc"
