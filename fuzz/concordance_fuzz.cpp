// Concordances: the lines list and the texts list of a concordance
// document as its file holds them; the first byte of an input chooses
// which.
#include "fuzz_target.h"
#include "list_round_trip.h"
#include "run_concordance_document.h"
#include "tests/corpus/concordance_fixture.h"

#include "corpus/conc_filename_list.h"
#include "outside/tokvault.h"

using namespace concfixture;

namespace {

// The values are the kinds that seeds are tagged with and inputs are chosen by, so a new form goes
// just before Forms, which must stay last because it serves as their number.
enum TForm : uint8_t { Lines, Texts, Forms };

using fuzzing::Choose;
using fuzzing::RunConcordanceDocument;

}  // namespace

bool FuzzRead(const QByteArray &input)
{
    const auto chosen = fuzzing::Chosen(input, Forms);
    if (!chosen)
        return false;
    const TForm form = chosen->kind;
    const QByteArray &bytes = chosen->rest;
    // Every input asks for its own document, and doc and list below are only references into it,
    // so fresh has to stay in scope until the round trip is done.
    const auto fresh = fuzzing::NewConcordanceDocument();
    T_WholeConcordHolder &doc = *fresh;
    // The two lists have different types, so both are cast to their base to give the conditional
    // one type; from here on the same calls serve either form.
    TMVBaseList &list = form == Lines ? static_cast<TMVBaseList &>(doc.ConcordanceList())
                                      : static_cast<TMVBaseList &>(doc.Filenames());
    fuzzing::Reaching(form == Lines ? "TConcordanceList::ReadFromStream" : "TConcordFilenamelist::ReadFromStream");
    TReadStream in(bytes);
    const bool ok = list.ReadFromStream(in.device());
    FUZZ_CHECK(list.Count() <= bytes.size());
    // Only concordance lines are asked for their main word, and only after a good read. The
    // results are dropped, since what matters is that entries built from arbitrary bytes can be
    // asked.
    if (ok && form == Lines) {
        for (int i = 0; i < list.Count(); ++i)
            list.GetEntry(i)->ThisListsMainWord();
    }
    // The list is passed as both arguments, so nothing after this may count on it still holding
    // the entries first read.
    if (ok)
        fuzzing::CheckListRoundTrip(list, list);
    return ok;
}

QList<TFuzzSeed> FuzzSeeds()
{
    QList<TFuzzSeed> seeds;
    TConcordanceList &lines = RunConcordanceDocument().ConcordanceList();
    TConcordEntryRec d = SampleLine();
    // The first line gets an entry in each of these three inner lists, so its saved form has
    // nested data; the second line is added without them.
    d.other_context_words->Add(Pos(1, 2));
    d.tag_positions_in_line->Add(TTagPositionRec());
    d.other_left_collocs.Add(Pos(-9, 2));
    lines.Add(LineOf(&lines, d, lines.OperatingInUnicode()));
    lines.Add(LineOf(&lines, EmptyLine(QStringLiteral("a dog ran"), 2), lines.OperatingInUnicode()));
    seeds.append({QStringLiteral("lines"), Choose(Lines, Written([&](QIODevice &s) { lines.SaveToStream(s); }))});
    TConcordFilenamelist &texts = RunConcordanceDocument().Filenames();
    for (const char *name : {"/corpus/a.txt", "/corpus/b.txt"}) {
        TConcordFilenameEntryRecPlus e;
        e.base.full_filename = QString::fromLatin1(name);
        e.base.words_in_source_file = 10;
        texts.Add(TConcordFilenameEntry::CreateCopy(&texts, e));
    }
    seeds.append({QStringLiteral("texts"), Choose(Texts, Written([&](QIODevice &s) { texts.SaveToStream(s); }))});
    // The document is held by reference and outlives this function, so the sample entries are
    // taken out again once both seeds hold their bytes.
    lines.Clear();
    texts.Clear();
    return seeds;
}
