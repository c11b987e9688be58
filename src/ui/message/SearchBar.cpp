/*
 * A find bar that mirrors the shared SearchService: typing pushes the query into the service, and
 * each stateChanged calls refresh, which shows or hides the bar, copies the query back and updates
 * the match counter. Return, Shift+Return and Escape are caught by an event filter on the field,
 * and a focusSearchInput notification puts the cursor in it.
 */
#include "ui/message/SearchBar.h"

#include "app/AppState.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/SearchService.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

SearchBar::SearchBar(AppState &appState, QWidget *parent)
    : QWidget(parent)
    , m_appState(appState)
    , m_field(new QLineEdit(this))
    , m_counter(new QLabel(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    m_field->setPlaceholderText(QStringLiteral("Search in chat"));
    m_field->installEventFilter(this);
    layout->addWidget(m_field, 1);
    layout->addWidget(m_counter);

    SearchService *search = appState.searchService();
    // textEdited fires only for the user's edits, not for setText in refresh, so copying the
    // service's query back into the field does not loop.
    connect(m_field, &QLineEdit::textEdited, this, [search](const QString &text) {
        search->setSearchQuery(text);
        search->searchQueryChanged();
    });
    connect(search, &SearchService::stateChanged, this, &SearchBar::refresh);
    NotificationCenter::defaultCenter().addObserver(this, NotificationName::focusSearchInput,
                                                    [this](const Notification &) { m_field->setFocus(); });
    // Brings visibility, text and counter in line with the service before any change arrives.
    refresh();
}

void SearchBar::refresh()
{
    SearchService *search = m_appState.searchService();
    setVisible(search->isSearchVisible());
    // Setting only when the text differs leaves the cursor and selection alone while the user
    // types.
    if (m_field->text() != search->searchQuery())
        m_field->setText(search->searchQuery());
    const auto [current, total] = search->matchPosition();
    // Match 2 of 5 shows "2/5"; with no matches the counter is empty.
    m_counter->setText(total > 0 ? QStringLiteral("%1/%2").arg(current).arg(total) : QString());
}

bool SearchBar::eventFilter(QObject *watched, QEvent *event)
{
    // Returning false lets the field handle every other key and event itself.
    if (watched != m_field || event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    SearchService *search = m_appState.searchService();
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        if (key->modifiers() & Qt::ShiftModifier)
            search->previousMatch();
        else
            search->nextMatch();
        return true;
    }
    if (key->key() == Qt::Key_Escape) {
        // A first Escape clears a non-empty query; an Escape with the query already empty hides
        // the bar.
        if (!search->searchQuery().isEmpty())
            search->clearSearch();
        else
            m_appState.hideSearch();
        return true;
    }
    return false;
}
