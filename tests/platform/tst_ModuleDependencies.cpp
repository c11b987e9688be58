#include "platform/ModuleDependencies.h"

#include "platform/HttpClient.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <dlfcn.h>

namespace {

bool isLoaded(const QByteArray &name)
{
    return dlopen(name.constData(), RTLD_NOW | RTLD_NOLOAD) != nullptr;
}

}

class ModuleDependenciesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Only a plain soname is opened: no path (absolute, relative or climbing), nothing that is not a shared
    // object's name, nothing beside a name on its line; blank lines and surrounding white space are nothing.
    void onlyPlainSonamesAreTaken_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("taken");
        QTest::newRow("soname") << QByteArray("libcurl.so.4") << true;
        QTest::newRow("two version numbers") << QByteArray("libicuuc.so.72.1") << true;
        QTest::newRow("plus signs") << QByteArray("libstdc++.so.6") << true;
        QTest::newRow("dash and dot in the name") << QByteArray("liblber-2.5.so.0") << true;
        QTest::newRow("the loader") << QByteArray("ld-linux-x86-64.so.2") << true;
        QTest::newRow("no version") << QByteArray("libz.so") << true;
        QTest::newRow("white space around") << QByteArray(" \tlibz.so.1\r") << true;
        QTest::newRow("absolute path") << QByteArray("/usr/lib/x86_64-linux-gnu/libz.so.1") << false;
        QTest::newRow("relative path") << QByteArray("lib/libz.so.1") << false;
        QTest::newRow("parent folder") << QByteArray("../libz.so.1") << false;
        QTest::newRow("hidden file") << QByteArray(".libz.so.1") << false;
        QTest::newRow("option-like") << QByteArray("-libz.so.1") << false;
        QTest::newRow("empty") << QByteArray("") << false;
        QTest::newRow("blank") << QByteArray("   ") << false;
        QTest::newRow("not a shared object") << QByteArray("libz.a") << false;
        QTest::newRow("text after .so") << QByteArray("libz.so.1a") << false;
        QTest::newRow("two names") << QByteArray("libz.so.1 libm.so.6") << false;
        QTest::newRow("ldd's line") << QByteArray("libz.so.1 => /lib/x86_64-linux-gnu/libz.so.1 (0x00007f)") << false;
        QTest::newRow("nul inside") << QByteArray("libz.so.1\0/x", 12) << false;
    }

    void onlyPlainSonamesAreTaken()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, taken);
        const QByteArray list = "libm.so.6\n" + line + "\nlibc.so.6\n";
        const QList<QByteArray> expected = taken ? QList<QByteArray>{"libm.so.6", line.trimmed(), "libc.so.6"}
                                                 : QList<QByteArray>{"libm.so.6", "libc.so.6"};
        QCOMPARE(ModuleDependencies::sonames(list), expected);
    }

    // The list written beside the network module when it is built names the libraries it needs (libcurl
    // among them, which this process does not link), every line a soname, none a sanitizer's runtime; opening
    // them opens every one and loads libcurl, but not the module.
    void theBuiltListOpensTheModulesLibraries()
    {
        const QString module = HttpClient::defaultModulePath();
        QFile file(ModuleDependencies::listPath(module));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QByteArray list = file.readAll();
        const QList<QByteArray> lines = list.trimmed().split('\n');
        QCOMPARE(ModuleDependencies::sonames(list), lines);
        QVERIFY2(std::any_of(lines.begin(), lines.end(), [](const QByteArray &name) { return name.startsWith("libcurl.so"); }),
                 list.constData());
        for (const QByteArray &name : lines)
            QVERIFY2(!name.contains("san.so"), name.constData());
        const QByteArray libcurl = *std::find_if(lines.begin(), lines.end(),
                                                 [](const QByteArray &name) { return name.startsWith("libcurl.so"); });
        QVERIFY(!isLoaded(libcurl));

        QCOMPARE(ModuleDependencies::open(module), lines.size());
        QVERIFY(isLoaded(libcurl));
        QVERIFY(!isLoaded(module.toLocal8Bit()));
    }

    // Lines that are not sonames, and sonames no library has, are passed over; the rest are opened. A path,
    // even to a library that exists, is never opened. Without a list nothing is.
    void badLinesArePassedOver()
    {
        QTemporaryDir folder;
        const QString module = folder.filePath(QStringLiteral("kivo-network.so"));
        const QString elsewhere = folder.filePath(QStringLiteral("elsewhere.so"));
        QVERIFY(QFile::copy(HttpClient::defaultModulePath(), elsewhere));
        QCOMPARE(ModuleDependencies::listPath(module), folder.filePath(QStringLiteral("kivo-network.deps")));
        QCOMPARE(ModuleDependencies::open(module), 0);

        QFile list(ModuleDependencies::listPath(module));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(elsewhere.toLocal8Bit() + "\n../" + QFileInfo(folder.path()).fileName().toLocal8Bit()
                   + "/elsewhere.so\n\nlibkivo-no-such-library.so.1\nelsewhere.so\nlibz.so.1\n  \nlibm.so.6");
        list.close();
        QCOMPARE(ModuleDependencies::open(module), 2);
        QVERIFY(!isLoaded(elsewhere.toLocal8Bit()));
    }
};

QTEST_GUILESS_MAIN(ModuleDependenciesTest)
#include "tst_ModuleDependencies.moc"
