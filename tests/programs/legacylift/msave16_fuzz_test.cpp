#include "old_file_samples.h"
#include "old_loader_support.h"

#include "outside/mdef.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <limits>

namespace {

using namespace oldfile;

class OldFileFaults : public OldLoaderTest {
protected:
    // Loads the bytes with the loader their kind needs; true when it loaded.
    bool load(const QByteArray &bytes, bool concordance)
    {
        if (concordance) {
            const TConcLoadResult r = loadConc(bytes);
            EXPECT_TRUE(r.folders && r.details && r.collocates && r.lines);
            if (r.ok && r.lines) {
                EXPECT_EQ(r.settings.current_entries, r.lines->Count());
            }
            return r.ok;
        }
        return loadWordList(bytes).ok;
    }
};

TEST_F(OldFileFaults, TheFixturesLoadWhole)
{
    for (const TOldSample &f : SampleOldFiles())
        EXPECT_TRUE(load(f.bytes, f.concordance)) << f.name;
}

TEST_F(OldFileFaults, EveryCutFailsCleanly)
{
    for (const TOldSample &f : SampleOldFiles()) {
        for (qsizetype cut = f.bytes.size() - 1; cut >= 0; --cut)
            EXPECT_FALSE(load(f.bytes.left(cut), f.concordance)) << f.name << " cut at " << cut;
    }
}

TEST_F(OldFileFaults, BadCountsAtEveryOffsetStayWithinTheFile)
{
    const int32_t values32[] = {-1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                                1 << 20};
    const int16_t values16[] = {-1, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()};
    for (const TOldSample &f : SampleOldFiles()) {
        for (int at = 0; at + 4 <= f.bytes.size(); ++at) {
            for (int32_t v : values32) {
                QByteArray bytes = f.bytes;
                put32(bytes, at, v);
                load(bytes, f.concordance);
            }
            for (int16_t v : values16) {
                QByteArray bytes = f.bytes;
                put16(bytes, at, v);
                load(bytes, f.concordance);
            }
        }
    }
}

TEST_F(OldFileFaults, RandomDamageAndRandomBytes)
{
    QRandomGenerator random(53);
    for (const TOldSample &f : SampleOldFiles()) {
        for (int round = 0; round < 300; ++round) {
            QByteArray bytes = f.bytes;
            const int changes = int(random.bounded(1, 9));
            for (int n = 0; n < changes; ++n)
                bytes[int(random.bounded(int(bytes.size())))] = char(random.bounded(256));
            if (random.bounded(4) == 0)
                bytes.truncate(random.bounded(int(bytes.size())));
            load(bytes, f.concordance);
        }
    }
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes(int(random.bounded(1, 1500)), '\0');
        for (char &c : bytes)
            c = char(random.bounded(256));
        // A known signature in front, as a foreign file might have by chance.
        const QByteArray signature = round % 2 ? QByteArray("Concordancer") : QByteArray(list_signature32[0]);
        TOldBytes o;
        o.str(signature);
        load(o.data + bytes, round % 4 < 2);
    }
}

// The process's peak resident memory in KiB, and a new start for it (false
// where the system does not let a process reset it).
qint64 PeakMemoryKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("VmHWM:\\s+(\\d+)")).match(QString::fromLatin1(status.readAll()));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

bool ResetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1 && clear.flush();
}

// A file whose count says it holds as many records as the bytes left can
// take at the fewest bytes a record needs, and whose bytes are then all
// zero, as a damaged or sparse file is: it fails to load, and its load
// takes no more memory than a small multiple of the file.
TEST_F(OldFileFaults, ACountFittingTheZerosLeftFailsWithoutTakingTheirMemory)
{
    constexpr qint64 fileBytes = 8 << 20;
    OldWordList words;
    words.signature = QByteArray(list_signature32[0]);
    words.entries = 1;
    Stats overall;
    overall.name = "overall";
    words.stats = {overall};
    Entry head;
    head.w = "GO";
    head.next = -1;
    OldWordList lemma = words;
    lemma.blocks = {{head}};
    OldConc conc;
    conc.signature = QByteArray(list_signature32[10]);
    struct Case {
        const char *what;
        QByteArray before;  // the bytes before the count
        int64_t fewestBytes;
        bool concordance;
    };
    const Case cases[] = {
        // The block count ends the file.
        {"entry blocks", WordList32(words).chopped(4), 4, false},
        // The form count, the block's end mark behind it left off.
        {"lemma forms", WordList32(lemma).chopped(8), 6, false},
        // The folder count behind the signature, the settings and no notes.
        {"folders", Conc32(conc).left(2 + int(conc.signature.size()) + 296 + 4), 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 left = fileBytes - c.before.size() - 4;
        QByteArray bytes = c.before;
        bytes.resize(bytes.size() + 4);
        put32(bytes, int(c.before.size()), int32_t(left / c.fewestBytes));
        bytes.resize(fileBytes, '\0');
        const QString name = place(QStringLiteral("sparse.old"), bytes);
        bytes.clear();
        bytes.squeeze();
        if (!ResetPeakMemory())
            GTEST_SKIP() << "the system keeps no resettable peak of memory";
        const qint64 before = PeakMemoryKiB();
        bool loaded = false;
        if (c.concordance) {
            TConcLoadResult r;
            loaded = LoadOldConcordance(name, r.settings, r.group, r.folders, r.details, r.collocates, r.lines,
                                        r.notes);
        } else {
            TWordListLoadResult r;
            loaded = LoadOldWordList(name, r.start, r.listCount, r.was16, r.moreFollows, r.languageStored,
                                     r.codePageChanged, r.group, r.language, r.settings, r.stats, r.words,
                                     r.totalWords, r.kind, false);
        }
        const qint64 grown = (PeakMemoryKiB() - before) * 1024;
        EXPECT_FALSE(loaded);
        EXPECT_FALSE(LegacyState().load_fault.isEmpty());
        EXPECT_LT(grown, 2 * fileBytes) << "grew by " << grown << " bytes";
    }
}

}  // namespace
