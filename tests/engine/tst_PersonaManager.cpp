#include "engine/PersonaManager.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"
#include "engine/Uuid.h"
#include "support/KeptAside.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {
const QByteArray undecodable = R"([{"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"A","prompt":"p","createdAt":"yesterday","updatedAt":0}])";

Persona persona(const QString &name, const QString &prompt = QStringLiteral("prompt"))
{
    const QDateTime when = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    return Persona{QUuid::createUuid(), name, prompt, when, when};
}

QByteArray encoded(const QList<Persona> &personas)
{
    return Persona::encodeList(personas).value();
}

QStringList names(const QList<Persona> &personas)
{
    QStringList result;
    for (const Persona &p : personas)
        result.append(p.name);
    return result;
}

// Everything written to the standard output while run() runs.
QByteArray captureStdout(const std::function<void()> &run)
{
    QTemporaryFile file;
    if (!file.open())
        return {};
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(file.handle(), STDOUT_FILENO);
    run();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    file.seek(0);
    return file.readAll();
}
}

class PersonaManagerTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    int m_run = 0;

    UserDefaults &defaults() { return *m_defaults; }
    // The values kept aside from unreadable lists.
    QVariantList keptAside() const { return ::keptAside(*m_defaults, PersonaManager::unreadablePersonasKey); }
    std::unique_ptr<PersonaManager> newRun() { return std::make_unique<PersonaManager>(defaults()); }

private Q_SLOTS:
    void init()
    {
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("run%1.conf").arg(++m_run)));
    }

    void migration_data()
    {
        QTest::addColumn<QList<Persona>>("stored");
        QTest::addColumn<QVariant>("legacy");
        QTest::addColumn<QStringList>("expectedNames");
        QTest::addColumn<bool>("legacyKept");

        const QList<Persona> none;
        const QList<Persona> two{persona(QStringLiteral("A")), persona(QStringLiteral("B"))};
        const QList<Persona> migrated{persona(QStringLiteral("(Migrated) Default"), QStringLiteral("old"))};
        QTest::newRow("first run") << none << QVariant(QStringLiteral("Be kind")) << QStringList{"(Migrated) Default"}
                                   << false;
        QTest::newRow("appended to existing") << two << QVariant(QStringLiteral("Be kind"))
                                              << QStringList{"A", "B", "(Migrated) Default"} << false;
        QTest::newRow("already migrated") << migrated << QVariant(QStringLiteral("different"))
                                          << QStringList{"(Migrated) Default"} << false;
        QTest::newRow("empty legacy prompt") << two << QVariant(QString()) << QStringList{"A", "B"} << true;
        QTest::newRow("no legacy prompt") << two << QVariant() << QStringList{"A", "B"} << false;
    }

    void migration()
    {
        QFETCH(QList<Persona>, stored);
        QFETCH(QVariant, legacy);
        QFETCH(QStringList, expectedNames);
        QFETCH(bool, legacyKept);
        if (!stored.isEmpty())
            defaults().setData(SettingsKeys::personas, encoded(stored));
        if (legacy.isValid())
            defaults().setString(SettingsKeys::legacySystemPrompt, legacy.toString());

        const auto manager = newRun();
        QCOMPARE(names(manager->personas()), expectedNames);
        QVERIFY(!manager->selectedPersona());
        QCOMPARE(defaults().contains(SettingsKeys::legacySystemPrompt), legacyKept);
        // What is in memory is what is stored.
        QCOMPARE(Persona::decodeList(defaults().data(SettingsKeys::personas).value_or("[]")), manager->personas());
        const Persona &last = manager->personas().constLast();
        if (last.name == PersonaManager::migratedPersonaName) {
            const QString expectedPrompt = stored.isEmpty() || stored.constLast().name != last.name
                ? legacy.toString()
                : stored.constLast().prompt;
            QCOMPARE(last.prompt, expectedPrompt);
        }
    }

    void unreadableListBlocksMigrationUntilALaterRun()
    {
        const Persona kept = persona(QStringLiteral("Kept"));
        defaults().setData(SettingsKeys::personas, undecodable);
        defaults().setString(SettingsKeys::legacySystemPrompt, QStringLiteral("legacy text"));
        defaults().setString(SettingsKeys::selectedPersona, Uuid::text(kept.id));
        {
            const auto manager = newRun();
            QVERIFY(manager->personas().isEmpty());
            QVERIFY(!manager->selectedPersona());
            QCOMPARE(defaults().data(SettingsKeys::personas), undecodable);
            QCOMPARE(defaults().string(SettingsKeys::legacySystemPrompt), QStringLiteral("legacy text"));
            QVERIFY(keptAside().isEmpty());
        }
        defaults().setData(SettingsKeys::personas, encoded({kept}));
        const auto manager = newRun();
        QCOMPARE(names(manager->personas()), (QStringList{"Kept", "(Migrated) Default"}));
        QCOMPARE(manager->personas().at(1).prompt, QStringLiteral("legacy text"));
        QVERIFY(!defaults().contains(SettingsKeys::legacySystemPrompt));
        QCOMPARE(manager->selectedPersona(), kept);
    }

    void decodeFailurePrintsOneLine()
    {
        defaults().setData(SettingsKeys::personas, undecodable);
        QString error;
        QVERIFY(!Persona::decodeList(undecodable, &error));
        std::unique_ptr<PersonaManager> manager;
        const QByteArray printed = captureStdout([&] { manager = newRun(); });
        QCOMPARE(QString::fromUtf8(printed),
                 QStringLiteral("PersonaManager: failed to decode stored personas; preserving stored data. Error: ")
                     + error + QLatin1Char('\n'));
        QVERIFY(!error.isEmpty());
        QVERIFY(!manager->loadPersonas());
    }

    void unreadableListSurvivesALaterSave()
    {
        defaults().setData(SettingsKeys::personas, undecodable);
        const auto manager = newRun();
        manager->addPersona(QStringLiteral("New"), QStringLiteral("p"));
        QCOMPARE(keptAside(), QVariantList{undecodable});
        QCOMPARE(Persona::decodeList(defaults().data(SettingsKeys::personas).value()), manager->personas());
        QCOMPARE(names(manager->personas()), QStringList{"New"});
        // Copied once: a later save does not touch the kept bytes.
        manager->deletePersona(manager->personas().at(0));
        QCOMPARE(keptAside(), QVariantList{undecodable});
    }

    // A list stored as text (a hand edit, a file cut inside "@ByteArray(") is kept aside like an
    // undecodable one, and a second failure in a later run never writes over the first copy.
    void everyUnreadableListGetsItsOwnCopy()
    {
        const QString text = QStringLiteral(R"([{"name":"Typed by hand"}])");
        defaults().setData(SettingsKeys::personas, undecodable);
        newRun()->addPersona(QStringLiteral("First"), QStringLiteral("p"));
        defaults().setString(SettingsKeys::personas, text);
        {
            const auto manager = newRun();
            QVERIFY(manager->personas().isEmpty());
            manager->addPersona(QStringLiteral("Second"), QStringLiteral("p"));
        }
        const QVariantList kept = keptAside();
        QCOMPARE(kept.size(), 2);
        QVERIFY(kept.contains(QVariant(undecodable)));
        QVERIFY(kept.contains(QVariant(text)));
        QCOMPARE(names(newRun()->personas()), QStringList{"Second"});
    }

    // A settings file that cannot be written: no change is made, and the reason is given.
    void changesTheSettingsCannotTakeAreNotMade()
    {
        const QString folder = m_dir.filePath(QStringLiteral("folder%1").arg(m_run));
        QVERIFY(QDir().mkpath(folder));
        m_defaults = std::make_unique<UserDefaults>(folder + QStringLiteral("/Kivo.conf"));
        const auto manager = newRun();
        manager->addPersona(QStringLiteral("Kept"), QStringLiteral("p"));
        const Persona kept = manager->personas().first();
        manager->setSelectedPersona(kept);
        manager->saveSelectedPersona();
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        QSignalSpy failures(manager.get(), &PersonaManager::saveFailed);
        QSignalSpy changes(manager.get(), &PersonaManager::personasChanged);
        manager->addPersona(QStringLiteral("Lost"), QStringLiteral("p"));
        manager->updatePersona(kept, QStringLiteral("Renamed"), QStringLiteral("q"));
        manager->deletePersona(kept);
        QCOMPARE(manager->personas(), QList<Persona>{kept});
        QCOMPARE(manager->selectedPersona(), kept);
        QCOMPARE(changes.size(), 0);
        QCOMPARE(failures.size(), 3);
        QVERIFY2(manager->saveFailure().contains(QStringLiteral("could not be written")),
                 qPrintable(manager->saveFailure()));

        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().mkpath(folder));
        manager->addPersona(QStringLiteral("Later"), QStringLiteral("p"));
        QVERIFY(manager->saveFailure().isEmpty());
        UserDefaults reread(folder + QStringLiteral("/Kivo.conf"));
        QCOMPARE(names(PersonaManager(reread).personas()), (QStringList{"Kept", "Later"}));
    }

    void restoresTheStoredSelection_data()
    {
        QTest::addColumn<QString>("storedSelection");
        QTest::addColumn<int>("expectedIndex");
        const Persona b = persona(QStringLiteral("B"));
        QTest::newRow("present") << QStringLiteral("B") << 1;
        QTest::newRow("present, lower case") << QStringLiteral("b") << 1;
        QTest::newRow("deleted persona") << Uuid::text(QUuid::createUuid()) << -1;
        QTest::newRow("not a UUID") << QStringLiteral("nonsense") << -1;
    }

    void restoresTheStoredSelection()
    {
        QFETCH(QString, storedSelection);
        QFETCH(int, expectedIndex);
        const QList<Persona> stored{persona(QStringLiteral("A")), persona(QStringLiteral("B"))};
        defaults().setData(SettingsKeys::personas, encoded(stored));
        if (storedSelection == QLatin1String("B"))
            storedSelection = Uuid::text(stored.at(1).id);
        else if (storedSelection == QLatin1String("b"))
            storedSelection = Uuid::text(stored.at(1).id).toLower();
        defaults().setString(SettingsKeys::selectedPersona, storedSelection);
        const auto manager = newRun();
        QCOMPARE(manager->selectedIndex(manager->personas(), false), expectedIndex);
        QCOMPARE(manager->selectedPersona().has_value(), expectedIndex >= 0);
    }

    void addAppendsAndPersists()
    {
        auto manager = newRun();
        QSignalSpy changes(manager.get(), &PersonaManager::personasChanged);
        const QDateTime before = QDateTime::currentDateTimeUtc();
        manager->addPersona(QStringLiteral("Twin"), QStringLiteral("  one  "));
        manager->addPersona(QStringLiteral("Twin"), QStringLiteral("two"));
        QCOMPARE(changes.count(), 2);
        QCOMPARE(names(manager->personas()), (QStringList{"Twin", "Twin"}));
        const Persona first = manager->personas().at(0);
        QCOMPARE(first.prompt, QStringLiteral("  one  "));
        QVERIFY(first.id != manager->personas().at(1).id);
        QCOMPARE(first.createdAt, first.updatedAt);
        QVERIFY(first.createdAt >= before.addMSecs(-1));
        QVERIFY(!manager->selectedPersona());
        QCOMPARE(newRun()->personas(), manager->personas());
    }

    void updateRefreshesTheSelection()
    {
        auto manager = newRun();
        manager->addPersona(QStringLiteral("A"), QStringLiteral("a"));
        manager->addPersona(QStringLiteral("B"), QStringLiteral("b"));
        const Persona old = manager->personas().at(1);
        manager->setSelectedPersona(old);
        manager->saveSelectedPersona();
        QSignalSpy selectionChanges(manager.get(), &PersonaManager::selectedPersonaChanged);

        manager->updatePersona(old, QStringLiteral("B2"), QStringLiteral("new prompt"));
        QCOMPARE(selectionChanges.count(), 1);
        const Persona updated = manager->personas().at(1);
        QCOMPARE(manager->selectedPersona(), updated);
        QCOMPARE(updated.prompt, QStringLiteral("new prompt"));
        QCOMPARE(updated.id, old.id);
        QCOMPARE(updated.createdAt, old.createdAt);
        QVERIFY(updated.updatedAt >= old.updatedAt);
        QCOMPARE(newRun()->selectedPersona(), updated);

        manager->updatePersona(manager->personas().at(0), QStringLiteral("A2"), QStringLiteral("a2"));
        QCOMPARE(selectionChanges.count(), 1);
        QCOMPARE(manager->selectedPersona(), updated);

        const QList<Persona> before = manager->personas();
        manager->updatePersona(persona(QStringLiteral("stranger")), QStringLiteral("x"), QStringLiteral("y"));
        QCOMPARE(manager->personas(), before);
    }

    void deleteClearsOnlyItsOwnSelection()
    {
        auto manager = newRun();
        for (const char *name : {"A", "B", "C"})
            manager->addPersona(QString::fromLatin1(name), QStringLiteral("p"));
        const Persona a = manager->personas().at(0);
        const Persona b = manager->personas().at(1);
        manager->setSelectedPersona(b);
        manager->saveSelectedPersona();

        manager->deletePersona(a);
        QCOMPARE(names(manager->personas()), (QStringList{"B", "C"}));
        QCOMPARE(manager->selectedPersona(), b);
        QCOMPARE(defaults().string(SettingsKeys::selectedPersona), Uuid::text(b.id));

        manager->deletePersona(b);
        QCOMPARE(names(manager->personas()), QStringList{"C"});
        QVERIFY(!manager->selectedPersona());
        QVERIFY(!defaults().contains(SettingsKeys::selectedPersona));
        QCOMPARE(names(newRun()->personas()), QStringList{"C"});
    }

    void selectedIndex_data()
    {
        QTest::addColumn<int>("selected"); // index into the list, -1 none, -2 a persona not in the list
        QTest::addColumn<bool>("noneRow");
        QTest::addColumn<int>("expected");
        QTest::newRow("position 2 with none row") << 2 << true << 3;
        QTest::newRow("position 2") << 2 << false << 2;
        QTest::newRow("first") << 0 << false << 0;
        QTest::newRow("nothing selected, none row") << -1 << true << 0;
        QTest::newRow("nothing selected") << -1 << false << -1;
        QTest::newRow("not listed, none row") << -2 << true << 0;
        QTest::newRow("not listed") << -2 << false << -1;
    }

    void selectedIndex()
    {
        QFETCH(int, selected);
        QFETCH(bool, noneRow);
        QFETCH(int, expected);
        auto manager = newRun();
        const QList<Persona> list{persona(QStringLiteral("A")), persona(QStringLiteral("B")),
                                  persona(QStringLiteral("C"))};
        if (selected >= 0) {
            // An older copy of the record still matches by identifier.
            Persona older = list.at(selected);
            older.name = QStringLiteral("renamed");
            manager->setSelectedPersona(older);
        } else if (selected == -2) {
            manager->setSelectedPersona(persona(QStringLiteral("elsewhere")));
        }
        QCOMPARE(manager->selectedIndex(list, noneRow), expected);
    }
};

QTEST_GUILESS_MAIN(PersonaManagerTest)
#include "tst_PersonaManager.moc"
