// Old version 1 to 3 concordances and word lists as the converter loads
// them; the first byte of an input chooses the loader.
#include "fuzz_target.h"
#include "tests/programs/legacylift/old_file_writer.h"

#include "outside/mdef.h"
#include "programs/legacylift/legacy_state.h"
#include "programs/legacylift/msave16.h"

using namespace oldfile;

namespace {

enum TLoader : uint8_t { Concordance, WordList, StatisticsOnly, Loaders };

QByteArray Choose(TLoader loader, const QByteArray &bytes)
{
    return QByteArray(1, char(loader)) + bytes;
}

}  // namespace

bool FuzzRead(const QByteArray &input)
{
    if (input.isEmpty())
        return false;
    ResetLegacyState();
    LegacyState().langinfo_file_name = fuzzing::WorkFolder() + QStringLiteral("/langinfo.txt");
    const TLoader loader = TLoader(uint8_t(input[0]) % Loaders);
    const QByteArray file = input.mid(1);
    const QString path = fuzzing::WriteInput(file, QStringLiteral(".old"));
    bool ok = false;
    if (loader == Concordance) {
        old_conc_save_rec_type settings;
        uint8_t group = 0;
        std::unique_ptr<TDir_Info_List> folders;
        std::unique_ptr<TFileDetailsHolderList> details;
        std::unique_ptr<TCollocSortList> collocates;
        std::unique_ptr<TConcList> lines;
        std::unique_ptr<QStringList> notes;
        ok = LoadOldConcordance(path, settings, group, folders, details, collocates, lines, notes);
        // The lists are made whatever the result; notes only when the file
        // holds them.
        FUZZ_CHECK(folders && details && collocates && lines);
        FUZZ_CHECK(lines->Count() <= file.size());
        FUZZ_CHECK(!notes || notes->size() <= file.size());
        if (ok)
            FUZZ_CHECK(settings.current_entries == lines->Count());
    } else {
        int32_t start = 0, listCount = 0, totalWords = 0;
        bool was16 = false, moreFollows = true, languageStored = false, codePageChanged = false;
        uint8_t group = 0, language = 0, kind = 0;
        save_rec_type settings;
        std::unique_ptr<TStatsHolderList> stats;
        std::unique_ptr<TWdList> words;
        // A file may hold several lists one after another.
        for (int list = 0; list < 64; ++list) {
            const bool loaded = LoadOldWordList(path, start, listCount, was16, moreFollows, languageStored,
                                                codePageChanged, group, language, settings, stats, words,
                                                totalWords, kind, loader == StatisticsOnly);
            ok = ok || loaded;
            if (words)
                FUZZ_CHECK(words->Count() <= file.size());
            if (stats)
                FUZZ_CHECK(stats->Count() <= file.size());
            if (!loaded || start <= 0 || !moreFollows)
                break;
            FUZZ_CHECK(start <= file.size());
        }
    }
    ResetLegacyState();
    return ok;
}

QList<TFuzzSeed> FuzzSeeds()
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
    return {{QStringLiteral("conc16"), Choose(Concordance, Conc16(c))},
            {QStringLiteral("conc32"), Choose(Concordance, Conc32(c32))},
            {QStringLiteral("words16"), Choose(WordList, WordList16(w))},
            {QStringLiteral("words32"), Choose(WordList, WordList32(w32))},
            {QStringLiteral("stats32"), Choose(StatisticsOnly, WordList32(w32))}};
}
