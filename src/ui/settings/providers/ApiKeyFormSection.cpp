/*
 * Stacks the key field above the "Get API Key" link. setProviderType decides which page the link
 * opens, and so whether the link is shown at all.
 */
#include "ui/settings/providers/ApiKeyFormSection.h"

#include "engine/ProviderTemplate.h"
#include "ui/design/DesignSystem.h"
#include "ui/settings/providers/ApiKeyField.h"
#include "ui/settings/providers/ApiKeyPageLink.h"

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
    // Custom providers skip the lookup. A name that matches no template also yields null.
    const ProviderTemplate *preset = isCustomProvider ? nullptr : ProviderTemplate::named(selectedProviderType);
    // A null template, or one whose needsKey is false, passes an empty URL, and the empty URL
    // hides the link.
    m_link->setPageURL(preset && preset->needsKey ? preset->keyPage : QUrl());
}
