// Saved detailed-consistency lists, with their relations list.
#include "fuzz_target.h"
#include "list_round_trip.h"
#include "tests/core/saved_list_stream_fixture.h"

#include "core/headingsU.h"
#include "corpus/detailed_consistency_list.h"

namespace {

// Makes a list ready to be read into. The number of texts goes into both the settings and the grid
// headings, and the two must agree, so callers give it once here. The caller owns the list.
std::unique_ptr<TDetailedConsistencyList> EmptyList(int32_t texts)
{
    auto list = std::make_unique<TDetailedConsistencyList>(&EntryClassOf<TDetailedConsistencyEntry>, nullptr, 0);
    list->DetConsistSettings.n_texts = texts;
    list->SetGridHeadings(MakeGridHeaderListForListType(ListTypeOf(TListKind::DetailedConsistency), 0, false, texts));
    return list;
}

}  // namespace

bool FuzzRead(const QByteArray &input)
{
    auto list = EmptyList(2);
    fuzzing::Reaching("TDetailedConsistencyList::ReadFromStream");
    const bool ok = savedlist::ReadInto(*list, input);
    FUZZ_CHECK(list->Count() <= input.size());
    // The relations are a list of their own, which the count of words says nothing about, so they
    // get their own bound.
    FUZZ_CHECK(list->Relations().Count() <= input.size());
    if (ok) {
        // The number is taken before the round trip and compared with that of a second, separately
        // made list, so relations left over from the first read cannot hide a loss.
        const int32_t relations = list->Relations().Count();
        auto again = EmptyList(2);
        fuzzing::CheckListRoundTrip(*list, *again);
        FUZZ_CHECK(again->Relations().Count() == relations);
    }
    return ok;
}

QList<TFuzzSeed> FuzzSeeds()
{
    auto list = EmptyList(2);
    // Each row has two frequencies, one for each text of EmptyList(2). The zeros make "cd" absent
    // from the first text and "e" from the second.
    struct {
        const char *word;
        std::vector<int32_t> freqs;
    } rows[] = {{"ab", {3, 4}}, {"cd", {0, 9}}, {"e", {5, 0}}};
    for (const auto &row : rows) {
        TDetailedConsistency_rec rec;
        rec.w = TStoredWord::Ansi(QByteArray(row.word));
        rec.freqs = row.freqs;
        rec.n_files = 2;
        list->Add(CreateEntry<TDetailedConsistencyEntry>(list.get(), false, rec));
    }
    list->Relations().Add(CreateEntry<TDetailedConsistencyRelationsEntry>(&list->Relations(), true, TInterFileRelation()));
    bool ok = false;
    const QByteArray bytes = savedlist::Saved(*list, &ok);
    // A save that fails gives no seed, rather than a cut-off one.
    return ok ? QList<TFuzzSeed>{{QStringLiteral("two-texts"), bytes}} : QList<TFuzzSeed>{};
}
