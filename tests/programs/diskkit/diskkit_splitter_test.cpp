/*
 * Checks how separator patterns match lines and how TTextSplitter cuts a text file into numbered
 * pieces on disk. The pattern tests call the free functions directly, while the others share a
 * fixture whose settings read from "in" and write to "out" below a scratch folder. Such a test
 * writes an input, adjusts the settings, builds a splitter from them and calls SplitOneFile, then
 * compares the returned count with the piece names and bytes found on disk. Settings have to be
 * complete before the splitter is built, because its constructor is what receives them.
 */
#include "programs/diskkit/diskkit_splitter.h"

#include "outside/generalruntime_const.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using testsupport::ScratchDir;

TEST(SplitterPattern, SeparatorLines)
{
    // In these patterns * stands for a run of characters, # for a digit, ^ for a letter and ? for
    // a mark such as a comma but not a space. A backslash makes the next character plain.
    const struct {
        const char *separator, *line;
        bool separates;
    } cases[] = {
        {"<text*>", "<text id=5>", true},
        {"<text*>", "<text id=5", false},       // no closing character
        {"<text*>", "text>", false},
        {"@@#", "@@7 and more", true},
        {"@@#", "@@x", false},                 // a letter where a digit stands
        {"@@#", "@@", true},                   // positions past the line are not checked
        {"==^", "==a", true},
        {"==^", "==1", false},
        {"==?", "==,", true},
        {"==?", "== ", false},
        {"\\*\\*", "**", true},                // escaped wildcards are plain
        {"\\*\\*", "*x", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.separator) + " / " + c.line);
        EXPECT_EQ(IsSeparatorLine(QString::fromLatin1(c.line), MakeSplitterPattern(QString::fromLatin1(c.separator))),
                  c.separates);
    }
    // A separator may not begin with a wildcard, so each of the four is tried in first place, and
    // all must give the same message.
    for (const char *bad : {"^a", "#1", "*x", "?y"})
        EXPECT_EQ(SplitterSeparatorProblem(QString::fromLatin1(bad)), QString(_MVEndOfTextSeparatorMustntStartWild)) << bad;
    EXPECT_EQ(SplitterSeparatorProblem(QString()), QString(_MVChooseAnEndOfTextSeparator));
    EXPECT_EQ(SplitterSeparatorProblem(QStringLiteral("<end>")), QString());
}

class Splitter : public ::testing::Test {
protected:
    // The size limits count lines. From 1 to 1000 they neither merge nor cut the small inputs
    // here, so a test that wants merging raises minSize itself.
    TSplitterSettings Settings(const char *separator, bool endOfText)
    {
        TSplitterSettings s;
        s.pattern = MakeSplitterPattern(QString::fromLatin1(separator));
        s.endOfText = endOfText;
        s.bracketFirst = false;
        s.minSize = 1;
        s.maxSize = 1000;
        s.source = dir.file(QStringLiteral("in"));
        s.destination = dir.file(QStringLiteral("out"));
        return s;
    }
    QStringList Pieces(const QString &folder) const
    {
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }
    ScratchDir dir;
};

TEST_F(Splitter, BeginningSeparatorsNumberFromZeroEndingOnesFromOne)
{
    // The two intro lines stand before the first <doc>, so they become piece 0000 and the three
    // marked texts become 0001 to 0003: four pieces from eight lines.
    const QString file = dir.write(QStringLiteral("in/coll.txt"),
                                   "intro 1\r\nintro 2\r\n<doc>\r\nfirst\r\n<doc>\r\nsecond\r\n<doc>\r\nthird\r\n");
    QStringList work;
    TTextSplitter begins(Settings("<doc>", false));
    EXPECT_EQ(begins.SplitOneFile(work, file), 4);
    // The output folder repeats the input's path below the source, with the dot of the file name
    // dropped: in/coll.txt gives out/colltxt, and in/sub/u.txt gives out/sub/utxt.
    const QString folder = dir.file(QStringLiteral("out/colltxt"));
    EXPECT_EQ(Pieces(folder), QStringList({"0000.txt", "0001.txt", "0002.txt", "0003.txt"}));
    EXPECT_EQ(ScratchDir::read(folder + QStringLiteral("/0000.txt")), "intro 1\r\nintro 2\r\n");
    EXPECT_EQ(ScratchDir::read(folder + QStringLiteral("/0003.txt")), "<doc>\r\nthird\r\n");
    EXPECT_EQ(work.first(), QStringLiteral("coll.txt: 8 lines"));

    QDir(folder).removeRecursively();
    // Here each separator closes its text and stays with it, so nothing precedes the first text
    // and numbering starts at 0001.
    const QString ends = dir.write(QStringLiteral("in/ends.txt"), "one\r\n</doc>\r\ntwo\r\n</doc>\r\n");
    TTextSplitter ending(Settings("</doc>", true));
    EXPECT_EQ(ending.SplitOneFile(work, ends), 2);
    EXPECT_EQ(Pieces(dir.file(QStringLiteral("out/endstxt"))), QStringList({"0001.txt", "0002.txt"}));
}

TEST_F(Splitter, ShortTextsMergeIntoTheNextAndTitlesNamePieces)
{
    QByteArray text;
    for (const char *t : {"Alpha", "Beta"}) {
        text += QByteArray(t) + "\r\nline\r\nline\r\nline\r\n</doc>\r\n";  // 5 lines with the separator
    }
    text += "Gamma\r\nline\r\n</doc>\r\n";                                  // 3 lines: merged
    text += "Delta\r\nline\r\nline\r\nline\r\nline\r\n</doc>\r\n";
    const QString file = dir.write(QStringLiteral("in/t.txt"), text);
    TSplitterSettings s = Settings("</doc>", true);
    // Alpha and Beta have exactly 5 lines and stand alone, so the minimum is inclusive. Gamma's 3
    // lines are carried into Delta's 6.
    s.minSize = 5;
    s.titleLines = 2;
    s.bracketFirst = true;
    QStringList work;
    TTextSplitter splitter(s);
    EXPECT_EQ(splitter.SplitOneFile(work, file), 3);
    const QString folder = dir.file(QStringLiteral("out/ttxt"));
    // Four texts give three files, and numbers count files, not texts. The merged piece takes its
    // title from Delta, the text that completed it, although Gamma's lines come first.
    EXPECT_EQ(Pieces(folder), QStringList({"Alpha 0001.txt", "Beta 0002.txt", "Delta 0003.txt"}));
    const QByteArray merged = ScratchDir::read(folder + QStringLiteral("/Delta 0003.txt"));
    // Only the first line of the whole piece gets brackets; Delta's first line, now in the middle,
    // stays as it was.
    EXPECT_TRUE(merged.startsWith("<Gamma>\r\nline\r\n</doc>\r\nDelta\r\n")) << merged.constData();
}

TEST_F(Splitter, ManyPiecesGoIntoNumberedSubFolders)
{
    QByteArray text;
    for (int i = 0; i < 520; ++i)
        text += "text " + QByteArray::number(i) + "\r\n#\r\n";
    const QString file = dir.write(QStringLiteral("in/many.txt"), text);
    for (bool endOfText : {false, true}) {
        SCOPED_TRACE(endOfText);
        // Without this the first pass would leave its own 0513.txt behind, and the second pass
        // could succeed on that file.
        QDir(dir.file(QStringLiteral("out"))).removeRecursively();
        QStringList work;
        TTextSplitter splitter(Settings("\\#", endOfText));
        EXPECT_GE(splitter.SplitOneFile(work, file), 513);
        // Both names mean the 513th piece, as numbering starts at 0 or at 1: the move to subfolder
        // 1 follows the count of pieces, not the number in the name.
        const QString expected = endOfText ? QStringLiteral("/1/0513.txt") : QStringLiteral("/1/0512.txt");
        EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("out/manytxt")) + expected));
    }
}

TEST_F(Splitter, EncodingsAndTitlesStaySafe)
{
    // An 8-bit source keeps its bytes; a Unicode one gives UTF-16 with a mark.
    const QString ansi = dir.write(QStringLiteral("in/ansi.txt"), "caf\xE9\r\n\x80\x81\r\n<e>\r\nna\xEFve\r\n<e>\r\n");
    QStringList work;
    TTextSplitter splitter(Settings("<e>", true));
    EXPECT_EQ(splitter.SplitOneFile(work, ansi), 2);
    // Byte 0x81 has no character in Windows-1252, so this also covers bytes that decoding and
    // encoding again could lose.
    EXPECT_EQ(ScratchDir::read(dir.file(QStringLiteral("out/ansitxt/0001.txt"))), "caf\xE9\r\n\x80\x81\r\n<e>\r\n");
    const QString utf8 = dir.write(QStringLiteral("in/sub/u.txt"), "\xEF\xBB\xBFk\xC3\xA4se\r\n<e>\r\n");
    TTextSplitter unicode(Settings("<e>", true));
    EXPECT_EQ(unicode.SplitOneFile(work, utf8), 1);
    // The length is given because UTF-16 text holds zero bytes that would end a C string: 11 code
    // units of 2 bytes make 22.
    EXPECT_EQ(ScratchDir::read(dir.file(QStringLiteral("out/sub/utxt/0001.txt"))),
              QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(u"k\u00E4se\r\n<e>\r\n"), 22));

    // Titles with separators, dots and control characters stay inside the folder.
    const QString titled = dir.write(QStringLiteral("in/titled.txt"),
                                     "../../escape\r\nx\r\n<e>\r\n..\r\ny\r\n<e>\r\n\x01/\r\nz\r\n<e>\r\n");
    TSplitterSettings s = Settings("<e>", true);
    s.titleLines = 2;
    TTextSplitter names(s);
    EXPECT_EQ(names.SplitOneFile(work, titled), 3) << work.join(u'|').toStdString();
    const QString folder = dir.file(QStringLiteral("out/titledtxt"));
    const QStringList made = Pieces(folder);
    ASSERT_EQ(made.size(), 3);
    for (const QString &name : made)
        EXPECT_FALSE(name.contains(u'/'));
    EXPECT_EQ(made[0], QStringLiteral("0002.txt"));  // ".." leaves the number alone
    // Two steps up from out/titledtxt is the scratch folder itself, where the first title would
    // land if its "../../" were obeyed.
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("escape 0001.txt"))));
}
