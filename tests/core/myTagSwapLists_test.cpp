/*
 * Checks the tag lists by their bytes on disk and by the items that user-written text files yield.
 * Two helpers pass a list through an in-memory buffer, so the layout is compared with bytes
 * written out by hand and damaged input can be fed in directly. Other tests go through real files
 * in a scratch folder or in the private working folder. The fixture sets the default colours and
 * captures notices, whose prepared answer decides whether a doubtful file is read. The last test
 * calls the text splitter alone and needs none of that state.
 */
#include "core/myTagSwapLists.h"

#include "outside/generalruntime_const.h"
#include "outside/mdef_mini.h"
#include "outside/notifier.h"
#include "outside/rtl_graphics.h"
#include "outside/user_folders.h"
#include "testsupport.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using testsupport::hexBytes;
using testsupport::ScratchDir;

namespace {

// Builds the stored form of a string: a 32-bit count of UTF-16 units, low byte first, then the
// units, also low byte first. "<b>" becomes 03 00 00 00 3c 00 62 00 3e 00, and an empty string is
// just four zero bytes.
QByteArray swapListString(const QString &s)
{
    QByteArray b;
    const int32_t n = int32_t(s.size());
    for (int i = 0; i < 4; ++i)
        b += char((n >> (8 * i)) & 0xFF);
    for (const QChar c : s) {
        b += char(c.unicode() & 0xFF);
        b += char(c.unicode() >> 8);
    }
    return b;
}

// A failed save is reported but does not end the test; the bytes written up to then are still
// returned, so the comparison that follows shows how far the save got.
QByteArray savedBytes(TBaseSwapList &list)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(list.SaveToStream(buffer));
    return buffer.data();
}

bool readBytes(TBaseSwapList &list, const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // Emptied first, so that the count seen after a failed read comes from these bytes alone.
    list.Clear();
    return list.ReadFromStream(buffer);
}

class TagListsTest : public ::testing::Test {
protected:
    // Tags without usable colour switches take these two colours, so they are fixed here for the
    // tests that expect clBlue and clWhite.
    void SetUp() override
    {
        global_colours_and_typefaces.affix_colour = clBlue;
        global_colours_and_typefaces.tag_background_colour = clWhite;
    }
    TRecordingNotifier notices{nbYes};
    // Built from notices, so it must be declared after it; members are destroyed in reverse order,
    // which ends the scope while notices still exists.
    TScopedNotifier scope{notices};
    ScratchDir dir;
};

}  // namespace

TEST_F(TagListsTest, KeepListWorkingFileMatchesHandWrittenBytes)
{
    TTagsToKeepList list(1033, 1252);
    TStoredTagRec e;
    e.tag_type = on_tag;
    e.partner = 1;
    e.isMediaTag = true;
    e.foreground_colour = 0x0000FF;
    e.background_colour = 0x00FFFF;
    e.added.isTagForTagStringOnlyDisplay = true;
    // The last byte of the added block: extras starts 8 bytes into it, so index 63 lands on byte
    // 71 of 72. A block written short or with shifted padding would misplace the 5a.
    e.added.extras[63] = 0x5A;
    e.tag = QStringLiteral("<b>");
    e.description = QStringLiteral("bold");
    list.Add(e);

    // A negative count says that a version number follows and gives the number of items negated,
    // here -1 for one item.
    QByteArray expected = hexBytes("ff ff ff ff 01 00 00 00");  // -1 items, version 1
    expected += hexBytes("01 01 00 01 ff 00 00 00 ff ff 00 00");  // type, partner, media, colours
    expected += hexBytes("01") + QByteArray(7 + 63, '\0') + hexBytes("5a");  // added @12, 72 bytes
    expected += swapListString(QStringLiteral("<b>")) + swapListString(QStringLiteral("bold"));
    EXPECT_EQ(savedBytes(list).toHex(' '), expected.toHex(' '));
    EXPECT_EQ(list.fVersion, 1);

    // Reads the hand-written bytes, not the saved ones, so a mistake made alike in writing and
    // reading cannot cancel itself out.
    TTagsToKeepList back(1033, 1252);
    ASSERT_TRUE(readBytes(back, expected));
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.Items(0).data, e);
    EXPECT_EQ(back.IndexOf(e), 0);
}

TEST_F(TagListsTest, TranslateListWorkingFileMatchesHandWrittenBytes)
{
    TTagsToTranslateList list(1033, 1252);
    list.Add({u'\u00e9', 0x0302, QStringLiteral("&eacute;")});
    // After the count and version come the short form (e9 00) and the class bits 0x0302 (02 03),
    // low byte first, then the long form. There is no added block here.
    const QByteArray expected = hexBytes("ff ff ff ff 01 00 00 00 e9 00 02 03") + swapListString(QStringLiteral("&eacute;"));
    EXPECT_EQ(savedBytes(list).toHex(' '), expected.toHex(' '));
    TTagsToTranslateList back(1033, 1252);
    ASSERT_TRUE(readBytes(back, expected));
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.Items(0).data.long_form, QStringLiteral("&eacute;"));
    EXPECT_EQ(back.IndexOf(list.Items(0).data), 0);
}

// A positive count has no version after it, and fVersion ends as 0. Each record is 12 bytes
// without the added block: type, partner ff ff (-1 in 16 bits), media flag, then two 32-bit
// colours. The strings follow directly, so a wrong record size would garble the second tag.
TEST_F(TagListsTest, OldFormCountReadsTwelveByteRecords)
{
    QByteArray old = hexBytes("03 00 00 00");
    for (const char *tag : {"<a>", "</a>", "<c>"}) {
        old += hexBytes("02 ff ff 00 01 00 00 00 02 00 00 00");
        old += swapListString(QString::fromLatin1(tag)) + swapListString(QString());
    }
    TTagsToDeleteList list(1033, 1252);
    ASSERT_TRUE(readBytes(list, old));
    EXPECT_EQ(list.fVersion, 0);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(1).data.tag, QStringLiteral("</a>"));
    EXPECT_EQ(list.Items(2).data.tag_type, off_tag);
    EXPECT_EQ(list.Items(2).data.partner, -1);
    EXPECT_EQ(list.Items(2).data.foreground_colour, 1);
    EXPECT_EQ(list.Items(2).data.background_colour, 2);
}

TEST_F(TagListsTest, DamagedWorkingFilesFailWithoutHalfReadItems)
{
    // A whole old-form item of 26 bytes: 12 fixed, 10 for "<x>" and 4 for the empty description.
    const QByteArray item = hexBytes("00 ff ff 00 00 00 00 00 00 00 00 00") + swapListString(QStringLiteral("<x>")) +
                            swapListString(QString());
    // Each read must return false, yet whole items before the damage stay. The count 0x7fffffff
    // keeps nothing although one good item follows, so it is refused before any item is read.
    // 0x80000000 has no positive counterpart in 32 bits and cannot simply be negated. The cut
    // second item lacks just the last byte of its empty description's length, and the last case
    // claims 65535 characters with two bytes left.
    const struct {
        const char *name;
        QByteArray bytes;
        int itemsKept;
    } cases[] = {
        {"empty", QByteArray(), 0},
        {"count cut short", hexBytes("01 00"), 0},
        {"version missing", hexBytes("ff ff ff ff"), 0},
        {"count beyond the bytes", hexBytes("ff ff ff 7f") + item, 0},
        {"most negative count", hexBytes("00 00 00 80 01 00 00 00") + item, 0},
        {"second item cut", hexBytes("02 00 00 00") + item + item.left(item.size() - 1), 1},
        {"string longer than the rest", hexBytes("01 00 00 00") + item.left(12) + hexBytes("ff ff 00 00 41 00"), 0},
    };
    for (const auto &c : cases) {
        TTagsToKeepList list(1033, 1252);
        EXPECT_FALSE(readBytes(list, c.bytes)) << c.name;
        EXPECT_EQ(list.Count(), c.itemsKept) << c.name;
    }
}

TEST_F(TagListsTest, WorkingFilesLiveInThePrivateFolderAndReplaceLinks)
{
    TTagsToKeepList keep(1033, 1252);
    TTagsToDeleteList exclude(1033, 1252);
    TTagsToTranslateList translate(1033, 1252);
    const QString folder = PrivateWorkingFolder();
    EXPECT_EQ(keep.TempFilename(), folder + QStringLiteral("/tags_to_keep.dat"));
    EXPECT_EQ(exclude.TempFilename(), folder + QStringLiteral("/tags_to_exclude.dat"));
    EXPECT_EQ(translate.TempFilename(), folder + QStringLiteral("/entity_tags.dat"));
    // Qt's permission flags use one hex digit per class, 0x0070 for group and 0x0007 for other, so
    // the mask is hex and not the octal 077.
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077, 0);  // no group or other bits

    // The private folder outlasts a single list, so a file left there earlier has to go before the
    // missing-file case can be tried.
    QFile::remove(keep.TempFilename());
    EXPECT_FALSE(keep.LoadFromTempFile());
    EXPECT_EQ(keep.Count(), 0);

    // A link planted at the name is replaced; its target stays as it was.
    const QString victim = dir.write(QStringLiteral("victim"), "precious");
    ASSERT_TRUE(QFile::link(victim, keep.TempFilename()));
    keep.AddTagFromText(QStringLiteral("<b>"));
    ASSERT_TRUE(keep.SavedToTempfile());
    EXPECT_EQ(ScratchDir::read(victim), QByteArray("precious"));
    EXPECT_FALSE(QFileInfo(keep.TempFilename()).isSymLink());

    TTagsToKeepList back(1033, 1252);
    ASSERT_TRUE(back.LoadFromTempFile());
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.Items(0).data.tag, QStringLiteral("<b>"));
    // The working file lies outside the scratch folder, so the test removes it itself.
    QFile::remove(keep.TempFilename());
}

TEST_F(TagListsTest, KeepFileGivesColoursDescriptionsAndPartners)
{
    const QString file = dir.write(QStringLiteral("keep.txt"),
                                   "<b> /colour=\"red ON yellow\" /description \"bold\"\r\n"
                                   "<p>\r\n</p>\r\n"
                                   "<v> /color=\"navy\" /play media /tagstring_only\n"
                                   "<u> /colour=\"mauvish ON nothing\"\n"
                                   "; a comment, with commas, <x>\n"
                                   "<i>,<j>\n");
    TTagsToKeepList list(1033, 1252);
    ASSERT_TRUE(list.ReadFromUserSpecifiedFile(file));
    // Seven items from <b>, <p>, </p>, <v>, <u>, <i> and <j>: the comment line is dropped whole,
    // commas included, while the comma in the last line separates two tags.
    ASSERT_EQ(list.Count(), 7);
    const TStoredTagRec &b = list.Items(0).data;
    EXPECT_EQ(b.tag, QStringLiteral("<b>"));
    EXPECT_EQ(b.foreground_colour, clRed);
    EXPECT_EQ(b.background_colour, clYellow);
    EXPECT_EQ(b.description, QStringLiteral("bold"));
    EXPECT_EQ(b.tag_type, unique_tag);
    EXPECT_EQ(b.partner, -1);

    // A partner is the index of the matching tag in the same list: <p> at 1 points to 2 and </p>
    // at 2 points back to 1. A tag without a match, like <b> above, has -1.
    EXPECT_EQ(list.Items(1).data.tag_type, on_tag);
    EXPECT_EQ(list.Items(1).data.partner, 2);
    EXPECT_EQ(list.Items(2).data.tag_type, off_tag);
    EXPECT_EQ(list.Items(2).data.partner, 1);

    const TStoredTagRec &v = list.Items(3).data;
    EXPECT_EQ(v.tag, QStringLiteral("<v>"));
    EXPECT_EQ(v.foreground_colour, clNavy);
    // A colour given without ON sets the foreground only.
    EXPECT_EQ(v.background_colour, clWhite);
    EXPECT_TRUE(v.isMediaTag);
    EXPECT_TRUE(v.added.isTagForTagStringOnlyDisplay);

    // Unknown colour names leave the default colours.
    EXPECT_EQ(list.Items(4).data.foreground_colour, clBlue);
    EXPECT_EQ(list.Items(4).data.background_colour, clWhite);
    EXPECT_EQ(list.Items(5).data.tag, QStringLiteral("<i>"));
    EXPECT_EQ(list.Items(6).data.tag, QStringLiteral("<j>"));
    EXPECT_TRUE(notices.notices.isEmpty());
}

TEST_F(TagListsTest, ExcludeLinesNeedASlash)
{
    const QString file =
        dir.write(QStringLiteral("ex.txt"), "<note>*</note> /description \"notes\"\n<header>\n<del></del>\n");
    TTagsToDeleteList list(1033, 1252);
    ASSERT_TRUE(list.ReadFromUserSpecifiedFile(file));
    // <header> holds no slash and is left out, but the file as a whole still counts as read.
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0).data.tag, QStringLiteral("<note>*</note>"));
    EXPECT_EQ(list.Items(0).data.description, QStringLiteral("notes"));
    EXPECT_EQ(list.Items(0).data.tag_type, on_middle_and_off_again_tag);
    EXPECT_EQ(list.Items(1).data.tag, QStringLiteral("<del></del>"));
}

TEST_F(TagListsTest, TranslateLinesAndTheirShortForms)
{
    // The short form after the space may be a character itself, # with decimal digits, #x with hex
    // digits, or decimal digits in braces: {945} is 0x03B1. A lone # stands for itself. Refused
    // are negative numbers, values over 0xFFFF such as 70000, the surrogate 0xD800, trailing
    // letters as in #12a, and a line with no space.
    const struct {
        const char *line;
        bool ok;
        char16_t shortForm;
    } cases[] = {
        {"&eacute; #233", true, 0x00E9}, {"&amp; &", true, u'&'},      {"&x; #x41", true, u'A'},
        {"&y; {945}", true, 0x03B1},    {"&hash; #", true, u'#'},      {"&neg; #-5", false, 0},
        {"&big; #70000", false, 0},     {"&sur; #xD800", false, 0},    {"&bad; #12a", false, 0},
        {"&nospace;", false, 0},
    };
    for (const auto &c : cases) {
        TTagsToTranslateList list(1033, 1252);
        list.AddTagFromText(QString::fromUtf8(c.line));
        // Must stop the test on a mismatch, since Items(0) is read below.
        ASSERT_EQ(list.Count(), c.ok ? 1 : 0) << c.line;
        EXPECT_EQ(list.fWrong_Format_strs, c.ok ? 0 : 1) << c.line;
        if (c.ok) {
            EXPECT_EQ(list.Items(0).data.short_form, c.shortForm) << c.line;
            EXPECT_EQ(list.Items(0).data.long_form, QString::fromUtf8(c.line).section(u' ', 0, 0)) << c.line;
        }
    }
    TTagsToTranslateList list(1033, 1252);
    list.AddTagFromText(QStringLiteral("&eacute; #233"));
    // The mask picks out two bits; others may be set as well without failing the test.
    EXPECT_EQ(list.Items(0).data.short_C1 & (0x0100 | 0x0002), 0x0100 | 0x0002);  // alpha, lower case
}

// Messages stop after five while the count of bad lines goes on to ten. Refused lines do not make
// the read fail: it returns true with an empty list.
TEST_F(TagListsTest, TenBadLinesShowFiveMessagesAndCountTen)
{
    QByteArray lines;
    for (int i = 0; i < 10; ++i)
        lines += "&bad" + QByteArray::number(i) + "; #99999999\n";
    TTagsToTranslateList list(1033, 1252);
    ASSERT_TRUE(list.ReadFromUserSpecifiedFile(dir.write(QStringLiteral("t.txt"), lines)));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.fWrong_Format_strs, 10);
    ASSERT_EQ(notices.notices.size(), 5);
    EXPECT_EQ(notices.notices[0].caption, QString(_MVWarning));
    EXPECT_TRUE(notices.notices[0].text.contains(QStringLiteral("&bad0; #99999999")));
}

TEST_F(TagListsTest, FileEncodingsAndOddFiles)
{
    TTagsToKeepList list(1033, 1252);
    // A single byte is too short for any byte order mark; the file is read without error but
    // yields no item, unlike the missing file below, which returns false.
    EXPECT_TRUE(list.ReadFromUserSpecifiedFile(dir.write(QStringLiteral("one"), "<")));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.ReadFromUserSpecifiedFile(dir.file(QStringLiteral("missing"))));

    // Big-endian UTF-16 with a line separator; little-endian with a comment.
    TTagsToKeepList be(1033, 1252);
    // After the mark fe ff, the pair 20 28 is U+2028, which ends the first tag as a line break
    // would.
    ASSERT_TRUE(be.ReadFromUserSpecifiedFile(
        dir.write(QStringLiteral("be"), hexBytes("fe ff 00 3c 00 e9 00 3e 20 28 00 3c 00 62 00 3e"))));
    ASSERT_EQ(be.Count(), 2);
    EXPECT_EQ(be.Items(0).data.tag, QStringLiteral("<\u00e9>"));
    EXPECT_EQ(be.Items(1).data.tag, QStringLiteral("<b>"));

    // 8-bit: UTF-8 when valid and beyond ASCII, else the code page; both give é.
    for (const QByteArray &bytes : {QByteArray("&e; \xc3\xa9\n"), QByteArray("&e; \xe9\n")}) {
        // c3 a9 is valid UTF-8 for U+00E9. A lone e9 before a line feed is not, so it is read by
        // code page 1252, where it is the same letter.
        TTagsToTranslateList eight(1033, 1252);
        ASSERT_TRUE(eight.ReadFromUserSpecifiedFile(dir.write(QStringLiteral("eight"), bytes)));
        ASSERT_EQ(eight.Count(), 1);
        EXPECT_EQ(eight.Items(0).data.short_form, 0x00E9);
    }

    // A NUL before the end asks first; No reads nothing.
    notices.setAnswer(nbNo);
    TTagsToKeepList holed(1033, 1252);
    // The length 7 is given because the literal would otherwise end at its NUL. Answering No is
    // not a failure: the call returns true and adds nothing.
    EXPECT_TRUE(holed.ReadFromUserSpecifiedFile(dir.write(QStringLiteral("nul"), QByteArray("<a>\0<b>", 7))));
    EXPECT_EQ(holed.Count(), 0);
    ASSERT_EQ(notices.notices.size(), 1);
    EXPECT_TRUE(notices.notices[0].text.contains(QStringLiteral("has a NUL character at byte 3")));
    notices.setAnswer(nbYes);
    EXPECT_TRUE(holed.ReadFromUserSpecifiedFile(dir.file(QStringLiteral("nul"))));
    // With Yes the NUL acts as a separator, giving <a> and <b>.
    EXPECT_EQ(holed.Count(), 2);

    // A very long line is one item.
    TTagsToKeepList longLine(1033, 1252);
    // No line break follows the text, so the end of the file has to close the item.
    ASSERT_TRUE(longLine.ReadFromUserSpecifiedFile(dir.write(QStringLiteral("long"), QByteArray(100000, 'x'))));
    ASSERT_EQ(longLine.Count(), 1);
    EXPECT_EQ(longLine.Items(0).data.tag.size(), 100000);
}

TEST(TagFileItems, CutsTrimsAndSkipsComments)
{
    // With false, commas, line ends and the form feed cut, blank pieces vanish, and ";c, d" is
    // skipped to its line end, so d is no item. The vertical tab stays inside "k\x0bl"; that
    // escape ends before l because l is no hex digit.
    EXPECT_EQ(TagFileItems(QStringLiteral(" a , b\r\n;c, d\n\n e\fk\x0bl"), false),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("e"), QStringLiteral("k\x0bl")}));
    // With true, the vertical tab and U+2029 cut too, so the same "k\x0bl" becomes two items.
    EXPECT_EQ(TagFileItems(QStringLiteral("k\x0bl\u2029m"), true),
              (QStringList{QStringLiteral("k"), QStringLiteral("l"), QStringLiteral("m")}));
}
