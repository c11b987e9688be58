/*
 * Drives a shown ChatView, built on a fixture's view model, app state, providers and personas,
 * through real key, mouse, wheel, drag and accessibility events, and checks what it draws and
 * does. Each slot gets a fresh fixture in init with one provider and three window settings
 * cleared, arranges messages or personas, then builds the window with showView; cleanup destroys
 * the view before the fixture. Scroll checks go through bar() and atBottom, which waits out any
 * scroll animation and allows for the list's bottom padding. Pixel checks grab widgets and compare
 * colours, so they depend on the device pixel ratio handled inside each helper.
 */
#include "app/state/SelectorManager.h"
#include "engine/ChatViewModel.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/SearchMatchScrollInfo.h"
#include "engine/SearchService.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"
#include "support/ChatWindowFixture.h"
#include "support/StalledNameLookup.h"
#include "support/TestMessages.h"
#include "ui/chat/ChatEmptyStateView.h"
#include "ui/chat/ChatInputView.h"
#include "ui/chat/ChatMessageList.h"
#include "ui/chat/ChatTopBar.h"
#include "ui/chat/ChatView.h"
#include "ui/chat/InputTextEditorView.h"
#include "ui/chat/SendButtonView.h"
#include "ui/chat/TransparentScrollView.h"
#include "ui/design/Announcer.h"
#include "ui/design/ReadingOrderFocus.h"
#include "ui/message/ActivePersonaIndicator.h"
#include "ui/message/search/HighlightedText.h"
#include "ui/message/search/SearchBar.h"
#include "ui/message/markdown/CodeTextPane.h"
#include "ui/message/markdown/ResidentLayouts.h"
#include "ui/message/markdown/MarkdownRenderingGuard.h"
#include "ui/message/markdown/MarkdownTextSegment.h"
#include "ui/message/markdown/MarkdownView.h"
#include "ui/message/MessageActionButtons.h"
#include "ui/message/MessageContentView.h"
#include "ui/message/MessageBadge.h"
#include "ui/message/MessageHeaderView.h"
#include "ui/message/MessageIndicators.h"
#include "ui/message/MessageView.h"
#include "ui/design/MessageIconButton.h"
#include "ui/message/PersonaPromptPopover.h"
#include "ui/text/PlainTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

// Registers FakeProvider::Answer with the meta-type system so it can be a QTest data column and be
// read back with QFETCH in the error-answer test.
Q_DECLARE_METATYPE(FakeProvider::Answer)

namespace {

using TestMessages::message;

// Question and answer pairs, each answer long enough to wrap over several lines.
QList<Message> conversation(int pairs)
{
    // Yields 2 × pairs messages in alternating order, so index 2k is question k and 2k+1 is its
    // answer; conversation(3) gives the six rows that the identity and keyboard-deletion tests
    // index into.
    QList<Message> messages;
    for (int i = 0; i < pairs; ++i) {
        messages << message(MessageRole::User, QStringLiteral("Question %1").arg(i));
        // The sentence is 36 characters, so each answer is 216 characters, enough to wrap at the
        // 300-pixel window width used by showView.
        messages << message(MessageRole::Assistant, QStringLiteral("An answer that goes on for a while. ").repeated(6));
    }
    return messages;
}

// Counts the layout requests a widget receives.
class LayoutRequests : public QObject {
public:
    // Never reset by the filter itself; callers zero it before each window of time they watch.
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Only layout requests are counted; every other event type passes by untouched.
        if (event->type() == QEvent::LayoutRequest)
            ++count;
        // Returning false lets the event go on to the watched widget, so counting does not change
        // how it lays out.
        return false;
    }
};

// How many colours an image holds, up to a few.
int coloursIn(const QImage &image)
{
    // Counting stops at three distinct colours, so the result is 0 for an empty image, otherwise 1
    // to 3; callers only need to know whether more than one colour, that is something drawn on a
    // plain background, is present.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < 3; ++y) {
        for (int x = 0; x < image.width() && colours.size() < 3; ++x)
            colours.insert(image.pixel(x, y));
    }
    return int(colours.size());
}

}

class ChatViewTest : public QObject {
    Q_OBJECT
private:
    // Owns the fixture the view is built from; cleanup resets it only after m_view so the view
    // never outlives the objects it was given.
    std::unique_ptr<ChatWindowFixture> m_f;
    // Stays empty until showView, so tests can set messages and personas on the fixture before the
    // window and its rows exist.
    std::unique_ptr<ChatView> m_view;

    // Shorthand for the fixture's view model, the source of truth the tests mutate and the view
    // follows.
    ChatViewModel &vm() { return m_f->chat.viewModel; }
    QScrollBar *bar() { return m_view->scrollView()->verticalScrollBar(); }
    InputTextEditorView *editor() { return m_view->inputView()->editor(); }

    void showView()
    {
        // Builds the view from the fixture's view model, app state, providers and personas;
        // whatever the fixture holds at this point is what the first rows and top bar show.
        m_view = std::make_unique<ChatView>(vm(), m_f->appState, m_f->providers, m_f->chat.personas);
        // A fixed 300 × 480 size keeps wrapping, scroll ranges and pixel grabs the same from run
        // to run.
        m_view->resize(300, 480);
        m_view->show();
        // An active window is needed for keyboard focus, typed keys and grabs to behave as on
        // screen.
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
    }
    // The list has settled at its end.
    bool atBottom()
    {
        // The settled end is bottomPadding above the bar's maximum, not the maximum itself;
        // requiring maximum > 0 means a list too short to scroll never counts as at its end.
        return !m_view->isScrollAnimating() && bar()->maximum() > 0
            && bar()->value() == bar()->maximum() - ChatMessageList::bottomPadding;
    }

private Q_SLOTS:
    // The long answers here parse slowly under the sanitizers on a loaded machine: the guard against
    // pathological text must not turn them to plain text.
    void initTestCase() { MarkdownView::setParseBudgetMs(10000); }

    void init()
    {
        // These three keys live in the shared standard defaults, so a slot that sets them would
        // otherwise change the tint, top margin or input buttons of every later slot.
        for (const QString &key : {SettingsKeys::disableFrostedGlass, SettingsKeys::showTrafficLightButtons,
                                   SettingsKeys::hideInputButtons})
            UserDefaults::standard().remove(key);
        // A new fixture per slot gives each test an empty conversation, no personas and a fresh
        // search service.
        m_f = std::make_unique<ChatWindowFixture>();
        // One provider is added so sending from the editor has somewhere to go.
        m_f->addProvider();
    }
    void cleanup()
    {
        // The view goes first because it was built on objects the fixture owns.
        m_view.reset();
        m_f.reset();
    }

    // The switch between the empty state and the list happens synchronously on append and on
    // clear, so no waiting is needed between steps.
    void emptyConversationShowsTheEmptyState()
    {
        showView();
        QVERIFY(m_view->emptyState()->isVisible());
        QVERIFY(!m_view->messageList()->isVisible());
        vm().appendMessage(message(MessageRole::User, QStringLiteral("hi")));
        QVERIFY(!m_view->emptyState()->isVisible());
        QVERIFY(m_view->messageList()->isVisible());
        vm().clearChat();
        QVERIFY(m_view->emptyState()->isVisible());
    }

    void rowsAreKeptPerMessageIdentity()
    {
        // Messages are set before the view exists, so the rows are built once, at show time.
        vm().setMessages(conversation(3));
        showView();
        const QList<ChatMessageList::Row *> rows = m_view->messageList()->rows();
        // Six rows for three pairs, one per message and in message order, each tied to its
        // message's id.
        QCOMPARE(rows.size(), 6);
        for (qsizetype i = 0; i < rows.size(); ++i)
            QCOMPARE(rows.at(i)->messageId(), vm().messages().at(i).id);

        // A streamed change updates its row in place.
        vm().updateMessage(5, [](Message &m) { m.content += QStringLiteral("more"); });
        // Same widget pointers after a content update: the row was updated, not rebuilt.
        QCOMPARE(m_view->messageList()->rows(), rows);
        QVERIFY(rows.at(5)->message().content.endsWith(QStringLiteral("more")));

        // Removing a pair drops only its rows; the others stay the same widgets, in order.
        const QUuid firstId = rows.at(0)->messageId();
        // Index 2 is the first message of the second pair, so messages 2 and 3 go and rows 0, 1, 4
        // and 5 survive as the same widgets.
        vm().deleteMessagePair(2);
        const QList<ChatMessageList::Row *> after = m_view->messageList()->rows();
        QCOMPARE(after, (QList<ChatMessageList::Row *>{rows.at(0), rows.at(1), rows.at(4), rows.at(5)}));
        QCOMPARE(after.at(0)->messageId(), firstId);

        // Replacing a message's content wholesale reaches its row too.
        QList<Message> messages = vm().messages();
        messages[0].content = QStringLiteral("edited");
        // Setting a whole list whose ids match the current rows updates those rows' content
        // without replacing them.
        vm().setMessages(messages);
        QCOMPARE(after.at(0)->message().content, QStringLiteral("edited"));
    }

    void newMessagesScrollToTheEndButStreamedTextDoesNot()
    {
        vm().setMessages(conversation(6));
        showView();
        // The first show scrolls to the end, possibly animated, hence the retry.
        QTRY_VERIFY(atBottom());
        // Jumping to the top first means every later return to the end must come from the view
        // itself.
        bar()->setValue(0);

        vm().appendMessage(message(MessageRole::User, QStringLiteral("next")));
        QTRY_VERIFY(atBottom());

        // An empty assistant message is still a new message and scrolls to the end like the
        // user's.
        vm().appendMessage(message(MessageRole::Assistant, QString()));
        QTRY_VERIFY(atBottom());
        // The settled position before streaming starts, against which the rest is measured.
        const int settled = bar()->value();
        for (int i = 0; i < 10; ++i) {
            // Ten updates to the last message, each adding a paragraph, with events processed in
            // between as a stream would deliver them.
            vm().updateMessage(vm().messages().size() - 1,
                               [](Message &m) { m.content += QStringLiteral("streamed text\n\n"); });
            QCoreApplication::processEvents();
        }
        // The range grows by more than 100 pixels while the value is unchanged, so content growth
        // alone does not follow the end.
        QTRY_VERIFY(bar()->maximum() > settled + 100);
        QCOMPARE(bar()->value(), settled);
    }

    void deletingAnEarlierPairDoesNotScroll()
    {
        vm().setMessages(conversation(6));
        showView();
        vm().appendMessage(message(MessageRole::User, QStringLiteral("last")));
        QTRY_VERIFY(atBottom());
        // From the top, deleting the first pair must leave the position alone.
        bar()->setValue(0);
        vm().deleteMessagePair(0);
        // A fixed wait, since nothing happens to wait for; any scroll caused by the deletion would
        // have started within it.
        QTest::qWait(400);
        QCOMPARE(bar()->value(), 0);

        // Deleting the last pair changes the last identity: to the end again.
        vm().deleteMessagePair(vm().messages().size() - 1);
        QTRY_VERIFY(atBottom());
    }

    void topBarShowsFindOrThePersona()
    {
        showView();
        // A persona added with true is the one the chip reports below.
        m_f->addPersona(QStringLiteral("Pirate"), true);
        // A persona alone does not show the bar while the conversation is empty.
        QVERIFY(!m_view->topBar()->isPresented());
        vm().appendMessage(message(MessageRole::User, QStringLiteral("hi")));
        // Presented at once on the first message; the bar's height reaches barHeight later, hence
        // the retry.
        QVERIFY(m_view->topBar()->isPresented());
        ActivePersonaIndicator *chip = m_view->topBar()->personaChip();
        QCOMPARE(chip->persona().name, QStringLiteral("Pirate"));
        QTRY_COMPARE(m_view->topBar()->height(), ChatTopBar::barHeight);
        QVERIFY(chip->isVisible());
        QCOMPARE(chip->displayedName(), QStringLiteral("Pirate"));
        // The chip spans the bar inside its 8 point insets.
        QCOMPARE(chip->width(), m_view->topBar()->width() - 16);

        // Opening find takes over the top bar, so the persona chip hides while search is visible.
        m_f->appState.searchService()->showSearch(vm().messages());
        QVERIFY(m_f->appState.searchService()->isSearchVisible());
        QVERIFY(!m_view->topBar()->personaChip()->isVisible());
        // Find stays open over an emptied conversation.
        vm().clearChat();
        QVERIFY(m_view->topBar()->isPresented());
        m_f->appState.hideSearch();
        // isPresented drops at once; the widget itself hides only after its hide animation, hence
        // the retry.
        QVERIFY(!m_view->topBar()->isPresented());
        QTRY_VERIFY(!m_view->topBar()->isVisible());
    }

    void personaChipFollowsTheSelection()
    {
        // Pirate is added as the selected persona, Poet as a second one that is not selected.
        const Persona pirate = m_f->addPersona(QStringLiteral("Pirate"), true);
        const Persona poet = m_f->addPersona(QStringLiteral("Poet"), false);
        vm().appendMessage(message(MessageRole::User, QStringLiteral("hi")));
        showView();
        ActivePersonaIndicator *chip = m_view->topBar()->personaChip();
        QCOMPARE(chip->persona().id, pirate.id);
        // Another selection updates the same chip in place.
        m_f->chat.personas.setSelectedPersona(poet);
        QCOMPARE(m_view->topBar()->personaChip(), chip);
        QCOMPARE(chip->persona().name, QStringLiteral("Poet"));

        // A click on the chip opens the prompt; a click on its × clears and saves the selection.
        QTRY_VERIFY(chip->isVisible() && chip->width() > 100);
        // The click point is a third of the way across and halfway down the chip, a point within
        // its body.
        QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(chip->width() / 3, chip->height() / 2));
        QVERIFY(chip->isShowingPromptPopover());
        chip->popover()->close();
        QTRY_VERIFY(!chip->isShowingPromptPopover());
        // Saving first means the checks after the clear button show a stored selection being
        // removed, not one that never existed.
        m_f->chat.personas.saveSelectedPersona();
        QTest::mouseClick(chip->clearButton(), Qt::LeftButton);
        QVERIFY(!chip->isShowingPromptPopover());
        QVERIFY(!m_f->chat.personas.selectedPersona());
        // The clear button removes the stored selection from the defaults as well as the in-memory
        // one.
        QVERIFY(!m_f->chat.defaults.string(SettingsKeys::selectedPersona).has_value());
        QVERIFY(!m_view->topBar()->isPresented());
        QTRY_VERIFY(!m_view->topBar()->isVisible());
    }

    // Tab and Shift+Tab leave the message input as in every other editor: what was typed stays as typed,
    // and the keyboard reaches the image and send buttons, the persona bar and each message's actions.
    void tabMovesTheKeyboardThroughTheWindow()
    {
        m_f->addPersona(QStringLiteral("Reviewer"), true);
        vm().setMessages({message(MessageRole::User, QStringLiteral("Question")),
                          message(MessageRole::Assistant, QStringLiteral("Answer"))});
        showView();
        // The editor takes the keyboard when the window shows.
        QTRY_COMPARE(QApplication::focusWidget(), editor());
        QWindow *window = m_view->windowHandle();
        // Keys go to the window so they reach whatever has focus, as real typing would.
        for (const char c : {'H', 'i'})
            QTest::keyClick(window, c);
        // Tab moves focus instead of being typed: the text stays "Hi" and the image button gets
        // the keyboard.
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(editor()->text(), QStringLiteral("Hi"));
        QCOMPARE(QApplication::focusWidget(), m_view->inputView()->imageButton());
        QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), editor());
        QCOMPARE(editor()->text(), QStringLiteral("Hi"));

        // Round the window once, from the input back to it.
        QList<QWidget *> stops;
        // Forty presses bound the loop in case focus never comes back to the editor; the check
        // right after fails in that case.
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            if (QApplication::focusWidget() == editor())
                break;
            stops.append(QApplication::focusWidget());
        }
        QCOMPARE(QApplication::focusWidget(), editor());
        // In reading order: the input's buttons, then from the top, the persona bar and each message's
        // actions.
        QCOMPARE(stops.value(0), m_view->inputView()->imageButton());
        QCOMPARE(stops.value(1), m_view->inputView()->sendButton());
        ActivePersonaIndicator *chip = m_view->topBar()->personaChip();
        QCOMPARE(stops.value(2), chip);
        QCOMPARE(stops.value(3), chip->clearButton());
        // The first row is the question and the last the answer, so question buttons come before
        // answer buttons in reading order.
        MessageActionButtons *question = m_view->messageList()->rows().first()->header()->actionButtons();
        MessageActionButtons *actions = m_view->messageList()->rows().last()->header()->actionButtons();
        QList<QWidget *> expected;
        for (MessageIconButton *button : question->buttons() + actions->buttons())
            expected.append(button);
        QList<QWidget *> reached;
        // Only the action buttons are kept, in the order reached, so other stops between them do
        // not affect the comparison.
        for (QWidget *stop : std::as_const(stops)) {
            if (expected.contains(stop))
                reached.append(stop);
        }
        QCOMPARE(reached, expected);
        QCOMPARE(editor()->text(), QStringLiteral("Hi"));

        // A message's action shows in full while it has the keyboard, and Space runs it.
        QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
        QWidget *last = QApplication::focusWidget();
        QCOMPARE(last, stops.constLast());
        QCOMPARE(last, actions->copyButton());
        // Space on the focused copy button runs it and copies the answer's text.
        QTest::keyClick(window, Qt::Key_Space);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Answer"));
        // The persona bar opens its prompt from the keyboard.
        chip->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(chip->isShowingPromptPopover());
    }

    // Deleting a pair from the keyboard: the first Space marks it, the second deletes it, and the keyboard
    // goes to the row that took its place, else the one before, else the message input.
    void aPairDeletedByKeyboardHandsTheKeyboardOn()
    {
        vm().setMessages(conversation(3));
        showView();
        QWindow *window = m_view->windowHandle();
        // Looks the row up afresh on each call, since rows change as pairs are deleted.
        const auto deleteOf = [this](int row) {
            return m_view->messageList()->rows().at(row)->header()->actionButtons()->deleteButton();
        };
        // Row 2 is the question of the middle pair of three.
        deleteOf(2)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_VERIFY(vm().isInDeletionConfirmationMode());
        // The first Space only marks the pair; the keyboard stays on the same delete button.
        QCOMPARE(QApplication::focusWidget(), deleteOf(2));
        // The mark, which only turns the pair red, is told to screen readers.
        QVERIFY(Announcer::of(m_view.get()));
        QVERIFY(Announcer::of(m_view.get())->text().startsWith(QStringLiteral("Marked for deletion")));
        // The id at index 4, the question of the last pair, is the one that will move into row 2
        // once the middle pair is gone.
        const QUuid next = vm().messages().at(4).id;
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_COMPARE(vm().messages().size(), 4);
        QCOMPARE(m_view->messageList()->rows().at(2)->messageId(), next);
        // After the deletion the keyboard is on the delete button of the row that took the deleted
        // row's place.
        QCOMPARE(QApplication::focusWidget(), deleteOf(2));

        // The last pair: the row before takes the keyboard.
        deleteOf(3)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_VERIFY(vm().isInDeletionConfirmationMode());
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_COMPARE(vm().messages().size(), 2);
        // The keyboard moves to the first reading-order stop of row 1, the row before the deleted
        // pair.
        QCOMPARE(QApplication::focusWidget(), ReadingOrderFocus::firstStop(m_view->messageList()->rows().at(1)));

        // None left: the input.
        deleteOf(0)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_VERIFY(vm().isInDeletionConfirmationMode());
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_VERIFY(vm().messages().isEmpty());
        // The handoff to the editor may come after the deletion is seen, hence the retry.
        QTRY_COMPARE(QApplication::focusWidget(), editor());
    }

    void escapeLeavesTheDeletionConfirmation()
    {
        vm().setMessages(conversation(2));
        showView();
        QKeyEvent outside(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Outside confirmation mode Escape is not accepted by the view, so it can still reach
        // other handlers.
        QApplication::sendEvent(m_view.get(), &outside);
        QVERIFY(!outside.isAccepted());

        // requestDeletion by message id enters the same confirmation mode the first Space does.
        vm().requestDeletion(vm().messages().at(0).id);
        QVERIFY(vm().isInDeletionConfirmationMode());
        // Escape typed in the editor still leaves the mode, clears the pending pair and deletes
        // nothing: all four messages remain.
        QTest::keyClick(editor(), Qt::Key_Escape);
        QTRY_VERIFY(!vm().isInDeletionConfirmationMode());
        QVERIFY(vm().messagePairPendingDeletion().isEmpty());
        QCOMPARE(vm().messages().size(), 4);
    }

    void ctrlEClearsThePersona_data()
    {
        QTest::addColumn<bool>("persona");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("handled");
        // Only plain Ctrl+E with a persona selected is handled; without a persona, or with Shift
        // or Alt added, the key passes on.
        QTest::newRow("Ctrl+E") << true << int(Qt::ControlModifier) << true;
        QTest::newRow("no persona") << false << int(Qt::ControlModifier) << false;
        QTest::newRow("Ctrl+Shift+E") << true << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
        QTest::newRow("Ctrl+Alt+E") << true << int(Qt::ControlModifier | Qt::AltModifier) << false;
    }
    void ctrlEClearsThePersona()
    {
        QFETCH(bool, persona);
        QFETCH(int, modifiers);
        QFETCH(bool, handled);
        if (persona)
            m_f->addPersona(QStringLiteral("Pirate"), true);
        showView();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_E, Qt::KeyboardModifiers(modifiers));
        // Sent straight to the view, so acceptance shows whether the view itself handled the key.
        QApplication::sendEvent(m_view.get(), &key);
        QCOMPARE(key.isAccepted(), handled);
        // The selection survives exactly when there was one and the key was not handled; with no
        // persona both values are false.
        QCOMPARE(m_f->chat.personas.selectedPersona().has_value(), persona && !handled);
        // The stored selection in the defaults follows the in-memory one.
        QCOMPARE(m_f->chat.defaults.string(SettingsKeys::selectedPersona).has_value(), persona && !handled);
    }

    void tintFollowsTheFrostedGlassSetting()
    {
        showView();
        // The default tint is 30 percent opaque; the tolerance absorbs the rounding of alpha to 8
        // bits.
        QVERIFY(qAbs(m_view->tintColor().alphaF() - 0.3f) < 0.01f);
        // The setting is written first, then the notification tells the view to pick it up.
        UserDefaults::standard().setBool(SettingsKeys::disableFrostedGlass, true);
        NotificationCenter::defaultCenter().post(NotificationName::opacitySettingsChanged);
        QCOMPARE(m_view->tintColor().alpha(), 255);
        // With frosted glass disabled the tint becomes opaque white.
        QCOMPARE(m_view->tintColor().rgb(), QColor(Qt::white).rgb());
    }

    void hiddenWindowButtonsDropTheTopPadding()
    {
        showView();
        // A 4-pixel top margin by default.
        QCOMPARE(m_view->layout()->contentsMargins().top(), 4);
        // Setting this key to true and posting the window notification drops the top margin to 0.
        UserDefaults::standard().setBool(SettingsKeys::showTrafficLightButtons, true);
        NotificationCenter::defaultCenter().post(NotificationName::windowSettingsChanged);
        QCOMPARE(m_view->layout()->contentsMargins().top(), 0);
    }

    void dropsGoToTheHandler()
    {
        showView();
        QMimeData data;
        data.setText(QStringLiteral("not an image"));
        const QPoint centre = m_view->rect().center();
        // Without a drop handler the view refuses a drag on entry.
        QDragEnterEvent refused(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_view.get(), &refused);
        QVERIFY(!refused.isAccepted());

        QStringList dropped;
        // The handler records what it is given and returns false, so the drop that follows is not
        // accepted.
        m_view->setDropHandler([&](const QMimeData &mime) {
            dropped << mime.text();
            return false;
        });
        QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_view.get(), &enter);
        // With a handler set, entering is accepted and the view marks itself as the drop target.
        QVERIFY(enter.isAccepted());
        QVERIFY(m_view->isWindowDropTargeted());
        QDropEvent drop(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_view.get(), &drop);
        QVERIFY(!drop.isAccepted());
        // The drop clears the target mark whether or not the handler took the data.
        QVERIFY(!m_view->isWindowDropTargeted());
        QCOMPARE(dropped, QStringList{QStringLiteral("not an image")});
    }

    // The find bar's buttons keep their size with or without a persona, and take clicks; the step buttons
    // draw their chevrons as large as the other symbols of the bar.
    void theFindBarKeepsItsButtons_data()
    {
        // Run once without and once with a persona, since a persona changes what else shares the
        // top bar.
        QTest::addColumn<bool>("persona");
        QTest::newRow("no persona") << false;
        QTest::newRow("persona") << true;
    }
    void theFindBarKeepsItsButtons()
    {
        QFETCH(bool, persona);
        if (persona)
            m_f->addPersona(QStringLiteral("Pirate"), true);
        vm().setMessages(conversation(2));
        showView();
        SearchService *search = m_f->appState.searchService();
        // Opening search creates the SearchBar inside the view, which findChild then locates.
        search->showSearch(vm().messages());
        SearchBar *find = m_view->findChild<SearchBar *>();
        QVERIFY(find);
        QTRY_COMPARE(m_view->topBar()->height(), ChatTopBar::barHeight);
        QTRY_VERIFY(find->field()->hasFocus());
        // Typing a query that matches the answers enables the step buttons, which the loop below
        // then measures.
        QTest::keyClicks(find->field(), QStringLiteral("answer"));
        QTRY_VERIFY(find->nextButton()->isEnabled());
        for (MessageIconButton *button :
             {find->clearButton(), find->previousButton(), find->nextButton(), find->closeButton()}) {
            // Every find button is a side × side square.
            QCOMPARE(button->size(), QSize(MessageIconButton::side, MessageIconButton::side));
            // A visible region equal to the whole rect means no sibling or edge clips any part of
            // the button.
            QCOMPARE(button->visibleRegion().boundingRect(), button->rect());
        }
        const int before = search->currentMatchIndex();
        // Next moves the current match one forward and previous moves it back to where it was.
        QTest::mouseClick(find->nextButton(), Qt::LeftButton);
        QCOMPARE(search->currentMatchIndex(), before + 1);
        QTest::mouseClick(find->previousButton(), Qt::LeftButton);
        QCOMPARE(search->currentMatchIndex(), before);

        // The drawn symbols: where each button's pixels differ from the bar behind them.
        const auto ink = [find](QWidget *button) {
            // Grabs the whole bar so the button's pixels can be compared with the bar around them.
            const QImage bar = find->grab().toImage();
            const qreal ratio = bar.devicePixelRatio();
            // The button's logical rect is scaled by the device pixel ratio to address the grabbed
            // image; at ratio 2 a 20 × 20 button covers 40 × 40 image pixels.
            const QRect area(QPointF(QPointF(button->mapTo(find, QPoint())) * ratio).toPoint(),
                             QSizeF(QSizeF(button->size()) * ratio).toSize());
            // The top-left pixel of the button's area stands for the background behind the symbol.
            const QColor behind = bar.pixelColor(area.topLeft() + QPoint(0, 0));
            QRect box;
            int strong = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor c = bar.pixelColor(x, y);
                    // Colour distance is the sum of the three channel differences, from 0 to 765.
                    const int distance = qAbs(c.red() - behind.red()) + qAbs(c.green() - behind.green())
                                         + qAbs(c.blue() - behind.blue());
                    // Pixels more than 90 away from the background make up the symbol's bounding
                    // box; more than 180 counts as strong ink.
                    if (distance > 90)
                        box |= QRect(x, y, 1, 1);
                    if (distance > 180)
                        ++strong;
                }
            }
            // Box and strong count are turned back into logical units, the count divided by the
            // squared ratio: at ratio 2, 400 strong image pixels give 100.
            return std::pair(QRectF(box.topLeft() / ratio, box.size() / ratio), strong / (ratio * ratio));
        };
        const auto [close, closeStrong] = ink(find->closeButton());
        for (MessageIconButton *step : {find->previousButton(), find->nextButton()}) {
            const auto [chevron, strong] = ink(step);
            // The chevrons must reach 90 percent of the close symbol's width and 45 percent of its
            // height.
            QVERIFY2(chevron.width() >= 0.9 * close.width() && chevron.height() >= 0.45 * close.height(),
                     qPrintable(QStringLiteral("%1x%2 against %3x%4").arg(chevron.width()).arg(chevron.height())
                                    .arg(close.width()).arg(close.height())));
            // They must also carry at least 60 percent of the close symbol's strong ink, so they
            // are not drawn faint.
            QVERIFY2(strong >= 0.6 * closeStrong,
                     qPrintable(QStringLiteral("%1 against %2").arg(strong).arg(closeStrong)));
        }
    }

    // Typing a query and stepping through the matches of long raw answers, one way and the other: the whole
    // current match is in view each time, as drawn.
    void theCurrentMatchIsWhollyInView()
    {
        // Builds 90 wrapping lines, with " zebra" on the lines where (i + seed) mod 13 is 4.
        const auto longAnswer = [](int seed) {
            QString text;
            for (int i = 0; i < 90; ++i) {
                text += QStringLiteral("Line %1 of a long answer that wraps over more than one line of this view.")
                            .arg(i);
                if ((i + seed) % 13 == 4)
                    text += QStringLiteral(" zebra");
                text += u'\n';
            }
            return text;
        };
        vm().setMessages({message(MessageRole::User, QStringLiteral("First")),
                          message(MessageRole::Assistant, longAnswer(0)),
                          message(MessageRole::User, QStringLiteral("A zebra?")),
                          message(MessageRole::Assistant, longAnswer(5))});
        showView();
        QTRY_VERIFY(atBottom());
        SearchService *search = m_f->appState.searchService();
        // Counts each scroll-to-match notification so every step below can wait for exactly one.
        int scrolls = 0;
        QObject observer;
        // The local observer object is what the registration is made under.
        NotificationCenter::defaultCenter().addObserver(&observer, NotificationName::scrollToSearchMatch,
                                                        [&scrolls](const Notification &) { ++scrolls; });
        // Where the current match is drawn (black on yellow) in the visible part of the list.
        QWidget *viewport = m_view->scrollView()->viewport();
        const auto currentMark = [viewport] {
            const QImage image = viewport->grab().toImage();
            // The current match is found as pixels exactly equal to the current-mark background;
            // other matches use a different colour.
            const QRgb yellow = PlainTextView::currentMarkBackground(false).rgb();
            QRect box;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    if (image.pixel(x, y) == yellow)
                        box |= QRect(x, y, 1, 1);
                }
            }
            // The bounding box of those pixels in image coordinates, invalid when none are on
            // screen.
            return box;
        };
        const auto wholly = [&] {
            const QRect mark = currentMark();
            // The last image row, in device pixels, matching the grabbed image's coordinates.
            const int bottom = int(viewport->height() * viewport->devicePixelRatioF()) - 1;
            // The mark must touch neither the top nor the bottom row, so it is not cut at an edge,
            // and be at least 8 image pixels tall, a drawn match rather than a sliver.
            return mark.isValid() && mark.top() > 0 && mark.bottom() < bottom && mark.height() >= 8;
        };

        search->showSearch(vm().messages());
        SearchBar *find = m_view->findChild<SearchBar *>();
        QTRY_VERIFY(find && find->field()->hasFocus());
        QTest::keyClicks(find->field(), QStringLiteral("zebra"));
        QTRY_VERIFY(search->totalMatchCount() > 10);
        // Typing the query also scrolls to the first match.
        QTRY_VERIFY(scrolls > 0);
        QTRY_VERIFY(wholly());

        const int total = search->totalMatchCount();
        // Steps forward once per match, then three times back with Shift+Return.
        for (int step = 0; step < total + 3; ++step) {
            const int before = scrolls;
            if (step < total)
                QTest::keyClick(find->field(), Qt::Key_Return);
            else
                QTest::keyClick(find->field(), Qt::Key_Return, Qt::ShiftModifier);
            // Each step posts exactly one scroll notification before the mark is checked.
            QTRY_COMPARE(scrolls, before + 1);
            QVERIFY2(wholly(),
                     qPrintable(QStringLiteral("step %1, match %2").arg(step).arg(search->currentMatchIndex())));
        }
    }

    void searchMatchBringsTheMessageIntoView()
    {
        vm().setMessages(conversation(8));
        showView();
        QTRY_VERIFY(atBottom());
        const QUuid first = vm().messages().at(0).id;
        SearchMatchScrollInfo info;
        info.messageId = first;
        info.useFallbackPositioning = true;
        // Fallback positioning to the first message's id; the scroll happens synchronously,
        // reaching the very top.
        NotificationCenter::defaultCenter().post(NotificationName::scrollToSearchMatch, QVariant::fromValue(info));
        QCOMPARE(bar()->value(), 0);
    }

    // An answer scrolled far away lets its segments go: find still finds its text, and scrolled back to, it
    // draws its code again, which selects and copies as before.
    void anAnswerScrolledFarAwayIsFoundAndCopiedAgain()
    {
        // Shrinks the shared layout cache to 8 for this test and puts the old capacity back on
        // leaving the scope, even on an early failed check.
        struct FewLayouts {
            int previous = ResidentLayouts::shared().capacity();
            FewLayouts() { ResidentLayouts::shared().setCapacity(8); }
            ~FewLayouts() { ResidentLayouts::shared().setCapacity(previous); }
        } fewLayouts;
        auto answer = [](const QString &marker) {
            QString text;
            for (int i = 0; i < 20; ++i)
                text += QStringLiteral("Step %1 explained.\n\n```python\nvalue_%1 = %1  # %2\n```\n\n").arg(i).arg(marker);
            return text;
        };
        QList<Message> messages;
        // Only the first answer carries "zebra", so the search below has one message to find.
        for (const QString &marker : {QStringLiteral("zebra"), QStringLiteral("plain"), QStringLiteral("plain")})
            messages << message(MessageRole::User, QStringLiteral("Question")) << message(MessageRole::Assistant, answer(marker));
        vm().setMessages(messages);
        showView();
        QTRY_VERIFY(atBottom());
        const QList<ChatMessageList::Row *> rows = m_view->messageList()->rows();
        MessageContentView *content = rows.at(1)->content();
        MarkdownView *markdown = content->markdownView();
        QVERIFY(markdown);
        // Parsing the long answers may be slow under the sanitizers, hence the long timeouts.
        QTRY_VERIFY_WITH_TIMEOUT(markdown->isUpToDate(), 30000);
        // At the end of the list the first answer is far out of view, so fewer than 10 of its 40
        // segments are kept built.
        QTRY_VERIFY_WITH_TIMEOUT(markdown->builtSegmentCount() < 10, 30000); // of 40

        m_f->appState.searchService()->showSearch(vm().messages());
        auto *field = m_view->findChild<SearchBar *>()->field();
        QTRY_VERIFY(field->isVisible());
        QTest::keyClicks(field, QStringLiteral("zebra"));
        QTRY_COMPARE(m_f->appState.searchService()->searchMatches().size(), 1);
        // Find still reports the dropped answer's text: one message, message 1, with 20 ranges,
        // one per code line.
        QCOMPARE(m_f->appState.searchService()->searchMatches().first().messageId, messages.at(1).id);
        QCOMPARE(m_f->appState.searchService()->searchMatches().first().ranges.size(), 20);
        // While search is open the matched message shows as plain text.
        QTRY_COMPARE(content->presentation(), MessageContentView::Presentation::Plain);

        m_f->appState.hideSearch();
        // Closing search returns it to Markdown.
        QTRY_COMPARE(content->presentation(), MessageContentView::Presentation::Markdown);
        bar()->setValue(0);
        CodeTextPane *pane = nullptr;
        // Scrolled to the top, waits for the rebuilt pane holding the first code line.
        QTRY_VERIFY((pane = [&]() -> CodeTextPane * {
            for (CodeTextPane *each : markdown->findChildren<CodeTextPane *>()) {
                if (each->isVisible() && each->text() == QStringLiteral("value_0 = 0  # zebra"))
                    return each;
            }
            return nullptr;
        }()));
        // Clicking the first character, extending with Shift+End and copying takes exactly that
        // line.
        QTest::mouseClick(pane, Qt::LeftButton, {}, pane->characterRect(0).center());
        QTest::keyClick(pane, Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClick(pane, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("value_0 = 0  # zebra"));
        // The shown text is the 20 paragraphs and 20 code lines joined by newlines, 40 parts with
        // no fences.
        QCOMPARE(markdown->shownText(), [&] {
            QStringList parts;
            for (int i = 0; i < 20; ++i)
                parts << QStringLiteral("Step %1 explained.").arg(i) << QStringLiteral("value_%1 = %1  # zebra").arg(i);
            return parts.join(u'\n');
        }());
    }

    // Streaming into the last answer and sending a message lay out only what changed: the answers above
    // keep their text laid out as it is, however often the list measures them.
    void rowsThatDidNotChangeAreNotLaidOutAgain()
    {
        QString answer;
        for (int i = 0; i < 10; ++i) {
            // Ten parts, each a heading, a paragraph with bold text and a two-item list, so each
            // answer has several text segments.
            answer += QStringLiteral("## Part %1\n\nA paragraph with **strong** words that runs on long enough to wrap "
                                     "over a few lines.\n\n- an item\n- another item\n\n").arg(i);
        }
        QList<Message> messages;
        for (int i = 0; i < 4; ++i)
            messages << message(MessageRole::User, QStringLiteral("Question %1").arg(i)) << message(MessageRole::Assistant, answer);
        vm().setMessages(messages);
        showView();
        QList<QTextDocument *> documents;
        // Every row, questions included, has a Markdown view whose text segments are gathered
        // here.
        for (ChatMessageList::Row *row : m_view->messageList()->rows()) {
            MarkdownView *markdown = row->content()->markdownView();
            QVERIFY(markdown);
            QTRY_VERIFY_WITH_TIMEOUT(markdown->isUpToDate(), 30000);
            for (QWidget *segment : markdown->segmentWidgets()) {
                if (auto *text = qobject_cast<MarkdownTextSegment *>(segment))
                    documents.append(text->document());
            }
        }
        // Lets the first layout passes settle before watching.
        QTest::qWait(200);
        QVERIFY(documents.size() > 8);
        QList<std::shared_ptr<QSignalSpy>> relayouts;
        for (QTextDocument *document : documents) {
            // A document laid out again emits documentSizeChanged, so one spy per document records
            // any relayout.
            relayouts.append(std::make_shared<QSignalSpy>(document->documentLayout(),
                                                          &QAbstractTextDocumentLayout::documentSizeChanged));
        }

        vm().appendMessage(message(MessageRole::User, QStringLiteral("One more")));
        vm().appendMessage(message(MessageRole::Assistant, QString()));
        for (int i = 0; i < 20; ++i) {
            vm().updateMessage(vm().messages().size() - 1,
                               [i](Message &m) { m.content += QStringLiteral("Streamed sentence %1, and on. ").arg(i).repeated(i % 3 + 1); });
            QTest::qWait(20);
        }
        MarkdownView *streamed = m_view->messageList()->rows().constLast()->content()->markdownView();
        QTRY_VERIFY_WITH_TIMEOUT(streamed->isUpToDate(), 30000);
        QTest::qWait(200);
        // None of the earlier documents changed size while the new rows arrived and streamed.
        for (qsizetype i = 0; i < documents.size(); ++i)
            QCOMPARE(relayouts[i]->size(), 0);
    }

    // A long answer shown as plain text (here: one whose Markdown parse ran out of time) is laid out to
    // its end while the list measures it, its last line is drawn, and then nothing more happens.
    void aLongPlainAnswerIsDrawnToItsEndAndThenRests()
    {
        QString answer;
        for (int line = 1; line <= 4000; ++line)
            answer += QStringLiteral("Line %1 of a long plain answer").arg(line).leftJustified(61, u'.') + u'\n';
        answer += QStringLiteral("The very last line.");
        // 4000 lines of 62 ASCII characters plus the 19-character last line make 248,019 bytes,
        // above the 245,760 of 240 KiB.
        QVERIFY(answer.toUtf8().size() > 240 * 1024);
        // Recording a parse timeout for this exact text makes the view show it as plain text.
        MarkdownRenderingGuard::recordParseTimeout(answer);
        vm().setMessages({message(MessageRole::User, QStringLiteral("Show me")),
                          message(MessageRole::Assistant, answer)});
        showView();
        MessageContentView *content = m_view->messageList()->rows().at(1)->content();
        QCOMPARE(content->presentation(), MessageContentView::Presentation::Plain);
        HighlightedText *text = content->plainText();
        // Laid out for its current width, and then sized to the height that width needs.
        QTRY_VERIFY_WITH_TIMEOUT(text->isLaidOut(text->width()), 30000);
        QTRY_COMPARE(text->height(), text->heightForWidth(text->width()));
        // Scrolled to the end (again, while the list still catches up with the row), the end of the text is
        // on screen and drawn.
        QWidget *viewport = m_view->scrollView()->viewport();
        QTRY_VERIFY([&] {
            // Sets the bar to the end on every try, since the range grows while the list catches
            // up with the row's height.
            bar()->setValue(bar()->maximum());
            return text->mapTo(viewport, QPoint(0, text->height())).y() <= viewport->height();
        }());
        // The point just inside the bottom right corner maps to the last character or beyond, so
        // the text is laid out to its end.
        QVERIFY(text->positionAt(QPointF(text->width() - 1, text->height() - 2)) >= answer.size() - 1);
        const int lineHeight = QFontMetrics(HighlightedText::textFont()).height();
        // The strip of the last line must hold more than one colour, so the last line is actually
        // drawn.
        QVERIFY(coloursIn(text->grab(QRect(0, text->height() - lineHeight, text->width(), lineHeight)).toImage()) > 1);

        // Soon at rest: no more layout passes, the height stays.
        LayoutRequests requests;
        m_view->messageList()->installEventFilter(&requests);
        content->installEventFilter(&requests);
        const int height = text->height();
        // Up to ten half-second windows, stopping at the first with no layout requests on the list
        // or the row's content.
        for (int wait = 0; wait < 10; ++wait) {
            requests.count = 0;
            QTest::qWait(500);
            if (requests.count == 0)
                break;
        }
        QCOMPARE(requests.count, 0);
        QCOMPARE(text->height(), height);
        QVERIFY(text->isLaidOut(text->width()));
    }

    void conversationWithTheFakeProvider()
    {
        showView();
        // Three chunks 150 ms apart, then a 3-second pause before a final "!" chunk and the end,
        // leaving time to press Stop.
        m_f->chat.provider.enqueue(ChatFixture::slowStream({QStringLiteral("Hel"), QStringLiteral("lo "),
                                                            QStringLiteral("there")}, 150)
                                       .delay(3000)
                                       .write(FakeProvider::chunkLine(QStringLiteral("!")) + "\n")
                                       .end());
        editor()->setFocused(true);
        QTest::keyClicks(editor(), QStringLiteral("hello"));
        QTest::keyClick(editor(), Qt::Key_Return);
        // The question shows at once, with the answer's row under it.
        QCOMPARE(m_view->messageList()->rows().size(), 2);
        QCOMPARE(m_view->messageList()->rows().at(0)->message().content, QStringLiteral("hello"));
        QCOMPARE(editor()->text(), QString());
        // While the answer is running the send button shows the stop symbol.
        QCOMPARE(m_view->inputView()->sendButton()->symbolName(), QStringLiteral("stop.circle.fill"));
        ChatMessageList::Row *answer = m_view->messageList()->rows().at(1);
        QTRY_COMPARE(answer->message().content, QStringLiteral("Hello there"));
        // The answer's row is the same widget throughout streaming.
        QCOMPARE(m_view->messageList()->rows().at(1), answer);

        // Clicking during the pause stops the answer; it is marked truncated and the button
        // returns to the send symbol.
        QTest::mouseClick(m_view->inputView()->sendButton(), Qt::LeftButton);
        QTRY_VERIFY(!vm().isProcessing());
        QCOMPARE(m_view->inputView()->sendButton()->symbolName(), QStringLiteral("arrow.up.circle.fill"));
        QVERIFY(answer->message().wasTruncated);

        // Shift+Return breaks the line; Ctrl+C in a blank editor copies the last answer.
        QTest::keyClicks(editor(), QStringLiteral("a"));
        QTest::keyClick(editor(), Qt::Key_Return, Qt::ShiftModifier);
        // Shift+Return adds a newline to the draft instead of sending it.
        QCOMPARE(vm().newMessageText(), QStringLiteral("a\n"));
        vm().setNewMessageText(QString());
        QTest::keyClick(editor(), Qt::Key_C, Qt::ControlModifier);
        // With an empty editor, Ctrl+C copies the last answer's content.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Hello there"));
    }

    // A 200 answer that holds no event is no answer: the row shows the Error badge and says what came.
    void anAnswerWithoutEventsShowsAsAnError_data()
    {
        QTest::addColumn<FakeProvider::Answer>("answer");
        QTest::addColumn<QString>("description");
        // An HTML page with status 200, a body of raw bytes under an event-stream type that the
        // row calls gzip, and a JSON error object: each must give the shown description.
        QTest::newRow("a network's sign-in page")
            << FakeProvider::Answer::body(200, "<html><body>Accept the terms to go online</body></html>", "text/html")
            << QStringLiteral("The provider answered with a web page (text/html), not a stream of events. A network's "
                              "sign-in page, or a base URL that leads to a website, can cause this.");
        QTest::newRow("gzip bytes passed on as they came")
            << FakeProvider::Answer()
                   .head(200, {{"Content-Type", "text/event-stream"}})
                   .write(QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xcb\x48\xcd\xc9\xc9\x07\x00", 17))
                   .end()
            << QStringLiteral("The provider's answer could not be read as a stream of events: it came compressed "
                              "(gzip) without saying so. A proxy or server in between may pass the provider's "
                              "compressed answer on as it is.");
        QTest::newRow("the provider's error object")
            << FakeProvider::Answer::body(200, R"({"error":{"message":"Your credit balance is too low."}})")
            << QStringLiteral("Your credit balance is too low.");
    }
    void anAnswerWithoutEventsShowsAsAnError()
    {
        QFETCH(FakeProvider::Answer, answer);
        QFETCH(QString, description);
        showView();
        m_f->chat.provider.enqueue(answer);
        QTest::keyClicks(editor(), QStringLiteral("hello"));
        QTest::keyClick(editor(), Qt::Key_Return);
        // The longer timeout covers reading and classifying a body that holds no events.
        QTRY_VERIFY_WITH_TIMEOUT(!vm().isProcessing(), 15000);
        ChatMessageList::Row *row = m_view->messageList()->rows().at(1);
        // The answer's content is "Error: " followed by the description.
        QCOMPARE(row->message().content, QStringLiteral("Error: ") + description);
        const QList<MessageBadge *> badges = row->header()->indicators()->badges();
        QCOMPARE(badges.size(), 1);
        QCOMPARE(badges.first()->label(), QStringLiteral("Error"));
        // The badge's tooltip holds the same description.
        QVERIFY2(badges.first()->toolTip().contains(description), qPrintable(badges.first()->toolTip()));
    }

    // Stop while the provider's name is being looked up, with a name server that never answers, returns at
    // once: the question is back in the editor while the lookup still hangs, and the next message to a
    // provider that answers is answered. Letting go of the chat during such a lookup returns as well.
    void stopWhileTheProvidersNameIsLookedUp()
    {
        // Nothing may be looked up outside this process.
        QVERIFY(StalledNameLookup::isInPlace());
        // Holds every lookup of the stalled host until release; the scope guard releases on any
        // early exit.
        StalledNameLookup::hold();
        const auto release = qScopeGuard([] { StalledNameLookup::release(); });
        const QString unanswered = QStringLiteral("http://%1:8080/v1").arg(StalledNameLookup::host());
        // Points the service at a host whose name never resolves.
        m_f->chat.service.configure({QStringLiteral("sk-test"), unanswered, QStringLiteral("test-model")});
        showView();
        QTest::keyClicks(editor(), QStringLiteral("hello"));
        QTest::keyClick(editor(), Qt::Key_Return);
        // The request reaches the lookup, which then hangs.
        QTRY_COMPARE_WITH_TIMEOUT(StalledNameLookup::waiting(), 1, 20000);

        // Stop returns while the lookup still hangs: the question is back in the editor, no
        // message was added, and one lookup is still waiting.
        QTest::mouseClick(m_view->inputView()->sendButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!vm().isProcessing(), 15000);
        QCOMPARE(editor()->text(), QStringLiteral("hello"));
        QVERIFY(vm().messages().isEmpty());
        QCOMPARE(StalledNameLookup::waiting(), 1);

        // Sets the chat up again so the fake provider answers, as the "Sure." reply below shows.
        m_f->chat.configure();
        m_f->chat.provider.enqueue(FakeProvider::Answer::sse({FakeProvider::chunkLine(QStringLiteral("Sure."))}));
        // Return sends the question restored in the editor.
        QTest::keyClick(editor(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!vm().isProcessing(), 15000);
        QCOMPARE(vm().messages().last().content, QStringLiteral("Sure."));
        // The hung lookup from before is still waiting, untouched by the new exchange.
        QCOMPARE(StalledNameLookup::waiting(), 1);

        m_f->chat.service.configure({QStringLiteral("sk-test"), unanswered, QStringLiteral("test-model")});
        QTest::keyClicks(editor(), QStringLiteral("once more"));
        QTest::keyClick(editor(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(StalledNameLookup::waiting(), 2, 20000);
        // Destroying the view and fixture while a second lookup hangs returns, and both lookups
        // are still waiting.
        m_view.reset();
        m_f.reset();
        QCOMPARE(StalledNameLookup::waiting(), 2);

        StalledNameLookup::release();
        // Once released, both lookups finish.
        QTRY_COMPARE_WITH_TIMEOUT(StalledNameLookup::waiting(), 0, 20000);
    }

    // An answer that ends while the user holds Stop down: releasing the button stops nothing and sends
    // nothing, the draft stays in the editor.
    void releasingStopAfterTheAnswerEndedSendsNothing()
    {
        showView();
        // Two chunks 300 ms apart, so the answer is still running when the button is pressed.
        m_f->chat.provider.enqueue(ChatFixture::slowStream({QStringLiteral("Hel"), QStringLiteral("lo")}, 300).end());
        QTest::keyClicks(editor(), QStringLiteral("hello"));
        QTest::keyClick(editor(), Qt::Key_Return);
        QVERIFY(vm().isProcessing());
        // A draft typed while the answer runs, which Stop must not send.
        QTest::keyClicks(editor(), QStringLiteral("the next question"));
        SendButtonView *button = m_view->inputView()->sendButton();
        // Pressed while the button is Stop and held while the answer ends.
        QTest::mousePress(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!vm().isProcessing(), 10000);
        QVERIFY(button->isEnabled());
        // Release after the answer ended: no stop, no send, the answer stays whole and the
        // provider saw one request.
        QTest::mouseRelease(button, Qt::LeftButton);
        QTest::qWait(50);
        QCOMPARE(vm().messages().size(), 2);
        QCOMPARE(vm().messages().last().content, QStringLiteral("Hello"));
        QVERIFY(!vm().messages().last().wasTruncated);
        QCOMPARE(editor()->text(), QStringLiteral("the next question"));
        QCOMPARE(m_f->chat.provider.requests().size(), 1);

        // Pressed as Send, the button sends.
        m_f->chat.provider.enqueue(FakeProvider::Answer::sse({FakeProvider::chunkLine(QStringLiteral("Sure."))}));
        // A full click now, with the button back as Send, sends the draft at once: four messages,
        // the draft at index 2.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(vm().messages().size(), 4);
        QCOMPARE(vm().messages().at(2).content, QStringLiteral("the next question"));
        QTRY_VERIFY_WITH_TIMEOUT(!vm().isProcessing(), 10000);
    }

    // A client of the accessibility tree reads the conversation's child count, the transient scroll bar
    // (or a new message) changes what is shown, and the client asks for the last child it counted: it
    // still gets that child, and an index past the end gives none.
    void theConversationKeepsItsAccessibleChildrenWhileItsBarComesAndGoes()
    {
        vm().setMessages(conversation(1));
        showView();
        // The scroll view's accessible interface, whose children are counted and fetched below.
        QAccessibleInterface *area = QAccessible::queryAccessibleInterface(m_view->scrollView());
        QVERIFY(area);
        const int count = area->childCount();
        QVERIFY(count >= 1);
        QAccessibleInterface *viewport = area->child(0);
        // Child 0 is the viewport.
        QVERIFY(viewport && viewport->object() == m_view->scrollView()->viewport());

        // Enough messages to scroll; the wheel flashes the bar.
        for (int i = 0; i < 6; ++i)
            vm().appendMessage(message(MessageRole::User, QStringLiteral("More text to scroll. ").repeated(20)));
        QTRY_VERIFY(bar()->maximum() > 0);
        const QPoint at = m_view->scrollView()->viewport()->rect().center();
        // A vertical wheel step of 120 over the viewport's centre flashes the transient bar.
        QWheelEvent wheel(at, m_view->scrollView()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_view->scrollView()->viewport(), &wheel);
        // Showing the bar leaves the child count unchanged, and the last counted index still gives
        // a valid child.
        QCOMPARE(area->childCount(), count);
        QAccessibleInterface *last = area->child(count - 1);
        QVERIFY(last && last->isValid());

        // Time passes: a transient bar fades out again.
        QTest::qWait(1500);
        QCOMPARE(area->childCount(), count);
        QAccessibleInterface *again = area->child(count - 1);
        QVERIFY(again && again->isValid());
        // The same object sits at the same index after the bar fades, and indexOfChild maps it
        // back.
        QCOMPARE(again->object(), last->object());
        QCOMPARE(area->indexOfChild(again), count - 1);
        // An index past the end or a negative one gives no child.
        QVERIFY(!area->child(count));
        QVERIFY(!area->child(-1));
        // The bar is among the children, visible or not.
        bool barListed = false;
        for (int i = 0; i < count; ++i)
            barListed = barListed || area->child(i)->object() == bar()->parentWidget();
        QVERIFY(barListed);
    }
};

// Creates the application and runs every private slot as a test, with init and cleanup around
// each; the moc include follows because the class is declared in this file.
QTEST_MAIN(ChatViewTest)
#include "tst_ChatView.moc"
