#include "core/General_Trees.h"
#include "outside/mykpsmall.h"
#include "testsupport.h"

#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct TWordCount {
    std::string word;
    int32_t count = 1;
};

int32_t CompareWords(void *a, void *b)
{
    const auto &x = static_cast<TWordCount *>(a)->word;
    const auto &y = static_cast<TWordCount *>(b)->word;
    return x.compare(y) < 0 ? -1 : x.compare(y) > 0 ? 1 : 0;
}

// Counts words: the key record of a lookup is copied into a record the tree
// owns when a word is new, and counted when it is found again.
class TWordCountTree : public TGeneral_Tree {
public:
    TWordCountTree() : TGeneral_Tree(&CompareWords) {}
    ~TWordCountTree() override { Clear(); }

    bool AddWord(const std::string &word)
    {
        TWordCount key{word, 1};
        anything item;
        item.this_ = &key;
        return Add_One(item);
    }
    std::vector<std::pair<std::string, int32_t>> InOrder()
    {
        std::vector<std::pair<std::string, int32_t>> words;
        Traverse([&](anything_ptr node) {
            const auto *rec = static_cast<TWordCount *>(node->this_);
            words.emplace_back(rec->word, rec->count);
        });
        return words;
    }

    int found = 0;
    int deleted = 0;
    std::vector<int32_t> deletingGoing;

protected:
    void Do_Found_Match(anything_ptr item) override
    {
        ++found;
        ++static_cast<TWordCount *>(item->this_)->count;
    }
    void Do_Added_One(anything_ptr item) override { item->this_ = new TWordCount(*static_cast<TWordCount *>(item->this_)); }
    void Do_Deleting(anything_ptr item) override
    {
        ++deleted;
        deletingGoing.push_back(going);
        delete static_cast<TWordCount *>(item->this_);
        item->this_ = nullptr;
    }
};

// A tree of integers carried in the data pointers themselves.
intptr_t Value(void *p) { return reinterpret_cast<intptr_t>(p); }
void *Pointer(intptr_t v) { return reinterpret_cast<void *>(v); }
anything Item(intptr_t v)
{
    anything item;
    item.this_ = Pointer(v);
    return item;
}
int32_t Ascending(void *a, void *b) { return Value(a) < Value(b) ? -1 : Value(a) > Value(b) ? 1 : 0; }
int32_t Descending(void *a, void *b) { return Ascending(b, a); }

std::vector<intptr_t> Walk(TGeneral_Tree &tree)
{
    std::vector<intptr_t> values;
    tree.Traverse([&](anything_ptr node) { values.push_back(Value(node->this_)); });
    return values;
}

int Depth(anything_ptr node)
{
    int depth = 0;
    for (std::vector<std::pair<anything_ptr, int>> stack{{node, 1}}; !stack.empty();) {
        auto [n, d] = stack.back();
        stack.pop_back();
        if (!n)
            continue;
        depth = std::max(depth, d);
        stack.push_back({n->left, d + 1});
        stack.push_back({n->right, d + 1});
    }
    return depth;
}

}  // namespace

TEST(GeneralTree, CountsWordsAsSortAndUniqDo)
{
    // Words with shared prefixes, capitals and punctuation, several blanks.
    QRandomGenerator random(7);
    const char *pool[] = {"the", "The", "then", "a", "an", "and", "zebra", "x-ray", "it's", "9lives", "THE", "ant"};
    QByteArray text;
    for (int i = 0; i < 20000; ++i) {
        text += pool[random.bounded(int(std::size(pool)))];
        if (random.bounded(10) == 0)
            text += QByteArray::number(random.bounded(500));
        text += random.bounded(5) == 0 ? "  \t\n" : " ";
    }
    testsupport::ScratchDir dir;
    const QString file = dir.write(QStringLiteral("words.txt"), text);

    TWordCountTree tree;
    for (const QByteArray &word : text.simplified().split(' '))
        tree.AddWord(word.toStdString());

    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    shell.setProcessEnvironment(env);
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("tr -s '[:space:]' '\\n' < \"$0\" | sort | uniq -c"), file});
    ASSERT_TRUE(shell.waitForFinished(60000));
    std::vector<std::pair<std::string, int32_t>> expected;
    for (const QByteArray &line : shell.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 2)
            expected.emplace_back(fields[1].toStdString(), fields[0].toInt());
    }
    ASSERT_GT(expected.size(), 100u);
    EXPECT_EQ(tree.InOrder(), expected);
    EXPECT_EQ(tree.counter, int32_t(expected.size()));
}

TEST(GeneralTree, DescendingInsertionsAreWalkedInOrderAndFreed)
{
    auto *tree = new TWordCountTree;
    for (int i = 10000; i >= 1; --i) {
        char word[8];
        std::snprintf(word, sizeof word, "%05d", i);
        ASSERT_TRUE(tree->AddWord(word));
    }
    EXPECT_EQ(Depth(tree->froot), 10000);  // one chain of left children
    const auto words = tree->InOrder();
    ASSERT_EQ(words.size(), 10000u);
    EXPECT_EQ(words.front().first, "00001");
    EXPECT_EQ(words.back().first, "10000");
    EXPECT_TRUE(std::is_sorted(words.begin(), words.end()));
    EXPECT_EQ(tree->going, 10000);

    int deleted = 0;
    tree->SetDoDeletingFunction([&](anything_ptr item) {
        ++deleted;
        delete static_cast<TWordCount *>(item->this_);
    });
    tree->Free();
    EXPECT_EQ(deleted, 10000);
}

TEST(GeneralTree, AnEqualItemIsCountedNotAdded)
{
    TWordCountTree tree;
    EXPECT_TRUE(tree.AddWord("b"));
    EXPECT_TRUE(tree.AddWord("a"));
    EXPECT_FALSE(tree.AddWord("b"));
    EXPECT_EQ(tree.found, 1);
    EXPECT_EQ(tree.counter, 2);
    EXPECT_EQ(tree.InOrder(), (std::vector<std::pair<std::string, int32_t>>{{"a", 1}, {"b", 2}}));

    TWordCount key{"a", 1};
    anything item;
    item.this_ = &key;
    EXPECT_EQ(tree.Add_OnePtr(item), nullptr);
    key.word = "c";
    anything_ptr added = tree.Add_OnePtr(item);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(static_cast<TWordCount *>(added->this_)->word, "c");
    EXPECT_NE(added->this_, &key);  // the added-one hook replaced it by a copy
    EXPECT_EQ(tree.froot->right, added);
}

TEST(GeneralTree, WithoutCompareFunctionOneNodeIsKept)
{
    TGeneral_Tree tree;
    int found = 0;
    tree.SetDoFoundMatchFunction([&](anything_ptr) { ++found; });
    EXPECT_TRUE(tree.Add_One(Item(5)));
    for (intptr_t v : {1, 9, 5})
        EXPECT_FALSE(tree.Add_One(Item(v)));
    EXPECT_EQ(tree.counter, 1);
    EXPECT_EQ(found, 3);
    EXPECT_EQ(Walk(tree), std::vector<intptr_t>{5});
}

TEST(GeneralTree, AddToNearestFollowsAFailedLookup)
{
    TGeneral_Tree tree(&Ascending);
    EXPECT_TRUE(tree.Add_One_To_Nearest(Item(50)));
    EXPECT_EQ(Value(tree.froot->this_), 50);
    for (intptr_t v : {20, 80, 10, 30, 70, 90, 25, 75}) {
        ASSERT_EQ(tree.WhereIs(Item(v)), nullptr);
        ASSERT_TRUE(tree.Add_One_To_Nearest(Item(v)));
    }
    EXPECT_EQ(Walk(tree), (std::vector<intptr_t>{10, 20, 25, 30, 50, 70, 75, 80, 90}));
    ASSERT_NE(tree.WhereIs(Item(25)), nullptr);
    EXPECT_EQ(Value(tree.WhereIs(Item(25))->this_), 25);
    EXPECT_EQ(Value(tree.nearest_find->this_), 25);
    EXPECT_EQ(tree.WhereIs(Item(26)), nullptr);
    EXPECT_EQ(Value(tree.nearest_find->this_), 25);
    tree.Clear();
    EXPECT_EQ(tree.nearest_find, nullptr);
    EXPECT_TRUE(tree.Add_One_To_Nearest(Item(3)));
    EXPECT_EQ(Walk(tree), std::vector<intptr_t>{3});
}

TEST(GeneralTree, LookupUsesTheWholeCompareResult)
{
    // Results of ±65536 have their low 16 bits 0.
    TGeneral_Tree tree([](void *a, void *b) { return int32_t(65536) * Ascending(a, b); });
    for (intptr_t v : {10, 5, 15})
        tree.Add_One(Item(v));
    EXPECT_EQ(tree.WhereIs(Item(12)), nullptr);
    EXPECT_EQ(tree.WhereIs(Item(4)), nullptr);
    ASSERT_NE(tree.WhereIs(Item(15)), nullptr);
    EXPECT_EQ(Value(tree.WhereIs(Item(15))->this_), 15);
}

TEST(GeneralTree, ApproximateLookupFollowsTheInsertionShape)
{
    // Equal when within 2 of each other; the descent takes the first such
    // node on its path, which depends on the order the items came in.
    class TNearTree : public TGeneral_Tree {
    public:
        TNearTree() : TGeneral_Tree(&Ascending) {}
        int32_t ApproxCompare(void *a, void *b) override
        {
            const intptr_t d = Value(a) - Value(b);
            return d < -2 ? -1 : d > 2 ? 1 : 0;
        }
    };
    TNearTree tree;
    for (intptr_t v : {50, 20, 80, 21, 79})
        tree.Add_One(Item(v));
    const intptr_t oldNearest = Value(tree.WhereIs(Item(21))->this_);
    EXPECT_EQ(Value(tree.WhereIsApproxMatch(Item(22))->this_), 20);
    EXPECT_EQ(Value(tree.WhereIsApproxMatch(Item(78))->this_), 80);
    EXPECT_EQ(tree.WhereIsApproxMatch(Item(60)), nullptr);
    EXPECT_EQ(Value(tree.nearest_find->this_), oldNearest);
    TGeneral_Tree plain(&Ascending);
    EXPECT_EQ(plain.WhereIsApproxMatch(Item(1)), nullptr);
    plain.Add_One(Item(7));
    EXPECT_EQ(Value(plain.WhereIsApproxMatch(Item(1))->this_), 7);  // 0 in the base: the root
}

TEST(GeneralTree, BuildPtrArrayFiltersSeedsAndRunsTheHook)
{
    class TSeededTree : public TGeneral_Tree {
    public:
        TSeededTree() : TGeneral_Tree(&Ascending) {}
        bool IsASeed(void *data) override { return Value(data) == 0; }
    };
    TSeededTree tree;
    for (intptr_t v : {4, 0, 7, 1, 9, 2})
        tree.Add_One(Item(v));
    EXPECT_EQ(tree.BuildPtrArray([](anything_ptr) { return true; }), 0);
    EXPECT_TRUE(tree.BuiltArray().empty());
    EXPECT_EQ(tree.built_len, 0);

    std::vector<intptr_t> seen;
    const int32_t kept = tree.BuildPtrArray([](anything_ptr item) { return Value(item->this_) == 7; },
                                            [&](anything_ptr item) { seen.push_back(Value(item->this_)); });
    EXPECT_EQ(kept, 4);
    EXPECT_EQ(seen, (std::vector<intptr_t>{1, 2, 4, 9}));
    EXPECT_EQ(tree.going, 4);
    EXPECT_EQ(tree.BuiltArray().size(), 4u);

    tree.SortBuiltArray(&Descending);
    std::vector<intptr_t> sorted;
    for (void *p : tree.BuiltArray())
        sorted.push_back(Value(p));
    EXPECT_EQ(sorted, (std::vector<intptr_t>{9, 4, 2, 1}));
    // The new compare function stays: 5 now goes left of the root 4 and of 0.
    tree.Add_One(Item(5));
    ASSERT_EQ(Value(tree.froot->left->this_), 0);
    ASSERT_NE(tree.froot->left->left, nullptr);
    EXPECT_EQ(Value(tree.froot->left->left->this_), 5);
}

TEST(GeneralTree, TraverseArrayCountsEveryElement)
{
    TGeneral_Tree tree(&Ascending);
    std::vector<intptr_t> seen;
    tree.SetDoInOrderFunction([&](anything_ptr item) { seen.push_back(Value(item->this_)); });
    tree.TraverseArray(TTreeArrayOfPointer{Pointer(3), nullptr, Pointer(1)});
    EXPECT_EQ(seen, (std::vector<intptr_t>{3, 1}));
    EXPECT_EQ(tree.going, 3);
    anything a = Item(8);
    seen.clear();
    tree.TraverseArray(Tarray_of_anything_ptr{nullptr, &a});
    EXPECT_EQ(seen, std::vector<intptr_t>{8});
    EXPECT_EQ(tree.going, 2);
}

TEST(GeneralTree, SortHandlesOrderedRandomAndEqualData)
{
    TGeneral_Tree tree(&Ascending);
    QRandomGenerator random(3);
    std::vector<std::vector<intptr_t>> inputs = {{}, {1}, {2, 1}};
    std::vector<intptr_t> ascending(50000), descending(50000), equal(50000, 4), noisy(50000);
    for (int i = 0; i < 50000; ++i) {
        ascending[size_t(i)] = i;
        descending[size_t(i)] = 50000 - i;
        noisy[size_t(i)] = random.bounded(100);
    }
    inputs.insert(inputs.end(), {ascending, descending, equal, noisy});
    for (const auto &input : inputs) {
        tree.fBuiltPtrArray.clear();
        for (intptr_t v : input)
            tree.fBuiltPtrArray.push_back(Pointer(v));
        tree.SortBuiltArray();
        std::vector<intptr_t> result;
        for (void *p : tree.BuiltArray())
            result.push_back(Value(p));
        std::vector<intptr_t> expected = input;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(result, expected) << input.size();
    }
    // A compare function that puts everything first must not run off the array.
    tree.fBuiltPtrArray.assign(100, Pointer(1));
    tree.SortBuiltArray([](void *, void *) { return int32_t(-1); });
    EXPECT_EQ(tree.BuiltArray().size(), 100u);
}

TEST(GeneralTree, TraverseReorderingSortsByTheNewOrder)
{
    TWordCountTree tree;
    for (const char *w : {"b", "a", "c", "a", "c", "c"})
        tree.AddWord(w);
    std::vector<std::string> byCount;
    tree.TraverseReordering(
        [&](anything_ptr item) { byCount.push_back(static_cast<TWordCount *>(item->this_)->word); },
        [](void *a, void *b) {
            return static_cast<TWordCount *>(b)->count - static_cast<TWordCount *>(a)->count;
        });
    EXPECT_EQ(byCount, (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(tree.fReorderPtrArray.size(), 3u);
    EXPECT_EQ(static_cast<TWordCount *>(tree.current.this_)->word, "c");  // the last in tree order
    EXPECT_FALSE(tree.Modified());
}

TEST(GeneralTree, CopyFromAddsTheOtherTreesItems)
{
    TGeneral_Tree source(&Ascending), target(&Ascending);
    for (intptr_t v : {3, 1, 2})
        source.Add_One(Item(v));
    target.Add_One(Item(9));
    target.CopyFrom(source, [&](anything_ptr item) { target.Add_One(*item); }, true, true);
    EXPECT_EQ(Walk(target), (std::vector<intptr_t>{1, 2, 3}));
    EXPECT_EQ(source.counter, 0);
    EXPECT_EQ(source.froot, nullptr);
    target.CopyFrom(target, [&](anything_ptr item) { target.Add_One(*item); }, false, false);
    EXPECT_EQ(target.counter, 3);
}

TEST(GeneralTree, ModifiedFollowsInsertionsWalksAndClear)
{
    TGeneral_Tree tree(&Ascending);
    EXPECT_FALSE(tree.Modified());
    tree.Add_One(Item(1));
    EXPECT_TRUE(tree.Modified());
    tree.Traverse();
    EXPECT_FALSE(tree.Modified());
    tree.Clear();
    EXPECT_TRUE(tree.Modified());
    EXPECT_EQ(tree.counter, 0);
    tree.Traverse();
    EXPECT_FALSE(tree.Modified());
}

TEST(GeneralTree, ClearDeletesEveryNodeThroughTheHook)
{
    TWordCountTree tree;
    for (const char *w : {"m", "c", "x", "a"})
        tree.AddWord(w);
    tree.BuildPtrArray();
    tree.Clear();
    EXPECT_EQ(tree.deleted, 4);
    EXPECT_EQ(tree.deletingGoing, (std::vector<int32_t>{3, 2, 1, 0}));
    EXPECT_TRUE(tree.BuiltArray().empty());
    EXPECT_EQ(tree.froot, nullptr);
    EXPECT_TRUE(tree.AddWord("a"));
    EXPECT_EQ(tree.counter, 1);
}

namespace {
int pumps = 0;
qint64 fakeNow = 0;
void CountingPump() { ++pumps; }
qint64 StridingClock() { return fakeNow += 100; }  // every call is 100 ms later
}  // namespace

TEST(GeneralTree, EveryNodeVisitYields)
{
    AYieldProcessProc = &CountingPump;
    SetYieldClock(&StridingClock);
    TGeneral_Tree tree(&Ascending);
    for (intptr_t v : {1, 2, 3})
        tree.Add_One(Item(v));
    pumps = 0;
    tree.Add_One(Item(4));  // once on entry, once per node passed
    EXPECT_EQ(pumps, 4);
    pumps = 0;
    tree.WhereIs(Item(4));
    EXPECT_EQ(pumps, 4);
    pumps = 0;
    tree.Traverse();
    EXPECT_GE(pumps, 4);
    AYieldProcessProc = nullptr;
    SetYieldClock(nullptr);
    ResetYieldThrottle();
}

namespace {
TGeneral_Tree *treeToClear = nullptr;
int clearsLeft = 0;
void ClearingPump()
{
    if (treeToClear && clearsLeft > 0) {
        --clearsLeft;
        treeToClear->Clear();
    }
}
class TPumpScope {
public:
    explicit TPumpScope(TYieldProcessProc pump)
    {
        AYieldProcessProc = pump;
        SetYieldClock(&StridingClock);
    }
    ~TPumpScope()
    {
        AYieldProcessProc = nullptr;
        SetYieldClock(nullptr);
        ResetYieldThrottle();
        treeToClear = nullptr;
    }
};
}  // namespace

TEST(GeneralTree, ClearedByAnEventDuringAYield)
{
    // The walk that was running stops; the tree stays usable.
    TWordCountTree walked;
    for (const char *w : {"m", "c", "x", "a", "d"})
        walked.AddWord(w);
    {
        TPumpScope scope(&ClearingPump);
        treeToClear = &walked;
        clearsLeft = 1;
        std::vector<std::string> seen;
        walked.Traverse([&](anything_ptr node) { seen.push_back(static_cast<TWordCount *>(node->this_)->word); });
        EXPECT_TRUE(seen.empty());
    }
    EXPECT_EQ(walked.deleted, 5);
    EXPECT_EQ(walked.counter, 0);
    EXPECT_TRUE(walked.AddWord("b"));

    // An insertion starts again at the new root.
    TWordCountTree inserted;
    for (const char *w : {"m", "c", "x"})
        inserted.AddWord(w);
    {
        TPumpScope scope(&ClearingPump);
        treeToClear = &inserted;
        clearsLeft = 1;
        EXPECT_TRUE(inserted.AddWord("a"));
    }
    EXPECT_EQ(inserted.InOrder(), (std::vector<std::pair<std::string, int32_t>>{{"a", 1}}));

    // A clear asked for during the deletion walk deletes nothing twice.
    TWordCountTree deleting;
    for (const char *w : {"m", "c", "x", "a"})
        deleting.AddWord(w);
    {
        TPumpScope scope(&ClearingPump);
        treeToClear = &deleting;
        clearsLeft = 3;
        deleting.Clear();
    }
    EXPECT_EQ(deleting.deleted, 4);
    EXPECT_EQ(deleting.froot, nullptr);
}

// The node cache beside a tree: every key added finds its own node however
// often the table grew, a key never added finds none, and once the tree's
// nodes are all gone nothing is found until the nodes are cached again.
TEST(TreeNodeCache, FindsEachNodeByItsKeyUntilTheTreeIsCleared)
{
    TWordCountTree tree;
    TTreeNodeCache cache;
    std::map<std::string, anything_ptr> nodes;
    auto find = [&](const std::string &word) { return cache.Find(tree, {{word.data(), word.size()}}); };
    // Enough keys to make the table grow several times; "w<n>" and its
    // neighbours share prefixes and lengths.
    constexpr int Keys = 5000;
    for (int i = 0; i < Keys; ++i) {
        const std::string word = "w" + std::to_string(i);
        TWordCount key{word, 1};
        anything_ptr node = tree.Add_OnePtr(anything{&key, nullptr, nullptr});
        ASSERT_NE(node, nullptr);
        cache.Insert(tree, {{word.data(), word.size()}}, node);
        nodes[word] = node;
    }
    EXPECT_EQ(cache.Count(), size_t(Keys));
    for (const auto &[word, node] : nodes)
        ASSERT_EQ(find(word), node) << word;
    EXPECT_EQ(find("w" + std::to_string(Keys)), nullptr);
    EXPECT_EQ(find(""), nullptr);
    // A key's bytes, not its text up to a zero, are hashed.
    EXPECT_NE(TTreeNodeCache::HashOf("a", 1), TTreeNodeCache::HashOf("a\0", 2));

    tree.Clear();
    EXPECT_EQ(find("w1"), nullptr) << "the nodes went with the tree's";
    EXPECT_EQ(cache.Count(), 0u);
    TWordCount key{"w1", 1};
    anything_ptr node = tree.Add_OnePtr(anything{&key, nullptr, nullptr});
    cache.Insert(tree, {{"w1", 2}}, node);
    EXPECT_EQ(find("w1"), node);
    // A key of two parts is not the key of their bytes joined.
    cache.Insert(tree, {{"w", 1}, {"1", 1}}, node);
    EXPECT_EQ(cache.Find(tree, {{"w1", 2}, {"", 0}}), nullptr);
    EXPECT_EQ(cache.Find(tree, {{"w", 1}, {"1", 1}}), node);
}

namespace {
// A tree of counted words that can also take a sorted run of words.
class TRunCountTree : public TWordCountTree {
public:
    int32_t AddRun(const std::vector<std::string> &words, TRunItems items = TRunItems::MayRepeat)
    {
        std::vector<TWordCount> keys;
        keys.reserve(words.size());
        TTreeArrayOfPointer run;
        for (const std::string &w : words) {
            keys.push_back({w, 1});
            run.push_back(&keys.back());
        }
        return AddSortedRun(run, items);
    }
};
}  // namespace

// A sorted run added at once leaves what adding its words one by one does:
// the same words and counts in order, the same matches, the same number of
// nodes; the tree is balanced, and lookups and insertions work on it after.
TEST(GeneralTree, ASortedRunCountsAsAddingItsItemsOneByOne)
{
    struct TCase {
        const char *name;
        std::vector<std::string> before;  // added one by one first
        std::vector<std::string> run;     // sorted ascending
    };
    const std::vector<TCase> cases = {
        {"into an empty tree", {}, {"a", "b", "c", "d", "e", "f", "g"}},
        {"an empty run", {"m", "c"}, {}},
        {"before, between, equal and after", {"m", "c", "x"}, {"a", "c", "d", "m", "n", "y", "z"}},
        {"equal neighbours", {"k"}, {"b", "b", "k", "k", "q", "q", "q"}},
        {"every item present", {"c", "a", "b"}, {"a", "b", "c"}},
        {"prefixes", {"ab"}, {"a", "ab", "abc", "b"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        TWordCountTree oneByOne;
        TRunCountTree atOnce;
        for (const std::string &w : c.before) {
            oneByOne.AddWord(w);
            atOnce.AddWord(w);
        }
        int32_t added = 0;
        for (const std::string &w : c.run)
            added += oneByOne.AddWord(w) ? 1 : 0;
        EXPECT_EQ(atOnce.AddRun(c.run), added);
        EXPECT_EQ(atOnce.InOrder(), oneByOne.InOrder());
        EXPECT_EQ(atOnce.found, oneByOne.found);
        EXPECT_EQ(atOnce.counter, oneByOne.counter);
        int32_t balanced = 0;
        while ((int64_t(1) << balanced) <= atOnce.counter)
            ++balanced;
        EXPECT_LE(Depth(atOnce.froot), balanced);
        for (const std::string &w : c.run) {
            TWordCount key{w, 1};
            anything item;
            item.this_ = &key;
            EXPECT_NE(atOnce.WhereIs(item), nullptr) << w;
        }
        EXPECT_TRUE(atOnce.AddWord("zz_new"));
        EXPECT_FALSE(atOnce.AddWord("zz_new"));

        // A run of distinct items said to be so merges as one that may
        // repeat: the same words, counts and matches with the nodes present.
        if (std::adjacent_find(c.run.begin(), c.run.end()) != c.run.end())
            continue;
        TRunCountTree distinct;
        for (const std::string &w : c.before)
            distinct.AddWord(w);
        EXPECT_EQ(distinct.AddRun(c.run, TGeneral_Tree::TRunItems::Distinct), added);
        EXPECT_EQ(distinct.InOrder(), oneByOne.InOrder());
        EXPECT_EQ(distinct.found, oneByOne.found);
        EXPECT_EQ(distinct.counter, oneByOne.counter);
    }
}

// A tree whose nodes fill many blocks, past the size at which the blocks
// stop growing, keeps every node whole: a run and items added one by one
// after it are all found in order, each counted once.
TEST(GeneralTree, NodesInManyGrowingBlocksStayWhole)
{
    // More than the nodes of the blocks up to the largest one together.
    constexpr int Words = 600000;
    std::vector<std::string> run;
    run.reserve(Words);
    char text[16];
    for (int i = 0; i < Words; ++i) {
        std::snprintf(text, sizeof text, "w%07d", 2 * i);
        run.push_back(text);
    }
    TRunCountTree tree;
    EXPECT_EQ(tree.AddRun(run), Words);
    const std::vector<std::string> later = {"w0000001", "w0600001", "w1199999", "x"};
    for (const std::string &w : later)
        EXPECT_TRUE(tree.AddWord(w)) << w;
    EXPECT_FALSE(tree.AddWord(run.back()));

    std::vector<std::string> expected = run;
    expected.insert(expected.end(), later.begin(), later.end());
    std::sort(expected.begin(), expected.end());
    const auto inOrder = tree.InOrder();
    ASSERT_EQ(inOrder.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(inOrder[i].first, expected[i]) << i;
        ASSERT_EQ(inOrder[i].second, expected[i] == run.back() ? 2 : 1) << i;
    }
}

// A deletion during the merge's yields leaves the run out and makes no node
// the deleting hook never sees.
TEST(GeneralTree, ASortedRunClearedDuringAYieldAddsNothing)
{
    TRunCountTree tree;
    for (const char *w : {"m", "c"})
        tree.AddWord(w);
    {
        TPumpScope scope(&ClearingPump);
        treeToClear = &tree;
        clearsLeft = 1;
        EXPECT_EQ(tree.AddRun({"a", "b", "d"}), 0);
    }
    EXPECT_EQ(tree.deleted, 2);
    EXPECT_EQ(tree.counter, 0);
    EXPECT_EQ(tree.froot, nullptr);
    EXPECT_EQ(tree.AddRun({"b", "e"}), 2);
    EXPECT_EQ(tree.InOrder(), (std::vector<std::pair<std::string, int32_t>>{{"b", 1}, {"e", 1}}));
}

// The numbers kept with each key: every key, short or long (kept in its
// entry or apart, one-byte or four-byte part lengths), finds its own numbers
// and its own node; the keys are numbered in the order they were cached and
// walked in that order; once the tree's nodes have gone no numbers are
// found, by key or by number.
TEST(TreeNodeCache, KeepsNumbersWithEachKeyInTheOrderCached)
{
    TWordCountTree tree;
    TTreeNodeCache cache;
    // Lengths around the short-key size and the one-byte part length.
    const std::vector<size_t> lengths = {1, 7, 8, 13, 14, 15, 16, 17, 40, 253, 254, 255, 256, 1000};
    std::vector<std::string> words = {""};
    for (size_t n : lengths)
        for (char c : {'x', 'y'})
            words.push_back(std::string(n, c));
    // Keys of two parts whose bytes joined are equal differ by their split.
    words.push_back("split");
    std::vector<TWordCount> records(words.size());
    std::vector<anything_ptr> nodes;
    // The key of a word, handed to `use` while its parts exist.
    auto withKey = [](const std::string &w, auto &&use) {
        return use(TTreeNodeCache::TKey{{w.data(), w.size()}, {"|", w == "split" ? size_t(1) : size_t(0)}});
    };
    for (size_t i = 0; i < words.size(); ++i) {
        records[i] = TWordCount{words[i] + (words[i] == "split" ? "|" : ""), 1};
        anything_ptr node = tree.Add_OnePtr(anything{&records[i], nullptr, nullptr});
        ASSERT_NE(node, nullptr) << i;
        nodes.push_back(node);
        ASSERT_EQ(withKey(words[i], [&](TTreeNodeCache::TKey k) { return cache.Insert(tree, k, node); }), int32_t(i));
        TTreeNodeCache::TPayload *numbers = cache.PayloadAt(tree, int32_t(i));
        ASSERT_NE(numbers, nullptr);
        EXPECT_EQ(*numbers, (TTreeNodeCache::TPayload{0, 0, 0, 0})) << "a key starts at zero";
        *numbers = {int32_t(i), int32_t(words[i].size()), -1, 7};
    }
    for (size_t i = 0; i < words.size(); ++i) {
        const TTreeNodeCache::TPayload *numbers =
            withKey(words[i], [&](TTreeNodeCache::TKey k) { return cache.FindPayload(tree, k); });
        ASSERT_NE(numbers, nullptr) << words[i].size();
        EXPECT_EQ(*numbers, (TTreeNodeCache::TPayload{int32_t(i), int32_t(words[i].size()), -1, 7}));
        EXPECT_EQ(withKey(words[i], [&](TTreeNodeCache::TKey k) { return cache.Find(tree, k); }), nodes[i]);
    }
    EXPECT_EQ(cache.FindPayload(tree, {{"split|", 6}, {"", 0}}), nullptr);
    EXPECT_EQ(cache.FindPayload(tree, {{std::string(16, 'x').data(), 15}, {"x", 1}}), nullptr);
    EXPECT_EQ(cache.FindPayload(tree, {{std::string(255, 'x').data(), 255}}), nullptr) << "a part missing";
    EXPECT_EQ(cache.PayloadAt(tree, int32_t(words.size())), nullptr);
    EXPECT_EQ(cache.PayloadAt(tree, TTreeNodeCache::NotCached), nullptr);

    std::vector<anything_ptr> walked;
    cache.ForEach(tree, [&](anything_ptr node, TTreeNodeCache::TPayload &numbers) {
        EXPECT_EQ(numbers[0], int32_t(walked.size()));
        walked.push_back(node);
    });
    EXPECT_EQ(walked, nodes);

    tree.Clear();
    EXPECT_EQ(withKey(words[3], [&](TTreeNodeCache::TKey k) { return cache.FindPayload(tree, k); }), nullptr);
    EXPECT_EQ(cache.PayloadAt(tree, 0), nullptr) << "the numbers went with the tree's nodes";
    int visited = 0;
    cache.ForEach(tree, [&](anything_ptr, TTreeNodeCache::TPayload &) { ++visited; });
    EXPECT_EQ(visited, 0);
}

// A growing table places its keys again from the keys as kept: keys of one,
// two and three parts, kept in their entry or apart, with one-byte and
// four-byte part lengths and empty parts, are all found with their numbers
// after the table has grown many times over, and a key of the same bytes
// split otherwise is not.
TEST(TreeNodeCache, KeysOfEveryShapeAreFoundAfterTheTableGrew)
{
    TWordCountTree tree;
    TTreeNodeCache cache;
    struct TShape {
        std::vector<std::string> parts;
    };
    std::vector<TShape> shapes;
    for (size_t n : {size_t(0), size_t(1), size_t(11), size_t(12), size_t(22), size_t(23), size_t(24), size_t(25),
                     size_t(254), size_t(255), size_t(256), size_t(3000)}) {
        shapes.push_back({{std::string(n, 'a')}});
        shapes.push_back({{std::string(n, 'b'), std::string()}});
        shapes.push_back({{std::string(), std::string(n, 'c'), "<t>"}});
    }
    std::vector<TWordCount> records(shapes.size());
    std::vector<anything_ptr> nodes;
    auto withKey = [](const TShape &shape, auto &&use) {
        std::vector<TTreeNodeCache::TKeyPart> parts;
        for (const std::string &p : shape.parts)
            parts.push_back({p.data(), p.size()});
        switch (parts.size()) {
        case 1:
            return use(TTreeNodeCache::TKey{parts[0]});
        case 2:
            return use(TTreeNodeCache::TKey{parts[0], parts[1]});
        default:
            return use(TTreeNodeCache::TKey{parts[0], parts[1], parts[2]});
        }
    };
    for (size_t i = 0; i < shapes.size(); ++i) {
        records[i].word = "shape" + std::to_string(i);
        nodes.push_back(tree.Add_OnePtr(anything{&records[i], nullptr, nullptr}));
        ASSERT_EQ(withKey(shapes[i], [&](TTreeNodeCache::TKey k) { return cache.Insert(tree, k, nodes[i]); }),
                  int32_t(i));
        cache.PayloadAt(tree, int32_t(i))->at(0) = int32_t(i);
    }
    // Short fillers make the table grow from its first size many times.
    std::vector<TWordCount> fillers(20000);
    for (size_t i = 0; i < fillers.size(); ++i) {
        fillers[i].word = "f" + std::to_string(i);
        anything_ptr node = tree.Add_OnePtr(anything{&fillers[i], nullptr, nullptr});
        cache.Insert(tree, {{fillers[i].word.data(), fillers[i].word.size()}}, node);
    }
    for (size_t i = 0; i < shapes.size(); ++i) {
        const TTreeNodeCache::TPayload *numbers =
            withKey(shapes[i], [&](TTreeNodeCache::TKey k) { return cache.FindPayload(tree, k); });
        ASSERT_NE(numbers, nullptr) << i;
        EXPECT_EQ(numbers->at(0), int32_t(i));
        EXPECT_EQ(withKey(shapes[i], [&](TTreeNodeCache::TKey k) { return cache.Find(tree, k); }), nodes[i]);
    }
    const std::string b255(255, 'b');
    EXPECT_EQ(cache.Find(tree, {{b255.data(), b255.size()}}), nullptr) << "one part of a two-part key";
    EXPECT_EQ(cache.Find(tree, {{"", 0}, {"<t>", 3}}), nullptr) << "a part left out";
    EXPECT_EQ(cache.Find(tree, {{"f1", 2}}), tree.WhereIs(anything{&fillers[1], nullptr, nullptr}));
}
