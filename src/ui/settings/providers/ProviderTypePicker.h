#pragma once

#include <QStringList>
#include <QWidget>

class ProviderConfigurationManager;
class QComboBox;

// The choice between "Select Provider" (the empty value), the templates and "Custom". A template that
// is already configured reads "<name> (Already configured)"; its value stays the template name.
class ProviderTypePicker : public QWidget {
    Q_OBJECT
public:
    static inline const QString custom = QStringLiteral("Custom");

    ProviderTypePicker(const QStringList &preConfiguredTypes, ProviderConfigurationManager &providerManager,
                       QWidget *parent = nullptr);

    QString value() const;
    // Chooses the entry of value as the user would (valueChanged is emitted when it changes).
    void choose(const QString &value);
    // Test seam: the entries as listed.
    // The entries' texts, in order.
    QStringList entryTexts() const;

Q_SIGNALS:
    void valueChanged(const QString &value);

private:
    void rebuild();

    QStringList m_preConfiguredTypes;
    ProviderConfigurationManager &m_providerManager;
    QComboBox *m_combo;
};
