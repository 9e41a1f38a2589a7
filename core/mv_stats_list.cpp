/*
 * Keeps one record of figures for each text beside an overall record, and sorts, searches, merges,
 * stores and reports them. A full path enters through SetDataFormatted, which splits it into a
 * folder index and a bare name; FullFilename joins the two again for sorting, searching and
 * merging. Sorting, the grid and the report all take their figures from DataFromSort, so the order
 * of stats_sort_system binds the three together. The list's version number decides how strings are
 * read, so the base part of the stream must be read before the rest. Loops that call
 * MyYieldProcess check their index against the current size again before they touch another row.
 */
#include "core/mv_stats_list.h"

#include "core/chosenfilesbase_private.h"
#include "core/mvelin_minimal_progress.h"
#include "outside/code_pages.h"
#include "outside/colour_routines.h"
#include "outside/date_utils.h"
#include "outside/file_utils.h"
#include "outside/generalruntime_const.h"
#include "outside/locale_utilities.h"
#include "outside/merged_text_stats.h"
#include "outside/my_types_mini.h"
#include "outside/myfilestreamu.h"
#include "outside/mykpsmall.h"
#include "outside/rtl_formatting.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault.h"
#include "outside/useful_classes.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// Lists before this version store their strings as 8-bit short strings.
constexpr int32_t FirstVersionWithStoredStrings = 11;
constexpr uint32_t ShortStringCodePage = 1252;
constexpr int32_t DefaultTokenLimit = 1000;
constexpr uint32_t OEMStatsCodePage = 437;

// Both characters count on every platform, so a path written in Windows form still splits when the
// list is read elsewhere.
bool IsDelimiter(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

// The caller works out shortForm from the list's version number. Text is set from the short form
// only after the bytes were read whole.
bool ReadListString(TBinaryReader &r, bool shortForm, QString &text)
{
    if (!shortForm)
        return ReadAString(r, text);
    QByteArray bytes;
    if (!ReadShortString(r, bytes))
        return false;
    text = MultiByteToWideChar(ShortStringCodePage, 0, bytes);
    return true;
}

// The 328 raw bytes of a record; the rest of it keeps what it held.
bool ReadStatsBytes(TBinaryReader &r, one_text_stats_rec &d)
{
    // Testing the length first means a record cut short is refused before any of its bytes reach
    // d.
    if (r.left() < StatsRecordStoredBytes)
        return false;
    return d.LoadFrom(r, StatsRecordStoredBytes);
}

// A basis of 0 would make Ratio return 0 for both standardised columns. Filling it in on reading
// keeps them usable: a mean of 420 with a limit of 1000 gives 42.
void ApplyTokenLimitWhenNoBasis(one_text_stats_rec &d)
{
    if (d.sttr_basis == 0)
        d.sttr_basis = StatsTokenLimit();
}

// Percentage of whole that part makes, with 0 in place of a division by zero or by a negative
// whole.
double Ratio(double part, double whole) { return whole > 0 ? part * 100.0 / whole : 0.0; }

}  // namespace

// The result is above 0 in every case, since a setting of 0 or less gives way to 1000. Callers can
// therefore divide by it.
int32_t StatsTokenLimit()
{
    const int32_t limit = GetTokenLimit();
    return limit > 0 ? limit : DefaultTokenLimit;
}

// ---------------------------------------------------------------------------
// TStatsEntry

TStatsEntry::TStatsEntry(TMVBaseDataClass *AParent, bool using_Unicode) : TMVBaseListObject(AParent, using_Unicode)
{
}

// Builds the row without adding it to owned; AddStats does that. With no owner the row works in
// Unicode and keeps its whole path as its name.
std::shared_ptr<TStatsEntry> TStatsEntry::Create(const one_text_stats_rec &d, TMVStatsList *owned,
                                                 bool clear_folderlist)
{
    auto entry = CreateEntry<TStatsEntry>(owned, owned ? owned->OperatingInUnicode() : true);
    // Must come before SetDataFormatted, which files this row's folder in the list. Emptying the
    // list afterwards would leave the new index pointing at nothing.
    if (owned && clear_folderlist)
        owned->ClearFolders();
    entry->SetDataFormatted(d);
    return entry;
}

// Null when the row has no parent or the parent is another kind of list, so callers test the
// result before they use the folder list.
TMVStatsList *TStatsEntry::owner() const { return dynamic_cast<TMVStatsList *>(Parent); }

QString TStatsEntry::FullFilename() const
{
    const TMVStatsList *list = owner();
    // An index outside the folder list, such as the -1 of a row without an owner, falls back to
    // the stored name alone.
    if (list && fdata.folder_index >= 0 && fdata.folder_index < list->folderlist.size())
        return TMVStatsList::JoinFolderAndName(list->folderlist.at(fdata.folder_index), fdata.file_name);
    return fdata.file_name;
}

one_text_stats_rec TStatsEntry::DataFormatted() const
{
    // Works on a copy, so the row keeps its bare name. The folder index in the copy still refers
    // to this row's own list, which is why a record handed to another list has to pass through
    // SetDataFormatted there.
    one_text_stats_rec d = fdata;
    d.file_name = FullFilename();
    return d;
}

// Expects the full path in d.file_name. The folder index that d brings is overwritten, because it
// may belong to another list.
void TStatsEntry::SetDataFormatted(const one_text_stats_rec &d)
{
    fdata = d;
    QString folder;
    QString name;
    TMVStatsList::SplitFolderAndName(d.file_name, folder, name);
    TMVStatsList *list = owner();
    // FolderIndexOf appends an unknown folder, so this call can lengthen the owner's folder list.
    // A name with no folder part is filed under an empty folder string, which JoinFolderAndName
    // later leaves out.
    fdata.folder_index = list ? list->FolderIndexOf(folder) : -1;
    fdata.file_name = list ? name : d.file_name;
    if (fdata.date == 0)
        fdata.date = DateTimeToJulianAddingConst(Now());
}

TChosenFileDetailsFullRec TStatsEntry::DataAsChosenFileRec() const
{
    TChosenFileDetailsFullRec rec;
    // The row's own index has meaning only within this list's folder list, so the folder travels
    // as text in rec.folder instead.
    rec.base.folder_index = -1;
    rec.base.words = 0;
    rec.base.size = fdata.text_size;
    rec.base.text_date = fdata.date;
    rec.base.status = 1;
    rec.base.jump_list = nullptr;
    rec.base.file_name = fdata.file_name;
    const TMVStatsList *list = owner();
    if (list && fdata.folder_index >= 0 && fdata.folder_index < list->folderlist.size())
        rec.folder = list->folderlist.at(fdata.folder_index);
    return rec;
}

void TStatsEntry::ClearData() { fdata = one_text_stats_rec(); }

// Reads into a local record and copies it to fdata only when both bytes and name were read, so a
// failure leaves the row cleared. The parent must already hold the version number of the stream
// being read; a row without a parent takes the stored-string form.
bool TStatsEntry::ReadFromStream(QIODevice &Stream, bool)
{
    ClearData();
    TBinaryReader r(Stream);
    one_text_stats_rec d;
    const bool shortForm = Parent && Parent->GetVersionNumber() < FirstVersionWithStoredStrings;
    if (!ReadStatsBytes(r, d) || !ReadListString(r, shortForm, d.file_name))
        return false;
    ApplyTokenLimitWhenNoBasis(d);
    fdata = d;
    return true;
}

// Writes the name as a stored string whatever the version, which is why the list's SaveToStream
// first raises an older version number.
bool TStatsEntry::SaveToStream(QIODevice &Stream, bool)
{
    TBinaryWriter w(Stream);
    fdata.SaveTo(w, StatsRecordStoredBytes);
    WriteAString(w, fdata.file_name);
    return w.ok();
}

float TStatsEntry::GetAValueAsSingle(int32_t, int32_t) { return 0.0f; }

QString TStatsEntry::GetAWordAsString(int32_t RowNum, int32_t ColNum, bool)
{
    if (!Parent)
        return QString();
    // DrawgridDataRec takes the row by reference and may change it, so it is given a copy.
    int32_t row = RowNum;
    const drawgrid_data_rec d = Parent->DrawgridDataRec(ColNum, row, Parent->BaseGridKind, true);
    if (d.DataType == TextCellDataType)
        return d.Text;
    // The pattern gets one 0 for each decimal place: two places give "###0.00". Cells whose value
    // is not above 0 have already left as empty text.
    return FormatFloat(QStringLiteral("###0.") + QString(d.heading.DecimalPlaces, QLatin1Char('0')), d.Value);
}

// ---------------------------------------------------------------------------
// TMVStatsList

TMVStatsList::TMVStatsList(TMVBaseListObjectClass TheEntriesClass, int32_t ASignature)
    : TMVBaseList(TheEntriesClass, ASignature, false, int32_t(OEMStatsCodePage), GetSystemDefaultLCID(), StatsListType,
                  StatsGridKind)
{
    Overall_stats.file_name = QString(_MVOverall);
    // The base is handed a callback that leads to NumericalData, which returns 0; the figures in
    // the grid are filled in by DrawgridDataRec.
    SetOnNumericalData([this](int32_t ACol, int32_t ARow) { return NumericalData(ACol, ARow); });
    ClearSorts();
    SetSort(stats_filename);
}

TMVStatsList::~TMVStatsList() = default;

// Cuts at the last delimiter of either kind. "C:\texts\a.txt" gives "C:\texts" and "a.txt", and
// "a.txt" alone gives an empty folder.
void TMVStatsList::SplitFolderAndName(const QString &path, QString &folder, QString &name)
{
    qsizetype cut = path.size() - 1;
    while (cut >= 0 && !IsDelimiter(path.at(cut)))
        --cut;
    if (cut < 0) {
        folder.clear();
        name = path;
        return;
    }
    name = path.mid(cut + 1);
    // Steps back over a run of delimiters, so "x//a.txt" and "x/a.txt" both give the folder "x"
    // and share one entry. For "C:\a.txt" the loop stops at once with end at 2, the drive-root
    // case, and the folder becomes "C:\".
    qsizetype end = cut;
    while (end > 0 && IsDelimiter(path.at(end - 1)))
        --end;
    // A root ("/", or a drive's "X:\") keeps its delimiter, so that the
    // folder still names it and the name joins back as it was written.
    const bool driveRoot = end == 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter();
    folder = end == 0 ? path.left(1) : driveRoot ? path.left(3) : path.left(end);
}

QString TMVStatsList::JoinFolderAndName(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return name;
    // A root folder already ends in its delimiter; adding another would turn "/" and "a.txt" into
    // "//a.txt".
    if (IsDelimiter(folder.back()))
        return folder + name;
    // A folder stored in Windows form keeps its own delimiter.
    const QChar delimiter = folder.contains(QLatin1Char('\\')) && !folder.contains(QLatin1Char('/'))
                                ? QLatin1Char('\\')
                                : QLatin1Char('/');
    return folder + delimiter + name;
}

// The comparison is case-sensitive, so folders that differ only in case get separate entries. Rows
// hold the returned index, so entries must not be reordered or removed while rows refer to them.
int32_t TMVStatsList::FolderIndexOf(const QString &folder)
{
    qsizetype index = folderlist.indexOf(folder);
    if (index < 0) {
        folderlist.append(folder);
        index = folderlist.size() - 1;
    }
    return int32_t(index);
}

// The row is created with this list as its parent, so its folder is filed here before the row is
// added. Duplicates are not looked for; MergeWith checks with Find_Word first.
int32_t TMVStatsList::AddStats(const one_text_stats_rec &d) { return Add(TStatsEntry::Create(d, this, false)); }

QString TMVStatsList::GetTextFilename(int32_t i) const
{
    if (i < 0 || i >= Count())
        return QString();
    return StatsEntry(i)->FullFilename();
}

// Ratios are worked out here from the raw counts and not stored. A number that fits no column
// gives a datum that is not text and has the value 0.
TStatsDatum TMVStatsList::DataFromSort(int32_t c, const one_text_stats_rec &d)
{
    TStatsDatum datum;
    auto number = [&datum](double v) {
        datum.value = v;
        return datum;
    };
    switch (c) {
    case stats_filename:
        datum.isText = true;
        datum.text = d.file_name;
        return datum;
    case stats_textsize: return number(d.text_size);
    case stats_tokens: return number(d.running_words);
    case stats_tokens_used: return number(d.tokens_used);
    case stats_sum_of_running_words_used_in_list: return number(d.running_words_used);
    case stats_types: return number(d.types);
    // Percentage of types among the tokens used: 50 types in 200 tokens give 25. No tokens gives
    // 0.
    case stats_type_token_ratio: return number(d.tokens_used != 0 ? double(d.types) * 100.0 / d.tokens_used : 0.0);
    // The stored mean and deviation are counts per segment of sttr_basis words, so dividing by the
    // basis turns them into percentages.
    case stats_standardised_ttr: return number(Ratio(d.sttr_mean, d.sttr_basis));
    case stats_standardised_ttr_sd: return number(Ratio(d.sttr_deviation, d.sttr_basis));
    case stats_standardised_ttr_basis: return number(d.sttr_basis);
    case stats_word_length_mean:
    case stats_word_length_sd: {
        double mean = 0;
        double sd = 0;
        MeanAndSDWordLength(d, mean, sd);
        return number(c == stats_word_length_mean ? mean : sd);
    }
    case stats_sentences: return number(d.sentences);
    case stats_sentence_mean: return number(d.sentences_mean);
    case stats_sentence_sd: return number(d.sentences_deviation);
    case stats_paragraphs: return number(d.paragraphs);
    case stats_paragraph_mean: return number(d.paragraphs_mean);
    case stats_paragraph_sd: return number(d.paragraphs_deviation);
    case stats_headings: return number(d.headings);
    case stats_heading_mean: return number(d.headings_mean);
    case stats_heading_sd: return number(d.headings_deviation);
    case stats_sections: return number(d.sections);
    case stats_section_mean: return number(d.sections_mean);
    case stats_section_sd: return number(d.sections_deviation);
    case stats_numbers_removed: return number(d.numbers_removed);
    case stats_stoplist_tokens_removed: return number(d.stop_list_tokens);
    case stats_stoplist_types_removed: return number(d.stop_list_types);
    default: break;
    }
    // Word lengths are indexed by the length itself, hence the + 1: stats_03_letter lies 2 after
    // stats_01_letter and reads element 3. Element 0 has no column.
    if (c >= stats_01_letter && c <= stats_50_letter)
        return number(d.word_lengths[size_t(c - stats_01_letter + 1)]);
    return datum;
}

one_text_stats_rec TMVStatsList::StatsData(int32_t, int32_t ARow) const
{
    if (ARow == 0)
        return Overall_stats;
    // OverallCount is not const, so the cast is needed to call it from here; nothing is changed.
    TMVStatsList *self = const_cast<TMVStatsList *>(this);
    // Text rows lie one below their list index, so row 3 is entry 2. With a single text and an
    // OverallCount of 0, row 1 is out of range and only the overall row answers. The record
    // returned carries the bare file name, not the full path.
    if (ARow >= 1 && ARow < self->OverallCount() + Count() && ARow - 1 < Count())
        return StatsEntry(ARow - 1)->fdata;
    return one_text_stats_rec();
}

// One word each of lengths 2 and 4 give n = 2 and s = 6, so the mean is 3. The squared differences
// add up to 2, and dividing by n - 1 gives a deviation of about 1.41.
void TMVStatsList::MeanAndSDWordLength(const one_text_stats_rec &d, double &mean, double &sd)
{
    double n = 0;
    double s = 0;
    for (int length = 1; length <= 50; ++length) {
        n += d.word_lengths[size_t(length)];
        s += double(length) * d.word_lengths[size_t(length)];
    }
    mean = n >= 1 ? s / n : 0.0;
    sd = 0;
    // The divisor is n - 1, so a single word would divide by zero; its deviation stays 0.
    if (n > 1) {
        double squares = 0;
        for (int length = 1; length <= 50; ++length)
            squares += (mean - length) * (mean - length) * d.word_lengths[size_t(length)];
        if (squares > 0)
            sd = std::sqrt(squares / (n - 1));
    }
}

int32_t TMVStatsList::OverallCount() { return Count() > 1 ? 1 : TMVBaseList::OverallCount(); }

float TMVStatsList::NumericalData(int32_t, int32_t) { return 0.0f; }

void TMVStatsList::Remove(int32_t index) { TMVBaseList::Remove(index); }

// --- sorting

void TMVStatsList::SetSort(int32_t column)
{
    // SetBase and the comparison methods read sort_system while sorting, so it must agree with the
    // comparison chosen below. File names compare as text, the columns before stats_01_letter as
    // floats and the word-length counts as whole numbers.
    sort_system = column;
    if (column == stats_filename)
        SortSettings.mainsorts[0] = SortCompareOf(this, &TMVStatsList::CompareFullNames);
    else if (column < stats_01_letter)
        SortSettings.mainsorts[0] = SortCompareOf(this, &TMVStatsList::CompareValues);
    else
        SortSettings.mainsorts[0] = SortCompareOf(this, &TMVStatsList::CompareRoundedCounts);
    SortSettings.SortLevelsAvailable = 0;
}

// Prepares the key in all its forms at once, so whichever comparison SetSort chose finds its own.
// The cast relies on each entry of this list being a TStatsEntry.
void TMVStatsList::SetBase(TMVBaseListObject *p, uint8_t)
{
    auto *entry = static_cast<TStatsEntry *>(p);
    const TStatsDatum datum = DataFromSort(sort_system, entry->fdata);
    SortBase.number = int32_t(std::lround(datum.value));
    SortBase.value = float(datum.value);
    SortBase.widestring = entry->FullFilename();
}

// Compares full paths without regard to case, so texts of one folder sort together. Find_Word, by
// contrast, wants an exact match.
int32_t TMVStatsList::CompareFullNames(TMVBaseListObject *Item, const TCompareKey &key)
{
    const int c = static_cast<TStatsEntry *>(Item)->FullFilename().compare(key.widestring,
                                                                            Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int32_t TMVStatsList::CompareValues(TMVBaseListObject *Item, const TCompareKey &key)
{
    const TStatsDatum datum = DataFromSort(sort_system, static_cast<TStatsEntry *>(Item)->fdata);
    if (datum.isText)
        return CompareWithBaseWideString(datum.text, key);
    // Narrowed to float just as SetBase narrowed the key. Comparing a double with a float could
    // make equal ratios look different.
    return FloatComparison(float(datum.value), key);
}

int32_t TMVStatsList::CompareRoundedCounts(TMVBaseListObject *Item, const TCompareKey &key)
{
    const TStatsDatum datum = DataFromSort(sort_system, static_cast<TStatsEntry *>(Item)->fdata);
    // Rounded in the same way as the key's number in SetBase, so equal counts compare as equal.
    return IntegerComparison(int32_t(std::lround(datum.value)), key);
}

// --- finds

int32_t TMVStatsList::Find_Word(const TStoredWord &w)
{
    const QString sought = w.IsUnicode() ? w.WideText() : MultiByteToWideChar(uint32_t(CodepageFromLCID()), 0, w.AnsiText());
    for (int32_t i = 0; i < Count(); ++i)
        if (StatsEntry(i)->FullFilename() == sought)
            return i;
    return -1;
}

// The whole path must match, not a part of it. A negative from_row starts at the first row, and
// one past the end finds nothing.
int32_t TMVStatsList::Find_PosWord(const TStoredWord &w, bool case_sensitive, bool, bool, bool, int32_t from_row)
{
    const QString sought = w.IsUnicode() ? w.WideText() : MultiByteToWideChar(uint32_t(CodepageFromLCID()), 0, w.AnsiText());
    const Qt::CaseSensitivity cs = case_sensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int32_t i = std::max(from_row, 0); i < Count(); ++i)
        if (StatsEntry(i)->FullFilename().compare(sought, cs) == 0)
            return i;
    return -1;
}

// --- renaming

int32_t TMVStatsList::DoAFilenameSearchAndReplace(const QString &search, const QString &replace,
                                                  bool within_path_only)
{
    // An empty search string would be found at position 0 of every name and put replace in front
    // of it.
    if (search.isEmpty())
        return 0;
    int32_t changed = 0;
    auto replaceFirst = [&](QString &text) {
        const qsizetype at = text.indexOf(search, 0, Qt::CaseInsensitive);
        if (at < 0)
            return false;
        text.replace(at, search.size(), replace);
        return true;
    };
    // Changing one folder entry renames the path of every row that refers to it, yet counts as one
    // change.
    const int32_t items = within_path_only ? int32_t(folderlist.size()) : Count();
    for (int32_t i = 0; i < items; ++i) {
        // The product is taken in 64 bits because i * 100 would overflow 32 bits from 21,474,837
        // items on. An empty list never gets here, so items is not 0.
        ReportPercent(int32_t(int64_t(i) * 100 / items));
        MyYieldProcess();
        // The yield above may have let the list shrink, so the index is checked again before the
        // item is touched.
        if (within_path_only ? (i < folderlist.size() && replaceFirst(folderlist[i]))
                             : (i < Count() && replaceFirst(StatsEntry(i)->fdata.file_name)))
            ++changed;
    }
    if (changed > 0)
        SetModified(true);
    return changed;
}

// --- grid cells

drawgrid_data_rec TMVStatsList::DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly)
{
    // The base call may alter ARow, so the tests below use the row as it comes back.
    drawgrid_data_rec d = TMVBaseList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    if (!IsEntryCell(d, ARow, Count() + OverallCount()))
        return d;
    // Row positions follow StatsData: the overall record first, then the texts.
    if (aGridKind == FilenameGridKind) {
        // This grid shows the full path of each text, whereas column 1 of the statistics grid
        // shows only the stored name.
        d.DataType = TextCellDataType;
        d.Text = ARow == 0 ? Overall_stats.file_name : GetTextFilename(ARow - 1);
        return d;
    }
    ForceColoursToDiffer(d.heading.TextColour, d.heading.BackgroundColour);
    SetDDT_Type(d);
    const one_text_stats_rec rec = StatsData(d.Column, ARow);
    // Grid columns count from 1 and DataFromSort from 0, so grid column 1 is stats_filename.
    const TStatsDatum datum = DataFromSort(d.Column - 1, rec);
    if (d.Column == 1) {
        d.DataType = TextCellDataType;
        d.Text = rec.file_name;
        return d;
    }
    d.Value = float(datum.value);
    // Written as a negated test so that a value that is not a number is shown blank too, along
    // with zero and negative ones.
    if (!(datum.value > 0)) {
        d.DataType = TextCellDataType;
        d.Text.clear();
    }
    return d;
}

// --- merging, totals and the stop list

bool TMVStatsList::MergeWith(TMVStatsList &Another, int32_t EntriesCount, int32_t, int32_t another_tokenlimit)
{
    ReportShortMessage(QString(_MVStatistics));
    const int32_t texts = Another.Count();
    for (int32_t i = 0; i < texts; ++i) {
        ReportPercent(int32_t(int64_t(i) * 100 / texts));
        MyYieldProcess();
        if (i >= Another.Count())
            break;
        // Taken with its full path, because the stored folder index refers to Another's folder
        // list. AddStats splits the path again and files the folder in this list.
        const one_text_stats_rec d = Another.StatsEntry(i)->DataFormatted();
        if (Find_Word(TStoredWord::Wide(d.file_name)) < 0)
            AddStats(d);
    }
    one_text_stats_rec &o = Overall_stats;
    const one_text_stats_rec &a = Another.Overall_stats;
    // Standardised figures can be combined only when both sides used the same segment length.
    // Otherwise the mean is set to 0, which the grid shows as a blank cell.
    if (another_tokenlimit == o.sttr_basis)
        MergedTextStats(o.sttr_segments, o.sttr_mean, o.sttr_deviation, a.sttr_segments, a.sttr_mean,
                        a.sttr_deviation);
    else
        o.sttr_mean = 0;
    o.text_size += a.text_size;
    o.running_words += a.running_words;
    o.stop_list_tokens += a.stop_list_tokens;
    o.stop_list_types += a.stop_list_types;
    o.numbers_removed += a.numbers_removed;
    // Types cannot be added up, since one word may occur on both sides; the caller passes the
    // number of entries after merging.
    o.types = EntriesCount;
    // Means and deviations need the counts behind them to be combined: a mean of 10 over 1 item
    // and one of 20 over 3 make 17.5, not 15.
    MergedTextStats(o.tokens_used, o.tokens_mean, o.tokens_deviation, a.tokens_used, a.tokens_mean,
                    a.tokens_deviation);
    MergedTextStats(o.sentences, o.sentences_mean, o.sentences_deviation, a.sentences, a.sentences_mean,
                    a.sentences_deviation);
    MergedTextStats(o.paragraphs, o.paragraphs_mean, o.paragraphs_deviation, a.paragraphs, a.paragraphs_mean,
                    a.paragraphs_deviation);
    MergedTextStats(o.headings, o.headings_mean, o.headings_deviation, a.headings, a.headings_mean,
                    a.headings_deviation);
    MergedTextStats(o.sections, o.sections_mean, o.sections_deviation, a.sections, a.sections_mean,
                    a.sections_deviation);
    for (size_t n = 0; n < o.word_lengths.size(); ++n)
        o.word_lengths[n] += a.word_lengths[n];
    SetModified(true);
    return true;
}

// The subtraction changes the overall totals in place, while the two stop list fields are simply
// overwritten. Calling this again with the option on takes the figures off once more.
void TMVStatsList::SetStopListInfo(int32_t types, int32_t tokens, const TStatsWordLengths &lengths)
{
    if (GetStopListSubtractWordLengths(current_tool_var)) {
        Overall_stats.types -= types;
        Overall_stats.tokens_used -= tokens;
        for (size_t n = 0; n < Overall_stats.word_lengths.size(); ++n)
            Overall_stats.word_lengths[n] -= lengths[n];
    }
    Overall_stats.stop_list_tokens = tokens;
    Overall_stats.stop_list_types = types;
}

// Replaces only the overall tokens_used with the sum over the rows, 0 for an empty list. The sum
// runs in 64 bits and is held within the range of the 32-bit field.
void TMVStatsList::ComputeTotalWordStats()
{
    int64_t total = 0;
    for (int32_t i = 0; i < Count(); ++i)
        total += StatsEntry(i)->fdata.tokens_used;
    Overall_stats.tokens_used = int32_t(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

int32_t TMVStatsList::FilesStillExisting()
{
    // Folders found missing themselves: every text in them is missing too.
    // A folder that exists is checked file by file.
    QStringList missingFolders;
    int32_t existing = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        MyYieldProcess();
        if (i >= Count())
            break;
        TStatsEntry *entry = StatsEntry(i);
        const one_text_stats_rec &d = entry->fdata;
        const QString folder =
            d.folder_index >= 0 && d.folder_index < folderlist.size() ? folderlist.at(d.folder_index) : QString();
        bool exists = false;
        // With 500 texts in a missing folder the disk is asked about the folder once, and the
        // other 499 are marked missing from the list. An empty folder string skips the folder
        // test, and the name is looked up as it stands.
        if (!missingFolders.contains(folder)) {
            if (!folder.isEmpty() && !QFileInfo(folder).isDir())
                missingFolders.append(folder);
            else
                exists = QFileInfo(entry->FullFilename()).isFile();
        }
        entry->fdata.file_exists = exists ? 1 : 0;
        if (exists)
            ++existing;
    }
    return existing;
}

// Rows added before a refusal stay in the set. An empty list counts as success.
bool TMVStatsList::BuildMVFileDetails(TSharedChosenFilesClass *files)
{
    if (!files)
        return false;
    for (int32_t i = 0; i < Count(); ++i) {
        const TChosenFileDetailsFullRec rec = StatsEntry(i)->DataAsChosenFileRec();
        const bool added = files->AddIfNotInAlready(rec.base, rec.folder);
        MyYieldProcess();
        if (!added)
            return false;
    }
    return true;
}

// --- the list stream and the statistics file

void TMVStatsList::resetAfterFailedRead()
{
    Clear();
    ClearFolders();
    // A fresh record would lose the overall name given in the constructor, so it is set again.
    Overall_stats = one_text_stats_rec();
    Overall_stats.file_name = QString(_MVOverall);
    SetModified(false);
}

bool TMVStatsList::SaveToStream(QIODevice &Stream)
{
    // Must come before the base writes its part. Rows, folders and the overall name are written as
    // stored strings, and a version left at 10 would make the reader take them for short strings.
    // A higher version is kept.
    SetVersionNumber(std::max(GetVersionNumber(), FirstVersionWithStoredStrings));
    if (!TMVBaseList::SaveToStream(Stream))
        return false;
    TBinaryWriter w(Stream);
    Overall_stats.SaveTo(w, StatsRecordStoredBytes);
    w.i32(int32_t(folderlist.size()));
    for (const QString &folder : folderlist)
        WriteAString(w, folder);
    WriteAString(w, Overall_stats.file_name);
    return w.ok();
}

bool TMVStatsList::ReadFromStream(QIODevice &Stream)
{
    ClearFolders();
    bool ok = TMVBaseList::ReadFromStream(Stream);
    // Worked out only after the base has read its part, when the version number is that of the
    // stream.
    const bool shortForm = GetVersionNumber() < FirstVersionWithStoredStrings;
    TBinaryReader r(Stream);
    // The overall record and folders are gathered in locals and handed to the list only once
    // everything has been read.
    one_text_stats_rec overall;
    QStringList folders;
    if (ok)
        ok = ReadStatsBytes(r, overall);
    int32_t folderCount = 0;
    if (ok) {
        folderCount = r.i32();
        // Each folder takes at least its length field.
        const qint64 leastBytes = shortForm ? 1 : 4;
        // Bounds the count by the bytes left before the loop trusts it: with 40 bytes left, at
        // most 10 stored strings or 40 short ones can follow.
        ok = r.ok() && folderCount >= 0 && folderCount <= r.left() / leastBytes;
    }
    for (int32_t i = 0; ok && i < folderCount; ++i) {
        QString folder;
        ok = ReadListString(r, shortForm, folder);
        folders.append(folder);
    }
    if (ok)
        ok = ReadListString(r, shortForm, overall.file_name);
    if (!ok) {
        resetAfterFailedRead();
        return false;
    }
    ApplyTokenLimitWhenNoBasis(overall);
    Overall_stats = overall;
    folderlist = folders;
    SetModified(false);
    return true;
}

bool TMVStatsList::SaveToFile(const QString &fileName)
{
    // The stream is written only if the header succeeded, and a failure of either is passed back
    // to SaveFileAtomically as false.
    return SaveFileAtomically(fileName, [this](QIODevice &device) {
        return DiskSignatureISOKForToolAndList(device, current_tool_var, StatsListType, true) && SaveToStream(device);
    });
}

bool TMVStatsList::ReadFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A file that does not open or has the wrong header leaves the list as it was. Only a failure
    // in ReadFromStream empties it.
    if (!DiskSignatureISOKForToolAndList(file, current_tool_var, StatsListType, false))
        return false;
    return ReadFromStream(file);
}

// --- the report

QStringList TMVStatsList::ReportLines(const QStringList &headings)
{
    // Positions in stats_sort_system that hold ratios, means and deviations; the rest are counts
    // and print without decimals. A change to the order of the enum must be carried over here.
    static const QList<int32_t> twoDecimalColumns{6, 7, 8, 10, 11, 13, 14, 16, 17, 19, 20, 22, 23};
    QStringList lines;
    // Column c takes its caption from headings[c + 1], so headings[0] is not used. A list that is
    // too short gives an empty caption, and that column is left out.
    auto heading = [&headings](int32_t c) { return c + 1 < headings.size() ? headings.at(c + 1) : QString(); };
    auto addRow = [&](const one_text_stats_rec &d, int32_t textNumber) {
        for (int32_t c = 0; c < StatsColumnCount; ++c) {
            const QString caption = heading(c);
            if (caption.isEmpty())
                continue;
            if (c == stats_filename) {
                QString line = QStringLiteral("***************");
                if (textNumber > 0)
                    line += QLatin1Char('\t') + Format(QStringLiteral("***** FILE %d"), {textNumber});
                line += QLatin1Char('\t') + Format(QStringLiteral("%s:"), {caption}) + QLatin1Char('\t')
                        + Format(QStringLiteral("%s"), {d.file_name});
                lines << line << QStringLiteral("***************") << QStringLiteral("\t");
                continue;
            }
            const double value = DataFromSort(c, d).value;
            const QString format = twoDecimalColumns.contains(c) ? QStringLiteral("%3.2n") : QStringLiteral("%0.n");
            lines << QLatin1Char('\t') + Format(QStringLiteral("%s:"), {caption}) + QLatin1Char('\t')
                         + Format(format, {value});
        }
    };
    // With exactly one text the overall row is left out and the text gets no number. An empty list
    // still reports its overall row.
    if (Count() != 1)
        addRow(Overall_stats, 0);
    for (int32_t i = 0; i < Count(); ++i)
        addRow(StatsEntry(i)->fdata, Count() > 1 ? i + 1 : 0);
    return lines;
}

bool TMVStatsList::SaveToTextFile(const QString &fileName, const QStringList &headings)
{
    const QStringList lines = ReportLines(headings);
    if (lines.isEmpty())
        return false;
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    QByteArray bytes("\xFF\xFE", 2);
    // Each UTF-16 unit is written low byte first whatever the machine's own byte order: "A"
    // becomes 41 00. A character beyond U+FFFF is two units in the string and is written as both.
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return SaveBytesAtomically(fileName, bytes);
}
