#include "ui/text/PlainTextLayout.h"

#include <QTest>
#include <QTextLayout>

using Pieces = std::vector<std::pair<qsizetype, qsizetype>>;
Q_DECLARE_METATYPE(Pieces)

class PlainTextLayoutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Whole lines, grouped up to a piece's size; a longer line cut on its own, never inside a surrogate
    // pair; the line feed between two pieces in neither.
    void cutsTheTextIntoPiecesOfWholeLines_data()
    {
        constexpr qsizetype size = PlainTextLayout::pieceSize;
        QTest::addColumn<QString>("text");
        QTest::addColumn<Pieces>("pieces");
        QTest::newRow("empty") << QString() << Pieces{{0, 0}};
        QTest::newRow("short lines together") << QStringLiteral("ab\ncd\n") << Pieces{{0, 6}};
        const QString half(size / 2 - 1, u'x');
        QTest::newRow("lines up to a piece together, the next one apart")
            << half + u'\n' + half + u'\n' + QStringLiteral("z") << Pieces{{0, size - 1}, {size, 1}};
        QTest::newRow("a line of exactly a piece") << QString(size, u'x') << Pieces{{0, size}};
        QTest::newRow("a longer line cut on its own")
            << QStringLiteral("a\n") + QString(size + 10, u'x') << Pieces{{0, 1}, {2, size}, {2 + size, 10}};
        const QString pair = QStringLiteral("\U0001F600");
        QTest::newRow("a surrogate pair stays whole")
            << QString(size - 1, u'x') + pair + QStringLiteral("yz") << Pieces{{0, size - 1}, {size - 1, 4}};
        QTest::newRow("CR LF ends a line") << QStringLiteral("a\r\nb") << Pieces{{0, 4}};
    }

    void cutsTheTextIntoPiecesOfWholeLines()
    {
        QFETCH(QString, text);
        QFETCH(Pieces, pieces);
        QCOMPARE(PlainTextLayout::cut(text), pieces);
    }

    // A changed text keeps the layouts of the pieces before the change; the rest are laid out again, and
    // a height asked at another width is measured without touching the own width's layout.
    void keepsWhatAChangeLeavesAsItWas()
    {
        QString text;
        for (int i = 0; i < 3000; ++i)
            text += QStringLiteral("line %1 of the text\n").arg(i);
        PlainTextLayout layout;
        layout.setFont(QFont());
        layout.setText(text);
        layout.restart(300);
        QVERIFY(layout.pieces().size() > 3);
        while (!layout.layOutSome(1000)) {
        }
        const QTextLayout *first = layout.pieces().front().layout.get();
        const int height = layout.laidOutHeight();

        layout.setText(text + QStringLiteral("more"));
        QCOMPARE(layout.pieces().front().layout.get(), first);
        QVERIFY(!layout.isLaidOut());
        QVERIFY(layout.hasPendingWork());
        // The budgets are time: a loaded machine may need more than one.
        while (!layout.layOutSome(1000)) {
        }
        QVERIFY(layout.laidOutHeight() >= height);

        bool complete = false;
        int narrow = layout.measuredHeight(60, 1000, &complete);
        while (!complete)
            narrow = layout.measuredHeight(60, 1000, &complete);
        QVERIFY(narrow > layout.laidOutHeight());
        QCOMPARE(layout.width(), 300);
        QCOMPARE(layout.pieces().front().layout.get(), first);

        layout.setFont(QFont(QStringLiteral("Monospace"), 20));
        QVERIFY(!layout.pieces().front().layout);
        QCOMPARE(layout.width(), 300);
    }

    // Pieces end before a line feed, so a CR LF text's pieces end in a carriage return: it draws nothing
    // there either, and the text is as tall as with line feeds alone.
    void aCarriageReturnBeforeAPieceEndDrawsNothing()
    {
        const auto laidOutHeight = [](const QString &text) {
            PlainTextLayout layout;
            layout.setFont(QFont());
            layout.setText(text);
            layout.restart(300);
            while (!layout.layOutSome(1000)) {
            }
            return std::pair(layout.laidOutHeight(), layout.pieces().size());
        };
        QString text;
        for (int i = 0; i < 1000; ++i)
            text += QStringLiteral("line %1\n").arg(i);
        const auto [height, pieces] = laidOutHeight(text);
        QVERIFY(pieces > 2);
        QString crlf = text;
        crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        QCOMPARE(laidOutHeight(crlf).first, height);
    }
};

QTEST_MAIN(PlainTextLayoutTest)
#include "tst_PlainTextLayout.moc"
