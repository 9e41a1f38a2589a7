// The search engine: driving the scanner hit by hit, the hit records, limits,
// jumps, 8-bit buffers, the quick list test and hit lists.

#include "core/search_engines.h"
#include "outside/char_kinds_buffer.h"
#include "outside/code_pages.h"
#include "outside/rtl_exceptions.h"
#include "outside/user_input_wildcard_parsing.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <functional>
#include <stdexcept>
#include <vector>

namespace {

// Turns a word as a user types it into the record the engine searches for, so the asterisks and
// "#" in these tests pass through the real parser. The record comes back by value and not const,
// because some tests change it afterwards (n_to_find, copies) and the engine itself stores
// converted copies in it.
new_search_word_format_rec parsedWord(const QString &typed)
{
    new_search_word_format_rec rec;
    ParseSearchWordFully(ignore_tag_type(), typed, rec);
    return rec;
}

// Stands in for the program's found event: it keeps a copy of each reported hit, then lets an
// optional answer decide whether the hit is accepted. With no answer set, hits are accepted.
struct TRecorder {
    std::vector<TSearchFound_Rec> hits;
    std::function<bool(TSearchAndDoEngine *, TSearchFound_Rec &)> answer;

    TSearchFoundEvent event()
    {
        // The lambda holds a bare pointer to this recorder, so the recorder must stay where it is,
        // and stay alive, for as long as the engine may still report hits.
        return [this](TSearchAndDoEngine *engine, TSearchFound_Rec &found) {
            // The hit is stored before the answer runs. Hits that the answer refuses, or during
            // which it throws, are therefore still in the list, and the expected positions below
            // count on that.
            hits.push_back(found);
            return answer ? answer(engine, found) : true;
        };
    }
    std::vector<int> positions() const
    {
        std::vector<int> p;
        for (const TSearchFound_Rec &h : hits)
            p.push_back(h.hit_pos_in_characters);
        return p;
    }
};

// The jump position and the heading state live in the process's run context, which outlasts a
// single test. Both are reset before and after each test, so a jump left behind cannot make the
// next search start in mid-text, and a test outside this fixture finds them cleared too.
class SearchEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ProcessRunContext().Global_LowestJumpTo = 0;
        ProcessRunContext().Global_in_heading = false;
    }
    void TearDown() override
    {
        ProcessRunContext().Global_LowestJumpTo = 0;
        ProcessRunContext().Global_in_heading = false;
    }
};

// The character kinds of a text as the text reader leaves them when its
// first <h> and </h> are heading markers: the marker's code on the tag's
// first unit, the rest of the tag marked as a marker's.
std::vector<uint16_t> kindsWithHeadingMarkers(const QString &text)
{
    // Two entries more than the text has units: the callers pass data() + size + 1 as the end of
    // the kinds, and that place must lie inside the array.
    std::vector<uint16_t> kinds(size_t(text.size()) + 2, 0);
    GetStringTypeExNT2000(true, 1033, CT_CTYPE1, text.utf16(), int32_t(text.size()), kinds.data());
    // Marks the first occurrence of the tag only, and the tag must be in the text: indexOf gives
    // -1 for a missing one, which would index far outside the array. For "<h>cat" entry 0 gets
    // KIND_MARKER plus the start code, entries 1 and 2 plain KIND_MARKER, and the letters from
    // entry 3 on keep their kinds.
    const auto marker = [&](const QString &tag, int code) {
        const qsizetype at = text.indexOf(tag);
        kinds[size_t(at)] = uint16_t(KIND_MARKER + code);
        for (qsizetype i = at + 1; i < at + tag.size(); ++i)
            kinds[size_t(i)] = KIND_MARKER;
    };
    marker(QStringLiteral("<h>"), SEGMENT_HEADING_START);
    marker(QStringLiteral("</h>"), SEGMENT_HEADING_END);
    return kinds;
}

}  // namespace

TEST_F(SearchEngine, OverlappingHitsAreAllReported)
{
    const QString text = QStringLiteral("banana");
    TSearchAndDoEngine engine(true, true, 1033);
    TRecorder rec;
    // The size is in bytes: six UTF-16 units make 12. It serves here as the base of
    // percent_of_file.
    engine.PrepareFirst(text.utf16(), 12, 0, rec.event(), nullptr);
    // The asterisks allow a match inside a word. The hits at 1 and 3 share the letter at 3, so a
    // search that went on after the end of the first hit would miss the second.
    new_search_word_format_rec ana = parsedWord(QStringLiteral("*ana*"));
    EXPECT_TRUE(engine.SearchAndDo(&ana, 4));
    EXPECT_EQ(rec.positions(), (std::vector<int>{1, 3}));
    ASSERT_EQ(rec.hits.size(), 2u);
    const TSearchFound_Rec &h = rec.hits[1];
    EXPECT_EQ(h.start_of_memory, text.utf16());
    EXPECT_EQ(h.start_of_text, text.utf16());
    EXPECT_EQ(h.where_hit_started, text.utf16() + 3);
    EXPECT_EQ(h.exact_hit_len, 3);
    EXPECT_EQ(h.hit_characters, 3);
    EXPECT_EQ(h.hit_pos_in_wchar_kinds, 3);
    // The number given as the second argument of SearchAndDo comes back in each hit, which lets
    // one event tell several searches apart.
    EXPECT_EQ(h.search_number, 4);
    EXPECT_EQ(h.percent_of_file, 50);  // byte 6 of 12
    EXPECT_EQ(engine.HitsFound(), 2);
}

TEST_F(SearchEngine, LimitsCountOnlyAcceptedHits)
{
    const QString text = QStringLiteral("a cat, a cat, a cat and a cat");
    TSearchAndDoEngine engine(true, true, 1033);
    TRecorder rec;
    int calls = 0;
    rec.answer = [&calls](TSearchAndDoEngine *, TSearchFound_Rec &) { return ++calls != 1; };  // refuse the first
    engine.PrepareFirst(text.utf16(), 0, 0, rec.event(), nullptr);
    new_search_word_format_rec cat = parsedWord(QStringLiteral("cat"));
    // The hit at 2 is refused and does not use up the limit; the one at 9 is accepted and does, so
    // the cats at 16 and 25 are not reported. The recorder lists both 2 and 9 because it also
    // keeps refused hits.
    cat.n_to_find = 1;
    EXPECT_TRUE(engine.SearchAndDo(&cat));
    EXPECT_EQ(rec.positions(), (std::vector<int>{2, 9}));
    // FoundEnough and Cancel end the search after the current hit.
    for (bool cancel : {false, true}) {
        TRecorder stopper;
        stopper.answer = [cancel](TSearchAndDoEngine *e, TSearchFound_Rec &) {
            cancel ? e->Cancel() : e->FoundEnough();
            return true;
        };
        engine.PrepareFirst(text.utf16(), 0, 0, stopper.event(), nullptr);
        // The limit of one from above has to go, or the single hit expected below would come from
        // the limit and prove nothing about the two calls.
        cat.n_to_find = 0;
        // A search stopped by the event still returns true, even when cancelled. A caller that
        // needs to know the difference has to ask Cancelled().
        EXPECT_TRUE(engine.SearchAndDo(&cat));
        EXPECT_EQ(stopper.hits.size(), 1u);
        EXPECT_EQ(engine.Cancelled(), cancel);
    }
}

TEST_F(SearchEngine, AnEngineThatCannotSearchSaysFalse)
{
    const QString text = QStringLiteral("banana");
    new_search_word_format_rec ana = parsedWord(QStringLiteral("ana"));
    TSearchAndDoEngine engine(true, true, 1033);
    EXPECT_FALSE(engine.SearchAndDo(&ana));  // nothing prepared
    // A buffer without a found event does not make the engine ready. The cases that follow take
    // away one needed thing at a time: the event, the buffer, the word, the word's text, and last
    // a permitted length.
    engine.PrepareFirst(text.utf16(), 0, 0, nullptr, nullptr);
    EXPECT_FALSE(engine.Ready());
    EXPECT_FALSE(engine.SearchAndDo(&ana));
    TRecorder rec;
    engine.PrepareFirst(nullptr, 0, 0, rec.event(), nullptr);
    EXPECT_FALSE(engine.SearchAndDo(&ana));
    engine.PrepareFirst(text.utf16(), 0, 0, rec.event(), nullptr);
    EXPECT_FALSE(engine.SearchAndDo(nullptr));
    new_search_word_format_rec empty;
    EXPECT_FALSE(engine.SearchAndDo(&empty));
    new_search_word_format_rec tooLong = parsedWord(QStringLiteral("x"));
    // One unit over the limit. The record is first parsed from a valid "x" and its case copies are
    // filled with the same long text, so that length is what sets it apart from a usable word.
    tooLong.search_text = QString(MaxSearchLength + 1, u'x');
    tooLong.copies.fill(tooLong.search_text);
    EXPECT_FALSE(engine.SearchAndDo(&tooLong));
    EXPECT_TRUE(rec.hits.empty());
}

TEST_F(SearchEngine, JumpPositionsAreBytesRoundedToWholeCharacters)
{
    const QString text = QStringLiteral("ab ab ab ab ab");
    TSearchAndDoEngine engine(true, true, 1033);
    new_search_word_format_rec ab = parsedWord(QStringLiteral("ab"));
    // The text has hits at characters 0, 3, 6, 9 and 12 and is 14 characters, or 28 bytes, long.
    // Byte 10 is character 5, the blank before the third "ab", so the first hit is at 6; byte 11
    // is halved to 5 as well. A negative jump acts as the start.
    struct Case {
        int32_t jump;
        std::vector<int> hits;
    } cases[] = {
        {10, {6, 9, 12}},  // the sixth character on
        {11, {6, 9, 12}},  // an odd byte goes down to its character
        {0, {0, 3, 6, 9, 12}},
        {-4, {0, 3, 6, 9, 12}},
        {28, {}},          // the end of the buffer
        {1000, {}},        // beyond it
    };
    for (const Case &c : cases) {
        ProcessRunContext().Global_LowestJumpTo = c.jump;
        TRecorder rec;
        engine.PrepareFirst(text.utf16(), 0, 0, rec.event(), nullptr);
        // True means that the search was carried out, not that it found something: the jumps to 28
        // and 1000 give no hits and still return true.
        EXPECT_TRUE(engine.SearchAndDo(&ab)) << c.jump;
        EXPECT_EQ(rec.positions(), c.hits) << c.jump;
    }
}

TEST_F(SearchEngine, FoundEventsMayMoveTheJumpOnlyForwards)
{
    const QString text = QStringLiteral("ab ab ab ab ab");
    TSearchAndDoEngine engine(true, true, 1033);
    new_search_word_format_rec ab = parsedWord(QStringLiteral("ab"));
    // Jumping back to the start after every hit would find the first hit for ever.
    TRecorder back;
    // Moving the jump takes two steps: the new byte position goes into the run context, and
    // SetLowestJumpToChanged tells the engine that it was changed. Here the position lies behind
    // the hit, and the search simply goes on to the next one.
    back.answer = [](TSearchAndDoEngine *e, TSearchFound_Rec &) {
        ProcessRunContext().Global_LowestJumpTo = 0;
        e->SetLowestJumpToChanged(true);
        return true;
    };
    engine.PrepareFirst(text.utf16(), 0, 0, back.event(), nullptr);
    EXPECT_TRUE(engine.SearchAndDo(&ab));
    EXPECT_EQ(back.positions(), (std::vector<int>{0, 3, 6, 9, 12}));
    // A jump forwards skips hits.
    TRecorder forwards;
    forwards.answer = [](TSearchAndDoEngine *e, TSearchFound_Rec &found) {
        // Hit positions count characters and the jump counts bytes, hence the doubling. From the
        // hit at 0 the jump is 12, character 6; from 6 it is 24, character 12; from 12 it is 36,
        // past the 28 bytes of text, which ends the search. The hits at 3 and 9 are skipped.
        ProcessRunContext().Global_LowestJumpTo = (found.hit_pos_in_characters + 6) * 2;
        e->SetLowestJumpToChanged(true);
        return true;
    };
    ProcessRunContext().Global_LowestJumpTo = 0;
    engine.PrepareFirst(text.utf16(), 0, 0, forwards.event(), nullptr);
    EXPECT_TRUE(engine.SearchAndDo(&ab));
    EXPECT_EQ(forwards.positions(), (std::vector<int>{0, 6, 12}));
}

TEST_F(SearchEngine, AnEngineGivenARunSearchesFromThatRunsJumpAndLeavesTheProcesssAlone)
{
    const QString text = QStringLiteral("ab ab ab ab ab");
    new_search_word_format_rec ab = parsedWord(QStringLiteral("ab"));
    // Each row gives the two runs different jumps, so that reading the wrong one shows in the
    // hits. In the second row the process's jump of 20 bytes is character 10 and would leave only
    // the hit at 12; the run's own 0 gives all five.
    struct Case {
        const char *what;
        int32_t ownJump;
        int32_t processJump;
        // A found event moves the own run's jump this many characters past
        // each hit (0: no move).
        int moveBy;
        std::vector<int> hits;
    } cases[] = {
        {"the own run's jump, not the process's", 12, 0, 0, {6, 9, 12}},
        {"the process's jump is not the run's", 0, 20, 0, {0, 3, 6, 9, 12}},
        {"a found event moves the own run's jump", 0, 4, 6, {0, 6, 12}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the engine, so it is destroyed after it and the engine is not left with
        // a run that has gone.
        TRunContext own;
        own.Global_LowestJumpTo = c.ownJump;
        ProcessRunContext().Global_LowestJumpTo = c.processJump;
        TSearchAndDoEngine engine(true, true, 1033);
        // Until it is given a run, an engine works on the process's own. The addresses are
        // compared because it must be the same object and not one with equal values.
        EXPECT_EQ(&engine.Run(), &ProcessRunContext());
        engine.SetRunContext(own);
        TRecorder rec;
        if (c.moveBy > 0)
            rec.answer = [&c](TSearchAndDoEngine *e, TSearchFound_Rec &found) {
                // The event reaches the jump through the engine's Run(), so the same code works
                // whichever run the engine was given. Writing to ProcessRunContext() here would
                // not move this search.
                e->Run().Global_LowestJumpTo = (found.hit_pos_in_characters + c.moveBy) * 2;
                e->SetLowestJumpToChanged(true);
                return true;
            };
        engine.PrepareFirst(text.utf16(), 0, 0, rec.event(), nullptr);
        EXPECT_TRUE(engine.SearchAndDo(&ab));
        EXPECT_EQ(rec.positions(), c.hits);
        EXPECT_EQ(ProcessRunContext().Global_LowestJumpTo, c.processJump);
    }
    ProcessRunContext().Global_LowestJumpTo = 0;
}

TEST_F(SearchEngine, TheHeadingStateIsKeptInTheEnginesRun)
{
    // A search that stops at its first hit, inside a heading: the state it
    // ends in is its run's.
    const QString text = QStringLiteral("<h>cat</h> cat");
    std::vector<uint16_t> kinds = kindsWithHeadingMarkers(text);
    TTagsFoundArray tags{};
    tags[5] = 1;
    new_search_word_format_rec cat = parsedWord(QStringLiteral("cat"));
    // With the limit the search ends at the "cat" at character 3, before the closing marker at 6
    // is reached, and so the heading state is still set when it returns.
    cat.n_to_find = 1;
    for (const bool ownRun : {false, true}) {
        SCOPED_TRACE(ownRun ? "own run" : "the process's run");
        TRunContext own;
        // The first pass, on the process's run, leaves this flag true. Without clearing it here
        // the second pass would find it set and seem to have written to the wrong run.
        ProcessRunContext().Global_in_heading = false;
        TSearchAndDoEngine engine(true, true, 1033, kinds.data());
        if (ownRun)
            engine.SetRunContext(own);
        engine.SetArrayOfTagsFound(tags);
        TRecorder rec;
        engine.PrepareForConcordancing(QStringLiteral("news.txt"), text.utf16(), kinds.data(),
                                       kinds.data() + text.size() + 1, 0, int32_t(text.size()), 0, false,
                                       rec.event(), nullptr);
        EXPECT_TRUE(engine.SearchAndDo(&cat));
        ASSERT_EQ(rec.hits.size(), 1u);
        EXPECT_EQ(rec.hits[0].count_stats.unit_numbers[TU_heading], 1);
        EXPECT_TRUE(engine.Run().Global_in_heading);
        EXPECT_EQ(ProcessRunContext().Global_in_heading, !ownRun);
    }
    ProcessRunContext().Global_in_heading = false;
}

TEST_F(SearchEngine, ExceptionsInTheSearchNameTheFileTheWordAndTheCause)
{
    // Each cause is thrown from inside the found event and must come out of SearchAndDo as an
    // Exception whose message names the file, the word as typed with its asterisks, and the cause.
    // An inner message is kept whole behind the outer one; a thrown value with no text leaves out
    // the colon and the cause.
    struct Case {
        const char *what;
        std::function<void()> raise;
        QString message;
    } cases[] = {
        {"a standard exception", [] { throw std::runtime_error("broken"); },
         QStringLiteral("problem searching /texts/fruit.txt for \"*ana*\": broken")},
        {"one of ours, its text not ASCII", [] { throw EListError(QStringLiteral("Liste überlaufen")); },
         QStringLiteral("problem searching /texts/fruit.txt for \"*ana*\": Liste überlaufen")},
        {"an inner search that failed",
         [] { throw Exception(QStringLiteral("problem searching /texts/fruit.txt for \"x\": broken")); },
         QStringLiteral("problem searching /texts/fruit.txt for \"*ana*\": problem searching /texts/fruit.txt "
                        "for \"x\": broken")},
        {"something with no message", [] { throw 42; },
         QStringLiteral("problem searching /texts/fruit.txt for \"*ana*\"")},
    };
    for (const Case &c : cases) {
        const QString text = QStringLiteral("banana");
        TSearchAndDoEngine engine(true, true, 1033);
        engine.SetFilename(QStringLiteral("/texts/fruit.txt"));
        int wordCounts = 0;
        TRecorder rec;
        rec.answer = [&c](TSearchAndDoEngine *, TSearchFound_Rec &) -> bool {
            c.raise();
            return true;
        };
        // The second event receives the statistics when a chunk has been searched to its end. It
        // only counts its calls here, to show that an exception keeps half-finished counts from
        // being passed on.
        engine.PrepareFirst(text.utf16(), 0, 0, rec.event(),
                            [&wordCounts](TSearchAndDoEngine *, TSearchStatsRec &) { ++wordCounts; });
        new_search_word_format_rec ana = parsedWord(QStringLiteral("*ana*"));
        try {
            engine.SearchAndDo(&ana);
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), c.message) << c.what;
        }
        // The search stopped at the first hit; the chunk's counts were not
        // handed on.
        EXPECT_EQ(rec.hits.size(), 1u) << c.what;
        EXPECT_EQ(wordCounts, 0) << c.what;
    }
}

TEST_F(SearchEngine, WholeWordsAndNumbersAsTheReplacementStepNeedsThem)
{
    // Without asterisks a word matches whole words only, so "colour" does not hit the start of
    // "colours". "#" matches a run of digits, and the point in 45.6 parts it into two hits: 45 at
    // 10 with length 2, and 6 at 13 with length 1.
    struct Case {
        QString text;
        QString typed;
        std::vector<int> hits;
        std::vector<int> lengths;
    } cases[] = {
        {QStringLiteral("colour colours"), QStringLiteral("colour"), {0}, {6}},
        {QStringLiteral("page 12"), QStringLiteral("#"), {5}, {2}},
        {QStringLiteral("a a"), QStringLiteral("a"), {0, 2}, {1, 1}},
        {QStringLiteral("see 3 and 45.6"), QStringLiteral("#"), {4, 10, 13}, {1, 2, 1}},
    };
    for (const Case &c : cases) {
        TSearchAndDoEngine engine(true, true, 1033);
        TRecorder rec;
        engine.PrepareFirst(c.text.utf16(), -1, 0, rec.event(), nullptr);
        new_search_word_format_rec w = parsedWord(c.typed);
        EXPECT_TRUE(engine.SearchAndDo(&w));
        EXPECT_EQ(rec.positions(), c.hits) << c.text.toStdString();
        std::vector<int> lengths;
        for (const TSearchFound_Rec &h : rec.hits) {
            lengths.push_back(h.exact_hit_len);
            EXPECT_EQ(h.percent_of_file, 0);  // the size is not known
        }
        EXPECT_EQ(lengths, c.lengths) << c.text.toStdString();
    }
}

TEST_F(SearchEngine, PercentOfFileStaysWithinZeroToAHundred)
{
    const QString text = QStringLiteral("x y x");
    // The two hits are at characters 0 and 4, bytes 0 and 8. The percentage is the file position
    // plus the hit's byte, over the size: 8 of 10 gives 80, and 50 + 8 of 100 gives 58. A size of
    // zero or less gives 0 instead of a division, and 1000 of 4 is held at 100.
    struct Case {
        int32_t size;
        int32_t filePos;
        std::vector<int> percents;
    } cases[] = {
        {10, 0, {0, 80}},
        {0, 0, {0, 0}},
        {-1, 0, {0, 0}},
        {100, 50, {50, 58}},
        {4, 1000, {100, 100}},  // a position beyond the size given
    };
    for (const Case &c : cases) {
        TSearchAndDoEngine engine(true, true, 1033);
        TRecorder rec;
        engine.PrepareFirst(text.utf16(), c.size, c.filePos, rec.event(), nullptr);
        new_search_word_format_rec x = parsedWord(QStringLiteral("x"));
        engine.SearchAndDo(&x);
        std::vector<int> percents;
        for (const TSearchFound_Rec &h : rec.hits) {
            percents.push_back(h.percent_of_file);
            // The file position stays the one passed to PrepareFirst; it is not moved on to the
            // hit. To place a hit in the file, its own offset in the buffer has to be added.
            EXPECT_EQ(h.FileBytePos, c.filePos);
        }
        EXPECT_EQ(percents, c.percents) << c.size << " " << c.filePos;
    }
}

TEST_F(SearchEngine, EightBitBuffersAreSearchedInTheirCodePage)
{
    // windows-1252
    const QByteArray text = WideCharToMultiByte(1252, 0, QStringLiteral("un CAFÉ et un café noir"));
    // The first argument false means that the buffer holds 8-bit text. Its code page follows from
    // the locale, here 1033.
    TSearchAndDoEngine engine(false, true, 1033);
    EXPECT_EQ(engine.Codepage, 1252);
    TRecorder rec;
    engine.PrepareFirst(text.constData(), 0, 0, rec.event(), nullptr);
    // The size passed above is 0, so the engine has found the length by itself.
    EXPECT_EQ(engine.BufferLength(), text.size());
    new_search_word_format_rec cafe = parsedWord(QStringLiteral("café"));
    EXPECT_TRUE(engine.SearchAndDo(&cafe));
    EXPECT_EQ(rec.positions(), (std::vector<int>{3, 14}));
    // The search writes into the word record: the case copies, converted to the buffer's code
    // page, are kept there for later searches. The upper-case copy holds É as the single byte C9,
    // which is how the capitals at 3 are found as well as the small letters at 14.
    EXPECT_TRUE(cafe.copies_converted);
    EXPECT_EQ(cafe.converted_copies[upper_copy], QByteArray("CAF\xC9"));
    // The same word again uses its converted copies.
    TRecorder again;
    engine.PrepareFirst(text.constData(), 0, 0, again.event(), nullptr);
    EXPECT_TRUE(engine.SearchAndDo(&cafe));
    EXPECT_EQ(again.positions(), (std::vector<int>{3, 14}));
}

TEST_F(SearchEngine, LongWordsAndDoubleByteCodePagesAreConvertedWhole)
{
    // 150 letters and "end" make 153 units, expected whole as the hit's length both in UTF-16 and
    // in 8-bit text. The word starts at 6, after "start ".
    const QString longWord = QString(150, u'w') + QStringLiteral("end");
    const QString text = QStringLiteral("start ") + longWord + QStringLiteral(" stop");
    for (bool unicode : {true, false}) {
        const QByteArray bytes = text.toLatin1();
        TSearchAndDoEngine engine(unicode, true, 1033);
        TRecorder rec;
        engine.PrepareFirst(unicode ? static_cast<const void *>(text.utf16()) : bytes.constData(), 0, 0, rec.event(),
                            nullptr);
        new_search_word_format_rec w = parsedWord(longWord);
        EXPECT_TRUE(engine.SearchAndDo(&w));
        ASSERT_EQ(rec.hits.size(), 1u) << unicode;
        EXPECT_EQ(rec.hits[0].hit_pos_in_characters, 6);
        EXPECT_EQ(rec.hits[0].exact_hit_len, 153);
    }
    // Japanese in code page 932: two bytes a character.
    const QString japanese = QStringLiteral("今日は東京へ行く");
    const QByteArray sjis = WideCharToMultiByte(932, 0, japanese);
    ASSERT_EQ(sjis.size(), 16);
    TSearchAndDoEngine engine(false, true, 1041);
    EXPECT_EQ(engine.Codepage, 932);
    TRecorder rec;
    engine.PrepareFirst(sjis.constData(), 0, 0, rec.event(), nullptr);
    // The asterisks are needed because the two characters stand among others with no blanks around
    // them.
    new_search_word_format_rec tokyo = parsedWord(QStringLiteral("*東京*"));
    EXPECT_TRUE(engine.SearchAndDo(&tokyo));
    ASSERT_EQ(rec.hits.size(), 1u);
    // In an 8-bit buffer positions and lengths count bytes, despite the field's name. Three
    // characters of two bytes each come before the hit, giving 6, and its own two characters give
    // a length of 4.
    EXPECT_EQ(rec.hits[0].hit_pos_in_characters, 6);
    EXPECT_EQ(rec.hits[0].exact_hit_len, 4);
    EXPECT_EQ(tokyo.converted_copies[unchanged_copy].size(), 4);
}

TEST_F(SearchEngine, TheWordCountEventGetsTheRunningStatistics)
{
    const QString text = QStringLiteral("One cat.\nTwo cats, three dogs!\nFour words here today.\n");
    // Counts the expected words independently of the engine, by splitting at white space: 2 + 4 +
    // 4 = 10. This works because the punctuation in the text is attached to words and so adds no
    // pieces of its own.
    const int words = int(text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size());
    // One word without hits, one with several and one with a single hit: the totals belong to the
    // text and must not depend on what was searched for or how often it was found.
    for (const QString &typed : {QStringLiteral("zebra"), QStringLiteral("*a*"), QStringLiteral("cat")}) {
        TSearchAndDoEngine engine(true, true, 1033);
        TRecorder rec;
        TSearchStatsRec counted;
        int reports = 0;
        engine.PrepareFirst(text.utf16(), 0, 0, rec.event(), [&](TSearchAndDoEngine *, TSearchStatsRec &stats) {
            counted = stats;
            ++reports;
        });
        new_search_word_format_rec w = parsedWord(typed);
        engine.SearchAndDo(&w);
        EXPECT_EQ(reports, 1);
        EXPECT_EQ(counted.words, words) << typed.toStdString();
        EXPECT_EQ(counted.unit_numbers[TU_paragraph], 3) << typed.toStdString();
        EXPECT_EQ(counted.unit_numbers[TU_sentence], 3) << typed.toStdString();
    }
    // The statistics run on until cleared.
    TSearchAndDoEngine engine(true, true, 1033);
    TRecorder rec;
    engine.PrepareFirst(text.utf16(), 0, 0, rec.event(), nullptr);
    new_search_word_format_rec zebra = parsedWord(QStringLiteral("zebra"));
    engine.SearchAndDo(&zebra);
    // A second search needs no new PrepareFirst and goes over the same buffer from the start. Its
    // 10 words are added to the first 10, so a caller who wants the counts of one search must call
    // ClearChunkTextStats before it.
    engine.SearchAndDo(&zebra);
    EXPECT_EQ(engine.ThisFileChunk_Stats.words, 2 * words);
    engine.ClearChunkTextStats();
    EXPECT_EQ(engine.ThisFileChunk_Stats.words, 0);
}

TEST_F(SearchEngine, ProcessedBuffersSkipTagsAndTellHeadings)
{
    // A buffer as the text reader leaves it: marked tags and heading markers.
    QString text = QStringLiteral("<h>Cat news</h> the <b>cat</b> sat");
    std::vector<uint16_t> kinds = kindsWithHeadingMarkers(text);
    for (const QString &tag : {QStringLiteral("<b>"), QStringLiteral("</b>")}) {
        const qsizetype at = text.indexOf(tag);
        // These writes make the string take its own copy of the literal's data, so text.utf16()
        // may be asked for only after them, as is done below. A pointer taken earlier would still
        // show the unmarked text.
        text[at] = QChar(OPENING_TAG_CODE);
        text[at + tag.size() - 1] = QChar(CLOSING_TAG_CODE);
        for (qsizetype i = at; i < at + tag.size(); ++i)
            kinds[size_t(i)] = KIND_LEAVE_ALONE;
    }
    TSearchAndDoEngine engine(true, true, 1033, kinds.data());
    TTagsFoundArray tags{};
    tags[5] = 1;  // the text has heading end markers
    engine.SetArrayOfTagsFound(tags);
    TRecorder rec;
    engine.PrepareForConcordancing(QStringLiteral("news.txt"), text.utf16(), kinds.data(),
                                   kinds.data() + text.size() + 1, 0, int32_t(text.size()), 0, false, rec.event(),
                                   nullptr);
    EXPECT_TRUE(engine.SkipAnyTags());
    new_search_word_format_rec cat = parsedWord(QStringLiteral("cat"));
    EXPECT_TRUE(engine.SearchAndDo(&cat));
    ASSERT_EQ(rec.hits.size(), 2u);
    EXPECT_EQ(rec.hits[0].hit_pos_in_characters, 3);
    EXPECT_EQ(rec.hits[0].count_stats.unit_numbers[TU_heading], 1);  // inside the heading
    // Units are numbered from 1 but positions within them from 0: "Cat" is the first word of the
    // first heading.
    EXPECT_EQ(rec.hits[0].count_stats.positions_in_units[TU_heading], 0);
    // The lower-case search here is case-sensitive and so passes over "Cat" at 3, giving 23, the
    // place right after "<b>".
    EXPECT_EQ(rec.hits[1].hit_pos_in_characters, text.indexOf(QStringLiteral("cat")));
    EXPECT_EQ(rec.hits[1].count_stats.unit_numbers[TU_heading], -1);  // outside headings
    EXPECT_EQ(rec.hits[1].count_stats.positions_in_units[TU_heading], -1);
    // The words before the hit: Cat, news and the. Neither the heading markers nor the tag add to
    // the count.
    EXPECT_EQ(rec.hits[1].count_stats.words, 3);
    // The running record keeps the real heading number.
    EXPECT_EQ(engine.ThisFileChunk_Stats.unit_numbers[TU_heading], 1);
    // A word across a tag.
    new_search_word_format_rec theCat = parsedWord(QStringLiteral("the cat"));
    TRecorder across;
    engine.PrepareForConcordancing(QStringLiteral("news.txt"), text.utf16(), kinds.data(),
                                   kinds.data() + text.size() + 1, 0, int32_t(text.size()), 0, false, across.event(),
                                   nullptr);
    EXPECT_TRUE(engine.SearchAndDo(&theCat));
    ASSERT_EQ(across.hits.size(), 1u);
    // The exact length spans the buffer from "the" to the end of "cat", including the three units
    // of "<b>": 3 + 1 + 3 + 3 = 10. hit_characters leaves the tag out and gives 7. Code that
    // overwrites or copies the hit in the buffer needs the first, code that shows its text the
    // second.
    EXPECT_EQ(across.hits[0].exact_hit_len, 10);
    EXPECT_EQ(across.hits[0].hit_characters, 7);
}

TEST_F(SearchEngine, AllowedCharactersAreKeptInsideWords)
{
    const QString text = QStringLiteral("don't stop");
    TSearchAndDoEngine engine(true, true, 1033);
    TRecorder rec;
    engine.PrepareFirst(text.utf16(), 0, 0, rec.event(), nullptr);
    EXPECT_EQ(engine.BufferDetails()[3] & C1_PUNCT, C1_PUNCT);
    // Comes after PrepareFirst and before SearchAndDo, because it changes the kinds already worked
    // out for this buffer: the apostrophe at 3 turns from punctuation into a word-internal
    // character, and "don't" then counts as one word.
    engine.HandleAllowables(QStringLiteral("'"), false, false);
    EXPECT_EQ(engine.BufferDetails()[3], KIND_WORD_INTERNAL);
    new_search_word_format_rec dont = parsedWord(QStringLiteral("don't"));
    engine.SearchAndDo(&dont);
    EXPECT_EQ(rec.hits.size(), 1u);
    EXPECT_EQ(engine.ThisFileChunk_Stats.words, 2);
}

TEST_F(SearchEngine, PreAssignedKindsServeEveryBuffer)
{
    // The caller's array, two entries longer than the longest buffer.
    const QString first = QStringLiteral("the cat");
    const QString second = QStringLiteral("cats and a cat");
    std::vector<uint16_t> kinds(32, 0);
    TSearchAndDoEngine engine(true, true, 1033, kinds.data());
    for (const QString &text : {first, second}) {
        // The engine reads the caller's array as it stands, so the caller must fill it anew for
        // each buffer. Clearing it first removes what the previous text left behind.
        std::fill(kinds.begin(), kinds.end(), 0);
        GetStringTypeExNT2000(true, 1033, CT_CTYPE1, text.utf16(), int32_t(text.size()), kinds.data());
        TRecorder rec;
        engine.PrepareFirst(text.utf16(), 0, 0, rec.event(), nullptr);
        EXPECT_EQ(engine.BufferDetails(), kinds.data());
        EXPECT_EQ(engine.BufferDetailsEnd(), kinds.data() + text.size() + 1);
        new_search_word_format_rec cat = parsedWord(QStringLiteral("cat"));
        engine.SearchAndDo(&cat);
        // Both texts end in "cat", at 7 - 3 = 4 and 14 - 3 = 11. "cats" at the start of the second
        // is not a whole word and must not be reported, which also shows that the kinds of the
        // first text are no longer in use.
        EXPECT_EQ(rec.positions(), std::vector<int>{int(text.size()) - 3}) << text.toStdString();
    }
}

TEST_F(SearchEngine, LocaleChangesSetTheCodePage)
{
    TSearchAndDoEngine engine(false, true, 1049);
    EXPECT_EQ(engine.Codepage, 1251);
    engine.Codepage = 1250;  // set by the caller for one file
    engine.SetTheLCID(1049);
    EXPECT_EQ(engine.Codepage, 1250);  // the same locale changes nothing
    // A different locale does replace the code page, including one that the caller had set by
    // hand.
    engine.SetTheLCID(1032);
    EXPECT_EQ(engine.Codepage, 1253);
    EXPECT_EQ(engine.TheLCID(), 1032u);
    TAdditionalSearchAndDoEngine extra(true, true, 1033);
    EXPECT_TRUE(extra.IsAdditionalEngine);
    EXPECT_FALSE(engine.IsAdditionalEngine);
}

TEST_F(SearchEngine, QuickTestOfABuffer)
{
    struct Case {
        QString buffer;
        QString typed;
        bool found;
    } cases[] = {
        {QStringLiteral("Catalogue "), QStringLiteral("cat*"), true},
        {QStringLiteral("Catalogue "), QStringLiteral("cat"), false},
        {QStringLiteral("Catalogue "), QStringLiteral("==cat*"), false},
        {QStringLiteral("Catalogue "), QStringLiteral("*logue"), true},
        {QStringLiteral("ca"), QStringLiteral("cat*"), false},  // shorter than the word
        {QStringLiteral("Dog"), QStringLiteral("cat"), false},
        {QStringLiteral(""), QStringLiteral("cat"), false},
    };
    for (const Case &c : cases) {
        for (bool unicode : {true, false}) {
            const QByteArray bytes = c.buffer.toLatin1();
            TWLSearchAndDo quick(unicode, true, 1033);
            quick.SetABuffer(unicode ? static_cast<const void *>(c.buffer.utf16()) : bytes.constData());
            // A copy, because ParseSearchWordEnds works on the string it is given and the row is
            // used twice, for 16-bit and for 8-bit text.
            QString word = c.typed;
            const uint8_t flags = ParseSearchWordEnds(word);
            // No word-end flag means that the word may go on, as with "cat*". The code for a run
            // of characters is then added at the end, so that "Catalogue" matches, while plain
            // "cat" keeps its flag and does not.
            if (!(flags & SW_AT_WORD_END))
                word.append(QChar(ANY_RUN_CODE));  // the list search keeps a trailing "*" as its code
            quick.SetSearchWord(word, flags);
            EXPECT_EQ(quick.QuickSearchFoundIgnoringTags(), c.found) << c.buffer.toStdString() << " " << c.typed.toStdString() << unicode;
        }
    }
    TWLSearchAndDo quick(true, true, 1033);
    quick.SetSearchWord(QStringLiteral("Straße"), SW_WHOLE_WORD);
    // The ß stays a single letter in capitals, so the copies keep one length of six units.
    // QString::toUpper would give "STRASSE", seven units, which no longer lines up with the
    // lower-case copy.
    EXPECT_EQ(quick.search_text, QStringLiteral("STRAßE"));
    EXPECT_EQ(quick.lo_copy, QStringLiteral("straße"));
    EXPECT_EQ(quick.title_copy, QStringLiteral("Straße"));
    quick.SetSearchWord(QStringLiteral("Straße"), SW_WHOLE_WORD | SW_EXACT_CASE);
    // With exact case the copies are not folded: the lower-case copy is the typed word too, so
    // trying it cannot let in another spelling.
    EXPECT_EQ(quick.search_text, QStringLiteral("Straße"));
    EXPECT_EQ(quick.lo_copy, QStringLiteral("Straße"));
    EXPECT_FALSE(quick.QuickSearchFoundIgnoringTags());  // no buffer
}

TEST(SearchFoundList, HitsSortByTheirByteOffset)
{
    const QString text = QStringLiteral("0123456789abcdefghij0123456789");
    TSearchFoundList list;
    for (int at : {30, 10, 20, 10}) {
        TSearchFound_Rec rec;
        rec.start_of_memory = text.utf16();
        // The cast to char makes the offset count bytes; adding to the UTF-16 pointer itself would
        // double it. The largest, 30, lies well within the 60 bytes of text.
        rec.where_hit_started = reinterpret_cast<const char *>(text.utf16()) + at;
        rec.search_number = at;
        list.Add(std::make_unique<TSearchFoundHolder>(rec));
    }
    list.base_int = 20;
    // Compare sets base_int against the item's offset and not the other way round: -1 when the
    // base of 20 is below the item's 30, 1 when it is above 10, 0 when they are equal. Swapping
    // the sides would turn a search in the sorted list the wrong way.
    EXPECT_EQ(list.Compare(*list.Items(0)), -1);  // offset 30: the base is smaller
    EXPECT_EQ(list.Compare(*list.Items(1)), 1);
    EXPECT_EQ(list.Compare(*list.Items(2)), 0);
    ASSERT_TRUE(list.DoASingleSort(true));
    std::vector<int64_t> offsets;
    for (int i = 0; i < list.Count(); ++i)
        offsets.push_back(TSearchFoundList::OffsetOf(*list.Items(i)));
    // The two hits at offset 10 both remain: sorting puts equal offsets next to each other and
    // does not merge them.
    EXPECT_EQ(offsets, (std::vector<int64_t>{10, 10, 20, 30}));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}
