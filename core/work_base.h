#pragma once
// The results list that nearly every list of the corpus results derives
// from: a TMVBaseDataClass whose progress goes to the program's progress
// reporter and which can sort by a user's own alphabet.

#include "core/work_MV_base.h"
#include "outside/lemmatiser.h"

#include <QIODevice>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class TBinaryReader;
class TSearchWordItems;

// How the match list is applied and what a match does.
enum TMatchBasis : uint8_t { mb_match_list, mb_search_words };
enum TMatchAction : uint8_t { ma_mark_matched, ma_mark_deleted, ma_keep, ma_count_and_unmark, ma_nothing };
enum TModifySourceTexts : uint8_t { mst_none, mst_set, mst_search_word, mst_undo };

// Stop-listed tokens by word length, 0 to 50.
using TStatsWordLengths = std::array<int32_t, 51>;

// Told (percent, true) as the entries to compare against advance and
// (percent, false) as the comparisons of one entry advance.
using TRemoveDuplicatesProgress = std::function<void(int32_t percent, bool outer)>;

class TMVBaseList : public TMVBaseDataClass {
public:
    TMVBaseList(TMVBaseListObjectClass TheEntriesClass, int32_t ASignature, bool in_unicode, int32_t codepg,
                uint32_t anLCID, list_type AlistType, uint8_t AbaseGridKind);
    // Lets the undo actions go first, then every entry and heading.
    ~TMVBaseList() override;

    void ReportPercent(int32_t percent) override;
    void ReportShortMessage(const QString &text) override;
    // Shows 0 percent, then sorts.
    void DoASort(int32_t ACol, int32_t start, int32_t finish, bool with_undo) override;

    // Replaces the custom alphabet by the one prepared from basis; an empty
    // basis keeps the alphabet as it is.
    void SetCustomSorting(const QString &basis);

    // The saved list: the head (formulas, headings, stored-list information,
    // 6789), the 104-byte sort settings, the Unicode byte, a zero byte, then
    // per entry its own record, a private flag and the private data, a join
    // flag and the joined count and records. A failed entry stops the
    // writing and the entry count is rewritten to the entries attempted.
    bool SaveToStream(QIODevice &Stream) override;
    // Reads all of that back; false at the first part that is missing or
    // broken, keeping the entries read so far. A list saved without knowing
    // its alphabetical order is sorted alphabetically (except key-word
    // databases and statistics lists). The list is unmodified afterwards.
    bool ReadFromStream(QIODevice &Stream) override;

    // --- the lemma, stop and match lists of the current tool

    // A stop-list word: the entry of that word (found without case) is
    // counted and marked deleted.
    virtual void StoplistWordFound(const QString &text, bool text_is_unicode, int32_t position, int32_t total);
    // Joins each form of the lemma list into its head word; a head word
    // missing from the list becomes a new entry holding its forms. Sorts
    // alphabetically before and (when entries were added) after.
    virtual void CheckLemmas(bool adjusting_frequencies_and_zapping);
    // An empty list at this level.
    virtual std::unique_ptr<QStringList> LemmaListFromThisList();
    // The entries (not marked deleted) whose Column text holds any of the
    // search words, in index order.
    virtual std::unique_ptr<TMVLongintList> ItemsWhichMatch(TSearchWordItems &sw, uint32_t fLCID, int32_t Column,
                                                            bool including_deleted);
    // The same over every entry whose BreakdownColumn text is exactly
    // BreakdownMustMatch, searching MainColumn.
    virtual std::unique_ptr<TMVLongintList> ItemsWhichMatchBreakdown(TSearchWordItems &sw, uint32_t fLCID,
                                                                     int32_t MainColumn, int32_t BreakdownColumn,
                                                                     const QString &BreakdownMustMatch);
    // -1 at this level.
    virtual int32_t ModifySourceTexts(TModifySourceTexts how, QChar SW_char, const QString &initials, bool dated);
    // Moves every entry of Another to the end of this list (after the merge
    // checks), leaving Another empty; not re-sorted.
    virtual bool MergeWith(TMVBaseList &Another);

    // Marks every stop-list word deleted, then zaps with undo.
    void CheckStops();
    // Applies the match list or the match text by the tool's match action;
    // the number of matches.
    int32_t CheckMatches();
    // Marks deleted (each with its own undo action) every later entry that
    // duplicates an earlier one not marked deleted; the number marked.
    int32_t RemoveDuplicates(const TRemoveDuplicatesProgress &AProgress = nullptr);
    // The number of a new set column. Leaves the busy mark as it was: the
    // caller that adds the column marks the list busy itself.
    int32_t NewSetColumnAddedNum() const;

    // The library's callbacks.
    void LemmaPairFound(const TLemmaPair &pair, bool wordIsUnicode, int32_t position, int32_t total);
    void MatchWordFound(const QString &text, bool text_is_unicode, int32_t position, int32_t total);

    uint8_t fmatch_basis = mb_match_list;
    uint8_t fmatch_action = ma_mark_matched;
    int32_t fmatch_words_found = 0;
    TStringlistWithIntegerList TempLemmaAddList;
    bool typed_search = false;
    bool ShowAsPercent = false;
    float raw_single = 0;
    float raw_out_of = 0;
    double base_compare_textDate = 0;
    int32_t grid_number = 0;
    int32_t parse_compute_sort_column = 0;
    int32_t current_entry_loading = 0;
    int32_t current_entry_saving = 0;
    int32_t stoplist_types = 0;
    int32_t stoplist_tokens = 0;
    TStatsWordLengths stoplist_wordlengths{};

protected:
    // A list whose saved entries are mostly plain (their own record, no
    // private data, no joins) may read a run of them in one step: it adds
    // at most most entries, stops before the first record that is not plain
    // or not wholly at hand, and answers how many it added. The record it
    // stops at is read the general way (and refused there when it is
    // broken). None at this level.
    virtual int32_t readPlainEntries(TBinaryReader &, int32_t most)
    {
        (void)most;
        return 0;
    }

private:
    // One entry of a saved list with its private data and joined records,
    // added to the list; false (nothing added) when any part is missing or
    // broken.
    bool readEntryGroup(TBinaryReader &r);
    // The word a callback hands over, as UTF-16.
    QString wordOf(const QString &text, bool text_is_unicode) const;
    void reportWalk(int32_t position, int32_t total);
    void actOnMatch(int32_t n);
    int32_t mainWordColumnOfFirstEntry() const;
};
