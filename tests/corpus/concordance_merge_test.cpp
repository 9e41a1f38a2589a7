/*
 * Tests joining one concordance document to another, rebuilding a document's list of texts, and
 * the check that lets a word through by length, frequency and number of texts. Helpers build small
 * documents by hand and read them back as plain lists or as a map keyed by line text. A line
 * refers to its text by a number counted from 1 and to its search word by one counted from 0, so
 * the checks mainly follow those two numbers through merging, saving and rebuilding.
 */
#include "concordance_file_fixture.h"

#include "corpus/concordance_merge.h"
#include "outside/mykpsmall.h"
#include "outside/tokvault_records.h"

#include <gtest/gtest.h>

#include <map>

using namespace concfilefixture;

namespace {

// Sets the current tool and default settings before the holder is constructed, so that a document
// does not depend on settings left behind by an earlier test.
std::unique_ptr<T_WholeConcordHolder> NewDocument()
{
    SetCurrentTool(Tool);
    SetConcSaveRec(TConcSettingsRec32());
    return std::make_unique<T_WholeConcordHolder>();
}

QStringList FileNames(const T_WholeConcordHolder &doc)
{
    QStringList names;
    for (int32_t i = 0; i < doc.Filenames().Count(); ++i)
        names << doc.Filenames().FullFilename(i);
    return names;
}

QStringList SearchWords(const T_WholeConcordHolder &doc)
{
    QStringList words;
    for (int i = 0; i < doc.SearchWords().Count(); ++i)
        words << doc.SearchWords().GetSearchWordRec(i).typed_in_widestr;
    return words;
}

// file counts from 1 and sw from 0: {3, 1} means the third text and the second search word. The
// defaulted comparison lets whole maps of these be compared.
struct TLineRefs {
    int32_t file;
    int32_t sw;
    bool operator==(const TLineRefs &) const = default;
};

// Each line's text number and search word, by its text.
std::map<QString, TLineRefs> Refs(const T_WholeConcordHolder &doc)
{
    // Lines with equal text would overwrite one another here, so the tests that use this give
    // their lines different texts.
    std::map<QString, TLineRefs> refs;
    TConcordanceList &lines = doc.ConcordanceList();
    for (int32_t i = 0; i < lines.Count(); ++i)
        refs[lines.Line(i)->LineText()] = {lines.Line(i)->fData.filename_num, lines.Line(i)->fData.sw_number};
    return refs;
}

// A document holding texts a and b, the search word "fox" and one line in
// each text.
std::unique_ptr<T_WholeConcordHolder> FirstDocument()
{
    auto doc = NewDocument();
    AddText(*doc, QStringLiteral("/t/a.txt"), 100);
    AddText(*doc, QStringLiteral("/t/b.txt"), 200);
    doc->SearchWords().AddASearchWord(QStringLiteral("fox"));
    AddLine(*doc, QStringLiteral("a1 fox"), 3, 5, 1, 0);
    AddLine(*doc, QStringLiteral("b1 fox"), 3, 6, 2, 0);
    doc->fSettings.running_words = 300;
    // original_entries and current_entries are equal here but 5 and 3 in the second document, so a
    // merge that mixed the two up would not give the expected sums 7 and 5.
    doc->fSettings.original_entries = 2;
    doc->fSettings.current_entries = 2;
    doc->MainNotes() << QStringLiteral("first");
    return doc;
}

// Texts c and a (a shared with the first), search words "dog" and "fox".
std::unique_ptr<T_WholeConcordHolder> SecondDocument()
{
    // In this order no number survives a merge into the first document: c.txt goes from 1 to 3,
    // a.txt from 2 to 1, dog from 0 to 1 and fox from 1 to 0.
    auto doc = NewDocument();
    AddText(*doc, QStringLiteral("/t/c.txt"), 50);
    AddText(*doc, QStringLiteral("/t/a.txt"), 100);
    doc->SearchWords().AddASearchWord(QStringLiteral("dog"));
    doc->SearchWords().AddASearchWord(QStringLiteral("fox"));
    AddLine(*doc, QStringLiteral("c1 dog"), 3, 7, 1, 0);
    AddLine(*doc, QStringLiteral("a2 fox"), 3, 8, 2, 1);
    AddLine(*doc, QStringLiteral("c2 fox"), 3, 9, 1, 1);
    doc->fSettings.running_words = 150;
    doc->fSettings.original_entries = 5;
    doc->fSettings.current_entries = 3;
    doc->MainNotes() << QStringLiteral("second");
    return doc;
}

}  // namespace

TEST(ConcordanceMerge, SharedTextsAndSearchWordsAreListedOnceAndLinesPointAtThem)
{
    auto first = FirstDocument();
    auto second = SecondDocument();
    ASSERT_TRUE(first->MergeWith(*second, QStringLiteral("second.cnc")));

    EXPECT_EQ(FileNames(*first), (QStringList{"/t/a.txt", "/t/b.txt", "/t/c.txt"}));
    EXPECT_EQ(SearchWords(*first), (QStringList{"fox", "dog"}));
    const std::map<QString, TLineRefs> expected{
        {"a1 fox", {1, 0}}, {"b1 fox", {2, 0}}, {"c1 dog", {3, 1}}, {"a2 fox", {1, 0}}, {"c2 fox", {3, 0}},
    };
    EXPECT_EQ(Refs(*first), expected);
    // The totals are plain sums: 300 + 150 words, although a.txt is in both documents, then 2 + 5
    // and 2 + 3 entries.
    EXPECT_EQ(first->fSettings.running_words, 450);
    EXPECT_EQ(first->fSettings.original_entries, 7);
    EXPECT_EQ(first->fSettings.current_entries, 5);
    EXPECT_GE(first->ConcordanceList().sws_found_counter.size(), 2);
    const QStringList notes = first->MainNotes();
    // The first document's note, one naming the merged file, and the second document's note.
    // Further notes may stand between the second and the last.
    ASSERT_GE(notes.size(), 3);
    EXPECT_EQ(notes.first(), QStringLiteral("first"));
    EXPECT_TRUE(notes.at(1).contains(QStringLiteral("second.cnc")));
    EXPECT_EQ(notes.last(), QStringLiteral("second"));
}

TEST(ConcordanceMerge, ADocumentWithoutLinesAddsOnlyItsWordsNamesAndNotes)
{
    auto first = FirstDocument();
    auto empty = NewDocument();
    AddText(*empty, QStringLiteral("/t/z.txt"), 10);
    empty->SearchWords().AddASearchWord(QStringLiteral("cat"));
    empty->MainNotes() << QStringLiteral("empty one");
    const auto before = Refs(*first);

    ASSERT_TRUE(first->MergeWith(*empty, QStringLiteral("e.cnc")));
    EXPECT_EQ(Refs(*first), before);
    EXPECT_EQ(FileNames(*first), (QStringList{"/t/a.txt", "/t/b.txt", "/t/z.txt"}));
    EXPECT_EQ(SearchWords(*first), (QStringList{"fox", "cat"}));
    EXPECT_EQ(first->MainNotes().last(), QStringLiteral("empty one"));
    EXPECT_EQ(first->fSettings.current_entries, 2);
}

TEST(ConcordanceMerge, RefusedMergesLeaveTheLinesAsTheyWere)
{
    auto doc = FirstDocument();
    const auto before = Refs(*doc);
    const QStringList notes = doc->MainNotes();
    // Merging a document with itself would make the list being read the list being extended.
    EXPECT_FALSE(doc->MergeWith(*doc, QStringLiteral("self")));
    TMorvelinholder notAConcordance;
    EXPECT_FALSE(doc->MergeWith(notAConcordance, QStringLiteral("other")));
    EXPECT_EQ(Refs(*doc), before);
    EXPECT_EQ(doc->ConcordanceList().Count(), 2);
    EXPECT_EQ(FileNames(*doc), (QStringList{"/t/a.txt", "/t/b.txt"}));
    EXPECT_EQ(QStringList(doc->MainNotes()), notes);
}

TEST(ConcordanceMerge, TheMergedDocumentReadsBackAsSaved)
{
    auto first = FirstDocument();
    auto second = SecondDocument();
    ASSERT_TRUE(first->MergeWith(*second, QStringLiteral("second.cnc")));
    const QByteArray file = SavedFile(*first);
    ASSERT_FALSE(file.isEmpty());
    auto back = NewDocument();
    ASSERT_TRUE(ReadFile(*back, file));

    EXPECT_EQ(FileNames(*back), FileNames(*first));
    EXPECT_EQ(SearchWords(*back), SearchWords(*first));
    EXPECT_EQ(QStringList(back->MainNotes()), QStringList(first->MainNotes()));
    EXPECT_EQ(back->fSettings.running_words, 450);
    EXPECT_EQ(back->fSettings.original_entries, 7);
    EXPECT_EQ(back->fSettings.current_entries, 5);
    ASSERT_EQ(back->ConcordanceList().Count(), first->ConcordanceList().Count());
    // Compared by position and not through Refs, so the order of the lines has to survive as well.
    for (int32_t i = 0; i < first->ConcordanceList().Count(); ++i) {
        const TConcordEntryRec &a = first->ConcordanceList().Line(i)->fData;
        const TConcordEntryRec &b = back->ConcordanceList().Line(i)->fData;
        EXPECT_EQ(back->ConcordanceList().Line(i)->LineText(), first->ConcordanceList().Line(i)->LineText()) << i;
        EXPECT_EQ(b.filename_num, a.filename_num) << i;
        EXPECT_EQ(b.sw_number, a.sw_number) << i;
        EXPECT_EQ(b.word_num, a.word_num) << i;
        EXPECT_EQ(b.midpoint, a.midpoint) << i;
    }
}

TEST(ConcordanceMerge, RebuildingTheTextListKeepsTheTextsLinesUse)
{
    struct Case {
        const char *what;
        QStringList texts;
        QList<int32_t> lineTexts;
        bool changed;
        QStringList textsAfter;
        QList<int32_t> lineTextsAfter;
    };
    // In the third case the lines name texts 2, 1, 2, so b becomes text 1 and a text 2, yet the
    // result is false: the return value tells whether rows were dropped or added, not whether they
    // were reordered. In the fourth, 9 is outside a list of one, so an empty row is added and the
    // line is renumbered 2.
    const Case cases[] = {
        {"a text without lines is dropped", {"a", "b", "c"}, {1, 3, 3}, true, {"a", "c"}, {1, 2, 2}},
        {"lines in file order change nothing", {"a", "b"}, {1, 1, 2}, false, {"a", "b"}, {1, 1, 2}},
        {"texts take the order of their first line", {"a", "b"}, {2, 1, 2}, false, {"b", "a"}, {1, 2, 1}},
        {"a number outside the list gets an empty row", {"a"}, {1, 9}, true, {"a", ""}, {1, 2}},
        {"no lines drop every text", {"a", "b"}, {}, true, {}, {}},
    };
    for (const Case &c : cases) {
        auto doc = NewDocument();
        for (const QString &t : c.texts)
            AddText(*doc, t, 10);
        for (int32_t n : c.lineTexts)
            AddLine(*doc, QStringLiteral("line"), 0, 1, n, 0);
        // 77 is a marker: finding -1 afterwards shows that the rebuild wrote the field, even where
        // it changed no number.
        for (int32_t i = 0; i < doc->ConcordanceList().Count(); ++i)
            doc->ConcordanceList().Line(i)->fData.spare_int = 77;
        EXPECT_EQ(doc->RecomputeFilenames(), c.changed) << c.what;
        EXPECT_EQ(FileNames(*doc), c.textsAfter) << c.what;
        QList<int32_t> after;
        for (int32_t i = 0; i < doc->ConcordanceList().Count(); ++i) {
            after << doc->ConcordanceList().Line(i)->fData.filename_num;
            EXPECT_EQ(doc->ConcordanceList().Line(i)->fData.spare_int, -1) << c.what;
        }
        EXPECT_EQ(after, c.lineTextsAfter) << c.what;
    }
}

TEST(ConcordanceMerge, WordsPassWithinTheInclusiveBoundsWhileNotStopped)
{
    TCollocateScriptSettingsRec criteria;
    criteria.min_word_length = 2;
    criteria.max_word_length = 4;
    criteria.min_frequency = 3;
    criteria.max_frequency = 10;
    criteria.min_texts = 1;
    criteria.max_texts = 4;
    struct Case {
        const char *word;
        int32_t frequency;
        int32_t texts;
        bool passes;
    };
    // The first two words sit exactly on the lower and upper bounds in all three measures; the
    // next six break one bound each. The last is five bytes in UTF-8 but three characters, and
    // passes because length is counted in characters.
    const Case cases[] = {
        {"ab", 3, 1, true},     {"abcd", 10, 4, true},  {"a", 5, 2, false},    {"abcde", 5, 2, false},
        {"abc", 2, 2, false},   {"abc", 11, 2, false},  {"abc", 5, 0, false},  {"abc", 5, 5, false},
        {"\xC3\xA9t\xC3\xA9", 5, 2, true},
    };
    TRunContext run;
    for (const Case &c : cases)
        EXPECT_EQ(T_WholeConcordHolder::WordPassesCriteria(criteria, QString::fromUtf8(c.word), c.frequency, c.texts,
                                                           run),
                  c.passes)
            << c.word << " " << c.frequency << " " << c.texts;
    // The same word with the same figures passed as the first case, so only the stop can make it
    // fail.
    run.panic_mode = StopLevelAtFileEnd;
    EXPECT_FALSE(T_WholeConcordHolder::WordPassesCriteria(criteria, QStringLiteral("ab"), 3, 1, run));
}
