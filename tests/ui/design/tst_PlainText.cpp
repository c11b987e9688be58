#include "ui/design/PlainText.h"

#include <QLabel>
#include <QTest>
#include <QTextDocument>

class PlainTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void toolTipShowsTheTextLiterally_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("markup") << QStringLiteral("<b>gpt-4o</b> & <i>friends</i>");
        QTest::newRow("entity") << QStringLiteral("&amp; &lt;");
        QTest::newRow("lines and spaces") << QStringLiteral("first line\n  indented  twice");
        QTest::newRow("plain") << QStringLiteral("llama3.2");
    }
    void toolTipShowsTheTextLiterally()
    {
        QFETCH(QString, text);
        const QString tip = PlainText::toolTip(text);
        // Tool tips decide on rich text by guessing; ours is always rich, with the text escaped.
        QVERIFY(Qt::mightBeRichText(tip));
        QTextDocument document;
        document.setHtml(tip);
        QCOMPARE(document.toPlainText(), text);
    }

    void emptyTextGivesNoToolTip()
    {
        QVERIFY(PlainText::toolTip(QString()).isEmpty());
    }

    // Assistive technologies read a tool tip as the widget's description: they get the text, not markup;
    // a description given otherwise stays, and no tool tip leaves no description.
    void theToolTipIsAPlainDescription()
    {
        QWidget widget;
        const QString text = QStringLiteral("Active persona: <b>Bob</b>. Tap to view prompt.");
        PlainText::setToolTip(&widget, text);
        QVERIFY(Qt::mightBeRichText(widget.toolTip()));
        QCOMPARE(widget.accessibleDescription(), text);
        PlainText::setToolTip(&widget, QStringLiteral("Changed"));
        QCOMPARE(widget.accessibleDescription(), QStringLiteral("Changed"));
        PlainText::setToolTip(&widget, QString());
        QCOMPARE(widget.accessibleDescription(), QString());

        QWidget described;
        described.setAccessibleDescription(QStringLiteral("Active provider"));
        PlainText::setToolTip(&described, text);
        QCOMPARE(described.accessibleDescription(), QStringLiteral("Active provider"));
    }

    void labelNeverInterpretsMarkup()
    {
        QLabel label;
        PlainText::setLabelText(&label, QStringLiteral("<img src=x>"));
        QCOMPARE(label.textFormat(), Qt::PlainText);
        QCOMPARE(label.text(), QStringLiteral("<img src=x>"));
    }
};

QTEST_MAIN(PlainTextTest)
#include "tst_PlainText.moc"
