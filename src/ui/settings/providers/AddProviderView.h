#pragma once

#include "ui/settings/providers/ProviderSheet.h"

#include <QHash>
#include <QSet>
#include <QStringList>

class ApiKeyFormSection;
class CustomProviderFieldsSection;
class DuplicateProviderInfoPanel;
class FormField;
class ModelRemoveRow;
class ProviderConfigurationManager;
class ProviderTypePicker;
class QPushButton;
class QVBoxLayout;
class TextInputField;

// The sheet that adds a provider: from a template (its base URL and models taken over as they are, and
// a key), or as a custom provider with a name, base URL, models and key. Saving hands the provider and
// its key to the store and closes the sheet; a refusal is shown and the sheet keeps its input.
class AddProviderView : public ProviderSheet {
    Q_OBJECT
public:
    explicit AddProviderView(ProviderConfigurationManager &providerManager, QWidget *parent = nullptr);

    QString selectedProviderType() const;
    QStringList models() const { return m_models; }
    QString suggestedProviderName() const;

    bool canSave() const override;
    bool canTestConnection() const;
    QString testBaseURL() const;
    QString testModel() const;

    void addNewModel();
    void removeModelFromList(const QString &model);
    void setModelHovered(const QString &model, bool hovering);
    void saveProvider();

    // Test seams: typePicker() to modelRows(), the parts tests click and read as a user would.
    ProviderTypePicker *typePicker() const { return m_typePicker; }
    DuplicateProviderInfoPanel *duplicatePanel() const { return m_duplicatePanel; }
    CustomProviderFieldsSection *customFields() const { return m_customFields; }
    ApiKeyFormSection *apiKeySection() const { return m_apiKeySection; }
    FormField *modelsField() const { return m_modelsField; }
    TextInputField *newModelInput() const { return m_newModel; }
    QPushButton *addModelButton() const { return m_addModel; }
    // In list order.
    QList<ModelRemoveRow *> modelRows() const;

protected:
    void save() override { saveProvider(); }

private:
    QWidget *makeModelsEditor();
    void handleProviderTypeChange(const QString &type);
    bool isCustom() const;
    QString apiKey() const;
    void setModels(const QStringList &models);
    void syncModelRows();
    void refresh();

    ProviderConfigurationManager &m_providerManager;
    const QStringList m_preConfiguredTypes;
    QStringList m_models;
    QSet<QString> m_hoveredModelButtons;

    ProviderTypePicker *m_typePicker;
    DuplicateProviderInfoPanel *m_duplicatePanel;
    CustomProviderFieldsSection *m_customFields;
    ApiKeyFormSection *m_apiKeySection;
    FormField *m_modelsField = nullptr;
    TextInputField *m_newModel = nullptr;
    QPushButton *m_addModel = nullptr;
    QWidget *m_modelRowsBox = nullptr;
    QVBoxLayout *m_modelRowsLayout = nullptr;
    QHash<QString, ModelRemoveRow *> m_modelRows;
};
