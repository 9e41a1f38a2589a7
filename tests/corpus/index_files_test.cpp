// The index file streams on their own: the header and count, token records
// against hand-written bytes, the limits of the record operations, the
// feature bits and the mark-up section starts stream.
#include "corpus/index_files.h"

#include "outside/mdef_section_starts.h"
#include "outside/my_types.h"
#include "outside/my_types_mini.h"
#include "index_fixture.h"
#include "testsupport.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using testsupport::hexBytes;
using indexfixture::IndexHeader;
using indexfixture::Int32Bytes;
using testsupport::ScratchDir;

TEST(IndexFiles, FeatureBitsAndTypeNumbers)
{
    // The low 28 bits hold the type number and the top four are flags: 0x1 punctuation end, 0x2
    // sentence end, 0x4 paragraph or heading end, 0x8 text end. Here the 2 marks a sentence end
    // and the rest is type 5.
    const uint32_t n = 0x20000005;  // sentence end on type 5
    EXPECT_EQ(TypeRecWithoutTextMarker(n), 5u);
    EXPECT_TRUE(TypeRecIsSentEnd(n));
    EXPECT_FALSE(TypeRecIsPunctEnd(n));
    EXPECT_FALSE(TypeRecIsTextEnd(n));
    EXPECT_FALSE(TypeRecIsUnmarked(n));
    EXPECT_TRUE(TypeRecIsUnmarked(5));
    EXPECT_TRUE(TypeRecIsTextEnd(0x80000000u | 7));
    EXPECT_TRUE(TypeRecIsParaHeadEnd(0x40000000u));
    EXPECT_TRUE(TypeRecIsPunctEnd(0x10000000u));
    // All 28 number bits set stands for any word, so the highest number a real type can have is
    // one less.
    EXPECT_EQ(AnyWordTypeNumber, 0x0FFFFFFFu);
    EXPECT_EQ(LastTypeNumber, 0x0FFFFFFEu);
}

TEST(IndexFiles, FileNamesShareTheBaseName)
{
    const TIndexFilenames names = IndexFilenamesFor(QStringLiteral("/data/my.corpus.types"));
    // Only the final ".types" is taken off; the dot inside "my.corpus" belongs to the name and
    // stays.
    EXPECT_EQ(names.base, QStringLiteral("/data/my.corpus"));
    EXPECT_EQ(names.tokens, QStringLiteral("/data/my.corpus.tokens"));
    EXPECT_EQ(names.types, QStringLiteral("/data/my.corpus.types"));
    EXPECT_EQ(names.stats, QStringLiteral("/data/my.corpus.stats"));
    EXPECT_EQ(names.markup, QStringLiteral("/data/my.corpus.markup"));
    // A dot in a folder name is not an extension, so the base is left whole.
    EXPECT_EQ(IndexFilenamesFor(QStringLiteral("/data.d/corpus")).base, QStringLiteral("/data.d/corpus"));
}

TEST(IndexFiles, ModesMapToFileModes)
{
    EXPECT_EQ(FileModeForIndexMode(imMakeNew), fmCreate);
    EXPECT_EQ(FileModeForIndexMode(imAddTexts), fmOpenReadWrite);
    EXPECT_EQ(FileModeForIndexMode(imReadOnly), fmOpenRead);
    // A mode outside the known ones falls back to reading only, so it can neither change nor empty
    // an index.
    EXPECT_EQ(FileModeForIndexMode(7), fmOpenRead);
    EXPECT_EQ(OpenModeFor(fmOpenRead), QIODevice::ReadOnly);
    EXPECT_EQ(OpenModeFor(fmOpenReadWrite), QIODevice::ReadWrite);
    // Creating empties the file but also allows reading, which the token stream needs to read back
    // records it has just written.
    EXPECT_EQ(OpenModeFor(fmCreate), QIODevice::ReadWrite | QIODevice::Truncate);
}

TEST(IndexFiles, TokenRecordsAgainstHandWrittenBytes)
{
    ScratchDir dir;
    TTokenFileStream tokens(nullptr, dir.file("a.tokens"));
    ASSERT_TRUE(tokens.OpenWith(fmCreate));
    // Puts the header and a count of 0 in place; records follow straight after, so this has to
    // come before the first WriteAtEnd.
    ASSERT_TRUE(tokens.WriteNEntries(0));
    EXPECT_TRUE(tokens.WriteAtEnd(TTokensFileRec{0x20000001u, -1, 1, 4}));
    EXPECT_TRUE(tokens.WriteAtEnd(TTokensFileRec{0x00000002u, -1, 1, 9}));
    // Changes only the second field of record 0, from -1 to 1, which is why the bytes below show
    // 01000000 there and ffffffff in the record after it.
    EXPECT_TRUE(tokens.UpdateNextKnownToken(0, 1));
    EXPECT_TRUE(tokens.MakeLastEntryEOT());
    // Appending does not bring the count in the file up to date by itself here: the number is set
    // by hand, and Saved() then writes it over the 0 from the start.
    tokens.fTokenEntries = 2;
    ASSERT_TRUE(tokens.Saved());
    ASSERT_TRUE(tokens.FlushAll());
    tokens.close();
    // Numbers are little-endian, so 0x20000001 reads 01000020. Each record has 16 bytes: type with
    // flags, next token, file number and byte position. The second type field has gained the text
    // end bit, 0x80000002.
    EXPECT_EQ(ScratchDir::read(dir.file("a.tokens")),
              IndexHeader() + hexBytes("02000000"
                                       "01000020 01000000 01000000 04000000"
                                       "02000080 ffffffff 01000000 09000000"));
}

TEST(IndexFiles, RecordOperationsTakeOnlyRecordsThatExist)
{
    ScratchDir dir;
    TTokenFileStream tokens(nullptr, dir.file("b.tokens"));
    ASSERT_TRUE(tokens.OpenWith(fmCreate));
    ASSERT_TRUE(tokens.WriteNEntries(0));
    // No record: marking the text end leaves the header alone.
    EXPECT_TRUE(tokens.MakeLastEntryEOT());
    // There is no record 0 yet, so the update is refused and the file must still be just the
    // header and a zero count.
    EXPECT_FALSE(tokens.UpdateNextKnownToken(0, 5));
    ASSERT_TRUE(tokens.FlushAll());
    EXPECT_EQ(ScratchDir::read(dir.file("b.tokens")), IndexHeader() + Int32Bytes(0));

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(tokens.WriteAtEnd(TTokensFileRec{uint32_t(i), -1, 1, i * 10}));
    TTokensFileRec rec;
    // Three records exist, numbered 0 to 2, so 3 is the first number past the end. Bad numbers
    // throw here, while the run reader and the update below return false.
    EXPECT_THROW(tokens.ReadTokenRecAt(3, rec), EIndexSeekError);
    EXPECT_THROW(tokens.ReadTokenRecAt(-1, rec), EIndexSeekError);
    tokens.ReadTokenRecAt(2, rec);
    EXPECT_EQ(rec.file_byte_position, 20);
    // Caught by hand because EXPECT_THROW checks only the type, and the text of the message
    // matters here too.
    try {
        tokens.ReadTokenRecAt(9, rec);
        FAIL();
    } catch (const EIndexSeekError &e) {
        EXPECT_STREQ(e.what(), "Index Seek problem");
    }

    // The array has a fixed size of MaxPhraseWords, so a longer run has to be refused instead of
    // written past its end.
    std::array<TTokensFileRec, MaxPhraseWords> run;
    // Starts at record 1 and takes two, which land at the front of the array. Starting at 2 would
    // need record 3, which does not exist, so that whole run is refused.
    EXPECT_TRUE(tokens.ReadSeveralTextOrderRecs(1, 2, run));
    EXPECT_EQ(run[0].word_type_number, 1u);
    EXPECT_EQ(run[1].word_type_number, 2u);
    EXPECT_EQ(run[2], TTokensFileRec{});  // the rest stays $FF
    EXPECT_FALSE(tokens.ReadSeveralTextOrderRecs(2, 2, run));  // past the last record
    EXPECT_FALSE(tokens.ReadSeveralTextOrderRecs(0, 0, run));
    EXPECT_FALSE(tokens.ReadSeveralTextOrderRecs(0, MaxPhraseWords + 1, run));
    EXPECT_FALSE(tokens.UpdateNextKnownToken(3, 1));
}

// Appended records gather in memory before they reach the file: marks,
// reads, position and size must see them wherever they wait, across
// several gatherings, and a closed file holds them all.
TEST(IndexFiles, AppendedRecordsReachTheFileInOrder)
{
    ScratchDir dir;
    const QString name = dir.file("c.tokens");
    constexpr int Records = 10000;
    // Text ends at the places where a gathering could go wrong: the very first record, both sides
    // of 4096, the last before 8192, one in the middle of a stretch, and the last of all.
    const std::vector<int> textEnds = {0, 4095, 4096, 8191, 9000, Records - 1};
    {
        TTokenFileStream tokens(nullptr, name);
        ASSERT_TRUE(tokens.OpenWith(fmCreate));
        ASSERT_TRUE(tokens.WriteNEntries(0));
        for (int i = 0; i < Records; ++i) {
            // Each record starts out with the sentence end flag, so the expected bytes can show
            // that marking a text end replaces that flag and does not add to it.
            ASSERT_TRUE(tokens.WriteAtEnd(TTokensFileRec{uint32_t(i) | 0x20000000u, -1, 1 + i / 1000, i * 10}));
            if (std::find(textEnds.begin(), textEnds.end(), i) != textEnds.end())
                ASSERT_TRUE(tokens.MakeLastEntryEOT()) << i;
            // Marking goes back to a record already appended, so the position must return to the
            // end afterwards. After record 0 it is 16 bytes past the body start, whether or not
            // anything has been written out.
            ASSERT_EQ(tokens.pos(), IndexBodyStart + qint64(i + 1) * TTokensFileRec::Size) << i;
            ASSERT_EQ(tokens.size(), tokens.pos()) << i;
        }
        TTokensFileRec rec;
        // Reading moves away from the end; the append that follows must still land after the last
        // record, not after the one just read.
        tokens.ReadTokenRecAt(Records - 2, rec);
        EXPECT_EQ(rec.file_byte_position, (Records - 2) * 10);
        ASSERT_TRUE(tokens.WriteAtEnd(TTokensFileRec{7, -1, 99, 5}));
        ASSERT_TRUE(tokens.MakeLastEntryEOT());
    }
    // The stream went out of scope without FlushAll or close, so its destruction has to write what
    // was still waiting. Saved() was not called either, so the count in the file is still 0.
    QByteArray expected = IndexHeader() + Int32Bytes(0);
    // Lays out each number byte by byte, lowest first, independently of the stream and of the
    // machine: 7 | 0x80000000 becomes 07 00 00 80.
    const auto add = [&expected](uint32_t type, int32_t next, int32_t file, int32_t place) {
        for (uint32_t v : {type, uint32_t(next), uint32_t(file), uint32_t(place)})
            for (int b = 0; b < 4; ++b)
                expected.append(char((v >> (8 * b)) & 0xFF));
    };
    for (int i = 0; i < Records; ++i) {
        const bool end = std::find(textEnds.begin(), textEnds.end(), i) != textEnds.end();
        add(end ? (uint32_t(i) | 0x80000000u) : (uint32_t(i) | 0x20000000u), -1, 1 + i / 1000, i * 10);
    }
    add(7 | 0x80000000u, -1, 99, 5);
    // Compared as a plain truth value, so a failure does not print the 10001 x 16 = 160016 bytes
    // of records.
    EXPECT_TRUE(ScratchDir::read(name) == expected);

    TTokenFileStream readOnly(nullptr, name);
    ASSERT_TRUE(readOnly.OpenWith(fmOpenRead));
    // The append is refused at once, and the size check after closing shows that nothing was held
    // back and written later.
    EXPECT_FALSE(readOnly.WriteAtEnd(TTokensFileRec{1, -1, 1, 1}));
    readOnly.close();
    EXPECT_EQ(ScratchDir::read(name).size(), expected.size());
}

TEST(IndexFiles, CountsTheFileCannotHoldReadAsNone)
{
    ScratchDir dir;
    struct Case {
        const char *name;
        QByteArray bytes;
        int32_t expected;
    };
    // One record of 16 bytes. A count of 1 fits it, while a count of 2 would need 32 bytes and is
    // turned down.
    const QByteArray oneRecord = hexBytes("00000000 ffffffff 01000000 00000000");
    const Case cases[] = {
        {"one record", IndexHeader() + Int32Bytes(1) + oneRecord, 1},
        {"count beyond the records", IndexHeader() + Int32Bytes(2) + oneRecord, -1},
        {"negative count", IndexHeader() + Int32Bytes(-1) + oneRecord, -1},
        {"no count", IndexHeader(), -1},
        {"header cut short", IndexHeader().left(40), -1},
        {"another list kind", [] {
             QByteArray b = IndexHeader();
             // The list kind is a length byte followed by 40 characters from offset 16. Replacing
             // all 41 bytes and padding with zeros keeps the header's length, so only the kind
             // itself differs.
             const QByteArray other(list_signature32[19]);
             b.replace(16, 41, QByteArray(1, char(other.size())) + other + QByteArray(40 - other.size(), '\0'));
             return b + Int32Bytes(0);
         }(), -1},
        {"another tool", Int32Bytes(CurrentSignature[current_tool_var] + 1) + IndexHeader().mid(4) + Int32Bytes(0), -1},
    };
    for (const Case &c : cases) {
        const QString name = dir.write(QStringLiteral("c.tokens"), c.bytes);
        TTokenFileStream tokens(nullptr, name);
        // Opening succeeds even for the bad files. It is ReadNEntries that judges the header and
        // count, and -1 keeps "not usable" apart from an index with 0 entries.
        ASSERT_TRUE(tokens.OpenWith(fmOpenRead));
        EXPECT_EQ(tokens.ReadNEntries(), c.expected) << c.name;
    }
}

TEST(IndexFiles, TypeEntriesThroughTheirSlots)
{
    ScratchDir dir;
    // One entry of type 0 ("ab", 8-bit) and a slot for type 1 that points
    // into the slot table.
    QByteArray bytes = IndexHeader() + Int32Bytes(2) + Int32Bytes(69) + Int32Bytes(61)
                       + hexBytes("00000000 00000000 00000000 01000000 01000000 01000000 02000000 6162");
    // The slot table starts at byte 61 and its two 4-byte slots end at 69, where the only entry
    // begins. Slot 0 therefore says 69, and slot 1 says 61, which is the table itself.
    const QString name = dir.write(QStringLiteral("t.types"), bytes);
    TTypeFileStream types(nullptr, name);
    ASSERT_TRUE(types.OpenWith(fmOpenRead));
    ASSERT_EQ(types.ReadNEntries(), 2);
    const auto rec = types.ReadTypeEntry(0);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->w, QStringLiteral("ab"));
    EXPECT_EQ(rec->freq, 1);
    // Type 1 has a slot, but it leads back into the table; type 2 is past the count of 2 and has
    // no slot. Both give no entry.
    EXPECT_FALSE(types.ReadTypeEntry(1));
    EXPECT_FALSE(types.ReadTypeEntry(2));
    TIndexTypeRec into;
    // After a refused read the caller's record must hold zeros and no half-read values.
    EXPECT_FALSE(types.ReadTypeEntryInto(1, into));
    EXPECT_EQ(into.freq, 0);
    EXPECT_EQ(into.word_type_num, 0u);

    // A word longer than the file is refused.
    bytes[bytes.size() - 6] = char(0x7f);
    // The changed byte is the lowest of the word's length, just ahead of its two letters: the
    // entry now claims 127 characters with 2 bytes left in the file.
    const QString broken = dir.write(QStringLiteral("u.types"), bytes);
    TTypeFileStream types2(nullptr, broken);
    ASSERT_TRUE(types2.OpenWith(fmOpenRead));
    ASSERT_EQ(types2.ReadNEntries(), 2);
    EXPECT_FALSE(types2.ReadTypeEntry(0));
}

TEST(IndexFiles, SectionStartsStream)
{
    TSectionStartsList list;
    list.Add(QStringLiteral("<h>"), 12);
    // 0x100000000 does not fit in 32 bits, so it proves that positions are kept in 64, and the
    // empty tag proves that a start without one is stored as well.
    list.Add(QString(), 0x100000000LL);
    const std::vector<int32_t> texts = {1, 3};
    QByteArray bytes;
    {
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        ASSERT_TRUE(SaveSectionStartsToStream(out, list, texts));
    }
    // A count of starts, then for each an 8-byte position, the tag's length in characters and the
    // tag in UTF-16: "<h>" has length 3 but takes 6 bytes.
    const QByteArray starts = hexBytes("02000000"
                                       "0c00000000000000 03000000 3c0068003e00"
                                       "0000000001000000 00000000");
    // The text numbers come after all the starts, with a count of their own.
    EXPECT_EQ(bytes, starts + hexBytes("02000000 01000000 03000000"));
    TSectionStartsList read;
    // Begins with a value already in it to show that reading adds to the caller's numbers and does
    // not clear them.
    std::vector<int32_t> readTexts = {7};
    {
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        ASSERT_TRUE(ReadSectionStartsFromStream(in, read, &readTexts));
    }
    ASSERT_EQ(read.Count(), 2);
    EXPECT_EQ(read.Items(0).tag, QStringLiteral("<h>"));
    EXPECT_EQ(read.Items(0).byte_position, 12);
    EXPECT_EQ(read.Items(1).byte_position, 0x100000000LL);
    EXPECT_EQ(readTexts, (std::vector<int32_t>{7, 1, 3})) << "appended";

    // A file that ends after the starts holds no text numbers: each start
    // may be of any text.
    QByteArray older = starts;
    TSectionStartsList readOlder;
    std::vector<int32_t> olderTexts;
    {
        QBuffer in(&older);
        in.open(QIODevice::ReadOnly);
        ASSERT_TRUE(ReadSectionStartsFromStream(in, readOlder, &olderTexts));
    }
    EXPECT_EQ(readOlder.Count(), 2);
    // One marker is supplied for each start read, so the two lists stay the same length whichever
    // form the file has.
    EXPECT_EQ(olderTexts, (std::vector<int32_t>{SectionOfAnyText, SectionOfAnyText}));

    // The first three fail in the starts: a count of -1, five promised with one present, and a
    // position cut after 4 of its 8 bytes. In the other three the start is sound and the text
    // numbers fail: two for one start, one cut to 2 bytes, and -2.
    for (const char *hex : {"ffffffff", "05000000 0c00000000000000 00000000", "01000000 0c000000",
                            // text numbers of another count, cut short, below -1
                            "01000000 0c00000000000000 00000000 02000000 01000000 01000000",
                            "01000000 0c00000000000000 00000000 01000000 0100",
                            "01000000 0c00000000000000 00000000 01000000 feffffff"}) {
        QByteArray bad = hexBytes(hex);
        QBuffer in(&bad);
        in.open(QIODevice::ReadOnly);
        TSectionStartsList none;
        std::vector<int32_t> noTexts;
        EXPECT_FALSE(ReadSectionStartsFromStream(in, none, &noTexts)) << hex;
        // Holds even where the start itself was readable, so a failed read must hand over nothing
        // rather than the part that came before the fault.
        EXPECT_EQ(none.Count(), 0) << hex;
        EXPECT_TRUE(noTexts.empty()) << hex;
    }
}
