// The computed lists of a concordance document (collocates, patterns,
// clusters, plot and time line) as its file holds them; the first byte of
// an input chooses the list.
#include "fuzz_target.h"
#include "tests/corpus/concordance_fixture.h"
#include "tests/testsupport/concordance_sublists.h"

#include "outside/tokvault.h"

using namespace concfixture;
using namespace concsublists;

namespace {

T_WholeConcordHolder &Document()
{
    static T_WholeConcordHolder *doc = [] {
        SetConcSaveRec(TConcSettingsRec32());
        return new T_WholeConcordHolder;
    }();
    return *doc;
}

}  // namespace

bool FuzzRead(const QByteArray &input)
{
    if (input.isEmpty())
        return false;
    const auto lists = Sublists(Document());
    TMVBaseList &list = *lists[uint8_t(input[0]) % lists.size()];
    const QByteArray bytes = input.mid(1);
    TReadStream in(bytes);
    const bool ok = list.ReadFromStream(in.device());
    FUZZ_CHECK(list.Count() <= bytes.size());
    return ok;
}

QList<TFuzzSeed> FuzzSeeds()
{
    T_WholeConcordHolder &doc = Document();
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
