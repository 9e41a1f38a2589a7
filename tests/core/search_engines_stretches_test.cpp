// The engine's own kinds of a long UTF-16 buffer, worked out and held a
// stretch at a time: every hit, its place and lengths, and the running
// statistics are those the kinds of the whole buffer give, whatever crosses
// a stretch's edge (a hit, a surrogate pair, a word the word rules keep
// together), and what is held stays one stretch.

#include "core/search_engines.h"
#include "outside/char_kinds_buffer.h"
#include "outside/character_kinds.h"
#include "outside/middle_chars.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <vector>

namespace {

constexpr qint64 kStretch = TSearchAndDoEngine::OwnKindsStretch;

new_search_word_format_rec stretchWord(const QString &typed)
{
    new_search_word_format_rec rec;
    ParseSearchWordFully(ignore_tag_type(), typed, rec);
    return rec;
}

// What a search reported: each hit with the statistics up to it, then the
// statistics at the end.
struct TStretchRun {
    std::vector<std::vector<int32_t>> hits;
    std::vector<int32_t> end;
    bool passedWhole = false;
};

std::vector<int32_t> statsFields(const TSearchStatsRec &s)
{
    std::vector<int32_t> f{s.words};
    for (const auto *a : {&s.unit_numbers, &s.positions_in_units, &s.unit_lengths})
        f.insert(f.end(), a->begin(), a->end());
    return f;
}

// How a search is set going: its word, what the found event does, and the
// allowed characters kept inside words.
struct TStretchCase {
    const char *what;
    const char16_t *typed;
    // Called with the hit; may change the text at the hit (a replacement in
    // place) or move the jump.
    std::function<void(TSearchAndDoEngine &, TSearchFound_Rec &, char16_t *text)> onHit;
    int32_t jumpAtStart = 0;  // bytes
    const char16_t *allowed = nullptr;
};

TStretchRun searchOnce(QString text, const TStretchCase &c, bool wholeKinds)
{
    std::vector<uint16_t> kinds;
    if (wholeKinds) {
        // The kinds as the engine worked them out for the whole buffer.
        kinds.assign(size_t(text.size()) + 2, 0);
        GetStringTypeExNT2000(true, 1033, CT_CTYPE1, text.utf16(), int32_t(text.size()), kinds.data());
    }
    char16_t *units = reinterpret_cast<char16_t *>(text.data());
    TSearchAndDoEngine engine(true, true, 1033, wholeKinds ? kinds.data() : nullptr);
    TStretchRun run;
    engine.PrepareFirst(
        units, 0, 0,
        [&](TSearchAndDoEngine *e, TSearchFound_Rec &found) {
            std::vector<int32_t> hit{found.hit_pos_in_characters, found.exact_hit_len, found.hit_characters};
            const std::vector<int32_t> stats = statsFields(found.count_stats);
            hit.insert(hit.end(), stats.begin(), stats.end());
            run.hits.push_back(hit);
            if (c.onHit)
                c.onHit(*e, found, units);
            // Only a stretch is held, and it holds what a scan reads around
            // the hit.
            if (!wholeKinds) {
                EXPECT_LE(e->BufferDetailsEnd() - e->BufferDetailsStart(), kStretch + 1);
                EXPECT_LE(e->KindsHeldFrom(), found.hit_pos_in_characters);
            }
            return true;
        },
        nullptr);
    if (c.allowed)
        engine.HandleAllowables(QString::fromUtf16(c.allowed), true, false);
    ProcessRunContext().Global_LowestJumpTo = c.jumpAtStart;
    ProcessRunContext().Global_in_heading = false;
    new_search_word_format_rec word = stretchWord(QString::fromUtf16(c.typed));
    EXPECT_TRUE(engine.SearchAndDo(&word));
    ProcessRunContext().Global_LowestJumpTo = 0;
    run.end = statsFields(engine.ThisFileChunk_Stats);
    run.passedWhole = engine.PassedTheWholeBuffer();
    return run;
}

// A text of a little over three stretches: sentences with words the
// searches find, surrogate pairs and an apostrophe the word rules may keep,
// and between every forty sentences a hit of thousands of characters (two
// words with blanks between), so that whatever a stretch's edge it lies in
// such a hit more often than not. A surrogate pair and an apostrophe stand
// on the first stretch's edge, where the next stretch's kinds are worked out
// from.
QString stretchText()
{
    const QString sentence = QString::fromUtf16(
        u"Banana cat, of the nation. Don't stop: the theory of the cat! 1.5 and 2004 \U0001D400\U0001D401x? ");
    QString text;
    text.reserve(3 * kStretch + 200000);
    int n = 0;
    while (text.size() < 3 * kStretch + 100000) {
        text += sentence;
        if (++n % 40 == 0)
            text += QStringLiteral("far") + QString(20000, u' ') + QStringLiteral("away\r\n");
    }
    // A word whose letter outside the first plane stands on the edge: with
    // the pair's second half taken on its own the word would count as two.
    const QString word = QString::fromUtf16(u" ab\U0001D400cd ");
    text.replace(kStretch - 4, word.size(), word);
    text.replace(kStretch + 5000, 3, QStringLiteral("n't"));
    text.replace(2 * kStretch - 2, 3, QStringLiteral("n't"));
    return text;
}

}  // namespace

TEST(SearchEngineStretches, OwnKindsOfALongBufferGiveTheHitsAndStatisticsOfTheWholeBuffersKinds)
{
    const QString text = stretchText();
    ASSERT_GT(text.size(), 3 * kStretch);
    const auto replaceInPlace = [](TSearchAndDoEngine &, TSearchFound_Rec &found, char16_t *units) {
        // As the replacement step does: the hit is overwritten where it lies.
        char16_t *at = units + found.hit_pos_in_characters;
        for (int32_t i = 0; i < found.exact_hit_len; ++i)
            at[i] = i == 0 ? u'Q' : u'-';
    };
    const auto jumpAStretchOn = [](TSearchAndDoEngine &e, TSearchFound_Rec &found, char16_t *) {
        if (found.hit_pos_in_characters < kStretch / 2) {
            ProcessRunContext().Global_LowestJumpTo = int32_t((found.hit_pos_in_characters + kStretch + 7) * 2);
            e.SetLowestJumpToChanged(true);
        }
    };
    const TStretchCase cases[] = {
        {"a whole word", u"cat", {}},
        {"overlapping hits", u"*ana*", {}},
        {"a phrase", u"of the", {}},
        {"a wildcard run", u"th*", {}},
        {"hits of thousands of blanks", u"far away", {}},
        {"a letter outside the first plane", u"*\U0001D400*", {}},
        {"numbers", u"#", {}},
        {"an allowed character", u"don't", {}, 0, u"'"},
        {"replaced in place as found", u"the", replaceInPlace},
        {"replaced, with hits of thousands of blanks", u"far away", replaceInPlace},
        {"a jump beyond the stretch", u"the", jumpAStretchOn},
        {"from a jump at the start", u"cat", {}, int32_t(kStretch + 12345) * 2},
        {"nothing to find", u"zebra", {}},
    };
    for (const TStretchCase &c : cases) {
        SCOPED_TRACE(c.what);
        const TStretchRun whole = searchOnce(text, c, true);
        const TStretchRun stretches = searchOnce(text, c, false);
        EXPECT_FALSE(whole.hits.empty() && std::u16string_view(c.typed) != u"zebra");
        EXPECT_EQ(stretches.hits.size(), whole.hits.size());
        for (size_t i = 0; i < std::min(whole.hits.size(), stretches.hits.size()); ++i)
            if (stretches.hits[i] != whole.hits[i]) {
                ADD_FAILURE() << "hit " << i << " at " << whole.hits[i][0] << " differs";
                break;
            }
        EXPECT_EQ(stretches.end, whole.end);
        EXPECT_EQ(stretches.passedWhole, whole.passedWhole);
    }
}
