#include "corpus/conc_buffer_processor.h"

#include "concordance_one_text.h"

#include "core/text_memory_stream.h"
#include "outside/code_pages.h"
#include "outside/my_types.h"
#include "outside/my_types_mini.h"
#include "outside/mykpsmall.h"
#include "outside/tokvault.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QStringDecoder>
#include <QStringEncoder>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

using testsupport::ScratchDir;

namespace {

TConcSettingsRec32 Settings(int32_t wanted = 100)
{
    TConcSettingsRec32 s;
    GetConcSaveRec(s);
    s.entries_wanted_per_sw = wanted;
    s.CharactersToSaveOnDisk = 40;
    s.avoid_hits_within = -1;
    s.context_horizons = {5, 5};
    return s;
}

// A concordance of some texts made with one processor per text, as the
// driver makes it.
struct TRun {
    explicit TRun(const TConcSettingsRec32 &settings, bool mustUseUnicode = false,
                  const std::vector<std::pair<char16_t, char16_t>> &tagBrackets = {})
    {
        SetConcSaveRec(settings);
        doc = std::make_unique<T_WholeConcordHolder>();
        doc->TextSettings.must_use_unicode = mustUseUnicode ? 1 : 0;
        if (!tagBrackets.empty()) {
            doc->TextSettings.default_tag_brackets = {};
            for (size_t k = 0; k < tagBrackets.size(); ++k) {
                doc->TextSettings.default_tag_brackets.opening[k] = tagBrackets[k].first;
                doc->TextSettings.default_tag_brackets.closing[k] = tagBrackets[k].second;
            }
        }
        const textsett_rec32 &ts = doc->TextSettings;
        words = std::make_unique<TSearchWordItems>(ts.default_tag_brackets, uint32_t(ts.lang_details.LCID), true);
        context = std::make_unique<TContextWordItems>(ts.default_tag_brackets, uint32_t(ts.lang_details.LCID), true);
        exclusion = std::make_unique<TExclusionWordItems>(ts.default_tag_brackets, uint32_t(ts.lang_details.LCID), true);
    }
    bool Over(const QString &path)
    {
        doc->fSWs->Clear();
        const TChosenFileDetailsFullRec d = concrun::EnterOneText(*doc, *words, path, jumps);
        TSearchAndDoEngine engine(doc->ConcordanceList().OperatingInUnicode(), true, words->TheLCID());
        TConcordBufferProcessor p(doc.get(), true, {}, words.get(), context.get(), exclusion.get(), nullptr, &engine,
                                  10, false, d, tags);
        filterBound = p.UserFilterBound();
        const bool ok = p.SetupTheBuffer() && p.ReadAndProcess(1);
        wordsInText = p.WordsInText();
        return ok;
    }
    int Count() const { return doc->ConcordanceList().Count(); }
    const TConcordEntryRec &Line(int i) const { return doc->ConcordanceList().Line(i)->fData; }
    QString Text(int i) const { return doc->ConcordanceList().Line(i)->LineText(); }
    QString Hit(int i, int n) const { return Text(i).mid(Line(i).midpoint, n); }

    std::unique_ptr<T_WholeConcordHolder> doc;
    std::unique_ptr<TSearchWordItems> words;
    std::unique_ptr<TContextWordItems> context;
    std::unique_ptr<TExclusionWordItems> exclusion;
    bool filterBound = false;
    int32_t wordsInText = 0;
    TTextTagHandler *tags = nullptr;
    TMVLongintList *jumps = nullptr;
};

class ConcProcessor : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAllDefaults();
        ProcessRunContext().panic_mode = 0;
        SetConcordanceSamplingSeed(std::nullopt);
    }
    void TearDown() override
    {
        SetAllDefaults();
        SetConcordanceRereader(nullptr);
    }
    ScratchDir dir;
};

TEST_F(ConcProcessor, EachHitBecomesALineWithItsPlaceInTheText)
{
    const QString path = dir.write("t.txt", "The cat sat on the mat. A cat ran.");
    TRun run(Settings());
    run.words->AddASearchWord(QStringLiteral("cat"));
    ASSERT_TRUE(run.Over(path));
    ASSERT_EQ(run.Count(), 2);
    struct Want {
        int word;
        uint32_t byte;
    };
    const Want want[] = {{2, 4}, {8, 26}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(run.Line(i).word_num, want[i].word) << i;
        EXPECT_EQ(run.Line(i).byte_position, want[i].byte) << i;
        EXPECT_EQ(run.Line(i).filename_num, 1) << i;
        EXPECT_EQ(run.Line(i).hit_characters, 3) << i;
        EXPECT_EQ(run.Line(i).conc_line_chars, 40) << i;
        EXPECT_EQ(run.Hit(i, 3), QStringLiteral("cat")) << i;
        EXPECT_EQ(run.Line(i).ExtraConcordEntryDatNum, TConcordEntryRec::AllExtras) << i;
        EXPECT_TRUE(run.Line(i).has_percent) << i;
    }
    EXPECT_EQ(run.Line(0).fixed_sort_positions[6].start_position, 4);  // "sat"
    EXPECT_EQ(run.doc->ConcordanceList().sws_found_counter[0], 2);
    EXPECT_EQ(run.wordsInText, 9);
}

// A tag inside the hit is part of its span in the text: the line's hit
// ends where the word ends, not as many characters further on as the tag
// is long, so a tag just after it stays out of the line like any other.
TEST_F(ConcProcessor, AHitWithATagInsideEndsAtItsWordsEnd)
{
    const QString path = dir.write("t.txt", "one lo<i>ve</i> <p> night and <i>dark</i> two");
    TRun run(Settings());
    run.words->AddASearchWord(QStringLiteral("love"));
    ASSERT_TRUE(run.Over(path));
    ASSERT_EQ(run.Count(), 1);
    const QString line = run.Text(0);
    EXPECT_FALSE(line.contains(QStringLiteral("<p>"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("lo<i>ve</i> nigh"))) << line.toStdString();
    EXPECT_EQ(run.Line(0).word_num, 2);
    EXPECT_EQ(run.Hit(0, run.Line(0).hit_characters), QStringLiteral("lo<i>ve</i>"));
}

TEST_F(ConcProcessor, TagFileTagsInTheLineAreKeptWithTheirColoursAndGiveTheTagContext)
{
    SetTokvaultValue(-1, QStringLiteral("TagsWanted"), true);
    TTextTagHandler handler(1033, 1252);
    handler.AddTagFromText(QStringLiteral("<b>"));
    handler.PrepareKeepTags();
    ASSERT_EQ(handler.ArrayOfTagfileTags.size(), 1u);
    handler.ArrayOfTagfileTags[0].FromSwapFile.foreground_colour = 0x0000FF;
    handler.ArrayOfTagfileTags[0].FromSwapFile.background_colour = 0xFFFFFF;
    const QString path = dir.write("t.txt", "one <b> two <i> cat sat");
    TRun run(Settings());
    run.tags = &handler;
    run.words->AddASearchWord(QStringLiteral("cat"));
    ASSERT_TRUE(run.Over(path));
    ASSERT_EQ(run.Count(), 1);
    const TConcordEntryRec &d = run.Line(0);
    const QString line = run.Text(0);
    EXPECT_TRUE(line.contains(QStringLiteral("one <b> two"))) << line.toStdString();
    // The ignored tag outside the hit is gone from the line.
    EXPECT_FALSE(line.contains(QStringLiteral("<i>"))) << line.toStdString();
    ASSERT_GE(d.tag_positions_in_line->Count(), 1);
    const TTagPositionRec b = d.tag_positions_in_line->GetTagPosition(0);
    EXPECT_EQ(line.mid(b.tag_position, b.used_length), QStringLiteral("<b>"));
    EXPECT_EQ(b.tag_number, 1);
    EXPECT_EQ(b.tag_colours[0], 0x0000FF);
    EXPECT_TRUE(run.doc->ConcordanceList().fHasTagFileData);
    EXPECT_EQ(d.tag_context.ToWideString(1252), QStringLiteral("<b>"));
    EXPECT_EQ(d.tag_context_distance_from_SW, d.midpoint - b.tag_position);
}

TEST_F(ConcProcessor, AnEightBitLinesSectionTagContextIsInTheListsCodePage)
{
    // The text reader stores section starts while it keeps the tag-file
    // tags only for tool 0; the tag context is made the same way for every
    // tool.
    const int tool = int(current_tool_var);
    SetCurrentTool(0);
    SetTokvaultValue(-1, QStringLiteral("TagsWanted"), true);
    const uint32_t systemPage = ResolvedCodePage(CP_ACP);
    ASSERT_TRUE(SetSystemCodePage(1251));
    TTextTagHandler handler(0x0419, 1251);
    handler.AddTagFromText(QStringLiteral("<div*> /description \"section\""));
    handler.PrepareKeepTags();
    ASSERT_TRUE(handler.HasSectionTags);
    const QByteArray section = WideCharToMultiByte(1251, 0, u"<div глава>");
    const QString path = dir.write("r.txt", section + WideCharToMultiByte(1251, 0, u" один cat два"));
    TRun run(Settings());
    run.doc->ConcordanceList().SetLCID(0x0419);
    run.tags = &handler;
    run.words->AddASearchWord(QStringLiteral("cat"));
    const bool ok = run.Over(path);
    SetSystemCodePage(systemPage);
    SetCurrentTool(tool);
    ASSERT_TRUE(ok);
    ASSERT_EQ(run.Count(), 1);
    const TConcordEntryRec &d = run.Line(0);
    ASSERT_FALSE(d.conc_line.IsUnicode());
    ASSERT_FALSE(d.tag_context.IsUnicode());
    EXPECT_EQ(d.tag_context.AnsiText(), section);
    EXPECT_EQ(d.tag_context.ToWideString(1251), QStringLiteral(u"<div глава>"));
}

TEST_F(ConcProcessor, EachLineTakesTheSectionItStandsInWhateverTheEncoding)
{
    // A section starts where its tag stands in the file: a text read from
    // UTF-8 takes one to four bytes a character, UTF-16 two, both after
    // their marks. Each hit lies just after its section's tag and far from
    // the one before, so a section placed by any other count of bytes would
    // give a hit the section before its own.
    const int tool = int(current_tool_var);
    SetCurrentTool(0);
    SetTokvaultValue(-1, QStringLiteral("TagsWanted"), true);
    TTextTagHandler handler(1033, 1252);
    handler.AddTagFromText(QStringLiteral("<div*> /description \"section\""));
    handler.PrepareKeepTags();
    ASSERT_TRUE(handler.HasSectionTags);
    QString filler;
    for (int k = 0; k < 40; ++k)
        filler += QStringLiteral("word\u00E9 ");
    const QStringList sections = {QStringLiteral("<div \u00E9one>"), QStringLiteral("<div two>"),
                                  QStringLiteral("<div three>")};
    QString text;
    for (const QString &section : sections)
        text += section + QStringLiteral(" cat ") + filler;
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"utf8.txt", text.toUtf8()},
        {"signed.txt", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"utf16.txt", QByteArray("\xFF\xFE", 2) +
                          QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.write(c.name, c.bytes);
        TRun run(Settings());
        run.tags = &handler;
        run.words->AddASearchWord(QStringLiteral("cat"));
        ASSERT_TRUE(run.Over(path));
        ASSERT_EQ(run.Count(), int(sections.size()));
        for (int i = 0; i < run.Count(); ++i)
            EXPECT_EQ(run.Line(i).tag_context.ToWideString(1252), sections[i]) << "line " << i;
    }
    SetCurrentTool(tool);
}

TEST_F(ConcProcessor, LinesLearnTheLengthsOfTheirSentencesAndParagraphs)
{
    const QString path = dir.write("s.txt", "One cat here. Two more words cat x y.\r\nA new cat paragraph here.");
    TRun run(Settings());
    run.words->AddASearchWord(QStringLiteral("cat"));
    ASSERT_TRUE(run.Over(path));
    ASSERT_EQ(run.Count(), 3);
    struct Want {
        int sentence;
        int inSentence;
        int sentenceLength;
        int paragraph;
        int paragraphLength;
    };
    const Want want[] = {{1, 1, 3, 1, 9}, {2, 3, 6, 1, 9}, {3, 2, 5, 2, 5}};
    for (int i = 0; i < 3; ++i) {
        const TSearchStatsRec &x = run.Line(i).extras;
        EXPECT_EQ(x.unit_numbers[0], want[i].sentence) << i;
        EXPECT_EQ(x.positions_in_units[0], want[i].inSentence) << i;
        EXPECT_EQ(x.unit_lengths[0], want[i].sentenceLength) << i;
        EXPECT_EQ(x.unit_numbers[1], want[i].paragraph) << i;
        EXPECT_EQ(x.unit_lengths[1], want[i].paragraphLength) << i;
    }
}

TEST_F(ConcProcessor, BytePositionIsWhereTheHitsBytesStartInEveryEncoding)
{
    const QString text = QStringLiteral("Caf\u00e9 na\u00efve \u00e0 cat. D\u00e9j\u00e0 vu, cat!");
    struct Case {
        const char *name;
        QByteArray bytes;
        bool mustUseUnicode;
    };
    QStringEncoder latin(QStringConverter::Latin1);
    QByteArray utf16 = QByteArray("\xFF\xFE");
    for (QChar c : text)
        utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    const Case cases[] = {
        {"windows-1252", latin(text), false},
        {"UTF-16", utf16, false},
        {"UTF-8 with signature", QByteArray("\xEF\xBB\xBF") + text.toUtf8(), false},
        {"UTF-8 read as Unicode", text.toUtf8(), true},
    };
    for (const Case &c : cases) {
        const QString path = dir.write(QStringLiteral("%1.txt").arg(QLatin1String(c.name)), c.bytes);
        TRun run(Settings(), c.mustUseUnicode);
        run.words->AddASearchWord(QStringLiteral("cat"));
        ASSERT_TRUE(run.Over(path)) << c.name;
        ASSERT_EQ(run.Count(), 2) << c.name;
        const QByteArray cat = c.bytes.startsWith("\xFF\xFE") ? QByteArray("c\0a\0t\0", 6) : QByteArray("cat");
        EXPECT_EQ(run.Line(0).byte_position, uint32_t(c.bytes.indexOf(cat))) << c.name;
        EXPECT_EQ(run.Line(1).byte_position, uint32_t(c.bytes.lastIndexOf(cat))) << c.name;
        EXPECT_EQ(run.Line(0).word_num, 4) << c.name;
        EXPECT_EQ(run.Line(1).word_num, 7) << c.name;
        EXPECT_EQ(run.Hit(1, 3), QStringLiteral("cat")) << c.name;
        EXPECT_TRUE(run.Text(0).contains(QStringLiteral("na\u00efve"))) << c.name;

        // Read again, wider, from the text: the hit stays at the midpoint.
        SetConcordanceRereader(std::make_shared<TConcordBufferRereader>());
        TConcordanceList &lines = run.doc->ConcordanceList();
        lines.fAtFileEdge = {false, false};
        const TConcordEntryRec wider = lines.ConcordData(1, true);
        EXPECT_EQ(wider.conc_line_chars, 2040) << c.name;
        EXPECT_EQ(wider.conc_line.Length(), 2040) << c.name;
        EXPECT_EQ(lines.Line(1)->LineText().mid(wider.midpoint, 3), QStringLiteral("cat")) << c.name;
        EXPECT_EQ(wider.byte_position, run.Line(1).byte_position) << c.name;
        EXPECT_TRUE(lines.fAtFileEdge[0]) << c.name;
        EXPECT_TRUE(lines.fAtFileEdge[1]) << c.name;
        SetConcordanceRereader(nullptr);
    }
}

// An unmarked text read as Unicode: plain ASCII (as many units as bytes, so
// its places are not counted as UTF-8), not UTF-8 (read through the 8-bit
// page), or UTF-8 only past its hits or only before them. Every hit's byte
// is where the word's bytes stand in the file, and a line read again from
// that byte holds the word at its midpoint.
TEST_F(ConcProcessor, BytePositionsOfAnUnmarkedTextReadAsUnicode)
{
    QByteArray ascii;
    for (int i = 0; i < 300; ++i)
        ascii += "a cat sat on mat " + QByteArray::number(i) + ".\n";
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"ascii", ascii},
        {"ascii with a trailing space", ascii + ' '},
        {"8-bit", ascii + "caf\xE9 cr\xE8me"},
        {"UTF-8 after the hits", ascii + "caf\xC3\xA9"},
        {"UTF-8 before the hits", "d\xC3\xA9j\xC3\xA0 \xE2\x82\xAC " + ascii},
        // A single character of more than one byte: the text's characters
        // are one fewer than its bytes, so nothing but its encoding tells
        // UTF-8 from one byte each.
        {"exactly one 2-byte character", "caf\xC3\xA9 au lait\n" + ascii},
        {"exactly one 3-byte character", "\xE2\x82\xAC\n" + ascii},
        {"exactly one 4-byte character", "\xF0\x9F\x98\x80\n" + ascii},
        {"one 2-byte character at the end", ascii + "\xC3\xA9"},
    };
    for (const Case &c : cases) {
        const QString path = dir.write(QStringLiteral("%1.txt").arg(QLatin1String(c.name)), c.bytes);
        TRun run(Settings(1000), true);
        run.words->AddASearchWord(QStringLiteral("cat"));
        ASSERT_TRUE(run.Over(path)) << c.name;
        ASSERT_EQ(run.Count(), 300) << c.name;
        qsizetype at = -1;
        for (int i = 0; i < run.Count(); ++i) {
            at = c.bytes.indexOf(" cat ", at + 1) + 1;
            ASSERT_EQ(run.Line(i).byte_position, uint32_t(at)) << c.name << " line " << i;
        }
        SetConcordanceRereader(std::make_shared<TConcordBufferRereader>());
        TConcordanceList &lines = run.doc->ConcordanceList();
        for (int i : {0, 151, 299}) {
            const TConcordEntryRec wider = lines.ConcordData(i, true);
            EXPECT_EQ(lines.Line(i)->LineText().mid(wider.midpoint, 4), QStringLiteral("cat ")) << c.name << i;
            EXPECT_EQ(wider.byte_position, run.Line(i).byte_position) << c.name << i;
        }
        SetConcordanceRereader(nullptr);
    }
}

// Long UTF-8 texts read in one chunk, the word's hits spread over many
// thousands of units among letters of two, three and four bytes, or tags
// that hold such letters: every hit's byte is where the word stands in the
// file.
TEST_F(ConcProcessor, BytePositionsOfLongUtf8TextsAreWhereTheWordStandsInTheFile)
{
    const struct {
        const char *name;
        QByteArray filler;
    } cases[] = {
        {"two-byte letters", "caf\xC3\xA9 na\xC3\xAFve "},
        {"three-byte characters", "\xE2\x82\xAC\xE4\xB8\xAD and "},
        {"pairs", "\xF0\x9F\x98\x80 x\xF0\x9F\x98\x81 "},
        {"tags with letters beyond ASCII", "<\xC3\xA9l\xC3\xA8ve> text "},
    };
    for (const auto &c : cases) {
        QByteArray bytes;
        for (int i = 0; i < 400; ++i)
            bytes += c.filler.repeated(1 + i % 13) + "cat ";
        const QString path = dir.write(QStringLiteral("long %1.txt").arg(QLatin1String(c.name)), bytes);
        TRun run(Settings(1000));
        run.words->AddASearchWord(QStringLiteral("cat"));
        ASSERT_TRUE(run.Over(path)) << c.name;
        ASSERT_EQ(run.Count(), 400) << c.name;
        qsizetype at = -1;
        for (int i = 0; i < run.Count(); ++i) {
            at = bytes.indexOf("cat ", at + 1);
            ASSERT_EQ(run.Line(i).byte_position, uint32_t(at)) << c.name << " line " << i;
        }
    }
}

// UTF-8 texts whose tags stand in the run's own tag brackets, of one, two
// or three bytes, before and between the hits and holding letters beyond
// ASCII themselves. Marking a tag turns each bracket into a control of one
// byte; every hit's byte must still be where the word's bytes stand in the
// file, and a line read again from that byte holds the word at its midpoint.
TEST_F(ConcProcessor, HitBytesInUtf8TextsStayTrueWhateverTheTagBracketsTake)
{
    struct Case {
        const char *name;
        char16_t opening;
        char16_t closing;
        int repeats;      // of the text's pattern
        bool tagged;      // the text holds tags
        // A second pair of brackets, for the text's short tags.
        char16_t opening2 = 0;
        char16_t closing2 = 0;
    };
    const Case cases[] = {
        {"ASCII brackets", u'<', u'>', 60, true},
        {"two-byte brackets", u'\u00AB', u'\u00BB', 60, true},
        {"three-byte brackets", u'\u3010', u'\u3011', 60, true},
        {"two-byte opening, three-byte closing", u'\u00AB', u'\u203A', 60, true},
        {"two-byte brackets, no tags", u'\u00AB', u'\u00BB', 60, false},
        {"two pairs of brackets", u'\u00AB', u'\u00BB', 60, true, u'\u3010', u'\u3011'},
        // Past the first chunk, with tags on both sides of the chunk edge
        // and one of them broken over a line there.
        {"two-byte brackets over two chunks", u'\u00AB', u'\u00BB', 30000, true},
    };
    const QString word = QStringLiteral("caf\u00E9");
    for (const Case &c : cases) {
        const QByteArray open = QString(QChar(c.opening)).toUtf8();
        const QByteArray close = QString(QChar(c.closing)).toUtf8();
        const QByteArray tag = c.tagged ? open + "t\xC3\xA9te \xE2\x82\xAC" + close : QByteArray("t\xC3\xAAte");
        const QByteArray shortTag = !c.tagged   ? QByteArray("p ")
                                    : c.opening2 ? QString(QChar(c.opening2)).toUtf8() + "p" +
                                                       QString(QChar(c.closing2)).toUtf8()
                                                 : open + "p" + close;
        // Three hits a piece, one right after a tag.
        const auto piece = [&](int i, char lineEnd) {
            return "caf\xC3\xA9 " + tag.repeated(1 + i % 3) + " \xCE\xB1\xCE\xB2 " + shortTag + "caf\xC3\xA9" +
                   lineEnd + "x\xF0\x9F\x98\x80 caf\xC3\xA9 " + shortTag + shortTag + " and" + lineEnd;
        };
        QByteArray bytes = tag + " " + tag + " na\xC3\xAFve ";
        int planted = 0;
        bool edgePlaced = c.repeats < 1000;
        for (int i = 0; i < c.repeats; ++i) {
            if (!edgePlaced && bytes.size() > qsizetype(TextChunkSize) - 300) {
                // The first chunk ends at its last line break, inside this
                // tag: no control follows until well past the chunk's size.
                bytes += open + "over\n a line" + close + " caf\xC3\xA9 ";
                ++planted;
                for (int k = 0; k < 20; ++k, ++i, planted += 3)
                    bytes += piece(i, ' ');
                edgePlaced = true;
            }
            bytes += piece(i, '\n');
            planted += 3;
        }
        if (c.repeats > 1000)
            ASSERT_GT(bytes.size(), qsizetype(TextChunkSize) + 1000) << c.name;
        const QString path = dir.write(QStringLiteral("tagged %1.txt").arg(QLatin1String(c.name)), bytes);
        std::vector<std::pair<char16_t, char16_t>> brackets{{c.opening, c.closing}};
        if (c.opening2)
            brackets.emplace_back(c.opening2, c.closing2);
        TRun run(Settings(100000), false, brackets);
        run.words->AddASearchWord(word);
        ASSERT_TRUE(run.Over(path)) << c.name;
        ASSERT_EQ(run.Count(), planted) << c.name;
        const QByteArray wanted = word.toUtf8();
        qsizetype at = -1;
        for (int i = 0; i < run.Count(); ++i) {
            at = bytes.indexOf(wanted, at + 1);
            ASSERT_EQ(run.Line(i).byte_position, uint32_t(at)) << c.name << " line " << i;
            ASSERT_EQ(run.Hit(i, 4), word) << c.name << " line " << i;
        }
        SetConcordanceRereader(std::make_shared<TConcordBufferRereader>());
        TConcordanceList &lines = run.doc->ConcordanceList();
        for (int i : {1, run.Count() / 2, run.Count() - 1}) {
            const TConcordEntryRec wider = lines.ConcordData(i, true);
            EXPECT_EQ(lines.Line(i)->LineText().mid(wider.midpoint, 4), word) << c.name << " line " << i;
            EXPECT_EQ(wider.byte_position, run.Line(i).byte_position) << c.name << " line " << i;
        }
        SetConcordanceRereader(nullptr);
    }
}

TEST_F(ConcProcessor, RereadInTheMiddleOfALongTextIsAtNoEdge)
{
    QByteArray bytes;
    for (int i = 0; i < 400; ++i)
        bytes += "\xC3\xA9t\xC3\xA9 words here; ";
    bytes += "the cat here";
    for (int i = 0; i < 400; ++i)
        bytes += " more \xE2\x82\xAC text";
    const QString path = dir.write("long.txt", bytes);
    TRun run(Settings(), true);
    run.words->AddASearchWord(QStringLiteral("cat"));
    ASSERT_TRUE(run.Over(path));
    ASSERT_EQ(run.Count(), 1);
    EXPECT_EQ(run.Line(0).byte_position, uint32_t(bytes.indexOf("cat")));
    SetConcordanceRereader(std::make_shared<TConcordBufferRereader>());
    TConcordanceList &lines = run.doc->ConcordanceList();
    const TConcordEntryRec wider = lines.ConcordData(0, true);
    EXPECT_EQ(wider.conc_line_chars, 2040);
    const QString line = lines.Line(0)->LineText();
    EXPECT_EQ(line.mid(wider.midpoint, 8), QStringLiteral("cat here"));
    EXPECT_TRUE(line.contains(QStringLiteral("\u00e9t\u00e9 words")));
    EXPECT_TRUE(line.contains(QStringLiteral("more \u20ac text")));
    EXPECT_FALSE(lines.fAtFileEdge[0]);
    EXPECT_FALSE(lines.fAtFileEdge[1]);
}

TEST_F(ConcProcessor, RereadFromAPlaceOutsideOrInsideACharacter)
{
    QByteArray utf16("\xFF\xFE");
    for (char c : QByteArray("one two cat three"))
        utf16.append(c).append('\0');
    const QString path = dir.write("w.txt", utf16);
    struct Case {
        int64_t shift;  // bytes added to the line's position
        bool reread;
    };
    for (const Case c : {Case{1, true}, Case{0, true}, Case{10000, false}}) {
        TRun run(Settings());
        run.words->AddASearchWord(QStringLiteral("cat"));
        ASSERT_TRUE(run.Over(path));
        ASSERT_EQ(run.Count(), 1);
        TConcordanceList &lines = run.doc->ConcordanceList();
        const QString before = run.Text(0);
        lines.Line(0)->fData.byte_position += uint32_t(c.shift);
        SetConcordanceRereader(std::make_shared<TConcordBufferRereader>());
        const TConcordEntryRec d = lines.ConcordData(0, true);
        const QString after = lines.Line(0)->LineText();
        if (c.reread) {
            EXPECT_EQ(after.size(), 2040) << c.shift;
            EXPECT_EQ(after.mid(d.midpoint, 3), QStringLiteral("cat")) << c.shift;
        } else {
            EXPECT_EQ(after, before) << c.shift;
        }
        SetConcordanceRereader(nullptr);
    }
}

TEST_F(ConcProcessor, RereadFromInsideAUtf8Sequence)
{
    const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + QStringLiteral("un \u00e9t\u00e9 \u00e9cole ici").toUtf8();
    const QString path = dir.write("u.txt", bytes);
    for (int shift : {0, 1}) {
        TRun run(Settings());
        run.words->AddASearchWord(QStringLiteral("\u00e9cole"));
        ASSERT_TRUE(run.Over(path));
        ASSERT_EQ(run.Count(), 1);
        TConcordanceList &lines = run.doc->ConcordanceList();
        EXPECT_EQ(run.Line(0).byte_position, uint32_t(bytes.indexOf("\xC3\xA9" "cole")));
        lines.Line(0)->fData.byte_position += uint32_t(shift);
        SetConcordanceRereader(std::make_shared<TConcordBufferRereader>());
        const TConcordEntryRec d = lines.ConcordData(0, true);
        EXPECT_EQ(lines.Line(0)->LineText().mid(d.midpoint, 5), QStringLiteral("\u00e9cole")) << shift;
        EXPECT_EQ(d.conc_line.Length(), 2040) << shift;
        SetConcordanceRereader(nullptr);
    }
}

// A UTF-16 text of either byte order, with its mark or without: a line read
// again from the text takes the text's own encoding, so the wider line holds
// the hit at its midpoint and the text round it whole. Both bytes of each
// CJK character after the hit would continue a UTF-8 sequence: a text taken
// for UTF-8 has its stretch cut back to the space after the hit.
TEST_F(ConcProcessor, RereadOfAUtf16TextOfEitherByteOrderWithOrWithoutItsMark)
{
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("\u03ad\u03bd\u03b1 one \u03b4\u03cd\u03bf two; ");
    text += QStringLiteral("the cat ");
    for (int i = 0; i < 1000; ++i)
        text += QStringLiteral("\u8a9e\u9aa8\u8aac\u8ab0");
    struct Case {
        const char *name;
        QStringConverter::Encoding encoding;
        bool mark;
    };
    const Case cases[] = {
        {"le-marked", QStringConverter::Utf16LE, true},
        {"le-unmarked", QStringConverter::Utf16LE, false},
        {"be-marked", QStringConverter::Utf16BE, true},
        {"be-unmarked", QStringConverter::Utf16BE, false},
    };
    for (const Case &c : cases) {
        QStringEncoder encoder(c.encoding, c.mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        const QByteArray bytes = encoder.encode(text);
        const QString path = dir.write(QStringLiteral("%1.txt").arg(QLatin1String(c.name)), bytes);
        TRun run(Settings());
        run.words->AddASearchWord(QStringLiteral("cat"));
        ASSERT_TRUE(run.Over(path)) << c.name;
        ASSERT_EQ(run.Count(), 1) << c.name;
        QStringEncoder plain(c.encoding);
        const QByteArray cat = plain.encode(QStringLiteral("cat"));
        EXPECT_EQ(run.Line(0).byte_position, uint32_t(bytes.indexOf(cat))) << c.name;
        SetConcordanceRereader(std::make_shared<TConcordBufferRereader>());
        TConcordanceList &lines = run.doc->ConcordanceList();
        const TConcordEntryRec wider = lines.ConcordData(0, true);
        const QString line = lines.Line(0)->LineText();
        EXPECT_EQ(wider.conc_line_chars, 2040) << c.name;
        EXPECT_EQ(line.size(), 2040) << c.name;
        EXPECT_EQ(line.mid(wider.midpoint, 8), QStringLiteral("cat \u8a9e\u9aa8\u8aac\u8ab0")) << c.name;
        EXPECT_EQ(wider.byte_position, run.Line(0).byte_position) << c.name;
        // The line is the text's own characters round the hit.
        const qsizetype at = text.indexOf(QStringLiteral("the cat")) + 4;
        EXPECT_EQ(line, text.mid(at - wider.midpoint, 2040)) << c.name;
        SetConcordanceRereader(nullptr);
    }
}

TEST_F(ConcProcessor, NearbyHitsOfOneWordAndOfALaterWordAreDropped)
{
    TConcSettingsRec32 s = Settings();
    s.avoid_hits_within = 3;
    {
        const QString path = dir.write("one.txt", "cat a cat b c d e f cat");
        TRun run(s);
        run.words->AddASearchWord(QStringLiteral("cat"));
        ASSERT_TRUE(run.Over(path));
        ASSERT_EQ(run.Count(), 2);
        EXPECT_EQ(run.Line(0).word_num, 1);
        EXPECT_EQ(run.Line(1).word_num, 9);
    }
    {
        const QString path = dir.write("two.txt", "cat dog x x x x x dog");
        TRun run(s);
        run.words->AddASearchWord(QStringLiteral("cat"));
        run.words->AddASearchWord(QStringLiteral("dog"));
        ASSERT_TRUE(run.Over(path));
        ASSERT_EQ(run.Count(), 2);
        EXPECT_EQ(run.Line(0).word_num, 1);
        EXPECT_EQ(run.Line(1).word_num, 8);
        EXPECT_EQ(run.Line(1).sw_number, 1);
        // The swept line no longer counts for its word.
        EXPECT_EQ(run.doc->ConcordanceList().sws_found_counter[1], 1);
    }
    {
        // Off (below 0): every hit is a line.
        const QString path = dir.write("off.txt", "cat a cat b cat");
        TRun run(Settings());
        run.words->AddASearchWord(QStringLiteral("cat"));
        ASSERT_TRUE(run.Over(path));
        EXPECT_EQ(run.Count(), 3);
    }
}

TEST_F(ConcProcessor, ContextAndExclusionWordsInTheWindowDecide)
{
    struct Case {
        const char *text;
        QStringList context;
        bool requireAll;
        QStringList exclusion;
        int lines;
        uint8_t stopAt = 0;  // the window ends at a break of this level
        int contextSpan = 51;  // where the first context word found stands
    };
    const Case cases[] = {
        {"the cat sat on the mat", {"sat", "mat"}, true, {}, 1},
        // Stopping at punctuation (1) or above: the window ends at the break.
        {"the cat sat. On the mat", {"mat"}, false, {}, 1, 0, 54},
        {"the cat sat. On the mat", {"mat"}, false, {}, 0, 1},
        {"the cat sat on the mat", {"mat"}, false, {}, 1, 1, 54},
        {"the cat sat, on the mat", {"mat"}, false, {}, 1, 2, 54},
        {"The mat. The cat sat", {"mat"}, false, {}, 0, 1},
        {"The mat the cat sat", {"mat"}, false, {}, 1, 1, 48},
        {"the cat sat on a rug", {"sat", "mat"}, true, {}, 0},
        {"the cat sat on a rug", {"sat", "mat"}, false, {}, 1},
        {"the cat lay on a rug", {"sat", "mat"}, false, {}, 0},
        // Beyond five words to the right: outside the window.
        {"the cat is a b c d sat", {"sat"}, false, {}, 0},
        {"the cat sat on the mat", {"sat"}, false, {"mat"}, 0},
        {"the cat sat on the mat", {}, false, {"dog"}, 1},
        {"a dog and the cat sat", {}, false, {"dog"}, 0},
    };
    for (const Case &c : cases) {
        TConcSettingsRec32 s = Settings();
        s.context_words_in_use = c.context.isEmpty() ? 0 : 1;
        s.exclusion_words_in_use = c.exclusion.isEmpty() ? 0 : 1;
        s.context_stop_at = c.stopAt;
        const QString path = dir.write("c.txt", c.text);
        TRun run(s);
        run.words->AddASearchWord(QStringLiteral("cat"));
        for (const QString &w : c.context)
            run.context->AddASearchWord(w);
        run.context->require_all_context_words = c.requireAll;
        for (const QString &w : c.exclusion)
            run.exclusion->AddASearchWord(w);
        ASSERT_TRUE(run.Over(path)) << c.text;
        EXPECT_EQ(run.Count(), c.lines) << c.text << " " << c.context.join(',').toStdString();
        if (run.Count() == 1 && !c.context.isEmpty()) {
            ASSERT_GE(run.Line(0).other_context_words->Count(), 1) << c.text;
            EXPECT_EQ(run.Line(0).other_context_words->GetSortInfo(0).start_position, c.contextSpan) << c.text;
            EXPECT_EQ(run.Line(0).other_context_words->GetSortInfo(0).word_length, 3) << c.text;
        }
    }
}

TEST_F(ConcProcessor, ASearchWordsOwnContextWordIsSoughtRoundItsHitsOnly)
{
    TConcSettingsRec32 s = Settings();
    s.context_words_in_use = 0;
    const QString path = dir.write("c.txt", "a cat on a mat. a dog on a rug. a cat on a rug. a dog on a mat.");
    TRun run(s);
    run.words->AddASearchWord(QStringLiteral("cat context:=mat"));
    run.words->AddASearchWord(QStringLiteral("dog"));
    ASSERT_TRUE(run.Over(path));
    ASSERT_EQ(run.Count(), 3);
    EXPECT_EQ(run.Line(0).sw_number, 0);
    EXPECT_EQ(run.Line(0).word_num, 2);
    EXPECT_EQ(run.Line(1).sw_number, 1);
    EXPECT_EQ(run.Line(2).sw_number, 1);
}

TEST_F(ConcProcessor, SamplingKeepsAboutOneHitInItsRange)
{
    QByteArray text;
    for (int i = 0; i < 2000; ++i)
        text += "a cat ";
    const QString path = dir.write("many.txt", text);
    SetTokvaultValue(-1, QStringLiteral("Randomising"), true);
    SetTokvaultValue(-1, QStringLiteral("RandomRange"), 10);
    SetConcordanceSamplingSeed(12345);
    TRun run(Settings(5000));
    run.words->AddASearchWord(QStringLiteral("cat"));
    ASSERT_TRUE(run.Over(path));
    EXPECT_GT(run.Count(), 140);
    EXPECT_LT(run.Count(), 260);

    // A range below 2 keeps every hit.
    for (int range : {0, 1}) {
        SetTokvaultValue(-1, QStringLiteral("RandomRange"), range);
        TRun all(Settings(5000));
        all.words->AddASearchWord(QStringLiteral("cat"));
        ASSERT_TRUE(all.Over(path));
        EXPECT_EQ(all.Count(), 2000) << range;
    }
}

TEST_F(ConcProcessor, LimitPerSearchWordStopsTheWordAndIsReported)
{
    const QString path = dir.write("t.txt", "cat dog cat dog cat dog cat");
    struct Case {
        int wanted;
        int words;
        int lines;
        bool reached;
    };
    for (const Case &c : {Case{2, 1, 2, true}, Case{10, 1, 4, false}, Case{0, 1, 0, false}, Case{2, 2, 4, true}, Case{4, 2, 7, false}}) {
        TRun run(Settings(c.wanted));
        run.words->AddASearchWord(QStringLiteral("cat"));
        if (c.words == 2)
            run.words->AddASearchWord(QStringLiteral("dog"));
        ASSERT_TRUE(run.Over(path));
        EXPECT_EQ(run.Count(), c.lines) << c.wanted;
        EXPECT_EQ(run.doc->ConcordanceList().sw_limit_reached, c.reached) << c.wanted;
    }
}

TEST_F(ConcProcessor, WithTwoSearchWordsEachLineHoldsItsWordAsTyped)
{
    const QString path = dir.write("t.txt", "The Cat and a DOG");
    TRun run(Settings());
    run.words->AddASearchWord(QStringLiteral("cat"));
    run.words->AddASearchWord(QStringLiteral("d*"));
    ASSERT_TRUE(run.Over(path));
    ASSERT_EQ(run.Count(), 2);
    TConcordanceList &lines = run.doc->ConcordanceList();
    EXPECT_EQ(lines.GetACategoryString(0, 2), QStringLiteral("cat"));
    EXPECT_EQ(lines.GetACategoryString(1, 2), QStringLiteral("d*"));
    EXPECT_EQ(run.Line(1).sw_number, 1);
}

TEST_F(ConcProcessor, HitsAtTheTextsEdgesReadNothingOutside)
{
    for (const char *text : {"cat", "cat x", "x cat", "cat\ncat"}) {
        const QString path = dir.write("e.txt", text);
        TRun run(Settings());
        run.words->AddASearchWord(QStringLiteral("cat"));
        ASSERT_TRUE(run.Over(path)) << text;
        ASSERT_GE(run.Count(), 1) << text;
        for (int i = 0; i < run.Count(); ++i) {
            EXPECT_EQ(run.Hit(i, 3), QStringLiteral("cat")) << text;
            EXPECT_EQ(run.Text(i).size(), 40) << text;
        }
    }
}

TEST_F(ConcProcessor, SettingsThatKeepNoCharactersStillGiveLines)
{
    const QString path = dir.write("t.txt", "a cat");
    TConcSettingsRec32 s = Settings();
    s.CharactersToSaveOnDisk = 0;
    TRun run(s);
    run.words->AddASearchWord(QStringLiteral("cat"));
    ASSERT_TRUE(run.Over(path));
    ASSERT_EQ(run.Count(), 1);
    EXPECT_EQ(run.Line(0).conc_line_chars, DefaultCharactersToSaveOnDisk);
    EXPECT_EQ(run.Hit(0, 3), QStringLiteral("cat"));
}

TEST_F(ConcProcessor, ATextSearchedByJumpPositionsGivesOneLinePerPosition)
{
    //                                   0       8       16        26
    const QString path = dir.write("j.txt", "cat one cat two cat three cat");
    TMVLongintList jumps;
    jumps.Add(5);
    jumps.Add(17);
    TRun run(Settings());
    run.jumps = &jumps;
    run.words->AddASearchWord(QStringLiteral("cat"));
    ASSERT_TRUE(run.Over(path));
    ASSERT_EQ(run.Count(), 2);
    EXPECT_EQ(run.Line(0).byte_position, 8u);
    EXPECT_EQ(run.Line(1).byte_position, 26u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(run.Line(i).word_num, 0) << i;
        EXPECT_EQ(run.Line(i).extras.words, 0) << i;
    }
    EXPECT_TRUE(jumps.IsEmpty());
}

TEST_F(ConcProcessor, StopAtOnceSearchesNothing)
{
    const QString path = dir.write("t.txt", "cat cat cat");
    TRun run(Settings());
    run.words->AddASearchWord(QStringLiteral("cat"));
    ProcessRunContext().panic_mode = 2;
    run.Over(path);
    ProcessRunContext().panic_mode = 0;
    EXPECT_EQ(run.Count(), 0);
}

// The test library beside the test program.
QString FilterLibraryPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/") + QStringLiteral(CONC_USER_FILTER_LIBRARY);
}

QString LibraryWithoutFilterPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/") + QStringLiteral(CONC_NO_FILTER_LIBRARY);
}

TEST_F(ConcProcessor, UserLibraryFiltersLinesAndGetsItsArgumentsInOrder)
{
    QLibrary library(FilterLibraryPath());
    ASSERT_TRUE(library.load()) << library.errorString().toStdString();
    auto *mode = reinterpret_cast<int32_t *>(library.resolve("conc_filter_mode"));
    auto *calls = reinterpret_cast<int32_t *>(library.resolve("conc_filter_calls"));
    auto *args = reinterpret_cast<int64_t *>(library.resolve("conc_filter_last_args"));
    auto *hit = reinterpret_cast<char16_t *>(library.resolve("conc_filter_last_hit"));
    auto *file = reinterpret_cast<char16_t *>(library.resolve("conc_filter_last_file"));
    ASSERT_TRUE(mode && calls && args && hit && file);
    SetTokvaultValue(-1, QStringLiteral("UseUserFilter.1"), true);
    SetTokvaultValue(-1, QStringLiteral("UserDLLFileName"), FilterLibraryPath());
    const QString path = dir.write("t.txt", "one boom two cat three boom four");
    struct Case {
        int mode;
        int lines;
    };
    for (const Case c : {Case{0, 3}, Case{1, 0}, Case{2, 1}}) {
        *mode = c.mode;
        *calls = 0;
        TRun run(Settings());
        run.words->AddASearchWord(QStringLiteral("boom"));
        run.words->AddASearchWord(QStringLiteral("cat"));
        ASSERT_TRUE(run.Over(path)) << c.mode;
        EXPECT_TRUE(run.filterBound);
        EXPECT_EQ(*calls, 3) << c.mode;
        EXPECT_EQ(run.Count(), c.lines) << c.mode;
        if (c.mode == 2) {
            ASSERT_EQ(run.Count(), 1);
            EXPECT_EQ(run.Hit(0, 3), QStringLiteral("cat"));
        }
        // The last call: the second search word's "cat".
        EXPECT_EQ(QString::fromUtf16(hit), QStringLiteral("cat")) << c.mode;
        EXPECT_EQ(args[0], 20);
        EXPECT_EQ(args[1], 3);
        EXPECT_EQ(args[2], 13);
        EXPECT_EQ(args[3], int64_t(run.doc->ConcordanceList().LCID()));
        EXPECT_EQ(args[4], run.doc->ConcordanceList().OperatingInUnicode() ? 65535 : 0);
        EXPECT_EQ(QString::fromUtf16(file), path);
    }
}

TEST_F(ConcProcessor, UserLibraryMissingOrWithoutTheExportOrSwitchedOffIsNotUsed)
{
    const QString path = dir.write("t.txt", "a cat");
    const QString notALibrary = dir.write("not_a_library.so", "plain text");
    struct Case {
        bool on;
        QString file;
    };
    const Case cases[] = {
        {true, dir.file("missing.so")},
        {true, notALibrary},
        {true, QString()},
        {true, LibraryWithoutFilterPath()},
        {false, FilterLibraryPath()},
    };
    for (const Case &c : cases) {
        SetTokvaultValue(-1, QStringLiteral("UseUserFilter.1"), c.on);
        SetTokvaultValue(-1, QStringLiteral("UserDLLFileName"), c.file);
        TRun run(Settings());
        run.words->AddASearchWord(QStringLiteral("cat"));
        ASSERT_TRUE(run.Over(path)) << c.file.toStdString();
        EXPECT_FALSE(run.filterBound) << c.file.toStdString();
        EXPECT_EQ(run.Count(), 1) << c.file.toStdString();
    }
}

}  // namespace

// A run's settings, read as it begins, serve the processors of its own
// document only: a change to the store during the run reaches neither its
// texts nor escapes to a concordance of another document made meanwhile,
// which reads the store as it is.
TEST_F(ConcProcessor, RunSettingsServeTheRunsOwnDocumentOnly)
{
    const QString path = dir.write("t.txt", "cat cat cat cat");
    TRun run(Settings(100));
    run.words->AddASearchWord(QStringLiteral("cat"));
    {
        const TConcordRunSettings settings(run.doc.get());
        TRun other(Settings(2));  // stores a limit of two lines a word
        other.words->AddASearchWord(QStringLiteral("cat"));
        ASSERT_TRUE(run.Over(path));
        ASSERT_TRUE(other.Over(path));
        EXPECT_EQ(run.Count(), 4);
        EXPECT_EQ(other.Count(), 2);
    }
    TRun after(Settings(3));
    after.words->AddASearchWord(QStringLiteral("cat"));
    ASSERT_TRUE(after.Over(path));
    EXPECT_EQ(after.Count(), 3);
}

// The settings that shape every text's preparation are the run's too: a
// header marker stored while the run goes on cuts no header of its texts,
// but does cut that of a concordance of another document made meanwhile,
// and of one made after the run.
TEST_F(ConcProcessor, TheRunsPreparationSettingsServeItsOwnDocumentOnly)
{
    const QString path = dir.write("h.txt", "cat header ends here. cat cat");
    SetTokvaultValue(-1, QStringLiteral("EndOfTextHeader"), QString());
    TRun run(Settings(100));
    run.words->AddASearchWord(QStringLiteral("cat"));
    {
        const TConcordRunSettings settings(run.doc.get());
        SetTokvaultValue(-1, QStringLiteral("EndOfTextHeader"), QStringLiteral("ends here."));
        TRun other(Settings(100));
        other.words->AddASearchWord(QStringLiteral("cat"));
        ASSERT_TRUE(run.Over(path));
        ASSERT_TRUE(other.Over(path));
        EXPECT_EQ(run.Count(), 3);
        EXPECT_EQ(other.Count(), 2);
    }
    TRun after(Settings(100));
    after.words->AddASearchWord(QStringLiteral("cat"));
    ASSERT_TRUE(after.Over(path));
    EXPECT_EQ(after.Count(), 2);
    SetTokvaultValue(-1, QStringLiteral("EndOfTextHeader"), QString());
}

// A text longer than one chunk: every line round a hit near the edge
// between two chunks holds the words the text has there, on both sides, as
// a line of a text read in one piece would. The expected line is the text
// itself round the hit's byte, its line breaks as spaces.
TEST_F(ConcProcessor, LinesAtAChunkEdgeHoldTheTextOnBothSides)
{
    struct Case {
        const char *name;
        const char *codec;  // of the file
        bool mark;
    } cases[] = {
        {"UTF-8", "UTF-8", false},
        {"UTF-16LE", "UTF-16LE", true},
        {"windows-1252", "windows-1252", false},
    };
    constexpr qsizetype Chunk = 2097152;
    for (const Case &c : cases) {
        // Filler lines without the search word, then lines holding it from
        // a little before the chunk's end to a little after it.
        QString text;
        int n = 0;
        const int unitBytes = QByteArray(c.codec).startsWith("UTF-16") ? 2 : 1;
        while (text.size() * unitBytes < Chunk - 700)
            text += QStringLiteral("filler line %1 caf\u00e9\n").arg(n++, 7, 10, QLatin1Char('0'));
        while (text.size() * unitBytes < Chunk + 700)
            text += QStringLiteral("w%1 love x%1 y\u00e9%1\n").arg(n++, 7, 10, QLatin1Char('0'));
        for (int i = 0; i < 50; ++i)
            text += QStringLiteral("filler line %1 end\n").arg(n++, 7, 10, QLatin1Char('0'));
        QStringEncoder encoder(c.codec, c.mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        const QByteArray bytes = encoder.encode(text);
        const QString path = dir.write(QStringLiteral("edge %1.txt").arg(QLatin1String(c.name)), bytes);
        TRun run(Settings(100000), true);
        run.words->AddASearchWord(QStringLiteral("love"));
        ASSERT_TRUE(run.Over(path)) << c.name;
        const qsizetype hits = text.count(QStringLiteral(" love "));
        ASSERT_EQ(run.Count(), hits) << c.name;
        const int markBytes = c.mark ? 2 : 0;
        QString flat = text;
        flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
        for (int i = 0; i < run.Count(); ++i) {
            const TConcordEntryRec &line = run.Line(i);
            // The hit's character in the text, from its byte.
            const QByteArray before = bytes.mid(markBytes, qsizetype(line.byte_position) - markBytes);
            QStringDecoder decoder(c.codec);
            const qsizetype at = QString(decoder.decode(before)).size();
            ASSERT_EQ(text.mid(at, 4), QStringLiteral("love")) << c.name << " line " << i;
            const QString got = run.Text(i);
            const int half = 20;
            ASSERT_EQ(line.midpoint, half) << c.name << " line " << i;
            EXPECT_EQ(got.toStdString(), flat.mid(at - half, 40).toStdString()) << c.name << " line " << i << " at byte " << line.byte_position;
        }
    }
}

// A search word that begins with "*" matches the end of a word: the line's
// byte and word number are those of the word itself, where the user's
// grep -ob and a count of words put it, in every encoding, and the line
// centres on the whole word and marks all of it as the hit.
TEST_F(ConcProcessor, AWordMatchedByItsEndIsPlacedWhereTheWordStarts)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *word;  // the whole word in the file's bytes
    } cases[] = {
        {"ASCII", "In the beginning darkness fell. Then the darkness went.", "darkness"},
        {"UTF-8", "In the beginning d\xC3\xA9j\xC3\xA0ness fell. Then the d\xC3\xA9j\xC3\xA0ness went.",
         "d\xC3\xA9j\xC3\xA0ness"},
        {"8-bit", "In the beginning d\xE9j\xE0ness fell. Then the d\xE9j\xE0ness went.", "d\xE9j\xE0ness"},
    };
    for (const Case &c : cases) {
        const QString path = dir.write(QStringLiteral("%1.txt").arg(QLatin1String(c.name)), c.bytes);
        TRun run(Settings());
        run.words->AddASearchWord(QStringLiteral("*ness"));
        ASSERT_TRUE(run.Over(path)) << c.name;
        ASSERT_EQ(run.Count(), 2) << c.name;
        const int words[] = {4, 8};
        qsizetype at = -1;
        for (int i = 0; i < 2; ++i) {
            at = c.bytes.indexOf(c.word, at + 1);
            EXPECT_EQ(run.Line(i).byte_position, uint32_t(at)) << c.name << " " << i;
            EXPECT_EQ(run.Line(i).word_num, words[i]) << c.name << " " << i;
            const QString whole = QByteArray(c.name) == "8-bit" ? QString::fromLatin1(c.word) : QString::fromUtf8(c.word);
            EXPECT_EQ(run.Hit(i, int(whole.size())).toStdString(), whole.toStdString()) << c.name << " " << i;
            EXPECT_EQ(run.Line(i).hit_characters, whole.size()) << c.name << " " << i;
        }
    }
}
