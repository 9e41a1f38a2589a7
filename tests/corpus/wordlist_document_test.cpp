// The word-list document's file (kinds 0, 4 and 28), merging, the plain-text
// export and the rank orders.
#include "corpus/wordlist_document.h"

#include "corpus/index_handler.h"
#include "corpus/mutual_info_list.h"
#include "outside/my_types.h"
#include "outside/my_types_mini.h"
#include "outside/shared_globals.h"
#include "outside/tokvault.h"
#include "tests/core/saved_list_stream_fixture.h"
#include "testsupport.h"

#include <QBuffer>
#include <QLocale>

#include <gtest/gtest.h>

#include <cstring>

using savedlist::TBytes;
using testsupport::ScratchDir;

namespace {

// Four integers take 16 bytes, then come 1 length byte, 39 bytes for the kind text and the marker
// byte, 57 together. The marker is thus the byte at HeaderBytes - 1, where the damage test changes
// it.
constexpr int HeaderBytes = 57;
constexpr int ExtraStuffBytes = 484;
constexpr int SettingsBytes = 24;
constexpr int TextSettingsBytes = 3028;
constexpr int KeyWordSettingsBytes = 2664;
constexpr int ColoursBytes = 192;
// This is 541. The settings are the last block at a fixed place: the notes behind them vary in
// length, so later offsets have to be worked out from the size of the notes.
constexpr int SettingsAt = HeaderBytes + ExtraStuffBytes;

// Copied with memcpy because the offset need not be a multiple of 4. The range is not checked, so
// the caller makes sure that offset + 4 lies within the bytes.
int32_t Int32At(const QByteArray &bytes, qsizetype offset)
{
    int32_t v = 0;
    std::memcpy(&v, bytes.constData() + offset, 4);
    return v;
}

// Runs one writer into memory, which gives the bytes and the length that part should take up in
// the file. A writer that answers false fails the test, but what it wrote is still returned.
QByteArray Block(const std::function<bool(QIODevice &)> &write)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(write(buffer));
    return bytes;
}

// The kind ends up in ThisList. Reading replaces it by the kind found in the file, so readers can
// start as 0 even for files of kinds 4 and 28.
std::unique_ptr<T_WholeWordlistHolder> NewDocument(list_type kind)
{
    return std::make_unique<T_WholeWordlistHolder>(nullptr, nullptr, nullptr, kind, false, false, nullptr, nullptr);
}

// Leaves the settings and the statistics alone, so a test that needs running words, types or
// entries sets them itself. Entries stay in the order they are added.
void AddWord(TMVWordList &words, const QString &w, int32_t f, int32_t n_files)
{
    TWordlist_entry_rec rec;
    rec.n_files = n_files;
    rec.f = f;
    rec.w = TStoredWord::Wide(w);
    words.Add(CreateEntry<TWordlistEntry>(&words, true, rec));
}

// One tokens value fills three fields, as if each word had three letters. The mean of 4.5 is exact
// in a float, so it can be compared without a tolerance after loading.
one_text_stats_rec TextStats(const QString &name, int32_t tokens, int32_t types)
{
    one_text_stats_rec r;
    r.file_name = name;
    r.tokens_used = tokens;
    r.running_words = tokens;
    r.types = types;
    r.sentences = 3;
    r.sentences_mean = 4.5f;
    r.word_lengths[3] = tokens;
    r.date = 2459000.5;
    r.sttr_basis = 1000;
    return r;
}

// A type-0 document as the old-file converter builds one: entries added,
// a lemma form joined, two statistics rows, the frequency order, the
// settings and one note.
std::unique_ptr<T_WholeWordlistHolder> ConvertedDocument()
{
    auto doc = NewDocument(0);
    TMVWordList &words = doc->Words();
    words.SetUnicode(true);
    words.SetLCID(1033);
    // The frequencies 7 + 20 + 3 and the tokens 18 + 12 of the two texts both come to the 30
    // running words set below. The agreement matters, because a read refuses an entry more
    // frequent than the words the list ran.
    AddWord(words, QStringLiteral("go"), 7, 2);
    AddWord(words, QStringLiteral("the"), 20, 2);
    AddWord(words, QStringLiteral("went"), 3, 1);
    TMVLongintList join;
    // Entry 2, went, is joined under entry 0, go, so JoinedCount(0) is 1 afterwards.
    join.Add(0);
    join.Add(2);
    EXPECT_TRUE(words.JoinARange(join, false, true));
    doc->StatsList().AddStats(TextStats(QStringLiteral("/corpus/a.txt"), 18, 3));
    doc->StatsList().AddStats(TextStats(QStringLiteral("/corpus/b.txt"), 12, 2));
    doc->StatsList().Overall_stats = TextStats(QString(), 30, 3);
    words.ComputeFrequencyOrder();
    doc->WordlistSettings.running_words = 30;
    doc->WordlistSettings.types_count = 3;
    doc->WordlistSettings.entry_count = 3;
    doc->WordlistSettings.max_frequency = 1000000;
    doc->WordlistSettings.min_frequency = 1;
    doc->WordlistSettings.min_word_length = 1;
    doc->WordlistSettings.max_word_length = 50;
    // Leaves exactly one note whatever the constructor put there, so the notes block has known
    // bytes.
    doc->MainNotes().clear();
    doc->MainNotes() << QStringLiteral("converted from an old word list");
    return doc;
}

class WordlistDocumentFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAllDefaults();
        // The header carries the signature of the word-list tool, and the reads name the same
        // tool, so it is chosen before anything is saved.
        SetCurrentTool(WordlistTool);
    }
    ScratchDir dir;
};

// Writes an entry as word=frequency/texts, for example cat=7/2. The strings keep list order, so
// comparing two results checks the order as well.
QStringList WordsOf(TMVWordList &words)
{
    QStringList out;
    for (int32_t i = 0; i < words.Count(); ++i)
        out << words.WordlistEntry(i)->data.w.ToWideString(1252) + QLatin1Char('=')
                   + QString::number(words.WordlistEntry(i)->data.f) + QLatin1Char('/')
                   + QString::number(words.WordlistEntry(i)->data.n_files);
    return out;
}

}  // namespace

TEST_F(WordlistDocumentFile, ConvertedWordListMatchesTheBytesWrittenOutByHand)
{
    auto doc = ConvertedDocument();
    // A value of its own, so that the stored form, -500, can be told from the one that must remain
    // in memory after the save.
    doc->KeywordsList().Settings.max_wanted = 500;
    const QString name = dir.file(QStringLiteral("old.lst"));
    ASSERT_TRUE(doc->SaveToFile(name, 0, 0));
    const QByteArray file = ScratchDir::read(name);

    // Header with the extra-stuff marker, then the extra-stuff block.
    const QByteArray kind(list_signature32[0]);
    TBytes header;
    header.i32(CurrentSignature[WordlistTool]).i32(57).i32(0).i32(0).u8(uint8_t(kind.size())).add(kind);
    header.zeros(39 - int(kind.size())).u8(9);
    EXPECT_EQ(file.left(HeaderBytes).toHex(' '), header.bytes.toHex(' '));
    TBytes extra;
    // The block opens with the holder version, 7. After 4 + 52 bytes comes one more integer, and
    // zeros fill the rest up to 484.
    extra.i32(7).zeros(52).i32(3).zeros(ExtraStuffBytes - 60);
    EXPECT_EQ(file.mid(HeaderBytes, ExtraStuffBytes).toHex(' '), extra.bytes.toHex(' '));

    // The settings: block size, two reserved zero bytes, running words,
    // types, entries, highest frequency, then four bytes.
    TBytes settings;
    settings.u16(1000).u8(0).u8(0).i32(30).i32(3).i32(3).i32(1000000).u8(0).u8(1).u8(1).u8(50);
    EXPECT_EQ(file.mid(SettingsAt, SettingsBytes).toHex(' '), settings.bytes.toHex(' '));

    // Moves past each block by that block's length, so a block of the wrong size also throws off
    // the checks of those behind it.
    qsizetype at = SettingsAt + SettingsBytes;
    // The number of notes is stored negated, -1 for a single note, and the text follows.
    const QByteArray notes = TBytes().i32(-1).str(QStringLiteral("converted from an old word list")).bytes;
    EXPECT_EQ(file.mid(at, notes.size()), notes);
    at += notes.size();
    EXPECT_EQ(file.mid(at, TextSettingsBytes), doc->TextSettings.ToBytes());
    EXPECT_EQ(Int32At(file, at + 4), 1033) << "the language at offset 4 of the text settings";
    EXPECT_EQ(uint8_t(file[at + 2]), 1) << "saved flag";
    at += TextSettingsBytes;

    // The same writer makes both sides, so this proves the place and the length of the block. The
    // literal checks after it are what pin down its first bytes.
    const QByteArray words = Block([&](QIODevice &d) { return doc->Words().SaveToStream(d); });
    EXPECT_EQ(file.mid(at, words.size()), words);
    EXPECT_EQ(uint8_t(file[at]), 0) << "sort kind of level 0";
    EXPECT_EQ(Int32At(file, at + 1), 3) << "entries";
    at += words.size();
    const QByteArray stats = Block([&](QIODevice &d) { return doc->StatsList().SaveToStream(d); });
    EXPECT_EQ(file.mid(at, stats.size()), stats);
    at += stats.size();
    const QByteArray keywords = Block([&](QIODevice &d) { return doc->KeywordsList().SaveToStream(d); });
    EXPECT_EQ(file.mid(at, keywords.size()), keywords);
    at += keywords.size();

    // Near the end of the data mid returns fewer bytes instead of failing, so the size is asserted
    // before fixed offsets are read.
    const QByteArray kwSettings = file.mid(at, KeyWordSettingsBytes);
    ASSERT_EQ(kwSettings.size(), KeyWordSettingsBytes);
    EXPECT_EQ(Int32At(kwSettings, 1048), -500) << "max_wanted in its stored form";
    EXPECT_EQ(uint8_t(kwSettings[2]), 1);
    EXPECT_EQ(doc->KeywordsList().Settings.max_wanted, 500) << "the list keeps its own value";
    at += KeyWordSettingsBytes;
    // Without a length mid takes the whole rest of the file, so nothing may follow the colours.
    EXPECT_EQ(file.mid(at), doc->Colours.ToBytes());
    EXPECT_EQ(file.size() - at, ColoursBytes);
}

TEST_F(WordlistDocumentFile, LoadGivesTheSameDocumentAndASecondSaveTheSameBytes)
{
    auto doc = ConvertedDocument();
    const QString name = dir.file(QStringLiteral("old.lst"));
    ASSERT_TRUE(doc->SaveToFile(name, 0, 0));
    const QByteArray first = ScratchDir::read(name);

    auto back = NewDocument(0);
    // Raised by hand, so that the check after the load shows that reading itself takes the flag
    // down.
    Global_Busy_Dont_Show_Data = true;
    ASSERT_TRUE(back->ReadWholeFromFile(name, WordlistTool));
    EXPECT_FALSE(Global_Busy_Dont_Show_Data);
    EXPECT_EQ(WordsOf(back->Words()), WordsOf(doc->Words()));
    EXPECT_EQ(back->Words().JoinedCount(0), 1);
    EXPECT_EQ(back->Words().FrequencyNums(), doc->Words().FrequencyNums());
    ASSERT_EQ(back->StatsList().Count(), 2);
    EXPECT_EQ(back->StatsList().GetTextFilename(0), QStringLiteral("/corpus/a.txt"));
    EXPECT_EQ(back->StatsList().StatsEntry(1)->BaseData().tokens_used, 12);
    EXPECT_EQ(back->StatsList().StatsEntry(1)->BaseData().sentences_mean, 4.5f);
    EXPECT_EQ(back->StatsList().Overall_stats.tokens_used, 30);
    EXPECT_EQ(back->MainNotes(), doc->MainNotes());
    EXPECT_EQ(back->WordlistSettings.ToBytes(), doc->WordlistSettings.ToBytes());
    EXPECT_EQ(back->TextSettings.lang_details.LCID, doc->TextSettings.lang_details.LCID);
    // A document just loaded equals its file, so none of its lists may count as modified although
    // reading has filled them.
    EXPECT_TRUE(back->GetModifiedLists().none());
    EXPECT_FALSE(back->Words().Modified());
    EXPECT_FALSE(back->StatsList().Modified());

    const QString again = dir.file(QStringLiteral("again.lst"));
    ASSERT_TRUE(back->SaveToFile(again, 0, 0));
    const QByteArray second = ScratchDir::read(again);
    EXPECT_EQ(second.size(), first.size());
    // Stops at the first position that differs; for equal files that is their full size. A failure
    // then names the spot instead of printing two whole files.
    qsizetype differs = 0;
    while (differs < std::min(first.size(), second.size()) && first[differs] == second[differs])
        ++differs;
    EXPECT_EQ(differs, first.size()) << "the first byte that differs " << first.mid(differs-16, 32).toHex(' ').constData() << " | " << second.mid(differs-16,32).toHex(' ').constData();
}

TEST_F(WordlistDocumentFile, NewDocumentSavedAtOnceLoadsEmpty)
{
    auto doc = NewDocument(0);
    const QString name = dir.file(QStringLiteral("new.lst"));
    ASSERT_TRUE(doc->SaveToFile(name, 0, 0));
    const QByteArray file = ScratchDir::read(name);
    // Settings bytes 2 and 3 are the reserved ones. They are 0 in a document that was not read
    // from a file.
    EXPECT_EQ(uint8_t(file[SettingsAt + 2]), 0);
    EXPECT_EQ(uint8_t(file[SettingsAt + 3]), 0);
    EXPECT_TRUE(file.endsWith(doc->Colours.ToBytes()));

    auto back = NewDocument(0);
    ASSERT_TRUE(back->ReadWholeFromFile(name, WordlistTool));
    EXPECT_EQ(back->Words().Count(), 0);
    EXPECT_EQ(back->StatsList().Count(), 0);
    EXPECT_EQ(back->KeywordsList().Count(), 0);
    EXPECT_TRUE(back->GetModifiedLists().none());
}

TEST_F(WordlistDocumentFile, ReservedSettingsBytesReadAreWrittenBack)
{
    auto doc = ConvertedDocument();
    const QString name = dir.file(QStringLiteral("r.lst"));
    ASSERT_TRUE(doc->SaveToFile(name, 0, 0));
    QByteArray file = ScratchDir::read(name);
    // Two different values other than 0, so that clearing, swapping or repeating a byte would be
    // noticed.
    file[SettingsAt + 2] = char(0x5A);
    file[SettingsAt + 3] = char(0xA5);
    auto back = NewDocument(0);
    ASSERT_TRUE(back->ReadWholeFromFile(dir.write(QStringLiteral("r2.lst"), file), WordlistTool));
    const QString again = dir.file(QStringLiteral("r3.lst"));
    ASSERT_TRUE(back->SaveToFile(again, 0, 0));
    EXPECT_EQ(ScratchDir::read(again).mid(SettingsAt + 2, 2), QByteArray("\x5A\xA5", 2));
}

TEST_F(WordlistDocumentFile, ConsistencyKindHoldsTheConsistencyAndStatisticsListsOnly)
{
    auto doc = NewDocument(4);
    doc->StatsList().AddStats(TextStats(QStringLiteral("/c/x.txt"), 5, 5));
    const QString name = dir.file(QStringLiteral("dc.dcl"));
    ASSERT_TRUE(doc->SaveToFile(name, 0, 0));
    const QByteArray file = ScratchDir::read(name);
    // Without notes their block is the 4-byte count alone, so the lists begin at 541 + 24 + 4 +
    // 3028 = 3597.
    const qsizetype lists = SettingsAt + SettingsBytes + 4 + TextSettingsBytes;
    const QByteArray dc = Block([&](QIODevice &d) { return doc->DetailedConsistencyList().SaveToStream(d); });
    const QByteArray stats = Block([&](QIODevice &d) { return doc->StatsList().SaveToStream(d); });
    // The comparison runs to the end of the file, so this kind may have no colours behind its
    // lists either.
    EXPECT_EQ(file.mid(lists), dc + stats) << "no key-word part";

    auto back = NewDocument(0);
    ASSERT_TRUE(back->ReadWholeFromFile(name, WordlistTool));
    EXPECT_EQ(back->ThisList, 4);
    EXPECT_EQ(back->StatsList().Count(), 1);
    EXPECT_EQ(back->Words().GetVersionNumber(), 0) << "no word list was read";
}

TEST_F(WordlistDocumentFile, MutualInformationKindLoadsOnlyWithAnIndexHandler)
{
    auto doc = NewDocument(28);
    // The mutual-information list is reached through the index handler, so the document needs one
    // before it can deal with this kind.
    ASSERT_TRUE(doc->StartAnIndexHandler(dir.file(QStringLiteral("idx")), imReadOnly));
    doc->IndexHandler()->MutualInfoList();
    const QString name = dir.file(QStringLiteral("mi.mi"));
    ASSERT_TRUE(doc->SaveToFile(name, 0, 0));

    // This reader has no handler and therefore no place for the list, so the read has to answer
    // false. The next one has a handler, on another index name than the writer's, and succeeds.
    auto without = NewDocument(0);
    EXPECT_FALSE(without->ReadWholeFromFile(name, WordlistTool));
    auto with = NewDocument(0);
    ASSERT_TRUE(with->StartAnIndexHandler(dir.file(QStringLiteral("idx2")), imReadOnly));
    EXPECT_TRUE(with->ReadWholeFromFile(name, WordlistTool));
    EXPECT_EQ(with->ThisList, 28);
}

TEST_F(WordlistDocumentFile, OtherKindsCutSettingsAndBrokenFilesFailCleanly)
{
    auto doc = ConvertedDocument();
    const QString name = dir.file(QStringLiteral("w.lst"));
    ASSERT_TRUE(doc->SaveToFile(name, 0, 0));
    const QByteArray file = ScratchDir::read(name);

    // A document of another kind (statistics) writes its header blocks but
    // cannot be read as a word-list document.
    auto other = NewDocument(ListTypeOf(TListKind::Statistics));
    const QString otherName = dir.file(QStringLiteral("o.stats"));
    ASSERT_TRUE(other->SaveToFile(otherName, 0, 0));
    auto back = NewDocument(0);
    EXPECT_FALSE(back->ReadWholeFromFile(otherName, WordlistTool));
    // The file itself is intact; the refusal must come from the tool passed in, which does not
    // match the header.
    EXPECT_FALSE(back->ReadWholeFromFile(name, 3)) << "another tool's header";

    struct Case {
        const char *what;
        QByteArray bytes;
    };
    QByteArray negativeNotes = file;
    // As the count is stored negated, this stands for 2147483632 notes, far more than the file can
    // hold.
    const int32_t huge = -0x7FFFFFF0;
    std::memcpy(negativeNotes.data() + SettingsAt + SettingsBytes, &huge, 4);
    QByteArray negativeVersion = file;
    // The version is stored low byte first in bytes 57 to 60. Setting the high bit of the last one
    // turns the 7 negative.
    negativeVersion[HeaderBytes + 3] = char(0x80);
    const Case cases[] = {
        {"a negative holder version", negativeVersion},
        {"settings cut to 23 bytes", file.left(SettingsAt + 23)},
        {"no settings", file.left(SettingsAt)},
        {"notes count beyond the file", negativeNotes},
        {"cut in the text settings", file.left(SettingsAt + SettingsBytes + 100)},
        {"cut before the colours", file.left(file.size() - 1)},
    };
    for (const Case &c : cases) {
        auto cut = NewDocument(0);
        // Raised before each read, because the flag has to come down on a failed read too,
        // wherever in the file it stops.
        Global_Busy_Dont_Show_Data = true;
        EXPECT_FALSE(cut->ReadWholeFromFile(dir.write(QStringLiteral("cut.lst"), c.bytes), WordlistTool)) << c.what;
        EXPECT_FALSE(Global_Busy_Dont_Show_Data) << c.what;
        EXPECT_TRUE(cut->GetModifiedLists().none()) << c.what;
    }
}

// A saved list of many entries, as a word-list run leaves one.
std::unique_ptr<T_WholeWordlistHolder> LongDocument(int32_t entries)
{
    // Frequencies run from 2 to 98 and numbers of texts are 1 or 2. This keeps to what a read
    // checks: no entry in more texts than the two statistics rows, and none with a frequency below
    // its number of texts.
    auto doc = NewDocument(0);
    TMVWordList &words = doc->Words();
    words.SetUnicode(true);
    for (int32_t i = 0; i < entries; ++i)
        AddWord(words, QStringLiteral("w%1").arg(i, 5, 10, QLatin1Char('0')), 2 + i % 97, 1 + i % 2);
    doc->StatsList().AddStats(TextStats(QStringLiteral("/corpus/a.txt"), 9000, entries));
    doc->StatsList().AddStats(TextStats(QStringLiteral("/corpus/b.txt"), 9000, entries));
    words.ComputeFrequencyOrder();
    return doc;
}

TEST_F(WordlistDocumentFile, AReadThatDoesNotEndWithTheFileFails)
{
    auto doc = LongDocument(2000);
    const QString name = dir.file(QStringLiteral("long.lst"));
    ASSERT_TRUE(doc->SaveToFile(name, 0, 0));
    const QByteArray file = ScratchDir::read(name);
    // Makes sure that the byte changed below really is the marker; if the layout had moved, the
    // damaged files would prove nothing.
    ASSERT_EQ(uint8_t(file[HeaderBytes - 1]), 9) << "the marker of the extra-stuff block";
    {
        // The untouched file has to read, so that the refusals below can be put down to the
        // damage.
        auto whole = NewDocument(0);
        ASSERT_TRUE(whole->ReadWholeFromFile(name, WordlistTool));
        EXPECT_EQ(whole->Words().Count(), 2000);
    }

    struct Case {
        const char *what;
        QByteArray bytes;
    };
    std::vector<Case> cases;
    // Without the marker the blocks are read in the old layout, at offsets
    // they do not lie at.
    for (const uint8_t marker : {0x08, 0x19, 0x00}) {
        QByteArray damaged = file;
        damaged[HeaderBytes - 1] = char(marker);
        cases.push_back({"a damaged marker byte", damaged});
    }
    // The blocks are intact here, and the read fails because it stops before the end of the file.
    // In a file of a later version such a surplus is accepted.
    cases.push_back({"bytes after the colours", file + QByteArray(16, '\0')});
    for (const Case &c : cases) {
        auto back = NewDocument(0);
        EXPECT_FALSE(back->ReadWholeFromFile(dir.write(QStringLiteral("d.lst"), c.bytes), WordlistTool))
            << c.what << " " << int(uint8_t(c.bytes[HeaderBytes - 1]));
    }
}

TEST_F(WordlistDocumentFile, CountsThatCannotBeFailTheRead)
{
    // A read accepts an entry whose number of texts lies between 0 and the number of statistics
    // rows, and whose frequency lies between that number and the running words. Here this means up
    // to 2 texts and up to 30 occurrences, so 30 passes and 31 fails.
    struct Case {
        const char *what;
        int32_t f;
        int32_t n_files;
        bool reads;
    };
    // The list has two texts.
    const Case cases[] = {
        {"a negative frequency", -16776401, 1, false},
        {"a frequency below the texts", 1, 2, false},
        {"more texts than the list has", 9, 3, false},
        {"a negative number of texts", 4, -1, false},
        {"in both texts", 2, 2, true},
        {"in no text (an imported list)", 0, 0, true},
        // The list ran 30 words.
        {"more often than the words the list ran", 31, 2, false},
        {"far more often than the words the list ran", 16778031, 2, false},
        {"as often as the words the list ran", 30, 2, true},
    };
    for (const Case &c : cases) {
        auto doc = ConvertedDocument();
        // Entry 1 has no part in the join, so changing it leaves go and went alone. Saving writes
        // the changed numbers as they are; the check is made on reading.
        TWordlistEntry *the = doc->Words().WordlistEntry(1);
        ASSERT_EQ(the->data.w.WideText(), QStringLiteral("the"));
        the->data.f = c.f;
        the->data.n_files = c.n_files;
        const QString name = dir.file(QStringLiteral("counts.lst"));
        ASSERT_TRUE(doc->SaveToFile(name, 0, 0)) << c.what;
        auto back = NewDocument(0);
        EXPECT_EQ(back->ReadWholeFromFile(name, WordlistTool), c.reads) << c.what;
    }
}

TEST_F(WordlistDocumentFile, ALaterHolderVersionIsReadByTheBlocksOfThisOne)
{
    auto doc = ConvertedDocument();
    const QString name = dir.file(QStringLiteral("w.lst"));
    ASSERT_TRUE(doc->SaveToFile(name, 0, 0));
    QByteArray later = ScratchDir::read(name);
    ASSERT_EQ(Int32At(later, HeaderBytes), 7);
    // Changes the low byte of the version from 7 to 8 and leaves the blocks as version 7 wrote
    // them.
    later[HeaderBytes] = char(8);
    struct Case {
        const char *what;
        QByteArray bytes;
    };
    // What a later program adds after the blocks this one knows is left.
    const Case cases[] = {{"version 8", later}, {"version 8 with a further block", later + QByteArray(40, 'x')}};
    for (const Case &c : cases) {
        auto back = NewDocument(0);
        ASSERT_TRUE(back->ReadWholeFromFile(dir.write(QStringLiteral("later.lst"), c.bytes), WordlistTool))
            << c.what;
        // The version from the file is kept and not lowered to the 7 that this program writes.
        EXPECT_EQ(back->MorvelinHolderVersionNumber(), 8) << c.what;
        EXPECT_EQ(WordsOf(back->Words()), WordsOf(doc->Words())) << c.what;
        EXPECT_EQ(back->StatsList().Count(), 2) << c.what;
        EXPECT_EQ(back->MainNotes(), doc->MainNotes()) << c.what;
    }
}

TEST_F(WordlistDocumentFile, EveryTruncationFailsWithoutACrash)
{
    auto doc = ConvertedDocument();
    const QString name = dir.file(QStringLiteral("w.lst"));
    ASSERT_TRUE(doc->SaveToFile(name, 0, 0));
    const QByteArray file = ScratchDir::read(name);
    int tried = 0;
    // Steps of 29 bytes go through the header, the extra-stuff block and the settings; from offset
    // 741 on, steps of 577 cover the long lists. The cut stays below the file size, so the whole
    // file is not among the tries.
    for (qsizetype cut = 0; cut < file.size(); cut += (cut < SettingsAt + 200 ? 29 : 577)) {
        auto back = NewDocument(0);
        EXPECT_FALSE(back->ReadWholeFromFile(dir.write(QStringLiteral("t.lst"), file.left(cut)), WordlistTool))
            << cut;
        ++tried;
    }
    // Makes sure the loop went well into the lists: 26 tries lie below offset 741, so at least 35
    // must lie beyond it.
    EXPECT_GT(tried, 60);
    // Bytes overwritten with 0xFF (counts gone negative or huge) past the
    // settings never crash; whatever they give is a clean answer.
    for (qsizetype at = SettingsAt; at < file.size(); at += 1009) {
        QByteArray broken = file;
        for (qsizetype k = at; k < std::min(file.size(), at + 4); ++k)
            broken[k] = char(0xFF);
        // The answer of this read is not checked, since the overwritten bytes may lie where other
        // values are acceptable too. Either way the busy flag must be down afterwards.
        auto back = NewDocument(0);
        back->ReadWholeFromFile(dir.write(QStringLiteral("b.lst"), broken), WordlistTool);
        EXPECT_FALSE(Global_Busy_Dont_Show_Data);
    }
}

TEST_F(WordlistDocumentFile, FailedMutualInformationSaveLeavesTheOldFile)
{
    const QByteArray old("an older file that must survive");
    const QString name = dir.write(QStringLiteral("keep.mi"), old);
    auto doc = NewDocument(28);
    ASSERT_TRUE(doc->StartAnIndexHandler(dir.file(QStringLiteral("idx")), imReadOnly));
    // The folder does not exist, and SaveToFile reports that by its return value.
    EXPECT_FALSE(doc->SaveToFile(dir.file(QStringLiteral("no/such/folder/x.mi")), 0, 0));
    EXPECT_EQ(ScratchDir::read(name), old);
}

TEST(WordlistDocumentServices, RankOrdersInvertTheFrequencyOrder)
{
    SetCurrentTool(WordlistTool);
    auto doc = NewDocument(0);
    for (const char *w : {"a", "b", "c"})
        AddWord(doc->Words(), QString::fromLatin1(w), 1, 1);
    // The frequency order names the entry at each place: entry 2 first, then 0, then 1. The rank
    // order turns this round and gives the place of each entry, counted from 0: entry 0 at 1,
    // entry 1 at 2 and entry 2 at 0.
    doc->Words().SetFrequencyNums({2, 0, 1});
    ASSERT_TRUE(doc->ComputedRankOrdersOfWords());
    EXPECT_EQ(doc->Words().RankOrders(), (std::vector<int32_t>{1, 2, 0}));
}

TEST(WordlistDocumentServices, StatsFilenamesRunTogether)
{
    SetCurrentTool(WordlistTool);
    auto doc = NewDocument(0);
    doc->StatsList().AddStats(TextStats(QStringLiteral("/t/a.txt"), 1, 1));
    doc->StatsList().AddStats(TextStats(QStringLiteral("/t/b.txt"), 1, 1));
    EXPECT_EQ(doc->StatsFilenames(), QStringLiteral("/t/a.txt/t/b.txt"));
}

TEST(WordlistDocumentServices, MergeAddsCountsAndTotals)
{
    SetCurrentTool(WordlistTool);
    auto a = NewDocument(0);
    a->Words().SetUnicode(true);
    AddWord(a->Words(), QStringLiteral("cat"), 2, 1);
    AddWord(a->Words(), QStringLiteral("dog"), 1, 1);
    a->WordlistSettings.running_words = 3;
    a->WordlistSettings.types_count = 2;
    a->StatsList().AddStats(TextStats(QStringLiteral("/t/a.txt"), 3, 2));
    auto b = NewDocument(0);
    b->Words().SetUnicode(true);
    AddWord(b->Words(), QStringLiteral("cat"), 5, 1);
    AddWord(b->Words(), QStringLiteral("eel"), 4, 1);
    b->WordlistSettings.running_words = 9;
    b->WordlistSettings.types_count = 2;
    b->StatsList().AddStats(TextStats(QStringLiteral("/t/b.txt"), 9, 2));

    // cat is in both lists, so its frequencies add up to 2 + 5 = 7 and its texts to 1 + 1 = 2, as
    // the lists come from different files. dog and eel are taken over unchanged, and the result is
    // in word order.
    ASSERT_TRUE(a->MergeWith(*b, QStringLiteral("b.lst")));
    EXPECT_EQ(WordsOf(a->Words()), (QStringList{"cat=7/2", "dog=1/1", "eel=4/1"}));
    EXPECT_EQ(a->WordlistSettings.running_words, 12);
    // A plain sum of 2 + 2, in which cat is contained twice; entry_count gives the 3 entries of
    // the merged list.
    EXPECT_EQ(a->WordlistSettings.types_count, 4);
    EXPECT_EQ(a->WordlistSettings.entry_count, 3);
    EXPECT_EQ(a->StatsList().Count(), 2);
}

TEST(WordlistDocumentServices, TwoListsOfOneTextMergeIntoAListThatReadsBack)
{
    SetCurrentTool(WordlistTool);
    ScratchDir dir;
    auto a = NewDocument(0);
    a->Words().SetUnicode(true);
    AddWord(a->Words(), QStringLiteral("cat"), 2, 1);
    // Both lists name the same file. cat adds up to 5 occurrences but must stay in 1 text, because
    // a read refuses an entry with more texts than there are statistics rows.
    a->StatsList().AddStats(TextStats(QStringLiteral("/t/a.txt"), 2, 1));
    auto b = NewDocument(0);
    b->Words().SetUnicode(true);
    AddWord(b->Words(), QStringLiteral("cat"), 3, 1);
    b->StatsList().AddStats(TextStats(QStringLiteral("/t/a.txt"), 3, 1));

    ASSERT_TRUE(a->MergeWith(*b, QStringLiteral("b.lst")));
    ASSERT_EQ(a->StatsList().Count(), 1) << "one text, one row";
    EXPECT_EQ(WordsOf(a->Words()), QStringList{"cat=5/1"});
    const QString name = dir.file(QStringLiteral("merged.lst"));
    ASSERT_TRUE(a->SaveToFile(name, 0, 0));
    auto back = NewDocument(0);
    // Reads from the path the document noted when it was saved, so that SavedFilename is tested
    // along with the contents.
    ASSERT_TRUE(back->ReadWholeFromFile(a->SavedFilename, WordlistTool));
    EXPECT_EQ(WordsOf(back->Words()), QStringList{"cat=5/1"});
}

TEST(WordlistDocumentServices, TextExportIsUtf16WithOneLinePerEntry)
{
    SetCurrentTool(WordlistTool);
    // A default-constructed QLocale copies the present default, which is put back at the end. The
    // default holds for the whole process, and the separator in 12,345 depends on it.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ScratchDir dir;
    auto doc = NewDocument(0);
    doc->Words().SetUnicode(true);
    AddWord(doc->Words(), QStringLiteral("z\u00E9ro"), 12345, 1);
    AddWord(doc->Words(), QStringLiteral("a"), 7, 1);
    const QString name = dir.file(QStringLiteral("w.txt"));
    ASSERT_TRUE(doc->SaveWholeListAsText(name));
    // The file starts with the byte order mark FF FE, and each code unit follows low byte first,
    // so é, U+00E9, is written as E9 00. The lines keep the order of the list, with zéro before a.
    QByteArray expected("\xFF\xFE", 2);
    for (const QString &line : {QStringLiteral("z\u00E9ro\t12,345\r\n"), QStringLiteral("a\t7\r\n")})
        for (QChar c : line)
            expected.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    EXPECT_EQ(ScratchDir::read(name).toHex(' '), expected.toHex(' '));
    // Here a path that cannot be opened raises an exception, unlike SaveToFile, which answers
    // false.
    EXPECT_THROW(doc->SaveWholeListAsText(dir.file(QStringLiteral("no/such/w.txt"))), EWordlistDocumentError);
    QLocale::setDefault(saved);
}

TEST(WordlistDocumentServices, SettingsComeFromTheStore)
{
    SetAllDefaults();
    SetCurrentTool(WordlistTool);
    // The values go into the store before the document is made, since its constructor reads them.
    SetTokvaultValue(-1, QStringLiteral("TokenLimit"), 0);
    SetTokvaultValue(-1, QStringLiteral("MinimumWordLength"), 2);
    SetTokvaultValue(-1, QStringLiteral("MaximumWordLength"), 30);
    SetTokvaultValue(-1, QStringLiteral("WordlistCaseSensitive"), true);
    auto doc = NewDocument(0);
    EXPECT_EQ(doc->WordlistSettings.sttr_block_size, 1000) << "0 in the store means 1000";
    EXPECT_EQ(doc->WordlistSettings.min_word_length, 2);
    EXPECT_EQ(doc->WordlistSettings.max_word_length, 30);
    EXPECT_EQ(doc->WordlistSettings.case_sensitive, 1);
    // Not set above, so this shows the default of the store.
    EXPECT_EQ(doc->WordlistSettings.min_frequency, 1);
    // No fixture tidies up after this test, so the store is reset by hand.
    SetAllDefaults();
}
