// Whole concordance files, cut, changed and made up, read by the document
// reader: each read comes back (mostly false) without a crash, a hang or an
// allocation out of proportion to the file.
#include "allocation_watch.h"
#include "concordance_file_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

using namespace concfilefixture;

namespace {

struct TOutcome {
    bool ok = false;
    qint64 items = 0;  // lines, rows, tags, notes, texts and words read
};

TOutcome Read(const QByteArray &file)
{
    T_WholeConcordHolder doc;
    testsupport::ForgetLargestBlock();
    testsupport::WatchAllocations(true);
    TOutcome outcome;
    outcome.ok = ReadFile(doc, file);
    testsupport::WatchAllocations(false);
    outcome.items = qint64(doc.ConcordanceList().Count()) + doc.Filenames().Count() + doc.MainNotes().size()
                    + doc.ArrayOfSavedTags().size() + doc.SearchWords().Count() + doc.UnusedFiles.Count()
                    + doc.ClusterList().Count() + doc.CollocateList().Count() + doc.PatternsList().Count()
                    + doc.ConcPlotList().Count() + doc.TimeLineList().Count();
    return outcome;
}

void ExpectBounded(const TOutcome &outcome, qsizetype fileSize)
{
    EXPECT_LE(outcome.items, fileSize);
    // A pointer slot per entry may take several times the file's size;
    // nothing may come near a count read from the file.
    if (testsupport::kAllocationsWatched) {
        EXPECT_LE(testsupport::LargestBlock(), size_t(16 * fileSize + (1 << 20)));
    }
}

class ConcordanceDocumentFuzz : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetCurrentTool(Tool);
        doc = RichDocument(true);
        file = SavedFile(*doc);
        ASSERT_FALSE(file.isEmpty());
    }
    void TearDown() override
    {
        SetConcSaveRec(TConcSettingsRec32());
        ConcordReadingState = TConcordReadingState();
    }
    std::unique_ptr<T_WholeConcordHolder> doc;
    QByteArray file;
};

}  // namespace

TEST_F(ConcordanceDocumentFuzz, TheValidFileReadsWhole)
{
    const TOutcome outcome = Read(file);
    EXPECT_TRUE(outcome.ok);
    if (testsupport::kAllocationsWatched) {
        EXPECT_GT(testsupport::LargestBlock(), size_t(0)) << "the allocator is watched";
    }
    ExpectBounded(outcome, file.size());
}

TEST_F(ConcordanceDocumentFuzz, MadeUpBodiesAfterAValidHeader)
{
    std::mt19937 random(20261216);
    const QByteArray prefix = file.left(PrefixBytes);
    for (int round = 0; round < 150; ++round) {
        const int length = int(random() % 8000);
        QByteArray body(length, '\0');
        for (char &c : body)
            c = char(random() & 0xFF);
        // Some bodies keep the real settings, so the reading gets further.
        if (round % 2 == 1)
            body.replace(0, std::min<qsizetype>(body.size(), 2580), file.mid(PrefixBytes, 2580));
        const QByteArray made = prefix + body;
        const TOutcome outcome = Read(made);
        EXPECT_FALSE(outcome.ok) << round;
        ExpectBounded(outcome, made.size());
        if (HasFailure())
            return;
    }
}

TEST_F(ConcordanceDocumentFuzz, ChangedCountsAndBytesNeverCrashHangOrAllocateHugely)
{
    std::mt19937 random(20261215);
    const int32_t extremes[] = {-1, 0, 1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                                1 << 30, int32_t(file.size()), 0x7FFFFFFF, 6789, -65536};
    const qint64 tagsAt = BlocksOf(*doc, file).TagsAt();
    for (int round = 0; round < 80; ++round) {
        QByteArray changed = file;
        const int changes = 1 + int(random() % 3);
        for (int k = 0; k < changes; ++k) {
            // Mostly where the counted blocks are: past the fixed settings.
            const qsizetype from = round % 4 == 0 ? 0 : qsizetype(tagsAt);
            const qsizetype at = from + qsizetype(random() % uint32_t(changed.size() - 4 - from));
            if (random() % 2) {
                changed[at] = char(random() & 0xFF);
            } else {
                const int32_t v = extremes[random() % std::size(extremes)];
                std::memcpy(changed.data() + at, &v, 4);
            }
        }
        if (random() % 4 == 0)
            changed.truncate(qsizetype(random() % uint32_t(changed.size())));
        ExpectBounded(Read(changed), file.size());
        if (HasFailure())
            return;
    }
}
