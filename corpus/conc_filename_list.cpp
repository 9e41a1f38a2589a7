/*
 * Keeps the list of source texts behind a concordance: rows are built from chosen texts or copied
 * records, read and written as binary, and compared by full name. Access by index goes through
 * Row, which gives null outside the list, so getters can answer with a neutral value. Loading lets
 * the base class read the rows and then checks the disk, because a saved status may be out of
 * date. Saving raises the list's version before the rows are written, since a row is written in
 * one layout only.
 */
#include "corpus/conc_filename_list.h"

#include "core/work_derived.h"
#include "outside/file_checks.h"
#include "outside/my_string_functions.h"
#include "outside/myfilestreamu.h"
#include "outside/mykpsmall.h"
#include "outside/tokvault.h"
#include "outside/useful_classes.h"

#include <QFileInfo>

#include <set>

// ---------------------------------------------------------------------------
// Records

void TConcordFilenameEntryAdditionalRec::SaveTo(TBinaryWriter &w) const
{
    // The order and widths are the saved layout: 4 + 4 + 8 + 8 + 88 = 112 bytes, the value of
    // Size. LoadFrom must mirror any change made here, and new data has to come out of the spare
    // bytes if the total is to stay the same.
    w.i32(version);
    w.boolean(IsUTF16);
    w.boolean(spare1);
    w.boolean(spare2);
    w.boolean(spare3);
    w.raw(KindOfFile.data(), qint64(KindOfFile.size()));
    w.f64(TextualDateAndTime);
    w.raw(spare.data(), qint64(spare.size()));
}

// Does not test for a short stream itself; the row's reader makes sure that Size bytes are there
// before calling it.
void TConcordFilenameEntryAdditionalRec::LoadFrom(TBinaryReader &r)
{
    version = r.i32();
    IsUTF16 = r.boolean();
    spare1 = r.boolean();
    spare2 = r.boolean();
    spare3 = r.boolean();
    for (uint8_t &b : KindOfFile)
        b = r.u8();
    TextualDateAndTime = r.f64();
    for (uint8_t &b : spare)
        b = r.u8();
}

namespace {

// Index of the later of the two delimiters, or -1 when the name has neither. In "C:\texts\a.txt"
// it is 8, which gives the folder "C:\texts" and the name "a.txt".
qsizetype lastDelimiter(const QString &full)
{
    return std::max(full.lastIndexOf(QLatin1Char('/')), full.lastIndexOf(QLatin1Char('\\')));
}

// The fixed part of a row: status, three pad bytes, words.
constexpr qint64 RowHeadBytes = 8;
// Lists saved before these versions hold names as 8-bit short strings, and
// no details.
constexpr int32_t FirstVersionWithStoredNames = 11;
constexpr int32_t FirstVersionWithDetails = 12;

}  // namespace

QString FolderOfFullFilename(const QString &full)
{
    const qsizetype at = lastDelimiter(full);
    return at < 0 ? QString() : full.left(at);
}

QString NameOfFullFilename(const QString &full)
{
    // Without a delimiter this is mid(-1 + 1), the whole string, so a bare name needs no case of
    // its own.
    return full.mid(lastDelimiter(full) + 1);
}

QString WithTrailingPathDelimiter(const QString &folder)
{
    // An empty folder must stay empty: adding "/" would turn the bare name "a.txt" into "/a.txt",
    // a file at the root.
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder;
    return folder + QLatin1Char('/');
}

// ---------------------------------------------------------------------------
// Rows

TConcordFilenameEntry::TConcordFilenameEntry(TMVBaseDataClass *AParent, bool using_Unicode)
    : TMVBaseListObject(AParent, using_Unicode)
{
}

std::shared_ptr<TConcordFilenameEntry> TConcordFilenameEntry::Create(TMVBaseDataClass *AParent,
                                                                     const TChosenFileDetailsFullRec &d)
{
    auto row = CreateEntry<TConcordFilenameEntry>(AParent, true);
    row->fData.base.full_filename = WithTrailingPathDelimiter(d.folder) + d.base.file_name;
    row->fData.other_data.TextualDateAndTime = d.base.text_date;
    // Set without looking at the disk; CheckFilesInPlace later replaces it with what it finds.
    row->fData.base.status = fs_exists;
    row->fData.base.words_in_source_file = -1;
    row->fData.other_data.version = d.base.version;
    row->fData.other_data.KindOfFile[0] = d.base.kind;
    return row;
}

std::shared_ptr<TConcordFilenameEntry> TConcordFilenameEntry::CreateCopy(TMVBaseDataClass *AParent,
                                                                         const TConcordFilenameEntryRecPlus &e)
{
    auto row = CreateEntry<TConcordFilenameEntry>(AParent, true);
    row->fData = e;
    return row;
}

void TConcordFilenameEntry::ClearData()
{
    TMVBaseListObject::ClearData();
    // The fresh record has a word count of 0 and fs_unknown, unlike a row from Create, which
    // starts at -1 and fs_exists.
    fData = TConcordFilenameEntryRecPlus();
}

float TConcordFilenameEntry::GetAValueAsSingle(int32_t rownum, int32_t ColNum)
{
    return Parent ? Parent->NumericalData(ColNum, rownum) : 0.0f;
}

void TConcordFilenameEntry::SetAWordAsString(int32_t, int32_t, const QString &Value, bool)
{
    fData.base.full_filename = Value;
}

bool TConcordFilenameEntry::ReadFromStream(QIODevice &Stream, bool)
{
    try {
        // Starting from a fresh record leaves default details in a row from an older list, not
        // those of an earlier read.
        fData = TConcordFilenameEntryRecPlus();
        // A row without a parent is read in the layout that SaveToStream writes.
        const int32_t version = Parent ? Parent->GetVersionNumber() : FirstVersionWithDetails;
        TBinaryReader r(Stream);
        // A row cut inside its fixed part would leave the rest of the list
        // to be read from the wrong place.
        if (!r.need(RowHeadBytes))
            return false;
        fData.base.status = TMVFilestatus(r.u8());
        r.skip(3);
        fData.base.words_in_source_file = r.i32();
        if (version < FirstVersionWithStoredNames) {
            QByteArray name;
            if (!ReadShortString(r, name))
                return false;
            const int32_t cp = Parent ? Parent->CodepageFromLCID() : 0;
            // Old names are bytes in the list's own code page; 1252 is used when there is no
            // parent or no positive code page.
            fData.base.full_filename = ConvertedToWideString(name, cp > 0 ? uint32_t(cp) : 1252u);
            return r.ok();
        }
        if (!ReadAString(r, fData.base.full_filename))
            return false;
        // A version 11 row ends after its name, so reading details there would eat into the next
        // row.
        if (version >= FirstVersionWithDetails) {
            if (!r.need(TConcordFilenameEntryAdditionalRec::Size))
                return false;
            fData.other_data.LoadFrom(r);
        }
        return r.ok();
    } catch (const std::exception &) {
        return false;
    }
}

bool TConcordFilenameEntry::SaveToStream(QIODevice &Stream, bool)
{
    TBinaryWriter w(Stream);
    // Status, padding and count take 1 + 3 + 4 = 8 bytes, the RowHeadBytes that the reader asks
    // for first.
    w.u8(fData.base.status);
    w.zeros(3);
    w.i32(fData.base.words_in_source_file);
    if (!w.ok() || !WriteAString(w, fData.base.full_filename))
        return false;
    // Details are written whatever the parent's version, so the list must be at version 12 or
    // later by now; its own SaveToStream sees to that.
    fData.other_data.SaveTo(w);
    return w.ok();
}

// ---------------------------------------------------------------------------
// The list

TConcordFilenamelist::TConcordFilenamelist(TMVBaseListObjectClass TheEntriesClass, int32_t signature,
                                           bool in_unicode, int32_t codepg, uint32_t anLCID, list_type AlistType)
    : TMVBaseList(TheEntriesClass, signature, in_unicode, codepg, anLCID, AlistType, FilenameGridKind)
{
    FindWordPosFunct = &TMVBaseDataClass::CompareBoundedWithBase;
    SetSortToFNameSort();
    fTextFilesStillInPlace = FilesNotChecked;
}

TConcordFilenameEntry *TConcordFilenamelist::Row(int32_t i) const
{
    if (i < 0 || i >= Count())
        return nullptr;
    return static_cast<TConcordFilenameEntry *>(GetEntry(i));
}

TMVFilestatus TConcordFilenamelist::GetFileStatus(int32_t n) const
{
    const TConcordFilenameEntry *row = Row(n);
    return row ? row->fData.base.status : fs_unknown;
}

void TConcordFilenamelist::SetFileStatus(int32_t n, TMVFilestatus status)
{
    if (TConcordFilenameEntry *row = Row(n))
        row->fData.base.status = status;
}

TConcordFilenameEntryRecPlus TConcordFilenamelist::FilenameData(int32_t i) const
{
    const TConcordFilenameEntry *row = Row(i);
    return row ? row->fData : TConcordFilenameEntryRecPlus();
}

int32_t TConcordFilenamelist::WordsInSourceFile(int32_t i) const
{
    const TConcordFilenameEntry *row = Row(i);
    return row ? row->fData.base.words_in_source_file : -1;
}

void TConcordFilenamelist::SetWordsInSourceFile(int32_t i, int32_t n)
{
    if (TConcordFilenameEntry *row = Row(i))
        row->fData.base.words_in_source_file = n;
}

int32_t TConcordFilenamelist::IndexOfAFilename(const QString &fname) const
{
    // A plain scan, because the match is exact while the sort ignores case: "A.txt" and "a.txt"
    // compare as equal there but are different names here. The result is 1-based, so subtract 1
    // before passing it to Row.
    for (int32_t i = 0; i < Count(); ++i)
        if (Row(i)->fData.base.full_filename == fname)
            return i + 1;
    return -1;
}

int32_t TConcordFilenamelist::CompareFilename(TMVBaseListObject *Item, const TCompareKey &key)
{
    const QString &name = static_cast<TConcordFilenameEntry *>(Item)->fData.base.full_filename;
    const int c = name.compare(key.widestring, Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void TConcordFilenamelist::SetSortToFNameSort()
{
    SortSettings.SortLevelsAvailable = 0;
    SortSettings.mainsorts[0] = SortCompareOf(this, &TConcordFilenamelist::CompareFilename);
    // Sorting and word lookup share one comparison. If they differed, a lookup that relies on the
    // sorted order could miss rows.
    CompareWordsFunct = static_cast<TCompareWordsMethod>(&TConcordFilenamelist::CompareFilename);
}

void TConcordFilenamelist::SetBase(TMVBaseListObject *P, uint8_t)
{
    // Fills the same key field that CompareFilename reads, so the two must change together.
    SortBase.widestring = static_cast<TConcordFilenameEntry *>(P)->fData.base.full_filename;
}

int32_t TConcordFilenamelist::Find_PosWord(const TStoredWord &w, bool case_sensitive, bool at_start, bool at_end,
                                           bool is_number, int32_t from_row)
{
    comparing_case_sensitively = case_sensitive;
    FindWordPosFunct = &TMVBaseDataClass::CompareBoundedWithBase;
    return TMVBaseList::Find_PosWord(w, case_sensitive, at_start, at_end, is_number, from_row);
}

void TConcordFilenamelist::CheckFilesInPlace()
{
    // Starts from the worst case, and a single file found lifts it. An empty list therefore ends
    // as NoFilesInPlace, and the division by rows below is not reached.
    fTextFilesStillInPlace = NoFilesInPlace;
    std::set<QString> missingFolders;
    const int32_t rows = Count();
    for (int32_t i = 0; i < rows; ++i) {
        // Widened to 64 bits because i * 100 would overflow 32 bits from about 21 million rows.
        ReportPercent(int32_t(int64_t(i) * 100 / rows));
        MyYieldProcess();
        TConcordFilenameEntry *row = Row(i);
        if (!row)
            break;
        const QString &full = row->fData.base.full_filename;
        const QString folder = FolderOfFullFilename(full);
        // Remembering missing folders saves repeated disk checks: 5,000 texts in one lost folder
        // cost one folder check.
        if (missingFolders.count(folder)) {
            row->fData.base.status = fs_moved;
        } else if (!DriveAndFolderExist(folder)) {
            row->fData.base.status = fs_moved;
            missingFolders.insert(folder);
        } else if (DriveAndFileExist(full)) {
            row->fData.base.status = fs_exists;
            fTextFilesStillInPlace = SomeFilesInPlace;
        } else {
            row->fData.base.status = fs_moved;
        }
    }
}

int32_t TConcordFilenamelist::DoAFilenameSearchAndReplace(const QString &search, const QString &replace,
                                                          bool within_path_only)
{
    if (search.isEmpty())
        return 0;
    const QString sought = WinUpperCased(search, LCID());
    int32_t changed = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        MyYieldProcess();
        TConcordFilenameEntry *row = Row(i);
        if (!row)
            break;
        QString &full = row->fData.base.full_filename;
        const qsizetype cut = lastDelimiter(full);
        QString folder = cut < 0 ? QString() : full.left(cut);
        QString name = full.mid(cut + 1);
        // The row's own delimiter is kept for the join, so a Windows name does not end up with
        // mixed delimiters.
        const QChar delimiter = cut < 0 ? QLatin1Char('/') : full.at(cut);
        // A reference to one of the two local parts, so the replacement below shows up when they
        // are joined. Replacing "corpus" by "texts" in the folder of "D:\Corpus\a.txt" finds it at
        // 3 and gives "D:\texts\a.txt".
        QString &target = within_path_only ? folder : name;
        // Upper-casing keeps every length, so a place in the upper-cased
        // text is the same place in the text itself.
        const qsizetype at = WinUpperCased(target, LCID()).indexOf(sought);
        if (at < 0)
            continue;
        target.replace(at, search.size(), replace);
        full = folder.isEmpty() ? name : folder + delimiter + name;
        ++changed;
    }
    if (changed > 0)
        SetModified(true);
    return changed;
}

drawgrid_data_rec TConcordFilenamelist::DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind,
                                                        bool textOnly)
{
    drawgrid_data_rec d = TMVBaseList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    if (!IsEntryCell(d, ARow, Count() + OverallCount()))
        return d;
    const TConcordFilenameEntry *row = Row(ARow);
    if (!row)
        return d;
    d.DataType = TextCellDataType;
    d.Text = row->fData.base.full_filename;
    // Asks the disk at each call and ignores the stored status, so a cell can show a file as
    // missing before CheckFilesInPlace has run again.
    DrawgridFileMissing(d) = DriveAndFileExist(d.Text) ? 0 : 1;
    return d;
}

bool TConcordFilenamelist::ReadFromStream(QIODevice &Stream)
{
    const bool result = TMVBaseList::ReadFromStream(Stream);
    // Runs even when the base read failed, so the rows that did arrive still get a current status.
    CheckFilesInPlace();
    SetNewChoiceOfTextFiles(true, true);
    return result;
}

bool TConcordFilenamelist::SaveToStream(QIODevice &Stream)
{
    // Raised before the base writes anything, because the rows always include details. A list
    // loaded at version 9 is saved as 12, and a later version is kept.
    SetVersionNumber(std::max(GetVersionNumber(), LeastSavedVersion));
    return TMVBaseList::SaveToStream(Stream);
}
