// Statistics files (the per-text figures beside a word list), read from a
// file as the index and word-list programs read them.
#include "fuzz_target.h"
#include "list_round_trip.h"

#include "core/mv_stats_list.h"
#include "outside/my_types.h"

namespace {

// Reads a statistics file into a new list, then puts a list that read well through further use:
// each text's file name is fetched and the list goes through a round trip into a second, empty
// one. FuzzRead and FuzzSeeds both set this tool before they make a list.
constexpr int Tool = 3;

std::unique_ptr<TMVStatsList> NewList()
{
    return std::make_unique<TMVStatsList>(&EntryClassOf<TStatsEntry>, 0);
}

}  // namespace

bool FuzzRead(const QByteArray &input)
{
    SetCurrentTool(Tool);
    auto list = NewList();
    fuzzing::Reaching("TMVStatsList::ReadFromFile");
    const bool ok = list->ReadFromFile(fuzzing::WriteInput(input, QStringLiteral(".stats")));
    FUZZ_CHECK(list->Count() <= input.size());
    // A list whose read failed may be part filled, so it is held to the count limit alone.
    if (ok) {
        for (int32_t i = 0; i < list->Count(); ++i)
            list->GetTextFilename(i);
        fuzzing::CheckListRoundTrip(*list, *NewList());
    }
    return ok;
}

QList<TFuzzSeed> FuzzSeeds()
{
    SetCurrentTool(Tool);
    QList<TFuzzSeed> seeds;
    auto list = NewList();
    for (int i = 0; i < 3; ++i) {
        // Each figure differs within a record and between records: the last has 102, 107 and 52.
        one_text_stats_rec d;
        d.file_name = QStringLiteral("/corpus/text%1.txt").arg(i);
        d.tokens_used = 100 + i;
        d.running_words = 105 + i;
        d.types = 50 + i;
        list->AddStats(d);
    }
    const QString path = fuzzing::WorkFolder() + QStringLiteral("/seed.stats");
    if (list->SaveToFile(path))
        seeds.append({QStringLiteral("three-texts"), fuzzing::ReadBack(path)});
    return seeds;
}
