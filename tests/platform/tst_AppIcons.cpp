/*
 * Checks how AppIcons finds an application's icon, by desktop file identifier and by display name,
 * in a small XDG data tree built under a temporary folder. initTestCase points XDG_DATA_HOME and
 * XDG_DATA_DIRS at two subfolders, writes single-colour 16×16 PNG icons and a set of desktop
 * entries, and the tests then resolve icons from that tree. Every lookup is judged by the colour
 * of the returned icon's middle pixel, so the expected colour names the icon that was picked and
 * an empty string means no icon. The entries cover theme names, absolute paths, shadowing between
 * the two data roots and values that try to leave the applications folder. The last test adds and
 * removes entries after lookups to show which answers are kept.
 */
#include "platform/AppIcons.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Each icon gets its own colour so the middle pixel tells which file was loaded; the strings use
// the same #rrggbb form as QColor::name(), which colourOf returns.
const QString red = QStringLiteral("#ff0000");
const QString green = QStringLiteral("#00ff00");
const QString blue = QStringLiteral("#0000ff");

void writeFile(const QString &path, const QByteArray &contents)
{
    // The parent folders are made first because the temporary tree starts empty; a failing QVERIFY
    // here returns from this helper only, and the calling test goes on.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

void writeIcon(const QString &path, const QString &colour)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The 16×16 size matches the pixmap colourOf requests, so pixel (8, 8) is always inside the
    // one filled colour.
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(QColor(colour));
    QVERIFY(image.save(path));
}

// The colour of the icon's middle pixel, empty when there is no icon.
QString colourOf(const std::optional<QIcon> &icon)
{
    if (!icon)
        return {};
    return icon->pixmap(QSize(16, 16)).toImage().pixelColor(8, 8).name();
}

// Each entry also carries a localised Name[de] and a trailing action group with its own Name,
// neither of which a lookup may match; extra keys land in the main group, e.g.
// "StartupWMClass=KivoWMClass\n" right after Icon=.
QByteArray entry(const QString &name, const QString &icon, const QByteArray &extra = {})
{
    return "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nName[de]=Lokal\nIcon=" + icon.toUtf8()
        + "\n" + extra + "[Desktop Action x]\nName=Not the entry\n";
}

// Appends a NUL and one more character, so the text before the NUL is a valid name; the NUL rows
// expect no icon.
QString withNul(const QString &text)
{
    return text + QChar(u'\0') + QStringLiteral("x");
}
}

class AppIconsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // m_home is used as XDG_DATA_HOME and m_dirs as the single XDG_DATA_DIRS entry; both lie
    // inside m_root and are deleted with it.
    QString m_home;
    QString m_dirs;

    void addEntry(const QString &id, const QByteArray &contents, bool inDataDirs = false)
    {
        // The desktop id is the file name without .desktop: id "FooBar" becomes
        // applications/FooBar.desktop under the chosen root.
        writeFile((inDataDirs ? m_dirs : m_home) + QStringLiteral("/applications/") + id + QStringLiteral(".desktop"),
                  contents);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_home = m_root.filePath(QStringLiteral("data-home"));
        m_dirs = m_root.filePath(QStringLiteral("data-dir"));
        // Set in initTestCase so every lookup in every test reads the two temporary roots.
        qputenv("XDG_DATA_HOME", m_home.toUtf8());
        qputenv("XDG_DATA_DIRS", m_dirs.toUtf8());

        // Red is a 48x48 theme icon in the home root, green a scalable one in the data dirs, and
        // blue lies outside any theme, reachable only by its absolute path.
        writeIcon(m_home + QStringLiteral("/icons/hicolor/48x48/apps/kivo-test-red.png"), red);
        writeIcon(m_dirs + QStringLiteral("/icons/hicolor/scalable/apps/kivo-test-green.png"), green);
        const QString bluePath = m_root.filePath(QStringLiteral("elsewhere/blue.png"));
        writeIcon(bluePath, blue);

        addEntry(QStringLiteral("org.example.Viewer"), entry(QStringLiteral("Image Viewer"), QStringLiteral("kivo-test-red")));
        addEntry(QStringLiteral("FooBar"), entry(QStringLiteral("Something Else"), bluePath));
        addEntry(QStringLiteral("x-pretty"), entry(QStringLiteral("Pretty Name"), QStringLiteral("kivo-test-green")));
        addEntry(QStringLiteral("wm"), entry(QStringLiteral("W"), QStringLiteral("kivo-test-red"), "StartupWMClass=KivoWMClass\n"));
        // The Icon values from here on are edge cases: an absolute path to no file, a relative
        // path that leads to the red theme file, and "..".
        addEntry(QStringLiteral("abs-missing"), entry(QStringLiteral("Missing File"), QStringLiteral("/nonexistent/icon.png")));
        addEntry(QStringLiteral("sneaky"), entry(QStringLiteral("Sneaky"), QStringLiteral("../icons/hicolor/48x48/apps/kivo-test-red")));
        addEntry(QStringLiteral("dots"), entry(QStringLiteral("Dots"), QStringLiteral("..")));
        addEntry(QStringLiteral("shadowed"), entry(QStringLiteral("Shadowed"), QStringLiteral("kivo-test-green")));
        // The same id in the data dirs with a red icon; the home copy with green must win.
        addEntry(QStringLiteral("shadowed"), entry(QStringLiteral("Shadowed"), QStringLiteral("kivo-test-red")), true);
        addEntry(QStringLiteral("only-in-dirs"), entry(QStringLiteral("Dirs App"), QStringLiteral("kivo-test-green")), true);
        // The Name is stored with the desktop-file escape \s; byName expects "Escaped Name" to
        // match it, so lookups must undo the escape.
        addEntry(QStringLiteral("escaped"), entry(QStringLiteral("Escaped\\sName"), QStringLiteral("kivo-test-green")));
        // Outside the applications folders: reachable only through a name that is a path.
        writeFile(m_home + QStringLiteral("/evil.desktop"), entry(QStringLiteral("Evil"), QStringLiteral("kivo-test-red")));
    }

    void byBundleIdentifier_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("colour");
        QTest::newRow("theme icon") << "org.example.Viewer" << red;
        QTest::newRow("absolute icon path") << "FooBar" << blue;
        QTest::newRow("entry in the data dirs") << "only-in-dirs" << green;
        QTest::newRow("data home hides data dirs") << "shadowed" << green;
        QTest::newRow("missing icon file") << "abs-missing" << "";
        // Read as a path relative to applications/, this Icon value would reach the red file; it
        // must give no icon.
        QTest::newRow("icon value with a slash") << "sneaky" << "";
        QTest::newRow("icon value ..") << "dots" << "";
        QTest::newRow("unknown") << "org.example.Unknown" << "";
        // Identifier lookup is case-sensitive, unlike name lookup, where "foobar" finds FooBar.
        QTest::newRow("file names are exact") << "org.example.viewer" << "";
        // "../evil" would name data-home/evil.desktop, a valid entry with a red icon, so an
        // identifier that is a path must not reach it.
        QTest::newRow("parent path") << "../evil" << "";
        QTest::newRow("sub path") << "applications/FooBar" << "";
        QTest::newRow("dot") << "." << "";
        QTest::newRow("dot dot") << ".." << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("NUL") << withNul(QStringLiteral("FooBar")) << "";
    }

    void byBundleIdentifier()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, colour);
        QCOMPARE(colourOf(AppIcons::iconForBundleIdentifier(identifier)), colour);
    }

    void byName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("colour");
        // Names match the entry's Name, the desktop id in any case, StartupWMClass in any case, or
        // the id with the name's spaces removed: "Foo Bar" finds FooBar.
        QTest::newRow("entry name") << "Image Viewer" << red;
        QTest::newRow("escaped entry name") << "Escaped Name" << green;
        QTest::newRow("name without spaces is the desktop id") << "Foo Bar" << blue;
        QTest::newRow("desktop id, any case") << "foobar" << blue;
        QTest::newRow("window class, any case") << "kivowmclass" << red;
        QTest::newRow("entry in the data dirs") << "Dirs App" << green;
        QTest::newRow("bundle identifier as name") << "org.example.Viewer" << red;
        // "Lokal" is only ever a Name[de] value.
        QTest::newRow("localised names are not matched") << "Lokal" << "";
        QTest::newRow("entry without a usable icon") << "Missing File" << "";
        QTest::newRow("unknown") << "Nobody Here" << "";
        QTest::newRow("unknown with a dot") << "no.such.app" << "";
        QTest::newRow("parent path") << "../evil" << "";
        QTest::newRow("slash") << "AC/DC" << "";
        QTest::newRow("dot dot") << ".." << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("NUL") << withNul(QStringLiteral("Image Viewer")) << "";
    }

    void byName()
    {
        QFETCH(QString, name);
        QFETCH(QString, colour);
        QCOMPARE(colourOf(AppIcons::iconForAppNamed(name)), colour);
    }

    // Name lookups keep both hits and misses for the rest of the process, while identifier lookups
    // read the folders each time; "Cached App" and "Late App" appear in no other test, so no
    // earlier lookup has cached them.
    void namesAreCachedWithTheirMisses()
    {
        addEntry(QStringLiteral("cached"), entry(QStringLiteral("Cached App"), QStringLiteral("kivo-test-green")));
        QCOMPARE(colourOf(AppIcons::iconForAppNamed(QStringLiteral("Cached App"))), green);
        QVERIFY(QFile::remove(m_home + QStringLiteral("/applications/cached.desktop")));
        // The file is gone, yet the name still gives green from the cache.
        QCOMPARE(colourOf(AppIcons::iconForAppNamed(QStringLiteral("Cached App"))), green);
        QVERIFY(!AppIcons::iconForBundleIdentifier(QStringLiteral("cached")));

        // The miss is recorded before late.desktop exists, so adding it afterwards does not change
        // the answer by name.
        QVERIFY(!AppIcons::iconForAppNamed(QStringLiteral("Late App")));
        addEntry(QStringLiteral("late"), entry(QStringLiteral("Late App"), QStringLiteral("kivo-test-red")));
        QVERIFY(!AppIcons::iconForAppNamed(QStringLiteral("Late App")));
        // Bundle identifiers are not cached.
        QCOMPARE(colourOf(AppIcons::iconForBundleIdentifier(QStringLiteral("late"))), red);
    }
};

QTEST_MAIN(AppIconsTest)
#include "tst_AppIcons.moc"
