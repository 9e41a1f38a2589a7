// A converted old word list in the key-word tool: as the study list or as
// the reference, it gives the key words that a list the suite made from the
// same words and counts gives.
#include "conversion_fixture.h"

#include "programs/legacylift/old_conversion.h"

#include "corpus/keyword_computation.h"
#include "outside/maths_routines.h"
#include "outside/my_types.h"
#include "tests/corpus/kw_computation_fixture.h"

namespace {

using namespace oldfile;
using namespace convfixture;

struct Counted {
    const char *word;
    int32_t f;
};

// A study text heavy in a few words against a larger reference.
const std::vector<Counted> kStudy = {{"AND", 40}, {"BOAT", 35}, {"CAT", 3},  {"OF", 60},
                                     {"SEA", 30}, {"THE", 120}, {"TO", 50}, {"WAVE", 25}};
// DOG stands only here, so the two lists don't hold the same set of words. BOAT, SEA and WAVE are
// rare here and common in the study list: BOAT has 35 of 363 running words there against 4 of 5116
// here.
const std::vector<Counted> kReference = {{"AND", 900}, {"BOAT", 4},   {"CAT", 80}, {"DOG", 120}, {"OF", 1000},
                                         {"SEA", 10},  {"THE", 2200}, {"TO", 800}, {"WAVE", 2}};

// The sum of the counts serves as the running words, so it must cover each word given: kStudy
// gives 363 and kReference 5116.
int32_t Total(const std::vector<Counted> &words)
{
    int32_t total = 0;
    for (const Counted &c : words)
        total += c.f;
    return total;
}

// Each test builds its lists in the scratch folder under the key-word tool with one set of limits.
// The destructor sets the Legacylift tool again, since the current tool is global and outlives the
// test.
class ConvertedWordListKeyWords : public OldLoaderTest {
protected:
    ConvertedWordListKeyWords() : store(scratch)
    {
        SetCurrentTool(KeywordsTool);
        // Wide limits, so that such short lists still give key words to compare: a minimum
        // frequency of 1 lets even CAT through with its 3.
        kwcomp::StoreKWSettings([](MV_keywords_settings_type32 &s) {
            s.max_wanted = 500;
            s.max_p_value = 0.5f;
            s.kw_min_freq = 1;
            s.keyness_procedure = kp_log_likelihood;
        });
    }
    ~ConvertedWordListKeyWords() override { SetCurrentTool(LegacyliftTool); }

    // The list as the suite makes it: the words, and the running words of
    // its one text.
    QString MadeAnew(const QString &name, const std::vector<Counted> &words)
    {
        kwcomp::HandList list;
        for (const Counted &c : words)
            list.words.push_back({QString::fromLatin1(c.word), c.f});
        list.running_words = Total(words);
        list.lcid = int32_t(LanguageToLocaleId(English));
        return kwcomp::SaveHandList(scratch, name, list);
    }

    // The same words written as an old list, loaded and converted.
    QString Converted(const QString &name, const std::vector<Counted> &words)
    {
        std::vector<WordFreq> freqs;
        for (const Counted &c : words)
            freqs.push_back({QByteArray(c.word), c.f});
        // The old list is built in memory with its words in the order given, which is alphabetical
        // in both tables.
        OldWordList old = WordListOf(freqs, true, English);
        old.stats[0].name = "C:\\texts\\one.txt";
        // The list goes through the old file's own bytes and the loader, so the test covers
        // reading as well as conversion.
        TWordListLoadResult r = loadWordList(WordList16(old));
        EXPECT_TRUE(r.ok);
        auto doc = ConvertedOldWordlist(0, English, Western, [](uint32_t) {}, r.words, r.stats, r.settings);
        EXPECT_TRUE(doc);
        // A failed conversion gives a null name, and the failure is already recorded by the check
        // above.
        return doc ? kwcomp::SaveAsWordList(*doc, scratch.file(name)) : QString();
    }

    std::vector<kwcomp::KW> KeyWordsOf(const QString &study, const QString &reference)
    {
        T_WholeKeywordsHolder doc;
        // EXPECT and not ASSERT, because ASSERT returns without a value and can't stand in a
        // function that returns one.
        EXPECT_TRUE(doc.ComputeKWs({study}, reference, QString(), KWNotInBatch, 0, 1, false));
        return kwcomp::KeyWords(doc);
    }

    StoreInScratch store;
};

TEST_F(ConvertedWordListKeyWords, AsStudyOrReferenceTheyAreThoseOfTheListMadeAnew)
{
    const QString study = MadeAnew(QStringLiteral("study.lst"), kStudy);
    const QString reference = MadeAnew(QStringLiteral("reference.lst"), kReference);
    const std::vector<kwcomp::KW> wanted = KeyWordsOf(study, reference);
    // Without this floor two empty results would agree and the comparison below would pass without
    // testing anything.
    ASSERT_GE(wanted.size(), 3u) << "too few key words to tell anything";

    struct Case {
        const char *what;
        QString study;
        QString reference;
    };
    // Just one side is converted in each case and the other stays the list made anew, so the trace
    // tells which role went wrong.
    const Case cases[] = {
        {"converted study list", Converted(QStringLiteral("old-study.lst"), kStudy), reference},
        {"converted reference list", study, Converted(QStringLiteral("old-reference.lst"), kReference)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<kwcomp::KW> got = KeyWordsOf(c.study, c.reference);
        // The loop indexes both vectors with the same i, so a difference in size has to end the
        // test here.
        ASSERT_EQ(got.size(), wanted.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].w, wanted[i].w);
            EXPECT_EQ(got[i].f, wanted[i].f) << got[i].w.toStdString();
            EXPECT_EQ(got[i].rc, wanted[i].rc) << got[i].w.toStdString();
            EXPECT_FLOAT_EQ(got[i].k, wanted[i].k) << got[i].w.toStdString();
        }
    }
}

}  // namespace
