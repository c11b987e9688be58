#pragma once

#include "ui/selector/SelectorList.h"

class ProviderConfigurationManager;

// The models tab's list: each provider the filter leaves under a header (with its "Custom" and "Active"
// badges) and its matching models as rows numbered across all providers; the model in use carries a
// check mark, under the active provider only. A click highlights the row, then picks it.
class SelectorModelsList : public SelectorList {
    Q_OBJECT
public:
    static constexpr qreal rowSpacing = 4;
    static constexpr qreal headerTopPadding = 10;
    static constexpr qreal headerBottomPadding = 4;

    SelectorModelsList(SelectorModel &model, ProviderConfigurationManager &providers, QWidget *parent = nullptr);

protected:
    void rebuild() override;
    int appearRow() const override;
    void rowClicked(int row) override;

private:
    ProviderConfigurationManager &m_providers;
};
