/*
 * Fills a summary card with a provider-name row and a model row, and hides the model row whenever
 * the stored provider has no selected model; the readers report what the labels show.
 */
#include "ui/chat/ProviderModelCard.h"

#include "ui/design/ElidedLabel.h"
#include "ui/design/Visibility.h"

ProviderModelCard::ProviderModelCard(QWidget *parent)
    : SummaryCard(parent)
{
    setObjectName(QStringLiteral("providerModelCard"));
    addRow(QStringLiteral("Provider:"), m_name);
    m_modelRow = addRow(QStringLiteral("Model:"), m_model);
    // A default provider sets the labels and the model row's visibility before any caller supplies
    // one.
    setProvider(Provider());
}

void ProviderModelCard::setProvider(const Provider &provider)
{
    m_provider = provider;
    m_name->setText(provider.name);
    m_model->setText(provider.selectedModel.value_or(QString()));
    Visibility::set(m_modelRow, provider.selectedModel.has_value());
}

QString ProviderModelCard::providerText() const
{
    return m_name->text();
}

QString ProviderModelCard::modelText() const
{
    return showsModelRow() ? m_model->text() : QString();
}

bool ProviderModelCard::showsModelRow() const
{
    return !m_modelRow->isHidden();
}
