// kivo-test-env: keyring
#include "engine/ChatStream.h"
#include "engine/KeychainHelper.h"
#include "engine/KeychainQueue.h"
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/OpenAIService.h"
#include "engine/ProviderConfigurationManager.h"
#include "engine/ProviderError.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"
#include "engine/Uuid.h"
#include "support/KeptAside.h"
#include "support/FakeProvider.h"
#include "support/KeyringPause.h"

#include <QDir>
#include <QFile>
#include <QTimer>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {
// Builds a test provider with a fresh id, a local base URL on port 9, and custom set by default.
// Its models and selected model are empty unless given.
Provider provider(const QString &name, const QStringList &models = {}, const std::optional<QString> &selected = {},
                  bool isCustom = true)
{
    return {QUuid::createUuid(), name, QStringLiteral("http://127.0.0.1:9/v1"), isCustom, models, selected};
}

// Any KeychainError, including a missing item, turns into nullopt, so callers see "no key" in both
// cases.
std::optional<QString> storedKey(const QUuid &id)
{
    try {
        return KeychainHelper::read(ProviderConfigurationManager::accountName(id));
    } catch (const KeychainError &) {
        return std::nullopt;
    }
}

template<typename Error>
QString descriptionOfThrow(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const Error &error) {
        return error.description();
    }
    return QStringLiteral("(nothing thrown)");
}

// Counts "OpenAIServiceReloaded" posts and runs a check inside each.
struct ReloadWatcher {
    // The observer object handed to addObserver for this watcher's registration.
    QObject context;
    int posts = 0;
    // Runs inside each post, so it sees the settings and service exactly as they are when the
    // notification goes out.
    std::function<void()> check;

    // Registers on construction, so posts made before the watcher exists are not counted.
    ReloadWatcher()
    {
        NotificationCenter::defaultCenter().addObserver(&context, NotificationName::openAIServiceReloaded,
                                                        [this](const Notification &) {
                                                            ++posts;
                                                            if (check)
                                                                check();
                                                        });
    }
};
}

class ProviderConfigurationManagerTest : public QObject {
    Q_OBJECT
private:
    // One temporary folder for all tests. init gives each test its own settings file in it, under
    // a random name.
    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<OpenAIService> m_service;

    // The values kept aside from unreadable lists.
    QVariantList keptAside() const
    {
        // Reads the list that the store writes under unreadableProvidersKey when it sets aside a
        // value it could not decode.
        return ::keptAside(*m_defaults, ProviderConfigurationManager::unreadableProvidersKey);
    }

    // A fresh store over the same settings, as in a new run.
    std::unique_ptr<ProviderConfigurationManager> newStore()
    {
        // Each store rebuilds the same m_service, so a new store reads the settings file as a
        // later run would.
        return std::make_unique<ProviderConfigurationManager>(*m_defaults, m_service.get());
    }

private Q_SLOTS:
    void init()
    {
        // init runs before every test slot. A new file name means no test sees the providers or
        // selection of an earlier one.
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QUuid::createUuid().toString() + ".conf"));
        m_service = std::make_unique<OpenAIService>();
    }

    void addingSelectsOnlyWhenNothingIsSelected()
    {
        const auto store = newStore();
        const Provider first = provider(QStringLiteral("First"), {QStringLiteral("m1")}, QStringLiteral("m1"));
        const Provider second = provider(QStringLiteral("Second"));
        QSignalSpy selection(store.get(), &ProviderConfigurationManager::selectedProviderIdChanged);
        // Nothing is selected yet, so this add selects the provider and emits
        // selectedProviderIdChanged once.
        store->addProvider(first, QStringLiteral("sk-first"));
        QCOMPARE(store->selectedProviderId(), first.id);
        QCOMPARE(selection.size(), 1);
        // A selection exists, so the second add leaves it as it is.
        store->addProvider(second, QStringLiteral("sk-second"));
        QCOMPARE(store->selectedProviderId(), first.id);
        QCOMPARE(store->providers(), (QList<Provider>{first, second}));
        QCOMPARE(storedKey(second.id), QStringLiteral("sk-second"));

        // The service is rebuilt from the selected provider: its key, its base URL and its
        // selected model m1.
        QVERIFY(m_service->isConfigured());
        QCOMPARE(m_service->currentModel(), QStringLiteral("m1"));
        QCOMPARE(store->activeConfiguration(),
                 (ActiveConfiguration{QStringLiteral("sk-first"), first.baseURL, QStringLiteral("m1")}));

        // Deleting both leaves no selection, so the next add selects again.
        store->deleteProvider(first);
        store->deleteProvider(second);
        QCOMPARE(store->selectedProviderId(), std::nullopt);
        const Provider third = provider(QStringLiteral("Third"));
        store->addProvider(third, QStringLiteral("sk-third"));
        QCOMPARE(store->selectedProviderId(), third.id);

        // Keys live only in the keyring.
        m_defaults->sync();
        QFile file(m_defaults->fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray settings = file.readAll();
        QVERIFY(settings.contains("Third"));
        QVERIFY(!settings.contains("sk-"));
    }

    void aNewRunLoadsListAndSelection()
    {
        const Provider a = provider(QStringLiteral("A"));
        const Provider b = provider(QStringLiteral("B"));
        {
            const auto store = newStore();
            store->addProvider(a, QStringLiteral("k"));
            store->addProvider(b, QStringLiteral("k"));
            store->selectProvider(b.id);
        }
        const auto store = newStore();
        QCOMPARE(store->providers(), (QList<Provider>{a, b}));
        QCOMPARE(store->selectedProvider(), b);
    }

    void namesMustBeUnique()
    {
        const auto store = newStore();
        const Provider openAI = provider(QStringLiteral("OpenAI"));
        const Provider other = provider(QStringLiteral("Other"));
        store->addProvider(openAI, QStringLiteral("k"));
        store->addProvider(other, QStringLiteral("k"));
        // Created after the setup adds, so only posts from the calls below are counted.
        ReloadWatcher watcher;

        const Provider duplicate = provider(QStringLiteral("OpenAI"));
        QCOMPARE(descriptionOfThrow<ProviderError>([&] { store->addProvider(duplicate, QStringLiteral("k2")); }),
                 QStringLiteral("A provider with the name 'OpenAI' already exists. Please choose a unique name."));
        // A refused add leaves nothing in the keyring under the new id.
        QCOMPARE(storedKey(duplicate.id), std::nullopt);
        QCOMPARE(store->providers().size(), 2);

        Provider renamed = other;
        renamed.name = QStringLiteral("OpenAI");
        QCOMPARE(descriptionOfThrow<ProviderError>([&] { store->updateProvider(renamed, QStringLiteral("new")); }),
                 QStringLiteral("A provider with the name 'OpenAI' already exists. Please choose a unique name."));
        // A refused rename does not store the new key passed with it.
        QCOMPARE(storedKey(other.id), QStringLiteral("k"));

        const Provider stranger = provider(QStringLiteral("Stranger"));
        QCOMPARE(descriptionOfThrow<ProviderError>([&] { store->updateProvider(stranger); }),
                 QStringLiteral("No provider was found with the identifier ") + Uuid::text(stranger.id) + ".");
        // None of the three refused calls posted a reload.
        QCOMPARE(watcher.posts, 0);

        // Names are compared with case, so "openai" is accepted next to "OpenAI".
        store->addProvider(provider(QStringLiteral("openai")), QStringLiteral("k"));
        Provider same = openAI;
        same.models = {QStringLiteral("gpt-4o")};
        // Keeping its own name is not a clash: an update may leave the name unchanged.
        store->updateProvider(same);
        QCOMPARE(store->providers().first(), same);
        // One post for the add of "openai" and one for this update.
        QCOMPARE(watcher.posts, 2);
    }

    void updateStoresTheKeyOnlyWhenGiven()
    {
        const auto store = newStore();
        Provider p = provider(QStringLiteral("P"), {}, QStringLiteral("m"));
        store->addProvider(p, QStringLiteral("sk-original"));
        p.baseURL = QStringLiteral("http://127.0.0.1:10/v1");
        // With no key argument the stored key is kept. The service is still rebuilt with the new
        // address on port 10.
        store->updateProvider(p);
        QCOMPARE(storedKey(p.id), QStringLiteral("sk-original"));
        QCOMPARE(m_service->requestURL().port(), 10);

        // An empty key is stored as given. The service is then not configured, but the provider
        // stays selected.
        store->updateProvider(p, QString());
        QCOMPARE(storedKey(p.id), QString());
        QVERIFY(!m_service->isConfigured());
        QCOMPARE(store->selectedProviderId(), p.id);
    }

    // Keys are stored without the line breaks and spaces pasted around them; a key, base URL or model
    // name with a control character inside is refused, by the blocking forms and the others alike, and
    // nothing is stored.
    void pastedInputIsTrimmedOrRefused()
    {
        const auto store = newStore();
        Provider p = provider(QStringLiteral("P"), {QStringLiteral("m")}, QStringLiteral("m"));
        // Surrounding spaces, the carriage return and the line feed are dropped before the key is
        // stored and used.
        store->addProvider(p, QStringLiteral(" sk-pasted\r\n"));
        QCOMPARE(storedKey(p.id), QStringLiteral("sk-pasted"));
        QCOMPARE(store->activeConfiguration().apiKey, QStringLiteral("sk-pasted"));
        store->updateProvider(p, QStringLiteral("\tsk-again\n"));
        QCOMPARE(storedKey(p.id), QStringLiteral("sk-again"));

        const QString keyRefused = QStringLiteral(
            "The API Key field holds a line break or another control character inside the key. Paste the key again.");
        const QString urlRefused = QStringLiteral(
            "The Base URL field holds a line break or another control character. Type the address again.");
        const QString modelRefused = QStringLiteral(
            "A model name holds a line break or another control character. Type the model's name again.");
        Provider other = provider(QStringLiteral("Other"));
        // The line break is inside the key, so trimming cannot remove it and the whole add is
        // refused.
        QCOMPARE(descriptionOfThrow<ProviderError>([&] { store->addProvider(other, QStringLiteral("sk\nX-Injected: 1")); }),
                 keyRefused);
        Provider badURL = p;
        badURL.baseURL = QStringLiteral("http://127.0.0.1:9/v1\r\nX-Injected: 1");
        QCOMPARE(descriptionOfThrow<ProviderError>([&] { store->updateProvider(badURL); }), urlRefused);
        std::optional<QString> failure;
        bool answered = false;
        Provider badModel = p;
        // U+2028, the line separator, counts as a control character for model names.
        badModel.models.append(QStringLiteral("m\u2028two"));
        // This form reports a refusal through the callback instead of throwing. The answer comes
        // through the event loop, so the test waits for it.
        store->updateProvider(badModel, QStringLiteral("sk-third"), this, [&](const std::optional<QString> &result) {
            failure = result;
            answered = true;
        });
        QTRY_VERIFY(answered);
        QCOMPARE(failure, std::optional<QString>(modelRefused));
        // The test does not expect this bad model name to throw. The check below shows it was not
        // added either.
        store->addModel(p.id, QStringLiteral("bad\nmodel"));

        // p still holds the models from before the refused update and from before the bad
        // addModel, so none of those changes were saved.
        QCOMPARE(store->providers(), QList<Provider>{p});
        QCOMPARE(storedKey(p.id), QStringLiteral("sk-again"));
        QCOMPARE(storedKey(other.id), std::nullopt);
    }

    void deletingMovesTheSelection()
    {
        const auto store = newStore();
        const Provider a = provider(QStringLiteral("My A"));
        const Provider b = provider(QStringLiteral("B"));
        const Provider c = provider(QStringLiteral("C"));
        for (const Provider &p : {a, b, c})
            store->addProvider(p, QStringLiteral("k"));
        // A key stored under the old account name, built from the provider's name, must also go
        // when the provider is deleted.
        KeychainHelper::save(KeychainHelper::legacyAccountName(a.name), QStringLiteral("legacy"));

        store->selectProvider(b.id);
        store->deleteProvider(a); // not selected: selection stays
        QCOMPARE(store->selectedProviderId(), b.id);
        QCOMPARE(storedKey(a.id), std::nullopt);
        QCOMPARE(descriptionOfThrow<KeychainError>(
                     [&] { KeychainHelper::read(KeychainHelper::legacyAccountName(a.name)); }),
                 QStringLiteral("The requested item could not be found in the keyring"));

        store->deleteProvider(b); // selected: the first remaining one
        QCOMPARE(store->selectedProviderId(), c.id);

        ReloadWatcher watcher;
        // Runs inside the reload post and shows the selection was already removed from the
        // settings by then.
        watcher.check = [this] { QVERIFY(!m_defaults->contains(SettingsKeys::selectedProvider)); };
        store->deleteProvider(c);
        QCOMPARE(watcher.posts, 1);
        QCOMPARE(store->selectedProviderId(), std::nullopt);
        QVERIFY(!m_defaults->contains(SettingsKeys::selectedProvider));
        QVERIFY(!m_service->isConfigured());
    }

    // The notification comes after the settings are saved and the client rebuilt.
    void reloadIsPostedAfterSaveAndRebuild()
    {
        const auto store = newStore();
        const Provider p = provider(QStringLiteral("P"), {QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("a"));
        ReloadWatcher watcher;
        QString modelSeen;
        // Reads both the service and the stored list inside each post. This proves the save and
        // the rebuild both happen before the notification.
        watcher.check = [&] {
            modelSeen = m_service->currentModel();
            const auto stored = Provider::decodeList(m_defaults->data(SettingsKeys::providers).value_or(QByteArray()));
            QVERIFY(stored);
            QCOMPARE(*stored, store->providers());
        };
        store->addProvider(p, QStringLiteral("k"));
        QCOMPARE(modelSeen, QStringLiteral("a"));
        store->setSelectedModel(p.id, QStringLiteral("b"));
        QCOMPARE(modelSeen, QStringLiteral("b"));
        // An unknown provider id changes nothing and posts nothing, so the count stays at two.
        store->setSelectedModel(QUuid::createUuid(), QStringLiteral("c")); // unknown: nothing at all
        QCOMPARE(watcher.posts, 2);
    }

    void modelEditsSaveWithoutRebuilding()
    {
        const auto store = newStore();
        const Provider p = provider(QStringLiteral("P"), {QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("a"));
        store->addProvider(p, QStringLiteral("k"));
        ReloadWatcher watcher;
        // Counts every settings write made by the model edits below.
        QSignalSpy writes(m_defaults.get(), &UserDefaults::changed);

        store->addModel(p.id, QStringLiteral("a")); // already listed: nothing written
        QCOMPARE(writes.size(), 0);
        // Unlike keys, model names keep their surrounding spaces.
        store->addModel(p.id, QStringLiteral(" c "));
        QCOMPARE(store->providers().first().models, (QStringList{"a", "b", " c "}));

        // Removing the selected model moves the selection to the first remaining model, b.
        store->removeModel(p.id, QStringLiteral("a"));
        QCOMPARE(store->providers().first().selectedModel, QStringLiteral("b"));
        store->removeModel(p.id, QStringLiteral("b"));
        store->removeModel(p.id, QStringLiteral(" c "));
        // Once the last model is gone, no model is selected.
        QCOMPARE(store->providers().first().selectedModel, std::nullopt);
        QVERIFY(store->providers().first().models.isEmpty());

        QCOMPARE(watcher.posts, 0);
        // The service still has model a from the add, because model edits save the list without
        // rebuilding the client.
        QCOMPARE(m_service->currentModel(), QStringLiteral("a")); // the client was not rebuilt
        QCOMPARE(newStore()->providers(), store->providers());
    }

    void uniqueProviderName_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << QStringList{} << "OpenAI" << "OpenAI";
        // OpenAI and OpenAI 2 are both taken, so the next free number, 3, is added.
        QTest::newRow("taken twice") << QStringList{"OpenAI", "OpenAI 2"} << "OpenAI" << "OpenAI 3";
        // The plain name is free, so it is returned even though a numbered form exists.
        QTest::newRow("only the numbered one") << QStringList{"OpenAI 2"} << "OpenAI" << "OpenAI";
        // Names are compared with case, so "openai" does not take "OpenAI".
        QTest::newRow("case counts") << QStringList{"openai"} << "OpenAI" << "OpenAI";
    }

    void uniqueProviderName()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, wanted);
        QFETCH(QString, expected);
        const auto store = newStore();
        for (const QString &name : names)
            store->addProvider(provider(name), QStringLiteral("k"));
        QCOMPARE(store->uniqueProviderName(wanted), expected);
    }

    void presetProviders()
    {
        const auto store = newStore();
        // Only a non-custom provider of that name counts as a preset. The custom OpenAI added
        // below does not count.
        QVERIFY(!store->hasPresetProvider(QStringLiteral("OpenAI")));
        store->addProvider(provider(QStringLiteral("OpenAI"), {}, {}, true), QStringLiteral("k"));
        QVERIFY(!store->hasPresetProvider(QStringLiteral("OpenAI")));
        store->addProvider(provider(QStringLiteral("Ollama"), {}, {}, false), QStringLiteral("k"));
        QVERIFY(store->hasPresetProvider(QStringLiteral("Ollama")));
    }

    void unreadableListIsKeptAside()
    {
        // The id is not a UUID and fields are missing, so this list cannot be decoded.
        const QByteArray unreadable = R"([{"id":"abc","name":"Lost"}])";
        m_defaults->setData(SettingsKeys::providers, unreadable);
        m_defaults->setString(SettingsKeys::selectedProvider, Uuid::text(QUuid::createUuid()));
        const auto store = newStore();
        // The store starts empty. The stored selection matches no provider, so the active
        // configuration is empty too.
        QVERIFY(store->providers().isEmpty());
        QCOMPARE(store->activeConfiguration(), ActiveConfiguration());
        // Loading leaves the unreadable value in place. It is only set aside once the first save
        // would replace it.
        QCOMPARE(m_defaults->data(SettingsKeys::providers), unreadable);

        const Provider p = provider(QStringLiteral("New"));
        store->addProvider(p, QStringLiteral("k"));
        QCOMPARE(keptAside(), QVariantList{unreadable});
        QCOMPARE(newStore()->providers(), QList<Provider>{p});
    }

    // Each run that finds the list unreadable keeps its own copy, whatever type the value has; a later
    // failure never writes over an earlier copy.
    void unreadableListsAreKeptAsideWithoutOverwriting()
    {
        const QByteArray undecodable = R"([{"id":"abc","name":"Lost"}])";
        // A hand edit, or a file cut inside "@ByteArray(": the value reads back as text.
        const QString text = QStringLiteral(R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"As text"}])");
        m_defaults->setData(SettingsKeys::providers, undecodable);
        {
            const auto store = newStore();
            QVERIFY(store->providers().isEmpty());
            // This first save sets the undecodable bytes aside before writing the new list.
            store->addProvider(provider(QStringLiteral("First")), QStringLiteral("k"));
            // Kept once: later saves of the same run add nothing.
            store->addModel(store->providers().first().id, QStringLiteral("m"));
            QCOMPARE(keptAside().size(), 1);
        }
        // The same key now holds a string instead of bytes. This run must set that value aside as
        // well, without losing the first copy.
        m_defaults->setString(SettingsKeys::providers, text);
        {
            const auto store = newStore();
            QVERIFY(store->providers().isEmpty());
            // Loading alone does not change the stored text.
            QCOMPARE(m_defaults->string(SettingsKeys::providers), text);
            store->addProvider(provider(QStringLiteral("Second")), QStringLiteral("k"));
        }
        QVariantList kept = keptAside();
        QCOMPARE(kept.size(), 2);
        QVERIFY(kept.contains(QVariant(undecodable)));
        QVERIFY(kept.contains(QVariant(text)));
        QCOMPARE(newStore()->providers().size(), 1);
    }

    // A settings file that cannot be written: the change is refused with the reason, the list stays as
    // stored, and the keyring holds no key for a provider that was not saved.
    void changesTheSettingsCannotTakeAreNotMade()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("settings"));
        QVERIFY(QDir().mkpath(folder));
        // The settings file lives in its own subfolder, so the folder can be swapped for a plain
        // file below.
        UserDefaults defaults(folder + QStringLiteral("/Kivo.conf"));
        OpenAIService service;
        ProviderConfigurationManager store(defaults, &service);
        const Provider kept = provider(QStringLiteral("Kept"), {QStringLiteral("m")}, QStringLiteral("m"));
        store.addProvider(kept, QStringLiteral("sk-kept"));

        // The folder turns into a file: nothing can be written there any more (even by root).
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        const Provider lost = provider(QStringLiteral("Lost"));
        const QString refused = descriptionOfThrow<ProviderError>(
            [&] { store.addProvider(lost, QStringLiteral("sk-lost")); });
        // The refusal carries the write failure's reason; "could not be written" is the part the
        // test relies on.
        QVERIFY2(refused.contains(QStringLiteral("could not be written")), qPrintable(refused));
        QCOMPARE(store.providers(), QList<Provider>{kept});
        // The provider was not saved, and no key for it is left in the keyring.
        QCOMPARE(storedKey(lost.id), std::nullopt);

        Provider renamed = kept;
        renamed.name = QStringLiteral("Renamed");
        // The update fails with the same message and keeps the old key.
        QCOMPARE(descriptionOfThrow<ProviderError>([&] { store.updateProvider(renamed, QStringLiteral("sk-new")); }),
                 refused);
        QCOMPARE(store.providers(), QList<Provider>{kept});
        QCOMPARE(storedKey(kept.id), QStringLiteral("sk-kept"));

        QSignalSpy changes(&store, &ProviderConfigurationManager::providersChanged);
        // These two calls do not throw. Their write fails quietly: the list stays as stored and
        // providersChanged is not emitted.
        store.addModel(kept.id, QStringLiteral("other"));
        store.setSelectedModel(kept.id, QStringLiteral("other"));
        QCOMPARE(store.providers(), QList<Provider>{kept});
        QCOMPARE(changes.size(), 0);

        // Once the folder is back, the next change is written; what was refused never is.
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().mkpath(folder));
        // Only this model edit is written. The refused setSelectedModel is not replayed, so the
        // selected model stays m.
        store.addModel(kept.id, QStringLiteral("other"));
        UserDefaults reread(folder + QStringLiteral("/Kivo.conf"));
        Provider expected = kept;
        expected.models.append(QStringLiteral("other"));
        // A new store over a new UserDefaults proves the change reached the file.
        QCOMPARE(ProviderConfigurationManager(reread, &service).providers(), QList<Provider>{expected});
    }

    // With a hung keyring a save fails at its own time limit, also behind other keyring work that hangs
    // (a sheet still reading a key): never after the other work's limit and then its own. The read in
    // front is given a limit far longer than the save's, so the save must fail while the read still hangs.
    void aHungSaveFailsAtItsFirstTimeLimit()
    {
        // The read below is queued under a two-minute limit.
        KeychainQueue queue;
        queue.setTimeout(std::chrono::minutes(2));
        const auto store = newStore();
        store->setKeychainQueue(&queue);
        // While pause exists the keyring does not answer, so every keyring call hangs.
        const KeyringPause pause;
        QVERIFY(pause.pid() > 0);
        QObject context;
        bool readAnswered = false;
        store->requestApiKey(provider(QStringLiteral("Other")), &context,
                             [&](const std::optional<QString> &, const std::optional<KeychainError> &) {
                                 readAnswered = true;
                             });
        // Gives the read time to start and hang before the save is queued behind it.
        QTest::qWait(300);
        // Only later work takes the one-second limit; the read already queued keeps its two
        // minutes.
        queue.setTimeout(std::chrono::milliseconds(1000));
        std::optional<std::optional<QString>> outcome;
        store->addProvider(provider(QStringLiteral("Slow")), QStringLiteral("sk-slow"), &context,
                           [&](const std::optional<QString> &failure) { outcome = failure; });
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 30000);
        // The read is still hanging, so the save failed at its own limit and did not wait for the
        // read.
        QVERIFY(!readAnswered);
        QCOMPARE(*outcome, KeychainError::timedOut().description());
        // The failed save leaves the list empty.
        QVERIFY(store->providers().isEmpty());
    }

    // A change's keyring work ends by the deadline taken when the change was asked for (the user's
    // click), however late that work gets its turn: here the queue holds it past that deadline, and
    // the failure comes as soon as it is let go, well before another full time limit.
    void aChangeFailsByTheDeadlineOfItsClick_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("add") << "add";
        QTest::newRow("update with a key") << "update";
        QTest::newRow("delete") << "delete";
    }
    void aChangeFailsByTheDeadlineOfItsClick()
    {
        QFETCH(QString, operation);
        const auto store = newStore();
        const Provider existing = provider(QStringLiteral("Existing"));
        store->addProvider(existing, QStringLiteral("sk-existing"));
        KeychainQueue queue;
        queue.setTimeout(std::chrono::milliseconds(1500));
        store->setKeychainQueue(&queue);
        const KeyringPause pause;
        QVERIFY(pause.pid() > 0);

        // The queue starts no work until resume, so the change waits here past its deadline.
        queue.hold();
        QObject context;
        std::optional<std::optional<QString>> outcome;
        const auto done = [&outcome](const std::optional<QString> &failure) { outcome = failure; };
        if (operation == QLatin1String("add"))
            store->addProvider(provider(QStringLiteral("New")), QStringLiteral("sk-new"), &context, done);
        else if (operation == QLatin1String("update"))
            store->updateProvider(existing, QStringLiteral("sk-changed"), &context, done);
        else
            store->deleteProvider(existing, &context, done);
        // 1800 ms is past the 1500 ms limit, but the outcome comes only from the queue, so there
        // is none yet.
        QTest::qWait(1800);
        QVERIFY(!outcome);
        bool halfALimitLater = false;
        // Fires 750 ms after resume. The failure must come before it, because the deadline was
        // counted from the call, not from when the work started.
        QTimer::singleShot(queue.timeout() / 2, &context, [&] { halfALimitLater = true; });
        queue.resume();
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 30000);
        QVERIFY(!halfALimitLater);
        QCOMPARE(*outcome, KeychainError::timedOut().description());
        // No add, update or delete happened: only the provider made before the hold remains.
        QCOMPARE(store->providers(), QList<Provider>{existing});
    }

    // The views' forms never wait on the keyring: with the daemon stopped, a change fails at its time
    // limit while the event loop keeps running.
    void aHungKeyringFailsInTimeWithoutFreezing()
    {
        KeychainQueue queue;
        queue.setTimeout(std::chrono::milliseconds(800));
        const auto store = newStore();
        store->setKeychainQueue(&queue);
        const KeyringPause pause;
        QVERIFY(pause.pid() > 0);

        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        // Ticks every 10 ms while the change waits on the hung keyring.
        ticker.start(10);
        QObject context;
        std::optional<std::optional<QString>> outcome;
        store->addProvider(provider(QStringLiteral("Slow")), QStringLiteral("sk-slow"), &context,
                           [&outcome](const std::optional<QString> &failure) { outcome = failure; });
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 30000);
        // More than 20 ticks means the event loop ran for at least about 200 ms during the 800 ms
        // wait.
        QVERIFY2(ticks > 20, QByteArray::number(ticks));
        QCOMPARE(*outcome, KeychainError::timedOut().description());
        QVERIFY(store->providers().isEmpty());

        std::optional<KeychainError> readError;
        bool answered = false;
        store->requestApiKey(provider(QStringLiteral("Any")), &context,
                             [&](const std::optional<QString> &key, const std::optional<KeychainError> &error) {
                                 QVERIFY(!key);
                                 readError = error;
                                 answered = true;
                             });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
        QVERIFY(readError);
        // A read that gets no answer reports the NoAnswer cause, not just an error text.
        QCOMPARE(readError->cause(), KeychainError::Cause::NoAnswer);
    }

    // At start the key is not asked for on the GUI thread: the service counts as configured and the
    // first request waits for the key; a keyring that cannot give it fails that request with its error.
    void theFirstRequestWaitsForTheKey_data()
    {
        QTest::addColumn<bool>("keyringAnswers");
        QTest::newRow("keyring answers") << true;
        QTest::newRow("keyring hangs") << false;
    }
    void theFirstRequestWaitsForTheKey()
    {
        QFETCH(bool, keyringAnswers);
        // A local server with one streamed reply queued.
        FakeProvider server;
        server.enqueue(FakeProvider::Answer::sse({FakeProvider::chunkLine(QStringLiteral("Hi"))}));
        Provider stored = provider(QStringLiteral("Remote"), {QStringLiteral("m")}, QStringLiteral("m"));
        stored.baseURL = server.url(QStringLiteral("/v1")).toString();
        // A throwaway store saves the provider and its key. The store below then starts from
        // settings alone, as in a new run.
        newStore()->addProvider(stored, QStringLiteral("sk-remote"));

        KeychainQueue queue;
        queue.setTimeout(std::chrono::milliseconds(800));
        OpenAIService service;
        // A second store and service over the same settings.
        ProviderConfigurationManager store(*m_defaults, &service);
        store.setKeychainQueue(&queue);
        std::optional<KeyringPause> pause;
        if (!keyringAnswers)
            pause.emplace();
        // Configures the service from the settings without reading the key. It counts as
        // configured, with the model and URL already set.
        store.configureService(service);
        QVERIFY(service.isConfigured());
        QCOMPARE(service.currentModel(), QStringLiteral("m"));
        // The request URL is the base URL with the chat completions path added.
        QCOMPARE(service.requestURL(), server.url(QStringLiteral("/v1/chat/completions")));

        std::unique_ptr<ChatStream> stream(service.startStreamingChat({{ChatMessage::Role::User, QStringLiteral("q")}}));
        QSignalSpy finished(stream.get(), &ChatStream::finished);
        QSignalSpy failed(stream.get(), &ChatStream::failed);
        // Waits until the stream either finishes or fails.
        QTRY_VERIFY_WITH_TIMEOUT(finished.size() + failed.size() > 0, 10000);
        if (keyringAnswers) {
            QCOMPARE(finished.size(), 1);
            QCOMPARE(server.requests().size(), 1);
            // The key was fetched before the request was sent, and it went out as a bearer token.
            QCOMPARE(server.requests().first().header("Authorization"), QByteArray("Bearer sk-remote"));
        } else {
            QCOMPARE(failed.size(), 1);
            QCOMPARE(failed.first().first().value<OpenAIServiceError>().description(),
                     KeychainError::timedOut().description());
            // When the key could not be read, the stream fails with the keyring's timeout and no
            // request is sent.
            QVERIFY(server.requests().isEmpty());
        }
    }

    void selectionOfAnUnknownProvider()
    {
        const auto store = newStore();
        const Provider p = provider(QStringLiteral("P"));
        store->addProvider(p, QStringLiteral("k"));
        const QUuid unknown = QUuid::createUuid();
        // The unknown id is stored as it is and kept across runs. It resolves to no provider, so
        // the service is not configured.
        store->selectProvider(unknown);
        QCOMPARE(store->selectedProviderId(), unknown);
        QCOMPARE(store->selectedProvider(), std::nullopt);
        QCOMPARE(store->activeConfiguration(), ActiveConfiguration());
        QVERIFY(!m_service->isConfigured());
        QCOMPARE(newStore()->selectedProviderId(), unknown);
    }

    void legacyKeyMovesToTheCurrentAccount()
    {
        const auto store = newStore();
        const Provider p = provider(QStringLiteral("My OpenAI"));
        const QString legacyAccount = KeychainHelper::legacyAccountName(p.name);
        KeychainHelper::save(legacyAccount, QStringLiteral("sk-legacy"));

        // The key is found under the old account name, then moved to the id account, and the old
        // entry is removed.
        QCOMPARE(store->apiKey(p), QStringLiteral("sk-legacy"));
        QCOMPARE(storedKey(p.id), QStringLiteral("sk-legacy"));
        QCOMPARE(descriptionOfThrow<KeychainError>([&] { KeychainHelper::read(legacyAccount); }),
                 QStringLiteral("The requested item could not be found in the keyring"));
        // With no key under either account, the result is nullopt rather than an error.
        QCOMPARE(store->apiKey(provider(QStringLiteral("Nobody"))), std::nullopt);
    }

    // The shared store rebuilds the shared service, which reads the shared store.
    void sharedInstancesWorkTogether()
    {
        OpenAIService &service = OpenAIService::shared();
        // The shared service is not configured until the shared store adds a provider.
        QVERIFY(!service.isConfigured());
        const Provider p = provider(QStringLiteral("Shared"), {QStringLiteral("s")}, QStringLiteral("s"));
        ProviderConfigurationManager::shared().addProvider(p, QStringLiteral("sk-shared"));
        QVERIFY(service.isConfigured());
        QCOMPARE(service.currentModel(), QStringLiteral("s"));
        // Clears the configuration; calling configure with no argument then rebuilds it from the
        // shared store.
        service.configure(ActiveConfiguration());
        service.configure();
        QVERIFY(service.isConfigured());
        // The shared store saves its list in the standard settings.
        QVERIFY(UserDefaults::standard().data(SettingsKeys::providers));
    }
};

QTEST_GUILESS_MAIN(ProviderConfigurationManagerTest)
#include "tst_ProviderConfigurationManager.moc"
