/*
 * Lays out the personas tab and turns clicks into persona picks or a request to create personas.
 * rebuild() appends every row through one lambda that numbers the rows in order and puts spacing
 * between them. rowClicked() passes that row number straight to the selector model, so row 0 is
 * the None row whenever it is shown.
 */
#include "ui/selector/SelectorPersonasList.h"

#include "engine/PersonaManager.h"
#include "ui/selector/SelectorListCanvas.h"
#include "ui/selector/SelectorModel.h"

SelectorPersonasList::SelectorPersonasList(SelectorModel &model, PersonaManager &personas, QWidget *parent)
    : SelectorList(model, parent)
    , m_personas(personas)
{
    setObjectName(QStringLiteral("selectorPersonasList"));
    setAccessibleName(QStringLiteral("Personas"));
    canvas()->setAccessibleName(QStringLiteral("Personas"));
}

bool SelectorPersonasList::showsCreateRow() const
{
    // True only when no persona exists at all; the list then holds the single create row.
    return m_personas.personas().isEmpty() && model().filteredPersonas().isEmpty();
}

void SelectorPersonasList::rebuild()
{
    const std::optional<Persona> inUse = m_personas.selectedPersona();
    const qreal rowHeight = SelectorListCanvas::rowHeight();
    QList<SelectorListItem> items;
    qreal y = topPadding;
    auto add = [&](const QString &title, const QString &symbol, bool checked) {
        // Spacing goes between rows only, never above the first row.
        if (!items.isEmpty())
            y += rowSpacing;
        SelectorListItem item;
        // The count before appending, so rows are numbered 0, 1, 2 in the order they are added.
        item.row = int(items.size());
        item.title = title;
        item.symbol = symbol;
        item.checked = checked;
        item.top = y;
        item.height = rowHeight;
        items.append(item);
        y += rowHeight;
    };
    if (showsCreateRow()) {
        add(createRowTitle, QStringLiteral("plus.circle"), false);
    } else {
        if (model().shouldShowNoneOption())
            add(noneRowTitle, QStringLiteral("person.slash"), !inUse);
        for (const Persona &persona : model().filteredPersonas())
            add(persona.name, QString(), inUse && inUse->id == persona.id);
    }
    canvas()->setItems(std::move(items), y + bottomPadding);
}

int SelectorPersonasList::appearRow() const
{
    return m_personas.selectedIndex(model().filteredPersonas(), model().shouldShowNoneOption());
}

void SelectorPersonasList::rowClicked(int row)
{
    if (showsCreateRow())
        model().clickCreatePersona();
    else
        model().clickPersona(row);
}
