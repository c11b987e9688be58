/*
 * Qt Test cases for ChatInputView, the bar that combines an InputTextEditorView, a send button and
 * a button row over ChatViewModel. init gives each case a ChatWindowFixture with one provider and
 * a shown 300x60 bar, and cleanup destroys the bar before the fixture it reads. Text flows from
 * key clicks and the clipboard through the editor into the view model, while large pastes and
 * images become attachments instead. Other cases drive the view model or post notifications and
 * check that the editor, the send button, layout and focus follow them.
 */
#include "engine/ChatViewModel.h"
#include "engine/MessageAttachmentManager.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"
#include "support/ChatWindowFixture.h"
#include "support/TestMessages.h"
#include "ui/attachments/TextPreviewCell.h"
#include "ui/chat/ChatInputView.h"
#include "ui/chat/InputTextEditorView.h"
#include "ui/chat/SendButtonView.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QTest>

namespace {

using TestMessages::message;

// A text of exactly `bytes` UTF-8 bytes holding `breaks` line feeds.
QString textOf(qsizetype bytes, int breaks)
{
    // All characters are ASCII, one UTF-8 byte each; textOf(600, 500) is 500 line feeds then 100
    // 'x', 600 bytes. bytes must not be below breaks.
    return QString(breaks, QLatin1Char('\n')) + QString(bytes - breaks, QLatin1Char('x'));
}

}

class ChatInputViewTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ChatWindowFixture> m_f;
    std::unique_ptr<ChatInputView> m_bar;

    ChatViewModel &vm() { return m_f->chat.viewModel; }
    InputTextEditorView *editor() { return m_bar->editor(); }

    void showBar()
    {
        // A parentless top-level widget, owned only by m_bar.
        m_bar = std::make_unique<ChatInputView>(vm(), m_f->providers);
        m_bar->resize(300, 60);
        m_bar->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_bar.get()));
    }

    // Goes through a real Ctrl+V so the editor's own paste handling runs, not a direct setter.
    void paste(const QString &text)
    {
        QGuiApplication::clipboard()->setText(text);
        editor()->setFocused(true);
        QTest::keyClick(editor(), Qt::Key_V, Qt::ControlModifier);
    }

private Q_SLOTS:
    void init()
    {
        // A previous case may have hidden the buttons, and the layout cases expect them visible at
        // the start.
        UserDefaults::standard().remove(SettingsKeys::hideInputButtons);
        m_f = std::make_unique<ChatWindowFixture>();
        // Added before showBar so the bar starts enabled.
        m_f->addProvider();
        showBar();
    }
    void cleanup()
    {
        m_bar.reset();
        m_f.reset();
    }

    // Thresholds are 32768 UTF-8 bytes or 500 line breaks. U+20AC is three bytes: 10922 of them
    // make 32766 bytes, 10923 make 32769. A CR LF pair counts as one break, so 499 pairs stay
    // below; 500 U+2029 are only 1500 bytes but 500 breaks.
    void largePastesBecomeTextAttachments_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("attached");
        QTest::newRow("32767 bytes, 499 breaks") << textOf(32767, 499) << false;
        QTest::newRow("32768 bytes") << textOf(32768, 0) << true;
        QTest::newRow("500 breaks") << textOf(600, 500) << true;
        QTest::newRow("10922 three-byte characters") << QString(10922, QChar(0x20AC)) << false;
        QTest::newRow("10923 three-byte characters") << QString(10923, QChar(0x20AC)) << true;
        QTest::newRow("500 CR LF pairs") << QStringLiteral("a\r\n").repeated(500) << true;
        QTest::newRow("499 CR LF pairs") << QStringLiteral("a\r\n").repeated(499) << false;
        QTest::newRow("250 CR LF and 250 LF")
            << QStringLiteral("a\r\n").repeated(250) + QStringLiteral("b\n").repeated(250) << true;
        QTest::newRow("500 paragraph separators") << QString(500, QChar(0x2029)) << true;
    }
    void largePastesBecomeTextAttachments()
    {
        QFETCH(QString, text);
        QFETCH(bool, attached);
        // The cursor goes after the draft so an inline paste appends to it.
        editor()->setText(QStringLiteral("draft "));
        editor()->moveCursor(QTextCursor::End);
        paste(text);
        if (attached) {
            QCOMPARE(vm().selectedTexts().size(), 1);
            const CapturedText captured = vm().selectedTexts().constFirst();
            // The attachment keeps the pasted text unchanged, CR LF included.
            QCOMPARE(captured.text, text);
            // Without an application in front, it came from the clipboard, and its tile says so.
            QCOMPARE(captured.sourceApp, QStringLiteral("Clipboard"));
            TextPreviewCell *tile = nullptr;
            // The tile may be created after the paste returns, so the lookup is polled; the extra
            // parentheses mark the assignment.
            QTRY_VERIFY((tile = m_bar->findChild<TextPreviewCell *>()));
            QCOMPARE(tile->accessibleName(), QStringLiteral("Text from Clipboard"));
            QVERIFY(!captured.bundleIdentifier);
            QVERIFY(captured.timestamp.isValid());
            // The draft is untouched, yet the bar no longer counts as empty because of the
            // attachment.
            QCOMPARE(vm().newMessageText(), QStringLiteral("draft "));
            QVERIFY(!m_bar->isInputEmpty());
        } else {
            QVERIFY(vm().selectedTexts().isEmpty());
            // Inline text is normalized: CR LF and U+2029 become LF, so 499 "a\r\n" arrive as 499
            // "a\n".
            QCOMPARE(vm().newMessageText(), QStringLiteral("draft ") + QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar(0x2029), QLatin1Char('\n')));
        }
    }

    // The clipboard holds both an image and text; the image wins and no text is inserted.
    // QClipboard takes ownership of the mime data.
    void pastedImageBecomesAnImageAttachment()
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        auto *data = new QMimeData;
        data->setImageData(image);
        data->setText(QStringLiteral("the image's caption"));
        QGuiApplication::clipboard()->setMimeData(data);
        editor()->setFocused(true);
        QTest::keyClick(editor(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(vm().selectedImageAttachments().size(), 1);
        QVERIFY(vm().selectedTexts().isEmpty());
        QCOMPARE(vm().newMessageText(), QString());
        // The attached image keeps its 40x30 size.
        QCOMPARE(vm().selectedImages().constFirst().size(), QSize(40, 30));
    }

    // takePaste refuses a null image with small text and an empty mime object alike, adding no
    // image.
    void unusableImageFallsBackToTheText()
    {
        QMimeData data;
        data.setImageData(QImage());
        data.setText(QStringLiteral("small text"));
        QVERIFY(!m_bar->takePaste(data));
        QVERIFY(vm().selectedImageAttachments().isEmpty());
        QMimeData nothing;
        QVERIFY(!m_bar->takePaste(nothing));
    }

    // The editor holds only whitespace, so Ctrl+C copies the last assistant message as raw
    // markdown, even with a user message after it.
    void copiesTheLastAnswer()
    {
        vm().setMessages({message(MessageRole::User, QStringLiteral("q1")),
                          message(MessageRole::Assistant, QStringLiteral("**first** answer")),
                          message(MessageRole::User, QStringLiteral("q2"))});
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        editor()->setText(QStringLiteral("  \n"));
        editor()->setFocused(true);
        // Focus may land later than setFocused, so it is polled before the key press.
        QTRY_VERIFY(editor()->isFocused());
        QTest::keyClick(editor(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("**first** answer"));

        vm().setMessages({message(MessageRole::User, QStringLiteral("only a question"))});
        QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
        QTest::keyClick(editor(), Qt::Key_C, Qt::ControlModifier);
        // With no assistant message the clipboard is left as it was.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    }

    void placeholderFollowsTheModel()
    {
        QCOMPARE(editor()->placeholder(), QStringLiteral("Message test-model..."));
        // After makeService is called again with an empty third argument, the placeholder falls
        // back to the generic text.
        m_f->chat.service.makeService(QStringLiteral("sk-test"), m_f->chat.provider.url(QStringLiteral("/v1")).toString(),
                                     QString());
        QCOMPARE(editor()->placeholder(), QStringLiteral("Type a message..."));
        QCOMPARE(editor()->shownPlaceholder(), QStringLiteral("Type a message..."));
    }

    void withoutAProviderNothingCanBeSent()
    {
        m_f->removeProviders();
        QVERIFY(m_bar->isDisabled());
        QVERIFY(editor()->isDisabled());
        QCOMPARE(editor()->shownPlaceholder(), QStringLiteral("Configure a provider to start chatting"));
        QVERIFY(!m_bar->sendButton()->isEnabled());
        QCOMPARE(m_bar->sendButton()->toolTip(), QStringLiteral("Configure a provider to send messages"));
        vm().setNewMessageText(QStringLiteral("hello"));
        // Called directly to bypass the disabled button, so handleSend itself must refuse.
        m_bar->handleSend();
        QVERIFY(vm().messages().isEmpty());

        // The first provider enables both at once.
        m_f->addProvider();
        QVERIFY(!editor()->isDisabled());
        QVERIFY(m_bar->sendButton()->isEnabled());
        QCOMPARE(m_bar->sendButton()->toolTip(), QStringLiteral("Send message"));
    }

    // The button and the Return key follow the one rule of what can be sent (ChatViewModel::canSend).
    void sendButtonFollowsTheInput_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("attachment");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << QString() << false << false;
        QTest::newRow("blank") << QStringLiteral(" \n\t") << false << false;
        QTest::newRow("text") << QStringLiteral("hi") << false << true;
        QTest::newRow("blank with a pending text") << QStringLiteral("  ") << true << true;
    }
    void sendButtonFollowsTheInput()
    {
        QFETCH(QString, text);
        QFETCH(bool, attachment);
        QFETCH(bool, enabled);
        vm().setNewMessageText(text);
        if (attachment)
            vm().attachments().addText({QStringLiteral("captured"), QStringLiteral("Editor"), std::nullopt,
                                        QDateTime::currentDateTime()});
        QCOMPARE(editor()->text(), text);
        QCOMPARE(m_bar->sendButton()->isEnabled(), enabled);
        // The symbol is drawn at full opacity when enabled and at half otherwise.
        QCOMPARE(m_bar->sendButton()->symbolOpacity(), enabled ? 1.0 : 0.5);
        QCOMPARE(editor()->hasAttachments(), attachment);
        // Return in the editor sends exactly when the button can.
        editor()->setFocused(true);
        QTest::keyClick(editor(), Qt::Key_Return);
        QCOMPARE(!vm().messages().isEmpty(), enabled);
        if (enabled)
            QCOMPARE(vm().messages().first().content, text);
        // Sending clears the input; a refused Return leaves it unchanged.
        QCOMPARE(vm().newMessageText(), enabled ? QString() : text);
    }

    // Backspace in the empty input takes off the attachment added last, one per press; with text it deletes
    // text only.
    void backspaceInTheEmptyInputRemovesTheNewestAttachment()
    {
        const QDateTime now = QDateTime::currentDateTime();
        vm().attachments().addText({QStringLiteral("older"), QStringLiteral("Editor"), std::nullopt, now});
        // One second apart so "newer" is unambiguously the newest.
        vm().attachments().addText({QStringLiteral("newer"), QStringLiteral("Editor"), std::nullopt, now.addSecs(1)});
        // Key clicks and focus checks need the window active.
        m_bar->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_bar.get()));
        editor()->setFocused(true);
        QTest::keyClicks(editor(), QStringLiteral("a"));
        // With text present, backspace deletes only that text, leaving both attachments.
        QTest::keyClick(editor(), Qt::Key_Backspace);
        QCOMPARE(editor()->text(), QString());
        QCOMPARE(vm().selectedTexts().size(), 2);
        QTest::keyClick(editor(), Qt::Key_Backspace);
        QCOMPARE(vm().selectedTexts().size(), 1);
        QCOMPARE(vm().selectedTexts().first().text, QStringLiteral("older"));
        QTest::keyClick(editor(), Qt::Key_Backspace);
        QVERIFY(vm().selectedTexts().isEmpty());
        // A press with nothing left removes nothing and leaves focus in the editor.
        QTest::keyClick(editor(), Qt::Key_Backspace);
        QVERIFY(editor()->hasFocus());
    }

    // Send pressed from the keyboard turns into Stop while the answer comes; once it has come and nothing is
    // left to send, the button is disabled and the keyboard goes back to the input, not on to some other control.
    void aDisabledSendButtonGivesTheKeyboardBackToTheInput()
    {
        m_bar->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_bar.get()));
        vm().setNewMessageText(QStringLiteral("hi"));
        m_bar->sendButton()->setFocus(Qt::TabFocusReason);
        // Processing turns the button into Stop, so it keeps focus even after the text is cleared.
        vm().setIsProcessing(true);
        vm().setNewMessageText(QString());
        QCOMPARE(QApplication::focusWidget(), m_bar->sendButton());
        // With processing over and nothing to send, the button disables and focus returns to the
        // editor.
        vm().setIsProcessing(false);
        QVERIFY(!m_bar->sendButton()->isEnabled());
        QCOMPARE(QApplication::focusWidget(), editor());
    }

    void typingWritesTheViewModel()
    {
        editor()->setFocused(true);
        // Each key reaches the view model at once and enables sending.
        QTest::keyClicks(editor(), QStringLiteral("hey"));
        QCOMPARE(vm().newMessageText(), QStringLiteral("hey"));
        QVERIFY(m_bar->sendButton()->isEnabled());
    }

    void hiddenButtonsGiveTheEditorTheWidth()
    {
        QVERIFY(m_bar->buttonRow()->isVisible());
        // With buttons shown, the editor reserves the button container's width on its trailing
        // side.
        QCOMPARE(editor()->trailingPadding(), ChatInputView::buttonsContainerWidth);
        UserDefaults::standard().setBool(SettingsKeys::hideInputButtons, true);
        // Only the announcement is followed.
        QVERIFY(m_bar->buttonRow()->isVisible());
        NotificationCenter::defaultCenter().post(NotificationName::inputSettingsChanged);
        QVERIFY(!m_bar->buttonRow()->isVisible());
        // Hidden buttons leave an 8 px padding and give the editor the bar's full width.
        QCOMPARE(editor()->trailingPadding(), 8);
        QCOMPARE(editor()->width(), m_bar->width());

        UserDefaults::standard().setBool(SettingsKeys::hideInputButtons, false);
        NotificationCenter::defaultCenter().post(NotificationName::inputSettingsChanged);
        QVERIFY(m_bar->buttonRow()->isVisible());
        QCOMPARE(editor()->trailingPadding(), 56);
    }

    // Both rectangles are mapped into bar coordinates; the send button's right edge must be at
    // least 7 px inside the editor's, its left edge within buttonsContainerWidth of it, and its
    // bottom 4 px above the editor's.
    void buttonsSitOverTheEditorsTrailingPadding()
    {
        const QRect send = m_bar->sendButton()->geometry().translated(
            m_bar->sendButton()->parentWidget()->mapTo(m_bar.get(), QPoint()));
        const QRect box = editor()->geometry().translated(editor()->parentWidget()->mapTo(m_bar.get(), QPoint()));
        QVERIFY(send.right() <= box.right() - 8 + 1);
        QVERIFY(send.left() >= box.right() - ChatInputView::buttonsContainerWidth);
        QCOMPARE(box.bottom() - send.bottom(), 4);
    }

    void focusRequestArrivesAfterAShortDelay()
    {
        // Focus goes to the bar first so the editor can be shown not focused before the post.
        m_bar->setFocus();
        editor()->clearFocus();
        QVERIFY(!editor()->isFocused());
        NotificationCenter::defaultCenter().post(NotificationName::focusTextInput);
        // The request is not acted on during the post; QTRY_VERIFY then polls until focus arrives.
        QVERIFY(!editor()->isFocused());
        QTRY_VERIFY(editor()->isFocused());
    }
};

// QTEST_MAIN supplies the QApplication and main; the moc include is needed because Q_OBJECT is
// declared in this .cpp file.
QTEST_MAIN(ChatInputViewTest)
#include "tst_ChatInputView.moc"
