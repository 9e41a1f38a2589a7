#pragma once
// Small helpers of the key-word database tests: key-word lists of texts to
// feed in, and rows, associates and statistics rows made by hand.

#include "core/mv_stats_list.h"
#include "corpus/keyword_list.h"
#include "corpus/kwdb.h"

#include <memory>
#include <vector>

namespace kwdbtest {

struct KW {
    QString word;
    int32_t freq = 1;
    float keyness = 10.0f;
};

// A text's key-word list with one statistics row named after the text.
inline std::unique_ptr<TKeyWordList> TextList(const QString &name, const std::vector<KW> &words)
{
    auto list = std::make_unique<TKeyWordList>(&EntryClassOf<TKeyWordEntry>, nullptr, 0);
    list->SetUnicode(true);
    for (const KW &k : words) {
        TKeyword_entry_rec rec;
        rec.kw_word = k.word;
        rec.kw_freq = k.freq;
        rec.kw_keyness = k.keyness;
        list->Add(CreateEntry<TKeyWordEntry>(list.get(), true, rec));
    }
    one_text_stats_rec row;
    row.file_name = QStringLiteral("/texts/") + name;
    row.types = int32_t(words.size());
    list->KWStats().AddStats(row);
    return list;
}

// A database made by hand: words, and per row its word and text numbers.
struct Row {
    int32_t word;
    QList<int32_t> texts;
    QList<int32_t> freqs;
};

inline void AddRow(TKWDBList &db, const Row &r)
{
    TKWDB_entry_rec rec;
    rec.base_word_entry_number = r.word;
    rec.n_files = int32_t(r.texts.size());
    rec.KWDB_file_numbers = r.texts;
    rec.frequency_nums = r.freqs.isEmpty() ? QList<int32_t>(r.texts.size(), 1) : r.freqs;
    for (int32_t f : rec.frequency_nums)
        rec.overall_freq += f;
    rec.related_clusters = std::make_shared<TMySaveStringList>();
    db.Add(CreateEntry<TKWDBEntry>(&db, true, rec));
}

inline void AddAssociate(TKWDBList &db, int32_t row, int32_t word, int32_t texts, float strength,
                         QList<int32_t> linked = {})
{
    TKWDBAssociate_rec a;
    a.parent_base_word_entry_number = word;
    a.n_text_files = texts;
    a.association_strength = strength;
    a.linked_numbers = std::move(linked);
    TKWDB_entry_rec &rec = db.DBEntry(row)->data;
    QList<TKWDBAssociate_rec> associates;
    for (int32_t k = 0; k < rec.associates.count; ++k)
        associates << db.Associate(rec, k);
    associates << a;
    db.SetAssociates(rec, associates);
}

inline void AddTextRows(TMVStatsList &stats, int n, const QString &prefix = QStringLiteral("t"))
{
    for (int i = 1; i <= n; ++i) {
        one_text_stats_rec row;
        row.file_name = QStringLiteral("/texts/%1%2.txt").arg(prefix).arg(i);
        stats.AddStats(row);
    }
}

}  // namespace kwdbtest
