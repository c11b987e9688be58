#pragma once

#include "engine/Provider.h"
#include "ui/chat/SummaryCard.h"

class ElidedLabel;
class QWidget;

// The card of the selected provider: "Provider:" with its name and, when it has one, "Model:" with the
// selected model.
class ProviderModelCard : public SummaryCard {
    Q_OBJECT
public:
    explicit ProviderModelCard(QWidget *parent = nullptr);

    const Provider &provider() const { return m_provider; }
    void setProvider(const Provider &provider);

    // Test seams: the texts the card shows.
    QString providerText() const;
    // Empty while the model row is hidden.
    QString modelText() const;
    bool showsModelRow() const;

private:
    Provider m_provider;
    ElidedLabel *m_name;
    ElidedLabel *m_model;
    QWidget *m_modelRow;
};
