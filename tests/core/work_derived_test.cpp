// The tool document's file: the stored-file header, the extra-stuff block,
// the fixed blocks, saving in place of an old file and reading it back.
#include "core/work_derived.h"
#include "outside/my_types.h"
#include "outside/my_types_mini.h"
#include "outside/tokvault.h"
#include "raw_names.h"
#include "saved_list_stream_fixture.h"
#include "testsupport.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

#include <cstring>

using namespace savedlist;
using testsupport::ScratchDir;

namespace {

// Files are written under one tool and offered to the other, whose signature differs, to see them
// refused.
constexpr int WriterTool = 3;
constexpr int OtherTool = 5;

// Copies the four bytes instead of casting the pointer, because the offsets in a file need not be
// aligned for an int32_t.
int32_t Int32At(const QByteArray &bytes, int offset)
{
    int32_t v = 0;
    std::memcpy(&v, bytes.constData() + offset, 4);
    return v;
}

// A holder that writes its notes after the base blocks, and can be told to
// fail part of the way through.
class TNotesHolder : public TMorvelinholder {
public:
    // The notes follow directly after the base blocks without any marker of their own, so
    // ReadWholeFromStream has to read in the same order.
    bool SaveToStream(QIODevice &Stream) override
    {
        if (!TMorvelinholder::SaveToStream(Stream))
            return false;
        // By now the base blocks have been written, so this failure leaves a partly written output
        // behind for SaveToFile to deal with.
        if (failAfterBase)
            return false;
        return MainNotes().SaveToStream(Stream);
    }
    bool ReadWholeFromStream(QIODevice &Stream) override
    {
        return TMorvelinholder::ReadWholeFromStream(Stream) && MainNotes().ReadFromStream(Stream);
    }
    bool failAfterBase = false;
};

class DocumentFile : public ::testing::Test {
protected:
    void SetUp() override { SetCurrentTool(WriterTool); }
    ScratchDir dir;
};

// Returns exactly the bytes that one writer produces, so that sizes and offsets can be checked
// without a file around them.
QByteArray Block(const std::function<bool(QIODevice &)> &write)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(write(buffer));
    return bytes;
}

}  // namespace

TEST_F(DocumentFile, HeaderThenExtraStuffBlock)
{
    TNotesHolder holder;
    holder.ThisList = 1;
    holder.SetMorvelinHolderMainListCount(4321);
    const QString name = dir.file(QStringLiteral("keys.kws"));
    ASSERT_TRUE(holder.SaveToFile(name, 11, -22));
    const QByteArray file = ScratchDir::read(name);
    const QByteArray kind(list_signature32[1]);
    // The kind name has 39 bytes in the header after its length byte; a longer one would make the
    // padding below negative.
    ASSERT_LT(kind.size(), 40);

    TBytes header;
    // Four int32 values fill bytes 0 to 15, the length of the kind name is at 16, the name padded
    // with zeros runs from 17 to 55, and the closing byte 9 at 56 makes 57 bytes.
    header.i32(CurrentSignature[WriterTool]).i32(57).i32(11).i32(-22).u8(uint8_t(kind.size())).add(kind);
    header.zeros(39 - int(kind.size())).u8(9);
    EXPECT_EQ(file.left(57).toHex(' '), header.bytes.toHex(' '));
    // The extra-stuff block starts right after the header with its version, 7, and keeps the main
    // list count 56 bytes in.
    EXPECT_EQ(Int32At(file, 57), 7);
    EXPECT_EQ(Int32At(file, 57 + 56), 4321);
    EXPECT_EQ(file.mid(57 + 472, 12), QByteArray(12, '\0'));
    EXPECT_EQ(file.mid(57 + 4, 52), QByteArray(52, '\0'));
    // Header, extra-stuff block of 484 bytes and the int32 zero of an empty notes list: 57 + 484 +
    // 4 = 545.
    EXPECT_EQ(file.size(), 57 + 484 + 4);
    // Saving also marks the settings in the holder itself as saved, not only those in the file.
    EXPECT_EQ(holder.TextSettings.lang_details.saved, 1);
}

// A saved list whose name is not UTF-8 (made by another program, or named
// after such a text) is opened by the name's own bytes.
TEST_F(DocumentFile, AListSavedUnderANameNotUTF8IsReadBack)
{
    TNotesHolder holder;
    holder.ThisList = 0;
    holder.MainNotes() << QStringLiteral("kept");
    ASSERT_TRUE(holder.SaveToFile(dir.file(QStringLiteral("plain")), 0, 0));
    RawFiles raw(dir);
    // Moves the saved file to a name that is not valid UTF-8 and returns the form in which such a
    // name is passed around as a QString.
    const QString name = testsupport::MovedUnderRawName(raw, holder.SavedFilename, testsupport::LatinCafe(".lst"));
    ASSERT_FALSE(name.isEmpty());
    TNotesHolder back;
    ASSERT_TRUE(back.ReadWholeFromFile(name, WriterTool));
    EXPECT_EQ(back.MainNotes(), holder.MainNotes());
    // Comparing the native bytes proves that the odd name survived the way through QString and was
    // not replaced by a lookalike.
    EXPECT_EQ(NativeFileName(back.SavedFilename), raw.path(testsupport::LatinCafe(".lst")));
}

TEST_F(DocumentFile, SavedAndReadBackKeepsNotesCountAndVersion)
{
    TNotesHolder holder;
    holder.ThisList = 0;
    // A version other than the one written to files, so that the 7 read back below must come from
    // the file and not from the holder that saved it.
    holder.SetMorvelinHolderVersionNumber(3);
    holder.SetMorvelinHolderMainListCount(17);
    holder.MainNotes() << QStringLiteral("first") << QStringLiteral("caf\u00e9 \u4e2d");
    ASSERT_TRUE(holder.SaveToFile(dir.file(QStringLiteral("words")), 0, 0));
    // The name was given without an extension, so the default one for the list type is added and
    // SavedFilename holds the full name.
    EXPECT_EQ(holder.SavedFilename, dir.file(QStringLiteral("words") + DefaultExtFromListType(0)));
    EXPECT_TRUE(QFile::exists(holder.SavedFilename));

    TNotesHolder back;
    int32_t known = 0;
    // Called during reading with the count from the file, which lets the owner learn how many
    // entries to expect.
    back.OnMainListEntriesKnown = [&](int32_t entries) { known = entries; };
    ASSERT_TRUE(back.ReadWholeFromFile(holder.SavedFilename, WriterTool));
    EXPECT_EQ(back.SavedFilename, holder.SavedFilename);
    EXPECT_EQ(back.MainNotes(), holder.MainNotes());
    EXPECT_EQ(back.MorvelinHolderVersionNumber(), 7);
    EXPECT_EQ(back.MorvelinHolderMainListCount(), 17);
    EXPECT_EQ(known, 17);
    EXPECT_EQ(back.ThisList, 0);
}

TEST_F(DocumentFile, TextsReadFromTheFileOutliveItsBytes)
{
    // Texts short enough to share blocks and longer ones of their own: none
    // may point into the file's bytes once the read is over.
    TNotesHolder holder;
    holder.ThisList = 0;
    // Short, long, non-Latin and empty notes together, so that no single way of storing a text is
    // left out.
    const QStringList notes = {QStringLiteral("a"), QString(64, QChar(u'x')), QString(65, QChar(u'y')),
                               QString(3000, QChar(u'\u4e2d')), QString()};
    for (const QString &note : notes)
        holder.MainNotes() << note;
    const QString name = dir.file(QStringLiteral("mapped.lst"));
    ASSERT_TRUE(holder.SaveToFile(name, 0, 0));

    TNotesHolder back;
    ASSERT_TRUE(back.ReadWholeFromFile(name, WriterTool));
    // The file is replaced and then removed: the notes read stay whole.
    TNotesHolder other;
    other.MainNotes() << QString(5000, QChar(u'z'));
    // Saving under the same name replaces the content with different text, so notes that still
    // pointed to the old bytes would show up as changed.
    ASSERT_TRUE(other.SaveToFile(name, 0, 0));
    ASSERT_TRUE(QFile::remove(name));
    EXPECT_EQ(back.MainNotes(), holder.MainNotes());

    // An empty file cannot be mapped and is not a document either.
    TNotesHolder empty;
    EXPECT_FALSE(empty.ReadWholeFromFile(dir.write(QStringLiteral("empty.lst"), QByteArray()), WriterTool));
    EXPECT_EQ(empty.SavedFilename, QString());
}

TEST_F(DocumentFile, AnotherToolsFileOrAShortFileIsNotRead)
{
    TNotesHolder holder;
    const QString name = dir.file(QStringLiteral("a.lst"));
    ASSERT_TRUE(holder.SaveToFile(name, 0, 0));
    TNotesHolder back;
    // Set beforehand to show that a failed read leaves the name alone.
    back.SavedFilename = QStringLiteral("before");
    EXPECT_FALSE(back.ReadWholeFromFile(name, OtherTool));
    EXPECT_EQ(back.SavedFilename, QStringLiteral("before"));
    EXPECT_EQ(back.Check.tool_signature, CurrentSignature[WriterTool]) << "the header read stays";

    // One byte less than the 57 of the header, the longest file that still cannot hold one.
    const QString shortFile = dir.write(QStringLiteral("short.lst"), ScratchDir::read(name).left(56));
    TNotesHolder other;
    EXPECT_FALSE(other.ReadWholeFromFile(shortFile, WriterTool));
    EXPECT_EQ(other.SavedFilename, QString());
    EXPECT_FALSE(other.ReadWholeFromFile(dir.file(QStringLiteral("missing.lst")), WriterTool));
    // The file itself is good; it is the tool number that no file can fit.
    EXPECT_FALSE(other.ReadWholeFromFile(name, 99));
}

TEST_F(DocumentFile, FailedSaveLeavesTheOldFileWhole)
{
    const QByteArray old("an older results file that must survive");
    const QString name = dir.write(QStringLiteral("kept.lst"), old);
    TNotesHolder holder;
    // The base blocks are written before the failure, so the old file could only survive if the
    // new content goes elsewhere first.
    holder.failAfterBase = true;
    EXPECT_FALSE(holder.SaveToFile(name, 1, 2));
    EXPECT_EQ(ScratchDir::read(name), old);
    // The unfinished output has to be removed too, so the old file is the only one left in the
    // folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.lst")});

    // A missing folder is not created; the save simply fails.
    EXPECT_FALSE(holder.SaveToFile(dir.file(QStringLiteral("no/such/folder/x.lst")), 1, 2));
}

TEST_F(DocumentFile, WithoutTheMarkerNoExtraStuffIsRead)
{
    // The notes follow the header at once, with no extra-stuff block between them. If one were
    // expected, the read would run past the end of this short file.
    TCheckSignature check = MakeCheckSignature(WriterTool, 0, 0, 0);
    TBytes file;
    QByteArray header = check.ToBytes();
    file.add(header).i32(0);  // an empty notes block of the old form
    const QString name = dir.write(QStringLiteral("old.lst"), file.bytes);
    TNotesHolder back;
    ASSERT_TRUE(back.ReadWholeFromFile(name, WriterTool));
    // The version comes from the extra-stuff block, so without one it stays 0.
    EXPECT_EQ(back.MorvelinHolderVersionNumber(), 0);

    // So its key-word settings are read in the version-4 form.
    TBytes v4;
    // The zero at 640 marks the version-4 form, which is 1212 bytes long: 640 + 4 + 568. The value
    // after it belongs to whatever comes next and must stay unread.
    v4.zeros(640).i32(0).zeros(1212 - 644).i32(12345);
    QByteArray bytes = v4.bytes;
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    MV_keywords_settings_type32 settings;
    // A value that differs from the expected 0, so that the read has to be seen overwriting it.
    settings.max_wanted = 99;
    ASSERT_TRUE(back.KWSettingsRead(in, settings));
    EXPECT_EQ(in.pos(), 1212);
    EXPECT_EQ(settings.max_wanted, 0);
}

TEST_F(DocumentFile, UnknownListKindOrBrokenExtraStuffFails)
{
    TNotesHolder holder;
    const QString name = dir.file(QStringLiteral("b.lst"));
    ASSERT_TRUE(holder.SaveToFile(name, 0, 0));
    QByteArray file = ScratchDir::read(name);
    QByteArray foreign = file;
    // Byte 17 is the first letter of the kind name, after its length at 16, so the name no longer
    // matches a known list kind.
    foreign[17] = 'Z';
    TNotesHolder back;
    EXPECT_FALSE(back.ReadWholeFromFile(dir.write(QStringLiteral("foreign.lst"), foreign), WriterTool));
    // Ends 100 bytes into the extra-stuff block, after a header that is complete and valid.
    EXPECT_FALSE(back.ReadWholeFromFile(dir.write(QStringLiteral("cut.lst"), file.left(57 + 100)), WriterTool));
    QByteArray tooLong = file;
    // Claims a name of 41 bytes where only 39 are available, so trusting the length would read
    // past the name.
    tooLong[16] = char(41);
    EXPECT_FALSE(back.ReadWholeFromFile(dir.write(QStringLiteral("long.lst"), tooLong), WriterTool));
}

TEST(DocumentBlocks, NotesInBothForms)
{
    TMorvelinStringlist notes;
    notes << QStringLiteral("ab") << QString();
    // A negative count announces strings in the stored form, here -2 for two lines, one of them
    // empty. A positive count stands for short 8-bit strings, and an empty list is just a zero.
    EXPECT_EQ(Block([&](QIODevice &d) { return notes.SaveToStream(d); }),
              TBytes().i32(-2).str(QStringLiteral("ab")).str(QString()).bytes);
    EXPECT_EQ(Block([&](QIODevice &d) { return TMorvelinStringlist().SaveToStream(d); }), TBytes().i32(0).bytes);

    struct Case {
        const char *name;
        QByteArray bytes;
        bool ok;
        QStringList lines;
    };
    // The most negative count has no positive counterpart in 32 bits and must be refused. A count
    // of 3 with bytes for one line is refused before any line is taken, whereas a line that breaks
    // off leaves the lines read before it in place.
    const Case cases[] = {
        {"stored strings", TBytes().i32(-1).str(QStringLiteral("x\u4e2d")).bytes, true, {QStringLiteral("x\u4e2d")}},
        {"short 8-bit strings", TBytes().i32(2).shortStr("caf\xe9").shortStr("b").bytes, true,
         {QStringLiteral("caf\u00e9"), QStringLiteral("b")}},
        {"empty", TBytes().i32(0).bytes, true, {}},
        {"most negative count", TBytes().i32(std::numeric_limits<int32_t>::min()).bytes, false, {}},
        {"count beyond the block", TBytes().i32(3).shortStr("a").bytes, false, {}},
        {"line cut short", TBytes().i32(-2).str(QStringLiteral("a")).i32(50).bytes, false, {QStringLiteral("a")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = c.bytes;
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        TMorvelinStringlist read;
        // Reading replaces the old content, and this line must be gone even when the read fails.
        read << QStringLiteral("old line");
        EXPECT_EQ(read.ReadFromStream(in), c.ok);
        EXPECT_EQ(QStringList(read), c.lines);
    }
}

TEST(DocumentBlocks, ColoursInTheirTwoLengths)
{
    TMorvelinholder holder;
    holder.Colours.fixed_text_colour = 0x112233;
    holder.Colours.deleted_style = 4;
    const QByteArray saved = Block([&](QIODevice &d) { return holder.SavedColours(d); });
    ASSERT_EQ(saved.size(), 192);
    EXPECT_EQ(saved, holder.Colours.ToBytes());

    // The older form has 144 bytes against 192 now. Filling it with ones makes each int32 read
    // from it 0x01010101.
    QByteArray shortForm = QByteArray(144, '\x01');
    QBuffer in(&shortForm);
    in.open(QIODevice::ReadOnly);
    TMorvelinholder back;
    // One field lies inside the first 144 bytes and one beyond, so the two checks show where the
    // short form stops.
    back.Colours.deleted_style = 4;
    back.Colours.reserved_130[61] = 7;
    // The second argument selects the length: 1 reads 144 bytes, while 2 below needs the full 192
    // and fails with 191.
    ASSERT_TRUE(back.ReadColours(in, 1));
    EXPECT_EQ(back.Colours.fixed_text_colour, 0x01010101);
    EXPECT_EQ(back.Colours.deleted_style, 1);
    EXPECT_EQ(back.Colours.reserved_130[61], 7) << "beyond 144 bytes the record keeps what it held";

    QByteArray cut = saved.left(191);
    QBuffer cutIn(&cut);
    cutIn.open(QIODevice::ReadOnly);
    EXPECT_FALSE(back.ReadColours(cutIn, 2));
}

TEST(DocumentBlocks, TextSettingsSavedFlagAndTheCurrentDisplayFont)
{
    TMorvelinholder holder;
    holder.TextSettings.lang_details.LCID = 1033;
    SetWideText(holder.TextSettings.lang_details.font.name, QStringLiteral("Saved Font"));
    const QByteArray saved = Block([&](QIODevice &d) { return holder.SavedTextSettings(d); });
    ASSERT_EQ(saved.size(), 3028);
    // The flag that the settings were saved is byte 2 of the record, set by the writing although
    // the holder never had it set here.
    EXPECT_EQ(saved.at(2), 1);

    textsett_rec32 current;
    GetTextSettings(current);
    // The first case depends on the saved language being the current one; with another default the
    // two cases would no longer differ.
    ASSERT_EQ(current.lang_details.LCID, 1033);
    // If the saved language is the current one, the display font comes from the current settings.
    // For another language, here 1049, the font stored in the file is kept.
    for (int32_t lcid : {1033, 1049}) {
        QByteArray bytes = saved;
        // The LCID is the int32 at offset 4 of the record; changing it in the bytes avoids a
        // second save.
        std::memcpy(bytes.data() + 4, &lcid, 4);
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        TMorvelinholder back;
        ASSERT_TRUE(back.ReadTextSettings(in));
        const QString font = WideText(back.TextSettings.lang_details.font.name);
        EXPECT_EQ(font, lcid == 1033 ? WideText(current.lang_details.font.name) : QStringLiteral("Saved Font")) << lcid;
    }
}

TEST(DocumentBlocks, KeyWordSettingsStoreMaxWantedNegated)
{
    struct Case {
        int32_t maxWanted;
        int32_t stored;
        int32_t readBack;
    };
    // The stored number is always negative: 500 becomes -500, -30 stays, and 0 becomes -1, so it
    // reads back as 1. The smallest int32 cannot be negated, so it reads back as the largest one.
    for (const Case &c : {Case{500, -500, 500}, Case{-30, -30, 30}, Case{0, -1, 1},
                          Case{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min(),
                               std::numeric_limits<int32_t>::max()}}) {
        SCOPED_TRACE(c.maxWanted);
        TMorvelinholder holder;
        holder.SetMorvelinHolderVersionNumber(7);
        MV_keywords_settings_type32 settings;
        settings.max_wanted = c.maxWanted;
        // An old version in the record, which must not reach the file: 7 is stored at 1592.
        settings.kws_version = 3;
        const QByteArray saved = Block([&](QIODevice &d) { return holder.KWSettingsSaved(d, settings); });
        ASSERT_EQ(saved.size(), 2664);
        EXPECT_EQ(Int32At(saved, 1048), c.stored);
        EXPECT_EQ(Int32At(saved, 1592), 7);
        EXPECT_EQ(saved.at(2), 1);
        EXPECT_EQ(settings.max_wanted, c.stored) << "the caller's record changes too";

        QByteArray bytes = saved;
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        MV_keywords_settings_type32 back;
        ASSERT_TRUE(holder.KWSettingsRead(in, back));
        EXPECT_EQ(back.max_wanted, c.readBack);
    }
}

TEST(DocumentBlocks, KeyWordSettingsOfOlderVersions)
{
    MV_keywords_settings_type32 current;
    // Already in the stored, negative form, so reading the record has to give 40.
    current.max_wanted = -40;
    const QByteArray full = current.ToBytes();
    struct Case {
        const char *name;
        int32_t holderVersion;
        QByteArray bytes;
        qint64 consumed;
        int32_t maxWanted;
    };
    // Under holder version 4 the content decides the form. A value other than 0 at 640 rules out
    // the 1212-byte form, and the 3 at 1184 then means the old version 5 of 2256 bytes.
    TBytes oldV5;
    oldV5.zeros(640).i32(-1).zeros(1184 - 644).i32(3).zeros(2256 - 1188);
    // The same with 4 at 1184, so neither older form fits and the current record of 2664 bytes is
    // read.
    TBytes neither;
    neither.zeros(640).i32(-1).zeros(1184 - 644).i32(4).zeros(2256 - 1188);
    // The bytes added at the end show that the length is not taken from what is available: the
    // first case offers 2756 bytes, enough for a current record, yet only 2256 may be used. The
    // second is joined at 1048 so that its max_wanted comes from the full record.
    const Case cases[] = {
        {"old version 5 inside version 4", 4, oldV5.bytes + QByteArray(500, '\0'), 2256, 0},
        {"current record inside version 4", 4, neither.bytes.left(1048) + full.mid(1048) + QByteArray(10, '\0'), 2664,
         40},
        {"version 6", 6, full, 2664, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TMorvelinholder holder;
        holder.SetMorvelinHolderVersionNumber(c.holderVersion);
        QByteArray bytes = c.bytes;
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        MV_keywords_settings_type32 read;
        ASSERT_TRUE(holder.KWSettingsRead(in, read));
        // The position matters as much as the values, because the next block of a document begins
        // where this read stops.
        EXPECT_EQ(in.pos(), c.consumed);
        EXPECT_EQ(read.max_wanted, c.maxWanted);
    }

    // Version 5: the display font is rebuilt from the old description at 8.
    MV_keywords_settings_type32 v5;
    QByteArray bytes = v5.ToBytes();
    // The old font description has the size at byte 9 and the name from byte 10 as 8-bit text
    // closed by a zero, so the result should be Arial at size 12.
    bytes[8] = 0;
    bytes[9] = 12;
    std::memcpy(bytes.data() + 10, "Arial\0", 6);
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    TMorvelinholder holder;
    holder.SetMorvelinHolderVersionNumber(5);
    MV_keywords_settings_type32 read;
    ASSERT_TRUE(holder.KWSettingsRead(in, read));
    EXPECT_EQ(read.lang_details.font.size, 12);
    EXPECT_EQ(WideText(read.lang_details.font.name), QStringLiteral("Arial"));

    // Shorter than the record that version 5 needs, so the read has to report failure.
    QByteArray cut = full.left(1000);
    QBuffer cutIn(&cut);
    cutIn.open(QIODevice::ReadOnly);
    EXPECT_FALSE(holder.KWSettingsRead(cutIn, read));
}
