// kivo-test-env: x11
// kivo-test-env: keyring
#include "app/state/AppState.h"
#include "app/state/ChatAppState.h"
#include "app/state/WindowManager.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/KivoApp.h"
#include "app/shell/MainWindow.h"
#include "engine/ChatViewModel.h"
#include "engine/Provider.h"
#include "engine/ProviderConfigurationManager.h"
#include "support/ChatFixture.h"
#include "support/DrawnPixels.h"
#include "support/FakeProvider.h"
#include "ui/chat/ChatInputView.h"
#include "ui/chat/ChatMessageList.h"
#include "ui/chat/ChatView.h"
#include "ui/chat/InputTextEditorView.h"
#include "ui/chat/SendButtonView.h"
#include "ui/chat/TransparentScrollView.h"
#include "ui/chat/ChatTopBar.h"
#include "ui/message/ActivePersonaIndicator.h"
#include "ui/message/MessageHeaderView.h"
#include "ui/message/PersonaIndicator.h"
#include "ui/message/PersonaPromptPopover.h"
#include "ui/message/MessageBadge.h"
#include "ui/message/MessageIndicators.h"
#include "engine/MessageAttachmentManager.h"
#include "engine/PersonaManager.h"
#include "ui/design/OverlayScrollBar.h"
#include "ui/message/MessageContentView.h"
#include "ui/message/MessageView.h"
#include "ui/message/MessageViewState.h"
#include "ui/message/TypingIndicator.h"
#include "ui/message/markdown/MarkdownView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QToolButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

// A screen reader's client walking the window's accessible tree. Like a client that caches what it
// learnt, each walk first reads the last child of every object by the count it read on the walk before,
// without asking for the count again.
class TreeWalker {
public:
    void walk(QAccessibleInterface *root)
    {
        for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it) {
            QAccessibleInterface *iface = QAccessible::accessibleInterface(it.key());
            if (!iface || !iface->isValid() || it.value() <= 0)
                continue;
            if (QAccessibleInterface *last = iface->child(it.value() - 1))
                (void)last->text(QAccessible::Name);
        }
        m_counts.clear();
        visit(root, 0);
        ++walks;
    }

    int walks = 0;

private:
    void visit(QAccessibleInterface *iface, int depth)
    {
        if (!iface || !iface->isValid() || depth > 64)
            return;
        (void)iface->text(QAccessible::Name);
        if (QAccessibleTextInterface *text = iface->textInterface())
            (void)text->text(0, text->characterCount());
        const int count = iface->childCount();
        m_counts.insert(QAccessible::uniqueId(iface), count);
        for (int i = 0; i < count; ++i)
            visit(iface->child(i), depth + 1);
    }

    QHash<QAccessible::Id, int> m_counts;
};

// Every accessible object under iface, depth first.
QList<QAccessibleInterface *> descendants(QAccessibleInterface *iface)
{
    QList<QAccessibleInterface *> all;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface *child = iface->child(i);
        if (!child)
            continue;
        all.append(child);
        all.append(descendants(child));
    }
    return all;
}

QStringList namesWithRole(QAccessibleInterface *iface, QAccessible::Role role)
{
    QStringList names;
    for (QAccessibleInterface *child : descendants(iface)) {
        if (child->role() == role && !child->text(QAccessible::Name).isEmpty())
            names.append(child->text(QAccessible::Name));
    }
    return names;
}

QString accessibleText(QAccessibleInterface *iface)
{
    QAccessibleTextInterface *text = iface->textInterface();
    return text ? text->text(0, text->characterCount()) : QString();
}

// Counts the presses that reach a window itself, passed on by the widgets under the pointer, and keeps them
// from it (where a press on the background starts a move).
class PressesReachingTheWindow : public QObject {
public:
    explicit PressesReachingTheWindow(QWidget *window)
        : m_window(window)
    {
        window->installEventFilter(this);
    }
    ~PressesReachingTheWindow() override { m_window->removeEventFilter(this); }
    QStringList reached;
    QString current;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window || event->type() != QEvent::MouseButtonPress)
            return false;
        reached.append(current);
        return true;
    }

private:
    QWidget *m_window;
};

// Whether a widget is a control the pointer can press: a button, or anything showing the pointing hand.
bool isPressable(const QWidget *widget)
{
    return qobject_cast<const QAbstractButton *>(widget)
           || (widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::PointingHandCursor);
}

// Presses, drags and releases the real pointer through the X server (xdotool), from global to global + by.
void dragThroughX(const QPoint &global, const QPoint &by)
{
    const auto xdotool = [](const QStringList &arguments) {
        return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
    };
    QVERIFY(xdotool({"mousemove", QString::number(global.x()), QString::number(global.y())}));
    QTest::qWait(100);
    QVERIFY(xdotool({"mousedown", "1"}));
    QTest::qWait(100);
    for (int step = 1; step <= 4; ++step) {
        const QPoint at = global + by * step / 4;
        QVERIFY(xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())}));
        QTest::qWait(50);
    }
    QVERIFY(xdotool({"mouseup", "1"}));
    QTest::qWait(200);
}

}

class ChatWindowTest : public QObject {
    Q_OBJECT
private:
    KivoApp *m_app = nullptr;
    FakeProvider *m_provider = nullptr;

    ChatViewModel &chat() { return *AppState::shared().chatAppState()->chatViewModel(); }
    MainWindow *window() { return m_app->mainWindow(); }
    ChatView *chatView() { return window()->findChild<ChatView *>(); }
    InputTextEditorView *editor() { return chatView()->inputView()->editor(); }

    // Types into the window, wherever its keyboard focus is, as the keyboard does.
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(window()->windowHandle(), c.toLatin1());
    }
    void pressReturn() { QTest::keyClick(window()->windowHandle(), Qt::Key_Return); }

    bool waitForTheAnswer() { return QTest::qWaitFor([this] { return !chat().isProcessing(); }, 15000); }

    void startNewChat()
    {
        QVERIFY(waitForTheAnswer());
        chat().setMessages({});
        QCoreApplication::processEvents();
    }

    static bool showsItsText(MessageView *row, const QString &text)
    {
        const MarkdownView *markdown = row->content()->markdownView();
        return markdown && markdown->isVisible() && markdown->height() > 0
            && markdown->height() == markdown->heightForWidth(markdown->width())
            && row->content()->height() >= markdown->height() && row->content()->shownText() == text;
    }

private Q_SLOTS:
    void initTestCase()
    {
        KivoApp::setUpApplication();
        m_provider = new FakeProvider(this);
        const Provider provider{QUuid::createUuid(), QStringLiteral("Local"),
                                m_provider->url(QStringLiteral("/v1")).toString(), true,
                                {QStringLiteral("test-model")}, QStringLiteral("test-model")};
        ProviderConfigurationManager::shared().addProvider(provider, QStringLiteral("sk-test"));
        ProviderConfigurationManager::shared().selectProvider(provider.id);

        m_app = new KivoApp;
        m_app->launch();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        // The input has the keyboard as soon as the window is active: nothing typed at once is lost.
        QCOMPARE(QApplication::focusWidget(), editor());
    }

    void cleanupTestCase() { delete m_app; }

    // The conversation's floating bar. The empty state with its cards is taller than the smallest window,
    // yet the window comes up without flashing a bar, also when it comes up under a resting pointer.
    // The pointer moving over the conversation shows the bar.
    void theConversationBarDoesNotFlashAtStart()
    {
        TransparentScrollView *scroll = chatView()->scrollView();
        OverlayScrollBar *bar = scroll->overlayScrollBar();
        QVERIFY(bar->isVisible());
        QVERIFY(!bar->isFlashed());
        QVERIFY(!DrawnPixels::any(bar));

        AppState::shared().windowManager()->toggleWindow();
        QTRY_VERIFY(!window()->isVisible());
        const QPoint over = scroll->mapToGlobal(scroll->rect().center());
        QCursor::setPos(over);
        AppState::shared().windowManager()->toggleWindow();
        QTRY_VERIFY(window()->isActiveWindow());
        QTRY_VERIFY(window()->underMouse());
        QCoreApplication::processEvents();
        QVERIFY(!bar->isFlashed());
        QVERIFY(!DrawnPixels::any(bar));

        // The pointer moving over the conversation.
        for (int step = 1; step <= 3; ++step)
            QCursor::setPos(over + QPoint(4 * step, 4 * step));
        QTRY_VERIFY(bar->isFlashed());
        QVERIFY(DrawnPixels::any(bar));
    }

    // Launch, the window's close button and the tray, the toggle: each time the window comes up, what
    // the user types goes into the message input, and Return sends it.
    void typingGoesIntoTheInputWheneverTheWindowComesUp()
    {
        m_provider->setDefaultAnswer(FakeProvider::Answer::sse({FakeProvider::chunkLine(QStringLiteral("Hi."))}));
        QTRY_COMPARE(QApplication::focusWidget(), editor());
        type(QStringLiteral("Hello"));
        pressReturn();
        QCOMPARE(chat().messages().size(), 2);
        QCOMPARE(chat().messages().first().content, QStringLiteral("Hello"));
        QVERIFY(waitForTheAnswer());
        QCOMPARE(m_provider->requests().size(), 1);

        // The title strip's buttons never take the focus, neither by a click nor by activation.
        QWidget *strip = window()->findChild<QWidget *>(QStringLiteral("titleStrip"));
        QVERIFY(strip);
        const QList<QAbstractButton *> buttons = strip->findChildren<QAbstractButton *>();
        QCOMPARE(buttons.size(), 4);
        for (QAbstractButton *button : buttons)
            QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        // The menu is still a key away; closing it gives the input its focus back.
        QTest::keyClick(window()->windowHandle(), Qt::Key_F10);
        QMenu *menu = window()->menuButton()->menu();
        QTRY_VERIFY(menu->isVisible());
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!menu->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), editor());

        // Closed with its button, reopened from the tray.
        QTest::mouseClick(strip->findChild<QAbstractButton *>(QStringLiteral("closeButton")), Qt::LeftButton);
        QTRY_VERIFY(!window()->isVisible());
        m_app->delegate()->showWindow();
        QTRY_VERIFY(window()->isActiveWindow());
        QTRY_COMPARE(QApplication::focusWidget(), editor());
        type(QStringLiteral("Again"));
        pressReturn();
        QCOMPARE(chat().messages().size(), 4);
        QCOMPARE(chat().messages().at(2).content, QStringLiteral("Again"));
        QVERIFY(waitForTheAnswer());

        // Hidden and brought back by the toggle.
        AppState::shared().windowManager()->toggleWindow();
        QTRY_VERIFY(!window()->isVisible());
        AppState::shared().windowManager()->toggleWindow();
        QTRY_VERIFY(window()->isActiveWindow());
        QTRY_COMPARE(QApplication::focusWidget(), editor());
        type(QStringLiteral("More"));
        pressReturn();
        QCOMPARE(chat().messages().size(), 6);
        QCOMPARE(chat().messages().at(4).content, QStringLiteral("More"));
        startNewChat();
    }

    // Each message the user sends shows its text in its row at once, at the full height of the text,
    // without the window being resized.
    void everySentMessageShowsItsTextAtOnce()
    {
        m_provider->setDefaultAnswer(FakeProvider::Answer::sse({FakeProvider::chunkLine(QStringLiteral("Noted."))}));
        QTRY_COMPARE(QApplication::focusWidget(), editor());
        const QSize size = window()->size();
        const QStringList questions{QStringLiteral("First question"), QStringLiteral("A second one"),
                                    QStringLiteral("And a third question, long enough to wrap over more than one "
                                                   "line of this narrow window")};
        for (const QString &question : questions) {
            type(question);
            pressReturn();
            ChatMessageList::Row *row = chatView()->messageList()->rows().at(chat().messages().size() - 2);
            QCOMPARE(row->message().content, question);
            QTRY_VERIFY2(showsItsText(row, question), qPrintable(question));
            QVERIFY(waitForTheAnswer());
            QVERIFY(showsItsText(row, question));
        }
        QCOMPARE(window()->size(), size);
        startNewChat();
    }

    // A screen reader walks the tree the whole time five answers stream in; afterwards it reads every
    // answer's text as shown, code and table cells included, and the names of the badges and buttons.
    void aScreenReaderFollowsStreamingAnswers()
    {
        const QString last = QStringLiteral("Here is **the plan**:\n\n```python\nprint('ready')\n```\n\n"
                                            "| fruit | count |\n|---|---|\n| apple | 3 |\n| pear | 5 |\n");
        for (int i = 0; i < 5; ++i) {
            const QString text = i == 4 ? last : QStringLiteral("Answer number %1 arrives in pieces.").arg(i);
            QList<QString> pieces;
            for (qsizetype at = 0; at < text.size(); at += 7)
                pieces.append(text.mid(at, 7));
            m_provider->enqueue(ChatFixture::slowStream(pieces, 15).end());
        }

        TreeWalker walker;
        QTimer walking;
        QObject::connect(&walking, &QTimer::timeout, &walking,
                         [&] { walker.walk(QAccessible::queryAccessibleInterface(window())); });
        walking.start(2);
        for (int i = 0; i < 5; ++i) {
            type(QStringLiteral("Question %1").arg(i));
            pressReturn();
            QVERIFY(waitForTheAnswer());
        }
        walking.stop();
        QVERIFY(walker.walks > 20);

        ChatMessageList::Row *answer = chatView()->messageList()->rows().last();
        QTRY_VERIFY(answer->content()->markdownView() && answer->content()->markdownView()->isUpToDate());
        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(answer);
        QVERIFY(row);
        QCOMPARE(row->role(), QAccessible::ListItem);
        QCOMPARE(row->text(QAccessible::Name), QStringLiteral("Answer from test-model"));
        const QString shown = accessibleText(row);
        for (const char *words : {"Here is the plan:", "print('ready')", "fruit", "count", "apple", "3", "pear", "5"})
            QVERIFY2(shown.contains(QLatin1String(words)), words);
        QVERIFY(!shown.contains(QLatin1String("**")));
        QVERIFY(!shown.contains(QLatin1String("|")));

        // The buttons and their names; the text runs read as what they show.
        const QStringList buttons = namesWithRole(row, QAccessible::Button);
        for (const char *name : {"Delete message", "Regenerate response", "Show raw markdown", "Copy message"})
            QVERIFY2(buttons.contains(QLatin1String(name)), name);
        QStringList texts;
        for (QAccessibleInterface *child : descendants(row))
            texts.append(accessibleText(child));
        QVERIFY(texts.join(QLatin1Char('\n')).contains(QLatin1String("apple")));

        // In raw view the row's text is the Markdown itself.
        answer->state().toggleRawMarkdown();
        QCOMPARE(accessibleText(row), last);
        answer->state().toggleRawMarkdown();
        QTRY_COMPARE(accessibleText(row), shown);
        startNewChat();
    }

    // A provider that sends its first characters and then pauses (a reasoning model, a slow local server):
    // they are on screen at once, without waiting for more, and Stop keeps every one of them.
    void textThatArrivedIsShownWhileTheProviderPauses()
    {
        const QString first = QStringLiteral("Sixty characters arrive first, and then the provider thinks.");
        m_provider->enqueue(ChatFixture::slowStream({first.left(20), first.mid(20)}, 0).hold());
        QTRY_COMPARE(QApplication::focusWidget(), editor());
        type(QStringLiteral("Think"));
        pressReturn();
        ChatMessageList::Row *answer = nullptr;
        QTRY_VERIFY((answer = chatView()->messageList()->row(chat().messages().last().id)));
        QTRY_VERIFY_WITH_TIMEOUT(showsItsText(answer, first), 10000);
        QVERIFY(chat().isProcessing());
        QVERIFY(!answer->content()->typingIndicator() || !answer->content()->typingIndicator()->isVisible());

        QTest::mouseClick(chatView()->inputView()->sendButton(), Qt::LeftButton);
        QVERIFY(waitForTheAnswer());
        QCOMPARE(chat().messages().last().content, first);
        QVERIFY(chat().messages().last().wasTruncated);
        QCOMPARE(chat().messages().size(), 2);
        m_provider->resumeHeld();
        startNewChat();
    }

    // An answer stopped while it streams carries the "Truncated" badge; the row names it.
    void badgesAreNamed()
    {
        QList<QString> pieces;
        for (int i = 0; i < 200; ++i)
            pieces.append(QStringLiteral("piece %1, ").arg(i));
        m_provider->enqueue(ChatFixture::slowStream(pieces, 30).end());
        type(QStringLiteral("Tell me"));
        pressReturn();
        QTRY_VERIFY(chat().messages().last().content.startsWith(QLatin1String("piece 0")));
        QTest::mouseClick(chatView()->inputView()->sendButton(), Qt::LeftButton);
        QVERIFY(waitForTheAnswer());
        QVERIFY(chat().messages().last().wasTruncated);
        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(chatView()->messageList()->rows().last());
        QTRY_VERIFY(row->text(QAccessible::Description).contains(QLatin1String("Truncated")));
        bool found = false;
        for (QAccessibleInterface *child : descendants(row))
            found = found || child->text(QAccessible::Name) == QLatin1String("Truncated");
        QVERIFY(found);
        startNewChat();
    }

    // A long answer overflows the conversation; dragging the floating bar's thumb scrolls it.
    void aLongConversationScrollsWithItsBar()
    {
        TransparentScrollView *scroll = chatView()->scrollView();
        OverlayScrollBar *bar = scroll->overlayScrollBar();
        QStringList lines;
        for (int i = 0; i < 80; ++i)
            lines.append(QStringLiteral("Line %1 of a long answer.").arg(i));
        m_provider->setDefaultAnswer(
            FakeProvider::Answer::sse({FakeProvider::chunkLine(lines.join(QStringLiteral("\n\n")))}));
        QTRY_COMPARE(QApplication::focusWidget(), editor());
        type(QStringLiteral("Long"));
        pressReturn();
        QVERIFY(waitForTheAnswer());
        QScrollBar *position = scroll->verticalScrollBar();
        QTRY_VERIFY(position->maximum() > 0);
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(bar->geometry().height(), scroll->viewport()->height());
        position->setValue(0);
        const QPoint thumb(bar->width() / 2, 10);
        QTest::mousePress(bar, Qt::LeftButton, {}, thumb);
        QTest::mouseMove(bar, thumb + QPoint(0, bar->height() / 2));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, thumb + QPoint(0, bar->height() / 2));
        QVERIFY(position->value() > 0);
        QCOMPARE(bar->value(), position->value());
        QVERIFY(DrawnPixels::any(bar));
        // The click gave the conversation the keyboard, for its arrow and page keys; back to the input.
        QTest::mouseClick(editor()->viewport(), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), editor());
        startNewChat();
    }

    // Every control of the window takes its own press: a press on any of them, dragged off and let go, never
    // reaches the window, whose background moves it. The persona chips open their prompt on a click, and
    // a screen reader reads the prompt and the edit button. A real press and drag on a control (also one
    // that takes no click, as a badge) leaves the window where it is; on the background it moves the window.
    void pressesOnControlsNeverMoveTheWindow()
    {
        PersonaManager &personas = PersonaManager::shared();
        personas.addPersona(QStringLiteral("Pirate"), QStringLiteral("Talk like a pirate."));
        personas.setSelectedPersona(personas.personas().last());
        m_provider->setDefaultAnswer(FakeProvider::Answer::sse({FakeProvider::chunkLine(QStringLiteral("Arr."))}));
        chat().attachments().addText({QStringLiteral("line 001\nline 002"), QStringLiteral("Editor"), std::nullopt,
                                      QDateTime::currentDateTime()});
        QTRY_COMPARE(QApplication::focusWidget(), editor());
        type(QStringLiteral("Hello"));
        pressReturn();
        QVERIFY(waitForTheAnswer());
        ChatMessageList::Row *answer = chatView()->messageList()->rows().last();
        PersonaIndicator *tag = answer->header()->personaIndicator();
        ActivePersonaIndicator *bar = chatView()->topBar()->personaChip();
        QTRY_VERIFY(tag->isVisible() && bar && bar->isVisible());
        QTRY_VERIFY(chatView()->messageList()->rows().first()->attachmentStrip());
        QTRY_COMPARE(chatView()->topBar()->height(), ChatTopBar::barHeight);

        {
            PressesReachingTheWindow presses(window());
            QStringList tried;
            for (QWidget *widget : window()->findChildren<QWidget *>()) {
                const QRegion visible = widget->visibleRegion();
                if (!isPressable(widget) || !widget->isVisible() || !widget->isEnabled() || visible.isEmpty()
                    || widget == window()->menuButton())
                    continue;
                presses.current = QString::fromLatin1(widget->metaObject()->className()) + u' '
                                  + widget->accessibleName();
                tried.append(presses.current);
                const QPoint at = visible.begin()->center();
                const QPoint away = QPoint(widget->width(), widget->height()) + QPoint(40, 40);
                QTest::mousePress(widget, Qt::LeftButton, {}, at);
                QTest::mouseMove(widget, away);
                QTest::mouseRelease(widget, Qt::LeftButton, {}, away);
                if (QWidget *popup = QApplication::activePopupWidget())
                    popup->close();
            }
            for (const char *control :
                 {"PersonaIndicator", "ActivePersonaIndicator", "TextPreviewCell", "WindowButton", "MessageIconButton"})
                QVERIFY2(tried.join(u'|').contains(QLatin1String(control)), control);
            QVERIFY2(presses.reached.isEmpty(), qPrintable(presses.reached.join(u'|')));
            // Pressed and dragged off, the chips opened nothing.
            QVERIFY(!tag->isShowingPromptPopover() && !bar->isShowingPromptPopover());

            // A click opens the prompt; a click on the chip while it is open closes it.
            for (QWidget *chip : {static_cast<QWidget *>(tag), static_cast<QWidget *>(bar)}) {
                const auto shows = [&] {
                    return chip == tag ? tag->isShowingPromptPopover() : bar->isShowingPromptPopover();
                };
                QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(8, chip->height() / 2));
                QVERIFY(shows());
                PersonaPromptPopover *popover = chip == tag ? tag->popover() : bar->popover();
                QVERIFY(QTest::qWaitForWindowExposed(popover));
                // What a screen reader reads: the prompt, which has the keyboard, and the edit button.
                QTRY_COMPARE(QApplication::focusWidget(), popover->promptLabel());
                QAccessibleInterface *prompt = QAccessible::queryAccessibleInterface(popover->promptLabel());
                QCOMPARE(prompt->text(QAccessible::Name), QStringLiteral("Talk like a pirate."));
                QVERIFY(prompt->state().focusable);
                QAccessibleInterface *root = QAccessible::queryAccessibleInterface(popover);
                QCOMPARE(root->text(QAccessible::Name), QStringLiteral("Pirate"));
                QVERIFY(namesWithRole(root, QAccessible::Button).contains(QStringLiteral("Edit Persona")));
                QVERIFY(descendants(root).contains(prompt));
                QTest::keyClick(popover->promptLabel(), Qt::Key_Tab);
                QCOMPARE(QApplication::focusWidget(), popover->editButton());
                // The click on the chip goes to the open popup first, which closes and lets it go.
                QCursor::setPos(chip->mapToGlobal(QPoint(8, chip->height() / 2)));
                QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, {},
                                  chip->mapTo(window(), QPoint(8, chip->height() / 2)));
                QTRY_VERIFY(!shows());
                QTest::qWait(50);
                QVERIFY(!shows());
            }
            QVERIFY2(presses.reached.isEmpty(), qPrintable(presses.reached.join(u'|')));
        }

        // The real pointer, pressed and dragged through the X server.
        QVERIFY(QTest::qWaitForWindowActive(window()));
        const QPoint start = window()->pos();
        dragThroughX(tag->mapToGlobal(QPoint(8, tag->height() / 2)), QPoint(60, 40));
        QCOMPARE(window()->pos(), start);
        QVERIFY(!tag->isShowingPromptPopover());
        // A control that shows the pointing hand but takes no click of its own: a failed answer's badge.
        m_provider->enqueue(FakeProvider::Answer::body(401, R"({"error":{"message":"bad key"}})"));
        editor()->setFocus(Qt::MouseFocusReason);
        type(QStringLiteral("Fail"));
        pressReturn();
        QVERIFY(waitForTheAnswer());
        MessageIndicators *indicators = chatView()->messageList()->rows().last()->header()->indicators();
        QTRY_VERIFY(!indicators->badges().isEmpty() && indicators->badges().last()->isVisible());
        MessageBadge *error = indicators->badges().last();
        QCOMPARE(error->label(), QStringLiteral("Error"));
        dragThroughX(error->mapToGlobal(error->rect().center()), QPoint(60, 40));
        QCOMPARE(window()->pos(), start);
        // The background: the title strip beside its buttons.
        QWidget *strip = window()->findChild<QWidget *>(QStringLiteral("titleStrip"));
        dragThroughX(strip->mapToGlobal(QPoint(strip->width() / 2, strip->height() / 2)), QPoint(60, 40));
        QTRY_VERIFY(window()->pos() != start);
        window()->move(start);

        personas.setSelectedPersona(std::nullopt);
        startNewChat();
    }
};

QTEST_MAIN(ChatWindowTest)
#include "tst_ChatWindow.moc"
