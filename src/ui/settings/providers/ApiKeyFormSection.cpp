#include "ui/settings/providers/ApiKeyFormSection.h"

#include "ui/design/DesignSystem.h"
#include "ui/settings/providers/ApiKeyField.h"
#include "ui/settings/providers/ApiKeyPageLink.h"
#include "ui/settings/providers/ProviderTemplates.h"

#include <QVBoxLayout>

ApiKeyFormSection::ApiKeyFormSection(QWidget *parent)
    : QWidget(parent)
    , m_field(new ApiKeyField)
    , m_link(new ApiKeyPageLink)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(DesignSystem::Spacing::medium));
    layout->addWidget(m_field);
    layout->addWidget(m_link);
}

void ApiKeyFormSection::setProviderType(const QString &selectedProviderType, bool isCustomProvider)
{
    QUrl page;
    if (!selectedProviderType.isEmpty() && !isCustomProvider && selectedProviderType != QLatin1String("Ollama")) {
        if (const Provider *provider = ProviderTemplates::named(selectedProviderType))
            page = ApiKeyPageLink::pageFor(provider->baseURL);
    }
    m_link->setPageURL(page);
}
