/*
 * Checks the byte layout of a saved concordance document and what comes back when such bytes are
 * read. The usual path is to build a sample document, save it to bytes, split those into blocks,
 * change or replace a block, join them again and read the result into an empty holder. Some tests
 * compare blocks with bytes written out by hand, so a mistake shared by writer and reader still
 * shows. Reading also fills process-wide state, namely the settings store and ConcordReadingState,
 * which is why the fixture resets both after a test.
 */
#include "concordance_file_fixture.h"

#include "outside/shared_globals.h"

#include <gtest/gtest.h>

using namespace concfilefixture;

namespace {

// The cast to unsigned keeps a byte above 127 from comparing as a negative number where char is
// signed. The caller must give an offset inside the array.
uint8_t ByteAt(const QByteArray &b, qint64 at) { return uint8_t(b.at(qsizetype(at))); }

// Copies the bytes because a field in the file can start at an odd offset, such as 57, where a
// direct int32 read would be misaligned. Four bytes must remain from the given offset, as nothing
// here checks that.
int32_t Int32At(const QByteArray &b, qint64 at)
{
    int32_t v = 0;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}

// The three tags of RichDocument, written out by hand: marker, count,
// version, then per tag the 84-byte head, two texts and the no-colour byte.
QByteArray HandWrittenTags()
{
    TBytes b;
    b.i32(0x7FFFFFFF).i32(3).i32(1);
    auto tag = [&b](uint8_t kind, int32_t fore, int32_t back, const QString &text, const QString &description,
                    uint8_t noColour) {
        // These fields make the first 12 bytes of the head: 1 + 2 + 1 + 4 + 4.
        b.u8(kind).i16(2).u8(0).i32(fore).i32(back);
        // The other 72 bytes of the head: 1 + 6 + 1 + 63 + 1. The values 0x11 and 0x22 sit among
        // zeros, so a shift of even one byte shows up in the comparison.
        b.u8(0).zeros(6).u8(0x11).zeros(63).u8(0x22);
        b.str(text).str(description).u8(noColour);
    };
    tag(uint8_t(on_tag), 0x0000FF, 0xFFFFFF, QStringLiteral("<p>"), QStringLiteral("para"), 0);
    tag(uint8_t(off_tag), 0, 0xFFFFFF, QStringLiteral("</p>"), QString(), 1);
    tag(uint8_t(unique_tag), 0, 0, QStringLiteral("<x/>"), QStringLiteral("mark"), 0);
    return b.bytes;
}

// Gives the tests a common start and end. The tool is chosen before a document is built, and what
// reading leaves in global state is put back to defaults, so that no test depends on the one
// before it.
class ConcordanceFile : public ::testing::Test {
protected:
    void SetUp() override { SetCurrentTool(Tool); }
    void TearDown() override
    {
        SetConcSaveRec(TConcSettingsRec32());
        ConcordReadingState = TConcordReadingState();
    }
};

}  // namespace

TEST_F(ConcordanceFile, SavedBlocksFollowTheLayout)
{
    auto doc = RichDocument(true);
    const QByteArray file = SavedFile(*doc);
    ASSERT_FALSE(file.isEmpty());

    EXPECT_EQ(ByteAt(file, 56), 9);
    // The extra-stuff block starts at 57, right after the byte at 56, so this count lies 56 bytes
    // into it, at offset 113 of the file.
    EXPECT_EQ(Int32At(file, 57 + 56), 2) << "main-list count is the number of lines";
    const qint64 s = SettingsAt;
    EXPECT_EQ(ByteAt(file, s + 1763), 3);
    EXPECT_EQ(ByteAt(file, s + 1783), 1);
    for (int offset : {1723, 1724, 1725, 1726, 1729, 1779})
        EXPECT_EQ(ByteAt(file, s + offset), 1) << "computed flag at " << offset;
    EXPECT_EQ(ByteAt(file, s + 664 + 5), 0x5A) << "bytes nothing names are kept";

    const TFileBlocks blocks = BlocksOf(*doc, file);
    TBytes notes;
    // The notes block opens with the negated number of notes, so two notes give -2. The search
    // words further down open with a plain 2.
    notes.i32(-2).str(QStringLiteral("first note")).str(QStringLiteral("second"));
    EXPECT_EQ(blocks.notes, notes.bytes);
    EXPECT_EQ(blocks.tags, HandWrittenTags());
    TBytes words;
    words.i32(2).str(QStringLiteral("fox")).str(QStringLiteral("dog"));
    EXPECT_EQ(blocks.searchWords, words.bytes);
    TBytes unused;
    // One entry is a double followed by an int32, after a count of entries.
    unused.i32(1).f64(45000.25).i32(321);
    EXPECT_EQ(blocks.unused, unused.bytes);

    const QByteArray ten = blocks.Joined();
    // The size must be strictly smaller: the document has computed lists, so bytes have to follow
    // the joined blocks. Without this check the comparison below could pass on a file that lacks
    // those lists.
    ASSERT_LT(ten.size(), file.size());
    EXPECT_EQ(file.left(ten.size()), ten) << "blocks 1 to 10 in order, the computed lists after them";
    EXPECT_GE(doc->CollocateList().GetVersionNumber(), 13);
}

TEST_F(ConcordanceFile, WithNothingComputedTheFileEndsAfterTheUnusedTexts)
{
    auto doc = RichDocument(false);
    doc->fSettings.plot_computed = 1;  // stale flags give way to what was done
    const QByteArray file = SavedFile(*doc);
    ASSERT_FALSE(file.isEmpty());
    // Equality over the whole file shows that no empty computed list is written, not even a head
    // or a count of zero.
    EXPECT_EQ(file, BlocksOf(*doc, file).Joined());
    for (int offset : {1723, 1724, 1725, 1726, 1729, 1779})
        EXPECT_EQ(ByteAt(file, SettingsAt + offset), 0) << offset;

    T_WholeConcordHolder back;
    ASSERT_TRUE(ReadFile(back, file));
    EXPECT_FALSE(back.ClustersComputed() || back.CollocatesComputed() || back.PlotComputed()
                 || back.PatternsComputed() || back.TimeLineComputed() || back.CollocateAssociationsComputed());
    // Counts are not negative, so a sum of zero means that all five lists are empty.
    EXPECT_EQ(back.ClusterList().Count() + back.CollocateList().Count() + back.ConcPlotList().Count()
                  + back.PatternsList().Count() + back.TimeLineList().Count(),
              0);
}

TEST_F(ConcordanceFile, ReadsBackWhatWasSaved)
{
    auto doc = RichDocument(true);
    const QByteArray file = SavedFile(*doc);
    // Empties the store after saving, so the settings found there later can only have come from
    // the read.
    SetConcSaveRec(TConcSettingsRec32());

    T_WholeConcordHolder back;
    // Marks a list as modified beforehand, so the loop at the end proves that reading clears the
    // mark and not merely that it was never set.
    back.ConcordanceList().SetModified(true);
    ASSERT_TRUE(ReadFile(back, file));

    EXPECT_EQ(back.fSettings.ToBytes(), doc->fSettings.ToBytes());
    TConcSettingsRec32 store;
    GetConcSaveRec(store);
    EXPECT_EQ(store.ToBytes(), doc->fSettings.ToBytes()) << "the settings go to the store";
    EXPECT_EQ(back.MorvelinHolderMainListCount(), 2);

    ASSERT_EQ(back.Filenames().Count(), 2);
    // The list counts from 0 and the sample texts from 1, so entry 1 is text 2. The filename_num
    // of a line, checked below, counts from 1 as well.
    EXPECT_EQ(back.Filenames().FullFilename(1), Text(2));
    EXPECT_EQ(back.MainNotes(), doc->MainNotes());
    EXPECT_EQ(back.TextSettings.ToBytes(), doc->TextSettings.ToBytes());

    ASSERT_EQ(back.ArrayOfSavedTags().size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back.ArrayOfSavedTags()[i].tag, doc->ArrayOfSavedTags()[i].tag) << i;
        EXPECT_EQ(back.ArrayOfSavedTags()[i].sem_colorir, doc->ArrayOfSavedTags()[i].sem_colorir) << i;
    }
    EXPECT_EQ(back.fTagFileTagsVersion, 1);
    EXPECT_TRUE(back.DataHasColourTags) << "the first and third tags have colours of their own";

    ASSERT_EQ(back.SearchWords().Count(), 2);
    EXPECT_EQ(back.SearchWords().GetSearchWordRec(1).typed_in_widestr, QStringLiteral("dog"));
    EXPECT_EQ(ConcordReadingState.brackets_translated, 1);

    ASSERT_EQ(back.ConcordanceList().Count(), 2);
    const TConcordEntryRec second = back.ConcordanceList().ConcordData(1, false);
    EXPECT_EQ(second.conc_line.ToWideString(1252), QStringLiteral("a lazy dog slept"));
    EXPECT_EQ(second.midpoint, 7);
    EXPECT_EQ(second.word_num, 40);
    EXPECT_EQ(second.filename_num, 2);
    EXPECT_EQ(second.sw_number, 1);

    ASSERT_EQ(back.UnusedFiles.Count(), 1);
    EXPECT_EQ(back.UnusedFiles.Items(0), (TUnusedFileRec{45000.25, 321}));

    EXPECT_TRUE(back.ClustersComputed() && back.CollocatesComputed() && back.PlotComputed()
                && back.PatternsComputed() && back.TimeLineComputed() && back.CollocateAssociationsComputed());
    ASSERT_EQ(back.ClusterList().Count(), 1);
    EXPECT_EQ(back.ClusterList().ClusterData(0).line, QStringLiteral("quick fox"));
    EXPECT_EQ(back.ClusterList().ClusterData(0).frequency, 4);
    ASSERT_EQ(back.CollocateList().Count(), 1);
    EXPECT_EQ(back.CollocateList().CollocateData(0).word, QStringLiteral("quick"));
    EXPECT_EQ(back.CollocateList().CollocateData(0).total, 5);
    EXPECT_GE(back.CollocateList().GetVersionNumber(), 13);
    EXPECT_EQ(back.CollocateList().old_collocate_format_level, 3);
    ASSERT_EQ(back.PatternsList().Count(), 1);
    EXPECT_EQ(back.PatternsList().PatternData(0).ws[4], QStringLiteral("ran"));
    EXPECT_EQ(back.PatternsList().PatternData(0).freqs[4], 6);
    ASSERT_EQ(back.ConcPlotList().Count(), 1);
    const auto *plot = static_cast<TConcordancePlotEntry *>(back.ConcPlotList().GetEntry(0));
    EXPECT_EQ(plot->data.hits, 2);
    EXPECT_EQ(plot->data.plot_filename, Text(1));
    ASSERT_NE(plot->data.general_PlotEntryList, nullptr);
    EXPECT_EQ(plot->data.general_PlotEntryList->Count(), 2);
    EXPECT_EQ(back.ConcPlotList().words_in_all_relevant_files, 1000) << "the plot's totals are worked out again";
    ASSERT_EQ(back.TimeLineList().Count(), 1);
    EXPECT_EQ(back.TimeLineList().TimeLineData(0).hit_count, 7u);
    EXPECT_EQ(back.TimeLineList().TimeLineData(0).word_count, 900u);

    for (int i = 0; i < back.MVBaseLists().Count(); ++i) {
        // An entry of the base lists can be null, and those are passed over.
        if (TMVBaseList *list = back.MVBaseLists().Items(i)) {
            EXPECT_FALSE(list->Modified()) << "list " << i;
        }
    }
    EXPECT_FALSE(Global_Busy_Dont_Show_Data);
}

TEST_F(ConcordanceFile, OldSearchWordStorageGivesTheSettingsWordAndItsTagFlag)
{
    struct TCase {
        const char *word;
        bool holdsTag;
    };
    for (const TCase c : {TCase{"<b>fox", true}, TCase{"fox", false}}) {
        SCOPED_TRACE(c.word);
        auto doc = RichDocument(false);
        const QByteArray saved = SavedFile(*doc);
        TFileBlocks blocks = BlocksOf(*doc, saved);
        TConcSettingsRec32 settings = doc->fSettings;
        // Level 0 means that the word stands in the settings block alone. The reader must then
        // make a one-word list from it and work out the tag flag itself: "<b>fox" gives true and
        // "fox" gives false.
        settings.search_word_storage_level = 0;
        settings.brackets_translated = 1;  // not read when the words are not stored apart
        SetWideText(settings.search_word, QString::fromLatin1(c.word));
        blocks.settings = settings.ToBytes();
        // With level 0 the reader expects no search-word block. Left in place, its bytes would be
        // taken for the start of the concordance lines.
        blocks.searchWords.clear();

        T_WholeConcordHolder back;
        ASSERT_TRUE(ReadFile(back, blocks.Joined()));
        ASSERT_EQ(back.SearchWords().Count(), 1);
        EXPECT_EQ(back.SearchWords().GetSearchWordRec(0).typed_in_widestr, QString::fromLatin1(c.word));
        EXPECT_EQ(ConcordReadingState.brackets_translated, 0);
        EXPECT_EQ(ConcordReadingState.sw_contains_a_tag, QList<bool>{c.holdsTag});
        EXPECT_EQ(back.CollocateList().old_collocate_format_level, 0);
    }
}

TEST_F(ConcordanceFile, UntranslatedBracketsGiveEachSearchWordItsTagFlag)
{
    auto doc = RichDocument(false);
    doc->SearchWords().AddASearchWord(QStringLiteral("<w>cat"));
    const QByteArray saved = SavedFile(*doc);
    TFileBlocks blocks = BlocksOf(*doc, saved);
    TConcSettingsRec32 settings = doc->fSettings;
    // Only the copy of the settings is changed, so the bytes in saved still say that brackets are
    // translated. The second read below relies on that.
    settings.brackets_translated = 0;
    blocks.settings = settings.ToBytes();

    T_WholeConcordHolder back;
    ASSERT_TRUE(ReadFile(back, blocks.Joined()));
    // One flag per search word in list order: "fox" and "dog" hold no tag, the added "<w>cat"
    // does.
    EXPECT_EQ(ConcordReadingState.sw_contains_a_tag, (QList<bool>{false, false, true}));

    // The next file starts from a clean state.
    T_WholeConcordHolder again;
    // The flags from the first read are still in the global state here. Reading a file with
    // translated brackets has to clear them, or three stale flags would apply to the wrong
    // document.
    ASSERT_TRUE(ReadFile(again, saved));
    EXPECT_EQ(ConcordReadingState.brackets_translated, 1);
    EXPECT_TRUE(ConcordReadingState.sw_contains_a_tag.isEmpty());
}

TEST_F(ConcordanceFile, TagsBlockWithoutMarkerHasTwelveByteHeads)
{
    auto doc = RichDocument(false);
    const QByteArray saved = SavedFile(*doc);
    TFileBlocks blocks = BlocksOf(*doc, saved);
    TBytes old;
    // The block starts with the count itself. The reader tells the two forms apart by this first
    // int32, which is 0x7FFFFFFF in the newer one, and with no version stored it reports version
    // 0.
    old.i32(3);
    // The head is kind, partner, media flag, foreground and background, 1 + 2 + 1 + 4 + 4 = 12
    // bytes, and the texts follow at once.
    old.u8(uint8_t(on_tag)).i16(1).u8(1).i32(0x00FF00).i32(0xFFFFFF).str(QStringLiteral("<s>")).str(QStringLiteral("s")).u8(0);
    old.u8(uint8_t(off_tag)).i16(0).u8(0).i32(0).i32(0xFFFFFF).str(QStringLiteral("</s>")).str(QString()).u8(1);
    old.u8(uint8_t(unique_tag)).i16(-1).u8(0).i32(0).i32(0xFFFFFF).str(QStringLiteral("<br>")).str(QString()).u8(0);
    blocks.tags = old.bytes;

    T_WholeConcordHolder back;
    ASSERT_TRUE(ReadFile(back, blocks.Joined()));
    EXPECT_EQ(back.fTagFileTagsVersion, 0);
    ASSERT_EQ(back.ArrayOfSavedTags().size(), 3);
    const TStoredTagRec &first = back.ArrayOfSavedTags()[0].tag;
    EXPECT_EQ(first.tag_type, on_tag);
    EXPECT_EQ(first.partner, 1);
    EXPECT_TRUE(first.isMediaTag);
    EXPECT_EQ(first.foreground_colour, 0x00FF00);
    EXPECT_EQ(first.tag, QStringLiteral("<s>"));
    EXPECT_EQ(first.description, QStringLiteral("s"));
    // The old head has no room for the 72 added bytes, so they must come out as defaults and not
    // be filled from the text that follows.
    EXPECT_EQ(first.added, TAddedTagData());
    EXPECT_EQ(back.ArrayOfSavedTags()[1].tag.tag, QStringLiteral("</s>"));
    EXPECT_TRUE(back.ArrayOfSavedTags()[1].sem_colorir);
    EXPECT_EQ(back.ArrayOfSavedTags()[2].tag.partner, -1);
    EXPECT_EQ(back.ArrayOfSavedTags()[2].tag.tag, QStringLiteral("<br>"));
    // The media flag of the first tag alone is enough to set this for the whole document.
    EXPECT_TRUE(back.HasMediaTags);
    EXPECT_TRUE(back.DataHasColourTags);
}

TEST_F(ConcordanceFile, EmptyTagArrayIsMarkerZeroVersion)
{
    auto doc = RichDocument(false);
    doc->SetArrayOfSavedTags({});
    const QByteArray tags = Written([&](QIODevice &s) { EXPECT_TRUE(doc->SaveTagsToStream(s)); });
    TBytes want;
    want.i32(0x7FFFFFFF).i32(0).i32(1);
    EXPECT_EQ(tags, want.bytes);
}

TEST_F(ConcordanceFile, BadTagCountsFailAndKeepTheTags)
{
    auto doc = RichDocument(false);
    struct TCase {
        const char *what;
        QByteArray bytes;
    };
    // The two oversized counts can be refused from the count alone: 1 << 28 tags with 84-byte
    // heads need over 22 billion bytes where none follow, and 50 old heads need 600 bytes where 30
    // follow. This matters because space for the tags must not be set aside on the word of a
    // damaged count.
    const TCase cases[] = {
        {"negative count", TBytes().i32(0x7FFFFFFF).i32(-1).i32(1).bytes},
        {"count beyond the stream", TBytes().i32(0x7FFFFFFF).i32(1 << 28).i32(1).bytes},
        {"old form, count beyond the stream", TBytes().i32(50).zeros(30).bytes},
        {"header cut", TBytes().i32(0x7FFFFFFF).i32(1).bytes},
        {"tag cut", TBytes().i32(0x7FFFFFFF).i32(1).i32(1).zeros(84).i32(5).u16('a').zeros(12).bytes},
        {"nothing", QByteArray()},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Sets the same single tag before every case, since a case that fails partway through a
        // tag may leave the array different.
        doc->SetArrayOfSavedTags({SavedTag(QStringLiteral("<k>"), QString(), unique_tag, 0, 0xFFFFFF, false)});
        TReadStream in(c.bytes);
        EXPECT_FALSE(doc->ReadTagsFromStream(in.device()));
        // Here the header is valid and reading fails inside the first tag, so nothing is promised
        // about the array and only the failure is checked.
        if (QByteArray(c.what).startsWith("tag cut"))
            continue;
        ASSERT_EQ(doc->ArrayOfSavedTags().size(), 1);
        EXPECT_EQ(doc->ArrayOfSavedTags()[0].tag.tag, QStringLiteral("<k>"));
    }
}

TEST_F(ConcordanceFile, UnusedTextsFollowOnlyLinesOfVersion15OrMore)
{
    auto doc = RichDocument(false);
    // With no lines stored, the version can be changed below without any entry having to match the
    // layout of that version.
    doc->ConcordanceList().Clear();
    const QByteArray saved = SavedFile(*doc);
    TFileBlocks blocks = BlocksOf(*doc, saved);
    // The stored version is the one int32 that differs between two saves
    // of different versions.
    doc->ConcordanceList().SetVersionNumber(23);
    const QByteArray v23 = Written([&](QIODevice &s) { doc->ConcordanceList().SaveToStream(s); });
    ASSERT_EQ(v23.size(), blocks.lines.size());
    qsizetype versionAt = -1;
    for (qsizetype i = 0; i < v23.size(); ++i)
        if (v23[i] != blocks.lines[i]) {
            // Versions 22 and 23 differ only in their lowest byte, which comes first in
            // little-endian order, so the first differing byte is also where the int32 starts.
            // Reading 22 back from that place confirms it.
            versionAt = i;
            break;
        }
    ASSERT_GE(versionAt, 0);
    ASSERT_EQ(Int32At(blocks.lines, versionAt), 22);

    struct TCase {
        int32_t version;
        bool withUnusedBlock;
        bool reads;
        int unusedRead;
    };
    // At version 14 the block is not looked for: its absence is no error, and if present its bytes
    // are left unread. From 15 on it is required, so a file that ends after the lines fails.
    for (const TCase c : {TCase{14, false, true, 0}, TCase{14, true, true, 0}, TCase{15, false, false, 0},
                          TCase{15, true, true, 1}, TCase{22, false, false, 0}}) {
        SCOPED_TRACE(c.version);
        TFileBlocks changed = blocks;
        Poke32(changed.lines, versionAt, c.version);
        if (!c.withUnusedBlock)
            changed.unused.clear();
        T_WholeConcordHolder back;
        EXPECT_EQ(ReadFile(back, changed.Joined()), c.reads);
        EXPECT_EQ(back.UnusedFiles.Count(), c.unusedRead);
    }
}

// A settings block written out by hand: the search word "fox" kept in the
// block alone (storage level 0), 25 lines wanted, collocate horizons 4 and
// 3, clusters of 2 to 4 words.
QByteArray HandWrittenSettings()
{
    TBytes b;
    // Each run of zeros fills up to the next field: the word takes bytes 0 to 5, the 25 stands at
    // 648, the horizons at 1704 and 1706, and the cluster sizes at 1758 and 1760.
    b.i16('f').i16('o').i16('x').zeros(648 - 6).i32(25).zeros(1704 - 652).i16(4).i16(3).zeros(1758 - 1708).i16(2).i16(4);
    b.zeros(TConcSettingsRec32::Size - 1762);
    return b.bytes;
}

TEST_F(ConcordanceFile, EveryHolderVersionReadsTheSettingsAsStoredAndDamageIsRefused)
{
    auto doc = RichDocument(false);
    const QByteArray saved = SavedFile(*doc);
    TFileBlocks blocks = BlocksOf(*doc, saved);
    blocks.settings = HandWrittenSettings();
    ASSERT_EQ(blocks.settings.size(), TConcSettingsRec32::Size);
    // The handwritten settings keep the word themselves, so a separate word block must not follow.
    blocks.searchWords.clear();
    constexpr int VersionAt = 57;
    ASSERT_EQ(Int32At(blocks.prefix, VersionAt), LeastMorvelinHolderVersion);

    struct Case {
        int32_t version;
        bool read;
    };
    // Version 0 stands for the old layout: a header without the extra-stuff
    // block. A later version keeps the blocks of this one and is read by
    // them, as word lists of that version are; a negative one is damage.
    const Case cases[] = {{0, true}, {1, true}, {5, true}, {7, true}, {8, true}, {1000, true}, {-1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        TFileBlocks file = blocks;
        // The old header ends with the byte at 56, which is 0 here instead of 9, and the settings
        // follow directly at 57.
        if (c.version == 0) {
            file.prefix = blocks.prefix.left(57);
            file.prefix[56] = 0;
        } else {
            Poke32(file.prefix, VersionAt, c.version);
        }
        T_WholeConcordHolder back;
        const QByteArray settingsBefore = back.fSettings.ToBytes();
        qint64 stoppedAt = 0;
        EXPECT_EQ(ReadFile(back, file.Joined(), &stoppedAt), c.read);
        if (!c.read) {
            // The refusal comes right after the header, before any settings or filenames are taken
            // in, so the holder still has what it had before the call.
            EXPECT_EQ(stoppedAt, file.prefix.size());
            EXPECT_EQ(back.fSettings.ToBytes(), settingsBefore);
            EXPECT_EQ(back.Filenames().Count(), 0);
            continue;
        }
        EXPECT_EQ(back.MorvelinHolderVersionNumber(), c.version);
        EXPECT_EQ(back.fSettings.ToBytes(), file.settings);
        EXPECT_EQ(back.fSettings.entries_wanted_per_sw, 25);
        EXPECT_EQ(back.fSettings.CollocateHorizons, (std::array<int16_t, 2>{4, 3}));
        EXPECT_EQ(back.fSettings.cluster_words, (std::array<int16_t, 2>{2, 4}));
        ASSERT_EQ(back.SearchWords().Count(), 1);
        EXPECT_EQ(back.SearchWords().GetSearchWordRec(0).typed_in_widestr, QStringLiteral("fox"));
        EXPECT_EQ(back.Filenames().Count(), 2);
        EXPECT_EQ(back.ConcordanceList().Count(), 2);
    }
}

TEST_F(ConcordanceFile, AnotherListKindIsRefusedAfterTheExtraStuffBlock)
{
    auto doc = RichDocument(false);
    doc->ThisList = ListTypeOf(TListKind::WordList);
    const QByteArray file = SavedFile(*doc);
    ASSERT_FALSE(file.isEmpty());

    T_WholeConcordHolder back;
    const QByteArray settingsBefore = back.fSettings.ToBytes();
    qint64 stoppedAt = 0;
    EXPECT_FALSE(ReadFile(back, file, &stoppedAt));
    // The whole header has been consumed when the list kind is turned down, and the settings block
    // is untouched.
    EXPECT_EQ(stoppedAt, PrefixBytes);
    EXPECT_EQ(back.ThisList, ListTypeOf(TListKind::Concordance));
    EXPECT_EQ(back.fSettings.ToBytes(), settingsBefore);
    EXPECT_EQ(back.Filenames().Count(), 0);
    // The flag must be down after a refused read too, not only after a successful one.
    EXPECT_FALSE(Global_Busy_Dont_Show_Data);
}

TEST_F(ConcordanceFile, CutsFailKeepingWhatWasRead)
{
    auto doc = RichDocument(true);
    const QByteArray file = SavedFile(*doc);
    const TFileBlocks blocks = BlocksOf(*doc, file);
    // Every block's first, second and last byte, and a sample in between.
    QList<qsizetype> cuts;
    qsizetype at = 0;
    for (const QByteArray *block : {&blocks.prefix, &blocks.settings, &blocks.filenames, &blocks.notes,
                                    &blocks.textSettings, &blocks.tags, &blocks.searchWords, &blocks.lines,
                                    &blocks.unused}) {
        // A cut is the number of bytes kept. A cut at the start of a block drops that block
        // entirely, the next keeps one byte of it, and the last one lacks only its final byte.
        cuts << at << at + 1 << at + block->size() - 1;
        at += block->size();
    }
    // The computed lists: each list's head is long, so about sixty cuts.
    const qsizetype step = std::max<qsizetype>(1, (file.size() - at) / 60) | 1;
    // The first cut here ends right after the unused texts. That is a complete file when nothing
    // was computed, but here the settings announce computed lists, so it must fail. The step is
    // odd, so the cuts do not keep falling on the same alignment, and at least 1, so the loop
    // ends.
    for (qsizetype cut = at; cut < file.size(); cut += step)
        cuts << cut;
    cuts << file.size() - 1;
    for (qsizetype cut = 0; cut < blocks.settings.size(); cut += 301)
        cuts << PrefixBytes + cut;
    for (const qsizetype cut : cuts) {
        T_WholeConcordHolder back;
        EXPECT_FALSE(ReadFile(back, file.left(cut))) << cut;
        // Filenames and notes come before the tags block, so a cut beyond its start leaves both
        // complete, and the failed read must keep them.
        if (cut > blocks.TagsAt()) {
            EXPECT_EQ(back.Filenames().Count(), 2) << cut;
            EXPECT_EQ(back.MainNotes().size(), 2) << cut;
        }
        // Stops at the first cut that goes wrong, as the later ones would mostly repeat the same
        // failure.
        if (HasFailure())
            return;
    }
}
