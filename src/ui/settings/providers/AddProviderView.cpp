/*
 * Sheet for adding a provider, either from a preset template or as a custom provider with a name,
 * base URL and model list. Every input change (type, suggested name, custom fields, key, new-model
 * text, the manager's providers) ends in refresh(), which shows or hides sections, enables "Add",
 * places the connection tester and enables Save from canSave(). A type change first runs
 * handleProviderTypeChange(), which loads the preset's models and, when a provider of that preset
 * already exists, a unique name suggestion. The models live in m_models; setModels() stores them,
 * rebuilds the rows through KeyedWidgets::sync and refreshes. saveProvider() builds the Provider
 * and hands it with the key to the manager.
 */
#include "ui/settings/providers/AddProviderView.h"

#include "engine/ProviderConfigurationManager.h"
#include "engine/ProviderInput.h"
#include "engine/ProviderTemplate.h"
#include "ui/design/DesignSystem.h"
#include "ui/settings/FormField.h"
#include "ui/design/KeyedWidgets.h"
#include "ui/settings/TextInputField.h"
#include "ui/settings/providers/ApiKeyField.h"
#include "ui/settings/providers/ApiKeyFormSection.h"
#include "ui/settings/providers/CustomProviderFieldsSection.h"
#include "ui/settings/providers/DuplicateProviderInfoPanel.h"
#include "ui/settings/providers/ModelRemoveRow.h"
#include "ui/settings/providers/ProviderTypePicker.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

AddProviderView::AddProviderView(ProviderConfigurationManager &providerManager, QWidget *parent)
    : ProviderSheet(QStringLiteral("Add Provider"), QStringLiteral("Save Provider"), parent)
    , m_providerManager(providerManager)
    , m_preConfiguredTypes(ProviderTemplate::names())
    , m_typePicker(new ProviderTypePicker(m_preConfiguredTypes, providerManager))
    , m_duplicatePanel(new DuplicateProviderInfoPanel)
    , m_customFields(new CustomProviderFieldsSection)
    , m_apiKeySection(new ApiKeyFormSection)
{
    auto *typeSection = new QWidget;
    auto *typeLayout = new QVBoxLayout(typeSection);
    typeLayout->setContentsMargins(0, 0, 0, 0);
    typeLayout->setSpacing(int(DesignSystem::Spacing::large));
    auto *typeField = new FormField(QStringLiteral("Provider Type"), QStringLiteral("server.rack"));
    typeField->addContent(m_typePicker);
    typeLayout->addWidget(typeField);
    typeLayout->addWidget(m_duplicatePanel);

    addSection(typeSection);
    addSection(m_customFields);
    addSection(m_apiKeySection);
    addSection(makeModelsEditor());

    // Return in the duplicate panel, the custom fields or the key field submits the whole sheet.
    connect(m_duplicatePanel, &DuplicateProviderInfoPanel::submitted, this, &ProviderSheet::submit);
    connect(m_customFields, &CustomProviderFieldsSection::submitted, this, &ProviderSheet::submit);
    connect(m_apiKeySection->field(), &ApiKeyField::submitted, this, &ProviderSheet::submit);

    // The type change is applied first, so refresh() already sees the new models and suggestion.
    connect(m_typePicker, &ProviderTypePicker::valueChanged, this, [this](const QString &type) {
        handleProviderTypeChange(type);
        refresh();
    });
    connect(m_duplicatePanel, &DuplicateProviderInfoPanel::suggestedProviderNameChanged, this, &AddProviderView::refresh);
    connect(m_customFields, &CustomProviderFieldsSection::changed, this, &AddProviderView::refresh);
    connect(m_apiKeySection->field(), &ApiKeyField::keyChanged, this, &AddProviderView::refresh);
    // Providers added elsewhere change whether a preset already exists, so the duplicate panel and
    // Save are checked again.
    connect(&m_providerManager, &ProviderConfigurationManager::providersChanged, this, &AddProviderView::refresh);
    refresh();
    m_typePicker->setFocus();
}

QWidget *AddProviderView::makeModelsEditor()
{
    m_newModel = new TextInputField(QStringLiteral("Add model"));
    m_newModel->lineEdit()->setAccessibleName(QStringLiteral("Add model"));
    m_addModel = new QPushButton(QStringLiteral("Add"));
    // Not auto-default, so focusing "Add" does not make it the sheet's default button for Return.
    m_addModel->setAutoDefault(false);
    m_newModel->addTrailingWidget(m_addModel);
    // Unlike the field's small buttons, "Add" is a stop of its own: Tab from a typed name goes to it, so
    // that a name is added (Return or Space) or left in the field, never passed over.
    m_addModel->setFocusPolicy(Qt::StrongFocus);
    connect(m_newModel, &TextInputField::submitted, this, &AddProviderView::addNewModel);
    connect(m_addModel, &QPushButton::clicked, this, &AddProviderView::addNewModel);
    // Text changes re-enable or disable "Add" through refresh().
    connect(m_newModel, &TextInputField::textChanged, this, &AddProviderView::refresh);

    m_modelRowsBox = new QWidget;
    m_modelRowsLayout = new QVBoxLayout(m_modelRowsBox);
    m_modelRowsLayout->setContentsMargins(0, 0, 0, 0);
    m_modelRowsLayout->setSpacing(int(DesignSystem::Spacing::small));

    auto *editor = new QWidget;
    auto *layout = new QVBoxLayout(editor);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(DesignSystem::Spacing::medium));
    layout->addWidget(m_newModel);
    layout->addWidget(m_modelRowsBox);
    m_modelsField = new FormField(QStringLiteral("Models"), QStringLiteral("cpu"));
    m_modelsField->addContent(editor);
    return m_modelsField;
}

QString AddProviderView::selectedProviderType() const
{
    return m_typePicker->value();
}

QString AddProviderView::suggestedProviderName() const
{
    return m_duplicatePanel->suggestedProviderName();
}

bool AddProviderView::isCustom() const
{
    return selectedProviderType() == ProviderTypePicker::custom;
}

QString AddProviderView::apiKey() const
{
    return m_apiKeySection->field()->key();
}

bool AddProviderView::canSave() const
{
    const QString type = selectedProviderType();
    // A preset needs a type and a key, plus a non-empty suggested name when a provider of that
    // preset already exists.
    if (!isCustom()) {
        return !type.isEmpty() && !apiKey().isEmpty()
               && (!m_providerManager.hasPresetProvider(type) || !suggestedProviderName().isEmpty());
    }
    // A name made only of characters that are dropped from names would be stored empty.
    const QString name = m_customFields->customName();
    // A custom provider needs a name that survives sanitizing, a base URL, a key and at least one
    // model.
    return !name.isEmpty() && !Provider::sanitizedName(name).trimmed().isEmpty()
           && !m_customFields->customBaseURL().isEmpty() && !apiKey().isEmpty() && !m_models.isEmpty();
}

bool AddProviderView::canTestConnection() const
{
    // For a preset the tester needs only the type and key; the URL and model come from the
    // template.
    if (!isCustom())
        return !selectedProviderType().isEmpty() && !apiKey().isEmpty();
    return !apiKey().isEmpty() && !m_customFields->customBaseURL().isEmpty() && !m_models.isEmpty();
}

QString AddProviderView::testBaseURL() const
{
    if (isCustom())
        return m_customFields->customBaseURL().trimmed();
    const ProviderTemplate *preset = ProviderTemplate::named(selectedProviderType());
    // An unknown type gives an empty URL.
    return preset ? preset->baseURL : QString();
}

QString AddProviderView::testModel() const
{
    // Custom tests use the first listed model; canTestConnection() requires at least one.
    if (isCustom())
        return m_models.value(0);
    const ProviderTemplate *preset = ProviderTemplate::named(selectedProviderType());
    return preset ? preset->defaultModel : QString();
}

void AddProviderView::handleProviderTypeChange(const QString &type)
{
    m_duplicatePanel->setSelectedProviderType(type);
    // A preset loads its models and suggests a unique name only if one of that preset exists;
    // custom clears models and suggestion; any other type clears only the suggestion and keeps the
    // models.
    if (const ProviderTemplate *preset = ProviderTemplate::named(type)) {
        setModels(preset->models);
        m_duplicatePanel->setSuggestedProviderName(
            m_providerManager.hasPresetProvider(type) ? m_providerManager.uniqueProviderName(type) : QString());
    } else if (type == ProviderTypePicker::custom) {
        setModels({});
        m_duplicatePanel->setSuggestedProviderName(QString());
    } else {
        m_duplicatePanel->setSuggestedProviderName(QString());
    }
}

void AddProviderView::addNewModel()
{
    // Trimmed, so "  m1 " adds "m1"; an empty or already listed name is ignored without a message.
    const QString model = m_newModel->text().trimmed();
    if (model.isEmpty() || m_models.contains(model))
        return;
    if (const QString problem = ProviderInput::modelProblem(model); !problem.isEmpty()) {
        // The invalid name stays in the field so it can be corrected.
        showError(problem);
        return;
    }
    // "Add" is disabled as the field empties: the keyboard goes back to the field, for the next name.
    if (m_addModel->hasFocus())
        m_newModel->lineEdit()->setFocus(Qt::OtherFocusReason);
    // Clearing the field afterwards fires textChanged, and refresh() then disables "Add" until a
    // new name is typed.
    setModels(m_models + QStringList{model});
    m_newModel->setText(QString());
}

void AddProviderView::removeModelFromList(const QString &model)
{
    QStringList models = m_models;
    // removeAll drops every equal entry; addNewModel() lets no duplicate in, so at most one goes.
    models.removeAll(model);
    setModels(models);
}

void AddProviderView::setModelHovered(const QString &model, bool hovering)
{
    // Hover is kept by model name, so syncModelRows() can apply it again to rebuilt rows.
    if (hovering)
        m_hoveredModelButtons.insert(model);
    else
        m_hoveredModelButtons.remove(model);
    // value() gives null for a model with no row, and then only the set is updated.
    if (ModelRemoveRow *row = m_modelRows.value(model))
        row->setHovered(hovering);
}

void AddProviderView::setModels(const QStringList &models)
{
    m_models = models;
    syncModelRows();
    refresh();
}

void AddProviderView::syncModelRows()
{
    // Rows are matched to models by name: existing ones are kept, missing ones built by the
    // factory, and the result tells whether a removed row held the focus.
    const bool focusLeft = KeyedWidgets::sync(m_modelRows, m_modelRowsLayout, m_models, [this](const QString &model) {
        auto *row = new ModelRemoveRow(model);
        connect(row, &ModelRemoveRow::removeRequested, this, [this, model] { removeModelFromList(model); });
        connect(row, &ModelRemoveRow::removeHoveredChanged, this,
                [this, model](bool hovering) { setModelHovered(model, hovering); });
        return row;
    });
    for (const QString &model : std::as_const(m_models))
        m_modelRows.value(model)->setHovered(m_hoveredModelButtons.contains(model));
    // The box is hidden while empty, so it adds no spacing under the field.
    m_modelRowsBox->setVisible(!m_models.isEmpty());
    // The keyboard on the last model removed goes back to the field that adds one.
    if (focusLeft)
        newModelInput()->lineEdit()->setFocus(Qt::OtherFocusReason);
}

QList<ModelRemoveRow *> AddProviderView::modelRows() const
{
    QList<ModelRemoveRow *> rows;
    // Rows come back in the order of m_models.
    for (const QString &model : m_models)
        rows.append(m_modelRows.value(model));
    return rows;
}

void AddProviderView::refresh()
{
    const QString type = selectedProviderType();
    // The duplicate panel shows only for a preset that already has a provider.
    m_duplicatePanel->setVisible(!type.isEmpty() && !isCustom() && m_providerManager.hasPresetProvider(type));
    m_customFields->setVisible(isCustom());
    // The models editor shows only for custom; presets take the template's models.
    m_modelsField->setVisible(isCustom());
    m_apiKeySection->setProviderType(type, isCustom());
    // Enabled on the untrimmed text, so blanks enable "Add" though addNewModel() ignores them.
    m_addModel->setEnabled(!m_newModel->text().isEmpty());
    placeTester(canTestConnection(), apiKey(), testBaseURL(), testModel());
    setSaveEnabled(canSave());
}

void AddProviderView::saveProvider()
{
    Provider provider;
    // A preset takes its settings from the template; a missing template stops the save with an
    // error.
    if (!isCustom()) {
        const QString type = selectedProviderType();
        const ProviderTemplate *preset = ProviderTemplate::named(type);
        if (!preset) {
            showError(QStringLiteral("Invalid provider type selected"));
            return;
        }
        // The suggested name replaces the template's name only when a provider of that preset
        // already exists.
        const bool renamed = m_providerManager.hasPresetProvider(type) && !suggestedProviderName().isEmpty();
        provider = preset->makeProvider(renamed ? suggestedProviderName() : preset->name);
    } else {
        // A custom provider gets a fresh id, the sanitized name, the trimmed URL and its first
        // model selected.
        provider.id = QUuid::createUuid();
        provider.name = Provider::sanitizedName(m_customFields->customName());
        provider.baseURL = m_customFields->customBaseURL().trimmed();
        provider.isCustom = true;
        provider.models = m_models;
        if (!m_models.isEmpty())
            provider.selectedModel = m_models.first();
    }
    const QString key = apiKey();
    // The result is handled by the completion from saveCompletion(), which carries the error
    // prefix and the key.
    m_providerManager.addProvider(provider, key, this,
                                  saveCompletion(QStringLiteral("Failed to save provider: "), key));
}
