// What the grid shows of a list: its headings, the cells every list fills
// the same way (the title row, the row numbers, the total rows, the marks
// of an entry), an entry's cells as one line, and the column totals.
//
// TMVBaseDataClass's grid cells (the grid cells group, DrawgridDataRec)
// and ComputeColumnTotals, declared in work_MV_base.h.

#include "core/work_MV_base.h"

#include "core/chosenfilesbase_private.h"
#include "outside/base_headingsu.h"
#include "outside/colour_routines.h"
#include "outside/generalruntime_const.h"
#include "outside/my_string_functions.h"
#include "outside/mykpsmall.h"
#include "outside/rtl_formatting.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Builds what a grid cell shows and the figures behind the total rows. DrawgridDataRec takes a
// heading, decides whether the cell belongs to the title row, the row numbers, a total row or an
// entry, and fills one record with text, value, colours and marks. Grid row 0 is the title, the
// next ColumnTotalRows rows are totals and the entries follow. ComputeColumnTotals must run before
// the total rows have figures: it stores them in the headings, from which DrawgridDataRec copies
// them. EntryDetailsAsString goes through the same cell records to turn one entry into a line of
// text.
constexpr int ColumnTotalValues = 17;
// With the five values before FirstDivisionValue, 12 shares fill the 17 slots exactly (5 + 12), so
// these constants must change together.
constexpr int MostDivisions = 12;
// The first of the division shares among the column-total values.
constexpr int FirstDivisionValue = 5;

}  // namespace

// The colours are adjusted in the returned copy only; the stored heading keeps its own.
grid_head_type32 TMVBaseDataClass::OneGridHeading(int32_t index) const
{
    grid_head_type32 heading = fGridHeadings->GetHeadingRec(index);
    TColor text = heading.TextColour;
    TColor background = heading.BackgroundColour;
    ForceColoursToDiffer(text, background);
    heading.TextColour = text;
    heading.BackgroundColour = background;
    return heading;
}

int32_t TMVBaseDataClass::Original_Column(int32_t ACol) const
{
    return fGridHeadings->GetHeadingRec(ACol).OriginalColumn;
}

// Takes the caption from d.heading, so the caller must have filled the heading first.
void TMVBaseDataClass::TopRowDataRec(int32_t, drawgrid_data_rec &d) const
{
    d.TopLeft = 1;
    d.DataType = TextCellDataType;
    d.Text = d.heading.Caption;
}

void TMVBaseDataClass::LeftmostColumnDataRec(int32_t ARow, drawgrid_data_rec &d) const
{
    d.TopLeft = 1;
    d.heading.Alignment = 0;
    d.heading.DecimalPlaces = 0;
    d.DataType = IntegerCellDataType;
    d.Value = float(ARow);
}

// A heading that is not numeric leaves DataType as the caller set it. For numeric ones, 0 decimal
// places gives an integer cell and 2 gives a real one.
void TMVBaseDataClass::SetDDT_Type(drawgrid_data_rec &d)
{
    if (d.heading.IsNumeric)
        d.DataType = d.heading.DecimalPlaces > 0 ? RealCellDataType : IntegerCellDataType;
}

void TMVBaseDataClass::SetNumericCell(drawgrid_data_rec &d, float value, TPercentColourPart part,
                                      TPercentRounding rounding)
{
    SetDDT_Type(d);
    d.Value = value;
    if (!d.heading.ShowAsPercentages || !GetShouldColourPercentages())
        return;
    // The two roundings differ on exact halves: 2.5 becomes 2 with HalfToEven (under the default
    // rounding mode) and 3 with lround, which can pick another colour.
    const int32_t percent = rounding == TPercentRounding::HalfToEven ? int32_t(std::nearbyint(d.Value))
                                                                     : int32_t(std::lround(d.Value));
    int32_t &colour = part == TPercentColourPart::Text ? d.heading.TextColour : d.heading.BackgroundColour;
    colour = GetAPercentageColour(percent);
}

uint8_t TMVBaseDataClass::ColumnSortMark(int32_t n) const
{
    if (fListBusy || n < 0 || n >= fGridHeadings->Count())
        return 0;
    return fGridHeadings->GetHeadingRec(n).SortMark;
}

// These marks live in the private data, so an entry without any answers 0 at once.
uint8_t TMVBaseDataClass::EntryStatusFlags(int32_t n) const
{
    const TMVBaseListObject *entry = checkedEntry(n, "trying to get Special Features index %d (Count = %d)");
    if (!entry || !entry->privateobj)
        return 0;
    const TPrivateObj &p = *entry->privateobj;
    uint8_t flags = 0;
    // Annotations with text but colour 0 do not set the flag.
    for (int i = 0; i < p.annotations.Count(); ++i)
        if (p.annotations.Items(i).colour != 0)
            flags |= EntryStatusColouredAnnotation;
    if (p.JoinedElsewhere())
        flags |= EntryStatusJoinedElsewhere;
    if (!p.ExtraFontList.IsEmpty())
        flags |= EntryStatusExtraFonts;
    if (!p.joinlist.isEmpty())
        flags |= EntryStatusHasJoined;
    if (p.Matched())
        flags |= EntryStatusMatched;
    if (p.Marcacao() == 1)
        flags |= EntryStatusFirstMarking;
    else if (p.Marcacao() != 0)
        flags |= EntryStatusOtherMarking;
    if (p.Deleted())
        flags |= EntryStatusDeleted;
    return flags;
}

// ARow works both ways: it comes in as a grid row and goes out as a position among the entries,
// negative for title and total rows. With 17 total rows, grid row 18 goes out as 0 and the title
// row as -18. For an ordinary entry cell only marks and colours are set here, not the value.
drawgrid_data_rec TMVBaseDataClass::DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool)
{
    drawgrid_data_rec d;
    d.heading = OneGridHeading(ACol);
    d.Column = d.heading.OriginalColumn;
    d.Row = ARow;
    const int32_t totalRows = std::max(ColumnTotalRows, 0);
    if (ARow == 0 && d.Column == 0) {
        d.TopLeft = 1;
        d.heading.Alignment = 0;
        d.DataType = TextCellDataType;
        d.Text = QString(_MVN);
    } else if (ARow == 0) {
        TopRowDataRec(ACol, d);
    } else if (d.Column == 0) {
        LeftmostColumnDataRec(ARow, d);
        // Replaces the number just set by LeftmostColumnDataRec, so that counting starts at the
        // first entry: with 17 total rows, grid row 18 shows 1.
        d.Value = float(ARow - totalRows);
        if (fColumnTotalsComputed && ARow > 0 && ARow <= totalRows && ARow <= ColumnTotalValues) {
            d.DataType = TextCellDataType;
            const QString label(TBaseDescriptivesStrings[size_t(ARow - 1)]);
            // From the sixth total row on, the label is a pattern filled with the share's number
            // and the number of shares: with 13 total rows, row 6 gets 1 and 8.
            d.Text = ARow - 1 >= FirstDivisionValue ? Format(label, {ARow - FirstDivisionValue, totalRows - FirstDivisionValue})
                                                    : label;
        }
    }
    d.MainColumn = MainWordColumn() == d.Column ? 1 : 0;

    const int32_t position = ARow - 1;
    const int32_t entryPosition = position - totalRows;
    if (position >= 0 && position < totalRows) {
        // A total row.
        d.InRange = 1;
        if (ShowColumnTotals && d.heading.IsNumeric && d.Column != 0 && position < ColumnTotalValues) {
            d.heading.VisibilityThreshold = -99999.0f;
            d.Value = d.heading.ColumnTotals[size_t(position)];
            // Total, maximum and minimum (positions 0 to 2) show no decimals; mean, deviation and
            // shares show at least one. This must precede SetDDT_Type, which picks the cell type
            // from the decimal places.
            d.heading.DecimalPlaces = position <= 2 ? 0 : std::max<uint8_t>(d.heading.DecimalPlaces, 1);
            SetDDT_Type(d);
        }
    } else if (position >= 0) {
        d.InRange = entryPosition < OverallCount() + fCount ? 1 : 0;
        // InRange can be 1 for positions at or beyond fCount, so the second test is needed before
        // an entry is looked up.
        if (d.InRange && entryPosition < fCount) {
            // Marks are read from the converted index e, while the caller gets back the
            // unconverted entryPosition through ARow.
            const int32_t e = ConvertedForFrequency(entryPosition, aGridKind);
            const uint8_t flags = EntryStatusFlags(e);
            // The flag says that some column of the entry has a coloured annotation, not that this
            // one has; a colour of 0 here therefore leaves HasBackground at 0.
            if ((flags & EntryStatusColouredAnnotation) && fColumnSetnums.IndexOf(d.Column) >= 0) {
                d.heading.BackgroundColour = GetACategoryColour(e, d.Column);
                d.heading.HasBackground = d.heading.BackgroundColour != 0 ? 1 : 0;
            }
            d.Deleted = (flags & EntryStatusDeleted) ? 1 : 0;
            d.Marking = (flags & EntryStatusFirstMarking) ? 1 : (flags & EntryStatusOtherMarking) ? 2 : 0;
            d.Matched = (flags & EntryStatusMatched) ? 1 : 0;
            d.HasJoined = (flags & EntryStatusHasJoined) ? 1 : 0;
            d.JoinedElsewhere = (flags & EntryStatusJoinedElsewhere) ? 1 : 0;
            // ExtraFont points into the entry's private data, so the record must not outlive the
            // entry. The flag is set only when that data exists.
            if (flags & EntryStatusExtraFonts)
                d.ExtraFont = &GetEntry(e)->privateobj->ExtraFontList;
        }
    }
    ARow = entryPosition;
    return d;
}

QString TMVBaseDataClass::EntryDetailsAsString(int32_t index)
{
    const TLocaleFormatSettings settings = FormatSettingsFromLocale(QLocale());
    QString line;
    for (int32_t column = 1; column < fGridHeadings->Count(); ++column) {
        const grid_head_type32 heading = fGridHeadings->GetHeadingRec(column);
        if (!heading.Visible || heading.ScreenWidth < 3)
            continue;
        // Reverses the row arithmetic of DrawgridDataRec: entry 0 under 17 total rows is grid row
        // 18. It is worked out afresh for each column because the call overwrites row.
        int32_t row = index + 1 + std::max(ColumnTotalRows, 0);
        const drawgrid_data_rec d = DrawgridDataRec(column, row, BaseGridKind, true);
        QString cell;
        switch (d.DataType) {
        case TextCellDataType: cell = d.Prefix + d.Text + d.Suffix; break;
        case IntegerCellDataType:
        case RealCellDataType:
            // The pattern gets one zero per decimal place, so two places give "###0,.00".
            cell = FormatFloat(QStringLiteral("###0,.") + QString(d.heading.DecimalPlaces, QLatin1Char('0')), d.Value,
                               settings);
            break;
        case DateCellDataType:
            cell = d.JulianDate == 0 ? QStringLiteral("??") : JulianToStringRemovingConst(d.JulianDate);
            break;
        default: break;
        }
        AddWithTab(line, heading.Caption + QStringLiteral(": ") + cell);
    }
    return line;
}

void TMVBaseDataClass::ComputeColumnTotals(int32_t divisions)
{
    // With no divisions the totals only count as not computed, which hides their labels; stored
    // figures and ShowColumnTotals stay as they are.
    fColumnTotalsComputed = divisions > 0;
    if (divisions <= 0)
        return;
    divisions = std::min(divisions, MostDivisions);
    ShowColumnTotals = true;

    struct TColumnSums {
        double total = 0;
        double mean = 0;
        double squaredDeviations = 0;
        double maximum = -std::numeric_limits<double>::infinity();
        double minimum = std::numeric_limits<double>::infinity();
        std::array<double, MostDivisions> divisionSums{};
    };
    const int32_t headings = fGridHeadings->Count();
    std::vector<TColumnSums> sums(size_t(std::max(headings, 0)));
    std::vector<bool> numeric(sums.size(), false);
    for (int32_t c = 0; c < headings; ++c) {
        // Old figures go before the long pass starts, so columns that get no new ones do not keep
        // them.
        fGridHeadings->SetColumnTotalRec(c, {});
        numeric[size_t(c)] = fGridHeadings->GetHeadingRec(c).IsNumeric != 0;
    }
    const double divisionSize = double(fCount) / divisions;
    for (int32_t i = 0; i < fCount; ++i) {
        // Ten entries in 4 divisions give a size of 2.5, so entries 0-2, 3-4, 5-7 and 8-9 form the
        // divisions. The clamp keeps a rounding error from indexing past the last one.
        const int division = std::clamp(int(std::trunc(i / divisionSize)), 0, divisions - 1);
        for (int32_t c = 1; c < headings; ++c) {
            if (!numeric[size_t(c)])
                continue;
            TColumnSums &s = sums[size_t(c)];
            const double v = NumericalData(c, i);
            s.minimum = std::min(s.minimum, v);
            if (!(v <= s.maximum))
                s.maximum = v;
            s.divisionSums[size_t(division)] += v;
            s.total += v;
            // A running variance that avoids a second pass. It needs the mean of the earlier
            // values, so it must come before the mean is updated. For 2 then 4 the sum grows by 2
            // * 2 * 1 / 2 = 2, and the mean becomes 3.
            s.squaredDeviations += (v - s.mean) * (v - s.mean) * i / (i + 1.0);
            s.mean = (i * s.mean + v) / (i + 1.0);
        }
        MyYieldProcess();
    }
    for (int32_t c = 1; c < headings; ++c) {
        std::array<float, ColumnTotalValues> record{};
        // An empty list or a column that is not numeric stores zeros, which keeps the infinite
        // starting values of maximum and minimum out of the record.
        if (numeric[size_t(c)] && fCount > 0) {
            const TColumnSums &s = sums[size_t(c)];
            // The sample form, divided by the count less one; a single entry would divide by zero
            // and so gets 0.
            const double deviation = fCount < 2 ? 0.0 : std::sqrt(s.squaredDeviations / (fCount - 1));
            record[0] = float(s.total);
            record[1] = float(s.maximum);
            record[2] = float(s.minimum);
            record[3] = float(s.mean);
            record[4] = float(deviation);
            // Shares are percentages of the column total: 50 out of 200 gives 25. A total of zero
            // or less gives 0, and slots beyond the divisions in use stay 0.
            for (int k = 0; k < divisions; ++k)
                record[size_t(FirstDivisionValue + k)] = s.total > 0 ? float(s.divisionSums[size_t(k)] * 100.0 / s.total) : 0.0f;
        }
        fGridHeadings->SetColumnTotalRec(c, record);
    }
}
