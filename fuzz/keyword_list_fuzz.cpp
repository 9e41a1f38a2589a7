// Saved key-word lists: the list's stream as a results document holds it.
#include "fuzz_target.h"
#include "list_round_trip.h"
#include "tests/core/saved_list_stream_fixture.h"

#include "core/headingsU.h"
#include "corpus/keyword_list.h"

namespace {

// An input is read into a key-word list, and a list that loaded goes through the save, read and
// save again check with a second empty list as its target. Both of these, and the list the seed is
// saved from, come from EmptyList, so they start with the same entry class, Unicode setting and
// headings.
std::unique_ptr<TKeyWordList> EmptyList()
{
    auto list = std::make_unique<TKeyWordList>(&EntryClassOf<TKeyWordEntry>, nullptr, 0);
    list->SetUnicode(true);
    list->SetGridHeadings(MakeGridHeaderListForListType(ListTypeOf(TListKind::KeyWords), 0, false));
    return list;
}

}  // namespace

bool FuzzRead(const QByteArray &input)
{
    auto list = EmptyList();
    fuzzing::Reaching("TKeyWordList::ReadFromStream");
    const bool ok = savedlist::ReadInto(*list, input);
    // Stands outside the test of ok, so the bound of one entry per input byte holds for a failed
    // read too.
    FUZZ_CHECK(list->Count() <= input.size());
    if (ok) {
        FUZZ_CHECK(list->KWSAsStringList().size() <= list->Count());
        fuzzing::CheckListRoundTrip(*list, *EmptyList());
    }
    return ok;
}

QList<TFuzzSeed> FuzzSeeds()
{
    auto list = EmptyList();
    struct {
        const char *word;
        int32_t freq, rc_freq;
        float keyness;
    } rows[] = {{"whale", 40, 2, 120.5f}, {"sea", 30, 9, 44.25f}, {"the", 2, 900, -31.0f}};
    for (const auto &row : rows) {
        TKeyword_entry_rec rec;
        rec.kw_word = QString::fromLatin1(row.word);
        rec.kw_freq = row.freq;
        rec.kw_rc_freq = row.rc_freq;
        rec.kw_keyness = row.keyness;
        rec.kw_texts = 1;
        list->Add(CreateEntry<TKeyWordEntry>(list.get(), true, rec));
    }
    bool ok = false;
    const QByteArray bytes = savedlist::Saved(*list, &ok);
    return ok ? QList<TFuzzSeed>{{QStringLiteral("three"), bytes}} : QList<TFuzzSeed>{};
}
