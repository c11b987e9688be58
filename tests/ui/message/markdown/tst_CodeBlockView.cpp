#include "ui/highlight/HighlighterManager.h"
#include "ui/message/markdown/CodeBlockTopBar.h"
#include "ui/message/markdown/CodeBlockView.h"
#include "ui/message/markdown/CodeCopyButton.h"
#include "ui/message/markdown/CodeTextPane.h"
#include "ui/message/markdown/HighlightedCodeBlockContent.h"
#include "ui/message/markdown/ResidentLayouts.h"
#include "ui/message/markdown/SidewaysScroller.h"
#include "ui/message/markdown/StandardHighlightedCode.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <memory>

namespace {

constexpr int slow = 30000; // the sanitizer build runs highlight.js slowly

// A line far wider than the block, between two short ones.
QString makeWideCode()
{
    QStringList terms;
    for (int i = 0; i < 16; ++i)
        terms << QStringLiteral("term_%1").arg(i);
    return QStringLiteral("int first = 1;\nint wide = %1;\nreturn wide;").arg(terms.join(QStringLiteral(" + ")));
}
const QString wideCode = makeWideCode();

// A mouse event as the window system sends it, at a given time (double and triple clicks are told apart
// by the time between presses).
void sendMouse(QWidget *widget, QEvent::Type type, QPoint at, ulong timestamp)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    event.setTimestamp(timestamp);
    QApplication::sendEvent(widget, &event);
}

// Counts the wheel events that reach it: the parent a block passes vertical and spent turns on to.
class WheelCatcher : public QWidget {
public:
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        ++wheels;
        event->accept();
    }
};

// A code block inside a parent that catches the wheel, shown at a width narrower than its code.
struct Fixture {
    explicit Fixture(const QString &code, const QString &language = QStringLiteral("cpp"), int width = 260)
    {
        block = new CodeBlockView(&parent);
        block->setCode(language, code, false);
        parent.resize(width, block->sizeHint().height());
        block->setGeometry(0, 0, width, block->sizeHint().height());
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
    }

    SidewaysScroller *scroller() const { return block->scroller(); }
    CodeTextPane *pane() const { return block->content()->textPane(); }

    // Where the text at offset of the code is drawn, in the pane.
    QPoint pointAt(int offset) const
    {
        QTextDocument *doc = pane()->document();
        const QTextBlock line = doc->findBlock(offset);
        const QTextLine textLine = line.layout()->lineForTextPosition(offset - line.position());
        const QRectF rect = doc->documentLayout()->blockBoundingRect(line);
        return QPointF(rect.left() + textLine.cursorToX(offset - line.position()) + 1, rect.top() + textLine.y() + textLine.height() / 2)
            .toPoint();
    }

    // A wheel turned over the code, as the window system delivers it: to the widget under the pointer.
    bool turnWheel(QPoint angle, QPoint pixels = {})
    {
        const QPoint at = scroller()->mapTo(block, QPoint(scroller()->width() / 2, scroller()->height() / 2));
        QWidget *under = block->childAt(at);
        const QPoint local = under->mapFrom(block, at);
        const int before = catcher.wheels;
        QWheelEvent event(local, under->mapToGlobal(local), pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Only a wheel event from the window system travels up to the parents when ignored.
        QSpontaneKeyEvent::setSpontaneous(&event);
        qApp->notify(under, &event);
        return catcher.wheels > before;
    }

    WheelCatcher catcher;
    QWidget &parent = catcher;
    CodeBlockView *block = nullptr;
};

// The colour drawn for each character of a pane's code.
QList<QColor> drawnColours(const CodeTextPane *pane)
{
    QList<QColor> colours;
    for (int i = 0; i < pane->text().size(); ++i)
        colours.append(pane->colourAt(i));
    return colours;
}

QFont codeFont()
{
    return HighlighterManager::codeFont();
}

// Code with the words given coloured, as the highlighter gives it: each range carries the code's font.
HighlightedCode colouredCode(const QString &text, const QHash<QString, QTextCharFormat> &words, const QFont &font = codeFont())
{
    HighlightedCode code{text, {}};
    for (auto it = words.cbegin(); it != words.cend(); ++it) {
        QTextCharFormat format;
        format.setFont(font);
        format.merge(it.value());
        for (qsizetype at = text.indexOf(it.key()); at >= 0; at = text.indexOf(it.key(), at + it.key().size()))
            code.formats.append({int(at), int(it.key().size()), format});
    }
    std::sort(code.formats.begin(), code.formats.end(), [](const auto &a, const auto &b) { return a.start < b.start; });
    return code;
}

QTextCharFormat foreground(const QColor &colour)
{
    QTextCharFormat format;
    format.setForeground(colour);
    return format;
}

QImage drawn(CodeTextPane &pane)
{
    pane.resize(pane.sizeHint());
    QImage image(pane.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    pane.render(&image);
    return image;
}

// The code laid out with its formats in a document of its own (the letters shaped with their weight and
// slant), drawn over the pane's background as the pane draws its document, with the selection given.
QImage drawnWithFormats(const HighlightedCode &code, const QFont &font, const CodeTextPane &like, QPair<int, int> selection = {})
{
    CodeTextPane blank;
    blank.setPalette(like.palette());
    blank.resize(like.size());
    QImage image(like.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    blank.render(&image);
    QTextDocument document;
    document.setDocumentMargin(CodeTextPane::margin);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    document.setDefaultTextOption(option);
    document.setDefaultFont(font);
    QTextCursor cursor(&document);
    int covered = 0;
    for (const auto &range : code.formats) {
        cursor.insertText(code.text.mid(covered, range.start - covered), {});
        cursor.insertText(code.text.mid(range.start, range.length), range.format);
        covered = range.start + range.length;
    }
    cursor.insertText(code.text.mid(covered), {});
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = like.palette();
    if (selection.first != selection.second) {
        QAbstractTextDocumentLayout::Selection selected;
        selected.cursor = QTextCursor(&document);
        selected.cursor.setPosition(selection.first);
        selected.cursor.setPosition(selection.second, QTextCursor::KeepAnchor);
        selected.format.setBackground(like.palette().brush(QPalette::Inactive, QPalette::Highlight));
        selected.format.setForeground(like.palette().brush(QPalette::Inactive, QPalette::HighlightedText));
        context.selections.append(selected);
    }
    QPainter painter(&image);
    document.documentLayout()->draw(&painter, context);
    return image;
}

// How many pixels of the image, within rect, are near colour.
int pixelsOf(const QImage &image, const QRect &rect, const QColor &colour)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) < 60;
        }
    }
    return count;
}

// The rectangle the characters from start to end are drawn in.
QRect textRect(const CodeTextPane &pane, int start, int end)
{
    return (pane.characterRect(start) | pane.characterRect(end)).adjusted(0, 0, 0, -1);
}

} // namespace

class CodeBlockViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { QApplication::setWheelScrollLines(3); }

    // The code scrolls sideways under a wheel or trackpad turned sideways, within its width; what it cannot
    // use (a vertical turn, a turn past either end, code that fits) goes on to the conversation around it.
    void wheelScrollsSideways_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QList<QPoint>>("angles"); // one wheel event each
        QTest::addColumn<QPoint>("pixels");        // sent with each event
        QTest::addColumn<int>("offset");           // -1: the far end
        QTest::addColumn<bool>("lastPassedOn");
        const QString large = wideCode + u'\n' + QString(HighlightedCodeBlockContent::largeCodeThreshold, u'y');
        QTest::newRow("a notch sideways") << wideCode << QList<QPoint>{{-120, 0}} << QPoint() << 60 << false;
        QTest::newRow("there and back") << wideCode << QList<QPoint>{{-120, 0}, {120, 0}} << QPoint() << 0 << false;
        QTest::newRow("fine wheel adds up") << wideCode << QList<QPoint>{{-20, 0}, {-20, 0}, {-20, 0}} << QPoint() << 30 << false;
        QTest::newRow("trackpad pixels") << wideCode << QList<QPoint>{{-40, 0}} << QPoint(-37, 2) << 37 << false;
        QTest::newRow("vertical turn") << wideCode << QList<QPoint>{{0, -120}} << QPoint() << 0 << true;
        QTest::newRow("mostly vertical") << wideCode << QList<QPoint>{{-30, -120}} << QPoint() << 0 << true;
        QTest::newRow("back at the start") << wideCode << QList<QPoint>{{120, 0}} << QPoint() << 0 << true;
        QList<QPoint> many(40, QPoint(-120, 0));
        QTest::newRow("to the far end") << wideCode << many << QPoint() << -1 << true;
        QTest::newRow("large code too") << large << QList<QPoint>{{-120, 0}} << QPoint() << 60 << false;
        QTest::newRow("code that fits") << QStringLiteral("x = 1") << QList<QPoint>{{-120, 0}} << QPoint() << 0 << true;
    }

    void wheelScrollsSideways()
    {
        QFETCH(QString, code);
        QFETCH(QList<QPoint>, angles);
        QFETCH(QPoint, pixels);
        QFETCH(int, offset);
        QFETCH(bool, lastPassedOn);
        Fixture f(code);
        bool passedOn = false;
        for (const QPoint &angle : std::as_const(angles))
            passedOn = f.turnWheel(angle, pixels);
        const int expected = offset < 0 ? f.scroller()->maximumOffset() : offset;
        QCOMPARE(f.scroller()->offset(), expected);
        QCOMPARE(passedOn, lastPassedOn);
        QCOMPARE(f.pane()->mapTo(f.scroller(), QPoint(0, 0)).x(), -expected);
        if (offset < 0) {
            // The end of the widest line shows at the right edge, and no further.
            QVERIFY(f.scroller()->maximumOffset() > 0);
            QCOMPARE(f.pane()->mapTo(f.scroller(), QPoint(f.pane()->sizeHint().width(), 0)).x(), f.scroller()->width());
        }
    }

    // Once clicked, the caret keys move through the code and the code follows the caret sideways; with
    // Shift they select, and Ctrl+C copies the selection.
    void keyboardMovesSelectsAndCopies()
    {
        Fixture f(wideCode);
        CodeTextPane *pane = f.pane();
        const int wideLine = int(wideCode.indexOf(u'\n')) + 1;
        QTest::mouseClick(pane, Qt::LeftButton, {}, f.pointAt(wideLine));
        QVERIFY(pane->hasFocus());
        QCOMPARE(pane->selection(), qMakePair(wideLine, wideLine));

        QTest::keyClick(pane, Qt::Key_End, Qt::ShiftModifier);
        const int lineEnd = int(wideCode.indexOf(u'\n', wideLine));
        QCOMPARE(pane->selection(), qMakePair(wideLine, lineEnd));
        QCOMPARE(f.scroller()->offset(), f.scroller()->maximumOffset());
        QTest::keyClick(pane, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), wideCode.mid(wideLine, lineEnd - wideLine));

        QTest::keyClick(pane, Qt::Key_Home);
        QCOMPARE(pane->selection(), qMakePair(wideLine, wideLine));
        QCOMPARE(f.scroller()->offset(), 0);
        QTest::keyClick(pane, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(pane, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(pane->selectedText(), wideCode.mid(wideLine).section(u'\n', 0, 0) + QStringLiteral("\nr"));

        QTest::keyClick(pane, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(pane, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), wideCode);

        // Keys the code has no use for go on to the window.
        QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QApplication::sendEvent(pane, &pageDown);
        QVERIFY(!pageDown.isAccepted());
    }

    // A drag selects across lines, a double click a word, a triple click a whole line with its break.
    void mouseSelects()
    {
        Fixture f(wideCode);
        CodeTextPane *pane = f.pane();
        const int from = 4; // "first"
        const int to = int(wideCode.indexOf(QStringLiteral("wide"))) + 2;
        QTest::mousePress(pane, Qt::LeftButton, {}, f.pointAt(from));
        QMouseEvent move(QEvent::MouseMove, f.pointAt(to), pane->mapToGlobal(f.pointAt(to)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(pane, &move);
        QTest::mouseRelease(pane, Qt::LeftButton, {}, f.pointAt(to));
        QCOMPARE(pane->selectedText(), wideCode.mid(from, to - from));
        if (QApplication::clipboard()->supportsSelection())
            QCOMPARE(QApplication::clipboard()->text(QClipboard::Selection), wideCode.mid(from, to - from));

        const QPoint word = f.pointAt(from + 1);
        ulong time = 100000;
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress,
                                  QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease})
            sendMouse(pane, type, word, time += 20);
        QCOMPARE(pane->selectedText(), QStringLiteral("first"));
        sendMouse(pane, QEvent::MouseButtonPress, word, time += 20);
        sendMouse(pane, QEvent::MouseButtonRelease, word, time += 20);
        QCOMPARE(pane->selectedText(), QStringLiteral("int first = 1;\n"));
        // A third press long after the double click is a click of its own.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress,
                                  QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease})
            sendMouse(pane, type, word, time += 20);
        sendMouse(pane, QEvent::MouseButtonPress, word, time += QApplication::doubleClickInterval() + 1);
        sendMouse(pane, QEvent::MouseButtonRelease, word, time += 20);
        QCOMPARE(pane->selectedText(), QString());

        // Shift and a click extend the selection from where it was anchored.
        QTest::mouseClick(pane, Qt::LeftButton, {}, f.pointAt(0));
        QTest::mouseClick(pane, Qt::LeftButton, Qt::ShiftModifier, f.pointAt(3));
        QCOMPARE(pane->selectedText(), QStringLiteral("int"));
    }

    // Streamed code that grows at its end lays out only the lines it touches, and is drawn as the same code
    // laid out at once.
    void streamedCodeLaysOutOnlyWhatWasAdded()
    {
        const QString code = QStringLiteral("int main() {\n    return 0;\n}\n// done");
        CodeTextPane streamed;
        QList<int> changedFrom;
        connect(streamed.document(), &QTextDocument::contentsChange, &streamed,
                [&changedFrom](int position, int, int) { changedFrom.append(position); });
        QList<int> ends;
        for (int end = 5; end < code.size(); end += 7) {
            streamed.setPlain(code.left(end), codeFont(), Qt::black);
            ends.append(end);
        }
        streamed.setPlain(code, codeFont(), Qt::black);
        // The first chunk fills the empty document; every other one is added at the end of the one before.
        QCOMPARE(changedFrom.size(), ends.size() + 1);
        for (int i = 1; i < changedFrom.size(); ++i)
            QCOMPARE(changedFrom[i], ends[i - 1]);

        CodeTextPane whole;
        whole.setPlain(code, codeFont(), Qt::black);
        QCOMPARE(streamed.sizeHint(), whole.sizeHint());
        QCOMPARE(drawn(streamed), drawn(whole));

        // Code that changed before its end (a parse that closed the block differently) is laid out anew.
        changedFrom.clear();
        streamed.setPlain(QStringLiteral("int main() {}"), codeFont(), Qt::black);
        QCOMPARE(changedFrom.value(0, -1), 0);
        QCOMPARE(streamed.text(), QStringLiteral("int main() {}"));
    }

    // Syntax colours that leave the letters' shapes alone are painted over the lines laid out for the plain
    // code: highlighting lays nothing out again, each glyph is drawn where it was, in its colour, under a
    // selection too. Colours that change the letters (bold) are shaped with them.
    void coloursArePaintedOverTheLinesLaidOut()
    {
        const QString code = QStringLiteral("int first = 1;\n\nreturn first;");
        const QColor keyword(200, 0, 0);
        CodeTextPane pane;
        pane.setPlain(code, codeFont(), Qt::black);
        const QImage plain = drawn(pane);
        int changes = 0;
        connect(pane.document(), &QTextDocument::contentsChange, &pane, [&changes] { ++changes; });

        // All in the plain colour, the coloured drawing is the plain one, pixel for pixel: left to right, and
        // with right-to-left text in a string.
        pane.setHighlighted(colouredCode(code, {{QStringLiteral("int"), foreground(Qt::black)},
                                                {QStringLiteral("return"), foreground(Qt::black)}}));
        QVERIFY(pane.isHighlighted());
        QCOMPARE(drawn(pane), plain);
        {
            const QString mixed = QStringLiteral("auto s = \"\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd\"; // hi");
            CodeTextPane other;
            other.setPlain(mixed, codeFont(), Qt::black);
            const QImage mixedPlain = drawn(other);
            int relayouts = 0;
            connect(other.document(), &QTextDocument::contentsChange, &other, [&relayouts] { ++relayouts; });
            other.setHighlighted(colouredCode(mixed, {{QStringLiteral("auto"), foreground(Qt::black)},
                                                      {mixed.mid(9, 11), foreground(Qt::black)},
                                                      {QStringLiteral("// hi"), foreground(Qt::black)}}));
            QCOMPARE(drawn(other), mixedPlain);
            QCOMPARE(relayouts, 0); // colours alone need no layout, whatever the text's direction
        }

        const HighlightedCode coloured = colouredCode(code, {{QStringLiteral("int"), foreground(keyword)},
                                                            {QStringLiteral("return"), foreground(keyword)}});
        pane.setHighlighted(coloured);
        QCOMPARE(changes, 0);
        QImage image = drawn(pane);
        const QRect keywordRect = textRect(pane, 0, 3);
        const QRect nameRect = textRect(pane, 4, 9);
        const QRect returnRect = textRect(pane, code.indexOf(QStringLiteral("return")), code.indexOf(QStringLiteral("return")) + 6);
        QVERIFY(pixelsOf(image, keywordRect, keyword) > 5);
        QVERIFY(pixelsOf(image, returnRect, keyword) > 5);
        QCOMPARE(pixelsOf(image, nameRect, keyword), 0);
        QVERIFY(pixelsOf(image, nameRect, Qt::black) > 5);
        QCOMPARE(pane.colourAt(1), keyword);
        QCOMPARE(pane.colourAt(5), QColor(Qt::black));

        // A selection from the name to the last line, over the empty line between.
        const QColor highlight = pane.palette().color(QPalette::Inactive, QPalette::Highlight);
        pane.setSelection(4, code.indexOf(QStringLiteral("return")) + 3);
        image = drawn(pane);
        QVERIFY(pixelsOf(image, nameRect, highlight) > nameRect.width()); // the background behind the name
        QCOMPARE(pixelsOf(image, keywordRect, highlight), 0);
        QVERIFY(pixelsOf(image, textRect(pane, code.indexOf(u'\n') + 1, code.indexOf(u'\n') + 1), highlight) > 0); // the empty line
        QVERIFY(pixelsOf(image, textRect(pane, code.indexOf(QStringLiteral("return")), code.indexOf(QStringLiteral("return")) + 2),
                         highlight) > 0);
        QCOMPARE(pixelsOf(image, textRect(pane, code.indexOf(QStringLiteral("first;")), code.size()), highlight), 0);
        QCOMPARE(pane.selectedText(), code.mid(4, code.indexOf(QStringLiteral("return")) + 3 - 4));

        // Back to plain: the colours go, the lines stay.
        pane.setSelection(0, 0);
        pane.setPlain(code, codeFont(), Qt::black);
        QCOMPARE(changes, 0);
        QCOMPARE(drawn(pane), plain);

        // Bold keywords and an italic comment, in a monospaced font whose styles take the plain letters' room:
        // shaped on their own and drawn in their place, as the code laid out with its formats is drawn, under a
        // selection too; nothing laid out again.
        {
            const QString commented = QStringLiteral("int first = 1; // the first\nreturn first; /* last,\nfor now */");
            CodeTextPane styled;
            styled.setPlain(commented, codeFont(), Qt::black);
            const QImage upright = drawn(styled);
            int relayouts = 0;
            connect(styled.document(), &QTextDocument::contentsChange, &styled, [&relayouts] { ++relayouts; });
            QTextCharFormat bold = foreground(keyword);
            bold.setFontWeight(QFont::Bold);
            QTextCharFormat italic = foreground(Qt::darkGray);
            italic.setFontItalic(true);
            const HighlightedCode code = colouredCode(commented, {{QStringLiteral("int"), bold},
                                                                  {QStringLiteral("return"), bold},
                                                                  {QStringLiteral("// the first"), italic},
                                                                  {QStringLiteral("/* last,\nfor now */"), italic}});
            styled.setHighlighted(code);
            QCOMPARE(relayouts, 0);
            QCOMPARE(styled.colourAt(1), keyword);
            QCOMPARE(styled.colourAt(commented.indexOf(u'/')), QColor(Qt::darkGray));
            const QImage image = drawn(styled);
            QVERIFY(image != upright);
            QCOMPARE(image, drawnWithFormats(code, codeFont(), styled));
            const int comment = commented.indexOf(QStringLiteral("the first"));
            styled.setSelection(comment, comment + 5);
            const QImage selected = drawn(styled);
            QCOMPARE(selected, drawnWithFormats(code, codeFont(), styled, {comment, comment + 5}));
            QCOMPARE(relayouts, 0);
        }

        // In a font whose bold letters are wider, the bold keyword is laid out with its format, in its colour.
        QFont proportional(QStringLiteral("DejaVu Sans"));
        proportional.setPixelSize(12);
        QTextCharFormat bold = foreground(keyword);
        bold.setFontWeight(QFont::Bold);
        pane.setPlain(code, proportional, Qt::black);
        changes = 0;
        const HighlightedCode wide = colouredCode(code, {{QStringLiteral("int"), bold}}, proportional);
        pane.setHighlighted(wide);
        QVERIFY(changes > 0);
        QVERIFY(pane.isHighlighted());
        QCOMPARE(pane.colourAt(1), keyword);
        QCOMPARE(pane.colourAt(5), QColor(Qt::black));
        const QImage laidOut = drawn(pane);
        QCOMPARE(laidOut, drawnWithFormats(wide, proportional, pane));
    }

    // The highlighted text replaces the plain text under a selection without losing it, and without laying
    // the code out again (the default theme's comments in italic too).
    void selectionOutlivesHighlighting()
    {
        Fixture f(QStringLiteral("def keep(): return 42  # the answer"), QStringLiteral("python"));
        CodeTextPane *pane = f.pane();
        QVERIFY(!pane->isHighlighted());
        QTest::mouseClick(pane, Qt::LeftButton, {}, f.pointAt(4));
        QTest::keyClick(pane, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(pane, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(pane, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(pane, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(pane->selectedText(), QStringLiteral("keep"));
        int changes = 0;
        connect(pane->document(), &QTextDocument::contentsChange, pane, [&changes] { ++changes; });
        QTRY_VERIFY_WITH_TIMEOUT(pane->isHighlighted(), slow);
        QCOMPARE(pane->selectedText(), QStringLiteral("keep"));
        QCOMPARE(changes, 0); // the colours came without laying the code out again
        QVERIFY(pane->colourAt(0) != pane->colourAt(4)); // "def" and "keep"
        QVERIFY(pane->colourAt(pane->text().indexOf(u'#')) != pane->colourAt(4)); // the comment and "keep"
    }

    // Scrolled back to, a block whose parts were given up while it was away is made again in its colours at
    // once (in the same call, so without a second highlighting job), as they were drawn before, however many
    // blocks were highlighted since: more than a cache of 50 results would hold.
    void rebuiltBlockShowsItsColoursAtOnce()
    {
        constexpr int blocks = 60;
        constexpr int perScreen = 12;
        ResidentLayouts::shared().setCapacity(2 * blocks); // only the test gives parts up
        const auto restore = qScopeGuard([] { ResidentLayouts::shared().setCapacity(ResidentLayouts::defaultCapacity); });
        QScrollArea area;
        auto *column = new QWidget;
        QList<CodeBlockView *> views;
        int y = 0;
        for (int i = 0; i < blocks; ++i) {
            auto *view = new CodeBlockView(column);
            view->setCode(QStringLiteral("cpp"), QStringLiteral("int value_%1 = %1; // note %1").arg(i), false);
            view->setGeometry(0, y, 300, view->sizeHint().height());
            y += view->height();
            views.append(view);
        }
        column->resize(300, y);
        area.setWidget(column);
        area.resize(320, views[0]->height() * perScreen);
        area.setFocus(); // not the first block's code, whose focus would keep its parts
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        // The reader scrolls down a screen at a time, waiting for the code on screen to take its colours.
        for (int first = 0; first < blocks; first += perScreen) {
            area.verticalScrollBar()->setValue(views[first]->y());
            for (int i = first; i < std::min(first + perScreen, blocks); ++i)
                QTRY_VERIFY_WITH_TIMEOUT(views[i]->content()->textPane()->isHighlighted(), slow);
        }
        const QList<QColor> before = drawnColours(views[0]->content()->textPane());
        QVERIFY(before.count(before.first()) < before.size()); // several colours

        QVERIFY(views[0]->release());
        QVERIFY(!views[0]->isBuilt());
        area.verticalScrollBar()->setValue(0);
        views[0]->ensureBuilt(); // as the view around it does before it draws
        CodeTextPane *pane = views[0]->content()->textPane();
        QVERIFY(pane->isHighlighted());
        QCOMPARE(pane->text(), views[0]->code());
        QCOMPARE(drawnColours(pane), before);
    }

    // A block keeps its parts while the keyboard is in its code, and only then: once the keyboard has moved
    // on to another control of the window, the block can give them up (Qt still names the code as the
    // block's last focused child).
    void theKeyboardInTheCodeKeepsThePartsOnlyWhileThere()
    {
        Fixture f(QStringLiteral("int kept = 1;"));
        auto *other = new QLineEdit(&f.parent);
        other->setGeometry(0, f.block->height(), 100, 20);
        f.parent.resize(f.parent.width(), f.block->height() + 20);
        other->show();
        f.parent.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.parent));
        QTest::mouseClick(f.pane(), Qt::LeftButton, {}, f.pointAt(2));
        QCOMPARE(QApplication::focusWidget(), f.pane());
        QVERIFY(!f.block->release());
        QVERIFY(f.block->isBuilt());
        QTest::mouseClick(other, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), other);
        QVERIFY(f.block->release());
        QVERIFY(!f.block->isBuilt());
    }

    // Streamed code that grows wider or narrower keeps the block's reach: scrolled to the far end of a wide
    // line, the block comes back as far as the shorter code allows.
    void changedCodeKeepsTheReach()
    {
        Fixture f(wideCode);
        const int wideReach = f.scroller()->maximumOffset();
        for (int i = 0; i < 40; ++i)
            f.turnWheel({-120, 0});
        QCOMPARE(f.scroller()->offset(), wideReach);
        QString wider = wideCode;
        wider.replace(QStringLiteral(";\nreturn"), QStringLiteral("; // and a comment that runs on\nreturn"));
        f.block->setCode(QStringLiteral("cpp"), wider, false);
        QVERIFY(f.scroller()->maximumOffset() > wideReach);
        QCOMPARE(f.scroller()->offset(), wideReach);
        f.block->setCode(QStringLiteral("cpp"), QStringLiteral("int first = 1;"), false);
        QCOMPARE(f.scroller()->maximumOffset(), 0);
        QCOMPARE(f.scroller()->offset(), 0);
        QCOMPARE(f.pane()->mapTo(f.scroller(), QPoint(0, 0)).x(), 0);
        QCOMPARE(f.block->height(), f.block->topBar()->height() + f.pane()->sizeHint().height() + 2);
    }

    // A block shows its code in the one code font in each of its states: plain while it waits for its
    // colours, plain for good when it is too large to highlight, and highlighted.
    // Code whose height is known without laying it out is as high as it is laid out; a block given it without
    // its parts is as high, and makes them when asked.
    void heightWithoutPartsIsTheHeightWithThem_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("known");
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("one line") << QStringLiteral("x = 1") << true;
        QTest::newRow("line feed at the end") << QStringLiteral("x = 1\n") << true;
        QTest::newRow("blank lines and tabs") << QStringLiteral("\n\n\tif x:\n\t\treturn 1\n\n") << true;
        QTest::newRow("wide") << wideCode << true;
        QTest::newRow("forty lines") << QStringLiteral("print(\"line\")\n").repeated(40) << true;
        QTest::newRow("not ASCII") << QStringLiteral("s = \"\u00e9\u4e2d\"") << false;
        QTest::newRow("carriage returns") << QStringLiteral("a\r\nb\rc") << false;
        QTest::newRow("form feed") << QStringLiteral("a\fb") << false;
    }
    void heightWithoutPartsIsTheHeightWithThem()
    {
        QFETCH(QString, code);
        QFETCH(bool, known);
        CodeBlockView madeAtOnce;
        madeAtOnce.setCode(QStringLiteral("python"), code, false);
        const std::optional<int> height = CodeBlockView::heightWithoutParts(code);
        QCOMPARE(height.has_value(), known);
        if (height)
            QCOMPARE(*height, madeAtOnce.sizeHint().height());
        CodeBlockView later;
        later.setCode(QStringLiteral("python"), code, false, false);
        QCOMPARE(later.isBuilt(), !known);
        QCOMPARE(later.sizeHint().height(), madeAtOnce.sizeHint().height());
        QCOMPARE(later.code(), code);
        later.ensureBuilt();
        QCOMPARE(later.sizeHint().height(), madeAtOnce.sizeHint().height());
        QCOMPARE(later.content()->textPane()->text(), code);
        QCOMPARE(later.topBar()->language(), QStringLiteral("python"));
    }

    void everyStateUsesTheCodeFont_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("highlighted");
        QTest::newRow("waiting for colours") << QStringLiteral("cpp") << wideCode << false;
        QTest::newRow("highlighted") << QStringLiteral("cpp") << wideCode << true;
        QTest::newRow("too large to highlight")
            << QStringLiteral("text") << QString(HighlightedCodeBlockContent::largeCodeThreshold + 1, u'z') << false;
    }
    void everyStateUsesTheCodeFont()
    {
        QFETCH(QString, language);
        QFETCH(QString, code);
        QFETCH(bool, highlighted);
        Fixture f(code, language);
        if (highlighted)
            QTRY_VERIFY_WITH_TIMEOUT(f.pane()->isHighlighted(), slow);
        else
            QVERIFY(!f.pane()->isHighlighted());
        const QFont font = HighlighterManager::codeFont();
        QCOMPARE(font.pixelSize(), 12);
        QCOMPARE(font.weight(), QFont::Normal);
        QCOMPARE(f.pane()->document()->defaultFont(), font);
    }

    // Assistive technologies find the code as text named after its language, the copy button by its
    // label, and the language as the label's text.
    void accessibleCodeAndCopyButton_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("highlighted") << QStringLiteral("cpp") << wideCode << QStringLiteral("Code, cpp");
        QTest::newRow("no language") << QString() << QStringLiteral("echo hi") << QStringLiteral("Code");
        QTest::newRow("large") << QStringLiteral("text") << QString(HighlightedCodeBlockContent::largeCodeThreshold + 1, u'z')
                               << QStringLiteral("Code, text");
    }

    void accessibleCodeAndCopyButton()
    {
        QFETCH(QString, language);
        QFETCH(QString, code);
        QFETCH(QString, name);
        Fixture f(code, language);
        QAccessibleInterface *text = QAccessible::queryAccessibleInterface(f.pane());
        QVERIFY(text);
        QCOMPARE(text->text(QAccessible::Name), name);
        QCOMPARE(text->text(QAccessible::Value), code);
        QCOMPARE(text->role(), QAccessible::EditableText);
        QVERIFY(text->state().readOnly && text->state().selectableText && text->state().focusable);
        QAccessibleTextInterface *textInterface = text->textInterface();
        QVERIFY(textInterface);
        QCOMPARE(textInterface->text(0, -1), code);
        // They follow and move the caret and the selection, and find characters on screen.
        textInterface->setSelection(0, 2, 5);
        QCOMPARE(f.pane()->selectedText(), code.mid(2, 3));
        QCOMPARE(textInterface->selectionCount(), 1);
        int start = -1;
        int end = -1;
        textInterface->selection(0, &start, &end);
        QCOMPARE(qMakePair(start, end), qMakePair(2, 5));
        QCOMPARE(textInterface->cursorPosition(), 5);
        textInterface->setCursorPosition(1);
        QCOMPARE(textInterface->selectionCount(), 0);
        QCOMPARE(f.pane()->selection(), qMakePair(1, 1));
        const QRect third = textInterface->characterRect(3);
        QVERIFY(!third.isEmpty());
        QCOMPARE(textInterface->offsetAtPoint(third.center() + QPoint(1, 0)), 3);

        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(f.block->topBar()->copyButton());
        QVERIFY(button);
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Copy code"));
        QApplication::clipboard()->clear(); // the press is animated: the copy comes when it ends
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(QApplication::clipboard()->text(), code);
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Copied to clipboard"));

        auto *label = f.block->topBar()->findChild<QLabel *>();
        QCOMPARE(label->isVisible(), !language.isEmpty());
        if (!language.isEmpty())
            QCOMPARE(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), language);
    }
};

QTEST_MAIN(CodeBlockViewTest)
#include "tst_CodeBlockView.moc"
