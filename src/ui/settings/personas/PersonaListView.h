#pragma once

#include "engine/Persona.h"

#include <QHash>
#include <QScrollArea>
#include <QUuid>

#include <functional>
#include <optional>

class PersonaRowView;
class StyledLabel;

// The persona list of the personas page: one row per persona in the store's order, 6 points apart.
// Rows are built as they come near the visible part and are then kept per persona and updated in
// place. The list is as tall as its rows up to 300 points and scrolls beyond; without personas it
// shows "No personas created yet". The keyboard on a row whose persona goes moves to the next row (or the
// one before); focusLeft() tells when none is left to take it.
class PersonaListView : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int maximumListHeight = 300;
    static constexpr int rowSpacing = 6;
    static constexpr int listPadding = 6;

    using MakeRow = std::function<PersonaRowView *(const Persona &)>;

    explicit PersonaListView(MakeRow makeRow, QWidget *parent = nullptr);

    void setPersonas(const QList<Persona> &personas, const std::optional<QUuid> &selectedId);
    // Null while the persona's row is not built.
    PersonaRowView *row(const QUuid &id) const { return m_rows.value(id); }
    // The rows built so far, in the list's order.
    QList<PersonaRowView *> builtRows() const;
    // Builds the row of the persona at index when needed and scrolls it into view.
    PersonaRowView *showRow(qsizetype index);
    // Test seam: emptyText(), for tests that click and read it as a user would.
    StyledLabel *emptyText() const { return m_emptyText; }

    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    void focusLeft();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int rowTop(qsizetype index) const;
    void layoutContents();
    void buildVisibleRows();
    PersonaRowView *buildRow(qsizetype index);
    void placeRow(PersonaRowView *row, qsizetype index);
    void chainFocus();

    MakeRow m_makeRow;
    QWidget *m_contents;
    StyledLabel *m_emptyText;
    QList<Persona> m_personas;
    std::optional<QUuid> m_selectedId;
    QHash<QUuid, PersonaRowView *> m_rows;
};
