#pragma once

#include "ui/chat/PasteHost.h"

#include <QWidget>

class ChatViewModel;
class InputTextEditorView;
class ProviderConfigurationManager;
class QBoxLayout;
class QHBoxLayout;
class QMimeData;
class SendButtonView;

// The input bar: above the editor box, room for the pending attachments; the box holds the editor and,
// unless "hideInputButtons" is set, the button row over its trailing edge. The text being typed and the
// pending attachments belong to the chat view model. The bar decides when a message may be sent (a
// provider exists), turns pastes into attachments (images always, text when large), copies the last
// answer on Ctrl+C in a blank editor, stops a running answer, and takes the focus on "FocusTextInput".
class ChatInputView : public QWidget, public PasteHost {
    Q_OBJECT
public:
    // A paste of more UTF-8 bytes than this, or with this many line breaks, becomes a text attachment.
    static constexpr qsizetype largePasteBytes = 32767;
    static constexpr qsizetype largePasteLineBreaks = 500;
    // Room kept free for the buttons at the trailing side of the editor.
    static constexpr int buttonsContainerWidth = 56;

    ChatInputView(ChatViewModel &viewModel, ProviderConfigurationManager &providers, QWidget *parent = nullptr);

    InputTextEditorView *editor() const { return m_editor; }
    // Test seam: sendButton(), for tests that click and read it as a user would.
    SendButtonView *sendButton() const { return m_sendButton; }
    QWidget *buttonRow() const { return m_buttonRow; }
    QWidget *imageButton() const { return m_imageButton; }
    // Places the strip of pending attachments above the editor box.
    void setAttachmentsPreview(QWidget *strip);
    // Places a banner at the top of the bar, above the attachments.
    void setTopBanner(QWidget *banner);
    // Places the image button in the button row, before the send button.
    void setImageButton(QWidget *button);

    bool hideInputButtons() const { return m_hideInputButtons; }
    bool hasAttachments() const;
    bool isInputEmpty() const;
    bool isDisabled() const;
    QString placeholderText() const;

    void handleSend();
    void handleStop();
    // True when the pasted data became an attachment; false lets the editor paste as usual.
    bool takePaste(const QMimeData &data) override;
    void copyLastAssistantMessage();
    // Drops the focus requests still waiting to run: another view (a selector that opened) took the
    // keyboard since they were made.
    void dropFocusRequests();

private:
    QWidget *makeEditorBox();
    void readInputSettings();
    void refresh();
    void refreshPlaceholder();

    ChatViewModel &m_viewModel;
    ProviderConfigurationManager &m_providers;
    QBoxLayout *m_column;
    InputTextEditorView *m_editor;
    SendButtonView *m_sendButton;
    QWidget *m_buttonRow;
    QHBoxLayout *m_buttonLayout;
    QWidget *m_imageButton = nullptr;
    // The context of the pending focus requests ("FocusTextInput" puts the focus in the editor a moment later).
    QObject *m_focusRequests;
    bool m_hideInputButtons = false;
};
