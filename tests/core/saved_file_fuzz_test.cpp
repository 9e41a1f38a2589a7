// Broken results files: every truncation and many random changes of a valid
// file read by the document and list readers fail cleanly or read, without
// a crash, a hang or an allocation out of proportion to the file.
#include "core/work_derived.h"
#include "outside/my_types.h"
#include "saved_list_stream_fixture.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <random>

using namespace savedlist;

// The largest single heap block asked for while reading, by interposing the
// C allocator (which Qt's containers and operator new both reach).
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && defined(__GLIBC__)
#define WATCH_ALLOCATIONS 1
namespace {
std::atomic<bool> watching{false};
std::atomic<size_t> largestBlock{0};
void noteBlock(size_t n)
{
    if (!watching.load(std::memory_order_relaxed))
        return;
    size_t seen = largestBlock.load(std::memory_order_relaxed);
    while (n > seen && !largestBlock.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
    }
}
}  // namespace
extern "C" {
void *__libc_malloc(size_t);
void *__libc_realloc(void *, size_t);
void *__libc_calloc(size_t, size_t);
void *malloc(size_t n)
{
    noteBlock(n);
    return __libc_malloc(n);
}
void *realloc(void *p, size_t n)
{
    noteBlock(n);
    return __libc_realloc(p, n);
}
void *calloc(size_t count, size_t size)
{
    noteBlock(count * size);
    return __libc_calloc(count, size);
}
}
#endif

namespace {

constexpr int Tool = 3;

// A document that saves what the corpus holders save: notes, colours, text
// and key-word settings, then a results list.
class TListHolder : public TMorvelinholder {
public:
    TListHolder() { ThisList = 0; }
    bool SaveToStream(QIODevice &Stream) override
    {
        return TMorvelinholder::SaveToStream(Stream) && MainNotes().SaveToStream(Stream) && SavedColours(Stream)
               && SavedTextSettings(Stream) && KWSettingsSaved(Stream, keyWords) && list.SaveToStream(Stream);
    }
    bool ReadWholeFromStream(QIODevice &Stream) override
    {
        return TMorvelinholder::ReadWholeFromStream(Stream) && MainNotes().ReadFromStream(Stream)
               && ReadColours(Stream, MorvelinHolderVersionNumber()) && ReadTextSettings(Stream)
               && KWSettingsRead(Stream, keyWords) && list.ReadFromStream(Stream);
    }
    MV_keywords_settings_type32 keyWords;
    TWordList list;
};

QByteArray ValidFile()
{
    SetCurrentTool(Tool);
    TListHolder holder;
    holder.MainNotes() << QStringLiteral("converted") << QStringLiteral("note two");
    holder.keyWords.max_wanted = 500;
    TWordList &list = holder.list;
    list.GridHeadings().LoadStandardSet(0);
    list.NewParseStringAdded(QStringLiteral("2*3"));
    for (int i = 0; i < 40; ++i)
        list.AddWord(QStringLiteral("word%1").arg(i), i);
    list.SetEntryDeleted(3, true);
    list.SetMarcacao(4, 1);
    list.SetACategoryAndColour(5, {7, 0xFF, QStringLiteral("set")});
    list.E(6)->EnsurePrivateObjExists();
    list.E(6)->privateobj->ExtraFontList.Add({1, 3, 0xFF, 0, 0, 0, 2, 0, 0});
    list.Join(7, 8, false);
    list.Join(7, 9, false);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    EXPECT_TRUE(holder.StartSaveToFile(buffer, QString(), 1, 2) && holder.SaveToStream(buffer));
    return bytes;
}

struct TReadOutcome {
    bool ok = false;
    int entries = 0;
    qint64 annotationsAndJoins = 0;
    qsizetype notes = 0;
};

TReadOutcome ReadDocument(const QByteArray &file)
{
    QByteArray bytes = file;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TListHolder holder;
#ifdef WATCH_ALLOCATIONS
    watching = true;
#endif
    TReadOutcome outcome;
    outcome.ok = holder.StartReadFromStream(buffer) && holder.ReadWholeFromStream(buffer);
#ifdef WATCH_ALLOCATIONS
    watching = false;
#endif
    outcome.entries = holder.list.Count();
    for (int i = 0; i < holder.list.Count(); ++i) {
        const TMVBaseListObject *e = holder.list.GetEntry(i);
        if (e->privateobj)
            outcome.annotationsAndJoins += e->privateobj->annotations.Count() + e->privateobj->joinlist.size()
                                           + e->privateobj->ExtraFontList.Count();
    }
    outcome.notes = holder.MainNotes().size();
    return outcome;
}

void ExpectBounded(const TReadOutcome &outcome, const QByteArray &file)
{
    EXPECT_LE(outcome.entries, file.size());
    EXPECT_LE(outcome.annotationsAndJoins, file.size());
    EXPECT_LE(outcome.notes, file.size());
#ifdef WATCH_ALLOCATIONS
    // Entries take a pointer slot each, so the list's array may reach a few
    // times the file's size; nothing should come near a count read from it.
    EXPECT_LE(largestBlock.load(), size_t(16 * file.size() + (1 << 20)));
    largestBlock = 0;
#endif
}

}  // namespace

TEST(SavedFileFuzz, TheValidFileReadsWhole)
{
    const QByteArray file = ValidFile();
    const TReadOutcome outcome = ReadDocument(file);
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.entries, 40);
    EXPECT_EQ(outcome.notes, 2);
#ifdef WATCH_ALLOCATIONS
    EXPECT_GT(largestBlock.load(), size_t(0)) << "the allocator is watched";
#endif
    ExpectBounded(outcome, file);
}

TEST(SavedFileFuzz, EveryTruncationFailsCleanly)
{
    const QByteArray file = ValidFile();
    for (qsizetype length = 0; length < file.size(); ++length) {
        const QByteArray cut = file.left(length);
        const TReadOutcome outcome = ReadDocument(cut);
        EXPECT_FALSE(outcome.ok) << length;
        ExpectBounded(outcome, file);
        if (HasFailure())
            return;
    }
}

TEST(SavedFileFuzz, RandomChangesNeverCrashHangOrAllocateHugely)
{
    const QByteArray file = ValidFile();
    std::mt19937 random(20261215);
    const int32_t extremes[] = {-1, 0, 1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                                1 << 30, int32_t(file.size()), 6789, 254, -65536};
    for (int round = 0; round < 3000; ++round) {
        QByteArray changed = file;
        const int changes = 1 + int(random() % 4);
        for (int k = 0; k < changes; ++k) {
            const qsizetype at = qsizetype(random() % uint32_t(changed.size() - 4));
            if (random() % 2) {
                changed[at] = char(random() & 0xFF);
            } else {
                const int32_t v = extremes[random() % std::size(extremes)];
                std::memcpy(changed.data() + at, &v, 4);
            }
        }
        if (random() % 4 == 0)
            changed.truncate(qsizetype(random() % uint32_t(changed.size())));
        const TReadOutcome outcome = ReadDocument(changed);
        ExpectBounded(outcome, file);
        if (HasFailure()) {
            ADD_FAILURE() << "round " << round;
            return;
        }
    }
}
