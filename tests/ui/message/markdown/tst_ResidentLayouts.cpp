#include "engine/SliceScheduler.h"
#include "support/PassMarks.h"
#include "ui/message/markdown/ResidentLayouts.h"

#include <QTest>
#include <QThread>

#include <map>
#include <memory>
#include <optional>

namespace {

// What a case does to the owner drawn longest ago ("a") after the five owners a..e were drawn, before the
// passes that follow.
enum class BeforeItsTurn { Nothing, TouchedAgain, Destroyed, KeepsItsLayout };

} // namespace

Q_DECLARE_METATYPE(BeforeItsTurn)

// Layouts drawn long ago are given up in the passes after the one that pushed them over the cap, least
// recently used first, not while the new ones are made.
class ResidentLayoutsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ownersOverTheCapAreAskedInThePassesAfter_data()
    {
        QTest::addColumn<BeforeItsTurn>("before");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("released");
        QTest::addColumn<QString>("kept");
        QTest::newRow("least recently used go")
            << BeforeItsTurn::Nothing << QStringLiteral("ab") << QStringLiteral("ab") << QStringLiteral("cde");
        QTest::newRow("drawn again before its turn: kept, the next one goes")
            << BeforeItsTurn::TouchedAgain << QStringLiteral("bc") << QStringLiteral("bc") << QStringLiteral("ade");
        QTest::newRow("destroyed before its turn: never asked, one fewer over")
            << BeforeItsTurn::Destroyed << QStringLiteral("b") << QStringLiteral("b") << QStringLiteral("cde");
        QTest::newRow("in use: kept, the round still ends")
            << BeforeItsTurn::KeepsItsLayout << QStringLiteral("ab") << QStringLiteral("b") << QStringLiteral("acde");
    }

    void ownersOverTheCapAreAskedInThePassesAfter()
    {
        QFETCH(BeforeItsTurn, before);
        QFETCH(QString, asked);
        QFETCH(QString, released);
        QFETCH(QString, kept);
        ResidentLayouts layouts;
        layouts.setCapacity(3);
        std::map<QChar, std::unique_ptr<QObject>> owners;
        QString wereAsked;
        QString gaveUp;
        auto touch = [&](QChar name) {
            layouts.touch(owners[name].get(), [&, name] {
                wereAsked += name;
                if (name == u'a' && before == BeforeItsTurn::KeepsItsLayout)
                    return false;
                gaveUp += name;
                return true;
            });
        };
        for (QChar name : QStringLiteral("abcde")) {
            owners[name] = std::make_unique<QObject>();
            touch(name);
        }
        // Two over the cap, and nobody asked yet: the new owners are being made in this pass.
        QCOMPARE(layouts.size(), 5);
        QVERIFY(layouts.isShrinking());
        QVERIFY(wereAsked.isEmpty());

        if (before == BeforeItsTurn::TouchedAgain)
            touch(u'a');
        if (before == BeforeItsTurn::Destroyed) {
            layouts.forget(owners[u'a'].get()); // as an owner does when it goes
            owners.erase(u'a');
        }
        QTRY_VERIFY(!layouts.isShrinking());
        QCOMPARE(wereAsked, asked);
        QCOMPARE(gaveUp, released);
        QString holding;
        for (const auto &[name, owner] : owners) {
            if (layouts.holds(owner.get()))
                holding += name;
        }
        QCOMPARE(holding, kept);
        // Nothing more is asked in the passes after, even with an owner in use over the cap.
        QTest::qWait(20);
        QCOMPARE(wereAsked, asked);
    }

    // Giving a code block's parts up can take milliseconds: a pass asks one owner after another only while its
    // time lasts, so owners that each take longer than a pass are asked one per pass.
    void oneSlowReleasePerPass()
    {
        ResidentLayouts layouts;
        layouts.setCapacity(1);
        QStringList log;
        std::optional<PassMarks> marks(std::in_place, log);
        std::vector<std::unique_ptr<QObject>> owners;
        for (int i = 0; i < 4; ++i) {
            owners.push_back(std::make_unique<QObject>());
            layouts.touch(owners.back().get(), [&log, i] {
                log << QString::number(i);
                QThread::msleep(SliceScheduler::passMs + 1); // longer than the pass's whole budget
                return true;
            });
        }
        QTRY_VERIFY(!layouts.isShrinking());
        marks.reset();
        QCOMPARE(PassMarks::runs(log), QStringLiteral("| 0 | 1 | 2"));
        QCOMPARE(layouts.size(), 1);
        QVERIFY(layouts.holds(owners.back().get()));
    }

    // Set by hand (tests, benchmarks), a smaller capacity holds at once.
    void aSmallerCapacityHoldsAtOnce()
    {
        ResidentLayouts layouts;
        std::vector<std::unique_ptr<QObject>> owners;
        int released = 0;
        for (int i = 0; i < 6; ++i) {
            owners.push_back(std::make_unique<QObject>());
            layouts.touch(owners.back().get(), [&released] {
                ++released;
                return true;
            });
        }
        QCOMPARE(released, 0);
        layouts.setCapacity(2);
        QCOMPARE(released, 4);
        QCOMPARE(layouts.size(), 2);
        QVERIFY(!layouts.isShrinking());
    }
};

QTEST_MAIN(ResidentLayoutsTest)
#include "tst_ResidentLayouts.moc"
