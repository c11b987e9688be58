#include "engine/PropertyList.h"
#include "ui/settings/LicenseList.h"
#include "support/LicenseFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using Encoding = LicenseFixture::Encoding;

namespace {

// The entry type for a library's licence pane. Only entries of exactly this type that name a file
// become libraries; group entries and other types are skipped.
const QString child = QStringLiteral("PSChildPaneSpecifier");

// A binary licence file of about 300 bytes whose one entry also holds, under a key the reader ignores, a
// chain of arrays each holding the next one twice: walked as a tree, 2^levels leaves.
QByteArray doublingLicenseFile(const QByteArray &footer, int levels)
{
    // Texts under 15 bytes fold their length into the first byte. Longer ones get a two-byte
    // prefix plus a one-byte length, so a text must stay under 256 bytes. For example, "Type"
    // becomes 5 bytes and "PreferenceSpecifiers" becomes 23.
    const auto text = [](const QByteArray &ascii) {
        return ascii.size() < 15 ? char(0x50 | ascii.size()) + ascii : "\x5F\x10" + QByteArray(1, char(ascii.size())) + ascii;
    };
    QList<QByteArray> objects{QByteArray("\xD1\x01\x02", 3), text("PreferenceSpecifiers"), QByteArray("\xA1\x03", 2),
                              QByteArray("\xD3\x04\x05\x06\x07\x08\x09", 7), text("Type"), text("FooterText"),
                              text("Deep"), text("PSGroupSpecifier"), text(footer)};
    // Each level appends an object whose two references both name the object appended right after
    // it, at index objects.size() + 1. After the last level, that object is the leaf. With 32
    // levels, that makes 9 + 32 + 1 = 42 objects.
    for (int i = 0; i < levels; ++i) {
        const char next = char(objects.size() + 1);
        objects.append(QByteArray(1, char(0xA2)) + next + next);
    }
    objects.append(text("leaf"));
    QByteArray data("bplist00");
    QByteArray table;
    // The offset table stores each object's start as a single byte, so everything before the table
    // must stay under 256 bytes.
    for (const QByteArray &object : objects) {
        table += char(data.size());
        data += object;
    }
    const char tableOffset = char(data.size());
    // After the table comes the trailer, which carries the object count and the table's offset; a
    // reader finds everything else from it.
    data += table + QByteArray(6, '\0') + char(1) + char(1) + QByteArray(7, '\0') + char(objects.size())
            + QByteArray(8, '\0') + QByteArray(7, '\0') + tableOffset;
    return data;
}

// Any failure to open or to write every byte aborts the run, since later checks would be
// meaningless.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Returns a default LicenseInfo when no entry matches, so a missing library shows up as an empty
// name rather than a crash.
LicenseInfo find(const QList<LicenseInfo> &list, const QString &name)
{
    for (const LicenseInfo &info : list) {
        if (info.name == name)
            return info;
    }
    return {};
}

}

class LicenseListTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Only trimmed lines that start with lower-case "name:" count, and every Unicode line break
    // splits lines. Pieces split at ", " and then at ": ". A piece that does not give exactly one
    // key and one value is skipped, and a later value of the same key wins. For example, "owner:
    // Smith, Jones: and Co" yields owner Smith, plus a piece whose key is ignored.
    void resultLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("versions");
        QTest::addColumn<QStringList>("owners");
        QTest::newRow("typical") << "name: a, nameSpecified: A, owner: Ann, version: 1.2.3, source: https://x.org/a"
                                 << QStringList{"a"} << QStringList{"1.2.3"} << QStringList{"Ann"};
        QTest::newRow("other lines ignored, blanks trimmed")
            << "Found 2 libraries\n\t  name: a, version: 1\nName: b, version: 2\n" << QStringList{"a"}
            << QStringList{"1"} << QStringList{""};
        QTest::newRow("every newline character") << "name: a\rname: b\x0Bname: c\u2028name: d\u0085name: e\r\nname: f"
                                                 << QStringList{"a", "b", "c", "d", "e", "f"}
                                                 << QStringList{"-", "-", "-", "-", "-", "-"}
                                                 << QStringList{"", "", "", "", "", ""};
        QTest::newRow("empty version is none") << "name: a, version: , owner: o" << QStringList{"a"}
                                               << QStringList{"-"} << QStringList{"o"};
        QTest::newRow("a later empty version clears") << "name: a, version: 1.0, version: , owner: x" << QStringList{"a"}
                                                      << QStringList{"-"} << QStringList{"x"};
        QTest::newRow("separators inside values split them")
            << "name: a, owner: Smith, Jones: and Co, version: 2" << QStringList{"a"} << QStringList{"2"}
            << QStringList{"Smith"};
        QTest::newRow("malformed pieces skipped") << "name: a, owner, version: 1: 2, owner: Bo" << QStringList{"a"}
                                                  << QStringList{"-"} << QStringList{"Bo"};
    }

    void resultLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        QFETCH(QStringList, versions);
        QFETCH(QStringList, owners);
        LicenseFixture f;
        f.writeResults(text);
        const QList<LicenseList::LibraryResult> results = LicenseList::parseLibraryResults(f.path());
        QStringList gotNames, gotVersions, gotOwners;
        for (const LicenseList::LibraryResult &result : results) {
            gotNames.append(result.name);
            // "-" stands for no version, so the rows can list it as text.
            gotVersions.append(result.version.value_or(QStringLiteral("-")));
            gotOwners.append(result.owner);
        }
        QCOMPARE(gotNames, names);
        QCOMPARE(gotVersions, versions);
        QCOMPARE(gotOwners, owners);
    }

    void authorFromTheLicenceText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("author");
        QTest::newRow("(c), year, name") << "MIT License\n\nCopyright (c) 2015 Jane Doe\n" << "Jane Doe";
        QTest::newRow("range and company suffix") << "Copyright (c) 2015-2020 John Smith, Inc." << "John Smith";
        QTest::newRow("no (c)") << "Copyright 2019 Alex Kim" << "Alex Kim";
        QTest::newRow("upper-case C") << "Copyright (C) 2019 Alex" << "2019 Alex";
        QTest::newRow("year only") << "Copyright (c) 2019" << "2019";
        QTest::newRow("short line skipped") << "Copyright Holder\nCOPYRIGHT 2001 Ruth Lee" << "Ruth Lee";
        QTest::newRow("none") << "All rights reserved.\nLicense file not found" << "Unknown";
    }

    void authorFromTheLicenceText()
    {
        QFETCH(QString, text);
        QFETCH(QString, author);
        QCOMPARE(LicenseList::extractAuthor(text), author);
    }

    // A library known by name gets its own text. Otherwise the text is "by" plus the owner, and
    // that holds even for an empty owner, which leaves a trailing space. Only a missing owner
    // (nullopt) drops "by".
    void descriptions()
    {
        QCOMPARE(LicenseList::libraryDescription(QStringLiteral("cmark-gfm"), QStringLiteral("GitHub")),
                 QStringLiteral("GitHub's fork of the cmark Markdown parser"));
        QCOMPARE(LicenseList::libraryDescription(QStringLiteral("GLib"), QStringLiteral("GNOME")),
                 QStringLiteral("Open source library by GNOME"));
        QCOMPARE(LicenseList::libraryDescription(QStringLiteral("GLib"), QString()),
                 QStringLiteral("Open source library by "));
        QCOMPARE(LicenseList::libraryDescription(QStringLiteral("GLib"), std::nullopt),
                 QStringLiteral("Open source library"));
    }

    // The same data is loaded from both encodings the reader accepts.
    void loadsMatchesAndSorts_data()
    {
        QTest::addColumn<int>("encoding");
        QTest::newRow("XML") << int(Encoding::Xml);
        QTest::newRow("binary") << int(Encoding::Binary);
    }

    void loadsMatchesAndSorts()
    {
        QFETCH(int, encoding);
        const auto e = Encoding(encoding);
        LicenseFixture f;
        // gamma appears twice, so the first result must win. "other" can only match Beta through
        // its nameSpecified. alpha has neither owner nor source.
        f.writeResults(QStringLiteral("name: gamma, owner: First, version: 3.0, source: https://example.org/g\n"
                                      "name: other, nameSpecified: Beta, owner: Bea, source: https://example.org/b\n"
                                      "name: gamma, owner: Second, version: 9\n"
                                      "name: alpha, version: 1.0\n"));
        // The expected names show sorting that ignores case, so Beta falls between alpha and
        // gamma. The group entry, the PSChildPane entry and the entry without a file are all left
        // out.
        f.writeList({{QStringLiteral("PSGroupSpecifier"), QStringLiteral("Licenses")},
                     {child, QStringLiteral("gamma"), QStringLiteral("Licenses/gamma")},
                     {child, QStringLiteral("Beta"), QStringLiteral("Licenses/beta")},
                     {child, QStringLiteral("alpha"), QStringLiteral("alpha")},
                     {child, QStringLiteral("Ünïcode"), QStringLiteral("Licenses/unicode")},
                     {QStringLiteral("PSChildPane"), QStringLiteral("wrong type"), QStringLiteral("x")},
                     {child, QStringLiteral("no file")}},
                    e);
        // The licence text comes from the first footer that is present, so gamma skips its nullopt
        // footer and takes the second.
        f.writeLicense(QStringLiteral("gamma"), {std::nullopt, QStringLiteral("Gamma licence")}, e);
        f.writeLicense(QStringLiteral("beta"), {QStringLiteral("Copyright (c) 2020 Ignored Name")}, e);
        f.writeLicense(QStringLiteral("alpha"), {QStringLiteral("")}, e);
        // No result matches Ünïcode, so its author comes from the licence text, its URL is
        // codeHostingRoot, and its description has no "by".
        f.writeLicense(QStringLiteral("unicode"), {QStringLiteral("Copyright (c) 2001 Zoe Quinn\n")}, e);

        const std::optional<QList<LicenseInfo>> list = LicenseList::load(f.path());
        QVERIFY(list);
        QStringList names;
        for (const LicenseInfo &info : *list)
            names.append(info.name);
        QCOMPARE(names, (QStringList{"alpha", "Beta", "gamma", "Ünïcode"}));

        const LicenseInfo gamma = find(*list, QStringLiteral("gamma"));
        QCOMPARE(gamma.author, QStringLiteral("First")); // the first matching result wins
        QCOMPARE(gamma.version, QStringLiteral("3.0"));
        QCOMPARE(gamma.githubURL, QStringLiteral("https://example.org/g"));
        QCOMPARE(gamma.licenseText, QStringLiteral("Gamma licence"));
        QCOMPARE(gamma.description, QStringLiteral("Open source library by First"));

        const LicenseInfo beta = find(*list, QStringLiteral("Beta")); // matched by its second name
        QCOMPARE(beta.author, QStringLiteral("Bea"));
        QCOMPARE(beta.version, std::nullopt);
        QCOMPARE(beta.githubURL, QStringLiteral("https://example.org/b"));

        const LicenseInfo alpha = find(*list, QStringLiteral("alpha")); // a result without an owner
        QCOMPARE(alpha.author, QString());
        QCOMPARE(alpha.githubURL, QString());
        QCOMPARE(alpha.description, QStringLiteral("Open source library by "));
        QCOMPARE(alpha.licenseText, QString()); // an empty footer counts

        const LicenseInfo unmatched = find(*list, QStringLiteral("Ünïcode"));
        QCOMPARE(unmatched.author, QStringLiteral("Zoe Quinn"));
        QCOMPARE(unmatched.githubURL, LicenseList::codeHostingRoot);
        QCOMPARE(unmatched.version, std::nullopt);
        QCOMPARE(unmatched.description, QStringLiteral("Open source library"));
    }

    void perLibraryFallbacks()
    {
        LicenseFixture f;
        // Four failures, each confined to its own library: no file, truncated XML, a Type that is
        // a number, and no footer at all. The list as a whole still loads.
        f.writeList({{child, QStringLiteral("missing"), QStringLiteral("Licenses/missing")},
                     {child, QStringLiteral("broken"), QStringLiteral("Licenses/broken")},
                     {child, QStringLiteral("wrong type"), QStringLiteral("Licenses/wrongtype")},
                     {child, QStringLiteral("silent"), QStringLiteral("Licenses/silent")}});
        f.writeRaw(QStringLiteral("broken.plist"), "<plist><dict><key>PreferenceSpecifiers</key>");
        f.writeRaw(QStringLiteral("wrongtype.plist"),
                   LicenseFixture::xml(QVariantMap{{QStringLiteral("PreferenceSpecifiers"),
                                                    QVariantList{QVariantMap{{QStringLiteral("Type"), 7}}}}}));
        f.writeLicense(QStringLiteral("silent"), {std::nullopt, std::nullopt});
        const std::optional<QList<LicenseInfo>> list = LicenseList::load(f.path());
        QVERIFY(list);
        QCOMPARE(find(*list, QStringLiteral("missing")).licenseText, QStringLiteral("License file not found"));
        QCOMPARE(find(*list, QStringLiteral("missing")).author, QStringLiteral("Unknown"));
        QVERIFY(find(*list, QStringLiteral("broken")).licenseText.startsWith(QStringLiteral("Failed to parse license: ")));
        QVERIFY(find(*list, QStringLiteral("wrong type")).licenseText.startsWith(QStringLiteral("Failed to parse license: ")));
        QCOMPARE(find(*list, QStringLiteral("silent")).licenseText, QStringLiteral("License text not found"));
        // With an empty directory path, the text is "License not found", which differs from the
        // text for a missing file inside a real directory.
        QCOMPARE(LicenseList::loadLicenseText(QString(), QStringLiteral("silent")), QStringLiteral("License not found"));
    }

    // Anything unreadable, a non-dictionary root or a Title that is not text yields no list at
    // all. A list with no child panes loads as an empty list.
    void anUnreadableListLoadsNothing_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("no file") << QByteArray() << false;
        QTest::newRow("not a property list") << QByteArray("hello") << false;
        QTest::newRow("root is an array") << LicenseFixture::xml(QVariantList{}) << false;
        QTest::newRow("Title is not text")
            << LicenseFixture::xml(QVariantMap{{"PreferenceSpecifiers",
                                                QVariantList{QVariantMap{{"Type", child}, {"Title", true}}}}})
            << false;
        QTest::newRow("binary with a broken trailer") << QByteArray("bplist00").append(40, '\xff') << false;
        QTest::newRow("no child panes") << LicenseFixture::xml(QVariantMap{{"PreferenceSpecifiers", QVariantList{}}})
                                        << true;
    }

    void anUnreadableListLoadsNothing()
    {
        QFETCH(QByteArray, list);
        QFETCH(bool, loaded);
        LicenseFixture f;
        // A null array means the list file is never written.
        if (!list.isNull())
            f.writeRaw(QStringLiteral("LicenseList.plist"), list);
        const std::optional<QList<LicenseInfo>> result = LicenseList::load(f.path());
        QCOMPARE(result.has_value(), loaded);
        if (result)
            QVERIFY(result->isEmpty());
        // An empty path never loads, whatever the case's data.
        QVERIFY(!LicenseList::load(QString()));
    }

    void binaryListsThatPointAtThemselvesAreRefused()
    {
        // An array whose only element is itself.
        QByteArray data("bplist00");
        data += char(0xA1);
        data += char(0x00);
        // Where the single offset entry starts, right after the two object bytes; the trailer
        // points here.
        const int table = int(data.size());
        data += char(8);
        data += QByteArray(6, '\0') + char(1) + char(1);
        data += QByteArray(7, '\0') + char(1) + QByteArray(8, '\0') + QByteArray(7, '\0') + char(table);
        QString error;
        QVERIFY(!PropertyList::parse(data, &error));
        QVERIFY(!error.isEmpty());
    }

    void sharedReferencesDoNotMultiplyTheWork()
    {
        // 32 levels would mean 2^32 leaves if each path were walked separately, so the load
        // finishes only if shared references are handled once.
        const QByteArray data = doublingLicenseFile("Doubling licence", 32);
        QVERIFY(data.size() <= 300);
        LicenseFixture f;
        f.writeRaw(QStringLiteral("doubling.plist"), data);
        QCOMPARE(LicenseList::loadLicenseText(f.path(), QStringLiteral("doubling")), QStringLiteral("Doubling licence"));
    }

    void theBuildTurnsCopyrightFilesIntoLicenceTexts()
    {
        // A Debian copyright file with a packaging paragraph, a licence only that paragraph uses, and
        // pointers to the common licences; and an older free-form one with a packaging note.
        QTemporaryDir dir;
        const QString common = dir.filePath(QStringLiteral("common-licenses"));
        QVERIFY(QDir().mkpath(common));
        // A leading blank line, indentation and characters special to markup, so the output can be
        // checked to hold the text exactly as the file does.
        writeFile(common + QStringLiteral("/FAKE-2.1"), "\n  FAKE LESSER LICENCE\n  terms; [one] & <two>\n\n");
        writeFile(common + QStringLiteral("/FAKE-GPL"), "FAKE GENERAL LICENCE\n");
        writeFile(dir.filePath(QStringLiteral("dep5")),
                  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
                  "Upstream-Name: demo\n"
                  "Files-Excluded: junk\n"
                  " more-junk\n"
                  "Comment: repacked without the junk\n"
                  "\n"
                  "Files: *\n"
                  "Copyright: 2020 Jane Upstream\n"
                  "License: LGPL-2.1+ or Special\n"
                  "\n"
                  "Files: debian/*\n"
                  "Copyright: 2021 Pat Packager\n"
                  "License: GPL-2+\n"
                  " \n"
                  "License: LGPL-2.1+\n"
                  " On Debian systems the text is in `/usr/share/common-licenses/FAKE-2.1'.\n"
                  "\n"
                  "License: GPL-2+\n"
                  " See /usr/share/common-licenses/FAKE-GPL.\n"
                  "\n"
                  "License: Special\n"
                  " Keep; these [brackets] and \\ this backslash.\n");
        writeFile(dir.filePath(QStringLiteral("freeform")),
                  "This package was debianized by Pat Packager on a Monday.\n"
                  "\n"
                  "Copyright (C) 2001 Sam Upstream\n"
                  "\n"
                  "Permission is hereby granted, free of charge.\n");
        // One row per library, tab-separated, as the header names the columns; the file column
        // holds absolute paths into dir.
        writeFile(dir.filePath(QStringLiteral("table.tsv")),
                  "# key\ttitle\towner\tsource\tversion\tfile\n"
                  "dep5\tDemo\tJane\thttps://example.org/demo\tnone\t" + dir.filePath("dep5").toUtf8() + "\n"
                  "freeform\tFree\tSam\thttps://example.org/free\tnone\t" + dir.filePath("freeform").toUtf8() + "\n");
        const QString out = dir.filePath(QStringLiteral("out"));
        QProcess cmake;
        // Runs the generator in script mode (-P), passing the inputs as -D variables.
        // QFINDTESTDATA locates the script relative to the test's sources.
        cmake.start(QStringLiteral("cmake"),
                    {QStringLiteral("-DTABLE=") + dir.filePath(QStringLiteral("table.tsv")),
                     QStringLiteral("-DSOURCE_DIR=") + dir.path(), QStringLiteral("-DOUTPUT_DIR=") + out,
                     QStringLiteral("-DCOMMON_LICENSES=") + common, QStringLiteral("-P"),
                     QFINDTESTDATA("../src/ui/settings/GenerateLicenses.cmake")});
        QVERIFY(cmake.waitForFinished(60000));
        // On failure, the script's stderr becomes the failure message.
        QVERIFY2(cmake.exitCode() == 0, cmake.readAllStandardError().constData());

        const QString dep5 = LicenseList::loadLicenseText(out, QStringLiteral("dep5"));
        for (const char *kept : {"Upstream-Name: demo", "Copyright: 2020 Jane Upstream", "License: LGPL-2.1+ or Special",
                                 "Keep; these [brackets] and \\ this backslash."})
            QVERIFY2(dep5.contains(QString::fromUtf8(kept)), kept);
        for (const char *dropped : {"Format:", "Files-Excluded", "more-junk", "repacked", "debian/", "Pat Packager",
                                    "License: GPL-2+", "FAKE-GPL", "FAKE GENERAL LICENCE"})
            QVERIFY2(!dep5.contains(QString::fromUtf8(dropped)), dropped);
        // The pointer is followed by the text it names, as the file holds it.
        const qsizetype pointer = dep5.indexOf(QStringLiteral("/usr/share/common-licenses/FAKE-2.1"));
        QVERIFY(pointer >= 0);
        QVERIFY(dep5.indexOf(QStringLiteral("  FAKE LESSER LICENCE\n  terms; [one] & <two>"), pointer) > pointer);

        const QString freeform = LicenseList::loadLicenseText(out, QStringLiteral("freeform"));
        QVERIFY(!freeform.contains(QStringLiteral("debianized")));
        QVERIFY(freeform.contains(QStringLiteral("Copyright (C) 2001 Sam Upstream")));
        QVERIFY(freeform.contains(QStringLiteral("Permission is hereby granted")));
    }

    void everyShippedLicenceHoldsItsText()
    {
        const std::optional<QList<LicenseInfo>> list = LicenseList::load(LicenseList::defaultResourcePath);
        QVERIFY(list);
        // Exactly 13 licences ship in the default resource path.
        QCOMPARE(list->size(), 13);
        // Words from the body of a licence, not from a pointer to one.
        static const QRegularExpression licenceWording(
            QStringLiteral("Permission is hereby granted|Redistribution and use in source and binary forms|"
                           "TERMS AND CONDITIONS|Everyone is permitted to copy and distribute verbatim copies|"
                           "Permission to use, copy, modify"));
        // The last character may not be a dot, so a pointer ending a sentence, such as
        // ".../FAKE-GPL.", captures "FAKE-GPL".
        static const QRegularExpression pointer(QStringLiteral("/usr/share/common-licenses/([A-Za-z0-9.+_-]*[A-Za-z0-9+_-])"));
        for (const LicenseInfo &info : *list) {
            const QString &text = info.licenseText;
            QVERIFY2(text.contains(licenceWording), qPrintable(info.name));
            QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("(^|\n)Files:[ \t]*debian/"))),
                     qPrintable(info.name));
            // Every pointer to a common licence is followed by that licence's text.
            for (const QRegularExpressionMatch &match : pointer.globalMatch(text)) {
                QFile named(QStringLiteral("/usr/share/common-licenses/") + match.captured(1));
                QVERIFY2(named.open(QIODevice::ReadOnly), qPrintable(info.name + ": " + match.captured(0)));
                // The first 200 characters of the trimmed file must appear somewhere after the
                // pointer. This depends on the licence files existing under
                // /usr/share/common-licenses on the machine running the check.
                const QString opening = QString::fromUtf8(named.readAll()).trimmed().left(200);
                QVERIFY2(text.indexOf(opening, match.capturedEnd()) > 0,
                         qPrintable(info.name + ": " + match.captured(0) + " is not followed by its text"));
            }
        }
    }

    void theBuiltInListNamesEveryShippedLibrary()
    {
        const std::optional<QList<LicenseInfo>> list = LicenseList::load(LicenseList::defaultResourcePath);
        QVERIFY(list);
        for (const QString name : {"Qt", "Qt SVG", "cmark-gfm", "highlight.js", "JavaScriptCore", "libsecret", "GLib",
                                    "libxcb", "AT-SPI", "Bootstrap Icons", "OpenSSL"}) {
            // find() gives an empty name when nothing matches, so the name comparison is what
            // catches a missing library.
            const LicenseInfo info = find(*list, name);
            QVERIFY2(info.name == name, qPrintable(name));
            QVERIFY2(info.version && !info.version->isEmpty(), qPrintable(name));
            // More than 200 characters rules out the short fallback texts such as "License file
            // not found".
            QVERIFY2(info.licenseText.size() > 200, qPrintable(name));
            QVERIFY2(info.githubURL.startsWith(QStringLiteral("https://")), qPrintable(name));
        }
        QCOMPARE(find(*list, QStringLiteral("highlight.js")).version, QStringLiteral("11.12.0"));
        QVERIFY(find(*list, QStringLiteral("Qt")).version->startsWith(QStringLiteral("6.")));
        QVERIFY(find(*list, QStringLiteral("highlight.js")).licenseText.contains(QStringLiteral("BSD")));
    }
};

QTEST_MAIN(LicenseListTest)
#include "tst_LicenseList.moc"
