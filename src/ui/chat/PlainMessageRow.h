#pragma once

#include "engine/Message.h"

#include <QWidget>

#include <memory>
#include <vector>

class ChatViewModel;
class QTextLayout;

// One message of the conversation shown as plain text under its author. The chat view keeps one row
// per message identity and hands it every new state of that message; only the paragraphs whose
// text changed are laid out again, so a streamed answer grows without re-wrapping what came before.
class PlainMessageRow : public QWidget {
    Q_OBJECT
public:
    PlainMessageRow(const Message &message, ChatViewModel &viewModel, QWidget *parent = nullptr);
    ~PlainMessageRow() override;

    QUuid messageId() const { return m_message.id; }
    const Message &message() const { return m_message; }
    void setMessage(const Message &message);

    // "You", the answering model, or "Assistant" when the model is not known.
    QString authorText() const;
    // The text as drawn: the content, or an ellipsis while an answer has not started.
    QString shownText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Paragraph;

    void setParagraphs(const QString &text);
    // The height of the text at a width; each paragraph measures itself once per width.
    qreal textHeight(int textWidth) const;
    qreal paragraphHeight(Paragraph &paragraph, int textWidth) const;
    void layOut(Paragraph &paragraph, int textWidth) const;
    int headerHeight() const;
    QFont headerFont() const;

    ChatViewModel &m_viewModel;
    Message m_message;
    std::vector<std::unique_ptr<Paragraph>> m_paragraphs;
};
