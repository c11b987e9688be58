/*
 * Lays out a message header's hover buttons in a row and keeps them in step with the chat and the
 * row's view state. setMessage stores the message and its fallback reason, adds the regenerate
 * button the first time an assistant message arrives, then calls refresh. refresh sets every
 * button's symbol, label, visibility and placeholder state again, and it also runs whenever the
 * raw view, the copied flag, the processing flag or the set of pairs pending deletion changes. One
 * animation drives a single reveal value shared by all buttons.
 */
#include "ui/message/MessageActionButtons.h"

#include "engine/ChatStreamingController.h"
#include "engine/ChatViewModel.h"
#include "ui/design/Clipboard.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/MessageIconButton.h"
#include "ui/message/MessageViewState.h"

#include <QHBoxLayout>

using namespace DesignSystem;

MessageActionButtons::MessageActionButtons(ChatViewModel &chat, MessageViewState &state, QWidget *parent)
    : QWidget(parent)
    , m_chat(chat)
    , m_state(state)
    , m_delete(new MessageIconButton(this))
    , m_rawToggle(new MessageIconButton(this))
    , m_copy(new MessageIconButton(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(value(Spacing::xs)));
    layout->addWidget(m_delete);
    layout->addWidget(m_rawToggle);
    layout->addWidget(m_copy);
    // Each keeps its 16-point square in a narrow header: the layout would otherwise squeeze them.
    for (MessageIconButton *button : {m_delete, m_rawToggle, m_copy})
        button->setFixedSize(MessageIconButton::side, MessageIconButton::side);

    m_delete->setSymbol(QStringLiteral("trash"));
    m_delete->setColors(Colors::secondary, Colors::destructive);
    m_delete->setLabel(QStringLiteral("Delete message"));
    connect(m_delete, &QAbstractButton::clicked, this, [this] {
        // The id is read at click time, and requestDeletion runs later from the event loop, after
        // this click handler has returned.
        QMetaObject::invokeMethod(
            &m_chat, [chat = &m_chat, id = m_message.id] { chat->requestDeletion(id); }, Qt::QueuedConnection);
    });
    // The toggle is handled by the shared view state, and refresh then follows through
    // showRawMarkdownChanged.
    connect(m_rawToggle, &QAbstractButton::clicked, &m_state, &MessageViewState::toggleRawMarkdown);
    connect(m_copy, &QAbstractButton::clicked, this, &MessageActionButtons::copy);

    // A single animation serves every button, and revealChanged copies its value to each of them.
    m_fade.setDuration(milliseconds(Duration::fast));
    m_fade.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, &MessageActionButtons::revealChanged);
    connect(&state, &MessageViewState::isHoveredChanged, this, [this] {
        m_fade.stop();
        // The fade restarts from the current reveal, not from 0 or 1, so a hover that reverses
        // mid-fade continues from where it is. The copy button stands for all of them because each
        // holds the same value.
        m_fade.setStartValue(m_copy->reveal());
        m_fade.setEndValue(m_state.isHovered() ? 1.0 : 0.0);
        m_fade.start();
    });
    connect(&state, &MessageViewState::showRawMarkdownChanged, this, &MessageActionButtons::refresh);
    connect(&state, &MessageViewState::showCopiedChanged, this, &MessageActionButtons::refresh);
    connect(&chat, &ChatViewModel::isProcessingChanged, this, &MessageActionButtons::refresh);
    connect(&chat, &ChatViewModel::messagePairPendingDeletionChanged, this, &MessageActionButtons::refresh);
}

QList<MessageIconButton *> MessageActionButtons::buttons() const
{
    // Same order as the layout: delete, regenerate when present, raw toggle, copy.
    QList<MessageIconButton *> all{m_delete};
    if (m_regenerate)
        all.append(m_regenerate);
    all << m_rawToggle << m_copy;
    return all;
}

void MessageActionButtons::addRegenerate()
{
    m_regenerate = new MessageIconButton(this);
    m_regenerate->setFixedSize(MessageIconButton::side, MessageIconButton::side);
    // Index 1 places the button right after delete, matching the order that buttons() returns.
    static_cast<QHBoxLayout *>(layout())->insertWidget(1, m_regenerate);
    // Screen readers take the buttons in the order of the children: as they stand on screen.
    m_regenerate->stackUnder(m_rawToggle);
    m_regenerate->setSymbol(QStringLiteral("arrow.clockwise"));
    m_regenerate->setColors(Colors::secondary, Colors::primary);
    m_regenerate->setLabel(QStringLiteral("Regenerate this response with a new completion"),
                           QStringLiteral("Regenerate response"));
    // A button added while the row is already revealed starts at the current reveal instead of
    // starting hidden.
    m_regenerate->setReveal(m_copy->reveal());
    connect(m_regenerate, &QAbstractButton::clicked, this,
            [this] { m_chat.streaming().regenerate(m_message.id); });
}

void MessageActionButtons::setMessage(const Message &message, std::optional<MarkdownRenderingFallbackReason> reason)
{
    m_message = message;
    m_reason = reason;
    // The m_regenerate check stops a later setMessage from adding a second button, and a row whose
    // message stops being an assistant one keeps the button it already has.
    if (message.role == MessageRole::Assistant && !m_regenerate)
        addRegenerate();
    refresh();
}

void MessageActionButtons::refresh()
{
    const bool processing = m_chat.isProcessing();
    // While an answer is being processed, delete, and regenerate when present, become
    // placeholders.
    m_delete->setPlaceholder(processing);
    // The first press marks the pair for deletion: the button then says so as a pressed toggle.
    const bool marked = m_chat.messagePairPendingDeletion().contains(m_message.id);
    // The button is checkable only while its pair is marked, so an unmarked press is an ordinary
    // click that leaves nothing checked.
    m_delete->setCheckable(marked);
    m_delete->setChecked(marked);
    if (m_regenerate)
        m_regenerate->setPlaceholder(processing);

    const bool hasContent = !m_message.content.isEmpty();
    // The raw toggle is hidden when there is a fallback reason or the message is empty.
    m_rawToggle->setVisible(!m_reason && hasContent);
    const bool raw = m_state.showRawMarkdown();
    m_rawToggle->setSymbol(raw ? QStringLiteral("doc.text") : QStringLiteral("doc.plaintext"));
    m_rawToggle->setLabel(raw ? QStringLiteral("Show rendered markdown") : QStringLiteral("Show raw markdown"));

    m_copy->setVisible(hasContent);
    const bool copied = m_state.showCopied();
    m_copy->setSymbol(copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"));
    m_copy->setLabel(copied ? QStringLiteral("Copied to clipboard") : QStringLiteral("Copy message"));
    if (copied)
        m_copy->setColors(Colors::confirmation, Colors::confirmation);
    else
        m_copy->setColors(Colors::secondary, Colors::primary);
    // The tinted backdrop at 0.1 opacity shows only while the copy confirmation does.
    m_copy->setBackdrop(copied ? std::optional<DesignColor>(Colors::confirmation.opacity(0.1)) : std::nullopt);
}

void MessageActionButtons::revealChanged()
{
    // The animation value runs between 0 and 1 and goes to every button, regenerate included when
    // it exists.
    const qreal reveal = m_fade.currentValue().toReal();
    for (MessageIconButton *button : buttons())
        button->setReveal(reveal);
}

void MessageActionButtons::copy()
{
    Clipboard::copyText(m_message.content);
    m_state.setShowCopied(true);
    // Every click schedules its own reset; an earlier one is not cancelled.
    after(Duration::notification, &m_state, [state = &m_state] { state->setShowCopied(false); });
}
