// Old version 1 to 3 concordances and word lists as the converter loads
// them; the first byte of an input chooses the loader.
#include "fuzz_target.h"
#include "tests/testsupport/old_file_samples.h"

#include "outside/mdef.h"
#include "programs/legacylift/legacy_state.h"
#include "programs/legacylift/msave16.h"

using namespace oldfile;

namespace {

// Runs the old loaders and holds their counts against the size of the file. The chosen kind picks
// the concordance loader, the word-list loader, or that same loader asked for statistics alone;
// Loaders is the number of choices handed to fuzzing::Chosen, so it must stay last. A word-list
// file is loaded repeatedly with the same position and flags until a load fails, no list follows
// or 64 have been tried. LegacyState is reset before and after the loading.
enum TLoader : uint8_t { Concordance, WordList, StatisticsOnly, Loaders };

using fuzzing::Choose;

}  // namespace

bool FuzzRead(const QByteArray &input)
{
    const auto chosen = fuzzing::Chosen(input, Loaders);
    if (!chosen)
        return false;
    ResetLegacyState();
    LegacyState().langinfo_file_name = fuzzing::WorkFolder() + QStringLiteral("/langinfo.txt");
    const TLoader loader = chosen->kind;
    const QByteArray &file = chosen->rest;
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
        fuzzing::Reaching("LoadOldConcordance");
        ok = LoadOldConcordance(path, settings, group, folders, details, collocates, lines, notes);
        // The lists are made whatever the result; notes only when the file
        // holds them.
        FUZZ_CHECK(folders && details && collocates && lines);
        FUZZ_CHECK(lines->Count() <= file.size());
        FUZZ_CHECK(!notes || notes->size() <= file.size());
        // Compared only after a success: a load that breaks off midway need not hold as many lines
        // as its settings announce.
        if (ok)
            FUZZ_CHECK(settings.current_entries == lines->Count());
    } else {
        // Declared outside the loop because each load continues from what the last one left: start
        // goes in as 0, and a later load begins where the previous one set it.
        int32_t start = 0, listCount = 0, totalWords = 0;
        bool was16 = false, moreFollows = true, languageStored = false, codePageChanged = false;
        uint8_t group = 0, language = 0, kind = 0;
        save_rec_type settings;
        std::unique_ptr<TStatsHolderList> stats;
        std::unique_ptr<TWdList> words;
        // A file may hold several lists one after another.
        for (int list = 0; list < 64; ++list) {
            fuzzing::Reaching("LoadOldWordList");
            const bool loaded = LoadOldWordList(path, start, listCount, was16, moreFollows, languageStored,
                                                codePageChanged, group, language, settings, stats, words,
                                                totalWords, kind, loader == StatisticsOnly);
            // One loaded list is enough for success; a later failure does not undo it.
            ok = ok || loaded;
            // Checked before the loop can end below, so what a failed load leaves behind is
            // bounded too.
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
    QList<TFuzzSeed> seeds;
    for (const TOldSample &sample : SampleOldFiles()) {
        const TLoader loader = sample.concordance ? Concordance : WordList;
        seeds.append({QString::fromLatin1(sample.name), Choose(loader, sample.bytes)});
        // The 32-bit word list again, for the loader of its statistics alone.
        if (QByteArrayView(sample.name) == "words32")
            seeds.append({QStringLiteral("stats32"), Choose(StatisticsOnly, sample.bytes)});
    }
    return seeds;
}
