/*
 * Lays rows out by hand inside a scroll area: each persona's row sits at a fixed offset computed
 * from its index, and the contents widget is made exactly as tall as all rows. setPersonas()
 * replaces the list, drops the rows of removed personas, moves and updates the kept ones, then
 * builds whatever is near the view and relinks the tab order. Scrolling and resizing build more
 * rows as they come near; a row is destroyed only when its persona goes. An event filter on the
 * contents and on each row handles width changes, focus scrolling and the arrow keys.
 */
#include "ui/settings/personas/PersonaListView.h"

#include "ui/design/DesignSystem.h"
#include "ui/design/OverlayScrollBarStyle.h"
#include "ui/settings/StyledLabel.h"
#include "ui/settings/TextStyle.h"
#include "ui/settings/personas/PersonaRowView.h"

#include <QEvent>
#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>

namespace {

// Space above and below the empty-list text, on top of the list padding.
constexpr int emptyTextPadding = 16;

}

PersonaListView::PersonaListView(MakeRow makeRow, QWidget *parent)
    : QScrollArea(parent)
    , m_makeRow(std::move(makeRow))
    , m_contents(new QWidget)
    , m_emptyText(new StyledLabel(QStringLiteral("No personas created yet"), TextStyle::body(),
                                  DesignSystem::Colors::secondary, m_contents))
{
    setFrameShape(QFrame::NoFrame);
    // The rows take the keyboard, the list itself does not.
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    OverlayScrollBarStyle::apply(verticalScrollBar());
    viewport()->setAutoFillBackground(false);
    m_emptyText->setAlignment(Qt::AlignCenter);
    setWidget(m_contents);
    // The panel behind the list shows through.
    m_contents->setAutoFillBackground(false);
    m_contents->installEventFilter(this);
    // Fixed vertically: layoutContents() sets the height itself.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layoutContents();
}

QList<PersonaRowView *> PersonaListView::builtRows() const
{
    QList<PersonaRowView *> rows;
    for (const Persona &persona : m_personas) {
        // Rows not yet built have no entry and are left out.
        if (PersonaRowView *row = m_rows.value(persona.id))
            rows.append(row);
    }
    return rows;
}

void PersonaListView::setPersonas(const QList<Persona> &personas, const std::optional<QUuid> &selectedId)
{
    // The persona whose row has the keyboard, and those around it, nearest first: after it, then before.
    QList<QUuid> nearest;
    bool focusGoes = false;
    // The window's focus widget, which may be a row or a widget inside one.
    const QWidget *focus = window()->focusWidget();
    for (qsizetype i = 0; focus && i < m_personas.size(); ++i) {
        const PersonaRowView *row = m_rows.value(m_personas.at(i).id);
        if (!row || (row != focus && !row->isAncestorOf(focus)))
            continue;
        const QUuid id = m_personas.at(i).id;
        // True only when the focused row's persona is absent from the new list; a kept persona
        // keeps its row and its focus.
        focusGoes = std::none_of(personas.cbegin(), personas.cend(), [&id](const Persona &p) { return p.id == id; });
        // For a focused row at index 2 of five, the order is the ids at 3 and 4, then at 1 and 0.
        for (qsizetype j = i + 1; j < m_personas.size(); ++j)
            nearest.append(m_personas.at(j).id);
        for (qsizetype j = i - 1; j >= 0; --j)
            nearest.append(m_personas.at(j).id);
        break;
    }
    m_personas = personas;
    m_selectedId = selectedId;
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        const bool listed = std::any_of(personas.cbegin(), personas.cend(),
                                        [&it](const Persona &persona) { return persona.id == it.key(); });
        if (listed) {
            ++it;
            continue;
        }
        // The row may be running the click that removed it.
        it.value()->hide();
        it.value()->deleteLater();
        it = m_rows.erase(it);
    }
    // Kept rows move to their new index and take the new persona data and selection.
    for (qsizetype i = 0; i < personas.size(); ++i) {
        if (PersonaRowView *row = m_rows.value(personas.at(i).id))
            placeRow(row, i);
    }
    layoutContents();
    buildVisibleRows();
    // Called even when no row was built, since the kept rows may have changed order.
    chainFocus();
    if (!focusGoes)
        return;
    // The first candidate still present gets the focus; showRow() builds it if needed and scrolls
    // to it.
    for (const QUuid &id : std::as_const(nearest)) {
        const auto found = std::find_if(m_personas.cbegin(), m_personas.cend(), [&id](const Persona &p) { return p.id == id; });
        if (found != m_personas.cend()) {
            showRow(found - m_personas.cbegin())->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // No neighbour is left, so the host must place the keyboard elsewhere.
    Q_EMIT focusLeft();
}

int PersonaListView::rowTop(qsizetype index) const
{
    // With a row height of 36, index 0 sits at 6 and index 2 at 6 + 2 × 42 = 90.
    return listPadding + int(index) * (PersonaRowView::rowHeight() + rowSpacing);
}

void PersonaListView::layoutContents()
{
    const qsizetype count = m_personas.size();
    m_emptyText->setVisible(count == 0);
    int height = 0;
    if (count == 0) {
        const int text = m_emptyText->sizeHint().height();
        m_emptyText->setGeometry(listPadding, listPadding + emptyTextPadding,
                                 qMax(0, m_contents->width() - 2 * listPadding), text);
        // Padding and text margin on both sides around the text's height.
        height = 2 * listPadding + 2 * emptyTextPadding + text;
    } else {
        // The last row's top plus its height plus the bottom padding: three rows of 36 give 6 + 3
        // × 42 − 6 + 6 = 132.
        height = rowTop(count) - rowSpacing + listPadding;
    }
    m_contents->setFixedHeight(height);
    // The widget stops at 300 points; taller contents scroll inside it.
    setFixedHeight(qMin(height, maximumListHeight) + 2 * frameWidth());
}

void PersonaListView::placeRow(PersonaRowView *row, qsizetype index)
{
    const Persona &persona = m_personas.at(index);
    row->setPersona(persona);
    row->setSelected(m_selectedId == persona.id);
    row->setGeometry(listPadding, rowTop(index), qMax(0, m_contents->width() - 2 * listPadding),
                     PersonaRowView::rowHeight());
}

PersonaRowView *PersonaListView::buildRow(qsizetype index)
{
    const Persona &persona = m_personas.at(index);
    // A reference into the hash, so a missing id gets an entry that the factory fills at once.
    PersonaRowView *&row = m_rows[persona.id];
    if (!row) {
        row = m_makeRow(persona);
        row->setParent(m_contents);
        row->installEventFilter(this);
        placeRow(row, index);
        // A child added to a widget that is already shown needs its own show().
        row->show();
    }
    return row;
}

void PersonaListView::buildVisibleRows()
{
    if (m_personas.isEmpty())
        return;
    // What is in view and one view's height on either side, so the keyboard always finds its next row.
    const int view = qMax(viewport()->height(), maximumListHeight);
    const int top = verticalScrollBar()->value() - view;
    const int bottom = verticalScrollBar()->value() + 2 * view;
    const int step = PersonaRowView::rowHeight() + rowSpacing;
    // A negative top clamps to 0. With the scroll at 0, a view of 300 and a step of 42, top = −300
    // gives first row 0, and bottom = 600 gives last = 594 / 42 = 14, capped at the last index.
    const qsizetype first = qMax<qsizetype>(0, (top - listPadding) / step);
    const qsizetype last = qMin<qsizetype>(m_personas.size() - 1, qMax(0, bottom - listPadding) / step);
    bool built = false;
    for (qsizetype i = first; i <= last; ++i) {
        if (!m_rows.contains(m_personas.at(i).id)) {
            buildRow(i);
            built = true;
        }
    }
    if (built)
        chainFocus();
}

PersonaRowView *PersonaListView::showRow(qsizetype index)
{
    // An index out of range gives null, which the arrow keys rely on at either end of the list.
    if (index < 0 || index >= m_personas.size())
        return nullptr;
    PersonaRowView *row = buildRow(index);
    chainFocus();
    // The vertical margin keeps the list padding visible above or below the row.
    ensureWidgetVisible(row, 0, listPadding);
    return row;
}

void PersonaListView::chainFocus()
{
    // Tab and the arrow keys go through the rows in the list's order, whatever order they were built in.
    const QList<PersonaRowView *> rows = builtRows();
    // Links each built row to the next; unbuilt gaps are skipped.
    for (qsizetype i = 1; i < rows.size(); ++i)
        QWidget::setTabOrder(rows.at(i - 1), rows.at(i));
}

bool PersonaListView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_contents && event->type() == QEvent::Resize) {
        layoutContents();
        for (qsizetype i = 0; i < m_personas.size(); ++i) {
            if (PersonaRowView *row = m_rows.value(m_personas.at(i).id))
                placeRow(row, i);
        }
        // Returns false so the contents widget still gets its resize.
        return false;
    }
    auto *row = qobject_cast<PersonaRowView *>(watched);
    if (row && event->type() == QEvent::FocusIn) {
        ensureWidgetVisible(row, 0, listPadding);
    } else if (row && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            const QUuid id = row->persona().id;
            const auto found = std::find_if(m_personas.cbegin(), m_personas.cend(),
                                            [&id](const Persona &persona) { return persona.id == id; });
            const qsizetype index = found - m_personas.cbegin();
            if (PersonaRowView *next = showRow(key == Qt::Key_Up ? index - 1 : index + 1))
                next->setFocus(Qt::TabFocusReason);
            // The key is consumed even at an end of the list, where nothing moves.
            return true;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

void PersonaListView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    buildVisibleRows();
}

void PersonaListView::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    buildVisibleRows();
}
