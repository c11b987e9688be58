/*
 * Wraps a masked TextInputField, which has a clear button and an eye toggle, in a FormField. The
 * input's text and Return signals are re-emitted as keyChanged and submitted.
 */
#include "ui/settings/providers/ApiKeyField.h"

#include "ui/settings/TextInputField.h"
#include "ui/settings/ToggleVisibilityButton.h"

#include <QLineEdit>

ApiKeyField::ApiKeyField(QWidget *parent)
    : FormField(QStringLiteral("API Key"), QStringLiteral("key.fill"), parent)
    , m_input(new TextInputField(placeholder))
    , m_visibility(new ToggleVisibilityButton)
{
    // The key starts masked; only the eye toggle below unmasks it.
    m_input->setSecure(true);
    m_input->lineEdit()->setAccessibleName(QStringLiteral("API Key"));
    m_visibility->setSubject(QStringLiteral("API key"));
    m_input->addClearButton();
    m_input->addTrailingWidget(m_visibility);
    addContent(m_input);
    // The toggle reports "visible", so the input's secure mode is set to the opposite.
    connect(m_visibility, &ToggleVisibilityButton::secretVisibleChanged, m_input,
            [this](bool visible) { m_input->setSecure(!visible); });
    connect(m_input, &TextInputField::textChanged, this, &ApiKeyField::keyChanged);
    connect(m_input, &TextInputField::submitted, this, &ApiKeyField::submitted);
}

QString ApiKeyField::key() const
{
    // The text is returned exactly as typed, without trimming.
    return m_input->text();
}

void ApiKeyField::setKey(const QString &key)
{
    m_input->setText(key);
}
