/*
 * Checks LazyLibrary, which opens a shared library by name and a number on first use and resolves
 * functions from it; libcrypto is the library used. A missing library or function gives a null
 * pointer and an error text. Threads resolving the same function at once must all get the same
 * pointer.
 */
#include "platform/LazyLibrary.h"

#include <openssl/crypto.h>

#include <QTest>

#include <thread>
#include <vector>

// libcrypto stands in for the libraries opened on first use: the tests do not link it.
class LazyLibraryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aFunctionIsCalledThroughItsDeclaredType()
    {
        LazyLibrary library(QStringLiteral("crypto"), 3);
        const auto version = KIVO_LAZY_FUNCTION(library, OpenSSL_version_num);
        QVERIFY(version);
        // OpenSSL_version_num keeps the major version in its top four bits, so this shows the call
        // reached the library opened with 3.
        QCOMPARE(version() >> 28, 3UL);
        QVERIFY(!library.resolve<void (*)()>("kivo_no_such_function"));
    }

    void aMissingLibraryGivesNoFunctions()
    {
        LazyLibrary library(QStringLiteral("kivo-no-such-library"), 1);
        QVERIFY(!library.load());
        QVERIFY(!library.resolve<void (*)()>("OpenSSL_version_num"));
        QVERIFY(!library.errorString().isEmpty());
    }

    // Keyring calls and highlighting open their libraries from worker threads, possibly at once.
    void threadsOpeningItAtOnceGetTheSameFunction()
    {
        LazyLibrary library(QStringLiteral("crypto"), 3);
        // Eight threads resolve at once, each writing only its own slot, so found needs no lock.
        std::vector<decltype(&OpenSSL_version_num)> found(8, nullptr);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < found.size(); ++i)
            threads.emplace_back([&library, &found, i] { found[i] = KIVO_LAZY_FUNCTION(library, OpenSSL_version_num); });
        for (std::thread &thread : threads)
            thread.join();
        QVERIFY(found.front());
        for (const auto function : found)
            QVERIFY(function == found.front());
    }
};

QTEST_GUILESS_MAIN(LazyLibraryTest)
#include "tst_LazyLibrary.moc"
