#pragma once
// Finding files that share a name (letter case ignored) within one folder
// tree or between two, optionally only those of the same date and size.
//
// Folder 1 only: every run of files of one name is split into the groups
// whose members pass the date and size tests together, and each group of two
// or more is handed over once, member by member. Two folders: each file of
// folder 1 is looked up in folder 2, and the folder-2 files of its name (and
// date and size, as asked) are handed over, once for every folder-1 file.
// A file reached by both walks (one tree inside the other) is never its own
// duplicate.
//
// A search of folder 1 alone by name gathers the files without looking each
// one up: the size and time are read for the date and size tests (a file
// removed since the walk is then reported through Iterator1.OnSkipped and
// left out), and otherwise left to whoever shows them: a record handed over
// may have them unread (sr.SizeAndTimeRead), ReadSizeAndTime(record.sr)
// reads them.

#include "outside/myfilehandling.h"
#include "outside/useful_classes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TFileDuplicatesSeeker;

// The name with the letters of its decoded part in lower case; the bytes of
// a name that is not UTF-8 (as the folder walker holds them) stay as they
// are, so the name still leads back to them.
QString FoldedFileName(const QString &name);
// Two folded names in the user's collation order, in the comparison mode
// given; names that collate alike but differ in such bytes are not equal.
int32_t CompareFileNames(const QString &a, const QString &b, uint32_t mode);

// One found file: its search record, the short name lower-cased, and its
// folder as it is on disk, with a trailing "/".
struct TDupRecord {
    TMySearchRec sr;
    QString dir;
};

// The record of a walked file in the folder dir (with its trailing "/"),
// its name folded.
TDupRecord DupRecordOf(TMySearchRec rec, const QString &dir);

// Each comparison returns 0 for equal.
using TDuplicatesCompareFunct = std::function<int32_t(const TDupRecord &record, const TDupRecord &base)>;
using TDuplicatesCompareSizesFunct = std::function<int32_t(int64_t size, const TDupRecord &base)>;
using TDuplicatesCompareDatesFunct = std::function<int32_t(const QDateTime &time, const TDupRecord &base)>;
using TBaseCompareSetEvent = std::function<void(const TDupRecord &base)>;
using TDuplicatesStatusEvent = std::function<void(const QString &status)>;
// One duplicate: its place in its group (from 0), the group's size, the file.
using TDuplicatesHandleEvent = std::function<void(int32_t indexInGroup, int32_t groupSize, const TDupRecord &record)>;
using TDuplicatesProgressEvent = std::function<void(int32_t percent)>;

class TDupRecList {
public:
    explicit TDupRecList(TFileDuplicatesSeeker *owner) : pai(owner) {}

    void Clear()
    {
        items_.clear();
        keys_.clear();
        runs_.clear();
    }
    int Count() const { return int(items_.size()); }
    void Add(TDupRecord record) { items_.push_back(std::move(record)); }
    // A copy of record i; an empty record for an index outside the list.
    TDupRecord Record(int i) const;
    // Record i, which must lie within the list.
    const TDupRecord &At(int i) const { return items_[size_t(i)]; }
    // Sorts by name (by time stamp with byDate); equal keys keep their order.
    void Sort(bool byDate);
    // Whether KeepRecurringNames groups as Sort(false) does: the names are
    // compared by the seeker's own comparison, whose collation tells names
    // apart wherever their canonical forms differ.
    bool GroupsByFoldedName() const;
    // Fills the list with the files a walk of names alone gathered whose
    // name recurs, in the order Sort(false) gives them, without making a
    // record, nor a key, for a name found once. usable, when given, is
    // asked of every record of a recurring name first; a record it refuses
    // is dropped, and with it a name left with one record.
    void KeepRecurringNames(const TFileAndDirIterator &walk, const std::function<bool(TDupRecord &record)> &usable);
    // The key CompareFileNames orders by in the mode; false when there is
    // no collator.
    static bool NameKey(const QString &name, std::string &key, uint32_t mode);

    // The index of a record whose name equals aName (the list sorted by
    // name), or -1.
    int FoundExactSameName(const QString &aName) const;
    // Makes record i the seeker's base; the indexes of the records around i
    // of the same name that pass the date and size tests against it (i
    // itself always does).
    TMVLongintList ListOfAllSameShortFName(int i) const;
    // i, i + 1, ... while each next record has the time stamp of the one
    // before.
    TMVLongintList ListOfAllSameDate(int i) const;
    // The run of records of record i's name: [first, last].
    void SameNameRange(int i, int &first, int &last) const;
    // The records of the run [first, last] split into groups that pass the
    // date and size tests together, in list order.
    QList<QList<int>> GroupsWithin(int first, int last) const;
    // With neither the date nor the size test (the seeker's own), each run
    // of one name is one group.
    bool OneGroupPerName() const { return keyed_tests && !must_be_same_date && !must_be_same_size; }

    TDuplicatesCompareFunct FonCompare;
    TDuplicatesCompareSizesFunct FonCompareSize;
    TDuplicatesCompareDatesFunct FonCompareDate;
    bool must_be_same_date = false;
    bool must_be_same_size = false;
    TFileDuplicatesSeeker *pai;
    // The date and size tests are the seeker's own (plain equality), so
    // groups can be formed by key.
    bool keyed_tests = false;
    // The names are compared by the seeker's own comparison, so a sort can
    // key each name once and the runs of one name are runs of one key.
    bool keyed_names = false;
    // The comparison mode the names collate in: the process's when the
    // seeker starts a search.
    uint32_t compare_mode = 0;

private:
    bool SameName(const TDupRecord &a, const TDupRecord &b) const;
    bool SameName(int i, int k) const;
    // Sorts by the names' keys; false, with the list as it was, when the
    // names cannot be keyed.
    bool SortByKeys();
    bool PassesTests(const TDupRecord &record, const TDupRecord &base) const;
    // Puts the records in the order of their former places `order`.
    void Permute(const std::vector<size_t> &order);

    // KeepRecurringNames' steps: the names that recur, each with its share
    // of one block of files, [first, first + count), in the order they are
    // first met; their files put in walk order; the names put in order (by
    // key when keys are given); and the records made in that order (those
    // usable), a name left with one record dropped.
    struct TNameRun {
        uint32_t first = 0;
        uint32_t count = 0;
        int firstFile = 0;  // the walk index of the name's first file met
    };
    struct TFileAt {
        int dir = 0;   // its folder's index in the walk
        int file = 0;  // its walk index
    };
    struct TRecurring {
        std::vector<TNameRun> names;
        std::vector<int32_t> nameOf;  // for each group of the walk, its name or -1
        std::vector<TFileAt> files;   // name after name
    };
    // The sort keys of the names, in the order they are first met, and the
    // first eight bytes of each as a number.
    struct TNameKeys {
        std::vector<std::string> keys;
        std::vector<uint64_t> heads;
    };
    static TRecurring RecurringNames(const std::vector<uint32_t> &groupOf, const std::vector<uint32_t> &groupSize);
    static void SortFilesOf(const TFileAndDirIterator &walk, const std::vector<uint32_t> &groupOf,
                            TRecurring &recurring);
    std::vector<uint32_t> SortedNames(const TFileAndDirIterator &walk, const TRecurring &recurring,
                                      const TNameKeys *keys) const;
    void MakeRecords(const TFileAndDirIterator &walk, const TRecurring &recurring, const std::vector<uint32_t> &order,
                     const std::function<bool(TDupRecord &record)> &usable);

    // The records in one block, in list order: a record per file costs no
    // allocation of its own.
    std::vector<TDupRecord> items_;
    // After a keyed sort, the key of each record's name, in list order.
    std::vector<std::string> keys_;
    // After KeepRecurringNames, the number of each record's run of one name.
    std::vector<uint32_t> runs_;
};

class TFileDuplicatesSeeker {
public:
    // Empty comparisons stand for the seeker's own: names by the suite's
    // string comparison, sizes by value, dates to the second.
    TFileDuplicatesSeeker(TBaseCompareSetEvent aOnBaseCompareSet, TDuplicatesCompareDatesFunct aOnCompareDates,
                          TDuplicatesCompareSizesFunct aOnCompareSizes, TDuplicatesCompareFunct aOnCompare,
                          TDuplicatesProgressEvent aOnProgressShow, TDuplicatesStatusEvent aOnFoundDir,
                          TDuplicatesHandleEvent aOnDuplicatesHandle);
    TFileDuplicatesSeeker(const TFileDuplicatesSeeker &) = delete;
    TFileDuplicatesSeeker &operator=(const TFileDuplicatesSeeker &) = delete;

    const TDupRecord &BaseCompare() const { return fbase_compare; }
    void SetBaseCompare(const TDupRecord &value);

    // Runs one search (see the top of this file). folder2 empty, or the same
    // folder as folder1 (compared by canonical path), or folder1Only: folder 1
    // only. foldersToExclude: one folder per line; blank lines are ignored.
    // The number of redundant duplicates found.
    int32_t SeekDuplicatesIn(const QString &folder1, const QString &folder2, bool folder2SubFolders,
                             bool folder1SubFolders, bool sortOnDate, bool datesMustMatch, bool sizesMustMatch,
                             bool folder1Only, const TDuplicatesCompareFunct &customCompare,
                             const QString &fileMask, const QString &foldersToExclude);
    // Ends the search at its next step; the status then shows the counts so far.
    void Stop();

    // True when the two folders name the same folder (links and trailing
    // separators aside).
    static bool SameFolder(const QString &folder1, const QString &folder2);

    TDuplicatesStatusEvent &OnDuplicatesStatus() { return fOnDuplicatesStatus; }
    TDuplicatesHandleEvent &OnDuplicatesHandle() { return fOnDuplicatesHandle; }
    TDuplicatesProgressEvent &OnProgressShow() { return fOnProgressShow; }

    bool sort_on_date = false;
    bool using_folder1_only = false;
    TDupRecList DupRecList1;
    TDupRecList DupRecList2;
    TFileAndDirIterator Iterator1;
    TFileAndDirIterator Iterator2;
    int32_t RedundantDuplicatesFound = 0;
    bool Processing_files = false;
    // Files of folder 1 the last search looked at, those of names found once
    // included.
    int32_t FilesCompared = 0;

private:
    void Status(const QString &text) const;
    void Handle(int32_t indexInGroup, int32_t groupSize, const TDupRecord &record);
    void PrepareIterator(TFileAndDirIterator &iterator, TDupRecList &list, const QString &folder, bool subFolders,
                         const QString &fileMask, const QStringList &excluded, bool lazy);
    // The steps of SeekDuplicatesIn. GatheredFiles lists and sorts the files
    // of the folders and answers the status line of their counts; the
    // Handled... steps report the groups of folder 1 alone that start at q
    // and answer the index after them; HandleFolder2Matches reports the
    // files of folder 2 that pass as copies of folder 1's file q.
    QString GatheredFiles(const QString &folder1, const QString &folder2, bool folder1SubFolders,
                          bool folder2SubFolders, const QString &fileMask, const QStringList &excluded);
    int HandledSameDateGroup(int q);
    int HandledSameNameGroups(int q);
    void HandleFolder2Matches(int q, bool datesMustMatch, bool sizesMustMatch);
    // Reports a group of folder 1's files, each after the first counted as
    // redundant; recordAt(k) gives the list index of the group's k-th file.
    template <typename RecordAt>
    void HandleGroup(int size, RecordAt recordAt);

    TDupRecord fbase_compare;
    TBaseCompareSetEvent fOnBaseCompareSet;
    TDuplicatesStatusEvent fOnDuplicatesStatus;
    TDuplicatesHandleEvent fOnDuplicatesHandle;
    TDuplicatesProgressEvent fOnProgressShow;
    TDuplicatesCompareFunct ownCompare_;
    TDuplicatesCompareSizesFunct ownCompareSize_;
    TDuplicatesCompareDatesFunct ownCompareDate_;
};
