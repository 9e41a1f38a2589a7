// Merging another concordance document into this one, and rebuilding the
// source-text list so that it names exactly the texts the lines come from.

#include "corpus/concordance_merge.h"

#include "core/mvelin_minimal_progress.h"
#include "outside/mykpsmall.h"
#include "outside/tokvault_records.h"

#include <unordered_map>

namespace {

// The other document's text and search word of one of its lines, by name:
// the numbers of that document mean nothing in this one.
TConcEntryMergeRec MergeRecordOf(const T_WholeConcordHolder &other, const TConcordEntryRec &d)
{
    TConcEntryMergeRec rec;
    // An index below 0 means the line's number is outside the file-name list, so the name stays
    // empty, and MergeWith later gives that line -1 for its text.
    const int32_t file = other.ConcordanceList().SourceFileIndex(d);
    if (file >= 0)
        rec.full_filename = other.Filenames().FullFilename(file);
    // The number is checked against both ends, since a line may carry -1 for no search word; the
    // typed form then stays empty.
    if (d.sw_number >= 0 && d.sw_number < other.SearchWords().Count())
        rec.search_word = other.SearchWords().GetSearchWordRec(d.sw_number).typed_in_widestr;
    return rec;
}

}  // namespace

// Works in a fixed order: note each incoming line's text and search word by name, move the lines
// over, add the names this document lacks, then turn the noted names into this document's own
// numbers. The base class's merge comes last and gives the result.
bool T_WholeConcordHolder::MergeWith(TMorvelinholder &Another, const QString &AnothersFilename)
{
    // The cast gives null for any other kind of document. Merging a document with itself is
    // refused too, as it would be source and target at once.
    auto *other = dynamic_cast<T_WholeConcordHolder *>(&Another);
    if (!other || other == this)
        return false;
    TConcordanceList &lines = *fConcordanceList;
    // The renumbering loop below starts here, so lines already in this document keep their
    // numbers.
    const int32_t before = lines.Count();

    // Keyed by the line itself: the list merge may sort either list before it
    // moves the lines over.
    std::unordered_map<const TMVBaseListObject *, TConcEntryMergeRec> records;
    TConcordanceList &theirs = other->ConcordanceList();
    records.reserve(size_t(theirs.Count()));
    for (int32_t i = 0; i < theirs.Count(); ++i)
        if (const TConcordanceEntry *line = theirs.Line(i))
            records.emplace(line, MergeRecordOf(*other, line->fData));

    bool result = false;
    try {
        // A false result or a standard exception leaves before the file list, search words and
        // settings are touched.
        result = lines.MergeWith(theirs);
    } catch (const std::exception &) {
        result = false;
    }
    if (!result)
        return false;

    // A text both documents hold keeps its one row.
    TConcordFilenamelist &files = *fFilenames;
    for (int32_t i = 0; i < other->Filenames().Count(); ++i) {
        const TConcordFilenameEntryRecPlus row = other->Filenames().FilenameData(i);
        if (files.IndexOfAFilename(row.base.full_filename) < 0)
            files.Add(TConcordFilenameEntry::CreateCopy(&files, row));
    }
    files.SetModified(true);

    for (int i = 0; i < other->SearchWords().Count(); ++i) {
        const QString typed = other->SearchWords().GetSearchWordRec(i).typed_in_widestr;
        if (fSWs->TypeInIndexOf(typed) < 0)
            fSWs->AddASearchWord(typed);
    }
    QList<int32_t> &counters = lines.sws_found_counter;
    // Keeps at least one counter per search word, with 0 for the words just added.
    while (counters.size() < fSWs->Count())
        counters.append(0);

    for (int32_t i = before; i < lines.Count(); ++i) {
        TConcordanceEntry *line = lines.Line(i);
        if (!line)
            continue;
        const auto found = records.find(line);
        // A line with no noted record gets an empty one, and so -1 for both numbers.
        const TConcEntryMergeRec rec = found != records.end() ? found->second : TConcEntryMergeRec();
        line->fData.sw_number = rec.search_word.isEmpty() ? -1 : fSWs->TypeInIndexOf(rec.search_word);
        line->fData.filename_num = rec.full_filename.isEmpty() ? -1 : files.IndexOfAFilename(rec.full_filename);
    }

    fSettings.running_words += other->fSettings.running_words;
    fSettings.original_entries += other->fSettings.original_entries;
    // Counted afresh from the list, not summed like the two totals above.
    fSettings.current_entries = lines.Count();

    return TMorvelinholder::MergeWith(Another, AnothersFilename);
}

// Rebuilds the file list in the order the lines first use each text, dropping texts no line uses.
// Lines numbered 5, 2, 5 keep rows 4 and 1 and become 1, 2, 1.
bool T_WholeConcordHolder::RecomputeFilenames()
{
    TConcordanceList &lines = *fConcordanceList;
    for (int32_t i = 0; i < lines.Count(); ++i) {
        MyYieldProcess();
        // Clears the mark the second pass sets to -1 on a renumbered line. Without it, a line met
        // twice would have its new number taken for an old one.
        if (TConcordanceEntry *line = lines.Line(i))
            line->fData.spare_int = 0;
    }
    TConcordFilenamelist &files = *fFilenames;
    std::vector<TConcordFilenameEntryRecPlus> kept;
    // Each old number seen, with the number its text takes in the new list.
    std::unordered_map<int32_t, int32_t> renumbered;
    for (int32_t i = 0; i < lines.Count(); ++i) {
        MyYieldProcess();
        TConcordanceEntry *line = lines.Line(i);
        if (!line || line->fData.spare_int < 0)
            continue;
        const int32_t old = line->fData.filename_num;
        auto found = renumbered.find(old);
        if (found == renumbered.end()) {
            // Numbers here count from 1 and rows from 0; the size after the push is therefore the
            // new number.
            kept.push_back(files.FilenameData(old - 1));
            found = renumbered.emplace(old, int32_t(kept.size())).first;
        }
        line->fData.filename_num = found->second;
        line->fData.spare_int = -1;
    }
    ProgressReporter->ProgressShortMessage(QString());
    // Compares row counts only, and has to be taken before the list is cleared.
    const bool changed = int32_t(kept.size()) != files.Count();
    files.ClearButNotGridHeadings();
    for (const TConcordFilenameEntryRecPlus &row : kept)
        files.Add(TConcordFilenameEntry::CreateCopy(&files, row));
    files.SetModified(true);
    return changed;
}

// Once the run is told to stop, every word fails. Otherwise all bounds are inclusive: with lengths
// 3 to 5, words of 3 and 5 pass. Length is in UTF-16 units.
bool T_WholeConcordHolder::WordPassesCriteria(const TCollocateScriptSettingsRec &criteria, const QString &word,
                                              int32_t frequency, int32_t texts, const TRunContext &run)
{
    if (run.panic_mode != StopLevelGoOn)
        return false;
    const int64_t length = word.size();
    return length >= criteria.min_word_length && length <= criteria.max_word_length
           && frequency >= criteria.min_frequency && frequency <= criteria.max_frequency
           && texts >= criteria.min_texts && texts <= criteria.max_texts;
}
