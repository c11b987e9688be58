/*
 * Builds the chat input bar and keeps it in step with the chat view model and the provider list.
 * The constructor assembles the editor box, the attachment strip and the button row. It then wires
 * the editor and button signals to the send, stop and copy handlers, and mirrors the typed text
 * both ways with the view model. Any change to processing, attachments, texts or providers
 * triggers refresh. Pastes come in through takePaste as the editor's paste host, and images or
 * large text become attachments. Notifications either re-read the input settings or focus the
 * editor after a delay; these delayed requests belong to a context object that dropFocusRequests
 * replaces.
 */
#include "ui/chat/ChatInputView.h"

#include "engine/CapturedText.h"
#include "engine/ChatStreamingController.h"
#include "engine/ChatViewModel.h"
#include "engine/MessageAttachmentManager.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/OpenAIService.h"
#include "engine/ProviderConfigurationManager.h"
#include "engine/SettingsKeys.h"
#include "engine/TextChecks.h"
#include "engine/UserDefaults.h"
#include "platform/Log.h"
#include "ui/chat/AttachmentsPreviewView.h"
#include "ui/chat/EditorBoxFrame.h"
#include "ui/chat/FilePickerHelper.h"
#include "ui/chat/ImageMenuButtonView.h"
#include "ui/chat/InputTextEditorView.h"
#include "ui/chat/SendButtonView.h"
#include "ui/design/Clipboard.h"
#include "ui/design/ConditionalMaterialView.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Visibility.h"

#include <QDateTime>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QMimeData>
#include <QPalette>
#include <QVBoxLayout>

KIVO_LOGGING_CATEGORY(lcChatInputView, ChatInputView)

namespace {

// Trailing padding the editor keeps instead of buttonsContainerWidth while the button row is
// hidden; see readInputSettings.
constexpr int hiddenButtonsPadding = 8;
// What a paste came from when no application is in front: the desktop's clipboard.
const QString clipboardSource = QStringLiteral("Clipboard");

// The application in front while the user pastes: Kivo itself, or nothing.
QString pasteSource()
{
    const QString name = QGuiApplication::applicationDisplayName();
    // Falls back to clipboardSource when no window of this application has focus, or when the
    // display name is empty.
    return QGuiApplication::focusWindow() && !name.isEmpty() ? name : clipboardSource;
}

bool isLargePaste(const QString &text)
{
    // The byte test is strict: 32767 UTF-8 bytes stay in the editor and 32768 become an
    // attachment. Reaching the line-break count is enough on its own, even for short text.
    return TextChecks::utf8Length(text) > ChatInputView::largePasteBytes
        || TextChecks::hasAtLeastLineBreaks(text, ChatInputView::largePasteLineBreaks);
}

}

// m_buttonLayout is built on m_buttonRow in the initializer list, so m_buttonRow must be declared
// before it. The editor starts out parented to this and is moved into the box frame by
// makeEditorBox.
ChatInputView::ChatInputView(ChatViewModel &viewModel, ProviderConfigurationManager &providers, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_providers(providers)
    , m_column(new QVBoxLayout(this))
    , m_editor(new InputTextEditorView(this))
    , m_sendButton(new SendButtonView(this))
    , m_buttonRow(new QWidget(this))
    , m_buttonLayout(new QHBoxLayout(m_buttonRow))
    , m_focusRequests(new QObject(this))
{
    setObjectName(QStringLiteral("chatInputView"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The box is the column's only item at this point, so setAttachmentsPreview (inserting at
    // count() - 1, here 0) places the strip above it. Later setTopBanner calls insert at 0, above
    // both.
    m_column->addWidget(makeEditorBox());
    auto *attachments = new AttachmentsPreviewView(viewModel, this);
    setAttachmentsPreview(attachments);
    connect(m_editor, &InputTextEditorView::removeAttachmentRequested, attachments,
            &AttachmentsPreviewView::removeNewest);
    connect(attachments, &AttachmentsPreviewView::focusLeft, this, [this] { m_editor->setFocused(true); });
    auto *imageButton = new ImageMenuButtonView(this);
    connect(imageButton, &ImageMenuButtonView::selectImageRequested, this,
            [] { NotificationCenter::defaultCenter().post(NotificationName::selectPhoto); });
    setImageButton(imageButton);
    new FilePickerHelper(viewModel, this);

    // The editor is seeded before textChanged is connected below, so this first setText is not
    // written back into the view model.
    m_editor->setText(viewModel.newMessageText());
    m_editor->setPasteHost(this);
    connect(m_editor, &InputTextEditorView::sendRequested, this, &ChatInputView::handleSend);
    connect(m_editor, &InputTextEditorView::copyLastMessageRequested, this, &ChatInputView::copyLastAssistantMessage);
    connect(m_sendButton, &SendButtonView::sendRequested, this, &ChatInputView::handleSend);
    connect(m_sendButton, &SendButtonView::stopRequested, this, &ChatInputView::handleStop);
    connect(m_sendButton, &SendButtonView::focusLeft, this, [this] { m_editor->setFocused(true); });

    // Text is mirrored in both directions. The view model holds the draft, and a change made there
    // (for example after sending) is pushed back into the editor.
    connect(m_editor, &InputTextEditorView::textChanged, this,
            [this] { m_viewModel.setNewMessageText(m_editor->text()); });
    connect(&viewModel, &ChatViewModel::newMessageTextChanged, this, [this] {
        m_editor->setText(m_viewModel.newMessageText());
        refresh();
    });
    // refresh reads the processing state, the attachments and canSend, so each signal that can
    // change one of them is connected here.
    for (auto signal : {&ChatViewModel::isProcessingChanged, &ChatViewModel::selectedImageAttachmentsChanged,
                        &ChatViewModel::selectedTextsChanged})
        connect(&viewModel, signal, this, &ChatInputView::refresh);
    // isDisabled depends only on the provider list, so a change in providers must refresh the
    // editor and the send button.
    connect(&providers, &ProviderConfigurationManager::providersChanged, this, &ChatInputView::refresh);
    // The placeholder names the current model, so it follows model changes and service reloads.
    connect(&viewModel.openAIService(), &OpenAIService::currentModelChanged, this,
            &ChatInputView::refreshPlaceholder);
    connect(&viewModel, &ChatViewModel::serviceReloaded, this, &ChatInputView::refreshPlaceholder);

    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, NotificationName::inputSettingsChanged, [this](const Notification &) {
        readInputSettings();
    });
    center.addObserver(this, NotificationName::focusTextInput, [this](const Notification &) {
        // m_focusRequests is the timer's context: deleting it in dropFocusRequests cancels any
        // requests still pending.
        DesignSystem::after(DesignSystem::Duration::fast, m_focusRequests, [this] { m_editor->setFocused(true); });
    });

    // The signals fire only on changes, so the settings, enabled state and placeholder are applied
    // once here.
    readInputSettings();
    refresh();
    refreshPlaceholder();
}

QWidget *ChatInputView::makeEditorBox()
{
    auto *frame = new EditorBoxFrame;
    auto *grid = new QGridLayout(frame);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // The box paints the editor's gray backing itself, so that it follows the rounded corners.
    QPalette palette = m_editor->palette();
    palette.setColor(QPalette::Window, Qt::transparent);
    m_editor->setPalette(palette);
    // The editor and the button row share grid cell (0, 0). The row floats over the editor's
    // bottom-right corner, and the editor's trailing padding keeps text clear of it.
    m_editor->setParent(frame);
    grid->addWidget(m_editor, 0, 0);

    m_buttonRow->setObjectName(QStringLiteral("inputButtonRow"));
    m_buttonRow->setParent(frame);
    m_buttonLayout->setContentsMargins(DesignSystem::value(DesignSystem::Spacing::base),
                                       DesignSystem::value(DesignSystem::Spacing::xs),
                                       DesignSystem::value(DesignSystem::Spacing::base),
                                       DesignSystem::value(DesignSystem::Spacing::xs));
    m_buttonLayout->setSpacing(DesignSystem::value(DesignSystem::Spacing::small));
    m_sendButton->setParent(m_buttonRow);
    m_buttonLayout->addWidget(m_sendButton, 0, Qt::AlignVCenter);
    grid->addWidget(m_buttonRow, 0, 0, Qt::AlignRight | Qt::AlignBottom);

    // The material uses the frame's corner radius so the translucent backing matches the rounded
    // frame.
    auto *box = new ConditionalMaterialView(frame, Material::ultraThin,
                                            MaterialShape::roundedRectangle(EditorBoxFrame::cornerRadius), this);
    box->setObjectName(QStringLiteral("inputEditorBox"));
    return box;
}

void ChatInputView::setAttachmentsPreview(QWidget *strip)
{
    m_column->insertWidget(m_column->count() - 1, strip);
}

void ChatInputView::setTopBanner(QWidget *banner)
{
    m_column->insertWidget(0, banner);
}

void ChatInputView::setImageButton(QWidget *button)
{
    button->setParent(m_buttonRow);
    // Index 0 places the image button before the send button, which is already in the row.
    m_buttonLayout->insertWidget(0, button, 0, Qt::AlignVCenter);
    m_imageButton = button;
}

bool ChatInputView::hasAttachments() const
{
    return m_viewModel.attachments().hasPending();
}

bool ChatInputView::isInputEmpty() const
{
    // Emptiness is whatever the view model's canSend says, not just whether the editor holds text.
    return !m_viewModel.canSend();
}

bool ChatInputView::isDisabled() const
{
    return m_providers.providers().isEmpty();
}

QString ChatInputView::placeholderText() const
{
    const QString model = m_viewModel.openAIService().currentModel();
    // With model "x" this gives "Message x..."; with no current model it gives "Type a
    // message...".
    return model.isEmpty() ? QStringLiteral("Type a message...") : QStringLiteral("Message %1...").arg(model);
}

void ChatInputView::handleSend()
{
    // The only check here is that a provider exists; everything else is left to sendMessage.
    if (!isDisabled())
        m_viewModel.sendMessage();
}

void ChatInputView::handleStop()
{
    ChatStreamingController &streaming = m_viewModel.streaming();
    // Queued, so stopStreaming runs on a later event-loop pass, after the button's signal handler
    // has returned.
    QMetaObject::invokeMethod(this, [&streaming] { streaming.stopStreaming(); }, Qt::QueuedConnection);
}

bool ChatInputView::takePaste(const QMimeData &data)
{
    // The image is tried first. A null image, or one that addImage refuses, falls through to the
    // text check, so mixed data can still paste its text.
    if (data.hasImage()) {
        const QImage image = qvariant_cast<QImage>(data.imageData());
        const QString source = pasteSource();
        if (!image.isNull() && m_viewModel.attachments().addImage(image, source)) {
            qCInfo(lcChatInputView, "Image pasted and added to attachments from %s", qUtf8Printable(source));
            return true;
        }
    }
    if (!data.hasText())
        return false;
    const QString text = data.text();
    // Short text returns false, and the editor inserts it as a normal paste.
    if (!isLargePaste(text))
        return false;
    m_viewModel.attachments().addText(
        CapturedText{text, clipboardSource, std::nullopt, QDateTime::currentDateTime()});
    qCInfo(lcChatInputView, "Large text paste added as an attachment (%lld bytes)",
           static_cast<long long>(TextChecks::utf8Length(text)));
    return true;
}

void ChatInputView::copyLastAssistantMessage()
{
    const QList<Message> &messages = m_viewModel.messages();
    // Walks backward so the newest assistant message is the one copied. If there is none, the
    // clipboard is left untouched.
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if (it->role == MessageRole::Assistant) {
            Clipboard::copyText(it->content);
            return;
        }
    }
}

void ChatInputView::dropFocusRequests()
{
    // The pending requests run with their context: a new one takes its place.
    delete m_focusRequests;
    // A fresh context is required: the focusTextInput observer uses m_focusRequests for every
    // later request.
    m_focusRequests = new QObject(this);
}

void ChatInputView::readInputSettings()
{
    // A hidden button row narrows the editor's reserved trailing room from buttonsContainerWidth
    // (56) to hiddenButtonsPadding (8).
    m_hideInputButtons = UserDefaults::standard().boolValue(SettingsKeys::hideInputButtons);
    Visibility::set(m_buttonRow, !m_hideInputButtons);
    m_editor->setTrailingPadding(m_hideInputButtons ? hiddenButtonsPadding : buttonsContainerWidth);
}

void ChatInputView::refresh()
{
    const bool attachments = hasAttachments();
    const bool disabled = isDisabled();
    const bool processing = m_viewModel.isProcessing();
    // The editor and the send button receive the same processing and disabled state; only the send
    // button also needs to know whether the input is empty.
    m_editor->setProcessing(processing);
    m_editor->setIsDisabled(disabled);
    m_editor->setHasAttachments(attachments);
    m_sendButton->setProcessing(processing);
    m_sendButton->setInputEmpty(isInputEmpty());
    m_sendButton->setIsDisabled(disabled);
}

void ChatInputView::refreshPlaceholder()
{
    m_editor->setPlaceholder(placeholderText());
}
