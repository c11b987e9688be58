/*
 * An info-tinted rounded panel that holds a notice row and an entry for the new instance's name.
 * The entry's placeholder follows refreshPlaceholder: the name itself while it has text, otherwise
 * the selected template type. Each edit of the name is passed on as suggestedProviderNameChanged
 * and Return as submitted.
 */
#include "ui/settings/providers/DuplicateProviderInfoPanel.h"

#include "ui/design/DesignSystem.h"
#include "ui/design/SystemImage.h"
#include "ui/settings/FormField.h"
#include "ui/settings/StyledLabel.h"
#include "ui/settings/TextInputField.h"
#include "ui/settings/TextStyle.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

DuplicateProviderInfoPanel::DuplicateProviderInfoPanel(QWidget *parent)
    : RoundedPanel(12, parent)
    , m_name(new TextInputField(QString()))
{
    setFill(DesignSystem::Colors::info.opacity(0.1));
    setStroke(DesignSystem::Colors::info.opacity(0.2));

    auto *notice = new QHBoxLayout;
    notice->setSpacing(int(DesignSystem::Spacing::small));
    // The icon is aligned to the top so it stays beside the first line when the notice wraps.
    notice->addWidget(new SystemImage(QStringLiteral("info.circle.fill"), 12, DesignSystem::Colors::info, 0.7), 0,
                      Qt::AlignTop);
    auto *text = new StyledLabel(noticeText, TextStyle::caption(), DesignSystem::Colors::secondary);
    text->setWordWrap(true);
    notice->addWidget(text, 1);

    m_name->lineEdit()->setAccessibleName(QStringLiteral("Provider Name"));
    m_name->addClearButton();
    auto *nameField = new FormField(QStringLiteral("Provider Name"), QStringLiteral("tag"));
    nameField->addContent(m_name);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(DesignSystem::padding(DesignSystem::Spacing::large));
    layout->setSpacing(int(DesignSystem::Spacing::medium));
    layout->addLayout(notice);
    layout->addWidget(nameField);
    connect(m_name, &TextInputField::submitted, this, &DuplicateProviderInfoPanel::submitted);
    // The placeholder is refreshed before the signal, so a listener that reads the panel finds it
    // up to date.
    connect(m_name, &TextInputField::textChanged, this, [this](const QString &name) {
        refreshPlaceholder();
        Q_EMIT suggestedProviderNameChanged(name);
    });
}

QString DuplicateProviderInfoPanel::suggestedProviderName() const
{
    return m_name->text();
}

void DuplicateProviderInfoPanel::setSuggestedProviderName(const QString &name)
{
    m_name->setText(name);
    // The placeholder is recomputed here as well, so a name set in code leaves the prompt
    // consistent at once.
    refreshPlaceholder();
}

void DuplicateProviderInfoPanel::setSelectedProviderType(const QString &type)
{
    m_selectedProviderType = type;
    // Changing the type only affects the prompt of an empty entry. The typed name is never
    // replaced.
    refreshPlaceholder();
}

// Example: the type is "OpenAI" and the name is "OpenAI 2", so the placeholder becomes "OpenAI 2",
// which is hidden behind the text. When the user clears the entry, the prompt shows "OpenAI".
void DuplicateProviderInfoPanel::refreshPlaceholder()
{
    const QString name = m_name->text();
    m_name->setPlaceholder(name.isEmpty() ? m_selectedProviderType : name);
}
