#pragma once

#include "engine/ActiveConfiguration.h"
#include "engine/KeychainError.h"
#include "engine/Provider.h"
#include "engine/ProviderError.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <functional>
#include <optional>

class KeychainQueue;
class OpenAIService;
class UserDefaults;

// The configured providers and the selected one, kept in the user's settings; each provider's API
// key lives in the keyring under "provider.<ID>.apikey". After every change that affects requests it
// saves, has the chat service rebuild its client, then posts "OpenAIServiceReloaded".
//
// Every write of the settings is checked: when the file cannot be written, the list and the selection
// stay as they are stored and the change reports ProviderError::settingsNotSaved. A stored list that
// cannot be read (undecodable, or not stored as data) is kept aside under a key of its own, named with
// the time (unreadableProvidersKey + ".<UTC time>"), before the first save writes over it; earlier
// copies are never overwritten.
//
// The views use the forms that take a context and a completion: their keyring work runs on
// KeychainQueue's thread, so a slow or hung keyring never freezes the GUI. The forms without them
// block on the keyring. Keys read or stored in this run are remembered, so the chat service is rebuilt
// without asking the keyring again. Main thread only.
class ProviderConfigurationManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<Provider> providers READ providers NOTIFY providersChanged)
    Q_PROPERTY(std::optional<QUuid> selectedProviderId READ selectedProviderId NOTIFY selectedProviderIdChanged)
public:
    // Where a stored list that could not be read is kept before it is overwritten: this key, a dot and
    // the UTC time of the save (a further "-2", "-3"... should that key be taken).
    static inline const QString unreadableProvidersKey = QStringLiteral("kivo.providers.unreadable");

    // The description of the failure, or nothing when the change was made.
    using Completion = std::function<void(const std::optional<QString> &failure)>;
    // The key (none when there is none), and the keyring's error when it could not be asked.
    using KeyReceiver =
        std::function<void(const std::optional<QString> &key, const std::optional<KeychainError> &error)>;

    static ProviderConfigurationManager &shared();
    // Loads the stored state at once. Changes rebuild service, or OpenAIService::shared() when null.
    explicit ProviderConfigurationManager(UserDefaults &defaults, OpenAIService *service = nullptr,
                                          QObject *parent = nullptr);

    QList<Provider> providers() const { return m_providers; }
    std::optional<QUuid> selectedProviderId() const { return m_selectedProviderId; }
    // The provider with the selected identifier; none when nothing, or nothing listed, is selected.
    std::optional<Provider> selectedProvider() const;

    void loadProviders();
    // False when the settings file could not be written; it then holds what it held before.
    bool saveProviders();

    // The key is stored without the whitespace and line breaks around it (ProviderInput). A key, base
    // URL or model name with a control character inside is refused as ProviderError::invalidInput.
    // Throws ProviderError (invalid input, duplicate name, settings not saved) or KeychainError (storing
    // the key); nothing changes then, and a key stored for a provider that could not be saved is removed
    // again.
    void addProvider(const Provider &provider, const QString &apiKey);
    // Finds the provider by id. No key leaves the stored one alone; an empty key is stored.
    // Throws ProviderError (not found, duplicate name, settings not saved) or KeychainError; nothing
    // changes then.
    void updateProvider(const Provider &provider, const std::optional<QString> &apiKey = std::nullopt);
    // Throws KeychainError when the key item cannot be deleted, ProviderError when the settings could
    // not be written; nothing changes then.
    void deleteProvider(const Provider &provider);

    // The same three without blocking: done runs in context's thread once the keyring has answered
    // (or failed to in time), and not at all when context is gone first.
    void addProvider(const Provider &provider, const QString &apiKey, QObject *context, Completion done);
    void updateProvider(const Provider &provider, const std::optional<QString> &apiKey, QObject *context,
                        Completion done);
    void deleteProvider(const Provider &provider, QObject *context, Completion done);
    // The provider's key read off the GUI thread, as apiKey() reads it; at once when it is known already.
    void requestApiKey(const Provider &provider, QObject *context, KeyReceiver done);
    // The same read from the keyring in every case, so that a key changed there since is seen; what it
    // reads replaces what was known.
    void readApiKey(const Provider &provider, QObject *context, KeyReceiver done);

    // Rebuilds service's client for the stored selection; a key not known yet is read in the background
    // while the service waits for it.
    void configureService(OpenAIService &service);
    // Test seam: a queue of the test's own, with its own time limit.
    // Keyring work goes to this queue instead of KeychainQueue::shared().
    void setKeychainQueue(KeychainQueue *queue) { m_queue = queue; }
    // Selects the identifier, listed or not.
    void selectProvider(const QUuid &id);
    // These three do nothing for an unknown provider (nor for a model name with a control character).
    // Adding and removing models saves only.
    void addModel(const QUuid &providerId, const QString &model);
    void removeModel(const QUuid &providerId, const QString &model);
    void setSelectedModel(const QUuid &providerId, const QString &model);

    // Test seam: the configuration in force, read in one call (blocks; never on the GUI thread).
    // Key, base URL and selected model of the selected provider, read from the settings and the
    // keyring (not from the fields); all absent when the stored selection names no stored provider.
    // Blocks on the keyring.
    ActiveConfiguration activeConfiguration() const;
    // True when a template-made provider (not custom) has exactly this name.
    bool hasPresetProvider(const QString &name) const;
    // name, or "name 2", "name 3", ... whichever no provider has.
    QString uniqueProviderName(const QString &name) const;
    // The provider's key; a key found only under the legacy account is moved to the current one.
    std::optional<QString> apiKey(const Provider &provider) const;

    static QString accountName(const QUuid &providerId);

Q_SIGNALS:
    void providersChanged();
    void selectedProviderIdChanged();
    // A new key was stored for the provider.
    void apiKeyChanged(const QUuid &providerId);
    // A change could not be written to the settings file and was not made (also reported by the
    // operation itself, where it has a way to).
    void saveFailed(const QString &description);

private:
    qsizetype indexOf(const QUuid &id) const;
    std::optional<ProviderError> nameTaken(const QString &name, const QUuid &exceptId) const;
    static std::optional<ProviderError> inputProblem(const Provider &provider, const std::optional<QString> &apiKey);
    void throwIfNameTaken(const QString &name, const QUuid &exceptId) const;
    // Sets and saves list and selection, publishing what changed; false, with everything as stored,
    // when the settings could not be written.
    bool apply(const QList<Provider> &providers, const std::optional<QUuid> &selection);
    // apply(), then rebuild the chat client and post "OpenAIServiceReloaded".
    bool commit(const QList<Provider> &providers, const std::optional<QUuid> &selection);
    // The steps after the key is stored; the error that stopped them.
    std::optional<ProviderError> insert(const Provider &provider);
    std::optional<ProviderError> replace(const Provider &provider);
    std::optional<ProviderError> remove(const Provider &provider);
    void rememberKey(const QUuid &id, const QString &key);
    // Puts a key back (or takes it out) after a change that could not be saved.
    void restoreKey(const QUuid &id, const std::optional<QString> &key);
    std::optional<Provider> storedSelectedProvider() const;
    QString backupKey() const;
    KeychainQueue &queue() const;
    static std::optional<QString> migrateLegacyKey(const Provider &provider);

    UserDefaults &m_defaults;
    OpenAIService *m_service;
    KeychainQueue *m_queue = nullptr;
    QList<Provider> m_providers;
    std::optional<QUuid> m_selectedProviderId;
    // The stored value of a list that could not be read in this run.
    QVariant m_unreadableValue;
    // Keys read or stored in this run.
    mutable QHash<QUuid, QString> m_keys;
};
