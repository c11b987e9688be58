/*
 * Builds the find bar and ties it to the app's SearchService. Edits in the field go to the service
 * as the query; the service's signals come back to queryUpdated, which copies the service's query
 * into the field when they differ, and to refresh, which sets the bar's visibility, the counter
 * and the button states. Keys reach the bar through an event filter on the field, which claims
 * Return, Enter and Escape ahead of window shortcuts and passes presses to handleKey. The buttons
 * step, clear or close through the service and AppState, and the bar paints its own rounded
 * background.
 */
#include "ui/message/search/SearchBar.h"

#include "app/state/AppState.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/SearchService.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Material.h"
#include "ui/design/MessageIconButton.h"
#include "ui/design/SystemImage.h"
#include "ui/message/search/MatchAnnouncement.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

using namespace DesignSystem;

namespace {

// Each bar button gets one colour for both of its states and starts fully revealed; refresh later
// lowers the clear button's reveal to 0 while the query is empty.
MessageIconButton *barButton(const QString &symbol, const DesignColor &color, QWidget *parent)
{
    auto *button = new MessageIconButton(parent);
    // Its own size whatever room the bar is given: a layout that once squeezed it would keep it so.
    button->setFixedSize(MessageIconButton::side, MessageIconButton::side);
    button->setSymbol(symbol);
    button->setColors(color, color);
    button->setSymbolOpacity(1.0);
    button->setReveal(1.0);
    return button;
}

}

SearchBar::SearchBar(AppState &appState, QWidget *parent)
    : QWidget(parent)
    , m_appState(appState)
    , m_field(new QLineEdit(this))
    , m_counter(new QLabel(this))
    , m_clear(barButton(QStringLiteral("xmark.circle.fill"), Colors::secondary, this))
    , m_previous(barButton(QStringLiteral("chevron.up"), Colors::primary, this))
    , m_next(barButton(QStringLiteral("chevron.down"), Colors::primary, this))
    , m_close(barButton(QStringLiteral("xmark"), Colors::secondary, this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(int(value(Spacing::small)));
    layout->addWidget(new SystemImage(QStringLiteral("magnifyingglass"), 10, Colors::secondary, 1.0, this));
    m_field->setPlaceholderText(QStringLiteral("Search messages..."));
    m_field->setAccessibleName(QStringLiteral("Search messages"));
    m_clear->setLabel(QStringLiteral("Clear search"));
    // Inside the field: the pointer's alone, as every field's clear button.
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_previous->setLabel(QStringLiteral("Previous match"));
    m_next->setLabel(QStringLiteral("Next match"));
    m_close->setLabel(QStringLiteral("Close search"));
    m_field->setFrame(false);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette fieldPalette = m_field->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(fieldPalette);
    m_field->installEventFilter(this);
    layout->addWidget(m_field, 1);
    m_counter->setFont(systemFont(10));
    m_counter->setTextFormat(Qt::PlainText);
    QPalette counterPalette = m_counter->palette();
    counterPalette.setColor(QPalette::WindowText, Colors::secondary.resolve(counterPalette));
    m_counter->setPalette(counterPalette);
    layout->addWidget(m_counter);
    layout->addWidget(m_clear);
    auto *steps = new QHBoxLayout;
    steps->setSpacing(int(value(Spacing::xs)));
    steps->addWidget(m_previous);
    steps->addWidget(m_next);
    layout->addLayout(steps);
    layout->addWidget(m_close);

    SearchService *search = appState.searchService();
    // textEdited fires only on the user's edits, not on setText, so queryUpdated writing the
    // service's query into the field never loops back into setSearchQuery.
    connect(m_field, &QLineEdit::textEdited, search, &SearchService::setSearchQuery);
    connect(search, &SearchService::searchQueryUpdated, this, &SearchBar::queryUpdated);
    connect(search, &SearchService::stateChanged, this, &SearchBar::refresh);
    connect(m_clear, &QAbstractButton::clicked, this, [this, search] {
        search->clearSearch();
        focusField();
    });
    connect(m_previous, &QAbstractButton::clicked, search, &SearchService::previousMatch);
    connect(m_next, &QAbstractButton::clicked, search, &SearchService::nextMatch);
    connect(m_close, &QAbstractButton::clicked, this, [this] { m_appState.hideSearch(); });
    NotificationCenter::defaultCenter().addObserver(this, NotificationName::focusSearchInput,
                                                    [this](const Notification &) { focusField(); });
    // Parented to the bar, so the announcer lives exactly as long as the bar does.
    new MatchAnnouncement(*search, this);
    // Shows a query the service already holds without sending it back, since setText does not emit
    // textEdited.
    m_field->setText(search->searchQuery());
    m_translucent = Materials::translucent();
    // Brings visibility, counter and buttons in line with the service's state before any of its
    // signals arrive.
    refresh();
}

void SearchBar::queryUpdated()
{
    SearchService *search = m_appState.searchService();
    // The texts match when the change came from this field, so the field is left alone and its
    // cursor does not move.
    if (m_field->text() != search->searchQuery())
        m_field->setText(search->searchQuery());
    if (search->isSearchVisible())
        search->searchQueryChanged();
}

void SearchBar::refresh()
{
    SearchService *search = m_appState.searchService();
    setVisible(search->isSearchVisible());
    const bool matches = !search->searchMatches().isEmpty();
    const auto [current, total] = search->matchPosition();
    m_counter->setVisible(matches);
    // With current 3 and total 12 the counter reads "3/12"; with no matches it is hidden and
    // emptied.
    m_counter->setText(matches ? QStringLiteral("%1/%2").arg(current).arg(total) : QString());
    m_clear->setReveal(search->searchQuery().isEmpty() ? 0.0 : 1.0);
    m_previous->setEnabled(matches);
    m_next->setEnabled(matches);
}

void SearchBar::focusField()
{
    m_field->setFocus(Qt::OtherFocusReason);
}

void SearchBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    focusField();
}

bool SearchBar::handleKey(int key, Qt::KeyboardModifiers modifiers)
{
    SearchService *search = m_appState.searchService();
    // Enter is the keypad's key, so both keys step the same way.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Both are handled here, so the field never reports Return on top of a step.
        if (modifiers & Qt::ShiftModifier)
            search->previousMatch();
        else
            search->nextMatch();
        return true;
    }
    // Escape works in two stages: the first press clears a non-empty query and keeps the focus in
    // the field, and a press on an empty field closes the bar.
    if (key == Qt::Key_Escape) {
        if (!search->searchQuery().isEmpty()) {
            search->clearSearch();
            focusField();
        } else {
            m_appState.hideSearch();
        }
        return true;
    }
    // Any other key is not consumed, so the field handles it as normal typing.
    return false;
}

bool SearchBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_field)
        return false;
    // Accepting the override makes Qt deliver these keys to the field as key presses instead of
    // firing a window shortcut, and the press then comes back through this filter to handleKey.
    if (event->type() == QEvent::ShortcutOverride) {
        // Keep Return and Escape from any shortcut of the window while the field has the focus.
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Escape && key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        event->accept();
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Returning true for Return, Enter and Escape keeps the field from also seeing them.
    return handleKey(key->key(), key->modifiers());
}

void SearchBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset centres the one-pixel stroke on whole pixels inside the widget, so its
    // edges are not clipped.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), value(Radius::medium), value(Radius::medium));
    p.fillPath(shape, Materials::fill(Material::ultraThick, m_translucent));
    p.strokePath(shape, QPen(Colors::gray.opacity(0.2).resolve(palette()), 1));
}
