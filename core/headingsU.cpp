/*
 * Builds, saves and reads back the column headings of results lists, and supplies the built-in
 * heading set of each list kind that has one. A saved block goes from the list reader to one
 * holder per heading, which uses the number of headings already read to work out texts that old
 * blocks lack. A broken block gives way to the built-in set, a too short one to the customised
 * layout or the built-in set. One collocate span, shared by the whole program, shapes new
 * collocate lists and old position captions alike, so it has to be set before either is made.
 */
#include "core/headingsU.h"

#include "outside/code_pages.h"
#include "outside/colour_routines.h"
#include "outside/decimal_rounding.h"
#include "outside/file_utils.h"
#include "outside/generalruntime_const.h"
#include "outside/myfilestreamu.h"
#include "outside/notifier.h"
#include "outside/mvelin_error_dlgs_1.h"
#include "outside/sysutils_format.h"
#include "outside/text_measure.h"
#include "outside/useful_classes.h"
#include "outside/user_folders.h"

#include <QFile>

#include <cmath>

namespace {

// Both ids end up in HelpContext of the columns that MakeGridHeaderListForListType adds after the
// standard ones.
constexpr int32_t kPerTextColumnId = 2760;
constexpr int32_t kCollocatePositionColumnId = 2150;

// The smallest number of bytes one heading takes in a block of a version:
// the record and, from version 2 on, two empty stored strings.
qint64 leastHeadingBytes(int32_t version)
{
    // ReadBlock multiplies this minimum by the stored count before it reserves memory: 5 headings
    // of version 5 need at least 5 x (196 + 8) = 1020 bytes.
    if (version > 3)
        return grid_head_type32::StoredBytes + 8;
    if (version >= 2)
        return 116 + 8;
    // No texts are counted here, because a heading below version 2 with a positive heading number
    // stores none.
    return 44;
}

// Looks at the caption, so it has to run after the caption is filled in. It only sets the mark and
// never removes one that a stored record already carries.
void markPercentages(grid_head_type32 &h)
{
    if (h.IsNumeric && h.Caption == QStringLiteral("%"))
        h.ShowAsPercentages = 1;
}

// Returns a reference to the one static span, so an assignment through it changes what later calls
// see; 45 to 55 is five words either side of the node at 50.
TCollocSpan &collocateSpan()
{
    static TCollocSpan span{45, 55};
    return span;
}

// A column total shows with this many significant digits.
constexpr int kTotalDigits = 7;
// From here on a total no longer fits those digits in fixed point.
constexpr double kLeastScientificTotal = 1e7;

// Fixed point with 7 significant digits and 2 decimals, both roundings half
// away from zero on the value's shown digits; values too large for that
// show in scientific form.
QString totalValueText(double value)
{
    // NaN and infinities take this branch too, which keeps them away from the digit rounding
    // below.
    if (!std::isfinite(value) || std::fabs(value) >= kLeastScientificTotal)
        return Format(QStringLiteral("%.*e"), {kTotalDigits, value});
    // The significant digits are rounded first, then the decimals: 1234567.75 becomes 1234568 and
    // shows as 1234568.00.
    return Format(QStringLiteral("%.2f"), {RoundedToSignificantDigits(value, kTotalDigits)});
}

void warnFaulty(const QString &filename)
{
    NotifyMessage(TNoticeKind::Warning, filename + _MVIsFaulty, _MVWarning);
}

// OriginalColumn is not set here, since a single table row does not know its place;
// StandardGridHeadingsForListType numbers the columns.
grid_head_type32 GridHeadingFromStandardHeading(const TStandardHeading &s)
{
    grid_head_type32 h;
    h.HeadingStringNumber = s.HeadingStringNumber;
    h.Alignment = s.Alignment;
    h.IsNumeric = s.IsNumeric ? 1 : 0;
    h.ScreenWidth = s.ScreenWidth;
    h.DecimalPlaces = s.DecimalPlaces;
    h.Visible = 1;
    h.TextColour = MyColourToRGB(clWindowText);
    h.BackgroundColour = MyColourToRGB(clWindow);
    h.Hint = WideHStringFromN(s.HeadingStringNumber);
    h.Caption = h.Hint;
    markPercentages(h);
    return h;
}

TStandardHeadingTable standardTable(int type, int &rows)
{
    struct TChoice {
        TStandardHeadingTable table;
        int rows;
    };
    auto choose = [type]() -> TChoice {
        // Tested before the range check and the switch, so a type that IsLikeWordList accepts gets
        // the word list rows whatever its number is.
        if (IsListKind(type, TListKind::WordList) || IsLikeWordList(type))
            return {MVBH_WORD_LIST, 8};
        // Keeps the cast to the enumeration below within the known kinds; other types get an empty
        // table and no rows.
        if (type < 0 || type > MaxListType)
            return {{}, 0};
        using K = TListKind;
        switch (K(type)) {
        case K::KeyWords: return {MVBH_KEY_WORD_LIST, 11};
        case K::KeyWordsDatabase: return {MVBH_KEYWORDS_DATABASE, 8};
        case K::ConsistencyRelations: return {MVBH_DETAILED_CONSISTENCY_RELATIONS_LIST, 8};
        case K::DetailedConsistency: return {MVBH_DETAILED_CONSISTENCY_LIST, 6};
        case K::Collocates: return {MVBH_COLLOCATE_LIST, 9};
        case K::Concordance: return {MVBH_CONCORDANCE_LIST, 16};
        case K::KeyWordsPlot: return {MVBH_KEYWORDS_PLOT_LIST, 7};
        case K::ConcordancePlot: return {MVBH_CONCORDANCE_PLOT_LIST, 7};
        case K::Clusters: return {MVBH_CONCORDANCE_CLUSTER_LIST, 6};
        case K::Patterns: return {MVBH_CONCORDANCE_PATTERN_LIST, 12};
        case K::Associates: return {MVBH_ASSOCIATE_LIST, 6};
        case K::FileNames: return {MVBH_FILENAME_LIST, 2};
        case K::Links: return {MVBH_LINK_LIST, 5};
        case K::Statistics: return {MVBH_STATISTICS_LIST, 78};
        case K::Timeline: return {MVBH_TIMELINE_LIST, 7};
        case K::AlignedTexts: return {MVBH_ALIGNER_LIST, 3};
        case K::TextList: return {MVBH_TEXT_LIST, 2};
        case K::KeyWordClusters: return {MVBH_KEYWORDS_CLUSTER_LIST, 3};
        case K::MutualInformation: return {MVBH_MUTUAL_INFORMATION_LIST, 15};
        case K::Chargrams: return {MVBH_CHARGRAM_LIST, 9};
        default: return {{}, 0};
        }
    };
    const TChoice c = choose();
    // The row count is capped at the table's own size, so a caller that loops up to rows cannot
    // index past its end.
    rows = std::min(c.rows, int(c.table.size()));
    return c.table;
}

}  // namespace

// ---------------------------------------------------------------------------
// TGridHeaderHolder

std::unique_ptr<TGridHeaderHolder> TGridHeaderHolder::CreateBlank()
{
    auto holder = std::make_unique<TGridHeaderHolder>();
    holder->data.Visible = 1;
    holder->data.TextColour = MyColourToRGB(clWindowText);
    holder->data.BackgroundColour = MyColourToRGB(clWindow);
    return holder;
}

bool TGridHeaderHolder::SaveToStream(QIODevice &Stream, int32_t fMVVersion, const TGridHeaderList &)
{
    TBinaryWriter w(Stream);
    // The stamp goes into the holder's own record, so saving changes the heading in memory as well
    // as the bytes written.
    data.HeadingVersion = uint8_t(fMVVersion);
    const bool record = data.SaveTo(w, grid_head_type32::StoredBytes);
    // Each write depends on the one before it, so nothing more is written after a failure.
    const bool hint = record && WriteAString(w, data.Hint);
    const bool caption = hint && WriteAString(w, data.Caption);
    return record && hint && caption && w.ok();
}

bool TGridHeaderHolder::ReadFromStream(QIODevice &Stream, int32_t fMVVersion, const TGridHeaderList &list)
{
    TBinaryReader r(Stream);
    // Starts from a fresh record, so nothing from an earlier read remains in fields that a shorter
    // old record does not fill.
    data = grid_head_type32();
    bool ok = false;
    if (fMVVersion > 3)
        ok = data.LoadFrom(r, grid_head_type32::StoredBytes);
    else
        ReadOldGridHeadings(r, fMVVersion, ok, data);
    if (!ok)
        return false;

    const int32_t n = data.HeadingStringNumber;
    // ReadBlock appends a holder only after reading it, so this count is the index of the column
    // now being read.
    const int headings = list.Count();
    if (fMVVersion < 2 && n > 0) {
        // Older blocks carry no texts: they come from the heading number, and
        // two numbers stand for columns whose captions depend on the list.
        if (n == OldPerTextHeadingNumber) {
            if (headings > 5) {
                data.Hint = _MVClickToSort;
                data.Caption = QString::number(headings - 1);
            }
        } else if (n == OldCollocatePositionHeadingNumber) {
            if (headings > 7) {
                data.Hint = _MVClickToSort;
                // Counts down from the leftmost position to the node and beyond. With the span
                // starting at 45, column 8 gives e = 5, which is L5 at position 45; column 13
                // gives 0, the centre at 50; column 14 gives -1, which is R1 at 51. The captions
                // therefore follow the span in force while reading, not anything stored in the
                // block.
                const int e = 58 - int(collocateSpan().left) - headings;
                data.CollocatePosition = uint8_t(int(NodePosition) - e);
                if (e == 0)
                    data.Caption = _MVCentre;
                else if (e > 0)
                    data.Caption = _MVL + QString::number(e);
                else
                    data.Caption = _MVR + QString::number(-e);
            }
        } else {
            data.Hint = WideHStringFromN(n);
            data.Caption = data.Hint;
            markPercentages(data);
        }
        // Returns without touching the stream again: these headings have no strings, and trying to
        // read some would eat into the next record.
        return true;
    }

    if (fMVVersion > 1) {
        if (!ReadAString(r, data.Hint) || !ReadAString(r, data.Caption))
            return false;
    } else {
        // Reached below version 2 when the heading number is 0 or less: both texts are then stored
        // as 8-bit strings and converted with the system's ANSI code page.
        QByteArray hint, caption;
        if (!ReadShortString(r, hint) || !ReadShortString(r, caption))
            return false;
        data.Hint = MultiByteToWideChar(CP_ACP, 0, hint);
        data.Caption = MultiByteToWideChar(CP_ACP, 0, caption);
    }
    markPercentages(data);
    return r.ok();
}

// ---------------------------------------------------------------------------
// TGridHeaderList

TGridHeaderList::TGridHeaderList(list_type x) : flist_type(x) {}

// A const list still hands out a holder that can be changed. The holder is allocated on its own,
// so the reference survives inserts and growth of the list, but ends with Delete, Clear or
// anything that clears the list.
TGridHeaderHolder &TGridHeaderList::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(index);
    return *items_[size_t(index)];
}

void TGridHeaderList::Clear()
{
    items_.clear();
}

void TGridHeaderList::Delete(int index)
{
    if (index < 0 || index >= Count())
        throw EListError(index);
    items_.erase(items_.begin() + index);
}

// Like Insert and Delete, this leaves fNonExtraComputedColumns as it was; code that changes the
// set of columns refreshes it once at the end.
void TGridHeaderList::AddOne(const grid_head_type32 &e)
{
    items_.push_back(std::make_unique<TGridHeaderHolder>(e));
}

void TGridHeaderList::Insert(int index, const grid_head_type32 &e)
{
    if (index < 0 || index > Count())
        throw EListError(index);
    items_.insert(items_.begin() + index, std::make_unique<TGridHeaderHolder>(e));
}

void TGridHeaderList::CopyFrom(const TGridHeaderList &Another)
{
    // Without this test, copying a list to itself would clear the source before it was read.
    if (&Another == this)
        return;
    Clear();
    for (const auto &holder : Another.items_)
        AddOne(holder->data);
    RecomputeNonExtraComputed();
    // Assigned directly, because SetListType would remove the headings just copied whenever the
    // two kinds differ.
    flist_type = Another.flist_type;
}

void TGridHeaderList::SetListType(list_type value)
{
    if (value == flist_type)
        return;
    flist_type = value;
    Clear();
}

// Gives a copy, so changes to it reach the list only through SetHeadingRec.
grid_head_type32 TGridHeaderList::GetHeadingRec(int n) const
{
    if (n < 0 || n >= Count())
        return grid_head_type32();
    return items_[size_t(n)]->data;
}

void TGridHeaderList::SetHeadingRec(int n, const grid_head_type32 &rec)
{
    if (n >= 0 && n < Count())
        items_[size_t(n)]->data = rec;
}

void TGridHeaderList::SetCaption(int n, const QString &text)
{
    if (n >= 0 && n < Count())
        items_[size_t(n)]->data.Caption = text;
}

void TGridHeaderList::PutCaption(int n, const QString &text)
{
    SetCaption(n, text);
}

QString TGridHeaderList::Caption(int n) const
{
    if (n < 0 || n >= Count())
        return QString();
    return items_[size_t(n)]->data.Caption;
}

uint8_t TGridHeaderList::Alignment(int n) const
{
    if (n < 0 || n >= Count())
        return 2;
    return items_[size_t(n)]->data.Alignment;
}

void TGridHeaderList::SetColumnWidth(int n, int16_t w)
{
    if (n >= 0 && n < Count())
        items_[size_t(n)]->data.ScreenWidth = w;
}

void TGridHeaderList::SetVisible(int n, bool visible)
{
    if (n >= 0 && n < Count())
        items_[size_t(n)]->data.Visible = visible ? 1 : 0;
}

void TGridHeaderList::SetDecimalPlaces(int n, uint8_t d)
{
    if (n >= 0 && n < Count())
        items_[size_t(n)]->data.DecimalPlaces = d;
}

std::array<float, ColumnTotalCount> TGridHeaderList::GetColumnTotalRec(int n) const
{
    if (n < 0 || n >= Count())
        return {};
    return items_[size_t(n)]->data.ColumnTotals;
}

void TGridHeaderList::SetColumnTotalRec(int n, const std::array<float, ColumnTotalCount> &totals)
{
    if (n >= 0 && n < Count())
        items_[size_t(n)]->data.ColumnTotals = totals;
}

int TGridHeaderList::VisibleColumnCount() const
{
    int visible = 0;
    for (const auto &holder : items_)
        if (holder->data.Visible)
            ++visible;
    return visible;
}

// A result of 0 can mean either that column 0 is the last visible one or that none is visible;
// VisibleColumnCount tells the two apart.
int TGridHeaderList::LastVisibleColumn() const
{
    for (int i = Count() - 1; i >= 0; --i)
        if (items_[size_t(i)]->data.Visible)
            return i;
    return 0;
}

int TGridHeaderList::LastNonComputedColumn() const
{
    for (int i = Count() - 1; i >= 0; --i)
        if (!items_[size_t(i)]->data.IsComputed)
            return i;
    return 0;
}

// Keeps an index, not a count: when columns 6 and 7 of 0 to 7 are computed and column 5 is not,
// the value is 5.
void TGridHeaderList::RecomputeNonExtraComputed()
{
    fNonExtraComputedColumns = LastNonComputedColumn();
}

// Rewrites the mark of every heading, so at most one column is marked; a number outside the list,
// such as -1, removes the mark everywhere.
void TGridHeaderList::SetMainSortColumn(int colnumber, bool ascending)
{
    for (int i = 0; i < Count(); ++i)
        items_[size_t(i)]->data.SortMark = i == colnumber ? (ascending ? 2 : 1) : 0;
}

void TGridHeaderList::SetDateHeadingsBasis(uint8_t basis, bool rounded)
{
    for (const auto &holder : items_) {
        holder->data.TimelineBase = basis;
        holder->data.DatesRounded = rounded ? 1 : 0;
    }
}

void TGridHeaderList::EnsureColoursDiffer(int index)
{
    if (index < 0 || index >= Count())
        return;
    grid_head_type32 &h = items_[size_t(index)]->data;
    ForceColoursToDiffer(h.TextColour, h.BackgroundColour);
}

TGrid_header_array TGridHeaderList::ToHeaderArray(int minimumWidth) const
{
    TGrid_header_array headings;
    headings.reserve(Count());
    for (const auto &holder : items_) {
        grid_head_type32 h = holder->data;
        // Only the copy is widened, so the list keeps its own width. The cap at 32767 is there
        // because the width is a 16-bit field: a minimum of 40000 would not fit.
        if (minimumWidth > 0 && h.OriginalColumn == 1 && h.ScreenWidth < minimumWidth)
            h.ScreenWidth = int16_t(std::min(minimumWidth, 32767));
        headings.append(h);
    }
    return headings;
}

QString TGridHeaderList::ColumnTotalData(int aCol) const
{
    if (aCol < 0 || aCol >= Count())
        return QString();
    const grid_head_type32 &h = items_[size_t(aCol)]->data;
    if (!h.IsNumeric)
        return _MVNonNumerical;
    constexpr int kDivisions = 12;
    QStringList items;
    for (int k = 0; k < int(h.ColumnTotals.size()); ++k) {
        QString name = TBaseDescriptivesStrings[size_t(k)];
        // From index 5 on, the names are patterns that take a division number and the number of
        // divisions, so index 5 is filled with 1 and 12.
        if (k >= 5)
            name = Format(name, {k - 4, kDivisions});
        items << name + QStringLiteral(" = ") + totalValueText(h.ColumnTotals[size_t(k)]);
    }
    return items.join(QStringLiteral("; "));
}

QString TGridHeaderList::CustomisedFilename(list_type x)
{
    // Has to come before the name table is indexed with x.
    if (x > MaxListType)
        return QString();
    const QString folder = UserReadWriteFolder();
    if (folder.isEmpty())
        return QString();
    return folder + QLatin1Char('/') + QString::fromLatin1(list_type_as_string[x]) +
           QStringLiteral(" customised.dat");
}

// Neither clears the list nor refreshes the computed-column index; its callers do both around it.
void TGridHeaderList::AppendStandardSet(list_type x)
{
    for (const grid_head_type32 &h : StandardGridHeadingsForListType(x))
        AddOne(h);
}

bool TGridHeaderList::LoadStandardSet(list_type x)
{
    Clear();
    custom_list_read = false;
    // While a customised file is being read, the file is skipped and the built-in set is used.
    // Otherwise a file with too few headings would lead from ReadFromStream back here and open
    // itself again without end.
    if (!readingCustomised_) {
        const QString name = CustomisedFilename(x);
        if (!name.isEmpty() && QFile::exists(name) && ReadCustomised(x))
            return true;
    }
    // The attempt above may have left something behind, so the list is emptied again before the
    // built-in set is added.
    Clear();
    AppendStandardSet(x);
    RecomputeNonExtraComputed();
    return true;
}

bool TGridHeaderList::ReadCustomised(list_type x)
{
    const QString name = CustomisedFilename(x);
    QFile file(name);
    if (name.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        Clear();
        warnFaulty(name);
        return false;
    }
    readingCustomised_ = true;
    fellBackToStandard_ = false;
    // ReadFromStream also gives true for a block with too few headings, after replacing them, so
    // only the flag shows that the file's own layout was not used.
    const bool ok = ReadFromStream(file) && !fellBackToStandard_;
    readingCustomised_ = false;
    if (!ok) {
        // Drops the built-in set that the fallback may have put in; LoadStandardSet fills the list
        // again when it is the caller.
        Clear();
        warnFaulty(name);
        return false;
    }
    custom_list_read = true;
    return true;
}

bool TGridHeaderList::SaveAsCustomised(list_type x)
{
    const QString name = CustomisedFilename(x);
    // An empty name, from an unknown kind or a missing folder, skips the write and counts as not
    // saved.
    const bool saved =
        !name.isEmpty() && SaveFileAtomically(name, [this](QIODevice &device) { return SaveToStream(device); });
    // The layout saved before stays as it was: the user is told this one
    // is not saved, not that the file is faulty.
    if (!saved)
        FailedToSave(name.isEmpty() && x <= MaxListType
                         ? QString::fromLatin1(list_type_as_string[x]) + QStringLiteral(" customised.dat")
                         : name);
    return saved;
}

bool TGridHeaderList::SaveToStream(QIODevice &Stream)
{
    TBinaryWriter w(Stream);
    // A list read from an older block is raised to the current version here and stays there, since
    // its headings are written in the new layout whatever they were read from.
    fMVVersion = std::max(fMVVersion, CurrentHeadingVersion);
    // The kind must stay between the two counts, as the reader takes the fields in this order: 12
    // headings are written as 12, the kind, -5 and 12 again.
    w.i32(Count());
    w.u8(flist_type);
    w.i32(-fMVVersion);
    w.i32(Count());
    bool ok = w.ok();
    for (const auto &holder : items_) {
        if (!ok)
            break;
        ok = holder->SaveToStream(Stream, fMVVersion, *this);
    }
    return ok;
}

bool TGridHeaderList::ReadBlock(QIODevice &Stream)
{
    TBinaryReader r(Stream);
    r.i32();  // the leading count; the one that follows the version counts
    const uint8_t kind = r.u8();
    const int32_t v = r.i32();
    if (!r.ok() || kind > MaxListType)
        return false;
    flist_type = kind;
    int64_t version = 0;
    // A value of 0 or more is itself the count of a version 0 block: 12 here means 12 old
    // headings, with no second count to read.
    int32_t count = v;
    if (v < 0) {
        // Negated in 64 bits because the lowest 32-bit value has no positive counterpart; it
        // becomes 2147483648 and is then refused as an unknown version.
        version = -int64_t(v);
        count = r.i32();
    }
    if (!r.ok() || version > CurrentHeadingVersion || count < 0)
        return false;
    fMVVersion = int32_t(version);
    // Checked before the reserve, so a damaged count cannot ask for far more memory than the
    // stream could fill.
    if (!r.need(qint64(count) * leastHeadingBytes(fMVVersion)))
        return false;
    items_.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        auto holder = std::make_unique<TGridHeaderHolder>();
        if (!holder->ReadFromStream(Stream, fMVVersion, *this))
            return false;
        // Appended only once it is read whole, which also keeps Count() equal to the index of the
        // next heading while that one is read.
        items_.push_back(std::move(holder));
    }
    return true;
}

bool TGridHeaderList::ReadFromStream(QIODevice &Stream)
{
    Clear();
    fellBackToStandard_ = false;
    if (!ReadBlock(Stream)) {
        // ReadBlock may have stopped halfway, so the headings it did read are dropped before the
        // standard set is added.
        Clear();
        AppendStandardSet(flist_type);
        RecomputeNonExtraComputed();
        fellBackToStandard_ = true;
        return false;
    }
    // Column 4 of a cluster list is treated as text, whatever the stored record says.
    if (IsListKind(flist_type, TListKind::Clusters) && Count() > 4)
        items_[4]->data.IsNumeric = 0;
    if (Count() < OfficialStandardNOfHeaders(flist_type)) {
        // Set so that ReadCustomised can tell the replacement from a real read. This path still
        // ends in true, with the customised or built-in headings in place of the short block's
        // own.
        fellBackToStandard_ = true;
        LoadStandardSet(flist_type);
    } else {
        for (int i = 0; i < Count(); ++i)
            EnsureColoursDiffer(i);
    }
    RecomputeNonExtraComputed();
    return true;
}

// Running this twice does no harm: once a "With" column is present, the scan returns before
// anything changes.
void TGridHeaderList::CheckMIHeadings()
{
    int relation = -1;
    for (int i = 0; i < Count(); ++i) {
        const QString caption = items_[size_t(i)]->data.Caption;
        if (caption == _MVWith.view())
            return;
        if (relation < 0 && caption == _MVRelation.view())
            relation = i;
    }
    // More than four headings are required, so the fixed indexes 2 and 3 used below exist.
    if (Count() <= 4 || relation < 0)
        return;
    // The new column starts as a copy of the relation column and so takes over its width, colours
    // and visibility; only the fields that differ are set.
    grid_head_type32 with = items_[size_t(relation)]->data;
    with.IsNumeric = 0;
    with.Caption = _MVWith;
    with.Hint = _MVSearchWord;
    with.DecimalPlaces = 0;
    with.VisibilityThreshold = 0;
    Insert(2, with);
    // After the insert, index 3 holds what was column 2 before.
    items_[3]->data.VisibilityThreshold = -999.999f;
    items_[3]->data.DecimalPlaces = 3;
    // The insert moved these columns one place to the right, so their original numbers have to
    // follow their new places.
    for (int i = 3; i < Count(); ++i)
        items_[size_t(i)]->data.OriginalColumn = int16_t(i);
    RecomputeNonExtraComputed();
}

// ---------------------------------------------------------------------------
// Standard sets

TGrid_header_array StandardGridHeadingsForListType(int type)
{
    int rows = 0;
    const TStandardHeadingTable table = standardTable(type, rows);
    TGrid_header_array headings;
    headings.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        grid_head_type32 h = GridHeadingFromStandardHeading(table[size_t(i)]);
        // Numbers the columns by table row; ToHeaderArray later finds the column to widen by this
        // number, not by its place in the list.
        h.OriginalColumn = int16_t(i);
        ForceColoursToDiffer(h.TextColour, h.BackgroundColour);
        headings.append(h);
    }
    return headings;
}

void SetCollocateHorizons(const std::array<int16_t, 2> &horizons)
{
    // Lists already built keep their columns; the new span counts only for lists made, or old
    // blocks read, from now on.
    collocateSpan() = CollocSpan(horizons, true);
}

void SetCollocateHorizons(const TConcSettingsRec32 &settings)
{
    SetCollocateHorizons(settings.CollocateHorizons);
}

TCollocSpan CollocateHorizons()
{
    return collocateSpan();
}

// Works from the built-in set alone and never looks at a customised layout. The order matters:
// standard columns, then the extra ones, then numbering, colours and the computed-column index,
// since each later step runs over the columns added before it.
std::unique_ptr<TGridHeaderList> MakeGridHeaderListForListType(int type, uint8_t basis, bool rounded, int texts)
{
    // Only the stored kind is clamped. The headings below are looked up with the type as given, so
    // an out-of-range type does not pick up the columns of the kind it was clamped to.
    auto list = std::make_unique<TGridHeaderList>(list_type(std::clamp(type, 0, int(MaxListType))));
    for (const grid_head_type32 &h : StandardGridHeadingsForListType(type))
        list->AddOne(h);
    const int official = list->Count();

    const bool detailedConsistency = IsListKind(type, TListKind::DetailedConsistency);
    const bool collocates = IsListKind(type, TListKind::Collocates);
    if (detailedConsistency && official > 0) {
        // The last standard column serves as the template, so the added columns inherit whatever
        // is not set here.
        grid_head_type32 perText = list->GetHeadingRec(official - 1);
        perText.HelpContext = kPerTextColumnId;
        perText.IsNumeric = 1;
        perText.Visible = 1;
        // Integer division comes first: 96 pixels per inch give 24 x 3 = 72, three quarters of an
        // inch.
        perText.ScreenWidth = int16_t(ScreenPixelsPerInch() / 4 * 3);
        // With 6 standard columns and 3 texts, the captions 1, 2 and 3 land at indexes 6, 7 and 8;
        // with no texts, nothing is added.
        for (int t = 1; t <= texts; ++t) {
            perText.Caption = QString::number(t);
            list->AddOne(perText);
        }
    } else if (collocates && official > 0) {
        grid_head_type32 position = list->GetHeadingRec(official - 1);
        position.HelpContext = kCollocatePositionColumnId;
        position.Hint = _MVClickToSort;
        position.CaseSettable = 1;
        const TCollocSpan span = collocateSpan();
        // Goes outwards from the node but inserts at the same index each time, which pushes the
        // nearer positions right. With 9 standard columns and a span of 45 to 55, the result is L5
        // to L1 at 9 to 13, the centre at 14 and R1 to R5 at 15 to 19.
        for (int p = NodePosition - 1; p >= int(span.left); --p) {
            position.Caption = _MVL + QString::number(NodePosition - p);
            position.CollocatePosition = uint8_t(p);
            list->Insert(official, position);
        }
        position.Caption = _MVCentre;
        position.CollocatePosition = NodePosition;
        list->AddOne(position);
        for (int p = NodePosition + 1; p <= int(span.right); ++p) {
            position.Caption = _MVR + QString::number(p - NodePosition);
            position.CollocatePosition = uint8_t(p);
            list->AddOne(position);
        }
    }
    // The added columns were copied with the template's original number, so they would otherwise
    // share one; each now gets its own index.
    if ((detailedConsistency || collocates) && official > 0)
        for (int i = official - 1; i < list->Count(); ++i)
            list->Items(i).data.OriginalColumn = int16_t(i);

    // Sets the colours afresh, replacing those that came with the standard set; the first column
    // gets the button face as its background.
    for (int i = 0; i < list->Count(); ++i) {
        grid_head_type32 &h = list->Items(i).data;
        h.TextColour = MyColourToRGB(clWindowText);
        h.BackgroundColour = MyColourToRGB(i == 0 ? clBtnFace : clWindow);
        h.TimelineBase = basis;
        h.DatesRounded = rounded ? 1 : 0;
    }
    // Done last because added columns can move the last non-computed one. The field is set
    // directly, as the method that refreshes it is private to the list.
    list->fNonExtraComputedColumns = list->LastNonComputedColumn();
    return list;
}
