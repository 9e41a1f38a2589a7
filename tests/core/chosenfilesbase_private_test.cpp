/*
 * Checks the set of chosen files from end to end: its saved stream, adding files singly or by
 * folder walk, sorting, removing duplicates, and checking or converting the texts on disk.
 * Expected results are made apart from the code under test, either byte by byte with small
 * builders or by tools such as find, unzip, sort and iconv. A file enters the set as a record plus
 * a folder; the folder goes into a shared list and the record keeps its index. Operations on the
 * whole set report through callbacks, which may also stop them. Later steps rely on earlier ones,
 * as converting relies on the kinds stored before.
 */
#include "core/chosenfilesbase_private.h"

#include "outside/code_pages.h"
#include "outside/file_utils.h"
#include "outside/generalruntime_const.h"
#include "outside/mdef.h"
#include "outside/my_types.h"
#include "outside/sysutils_format.h"
#include "outside/user_folders.h"
#include "testsupport.h"
#include "unprivileged_run.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>
#include <gtest/gtest.h>

#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <set>

namespace {

using testsupport::ScratchDir;

// Little-endian bytes written out field by field, for expected streams.
struct TBytes {
    // Each method appends to this array and returns the object, so a record can be written as one
    // chain in the order of its fields.
    QByteArray b;
    TBytes &u8(uint8_t v)
    {
        b.append(char(v));
        return *this;
    }
    TBytes &u16(uint16_t v)
    {
        return u8(uint8_t(v)).u8(uint8_t(v >> 8));
    }
    TBytes &i32(int32_t v)
    {
        // Made unsigned before shifting, so that the bytes of a negative number come out in two's
        // complement: -2 gives FE FF FF FF.
        const uint32_t u = uint32_t(v);
        return u8(uint8_t(u)).u8(uint8_t(u >> 8)).u8(uint8_t(u >> 16)).u8(uint8_t(u >> 24));
    }
    TBytes &i64(int64_t v)
    {
        // The lower half goes first, which together with i32 makes all eight bytes little-endian.
        return i32(int32_t(uint64_t(v) & 0xFFFFFFFFu)).i32(int32_t(uint64_t(v) >> 32));
    }
    TBytes &f64(double v)
    {
        uint64_t bits;
        // Copies the bits of the number as they are in memory. A cast would convert the value and
        // lose its fraction.
        std::memcpy(&bits, &v, 8);
        return i64(int64_t(bits));
    }
    TBytes &zeros(int n)
    {
        b.append(QByteArray(n, '\0'));
        return *this;
    }
    TBytes &raw(const QByteArray &bytes)
    {
        b.append(bytes);
        return *this;
    }
    // Writes the characters alone, without a count or a closing zero. storedString puts the count
    // in front, in UTF-16 units and not in bytes.
    TBytes &units(const QString &s)
    {
        for (QChar c : s)
            u16(c.unicode());
        return *this;
    }
    TBytes &storedString(const QString &s) { return i32(int32_t(s.size())).units(s); }
};

// The header is always 57 bytes for a text of up to 40: four 32-bit numbers, a length byte and a
// text field filled up with zeros. The second number is that size itself, and height is where a
// saved set's version is written.
QByteArray headerBytes(int32_t toolSignature, const QByteArray &text, int32_t height = 1)
{
    TBytes t;
    t.i32(toolSignature).i32(57).i32(height).i32(0).u8(uint8_t(text.size()));
    t.raw(text).zeros(40 - int(text.size()));
    return t.b;
}

// A failed save is recorded but does not stop the test. The bytes written up to then are returned,
// and the comparison that follows shows where they end.
QByteArray savedBytes(TSharedChosenFilesClass &set)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(set.SaveToStream(buffer));
    return bytes;
}

bool readBytes(TSharedChosenFilesClass &set, const QByteArray &bytes)
{
    // QBuffer takes a pointer to an array it may change, so the constant argument is copied first.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return set.ReadFromStream(buffer);
}

// Makes a record that has no folder yet. Since the last write has a fixed default, two records
// with the same name and size are equal in their dates too, which the tests of duplicates need.
TChosenFile_BaseRec record(const QString &name, int64_t size, TDateTime lastWrite = 40000)
{
    TChosenFile_BaseRec rec;
    rec.folder_index = -1;
    rec.size = size;
    rec.last_write = lastWrite;
    rec.text_date = DateTimeToJulianAddingConst(lastWrite);
    rec.words = -1;
    rec.file_name = name;
    return rec;
}

QString makeFile(const QString &path, const QByteArray &bytes)
{
    // The folders above the file are made first, so a test can name a deep path in one call. An
    // existing file is emptied and written anew, and the file is closed on return, before anyone
    // reads it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
    return path;
}

// ran stays false when the program is not installed or does not start, which a test can tell from
// a program that ran and returned an error code.
struct TRun {
    bool ran = false;
    int exitCode = -1;
    QByteArray out;
};

TRun run(const QString &program, const QStringList &args, const QString &dir = QString(),
         const QByteArray &input = QByteArray())
{
    TRun result;
    if (QStandardPaths::findExecutable(program).isEmpty())
        return result;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The C locale makes the tools compare by byte value and keeps their output the same on every
    // machine.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    p.setProcessEnvironment(env);
    if (!dir.isEmpty())
        p.setWorkingDirectory(dir);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return result;
    p.write(input);
    // Closing the channel is what tells the program that its input has ended. Without it sort
    // would go on waiting for more lines.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    result.ran = p.exitStatus() == QProcess::NormalExit;
    result.exitCode = p.exitCode();
    result.out = p.readAllStandardOutput();
    return result;
}

// A zip archive of stored (uncompressed) members with the names given, so a
// test can hold names no zip tool writes ("..", absolute paths).
QByteArray storedZip(const QList<QPair<QByteArray, QByteArray>> &members)
{
    TBytes local, central;
    // DOS times pack the hour from bit 11 and the minutes from bit 5, and the date counts years
    // from 1980. Every member is thus stamped 10:30 on 4 March 2011, a value the walk tests
    // compare with.
    const uint16_t dosTime = (10 << 11) | (30 << 5);
    const uint16_t dosDate = ((2011 - 1980) << 9) | (3 << 5) | 4;
    for (const auto &[name, data] : members) {
        const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
        // The position is taken before the local entry is appended, since the central directory
        // has to point at the start of that entry.
        const int32_t offset = int32_t(local.b.size());
        local.i32(0x04034b50).u16(20).u16(0).u16(0).u16(dosTime).u16(dosDate).i32(int32_t(crc));
        // The size is written twice, as packed and unpacked size, because stored members are not
        // compressed.
        local.i32(int32_t(data.size())).i32(int32_t(data.size())).u16(uint16_t(name.size())).u16(0).raw(name).raw(data);
        central.i32(0x02014b50).u16(20).u16(20).u16(0).u16(0).u16(dosTime).u16(dosDate).i32(int32_t(crc));
        central.i32(int32_t(data.size())).i32(int32_t(data.size())).u16(uint16_t(name.size())).u16(0).u16(0);
        central.u16(0).u16(0).i32(0).i32(offset).raw(name);
    }
    TBytes all;
    all.raw(local.b).raw(central.b);
    // The end record gives the number of members, the size of the central directory and where it
    // starts, which is right behind the local entries. Without members these 22 bytes are the
    // whole archive, and it is still a valid one.
    all.i32(0x06054b50).u16(0).u16(0).u16(uint16_t(members.size())).u16(uint16_t(members.size()));
    all.i32(int32_t(central.b.size())).i32(int32_t(local.b.size())).u16(0);
    return all.b;
}

// Gives the names without their folders, in the order of the set, so it serves both for membership
// and for sort order.
QStringList fileNames(const TSharedChosenFilesClass &set)
{
    QStringList names;
    for (int i = 0; i < set.FileCount(); ++i)
        names << set.Files().Items(i)->data.file_name;
    return names;
}

// The second set that the stream tests fill: two files in two folders, one
// a zip member with a scrambled name, jump positions and notes.
void fillTwoFiles(TSharedChosenFilesClass &set)
{
    TChosenFile_BaseRec a = record(QStringLiteral("a.txt"), 1234, 40000.25);
    // The two records differ in nearly every field and use dates with fractions, so that swapped
    // fields or rounded dates show in the stream.
    a.words = 567;
    a.status = 1;
    a.kind = 2;
    a.text_date = 2455625.5;
    a.entries_found = 9;
    ASSERT_TRUE(set.AddedAFile(a, QStringLiteral("/data/one")));
    // scrambled is left alone here. AddedAFile sets it from the file's extension, and the expected
    // bytes contain a 1 for this record.
    TChosenFile_BaseRec b = record(QStringLiteral("m.MVencrypted"), 77, 39000.5);
    b.zip_entry = 3;
    b.kind = 34;
    b.status = 2;
    ASSERT_TRUE(set.AddedAFile(b, QStringLiteral("/data/two.zip")));
    set.Files().Items(0)->Jumps().Add(10);
    set.Files().Items(0)->Jumps().Add(20);
    set.Notes() << QStringLiteral("first note") << QStringLiteral("second");
    // Set by hand, as no walk has run. It is written right behind the total of bytes.
    set.SetZipsAdded(1);
}

QByteArray twoFilesExpected()
{
    TBytes t;
    t.raw(headerBytes(CurrentSignature[4], TSharedChosenFilesClass::ChosenTextsSignatureText()));
    // The statistics take 40 bytes: total size 1234 + 77 = 1311, number of zips, version 2 and 24
    // zeros. The version decides later how the folder text is read.
    t.i64(1234 + 77).i32(1).i32(2).zeros(24);
    t.i32(2);
    // a.txt: folder 0 stored as -1
    t.i32(-1).i32(0).f64(40000.25).i64(1234).i32(567).u8(0).zeros(3).u8(1).u8(2).zeros(2).i32(2);
    t.f64(2455625.5).i32(9).zeros(8).i32(0);
    // After the name comes the number of jump positions and then the positions. A file without any
    // still writes its zero count.
    t.storedString(QStringLiteral("a.txt")).i32(2).i32(10).i32(20);
    // m.MVencrypted: folder 1 stored as -2, zip member 3, scrambled
    t.i32(-2).i32(3).f64(39000.5).i64(77).i32(-1).u8(1).zeros(3).u8(2).u8(34).zeros(2).i32(2);
    t.f64(DateTimeToJulianAddingConst(39000.5)).i32(0).zeros(8).i32(0);
    t.storedString(QStringLiteral("m.MVencrypted")).i32(0);
    // The folders are written as one text with CR LF between them and none at the end. This is the
    // reason why a folder name may not contain a line break.
    const QString folders = QStringLiteral("/data/one\r\n/data/two.zip");
    t.i32(int32_t(folders.size())).units(folders);
    const QString notes = QStringLiteral("first note\r\nsecond");
    t.i32(int32_t(notes.size())).units(notes);
    return t.b;
}

// Offsets in twoFilesExpected.
constexpr int fileCountAt = 57 + 40;
// The header takes 57 bytes and the statistics 40, so the file count is at 97 and the first record
// at 101. The fixed part of a record is 64 bytes long, which puts the count of the first name at
// 165.
constexpr int firstRecordAt = fileCountAt + 4;
constexpr int firstNameAt = firstRecordAt + 64;

// The array is passed by value, so the caller's good stream stays unchanged and can be patched
// again for the next case.
QByteArray patched32(QByteArray bytes, int offset, int32_t value)
{
    qToLittleEndian<int32_t>(value, bytes.data() + offset);
    return bytes;
}

// ---------------------------------------------------------------------------
// The chosen-texts stream

TEST(ChosenTextsStream, SavedSetMatchesBytesWrittenByHand)
{
    TSharedChosenFilesClass set(false, {}, 10);
    fillTwoFiles(set);
    EXPECT_EQ(savedBytes(set), twoFilesExpected());
    // Memory keeps the real folder indexes.
    EXPECT_EQ(set.Files().Items(0)->data.folder_index, 0);
    // The stream holds -1 and -2 for the folders 0 and 1. Saving must work on copies, or the set
    // would be spoiled for use after the save.
    EXPECT_EQ(set.Files().Items(1)->data.folder_index, 1);
    EXPECT_EQ(set.Check().tool_signature, CurrentSignature[4]);
}

TEST(ChosenTextsStream, SignatureTextNamesTheShellSignatureInDecimal)
{
    EXPECT_EQ(TSharedChosenFilesClass::ChosenTextsSignatureText(),
              "MORVELIN_CHOSEN_TEXTS_(" + QByteArray::number(CurrentSignature[4]) + ")");
    // The header has 40 bytes for this text, so a longer one would not fit.
    EXPECT_LE(TSharedChosenFilesClass::ChosenTextsSignatureText().size(), 40);
}

TEST(ChosenTextsStream, EmptySetEndsWithTwoZeroCounts)
{
    TSharedChosenFilesClass set(false, {}, 10);
    // The version goes into the third number of the header, which is 1 for a set that was not
    // changed.
    set.version = 3;
    TBytes t;
    t.raw(headerBytes(CurrentSignature[4], TSharedChosenFilesClass::ChosenTextsSignatureText(), 3));
    t.i64(0).i32(0).i32(2).zeros(24).i32(0).i32(0).i32(0);
    EXPECT_EQ(savedBytes(set), t.b);
}

TEST(ChosenTextsStream, ReadingTakesBackTheSameSet)
{
    TSharedChosenFilesClass saved(false, {}, 10);
    fillTwoFiles(saved);
    saved.version = 5;
    const QByteArray bytes = savedBytes(saved);

    TSharedChosenFilesClass read(false, {}, 10);
    // A file from before, which has to be gone after the read.
    read.AddedAFile(record(QStringLiteral("old.txt"), 1), QStringLiteral("/old"));
    ASSERT_TRUE(readBytes(read, bytes));
    EXPECT_EQ(read.version, 5);
    ASSERT_EQ(read.FileCount(), 2);
    EXPECT_EQ(read.Folders(), QStringList({QStringLiteral("/data/one"), QStringLiteral("/data/two.zip")}));
    EXPECT_EQ(read.Notes(), QStringList({QStringLiteral("first note"), QStringLiteral("second")}));
    EXPECT_EQ(read.TotalBytes(), 1234 + 77);
    EXPECT_EQ(read.ZipsAdded(), 1);
    for (int i = 0; i < 2; ++i) {
        const TChosenFile_BaseRec &in = saved.Files().Items(i)->data;
        const TChosenFile_BaseRec &out = read.Files().Items(i)->data;
        EXPECT_EQ(out.folder_index, in.folder_index);
        EXPECT_EQ(out.zip_entry, in.zip_entry);
        EXPECT_EQ(out.last_write, in.last_write);
        EXPECT_EQ(out.size, in.size);
        EXPECT_EQ(out.words, in.words);
        EXPECT_EQ(out.scrambled, in.scrambled);
        EXPECT_EQ(out.status, in.status);
        EXPECT_EQ(out.kind, in.kind);
        EXPECT_EQ(out.version, 2);
        EXPECT_EQ(out.text_date, in.text_date);
        EXPECT_EQ(out.entries_found, in.entries_found);
        EXPECT_EQ(out.file_name, in.file_name);
        EXPECT_EQ(read.Files().Items(i)->Jumps().Values(), saved.Files().Items(i)->Jumps().Values());
        // The pointer in the record must lead to the jump list of the new entry. An address
        // belonging to the saved set would dangle once that set is gone.
        EXPECT_EQ(out.jump_list, &read.Files().Items(i)->Jumps());
        EXPECT_EQ(read.FullFilename(i), saved.FullFilename(i));
    }
    // Saved again, the same bytes.
    EXPECT_EQ(savedBytes(read), bytes);
}

TEST(ChosenTextsStream, RefusedStreamsReadNothingAndLeaveTheSetAlone)
{
    const QByteArray good = twoFilesExpected();
    QByteArray otherKind = good;
    // The replacement is as long as the header it replaces, 57 bytes, so the offsets used in the
    // other cases remain valid.
    otherKind.replace(0, 57, headerBytes(CurrentSignature[4], QByteArray(list_signature32[0])));
    QByteArray otherTool = good;
    otherTool.replace(0, 57, headerBytes(CurrentSignature[0], TSharedChosenFilesClass::ChosenTextsSignatureText()));
    QByteArray longerText = good;
    longerText.replace(0, 57, headerBytes(CurrentSignature[4], TSharedChosenFilesClass::ChosenTextsSignatureText() + "x"));
    const int32_t nameCount = 5;
    // The jump count follows the first name: 165, plus 4 for the count of the name, plus 10 for
    // the five characters of a.txt, gives 179.
    const int jumpCountAt = firstNameAt + 4 + 2 * nameCount;
    // Counted back from the end: the text of the notes, its count, the text of the folders and
    // then the count of the folders, which is the field to patch.
    const int foldersAt = good.size() - 4 - 2 * int(QStringLiteral("first note\r\nsecond").size()) - 4
                          - 2 * int(QStringLiteral("/data/one\r\n/data/two.zip").size());
    // Apart from the empty stream, each case spoils one thing in a good one, so the refusal must
    // come from that. Counts are tried both far too large and negative, since either would send
    // the reader beyond the data.
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"another kind's header text", otherKind},
        {"another tool's signature", otherTool},
        {"a longer header text", longerText},
        {"a huge file count", patched32(good, fileCountAt, 0x7FFFFFFF)},
        {"a negative file count", patched32(good, fileCountAt, -1)},
        {"an older record form (folder index not negative)", patched32(good, firstRecordAt, 0)},
        {"an older record version", patched32(good, firstRecordAt + 36, 1)},
        {"a huge name count", patched32(good, firstNameAt, 0x40000000)},
        {"a negative name count", patched32(good, firstNameAt, -3)},
        {"a huge jump count", patched32(good, jumpCountAt, 0x7FFFFFFF)},
        {"a huge folder text", patched32(good, foldersAt, 0x7FFFFFFF)},
        {"a negative folder text", patched32(good, foldersAt, -1)},
        {"empty", QByteArray()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TSharedChosenFilesClass set(false, {}, 10);
        // The set is filled before the read. A refused stream must leave its file, folder and note
        // in place, so the reader may not clear the set until the whole stream has been accepted.
        set.AddedAFile(record(QStringLiteral("kept.txt"), 3), QStringLiteral("/kept"));
        set.Notes() << QStringLiteral("note");
        EXPECT_FALSE(readBytes(set, c.bytes));
        EXPECT_EQ(fileNames(set), QStringList{QStringLiteral("kept.txt")});
        EXPECT_EQ(set.Folders(), QStringList{QStringLiteral("/kept")});
        EXPECT_EQ(set.Notes(), QStringList{QStringLiteral("note")});
    }
}

TEST(ChosenTextsStream, EveryCutShortStreamFailsCleanly)
{
    const QByteArray good = twoFilesExpected();
    // Runs through all lengths from nothing to one byte short, so that a cut falls inside every
    // field at least once. The stream is complete only at its full length.
    for (int length = 0; length < good.size(); ++length) {
        TSharedChosenFilesClass set(false, {}, 10);
        EXPECT_FALSE(readBytes(set, good.left(length))) << "cut at " << length;
        EXPECT_EQ(set.FileCount(), 0);
    }
}

TEST(ChosenTextsStream, FolderIndexOutsideTheFolderListGivesAnEmptyFolderName)
{
    // A folder index i is stored as -i - 1, so 7 becomes -8. The list holds two folders, which
    // leaves 7 pointing at nothing.
    const QByteArray bytes = patched32(twoFilesExpected(), firstRecordAt, -(7) - 1);
    TSharedChosenFilesClass set(false, {}, 10);
    ASSERT_TRUE(readBytes(set, bytes));
    EXPECT_EQ(set.Files().Items(0)->data.folder_index, 7);
    EXPECT_EQ(set.FolderName(0), QString());
    // Without a folder the full name is the file name alone, with no separator in front. The
    // second file keeps its own folder.
    EXPECT_EQ(set.FullFilename(0), QStringLiteral("a.txt"));
    EXPECT_EQ(set.GetFullFileDetails(0).folder, QString());
    EXPECT_EQ(set.FullFilename(1), QStringLiteral("/data/two.zip/m.MVencrypted"));
}

TEST(ChosenTextsStream, FoldersOfAnUnversionedStatisticsRecordAreEightBit)
{
    TBytes t;
    t.raw(headerBytes(CurrentSignature[4], TSharedChosenFilesClass::ChosenTextsSignatureText()));
    // The third number, the version of the statistics, is 0 here and not 2. With it the folder
    // text is read as 8-bit characters and its count is in bytes.
    t.i64(5).i32(0).i32(0).zeros(24);
    t.i32(1);
    t.i32(-1).i32(0).f64(40000).i64(5).i32(-1).u8(0).zeros(3).u8(0).u8(0).zeros(2).i32(2);
    t.f64(0).i32(0).zeros(8).i32(0).storedString(QStringLiteral("x.txt")).i32(0);
    // The byte E9 alone is é in the 8-bit text and would not be valid UTF-8. The line break at the
    // end must not add an empty second folder.
    const QByteArray folder = "/caf\xE9\r\n";
    t.i32(int32_t(folder.size())).raw(folder);
    t.i32(0);
    TSharedChosenFilesClass set(false, {}, 10);
    ASSERT_TRUE(readBytes(set, t.b));
    EXPECT_EQ(set.Folders(), QStringList{QStringLiteral("/caf\u00E9")});
    EXPECT_EQ(set.FullFilename(0), QStringLiteral("/caf\u00E9/x.txt"));
}

TEST(ChosenTextsStream, FolderNamesKeepTheirBlanks)
{
    TSharedChosenFilesClass saved(false, {}, 10);
    // On this system a blank belongs to the name, so " /lead" and "/lead" are different folders.
    // Trimming while splitting the stored text would make the files impossible to find.
    saved.AddedAFile(record(QStringLiteral("x.txt"), 1), QStringLiteral(" /lead"));
    saved.AddedAFile(record(QStringLiteral("y.txt"), 1), QStringLiteral("/trail "));
    TSharedChosenFilesClass read(false, {}, 10);
    ASSERT_TRUE(readBytes(read, savedBytes(saved)));
    EXPECT_EQ(read.Folders(), saved.Folders());
}

// ---------------------------------------------------------------------------
// Adding

TEST(ChosenTextsAdding, ExtensionRules)
{
    // The ending .MVpreparsed in exactly this case is refused by every set, while other spellings
    // are refused only by a restricted one. The restricted set also turns away .docx but takes
    // files without an ending. The scrambled ending is recognised in either case.
    const struct {
        const char *name;
        bool restricted;
        bool added;
        bool scrambled;
    } cases[] = {
        {"x.MVpreparsed", false, false, false},
        {"x.MVpreparsed", true, false, false},
        {"x.mvpreparsed", false, true, false},
        {"x.mvpreparsed", true, false, false},
        {"x.docx", true, false, false},
        {"x.docx", false, true, false},
        {"x.html", true, true, false},
        {"x.txt", true, true, false},
        {"x", true, true, false},
        {"x.mvencrypted", true, true, true},
        {"x.MVencrypted", false, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.restricted ? " restricted" : ""));
        // The first argument is what makes the set a restricted one.
        TSharedChosenFilesClass set(c.restricted, {}, 10);
        EXPECT_EQ(set.AddedAFile(record(QString::fromLatin1(c.name), 10), QStringLiteral("/d")), c.added);
        ASSERT_EQ(set.FileCount(), c.added ? 1 : 0);
        if (c.added) {
            EXPECT_EQ(set.Files().Items(0)->data.scrambled, c.scrambled ? 1 : 0);
        }
    }
}

TEST(ChosenTextsAdding, SameFileTwiceIsKeptOnce)
{
    TSharedChosenFilesClass set(false, {}, 10);
    EXPECT_TRUE(set.AddIfNotInAlready(record(QStringLiteral("a.txt"), 10), QStringLiteral("/d")));
    // A file counts as already present when its size, folder and name all agree, and names are
    // compared with their case.
    EXPECT_FALSE(set.AddIfNotInAlready(record(QStringLiteral("a.txt"), 10), QStringLiteral("/d")));
    // Another size, another name or another folder is another file.
    EXPECT_TRUE(set.AddIfNotInAlready(record(QStringLiteral("a.txt"), 11), QStringLiteral("/d")));
    EXPECT_TRUE(set.AddIfNotInAlready(record(QStringLiteral("A.txt"), 10), QStringLiteral("/d")));
    EXPECT_TRUE(set.AddIfNotInAlready(record(QStringLiteral("a.txt"), 10), QStringLiteral("/e")));
    EXPECT_EQ(set.FileCount(), 4);
    // The refused repeat must not be added to the total: 10 + 11 + 10 + 10 = 41.
    EXPECT_EQ(set.TotalBytes(), 41);
    EXPECT_EQ(set.FileIndex(10, QStringLiteral("/e"), QStringLiteral("a.txt")), 3);
    EXPECT_EQ(set.FileIndex(10, QStringLiteral("/E"), QStringLiteral("a.txt")), -1);
}

TEST(ChosenTextsAdding, FoldersOfThisSystemAreCaseSensitive)
{
    TSharedChosenFilesClass set(false, {}, 10);
    set.AddedAFile(record(QStringLiteral("a.txt"), 1), QStringLiteral("/data/A"));
    set.AddedAFile(record(QStringLiteral("a.txt"), 1), QStringLiteral("/data/a"));
    EXPECT_EQ(set.FolderCount(), 2);
    EXPECT_EQ(set.FullFilename(0), QStringLiteral("/data/A/a.txt"));
    EXPECT_EQ(set.FullFilename(1), QStringLiteral("/data/a/a.txt"));
    const TChosenDirRec again = set.GetFolderInfo(QStringLiteral("/data/a"));
    EXPECT_FALSE(again.brand_new);
    EXPECT_EQ(again.index, 1);
    // A folder not yet in the list gets the next position, 2 after the folders 0 and 1, and
    // brand_new tells it from a folder that was found.
    const TChosenDirRec fresh = set.GetFolderInfo(QStringLiteral("/data/b"));
    EXPECT_TRUE(fresh.brand_new);
    EXPECT_EQ(fresh.index, 2);
}

TEST(ChosenTextsAdding, FolderWithALineBreakIsRefused)
{
    TSharedChosenFilesClass set(false, {}, 10);
    // In a saved set this folder would read back as two and shift the index of every folder behind
    // it. It is refused before it enters the list, so the folder count stays 0.
    EXPECT_FALSE(set.AddedAFile(record(QStringLiteral("a.txt"), 1), QStringLiteral("/data/two\nlines")));
    EXPECT_EQ(set.FileCount(), 0);
    EXPECT_EQ(set.FolderCount(), 0);
}

TEST(ChosenTextsAdding, ToolAddAFileTakesTheFileAsItIs)
{
    ScratchDir dir;
    const QString full = dir.write(QStringLiteral("text.txt"), "hello");
    const QString empty = dir.write(QStringLiteral("empty.txt"), "");
    TSharedChosenFilesClass set(false, {}, 10);
    // An empty file is turned away here, although a folder walk takes empty files. A missing file,
    // a folder and an empty name are refused as well.
    EXPECT_FALSE(set.ToolAddAFile(empty));
    EXPECT_FALSE(set.ToolAddAFile(dir.file(QStringLiteral("missing.txt"))));
    EXPECT_FALSE(set.ToolAddAFile(dir.path()));
    EXPECT_FALSE(set.ToolAddAFile(QString()));
    ASSERT_TRUE(set.ToolAddAFile(full));
    // This way of adding checks for the same file, whereas AddedAFile takes a repeat.
    EXPECT_FALSE(set.ToolAddAFile(full));
    ASSERT_EQ(set.FileCount(), 1);
    const TChosenFile_BaseRec &d = set.Files().Items(0)->data;
    EXPECT_EQ(d.size, 5);
    EXPECT_EQ(d.words, -1);
    EXPECT_EQ(d.kind, 0);
    EXPECT_EQ(d.zip_entry, 0);
    EXPECT_EQ(d.file_name, QStringLiteral("text.txt"));
    EXPECT_DOUBLE_EQ(d.last_write, QDateTimeToDateTime(QFileInfo(full).lastModified()));
    // The text date starts out as the last write moved to the Julian scale by a constant, until
    // something better is known.
    EXPECT_DOUBLE_EQ(d.text_date, d.last_write + JulianAddedConst);
    EXPECT_EQ(set.FullFilename(0), full);
    EXPECT_EQ(set.FolderName(0), dir.path());
}

TEST(ChosenTextsAdding, CopyFromTakesFilesAndFoldersButNotJumpsOrNotes)
{
    TSharedChosenFilesClass from(false, {}, 10);
    fillTwoFiles(from);
    TSharedChosenFilesClass to(false, {}, 10);
    // With a folder and a file already in the set, the copied files cannot keep their folder
    // indexes: /data/one was 0 and has to become 1. The full names below show that they were
    // renumbered.
    to.AddedAFile(record(QStringLiteral("own.txt"), 1), QStringLiteral("/own"));
    to.CopyFrom(from);
    ASSERT_EQ(to.FileCount(), 3);
    EXPECT_EQ(to.FullFilename(1), QStringLiteral("/data/one/a.txt"));
    EXPECT_EQ(to.FullFilename(2), QStringLiteral("/data/two.zip/m.MVencrypted"));
    EXPECT_EQ(to.Files().Items(2)->data.zip_entry, 3);
    EXPECT_TRUE(to.Files().Items(1)->Jumps().IsEmpty());
    EXPECT_TRUE(to.Notes().isEmpty());
    EXPECT_EQ(to.FolderCount(), 3);
}

TEST(ChosenTextsAdding, DetailsByIndex)
{
    TSharedChosenFilesClass set(false, {}, 10);
    int errors = 0;
    set.SetOnError([&errors](TSharedChosenFilesClass &) { ++errors; });
    // The file count grows with each call, so the names become f0, f1 and f2. The first two share
    // a folder and the third has its own.
    for (const char *folder : {"/a", "/a", "/b"})
        set.AddedAFile(record(QStringLiteral("f%1.txt").arg(set.FileCount()), 1), QString::fromLatin1(folder));

    const TChosenFileDetailsFullRec first = set.GetFullFileDetails(0);
    EXPECT_EQ(first.folder, QStringLiteral("/a"));
    // The two flags describe the file asked for last. A folder starts where the file before lies
    // elsewhere or there is none, and finishes in the same way at the file behind, so a folder
    // with one file sets both.
    EXPECT_TRUE(set.starting_a_folder);
    EXPECT_FALSE(set.finishing_a_folder);
    set.GetFullFileDetails(1);
    EXPECT_FALSE(set.starting_a_folder);
    EXPECT_TRUE(set.finishing_a_folder);
    set.GetFullFileDetails(2);
    EXPECT_TRUE(set.starting_a_folder);
    EXPECT_TRUE(set.finishing_a_folder);
    EXPECT_EQ(errors, 0);

    // One index below the range and one equal to the count. Each gives an empty record and calls
    // the error callback.
    for (int bad : {-1, 3}) {
        const TChosenFileDetailsFullRec none = set.GetFullFileDetails(bad);
        EXPECT_EQ(none.base.file_name, QString());
        // The empty record has folder index 0, which is also a real folder, so an empty file name
        // is the better sign of a bad index.
        EXPECT_EQ(none.base.folder_index, 0);
        EXPECT_EQ(none.base.size, 0);
        EXPECT_EQ(none.folder, QString());
    }
    EXPECT_EQ(errors, 2);

    set.SetStatus(1, 2);
    set.SetWords(1, 99);
    set.SetEntriesFound(1, 4);
    set.SetKind(1, 6);
    // Setting a value at an index outside the set changes nothing, and reading one gives 0 or an
    // empty text.
    set.SetKind(3, 6);
    set.SetWords(-1, 5);
    EXPECT_EQ(set.Files().Items(1)->data.status, 2);
    EXPECT_EQ(set.Files().Items(1)->data.words, 99);
    EXPECT_EQ(set.Files().Items(1)->data.entries_found, 4);
    EXPECT_EQ(set.GetKind(1), 6);
    EXPECT_EQ(set.GetKind(3), 0);
    EXPECT_EQ(set.GetTextDate(7), 0);
    EXPECT_EQ(set.FullFilename(3), QString());
    // An index outside the set deletes nothing.
    set.Delete(5);
    set.Delete(-1);
    EXPECT_EQ(set.FileCount(), 3);
    set.Delete(0);
    EXPECT_EQ(fileNames(set), QStringList({QStringLiteral("f1.txt"), QStringLiteral("f2.txt")}));
}

// ---------------------------------------------------------------------------
// Folder walks

class ChosenTextsWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tree holds nine ordinary files, seven of them ending in .txt when case is ignored. A
        // hidden file and an empty one are among them, and the numbers expected in the tests count
        // both.
        root = dir.file(QStringLiteral("root"));
        for (const char *name : {"a.txt", "b.TXT", "c.doc", ".hidden.txt", "sub1/d.txt", "sub1/e.html",
                                 "sub1/deeper/f.txt", "sub2/g.txt", "sub2/empty.txt"})
            makeFile(root + QLatin1Char('/') + QLatin1String(name),
                     QByteArray(name).endsWith("empty.txt") ? QByteArray() : QByteArray("text of ") + name);
        // A link back up the tree: a walk that follows it must not loop.
        QFile::link(root, root + QStringLiteral("/sub2/loop"));
    }

    // The members of a zip made with the zip tool, in the tool's order.
    bool makeZip(QStringList &members)
    {
        // The members are prepared outside root, so that neither find nor the walk meets them as
        // loose files.
        const QString staging = dir.file(QStringLiteral("staging"));
        for (const char *name : {"m1.txt", "docs/m2.txt", "docs/m3.bin", "other.TXT"})
            makeFile(staging + QLatin1Char('/') + QLatin1String(name), QByteArray("member ") + name);
        // zip is run inside the staging folder so that the member names are relative. With -r it
        // also stores an entry for the folder docs, which takes a number of its own in the
        // archive.
        const TRun zipped = run(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), root + QStringLiteral("/sub2/arch.zip"),
                                                        QStringLiteral("m1.txt"), QStringLiteral("docs"), QStringLiteral("other.TXT")},
                                staging);
        if (!zipped.ran || zipped.exitCode != 0)
            return false;
        // This form of unzip prints one name per line in the order of the archive, folders
        // included, and the position in that list gives the expected entry number.
        const TRun listed = run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), root + QStringLiteral("/sub2/arch.zip")});
        if (!listed.ran || listed.exitCode != 0)
            return false;
        members = QString::fromUtf8(listed.out).split(u'\n', Qt::SkipEmptyParts);
        return true;
    }

    ScratchDir dir;
    QString root;
};

TEST_F(ChosenTextsWalk, CountsWhatFindAndUnzipList)
{
    QStringList members;
    if (!makeZip(members))
        GTEST_SKIP() << "zip and unzip are not installed";
    const TRun found = run(QStringLiteral("find"), {root, QStringLiteral("-type"), QStringLiteral("f"),
                                                    QStringLiteral("-iname"), QStringLiteral("*.txt")});
    ASSERT_TRUE(found.ran);
    const QStringList plainFiles = QString::fromUtf8(found.out).split(u'\n', Qt::SkipEmptyParts);
    // Three members match when case is ignored: m1.txt, docs/m2.txt and other.TXT.
    QStringList matchingMembers;
    for (const QString &m : members)
        if (m.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
            matchingMembers << m;
    ASSERT_EQ(matchingMembers.size(), 3);

    TSharedChosenFilesClass set(false, {}, 10);
    QStringList zipsRead, foldersEntered;
    set.SetOnZipRead([&zipsRead](TSharedChosenFilesClass &, const QString &name) { zipsRead << name; });
    set.SetOnFolder([&foldersEntered](TSharedChosenFilesClass &, const QString &name) { foldersEntered << name; });
    const int added = set.AddedFolderContents(root, QStringLiteral("*.txt"), true, true);

    EXPECT_EQ(added, plainFiles.size() + matchingMembers.size());
    EXPECT_EQ(set.FileCount(), added);
    EXPECT_EQ(zipsRead, QStringList{root + QStringLiteral("/sub2/arch.zip")});
    EXPECT_EQ(foldersEntered.size(), 4);  // root, sub1, sub1/deeper, sub2; the link back to root is not followed
    std::set<QString> plainSeen, membersSeen;
    for (int i = 0; i < set.FileCount(); ++i) {
        const TChosenFile_BaseRec &d = set.Files().Items(i)->data;
        // Entry 0 marks an ordinary file, because members of an archive are numbered from 1.
        if (d.zip_entry == 0) {
            plainSeen.insert(set.FullFilename(i));
            continue;
        }
        QString archive, member;
        ASSERT_TRUE(SplitZipMemberFullName(set.FullFilename(i), archive, member));
        EXPECT_EQ(archive, root + QStringLiteral("/sub2/arch.zip"));
        // The number counts all entries of the archive and not just the matching ones, so a
        // skipped member or folder still moves the ones behind it.
        EXPECT_EQ(d.zip_entry, members.indexOf(member) + 1) << member.toStdString();
        // Each member contains the word "member", a blank and its own name: m1.txt has 7 + 6 = 13
        // bytes. A size taken from another member would mostly differ.
        EXPECT_EQ(d.size, QByteArray("member ").size() + member.toUtf8().size());
        membersSeen.insert(member);
    }
    // Compared as sets, since the order in which the walk finds the files is not the matter here.
    // A file missed or added by mistake still shows.
    EXPECT_EQ(plainSeen, std::set<QString>(plainFiles.begin(), plainFiles.end()));
    EXPECT_EQ(membersSeen, std::set<QString>(matchingMembers.begin(), matchingMembers.end()));
}

TEST_F(ChosenTextsWalk, MasksSubFoldersAndZipsAreChoices)
{
    // Several masks are parted by semicolons and case is ignored. ?.txt takes names of one
    // character: a, b, d, f and g. Both * and *.* take every file, and an empty file counts too.
    const struct {
        const char *mask;
        bool subFolders;
        int files;
    } cases[] = {
        {"*.txt", false, 3},          // a.txt, b.TXT, .hidden.txt
        {"*.txt;*.doc", false, 4},
        {"*.*", false, 4},
        {"*", true, 9},
        {"*.txt", true, 7},
        {"?.txt", true, 5},
        {"*.none", true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mask);
        TSharedChosenFilesClass set(false, {}, 10);
        EXPECT_EQ(set.AddedFolderContents(root, QString::fromLatin1(c.mask), c.subFolders, false), c.files);
    }
}

TEST_F(ChosenTextsWalk, TheSameFolderAddedTwiceKeepsOneEntryPerFile)
{
    TSharedChosenFilesClass set(false, {}, 10);
    set.SetSortTo(chosen_nome_arquivo, chosen_caminho, chosen_caminho);
    const int first = set.AddedFolderContents(root, QStringLiteral("*.txt"), true, false);
    EXPECT_EQ(first, 7);
    // The separator at the end must not make root look like another folder, or each of its files
    // would be added a second time.
    EXPECT_EQ(set.AddedFolderContents(root + QStringLiteral("/"), QStringLiteral("*.txt"), true, false), 0);
    EXPECT_EQ(set.FileCount(), 7);
    // A walk that starts lower down meets the same files under the same folder names, so again
    // nothing is new.
    EXPECT_EQ(set.AddedFolderContents(root + QStringLiteral("/sub1"), QStringLiteral("*.txt"), true, false), 0);
    EXPECT_EQ(set.FileCount(), 7);
}

TEST_F(ChosenTextsWalk, DamagedArchivesAndMissingFoldersAreReportedAndSkipped)
{
    // It starts with the mark of a zip member but has no directory at its end. The second archive
    // is valid and has no members, so it must not count as an error.
    makeFile(root + QStringLiteral("/bad.zip"), "PK\x03\x04 this is no archive");
    makeFile(root + QStringLiteral("/empty.zip"), storedZip({}));
    TSharedChosenFilesClass set(false, {}, 10);
    QStringList errors;
    set.SetOnError([&errors](TSharedChosenFilesClass &s) { errors << s.LastError(); });
    // The damaged archive does not end the walk: a.txt, b.TXT and .hidden.txt are still added.
    EXPECT_EQ(set.AddedFolderContents(root, QStringLiteral("*.txt"), false, true), 3);
    ASSERT_EQ(errors.size(), 1) << errors.join(u'|').toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("bad.zip")));
    EXPECT_EQ(set.AddedFolderContents(dir.file(QStringLiteral("nowhere")), QStringLiteral("*"), true, true), 0);
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[1].contains(QStringLiteral("nowhere")));
}

TEST_F(ChosenTextsWalk, UnreadableFoldersAreReportedAndSkipped)
{
    if (::geteuid() == 0) {
        // Every folder is readable to root.
        testsupport::ExpectThisTestPassesUnprivileged();
        // Permission bits do not hold root back, so the checks below would find nothing unreadable
        // and fail.
        return;
    }
    const QString locked = root + QStringLiteral("/sub1");
    // Without the right to read or enter it, the folder cannot be listed, and deeper inside it is
    // out of reach as well.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
    TSharedChosenFilesClass set(false, {}, 10);
    QStringList errors;
    set.SetOnError([&errors](TSharedChosenFilesClass &s) { errors << s.LastError(); });
    const int added = set.AddedFolderContents(root, QStringLiteral("*.txt"), true, false);
    // The rights are given back before any check, since a failed ASSERT would leave the function
    // and the locked folder could not be cleared away.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Seven texts less the two below the locked folder. One error is reported, as the walk never
    // gets to the folder inside it.
    EXPECT_EQ(added, 5);  // without d.txt and f.txt
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(locked));
}

TEST_F(ChosenTextsWalk, StopCollectingEndsTheWalk)
{
    TSharedChosenFilesClass set(false, {}, 10);
    int folders = 0;
    // The callback runs when a folder is entered, before its files are added. Stopping at the
    // second folder therefore leaves the four files of root, which the walk adds before it goes
    // down.
    set.SetOnFolder([&folders](TSharedChosenFilesClass &s, const QString &) {
        if (++folders == 2)
            s.StopCollecting();
    });
    const int added = set.AddedFolderContents(root, QStringLiteral("*"), true, false);
    EXPECT_EQ(folders, 2);
    EXPECT_EQ(added, 4);  // the files of root only
    // The next walk runs whole.
    TSharedChosenFilesClass fresh(false, {}, 10);
    // The stop belongs to the set it was called on, so another set walks the whole tree.
    EXPECT_EQ(fresh.AddedFolderContents(root, QStringLiteral("*"), true, false), 9);
}

TEST_F(ChosenTextsWalk, MemberNamesNeverLeaveThePrivateFolder)
{
    const QString archive = makeFile(root + QStringLiteral("/names.zip"),
                                     storedZip({{"../../evil.txt", "up"}, {"/abs/x.txt", "absolute"},
                                                {"ok/inner.txt", "inner"}, {"ok/", ""}}));
    TSharedChosenFilesClass set(false, {}, 10);
    // The mask is compared with the last part of a member's name, so x.txt finds /abs/x.txt. The
    // archive is opened and not added itself although *.zip would match it, and the entry for the
    // folder ok/ is passed over.
    ASSERT_EQ(set.AddedFolderContents(root, QStringLiteral("*.zip;x.txt;evil.txt;inner.txt"), false, true), 3);
    const QString privateFolder = PrivateWorkingFolder();
    ASSERT_FALSE(privateFolder.isEmpty());
    // The place where the first member would land if its name were simply joined to the private
    // folder.
    const QString escaped = QDir::cleanPath(privateFolder + QStringLiteral("/../../evil.txt"));
    const bool escapedExisted = QFile::exists(escaped);
    const QByteArray contents[] = {"up", "absolute", "inner"};
    for (int i = 0; i < set.FileCount(); ++i) {
        SCOPED_TRACE(set.FullFilename(i).toStdString());
        EXPECT_EQ(set.Files().Items(i)->data.zip_entry, i + 1);
        // The member's time comes from the archive, not from the archive file: 10:30 is 630 of
        // 1440 minutes, 0.4375 of a day.
        EXPECT_DOUBLE_EQ(set.Files().Items(i)->data.last_write, QDateToDateTime(QDate(2011, 3, 4)) + (10 * 60 + 30) / 1440.0);
        const QString copy = set.TempFilewithZipOpened(i);
        ASSERT_FALSE(copy.isEmpty());
        // The copy lies directly in the private folder, whatever folders or upward steps the
        // member's name contains.
        EXPECT_EQ(QFileInfo(copy).absolutePath(), privateFolder);
        EXPECT_EQ(ScratchDir::read(copy), contents[i]);
    }
    // A file that was there before the test says nothing about the unpacking, so the check is made
    // only when there was none.
    if (!escapedExisted) {
        EXPECT_FALSE(QFile::exists(escaped));
    }
    // The full name keeps the member's name as the archive gives it, without resolving the upward
    // steps, so that the member can still be found by it.
    EXPECT_EQ(set.FullFilename(0), archive + QStringLiteral("/../../evil.txt"));
}

TEST_F(ChosenTextsWalk, TemporaryCopiesOfZipMembers)
{
    makeFile(root + QStringLiteral("/two.zip"), storedZip({{"one.txt", "first"}, {"two.txt", "second"}}));
    TSharedChosenFilesClass set(false, {}, 10);
    ASSERT_EQ(set.AddedFolderContents(root, QStringLiteral("one.txt;two.txt;a.txt"), false, true), 3);
    // An ordinary file needs no copy, and the empty answer tells the caller to use the file
    // itself. An index outside the set gives the same answer.
    EXPECT_EQ(set.TempFilewithZipOpened(0), QString());  // a.txt, a plain file
    EXPECT_EQ(ScratchDir::read(set.TempFilewithZipOpened(2)), "second");
    EXPECT_EQ(set.TempFilewithZipOpened(3), QString());
    // The archive rewritten with the member in another place: found by its name.
    makeFile(root + QStringLiteral("/two.zip"), storedZip({{"two.txt", "second again"}, {"x", "x"}}));
    // Entry 2 of the new archive is x, so going by the stored number would return the wrong
    // contents.
    EXPECT_EQ(ScratchDir::read(set.TempFilewithZipOpened(2)), "second again");
    // one.txt is no longer in the archive. An empty name is returned rather than a copy of
    // whatever now stands at its old number.
    EXPECT_EQ(set.TempFilewithZipOpened(1), QString());
}

// ---------------------------------------------------------------------------
// Sorting

struct TSortFixture {
    const char *name;
    int64_t size;
};
// The names differ in case and the sizes repeat, so both keys are put to use. alpha10 against
// Alpha2 shows that digits are compared as characters, with 1 before 2. No two files agree in both
// keys once case is ignored, so the order is fully determined.
const TSortFixture sortFiles[] = {
    {"beta.txt", 30},  {"Alpha2.txt", 10}, {"alpha10.txt", 30}, {"Beta.txt", 20},   {"b.txt", 10},
    {"B1.txt", 40},    {"gamma.txt", 20},  {"alpha.txt", 10},   {"Gamma.txt", 5},   {"a9.txt", 40},
};

void fillForSort(TSharedChosenFilesClass &set)
{
    for (const TSortFixture &f : sortFiles)
        set.AddedAFile(record(QString::fromLatin1(f.name), f.size), QStringLiteral("/d"));
}

QStringList sortedBySortTool(const QStringList &keys)
{
    QByteArray input;
    // Each line is a name, a tab and a size, and the keys then refer to field 1 or 2. In a key, f
    // ignores case, n compares numbers and r reverses.
    for (const TSortFixture &f : sortFiles)
        input += QByteArray(f.name) + '\t' + QByteArray::number(qlonglong(f.size)) + '\n';
    QStringList args{QStringLiteral("-t"), QStringLiteral("\t")};
    for (const QString &k : keys)
        args << QStringLiteral("-k") + k;
    const TRun sorted = run(QStringLiteral("sort"), args, QString(), input);
    QStringList names;
    for (const QByteArray &line : sorted.out.split('\n'))
        if (!line.isEmpty())
            names << QString::fromLatin1(line.left(line.indexOf('\t')));
    return names;
}

TEST(ChosenTextsSort, NameAndSizeSortsAgreeWithTheSortTool)
{
    // Only the main key is reversed in a descending sort. The second key stays ascending, which is
    // why r stands in the first key alone.
    const struct {
        TChosenFileSort_type main, second;
        bool ascending;
        QStringList keys;
    } cases[] = {
        {chosen_nome_arquivo, chosen_tamanho, true, {QStringLiteral("1,1f"), QStringLiteral("2,2n")}},
        {chosen_nome_arquivo, chosen_tamanho, false, {QStringLiteral("1,1fr"), QStringLiteral("2,2n")}},
        {chosen_tamanho, chosen_nome_arquivo, true, {QStringLiteral("2,2n"), QStringLiteral("1,1f")}},
        {chosen_tamanho, chosen_nome_arquivo, false, {QStringLiteral("2,2nr"), QStringLiteral("1,1f")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys.join(u' ').toStdString());
        const QStringList expected = sortedBySortTool(c.keys);
        // An empty or short result, as when sort is not installed, stops the test here instead of
        // being compared with the set.
        ASSERT_EQ(expected.size(), int(std::size(sortFiles)));
        TSharedChosenFilesClass set(false, {}, 10);
        fillForSort(set);
        set.SetSortTo(c.main, c.second, chosen_caminho);
        set.DoASort(c.ascending);
        EXPECT_EQ(fileNames(set), expected);
        EXPECT_TRUE(set.Has_Sorted);
        EXPECT_FALSE(set.Sorting);
        EXPECT_EQ(set.SortsAscending[0], c.ascending);
    }
}

TEST(ChosenTextsSort, OtherKeys)
{
    TSharedChosenFilesClass set(false, {}, 10);
    // Each property puts the four files in a different order or has a tie: the words fall from 40
    // to 10, the kinds rise from 1 to 8, and the text dates lie at 0, +10, -20 and +30 days from
    // the same day.
    for (int i = 0; i < 4; ++i) {
        TChosenFile_BaseRec rec = record(QStringLiteral("f%1.txt").arg(i), 10);
        rec.words = 40 - i * 10;
        rec.kind = uint8_t(1 << i);
        rec.status = uint8_t((i * 2) % 3);
        rec.text_date = 2455000.5 + (i % 2 ? 10 : -10) * i;
        set.AddedAFile(rec, QStringLiteral("/folder%1").arg(3 - i));
    }
    // The same set is sorted again and again, so each sort starts from the order the last one
    // left.
    const auto sortedBy = [&set](TChosenFileSort_type key, bool ascending) {
        set.SetSortTo(key, chosen_caminho, chosen_caminho);
        set.DoASort(ascending);
        return fileNames(set).join(u' ');
    };
    EXPECT_EQ(sortedBy(chosen_palavras, true), QStringLiteral("f3.txt f2.txt f1.txt f0.txt"));
    EXPECT_EQ(sortedBy(chosen_tipo_de_arquivo, true), QStringLiteral("f0.txt f1.txt f2.txt f3.txt"));
    EXPECT_EQ(sortedBy(chosen_data_textual, true), QStringLiteral("f2.txt f0.txt f1.txt f3.txt"));
    // f0 to f3 lie in /folder3 to /folder0, so the last file added, in /folder0, is expected
    // first.
    EXPECT_EQ(sortedBy(chosen_caminho, false), QStringLiteral("f3.txt f2.txt f1.txt f0.txt"));
    // Status 0, 2, 1, 0: ties keep their order.
    set.SetSortTo(chosen_palavras, chosen_caminho, chosen_caminho);
    // Puts the files back in the order f0 to f3, so that the last check does not start from the
    // reversed list.
    set.DoASort(false);
    EXPECT_EQ(sortedBy(chosen_whether_unwanted, true), QStringLiteral("f0.txt f3.txt f2.txt f1.txt"));
}

TEST(ChosenTextsSort, RandomOrder)
{
    TSharedChosenFilesClass one(false, {}, 10);
    one.AddedAFile(record(QStringLiteral("only.txt"), 1), QStringLiteral("/d"));
    one.SetSortTo(chosen_randomico, chosen_caminho, chosen_caminho);
    one.DoASort(true);
    EXPECT_EQ(fileNames(one), QStringList{QStringLiteral("only.txt")});
    // Random order on a single file changes nothing and is not counted as sorted.
    EXPECT_FALSE(one.Has_Sorted);

    TSharedChosenFilesClass many(false, {}, 10);
    QStringList names;
    for (int i = 0; i < 200; ++i) {
        names << QStringLiteral("f%1.txt").arg(i);
        many.AddedAFile(record(names.last(), i), QStringLiteral("/d"));
    }
    many.SetSortTo(chosen_randomico, chosen_caminho, chosen_caminho);
    many.DoASort(true);
    QStringList shuffled = fileNames(many);
    EXPECT_NE(shuffled, names);  // 1 chance in 200! of a false alarm
    // Once both lists are sorted they must be equal, so the shuffle has neither lost a file nor
    // doubled one.
    shuffled.sort();
    QStringList sortedNames = names;
    sortedNames.sort();
    EXPECT_EQ(shuffled, sortedNames);
}

TEST(ChosenTextsSort, JumpListsSortAscending)
{
    TSharedChosenFilesClass set(false, {}, 10);
    set.AddedAFile(record(QStringLiteral("a.txt"), 1), QStringLiteral("/d"));
    // Added out of order, because SortTheJumps has to put them right; Add keeps the order of the
    // calls.
    for (int p : {9, 5, 7})
        set.Files().Items(0)->Jumps().Add(p);
    set.Files().SortTheJumps();
    EXPECT_EQ(set.Files().Items(0)->Jumps().Values(), QList<int32_t>({5, 7, 9}));
}

// ---------------------------------------------------------------------------
// Duplicates

TEST(ChosenTextsDuplicates, CheckDuplicatesFindsTwinsKeptApartByAnotherFileOfTheSameSize)
{
    // Twins need not be neighbours after a sort: by size alone a, b, a, b are all equal. Both main
    // keys are tried, so that the result does not depend on how the set happens to be sorted.
    for (TChosenFileSort_type main : {chosen_nome_arquivo, chosen_tamanho}) {
        SCOPED_TRACE(int(main));
        TSharedChosenFilesClass set(false, {}, 10);
        set.SetSortTo(main, chosen_caminho, chosen_caminho);
        // Files of one size in the order a, b, a, b, c (size 9), a.
        for (const char *name : {"a.txt", "b.txt", "a.txt", "b.txt"})
            set.AddedAFile(record(QString::fromLatin1(name), 5), QStringLiteral("/d"));
        set.AddedAFile(record(QStringLiteral("c.txt"), 9), QStringLiteral("/d"));
        set.AddedAFile(record(QStringLiteral("a.txt"), 5), QStringLiteral("/d"));
        // The six files contain a.txt three times and b.txt twice, all in one folder and with one
        // size, so one of each remains beside c.txt.
        set.CheckDuplicates();
        QStringList names = fileNames(set);
        EXPECT_EQ(names.size(), 3);
        names.sort();
        EXPECT_EQ(names, QStringList({QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")}));
        // Whatever order the search needs, the set has its own sort key again afterwards.
        EXPECT_EQ(set.MainSort(), main);
    }
}

TEST(ChosenTextsDuplicates, OnlyTheSameFileIsADuplicate)
{
    TSharedChosenFilesClass set(false, {}, 10);
    set.SetSortTo(chosen_nome_arquivo, chosen_caminho, chosen_caminho);
    set.AddedAFile(record(QStringLiteral("a.txt"), 5, 100), QStringLiteral("/d"));
    set.AddedAFile(record(QStringLiteral("a.txt"), 5, 101), QStringLiteral("/d"));  // another last write
    // The same name, size, folder and date, but another entry number. Two members of an archive
    // may share all the rest, so the number has to count.
    TChosenFile_BaseRec member = record(QStringLiteral("a.txt"), 5, 100);
    member.zip_entry = 2;
    set.AddedAFile(member, QStringLiteral("/d"));                                        // another zip entry
    set.AddedAFile(record(QStringLiteral("a.txt"), 5, 100), QStringLiteral("/e"));  // another folder
    set.AddedAFile(record(QStringLiteral("A.txt"), 5, 100), QStringLiteral("/d"));  // another name
    set.AddedAFile(record(QStringLiteral("a.txt"), 5, 100), QStringLiteral("/d"));  // the same
    set.CheckDuplicates();
    // Of the six files only the last agrees with the first in every respect, so five remain.
    EXPECT_EQ(set.FileCount(), 5);
    // Sorted again on the set's own keys.
    EXPECT_EQ(set.MainSort(), chosen_nome_arquivo);
}

TEST(ChosenTextsDuplicates, RemoveDuplicatesIgnoresDates)
{
    TSharedChosenFilesClass set(false, {}, 10);
    set.AddedAFile(record(QStringLiteral("a.txt"), 5, 100), QStringLiteral("/d"));
    set.AddedAFile(record(QStringLiteral("b.txt"), 5, 100), QStringLiteral("/d"));
    // This differs from the first file only in its last write. CheckDuplicates would keep it, and
    // RemoveDuplicates takes it out.
    set.AddedAFile(record(QStringLiteral("a.txt"), 5, 200), QStringLiteral("/d"));
    set.AddedAFile(record(QStringLiteral("a.txt"), 6, 100), QStringLiteral("/d"));
    set.AddedAFile(record(QStringLiteral("a.txt"), 5, 100), QStringLiteral("/e"));
    set.RemoveDuplicates();
    EXPECT_EQ(set.FileCount(), 4);
    // Unlike CheckDuplicates, this leaves the set sorted by size.
    EXPECT_EQ(set.MainSort(), chosen_tamanho);
}

// ---------------------------------------------------------------------------
// Checking the files

TEST(ChosenTextsCheck, CheckFilesExistDropsVanishedFilesAndMembers)
{
    ScratchDir dir;
    const QString keep = dir.write(QStringLiteral("keep.txt"), "k");
    const QString gone = dir.write(QStringLiteral("gone.txt"), "g");
    const QString archive = dir.write(QStringLiteral("arch.zip"), storedZip({{"a.txt", "a"}, {"b.txt", "b"}}));
    TSharedChosenFilesClass set(false, {}, 10);
    ASSERT_EQ(set.AddedFolderContents(dir.path(), QStringLiteral("*.txt"), false, true), 4);
    // A path in the style of another system names no file here and is dropped like a vanished one.
    set.AddedAFile(record(QStringLiteral("x.txt"), 1), QStringLiteral("C:\\texts"));
    QFile::remove(gone);
    makeFile(archive, storedZip({{"b.txt", "b"}}));
    QList<int> percents;
    set.SetOnFilesPercent([&percents](TSharedChosenFilesClass &, int p) { percents << p; });

    // The answer is the number of files left, not the number dropped: of five files gone.txt, the
    // member a.txt and x.txt disappear.
    EXPECT_EQ(set.CheckFilesExist(), 2);
    QStringList left;
    for (int i = 0; i < set.FileCount(); ++i)
        left << set.FullFilename(i);
    EXPECT_EQ(left, QStringList({archive + QStringLiteral("/b.txt"), keep}));
    // b.txt is now the archive's first member.
    EXPECT_EQ(set.Files().Items(0)->data.zip_entry, 1);
    EXPECT_FALSE(set.Processing_Files);
    // The percentages may repeat but never fall, and the first report is 0.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.first(), 0);
}

TEST(ChosenTextsCheck, StopCollectingEndsTheCheck)
{
    TSharedChosenFilesClass set(false, {}, 10);
    for (const char *name : {"one.txt", "two.txt", "three.txt"})
        set.AddedAFile(record(QString::fromLatin1(name), 1), QStringLiteral("/no/such/folder"));
    // The first report comes after the first file was checked and dropped. The other two are as
    // absent as that one, but they stay because nobody has looked at them.
    set.SetOnFilesPercent([](TSharedChosenFilesClass &s, int) { s.StopCollecting(); });
    EXPECT_EQ(set.CheckFilesExist(), 2);
    EXPECT_EQ(fileNames(set), QStringList({QStringLiteral("two.txt"), QStringLiteral("three.txt")}));
}

TEST(ChosenTextsCheck, ContentsKinds)
{
    // Longer than the 64 KiB that a quick check reads, so that bytes behind it are seen only by a
    // thorough one.
    QByteArray longAscii(70 * 1024, 'a');
    // A mark decides at once, otherwise the contents do. Text with no byte above 7F counts as
    // ANSI, as does text with a byte that breaks UTF-8 or with a sequence unfinished at the end.
    // The quick check judges the head alone, so the long texts change their kind in the thorough
    // one. Texts with zero bytes are given with their length, because a plain literal would end at
    // the first zero.
    const struct {
        const char *what;
        QByteArray bytes;
        bool thorough;
        uint8_t kind;
    } cases[] = {
        {"ANSI", "caf\xE9 na\xEFve\r\n", false, fcAnsi},
        {"ASCII", "plain text\r\n", false, fcAnsi},
        {"empty", "", false, fcAnsi},
        {"UTF-8", "Gr\xC3\xBC\xC3\x9F" "e\r\n", false, fcUTF8},
        {"UTF-8 with mark", "\xEF\xBB\xBFplain", false, fcUTF8},
        {"UTF-16LE with mark", QByteArray("\xFF\xFEh\0i\0", 6), false, fcUTF16},
        {"UTF-16BE with mark", QByteArray("\xFE\xFF\0h\0i", 6), false, fcUTF16BigEndian},
        {"UTF-16LE without mark", QByteArray("H\0e\0l\0l\0o\0 \0w\0o\0r\0l\0d\0\r\0\n\0", 26), false, fcUTF16},
        {"PDF", "%PDF-1.4\n", false, fcDocument},
        {"compound document", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0", 10), false, fcDocument},
        {"docx", QByteArray("PK\x03\x04\x14\0", 6), false, fcZippedDocument},
        {"UTF-8 after 64 KiB, quick", longAscii + "\xC3\xA9", false, fcAnsi},
        {"UTF-8 after 64 KiB, thorough", longAscii + "\xC3\xA9", true, fcUTF8},
        {"bad byte after 64 KiB, quick", "\xC3\xA9" + longAscii + "\xE9 ", false, fcUTF8},
        {"bad byte after 64 KiB, thorough", "\xC3\xA9" + longAscii + "\xE9 ", true, fcAnsi},
        {"UTF-8 cut off at the end", "\xC3\xA9 x \xE2\x82", true, fcAnsi},
    };
    ScratchDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.write(QStringLiteral("kind.bin"), c.bytes);
        EXPECT_EQ(FileContentsType(path, c.thorough), c.kind);
    }
    // A file that cannot be opened has kind 0, which is shown as a question mark.
    EXPECT_EQ(FileContentsType(dir.file(QStringLiteral("missing")), true), 0);
    // A UTF-8 sequence split across the thorough scan's 1 MiB chunks.
    // The euro sign starts one byte before the end of the first chunk after the 64 KiB head.
    QByteArray split = "\xC3\xA9" + QByteArray(64 * 1024 + 1024 * 1024 - 1 - 2, 'a') + "\xE2\x82\xAC";
    // Two bytes of é and 1,114,109 letters put the first byte of the euro sign at offset
    // 1,114,111, the last one before the border at 1,114,112. Judging each chunk alone would take
    // the sequence for broken and answer ANSI.
    EXPECT_EQ(FileContentsType(dir.write(QStringLiteral("split.txt"), split), true), fcUTF8);
}

TEST(ChosenTextsCheck, CheckForUnicodeStoresKindsAndReportsMixedFormats)
{
    ScratchDir dir;
    // The numbers in front of the names fix the order of the set, so the kinds can be compared as
    // one list.
    dir.write(QStringLiteral("1ansi.txt"), "caf\xE9\r\n");
    dir.write(QStringLiteral("2utf8.txt"), "caf\xC3\xA9\r\n");
    dir.write(QStringLiteral("3utf16le.txt"), QByteArray("\xFF\xFE" "c\0a\0f\0\xE9\0", 10));
    dir.write(QStringLiteral("4utf16be.txt"), QByteArray("\xFE\xFF\0c\0a\0f\0\xE9", 10));
    dir.write(QStringLiteral("5arch.zip"), storedZip({{"member.txt", "caf\xC3\xA9"}}));
    TSharedChosenFilesClass set(false, {}, 10);
    ASSERT_EQ(set.AddedFolderContents(dir.path(), QStringLiteral("*.txt"), false, true), 5);
    QList<int> percents;
    set.SetOnFilesPercent([&percents](TSharedChosenFilesClass &, int p) { percents << p; });
    bool mixed = false, someUTF8 = false;
    set.CheckForUnicode(true, mixed, someUTF8);
    QList<int> kinds;
    for (int i = 0; i < set.FileCount(); ++i)
        kinds << set.GetKind(i);
    // The member of the archive is UTF-8 like the second file and has the bit 32 added, which
    // gives 34.
    EXPECT_EQ(kinds, QList<int>({1, 2, 4, 64, 2 | 32}));
    EXPECT_TRUE(mixed);
    EXPECT_TRUE(someUTF8);
    EXPECT_EQ(percents.last(), 100);

    // A UTF-8 text and a UTF-8 member: one format in two places.
    TSharedChosenFilesClass same(false, {}, 10);
    ASSERT_EQ(same.AddedFolderContents(dir.path(), QStringLiteral("2utf8.txt;member.txt"), false, true), 2);
    // Both answers were true before this call, so the false shows that they are written anew each
    // time. The bit for zip members does not make a format of its own.
    same.CheckForUnicode(false, mixed, someUTF8);
    EXPECT_FALSE(mixed);
    EXPECT_TRUE(someUTF8);
}

class ChosenTextsConvert : public ::testing::Test {
protected:
    // The bytes iconv makes of the file, behind a byte-order mark.
    QByteArray iconvWithMark(const QString &path, const char *from)
    {
        // iconv writes no mark when the byte order is named in the target, so the mark is put in
        // front afterwards.
        const TRun r = run(QStringLiteral("iconv"), {QStringLiteral("-f"), QString::fromLatin1(from), QStringLiteral("-t"),
                                                     QStringLiteral("UTF-16LE"), path});
        EXPECT_TRUE(r.ran && r.exitCode == 0);
        return QByteArray("\xFF\xFE", 2) + r.out;
    }
    ScratchDir dir;
};

TEST_F(ChosenTextsConvert, UTF8AndAnsiTextsBecomeUTF16WithAMark)
{
    // The texts cover a euro sign and a character beyond U+FFFF, which takes two units in UTF-16.
    // In the ANSI text 80 is the euro sign, as in windows-1252; in Latin-1 it would be a control
    // character.
    const QString utf8 = dir.write(QStringLiteral("utf8.txt"), "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80\r\n");
    const QString marked = dir.write(QStringLiteral("marked.txt"), "\xEF\xBB\xBF" "caf\xC3\xA9\r\n");
    const QString ansi = dir.write(QStringLiteral("ansi.txt"), "caf\xE9 \x80 na\xEFve\r\n");
    const QString utf16 = dir.write(QStringLiteral("wide.txt"), QByteArray("\xFF\xFEh\0i\0", 6));
    if (QStandardPaths::findExecutable(QStringLiteral("iconv")).isEmpty())
        GTEST_SKIP() << "iconv is not installed";
    // Made before the conversion, which overwrites the files. The marked text is compared through
    // a copy without its mark, since iconv would carry the mark along and the result would start
    // with two.
    const QByteArray expected[] = {
        iconvWithMark(utf8, "UTF-8"),
        iconvWithMark(dir.write(QStringLiteral("plain.tmp"), "caf\xC3\xA9\r\n"), "UTF-8"),
        iconvWithMark(ansi, "CP1252"),
    };
    QFile::remove(dir.file(QStringLiteral("plain.tmp")));
    // A second name of the ANSI text: a rewrite in place would change it too.
    ASSERT_EQ(::link(QFile::encodeName(ansi).constData(), QFile::encodeName(dir.file(QStringLiteral("ansi.link"))).constData()), 0);

    TSharedChosenFilesClass set(false, {}, 10);
    for (const QString &f : {utf8, marked, ansi, utf16})
        ASSERT_TRUE(set.ToolAddAFile(f));
    bool mixed = false, someUTF8 = false;
    // Conversion goes by the kinds stored in the set, so they have to be found first.
    set.CheckForUnicode(true, mixed, someUTF8);
    // In spite of the name, ANSI texts are converted too. The text that is already UTF-16 is left
    // alone and not counted.
    EXPECT_EQ(set.ConvertUTF8sToUnicode(), 3);

    const QString converted[] = {utf8, marked, ansi};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(converted[i].toStdString());
        EXPECT_EQ(ScratchDir::read(converted[i]), expected[i]);
        EXPECT_EQ(set.GetKind(i), fcUTF16);
        // The record must carry the size of the rewritten file, since the size is part of how a
        // file is recognised and goes into the total.
        EXPECT_EQ(set.Files().Items(i)->data.size, expected[i].size());
    }
    EXPECT_EQ(ScratchDir::read(utf16), QByteArray("\xFF\xFEh\0i\0", 6));
    // The second name still shows the old bytes, so the conversion made a new file and put it in
    // the place of the old one.
    EXPECT_EQ(ScratchDir::read(dir.file(QStringLiteral("ansi.link"))), "caf\xE9 \x80 na\xEFve\r\n");
    EXPECT_EQ(set.TotalBytes(), expected[0].size() + expected[1].size() + expected[2].size() + 6);
}

TEST_F(ChosenTextsConvert, AFailedRewriteLeavesTheTextWhole)
{
    // A name so long that the temporary file beside it cannot be named.
    const QString name = QString(245, u'n') + QStringLiteral(".txt");
    const QString path = dir.write(name, "caf\xC3\xA9\r\n");
    ASSERT_TRUE(QFile::exists(path));
    TSharedChosenFilesClass set(false, {}, 10);
    QStringList errors;
    set.SetOnError([&errors](TSharedChosenFilesClass &s) { errors << s.LastError(); });
    ASSERT_TRUE(set.ToolAddAFile(path));
    // Stored by hand in place of a check of the contents, so that the conversion takes this file
    // up.
    set.SetKind(0, fcUTF8);
    const QString probe = dir.write(QString(245, u'p') + QStringLiteral(".txt"), "old");
    // The probe has a name of the same length, 249 characters. If it can be saved, the conversion
    // would succeed too and there would be no failure to look at.
    if (SaveBytesAtomically(probe, "x"))
        GTEST_SKIP() << "this file system names such temporary files";
    EXPECT_EQ(set.ConvertUTF8sToUnicode(), 0);
    EXPECT_EQ(ScratchDir::read(path), "caf\xC3\xA9\r\n");
    // The kind still describes what is in the file, so the conversion can be tried again.
    EXPECT_EQ(set.GetKind(0), fcUTF8);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(name));
}

// ---------------------------------------------------------------------------
// Jump positions, texts and dates

TEST(ChosenTextsJumps, FirstAndNextPositions)
{
    TChosenFileDetailsFullRec none;
    none.base.jump_list = nullptr;
    // 0 means that there is no position, both for a record without a list and for an empty list.
    EXPECT_EQ(TSharedChosenFilesClass::FirstJumpPosition(none), 0);
    EXPECT_EQ(TSharedChosenFilesClass::NextJumpPosition(none), 0);

    TSharedChosenFilesClass set(false, {}, 10);
    set.AddedAFile(record(QStringLiteral("a.txt"), 1), QStringLiteral("/d"));
    TChosenFileDetailsFullRec rec = set.GetFullFileDetails(0);
    EXPECT_EQ(TSharedChosenFilesClass::FirstJumpPosition(rec), 0);
    for (int p : {0, 50, 90})
        set.Files().Items(0)->Jumps().Add(p);
    rec = set.GetFullFileDetails(0);
    // The first position is 0, which would look like none, so it is reported as 1.
    EXPECT_EQ(TSharedChosenFilesClass::FirstJumpPosition(rec), 1);
    EXPECT_EQ(TSharedChosenFilesClass::NextJumpPosition(rec), 50);
    EXPECT_EQ(TSharedChosenFilesClass::NextJumpPosition(rec), 90);
    EXPECT_EQ(TSharedChosenFilesClass::NextJumpPosition(rec), 0);
    // Each call takes its position out of the list. The record is a copy, but its pointer leads to
    // the list in the set, so walking through the positions empties that one and cannot be
    // repeated.
    EXPECT_TRUE(set.Files().Items(0)->Jumps().IsEmpty());
}

class ChosenTextsLocale : public ::testing::Test {
protected:
    // Put back after each test, also when one has failed halfway, so that a foreign locale does
    // not reach the tests behind it.
    void TearDown() override { QLocale::setDefault(saved); }
    QLocale saved;
};

TEST_F(ChosenTextsLocale, JulianDatesAndTheirTexts)
{
    EXPECT_DOUBLE_EQ(DateTimeToJulianAddingConst(QDateToDateTime(QDate(2011, 3, 4))), 2455624.5);
    // Day zero of TDateTime is midnight at the start of 30 December 1899, Julian 2415018.5. 4
    // March 2011 is 40,606 days later, which gives the 2455624.5 above.
    EXPECT_DOUBLE_EQ(JulianToDateTimeRemovingConst(2415018.5), 0);
    double julian = 0;
    EXPECT_TRUE(UserStrDateAndTimeParsed(QStringLiteral(" 2011-03-04 "), julian));
    EXPECT_DOUBLE_EQ(julian, 2455624.5);
    EXPECT_TRUE(UserStrDateAndTimeParsed(QStringLiteral("2011-03-04 12:00"), julian));
    // Noon adds half a day to 2455624.5.
    EXPECT_DOUBLE_EQ(julian, 2455625.0);
    for (const char *bad : {"", "yesterday", "2011-13-40", "4 March"}) {
        // A value that no date here would give, to show that a failed parse leaves the variable
        // alone.
        julian = 7;
        EXPECT_FALSE(UserStrDateAndTimeParsed(QString::fromLatin1(bad), julian)) << bad;
        EXPECT_EQ(julian, 7);
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(JulianToStringRemovingConst(2455624.5), QStringLiteral("3/4/2011"));
    // The same characters would be 3 April where the day comes first. The user's locale decides,
    // while the form with the year in front is read the same way everywhere.
    EXPECT_TRUE(UserStrDateAndTimeParsed(QStringLiteral("3/4/2011"), julian));
    EXPECT_DOUBLE_EQ(julian, 2455624.5);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(JulianToStringRemovingConst(2455624.5), QStringLiteral("04.03.2011"));
    EXPECT_TRUE(UserStrDateAndTimeParsed(QStringLiteral("04.03.2011"), julian));
    EXPECT_DOUBLE_EQ(julian, 2455624.5);
    // Zero stands for no date and gives an empty text, as does a value that is not a number.
    EXPECT_EQ(JulianToStringRemovingConst(0), QString());
    EXPECT_EQ(JulianToStringRemovingConst(std::numeric_limits<double>::quiet_NaN()), QString());
}

TEST_F(ChosenTextsLocale, NumbersCarryTheUsersDigitGrouping)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(IntToDecStr(1234567), QStringLiteral("1,234,567"));
    // Beyond the range of 32 bits, and the sign stays in front of the grouped digits.
    EXPECT_EQ(IntToDecStr(-5000000000), QStringLiteral("-5,000,000,000"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(IntToDecStr(1234567), QStringLiteral("1.234.567"));
    EXPECT_EQ(IntToDecStr(12), QStringLiteral("12"));
}

TEST(ChosenTextsNames, SuggestedFilename)
{
    TSharedChosenFilesClass one(false, {}, 10);
    one.AddedAFile(record(QStringLiteral("report.v2.txt"), 1), QStringLiteral("/data/texts"));
    // Only the last ending is taken off, so a dot inside the name survives.
    EXPECT_EQ(one.SuggestedFilename(), QStringLiteral("report.v2"));

    TSharedChosenFilesClass several(false, {}, 10);
    // The separator behind /d/second/ is ignored and / has no last part to offer. Four names are
    // used at most, so fifth is left out.
    for (const char *folder : {"/d/first", "/d/second/", "/", "/d/third", "/d/fourth", "/d/fifth"})
        several.AddedAFile(record(QStringLiteral("x.txt"), 1), QString::fromLatin1(folder));
    EXPECT_EQ(several.SuggestedFilename(), Format(_MVTheseFiles, {QStringLiteral("first, second, third, fourth")}));

    TSharedChosenFilesClass wide(false, {}, 10);
    // Four names of 20 letters make 86 characters with their separators. After two names and two
    // separators 44 are used, which leaves 16 of the 60 for the third name.
    for (int i = 0; i < 4; ++i)
        wide.AddedAFile(record(QStringLiteral("x.txt"), 1), QStringLiteral("/d/") + QString(20, QChar(u'a' + i)));
    // Cut to 60 characters, and no delimiter left at the cut.
    const QString cut = QString(20, u'a') + QStringLiteral(", ") + QString(20, u'b') + QStringLiteral(", ")
                        + QString(16, u'c');
    EXPECT_EQ(wide.SuggestedFilename(), Format(_MVTheseFiles, {cut}));

    // A cut that ends on the separator leaves no separator behind.
    TSharedChosenFilesClass atComma(false, {}, 10);
    // 28 + 2 + 28 + 2 is exactly 60, so the cut falls right behind the second separator, which is
    // then taken off.
    for (int i = 0; i < 3; ++i)
        atComma.AddedAFile(record(QStringLiteral("x.txt"), 1), QStringLiteral("/d/") + QString(28, QChar(u'a' + i)));
    EXPECT_EQ(atComma.SuggestedFilename(),
              Format(_MVTheseFiles, {QString(28, u'a') + QStringLiteral(", ") + QString(28, u'b')}));
    // The second argument limits the number of names and not the length, so all 20 letters of the
    // first name remain.
    EXPECT_EQ(FolderNamesAsText({QStringLiteral("/x/") + QString(20, u'a'), QStringLiteral("/x/b")}, 1), QString(20, u'a'));
}

}  // namespace
