/*
 * Builds concordance lines by hand and checks the text, columns and marks that the list makes of
 * them for display. The tests start from NewDocument, shape records with LineWithHit, SetSpan and
 * Tag, and store them through AddLine. BuildLineText then returns the shown line and leaves the
 * search word's column and length, the moved spans and the merged marks in the list itself. Those
 * results belong to the line built last, so they must be read before another is built. Cell
 * reaches the same lines through the grid.
 */
#include "concordance_fixture.h"

#include "corpus/conc_sorts.h"
#include "corpus/concordance_display.h"
#include "outside/tokvault.h"

#include <gtest/gtest.h>

using namespace concfixture;

namespace {

constexpr int16_t TagFileTag = 1;

// A document with the store's settings zeroed first, so that nothing is
// hidden or cut unless a test says so.
std::unique_ptr<T_WholeConcordHolder> NewDocument()
{
    SetConcSaveRec(TConcSettingsRec32());
    return std::make_unique<T_WholeConcordHolder>();
}

// Sets one of the numbered word spans of a line. The start counts from the search word's midpoint,
// not from the line's start: with the midpoint at 7, a start of -4 is character 3. A span below
// FirstFixedSpan would wrap to a huge index.
void SetSpan(TConcordEntryRec &d, int span, int16_t start, int16_t length)
{
    d.fixed_sort_positions[size_t(span - FirstFixedSpan)] = Pos(start, length);
}

// A line with its search word at 0-based midpoint, hit characters long.
TConcordEntryRec LineWithHit(const QString &text, int16_t midpoint, int32_t hit)
{
    TConcordEntryRec d = EmptyLine(text, midpoint);
    d.hit_characters = hit;
    // The span's length is narrowed to 16 bits while hit_characters keeps the full value. A hit of
    // 100000, as one of the damaged lines has, normally becomes -31072 here.
    SetSpan(d, SearchWordSpan, 0, int16_t(hit));
    // File names count from 1: the blanking test adds a single name, and a line with this number
    // shows it.
    d.filename_num = 1;
    return d;
}

// Returns the entry held in the list, so a test can change it after adding it. The merged-items
// test keeps one such reference while it adds a second line, and so relies on entries staying in
// place as the list grows.
TConcordanceEntry &AddLine(T_WholeConcordHolder &doc, const TConcordEntryRec &d)
{
    TConcordanceList &list = doc.ConcordanceList();
    list.Add(LineOf(&list, d));
    return *list.Line(list.Count() - 1);
}

// The position is 0-based from the start of the line, unlike the spans and context words, which
// count from the midpoint.
TTagPositionRec Tag(int16_t position, int16_t length, int16_t number)
{
    TTagPositionRec t;
    t.tag_position = position;
    t.used_length = length;
    t.tag_number = number;
    t.tag_colours = {0x0000FF, 0xFFFFFF};
    return t;
}

// Tests name a column by its original number, and this finds where the grid now has it. The result
// is -1 when no heading carries that number.
int GridColumnOf(TConcordanceList &list, int16_t original)
{
    for (int i = 0; i < list.GridHeadings().Count(); ++i)
        if (list.GridHeadings().GetHeadingRec(i).OriginalColumn == original)
            return i;
    return -1;
}

drawgrid_data_rec Cell(TConcordanceList &list, int16_t original, int32_t line, bool textOnly = false)
{
    int32_t row = line + 1;
    return list.DrawgridDataRec(GridColumnOf(list, original), row, 0, textOnly);
}

// The items are copied out, so they still describe the old line after another BuildLineText and
// must be fetched again.
QList<TSortAndTagMergedRec> MergedItems(const TConcordanceList &list)
{
    QList<TSortAndTagMergedRec> items;
    for (int i = 0; i < list.SortAndTagPosList.Count(); ++i)
        items << list.SortAndTagPosList.GetMerged(i);
    return items;
}

}  // namespace

TEST(ConcordanceDisplay, ControlCodesZeroAndOneShowAsSpaces)
{
    auto doc = NewDocument();
    QString text = QStringLiteral("a_b_c cat");
    text[1] = QChar(1);
    text[3] = QChar(0);
    AddLine(*doc, LineWithHit(text, 6, 3));
    EXPECT_EQ(doc->ConcordanceList().BuildLineText(0), QStringLiteral("a b c cat "));
    // Columns count from 1, so midpoint 6 becomes column 7. The shown line also gains one space at
    // its end.
    EXPECT_EQ(doc->ConcordanceList().display_sw_column, 7);
    EXPECT_EQ(doc->ConcordanceList().display_sw_length, 3);
}

TEST(ConcordanceDisplay, BlankingLeavesAGapAsWideAsTheWidestHit)
{
    auto doc = NewDocument();
    TConcordanceList &list = doc->ConcordanceList();
    TConcordFilenameEntryRecPlus text;
    text.base.full_filename = QStringLiteral("/texts/a.txt");
    doc->Filenames().Add(TConcordFilenameEntry::CreateCopy(&doc->Filenames(), text));
    TConcordEntryRec d = LineWithHit(QStringLiteral("the big-cat sat on the mat and some more"), 8, 3);
    for (int span = 51; span <= 55; ++span)
        SetSpan(d, span, int16_t(4 + (span - 51) * 4), 2);
    AddLine(*doc, d);
    AddLine(*doc, LineWithHit(QStringLiteral("a longish hit"), 2, 7));  // the widest hit: 7
    AddLine(*doc, LineWithHit(QStringLiteral("cat at the start"), 0, 3));
    ASSERT_EQ(list.fFattest_hit, 7);

    // The name is read once before blanking, so that the empty cell further down can be put down
    // to blanking and not to a name that was never found.
    EXPECT_EQ(Cell(list, 13, 0).Text, QStringLiteral("a.txt"));
    doc->SetBlanking(true);
    const QString shown = list.BuildLineText(0);
    EXPECT_EQ(shown.left(7), QStringLiteral("the big"));
    // The character before the hit is blanked as well, here the hyphen at 7. The gap is that one
    // character plus the widest hit, 1 + 7 = 8.
    EXPECT_EQ(shown.mid(7, 8), QString(8, QLatin1Char(' ')));
    EXPECT_EQ(shown.mid(15), QStringLiteral(" sat on the mat and some more "));
    // Four characters (the hyphen and cat) gave way to eight, so everything after them moves right
    // by 4. Span 51 starts at 8 + 4, plus 1 for counting from 1, plus 4, which is 17: the s of
    // sat.
    for (int span = 51; span <= 55; ++span)
        EXPECT_EQ(list.Srt_Pos_info[size_t(span)].start_position, 8 + 4 + (span - 51) * 4 + 1 + 4) << span;
    EXPECT_EQ(Cell(list, 13, 0).Text, QString());

    // A hit at the first character has nothing before it to blank.
    EXPECT_EQ(list.BuildLineText(2), QString(7, QLatin1Char(' ')) + QStringLiteral(" at the start "));
}

TEST(ConcordanceDisplay, SentenceOnlyCutsAtRealSentenceMarks)
{
    struct Case {
        const char *line;
        const char *searchWord;
        const char *shown;
        bool bothEnds;
    };
    // Text before the sentence turns into spaces, so the search word keeps its column: nine for
    // "He left. ". Text after it is dropped. A stop or question mark followed by a small letter
    // ends nothing, nor does the point in 3.5, while a Chinese character after the mark does begin
    // a sentence.
    const Case cases[] = {
        {"The cost is 3.5 m and the cat sat. Then it ran.", "cat", "The cost is 3.5 m and the cat sat. ", false},
        {"He left. The cat sat! Then", "cat", "         The cat sat! ", true},
        {"see e.g. the cat sat. more", "cat", "see e.g. the cat sat. more ", false},
        {"Out? \xC3\xA9t\xC3\xA9 cat", "cat", "Out? \xC3\xA9t\xC3\xA9 cat ", false},
        {"Out? \xE5\xA5\xBD cat", "cat", "     \xE5\xA5\xBD cat ", false},
    };
    for (const Case &c : cases) {
        auto doc = NewDocument();
        doc->fSettings.display_set = DisplaySentenceOnly;
        const QString line = QString::fromUtf8(c.line);
        // The place is looked up in the decoded text, since bytes would mislead: in the line with
        // three accented-word letters cat is at character 9 but at byte 11.
        const int16_t at = int16_t(line.indexOf(QString::fromUtf8(c.searchWord)));
        TConcordanceEntry &entry = AddLine(*doc, LineWithHit(line, at, 3));
        EXPECT_EQ(doc->ConcordanceList().BuildLineText(0), QString::fromUtf8(c.shown)) << c.line;
        // BuildLineText sets this flag on the entry, so it is read afterwards. It needs both a
        // start and an end mark; a sentence running to either edge of the line leaves it false.
        EXPECT_EQ(entry.found_both_ends_of_sentence, c.bothEnds) << c.line;
    }
}

TEST(ConcordanceDisplay, TagStringOnlyMarksEverythingOutsideTheStretch)
{
    auto doc = NewDocument();
    TConcordanceList &list = doc->ConcordanceList();
    list.tag_string_only_on = QStringLiteral("<s>");
    list.tag_string_only_off = QStringLiteral("</s>");
    doc->fSettings.display_set = DisplayTagStringOnly;
    const QString line = QStringLiteral("ab c <s>x cat y</s> d\tee");
    AddLine(*doc, LineWithHit(line, int16_t(line.indexOf(QLatin1String("cat"))), 3));
    // An on string at the very start is not looked at.
    AddLine(*doc, LineWithHit(QStringLiteral("<s>x cat</s> zz"), 5, 3));
    const QString dots(2, QChar(0x2026));
    // Outside the stretch each character becomes an ellipsis sign, except spaces and tabs, which
    // stay. The on and off strings themselves remain visible.
    EXPECT_EQ(list.BuildLineText(0),
              dots + QStringLiteral(" ") + QChar(0x2026) + QStringLiteral(" <s>x cat y</s> ") + QChar(0x2026)
                  + QStringLiteral("\t") + dots + QStringLiteral(" "));
    // With no on string found nothing is marked, so even zz after the off string is left as it
    // was.
    EXPECT_EQ(list.BuildLineText(1), QStringLiteral("<s>x cat</s> zz "));
}

TEST(ConcordanceDisplay, HiddenTagsAreCutAndMoveTheSearchWordBack)
{
    auto doc = NewDocument();
    TConcordanceList &list = doc->ConcordanceList();
    TConcordEntryRec d = LineWithHit(QStringLiteral("<b>the cat <i>sat"), 7, 3);
    SetSpan(d, 49, -4, 3);
    SetSpan(d, 51, 7, 3);
    d.tag_positions_in_line->Add(Tag(0, 3, TagFileTag));
    d.tag_positions_in_line->Add(Tag(11, 3, TagFileTag));
    AddLine(*doc, d);

    EXPECT_EQ(list.BuildLineText(0), QStringLiteral("<b>the cat <i>sat "));
    EXPECT_EQ(list.display_sw_column, 8);

    // The line is not added again: the next build starts from the same stored record under the new
    // setting. Dropping the three characters of the first tag moves the search word from column 8
    // to 5.
    doc->fSettings.display_set = DisplayHideTagFileTags;
    EXPECT_EQ(list.BuildLineText(0), QStringLiteral("the cat sat "));
    EXPECT_EQ(list.display_sw_column, 5);
    EXPECT_EQ(list.display_sw_length, 3);
    // Each span moves by the hidden tags before it. The first word was at 7 - 4 + 1 = 4 and loses
    // 3; the last was at 7 + 7 + 1 = 15 and loses both tags, 6 characters.
    EXPECT_EQ(list.Srt_Pos_info[49].start_position, 1);  // "the"
    EXPECT_EQ(list.Srt_Pos_info[51].start_position, 9);  // "sat"
    const drawgrid_data_rec cell = Cell(list, 1, 0);
    EXPECT_EQ(cell.Text, QStringLiteral("the cat sat "));
    EXPECT_EQ(cell.SWColumn, 5);
    EXPECT_EQ(cell.HitLength, 3);
}

TEST(ConcordanceDisplay, TagVisibilityFollowsTheSetsByTagNumber)
{
    struct Case {
        int32_t tag;
        uint8_t display_set;  // 1744
        uint8_t hiding_set;   // 1766
        bool shown;
    };
    // Two sets share the decision, and the tag number picks which one counts. Numbers 0 and 1024
    // follow bit 0x01 of the hiding set, 2062 bit 0x02, 2064 and 2065 bit 0x04, 2066 and 2067 bit
    // 0x08, 2068 bit 0x10. Numbers 1, 2048, 2061 and 2070 follow bit 0x01 of the display set
    // instead. So 2064 stays visible under 0xFB, which is every bit but 0x04.
    const Case cases[] = {
        {2064, 0, 0x04, false}, {2064, 0x01, 0, true},   {2064, 0x01, 0xFB, true}, {2065, 0, 0x04, false},
        {0, 0, 0x01, false},    {1024, 0, 0x01, false},  {1024, 0x01, 0, true},    {2062, 0, 0x02, false},
        {2063, 0, 0x01, true},  {2066, 0, 0x08, false},  {2067, 0, 0x08, false},   {2068, 0, 0x10, false},
        {2069, 0, 0x0F, true},  {2061, 0x01, 0, false},  {2070, 0x01, 0, false},   {2061, 0, 0x1F, true},
        {1, 0x01, 0, false},    {5, 0, 0x1F, true},      {2048, 0x01, 0, false},
    };
    auto doc = NewDocument();
    for (const Case &c : cases) {
        // One document serves all the cases, because TagIsShown goes by the settings as they stand
        // at the call.
        doc->fSettings.display_set = c.display_set;
        doc->fSettings.tag_hiding_set = c.hiding_set;
        EXPECT_EQ(doc->ConcordanceList().TagIsShown(c.tag), c.shown)
            << c.tag << " display " << int(c.display_set) << " hiding " << int(c.hiding_set);
    }
}

TEST(ConcordanceDisplay, MergedItemsMarkSearchWordSortWordsContextWordsAndHighlights)
{
    auto doc = NewDocument();
    TConcordanceList &list = doc->ConcordanceList();
    TConcordEntryRec d = LineWithHit(QStringLiteral("one two cat dog end"), 8, 3);
    SetSpan(d, 49, -4, 3);
    SetSpan(d, 51, 4, 3);
    // Context words count from the midpoint too: 8 - 8 = 0, so this is the first word, expected at
    // string position 1.
    d.other_context_words->Add(Pos(-8, 3));
    TConcordanceEntry &marked = AddLine(*doc, d);
    TConcordanceEntry &plain = AddLine(*doc, d);
    doc->fSettings.sort_kinds = {cst_R1, cst_L1, cst_filename};
    doc->fSettings.sort_level_in_use = {1, 1, 1};

    list.BuildLineText(0);
    auto items = MergedItems(list);
    // The lambda holds items by reference, so after each new MergedItems call it searches the
    // fresh list.
    auto has = [&](TExtraFontCategory category, int span, int position) {
        for (const TSortAndTagMergedRec &item : items)
            if (item.category == category && item.span_lugar == span && item.string_position == position)
                return true;
        return false;
    };
    EXPECT_TRUE(has(3, 50, 9));   // the search word
    EXPECT_TRUE(has(4, 51, 13));  // first sort level: R1
    EXPECT_TRUE(has(5, 49, 5));   // second: L1
    EXPECT_EQ(items.size(), 4);   // the third level sorts by text: no word
    bool context = false;
    for (const TSortAndTagMergedRec &item : items)
        context = context || (item.category == 1 && item.string_position == 1 && item.words_length == 3);
    EXPECT_TRUE(context);
    for (int i = 1; i < items.size(); ++i)
        EXPECT_LE(items[i - 1].string_position, items[i].string_position);
    EXPECT_FALSE(list.display_fonts.IsEmpty());

    // Under a highlight, only a line without highlighted words keeps its
    // search-word item.
    list.HighlightRec.active = true;
    // Span 51 is the word dog at position 13. It was marked with category 4 as a sort word and now
    // comes out with category 2.
    marked.Highlight_span_pos_set.set(51);
    marked.Highlight_number = 1;
    plain.Highlight_number = 0;
    list.BuildLineText(0);
    items = MergedItems(list);
    EXPECT_FALSE(has(3, 50, 9));
    EXPECT_TRUE(has(2, 51, 13));
    list.BuildLineText(1);
    items = MergedItems(list);
    EXPECT_TRUE(has(3, 50, 9));
    EXPECT_FALSE(has(2, 51, 13));
}

TEST(ConcordanceDisplay, PlainTextIsMarkedAndCentred)
{
    struct Case {
        int32_t characters;
        int16_t context_start;  // from the midpoint; 0 none
        QString shown;
        int32_t column;
    };
    // A star goes in before the search word and a # before a context word. Width 80 pads on the
    // left until the search word reaches column 39; a # ahead of it uses up one of the 29 spaces.
    // Width 10 cuts both ends instead, leaving exactly ten characters with cat at column 5.
    const Case cases[] = {
        // The search word starts at character 10 once its marker is in.
        {80, 0, QString(29, QLatin1Char(' ')) + QStringLiteral("one two *cat dog "), 39},
        {80, 4, QString(29, QLatin1Char(' ')) + QStringLiteral("one two *cat #dog "), 39},
        {80, -4, QString(28, QLatin1Char(' ')) + QStringLiteral("one #two *cat dog "), 39},
        {10, 0, QStringLiteral("wo *cat do"), 5},
        // No width set: the marked line whole, rather than nothing.
        {0, 0, QStringLiteral("one two *cat dog "), 10},
    };
    for (const Case &c : cases) {
        auto doc = NewDocument();
        doc->SetCharactersForTextOnly(c.characters);
        TConcordEntryRec d = LineWithHit(QStringLiteral("one two cat dog"), 8, 3);
        if (c.context_start != 0)
            d.other_context_words->Add(Pos(c.context_start, 3));
        AddLine(*doc, d);
        const drawgrid_data_rec cell = Cell(doc->ConcordanceList(), 1, 0, true);
        EXPECT_EQ(cell.Text, c.shown) << c.characters << " " << c.context_start;
        EXPECT_EQ(cell.SWColumn, c.column) << c.characters << " " << c.context_start;
        // This ties the column to the text itself, whatever the table says; the 1 comes off
        // because mid counts from 0.
        EXPECT_EQ(cell.Text.mid(cell.SWColumn - 1, 3), QStringLiteral("cat"));
    }
}

TEST(ConcordanceDisplay, OtherColumnsShowCategoryTagContextDateAndNumbers)
{
    auto doc = NewDocument();
    TConcordEntryRec d = LineWithHit(QStringLiteral("the cat sat"), 4, 3);
    d.tag_context = TStoredWord::Wide(QStringLiteral("<chapter 2>"));
    d.textfile_date = 2460000.5;
    d.word_num = 321;
    TConcordanceEntry &line = AddLine(*doc, d);
    line.SetAWordAsString(0, 2, QStringLiteral("noun"), true);
    TConcordanceList &list = doc->ConcordanceList();

    EXPECT_EQ(Cell(list, 2, 0).Text, QStringLiteral("noun"));
    EXPECT_EQ(Cell(list, 3, 0).Text, QStringLiteral("<chapter 2>"));
    const drawgrid_data_rec date = Cell(list, 14, 0);
    EXPECT_EQ(date.DataType, 4);
    EXPECT_DOUBLE_EQ(date.JulianDate, 2460000.5);
    const drawgrid_data_rec words = Cell(list, 4, 0);
    EXPECT_FLOAT_EQ(words.Value, 321.0f);
    EXPECT_NE(words.DataType, 0);
    // A row past the lines has nothing.
    int32_t row = 5;
    EXPECT_EQ(list.DrawgridDataRec(GridColumnOf(list, 1), row, 0, false).Text, QString());
}

TEST(ConcordanceDisplay, DamagedLinesAreClippedToTheirText)
{
    struct Case {
        int16_t midpoint;
        int32_t hit;
        int16_t spanStart;
        int16_t spanLength;
        int16_t tagPosition;
        int16_t tagLength;
    };
    // The text has 13 characters, so midpoints 500 and -40 lie outside it and a hit of 100000 runs
    // far past its end. Other rows use negative lengths or a tag at 32767. Display must clip these
    // values instead of indexing with them.
    const Case cases[] = {
        {500, 3, 2, 3, 1, 2},        {-40, 3, -2, 4, 0, 3},     {2, 100000, 300, 30000, -5, 4},
        {2, -7, -30000, 5, 9, 32000}, {9, 3, 0, 0, 32767, 1},    {0, 0, 1, -4, 3, -2},
    };
    const QString text = QStringLiteral("ab cd<x>ef gh");
    for (bool blanking : {false, true}) {
        for (const Case &c : cases) {
            auto doc = NewDocument();
            doc->SetBlanking(blanking);
            doc->fSettings.display_set = DisplayHideTagFileTags | DisplaySentenceOnly;
            doc->SetCharactersForTextOnly(20);
            TConcordEntryRec d = LineWithHit(text, c.midpoint, c.hit);
            SetSpan(d, 51, c.spanStart, c.spanLength);
            d.other_context_words->Add(Pos(c.spanStart, c.spanLength));
            d.tag_positions_in_line->Add(Tag(c.tagPosition, c.tagLength, TagFileTag));
            d.sw_contains_a_tag = true;
            AddLine(*doc, d);
            TConcordanceList &list = doc->ConcordanceList();
            // Blanking makes its gap as wide as the widest hit, so this value would ask for over a
            // billion spaces if the gap had no limit.
            list.fFattest_hit = 1 << 30;
            const QString shown = list.BuildLineText(0);
            // The bound is the 13 characters, the space added at the end and 1024 more for the
            // gap: 1038 in all.
            EXPECT_LE(shown.size(), text.size() + 1 + 1024) << c.midpoint;
            EXPECT_GE(list.display_sw_column, 1);
            // One past the end is allowed, so an empty line can still give column 1.
            EXPECT_LE(list.display_sw_column, shown.size() + 1);
            EXPECT_GE(list.display_sw_length, 0);
            const drawgrid_data_rec plain = Cell(list, 1, 0, true);
            EXPECT_LE(plain.Text.size(), 20) << c.midpoint;
        }
    }
}

TEST(ConcordanceDisplay, TagsAtTheSearchWordLeaveTheWordWhole)
{
    struct Case {
        const char *what;
        const char *line;
        int16_t midpoint;
        int32_t hit;
        int16_t tagAt;
        bool hidden;
        const char *shown;
        int32_t column;
    };
    // The third hit starts at the tag itself and is 6 long. Hiding the tag takes 3 off its length
    // and leaves its column at 3, whereas in the second case the tag lies before the hit and the
    // column drops from 6 to 3.
    const Case cases[] = {
        {"a shown tag before the word", "a <b>cat sat", 5, 3, 2, false, "a <b>cat sat ", 6},
        {"a hidden tag before the word", "a <b>cat sat", 5, 3, 2, true, "a cat sat ", 3},
        {"a hidden tag the hit began with", "a <b>cat sat", 2, 6, 2, true, "a cat sat ", 3},
    };
    for (const Case &c : cases) {
        auto doc = NewDocument();
        doc->fSettings.display_set = c.hidden ? DisplayHideTagFileTags : 0;
        TConcordEntryRec d = LineWithHit(QString::fromLatin1(c.line), c.midpoint, c.hit);
        d.tag_positions_in_line->Add(Tag(c.tagAt, 3, TagFileTag));
        AddLine(*doc, d);
        TConcordanceList &list = doc->ConcordanceList();
        EXPECT_EQ(list.BuildLineText(0), QString::fromLatin1(c.shown)) << c.what;
        EXPECT_EQ(list.display_sw_column, c.column) << c.what;
        EXPECT_EQ(list.display_sw_length, 3) << c.what;
    }
}

// An empty tag inside the search word: the word shown from the tag on is as
// long as the word rule makes it, a letter's marks staying with it.
TEST(ConcordanceDisplay, TheWordAfterAnEmptyTagInTheSearchWordKeepsItsMarks)
{
    const struct {
        const char *what;
        QString before;  // the hit's part before the tag
        QString after;   // and after it, to the word's end
    } cases[] = {
        {"Thai with a tone mark", QStringLiteral("\u0e43"), QStringLiteral("\u0e0a\u0e49")},
        {"Arabic with a kasra", QStringLiteral("\u0627\u0644"), QStringLiteral("\u0628\u064a\u062a\u0650")},
        {"decomposed French", QStringLiteral("caf"), QStringLiteral("e\u0301")},
    };
    for (const auto &c : cases) {
        auto doc = NewDocument();
        const QString line = QStringLiteral("a ") + c.before + QStringLiteral("<b>") + c.after + QStringLiteral(" sat");
        // The hit starts after "a ", at 2, and covers both parts and the tag between them. For the
        // French word that is 3 + 3 + 2 = 8.
        TConcordEntryRec d = LineWithHit(line, 2, int32_t(c.before.size() + 3 + c.after.size()));
        d.sw_contains_a_tag = true;
        d.tag_positions_in_line->Add(Tag(int16_t(2 + c.before.size()), 3, 1024));  // an empty tag
        AddLine(*doc, d);
        TConcordanceList &list = doc->ConcordanceList();
        list.BuildLineText(0);
        // Length is counted in UTF-16 units, so e with its combining accent is 2. Stopping at the
        // bare letter would give 1.
        EXPECT_EQ(list.display_sw_length, c.after.size()) << c.what;
    }
}

TEST(ConcordanceDisplay, AShownTagAfterAStopStartsASentence)
{
    for (bool hidden : {false, true}) {
        auto doc = NewDocument();
        doc->fSettings.display_set = DisplaySentenceOnly;
        doc->fSettings.tag_hiding_set = hidden ? 0x02 : 0;
        const QString line = QStringLiteral("It ended.<p>and the cat sat");
        TConcordEntryRec d = LineWithHit(line, int16_t(line.indexOf(QLatin1String("cat"))), 3);
        d.tag_positions_in_line->Add(Tag(9, 3, 2062));
        AddLine(*doc, d);
        // After the stop comes either the shown tag, which opens a sentence and blanks the nine
        // characters before it, or, once the tag is hidden, a small a, which does not, so the line
        // stays whole.
        EXPECT_EQ(doc->ConcordanceList().BuildLineText(0),
                  hidden ? QStringLiteral("It ended.and the cat sat ") : QStringLiteral("         <p>and the cat sat "))
            << hidden;
    }
}

TEST(ConcordanceDisplay, TheDisplayerGetsTheLineCutAtItsMarkedWords)
{
    auto doc = NewDocument();
    TConcordEntryRec d = LineWithHit(QStringLiteral("one two <e> cat dog"), 12, 3);
    d.tag_positions_in_line->Add(Tag(8, 3, 1024));
    AddLine(*doc, d);
    TConcordanceList &list = doc->ConcordanceList();
    list.BuildLineText(0);
    // This refers to the displayer's own data, so it is checked before BuildLineText runs again
    // below.
    const TWordsAndTagsRec &shown = list.WordsAndTagsDisplayer().data;
    // Chunks and extras run in parallel by index. Joined, the chunks give the stored text back,
    // without the space that BuildLineText adds at the end.
    EXPECT_EQ(shown.wordchunks, (QStringList{"one two ", "<e>", " ", "cat", " dog"}));
    ASSERT_EQ(shown.extras.size(), 5);
    EXPECT_TRUE(shown.extras[1].IsATag);
    EXPECT_EQ(shown.extras[3].ExtraFont, 3);
    EXPECT_FALSE(shown.extras[3].IsATag);
    EXPECT_TRUE(list.last_ConcordEntryRec.showing_empty_tag_by_SW);

    doc->fSettings.tag_hiding_set = HidingUndefinedTags;
    // Only the tag goes; the spaces on either side of it both stay. The search word moves from
    // column 13 to 10.
    EXPECT_EQ(list.BuildLineText(0), QStringLiteral("one two  cat dog "));
    EXPECT_FALSE(list.last_ConcordEntryRec.showing_empty_tag_by_SW);
    EXPECT_EQ(list.display_sw_column, 10);
}
