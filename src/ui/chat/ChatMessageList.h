#pragma once

#include "ui/message/MessageView.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

class ChatViewModel;
class PersonaManager;
class SearchService;
class ColumnLayout;

// The conversation as a column of rows, one per message identity, in message order, ended by a 1-point
// bottom anchor. Rows are made once and updated in place: a streamed answer touches only its own row.
// Rows sit in groups of consecutive rows, so that a row changing its height moves the groups below it,
// not every row of a long conversation.
class ChatMessageList : public QWidget {
    Q_OBJECT
public:
    // The widget that shows one message: built from the message and the view model, given every new state
    // of that message through setMessage().
    using Row = MessageView;

    static constexpr int rowSpacing = 8;
    static constexpr int horizontalPadding = 8;
    static constexpr int bottomPadding = 8;
    static constexpr int groupSize = 32;

    ChatMessageList(ChatViewModel &viewModel, SearchService *search, PersonaManager &personas,
                    QWidget *parent = nullptr);

    Row *row(const QUuid &messageId) const { return m_rows.value(messageId); }
    // In message order.
    QList<Row *> rows() const;
    QWidget *bottomAnchor() const { return m_bottomAnchor; }
    // 6 while a top bar shows above the list, 8 otherwise.
    void setTopPadding(int padding);

    // Brings the rows in line with the view model's messages.
    void sync();

private:
    void messageUpdated(const QUuid &id);
    bool rowsMatchMessages() const;
    void place(const QList<Row *> &order);
    QList<Row *> placedRows() const;
    QWidget *insertGroup(int index);
    void regroup(const QList<Row *> &order);
    void insertRow(const QList<Row *> &order, qsizetype index);
    void splitGroup(QWidget *group);
    void dropEmptyGroups();

    ChatViewModel &m_viewModel;
    SearchService *m_search;
    PersonaManager &m_personas;
    ColumnLayout *m_layout;
    QWidget *m_bottomAnchor;
    QHash<QUuid, Row *> m_rows;
    QList<Row *> m_order;
    QList<QWidget *> m_groups;
    // Set by an in-place update, whose list change then needs nothing more.
    bool m_rowUpdated = false;
};
