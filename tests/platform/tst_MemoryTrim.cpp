#include "platform/MemoryTrim.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <cstdio>
#include <malloc.h>
#include <vector>

// The C library's own allocator, reached directly: under AddressSanitizer malloc() is the sanitizer's,
// while the memory MemoryTrim hands back is the C library's.
extern "C" void *__libc_malloc(size_t size);
extern "C" void __libc_free(void *pointer);

namespace {

// Resident memory of the process, in KiB.
qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// The blocks the C library freed in its main heap and has not sorted into its bins yet, from its own report.
qsizetype unsortedBlocks()
{
    char *report = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&report, &size);
    if (!stream)
        return -1;
    malloc_info(0, stream);
    fclose(stream);
    const QString text = QString::fromLatin1(report, qsizetype(size));
    free(report);
    // The first heap reported is the main one; a heap with nothing unsorted may leave the line out.
    const QString mainHeap = text.left(text.indexOf(QLatin1String("</heap>")));
    static const QRegularExpression unsorted(QStringLiteral(R"re(<unsorted [^>]*count="(\d+)")re"));
    const QRegularExpressionMatch match = unsorted.match(mainHeap);
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

} // namespace

class TestMemoryTrim : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Many small blocks (as a closed conversation's rows leave them) freed below one that stays: the C
    // library keeps their pages until asked to hand them back.
    void freedSmallBlocksGoBackToTheSystem()
    {
        constexpr int blockSize = 4096;
        constexpr int blocks = 64 * 256; // 64 MiB
        std::vector<char *> held;
        held.reserve(blocks);
        for (int i = 0; i < blocks; ++i) {
            auto *block = static_cast<char *>(__libc_malloc(blockSize));
            QVERIFY(block);
            memset(block, 1, blockSize);
            held.push_back(block);
        }
        void *fence = __libc_malloc(64); // keeps the freed blocks off the top of the heap
        for (char *block : held)
            __libc_free(block);
        const qint64 before = residentKb();

        MemoryTrim::releaseFreedMemory().waitForFinished();

        const qint64 after = residentKb();
        __libc_free(fence);
        QVERIFY2(before - after > 32 * 1024,
                 qPrintable(QStringLiteral("resident %1 KiB before, %2 KiB after").arg(before).arg(after)));
    }

    // Thousands of blocks freed (as rows giving their layouts up leave them), of many sizes, some of them of
    // the size a small probe would ask for: sorting goes on until none is left, not only until the first
    // block that happens to fit the probe.
    void freedBlocksAreAllSortedWhateverTheirSizes()
    {
        constexpr int blocks = 20000;
        std::vector<void *> freed;
        std::vector<void *> fences; // keep the freed blocks apart, so that they do not merge
        freed.reserve(blocks);
        fences.reserve(blocks);
        for (int i = 0; i < blocks; ++i) {
            // 4000 bytes: the string of a 2,000-character message, the commonest size of a long chat.
            freed.push_back(__libc_malloc(i % 4 == 0 ? 4000 : 1100 + (i % 97) * 48));
            fences.push_back(__libc_malloc(64));
        }
        for (void *block : freed)
            __libc_free(block);
        const qsizetype before = unsortedBlocks();

        const QDeadlineTimer giveUp(30000);
        while (!MemoryTrim::sortFreedMemory(QDeadlineTimer(5)) && !giveUp.hasExpired()) {
        }

        const qsizetype after = unsortedBlocks();
        for (void *fence : fences)
            __libc_free(fence);
        QVERIFY2(before > blocks / 2, qPrintable(QStringLiteral("%1 blocks unsorted before").arg(before)));
        QVERIFY2(after < 100, qPrintable(QStringLiteral("%1 of %2 blocks left unsorted").arg(after).arg(before)));
    }
};

QTEST_GUILESS_MAIN(TestMemoryTrim)
#include "tst_MemoryTrim.moc"
