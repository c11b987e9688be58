// kivo-test-env: x11
#include "engine/NotificationCenter.h"
#include "engine/NotificationNames.h"
#include "engine/SettingsKeys.h"
#include "engine/UserDefaults.h"
#include "support/FakeCompositor.h"
#include "ui/design/ConditionalMaterialFillView.h"
#include "ui/design/ConditionalMaterialView.h"
#include "ui/design/DesignSystem.h"

#include <QLabel>
#include <QTest>

// Holds one FakeCompositor for the whole test case, so every test runs with a compositor active.
class ConditionalMaterialViewTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<FakeCompositor> m_compositor;

    // Writes the setting straight to UserDefaults without posting opacitySettingsChanged. Views
    // that already exist only see the new value once a test posts that notification.
    static void setFrostedGlassDisabled(bool disabled)
    {
        UserDefaults::standard().setBool(SettingsKeys::disableFrostedGlass, disabled);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_compositor = std::make_unique<FakeCompositor>();
        // The translucency checks below depend on a running compositor, so the test case stops
        // here if there is none.
        QVERIFY(m_compositor->isActive());
    }
    // Removes the setting before each test, so a value written by one test never reaches the next.
    void init() { UserDefaults::standard().remove(SettingsKeys::disableFrostedGlass); }

    void materialIsTranslucentWhileACompositorRuns()
    {
        auto *content = new QLabel(QStringLiteral("content"));
        ConditionalMaterialView view(content, Material::ultraThin, MaterialShape::rectangle());
        QCOMPARE(view.content(), content);
        // The view becomes the label's parent, so Qt frees the QLabel when the stack-allocated
        // view is destroyed.
        QCOMPARE(content->parentWidget(), &view);
        QVERIFY(!view.disableFrostedGlass());
        // Alpha must be strictly between 0 and 255: the material is see-through but not invisible.
        QVERIFY(view.backgroundColor().alpha() < 255);
        QVERIFY(view.backgroundColor().alpha() > 0);
    }

    void transparencyOffSwitchesMaterialViewsAtOnceButNotFillViews()
    {
        ConditionalMaterialView view(new QWidget, Material::ultraThick, MaterialShape::roundedRectangle(12));
        // The fill receives the setting as a constructor argument, read here while init has left
        // it removed.
        ConditionalMaterialFillView fill(Material::ultraThick, MaterialShape::roundedRectangle(12),
                                         Materials::frostedGlassDisabled());
        // The material colour is captured before the setting changes, to compare against once it
        // is turned back off.
        const QColor material = view.backgroundColor();

        setFrostedGlassDisabled(true);
        // Nothing changes until the settings window announces it.
        QVERIFY(!view.disableFrostedGlass());
        NotificationCenter::defaultCenter().post(NotificationName::opacitySettingsChanged);
        QVERIFY(view.disableFrostedGlass());
        QCOMPARE(view.backgroundColor(), DesignSystem::Colors::controlBackground.resolve());
        QCOMPARE(view.backgroundColor().alpha(), 255);

        // A fill view shows the setting as it was when it was built.
        QVERIFY(!fill.disableFrostedGlass());
        QCOMPARE(fill.fillColor(), material);
        ConditionalMaterialFillView rebuilt(Material::ultraThick, MaterialShape::roundedRectangle(12),
                                            Materials::frostedGlassDisabled());
        // A fill built after the change picks up the new value. Rebuilding is the only way a fill
        // view reflects the setting.
        QCOMPARE(rebuilt.fillColor(), DesignSystem::Colors::controlBackground.resolve());

        setFrostedGlassDisabled(false);
        NotificationCenter::defaultCenter().post(NotificationName::opacitySettingsChanged);
        // Turning the setting off and posting the notification restores exactly the colour
        // captured at the start.
        QCOMPARE(view.backgroundColor(), material);
    }

    void settingIsReadWhenBuilt()
    {
        setFrostedGlassDisabled(true);
        // A null content widget is accepted. The setting is read in the constructor, so no
        // notification is needed here.
        ConditionalMaterialView view(nullptr, Material::ultraThin, MaterialShape::rectangle());
        QVERIFY(view.disableFrostedGlass());
        QCOMPARE(view.backgroundColor(), DesignSystem::Colors::controlBackground.resolve());
    }

    void fillFollowsTheShape()
    {
        ConditionalMaterialView view(nullptr, Material::ultraThick, MaterialShape::capsule());
        // On a 100×20 view with round ends, the corner pixels fall outside the shape while the
        // centre (50,10) falls inside it.
        view.resize(100, 20);
        QImage shot(100, 20, QImage::Format_ARGB32);
        shot.fill(Qt::transparent);
        // Rendering into a fully transparent ARGB image means any pixel the view does not paint
        // keeps alpha 0.
        view.render(&shot, QPoint(), QRegion(), QWidget::RenderFlags());
        // Round ends: the corners stay empty, the middle is filled.
        QCOMPARE(shot.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(shot.pixelColor(99, 19).alpha(), 0);
        // A single fill painted over transparency keeps its own alpha, so the centre pixel matches
        // backgroundColor's alpha.
        QCOMPARE(shot.pixelColor(50, 10).alpha(), view.backgroundColor().alpha());
    }
};

QTEST_MAIN(ConditionalMaterialViewTest)
#include "tst_ConditionalMaterialView.moc"
