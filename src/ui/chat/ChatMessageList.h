#pragma once

#include "ui/message/MessageView.h"
#include "ui/message/markdown/MarkdownView.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QWidget>

class ChatViewModel;
class PersonaManager;
class SearchService;
class ColumnLayout;
class QKeyEvent;

// The conversation as a column of rows, one per message identity, in message order, ended by a 1-point
// bottom anchor. Rows are made once and updated in place: a streamed answer touches only its own row.
// Rows sit in groups of consecutive rows, and groups in blocks of consecutive groups, so that a row changing
// its height moves the rows below it in its group, the groups below it in its block and the blocks below,
// not every row or group of a long conversation (each widget moved is walked again at the next paint).
//
// A row whose message is gone leaves the column at once and is moved out of sight, not hidden (hiding
// visits every widget inside it), then destroyed over the passes of the event loop that follow, a slice of
// time each: its text gives its parts up a few at a time. Once the last one is gone, the memory they held
// goes back to the system (on a pool thread) the next time the app is not active and not streaming: the
// C library's trim holds the GUI thread's allocations up while it runs. A row that goes with the keyboard
// in it hands the keyboard to the row after it (or before it), or tells focusLeft() when none can take it.
//
// Scrolled, the list has the answers coming into sight make the parts of their text they let go (drawn long
// ago) as it moves, so that the pass that draws them only draws; then, over the passes that follow, a slice
// each (SliceScheduler), those a screen ahead in the direction of scrolling, nearest the screen first.
//
// From the keyboard the list is one stop: its current row, the one that last had the keyboard or else the
// last message (a new message makes the last one current while the keyboard is elsewhere). Up and Down go
// to the row before or after, Home and End to the first and the last, each brought into view; Tab goes
// from a row into its own buttons, links and code, then on. Screen readers see a list of the rows.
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
    static constexpr int blockSize = 8; // groups

    ChatMessageList(ChatViewModel &viewModel, SearchService *search, PersonaManager &personas,
                    QWidget *parent = nullptr);

    Row *row(const QUuid &messageId) const { return m_rows.value(messageId); }
    // In message order.
    QList<Row *> rows() const;
    // The row's place in rows(), or -1.
    qsizetype indexOfRow(const Row *row) const;
    // The row under a point of the list, or null.
    Row *rowAt(const QPoint &point) const;
    // The row in the Tab order; null while there is none.
    Row *currentRow() const { return m_current; }
    QWidget *bottomAnchor() const { return m_bottomAnchor; }
    // 6 while a top bar shows above the list, 8 otherwise.
    void setTopPadding(int padding);

    // Brings the rows in line with the view model's messages.
    void sync();

    // Shows or hides the list. Hidden while rows it dropped are still being destroyed, it only takes no
    // room, and hides once they are gone.
    void setShown(bool shown);
    // Test seam: rows that went are still being destroyed; tests wait for the end.
    // Rows and groups dropped and not destroyed yet.
    bool isReaping() const { return !m_retired.isEmpty(); }

    // How much of one pass the destruction of dropped rows may take.
    static constexpr int reapSliceMs = 4;
    // How long after the app was left (or the last dropped row went, while it is not active) the freed
    // memory is handed back (the highlighter's, then a delay later the rest), and how far out of sight
    // dropped rows are moved.
    static constexpr int trimDelayMs = 1000;
    static constexpr int retiredOffset = 1000000;

Q_SIGNALS:
    // The row that had the keyboard went, and no row left holds a control to take it.
    void focusLeft();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Shows the message's new state in its row only.
    void messageUpdated(qsizetype index, const Message &message);
    // The row that holds widget, or null.
    Row *rowHolding(QWidget *widget) const;
    // Puts row (the last one when null) in the Tab order, in place of the one there.
    void setCurrent(Row *row);
    // Moves the keyboard to another row for Up, Down, Home and End from within row; false for other keys.
    bool moveByKey(Row *row, const QKeyEvent *event);
    // Gives row the keyboard and scrolls it into view.
    void focusRow(Row *row);
    // Scrolls the least that shows row, from its top when it is taller than the view.
    void reveal(Row *row);
    // When the keyboard is in a row that is going, hands it to the nearest row that stays.
    void keepFocusFrom(const QHash<QUuid, Row *> &going, const QList<Row *> &order);
    void place(const QList<Row *> &order);
    QList<Row *> placedRows() const;
    QWidget *insertGroup(int index);
    void regroup(const QList<Row *> &order);
    void insertRow(const QList<Row *> &order, qsizetype index);
    void splitGroup(QWidget *group);
    void splitBlock(QWidget *block);
    void dropEmptyGroups();
    void retire(QWidget *widget);
    void destroyRetired();
    // Once the app has been left: first the highlighter's memory, a delay later the trim.
    void trimWhenIdle();
    // Finds the widget the scroll area around the list moves (the list, or a column holding it) and watches it.
    void watchScrolling();
    // The scroll area moved the list by moved pixels down (up when negative).
    void scrolled(int moved);
    // The part of the list the scroll area's viewport shows (empty while hidden).
    QRect visibleArea() const;
    // The rows that lie in area, top to bottom.
    QList<Row *> rowsIn(const QRect &area) const;
    // How many parts a scroll lets prepareAhead() make: half of those that keep their layouts, and fewer
    // where the parts in visible leave less room.
    int aheadAllowance(const QRect &visible) const;
    // Has the rows in area make the parts of their text they let go, from the bottom of area up or from
    // its top down, until the allowance runs out; true once all are made.
    bool prepareRows(const QRect &area, bool bottomFirst, MarkdownView::Allowance &allowance);
    // Makes what is on screen and then a screen ahead in SliceScheduler's passes, a slice each.
    void scheduleAhead();
    // A slice of that, until the deadline; true once all is made or the allowance is spent.
    bool prepareAhead(QDeadlineTimer deadline);

    ChatViewModel &m_viewModel;
    SearchService *m_search;
    PersonaManager &m_personas;
    ColumnLayout *m_layout;
    QWidget *m_bottomAnchor;
    QHash<QUuid, Row *> m_rows;
    QList<Row *> m_order;
    QPointer<Row> m_current;
    // A button of a row that has the keyboard, whose arrow keys go to the list (a button takes Up as
    // Shift+Tab).
    QPointer<QWidget> m_keysFrom;
    // The current row was chosen by the keyboard, not taken as the last one.
    bool m_currentChosen = false;
    QList<QWidget *> m_groups; // in order, over all blocks
    QList<QWidget *> m_blocks;
    // Rows and groups no longer shown, destroyed one per pass of the event loop.
    QList<QPointer<QWidget>> m_retired;
    QTimer m_reaper;
    QTimer m_trim; // hands the freed memory back once the conversation rests and the app is left
    bool m_trimPending = false; // rows were destroyed since the last trim
    bool m_highlighterReleased = false; // the first step of the trim is done
    bool m_shown = true;
    QPointer<QWidget> m_scrolled; // what the scroll area moves: the list or a column holding it
    int m_scrollDirection = 0; // -1 toward the top, 1 toward the end, 0 before the first scroll
    // How many parts prepareAhead() may still make before the list scrolls again: made ahead, a part drawn
    // long ago gives its layout up to it, and more parts than keep their layouts would take turns for ever.
    int m_prepareAllowance = 0;
};
