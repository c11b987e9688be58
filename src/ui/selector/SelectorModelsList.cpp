/*
 * Lays out the models tab from the selector model's filtered providers and turns clicks back into
 * model picks. rebuild() walks filteredProviders(), appending a header item per provider and a row
 * item per model while adding up each item's top, then hands the items and the total height to the
 * canvas. appearRow() finds the active provider's selected model in the same filtered data, and
 * rowClicked() maps a row number through flattenedModels() to clickModel().
 */
#include "ui/selector/SelectorModelsList.h"

#include "engine/ProviderConfigurationManager.h"
#include "ui/selector/SelectorListCanvas.h"
#include "ui/selector/SelectorModel.h"

SelectorModelsList::SelectorModelsList(SelectorModel &model, ProviderConfigurationManager &providers,
                                       QWidget *parent)
    : SelectorList(model, parent)
    , m_providers(providers)
{
    setObjectName(QStringLiteral("selectorModelsList"));
    setAccessibleName(QStringLiteral("Models"));
    canvas()->setAccessibleName(QStringLiteral("Models"));
}

void SelectorModelsList::rebuild()
{
    const std::optional<QUuid> activeId = m_providers.selectedProviderId();
    const qreal rowHeight = SelectorListCanvas::rowHeight();
    const qreal headerHeight = SelectorListCanvas::headerHeight();
    QList<SelectorListItem> items;
    qreal y = topPadding;
    int row = 0;
    const QList<SelectorModel::ProviderModels> &providers = model().filteredProviders();
    for (qsizetype p = 0; p < providers.size(); ++p) {
        const Provider &provider = providers.at(p).provider;
        // Only the selected provider counts as active, so other providers never show a check mark
        // even when their selectedModel matches a name.
        const bool active = activeId && provider.id == *activeId;
        // The extra gap goes only above headers after the first one; for example, a provider
        // ending at y = 200 puts the next header at 210.
        y += p == 0 ? 0 : headerTopPadding;
        SelectorListItem header;
        header.kind = SelectorListItem::Kind::header;
        header.title = provider.name;
        header.custom = provider.isCustom;
        header.active = active;
        header.top = y;
        header.height = headerHeight;
        items.append(header);
        y += headerHeight + headerBottomPadding;
        for (const QString &name : providers.at(p).models) {
            y += rowSpacing;
            SelectorListItem item;
            // Row numbers skip headers and run on across providers. rowClicked() uses them as
            // indexes into flattenedModels(), so both must order the models the same way.
            item.row = row++;
            item.title = name;
            item.checked = active && provider.selectedModel == name;
            item.description = provider.name;
            item.top = y;
            item.height = rowHeight;
            items.append(item);
            y += rowHeight;
        }
    }
    canvas()->setItems(std::move(items), y + bottomPadding);
}

int SelectorModelsList::appearRow() const
{
    const std::optional<Provider> active = m_providers.selectedProvider();
    if (!active)
        return -1;
    const int row = SelectorModel::flatIndexOfModel(active->id, active->selectedModel, model().filteredProviders());
    // A result below 1 yields -1.
    return row >= 1 ? row : -1;
}

void SelectorModelsList::rowClicked(int row)
{
    const QList<SelectorModel::ModelRow> &rows = model().flattenedModels();
    if (row < 0 || row >= rows.size())
        return;
    const SelectorModel::ModelRow picked = rows.at(row);
    model().clickModel(picked.provider, picked.model);
}
