// The key-word database of two large Chinese key-word lists, made in a
// child process whose address space may grow by a bound: its associates
// (every two words of a list are associates) would pass the share of that
// memory the database may take, so it is refused before they are made, with
// a message naming the lists; two smaller lists are made within the bound,
// every row with the associates its lists give it, in exactly the bytes the
// database states.
#include "corpus/kwdb.h"

#include "core/mv_stats_list.h"
#include "corpus/keyword_list.h"
#include "outside/notifier.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault.h"
#include "tests/corpus/kwdb_fixture.h"
#include "address_space.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace kwdbtest;

namespace {

// The child's room to grow: the database may take half of it.
constexpr long long Headroom = 512LL << 20;

// Word k of a vocabulary of two-character Chinese words.
QString ChineseWord(int k)
{
    return QString(QChar(char16_t(0x4E00 + k / 100))) + QChar(char16_t(0x5000 + k % 100));
}

// Two lists, of firstSize and secondSize words, sharing `shared` words.
struct TTwoLists {
    int firstSize = 0;
    int secondSize = 0;
    int shared = 0;
    int Rows() const { return firstSize + secondSize - shared; }
    int64_t Pairs() const
    {
        auto pairs = [](int64_t n) { return n * (n - 1) / 2; };
        return pairs(firstSize) + pairs(secondSize) - pairs(shared);
    }
    int64_t SharedTexts() const
    {
        auto pairs = [](int64_t n) { return n * (n - 1) / 2; };
        return pairs(firstSize) + pairs(secondSize);
    }
};

std::vector<KW> WordsOf(int from, int to)
{
    std::vector<KW> words;
    for (int k = from; k < to; ++k)
        words.push_back({ChineseWord(k), 1 + k % 7, 10.0f});
    return words;
}

// Builds the database of the two lists in the bounded child; true when
// check holds for it there.
bool BuildWithinTheBound(const TTwoLists &lists, const std::function<bool(TKWDBList &, bool, const QStringList &)> &check)
{
    SetAllDefaults();
    auto first = TextList(QStringLiteral("chinese-1.kws"), WordsOf(0, lists.firstSize));
    const int secondFrom = lists.firstSize - lists.shared;
    auto second = TextList(QStringLiteral("chinese-2.kws"), WordsOf(secondFrom, secondFrom + lists.secondSize));
    return testsupport::RunsWithinAddressSpace(Headroom, [&] {
        TRecordingNotifier notices;
        TScopedNotifier scoped(notices);
        TMVStatsList stats(&EntryClassOf<TStatsEntry>, 0);
        TKWDBList db(nullptr, &stats);
        if (!db.BeganTheDatabase())
            return false;
        db.fSettings.min_texts_per_word = 1;
        if (!db.AddToDatabase(*first) || !db.AddToDatabase(*second))
            return false;
        const bool made = db.FinishedTheDatabase(db.fSettings.n_texts_in_database);
        QStringList texts;
        for (const TNotice &n : notices.notices)
            texts << n.text;
        const bool ok = check(db, made, texts);
        if (!ok)
            std::fprintf(stderr, "made %d, %d rows; notices: %s\n", int(made), int(db.Count()),
                         texts.join(u'\n').toLocal8Bit().constData());
        return ok;
    });
}

}  // namespace

TEST(KWDBMemoryBound, TwoLargeChineseListsAreRefusedBeforeTheirAssociatesAreMade)
{
    if (testsupport::SanitizedBuild())
        GTEST_SKIP() << "the sanitizers reserve address space of their own";
    // 93,615,122 associates: some 1.8 GB, far past half of the child's room.
    const TTwoLists lists{8492, 5051, 2000};
    const bool held = BuildWithinTheBound(lists, [&](TKWDBList &db, bool made, const QStringList &notices) {
        const QString associates = Format(QStringLiteral("%.0n"), {double(2 * lists.Pairs())});
        return !made && db.Count() == lists.Rows() && db.AssociateStore().records.capacity() == 0
               && notices.size() == 1 && notices[0].contains(QStringLiteral("chinese-1.kws, chinese-2.kws"))
               && notices[0].contains(associates) && db.DBEntry(0)->AssociateCount() == 0;
    });
    EXPECT_TRUE(held);
}

TEST(KWDBMemoryBound, SmallerListsAreMadeInTheBytesTheDatabaseStates)
{
    if (testsupport::SanitizedBuild())
        GTEST_SKIP() << "the sanitizers reserve address space of their own";
    const TTwoLists lists{1500, 900, 300};
    const bool held = BuildWithinTheBound(lists, [&](TKWDBList &db, bool made, const QStringList &notices) {
        if (!made || !notices.isEmpty() || db.Count() != lists.Rows())
            return false;
        // A word of one list has the other words of that list as its
        // associates, a word of both every other word; each pair shares the
        // texts both its words are in.
        const int secondFrom = lists.firstSize - lists.shared;
        int64_t pairs = 0;
        for (int32_t i = 0; i < db.Count(); ++i) {
            const TKWDBEntry &row = *db.DBEntry(i);
            const QString w = row.Word();
            const int k = (w[0].unicode() - 0x4E00) * 100 + (w[1].unicode() - 0x5000);
            const bool inFirst = k < lists.firstSize;
            const bool inSecond = k >= secondFrom;
            const int expected = inFirst && inSecond ? lists.Rows() - 1
                                                     : (inFirst ? lists.firstSize : lists.secondSize) - 1;
            if (row.AssociateCount() != expected || row.data.n_files != int(inFirst) + int(inSecond))
                return false;
            pairs += row.AssociateCount();
        }
        const TKWDBAssociateStore &store = db.AssociateStore();
        const int64_t held = int64_t(store.records.capacity() * sizeof(TKWDBAssociateSlot)
                                     + store.linked.capacity() * sizeof(int32_t));
        return pairs == 2 * lists.Pairs()
               && held == TKWDBAssociateStore::AssociateBytes(lists.Pairs(), lists.SharedTexts());
    });
    EXPECT_TRUE(held);
}
