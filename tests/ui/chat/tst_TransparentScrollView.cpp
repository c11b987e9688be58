#include "ui/chat/TransparentScrollView.h"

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
        QVERIFY(view->verticalScrollBar()->isVisible());
        // The bar floats over the content: the content keeps the full width.
        QCOMPARE(view->viewport()->width(), view->width());
        QCOMPARE(content->width(), view->width());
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
