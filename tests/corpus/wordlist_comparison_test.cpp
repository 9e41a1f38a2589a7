// Comparing two saved word lists from a word-list document: the key-word
// list it takes over from the key-word computation, its captions and note,
// the saved document, and a failed comparison.
#include "corpus/wordlist_document.h"

#include "corpus/keywords_document.h"
#include "outside/maths_routines.h"
#include "outside/shared_globals.h"
#include "tests/corpus/kw_computation_fixture.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace kwcomp;
using testsupport::ScratchDir;

namespace {

constexpr list_type KeyWordsKind = 1;
// The columns whose captions name the first and the second compared list.
constexpr int32_t FirstFrequencyColumn = 2;
constexpr int32_t SecondFrequencyColumn = 5;

QStringList KeyWords(const TKeyWordList &list)
{
    QStringList words;
    // The cast lets the helper take a const list, such as the one KeywordsList() is bound to; the
    // entry is only read.
    for (int32_t i = 0; i < list.Count(); ++i)
        words << const_cast<TKeyWordList &>(list).KeyWordEntry(i)->ThisListsMainWord().ToWideString(1252);
    return words;
}

class WordlistComparison : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAllDefaults();
        SetCurrentTool(WordlistTool);
        ProcessRunContext().panic_mode = 0;
        // Loose limits, a p value up to 0.5 and a minimum frequency of 1, keep these tiny lists
        // from being filtered down to nothing.
        StoreKWSettings([](MV_keywords_settings_type32 &s) {
            s.max_wanted = 500;
            s.max_p_value = 0.5f;
            s.kw_min_freq = 1;
            s.keyness_procedure = kp_log_likelihood;
        });
        HandList study, ref;
        // Equal totals make the frequencies directly comparable: A has 50 against 5 in 10000
        // words, while B, C and D are given to the study list alone.
        study.running_words = ref.running_words = 10000;
        study.words = {{"A", 50}, {"B", 50}, {"C", 50}, {"D", 50}};
        ref.words = {{"A", 5}};
        first = SaveHandList(dir, "study list.lst", study);
        second = SaveHandList(dir, "reference.lst", ref);
    }
    void TearDown() override { SetAllDefaults(); }

    ScratchDir dir;
    QString first, second;
};

}  // namespace

TEST_F(WordlistComparison, TheDocumentTakesTheKeyWordsWithCaptionsAndNote)
{
    // What the key-word computation gives by itself.
    QStringList direct;
    {
        // The current tool is global. It is switched for the direct computation and put back, so
        // that the comparison below starts from the word-list tool.
        const int tool = current_tool_var;
        SetCurrentTool(KeywordsTool);
        T_WholeKeywordsHolder keywords;
        ASSERT_TRUE(keywords.ComputeKWs({first}, second, QString(), 0, 0, KeyWordsKind, false));
        // The words are copied out as strings, because the key-word document ends with this block.
        direct = KeyWords(*keywords.KWs());
        SetCurrentTool(tool);
    }
    // Without this check two empty lists would compare as equal further down.
    ASSERT_FALSE(direct.isEmpty());

    auto doc = NewWordlistDocument();
    ASSERT_TRUE(doc->ComparedWordlists(first, second, 0));
    const TKeyWordList &list = doc->KeywordsList();
    // The list outlived the temporary key-word document and is this one's.
    EXPECT_EQ(KeyWords(list), direct);
    // The list's back pointer must name this document, not the temporary one that computed it.
    EXPECT_EQ(list.fpatrao, doc.get());
    // The caption uses the file name without folder or extension: "study list.lst" becomes "study
    // list".
    EXPECT_EQ(list.GridHeadings().Caption(FirstFrequencyColumn), "Freq. in study list");
    EXPECT_EQ(list.GridHeadings().Caption(SecondFrequencyColumn), "Freq. in reference");
    ASSERT_FALSE(doc->MainNotes().isEmpty());
    // The coefficient is twice the shared words over the sum of both counts: with one shared word,
    // A, that is 2 × 1 / (4 + 4) = 0.250.
    EXPECT_TRUE(doc->MainNotes().last().endsWith(
        "\tDice coefficient (4 and 4 words considered, minimum frequency 1): 0.250"))
        << doc->MainNotes().last().toStdString();
    // The busy flag is global and must be down again once the comparison returns, after a failure
    // too.
    EXPECT_FALSE(Global_Busy_Dont_Show_Data);

    // Saved and read back, the document keeps the key words.
    const QString saved = dir.file("compared.lst");
    ASSERT_TRUE(doc->SaveToFile(saved, 0, 0));
    auto read = NewWordlistDocument();
    ASSERT_TRUE(read->ReadWholeFromFile(saved, WordlistTool));
    EXPECT_EQ(KeyWords(read->KeywordsList()), direct);
    EXPECT_EQ(read->KeywordsList().GridHeadings().Caption(FirstFrequencyColumn), "Freq. in study list");
}

TEST_F(WordlistComparison, AFailedComparisonKeepsTheOldList)
{
    auto doc = NewWordlistDocument();
    // A successful comparison comes first, so there is a list and a note for the failures to leave
    // alone.
    ASSERT_TRUE(doc->ComparedWordlists(first, second, 0));
    const TKeyWordList *before = &doc->KeywordsList();
    const QStringList words = KeyWords(*before);
    const qsizetype notes = doc->MainNotes().size();
    // Each side is missing in turn, so a failure on either the study list or the reference is
    // covered.
    for (const auto &[study, reference] :
         {std::pair{dir.file("missing.lst"), second}, std::pair{first, dir.file("missing.lst")}}) {
        EXPECT_FALSE(doc->ComparedWordlists(study, reference, 0));
        // The address shows that the list object was not replaced, and the words that it was not
        // emptied or refilled in place.
        EXPECT_EQ(&doc->KeywordsList(), before);
        EXPECT_EQ(KeyWords(doc->KeywordsList()), words);
        EXPECT_EQ(doc->MainNotes().size(), notes);
        EXPECT_FALSE(Global_Busy_Dont_Show_Data);
    }
}
