// Saved word lists: the list's stream as a results document holds it.
#include "fuzz_target.h"
#include "list_round_trip.h"
#include "tests/core/saved_list_stream_fixture.h"

#include "core/headingsU.h"
#include "corpus/wordlist.h"
#include "outside/tokvault.h"

namespace {

// Reading, the round trip's second list and the seeds all start from this one setup, so they
// differ in the unicode flag alone.
std::unique_ptr<TMVWordList> EmptyList(bool unicode)
{
    auto list = std::make_unique<TMVWordList>(&EntryClassOf<TWordlistEntry>, nullptr, 0);
    list->SetUnicode(unicode);
    list->SetGridHeadings(MakeGridHeaderListForListType(ListTypeOf(TListKind::WordList), 0, false));
    return list;
}

}  // namespace

bool FuzzRead(const QByteArray &input)
{
    // The list starts as Unicode whatever the input holds, the ansi seed included.
    auto list = EmptyList(true);
    fuzzing::Reaching("TMVWordList::ReadFromStream");
    const bool ok = savedlist::ReadInto(*list, input);
    // Checked whether or not the read succeeded: a failed read, too, must not leave more entries
    // than the input has bytes.
    FUZZ_CHECK(list->Count() <= input.size());
    if (ok) {
        fuzzing::CheckListRoundTrip(*list, *EmptyList(true));
        // A list that read must stand sorting and its frequency view.
        list->ComputeFrequencyOrder();
        FUZZ_CHECK(list->FrequencyNums().size() <= size_t(list->Count()));
    }
    return ok;
}

QList<TFuzzSeed> FuzzSeeds()
{
    QList<TFuzzSeed> seeds;
    for (bool unicode : {true, false}) {
        auto list = EmptyList(unicode);
        const char *words[] = {"pear", "Apple", "fig", "banana"};
        int freq = 9;
        for (const char *w : words) {
            TWordlist_entry_rec rec;
            rec.n_files = 2;
            // Falls by one a word, so pear has 9, Apple 8, fig 7 and banana 6: no two tie, and the
            // order by frequency differs from the alphabetical one.
            rec.f = freq--;
            rec.w = unicode ? TStoredWord::Wide(QString::fromLatin1(w)) : TStoredWord::Ansi(QByteArray(w));
            rec.prefix = unicode ? TStoredWord::Wide(QStringLiteral("x")) : TStoredWord::Ansi(QByteArray("x"));
            rec.suffix = unicode ? TStoredWord::Wide(QString()) : TStoredWord::Ansi(QByteArray());
            list->Add(CreateEntry<TWordlistEntry>(list.get(), unicode, rec));
        }
        list->ComputeFrequencyOrder();
        bool ok = false;
        const QByteArray bytes = savedlist::Saved(*list, &ok);
        // A list that failed to save is left out, so the result may hold two seeds, one or none.
        if (ok)
            seeds.append({unicode ? QStringLiteral("unicode") : QStringLiteral("ansi"), bytes});
    }
    return seeds;
}
