#pragma once
// The text statistics list: one row of figures per text read (size, tokens,
// types, type/token ratios, sentence, paragraph, heading and section counts
// with their mean lengths and deviations, words by length) and an overall
// row for all texts together.
//
// Rows keep only the text's file name; its folder is an index into the
// list's folder list, so texts of one folder share one folder entry.
//
// The list stream (little-endian) after the saved-list stream of the base,
// in which each row is its record's first 328 bytes followed by its file
// name as a stored string:
//   328 bytes   the overall record
//   int32       number of folders, then each folder as a stored string
//   string      the overall record's file name
// Lists before version 11 carry every one of those strings (folders, the
// overall name and each row's name) as 8-bit short strings instead.
//
// The statistics file is the 57-byte stored-file header of the current
// tool and list kind 19, then the list stream.

#include "core/work_base.h"
#include "outside/mdef.h"

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class TSharedChosenFilesClass;
class TMVStatsList;

// The 77 columns of the statistics list.
enum stats_sort_system : int32_t {
    stats_filename, stats_textsize, stats_tokens, stats_tokens_used, stats_sum_of_running_words_used_in_list,
    stats_types, stats_type_token_ratio, stats_standardised_ttr, stats_standardised_ttr_sd,
    stats_standardised_ttr_basis, stats_word_length_mean, stats_word_length_sd, stats_sentences,
    stats_sentence_mean, stats_sentence_sd, stats_paragraphs, stats_paragraph_mean, stats_paragraph_sd,
    stats_headings, stats_heading_mean, stats_heading_sd, stats_sections, stats_section_mean, stats_section_sd,
    stats_numbers_removed, stats_stoplist_tokens_removed, stats_stoplist_types_removed, stats_01_letter,
    stats_02_letter, stats_03_letter, stats_04_letter, stats_05_letter, stats_06_letter, stats_07_letter,
    stats_08_letter, stats_09_letter, stats_10_letter, stats_11_letter, stats_12_letter, stats_13_letter,
    stats_14_letter, stats_15_letter, stats_16_letter, stats_17_letter, stats_18_letter, stats_19_letter,
    stats_20_letter, stats_21_letter, stats_22_letter, stats_23_letter, stats_24_letter, stats_25_letter,
    stats_26_letter, stats_27_letter, stats_28_letter, stats_29_letter, stats_30_letter, stats_31_letter,
    stats_32_letter, stats_33_letter, stats_34_letter, stats_35_letter, stats_36_letter, stats_37_letter,
    stats_38_letter, stats_39_letter, stats_40_letter, stats_41_letter, stats_42_letter, stats_43_letter,
    stats_44_letter, stats_45_letter, stats_46_letter, stats_47_letter, stats_48_letter, stats_49_letter,
    stats_50_letter,
};
inline constexpr int32_t StatsColumnCount = 77;
inline constexpr list_type StatsListType = ListTypeOf(TListKind::Statistics);
// The bytes of a statistics record stored raw; the file name follows apart.
inline constexpr int StatsRecordStoredBytes = 328;

// One column's datum of a record: the file name for column 0, else a number.
struct TStatsDatum {
    bool isText = false;
    QString text;
    double value = 0;
};

class TStatsEntry : public TMVBaseListObject {
public:
    TStatsEntry(TMVBaseDataClass *AParent, bool using_Unicode);

    // A row for owned holding d: the owner's folders are emptied first when
    // clear_folderlist is set, then d is stored as DataFormatted.
    static std::shared_ptr<TStatsEntry> Create(const one_text_stats_rec &d, TMVStatsList *owned,
                                               bool clear_folderlist);

    const one_text_stats_rec &BaseData() const { return fdata; }
    // The record with its file name prefixed by its folder when the folder
    // index is valid.
    one_text_stats_rec DataFormatted() const;
    // Files the folder part of d's file name (split at "/" or "\") in the
    // owner's folder list and keeps the name part; a date of 0 becomes today.
    void SetDataFormatted(const one_text_stats_rec &d);
    double TextualDate() const { return fdata.date; }
    // The row's full file name.
    QString FullFilename() const;
    // The row as a chosen text: folder index -1, size, Julian date, status 1,
    // no jump positions (the set makes its own empty list), name and folder.
    TChosenFileDetailsFullRec DataAsChosenFileRec() const;

    void ClearData() override;
    // The 328 raw bytes, then the file name (a short string before list
    // version 11). A record cut short fails and leaves the row cleared.
    bool ReadFromStream(QIODevice &Stream, bool use_Unicode) override;
    bool SaveToStream(QIODevice &Stream, bool use_Unicode) override;
    float GetAValueAsSingle(int32_t RowNum, int32_t ColNum) override;
    // The text the list's grid shows for the cell in text-only mode.
    QString GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;

    one_text_stats_rec fdata;

private:
    TMVStatsList *owner() const;
};

class TMVStatsList : public TMVBaseList {
public:
    TMVStatsList(TMVBaseListObjectClass TheEntriesClass, int32_t ASignature);
    ~TMVStatsList() override;

    using TMVBaseList::Find_Word;
    using TMVBaseList::MergeWith;

    // Replaces the first case-insensitive occurrence of search in each
    // folder (within_path_only) or each file name; the number changed.
    int32_t DoAFilenameSearchAndReplace(const QString &search, const QString &replace,
                                        bool within_path_only) override;
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly) override;
    // Rows by full file name.
    int32_t Find_PosWord(const TStoredWord &w, bool case_sensitive, bool at_start, bool at_end, bool is_number,
                         int32_t from_row) override;
    int32_t Find_Word(const TStoredWord &w) override;
    float NumericalData(int32_t ACol, int32_t ARow) override;
    // The list stream; on failure the list is left empty (no rows, no
    // folders, a cleared overall record), never half read.
    bool ReadFromStream(QIODevice &Stream) override;
    void Remove(int32_t index) override;
    // Raises the version to at least 11 and writes the list stream.
    bool SaveToStream(QIODevice &Stream) override;
    void SetBase(TMVBaseListObject *p, uint8_t SortStage) override;
    // 1 when the list holds more than one text, else 0.
    int32_t OverallCount() override;

    TStatsEntry *StatsEntry(int32_t index) const { return static_cast<TStatsEntry *>(GetEntry(index)); }
    int32_t AddStats(const one_text_stats_rec &d);

    // Column c's datum of record d.
    static TStatsDatum DataFromSort(int32_t c, const one_text_stats_rec &d);
    // Row 0 the overall record, rows 1 .. below OverallCount + Count the
    // record of text row - 1; a cleared record for any other row.
    one_text_stats_rec StatsData(int32_t ACol, int32_t ARow) const;
    // Over lengths 1 to 50 (length 0 ignored).
    static void MeanAndSDWordLength(const one_text_stats_rec &d, double &mean, double &sd);
    // Adds every text of Another not here yet (by full file name) and
    // combines the overall records. Always true.
    bool MergeWith(TMVStatsList &Another, int32_t EntriesCount, int32_t tokenlimit, int32_t another_tokenlimit);
    void SetStopListInfo(int32_t types, int32_t tokens, const TStatsWordLengths &lengths);
    void ComputeTotalWordStats();
    // Sets every row's file-still-exists flag; the number of existing files.
    int32_t FilesStillExisting();
    // Adds every row to the set (stopping at the first refusal); whether all
    // were added, false for no set.
    bool BuildMVFileDetails(TSharedChosenFilesClass *files);
    void SetSort(int32_t column);
    void SetSortToFNameSort() { SetSort(stats_filename); }
    void SetOverallEntries(int32_t entries) { Overall_stats.types = entries; }
    void ClearFolders() { folderlist.clear(); }
    // The full name of text i; empty when i is not a row.
    QString GetTextFilename(int32_t i) const;
    // The statistics file; the old file is replaced only when the whole
    // file was written.
    bool SaveToFile(const QString &fileName);
    // False for a file that cannot be opened, carries another tool's or
    // list kind's header or whose list stream does not read.
    bool ReadFromFile(const QString &fileName);
    // The plain-text report, UTF-16LE with a byte-order mark: for each row
    // (the overall row first unless the list holds exactly one text) a line
    // per column whose heading (headings[c + 1]) is not empty. True when
    // lines were written and saved.
    bool SaveToTextFile(const QString &fileName, const QStringList &headings);
    // The report's lines.
    QStringList ReportLines(const QStringList &headings);

    // The folder part of a path (split at its last "/" or "\", no trailing
    // delimiter except for a root) and its name part.
    static void SplitFolderAndName(const QString &path, QString &folder, QString &name);
    static QString JoinFolderAndName(const QString &folder, const QString &name);
    // The folder index of folder, appended when missing.
    int32_t FolderIndexOf(const QString &folder);

    int32_t sort_system = stats_filename;
    QStringList folderlist;
    one_text_stats_rec Overall_stats;

private:
    int32_t CompareFullNames(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareValues(TMVBaseListObject *Item, const TCompareKey &key);
    int32_t CompareRoundedCounts(TMVBaseListObject *Item, const TCompareKey &key);
    void resetAfterFailedRead();
};

// A stored standardised basis of 0 means the settings store's token limit.
int32_t StatsTokenLimit();
