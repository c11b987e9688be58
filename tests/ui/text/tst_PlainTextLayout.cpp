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

    // A text set again and again (as a streamed answer grows, or as it is edited) is cut as the whole text
    // would be, whatever came before it.
    void cutsAChangedTextAsAWholeOne_data()
    {
        constexpr qsizetype size = PlainTextLayout::pieceSize;
        QTest::addColumn<QStringList>("texts");
        QString line;
        QStringList growing;
        for (int step = 0; step < 12; ++step) {
            line += QString(size / 3 + step, QChar(u'a' + step));
            growing.append(line);
        }
        QTest::newRow("one line growing") << growing;
        QStringList lines;
        QString text;
        for (int step = 0; step < 40; ++step) {
            text += QStringLiteral("line %1 ").arg(step).repeated(step * 7) + (step % 3 ? QStringLiteral("\n") : QString());
            lines.append(text);
        }
        QTest::newRow("lines growing, some far longer than a piece") << lines;
        QTest::newRow("a line feed arrives in a long line")
            << QStringList{QString(3 * size, u'x'), QString(3 * size, u'x') + u'\n' + QString(10, u'y')};
        QTest::newRow("shortened, then grown again")
            << QStringList{QString(5 * size, u'x'), QString(size + 3, u'x'), QString(4 * size, u'x')};
        QString middle = QString(4 * size, u'x');
        QString edited = middle;
        edited[size + 5] = u'\n';
        QTest::newRow("changed in the middle") << QStringList{middle, edited, middle};
        const QString pair = QStringLiteral("\U0001F600");
        QTest::newRow("a surrogate pair where a long line is cut")
            << QStringList{QString(2 * size - 1, u'x'), QString(2 * size - 1, u'x') + pair + QString(size, u'z')};
        QTest::newRow("emptied") << QStringList{QString(3 * size, u'x'), QString()};
    }

    void cutsAChangedTextAsAWholeOne()
    {
        QFETCH(QStringList, texts);
        PlainTextLayout layout;
        for (const QString &text : std::as_const(texts)) {
            layout.setText(text);
            Pieces pieces;
            for (const PlainTextLayout::Piece &piece : layout.pieces())
                pieces.emplace_back(piece.start, piece.length);
            QCOMPARE(pieces, PlainTextLayout::cut(text));
        }
    }

    // A line far longer than a piece that grows at its end keeps the layouts of the pieces it had, and the
    // text it draws is the whole text.
    void aLongLineThatGrowsKeepsItsPiecesLaidOut()
    {
        PlainTextLayout layout;
        layout.setFont(QFont());
        layout.restart(300);
        QString text;
        const QTextLayout *first = nullptr;
        for (int step = 0; step < 30; ++step) {
            text += QStringLiteral("word%1 ").arg(step).repeated(400);
            layout.setText(text);
            while (!layout.layOutSome(1000)) {
            }
            // The first piece is whole once another follows it; from then on it stays as it was laid out.
            if (!first && layout.pieces().size() > 2)
                first = layout.pieces().front().layout.get();
            if (first)
                QCOMPARE(layout.pieces().front().layout.get(), first);
        }
        QVERIFY(layout.pieces().size() > 10);
        QString drawn;
        for (const PlainTextLayout::Piece &piece : layout.pieces())
            drawn += piece.layout->text();
        QCOMPARE(drawn, text);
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
