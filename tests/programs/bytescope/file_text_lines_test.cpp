/*
 * Writes small files into a scratch folder and checks how TByteSource reads and searches them, and
 * how TFileTextLines turns them into lines. The text tests open a source, hand it to
 * TFileTextLines and call Build before they ask for lines or offsets. Expected values come from
 * the bytes just written, from offsets worked out by hand, or from a plain search of the same
 * bytes in memory. Build also obeys the process-wide panic_mode, so a test that sets it has to
 * clear it again.
 */
#include "programs/bytescope/byte_source.h"
#include "programs/bytescope/file_text_lines.h"

#include "outside/mykpsmall.h"
#include "outside/run_context.h"
#include "testsupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <random>

#include <sys/stat.h>

namespace {

using testsupport::ScratchDir;

using testsupport::Utf16;

// A failed open is recorded but does not end the test, so the caller then gets a source that is
// not open and its own checks on Build or Count fail as well.
std::shared_ptr<TByteSource> OpenSource(const QString &name)
{
    auto source = std::make_shared<TByteSource>();
    EXPECT_TRUE(source->Open(name));
    return source;
}

TEST(FileTextLines, DecodesByMarkOrContentAndSplitsAtEveryLineEnd)
{
    const QString e = QString::fromUtf8("\xC3\xA9");  // é
    struct Case {
        const char *name;
        QByteArray bytes;
        TTextEncoding encoding;
        // Size in bytes of the mark at the start of the file, 0 when there is none.
        int64_t mark;
        QStringList lines;
    };
    // Plain ASCII counts as Ansi1252. Without a mark, E9 before a line feed is not valid UTF-8, so
    // that text is 1252 too; with a mark the encoding stays and each bad byte shows as U+FFFD. A
    // CR not followed by LF ends a line by itself, so "a\r\rb" holds an empty line. A final line
    // end opens no further line: "\n" is one empty line, while a file with only a mark has none.
    const Case cases[] = {
        {"ascii lf", "ab\ncd\n", TTextEncoding::Ansi1252, 0, {"ab", "cd"}},
        {"ascii crlf, no final end", "ab\r\ncd", TTextEncoding::Ansi1252, 0, {"ab", "cd"}},
        {"lone cr and empty lines", "a\r\rb\n\nc", TTextEncoding::Ansi1252, 0, {"a", "", "b", "", "c"}},
        {"1252 without mark", "caf\xE9\n\x80", TTextEncoding::Ansi1252, 0, {QStringLiteral("caf") + e, QString(QChar(0x20AC))}},
        {"utf-8 without mark", "caf\xC3\xA9\r\nx", TTextEncoding::Utf8, 0, {QStringLiteral("caf") + e, "x"}},
        {"utf-8 with mark", "\xEF\xBB\xBFz\xC3\xA9\n", TTextEncoding::Utf8, 3, {QStringLiteral("z") + e}},
        {"bad utf-8 with mark", "\xEF\xBB\xBF" "a\xC3(\xFF", TTextEncoding::Utf8, 3, {QStringLiteral("a\uFFFD(\uFFFD")}},
        {"utf-16le", "\xFF\xFE" + Utf16(QStringLiteral("ab\r\n") + e + QStringLiteral("\n"), true), TTextEncoding::Utf16LE, 2,
         {"ab", e}},
        {"utf-16be", "\xFE\xFF" + Utf16(QStringLiteral("ab\nc"), false), TTextEncoding::Utf16BE, 2, {"ab", "c"}},
        {"odd-sized utf-16", "\xFF\xFE" + Utf16(QStringLiteral("a\nb"), true) + "x", TTextEncoding::Utf16LE, 2,
         {"a", QStringLiteral("b\uFFFD")}},
        {"lone surrogates", "\xFF\xFE" + Utf16(QString(QChar(0xD800)) + QStringLiteral("x") + QChar(0xDC00), true),
         TTextEncoding::Utf16LE, 2, {QStringLiteral("\uFFFDx\uFFFD")}},
        {"surrogate pair kept", "\xFF\xFE" + Utf16(QString::fromUcs4(U"\U0001F600"), true), TTextEncoding::Utf16LE, 2,
         {QString::fromUcs4(U"\U0001F600")}},
        {"mark only", "\xFF\xFE", TTextEncoding::Utf16LE, 2, {}},
        {"single line end", "\n", TTextEncoding::Ansi1252, 0, {""}},
    };
    ScratchDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TFileTextLines lines(OpenSource(dir.write(QStringLiteral("t.txt"), c.bytes)));
        ASSERT_TRUE(lines.Build());
        EXPECT_EQ(lines.Encoding(), c.encoding);
        EXPECT_EQ(lines.MarkSize(), c.mark);
        // Fatal on purpose: with more lines than expected, the loop below would index past the end
        // of c.lines.
        ASSERT_EQ(lines.Count(), c.lines.size());
        for (int i = 0; i < lines.Count(); ++i)
            EXPECT_EQ(lines.Line(i), c.lines.at(i)) << i;
        // One past the last line gives an empty string.
        EXPECT_EQ(lines.Line(lines.Count()), QString());
    }
}

TEST(FileTextLines, SparseIndexFindsEveryLineAndEveryOffset)
{
    // Lines of varying length in UTF-8 with CR LF ends, over several index strides.
    QByteArray bytes;
    QList<int64_t> starts;
    QStringList expected;
    for (int i = 0; i < 1000; ++i) {
        starts << bytes.size();
        const QString line = QString(i % 7, QChar(0xE9)) + QString::number(i);
        expected << line;
        bytes += line.toUtf8() + "\r\n";
    }
    ScratchDir dir;
    TFileTextLines lines(OpenSource(dir.write(QStringLiteral("many.txt"), bytes)));
    ASSERT_TRUE(lines.Build());
    EXPECT_EQ(lines.Encoding(), TTextEncoding::Utf8);
    ASSERT_EQ(lines.Count(), 1000);
    // Asked out of order, backwards and forwards, so a line cannot depend on the one read before
    // it; several of the numbers sit on or beside 256 and 512.
    for (int i : {999, 0, 257, 256, 255, 513, 3, 998, 512})
        EXPECT_EQ(lines.Line(i), expected.at(i)) << i;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(lines.LineStart(i), starts.at(i)) << i;
        // First byte after the line, its CR LF included: the next line's start, or the file size
        // for the last line.
        const int64_t end = i + 1 < 1000 ? starts.at(i + 1) : bytes.size();
        EXPECT_EQ(lines.LineOfByteOffset(starts.at(i)), i);
        EXPECT_EQ(lines.LineOfByteOffset(end - 1), i);  // the line feed belongs to its line
    }
    // Character 3 of line 6 ("ééééééé6"... ) lies after three two-byte characters.
    EXPECT_EQ(lines.ByteOffsetOfCharacter(6, 3), starts.at(6) + 6);
    // An offset beyond the file counts as the last line.
    EXPECT_EQ(lines.LineOfByteOffset(bytes.size() + 100), 999);
}

TEST(FileTextLines, OffsetsOfUtf16AndMarkedTexts)
{
    ScratchDir dir;
    const QByteArray bytes = "\xFF\xFE" + Utf16(QStringLiteral("abc\r\nde\nf"), true);
    TFileTextLines lines(OpenSource(dir.write(QStringLiteral("u.txt"), bytes)));
    ASSERT_TRUE(lines.Build());
    EXPECT_EQ(lines.LineStart(0), 2);
    EXPECT_EQ(lines.LineStart(1), 12);
    EXPECT_EQ(lines.LineStart(2), 18);
    EXPECT_EQ(lines.ByteOffsetOfCharacter(1, 1), 14);
    EXPECT_EQ(lines.LineOfByteOffset(0), 0);  // inside the mark
    EXPECT_EQ(lines.LineOfByteOffset(11), 0);
    EXPECT_EQ(lines.LineOfByteOffset(12), 1);
    EXPECT_EQ(lines.LineOfByteOffset(18), 2);
}

TEST(FileTextLines, LongLinesAreDecodedOnlyAsFarAsShown)
{
    ScratchDir dir;
    QByteArray bytes(3 * int(TFileTextLines::kMaxShownLineBytes), 'a');
    bytes += "\nnext";
    TFileTextLines lines(OpenSource(dir.write(QStringLiteral("long.txt"), bytes)));
    ASSERT_TRUE(lines.Build());
    ASSERT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines.Line(0).size(), TFileTextLines::kMaxShownLineBytes);
    EXPECT_EQ(lines.Line(1), QStringLiteral("next"));
}

TEST(FileTextLines, StopEndsThePassEarly)
{
    ScratchDir dir;
    TFileTextLines lines(OpenSource(dir.write(QStringLiteral("s.txt"), QByteArray(300000, '\n'))));
    ProcessRunContext().panic_mode.store(1);
    // Not fatal, so that the reset below is reached even on failure; panic_mode left at 1 would
    // stop later builds in the same process.
    EXPECT_FALSE(lines.Build());
    ProcessRunContext().panic_mode.store(0);
    EXPECT_LT(lines.Count(), 300000);
    // A stopped object can be built again, and the second pass counts from the start instead of
    // adding to the lines already found.
    EXPECT_TRUE(lines.Build());
    EXPECT_EQ(lines.Count(), 300000);
}

TEST(ByteSource, RefusesWhatIsNoReadableRegularFile)
{
    ScratchDir dir;
    const QString fifo = dir.file(QStringLiteral("pipe"));
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // An empty name, a missing file, a folder and a named pipe. A plain blocking open of the pipe
    // would wait for a writer that never comes and hang the test.
    for (const QString &name : {QString(), dir.file(QStringLiteral("missing.txt")), dir.path(), fifo}) {
        TByteSource source;
        QString error;
        EXPECT_FALSE(source.Open(name, &error)) << name.toStdString();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(source.IsOpen());
    }
}

TEST(ByteSource, ReadsInBlocksAndSeesAFileShrinkOrGrow)
{
    ScratchDir dir;
    QByteArray bytes(int(TByteSource::kBlockSize) * 3 + 10, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    const QString name = dir.write(QStringLiteral("b.bin"), bytes);
    TByteSource source;
    ASSERT_TRUE(source.Open(name));
    EXPECT_EQ(source.Size(), bytes.size());
    QByteArray got(200, '\0');
    // The read starts 100 bytes before the end of the first block, so it takes 100 bytes from each
    // of two blocks.
    const int64_t across = TByteSource::kBlockSize - 100;
    ASSERT_EQ(source.Read(across, got.data(), 200), 200);
    EXPECT_EQ(got, bytes.mid(across, 200));
    // Only five bytes are left, so the read is short and returns the number it got.
    EXPECT_EQ(source.Read(bytes.size() - 5, got.data(), 200), 5);
    EXPECT_EQ(source.Byte(bytes.size()), -1);
    EXPECT_EQ(source.Byte(-1), -1);

    QFile::resize(name, 100);
    source.Refresh();
    EXPECT_EQ(source.Byte(50), uint8_t(bytes[50]));
    EXPECT_EQ(source.Byte(100), -1);
    EXPECT_EQ(source.Byte(across), -1);
    // The contents repeat every 256 bytes and these four start at place 156 of that cycle, so the
    // 100 bytes that remain cannot hold them. A hit would come from data read before the file
    // shrank.
    EXPECT_EQ(source.Find(bytes.mid(across, 4), 0, source.Size()), -1);
    QFile::resize(name, 200);
    source.Refresh();
    // Growing the file fills it with zeros. This byte was 26 at first (150 * 7 modulo 256), so 0
    // shows that the old block is not reused.
    EXPECT_EQ(source.Byte(150), 0);
}

TEST(ByteSource, FindAgreesWithAPlainSearchAcrossPieces)
{
    ScratchDir dir;
    // Matches at 0, at a 64 KiB block join, at the joins of the pieces a
    // search reads, and at the end.
    const int64_t piece = TByteSource::kFindPieceSize;
    QByteArray bytes(2 * piece + 3 * 1024 * 1024, 'x');
    const QByteArray needle("NEEDLE");
    for (int64_t at : {int64_t(0), TByteSource::kBlockSize - 3, piece - 2, piece + 11, 2 * piece - 6, 2 * piece + 1,
                       int64_t(bytes.size() - 6)})
        bytes.replace(at, needle.size(), needle);
    TByteSource source;
    ASSERT_TRUE(source.Open(dir.write(QStringLiteral("f.bin"), bytes)));
    // Alignment counts from the start of the file, not from where the search begins. With 2, the
    // match at kBlockSize - 3 drops out because its offset is odd.
    for (int alignment : {1, 2}) {
        QList<int64_t> expected, found;
        for (qsizetype at = bytes.indexOf(needle); at >= 0; at = bytes.indexOf(needle, at + 1))
            if (at % alignment == 0)
                expected << at;
        for (int64_t at = source.Find(needle, 0, source.Size(), alignment); at >= 0;
             at = source.Find(needle, at + 1, source.Size(), alignment))
            found << at;
        EXPECT_EQ(found, expected) << alignment;
    }
    // A match must lie wholly below the end given.
    EXPECT_EQ(source.Find(needle, 1, bytes.size() - 1), int64_t(TByteSource::kBlockSize - 3));
    // The six bytes from size - 6 end at size, one byte past the end given.
    EXPECT_EQ(source.Find(needle, bytes.size() - 6, bytes.size() - 1), -1);
    EXPECT_EQ(source.Find(QByteArray(), 0, bytes.size()), -1);
}

TEST(ByteSource, TheNearestOfSeveralPatternsIsThePlainSearchsNearest)
{
    ScratchDir dir;
    // Text with few distinct bytes, so every pattern is met often, its
    // rarest byte too; patterns of several lengths and alignments.
    std::mt19937 random(11);
    // The seed is fixed, so every run searches the same bytes.
    QByteArray bytes(TByteSource::kFindPieceSize + 300000, '\0');
    for (char &b : bytes)
        b = "ab \n\xD1\x82"[random() % 6];
    TByteSource source;
    ASSERT_TRUE(source.Open(dir.write(QStringLiteral("few.bin"), bytes)));
    // One pattern is given twice and one is empty; neither may change the answer.
    const QList<TSearchPattern> patterns{{"ab\nb", 1}, {"\xD1\x82 a\xD1", 1}, {"b b", 2}, {"ab\nb", 1}, {{}, 1}};
    const auto plainNearest = [&](int64_t from) {
        int64_t nearest = -1;
        for (const TSearchPattern &p : patterns) {
            // indexOf finds an empty pattern right where it starts, which would make every answer
            // equal to from.
            if (p.bytes.isEmpty())
                continue;
            for (qsizetype at = bytes.indexOf(p.bytes, from); at >= 0; at = bytes.indexOf(p.bytes, at + 1))
                if (at % p.alignment == 0) {
                    if (nearest < 0 || at < nearest)
                        nearest = at;
                    // Matches come in rising order, so the first aligned one is this pattern's
                    // nearest.
                    break;
                }
        }
        return nearest;
    };
    for (int64_t from : {int64_t(0), int64_t(1), int64_t(12345), TByteSource::kFindPieceSize - 3,
                         int64_t(bytes.size() - 40)}) {
        int64_t plain = plainNearest(from);
        EXPECT_EQ(source.FindNearest(patterns, from, bytes.size()), plain) << from;
    }
    // None where no pattern can be.
    EXPECT_EQ(source.FindNearest({{"zz", 1}, {"\xFF", 1}}, 0, bytes.size()), -1);
}

}  // namespace
