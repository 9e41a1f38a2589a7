// One contract run over every kind of results list: a saved list reads back
// entry by entry (each entry's own record) and column by column; a read cut
// short anywhere fails and keeps the whole entries read so far, each one as
// it was saved; every column answers every row.
#include "concordance_fixture.h"
#include "kw_fixture.h"
#include "kwdb_fixture.h"

#include "core/headingsU.h"
#include "core/mv_stats_list.h"
#include "corpus/collocate_list.h"
#include "corpus/conc_cluster_list.h"
#include "corpus/conc_filename_list.h"
#include "corpus/conc_plot_list.h"
#include "corpus/detailed_consistency_list.h"
#include "corpus/keyword_list.h"
#include "corpus/kw_cluster_list.h"
#include "corpus/kw_link_list.h"
#include "corpus/kw_plot_list.h"
#include "corpus/kwdb.h"
#include "corpus/mutual_info_list.h"
#include "corpus/pattern_list.h"
#include "corpus/timeline_list.h"
#include "corpus/wordlist.h"
#include "outside/my_types.h"
#include "outside/my_types_mini.h"
#include "outside/tokvault.h"
#include "memory_index_view.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <tuple>
#include <vector>

namespace listcontract {

// A list of one kind and what must outlive it (its document or statistics).
struct TMadeList {
    // Members are destroyed in reverse order, so the list goes before its owners. The lists hold
    // plain pointers to these objects, which is why owners must stay declared above list. The void
    // type lets a document, a statistics list and a plot list share one vector, each still deleted
    // as what it is.
    std::vector<std::shared_ptr<void>> owners;
    std::unique_ptr<TMVBaseList> list;
};

// Builds a TList from the given arguments and hands it back as the base type, with owners left
// empty. A caller that passes a raw pointer must push the matching shared_ptr into owners before
// its own copy goes out of scope, or the list would be left pointing at a destroyed object.
template <class TList, class... Args> TMadeList Made(Args &&...args)
{
    TMadeList made;
    made.list = std::make_unique<TList>(std::forward<Args>(args)...);
    return made;
}

// A text's statistics row with its own basis for the standardised
// type/token ratio (a read gives a row without one the token limit).
void AddStatsRow(TMVStatsList &stats, const QString &name)
{
    one_text_stats_rec row;
    row.file_name = QStringLiteral("/texts/") + name;
    row.sttr_basis = 1000;
    stats.AddStats(row);
}

// Gives a list the headings of its kind. The column tests loop over GridHeadings(), so a list
// without headings would have no columns to check. The texts argument matters where the number of
// columns depends on the number of texts; the detailed consistency list passes 3 and the others
// leave it at 0.
void UseStandardHeadings(TMVBaseList &list, TListKind kind, int texts = 0)
{
    list.SetGridHeadings(MakeGridHeaderListForListType(ListTypeOf(kind), 0, false, texts));
}

// Sets the pattern for the kinds below: Make(true) gives a filled list to save, Make(false) an
// empty one to read into. What stands outside the withEntries branch, such as headings and sort,
// applies to both, so the two can be compared cell by cell afterwards.
struct WordListKind {
    static TMadeList Make(bool withEntries)
    {
        TMadeList made = Made<TMVWordList>(&EntryClassOf<TWordlistEntry>, nullptr, 0);
        // The downcast holds because Made has just built exactly this type.
        auto &list = static_cast<TMVWordList &>(*made.list);
        list.SetUnicode(true);
        UseStandardHeadings(list, TListKind::WordList);
        if (withEntries) {
            // The frequencies 40, 3 and 25 are neither rising nor falling, so the frequency order
            // differs from the row order whichever way it runs. The accented word puts a character
            // outside ASCII through the save and the read.
            for (const auto &[word, freq] : {std::pair{"the", 40}, std::pair{"caf\u00e9", 3}, std::pair{"of", 25}}) {
                TWordlist_entry_rec rec;
                rec.w = TStoredWord::Wide(QString::fromUtf8(word));
                rec.suffix = TStoredWord::Wide(QStringLiteral("'s"));
                rec.f = freq;
                rec.n_files = 2;
                list.Add(CreateEntry<TWordlistEntry>(&list, true, rec));
            }
            // Worked out once, after the last Add, because the order covers the whole set of rows.
            list.ComputeFrequencyOrder();
        }
        // Its sort, as a made or read list has it.
        list.SetSortSystem(0, wordlist_alphabetical);
        return made;
    }
};

struct KeyWordListKind {
    static TMadeList Make(bool withEntries)
    {
        TMadeList made = Made<TKeyWordList>(&EntryClassOf<TKeyWordEntry>, nullptr, 0);
        auto &list = static_cast<TKeyWordList &>(*made.list);
        list.SetUnicode(true);
        UseStandardHeadings(list, TListKind::KeyWords);
        if (withEntries)
            for (const auto &[word, freq] : {std::pair{"fox", 9}, std::pair{"stre\u00df", 4}}) {
                TKeyword_entry_rec rec;
                rec.kw_word = QString::fromUtf8(word);
                rec.kw_freq = freq;
                // Gives 21.5 for the first word and 16.5 for the second, so the two rows differ
                // here as well as in word and frequency.
                rec.kw_keyness = 12.5f + float(freq);
                list.Add(CreateEntry<TKeyWordEntry>(&list, true, rec));
            }
        list.SetSortSystem(0, kw_alphabetical);
        // Added with or without entries, so a list about to be read into already holds this row
        // when the read starts.
        AddStatsRow(list.KWStats(), QStringLiteral("a.txt"));
        return made;
    }
};

struct ConcordanceListKind {
    static TMadeList Make(bool withEntries)
    {
        TMadeList made;
        // The fixture builds this list, so Made is not used and nothing goes into owners here.
        made.list = concfixture::StandaloneList();
        UseStandardHeadings(*made.list, TListKind::Concordance);
        if (withEntries) {
            // The two rows come from different fixture helpers, so the contract meets a sample
            // line as well as one built from little more than its text.
            made.list->Add(concfixture::LineOf(made.list.get(), concfixture::SampleLine()));
            made.list->Add(concfixture::LineOf(made.list.get(), concfixture::EmptyLine(QStringLiteral("a fox"), 2)));
        }
        return made;
    }
};

struct CollocateListKind {
    static TMadeList Make(bool withEntries)
    {
        TMadeList made = Made<TCollocateList>(&EntryClassOf<TCollocateEntry>, nullptr, 0);
        TMVBaseList &list = *made.list;
        list.SetUnicode(true);
        UseStandardHeadings(list, TListKind::Collocates);
        if (withEntries)
            for (const char *word : {"go", "went"}) {
                // The figures agree with each other: 3 on the left and 4 on the right make the
                // total of 7, and the position counts 1, 4 and 2 also add up to 7. Keep them in
                // step when changing one.
                TCollocateEntryRec32 d;
                d.relation = 1.5f;
                d.total = 7;
                d.total_left = 3;
                d.total_right = 4;
                d.texts = 2;
                d.word = QString::fromLatin1(word);
                d.sw_text = QStringLiteral("Went");
                d.position_freqs.value = {1, 4, 2};
                list.Add(CreateEntry<TCollocateEntry>(&list, true, d));
            }
        return made;
    }
};

struct ClusterListKind {
    static TMadeList Make(bool withEntries)
    {
        TMadeList made = Made<TConcordanceClusterList>(&EntryClassOf<TConcordanceClusterEntry>, 0, true, 1252, 0x0409);
        TMVBaseList &list = *made.list;
        UseStandardHeadings(list, TListKind::Clusters);
        if (withEntries)
            for (const auto &[line, freq] : {std::pair{"the quick fox", 5}, std::pair{"a fox ran", 2}}) {
                TClusterEntryRec d;
                d.line = QString::fromLatin1(line);
                d.frequency = freq;
                // Matches the sample lines, which have three words each.
                d.cluster_length = 3;
                d.related_line = QStringLiteral("fox");
                list.Add(CreateEntry<TConcordanceClusterEntry>(&list, true, d));
            }
        return made;
    }
};

struct PatternListKind {
    static TMadeList Make(bool withEntries)
    {
        TMadeList made = Made<TPatternsList>(&EntryClassOf<TPatternEntry>, 0, true, 1252, 0x0409);
        TMVBaseList &list = *made.list;
        UseStandardHeadings(list, TListKind::Patterns);
        if (withEntries)
            for (const char *word : {"five", "go"}) {
                TPatternEntryRec d;
                // Every position gets its own value, 100, 101, 102 and so on, so a position lost
                // or shifted in the save or the read changes the record. With equal values such a
                // shift would go unseen.
                for (int i = 0; i < PatternPositions; ++i)
                    d.freqs[size_t(i)] = 100 + i;
                // Only slots 0 and 5 are filled, which leaves a gap between them; the word in slot
                // 5 has to come back in slot 5 and not move up.
                d.ws[0] = QString::fromLatin1(word);
                d.ws[5] = QStringLiteral("after");
                d.sw_number = 1;
                list.Add(CreateEntry<TPatternEntry>(&list, true, d));
            }
        return made;
    }
};

struct PlotListKind {
    static TMadeList Make(bool withEntries)
    {
        // Puts default concordance settings in place before each list is made, so the list that
        // saves and the list that reads start from the same ones whatever an earlier test had set.
        SetConcSaveRec(TConcSettingsRec32());
        auto doc = std::make_shared<T_WholeConcordHolder>();
        // The list gets a plain pointer to the document. The local doc keeps it alive until the
        // next line stores a share in owners, which then lasts as long as the list.
        TMadeList made = Made<TConcPlotList>(&EntryClassOf<TConcordancePlotEntry>, doc.get(), 0, true, 1252, 0x0409);
        made.owners.push_back(doc);
        TMVBaseList &list = *made.list;
        UseStandardHeadings(list, TListKind::ConcordancePlot);
        if (withEntries)
            for (const char *file : {"a.txt", "b.txt"}) {
                TVersion21PlotEntryRec d;
                d.dispersion_value = 0.75f;
                d.divisions = 8;
                d.hits = 2;
                d.words_in_file = 1000;
                d.plot_file_number = 1;
                d.plot_filename = QString::fromLatin1(file);
                d.plot_sw_string = QStringLiteral("go");
                // Each row gets a plot list of its own, so the rows share no plot data. Its 1000
                // and 8 repeat words_in_file and divisions above, and the two Add calls below
                // match hits, with both values under 1000.
                d.general_PlotEntryList = std::make_shared<TGeneralPlotDataList>(1000, 8);
                d.general_PlotEntryList->Add({10, QString()});
                d.general_PlotEntryList->Add({500, QString()});
                list.Add(CreateEntry<TConcordancePlotEntry>(&list, true, d, true));
            }
        return made;
    }
};

struct TimelineListKind {
    static TMadeList Make(bool withEntries)
    {
        TMadeList made = Made<TTimelineList>(&EntryClassOf<TTimeLineEntry>, nullptr, 0, true, 1252, 0x0409);
        TMVBaseList &list = *made.list;
        UseStandardHeadings(list, TListKind::Timeline);
        if (withEntries)
            for (const char *word : {"go", "went"}) {
                TTimeLineDataRec d;
                d.plot_base = 2;
                d.period_range = {40000.0, 40100.0};
                d.word_count = 3000;
                d.hit_count = 12;
                d.period_count = 2;
                d.max_period_hits = 7;
                d.max_period_words = 900;
                d.hits_per_1000 = 0.5f;
                d.dispersion = 0.25f;
                // The summary fields above follow from these two periods: period_count is 2,
                // hit_count is 5 + 7 = 12, max_period_hits is the larger of 5 and 7, and
                // max_period_words the larger of 900 and 800.
                d.periods.value = {THitsAndWordCount{5, 900}, THitsAndWordCount{7, 800}};
                d.sw_string = QString::fromLatin1(word);
                list.Add(CreateEntry<TTimeLineEntry>(&list, true, d));
            }
        return made;
    }
};

struct ConsistencyListKind {
    // The number of texts, used for the setting, for the headings and as the length of each row's
    // freqs. All three must agree, so changing it means changing the sample rows too.
    static constexpr int32_t Texts = 3;
    static TMadeList Make(bool withEntries)
    {
        TMadeList made = Made<TDetailedConsistencyList>(&EntryClassOf<TDetailedConsistencyEntry>, nullptr, 0);
        auto &list = static_cast<TDetailedConsistencyList &>(*made.list);
        // Set on the empty list as well, before any read, so both lists know how many texts a row
        // covers.
        list.DetConsistSettings.n_texts = Texts;
        UseStandardHeadings(list, TListKind::DetailedConsistency, Texts);
        // Totals and the most frequent column as a read works them out.
        if (withEntries)
            for (const auto &[word, freqs, column] : {std::tuple{"the", std::vector<int32_t>{4, 0, 2}, 0},
                                                      std::tuple{"fox", std::vector<int32_t>{0, 1, 1}, 1}}) {
                TDetailedConsistency_rec rec;
                rec.w = TStoredWord::Ansi(word);
                rec.freqs = freqs;
                // Both sample rows have two texts with a count above zero: 4 and 2 for the first,
                // 1 and 1 for the second.
                rec.n_files = 2;
                rec.total = std::accumulate(freqs.begin(), freqs.end(), 0);
                // Columns count from 0. The row 4, 0, 2 has total 6 and its highest count in
                // column 0; the row 0, 1, 1 has total 2 and a tie between columns 1 and 2, where
                // the first one is named.
                rec.most_frequent_column = column;
                list.Add(CreateEntry<TDetailedConsistencyEntry>(&list, false, rec));
            }
        return made;
    }
};

struct KeyWordDatabaseKind {
    static TMadeList Make(bool withEntries)
    {
        // The database is built on a separate statistics list, passed as a plain pointer, so that
        // list has to go into owners.
        auto stats = std::make_shared<TMVStatsList>(&EntryClassOf<TStatsEntry>, 0);
        TMadeList made = Made<TKWDBList>(nullptr, stats.get());
        made.owners.push_back(stats);
        auto &db = static_cast<TKWDBList &>(*made.list);
        UseStandardHeadings(db, TListKind::KeyWordsDatabase);
        if (withEntries) {
            // Text count, statistics rows and base words are filled only along with the entries. A
            // database to be read into gets none of them here, so it cannot match the saved one
            // merely because both were prepared alike. The count of 2 agrees with the two
            // statistics rows added below.
            db.fSettings.n_texts_in_database = 2;
            AddStatsRow(*stats, QStringLiteral("a.txt"));
            AddStatsRow(*stats, QStringLiteral("b.txt"));
            db.BaseWords << QStringLiteral("NEW") << QStringLiteral("YORK");
            // The rows start with 0 and 1, the positions of the two base words just added, so the
            // words have to be in place for the rows to mean anything.
            kwdbtest::AddRow(db, {0, {1, 2}, {3, 1}});
            kwdbtest::AddRow(db, {1, {2}, {2}});
            kwdbtest::AddAssociate(db, 0, 1, 1, 4.5f, {1});
        }
        return made;
    }
};

struct KeyWordClusterListKind {
    static TMadeList Make(bool withEntries)
    {
        TMadeList made = Made<TKWClusterList>(nullptr);
        TMVBaseList &list = *made.list;
        UseStandardHeadings(list, TListKind::KeyWordClusters);
        if (withEntries)
            for (const auto &[cluster, freq] : {std::pair{"NEW YORK", 7}, std::pair{"CAF\u00c9 [.] AU LAIT", 2}})
                list.Add(CreateEntry<TKWLinkClusterEntry>(&list, true, TKWLinkClusterRec{QString::fromUtf8(cluster), freq}));
        return made;
    }
};

struct KeyWordLinkListKind {
    static TMadeList Make(bool withEntries)
    {
        // The links name the rows of a plot list, which the link list reads
        // its words from.
        auto plots = std::make_shared<TKWPlotList>(nullptr);
        // Runs whether or not entries are wanted, because a link list that is read into needs the
        // same plot rows behind it as the one that was saved.
        for (const char *word : {"fox", "dog", "stre\u00df"}) {
            TKWPlot_entry_rec d;
            d.w = QString::fromUtf8(word);
            plots->Add(CreateEntry<TKWPlotEntry>(plots.get(), true, d, false));
        }
        TMadeList made = Made<TKWLinkList>(nullptr, plots.get());
        made.owners.push_back(plots);
        TMVBaseList &list = *made.list;
        UseStandardHeadings(list, TListKind::Links);
        if (withEntries)
            for (const auto &[word, hits] : {std::pair{"fox", 12}, std::pair{"stre\u00df", 3}}) {
                TKWLink_entry_rec d;
                d.w = QString::fromUtf8(word);
                d.hits = hits;
                // Links and strengths have the same length, two each, and the link numbers 1 and 2
                // stay within the three plot rows made above. A new link needs a strength beside
                // it.
                d.integer_links = {1, 2};
                d.integer_strengths = {5, 2};
                list.Add(CreateEntry<TKWLinkEntry>(&list, true, d));
            }
        return made;
    }
};

// The database an associate or clumps list belongs to: its base words name
// the associates.
std::shared_ptr<TKWDBList> DatabaseWithWords(TMadeList &made)
{
    // Both objects go into the caller's owners, so the plain pointers to them stay good after this
    // function and Make have returned. The caller must therefore build its list in the same
    // TMadeList that it passes in.
    auto stats = std::make_shared<TMVStatsList>(&EntryClassOf<TStatsEntry>, 0);
    auto db = std::make_shared<TKWDBList>(nullptr, stats.get());
    db->BaseWords << QStringLiteral("NEW") << QStringLiteral("YORK") << QStringLiteral("CAF\u00c9");
    db->fSettings.n_texts_in_database = 2;
    made.owners.push_back(stats);
    made.owners.push_back(db);
    return db;
}

struct KeyWordDatabaseAssociatesKind {
    static TMadeList Make(bool withEntries)
    {
        TMadeList made;
        const std::shared_ptr<TKWDBList> db = DatabaseWithWords(made);
        made.list = std::make_unique<TKWDBAssociateList>(db.get());
        auto &list = static_cast<TKWDBAssociateList &>(*made.list);
        UseStandardHeadings(list, TListKind::Associates);
        // Number 0 is NEW in the base words, and the associates below use 1 and 2, YORK and CAFÉ,
        // so the base word is not listed as its own associate. This is set on the empty list too,
        // before the read.
        list.Base_KWDB_entry_rec.base_word_entry_number = 0;
        list.Base_KWDB_entry_rec.n_files = 2;
        if (withEntries)
            for (const auto &[word, strength] : {std::pair{1, 4.5f}, std::pair{2, 0.25f}}) {
                TKWDBAssociate_rec a;
                a.parent_base_word_entry_number = word;
                a.n_text_files = 2;
                a.association_strength = strength;
                a.linked_numbers = {1, 2};
                list.Add(CreateEntry<TKWDBAssociateEntry>(&list, false, a));
            }
        return made;
    }
};

struct KeyWordDatabaseClumpsKind {
    static TMadeList Make(bool withEntries)
    {
        TMadeList made;
        const std::shared_ptr<TKWDBList> db = DatabaseWithWords(made);
        made.list = std::make_unique<TKWDBClumpsList>(db.get());
        TMVBaseList &list = *made.list;
        // Clumps have no standard headings: a word column and a count.
        kwtest::SetHeadings(list, {false, true});
        // The entries are made without a record, so both hold just what a new clump holds. This
        // kind therefore checks the count and the form of the entries rather than differences
        // between rows.
        if (withEntries)
            for (int i = 0; i < 2; ++i)
                list.Add(CreateEntry<TKWDBClumpEntry>(&list, true));
        return made;
    }
};

struct ConsistencyRelationsKind {
    static TMadeList Make(bool withEntries)
    {
        TMadeList made = Made<TDetailedConsistencyRelationsList>(
            &EntryClassOf<TDetailedConsistencyRelationsEntry>, 0, true, 1252, 0x0409,
            ListTypeOf(TListKind::ConsistencyRelations), 0, nullptr);
        TMVBaseList &list = *made.list;
        UseStandardHeadings(list, TListKind::ConsistencyRelations);
        if (withEntries)
            for (const auto &[first, second, relation] :
                 {std::tuple{"a.txt", "b.txt", 0.5f}, std::tuple{"a.txt", "caf\u00e9.txt", 0.125f}}) {
                // The two rows share their first file and differ in the second file and the
                // relation, so a mix-up of the second names or of the relations between rows would
                // show.
                TInterFileRelation d;
                d.relation = relation;
                d.word_type_matches = 40;
                d.file1_Total = 120;
                d.file2_total = 95;
                d.file1_name = QString::fromUtf8(first);
                d.file2_name = QString::fromUtf8(second);
                list.Add(CreateEntry<TDetailedConsistencyRelationsEntry>(&list, true, d));
            }
        return made;
    }
};

struct FileNameListKind {
    static TMadeList Make(bool withEntries)
    {
        TMadeList made = Made<TConcordFilenamelist>(&EntryClassOf<TConcordFilenameEntry>, 0, true, 1252, 0x0409,
                                                    ListTypeOf(TListKind::FileNames));
        auto &list = static_cast<TConcordFilenamelist &>(*made.list);
        UseStandardHeadings(list, TListKind::FileNames);
        if (withEntries)
            for (const char *name : {"/texts/a.txt", "/texts/caf\u00e9.txt"}) {
                TConcordFilenameEntryRecPlus e;
                e.base.full_filename = QString::fromUtf8(name);
                // A read checks each text on disk; these are nowhere, so
                // they count as moved.
                e.base.status = fs_moved;
                e.base.words_in_source_file = 1200;
                // File name entries are made by copying a filled record through CreateCopy, where
                // the other kinds mostly use CreateEntry.
                list.Add(TConcordFilenameEntry::CreateCopy(&list, e));
            }
        return made;
    }
};

struct StatisticsListKind {
    static TMadeList Make(bool withEntries)
    {
        // Here the statistics list is itself the list under test, not something another list
        // depends on, so it needs no owner.
        TMadeList made = Made<TMVStatsList>(&EntryClassOf<TStatsEntry>, 0);
        auto &list = static_cast<TMVStatsList &>(*made.list);
        UseStandardHeadings(list, TListKind::Statistics);
        if (withEntries)
            for (const char *name : {"a.txt", "caf\u00e9.txt"}) {
                one_text_stats_rec row;
                row.file_name = QStringLiteral("/texts/") + QString::fromUtf8(name);
                row.sttr_basis = 1000;
                row.tokens_used = 900;
                row.running_words = 1000;
                row.types = 300;
                row.sentences = 40;
                list.AddStats(row);
            }
        // The overall row as a run leaves it: its basis and its tokens.
        list.Overall_stats.sttr_basis = 1000;
        // Comes after the rows and the basis, since the totals are drawn from what the list holds
        // at that moment. It also runs on the empty list, before anything is read into it.
        list.ComputeTotalWordStats();
        return made;
    }
};

// The association list orders its words as the index it was computed from
// does; here that index is a table in memory.
struct MutualInfoListKind {
    static TMadeList Make(bool withEntries)
    {
        TMutual_info_settings32 settings;
        settings.span = 5;
        // The index is handed over as a unique_ptr, so nothing has to go into owners. Its one text
        // holds go, went and café, the words used in the sample pairs; a new pair should use words
        // from that text so the index can place them. The 1033 here is the 0x0409 of the other
        // kinds written in decimal.
        TMadeList made = Made<TMutualInfoList>(
            std::make_unique<testsupport::MemoryIndexView>(QStringList{QStringLiteral("go went caf\u00e9 go")}),
            &EntryClassOf<TMutualInfoEntry>, QStringLiteral("corpus"), settings, 1252, 1033,
            CurrentSignature[current_tool_var]);
        TMVBaseList &list = *made.list;
        list.SetUnicode(true);
        UseStandardHeadings(list, TListKind::MutualInformation);
        if (withEntries)
            for (const auto &[one, two] : {std::pair{"go", "went"}, std::pair{"went", "caf\u00e9"}}) {
                TMutualInfo_rec d;
                d.p1 = QString::fromUtf8(one);
                d.p2 = QString::fromUtf8(two);
                d.f1 = 2;
                d.f2 = 1;
                d.joint = 1;
                d.n_files = 1;
                d.commonest_gap_size = 1;
                // Six different scores, so two that changed places would show in the record.
                d.scores = {0.5f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
                d.w1 = 0;
                d.w2 = 1;
                list.Add(CreateEntry<TMutualInfoEntry>(&list, false, d));
            }
        return made;
    }
};

// Returns a list's whole saved form. EXPECT is used because ASSERT cannot stand in a function that
// returns a value; if the save fails, the test is marked as failed and the bytes written up to
// then are still returned.
QByteArray Saved(TMVBaseList &list)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(list.SaveToStream(buffer));
    return buffer.data();
}

// Passes on only whether the read succeeded. After a failure the list keeps what it had taken in,
// which the test with cut reads then examines.
bool ReadInto(TMVBaseList &list, const QByteArray &bytes)
{
    concfixture::TReadStream in(bytes);
    return list.ReadFromStream(in.device());
}

// An entry's own saved record: every field it keeps.
QByteArray EntryRecord(TMVBaseList &list, int32_t i)
{
    // The entry is written in its own list's Unicode mode. If a read restored the entries but not
    // that mode, the records of the two lists could differ, so comparing them covers both.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(list.GetEntry(i)->SaveToStream(buffer, list.OperatingInUnicode()));
    return buffer.data();
}

// Fetches one grid cell. Row 0 is the heading and data rows count from 1, so the first entry of a
// list with no overall rows is at row 1, not row 0.
drawgrid_data_rec CellOf(TMVBaseList &list, int32_t col, int32_t dataRow)
{
    int32_t row = dataRow;
    return list.DrawgridDataRec(col, row, 0, false);
}

// Carries no state; each test gets its kind through TypeParam and builds its lists afresh.
template <class TKind> class ListContract : public ::testing::Test {};

using ListKinds =
    ::testing::Types<WordListKind, KeyWordListKind, ConcordanceListKind, CollocateListKind, ClusterListKind,
                     PatternListKind, PlotListKind, TimelineListKind, ConsistencyListKind, KeyWordDatabaseKind,
                     KeyWordClusterListKind, KeyWordLinkListKind, KeyWordDatabaseAssociatesKind,
                     KeyWordDatabaseClumpsKind, ConsistencyRelationsKind, FileNameListKind, StatisticsListKind,
                     MutualInfoListKind>;
// Runs each typed test below once for each type in ListKinds: four tests over 18 kinds make 72
// runs. A new kind of list needs a struct with a static Make(bool) and a place in ListKinds, and
// no new test code.
TYPED_TEST_SUITE(ListContract, ListKinds);

// Saves a filled list, reads the bytes into a second list of the same kind and compares the two
// twice: first the saved record of each entry, then what the grid shows. The second pass also
// covers values that are worked out for display and not kept in the record.
TYPED_TEST(ListContract, ReadsBackEntryByEntryAndColumnByColumn)
{
    TMadeList made = TypeParam::Make(true);
    TMVBaseList &list = *made.list;
    // With no entries the comparison of records would pass without having compared anything.
    ASSERT_GT(list.Count(), 0);
    const QByteArray saved = Saved(list);
    TMadeList back = TypeParam::Make(false);
    ASSERT_TRUE(ReadInto(*back.list, saved));
    // Has to stop the test on a mismatch, because the loops below index both lists up to the first
    // one's count.
    ASSERT_EQ(back.list->Count(), list.Count());
    for (int32_t i = 0; i < list.Count(); ++i)
        EXPECT_EQ(EntryRecord(*back.list, i), EntryRecord(list, i)) << "entry " << i;
    ASSERT_EQ(back.list->GridHeadings().Count(), list.GridHeadings().Count());
    for (int32_t col = 0; col < list.GridHeadings().Count(); ++col)
        for (int32_t row = 0; row <= list.Count(); ++row) {
            // The row loop includes Count() because row 0 is the heading: a list of two entries is
            // compared at rows 0, 1 and 2.
            const drawgrid_data_rec want = CellOf(list, col, row);
            const drawgrid_data_rec got = CellOf(*back.list, col, row);
            EXPECT_EQ(got.Text, want.Text) << "column " << col << " row " << row;
            EXPECT_EQ(got.Value, want.Value) << "column " << col << " row " << row;
            EXPECT_EQ(got.DataType, want.DataType) << "column " << col << " row " << row;
        }
}

// Reads ever longer beginnings of a saved list. The loop ends before the full length, so every cut
// lacks at least one byte and every read has to fail, even when only the last byte is gone.
TYPED_TEST(ListContract, ACutReadFailsAndKeepsWholeEntriesOnly)
{
    TMadeList made = TypeParam::Make(true);
    TMVBaseList &list = *made.list;
    const QByteArray saved = Saved(list);
    // Every cut through the first 128 bytes; beyond, some 128 cuts.
    const qsizetype step = std::max<qsizetype>(1, saved.size() / 128);
    // For 1000 saved bytes the step is 1000 / 128 = 7: cuts 0 to 127 go one by one, then 128, 135
    // and on to 996. Up to 255 bytes the step is 1 and no cut is left out.
    for (qsizetype cut = 0; cut < saved.size(); cut += cut < 128 ? 1 : step) {
        // A new list for each cut, so entries kept from a shorter cut cannot be counted for a
        // longer one.
        TMadeList back = TypeParam::Make(false);
        EXPECT_FALSE(ReadInto(*back.list, saved.left(cut))) << "cut at " << cut << " of " << saved.size();
        // Equal counts are allowed, since a cut after the last entry can leave them all whole.
        // More entries than were saved stops the test here, before the loop asks the original list
        // for an entry it does not have.
        ASSERT_LE(back.list->Count(), list.Count()) << "cut at " << cut;
        for (int32_t i = 0; i < back.list->Count(); ++i)
            EXPECT_EQ(EntryRecord(*back.list, i), EntryRecord(list, i)) << "cut at " << cut << ", entry " << i;
        // EXPECT does not end a test, so without this one fault would be reported again for cut
        // after cut. The first failing cut is enough to find it.
        if (::testing::Test::HasFailure())
            return;
    }
}

TYPED_TEST(ListContract, EveryColumnAnswersEveryRow)
{
    TMadeList made = TypeParam::Make(true);
    TMVBaseList &list = *made.list;
    const int32_t columns = list.GridHeadings().Count();
    ASSERT_GT(columns, 1);
    for (int32_t col = 0; col < columns; ++col) {
        const drawgrid_data_rec heading = CellOf(list, col, 0);
        // A heading cell reports the column's original number, which is looked up in the heading
        // record and not assumed to equal its present place in the grid.
        EXPECT_EQ(heading.Column, list.GridHeadings().GetHeadingRec(col).OriginalColumn) << "column " << col;
        // Overall rows take up grid rows besides the entries. With two entries and one overall
        // row, rows 1 to 3 must be in range and row 4 must not.
        const int32_t rows = list.OverallCount() + list.Count();
        for (int32_t row = 1; row <= rows; ++row)
            EXPECT_EQ(CellOf(list, col, row).InRange, 1) << "column " << col << " row " << row;
        EXPECT_EQ(CellOf(list, col, rows + 1).InRange, 0) << "column " << col << " past the last row";
    }
}

// Uses the list's own cursor, nextWordCloudNum, which GetNextCloudDatum reads and moves on. The
// walk makes two calls more than there are entries, to see what comes after the end: for three
// entries that is five calls, the last two giving an empty word and zeros.
TYPED_TEST(ListContract, TheWordCloudWalksTheEntriesInOrderThenGivesZeroedData)
{
    TMadeList made = TypeParam::Make(true);
    TMVBaseList &list = *made.list;
    auto walk = [&list] {
        std::vector<std::tuple<QString, int32_t, int32_t>> data;
        // Without this reset a second walk would carry on from where the first one stopped.
        list.nextWordCloudNum = 0;
        for (int32_t i = 0; i < list.Count() + 2; ++i) {
            const TWordFreqAndSourceRec d = list.GetNextCloudDatum();
            data.emplace_back(d.word, d.freq, d.source);
        }
        return data;
    };
    const auto first = walk();
    for (int32_t i = 0; i < list.Count(); ++i) {
        // The source counts from 1, so 0 is free to mean that no row was taken.
        const auto &[word, freq, source] = first[size_t(i)];
        // A list that gives cloud data names the row it took; one that
        // gives none answers a zeroed datum.
        if (source != 0)
            EXPECT_EQ(source, i + 1) << "row " << i;
        else
            EXPECT_TRUE(word.isEmpty() && freq == 0) << "row " << i;
    }
    for (size_t past = size_t(list.Count()); past < first.size(); ++past)
        EXPECT_EQ(first[past], std::make_tuple(QString(), 0, 0)) << "call " << past;
    // Shows that putting the cursor back to 0 is all a new walk needs, and that walking leaves the
    // data as it was.
    EXPECT_EQ(walk(), first) << "a walk from the start again gives the same data";
}

}  // namespace listcontract
