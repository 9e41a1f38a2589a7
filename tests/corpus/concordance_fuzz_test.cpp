// Random, cut and damaged bytes fed to every reader of concordance data:
// each must come back (true or false) without crashing, hanging or
// allocating more than the input could hold; a cut valid stream must fail.

#include "concordance_fixture.h"

#include "outside/unused_file_list.h"

#include <gtest/gtest.h>

#include <random>

using namespace concfixture;

namespace {

// Fixed, so a failing input comes back on the next run of the same build.
constexpr unsigned Seed = 20240607;
constexpr int RandomInputs = 300;
constexpr int Mutations = 300;

using TReader = std::function<bool(const QByteArray &)>;

// The length is drawn from 0 to maxLength inclusive, so empty input is among the cases. The
// generator is passed by reference, and each call moves it on to fresh bytes.
QByteArray RandomBytes(std::mt19937 &rng, int maxLength)
{
    std::uniform_int_distribution<int> length(0, maxLength);
    std::uniform_int_distribution<int> byte(0, 255);
    QByteArray b(length(rng), '\0');
    for (char &c : b)
        c = char(byte(rng));
    return b;
}

// Overwrites one to four bytes with values that tend to break counts.
QByteArray Mutated(std::mt19937 &rng, QByteArray b)
{
    // An empty array has no position to draw: the range below would run from 0 to -1, which the
    // distribution does not allow.
    if (b.isEmpty())
        return b;
    static const int32_t nasty[] = {-1, INT32_MIN, INT32_MAX, 0x10000, 65535, 0, 500, -500};
    std::uniform_int_distribution<int> at(0, int(b.size()) - 1);
    // The upper bound is one past the last table index on purpose; that extra value selects the
    // single random byte below.
    std::uniform_int_distribution<int> pick(0, int(std::size(nasty)));
    const int where = at(rng);
    const int choice = pick(rng);
    // A four-byte write must fit inside the array. With 10 bytes, position 6 still takes a whole
    // value (bytes 6 to 9), while position 7 falls back to one random byte.
    if (choice == int(std::size(nasty)) || where + 4 > b.size())
        b[where] = char(rng());
    else
        Poke32(b, where, nasty[choice]);
    return b;
}

// How much of each kind of input a reader gets; whole lists, whose reading
// touches the settings store, get a sample.
struct TAmount {
    int random = RandomInputs;
    int mutations = Mutations;
    int cutStep = 1;
};

// The valid stream must be non-empty and read to its very end, since losing even its last byte has
// to make the reader fail. A reader that keeps its target between calls must also accept valid
// bytes after earlier failed reads.
void Exercise(const char *name, const TReader &read, const QByteArray &valid, TAmount amount = {})
{
    SCOPED_TRACE(name);
    std::mt19937 rng(Seed);
    // Results are ignored here, because random bytes may happen to form a readable record; the
    // point is that the call returns.
    for (int i = 0; i < amount.random; ++i)
        read(RandomBytes(rng, 600));
    EXPECT_TRUE(read(valid));
    for (qsizetype cut = 0; cut < valid.size(); cut += amount.cutStep)
        EXPECT_FALSE(read(valid.left(cut))) << "cut at " << cut;
    // A step above 1 can jump over the shortest cut. With 100 bytes and step 37 the loop tries 0,
    // 37 and 74, so 99 is tried here.
    EXPECT_FALSE(read(valid.left(valid.size() - 1)));
    // No result is expected, as a change may land in a field that accepts any value.
    for (int i = 0; i < amount.mutations; ++i)
        read(Mutated(rng, valid));
}

QByteArray SavedLine(bool unicode)
{
    auto list = StandaloneList(unicode);
    TConcordEntryRec d = SampleLine();
    if (!unicode) {
        d.conc_line = TStoredWord::Ansi(QByteArray("plain line"));
        d.tag_context = TStoredWord::Ansi(QByteArray("<t>"));
    }
    // The sample line's lists start empty. One entry in each makes the cuts and mutations reach
    // the list data too.
    d.other_context_words->Add(Pos(1, 2));
    d.tag_positions_in_line->Add(TTagPositionRec());
    d.other_left_collocs.Add(Pos(-9, 2));
    d.other_right_collocs.Add(Pos(9, 2));
    auto line = LineOf(list.get(), d, unicode);
    return Written([&](QIODevice &s) { line->SaveToStream(s, unicode); });
}

}  // namespace

TEST(ConcordanceFuzz, LineReaders)
{
    for (bool unicode : {true, false}) {
        // The same saved bytes serve each version; the version set on the owning list is what
        // varies for the reader.
        for (int32_t version : {10, 11, 12, 21, 22}) {
            auto list = StandaloneList(unicode);
            list->SetVersionNumber(version);
            const TReader read = [&](const QByteArray &bytes) {
                // A new line for each input keeps a half-read record from affecting the next one.
                auto line = CreateEntry<TConcordanceEntry>(list.get(), unicode);
                TReadStream in(bytes);
                return line->ReadFromStream(in.device(), unicode);
            };
            Exercise(unicode ? "unicode line" : "ansi line", read, SavedLine(unicode));
        }
    }
}

TEST(ConcordanceFuzz, PositionAndTagReaders)
{
    TTagPositionsList tags;
    tags.Add(TTagPositionRec());
    // The list reader takes its leading number as an argument, so the test puts that number before
    // the saved bytes and the lambda reads it back first.
    const QByteArray savedTags = TBytes().i32(-1).add(Written([&](QIODevice &s) { tags.SaveToStream(s); })).bytes;
    Exercise("tag positions", [](const QByteArray &bytes) {
        TReadStream in(bytes);
        TBinaryReader r(in.device());
        const int32_t n = r.i32();
        TTagPositionsList list;
        // Input shorter than four bytes fails at the first check, before the number is used.
        return r.ok() && list.ReadFromStream(n, r);
    }, savedTags);

    Exercise("word positions", [](const QByteArray &bytes) {
        TReadStream in(bytes);
        TBinaryReader r(in.device());
        const int32_t n = r.i32();
        TSortInfoRecList list;
        return r.ok() && list.ReadFromStream(n, 22, r);
    }, TBytes().i32(2).pos(1, 1).pos(2, 2).bytes);

    for (int32_t version : {11, 12}) {
        Exercise("old additional data", [version](const QByteArray &bytes) {
            TReadStream in(bytes);
            TOldConcordanceAdditionalData data;
            // Version 11 input ends after the first number, while 12 goes on with a count of 1 and
            // one position. Surplus bytes in the shorter form would let a cut stream still
            // succeed.
            return data.ReadFromStream(in.device(), true, version);
        }, version >= 12 ? TBytes().i32(3).i32(1).pos(4, 4).bytes : TBytes().i32(3).bytes);
    }
    for (int32_t oldVersion : {0, 1, 2}) {
        TBytes valid;
        valid.zeros(20).str(QStringLiteral("w")).i32(2).i32(1).i32(1);
        // Each later version adds one number: three follow the string for version 0, four for 1
        // and five for 2.
        if (oldVersion > 0)
            valid.i32(0);
        if (oldVersion > 1)
            valid.i32(0);
        Exercise("old collocate record", [oldVersion](const QByteArray &bytes) {
            TReadStream in(bytes);
            TCollocateEntryRec32 rec;
            return ReadOldCollocateRecord(in.device(), true, oldVersion, rec);
        }, valid.bytes);
    }
    TUnusedFileList unused;
    unused.Add(1.0, 2);
    Exercise("texts without lines", [](const QByteArray &bytes) {
        TReadStream in(bytes);
        TUnusedFileList list;
        return list.ReadFromStream(in.device());
    }, Written([&](QIODevice &s) { unused.SaveToStream(s); }));
}

TEST(ConcordanceFuzz, FileNameReaders)
{
    for (int32_t version : {10, 11, 12}) {
        TConcordFilenamelist list(&EntryClassOf<TConcordFilenameEntry>, 0, true, 1252, 1033,
                                  ListTypeOf(TListKind::FileNames));
        list.SetVersionNumber(version);
        TBytes valid;
        valid.u8(1).zeros(3).i32(4);
        // The name's stored form changes at version 11, and version 12 appends 112 bytes, so each
        // version needs its own valid row.
        if (version < 11)
            valid.shortStr("a.txt");
        else
            valid.str(QStringLiteral("a.txt"));
        if (version >= 12)
            valid.zeros(112);
        Exercise("file-name row", [&](const QByteArray &bytes) {
            auto row = CreateEntry<TConcordFilenameEntry>(&list, true);
            TReadStream in(bytes);
            return row->ReadFromStream(in.device(), true);
        }, valid.bytes);
    }
}

TEST(ConcordanceFuzz, WholeLists)
{
    T_WholeConcordHolder doc;
    TConcordFilenameEntryRecPlus e;
    e.base.full_filename = QStringLiteral("/nowhere/a.txt");
    doc.Filenames().Add(TConcordFilenameEntry::CreateCopy(&doc.Filenames(), e));
    const QByteArray names = Written([&](QIODevice &s) { doc.Filenames().SaveToStream(s); });
    doc.ConcordanceList().Add(LineOf(&doc.ConcordanceList(), SampleLine(), doc.ConcordanceList().OperatingInUnicode()));
    const QByteArray lines = Written([&](QIODevice &s) { doc.ConcordanceList().SaveToStream(s); });

    // One target takes all the inputs, so each read starts from whatever the previous one left
    // behind.
    T_WholeConcordHolder target;
    // 20 random inputs, 40 mutations and a cut at every 37th byte.
    const TAmount sample{20, 40, 37};
    Exercise("file-name list", [&](const QByteArray &bytes) {
        TReadStream in(bytes);
        return target.Filenames().ReadFromStream(in.device());
    }, names, sample);
    Exercise("line list", [&](const QByteArray &bytes) {
        TReadStream in(bytes);
        return target.ConcordanceList().ReadFromStream(in.device());
    }, lines, sample);
}
