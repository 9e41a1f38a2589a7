#pragma once
// The column headings of a results list: one heading record per grid column
// (captions, alignment, width, colours, decimal places, visibility, sort
// mark, what the column holds and its column totals), the heading block that
// saved lists carry, a user's customised layout per list kind, and the
// standard heading sets of the list kinds.
//
// Heading block, little-endian:
//   int32  count of headings (not used on reading)
//   byte   list kind
//   int32  minus the heading-format version (-5 or less); a block written
//          before versions were stored has the count here instead and reads
//          as version 0
//   int32  count of headings (only after a negative version)
//   per heading: the first 196 bytes of the record (byte 35 holds the
//          version), then the hint and the caption as stored strings
// Older versions store a shorter record (ReadOldGridHeadings) and, below
// version 2, their texts as 8-bit short strings or by heading number.

#include "outside/base_headingsu.h"
#include "outside/mdef.h"

#include <QIODevice>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TGridHeaderList;

// The heading-format version written today.
constexpr int32_t CurrentHeadingVersion = 5;

class TGridHeaderHolder {
public:
    TGridHeaderHolder() = default;
    explicit TGridHeaderHolder(const grid_head_type32 &e) : data(e) {}
    // A zeroed record, visible, in the window's text and background colours.
    static std::unique_ptr<TGridHeaderHolder> CreateBlank();

    // Stamps byte 35 with the version, then writes the 196 bytes, the hint
    // and the caption; true only when all three were written.
    bool SaveToStream(QIODevice &Stream, int32_t fMVVersion, const TGridHeaderList &list);
    // Reads one heading of a block of the given version; the list is the one
    // being read (its heading count so far decides older captions). False
    // when the record or its texts are not all there.
    bool ReadFromStream(QIODevice &Stream, int32_t fMVVersion, const TGridHeaderList &list);

    grid_head_type32 data;
};

class TGridHeaderList {
public:
    explicit TGridHeaderList(list_type x);
    TGridHeaderList(const TGridHeaderList &) = delete;
    TGridHeaderList &operator=(const TGridHeaderList &) = delete;

    int Count() const { return int(items_.size()); }
    // The holder at index; EListError outside 0..Count-1.
    TGridHeaderHolder &Items(int index) const;

    void Clear();
    void Delete(int index);
    void AddOne(const grid_head_type32 &e);
    // Inserts a copy of e at index (0..Count); EListError otherwise.
    void Insert(int index, const grid_head_type32 &e);
    void CopyFrom(const TGridHeaderList &Another);

    list_type ListType() const { return flist_type; }
    // A different kind removes every heading.
    void SetListType(list_type value);
    int32_t NonExtraComputedColumns() const { return fNonExtraComputedColumns; }

    // A zero-filled record when n is out of range.
    grid_head_type32 GetHeadingRec(int n) const;
    // Ignored when n is out of range, as are the setters below.
    void SetHeadingRec(int n, const grid_head_type32 &rec);
    void SetCaption(int n, const QString &text);
    void PutCaption(int n, const QString &text);
    // Empty when n is out of range.
    QString Caption(int n) const;
    // 2 when n is out of range.
    uint8_t Alignment(int n) const;
    void SetColumnWidth(int n, int16_t w);
    void SetVisible(int n, bool visible);
    void SetDecimalPlaces(int n, uint8_t d);
    // Zeros when n is out of range.
    std::array<float, ColumnTotalCount> GetColumnTotalRec(int n) const;
    void SetColumnTotalRec(int n, const std::array<float, ColumnTotalCount> &totals);

    int VisibleColumnCount() const;
    // 0 when none.
    int LastVisibleColumn() const;
    int LastNonComputedColumn() const;

    // Sort mark 2 (ascending) or 1 (descending) on colnumber, none elsewhere.
    void SetMainSortColumn(int colnumber, bool ascending);
    void SetDateHeadingsBasis(uint8_t basis, bool rounded);
    void EnsureColoursDiffer(int index);
    // Copies of all records; with a minimum width above 0 every heading of
    // original column 1 is at least that wide.
    TGrid_header_array ToHeaderArray(int minimumWidth) const;
    // "Total = 12.00; Maximum = ..." for a numeric column, the non-numerical
    // text for another one, empty out of range.
    QString ColumnTotalData(int aCol) const;

    // The user's customised headings of kind x when their file exists and
    // reads, else the standard set of x; true.
    bool LoadStandardSet(list_type x);
    bool ReadCustomised(list_type x);
    // Saves the headings as kind x's customised layout, replacing the old
    // file only when the whole file was written.
    bool SaveAsCustomised(list_type x);
    // The customised layout file of kind x in the user's read-write folder
    // ("Word List customised.dat"); empty for an unknown kind.
    static QString CustomisedFilename(list_type x);

    bool SaveToStream(QIODevice &Stream);
    // False, with the standard set of the kind read (none for an unknown
    // kind), when the block is broken: a count below 0 or beyond what the
    // stream holds, an unknown kind or version, a heading cut short.
    bool ReadFromStream(QIODevice &Stream);

    // Brings a mutual-information layout without a "With" column up to date.
    void CheckMIHeadings();

    int32_t fMVVersion = 1;
    int32_t fNonExtraComputedColumns = 0;
    list_type flist_type = 0;
    bool custom_list_read = false;

private:
    void RecomputeNonExtraComputed();
    void AppendStandardSet(list_type x);
    bool ReadBlock(QIODevice &Stream);

    std::vector<std::unique_ptr<TGridHeaderHolder>> items_;
    // Set while a customised file is being read, so that a file with too few
    // headings falls back to the standard set instead of reading itself again.
    bool readingCustomised_ = false;
    // Set when the last block read gave way to the standard set.
    bool fellBackToStandard_ = false;
};

// The standard headings of a list kind (none for kinds without a standard
// set), each with its caption and hint from its heading number, marked as
// percentages when it is a numeric "%" column, its index as original column
// number and colours that differ.
TGrid_header_array StandardGridHeadingsForListType(int type);

// The collocate horizons that new collocate heading lists span, as position
// codes (50 = the node); 45 and 55 until set.
void SetCollocateHorizons(const std::array<int16_t, 2> &horizons);
void SetCollocateHorizons(const TConcSettingsRec32 &settings);
TCollocSpan CollocateHorizons();

// A new heading list with the standard set of the type; a detailed
// consistency list (4) gets one numbered column per text (texts of them), a
// collocate list (5) one column per word position of the collocate horizons.
std::unique_ptr<TGridHeaderList> MakeGridHeaderListForListType(int type, uint8_t basis, bool rounded, int texts = 0);
