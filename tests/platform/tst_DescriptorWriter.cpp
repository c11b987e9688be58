#include "platform/DescriptorWriter.h"

#include <QTest>

#include <cerrno>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

class TestDescriptorWriter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A buffer many times what a pipe or a socket holds goes through whole and in order, however many
    // writes it takes while the other end reads.
    void writesTheWholeBufferThroughAPipeAndASocket_data()
    {
        QTest::addColumn<bool>("socket");
        QTest::newRow("pipe") << false;
        QTest::newRow("socket") << true;
    }

    void writesTheWholeBufferThroughAPipeAndASocket()
    {
        QFETCH(bool, socket);
        int ends[2];
        QCOMPARE(socket ? ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) : ::pipe(ends), 0);
        QByteArray sent(4 * 1024 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < sent.size(); ++i)
            sent[i] = char(i * 7 + i / 251);
        QByteArray received;
        std::thread reader([&] {
            char buffer[10000];
            ssize_t got;
            while ((got = ::read(ends[0], buffer, sizeof buffer)) > 0)
                received.append(buffer, got);
        });
        const int error = DescriptorWriter::writeAll(ends[1], sent);
        ::close(ends[1]);
        reader.join();
        ::close(ends[0]);
        QCOMPARE(error, 0);
        QVERIFY(received == sent);
    }

    // Kivo does not ignore SIGPIPE: a keyring helper that has gone away is an error, not the end of Kivo.
    void aSocketWhosePeerIsGoneGivesAnErrorNotASignal()
    {
        int ends[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        ::close(ends[0]);
        QCOMPARE(DescriptorWriter::writeAll(ends[1], QByteArrayView("request")), EPIPE);
        ::close(ends[1]);
    }
};

QTEST_GUILESS_MAIN(TestDescriptorWriter)
#include "tst_DescriptorWriter.moc"
