#include "platform/memory_release.h"

#include <QFile>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace tovana;

namespace {

// The process's resident anonymous memory, in kilobytes (-1 where the
// system does not say).
qint64 residentAnonymousKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').constFirst().toLongLong();
    }
    return -1;
}

} // namespace

class TestMemoryRelease : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Many small blocks freed under one still in use (as a closed page's
    // objects lie under what lives on): the allocator keeps their pages
    // until they are handed back.
    void freedBlocksGoBackToTheSystem()
    {
#if !defined(__GLIBC__) || !defined(Q_OS_LINUX)
        QSKIP("Only this C library keeps freed memory back");
#else
        constexpr int kBlocks = 1024;
        constexpr size_t kBlockBytes = 48 * 1024;
        std::vector<void *> blocks;
        blocks.reserve(kBlocks + 1);
        for (int i = 0; i <= kBlocks; ++i) {
            void *block = std::malloc(kBlockBytes);
            std::memset(block, 1, kBlockBytes);
            blocks.push_back(block);
        }
        // The last block made stays: what was freed below it is not at the
        // heap's end, where a free alone would give it back.
        void *stillInUse = blocks.back();
        blocks.pop_back();
        for (void *block : blocks)
            std::free(block);
        const qint64 kept = residentAnonymousKb();
        QVERIFY(kept > 0);

        releaseFreedMemory();
        const qint64 after = residentAnonymousKb();
        std::free(stillInUse);
        // 48 MB were freed; most of it must have left the process.
        QVERIFY2(kept - after > 24 * 1024, qPrintable(QStringLiteral("%1 kB -> %2 kB").arg(kept).arg(after)));
#endif
    }
};

QTEST_GUILESS_MAIN(TestMemoryRelease)
#include "tst_memory_release.moc"
