/*
 * Tests MessageView, the row that shows one chat message: its header (author label, persona chip,
 * action buttons, badges), its content, presented as Markdown, Plain or Typing, its context menu,
 * tint and border, and its attachment strip. The Rows fixture gives a ChatFixture's view model and
 * a SearchService the same messages and builds one MessageView per message in a window. Tests
 * change state through the view model (processing, deletion marks), the search service (opening
 * the bar, typing, stepping, clearing) or setMessage, then read the result back from the row's
 * widgets. Several tests follow the Markdown guard's verdict on a text, parses that run over their
 * time budget, and the search marks drawn on the plain text.
 */
#include "engine/ChatViewModel.h"
#include "engine/PersonaManager.h"
#include "engine/SearchService.h"
#include "support/ChatFixture.h"
#include "ui/attachments/ImagePreviewCell.h"
#include "ui/attachments/TextPreviewCell.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/ElidedLabel.h"
#include "ui/design/PlainText.h"
#include "ui/message/search/HighlightedText.h"
#include "ui/message/search/SearchMarks.h"
#include "ui/message/markdown/MarkdownRenderingGuard.h"
#include "ui/message/markdown/MarkdownView.h"
#include "ui/message/MessageActionButtons.h"
#include "ui/message/MessageAttachmentStrip.h"
#include "ui/message/MessageBadge.h"
#include "ui/message/MessageContentView.h"
#include "ui/message/MessageHeaderView.h"
#include "ui/design/MessageIconButton.h"
#include "ui/message/MessageIndicators.h"
#include "ui/message/MessageView.h"
#include "ui/message/MessageViewState.h"
#include "ui/message/PersonaIndicator.h"
#include "ui/message/TypingIndicator.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

// Lets MessageRole be a column of QTest data tables.
Q_DECLARE_METATYPE(MessageRole)

namespace {

constexpr int slow = 30000; // the sanitizer build parses and lays out slowly

// Each message gets a fresh id, so rows, pending-deletion sets and search matches tell even equal
// texts apart; the model name is empty unless given.
Message makeMessage(MessageRole role, const QString &content, const QString &modelName = {})
{
    Message message;
    message.id = QUuid::createUuid();
    message.role = role;
    message.content = content;
    message.timestamp = QDateTime::currentDateTimeUtc();
    message.modelName = modelName;
    return message;
}

// Four levels of nested list; the tests expect the Markdown guard to refuse it as
// DeeplyNestedList, shown with the "Deep List" badge.
QString deepList()
{
    return QStringLiteral("- a\n  - b\n    - c\n      - d\n");
}

// 201 lines of "plain line"; the tests expect the guard to refuse it as ExcessiveInlineContent,
// shown with the "Large Markdown" badge.
QString largeMarkdown()
{
    QString text;
    for (int i = 0; i < 201; ++i)
        text += QStringLiteral("plain line\n");
    return text;
}

// Labels in the order the header lists the badges, so a comparison checks the order too.
QStringList labelsOf(const QList<MessageBadge *> &badges)
{
    QStringList labels;
    for (const MessageBadge *badge : badges)
        labels.append(badge->label());
    return labels;
}

// A disabled action gets " (disabled)" appended, so one string list checks both the texts and
// which actions are enabled, e.g. "Delete Message (disabled)".
QStringList menuItems(QMenu *menu)
{
    QStringList items;
    for (const QAction *action : menu->actions())
        items.append(action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (disabled)")));
    return items;
}

// Rows in a window, over a chat view model with a search service.
struct Rows {
    // Declared before search and window: members are destroyed in reverse order, so the window,
    // and every row parented to it, goes before the view model and search service the rows were
    // built with.
    ChatFixture chat;
    SearchService search;
    QWidget window;
    // Built on the window, which is declared earlier and so already exists; the window owns the
    // layout.
    QVBoxLayout *layout = new QVBoxLayout(&window);
    QList<MessageView *> rows;

    // The view model and the search service get the list before any row exists; each row is
    // parented to the window, and the final stretch takes the spare height so the rows sit at the
    // top at their own heights.
    explicit Rows(const QList<Message> &messages)
    {
        chat.viewModel.setMessages(messages);
        search.updateMessages(messages);
        for (const Message &message : messages) {
            rows.append(new MessageView(chat.viewModel, &search, chat.personas, message, &window));
            layout->addWidget(rows.last());
        }
        layout->addStretch(1);
        window.resize(500, 900);
    }

    // Returns whether the window was exposed, for tests to QVERIFY before they read geometry or
    // grab pixels.
    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    MessageView *row(int i) const { return rows.at(i); }
};

}

class MessageViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A question is labelled "User" even with a model name; an answer or a system message shows
    // its model name, and an answer without one shows "Assistant". A model name with HTML tags is
    // shown as written.
    void headerNamesTheAuthor_data()
    {
        QTest::addColumn<MessageRole>("role");
        QTest::addColumn<QString>("modelName");
        QTest::addColumn<QString>("label");
        QTest::newRow("user with a model name") << MessageRole::User << "gpt-4o" << "User";
        QTest::newRow("answer with its model") << MessageRole::Assistant << "gpt-4o" << "gpt-4o";
        QTest::newRow("answer without a model") << MessageRole::Assistant << "" << "Assistant";
        QTest::newRow("system message") << MessageRole::System << "m1" << "m1";
        QTest::newRow("markup in a model name stays text") << MessageRole::Assistant << "<b>m</b>" << "<b>m</b>";
    }

    void headerNamesTheAuthor()
    {
        QFETCH(MessageRole, role);
        QFETCH(QString, modelName);
        QFETCH(QString, label);
        Rows rows({makeMessage(role, QStringLiteral("hi"), modelName)});
        ElidedLabel *view = rows.row(0)->header()->labelView();
        QCOMPARE(view->text(), label);
        // The tool tip is whatever PlainText::toolTip makes of the label.
        QCOMPARE(view->toolTip(), PlainText::toolTip(label));
    }

    void longModelNameIsCutButWholeInTheToolTip()
    {
        // 23 characters repeated 8 times, 184 in all, too wide for the 500-point window.
        const QString name = QStringLiteral("a-very-long-model-name-").repeated(8);
        Rows rows({makeMessage(MessageRole::Assistant, QStringLiteral("hi"), name)});
        QVERIFY(rows.show());
        ElidedLabel *label = rows.row(0)->header()->labelView();
        QVERIFY(label->displayedText().endsWith(u'…'));
        QVERIFY(label->displayedText().size() < name.size());
        // The checked piece spans the seam between two repeats, so the tool tip holds more than
        // the first one.
        QVERIFY(label->toolTip().contains(QStringLiteral("a-very-long-model-name-a-very")));
    }

    // Only answers get a persona chip: questions and system messages get none at all, and an
    // answer without a persona gets a hidden one. The chip follows the persona's rename and hides
    // once the persona is deleted, with no setMessage in between.
    void personaChipOnAnswersOnly()
    {
        ChatFixture chat;
        chat.personas.addPersona(QStringLiteral("Reviewer"), QStringLiteral("Review code."));
        const Persona persona = chat.personas.personas().last();
        Message answer = makeMessage(MessageRole::Assistant, QStringLiteral("ok"));
        answer.personaId = persona.id;
        Message user = makeMessage(MessageRole::User, QStringLiteral("q"));
        user.personaId = persona.id;
        Message system = makeMessage(MessageRole::System, QStringLiteral("s"));
        system.personaId = persona.id;
        Message noPersona = makeMessage(MessageRole::Assistant, QStringLiteral("ok"));

        // These rows are built with nullptr for the search service.
        MessageView answerRow(chat.viewModel, nullptr, chat.personas, answer);
        MessageView userRow(chat.viewModel, nullptr, chat.personas, user);
        MessageView systemRow(chat.viewModel, nullptr, chat.personas, system);
        MessageView plainRow(chat.viewModel, nullptr, chat.personas, noPersona);
        QVERIFY(!userRow.header()->personaIndicator());
        QVERIFY(!systemRow.header()->personaIndicator());
        QVERIFY(plainRow.header()->personaIndicator()->isHidden());
        PersonaIndicator *chip = answerRow.header()->personaIndicator();
        QVERIFY(!chip->isHidden());
        QCOMPARE(chip->persona()->name, QStringLiteral("Reviewer"));
        QCOMPARE(chip->toolTip().contains(QStringLiteral("Reviewer")), true);

        // Only the name changes; the prompt is passed back as it was.
        chat.personas.updatePersona(persona, QStringLiteral("Critic"), persona.prompt);
        QCOMPARE(chip->persona()->name, QStringLiteral("Critic"));
        chat.personas.deletePersona(chat.personas.personas().last());
        QVERIFY(chip->isHidden());
    }

    // Badges come in the order Deep List, Truncated, Error, each only when its cause is present.
    // An error with empty text still shows the Error badge.
    void badgesInOrder_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("truncated");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<QStringList>("badges");
        QTest::newRow("none") << "fine" << false << std::optional<QString>() << QStringList{};
        QTest::newRow("deep list") << deepList() << false << std::optional<QString>() << QStringList{"Deep List"};
        QTest::newRow("large markdown") << largeMarkdown() << false << std::optional<QString>()
                                        << QStringList{"Large Markdown"};
        QTest::newRow("all three") << deepList() << true << std::optional<QString>("boom")
                                   << QStringList{"Deep List", "Truncated", "Error"};
        QTest::newRow("truncated and error") << "x" << true << std::optional<QString>("boom")
                                             << QStringList{"Truncated", "Error"};
        QTest::newRow("empty error text") << "" << false << std::optional<QString>("") << QStringList{"Error"};
    }

    void badgesInOrder()
    {
        QFETCH(QString, content);
        QFETCH(bool, truncated);
        QFETCH(std::optional<QString>, error);
        QFETCH(QStringList, badges);
        Message message = makeMessage(MessageRole::Assistant, content);
        message.wasTruncated = truncated;
        message.error = error;
        Rows rows({message});
        const QList<MessageBadge *> shown = rows.row(0)->header()->indicators()->badges();
        QCOMPARE(labelsOf(shown), badges);
        // The badges follow the action buttons.
        auto *header = static_cast<QBoxLayout *>(rows.row(0)->header()->layout());
        QVERIFY(header->indexOf(rows.row(0)->header()->actionButtons())
                < header->indexOf(rows.row(0)->header()->indicators()));
        // An Error badge's tool tip is empty exactly when the error text is, and its colour uses
        // the error token.
        if (error) {
            QCOMPARE(shown.last()->toolTip().isEmpty(), error->isEmpty());
            QCOMPARE(shown.last()->color().token(), DesignColor::Token::error);
        }
    }

    // The error text holds HTML; the tool tip shows the tags escaped, as "&lt;b&gt;", rather than
    // as bold text.
    void errorTextInTheToolTipIsPlainText()
    {
        Message message = makeMessage(MessageRole::Assistant, QStringLiteral("Error: x"));
        message.error = QStringLiteral("<img src=x> & <b>bold</b>");
        Rows rows({message});
        const QString tip = rows.row(0)->header()->indicators()->badges().last()->toolTip();
        QVERIFY(!tip.contains(QStringLiteral("<b>")));
        QVERIFY(tip.contains(QStringLiteral("&lt;b&gt;")));
    }

    // Empty content hides both the raw toggle and the copy button; content the guard refuses hides
    // only the raw toggle. While the view model is processing, delete and regenerate keep their
    // places as placeholders; in these rows questions and system messages have no regenerate
    // button.
    void actionButtons_data()
    {
        QTest::addColumn<MessageRole>("role");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("processing");
        // delete, regenerate: "button", "placeholder" or "none"; raw and copy: shown or not.
        QTest::addColumn<QString>("remove");
        QTest::addColumn<QString>("regenerate");
        QTest::addColumn<bool>("raw");
        QTest::addColumn<bool>("copy");
        QTest::newRow("answer") << MessageRole::Assistant << "text" << false << "button" << "button" << true << true;
        QTest::newRow("question") << MessageRole::User << "text" << false << "button" << "none" << true << true;
        QTest::newRow("empty answer") << MessageRole::Assistant << "" << false << "button" << "button" << false << false;
        QTest::newRow("guard refused") << MessageRole::Assistant << deepList() << false << "button" << "button" << false
                                       << true;
        QTest::newRow("answer while streaming")
            << MessageRole::Assistant << "text" << true << "placeholder" << "placeholder" << true << true;
        QTest::newRow("question while streaming")
            << MessageRole::User << "text" << true << "placeholder" << "none" << true << true;
        QTest::newRow("system message") << MessageRole::System << "text" << false << "button" << "none" << true << true;
    }

    void actionButtons()
    {
        QFETCH(MessageRole, role);
        QFETCH(QString, content);
        QFETCH(bool, processing);
        QFETCH(QString, remove);
        QFETCH(QString, regenerate);
        QFETCH(bool, raw);
        QFETCH(bool, copy);
        // An answer after it keeps this row from being the one being generated.
        Rows rows({makeMessage(role, content), makeMessage(MessageRole::Assistant, QStringLiteral("last"))});
        rows.chat.viewModel.setIsProcessing(processing);
        MessageActionButtons *buttons = rows.row(0)->header()->actionButtons();
        // A null button counts as "none"; otherwise it is a placeholder or a real button.
        const auto kind = [](MessageIconButton *button) {
            return !button ? QStringLiteral("none") : button->isPlaceholder() ? QStringLiteral("placeholder") : QStringLiteral("button");
        };
        QCOMPARE(kind(buttons->deleteButton()), remove);
        QCOMPARE(kind(buttons->regenerateButton()), regenerate);
        QCOMPARE(!buttons->rawToggle()->isHidden(), raw);
        QCOMPARE(!buttons->copyButton()->isHidden(), copy);
        // A placeholder is also disabled.
        if (buttons->deleteButton()->isPlaceholder())
            QVERIFY(!buttons->deleteButton()->isEnabled());
        // Ending processing turns the placeholder back into a button on the same row, with no
        // rebuild by the test.
        rows.chat.viewModel.setIsProcessing(false);
        QVERIFY(!buttons->deleteButton()->isPlaceholder());
    }

    // The four buttons, delete, regenerate, raw toggle and copy, start fully hidden (reveal 0) at
    // 16 by 16 points. Hovering reveals them over time up to 1 without moving any, and leaving
    // hides them again.
    void buttonsShowOnHoverAndKeepTheirPlace()
    {
        Rows rows({makeMessage(MessageRole::Assistant, QStringLiteral("text"))});
        QVERIFY(rows.show());
        MessageView *row = rows.row(0);
        MessageActionButtons *buttons = row->header()->actionButtons();
        QList<QRect> places;
        for (MessageIconButton *button : buttons->buttons()) {
            QCOMPARE(button->reveal(), 0.0);
            QCOMPARE(button->size(), QSize(16, 16));
            places.append(button->geometry());
        }
        QCOMPARE(buttons->buttons().size(), 4);
        QCOMPARE(buttons->buttons().at(0)->toolTip(), QStringLiteral("Delete message"));
        QCOMPARE(buttons->buttons().at(1)->toolTip(), QStringLiteral("Regenerate this response with a new completion"));
        QCOMPARE(buttons->buttons().at(1)->accessibleName(), QStringLiteral("Regenerate response"));
        QCOMPARE(buttons->buttons().at(2)->toolTip(), QStringLiteral("Show raw markdown"));
        QCOMPARE(buttons->buttons().at(3)->toolTip(), QStringLiteral("Copy message"));

        // The enter event is sent straight to the row, so no real pointer has to move; the
        // positions are local, scene and global.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), row->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(row, &enter);
        QVERIFY(row->state().isHovered());
        // The reveal animates, hence QTRY with up to 5 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(buttons->copyButton()->reveal(), 1.0, 5000);
        for (int i = 0; i < places.size(); ++i)
            QCOMPARE(buttons->buttons().at(i)->geometry(), places.at(i));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(row, &leave);
        QVERIFY(!row->state().isHovered());
        QTRY_COMPARE_WITH_TIMEOUT(buttons->deleteButton()->reveal(), 0.0, 5000);
    }

    // In a narrow row under a long model name the buttons keep their 16 points, and screen readers take the
    // header's parts in the order they stand on screen.
    void buttonsKeepTheirSizeAndReadInScreenOrder()
    {
        Rows rows({makeMessage(MessageRole::User, QStringLiteral("q")),
                   makeMessage(MessageRole::Assistant, QStringLiteral("text"),
                               QStringLiteral("a-model-name-long-enough-to-be-cut-in-a-narrow-row"))});
        // 200 points wide, narrower than the long model name needs.
        rows.window.resize(200, 400);
        QVERIFY(rows.show());
        MessageHeaderView *header = rows.row(1)->header();
        const QList<MessageIconButton *> buttons = header->actionButtons()->buttons();
        QCOMPARE(buttons.size(), 4);
        for (MessageIconButton *button : buttons)
            QCOMPARE(button->size(), QSize(MessageIconButton::side, MessageIconButton::side));
        // The button group's accessible children come in buttons() order, and x grows along that
        // order, so a reader meets them left to right.
        QAccessibleInterface *group = QAccessible::queryAccessibleInterface(header->actionButtons());
        QCOMPARE(group->childCount(), 4);
        for (int i = 0; i < group->childCount(); ++i)
            QCOMPARE(group->child(i)->object(), buttons.at(i));
        for (int i = 1; i < buttons.size(); ++i)
            QVERIFY(buttons.at(i)->x() > buttons.at(i - 1)->x());
        // The header's own parts too: author, persona chip, buttons, badges, from the left.
        QAccessibleInterface *line = QAccessible::queryAccessibleInterface(header);
        // Starts at -1 so a part at x 0 passes; hidden parts are skipped, as their place on screen
        // means nothing.
        int previous = -1;
        for (int i = 0; i < line->childCount(); ++i) {
            auto *part = qobject_cast<QWidget *>(line->child(i)->object());
            if (!part || part->isHidden())
                continue;
            QVERIFY2(part->x() > previous, part->metaObject()->className());
            previous = part->x();
        }
    }

    // The toggle shows the raw source in the plain text view, in HighlightedText's font, and hides
    // the Markdown view; its symbol and tool tip switch to the way back.
    void rawToggleFlipsTheContent()
    {
        Rows rows({makeMessage(MessageRole::Assistant, QStringLiteral("**bold**"))});
        QVERIFY(rows.show());
        MessageView *row = rows.row(0);
        MessageIconButton *toggle = row->header()->actionButtons()->rawToggle();
        QCOMPARE(toggle->symbol(), QStringLiteral("doc.plaintext"));
        QCOMPARE(row->content()->presentation(), MessageContentView::Presentation::Markdown);
        toggle->click();
        QVERIFY(row->state().showRawMarkdown());
        QCOMPARE(row->content()->presentation(), MessageContentView::Presentation::Plain);
        QCOMPARE(toggle->symbol(), QStringLiteral("doc.text"));
        QCOMPARE(toggle->toolTip(), QStringLiteral("Show rendered markdown"));
        QCOMPARE(row->content()->plainText()->text(), QStringLiteral("**bold**"));
        QCOMPARE(row->content()->plainText()->font().family(), HighlightedText::textFont().family());
        QVERIFY(row->content()->markdownView()->isHidden());
    }

    // A double-click switches only where a raw view is offered: refused or empty content keeps its
    // presentation.
    void doubleClickSwitchesRawAndRendered_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("switches");
        QTest::newRow("markdown") << "# Title\n\nSome *text* here." << true;
        QTest::newRow("code block") << "```\ncode line\n```" << true;
        QTest::newRow("guard refused") << deepList() << false;
        QTest::newRow("empty") << "" << false;
    }

    void doubleClickSwitchesRawAndRendered()
    {
        QFETCH(QString, content);
        QFETCH(bool, switches);
        Rows rows({makeMessage(MessageRole::Assistant, content)});
        QVERIFY(rows.show());
        MessageContentView *contentView = rows.row(0)->content();
        // Waits for the render so the child found at the centre is part of the drawn Markdown; a
        // row with no Markdown view, or with empty content, is not waited for.
        if (!content.isEmpty() && contentView->markdownView())
            QTRY_VERIFY_WITH_TIMEOUT(contentView->markdownView()->isUpToDate(), slow);
        const auto before = contentView->presentation();
        // Double-click the deepest widget at the content's centre, as a user would.
        QWidget *target = contentView->childAt(contentView->rect().center());
        // With no child at the centre, or no content, the content view itself takes the click.
        if (!target || content.isEmpty())
            target = contentView;
        QTest::mouseDClick(target, Qt::LeftButton, {}, target->rect().center());
        QCOMPARE(rows.row(0)->state().showRawMarkdown(), switches);
        if (!switches) {
            QCOMPARE(contentView->presentation(), before);
            return;
        }
        QCOMPARE(contentView->presentation(), MessageContentView::Presentation::Plain);
        // In raw mode, a double-click near the plain text's corner switches back.
        target = contentView->plainText();
        QTest::mouseDClick(target, Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(contentView->presentation(), MessageContentView::Presentation::Markdown);
    }

    // Menus list Show Raw Markdown, Copy Message, Regenerate Response (answers only) and Delete
    // Message. An empty question and a refused answer lose Show Raw Markdown; while streaming,
    // Regenerate and Delete stay but are disabled.
    void contextMenu_data()
    {
        QTest::addColumn<MessageRole>("role");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("processing");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("answer") << MessageRole::Assistant << "text" << false
                                << QStringList{"Show Raw Markdown", "Copy Message", "Regenerate Response", "Delete Message"};
        QTest::newRow("answer while streaming")
            << MessageRole::Assistant << "text" << true
            << QStringList{"Show Raw Markdown", "Copy Message", "Regenerate Response (disabled)",
                           "Delete Message (disabled)"};
        QTest::newRow("question") << MessageRole::User << "text" << false
                                  << QStringList{"Show Raw Markdown", "Copy Message", "Delete Message"};
        QTest::newRow("empty question") << MessageRole::User << "" << false
                                        << QStringList{"Copy Message", "Delete Message"};
        QTest::newRow("guard refused") << MessageRole::Assistant << deepList() << false
                                       << QStringList{"Copy Message", "Regenerate Response", "Delete Message"};
        QTest::newRow("system") << MessageRole::System << "text" << false
                                << QStringList{"Show Raw Markdown", "Copy Message", "Delete Message"};
    }

    void contextMenu()
    {
        QFETCH(MessageRole, role);
        QFETCH(QString, content);
        QFETCH(bool, processing);
        QFETCH(QStringList, items);
        Rows rows({makeMessage(role, content), makeMessage(MessageRole::Assistant, QStringLiteral("last"))});
        rows.chat.viewModel.setIsProcessing(processing);
        // The test owns the returned menu; unique_ptr deletes it.
        std::unique_ptr<QMenu> menu(rows.row(0)->createContextMenu());
        QCOMPARE(menuItems(menu.get()), items);
    }

    // The first action toggles raw mode, and a menu made afterwards names the way back; the second
    // copies the raw source with its Markdown marks.
    void contextMenuActions()
    {
        Rows rows({makeMessage(MessageRole::Assistant, QStringLiteral("**raw** source"))});
        MessageView *row = rows.row(0);
        std::unique_ptr<QMenu> menu(row->createContextMenu());
        menu->actions().at(0)->trigger();
        QVERIFY(row->state().showRawMarkdown());
        menu.reset(row->createContextMenu());
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Show Rendered Markdown"));

        // A known clipboard text first, so the comparison proves the copy wrote its own.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        menu->actions().at(1)->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("**raw** source"));
        QVERIFY(!row->state().showCopied()); // the menu gives no feedback
    }

    // The copy button writes the raw source, "#" and "*" kept, then shows a checkmark, a "Copied
    // to clipboard" tool tip and the confirmation colour for a while; within 10 seconds it returns
    // to its copy symbol.
    void copyButtonConfirmsForAWhile()
    {
        Rows rows({makeMessage(MessageRole::User, QStringLiteral("# Source *text*"))});
        MessageActionButtons *buttons = rows.row(0)->header()->actionButtons();
        QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
        buttons->copyButton()->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("# Source *text*"));
        QVERIFY(rows.row(0)->state().showCopied());
        QCOMPARE(buttons->copyButton()->symbol(), QStringLiteral("checkmark"));
        QCOMPARE(buttons->copyButton()->toolTip(), QStringLiteral("Copied to clipboard"));
        QCOMPARE(buttons->copyButton()->currentColor().rgb(), DesignSystem::Colors::confirmation.resolve().rgb());
        QTRY_VERIFY_WITH_TIMEOUT(!rows.row(0)->state().showCopied(), 10000);
        QCOMPARE(buttons->copyButton()->symbol(), QStringLiteral("doc.on.doc"));
    }

    // Deleting the answer marks it and its question as a pair: the marked question gets a
    // 1.5-point border and the error tint at 0.1, while the next question stays plain. A second
    // delete on a marked row removes the pair, leaving "next".
    void deleteMarksThePairThenRemovesIt()
    {
        const Message question = makeMessage(MessageRole::User, QStringLiteral("q"));
        const Message answer = makeMessage(MessageRole::Assistant, QStringLiteral("a"));
        Rows rows({question, answer, makeMessage(MessageRole::User, QStringLiteral("next"))});
        const QColor plainTint = rows.row(0)->backgroundColor();
        // The mark may come after the click returns, so it is waited for.
        rows.row(1)->header()->actionButtons()->deleteButton()->click();
        QTRY_VERIFY(rows.chat.viewModel.isInDeletionConfirmationMode());
        QCOMPARE(rows.chat.viewModel.messagePairPendingDeletion(), (QSet<QUuid>{question.id, answer.id}));
        QCOMPARE(rows.row(0)->borderWidth(), 1.5);
        QCOMPARE(rows.row(0)->backgroundColor(), DesignSystem::Colors::error.opacity(0.1).resolve());
        QVERIFY(rows.row(0)->backgroundColor() != plainTint);
        QCOMPARE(rows.row(2)->borderWidth(), 0.0);
        // Screen readers find the mark as a state: the delete buttons of the pair are pressed toggles.
        const auto marked = [&rows](int i) {
            return QAccessible::queryAccessibleInterface(rows.row(i)->header()->actionButtons()->deleteButton())
                ->state()
                .checked;
        };
        QVERIFY(marked(0));
        QVERIFY(marked(1));
        QVERIFY(!marked(2));

        // Clicking the delete button of a marked row confirms: both messages go.
        rows.row(0)->header()->actionButtons()->deleteButton()->click();
        QTRY_COMPARE(rows.chat.viewModel.messages().size(), 1);
        QCOMPARE(rows.chat.viewModel.messages().first().content, QStringLiteral("next"));
    }

    // From the context menu the first Delete only marks the pair; Delete from the answer's menu
    // then removes both.
    void contextMenuDeleteGoesThroughConfirmation()
    {
        const Message question = makeMessage(MessageRole::User, QStringLiteral("q"));
        const Message answer = makeMessage(MessageRole::Assistant, QStringLiteral("a"));
        Rows rows({question, answer});
        std::unique_ptr<QMenu> menu(rows.row(0)->createContextMenu());
        menu->actions().last()->trigger();
        QCOMPARE(rows.chat.viewModel.messages().size(), 2); // a later turn
        QTRY_VERIFY(rows.chat.viewModel.messagePairPendingDeletion().contains(answer.id));
        menu.reset(rows.row(1)->createContextMenu());
        menu->actions().last()->trigger();
        QTRY_VERIFY(rows.chat.viewModel.messages().isEmpty());
    }

    // Questions tint with info at 0.2, answers and system messages with gray at 0.05, all without
    // border. A failure tints with error at 0.1 and a 1-point border; a mark gives the same tint
    // with a 1.5-point border, on a failed row too.
    void tintAndBorder_data()
    {
        QTest::addColumn<MessageRole>("role");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("tint");
        QTest::addColumn<qreal>("border");
        using namespace DesignSystem;
        QTest::newRow("question") << MessageRole::User << false << false << false << Colors::info.opacity(0.2).resolve() << 0.0;
        QTest::newRow("answer, light") << MessageRole::Assistant << false << false << false
                                       << Colors::gray.opacity(0.05).resolve() << 0.0;
        QTest::newRow("failed, light") << MessageRole::Assistant << true << false << false
                                       << Colors::error.opacity(0.1).resolve() << 1.0;
        QTest::newRow("marked question") << MessageRole::User << false << true << false
                                         << Colors::error.opacity(0.1).resolve() << 1.5;
        QTest::newRow("marked failure") << MessageRole::Assistant << true << true << false
                                        << Colors::error.opacity(0.1).resolve() << 1.5;
        QTest::newRow("system") << MessageRole::System << false << false << false << Colors::gray.opacity(0.05).resolve()
                                << 0.0;
    }

    void tintAndBorder()
    {
        QFETCH(MessageRole, role);
        QFETCH(bool, failed);
        QFETCH(bool, marked);
        QFETCH(QColor, tint);
        QFETCH(qreal, border);
        Message message = makeMessage(role, QStringLiteral("x"));
        if (failed)
            message.error = QStringLiteral("boom");
        Rows rows({message});
        // Marks this message alone, with no partner id, which is enough for the tint and border.
        if (marked)
            rows.chat.viewModel.setMessagePairPendingDeletion({message.id});
        QCOMPARE(rows.row(0)->backgroundColor(), tint);
        QCOMPARE(rows.row(0)->borderWidth(), border);
    }

    // The dark palette set on the window reaches the rows, whose colours are resolved against
    // their own palette: a failure deepens to error at 0.2, an answer to gray at 0.07.
    void darkSchemeDeepensFailuresAndAnswers()
    {
        Message failed = makeMessage(MessageRole::Assistant, QStringLiteral("x"));
        failed.error = QStringLiteral("boom");
        Rows rows({failed, makeMessage(MessageRole::Assistant, QStringLiteral("y"))});
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(30, 30, 30));
        dark.setColor(QPalette::WindowText, Qt::white);
        rows.window.setPalette(dark);
        QCOMPARE(rows.row(0)->backgroundColor(), DesignSystem::Colors::error.opacity(0.2).resolve(rows.row(0)->palette()));
        QCOMPARE(rows.row(1)->backgroundColor(), DesignSystem::Colors::gray.opacity(0.07).resolve(rows.row(1)->palette()));
    }

    // The dots show only on the last answer, empty, while the view model processes; an earlier
    // empty answer stays Markdown.
    void typingIndicatorOnlyOnTheAnswerBeingGenerated()
    {
        const Message earlierEmpty = makeMessage(MessageRole::Assistant, QString());
        const Message question = makeMessage(MessageRole::User, QStringLiteral("again"));
        const Message current = makeMessage(MessageRole::Assistant, QString());
        Rows rows({earlierEmpty, question, current});
        QVERIFY(rows.show());
        QCOMPARE(rows.row(2)->content()->presentation(), MessageContentView::Presentation::Markdown);
        rows.chat.viewModel.setIsProcessing(true);
        QCOMPARE(rows.row(2)->content()->presentation(), MessageContentView::Presentation::Typing);
        QCOMPARE(rows.row(0)->content()->presentation(), MessageContentView::Presentation::Markdown);

        // A query or the raw switch does not hide the indicator.
        rows.search.setSearchQuery(QStringLiteral("a"));
        rows.row(2)->state().setShowRawMarkdown(true);
        QCOMPARE(rows.row(2)->content()->presentation(), MessageContentView::Presentation::Typing);

        TypingIndicator *dots = rows.row(2)->content()->typingIndicator();
        QVERIFY(dots);
        // At phase 0 the first dot has full opacity and scale 1.2, the second 0.4 opacity; the
        // phases then run 0, 1, 2 and back to 0 over time.
        QCOMPARE(dots->animationPhase(), 0);
        QCOMPARE(dots->dotOpacity(0), 1.0);
        QCOMPARE(dots->dotScale(0), 1.2);
        QCOMPARE(dots->dotOpacity(1), 0.4);
        QCOMPARE(dots->size(), QSize(38, 18));
        QTRY_COMPARE_WITH_TIMEOUT(dots->animationPhase(), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(dots->animationPhase(), 2, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(dots->animationPhase(), 0, 5000);

        // The first text ends it.
        Message withText = current;
        // Once the answer has text the row turns Plain, with processing still on, and no indicator
        // is left.
        withText.content = QStringLiteral("Hello");
        rows.row(2)->setMessage(withText);
        QCOMPARE(rows.row(2)->content()->presentation(), MessageContentView::Presentation::Plain);
        QVERIFY(!rows.row(2)->content()->typingIndicator());
    }

    // Updates reuse the row's views: an identical message causes no render within 50 ms, a longer
    // one renders in the same MarkdownView, and the copied and raw flags survive each update.
    void rowKeepsItsViewsAndStateAcrossUpdates()
    {
        const Message message = makeMessage(MessageRole::Assistant, QStringLiteral("Hello"));
        Rows rows({message});
        QVERIFY(rows.show());
        MessageView *row = rows.row(0);
        MarkdownView *markdown = row->content()->markdownView();
        QTRY_VERIFY_WITH_TIMEOUT(markdown->isUpToDate(), slow);
        row->state().setShowCopied(true);

        // Counts renders of this very view, to prove an identical message triggers none.
        QSignalSpy rendered(markdown, &MarkdownView::rendered);
        row->setMessage(message);
        QTest::qWait(50);
        QCOMPARE(rendered.count(), 0);

        Message longer = message;
        longer.content = QStringLiteral("Hello, world");
        row->setMessage(longer);
        QTRY_VERIFY_WITH_TIMEOUT(markdown->isUpToDate(), slow);
        QCOMPARE(row->content()->markdownView(), markdown);
        QCOMPARE(markdown->content(), longer.content);
        QVERIFY(row->state().showCopied());

        row->state().setShowRawMarkdown(true);
        longer.content += QStringLiteral("!");
        row->setMessage(longer);
        // In raw mode the plain text follows the new content at once, with no wait.
        QVERIFY(row->state().showRawMarkdown());
        QCOMPARE(row->content()->plainText()->text(), longer.content);
    }

    // Recording a timeout for the text and emitting refused plays a parse over its budget: the row
    // goes plain with the Large Markdown badge and loses its raw toggle.
    void parseTimeoutTurnsTheRowPlainWithABadge()
    {
        // The fresh id makes the text unique, so the timeout recorded for it matches no text of
        // another test.
        const QString text = QStringLiteral("Some *text* that parsed too slowly ") + QUuid::createUuid().toString();
        Rows rows({makeMessage(MessageRole::Assistant, text)});
        MessageView *row = rows.row(0);
        QCOMPARE(row->content()->presentation(), MessageContentView::Presentation::Markdown);
        MarkdownRenderingGuard::recordParseTimeout(text);
        Q_EMIT row->content()->markdownView()->refused(MarkdownRenderingFallbackReason::ExcessiveInlineContent);
        QCOMPARE(row->markdownFallbackReason(), MarkdownRenderingFallbackReason::ExcessiveInlineContent);
        QCOMPARE(labelsOf(row->header()->indicators()->badges()), QStringList{"Large Markdown"});
        QCOMPARE(row->content()->presentation(), MessageContentView::Presentation::Plain);
        QVERIFY(row->header()->actionButtons()->rawToggle()->isHidden());
    }

    // An answer that grows through texts the guard refuses and back: after every write the row shows the
    // guard's verdict on the new text (badge, plain or rendered), and its Markdown view draws the newest
    // text allowed.
    void aGrowingAnswerShowsTheGuardsVerdictAtEveryWrite()
    {
        using Reason = MarkdownRenderingFallbackReason;
        const QString start = QStringLiteral("Some *fine* text");
        Message message = makeMessage(MessageRole::Assistant, start);
        Rows rows({message});
        QVERIFY(rows.show());
        MessageView *row = rows.row(0);
        struct Write {
            QString text;
            std::optional<Reason> reason;
            QStringList badges;
        };
        // Fine text, a deep list, 201 lines, a text one byte over maxMarkdownBytes, then fine text
        // again: each refusal, and the return to Markdown, is checked right after its write.
        const QList<Write> writes = {
            {start + QStringLiteral(" and **more**"), std::nullopt, {}},
            {deepList(), Reason::DeeplyNestedList, {"Deep List"}},
            {largeMarkdown(), Reason::ExcessiveInlineContent, {"Large Markdown"}},
            {QString(MarkdownRenderingGuard::maxMarkdownBytes + 1, u'a'), Reason::ExcessiveInlineContent, {"Large Markdown"}},
            {start + QStringLiteral(" again"), std::nullopt, {}},
        };
        for (const Write &write : writes) {
            message.content = write.text;
            row->setMessage(message);
            MessageContentView *content = row->content();
            // nullopt where the guard allows the text.
            QCOMPARE(row->markdownFallbackReason(), write.reason);
            QCOMPARE(labelsOf(row->header()->indicators()->badges()), write.badges);
            // A refused text shows at once, whole, in the plain view.
            if (write.reason) {
                QCOMPARE(content->presentation(), MessageContentView::Presentation::Plain);
                QCOMPARE(content->plainText()->text(), write.text);
                QCOMPARE(content->shownText(), write.text);
                continue;
            }
            QCOMPARE(content->presentation(), MessageContentView::Presentation::Markdown);
            // An allowed text renders later, hence the wait.
            QTRY_VERIFY_WITH_TIMEOUT(content->markdownView()->isUpToDate(), slow);
            QCOMPARE(content->markdownView()->content(), write.text);
            QVERIFY(!content->markdownView()->fallbackReason());
            // The allowed texts use only "*" as marks, so removing it gives the words the view
            // shows.
            QCOMPARE(content->shownText(), QString(write.text).remove(u'*'));
        }
    }

    // A text the guard allows whose parse runs over its budget turns its row plain with the badge. A parse
    // that runs over after the row moved on to a text the guard refused leaves the row's verdict alone.
    void aSlowParseTurnsOnlyTheTextItWasForPlain()
    {
        // At least 200 KiB of paragraphs behind a fresh id, which the test expects to overrun a
        // 1-millisecond budget.
        const auto slowText = [] {
            QString text = QUuid::createUuid().toString() + QStringLiteral("\n\n");
            for (int i = 0; text.size() < 200 * 1024; ++i)
                text += QStringLiteral("Paragraph %1 with *some* words in it.\n\n").arg(i);
            return text;
        };
        Message message = makeMessage(MessageRole::Assistant, QStringLiteral("A *short* start"));
        Rows rows({message});
        QVERIFY(rows.show());
        MessageView *row = rows.row(0);
        QTRY_VERIFY_WITH_TIMEOUT(row->content()->markdownView()->isUpToDate(), slow);
        const int budget = MarkdownView::parseBudgetMs();
        // The scope guard restores the budget however the test ends, also when a failed check
        // returns early.
        const auto restore = qScopeGuard([budget] { MarkdownView::setParseBudgetMs(budget); });
        MarkdownView::setParseBudgetMs(1);

        const QString tooSlow = slowText();
        message.content = tooSlow;
        row->setMessage(message);
        // A slow parse's verdict comes later, so right after setMessage the row has none.
        QVERIFY(!row->markdownFallbackReason());
        QTRY_COMPARE_WITH_TIMEOUT(row->markdownFallbackReason(), MarkdownRenderingFallbackReason::ExcessiveInlineContent, slow);
        QCOMPARE(labelsOf(row->header()->indicators()->badges()), QStringList{"Large Markdown"});
        QCOMPARE(row->content()->presentation(), MessageContentView::Presentation::Plain);
        QCOMPARE(row->content()->plainText()->text(), tooSlow);

        // A second unique slow text, with no timeout recorded for it yet.
        const QString alsoSlow = slowText();
        message.content = alsoSlow;
        row->setMessage(message);
        QVERIFY(!row->markdownFallbackReason());
        message.content = deepList();
        row->setMessage(message); // before the parse of alsoSlow runs over
        // Once alsoSlow's timeout is recorded, the row still holds deepList's DeeplyNestedList
        // verdict and its plain text.
        QTRY_VERIFY_WITH_TIMEOUT(MarkdownRenderingGuard::parseTimedOut(alsoSlow), slow);
        QCOMPARE(row->markdownFallbackReason(), MarkdownRenderingFallbackReason::DeeplyNestedList);
        QCOMPARE(labelsOf(row->header()->indicators()->badges()), QStringList{"Deep List"});
        QCOMPARE(row->content()->plainText()->text(), deepList());
    }

    // Every time the find bar opens, the rows lay their plain text out ahead: also a row that comes while it
    // is open, and none that went before its turn came.
    void rowsAreLaidOutAheadEachTimeTheBarOpens()
    {
        Rows rows({makeMessage(MessageRole::User, QStringLiteral("apple pie")),
                   makeMessage(MessageRole::Assistant, QStringLiteral("**banana** split")),
                   makeMessage(MessageRole::Assistant, QStringLiteral("cherry apple"))});
        QVERIFY(rows.show());
        for (MessageView *row : rows.rows)
            QTRY_VERIFY_WITH_TIMEOUT(row->content()->markdownView()->isUpToDate(), slow);
        // The search service's marks, which report whether layout ahead of time is still pending.
        SearchMarks &marks = SearchMarks::of(rows.search);
        // A row counts as laid out when its plain text exists and is laid out at its current
        // width.
        const auto laidOut = [](MessageView *row) {
            HighlightedText *plain = row->content()->plainText();
            return plain && plain->isLaidOut(plain->width());
        };
        // Two openings: in the first a row is deleted after the bar opens, in the second one is
        // added while it is open; each time the preparation must finish with every remaining row
        // laid out.
        for (int opening = 0; opening < 2; ++opening) {
            rows.search.showSearch(rows.chat.viewModel.messages());
            QVERIFY(marks.hasPendingPreparation());
            if (opening == 0)
                delete rows.rows.takeAt(1); // gone before its turn
            if (opening == 1) {
                const Message late = makeMessage(MessageRole::Assistant, QStringLiteral("a late answer"));
                rows.rows.append(new MessageView(rows.chat.viewModel, &rows.search, rows.chat.personas, late, &rows.window));
                // Inserted before the final stretch item, at count - 1.
                rows.layout->insertWidget(rows.layout->count() - 1, rows.rows.last());
                rows.rows.last()->show();
            }
            QTRY_VERIFY_WITH_TIMEOUT(!marks.hasPendingPreparation(), slow);
            for (MessageView *row : std::as_const(rows.rows))
                QVERIFY(laidOut(row));
            // Closing the bar drops any pending preparation at once.
            rows.search.setSearchVisible(false);
            QVERIFY(!marks.hasPendingPreparation());
        }
    }

    // With the bar open and no query, the rows keep Markdown while their plain text waits, laid
    // out but hidden. The first keystroke turns every row Plain, with marks only after
    // performSearch; clearing brings the same Markdown views back, already up to date.
    void aQueryTurnsEveryRowPlainAndClearingBringsMarkdownBack()
    {
        Rows rows({makeMessage(MessageRole::User, QStringLiteral("apple pie")),
                   makeMessage(MessageRole::Assistant, QStringLiteral("**banana** split")),
                   makeMessage(MessageRole::Assistant, QStringLiteral("cherry apple"))});
        QVERIFY(rows.show());
        QList<MarkdownView *> markdown;
        for (MessageView *row : rows.rows) {
            QTRY_VERIFY_WITH_TIMEOUT(row->content()->markdownView()->isUpToDate(), slow);
            markdown.append(row->content()->markdownView());
        }
        rows.search.showSearch(rows.chat.viewModel.messages());
        // While the bar is open, the plain text is laid out ahead.
        for (MessageView *row : rows.rows) {
            QTRY_VERIFY(row->content()->plainText());
            QTRY_VERIFY(row->content()->plainText()->isLaidOut(row->content()->plainText()->width()));
            QVERIFY(row->content()->plainText()->isHidden());
        }

        rows.search.setSearchQuery(QStringLiteral("apple")); // the first keystroke, before any search ran
        for (int i = 0; i < rows.rows.size(); ++i) {
            MessageContentView *content = rows.row(i)->content();
            QCOMPARE(content->presentation(), MessageContentView::Presentation::Plain);
            QVERIFY(content->markdownView()->isHidden());
            QCOMPARE(content->markdownView(), markdown[i]);
            QVERIFY(!content->plainText()->isHidden());
            QVERIFY(content->plainText()->drawnMarks().isEmpty());
        }

        // Rows take their marks a slice of time at a pass: a loaded machine spreads them over passes.
        rows.search.performSearch();
        using Mark = HighlightedText::Mark;
        // A mark is ((start, length), current): "apple" at 0 in row 0 is current, and at 7 in
        // "cherry apple" in row 2 is not; nextMatch moves current to row 2.
        QTRY_COMPARE(rows.row(0)->content()->plainText()->drawnMarks(), (QList<Mark>{{{0, 5}, true}}));
        QTRY_COMPARE(rows.row(2)->content()->plainText()->drawnMarks(), (QList<Mark>{{{7, 5}, false}}));
        QVERIFY(rows.row(1)->content()->plainText()->drawnMarks().isEmpty());
        rows.search.nextMatch();
        QTRY_COMPARE(rows.row(0)->content()->plainText()->drawnMarks(), (QList<Mark>{{{0, 5}, false}}));
        QTRY_COMPARE(rows.row(2)->content()->plainText()->drawnMarks(), (QList<Mark>{{{7, 5}, true}}));

        rows.search.clearSearch();
        for (int i = 0; i < rows.rows.size(); ++i) {
            MessageContentView *content = rows.row(i)->content();
            QCOMPARE(content->presentation(), MessageContentView::Presentation::Markdown);
            QCOMPARE(content->markdownView(), markdown[i]);
            // The Markdown views were kept through the query, so nothing needs rendering again.
            QVERIFY(content->markdownView()->isUpToDate());
            QVERIFY(!content->markdownView()->isHidden());
        }
    }

    // Measuring the rows (as the list does when any row changes) must not lay their texts out at some
    // other width, which would throw the plain text laid out ahead away.
    // A row is laid out before it shows (as one added to a visible list can be): its text still takes
    // the content's full height once shown, rendered or raw.
    void aRowLaidOutBeforeItShowsPresentsItsText_data()
    {
        QTest::addColumn<bool>("raw");
        QTest::newRow("rendered") << false;
        QTest::newRow("raw") << true;
    }
    // A row made after the window is shown, sized from heightForWidth(300) and laid out before
    // show(), must still give its text view the content's full height; the question is 150
    // characters.
    void aRowLaidOutBeforeItShowsPresentsItsText()
    {
        QFETCH(bool, raw);
        Rows rows({});
        QVERIFY(rows.show());
        const Message message = makeMessage(MessageRole::User, QStringLiteral("Hello there, a question. ").repeated(6));
        auto *row = new MessageView(rows.chat.viewModel, &rows.search, rows.chat.personas, message, &rows.window);
        // Toggled before showing, so the plain text is the view to check.
        if (raw)
            row->state().toggleRawMarkdown();
        row->setGeometry(0, 0, 300, row->heightForWidth(300));
        row->layout()->activate();
        row->show();
        QWidget *text = raw ? static_cast<QWidget *>(row->content()->plainText())
                            : static_cast<QWidget *>(row->content()->markdownView());
        QVERIFY(text);
        QTRY_VERIFY(text->isVisible());
        QVERIFY(row->content()->height() > 20);
        QCOMPARE(text->height(), row->content()->height());
        // The text's height is also what it asks for at its own width.
        QCOMPARE(text->height(), text->heightForWidth(text->width()));
    }

    void measuringRowsKeepsThePlainTextLaidOutAhead()
    {
        // A model name wider than the window: the header alone asks for more width than the row has.
        Rows rows({makeMessage(MessageRole::User, QStringLiteral("apple pie ").repeated(40)),
                   makeMessage(MessageRole::Assistant, QStringLiteral("**banana** split ").repeated(40),
                               QStringLiteral("a-model-with-a-very-long-name-").repeated(4))});
        rows.window.resize(300, 900);
        QVERIFY(rows.show());
        rows.search.showSearch(rows.chat.viewModel.messages());
        for (MessageView *row : rows.rows) {
            QTRY_VERIFY(row->content()->plainText());
            QTRY_VERIFY(row->content()->plainText()->isLaidOut(row->content()->plainText()->width()));
        }
        for (MessageView *row : rows.rows) {
            // Each row's size hint asks for exactly its width, not the header's wider wish.
            QCOMPARE(row->sizeHint().width(), row->width());
            // updateGeometry, the window's sizeHint and the posted layout requests replay what the
            // list does when a row changes; the plain texts must stay laid out at their own
            // widths.
            row->updateGeometry();
        }
        rows.window.sizeHint();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (MessageView *row : rows.rows) {
            HighlightedText *plain = row->content()->plainText();
            QVERIFY(plain->isLaidOut(plain->width()));
        }
    }

    // A refused row is Plain with no search open; its plain text shows marks only while a query
    // matches ("b" occurs once in deepList), and clearing leaves it Plain without marks.
    void rawRowsShowMarksOnlyWhileAQueryIsTyped()
    {
        Rows rows({makeMessage(MessageRole::Assistant, deepList())});
        MessageContentView *content = rows.row(0)->content();
        QCOMPARE(content->presentation(), MessageContentView::Presentation::Plain);
        rows.search.showSearch(rows.chat.viewModel.messages());
        rows.search.setSearchQuery(QStringLiteral("b"));
        rows.search.performSearch();
        QCOMPARE(content->plainText()->drawnMarks().size(), 1);
        rows.search.clearSearch();
        QCOMPARE(content->presentation(), MessageContentView::Presentation::Plain);
        QVERIFY(content->plainText()->drawnMarks().isEmpty());
    }

    // A raw row keeps its plain text through every query, so it sees each change of its marks, also those
    // back to marks it had before: a query typed again after clearing, the current match leaving and coming
    // back, a query with no match in it between two with the same matches.
    void aRawRowsMarksFollowEveryChangeOfTheQuery()
    {
        Message first = makeMessage(MessageRole::Assistant, QStringLiteral("pear plum pear"));
        const Message second = makeMessage(MessageRole::Assistant, QStringLiteral("pear"));
        Rows rows({first, second});
        // Every row is put in raw mode, so the plain text stays shown through all the steps.
        for (MessageView *row : rows.rows)
            row->state().toggleRawMarkdown();
        QVERIFY(rows.show());
        HighlightedText *plain = rows.row(0)->content()->plainText();
        QVERIFY(plain);
        using Mark = HighlightedText::Mark;
        // In "pear plum pear", pear is at 0 and 10 and plum at 5, each 4 characters long.
        const QList<Mark> pearFirstCurrent{{{0, 4}, true}, {{10, 4}, false}};
        const QList<Mark> pearNoneCurrent{{{0, 4}, false}, {{10, 4}, false}};
        rows.search.showSearch(rows.chat.viewModel.messages());
        const auto type = [&](const QString &query) {
            rows.search.setSearchQuery(query);
            rows.search.performSearch();
        };
        struct Step {
            std::function<void()> action;
            QList<Mark> marks;
        };
        // There are three pear matches, two here and one in the second message, so three nextMatch
        // steps bring the current mark back to offset 0.
        const QList<Step> steps{
            {[&] { type(QStringLiteral("pear")); }, pearFirstCurrent},
            {[&] { rows.search.nextMatch(); }, QList<Mark>{{{0, 4}, false}, {{10, 4}, true}}},
            {[&] { rows.search.nextMatch(); }, pearNoneCurrent}, // the current match in the other row
            {[&] { rows.search.nextMatch(); }, pearFirstCurrent},
            {[&] { type(QStringLiteral("kiwi")); }, {}},
            {[&] { type(QStringLiteral("pear")); }, pearFirstCurrent},
            {[&] { rows.search.clearSearch(); }, {}},
            {[&] { type(QStringLiteral("pear")); }, pearFirstCurrent},
            {[&] { type(QStringLiteral("plum")); }, QList<Mark>{{{5, 4}, true}}},
            {[&] {
                 // The message edited: its row has the new text before the search reads it again.
                 first.content = QStringLiteral("plum plum");
                 rows.row(0)->setMessage(first);
                 rows.search.updateMessages({first, second});
                 rows.search.performSearch();
             },
             QList<Mark>{{{0, 4}, true}, {{5, 4}, false}}},
        };
        // The step index goes into the failure message.
        for (qsizetype i = 0; i < steps.size(); ++i) {
            steps[i].action();
            QVERIFY2(plain->drawnMarks() == steps[i].marks, qPrintable(QStringLiteral("step %1").arg(i)));
        }
        // The row kept one plain text view through every step.
        QCOMPARE(rows.row(0)->content()->plainText(), plain);
    }

    // Attachments come newest first: the image at t0 plus 5 seconds leads with index 1, its place
    // in images, then the image and the text both at t0, the image first. Ids are "img_" or "txt_"
    // and the upper-case UUID without braces.
    void attachmentElementsNewestFirst()
    {
        const QDateTime t0 = QDateTime::currentDateTimeUtc();
        Message message = makeMessage(MessageRole::User, QStringLiteral("look"));
        MessageImage first{QUuid::createUuid(), {}, QStringLiteral("App"), std::nullopt, t0};
        MessageImage later{QUuid::createUuid(), {}, QStringLiteral("App"), std::nullopt, t0.addSecs(5)};
        MessageText sameTime{QUuid::createUuid(), QStringLiteral("text"), QStringLiteral("Editor"), std::nullopt, t0};
        message.images = {first, later};
        message.texts = {sameTime};
        const QList<AttachmentElement> elements = MessageAttachmentStrip::attachmentElements(message);
        QCOMPARE(elements.size(), 3);
        QCOMPARE(elements[0].id, QStringLiteral("img_") + later.id.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(elements[0].index, 1);
        QCOMPARE(elements[1].id, QStringLiteral("img_") + first.id.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(elements[2].id, QStringLiteral("txt_") + sameTime.id.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(elements[2].type, AttachmentType::Text);

        Rows rows({message, makeMessage(MessageRole::User, QStringLiteral("none"))});
        // A message with attachments gets a strip; one without gets none.
        QVERIFY(rows.row(0)->attachmentStrip());
        const QList<QWidget *> cells = rows.row(0)->attachmentStrip()->cells();
        QCOMPARE(cells.size(), 3);
        // Sent attachments use the input bar's own tiles, whoever built the row.
        QVERIFY(qobject_cast<ImagePreviewCell *>(cells[0]));
        QVERIFY(qobject_cast<ImagePreviewCell *>(cells[1]));
        QVERIFY(qobject_cast<TextPreviewCell *>(cells[2]));
        QVERIFY(!rows.row(1)->attachmentStrip());
        // An element id that names no attachment of the message gives no cell.
        QVERIFY(!MessageAttachmentStrip::cellFor(message, {QStringLiteral("img_x"), AttachmentType::Image, 7, t0},
                                                 nullptr));
    }

    // A sent message's attachment strip lies on the row's own background (blue for the user's), not on a
    // block of the window colour.
    void theAttachmentStripShowsTheRowBackground()
    {
        Message message = makeMessage(MessageRole::User, QStringLiteral("look"));
        message.texts = {{QUuid::createUuid(), QStringLiteral("line 001\nline 002"), QStringLiteral("Editor"),
                          std::nullopt, QDateTime::currentDateTimeUtc()}};
        Rows rows({message});
        QVERIFY(rows.show());
        MessageView *row = rows.row(0);
        MessageAttachmentStrip *strip = row->attachmentStrip();
        QVERIFY(strip && strip->isVisible());
        // grab paints at the device pixel ratio, so at() scales a logical point to its pixel.
        const QImage image = row->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        const auto at = [&](QPoint point) { return image.pixelColor((QPointF(point) * ratio).toPoint()); };
        // Left of the tiles, in the strip's margin, and below the strip where nothing but the row's
        // background is drawn.
        const QColor beside = at(strip->mapTo(row, QPoint(4, strip->height() / 2)));
        const QColor below = at(QPoint(row->width() / 2, row->height() - 4));
        QCOMPARE(beside, below);
        // The shared colour differs from the palette's Window colour, so the strip shows the row's
        // tint.
        QVERIFY(beside != row->palette().color(QPalette::Window));
    }
};

QTEST_MAIN(MessageViewTest)
#include "tst_MessageView.moc"
