#include "core/html_utils.h"
#include "testsupport.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

struct TEntityLine {
    QString human;
    int32_t char_num;
};

std::vector<TEntityLine> EntriesOf(const TEntityRecList &list)
{
    std::vector<TEntityLine> lines;
    for (int i = 0; i < list.Count(); ++i) {
        const TEntity_rec &rec = list.Items(i)->data;
        EXPECT_EQ(rec.len, rec.human.size()) << rec.human.toStdString();
        lines.push_back({rec.human, rec.char_num});
    }
    return lines;
}

bool operator==(const TEntityLine &a, const TEntityLine &b) { return a.human == b.human && a.char_num == b.char_num; }

void PrintTo(const TEntityLine &line, std::ostream *os) { *os << line.human.toStdString() << " " << line.char_num; }

// Restores the program's entity list after a test that refills it.
class HtmlEntities : public ::testing::Test {
protected:
    void TearDown() override
    {
        EntityList->Clear();
        EntityList->LoadUpDefaults();
    }
};

QByteArray Utf16BigEndian(const QString &text)
{
    QByteArray bytes("\xFE\xFF", 2);
    for (QChar ch : text) {
        bytes += char(ch.unicode() >> 8);
        bytes += char(ch.unicode() & 0xFF);
    }
    return bytes;
}

}  // namespace

TEST_F(HtmlEntities, BuiltInListHasThreeEntities)
{
    EXPECT_EQ(EntriesOf(*EntityList), (std::vector<TEntityLine>{{"&gt;", 62}, {"&lt;", 60}, {"&ast;", 42}}));
}

TEST_F(HtmlEntities, ReferencesAreReplaced)
{
    struct Case {
        QString in;
        QString out;
    } cases[] = {
        {"a &gt; b", "a > b"},
        {"a &GT; b", "a > b"},
        {"&lt;&ast;&gt;", "<*>"},
        {"&#65;", "A"},
        {"&#x41;", "A"},
        {"&#x41", "A"},
        {"&#x4a;&#x4A;", "JJ"},
        {"&#0065;x", "Ax"},
        {"&#65x", "Ax"},
        {"&#;", "&#;"},
        {"&#0;", "&#0;"},
        {"&#x;", "&#x;"},
        {"&#X41;", "&#X41;"},
        {"&unknown; x", "&unknown; x"},
        {"&gt", "&gt"},           // the candidate runs to the end and is not "&gt;"
        {"a &gt b", "a &gt b"},   // the space belongs to the candidate
        {"&&gt;", "&>"},
        {"a & b", "a & b"},
        {"ends with &", "ends with &"},
        {"ends with &#", "ends with &#"},
        {"ends with &#x", "ends with &#x"},
        {"&#128512;", QString::fromUcs4(U"\U0001F600")},
        {"&#x1F600", QString::fromUcs4(U"\U0001F600")},
        {"&#x10FFFF;", QString::fromUcs4(U"\U0010FFFF")},
        {"&#x110000;", "&#x110000;"},
        {"&#55296;", "&#55296;"},  // a surrogate on its own is no character
        {"&#xDFFF;", "&#xDFFF;"},
        {"&#65536;", QString::fromUcs4(U"\U00010000")},
        {"&#65535;", QString(QChar(0xFFFF))},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HtmlEntitiesToText(c.in), c.out) << c.in.toStdString();
}

TEST_F(HtmlEntities, EndlessDigitRunsDoNotOverflow)
{
    const QString digits(100000, QLatin1Char('9'));
    EXPECT_EQ(HtmlEntitiesToText("&#" + digits + ";"), "&#" + digits + ";");
    // 2^32 + 65 would wrap to "A" in 32 bits.
    EXPECT_EQ(HtmlEntitiesToText("&#4294967361;"), "&#4294967361;");
    const QString hexDigits(100000, QLatin1Char('f'));
    EXPECT_EQ(HtmlEntitiesToText("&#x" + hexDigits), "&#x" + hexDigits);
}

TEST_F(HtmlEntities, ZeroTerminatedTextIsRewrittenInPlace)
{
    QString text = QStringLiteral("x &gt; &#65; y");
    text.append(QChar(0));
    text.append(QStringLiteral("&gt;"));  // past the terminator: untouched
    const qsizetype oldSize = text.size();
    const int32_t length = ReplaceHTMLEntities(text.data());
    EXPECT_EQ(length, 7);
    EXPECT_EQ(QStringView(text).left(length), u"x > A y");
    EXPECT_EQ(text[length], QChar(0));
    EXPECT_EQ(text.size(), oldSize);
    EXPECT_EQ(QStringView(text).right(4), u"&gt;");
    EXPECT_EQ(ReplaceHTMLEntities(nullptr), 0);
}

TEST_F(HtmlEntities, WholeTextCopyKeepsEmbeddedNuls)
{
    const QString text = QString("a") + QChar(0) + "&gt;";
    EXPECT_EQ(HtmlEntitiesToText(text), QString("a") + QChar(0) + ">");
}

TEST_F(HtmlEntities, LinesGiveEntitiesWhenTheirFormIsRight)
{
    TEntityRecList list;
    for (const char *line :
         {"&copy;\t\xC2\xA9", "&gt; 62", "&hex; $41", "&sp;\t  ", "&tab;\t x y", "&a b\t90", "&emoji; \xF0\x9F\x98\x80",
          "&big; 1114112", "&amp", "38", "x 5", "& 7", " &lead 1", "&#9; 9"})
        list.AddIfFormatOK(QString::fromUtf8(line));
    EXPECT_EQ(EntriesOf(list), (std::vector<TEntityLine>{{"&copy;", 169},
                                                         {"&gt;", 62},
                                                         {"&hex;", 65},
                                                         {"&sp;", 0},
                                                         {"&tab;", 'x'},
                                                         {"&a b", 90},
                                                         {"&emoji;", 0x1F600},
                                                         {"&big;", 1114112},
                                                         {"&", 7},
                                                         {"&#9;", 9}}));
}

TEST_F(HtmlEntities, UnusableEntityValuesLeaveTheText)
{
    TEntityRecList list;
    for (const char *line : {"&nul; 0", "&neg; -5", "&sur; $D800", "&big; $110000", "&big; 66", "&emoji; 128512"})
        list.AddIfFormatOK(QString::fromUtf8(line));
    auto replace = [&list](QString text) {
        text.truncate(ReplaceHTMLEntities(text.data(), text.size(), &list));
        return text;
    };
    EXPECT_EQ(replace("&nul;&neg;&sur;"), "&nul;&neg;&sur;");
    EXPECT_EQ(replace("&big;"), "B");  // the first usable entity of that name
    EXPECT_EQ(replace("<&EMOJI;>"), QString::fromUcs4(U"<\U0001F600>"));
}

TEST_F(HtmlEntities, LongCandidatesAndAmpersandRunsStayLinear)
{
    const QString ampersands(200000, QLatin1Char('&'));
    EXPECT_EQ(HtmlEntitiesToText(ampersands), ampersands);
    const QString longName = "&" + QString(200000, QLatin1Char('a'));
    EXPECT_EQ(HtmlEntitiesToText(longName), longName);
}

TEST_F(HtmlEntities, UserFileInUtf16BigEndianLoads)
{
    testsupport::ScratchDir dir;
    const QString file = dir.write(
        QStringLiteral("html_entities.txt"),
        Utf16BigEndian(QString::fromUtf8("; entities, one, per, line\r\n&eacute;\t\u00E9\r\n&nbsp; 160\r\n&amp, 38\r\n")));
    ASSERT_TRUE(EntityList->LoadedFromFile(file));
    EXPECT_EQ(EntriesOf(*EntityList), (std::vector<TEntityLine>{{"&eacute;", 0xE9}, {"&nbsp;", 160}}));
    EXPECT_EQ(HtmlEntitiesToText("caf&eacute;&gt;"), QString::fromUtf8("caf\u00E9&gt;"));
}

TEST_F(HtmlEntities, MissingFileLeavesTheListEmpty)
{
    testsupport::ScratchDir dir;
    EXPECT_FALSE(EntityList->LoadedFromFile(dir.file(QStringLiteral("html_entities.txt"))));
    EXPECT_EQ(EntityList->Count(), 0);
    EXPECT_EQ(HtmlEntitiesToText("&gt;&#62;"), "&gt;>");
}

TEST_F(HtmlEntities, GarbledFilesAddOnlyGoodLines)
{
    testsupport::ScratchDir dir;
    static const char bytes[] = "\0\0&x; 1\n\n\xFF\xFF\x01&\n&y\n&z;\t\0\n";
    QByteArray garbage(bytes, sizeof bytes - 1);
    garbage += QByteArray(1000, '\0');
    const QString file = dir.write(QStringLiteral("html_entities.txt"), garbage);
    ASSERT_TRUE(EntityList->LoadedFromFile(file));
    // NULs and controls are trimmed off, so "&z;<tab><NUL>" has no split left.
    EXPECT_EQ(EntriesOf(*EntityList), (std::vector<TEntityLine>{{"&x;", 1}}));

    QByteArray oneByte("&");
    QBuffer buffer(&oneByte);
    buffer.open(QIODevice::ReadOnly);
    TEntityRecList list;
    EXPECT_FALSE(list.LoadedFromStream(buffer));
    EXPECT_EQ(list.Count(), 0);
}

TEST(HtmlNameTables, HoldTheNamesThePageFiltersUse)
{
    EXPECT_EQ(HTMLTagNames.front(), u"HEAD");
    EXPECT_EQ(HTMLTagNames[16], u"STYLE");
    EXPECT_EQ(HTMLTagNames.back(), u"x");
    EXPECT_EQ(HTMLAttributeNames[2], u"BGCOLOR");
    EXPECT_EQ(HTMLAlignmentNames[1], u"CENTER");
    EXPECT_EQ(HTMLCommentStart, u"<!--");
    EXPECT_EQ(HTMLCommentEnd, u"-->");
}
