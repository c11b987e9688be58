/*
 * Stacks a name entry, wrapped in its own FormField, above a BaseURLField. An edit in either entry
 * emits the single changed signal, and Return in either emits submitted, so the sheet listens to
 * one pair of signals and reads the values back through customName and customBaseURL.
 */
#include "ui/settings/providers/CustomProviderFieldsSection.h"

#include "ui/design/DesignSystem.h"
#include "ui/settings/FormField.h"
#include "ui/settings/TextInputField.h"
#include "ui/settings/providers/BaseURLField.h"

#include <QLineEdit>
#include <QVBoxLayout>

CustomProviderFieldsSection::CustomProviderFieldsSection(QWidget *parent)
    : QWidget(parent)
    , m_name(new TextInputField(QStringLiteral("My Custom Provider")))
    , m_baseURL(new BaseURLField)
{
    m_name->lineEdit()->setAccessibleName(QStringLiteral("Provider Name"));
    m_name->addClearButton();
    auto *nameField = new FormField(QStringLiteral("Provider Name"), QStringLiteral("tag"));
    nameField->addContent(m_name);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(DesignSystem::Spacing::large));
    layout->addWidget(nameField);
    layout->addWidget(m_baseURL);
    // changed carries no value, so listeners read both fields again after each edit.
    connect(m_name, &TextInputField::textChanged, this, &CustomProviderFieldsSection::changed);
    connect(m_baseURL, &BaseURLField::urlChanged, this, &CustomProviderFieldsSection::changed);
    connect(m_name, &TextInputField::submitted, this, &CustomProviderFieldsSection::submitted);
    connect(m_baseURL, &BaseURLField::submitted, this, &CustomProviderFieldsSection::submitted);
}

QString CustomProviderFieldsSection::customName() const
{
    // Both getters return the text as typed, without trimming, so callers decide whether to trim.
    return m_name->text();
}

QString CustomProviderFieldsSection::customBaseURL() const
{
    return m_baseURL->url();
}
