/*
 * Holds the selector's query, filtered lists and highlighted row, and turns keys, clicks and tab
 * switches into signals for the host. Typing flows from setSearchText through the single-shot
 * timer to setDebouncedSearchText, then recompute and resetSelection. Store changes and tab
 * switches (through modeDidChange) also end in recompute. In the models tab, rows are the
 * flattened model rows. In the personas tab, the None row is row 0 when shown, followed by the
 * filtered personas; an empty store shows only a create row. m_picked allows at most one pick per
 * instance, and settings and focus requests are queued to run on a later event-loop turn.
 */
#include "ui/selector/SelectorModel.h"

#include "app/state/AppState.h"
#include "app/state/SelectorManager.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/PersonaManager.h"
#include "engine/ProviderConfigurationManager.h"

#include <QTimer>

#include <algorithm>

namespace {

// The query is matched against this word, so the None row stays while the query is part of it, for
// example "no".
const QString noneWord = QStringLiteral("none");
const QString providersPage = QStringLiteral("Providers");
const QString personasPage = QStringLiteral("Personas");

void postFocusTextInput()
{
    // Posted after every pick and dismissal.
    NotificationCenter::defaultCenter().post(NotificationName::focusTextInput);
}

}

SelectorModel::SelectorModel(AppState &appState, ProviderConfigurationManager &providers, PersonaManager &personas,
                             QObject *parent)
    : QObject(parent)
    , m_appState(appState)
    , m_selector(*appState.selectorManager())
    , m_providers(providers)
    , m_personas(personas)
    , m_debounce(new QTimer(this))
{
    // The single-shot timer is restarted on every change, so only the last text of a burst is
    // filtered, 200 ms after the last keystroke.
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(debounceMilliseconds);
    // The pending text is read when the timer fires, so it is always the latest typed text.
    connect(m_debounce, &QTimer::timeout, this, [this] { setDebouncedSearchText(m_pendingSearchText); });

    connect(&m_selector, &SelectorManager::selectorModeChanged, this, &SelectorModel::modeDidChange);
    // The lowered-name caches are cleared so recompute rebuilds them; its own size check alone
    // would miss a rename that keeps the same count.
    auto storesChanged = [this] {
        m_loweredProviders.clear();
        m_loweredPersonas.clear();
        recompute();
    };
    connect(&m_providers, &ProviderConfigurationManager::providersChanged, this, storesChanged);
    connect(&m_personas, &PersonaManager::personasChanged, this, storesChanged);
    // A change of the provider in use only moves check marks, so the lists are not recomputed.
    connect(&m_providers, &ProviderConfigurationManager::selectedProviderIdChanged, this, &SelectorModel::inUseChanged);
    // In the personas tab, the highlight follows the newly chosen persona; the models tab keeps
    // its highlight.
    connect(&m_personas, &PersonaManager::selectedPersonaChanged, this, [this] {
        Q_EMIT inUseChanged();
        if (selectorMode() == SelectorMode::Personas)
            resetSelection();
    });

    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, NotificationName::dismissModelSelector, [this](const Notification &) { dismiss(); });
    center.addObserver(this, NotificationName::switchToModels,
                       [this](const Notification &) { switchMode(SelectorMode::Models); });
    center.addObserver(this, NotificationName::switchToPersonas,
                       [this](const Notification &) { switchMode(SelectorMode::Personas); });

    // Opening: the initial row at once, the search field's focus on the next turn.
    recompute();
    resetSelection();
    requestSearchFocus();
}

SelectorMode SelectorModel::selectorMode() const
{
    return m_selector.selectorMode();
}

void SelectorModel::setSearchText(const QString &text)
{
    // Setting the same text again neither emits nor restarts the delay.
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
    m_debounce->stop();
    // Clearing the field skips the delay, so the full list appears at once.
    if (text.isEmpty()) {
        setDebouncedSearchText(QString());
        return;
    }
    m_pendingSearchText = text;
    m_debounce->start();
}

void SelectorModel::applyPendingSearchText()
{
    // When no delay is running, the filter already matches the typed text and nothing is done.
    if (!m_debounce->isActive())
        return;
    m_debounce->stop();
    setDebouncedSearchText(m_pendingSearchText);
}

void SelectorModel::setDebouncedSearchText(const QString &text)
{
    // The same query would recompute the same lists and move the highlight for nothing.
    if (text == m_debouncedSearchText)
        return;
    m_debouncedSearchText = text;
    // The lists are rebuilt before the signal and before resetSelection, which reads the new
    // filtered lists.
    recompute();
    Q_EMIT debouncedSearchTextChanged();
    resetSelection();
}

void SelectorModel::setSelectedIndex(int index)
{
    if (index == m_selectedIndex)
        return;
    m_selectedIndex = index;
    Q_EMIT selectedIndexChanged();
}

bool SelectorModel::showsCreateRow() const
{
    return selectorMode() == SelectorMode::Personas && m_personas.personas().isEmpty();
}

int SelectorModel::rowCount() const
{
    if (selectorMode() == SelectorMode::Models)
        return int(m_flattenedModels.size());
    // An empty store leaves exactly one row, the create row.
    if (m_personas.personas().isEmpty())
        return 1;
    // For example, 3 matching personas with the None row shown give 4 rows.
    return int(m_filteredPersonas.size()) + personaRowOffset();
}

bool SelectorModel::isEmpty() const
{
    if (selectorMode() == SelectorMode::Models)
        return m_filteredProviders.isEmpty();
    // An empty store is not "empty" here, because the create row is shown instead.
    return m_filteredPersonas.isEmpty() && !m_shouldShowNoneOption && !m_personas.personas().isEmpty();
}

void SelectorModel::recompute()
{
    const QList<Provider> providers = m_providers.providers();
    const QList<Persona> personas = m_personas.personas();
    // The cache is rebuilt only when its count differs from the store's; the store-change handler
    // clears it, which forces a rebuild.
    if (m_loweredProviders.size() != providers.size()) {
        m_loweredProviders.clear();
        for (const Provider &provider : providers) {
            LoweredProvider lowered{provider.name.toLower(), {}};
            lowered.models.reserve(provider.models.size());
            for (const QString &model : provider.models)
                lowered.models.append(model.toLower());
            m_loweredProviders.append(std::move(lowered));
        }
    }
    if (m_loweredPersonas.size() != personas.size()) {
        m_loweredPersonas.clear();
        for (const Persona &persona : personas)
            m_loweredPersonas.append(persona.name.toLower());
    }

    // Both sides are lower-cased, so matching is a case-insensitive substring test.
    const QString query = m_debouncedSearchText.toLower();
    m_filteredProviders.clear();
    m_filteredPersonas.clear();
    m_shouldShowNoneOption = false;
    if (selectorMode() == SelectorMode::Models) {
        for (qsizetype i = 0; i < providers.size(); ++i) {
            const Provider &provider = providers.at(i);
            const LoweredProvider &lowered = m_loweredProviders.at(i);
            // A provider whose name matches keeps all its models; otherwise only its matching
            // models stay. For example, a provider "Local" with models "alpha" and "beta" keeps
            // both for "loc", only "alpha" for "alp", and is dropped for "zz".
            if (query.isEmpty() || lowered.name.contains(query)) {
                m_filteredProviders.append({provider, provider.models});
                continue;
            }
            QStringList models;
            for (qsizetype k = 0; k < provider.models.size(); ++k) {
                if (lowered.models.at(k).contains(query))
                    models.append(provider.models.at(k));
            }
            if (!models.isEmpty())
                m_filteredProviders.append({provider, models});
        }
    } else {
        for (qsizetype i = 0; i < personas.size(); ++i) {
            if (query.isEmpty() || m_loweredPersonas.at(i).contains(query))
                m_filteredPersonas.append(personas.at(i));
        }
        // For example, "on" keeps the None row, while "nx" hides it.
        m_shouldShowNoneOption = query.isEmpty() || noneWord.contains(query);
    }
    // In the personas tab, m_filteredProviders is empty, so this gives no model rows.
    m_flattenedModels = flattenModels(m_filteredProviders);
    Q_EMIT contentChanged();
}

QList<SelectorModel::ModelRow> SelectorModel::flattenModels(const QList<ProviderModels> &providers)
{
    QList<ModelRow> rows;
    for (const ProviderModels &pair : providers) {
        for (const QString &model : pair.models)
            rows.append({pair.provider, model});
    }
    return rows;
}

int SelectorModel::flatIndexOfModel(const std::optional<QUuid> &providerId, const std::optional<QString> &model,
                                    const QList<ProviderModels> &providers)
{
    // A missing provider id or model name falls back to the first row.
    if (!providerId || !model)
        return 0;
    int row = 0;
    for (const ProviderModels &pair : providers) {
        if (pair.provider.id == *providerId) {
            const qsizetype k = pair.models.indexOf(*model);
            if (k >= 0)
                return row + int(k);
        }
        // The row count of each earlier provider is added up; with provider A holding 3 models,
        // B's second model is row 3 + 1 = 4.
        row += int(pair.models.size());
    }
    return 0;
}

int SelectorModel::initialModelIndex() const
{
    if (selectorMode() != SelectorMode::Models)
        return 0;
    const std::optional<QUuid> id = m_providers.selectedProviderId();
    if (!id)
        return 0;
    const QList<Provider> providers = m_providers.providers();
    const auto it = std::find_if(providers.cbegin(), providers.cend(), [&](const Provider &p) { return p.id == *id; });
    if (it == providers.cend())
        return 0;
    // The filtered lists are searched so the index matches what is shown; a model in use that was
    // filtered out gives row 0.
    return flatIndexOfModel(it->id, it->selectedModel, m_filteredProviders);
}

int SelectorModel::initialPersonaIndex() const
{
    if (selectorMode() != SelectorMode::Personas)
        return 0;
    if (m_personas.personas().isEmpty())
        return 0;
    // With a query that has matches, the first match is highlighted, one row down when the None
    // row comes first.
    if (!m_debouncedSearchText.isEmpty() && !m_filteredPersonas.isEmpty())
        return personaRowOffset();
    // Otherwise the persona store works out the row from the filtered list and whether None takes
    // row 0.
    return m_personas.selectedIndex(m_filteredPersonas, m_shouldShowNoneOption);
}

void SelectorModel::resetSelection()
{
    setSelectedIndex(selectorMode() == SelectorMode::Models ? initialModelIndex() : initialPersonaIndex());
}

void SelectorModel::moveSelection(int step)
{
    const int count = rowCount();
    if (count < 1)
        return;
    // The index is clamped to 0..count-1; for example, with 4 rows, index 3 plus 1 stays 3.
    setSelectedIndex(std::max(0, std::min(m_selectedIndex + step, count - 1)));
}

void SelectorModel::selectCurrentItem()
{
    if (selectorMode() == SelectorMode::Models) {
        // An out-of-range index, such as any index on an empty result, picks nothing.
        if (m_selectedIndex >= 0 && m_selectedIndex < m_flattenedModels.size())
            pickModel(m_flattenedModels.at(m_selectedIndex));
        return;
    }
    // With an empty store, row 0 is the create row, and Return on it opens settings and closes the
    // selector.
    if (m_personas.personas().isEmpty()) {
        if (m_selectedIndex == 0)
            openSettingsForMode();
        return;
    }
    if (m_shouldShowNoneOption && m_selectedIndex == 0) {
        pickPersona(std::nullopt);
        return;
    }
    // Persona rows sit one below their list position when the None row is shown.
    const int k = m_selectedIndex - personaRowOffset();
    if (k >= 0 && k < m_filteredPersonas.size())
        pickPersona(m_filteredPersonas.at(k));
}

void SelectorModel::clickModel(const Provider &provider, const QString &model)
{
    // The row is highlighted before the pick, so a view still showing the list marks the clicked
    // row.
    setSelectedIndex(flatIndexOfModel(provider.id, model, m_filteredProviders));
    pickModel({provider, model});
}

void SelectorModel::clickPersona(int row)
{
    // Row 0 means None only while the None row is shown; otherwise it is the first persona.
    if (m_shouldShowNoneOption && row == 0) {
        setSelectedIndex(0);
        pickPersona(std::nullopt);
        return;
    }
    const int k = row - personaRowOffset();
    if (k < 0 || k >= m_filteredPersonas.size())
        return;
    setSelectedIndex(row);
    pickPersona(m_filteredPersonas.at(k));
}

void SelectorModel::clickCreatePersona()
{
    setSelectedIndex(0);
    // Here the close goes through the dismissModelSelector notification, which reaches this
    // model's own observer and calls dismiss.
    openSettingsPage(personasPage, true);
}

void SelectorModel::pickModel(const ModelRow &row)
{
    // The host applies the choice a turn later; a second Return (or a click) before that must not pick again.
    if (m_picked)
        return;
    m_picked = true;
    Q_EMIT modelSelected(row.provider, row.model);
    postFocusTextInput();
}

void SelectorModel::pickPersona(const std::optional<Persona> &persona)
{
    if (m_picked)
        return;
    m_picked = true;
    Q_EMIT personaSelected(persona);
    postFocusTextInput();
}

void SelectorModel::openSettingsPage(const QString &page, bool dismissWithNotification)
{
    // The work is queued to run after the current event is handled; the lambda captures the state
    // pointer and copies of the arguments.
    QMetaObject::invokeMethod(
        this,
        [appState = &m_appState, page, dismissWithNotification] {
            appState->setDesiredSettingsTab(page);
            NotificationCenter::defaultCenter().post(NotificationName::openSettings);
            if (dismissWithNotification)
                NotificationCenter::defaultCenter().post(NotificationName::dismissModelSelector);
        },
        Qt::QueuedConnection);
}

void SelectorModel::openSettingsForMode()
{
    // Unlike the create row, this closes the selector directly instead of through a notification.
    openSettingsPage(selectorMode() == SelectorMode::Models ? providersPage : personasPage, false);
    Q_EMIT dismissed();
    postFocusTextInput();
}

void SelectorModel::dismiss()
{
    Q_EMIT dismissed();
    postFocusTextInput();
}

void SelectorModel::switchMode(SelectorMode mode)
{
    const SelectorMode current = selectorMode();
    if (mode == current)
        return;
    // A switch to personas slides left to right, and a switch to models slides right to left.
    m_animationDirection =
        mode == SelectorMode::Personas ? AnimationDirection::leftToRight : AnimationDirection::rightToLeft;
    // Views hear of the switch before the manager changes mode; the manager's selectorModeChanged
    // then runs modeDidChange.
    Q_EMIT modeAboutToChange(current, mode);
    m_selector.setSelectorMode(mode);
}

void SelectorModel::modeDidChange()
{
    // A tab switch drops the query and any pending filter, so the new tab opens unfiltered.
    m_debounce->stop();
    m_pendingSearchText.clear();
    if (!m_searchText.isEmpty()) {
        m_searchText.clear();
        Q_EMIT searchTextChanged();
    }
    m_debouncedSearchText.clear();
    recompute();
    Q_EMIT modeChanged();
    // The highlight is reset only after the new lists exist and modeChanged has been sent.
    resetSelection();
    requestSearchFocus();
}

void SelectorModel::requestSearchFocus()
{
    // Queued, so the signal arrives on a later event-loop turn instead of during the caller's
    // handling.
    QMetaObject::invokeMethod(this, &SelectorModel::focusSearchRequested, Qt::QueuedConnection);
}

bool SelectorModel::handleKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Keypad keys carry their own modifier; it does not make Return or an arrow a different key.
    const Qt::KeyboardModifiers mods = modifiers & ~Qt::KeypadModifier;
    switch (key) {
    case Qt::Key_Up:
        moveSelection(-1);
        return true;
    case Qt::Key_Down:
        moveSelection(+1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The pick is made from what the typed query shows, also when Return comes before the filter
        // delay has passed.
        applyPendingSearchText();
        selectCurrentItem();
        return true;
    case Qt::Key_Escape:
        dismiss();
        return true;
    case Qt::Key_P:
        // Only Ctrl on its own counts; for example, Ctrl+Shift+P returns false and is left to
        // others.
        if (mods != Qt::ControlModifier)
            return false;
        switchMode(SelectorMode::Personas);
        return true;
    case Qt::Key_K:
        if (mods != Qt::ControlModifier)
            return false;
        switchMode(SelectorMode::Models);
        return true;
    default:
        // Unhandled keys return false, so their caller can handle them instead, for example for
        // typing.
        return false;
    }
}
