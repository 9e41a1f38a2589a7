// Broken results files: every truncation and many random changes of a valid
// file read by the document and list readers fail cleanly or read, without
// a crash, a hang or an allocation out of proportion to the file.
#include "allocation_watch.h"
#include "saved_list_document.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

using namespace savedlist;

namespace {

// Fills a holder with varied content for the reader to parse: notes, headings, a formula, 40
// entries, marks and a join. A failed save is reported, but the bytes written so far are still
// returned.
QByteArray ValidFile()
{
    SetCurrentTool(kSavedListTool);
    TListHolder holder;
    holder.MainNotes() << QStringLiteral("converted") << QStringLiteral("note two");
    holder.keyWords.max_wanted = 500;
    TWordList &list = holder.list;
    list.GridHeadings().LoadStandardSet(0);
    list.NewParseStringAdded(QStringLiteral("2*3"));
    for (int i = 0; i < 40; ++i)
        list.AddWord(QStringLiteral("word%1").arg(i), i);
    MarkEntries(list);
    list.Join(7, 9, false);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    EXPECT_TRUE(holder.StartSaveToFile(buffer, QString(), 1, 2) && holder.SaveToStream(buffer));
    return bytes;
}

struct TReadOutcome {
    bool ok = false;
    TReadCounts counts;
};

TReadOutcome ReadDocument(const QByteArray &file)
{
    // QBuffer needs a QByteArray it may write to, so the const input is copied.
    QByteArray bytes = file;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TListHolder holder;
    // Watching starts after the copy and the holder exist, so that the largest block recorded
    // comes from reading.
    testsupport::WatchAllocations(true);
    TReadOutcome outcome;
    outcome.ok = holder.StartReadFromStream(buffer) && holder.ReadWholeFromStream(buffer);
    testsupport::WatchAllocations(false);
    outcome.counts = CountsRead(holder);
    return outcome;
}

void ExpectBounded(const TReadOutcome &outcome, const QByteArray &file)
{
    EXPECT_LE(outcome.counts.entries, file.size());
    EXPECT_LE(outcome.counts.annotationsJoinsAndFonts, file.size());
    EXPECT_LE(outcome.counts.notes, file.size());
    // For a 2000-byte file the limit is 32000 + 1048576 = 1080576 bytes, so a reader that reserved
    // room for a stored count of 1 << 30 would exceed it.
    if (testsupport::kAllocationsWatched) {
        // Entries take a pointer slot each, so the list's array may reach a
        // few times the file's size; nothing should come near a count read
        // from it.
        EXPECT_LE(testsupport::LargestBlock(), size_t(16 * file.size() + (1 << 20)));
        // Without this reset, a large block from one read would be charged to later reads too.
        testsupport::ForgetLargestBlock();
    }
}

}  // namespace

TEST(SavedFileFuzz, TheValidFileReadsWhole)
{
    const QByteArray file = ValidFile();
    const TReadOutcome outcome = ReadDocument(file);
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.counts.entries, 40);
    EXPECT_EQ(outcome.counts.notes, 2);
    // Checked before ExpectBounded, which resets the record.
    if (testsupport::kAllocationsWatched) {
        EXPECT_GT(testsupport::LargestBlock(), size_t(0)) << "the allocator is watched";
    }
    ExpectBounded(outcome, file);
}

TEST(SavedFileFuzz, EveryTruncationFailsCleanly)
{
    const QByteArray file = ValidFile();
    // Each proper prefix is tried, the empty one included; the full length is left out because
    // that read succeeds.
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
    // The fixed seed makes round numbers repeatable; adding or moving a call to random() changes
    // the draws after it.
    std::mt19937 random(20261215);
    const int32_t extremes[] = {-1, 0, 1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                                1 << 30, int32_t(file.size()), 6789, 254, -65536};
    for (int round = 0; round < 3000; ++round) {
        QByteArray changed = file;
        const int changes = 1 + int(random() % 4);
        for (int k = 0; k < changes; ++k) {
            // Stopping 4 bytes short keeps the memcpy below inside the array.
            const qsizetype at = qsizetype(random() % uint32_t(changed.size() - 4));
            if (random() % 2) {
                changed[at] = char(random() & 0xFF);
            } else {
                const int32_t v = extremes[random() % std::size(extremes)];
                std::memcpy(changed.data() + at, &v, 4);
            }
        }
        // Roughly one round in four also loses its tail, at least one byte.
        if (random() % 4 == 0)
            changed.truncate(qsizetype(random() % uint32_t(changed.size())));
        // The ok flag is not checked: a change inside a word or frequency can leave a file that
        // still reads.
        const TReadOutcome outcome = ReadDocument(changed);
        ExpectBounded(outcome, file);
        if (HasFailure()) {
            ADD_FAILURE() << "round " << round;
            return;
        }
    }
}
