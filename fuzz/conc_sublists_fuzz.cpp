// The computed lists of a concordance document (collocates, patterns,
// clusters, plot and time line) as its file holds them; the first byte of
// an input chooses the list.
#include "fuzz_target.h"
#include "list_round_trip.h"
#include "run_concordance_document.h"
#include "tests/corpus/concordance_fixture.h"
#include "tests/testsupport/concordance_sublists.h"

#include "outside/tokvault.h"

using namespace concfixture;
using namespace concsublists;
using fuzzing::RunConcordanceDocument;

bool FuzzRead(const QByteArray &input)
{
    const auto doc = fuzzing::NewConcordanceDocument();
    const auto lists = Sublists(*doc);
    const auto chosen = fuzzing::Chosen(input, lists.size());
    if (!chosen)
        return false;
    TMVBaseList &list = *lists[chosen->kind];
    const QByteArray &bytes = chosen->rest;
    TReadStream in(bytes);
    fuzzing::Reaching("TMVBaseList::ReadFromStream");
    const bool ok = list.ReadFromStream(in.device());
    FUZZ_CHECK(list.Count() <= bytes.size());
    if (ok)
        fuzzing::CheckListRoundTrip(list, list);
    return ok;
}

QList<TFuzzSeed> FuzzSeeds()
{
    T_WholeConcordHolder &doc = RunConcordanceDocument();
    AddOneEntryEach(doc);
    QList<TFuzzSeed> seeds;
    const auto lists = Sublists(doc);
    for (size_t i = 0; i < lists.size(); ++i) {
        const QByteArray saved = Written([&](QIODevice &s) { lists[i]->SaveToStream(s); });
        seeds.append({QString::fromLatin1(kSublistNames[i]), QByteArray(1, char(i)) + saved});
        lists[i]->Clear();
    }
    return seeds;
}
