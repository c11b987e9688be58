#include "ui/text/PlainTextView.h"

#include "support/PlainTextProbe.h"
#include "ui/message/MessageAccessibility.h"
#include "ui/message/markdown/MarkdownRenderingGuard.h"
#include "ui/message/markdown/MarkdownView.h"
#include "ui/message/search/HighlightedText.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

using Mark = PlainTextView::Mark;

using namespace PlainTextProbe;

namespace {

// Bytes the allocator has handed out and not been given back.
double heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return double(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
#endif
}

// 4000 lines that wrap at 300 pixels: ten pieces and more.
QString wrappingLines()
{
    QString text;
    for (int i = 0; i < 4000; ++i)
        text += QStringLiteral("line %1 with some words to wrap and lay out\n").arg(i);
    return text;
}

} // namespace

class PlainTextViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wrapsAndGrowsWithItsText()
    {
        PlainTextView view;
        view.setText(QStringLiteral("one line"));
        const int oneLine = view.heightForWidth(300);
        QVERIFY(oneLine > 0);
        view.setText(QStringLiteral("one line\ntwo lines"));
        QCOMPARE(view.heightForWidth(300), 2 * oneLine);
        view.setText(QStringLiteral("one line\r\ntwo lines\n"));
        QCOMPARE(view.heightForWidth(300), 3 * oneLine);
        view.setText(QString(200, u'x'));
        QVERIFY(view.heightForWidth(300) > 2 * oneLine);
        QVERIFY(view.heightForWidth(300) < view.heightForWidth(100));
        view.setText(QString());
        QCOMPARE(view.heightForWidth(300), oneLine);
    }

    void longTextIsLaidOutAFewPiecesAtATime()
    {
        const QString text = wrappingLines();
        PlainTextView view;
        view.setText(text);
        QVERIFY(!view.prepare(300, 0)); // one piece at least, not all
        const int partial = view.heightForWidth(300);
        QVERIFY(partial > 0);
        layOut(view, 300);
        QVERIFY(view.isLaidOut(300));
        QVERIFY(view.heightForWidth(300) > partial);

        // Appending keeps the pieces before the change.
        view.setText(text + QStringLiteral("more"));
        QVERIFY(!view.isLaidOut(300));
        QVERIFY(view.prepare(300, 1));
    }

    // Laid out off screen (ahead of being shown, as find does for every row of a long conversation), a text
    // keeps where its lines break, not its shaped glyphs, which take some 35 bytes a character.
    void textLaidOutOffScreenKeepsItsLinesOnly()
    {
        const QString text = wrappingLines();
        PlainTextView view;
        view.setText(text);
        const double before = heapInUse();
        layOut(view, 300);
        const double perCharacter = (heapInUse() - before) / double(text.size());
        QVERIFY(view.isLaidOut(300));
        QVERIFY2(perCharacter < 16, qPrintable(QStringLiteral("%1 bytes kept a character").arg(perCharacter)));
    }

    // The list asks a row at two widths (with and without room for the scroll bar): the other width is
    // measured on the side, to the right height, and the layout at the view's own width stays.
    void anotherWidthKeepsTheLayoutOfItsOwn()
    {
        QString text;
        for (int i = 0; i < 4000; ++i)
            text += QStringLiteral("line %1 with words\n").arg(i);
        PlainTextView narrow;
        narrow.setText(text);
        layOut(narrow, 380);
        const int expected = narrow.heightForWidth(380);

        PlainTextView view;
        view.resize(400, 100);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setText(text);
        QTRY_VERIFY(view.isLaidOut(400));
        const int own = view.heightForWidth(400);
        QVERIFY(view.heightForWidth(380) > 0);
        QVERIFY(view.isLaidOut(400));
        QTRY_COMPARE(view.heightForWidth(380), expected);
        QCOMPARE(view.heightForWidth(400), own);
        QVERIFY(view.isLaidOut(400));

        // Text streaming on keeps both: only the last piece is laid out again.
        view.setText(text + QStringLiteral("more"));
        QTRY_VERIFY(view.isLaidOut(400));
        narrow.setText(text + QStringLiteral("more"));
        layOut(narrow, 380);
        QTRY_COMPARE(view.heightForWidth(380), narrow.heightForWidth(380));
        QVERIFY(view.isLaidOut(400));
    }

    void mouseSelectionCopiesTheStoredText()
    {
        PlainTextView view;
        view.resize(400, 100);
        view.setText(QStringLiteral("first line\nsecond line"));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QPoint from = centreOf(view, 6) - QPoint(3, 0);
        const qsizetype end = view.text().size();
        QTest::mousePress(&view, Qt::LeftButton, {}, from);
        QTest::mouseMove(&view, QPoint(view.width() - 1, view.height() - 1));
        QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(view.width() - 1, view.height() - 1));
        QCOMPARE(view.selectedText(), view.text().mid(6, end - 6));
        QVERIFY(view.selectedText().contains(u'\n'));

        QGuiApplication::clipboard()->clear();
        QTest::keySequence(&view, QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("line\nsecond line"));

        QTest::keySequence(&view, QKeySequence::SelectAll);
        QCOMPARE(view.selectedText(), view.text());
    }

    // After a click, the caret moves with the arrows, Home and End, and Shift selects as it goes; a screen
    // reader reads the caret, the selection and where each character lies.
    void theKeyboardSelectsFromWhereTheClickLeftTheCaret()
    {
        MessageAccessibility::install();
        PlainTextView view;
        view.resize(300, 200);
        view.setText(QStringLiteral("first line\nsecond line of text\nthird"));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(view.isLaidOut(view.width()));

        // Nothing moves before a click.
        QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(view.caret(), -1);
        QVERIFY(view.selectedText().isEmpty());

        const QRect second = view.characterRect(11);
        QVERIFY(!second.isEmpty());
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(1, second.center().y()));
        QTRY_VERIFY(view.hasFocus());
        QCOMPARE(view.caret(), 11);
        QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(view.selectedText(), QStringLiteral("second line of text"));
        QTest::keyClick(&view, Qt::Key_Home);
        QCOMPARE(view.caret(), 11);
        QVERIFY(view.selectedText().isEmpty());
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(view.selectedText(), QStringLiteral("second"));
        QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(view.selectedText(), QStringLiteral("secon"));
        QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
        QVERIFY2(view.selectedText().startsWith(QStringLiteral("second line of text\nthi")), qPrintable(view.selectedText()));
        QTest::keyClick(&view, Qt::Key_Up);
        QVERIFY2(view.caret() > 11 && view.caret() < 30, qPrintable(QString::number(view.caret())));
        QVERIFY(view.selectedText().isEmpty());
        QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(view.caret(), 0);
        QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(view.selectedText(), view.text());

        // As a screen reader reads it: the caret, the selection, the characters' boxes and what lies under a point.
        QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(&view)->textInterface();
        QVERIFY(text);
        QCOMPARE(text->cursorPosition(), int(view.text().size()));
        QCOMPARE(text->selectionCount(), 1);
        int start = -1;
        int end = -1;
        text->selection(0, &start, &end);
        QCOMPARE(start, 0);
        QCOMPARE(end, int(view.text().size()));
        const QRect box = text->characterRect(11);
        QVERIFY(!box.isEmpty());
        QCOMPARE(box.topLeft(), view.mapToGlobal(second.topLeft()));
        QCOMPARE(text->offsetAtPoint(box.center()), 11);
        // It may set them too.
        text->setSelection(0, 6, 10);
        QCOMPARE(view.selectedText(), QStringLiteral("line"));
        text->setCursorPosition(3);
        QCOMPARE(view.caret(), 3);
        QVERIFY(view.selectedText().isEmpty());
    }

    void positionsStayInsideTheText()
    {
        PlainTextView view;
        view.setText(QStringLiteral("short"));
        view.resize(300, view.heightForWidth(300));
        QCOMPARE(view.positionAt(QPointF(-10, -10)), 0);
        QCOMPARE(view.positionAt(QPointF(1000, 1000)), 5);
    }

    // Marks and a selection on one text: the selection is drawn over the marks and copies the text
    // itself; the marks stay as they were.
    void selectionOverMarks()
    {
        PlainTextView view;
        view.resize(400, 100);
        const QString text = QStringLiteral("find me here and me there");
        view.setText(text);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QList<Mark> marks{{{5, 2}, true}, {{17, 2}, false}};
        view.setMarks({{5, 2}, {17, 2}}, TextRange{5, 2});
        QCOMPARE(view.drawnMarks(), marks);
        const QPoint inCurrent = centreOf(view, 6);
        QVERIFY(inCurrent.x() >= 0);
        QCOMPARE(pixelAt(view, QPoint(inCurrent.x(), 1)), PlainTextView::currentMarkBackground(false));

        // From inside the current mark to the end of the other one.
        const QPoint from = centreOf(view, 6) - QPoint(3, 0);
        const QPoint to = centreOf(view, 19) - QPoint(3, 0);
        QTest::mousePress(&view, Qt::LeftButton, {}, from);
        QTest::mouseMove(&view, to);
        QTest::mouseRelease(&view, Qt::LeftButton, {}, to);
        QCOMPARE(view.selectedText(), text.mid(6, 13));
        QCOMPARE(view.drawnMarks(), marks);
        QCOMPARE(pixelAt(view, QPoint(inCurrent.x(), 1)), view.palette().color(QPalette::Highlight));
        QGuiApplication::clipboard()->clear();
        QTest::keySequence(&view, QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), text.mid(6, 13));

        // Clicking elsewhere ends the selection; the current mark shows again.
        QTest::mouseClick(&view, Qt::LeftButton, {}, centreOf(view, 0));
        QVERIFY(view.selectedText().isEmpty());
        QCOMPARE(pixelAt(view, QPoint(inCurrent.x(), 1)), PlainTextView::currentMarkBackground(false));
    }

    // The uses of the one plain text widget: a message's raw text with the find marks, and Markdown shown
    // plain. Each reaches screen readers with its text, takes the keyboard on a click but is no Tab stop,
    // and selects and copies the whole text across its pieces.
    void everyUseSelectsAndCopiesItsWholeText_data()
    {
        QTest::addColumn<bool>("markdown");
        QTest::newRow("raw text with find marks") << false;
        QTest::newRow("Markdown shown plain") << true;
    }
    void everyUseSelectsAndCopiesItsWholeText()
    {
        QFETCH(bool, markdown);
        MessageAccessibility::install();
        QString text;
        for (int i = 0; i < 300; ++i)
            text += QStringLiteral("line %1 of a text cut into pieces\n").arg(i);
        QWidget window;
        window.resize(400, 300);
        PlainTextView *view = nullptr;
        if (markdown) {
            MarkdownRenderingGuard::recordParseTimeout(text);
            auto *rendered = new MarkdownView(MessageRole::Assistant, &window);
            rendered->resize(400, 300);
            rendered->setContent(text);
            QVERIFY(rendered->fallbackReason());
            view = rendered->plainTextView();
        } else {
            auto *highlighted = new HighlightedText(&window);
            highlighted->resize(400, 300);
            highlighted->setText(text);
            highlighted->setMarks(QStringLiteral("line"), {{0, 4}}, true, TextRange{0, 4});
            view = highlighted;
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(view->isLaidOut(view->width()));
        QVERIFY(view->pieceCount() > 1);
        QCOMPARE(view->focusPolicy(), Qt::ClickFocus);

        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(view);
        QVERIFY(accessible);
        // Read as a text browser is: a short name, the text in the text interface.
        QCOMPARE(accessible->role(), QAccessible::EditableText);
        QVERIFY(accessible->state().readOnly);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Message text"));
        QCOMPARE(accessible->textInterface()->text(0, -1), text);

        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(1, 1));
        QTRY_VERIFY(view->hasFocus());
        QGuiApplication::clipboard()->clear();
        QTest::keySequence(QApplication::focusWidget(), QKeySequence::SelectAll);
        QTest::keySequence(QApplication::focusWidget(), QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
    }
};

QTEST_MAIN(PlainTextViewTest)
#include "tst_PlainTextView.moc"
