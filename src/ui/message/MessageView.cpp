/*
 * One chat message row. It owns a MessageViewState that it shares with the header and the content,
 * and stacks the header, the content and, once attachments appear, an attachment strip in a
 * column. display asks the Markdown guard about each new text and passes the verdict (m_reason) to
 * header and content. If the content's Markdown view later refuses a text the guard allowed,
 * markdownRefused stores that reason and sends it again. The row paints its own rounded
 * background, whose colours depend on pending deletion, error and role. It also gives screen
 * readers its title and text, announcing only values that differ from the last ones announced.
 */
#include "ui/message/MessageView.h"

#include "engine/ChatStreamingController.h"
#include "engine/ChatViewModel.h"
#include "ui/design/Appearance.h"
#include "ui/design/Clipboard.h"
#include "ui/design/ColumnLayout.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/MenuOpener.h"
#include "ui/design/RoundedBox.h"
#include "ui/design/SystemImage.h"
#include "ui/design/TextWidgetAccessible.h"
#include "ui/message/MessageAccessibility.h"
#include "ui/message/MessageAttachmentStrip.h"
#include "ui/message/MessageBadge.h"
#include "ui/message/MessageContentView.h"
#include "ui/message/MessageHeaderView.h"
#include "ui/message/MessageIndicators.h"
#include "ui/message/MessageViewState.h"
#include "ui/message/PersonaIndicator.h"
#include "ui/message/markdown/MarkdownRenderingGuard.h"
#include "ui/message/search/SearchMarks.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

using namespace DesignSystem;

namespace {

QIcon symbolIcon(const QString &name, const QWidget *widget)
{
    // The icon is rendered at 16 pixels in the primary colour for the widget's current palette and
    // pixel ratio, so it matches the moment the menu is built.
    return QIcon(SystemImage::pixmap(name, 16, Colors::primary.resolve(widget->palette()), widget->devicePixelRatioF()));
}

}

MessageView::MessageView(ChatViewModel &chat, SearchService *search, PersonaManager &personas, const Message &message,
                         QWidget *parent)
    : QWidget(parent)
    , m_chat(chat)
    , m_state(new MessageViewState(this))
    , m_header(new MessageHeaderView(chat, personas, *m_state, this))
    , m_content(new MessageContentView(chat, search ? &SearchMarks::of(*search) : nullptr, *m_state, this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setFocusPolicy(Qt::TabFocus);
    auto *layout = new ColumnLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->setSpacing(int(value(Spacing::xs)));
    layout->addWidget(m_header);
    layout->addWidget(m_content);
    connect(m_content, &MessageContentView::markdownRefused, this, &MessageView::markdownRefused);
    connect(m_content, &MessageContentView::shownTextChanged, this, &MessageView::announceChanges);
    MessageAccessibility::install();
    // Pending deletion changes the background and border, so the row repaints whenever that set
    // changes.
    connect(&chat, &ChatViewModel::messagePairPendingDeletionChanged, this, [this] { update(); });
    m_message.id = message.id;
    // Passing true makes the guard judge the first text even when it equals the default content.
    display(message, true);
}

MessageView::~MessageView() = default;

void MessageView::setMessage(const Message &message)
{
    if (message == m_message)
        return;
    // Only a change of content reruns the guard. Changes to other fields reuse the stored verdict.
    display(message, message.content != m_message.content);
}

void MessageView::display(const Message &message, bool textChanged)
{
    // A missing strip forces the check, so a row that never had attachments checks again on each
    // display until some appear.
    const bool attachmentsChanged = message.images != m_message.images || message.texts != m_message.texts || !m_strip;
    m_message = message;
    // The guard is asked once per new text; the header and the text are told its verdict.
    if (textChanged)
        m_reason = MarkdownRenderingGuard::analyze(message.content);
    m_header->setMessage(message, m_reason);
    m_content->setMessage(message, m_reason);
    // This is called here as well as on shownTextChanged, because the title can change without new
    // text, for example the model name or persona.
    announceChanges();
    if (attachmentsChanged) {
        const bool hasAttachments = !message.images.isEmpty() || !message.texts.isEmpty();
        // The strip is made only once attachments exist. After that it is hidden rather than
        // removed.
        if (hasAttachments && !m_strip) {
            m_strip = new MessageAttachmentStrip(this);
            static_cast<ColumnLayout *>(layout())->addWidget(m_strip);
        }
        if (m_strip) {
            m_strip->setVisible(hasAttachments);
            m_strip->setMessage(message);
        }
    }
    update();
}

bool MessageView::shedContent(QDeadlineTimer deadline)
{
    return m_content->shed(deadline);
}

QString MessageView::accessibleTitle() const
{
    QString title = MessageHeaderView::spokenAuthor(m_message);
    // The persona name is added only when the chip exists and resolves a persona, giving for
    // example "Answer from " plus the label, ", " and the name.
    if (const PersonaIndicator *persona = m_header->personaIndicator(); persona && persona->persona())
        title += QStringLiteral(", ") + persona->persona()->name;
    return title;
}

QString MessageView::accessibleBadges() const
{
    QStringList labels;
    for (const MessageBadge *badge : m_header->indicators()->badges())
        labels.append(badge->label());
    return labels.join(QStringLiteral(", "));
}

QString MessageView::accessibleText() const
{
    return m_content->shownText();
}

void MessageView::announceChanges()
{
    // Called when the text was drawn anew, so screen readers hear no more often than the row repaints.
    if (!QAccessible::isActive())
        return;
    const QString title = accessibleTitle();
    if (title != m_announcedTitle) {
        m_announcedTitle = title;
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
    const QString text = accessibleText();
    if (text != m_announcedText)
        TextWidgetAccessible::textChanged(this, std::exchange(m_announcedText, text), text);
}

void MessageView::markdownRefused(MarkdownRenderingFallbackReason reason)
{
    // A row whose text the guard refused does not give it to the Markdown view, which still holds an
    // earlier text: only a refusal of the text shown counts.
    if (m_reason)
        return;
    m_reason = reason;
    // Both parts are told again, so the header shows the badge and the content falls back to the
    // raw text.
    m_header->setMessage(m_message, m_reason);
    m_content->setMessage(m_message, m_reason);
}

QSize MessageView::sizeHint() const
{
    // Before the first layout gives the row a width, the plain QWidget hint is used.
    if (width() <= 0)
        return QWidget::sizeHint();
    return {width(), heightForWidth(width())};
}

void MessageView::resizeEvent(QResizeEvent *event)
{
    // The hint follows the width.
    if (event->size().width() != event->oldSize().width())
        updateGeometry();
}

bool MessageView::isMarkedForDeletion() const
{
    return m_chat.messagePairPendingDeletion().contains(m_message.id);
}

QColor MessageView::backgroundColor() const
{
    const bool dark = Appearance::isDark(palette());
    // Pending deletion outranks an error, and an error outranks the role. For example, an answer
    // in dark mode with neither gets gray at 0.07.
    if (isMarkedForDeletion())
        return Colors::error.opacity(0.1).resolve(palette());
    if (m_message.error)
        return Colors::error.opacity(dark ? 0.2 : 0.1).resolve(palette());
    if (m_message.role != MessageRole::User)
        return Colors::gray.opacity(dark ? 0.07 : 0.05).resolve(palette());
    return Colors::info.opacity(0.2).resolve(palette());
}

QColor MessageView::borderColor() const
{
    if (isMarkedForDeletion())
        return Colors::error.opacity(0.5).resolve(palette());
    if (m_message.error)
        return Colors::error.opacity(0.2).resolve(palette());
    return Qt::transparent;
}

qreal MessageView::borderWidth() const
{
    // Pending deletion gives 1.5 and an error gives 1.0. A width of 0 sends paintEvent down the
    // cheaper RoundedBox path.
    if (isMarkedForDeletion())
        return 1.5;
    return m_message.error ? 1.0 : 0.0;
}

void MessageView::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const qreal width = borderWidth();
    if (width <= 0) {
        // From corner images and plain fills: an antialiased path as tall as a long answer cost a good part
        // of each frame while the answer streamed in.
        RoundedBox::paint(p, rect(), cornerRadius, backgroundColor(), Qt::transparent, event->rect());
    } else {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        p.fillPath(shape, backgroundColor());
        // The border is centred on the outline and clipped by it: only its inner half shows.
        const qreal half = width / 2;
        QPainterPath inner;
        inner.addRoundedRect(QRectF(rect()).adjusted(half / 2, half / 2, -half / 2, -half / 2), cornerRadius - half / 2,
                             cornerRadius - half / 2);
        p.strokePath(inner, QPen(borderColor(), half));
    }
    if (hasFocus()) {
        // Inside the row's edge, where its parts leave a margin.
        constexpr qreal ring = 2;
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Colors::accent.opacity(0.8).resolve(palette()), ring));
        p.setBrush(Qt::NoBrush);
        // Insetting by half the ring width keeps the 2-pixel stroke inside the row.
        p.drawRoundedRect(QRectF(rect()).adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2), cornerRadius - ring / 2,
                          cornerRadius - ring / 2);
    }
}

void MessageView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void MessageView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void MessageView::enterEvent(QEnterEvent *event)
{
    // Hover lives in the shared MessageViewState, which the header's action buttons were also
    // given.
    m_state->setHovered(true);
    QWidget::enterEvent(event);
}

void MessageView::leaveEvent(QEvent *event)
{
    m_state->setHovered(false);
    QWidget::leaveEvent(event);
}

void MessageView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Colours are resolved against the palette at paint time, so a palette change needs a repaint.
    if (event->type() == QEvent::PaletteChange)
        update();
}

QMenu *MessageView::createContextMenu()
{
    auto *menu = new QMenu(this);
    const bool processing = m_chat.isProcessing();
    // The raw toggle follows the double-click rule: it is offered only when the guard allowed the
    // text and the text is not empty.
    if (!m_reason && !m_message.content.isEmpty()) {
        const bool raw = m_state->showRawMarkdown();
        QAction *toggle = menu->addAction(symbolIcon(raw ? QStringLiteral("doc.text") : QStringLiteral("doc.plaintext"), this),
                                          raw ? QStringLiteral("Show Rendered Markdown") : QStringLiteral("Show Raw Markdown"));
        connect(toggle, &QAction::triggered, m_state, &MessageViewState::toggleRawMarkdown);
    }
    QAction *copy = menu->addAction(symbolIcon(QStringLiteral("doc.on.doc"), this), QStringLiteral("Copy Message"));
    connect(copy, &QAction::triggered, this, &MessageView::copyMessage);
    if (m_message.role == MessageRole::Assistant) {
        QAction *regenerate =
            menu->addAction(symbolIcon(QStringLiteral("arrow.clockwise"), this), QStringLiteral("Regenerate Response"));
        // Regenerate and Delete are disabled while the chat is processing.
        regenerate->setEnabled(!processing);
        connect(regenerate, &QAction::triggered, this, [this] { m_chat.streaming().regenerate(m_message.id); });
    }
    QAction *remove = menu->addAction(symbolIcon(QStringLiteral("trash"), this), QStringLiteral("Delete Message"));
    remove->setEnabled(!processing);
    connect(remove, &QAction::triggered, this, [this] {
        // The deletion is queued so requestDeletion runs after the triggered signal returns. The
        // lambda captures the chat and the id, not this row.
        QMetaObject::invokeMethod(
            &m_chat, [chat = &m_chat, id = m_message.id] { chat->requestDeletion(id); }, Qt::QueuedConnection);
    });
    return menu;
}

void MessageView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu();
    // The menu deletes itself once closed, since nothing else holds it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    MenuOpener::popup(menu, event->globalPos(), MenuOpener::openedBy(event));
}

void MessageView::copyMessage()
{
    // The raw message content is copied, not the rendered text that shownText() would give.
    Clipboard::copyText(m_message.content);
}
