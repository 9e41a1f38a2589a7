/*
 * Drives TMyMemStream against real files in a scratch folder, then checks the message functions
 * and the places searched for langinfo.txt. The usual path is to write or name a file, build a
 * stream on it in one mode, read or write, call Free, and then compare bytes. The stream reports
 * through shared state rather than exceptions: LegacyState holds the success flags, which are
 * looked at after Free, and the fixture's recorder holds the notices shown. Some cases also look
 * at the window's position fields, so they depend on exactly when a refill happens.
 */
#include "legacy_fixture.h"

#include "programs/legacylift/mdefault16.h"
#include "programs/legacylift/mystream16.h"

#include "outside/user_folders.h"

#include <QCoreApplication>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>

namespace {

class MemStream : public LegacyTest {};

// The seed alone decides the bytes, so a failing comparison can be repeated. The bound 256 is
// exclusive, so all byte values from 0 to 255 can occur, zeros included.
QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, '\0');
    for (char &c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

TEST_F(MemStream, RecordsOfRandomSizesOverManyRefillsGiveTheFileExactly)
{
    // Five whole windows and a part of a sixth make the reads cross several refills and end in a
    // window that is not full.
    const QByteArray original = randomBytes(5 * window_data + 4321, 52);
    const QString name = scratch.write(QStringLiteral("old.dat"), original);
    const QString copyName = scratch.file(QStringLiteral("copy.dat"));

    TMyMemStream stream(name, 0, mode_read);
    QRandomGenerator sizes(7);
    QByteArray copy;
    while (copy.size() < original.size()) {
        // The upper bound 301 is exclusive, so a size is 1 to 300 and fits the record. The minimum
        // keeps the last read inside the file: with 120 bytes left and 250 drawn, 120 are asked
        // for.
        const int size = std::min<int>(int(sizes.bounded(1, 301)), int(original.size() - copy.size()));
        char record[300];
        ASSERT_EQ(stream.Read(record, size), size);
        copy.append(record, size);
    }
    stream.Free();
    EXPECT_TRUE(LegacyState().stream_ok);

    QFile out(copyName);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(copy);
    out.close();
    // The paths go to the shell as the encoded bytes the file system uses, in quotes so that
    // blanks do not split them. The status of cmp is 0 when both files hold the same bytes, which
    // checks the copy independently of QByteArray.
    const QByteArray command = "cmp -s '" + QFile::encodeName(name) + "' '" + QFile::encodeName(copyName) + "'";
    EXPECT_EQ(std::system(command.constData()), 0);
    EXPECT_EQ(copy, original);
    EXPECT_TRUE(recorder.seen.isEmpty());
}

TEST_F(MemStream, AReadEndingAtTheWindowsDataEndIsServedFromTheWindowOneMoreRefills)
{
    // The 100 bytes beyond one window are what the second fill has to find.
    const QByteArray original = randomBytes(window_data + 100, 3);
    const QString name = scratch.write(QStringLiteral("old.dat"), original);
    TMyMemStream stream(name, 0, mode_read);
    QByteArray first(window_data, '\0');
    stream.Read(first.data(), window_data);
    EXPECT_EQ(first, original.left(window_data));
    // The window is used up but still the first one: it starts at 0 and the position stands at its
    // end. Refilling waits until a byte is really needed.
    EXPECT_EQ(stream.start_pos, 0);
    EXPECT_EQ(stream.buf_pos, window_data);

    char next = 0;
    stream.Read(&next, 1);
    // One byte more moves the window's start to window_data, loads the 100 bytes left, and leaves
    // the position at 1, behind the byte just served.
    EXPECT_EQ(stream.start_pos, window_data);
    EXPECT_EQ(stream.numread, 100);
    EXPECT_EQ(stream.buf_pos, 1);
    EXPECT_EQ(next, original[window_data]);
}

TEST_F(MemStream, PastTheEndComeZerosWithoutAnError)
{
    const QString name = scratch.write(QStringLiteral("old.dat"), "abc");
    TMyMemStream stream(name, 0, mode_read);
    // Ones are put in first so that each zero found later was written by Read and was not there
    // before.
    char bytes[6] = {1, 1, 1, 1, 1, 1};
    stream.Read(bytes, 6);
    EXPECT_EQ(QByteArray(bytes, 6), QByteArray("abc\0\0\0", 6));
    // Far past the end, over several refills, still zeros (never the
    // file's bytes again).
    QByteArray block(300, '\x01');
    // 700 reads of 300 bytes ask for 210,000 bytes from a file of three.
    for (int i = 0; i < 700; ++i) {
        stream.Read(block.data(), 300);
        ASSERT_EQ(block, QByteArray(300, '\0')) << "read " << i;
    }
    stream.Free();
    EXPECT_TRUE(LegacyState().stream_ok);
    EXPECT_TRUE(recorder.seen.isEmpty());
}

TEST_F(MemStream, AStartAtOrPastTheEndReadsFromTheStart)
{
    const QString name = scratch.write(QStringLiteral("old.dat"), "abcdef");
    struct Case {
        int32_t start;
        char expected;
    };
    // In a file of six bytes the last usable start is 5. Start 6 equals the length and already
    // falls back to the first byte, as do 100 and the negative start.
    for (const Case &c : {Case{2, 'c'}, Case{5, 'f'}, Case{6, 'a'}, Case{100, 'a'}, Case{-4, 'a'}}) {
        TMyMemStream stream(name, c.start, mode_read);
        char byte = 0;
        stream.Read(&byte, 1);
        EXPECT_EQ(byte, c.expected) << "start " << c.start;
    }
}

TEST_F(MemStream, StrReadGivesNullForZeroAndNBytesWithAZeroBehind)
{
    // Each string has a two-byte length, low byte first, and then its text: length 0, then 3 with
    // "ABC", then 1 with "Z".
    QByteArray bytes = testsupport::hexBytes("00 00  03 00 41 42 43  01 00 5a");
    const QString name = scratch.write(QStringLiteral("old.dat"), bytes);
    TMyMemStream stream(name, 0, mode_read);
    const QByteArray none = stream.StrRead();
    // Length zero gives a null array, not merely an empty one, so callers can test it with isNull.
    EXPECT_TRUE(none.isNull());
    const QByteArray abc = stream.StrRead();
    ASSERT_EQ(abc.size(), 3);
    EXPECT_EQ(abc, "ABC");
    // The zero lies behind the counted bytes: the size stays 3, yet the data can be used as a C
    // string.
    EXPECT_EQ(abc.constData()[3], '\0');
    EXPECT_EQ(stream.StrRead(), "Z");
    stream.Free();
    EXPECT_TRUE(LegacyState().stream_ok);
}

TEST_F(MemStream, AStringLengthBeyondTheWindowFailsTheStreamAndGivesNothing)
{
    // Low byte first, f5 ff is 245 + 255 * 256 = 65525. The hundred letters behind it must not be
    // handed out as a shortened string.
    QByteArray bytes = testsupport::hexBytes("f5 ff") + QByteArray(100, 'x');  // 65525
    const QString name = scratch.write(QStringLiteral("old.dat"), bytes);
    TMyMemStream stream(name, 0, mode_read);
    EXPECT_TRUE(stream.StrRead().isNull());
    // The two length bytes are consumed and nothing more, so the position stops right behind them.
    EXPECT_EQ(stream.buf_pos, 2);
    // A raw read as large fails the same way and stays inside the window.
    QByteArray big(window_data + 1, '\x01');
    // The refused read returns 0 but still clears the caller's whole buffer, so no earlier
    // contents pass for file data.
    EXPECT_EQ(stream.Read(big.data(), window_data + 1), 0);
    EXPECT_EQ(big, QByteArray(window_data + 1, '\0'));
    stream.Free();
    EXPECT_FALSE(LegacyState().stream_ok);
}

TEST_F(MemStream, StrWriteWritesTheLengthAndTheTextWithoutItsTerminator)
{
    const QString name = scratch.file(QStringLiteral("new.dat"));
    TMyMemStream stream(name, 0, mode_memory);
    stream.StrWrite(QByteArray("Hi"));
    // A null array is written as the bare length 00 00, which StrRead turns back into null.
    stream.StrWrite(QByteArray());
    // The text counts up to its first zero byte, although the array holds five: the file gets 02
    // 00 and "ab", and "cd" is dropped.
    stream.StrWrite(QByteArray("ab\0cd", 5));
    stream.Free();
    EXPECT_TRUE(LegacyState().stream_ok);
    EXPECT_EQ(testsupport::ScratchDir::read(name), testsupport::hexBytes("02 00 48 69  00 00  02 00 61 62"));
}

TEST_F(MemStream, AMissingFileFailsOnceGivesZerosAndIsNeverTouched)
{
    const QString name = scratch.file(QStringLiteral("missing.dat"));
    TMyMemStream stream(name, 0, mode_read);
    // The notice comes from the constructor, before anything is read.
    ASSERT_EQ(recorder.seen.size(), 1);
    EXPECT_EQ(recorder.seen[0].notice.text, QStringLiteral("Failed to read\r") + name);
    EXPECT_EQ(recorder.seen[0].notice.kind, TNoticeKind::Error);
    EXPECT_EQ(recorder.seen[0].notice.buttons, (QList<int>{nbOK, nbHelp}));
    EXPECT_EQ(recorder.seen[0].helpContext, 401);
    char bytes[4] = {1, 1, 1, 1};
    stream.Read(bytes, 4);
    EXPECT_EQ(QByteArray(bytes, 4), QByteArray(4, '\0'));
    QByteArray block(300, '\x01');
    // Reading on after the failure asks for 90,000 bytes, and the notice count below must still be
    // one.
    for (int i = 0; i < 300; ++i)
        stream.Read(block.data(), 300);
    EXPECT_EQ(block, QByteArray(300, '\0'));
    EXPECT_TRUE(stream.StrRead().isNull());
    stream.Free();
    EXPECT_FALSE(LegacyState().stream_ok);
    EXPECT_EQ(recorder.seen.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(name));
}

// Notes the length of each piece and then lets the base class write it, so the file is really made
// while the test sees how the data was cut up.
class PieceCountingStream : public TMyMemStream {
public:
    using TMyMemStream::TMyMemStream;
    QList<qint64> pieces;

protected:
    qint64 WritePiece(const char *data, qint64 length) override
    {
        pieces.append(length);
        return TMyMemStream::WritePiece(data, length);
    }
};

TEST_F(MemStream, FreeingAnAppendStreamOnAMissingFileCreatesItInPieces)
{
    const QString name = scratch.file(QStringLiteral("appended.dat"));
    // Two full pieces and a rest of 10 bytes give the three lengths expected below.
    const QByteArray contents = randomBytes(2 * append_piece + 10, 11);
    PieceCountingStream stream(name, 0, mode_append);
    stream.Write(contents.constData(), int32_t(contents.size()));
    stream.Free();
    EXPECT_TRUE(LegacyState().stream_ok);
    EXPECT_EQ(testsupport::ScratchDir::read(name), contents);
    EXPECT_EQ(stream.pieces, (QList<qint64>{append_piece, append_piece, 10}));
    EXPECT_TRUE(recorder.seen.isEmpty());
}

TEST_F(MemStream, AppendingGoesBehindTheFilesBytes)
{
    const QString name = scratch.write(QStringLiteral("appended.dat"), "old");
    TMyMemStream stream(name, 0, mode_append);
    stream.StrWrite("new");
    stream.Free();
    // The size 8 is given because the text holds a zero byte: three old bytes, the length 03 00,
    // then "new".
    EXPECT_EQ(testsupport::ScratchDir::read(name), QByteArray("old\x03\x00new", 8));
}

TEST_F(MemStream, AFailedSaveSaysSo)
{
    // The parent folders do not exist, so the file cannot be created.
    const QString name = scratch.file(QStringLiteral("no/such/folder/new.dat"));
    {
        // The block destroys the stream before the checks. A single notice afterwards also shows
        // that the destructor does not report the failure again after Free.
        TMyMemStream stream(name, 0, mode_memory);
        stream.StrWrite("x");
        stream.Free();
    }
    EXPECT_FALSE(LegacyState().stream_ok);
    EXPECT_FALSE(LegacyState().close_ok);
    ASSERT_EQ(recorder.seen.size(), 1);
    EXPECT_EQ(recorder.seen[0].notice.text, QStringLiteral("Failed to save\r") + name);
    EXPECT_EQ(recorder.seen[0].notice.buttons, (QList<int>{nbOK, nbHelp}));
    EXPECT_EQ(recorder.seen[0].helpContext, 400);

}

TEST_F(MemStream, MemoryModeSavesTheBlockAsAWholeFile)
{
    const QString name = scratch.write(QStringLiteral("whole.dat"), "previous contents");
    TMyMemStream stream(name, 0, mode_memory);
    const header_record head{1, 2, 3, 4};
    // Two bytes of the header are written, the value 1 as 01 00. StrWrite then adds 02 00 and
    // "ab", and nothing of the longer previous contents may remain.
    stream.Write(&head.collno, 2);
    stream.StrWrite("ab");
    stream.Free();
    EXPECT_TRUE(LegacyState().stream_ok);
    EXPECT_EQ(testsupport::ScratchDir::read(name), testsupport::hexBytes("01 00 02 00 61 62"));
}

TEST_F(MemStream, GetA255PcharPointsIntoTheWindowWithoutSkipping)
{
    const QString name = scratch.write(QStringLiteral("old.dat"), QByteArray("\x03xyz\x00", 5));
    TMyMemStream stream(name, 0, mode_read);
    const char *text = stream.GetA255Pchar();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(*text, 'x');
    // Just the length byte is consumed. The pointer shows the text in place, and the caller has to
    // read past the three letters itself before asking for the next string.
    EXPECT_EQ(stream.buf_pos, 1);
    char skip[3];
    stream.Read(skip, 3);
    // The next length byte is zero, which gives a null pointer rather than an empty text.
    EXPECT_EQ(stream.GetA255Pchar(), nullptr);
}

// Messages of the old units: text, buttons, help context, result.
TEST_F(MemStream, TheOldMessagesShowTheirTextsButtonsAndHelp)
{
    // The recorder's answer stands for the button pressed. ShowCouldntFind hands it back, whereas
    // the other three return fixed truth values for OK.
    recorder.answer = nbCancel;
    EXPECT_EQ(ShowCouldntFind(QStringLiteral("/x/a.dat")), nbCancel);
    recorder.answer = nbOK;
    EXPECT_FALSE(ShowFailedToRead(QStringLiteral("/x/b.dat")));
    EXPECT_FALSE(ShowFailedToSave(QStringLiteral("/x/c.dat")));
    EXPECT_TRUE(ShowWrongFormat());
    struct Expected {
        QString text;
        QList<int> buttons;
        int32_t help;
    };
    const QList<Expected> expected = {
        {QStringLiteral("Couldn't find\r/x/a.dat"), {nbOK, nbCancel, nbHelp}, 465},
        {QStringLiteral("Failed to read\r/x/b.dat"), {nbOK, nbHelp}, 401},
        {QStringLiteral("Failed to save\r/x/c.dat"), {nbOK, nbHelp}, 400},
        {QStringLiteral("Wrong format in\r") + LegacyState().langinfo_file_name, {nbOK, nbHelp}, 422},
    };
    // Notices are compared by index, so the expected list has to keep the order of the calls
    // above. The size is asserted first because the loop indexes both lists.
    ASSERT_EQ(recorder.seen.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(recorder.seen[i].notice.text, expected[i].text);
        EXPECT_EQ(recorder.seen[i].notice.kind, TNoticeKind::Error);
        EXPECT_EQ(recorder.seen[i].notice.buttons, expected[i].buttons) << i;
        EXPECT_EQ(recorder.seen[i].helpContext, expected[i].help) << i;
    }
}

// A death test matches its pattern against what the child process prints to standard error, so the
// notice has to be printed there to be seen.
class StandardErrorNotifier : public TNotifier {
public:
    int Notify(const TNotice &notice) override
    {
        std::fprintf(stderr, "%s\n", notice.text.toUtf8().constData());
        return nbOK;
    }
};

TEST(MemStreamDeath, AReadOfNothingIsABugThatHaltsTheProgram)
{
    // In this style the child runs the test program afresh instead of continuing from a fork,
    // which is the dependable way when threads may exist. The notifier set inside the statement
    // therefore changes nothing in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            StandardErrorNotifier notifier;
            SetNotifier(&notifier);
            TMyMemStream stream(QStringLiteral("/nonexistent/old.dat"), 0, mode_read);
            char byte = 0;
            stream.Read(&byte, 0);
        },
        ::testing::ExitedWithCode(1), "sorry -- there's a bug \\(TmyMemStream\\): halting");
}

// A user's own copy, beside the program or in the data folder, comes
// before the suite's own, which the build puts in the instructions folder.
TEST(LanguageFileName, IsLookedForBesideTheProgramThenInTheDataFolderThenTheSuitesOwn)
{
    const QString besideProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/langinfo.txt");
    const QString inData = UserReadWriteFolder() + QStringLiteral("/langinfo.txt");
    const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/instructions/langinfo.txt");
    // The comparison includes the order, which is the order of preference.
    EXPECT_EQ(DefaultLanguageInfoPlaces(), (QStringList{besideProgram, inData, shipped}));
}

}  // namespace
