/*
 * Tests NativeTextEditor the way a host drives it. The Host struct keeps a bound string, counts
 * each textEdited emission and hands every edited text straight back through setText. Each test
 * then checks that this echo loses nothing the user sees: the caret, the selection, undo and redo,
 * wrapping, scrolling and the see-through look. Every test builds its own Host, which shows the
 * editor at 240 by 120, so wrapping and scrolling always work against the same width and height.
 */
#include "ui/settings/personas/NativeTextEditor.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

// The editor as a host uses it: a text held outside, echoed back after every edit.
class NativeTextEditorTest : public QObject {
    Q_OBJECT
private:
    // The connection captures this, so a Host must stay where it was built; each test keeps it as
    // a local for the whole test.
    struct Host {
        Host()
        {
            editor.resize(240, 120);
            // The editor is the connection's context, so the echo ends with the editor. Each
            // emission stores the text, counts one write and sets the text back, as the host would
            // on its next pass.
            QObject::connect(&editor, &NativeTextEditor::textEdited, &editor, [this](const QString &text) {
                bound = text;
                ++writes;
                // The host's next update pass hands the bound text back.
                editor.setText(bound);
            });
            editor.show();
        }
        NativeTextEditor editor;
        QString bound;
        // Counts only textEdited emissions, so setText calls made by the test itself must leave it
        // unchanged.
        int writes = 0;
    };

private Q_SLOTS:
    void typingReachesTheHostAtOnceAndKeepsTheCaret()
    {
        Host host;
        host.editor.setText(QStringLiteral("Be brief."));
        QCOMPARE(host.writes, 0); // the host's own text is no edit
        host.editor.setFocus();
        QTextCursor cursor = host.editor.textCursor();
        cursor.setPosition(2);
        host.editor.setTextCursor(cursor);
        // The caret sits at 2, between "Be" and " brief.". Typing "XY" sends one key at a time,
        // each echoed, so the result is "BeXY brief." after two writes, with the caret at 2 + 2 =
        // 4.
        QTest::keyClicks(&host.editor, QStringLiteral("XY"));
        QCOMPARE(host.bound, QStringLiteral("BeXY brief."));
        QCOMPARE(host.writes, 2);
        QCOMPARE(host.editor.textCursor().position(), 4);

        // A selection survives the echo as well.
        cursor.setPosition(0);
        // Anchor 0 and position 2 select "Be"; setting the same text again must leave that
        // selection in place.
        cursor.setPosition(2, QTextCursor::KeepAnchor);
        host.editor.setTextCursor(cursor);
        host.editor.setText(host.bound);
        QCOMPARE(host.editor.textCursor().selectedText(), QStringLiteral("Be"));
    }

    void theHostReplacesTheWholeText()
    {
        Host host;
        host.editor.setText(QStringLiteral("first\nsecond"));
        // A one-line text replacing a two-line one must leave exactly one block, so setText
        // replaces the whole document instead of editing into it. Writes stays 0 because no change
        // here came from typing.
        host.editor.setText(QStringLiteral("other"));
        QCOMPARE(host.editor.text(), QStringLiteral("other"));
        QCOMPARE(host.editor.document()->blockCount(), 1);
        QCOMPARE(host.writes, 0);
        // No placeholder for an empty text.
        host.editor.setText(QString());
        QVERIFY(host.editor.placeholderText().isEmpty());
        QCOMPARE(host.editor.text(), QString());
    }

    void undoAndRedoWork()
    {
        Host host;
        host.editor.setFocus();
        QTest::keyClicks(&host.editor, QStringLiteral("abc"));
        QCOMPARE(host.bound, QStringLiteral("abc"));
        // The three characters are typed and echoed one by one, yet a single Undo must bring the
        // bound text back to empty. So the echoed setText calls neither split the typing into
        // separate undo steps nor clear the history, and Redo brings back all of "abc".
        QTest::keySequence(&host.editor, QKeySequence::Undo);
        QCOMPARE(host.bound, QString());
        QTest::keySequence(&host.editor, QKeySequence::Redo);
        QCOMPARE(host.bound, QStringLiteral("abc"));
    }

    void longLinesWrapAndLongTextsScrollVertically()
    {
        Host host;
        // Four hundred 'w' characters have no space to break at, so more than one line in the
        // first block shows the editor wraps inside a word rather than scrolling sideways.
        host.editor.setText(QString(400, QLatin1Char('w')) + QStringLiteral(" end"));
        QVERIFY(host.editor.document()->firstBlock().layout()->lineCount() > 1);
        QCOMPARE(host.editor.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QStringList lines;
        for (int i = 0; i < 40; ++i)
            lines.append(QStringLiteral("line %1").arg(i));
        host.editor.setText(lines.join(QLatin1Char('\n')));
        // The scroll bar's range may only settle after layout, so QTRY_VERIFY polls until forty
        // lines overflow the 120-pixel height.
        QTRY_VERIFY(host.editor.verticalScrollBar()->maximum() > 0);
        // Nothing of its own behind the text.
        QCOMPARE(host.editor.palette().color(QPalette::Base).alpha(), 0);
        QVERIFY(!host.editor.viewport()->autoFillBackground());
        QCOMPARE(host.editor.frameShape(), QFrame::NoFrame);
    }
};

// QTEST_MAIN provides main, and the moc include supplies the Q_OBJECT code for a class declared in
// a .cpp file.
QTEST_MAIN(NativeTextEditorTest)
#include "tst_NativeTextEditor.moc"
