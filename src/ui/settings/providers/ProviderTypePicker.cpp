/*
 * Shows a combo box, framed in a material card, that lists an empty placeholder, one entry per
 * preconfigured type, and Custom. rebuild refills it whenever the store's providers change, marks
 * the types the store already has, and keeps the chosen value. valueChanged reports each change of
 * the current entry.
 */
#include "ui/settings/providers/ProviderTypePicker.h"

#include "engine/ProviderConfigurationManager.h"
#include "ui/design/DesignSystem.h"
#include "ui/settings/FlatComboBox.h"
#include "ui/settings/MaterialCard.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

ProviderTypePicker::ProviderTypePicker(const QStringList &preConfiguredTypes,
                                       ProviderConfigurationManager &providerManager, QWidget *parent)
    : QWidget(parent)
    , m_preConfiguredTypes(preConfiguredTypes)
    , m_providerManager(providerManager)
    , m_combo(new FlatComboBox)
{
    m_combo->setAccessibleName(QStringLiteral("Provider Type"));
    // Focusing the picker focuses the combo box.
    setFocusProxy(m_combo);
    auto *inner = new QWidget;
    auto *innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(DesignSystem::padding(DesignSystem::Spacing::tiny));
    innerLayout->addWidget(m_combo);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new MaterialCard(inner));

    rebuild();
    // Fires for user choices and for choose, but not during rebuild, whose signals are blocked.
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this] { Q_EMIT valueChanged(value()); });
    connect(&m_providerManager, &ProviderConfigurationManager::providersChanged, this, &ProviderTypePicker::rebuild);
}

QString ProviderTypePicker::value() const
{
    return m_combo->currentData().toString();
}

void ProviderTypePicker::choose(const QString &value)
{
    const int index = m_combo->findData(value);
    if (index >= 0)
        m_combo->setCurrentIndex(index);
}

QStringList ProviderTypePicker::entryTexts() const
{
    QStringList texts;
    for (int i = 0; i < m_combo->count(); ++i)
        texts.append(m_combo->itemText(i));
    return texts;
}

void ProviderTypePicker::rebuild()
{
    const QString current = value();
    // Clearing and refilling would otherwise emit currentIndexChanged, and with it valueChanged,
    // at each step.
    const QSignalBlocker blocker(m_combo);
    m_combo->clear();
    // The placeholder's data is an empty string, so value() reads empty while it is chosen.
    m_combo->addItem(QStringLiteral("Select Provider"), QString(QLatin1String("")));
    for (const QString &type : std::as_const(m_preConfiguredTypes)) {
        // Only the shown text gains the suffix; the item data stays the bare type, so choose and
        // value keep working with template names.
        const QString text = m_providerManager.hasPresetProvider(type) ? type + QStringLiteral(" (Already configured)")
                                                                       : type;
        m_combo->addItem(text, type);
    }
    m_combo->addItem(custom, custom);
    // Picks the previous value again. If that value is gone, findData gives -1 and qMax falls back
    // to the placeholder at 0, with no signal while the blocker is alive.
    m_combo->setCurrentIndex(qMax(0, m_combo->findData(current)));
}
