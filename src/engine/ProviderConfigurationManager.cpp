/*
 * Keeps the providers and the selected provider in the settings store, and their API keys in the
 * keyring, with an in-memory cache in m_keys. Each change builds a new list and passes it to
 * apply, which writes the list and the selection in one writeNow batch and restores the members if
 * the write fails. commit also reconfigures the OpenAI service and posts a reload notification.
 * The blocking add, update and delete methods throw, while the overloads that take a context run
 * keyring work on the KeychainQueue and report a failure text through a queued callback. Keys
 * found under the legacy account name are moved to the per-id account when they are read.
 */
#include "engine/ProviderConfigurationManager.h"

#include "engine/ProviderInput.h"
#include "engine/KeychainHelper.h"
#include "engine/KeychainQueue.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/OpenAIService.h"
#include "engine/ProviderError.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"
#include "engine/Uuid.h"
#include "platform/Log.h"

#include <QDateTime>
#include <QPointer>

#include <algorithm>

KIVO_LOGGING_CATEGORY(lcProviderConfigurationManager, ProviderConfigurationManager)

ProviderConfigurationManager &ProviderConfigurationManager::shared()
{
    // Heap-allocated and never deleted, so the instance is not destroyed during static
    // destruction.
    static ProviderConfigurationManager *instance = new ProviderConfigurationManager(UserDefaults::standard());
    return *instance;
}

ProviderConfigurationManager::ProviderConfigurationManager(UserDefaults &defaults, OpenAIService *service,
                                                           QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_service(service)
{
    // The constructor emits providersChanged before any connection can exist, so listeners must
    // read the state after connecting.
    loadProviders();
}

QString ProviderConfigurationManager::accountName(const QUuid &providerId)
{
    // The account depends only on the id, so renaming a provider does not move its key.
    return QStringLiteral("provider.") + Uuid::text(providerId) + QStringLiteral(".apikey");
}

std::optional<Provider> ProviderConfigurationManager::selectedProvider() const
{
    if (!m_selectedProviderId)
        return std::nullopt;
    // A selection whose id is no longer in the list yields nothing rather than failing.
    const qsizetype index = indexOf(*m_selectedProviderId);
    if (index < 0)
        return std::nullopt;
    return m_providers.at(index);
}

qsizetype ProviderConfigurationManager::indexOf(const QUuid &id) const
{
    const auto found =
        std::find_if(m_providers.cbegin(), m_providers.cend(), [&id](const Provider &p) { return p.id == id; });
    return found == m_providers.cend() ? -1 : found - m_providers.cbegin();
}

KeychainQueue &ProviderConfigurationManager::queue() const
{
    // m_queue, when set, takes precedence over the shared queue.
    return m_queue ? *m_queue : KeychainQueue::shared();
}

void ProviderConfigurationManager::loadProviders()
{
    QList<Provider> providers;
    const QVariant stored = m_defaults.value(SettingsKeys::providers);
    if (stored.isValid()) {
        // Only a QByteArray holding a decodable list is accepted; a value of any other stored type
        // counts as unreadable.
        const std::optional<QList<Provider>> decoded = stored.typeId() == QMetaType::QByteArray
            ? Provider::decodeList(stored.toByteArray())
            : std::nullopt;
        if (decoded) {
            providers = *decoded;
            m_unreadableValue = QVariant();
        } else {
            qCWarning(lcProviderConfigurationManager) << "stored providers cannot be read; kept aside at the next save";
            // The unreadable value is kept so that saveProviders copies it under a backup key
            // instead of overwriting it unseen. The in-memory list then starts empty.
            m_unreadableValue = stored;
        }
    }
    std::optional<QUuid> selection;
    const std::optional<QString> selected = m_defaults.string(SettingsKeys::selectedProvider);
    // A selection string that is not a valid UUID is ignored, and it is not checked against the
    // list.
    if (const std::optional<QUuid> id = selected ? Uuid::parse(*selected) : std::nullopt)
        selection = id;
    m_providers = providers;
    // providersChanged fires even when nothing was stored, but selectedProviderIdChanged fires
    // only when a valid id was read.
    Q_EMIT providersChanged();
    if (selection) {
        m_selectedProviderId = selection;
        Q_EMIT selectedProviderIdChanged();
    }
}

QString ProviderConfigurationManager::backupKey() const
{
    // The key carries a UTC timestamp with milliseconds. If it is already taken, a counter is
    // appended: base, then base-2, then base-3.
    const QString base = unreadableProvidersKey + QLatin1Char('.')
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'"));
    QString key = base;
    for (int number = 2; m_defaults.contains(key); ++number)
        key = base + QLatin1Char('-') + QString::number(number);
    return key;
}

bool ProviderConfigurationManager::saveProviders()
{
    QList<UserDefaults::Change> changes;
    // The backup goes into the same writeNow batch as the new list that replaces it.
    if (m_unreadableValue.isValid())
        changes.append({backupKey(), m_unreadableValue});
    changes.append({SettingsKeys::providers, Provider::encodeList(m_providers)});
    changes.append({SettingsKeys::selectedProvider,
                    m_selectedProviderId ? QVariant(Uuid::text(*m_selectedProviderId)) : QVariant()});
    if (!m_defaults.writeNow(changes)) {
        qCWarning(lcProviderConfigurationManager) << "the providers could not be saved";
        return false;
    }
    // Cleared only after a successful write, so a failed save tries the backup again on the next
    // save.
    m_unreadableValue = QVariant();
    return true;
}

bool ProviderConfigurationManager::apply(const QList<Provider> &providers, const std::optional<QUuid> &selection)
{
    // The snapshots let a failed save restore both members. Change signals fire only on success,
    // and only for the parts that actually differ.
    const QList<Provider> previous = m_providers;
    const std::optional<QUuid> previousSelection = m_selectedProviderId;
    m_providers = providers;
    m_selectedProviderId = selection;
    if (!saveProviders()) {
        m_providers = previous;
        m_selectedProviderId = previousSelection;
        // saveFailed carries the store's failure text, and no change signal is emitted in this
        // case.
        Q_EMIT saveFailed(m_defaults.writeFailure());
        return false;
    }
    if (previous != providers)
        Q_EMIT providersChanged();
    if (previousSelection != selection)
        Q_EMIT selectedProviderIdChanged();
    return true;
}

bool ProviderConfigurationManager::commit(const QList<Provider> &providers, const std::optional<QUuid> &selection)
{
    if (!apply(providers, selection))
        return false;
    // Uses the injected service if there is one, otherwise the shared one. It is reconfigured only
    // after the save succeeded.
    configureService(m_service ? *m_service : OpenAIService::shared());
    NotificationCenter::defaultCenter().post(NotificationName::openAIServiceReloaded);
    return true;
}

std::optional<ProviderError> ProviderConfigurationManager::nameTaken(const QString &name, const QUuid &exceptId) const
{
    const bool taken = std::any_of(m_providers.cbegin(), m_providers.cend(), [&](const Provider &p) {
        // The comparison is exact and case-sensitive, so "OpenAI" and "openai" can coexist.
        // exceptId lets a provider keep its own name on update.
        return p.id != exceptId && p.name == name;
    });
    if (taken)
        return ProviderError::duplicateProviderName(name);
    return std::nullopt;
}

void ProviderConfigurationManager::throwIfNameTaken(const QString &name, const QUuid &exceptId) const
{
    if (const std::optional<ProviderError> error = nameTaken(name, exceptId))
        throw *error;
}

std::optional<ProviderError> ProviderConfigurationManager::insert(const Provider &provider)
{
    if (const std::optional<ProviderError> error = nameTaken(provider.name, QUuid()))
        return error;
    const bool wasEmpty = m_providers.isEmpty();
    // The new provider becomes selected when the list was empty or nothing was selected; otherwise
    // the current selection stays. For example, adding B to [A] with A selected keeps A selected.
    const std::optional<QUuid> selection =
        wasEmpty || !m_selectedProviderId ? std::optional<QUuid>(provider.id) : m_selectedProviderId;
    // The provider is appended, so the list stays in insertion order.
    if (!commit(m_providers + QList<Provider>{provider}, selection))
        return ProviderError::settingsNotSaved(m_defaults.writeFailure());
    return std::nullopt;
}

std::optional<ProviderError> ProviderConfigurationManager::replace(const Provider &provider)
{
    const qsizetype index = indexOf(provider.id);
    if (index < 0)
        return ProviderError::providerNotFound(provider.id);
    if (const std::optional<ProviderError> error = nameTaken(provider.name, provider.id))
        return error;
    QList<Provider> providers = m_providers;
    providers[index] = provider;
    if (!commit(providers, m_selectedProviderId))
        return ProviderError::settingsNotSaved(m_defaults.writeFailure());
    return std::nullopt;
}

std::optional<ProviderError> ProviderConfigurationManager::remove(const Provider &provider)
{
    QList<Provider> providers = m_providers;
    // Removing an id that is not in the list leaves the list unchanged, but the list is still
    // committed.
    providers.removeIf([&provider](const Provider &p) { return p.id == provider.id; });
    std::optional<QUuid> selection = m_selectedProviderId;
    // If the removed provider was selected, the selection falls to the first remaining provider,
    // or to none when the list is now empty.
    if (selection == provider.id)
        selection = providers.isEmpty() ? std::nullopt : std::optional<QUuid>(providers.first().id);
    if (!commit(providers, selection))
        return ProviderError::settingsNotSaved(m_defaults.writeFailure());
    return std::nullopt;
}

std::optional<ProviderError> ProviderConfigurationManager::inputProblem(const Provider &provider,
                                                                         const std::optional<QString> &apiKey)
{
    // The selected model is validated along with the listed ones, because it is appended here for
    // the check.
    QStringList models = provider.models;
    if (provider.selectedModel)
        models.append(*provider.selectedModel);
    const QString problem = ProviderInput::problem(apiKey.value_or(QString()), provider.baseURL, models);
    // An empty problem text means the input is valid.
    return problem.isEmpty() ? std::nullopt : std::optional(ProviderError::invalidInput(problem));
}

void ProviderConfigurationManager::rememberKey(const QUuid &id, const QString &key)
{
    m_keys.insert(id, key);
    Q_EMIT apiKeyChanged(id);
}

void ProviderConfigurationManager::restoreKey(const QUuid &id, const std::optional<QString> &key)
{
    // The cache changes at once, while the keyring write is queued and its outcome ignored, so the
    // two can differ until the job runs.
    const QString account = accountName(id);
    if (key)
        m_keys.insert(id, *key);
    else
        m_keys.remove(id);
    queue().run(
        [account, key] {
            try {
                if (key)
                    KeychainHelper::save(account, *key);
                else
                    KeychainHelper::remove(account);
            } catch (const KeychainError &) {
                // Logged by the keyring layer; nothing more can be done about it here.
            }
            return KeychainQueue::Result{};
        },
        this, [](const KeychainQueue::Result &) {});
}

void ProviderConfigurationManager::addProvider(const Provider &provider, const QString &pastedKey)
{
    // Validation sees the key as pasted; only after it passes is the key trimmed for storage.
    if (const std::optional<ProviderError> problem = inputProblem(provider, pastedKey))
        throw *problem;
    const QString apiKey = ProviderInput::trimmedKey(pastedKey);
    // Checking the name before writing to the keyring means a duplicate leaves the keyring
    // untouched. A KeychainError from save propagates before anything is cached or saved.
    throwIfNameTaken(provider.name, QUuid());
    KeychainHelper::save(accountName(provider.id), apiKey);
    rememberKey(provider.id, apiKey);
    // If saving the list fails, the key is taken out of the cache and the keyring again. A failing
    // removal is swallowed, so the save error is the one thrown.
    if (const std::optional<ProviderError> error = insert(provider)) {
        m_keys.remove(provider.id);
        try {
            KeychainHelper::remove(accountName(provider.id));
        } catch (const KeychainError &) {
        }
        throw *error;
    }
}

void ProviderConfigurationManager::updateProvider(const Provider &provider, const std::optional<QString> &pastedKey)
{
    if (const std::optional<ProviderError> problem = inputProblem(provider, pastedKey))
        throw *problem;
    const std::optional<QString> apiKey =
        pastedKey ? std::optional(ProviderInput::trimmedKey(*pastedKey)) : std::nullopt;
    if (indexOf(provider.id) < 0)
        throw ProviderError::providerNotFound(provider.id);
    throwIfNameTaken(provider.name, provider.id);
    // The cached key is captured before it is overwritten. When none was cached, a failed save
    // leaves the new key in place.
    const std::optional<QString> previousKey =
        m_keys.contains(provider.id) ? std::optional(m_keys.value(provider.id)) : std::nullopt;
    // Without a pasted key, the stored key is left as it is.
    if (apiKey) {
        KeychainHelper::save(accountName(provider.id), *apiKey);
        rememberKey(provider.id, *apiKey);
    }
    if (const std::optional<ProviderError> error = replace(provider)) {
        if (apiKey && previousKey) {
            m_keys.insert(provider.id, *previousKey);
            try {
                KeychainHelper::save(accountName(provider.id), *previousKey);
            } catch (const KeychainError &) {
            }
        }
        throw *error;
    }
}

void ProviderConfigurationManager::deleteProvider(const Provider &provider)
{
    // A failure to remove the current account's item throws and aborts before the list changes; a
    // failure on the legacy item does not.
    KeychainHelper::remove(accountName(provider.id));
    try {
        KeychainHelper::remove(KeychainHelper::legacyAccountName(provider.name));
    } catch (const KeychainError &) {
        // The legacy item is only tidied up; its failure does not stop the deletion.
    }
    // take drops the cached key now; if the save then fails, the key is re-inserted and written
    // back to the keyring.
    const std::optional<QString> previousKey =
        m_keys.contains(provider.id) ? std::optional(m_keys.take(provider.id)) : std::nullopt;
    if (const std::optional<ProviderError> error = remove(provider)) {
        if (previousKey) {
            m_keys.insert(provider.id, *previousKey);
            try {
                KeychainHelper::save(accountName(provider.id), *previousKey);
            } catch (const KeychainError &) {
            }
        }
        throw *error;
    }
}

namespace {

// Runs done with the failure in context's thread on a later turn of its event loop.
void report(QObject *context, const ProviderConfigurationManager::Completion &done,
            const std::optional<QString> &failure)
{
    // A null context drops the callback without calling it.
    if (!context)
        return;
    // The queued invocation posts an event even when called on context's own thread, so done never
    // runs inside the caller's stack.
    QMetaObject::invokeMethod(context, [done, failure] { done(failure); }, Qt::QueuedConnection);
}

KeychainQueue::Result keychainCall(const std::function<void()> &call)
{
    try {
        // Only a KeychainError becomes a Result; any other exception leaves the job.
        call();
    } catch (const KeychainError &error) {
        return {std::nullopt, error};
    }
    return {};
}

}

void ProviderConfigurationManager::addProvider(const Provider &provider, const QString &pastedKey, QObject *context,
                                               Completion done)
{
    // Every keyring call of the change ends by one deadline, counted from now (the user's click).
    const KeychainQueue::Clock::time_point deadline = queue().deadlineFromNow();
    const QString apiKey = ProviderInput::trimmedKey(pastedKey);
    // Refusals are reported through the queued callback rather than thrown, like every other
    // outcome of this overload.
    std::optional<ProviderError> refusal = inputProblem(provider, pastedKey);
    if (!refusal)
        refusal = nameTaken(provider.name, QUuid());
    if (refusal) {
        report(context, done, refusal->description());
        return;
    }
    const QString account = accountName(provider.id);
    // The QPointer becomes null if the context is destroyed meanwhile, and report then drops the
    // result.
    const QPointer<QObject> receiver(context);
    // The job lambda holds only copies of the account and the key.
    queue().run([account, apiKey] { return keychainCall([&] { KeychainHelper::save(account, apiKey); }); }, this,
                [this, provider, apiKey, receiver, done](const KeychainQueue::Result &result) {
                    if (result.error) {
                        report(receiver, done, result.error->description());
                        // A keyring that did not answer in time may still store the key once it does: the
                        // failure is told now, and the key is taken out again behind it.
                        if (result.error->cause() == KeychainError::Cause::NoAnswer)
                            restoreKey(provider.id, std::nullopt);
                        return;
                    }
                    // The key is cached only after the keyring accepted it.
                    rememberKey(provider.id, apiKey);
                    const std::optional<ProviderError> error = insert(provider);
                    // When the list cannot be saved, the just-stored key is removed from the cache
                    // and, through the queue, from the keyring.
                    if (error)
                        restoreKey(provider.id, std::nullopt);
                    report(receiver, done, error ? std::optional(error->description()) : std::nullopt);
                },
                deadline);
}

void ProviderConfigurationManager::updateProvider(const Provider &provider, const std::optional<QString> &pastedKey,
                                                  QObject *context, Completion done)
{
    const KeychainQueue::Clock::time_point deadline = queue().deadlineFromNow();
    const std::optional<QString> apiKey =
        pastedKey ? std::optional(ProviderInput::trimmedKey(*pastedKey)) : std::nullopt;
    // As in the blocking overload, validation sees the untrimmed key.
    std::optional<ProviderError> refusal = inputProblem(provider, pastedKey);
    if (!refusal) {
        refusal = indexOf(provider.id) < 0 ? std::optional(ProviderError::providerNotFound(provider.id))
                                           : nameTaken(provider.name, provider.id);
    }
    if (refusal) {
        report(context, done, refusal->description());
        return;
    }
    const QPointer<QObject> receiver(context);
    // Captured before the keyring write so that a failed save can put the old key back.
    const std::optional<QString> previousKey =
        m_keys.contains(provider.id) ? std::optional(m_keys.value(provider.id)) : std::nullopt;
    const auto finish = [this, provider, apiKey, previousKey, receiver, done] {
        const std::optional<ProviderError> error = replace(provider);
        // The old key goes back only when a new one was written and an old one was known.
        if (error && apiKey && previousKey)
            restoreKey(provider.id, previousKey);
        report(receiver, done, error ? std::optional(error->description()) : std::nullopt);
    };
    // Without a new key, no keyring work is needed and finish runs right away, but done still
    // arrives through the queued report.
    if (!apiKey) {
        finish();
        return;
    }
    const QString account = accountName(provider.id);
    const QString key = *apiKey;
    queue().run([account, key] { return keychainCall([&] { KeychainHelper::save(account, key); }); }, this,
                [this, provider, key, previousKey, receiver, done, finish](const KeychainQueue::Result &result) {
                    if (result.error) {
                        report(receiver, done, result.error->description());
                        // As when adding: the key known before goes back behind the failure.
                        if (result.error->cause() == KeychainError::Cause::NoAnswer && previousKey)
                            restoreKey(provider.id, previousKey);
                        return;
                    }
                    rememberKey(provider.id, key);
                    finish();
                },
                deadline);
}

void ProviderConfigurationManager::deleteProvider(const Provider &provider, QObject *context, Completion done)
{
    const KeychainQueue::Clock::time_point deadline = queue().deadlineFromNow();
    const QString account = accountName(provider.id);
    const QString legacyAccount = KeychainHelper::legacyAccountName(provider.name);
    const QPointer<QObject> receiver(context);
    queue().run(
        [account, legacyAccount] {
            return keychainCall([&] {
                KeychainHelper::remove(account);
                try {
                    KeychainHelper::remove(legacyAccount);
                } catch (const KeychainError &) {
                    // The legacy item is only tidied up; its failure does not stop the deletion.
                }
            });
        },
        this, [this, provider, receiver, done](const KeychainQueue::Result &result) {
            if (result.error) {
                report(receiver, done, result.error->description());
                return;
            }
            // The cache entry is dropped only after the keyring removal succeeded.
            const std::optional<QString> previousKey =
                m_keys.contains(provider.id) ? std::optional(m_keys.take(provider.id)) : std::nullopt;
            const std::optional<ProviderError> error = remove(provider);
            if (error && previousKey)
                restoreKey(provider.id, previousKey);
            report(receiver, done, error ? std::optional(error->description()) : std::nullopt);
        },
        deadline);
}

void ProviderConfigurationManager::requestApiKey(const Provider &provider, QObject *context, KeyReceiver done)
{
    if (const auto known = m_keys.constFind(provider.id); known != m_keys.cend()) {
        // A cached key answers synchronously, inside this call and whatever the context is;
        // otherwise done comes later from the queue.
        done(*known, std::nullopt);
        return;
    }
    readApiKey(provider, context, std::move(done));
}

void ProviderConfigurationManager::readApiKey(const Provider &provider, QObject *context, KeyReceiver done)
{
    const QPointer<QObject> receiver(context);
    queue().run(
        [provider] {
            KeychainQueue::Result result;
            try {
                result.value = KeychainHelper::read(accountName(provider.id));
                return result;
            } catch (const KeychainError &error) {
                // A keyring that cannot be asked is worth telling; a missing item is not.
                if (error.kind() == KeychainError::Kind::UnexpectedStatus)
                    result.error = error;
            }
            result.value = migrateLegacyKey(provider);
            // A key found under the legacy account clears any error kept above.
            if (result.value)
                result.error.reset();
            return result;
        },
        this, [this, id = provider.id, receiver, done](const KeychainQueue::Result &result) {
            // The cache is updated even when the receiver is gone. An error without a value leaves
            // the cache as it was.
            if (result.value)
                m_keys.insert(id, *result.value);
            else if (!result.error)
                m_keys.remove(id); // removed from the keyring meanwhile
            // A destroyed context means done is skipped.
            if (receiver)
                done(result.value, result.error);
        });
}

void ProviderConfigurationManager::configureService(OpenAIService &service)
{
    // Reads the selection from the settings store rather than from the members, so it reflects
    // what was last saved.
    const std::optional<Provider> provider = storedSelectedProvider();
    if (!provider) {
        service.configure(ActiveConfiguration{});
        return;
    }
    // A cached key configures the service immediately; otherwise the service gets a callback that
    // fetches the key when asked.
    if (const auto known = m_keys.constFind(provider->id); known != m_keys.cend()) {
        service.configure(ActiveConfiguration{*known, provider->baseURL, provider->selectedModel});
        return;
    }
    // If the manager is gone by the time the service asks, receive gets no key and an empty error
    // text.
    const QPointer<ProviderConfigurationManager> self(this);
    const Provider selected = *provider;
    service.configureWithKeyFrom(selected.baseURL, selected.selectedModel,
                                 [self, selected](QObject *context, const OpenAIService::KeyReceiver &receive) {
                                     if (!self) {
                                         receive(std::nullopt, QString());
                                         return;
                                     }
                                     self->requestApiKey(selected, context,
                                                         [receive](const std::optional<QString> &key,
                                                                   const std::optional<KeychainError> &error) {
                                                             receive(key, error ? error->description() : QString());
                                                         });
                                 });
}

void ProviderConfigurationManager::selectProvider(const QUuid &id)
{
    // The id is not checked; an unknown one is committed as given, and selectedProvider then
    // yields nothing.
    commit(m_providers, id);
}

void ProviderConfigurationManager::addModel(const QUuid &providerId, const QString &model)
{
    const qsizetype index = indexOf(providerId);
    // An unknown provider, a duplicate model, or a model that ProviderInput rejects is ignored
    // silently.
    if (index < 0 || m_providers.at(index).models.contains(model) || !ProviderInput::modelProblem(model).isEmpty())
        return;
    QList<Provider> providers = m_providers;
    providers[index].models.append(model);
    // apply saves without reconfiguring the service or posting the reload notification.
    apply(providers, m_selectedProviderId);
}

void ProviderConfigurationManager::removeModel(const QUuid &providerId, const QString &model)
{
    const qsizetype index = indexOf(providerId);
    if (index < 0)
        return;
    QList<Provider> providers = m_providers;
    Provider &provider = providers[index];
    provider.models.removeAll(model);
    // If the removed model was selected, the first remaining model takes over, or none does. For
    // example, removing b from [a, b] with b selected selects a.
    if (provider.selectedModel == model)
        provider.selectedModel = provider.models.isEmpty() ? std::nullopt : std::optional(provider.models.first());
    apply(providers, m_selectedProviderId);
}

void ProviderConfigurationManager::setSelectedModel(const QUuid &providerId, const QString &model)
{
    const qsizetype index = indexOf(providerId);
    if (index < 0)
        return;
    QList<Provider> providers = m_providers;
    providers[index].selectedModel = model;
    // commit, since the selected model is part of the service configuration.
    commit(providers, m_selectedProviderId);
}

std::optional<Provider> ProviderConfigurationManager::storedSelectedProvider() const
{
    // Decodes straight from the store on each call. A missing or unparsable selection, missing
    // data, or a list that fails to decode all yield nothing.
    const std::optional<QString> selected = m_defaults.string(SettingsKeys::selectedProvider);
    const std::optional<QUuid> id = selected ? Uuid::parse(*selected) : std::nullopt;
    const std::optional<QByteArray> stored = m_defaults.data(SettingsKeys::providers);
    if (!id || !stored)
        return std::nullopt;
    const auto providers = Provider::decodeList(*stored);
    if (!providers)
        return std::nullopt;
    for (const Provider &provider : *providers) {
        if (provider.id == *id)
            return provider;
    }
    return std::nullopt;
}

ActiveConfiguration ProviderConfigurationManager::activeConfiguration() const
{
    const std::optional<Provider> provider = storedSelectedProvider();
    if (!provider)
        return {};
    // apiKey reads the keyring synchronously on the calling thread.
    return {apiKey(*provider), provider->baseURL, provider->selectedModel};
}

bool ProviderConfigurationManager::hasPresetProvider(const QString &name) const
{
    // Only providers that are not custom count as presets.
    return std::any_of(m_providers.cbegin(), m_providers.cend(),
                       [&name](const Provider &p) { return !p.isCustom && p.name == name; });
}

QString ProviderConfigurationManager::uniqueProviderName(const QString &name) const
{
    QStringList names;
    for (const Provider &provider : m_providers)
        names.append(provider.name);
    QString candidate = name;
    // Suffixes count from 2. With "Foo" and "Foo 2" taken, "Foo" becomes "Foo 3".
    for (int number = 2; names.contains(candidate); ++number)
        candidate = name + QLatin1Char(' ') + QString::number(number);
    return candidate;
}

std::optional<QString> ProviderConfigurationManager::apiKey(const Provider &provider) const
{
    std::optional<QString> key;
    try {
        // Any KeychainError falls back to the legacy account, whatever its kind, whereas
        // readApiKey keeps UnexpectedStatus errors.
        key = KeychainHelper::read(accountName(provider.id));
    } catch (const KeychainError &) {
        key = migrateLegacyKey(provider);
    }
    // The cache is written from a const method, so m_keys is necessarily declared mutable.
    if (key)
        m_keys.insert(provider.id, *key);
    return key;
}

std::optional<QString> ProviderConfigurationManager::migrateLegacyKey(const Provider &provider)
{
    const QString legacyAccount = KeychainHelper::legacyAccountName(provider.name);
    QString key;
    try {
        // A legacy item that is missing or cannot be read means no key.
        key = KeychainHelper::read(legacyAccount);
    } catch (const KeychainError &) {
        return std::nullopt;
    }
    try {
        KeychainHelper::save(accountName(provider.id), key);
        // Only once the key is safe under the current account does the legacy item go.
        KeychainHelper::remove(legacyAccount);
    } catch (const KeychainError &error) {
        // A failed move is only logged. The key is still returned, and the legacy item stays for a
        // later attempt.
        qCWarning(lcProviderConfigurationManager) << "moving a legacy key failed:" << error.description();
    }
    return key;
}
