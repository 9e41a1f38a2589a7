#include "old_loader_support.h"

#include "outside/mdef.h"

#include <QRandomGenerator>

#include <limits>

namespace {

using namespace oldfile;

class OldFileFaults : public OldLoaderTest {
protected:
    // Loads the bytes with the loader their kind needs; true when it loaded.
    bool load(const QByteArray &bytes, bool concordance)
    {
        if (concordance) {
            const TConcLoadResult r = loadConc(bytes);
            EXPECT_TRUE(r.folders && r.details && r.collocates && r.lines);
            if (r.ok && r.lines)
                EXPECT_EQ(r.settings.current_entries, r.lines->Count());
            return r.ok;
        }
        return loadWordList(bytes).ok;
    }

    struct Fixture {
        const char *name;
        QByteArray bytes;
        bool concordance;
    };

    std::vector<Fixture> fixtures() const
    {
        OldConc c;
        c.with_notes = true;
        c.notes = {"note"};
        c.folders = {"C:\\texts"};
        FileDetail d;
        d.size = 10;
        d.words = 2;
        d.name = "a.txt";
        FileDetail e = d;
        e.tag16 = 1187;
        c.details = {d, e};
        Colloc k;
        k.w = "THE";
        k.values[3] = 4;
        c.collocs = {k};
        ConcLine plain;
        plain.line = "the old house";
        plain.order[_centre] = 8;
        plain.inline_tag = "<p>";
        ConcLine held = plain;
        held.held_apart = true;
        held.held_tag = "<speaker>";
        c.lines = {plain, held};
        OldConc c32 = c;
        c32.signature = QByteArray(list_signature32[10]);

        OldWordList w;
        w.with_language = true;
        w.original_entries = 5;
        Stats s;
        s.file_size = 100;
        s.words = 20;
        s.name = "a.txt";
        Stats t = s;
        t.tag16 = 1;
        t.name = "b.txt";
        w.stats = {s, t};
        Entry plainEntry;
        plainEntry.f = 3;
        plainEntry.w = "WORD";
        Entry head;
        head.f = 5;
        head.w = "GO";
        head.next = -2;
        head.forms = {{1, "WENT"}, {2, "GOES"}};
        w.blocks = {{plainEntry, head}, {plainEntry}};
        OldWordList w32 = w;
        w32.signature = QByteArray(list_signature32[0]);
        return {{"conc16", Conc16(c), true},
                {"conc32", Conc32(c32), true},
                {"words16", WordList16(w), false},
                {"words32", WordList32(w32), false}};
    }
};

TEST_F(OldFileFaults, TheFixturesLoadWhole)
{
    for (const Fixture &f : fixtures())
        EXPECT_TRUE(load(f.bytes, f.concordance)) << f.name;
}

TEST_F(OldFileFaults, EveryCutFailsCleanly)
{
    for (const Fixture &f : fixtures()) {
        for (qsizetype cut = f.bytes.size() - 1; cut >= 0; --cut)
            EXPECT_FALSE(load(f.bytes.left(cut), f.concordance)) << f.name << " cut at " << cut;
    }
}

TEST_F(OldFileFaults, BadCountsAtEveryOffsetStayWithinTheFile)
{
    const int32_t values32[] = {-1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                                1 << 20};
    const int16_t values16[] = {-1, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()};
    for (const Fixture &f : fixtures()) {
        for (int at = 0; at + 4 <= f.bytes.size(); ++at) {
            for (int32_t v : values32) {
                QByteArray bytes = f.bytes;
                put32(bytes, at, v);
                load(bytes, f.concordance);
            }
            for (int16_t v : values16) {
                QByteArray bytes = f.bytes;
                put16(bytes, at, v);
                load(bytes, f.concordance);
            }
        }
    }
}

TEST_F(OldFileFaults, RandomDamageAndRandomBytes)
{
    QRandomGenerator random(53);
    for (const Fixture &f : fixtures()) {
        for (int round = 0; round < 300; ++round) {
            QByteArray bytes = f.bytes;
            const int changes = int(random.bounded(1, 9));
            for (int n = 0; n < changes; ++n)
                bytes[int(random.bounded(int(bytes.size())))] = char(random.bounded(256));
            if (random.bounded(4) == 0)
                bytes.truncate(random.bounded(int(bytes.size())));
            load(bytes, f.concordance);
        }
    }
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes(int(random.bounded(1, 1500)), '\0');
        for (char &c : bytes)
            c = char(random.bounded(256));
        // A known signature in front, as a foreign file might have by chance.
        const QByteArray signature = round % 2 ? QByteArray("Concordancer") : QByteArray(list_signature32[0]);
        TOldBytes o;
        o.str(signature);
        load(o.data + bytes, round % 4 < 2);
    }
}

}  // namespace
