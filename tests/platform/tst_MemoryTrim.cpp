#include "platform/MemoryTrim.h"

#include <QFile>
#include <QTest>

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
};

QTEST_GUILESS_MAIN(TestMemoryTrim)
#include "tst_MemoryTrim.moc"
