/*
 * Tests InputTextEditorView, the chat input box: the keys that ask to send or to copy the last
 * answer, how pastes and drops are offered first to a PasteHost that may take them, the disabled
 * state with its placeholder, large-text detection, the scroll indicator, height limits and focus.
 * Each test places the editor below a stretch, so the editor's height is its own choice, connects
 * its signals to counters on a Host, then shows and activates the window and focuses the editor.
 * The clipboard is cleared so no earlier content reaches the copy checks.
 */
#include "ui/chat/InputTextEditorView.h"

#include "ui/chat/PasteHost.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Test PasteHost: counts send and copy requests, records everything offered for pasting, and lets
// consumePaste decide whether the editor skips its own insertion.
struct Host : PasteHost {
    int sends = 0;
    int copies = 0;
    QStringList pastedTexts;
    bool pastedImage = false;
    bool consumePaste = false;

    // text() is recorded even for image drops; hasImage is kept sticky across calls.
    bool takePaste(const QMimeData &data) override
    {
        pastedTexts << data.text();
        pastedImage = pastedImage || data.hasImage();
        return consumePaste;
    }
};

// n line breaks between n + 1 lines: lines(2) is "line\nline\nend".
QString lines(int breaks)
{
    return QStringLiteral("line\n").repeated(breaks) + QStringLiteral("end");
}

// The widest part of a widget painted since it was made.
class PaintRecorder : public QObject {
public:
    // Parented to the watched widget so it goes with it; tests that need it for a shorter time
    // delete it themselves.
    explicit PaintRecorder(QWidget *widget)
        : QObject(widget)
    {
        widget->installEventFilter(this);
    }

    int widest = 0;
    int paints = 0;

protected:
    // Returning false lets every paint go through; only the count and the widest bounding
    // rectangle are kept.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            widest = std::max(widest, static_cast<QPaintEvent *>(event)->region().boundingRect().width());
        }
        return false;
    }
};

}

class InputTextEditorViewTest : public QObject {
    Q_OBJECT
private:
    QWidget *m_window = nullptr;
    InputTextEditorView *m_editor = nullptr;
    Host m_host;

    // Both signals are counted on m_host and pastes are routed to it; m_host lives as long as the
    // test object.
    void wireHost()
    {
        connect(m_editor, &InputTextEditorView::sendRequested, this, [this] { ++m_host.sends; });
        connect(m_editor, &InputTextEditorView::copyLastMessageRequested, this, [this] { ++m_host.copies; });
        m_editor->setPasteHost(&m_host);
    }

    // The cursor is moved to the end so following keys and pastes land after the text, as in "a "
    // followed by the pasted words.
    void typeText(const QString &text)
    {
        m_editor->setText(text);
        m_editor->moveCursor(QTextCursor::End);
    }

private Q_SLOTS:
    // A fresh Host value resets the counters; the window is deleted in cleanup, and the editor
    // with it as its child.
    void init()
    {
        m_host = Host();
        m_window = new QWidget;
        auto *layout = new QVBoxLayout(m_window);
        layout->addStretch();
        m_editor = new InputTextEditorView(m_window);
        layout->addWidget(m_editor);
        // 56 pixels are kept free on the trailing side for the host's buttons; the scroll
        // indicator test checks against this number.
        m_editor->setTrailingPadding(56);
        m_editor->setPlaceholder(QStringLiteral("Message gpt-4o..."));
        wireHost();
        m_window->resize(300, 480);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        m_editor->setFocused(true);
        QTRY_VERIFY(m_editor->isFocused());
        // Cleared so that a copy check expecting "" sees only what that test put there.
        QGuiApplication::clipboard()->clear();
    }
    void cleanup() { delete m_window; }

    // Return asks to send whatever the text; what can be sent is the host's rule (tst_ChatInputView).
    void returnKey_data()
    {
        // Columns: the text in the box, whether a reply is being generated, the key and modifiers
        // pressed, the send requests expected and the text afterwards.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("processing");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("sends");
        QTest::addColumn<QString>("textAfter");
        const int none = Qt::NoModifier;
        QTest::newRow("text sends") << "hello" << false << int(Qt::Key_Return) << none << 1 << "hello";
        QTest::newRow("keypad Enter sends")
            << "hello" << false << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1 << "hello";
        QTest::newRow("Ctrl+Return sends") << "hi" << false << int(Qt::Key_Return) << int(Qt::ControlModifier) << 1 << "hi";
        QTest::newRow("Alt+Return sends") << "hi" << false << int(Qt::Key_Return) << int(Qt::AltModifier) << 1 << "hi";
        QTest::newRow("blank asks too, inserting nothing") << " \n\t" << false << int(Qt::Key_Return) << none << 1 << " \n\t";
        QTest::newRow("while generating") << "hi" << true << int(Qt::Key_Return) << none << 0 << "hi";
        QTest::newRow("Shift+Return breaks the line")
            << "hi" << false << int(Qt::Key_Return) << int(Qt::ShiftModifier) << 0 << "hi\n";
        QTest::newRow("Shift+Return while generating")
            << "hi" << true << int(Qt::Key_Return) << int(Qt::ShiftModifier) << 0 << "hi\n";
        QTest::newRow("Shift+keypad Enter breaks the line")
            << "hi" << false << int(Qt::Key_Enter) << int(Qt::ShiftModifier | Qt::KeypadModifier) << 0 << "hi\n";
    }
    // Sending leaves the text as it was; while processing, Return neither sends nor inserts a
    // line, while Shift+Return still breaks the line.
    void returnKey()
    {
        QFETCH(QString, text);
        QFETCH(bool, processing);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, sends);
        QFETCH(QString, textAfter);
        typeText(text);
        m_editor->setProcessing(processing);
        QTest::keyClick(m_editor, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(m_host.sends, sends);
        QCOMPARE(m_editor->text(), textAfter);
    }

    // Auto-repeated Return presses are not filtered out: each one asks to send again.
    void returnRepeatsSendEachTime()
    {
        typeText(QStringLiteral("hi"));
        // The final true marks the event as an auto-repeat.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(m_editor, &repeat);
        QApplication::sendEvent(m_editor, &repeat);
        QCOMPARE(m_host.sends, 2);
    }

    // A window shortcut on Ctrl+Return must not fire: the editor takes the key for itself and asks
    // to send once.
    void returnWinsOverWindowShortcuts()
    {
        auto *action = new QAction(m_window);
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
        m_window->addAction(action);
        int triggered = 0;
        connect(action, &QAction::triggered, this, [&] { ++triggered; });
        typeText(QStringLiteral("hi"));
        QTest::keyClick(m_editor, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(m_host.sends, 1);
        QCOMPARE(triggered, 0);
    }

    // While input-method text is being composed, Return belongs to the input method; once the text
    // is committed, Return sends again.
    void noSendWhileComposing()
    {
        typeText(QStringLiteral("hi"));
        // Pre-edit text "ni" with no attributes starts a composition without changing the
        // committed text.
        QInputMethodEvent preedit(QStringLiteral("ni"), {});
        QApplication::sendEvent(m_editor, &preedit);
        QTest::keyClick(m_editor, Qt::Key_Return);
        QCOMPARE(m_host.sends, 0);

        // An event with only a commit string ends the composition and inserts that character after
        // "hi".
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("你"));
        QApplication::sendEvent(m_editor, &commit);
        QCOMPARE(m_editor->text(), QStringLiteral("hi你"));
        QTest::keyClick(m_editor, Qt::Key_Return);
        QCOMPARE(m_host.sends, 1);
    }

    // Five paste paths, each with the host taking the paste or declining it: ten rows.
    void pastePaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("consume");
        for (const char *path : {"Ctrl+V", "Shift+Insert", "Ctrl+Shift+V", "context menu", "drop"}) {
            QTest::addRow("%s, consumed", path) << QString::fromLatin1(path) << true;
            QTest::addRow("%s, declined", path) << QString::fromLatin1(path) << false;
        }
    }
    // On every path the text is offered to the host exactly once; if taken, the editor stays "a ",
    // otherwise the text is inserted after it.
    void pastePaths()
    {
        QFETCH(QString, path);
        QFETCH(bool, consume);
        m_host.consumePaste = consume;
        typeText(QStringLiteral("a "));
        const QString pasted = QStringLiteral("pasted words");
        if (path == QLatin1String("drop")) {
            QMimeData data;
            data.setText(pasted);
            // Dropping at the cursor's centre keeps the insertion at the end; the enter event must
            // be accepted before a drop counts.
            const QPoint end = m_editor->cursorRect().center();
            QDragEnterEvent enter(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(m_editor->viewport(), &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent drop(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(m_editor->viewport(), &drop);
        } else {
            QGuiApplication::clipboard()->setText(pasted);
            if (path == QLatin1String("Ctrl+V"))
                QTest::keyClick(m_editor, Qt::Key_V, Qt::ControlModifier);
            else if (path == QLatin1String("Ctrl+Shift+V"))
                QTest::keyClick(m_editor, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
            else if (path == QLatin1String("Shift+Insert"))
                QTest::keyClick(m_editor, Qt::Key_Insert, Qt::ShiftModifier);
            else
                triggerContextMenuPaste();
        }
        QCOMPARE(m_host.pastedTexts, QStringList{pasted});
        QCOMPARE(m_editor->text(), consume ? QStringLiteral("a ") : QStringLiteral("a ") + pasted);
    }

    // With no host set, Ctrl+V pastes as usual into the empty editor.
    void pasteWithoutAHandlerIsOrdinary()
    {
        m_editor->setPasteHost(nullptr);
        QGuiApplication::clipboard()->setText(QStringLiteral("x"));
        QTest::keyClick(m_editor, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(m_editor->text(), QStringLiteral("x"));
    }

    // An image-only drag is accepted on entry; a host that takes the drop leaves the text empty.
    void droppedImagesAreOfferedToThePasteRule()
    {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QMimeData data;
        data.setImageData(image);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_editor->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        m_host.consumePaste = true;
        QDropEvent drop(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_editor->viewport(), &drop);
        QVERIFY(m_host.pastedImage);
        QVERIFY(m_editor->text().isEmpty());
    }

    // Ctrl+C in a focused box whose text is empty or blank asks for the last message to be copied;
    // with text, the selection is copied as usual.
    void copyKey_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("hasAction");
        QTest::addColumn<int>("copies");
        QTest::addColumn<QString>("clipboard");
        QTest::newRow("empty and focused copies the answer") << "" << true << true << 1 << "";
        QTest::newRow("blank and focused copies the answer") << " \n " << true << true << 1 << "";
        QTest::newRow("text copies the selection") << "select me" << true << true << 0 << "select me";
        QTest::newRow("not focused") << "" << false << true << 0 << "";
        QTest::newRow("no action") << "" << true << false << 0 << "";
    }
    // The clipboard cleared in init must hold exactly the expected text afterwards.
    void copyKey()
    {
        QFETCH(QString, text);
        QFETCH(bool, focused);
        QFETCH(bool, hasAction);
        QFETCH(int, copies);
        QFETCH(QString, clipboard);
        // The "no action" row removes the listener, and Ctrl+C must then still leave the clipboard
        // empty.
        if (!hasAction)
            disconnect(m_editor, &InputTextEditorView::copyLastMessageRequested, this, nullptr);
        m_editor->setText(text);
        // selectAll gives Ctrl+C a selection to copy on the text row.
        m_editor->selectAll();
        if (!focused) {
            m_editor->setFocused(false);
            QTRY_VERIFY(!m_editor->isFocused());
        }
        QTest::keyClick(m_editor, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(m_host.copies, copies);
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    }

    // A disabled editor swaps in its own placeholder, loses focus and ignores every key below;
    // re-enabling restores the placeholder set in init.
    void disabledEditorIsInertAndSaysWhy()
    {
        QGuiApplication::clipboard()->setText(QStringLiteral("clip"));
        m_editor->setIsDisabled(true);
        QCOMPARE(m_editor->shownPlaceholder(), QStringLiteral("Configure a provider to start chatting"));
        QVERIFY(!m_editor->isEnabled());
        QVERIFY(!m_editor->isFocused());
        // Even with attachments present, Return must not ask to send while disabled.
        m_editor->setHasAttachments(true);
        for (const auto &[key, modifiers] : {std::pair{Qt::Key_Return, Qt::NoModifier},
                                             std::pair{Qt::Key_V, Qt::ControlModifier},
                                             std::pair{Qt::Key_C, Qt::ControlModifier},
                                             std::pair{Qt::Key_A, Qt::NoModifier}}) {
            // Each press carries the lowercased key name as its text, so the A press carries "a",
            // which an enabled editor would type.
            QKeyEvent press(QEvent::KeyPress, key, modifiers, QKeySequence(key).toString().toLower());
            QApplication::sendEvent(m_editor, &press);
        }
        QCOMPARE(m_host.sends, 0);
        QCOMPARE(m_host.copies, 0);
        QVERIFY(m_host.pastedTexts.isEmpty());
        QVERIFY(m_editor->text().isEmpty());

        m_editor->setIsDisabled(false);
        QCOMPARE(m_editor->shownPlaceholder(), QStringLiteral("Message gpt-4o..."));
        QVERIFY(m_editor->isEnabled());
    }

    // A placeholder longer than the line wraps, and the empty editor grows to show all of it.
    void aLongPlaceholderWrapsInsteadOfBeingCut()
    {
        // The one-line height is taken before disabling; the width check confirms that the
        // disabled placeholder really is longer than the line.
        const int oneLine = m_editor->height();
        m_editor->setIsDisabled(true);
        const QString text = m_editor->shownPlaceholder();
        QWidget *area = m_editor->viewport();
        QVERIFY(m_editor->fontMetrics().horizontalAdvance(text) > area->width());
        // The wrapped height is measured at the viewport's width with a 1000-pixel bound, and the
        // viewport must grow to at least that.
        const QRect wrapped = m_editor->fontMetrics().boundingRect(QRect(0, 0, area->width(), 1000),
                                                                   Qt::AlignLeft | Qt::TextWordWrap, text);
        QTRY_VERIFY(area->height() >= wrapped.height());
        QVERIFY(m_editor->height() > oneLine);

        // Text typed replaces it, and the editor follows the text again.
        m_editor->setIsDisabled(false);
        // With the short placeholder back, the editor returns to its one-line height.
        QTRY_COMPARE(m_editor->height(), oneLine);
    }

    // Any character, even a space or a line break, hides the placeholder; only empty text shows
    // it.
    void placeholderOnlyWhileEmpty()
    {
        QCOMPARE(m_editor->shownPlaceholder(), QStringLiteral("Message gpt-4o..."));
        m_editor->setText(QStringLiteral(" "));
        QVERIFY(m_editor->shownPlaceholder().isEmpty());
        m_editor->setText(QStringLiteral("\n"));
        QVERIFY(m_editor->shownPlaceholder().isEmpty());
        m_editor->setText(QString());
        QCOMPARE(m_editor->shownPlaceholder(), QStringLiteral("Message gpt-4o..."));
    }

    // Text counts as large from 8192 UTF-8 bytes or from 100 line breaks; either one is enough.
    void largeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("large");
        // 99 breaks; padded to exactly 8191 bytes.
        QString limit = lines(99);
        // lines(99) is 99 times five bytes plus "end", 498 bytes, so 7693 'x' are appended.
        limit += QString(8191 - limit.toUtf8().size(), QLatin1Char('x'));
        QTest::newRow("8191 bytes, 99 breaks") << limit << false;
        QTest::newRow("8192 bytes") << limit + QLatin1Char('x') << true;
        QTest::newRow("100 breaks") << lines(100) << true;
        QTest::newRow("100 CR LF pairs") << QStringLiteral("a\r\n").repeated(100) << true;
        // Each euro sign takes three bytes in UTF-8, so 2731 of them make 8193 bytes, one past the
        // 8191 that still counts as small.
        QTest::newRow("three-byte characters over the limit") << QString(2731, QChar(0x20AC)) << true;
        QTest::newRow("short") << QStringLiteral("hello") << false;
    }
    // A large text lets the editor expand vertically; otherwise its height stays fixed.
    void largeText()
    {
        QFETCH(QString, text);
        QFETCH(bool, large);
        m_editor->setText(text);
        QCOMPARE(m_editor->isLargeText(), large);
        // The size policy changes as soon as the text is set, without waiting for events.
        QCOMPARE(m_editor->sizePolicy().verticalPolicy(), large ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    }

    // Five breaks show no indicator; six, of mixed kinds, do. The flag changes at once, while the
    // bar's visibility needs events, hence QTRY.
    void scrollIndicatorsFromSixLineBreaks()
    {
        m_editor->setText(lines(5));
        QVERIFY(!m_editor->showsScrollIndicators());
        QTRY_VERIFY(!m_editor->scrollIndicator()->isVisible());
        // Six breaks of different kinds: line separator, next line, CR LF, LF, CR and LF.
        m_editor->setText(QStringLiteral("a\u2028b\u0085c\r\nd\ne\rf\ng"));
        QVERIFY(m_editor->showsScrollIndicators());
        m_editor->setText(lines(30));
        // Thirty breaks make the bar visible.
        QTRY_VERIFY(m_editor->scrollIndicator()->isVisible());
        // The bar stands left of the room kept for the host's buttons.
        QVERIFY(m_editor->scrollIndicator()->geometry().right() < m_editor->width() - 56);
        m_editor->setText(QString());
        QTRY_VERIFY(!m_editor->scrollIndicator()->isVisible());
    }

    // The height is the text height plus vertical padding above and below, held between the
    // minimum and maximum text heights.
    void heightFollowsTheContentWithinLimits()
    {
        // Both limits add the padding twice, once above and once below the text.
        const int minimum = InputTextEditorView::minimumTextHeight + 2 * InputTextEditorView::verticalPadding;
        const int maximum = InputTextEditorView::maximumTextHeight + 2 * InputTextEditorView::verticalPadding;
        QTRY_COMPARE(m_editor->height(), m_editor->sizeHint().height());
        const int oneLine = m_editor->height();
        QVERIFY(oneLine >= minimum);
        QVERIFY(oneLine < maximum);

        m_editor->setText(lines(2));
        QTRY_VERIFY(m_editor->height() > oneLine);
        m_editor->setText(lines(40));
        // Forty breaks would need more room, so the height stops exactly at the maximum.
        QTRY_COMPARE(m_editor->height(), maximum);
        m_editor->setText(QStringLiteral("x"));
        QTRY_COMPARE(m_editor->height(), oneLine);
    }

    // setFocused drives real focus and a click sets the property, each emitting focusedChanged
    // once.
    void focusBindsBothWays()
    {
        QSignalSpy changes(m_editor, &InputTextEditorView::focusedChanged);
        // Unfocusing gives exactly one change carrying false; the click adds the second.
        m_editor->setFocused(false);
        QTRY_VERIFY(!m_editor->hasFocus());
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.at(0).at(0).toBool(), false);
        // The click goes to the viewport, the widget that receives mouse input in a text edit.
        QTest::mouseClick(m_editor->viewport(), Qt::LeftButton);
        QTRY_VERIFY(m_editor->isFocused());
        QCOMPARE(changes.count(), 2);
    }

    // The box looks the same with and without the focus: taking or losing it repaints the text cursor's
    // strip only, not the whole box.
    void focusRepaintsOnlyTheCursor()
    {
        // The editor starts each round unfocused, so the first round gains focus and the second
        // loses it.
        m_editor->setFocused(false);
        QTRY_VERIFY(!m_editor->hasFocus());
        // Fresh recorders each round count only the repaints caused by this one focus change.
        for (const bool focused : {true, false}) {
            auto *box = new PaintRecorder(m_editor);
            auto *text = new PaintRecorder(m_editor->viewport());
            m_editor->setFocused(focused);
            QTRY_VERIFY(text->paints > 0);
            // Any paint at least a quarter of the editor's width would mean the whole box was
            // repainted; the printed width helps when it fails.
            QVERIFY2(box->widest < m_editor->width() / 4, qPrintable(QString::number(box->widest)));
            QVERIFY2(text->widest < m_editor->width() / 4, qPrintable(QString::number(text->widest)));
            delete box;
            delete text;
        }
    }

    // Setting the text to what the box already holds keeps the cursor at position 3 and the undo
    // history.
    void hostEchoKeepsTheEditing()
    {
        QTest::keyClicks(m_editor, QStringLiteral("abc"));
        QCOMPARE(m_editor->text(), QStringLiteral("abc"));
        // The same "abc" is set again, so no change is expected.
        m_editor->setText(QStringLiteral("abc"));
        QCOMPARE(m_editor->textCursor().position(), 3);
        QVERIFY(m_editor->document()->isUndoAvailable());
        // A different value, here empty, is still applied.
        m_editor->setText(QString());
        QVERIFY(m_editor->text().isEmpty());
    }

private:
    // Triggers the Paste entry of the editor's standard context menu; the menu is deleted when the
    // helper returns.
    void triggerContextMenuPaste()
    {
        std::unique_ptr<QMenu> menu(m_editor->createStandardContextMenu());
        for (QAction *action : menu->actions()) {
            // Qt names the standard Paste action "edit-paste"; it must be enabled because the
            // clipboard holds text.
            if (action->objectName() == QLatin1String("edit-paste")) {
                QVERIFY(action->isEnabled());
                action->trigger();
                return;
            }
        }
        QFAIL("no paste action in the context menu");
    }
};

// QTEST_MAIN builds the application and runs each private slot, with data-driven slots once per
// row.
QTEST_MAIN(InputTextEditorViewTest)
#include "tst_InputTextEditorView.moc"
