#include "ui/chat/ChatMessageList.h"

#include "engine/ChatViewModel.h"

#include <QVBoxLayout>

ChatMessageList::ChatMessageList(ChatViewModel &viewModel, SearchService *search, PersonaManager &personas,
                                 QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_search(search)
    , m_personas(personas)
    , m_layout(new QVBoxLayout(this))
    , m_bottomAnchor(new QWidget(this))
{
    setObjectName(QStringLiteral("chatMessageList"));
    m_layout->setContentsMargins(horizontalPadding, rowSpacing, horizontalPadding, bottomPadding);
    m_layout->setSpacing(rowSpacing);
    m_bottomAnchor->setObjectName(QStringLiteral("bottomAnchor"));
    m_bottomAnchor->setFixedHeight(1);
    m_layout->addWidget(m_bottomAnchor);
    m_layout->addStretch(1);
    connect(&viewModel, &ChatViewModel::messageUpdated, this, &ChatMessageList::messageUpdated);
    connect(&viewModel, &ChatViewModel::messagesChanged, this, [this] {
        if (!std::exchange(m_rowUpdated, false) || !rowsMatchMessages())
            sync();
    });
    sync();
}

QList<ChatMessageList::Row *> ChatMessageList::rows() const
{
    return m_order;
}

void ChatMessageList::setTopPadding(int padding)
{
    const QMargins margins = m_layout->contentsMargins();
    if (margins.top() != padding)
        m_layout->setContentsMargins(margins.left(), padding, margins.right(), margins.bottom());
}

void ChatMessageList::messageUpdated(const QUuid &id)
{
    const qsizetype index = m_viewModel.indexOfMessage(id);
    Row *row = m_rows.value(id);
    if (index < 0 || !row)
        return;
    row->setMessage(m_viewModel.messages().at(index));
    m_rowUpdated = true;
}

bool ChatMessageList::rowsMatchMessages() const
{
    const QList<Message> &messages = m_viewModel.messages();
    if (messages.size() != m_order.size())
        return false;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (messages.at(i).id != m_order.at(i)->messageId())
            return false;
    }
    return true;
}

void ChatMessageList::sync()
{
    const QList<Message> &messages = m_viewModel.messages();
    QHash<QUuid, Row *> unused = m_rows;
    QList<Row *> order;
    order.reserve(messages.size());
    for (const Message &message : messages) {
        Row *row = unused.take(message.id);
        if (row)
            row->setMessage(message);
        else
            row = new Row(m_viewModel, m_search, m_personas, message, this);
        order.append(row);
    }
    for (Row *row : std::as_const(unused))
        delete row;
    // Rows already in place stay where they are; only the others move.
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (m_layout->itemAt(int(i)) && m_layout->itemAt(int(i))->widget() == order.at(i))
            continue;
        m_layout->removeWidget(order.at(i));
        m_layout->insertWidget(int(i), order.at(i));
        order.at(i)->show();
    }
    m_rows.clear();
    for (Row *row : std::as_const(order))
        m_rows.insert(row->messageId(), row);
    m_order = order;
}
