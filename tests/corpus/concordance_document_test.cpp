/*
 * Checks a whole concordance document, T_WholeConcordHolder: what a new one holds, how its
 * settings lie in their saved bytes, and how search words, texts, tags and sort strings get into
 * and out of it. A holder picks up process-wide stores (concordance settings, language details,
 * sort string) while it is constructed, so a test that changes a store does so before it makes the
 * document. Those tests put the store back at the end, since later tests in the same process read
 * it too. Most tests build a document, act on it once or twice and compare the result with values
 * worked out by hand.
 */
#include "concordance_fixture.h"

#include "core/TagHandlingGeneral.h"
#include "core/chosenfilesbase_private.h"
#include "core/headingsU.h"
#include "outside/my_types_mini.h"
#include "outside/shared_globals.h"
#include "outside/tokvault.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace concfixture;

namespace {

// The entry is made against the document's own file-name list and then added to that same list.
// The name need not belong to a file that exists; the copying test relies on this.
int AddFile(T_WholeConcordHolder &doc, const QString &name)
{
    TConcordFilenameEntryRecPlus e;
    e.base.full_filename = name;
    e.base.words_in_source_file = 10;
    return doc.Filenames().Add(TConcordFilenameEntry::CreateCopy(&doc.Filenames(), e));
}

// A reference list of three words with their frequency ranks.
class TRanks : public TConcReferenceWordlist {
public:
    bool HasWordList() const override { return true; }
    int32_t EntryCount() const override { return 3; }
    // Matching is case-sensitive, so "Dog" would get -1 here while "dog" gets 5. The ranks 1, 5
    // and 9 add up to 15, which gives the three-word line below its mean of 5.
    int32_t RankOfWord(const QString &word) const override
    {
        if (word == QLatin1String("the"))
            return 1;
        if (word == QLatin1String("dog"))
            return 5;
        if (word == QLatin1String("ran"))
            return 9;
        return -1;
    }
};

// Keeps the ranks of its base and denies only that there is a list, so a mean of 5 instead of 1
// would show that HasWordList was not heeded.
class TNoList : public TRanks {
public:
    bool HasWordList() const override { return false; }
};

// Fields not set here keep the defaults of TStoredTagRec. A tag counts as coloured only when its
// colours differ from the document's plain ones, so callers pass those in for a colourless tag.
TStoredTagRec StoredTag(const QString &text, TTag_OnOffUnique kind, int32_t fore, int32_t back, bool media = false,
                        bool stringOnly = false)
{
    TStoredTagRec t;
    t.tag = text;
    t.tag_type = kind;
    t.foreground_colour = fore;
    t.background_colour = back;
    t.isMediaTag = media;
    t.added.isTagForTagStringOnlyDisplay = stringOnly;
    return t;
}

}  // namespace

TEST(ConcordanceDocument, NewDocumentStartsEmptyWithTheStoresSettings)
{
    TConcSettingsRec32 stored;
    GetConcSaveRec(stored);
    stored.reserved_664[10] = 0x42;  // bytes nothing here names
    stored.reserved_1788[791] = 0x43;
    stored.cluster_window = {3, 4};
    // Has to come before the holder is made: its constructor is what reads the store, and a later
    // change would not show in the comparison below.
    SetConcSaveRec(stored);

    T_WholeConcordHolder doc;
    EXPECT_EQ(doc.SearchWords().Count(), 0);
    EXPECT_EQ(doc.fReferenceCorpusWordlist, nullptr);
    EXPECT_EQ(doc.preferred_column_for_joint, -1);
    EXPECT_EQ(doc.fTagFileTagsVersion, 0);
    EXPECT_FALSE(doc.CollocateAssociationsComputed());
    EXPECT_FALSE(doc.ClustersComputed());
    EXPECT_FALSE(doc.CollocatesComputed());
    EXPECT_FALSE(doc.PatternsComputed());
    EXPECT_FALSE(doc.PlotComputed());
    EXPECT_FALSE(doc.TimeLineComputed());
    EXPECT_EQ(doc.ThisList, ListTypeOf(TListKind::Concordance));
    EXPECT_EQ(doc.MVBaseFilenames, &doc.Filenames());
    // The new line list sorts by source text, then word number, and says so
    // in the settings.
    stored.sort_kinds[0] = TConcordanceList::SourceFileSortKind;
    // Only the two sort kinds are changed in the expected copy, so comparing all the bytes also
    // proves that the reserved bytes and the cluster window came through untouched.
    stored.sort_kinds[1] = 18;
    EXPECT_EQ(doc.Settings().ToBytes(), stored.ToBytes());
    EXPECT_EQ(doc.ConcordanceList().ListType(), ListTypeOf(TListKind::Concordance));
    EXPECT_EQ(doc.Filenames().ListType(), ListTypeOf(TListKind::FileNames));
    EXPECT_EQ(doc.CollocateList().ListType(), ListTypeOf(TListKind::Collocates));
    EXPECT_EQ(doc.ConcPlotList().ListType(), ListTypeOf(TListKind::ConcordancePlot));
    EXPECT_EQ(doc.PatternsList().ListType(), ListTypeOf(TListKind::Patterns));
    EXPECT_EQ(doc.ClusterList().ListType(), ListTypeOf(TListKind::Clusters));
    EXPECT_EQ(doc.TimeLineList().ListType(), ListTypeOf(TListKind::Timeline));
    // The seven are the lists whose types were checked just above, the file-name list among them.
    EXPECT_EQ(doc.MVBaseLists().Count(), 7);
    EXPECT_GT(doc.ConcordanceList().GridHeadings().Count(), 0);
    // Puts default settings back in the store, which outlives this document.
    SetConcSaveRec(TConcSettingsRec32());
}

TEST(ConcordanceDocument, PropertiesSitAtTheirOffsets)
{
    T_WholeConcordHolder doc;
    // Clears whatever the store supplied, so that the count of zero bytes at the end speaks for
    // the setters alone.
    doc.SetSettings(TConcSettingsRec32());
    doc.SetCollocateHorizons({-5, 7});
    doc.SetShowRawNumbers(true);
    doc.SetBlanking(true);
    doc.SetSWPadded(true);
    doc.SetCharactersToSaveOnDisk(0x1234);
    doc.SetShowFullFilenamePath(true);
    doc.SetCharactersForTextOnly(0x01020304);
    const QByteArray b = doc.Settings().ToBytes();
    ASSERT_EQ(b.size(), 2580);
    // Two little-endian 16-bit numbers: -5 is 0xFFFB and is stored as fb ff, 7 as 07 00.
    EXPECT_EQ(b.mid(1704, 4).toHex(' '), QByteArray("fb ff 07 00"));
    EXPECT_EQ(b[1730], 1);
    EXPECT_EQ(b[1733], 1);
    EXPECT_EQ(b[1739], 1);
    EXPECT_EQ(b.mid(1740, 2).toHex(' '), QByteArray("34 12"));
    EXPECT_EQ(b[1768], 1);
    EXPECT_EQ(b.mid(1772, 4).toHex(' '), QByteArray("04 03 02 01"));
    // The thirteen bytes that are not zero are three of the horizons (fb, ff, 07), four flags, two
    // of 0x1234 and four of 0x01020304. A setter that wrote outside its own field would change the
    // count.
    EXPECT_EQ(b.count('\0'), 2580 - 13);  // nothing else set
    EXPECT_EQ(doc.CollocateHorizons(), (std::array<int16_t, 2>{-5, 7}));
    EXPECT_EQ(doc.CharactersForTextOnly(), 0x01020304);
}

TEST(ConcordanceDocument, MenuItemsFollowTheSettings)
{
    struct Case {
        uint8_t display;
        uint8_t hiding;
        bool padded;
        bool blanking;
    };
    // 0x19 sets the display bits 0x01, 0x08 and 0x10 together, and 0x08 sets one alone. The hiding
    // value 0x1E has several bits set but not 0x01, so item 117 must stay unchecked there.
    for (const Case c : {Case{0x19, 0x01, true, true}, Case{0x00, 0x00, false, false}, Case{0x08, 0x1E, false, true}}) {
        SCOPED_TRACE(int(c.display));
        T_WholeConcordHolder doc;
        doc.fSettings.display_set = c.display;
        doc.fSettings.tag_hiding_set = c.hiding;
        doc.SetSWPadded(c.padded);
        doc.SetBlanking(c.blanking);
        doc.CheckMenuItemsAfterLoadFromFile();
        EXPECT_EQ(GetMenuItemChecked(100), (c.display & 0x01) != 0);
        EXPECT_EQ(GetMenuItemChecked(117), (c.hiding & 0x01) != 0);
        EXPECT_EQ(GetMenuItemChecked(112), (c.display & 0x10) != 0);
        EXPECT_EQ(GetMenuItemChecked(101), (c.display & 0x08) != 0);
        EXPECT_EQ(GetMenuItemChecked(87), c.padded);
        EXPECT_EQ(GetMenuItemChecked(181), c.blanking);
    }
    T_WholeConcordHolder doc;
    // Menu state is kept outside the document, so it is cleared first; otherwise a check mark left
    // by an earlier document could pass for this one's.
    SetMenuItemChecked(77, false);
    doc.CheckMenuItemsAfterLoadFromFile();
    EXPECT_FALSE(GetMenuItemChecked(77));
    doc.SetArrayOfSavedTags({{StoredTag(QStringLiteral("<a>"), unique_tag, 0, 0), false}});
    doc.CheckMenuItemsAfterLoadFromFile();
    EXPECT_TRUE(GetMenuItemChecked(77));
    doc.SetArrayOfSavedTags({});
    doc.CheckMenuItemsAfterLoadFromFile();
    EXPECT_TRUE(GetMenuItemChecked(77));  // stays checked
    // Since an empty tag array does not uncheck the item, the test has to do it for those that
    // follow.
    SetMenuItemChecked(77, false);
}

TEST(ConcordanceDocument, ModifiedListsNeverHoldTheFileNameList)
{
    T_WholeConcordHolder doc;
    // Marks the file-name list as well, so its absence from the set below comes from
    // GetModifiedLists leaving it out and not from its being unmodified.
    for (int i = 0; i < doc.MVBaseLists().Count(); ++i)
        doc.MVBaseLists().Items(i)->SetModified(true);
    const list_type_set modified = doc.GetModifiedLists();
    for (TListKind kind : {TListKind::Concordance, TListKind::Clusters, TListKind::ConcordancePlot,
                           TListKind::Patterns, TListKind::Collocates, TListKind::Timeline})
        EXPECT_TRUE(modified.test(ListTypeOf(kind))) << int(ListTypeOf(kind));
    EXPECT_FALSE(modified.test(ListTypeOf(TListKind::FileNames)));
    // Seven lists were marked and the file names are left out, which leaves six.
    EXPECT_EQ(modified.count(), 6u);
    doc.SetAllListsModified(false);
    EXPECT_TRUE(doc.GetModifiedLists().none());
}

TEST(ConcordanceDocument, ChangeAllToUnicodeLeavesTheTimelineAndFileNames)
{
    T_WholeConcordHolder doc;
    // Starts the lists from the non-Unicode state, so a true below can only come from
    // ChangeAllToUnicode.
    for (int i = 0; i < doc.MVBaseLists().Count(); ++i)
        doc.MVBaseLists().Items(i)->SetUnicode(false);
    doc.ChangeAllToUnicode();
    EXPECT_TRUE(doc.ConcordanceList().OperatingInUnicode());
    EXPECT_TRUE(doc.CollocateList().OperatingInUnicode());
    EXPECT_TRUE(doc.ConcPlotList().OperatingInUnicode());
    EXPECT_TRUE(doc.PatternsList().OperatingInUnicode());
    EXPECT_TRUE(doc.ClusterList().OperatingInUnicode());
    EXPECT_FALSE(doc.TimeLineList().OperatingInUnicode());
    EXPECT_FALSE(doc.Filenames().OperatingInUnicode());
}

TEST(ConcordanceDocument, SearchWordsAreCopiedOnce)
{
    TBaseSearchItems source;
    source.SetTheLCID(1031);
    source.SetSplittingAtSlashes(true);
    source.SetFromAFile(true);
    source.ignore_tags.opening[0] = u'[';
    ASSERT_TRUE(source.AddASearchWord(QStringLiteral("cat")));
    ASSERT_TRUE(source.AddASearchWord(QStringLiteral("dog")));
    ASSERT_TRUE(source.AddASearchWord(QStringLiteral("cat")));
    // The source itself accepts the second "cat"; it is the copying that drops it.
    ASSERT_EQ(source.Count(), 3);
    T_WholeConcordHolder doc;
    // A word already in the document, to show that copying replaces the words and does not add to
    // them.
    ASSERT_TRUE(doc.SearchWords().AddASearchWord(QStringLiteral("old")));
    doc.CopySearchWordItemsToFSWSEtc(source);
    ASSERT_EQ(doc.SearchWords().Count(), 2);
    EXPECT_EQ(doc.SearchWords().GetTypedSearchWord(0), QStringLiteral("cat"));
    EXPECT_EQ(doc.SearchWords().GetTypedSearchWord(1), QStringLiteral("dog"));
    EXPECT_EQ(doc.SearchWords().TheLCID(), 1031u);
    EXPECT_TRUE(doc.SearchWords().SplittingAtSlashes());
    EXPECT_TRUE(doc.SearchWords().FromAFile());
    EXPECT_EQ(doc.SearchWords().ignore_tags.opening[0], u'[');
    // The line list's counters are resized with the words: one for each of the two kept, not for
    // the three in the source.
    EXPECT_EQ(doc.ConcordanceList().sws_found_counter.size(), 2);
}

TEST(ConcordanceDocument, CopyingTextsToTheChosenSet)
{
    testsupport::ScratchDir dir;
    const QString a = dir.write(QStringLiteral("a.txt"), "alpha");
    const QString b = dir.write(QStringLiteral("b.txt"), "beta");
    TSharedChosenFilesClass chosen(false, nullptr, current_tool_var);
    {
        T_WholeConcordHolder empty;
        // The set starts with one text, so the count of 0 shows that copying empties it even when
        // the document has no names to offer.
        chosen.ToolAddAFile(a);
        EXPECT_FALSE(empty.CopyFilenamesToChosenTexts(chosen));
        EXPECT_EQ(chosen.FileCount(), 0);
    }
    T_WholeConcordHolder doc;
    AddFile(doc, a);
    // This file is never written. It is skipped, the texts after it are still taken, and the
    // result is false because only two of three arrived.
    AddFile(doc, dir.file(QStringLiteral("missing.txt")));
    AddFile(doc, b);
    EXPECT_FALSE(doc.CopyFilenamesToChosenTexts(chosen));
    EXPECT_EQ(chosen.FileCount(), 2);
    T_WholeConcordHolder whole;
    AddFile(whole, a);
    AddFile(whole, b);
    EXPECT_TRUE(whole.CopyFilenamesToChosenTexts(chosen));
    // Still 2 and not 4: the earlier texts were replaced by this document's.
    EXPECT_EQ(chosen.FileCount(), 2);
}

TEST(ConcordanceDocument, CopiedTagsSetColourMediaAndTagStringOnlyTags)
{
    TTextTagHandler handler(1033, 1252);
    // Declared before the document, which is given a plain pointer to it, so that it is destroyed
    // after the document.
    TConcordHolderCreationValues values;
    values.TextTagHandler = &handler;
    T_WholeConcordHolder doc(ListTypeOf(TListKind::Concordance), values);
    // The document's own plain colours, so that a tag using them adds no colour, whatever the
    // defaults are.
    const int32_t fore = doc.Colours.plain_text_colour;
    const int32_t back = doc.Colours.plain_background;
    auto add = [&](const TStoredTagRec &t) {
        TextTagRec rec;
        rec.FromSwapFile = t;
        handler.ArrayOfTagfileTags.push_back(rec);
    };
    add(StoredTag(QStringLiteral("<on>"), on_tag, fore, back, false, true));
    add(StoredTag(QStringLiteral("<off>"), off_tag, fore, back, false, true));
    add(StoredTag(QStringLiteral("<plain>"), on_tag, fore, back));
    doc.CopyTagFileTagsToArrayOfSavedTags();
    ASSERT_EQ(doc.ArrayOfSavedTags().size(), 3);
    EXPECT_FALSE(doc.ArrayOfSavedTags().at(0).sem_colorir);
    EXPECT_FALSE(doc.DataHasColourTags);
    EXPECT_FALSE(doc.HasMediaTags);
    EXPECT_EQ(doc.ConcordanceList().tag_string_only_on, QStringLiteral("<on>"));
    EXPECT_EQ(doc.ConcordanceList().tag_string_only_off, QStringLiteral("<off>"));

    // Flipping the low eight bits makes a foreground that differs from the plain one whatever its
    // value, which is what turns on DataHasColourTags.
    add(StoredTag(QStringLiteral("<media>"), unique_tag, fore ^ 0xFF, back, true));
    add(StoredTag(QStringLiteral("<on2>"), on_tag, fore, back, false, true));
    // The handler still holds the first three tags, so this second copy goes through all five and
    // the later on-tag takes the place of "<on>".
    doc.CopyTagFileTagsToArrayOfSavedTags();
    EXPECT_TRUE(doc.DataHasColourTags);
    EXPECT_TRUE(doc.HasMediaTags);
    EXPECT_EQ(doc.ConcordanceList().tag_string_only_on, QStringLiteral("<on2>"));  // the later one
}

TEST(ConcordanceDocument, SettingsSummaryStartsWithTheSearchWordUntabbed)
{
    T_WholeConcordHolder doc;
    SetWideText(doc.fSettings.search_word, QStringLiteral("fox"));
    SetWideText(doc.fSettings.context_words, QStringLiteral("den"));
    doc.fSettings.cluster_words = {2, 5};
    doc.fSettings.collocate_stop_at = 2;
    doc.NotFoundFiles.names = {QStringLiteral("a.txt"), QStringLiteral("b.txt")};
    doc.NotFoundFiles.more_beyond_last = true;
    QStringList base;
    // The qualified name calls the base class's version, whose lines the document's summary must
    // begin with. They are gathered at run time so that the test need not know them.
    doc.TMorvelinholder::SettingsSummary(base);
    QStringList lines;
    doc.SettingsSummary(lines);
    ASSERT_GT(lines.size(), base.size() + 5);
    EXPECT_EQ(lines.mid(0, base.size()), base);
    EXPECT_EQ(lines.at(base.size()), QStringLiteral("Search word:fox"));
    for (qsizetype i = base.size() + 1; i < lines.size(); ++i)
        EXPECT_TRUE(lines.at(i).startsWith(QLatin1Char('\t'))) << lines.at(i).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("\tnot found in a.txt")));
    EXPECT_TRUE(lines.contains(QStringLiteral("\tnot found in b.txt")));
    EXPECT_TRUE(lines.contains(QStringLiteral("\tetc.")));
    EXPECT_TRUE(lines.contains(QStringLiteral("\tcontext words:den")));
    EXPECT_TRUE(lines.contains(QStringLiteral("\t2- to 5-word clusters")));
    EXPECT_TRUE(lines.contains(QStringLiteral("\tstop at sentence breaks")));
    EXPECT_TRUE(lines.contains(QStringLiteral("\tclusters: 0 found")));
}

TEST(ConcordanceDocument, MeanWordRankAgainstTheReferenceList)
{
    T_WholeConcordHolder doc;
    TConcordanceList &list = doc.ConcordanceList();
    // The list keeps the entry once it is added, so the pointer handed back stays good while the
    // document lives.
    auto line = [&](const char *text) {
        const int i = list.Add(LineOf(&list, EmptyLine(QString::fromLatin1(text), 0)));
        return list.Line(i);
    };
    TConcordanceEntry *plain = line("the dog, ran");
    TConcordanceEntry *capitals = line("The Dog RAN ...");
    TConcordanceEntry *missing = line("the zebra \"dog\"");
    EXPECT_EQ(plain->ComputeMeanWordRank(), 1);  // no reference list
    doc.fReferenceCorpusWordlist = std::make_unique<TNoList>();
    EXPECT_EQ(plain->ComputeMeanWordRank(), 1);
    // Replacing the pointer destroys the former list; the entries look up the document's current
    // one each time, so the same line now gives another mean.
    doc.fReferenceCorpusWordlist = std::make_unique<TRanks>();
    EXPECT_EQ(plain->ComputeMeanWordRank(), 5);                // (1 + 5 + 9) / 3
    EXPECT_EQ(capitals->ComputeMeanWordRank(), 0);             // 0 over a count of 1
    // The sum is 1009, and 1009 / 3 is 336.33, so the mean is cut to a whole number.
    EXPECT_EQ(missing->ComputeMeanWordRank(), 336);            // (1 + 1003 + 5) / 3: entries + 1000 for zebra
}

TEST(ConcordanceDocument, LineColumnTakesTheStoresWidthAtTheScreensResolution)
{
    T_WholeConcordHolder doc;
    const TGridHeaderList &headings = doc.ConcordanceList().GridHeadings();
    ASSERT_FALSE(headings.custom_list_read);
    // 500 tenths of a millimetre at 96 pixels per inch.
    EXPECT_EQ(headings.GetHeadingRec(1).ScreenWidth, 189);
    EXPECT_EQ(GetBaseHeadingsWidth(current_tool_var), 500);
    EXPECT_GT(doc.Filenames().GridHeadings().Count(), 0);
}

TEST(ConcordanceDocument, CustomSortReachesTheClusterAndCollocateLists)
{
    textsett_rec32 settings;
    GetTextSettings(settings);
    // The whole record is copied and one field changed, because SetLangDetails takes the complete
    // record.
    fixed_lang_details_rec32 lang = settings.lang_details;
    lang.custom_sort = 1;
    SetLangDetails(lang);
    SetCurrentCustomSortString(QStringLiteral("b a c"));
    T_WholeConcordHolder doc;
    // The string is split at its spaces, keeping their order. QStringList::value gives an empty
    // string for an index out of range, so a list left unfilled fails the check without a crash.
    EXPECT_EQ(doc.ClusterList().CustomSortStringList.value(0), QStringLiteral("b"));
    EXPECT_EQ(doc.CollocateList().CustomSortStringList.value(1), QStringLiteral("a"));
    EXPECT_TRUE(doc.ConcordanceList().CustomSortStringList.isEmpty());
    lang.custom_sort = 0;
    SetLangDetails(lang);
    SetCurrentCustomSortString(QString());
}
