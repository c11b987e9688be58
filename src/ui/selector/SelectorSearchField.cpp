/*
 * Builds the selector's search row and forwards its edits. A material-backed box holds the
 * magnifying glass, the borderless line edit and a clear button, and a second material view holds
 * the settings gear. Typing toggles the clear button and re-emits textChanged, the gear re-emits
 * as settingsPressed, and setMode() swaps the placeholder between the two tabs.
 */
#include "ui/selector/SelectorSearchField.h"

#include "ui/design/ConditionalMaterialView.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/IconButton.h"
#include "ui/design/SystemImage.h"

#include <QHBoxLayout>
#include <QLineEdit>

namespace {

constexpr qreal symbolSize = 12;

IconButton *makeButton(const QString &symbol, const QString &name, QWidget *parent)
{
    auto *button = new IconButton(symbol, symbolSize, parent);
    button->setColors(DesignSystem::Colors::secondary, DesignSystem::Colors::primary);
    // Buttons refuse focus, so clicking one never takes the keyboard away from the query field.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFocusRing(false);
    button->setAccessibleName(name);
    return button;
}

}

SelectorSearchField::SelectorSearchField(QWidget *parent)
    : QWidget(parent)
    , m_lineEdit(new QLineEdit)
{
    setObjectName(QStringLiteral("selectorSearchField"));
    auto *box = new QWidget;
    auto *boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(10, 6, 10, 6);
    boxLayout->setSpacing(6);
    boxLayout->addWidget(new SystemImage(QStringLiteral("magnifyingglass"), symbolSize, DesignSystem::Colors::secondary));

    m_lineEdit->setObjectName(QStringLiteral("selectorSearchInput"));
    m_lineEdit->setFrame(false);
    m_lineEdit->setFont(DesignSystem::bodyFont());
    QPalette palette = m_lineEdit->palette();
    // A transparent base lets the material behind the box show through the field.
    palette.setColor(QPalette::Base, Qt::transparent);
    m_lineEdit->setPalette(palette);
    m_lineEdit->setAttribute(Qt::WA_MacShowFocusRect, false);
    boxLayout->addWidget(m_lineEdit, 1);

    // Hidden until there is text; the textChanged handler below shows it.
    m_clearButton = makeButton(QStringLiteral("xmark.circle.fill"), QStringLiteral("Clear search"), box);
    m_clearButton->setObjectName(QStringLiteral("selectorClearButton"));
    m_clearButton->hide();
    boxLayout->addWidget(m_clearButton);

    m_settingsButton = makeButton(QStringLiteral("gearshape.fill"), QStringLiteral("Settings"), nullptr);
    m_settingsButton->setObjectName(QStringLiteral("selectorSettingsButton"));
    m_settingsButton->setPadding(6);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    layout->addWidget(new ConditionalMaterialView(box, Material::ultraThin, MaterialShape::roundedRectangle(8)), 1);
    layout->addWidget(
        new ConditionalMaterialView(m_settingsButton, Material::ultraThin, MaterialShape::roundedRectangle(8)));

    connect(m_lineEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_clearButton->setVisible(!text.isEmpty());
        Q_EMIT textChanged(text);
    });
    // clear() emits textChanged with an empty string, so the handler above hides this button again
    // and listeners receive the empty query.
    connect(m_clearButton, &IconButton::clicked, m_lineEdit, &QLineEdit::clear);
    connect(m_settingsButton, &IconButton::clicked, this, &SelectorSearchField::settingsPressed);
    // Starts with the models placeholder.
    setMode(SelectorMode::Models);
}

QString SelectorSearchField::text() const
{
    return m_lineEdit->text();
}

void SelectorSearchField::setText(const QString &text)
{
    // Equal text is skipped, so no redundant textChanged is emitted.
    if (m_lineEdit->text() != text)
        m_lineEdit->setText(text);
}

void SelectorSearchField::setMode(SelectorMode mode)
{
    const QString placeholder = mode == SelectorMode::Models ? modelsPlaceholder : personasPlaceholder;
    m_lineEdit->setPlaceholderText(placeholder);
    // The accessible name drops the last three characters; for example, "Search personas..."
    // becomes "Search personas".
    m_lineEdit->setAccessibleName(placeholder.chopped(3));
}
