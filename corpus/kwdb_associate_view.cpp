// The associate view of the key-word database: the display list that shows
// the associates of the row the user picks, with its cells and word cloud.

#include "corpus/kwdb_associate_view.h"

#include "outside/base_headingsu.h"
#include "outside/mykpsmall.h"
#include "outside/tokvault.h"

#include <cmath>

int32_t TKWDBList::CopyAssociates(int32_t n)
{
    if (n < 0 || n >= Count())
        return -1;
    TKWDBAssociateList &display = AssociateList();
    display.ClearButNotGridHeadings();
    display.SetUnicode(OperatingInUnicode());
    display.Base_KWDB_entry_rec = DBEntry(n)->data;
    const TKWDB_entry_rec &row = display.Base_KWDB_entry_rec;
    for (int32_t i = 0; i < row.associates.count; ++i) {
        MyYieldProcess();
        const TKWDBAssociateSlot &a = fAssociates.records[size_t(row.associates.first + i)];
        if (AssociateWorthyOfDisplay(a.n_text_files, a.association_strength))
            display.Add(CreateEntry<TKWDBAssociateEntry>(&display, OperatingInUnicode(), Associate(row, i)));
    }
    return display.Count();
}

TKWDBAssociate_rec TKWDBAssociateList::AssociateData(int32_t ARow) const
{
    return ARow >= 0 && ARow < Count() ? AssociateEntry(ARow)->data : TKWDBAssociate_rec();
}

QList<int32_t> TKWDBAssociateList::RelevantFilenumbers(int32_t ARow) const
{
    return ARow >= 0 && ARow < Count() ? AssociateEntry(ARow)->data.linked_numbers : QList<int32_t>();
}

float TKWDBAssociateList::NumericalData(int32_t ACol, int32_t ARow)
{
    if (ARow < 0 || ARow >= Count())
        return 0.0f;
    const TKWDBAssociate_rec &d = AssociateEntry(ARow)->data;
    const int32_t kind = ACol & 0xFF;
    if (kind > kwdbasscol_set)
        return float(GetParsedValue(ACol - OfficialStandardNOfHeaders(ListType()), ARow, ACol));
    switch (kind) {
    case kwdbasscol_N: return RowNumberValue(ARow);
    case kwdbasscol_strength: return d.association_strength;
    case kwdbasscol_texts: return float(d.n_text_files);
    case kwdbasscol_texts_percent: {
        // A list that was never given a row (every per-row associate list)
        // has no base texts: 0, not a division by zero.
        const int32_t baseTexts = Base_KWDB_entry_rec.n_files;
        return baseTexts > 0 ? float(int64_t(d.n_text_files) * 100 / baseTexts) : 0.0f;
    }
    default: return 1.0f;
    }
}

drawgrid_data_rec TKWDBAssociateList::DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly)
{
    drawgrid_data_rec d = TMVBaseList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    if (!d.InRange || d.TopLeft || ARow < 0 || ARow >= Count())
        return d;
    const int32_t kind = d.Column;
    if (d.heading.IsNumeric) {
        SetNumericCell(d, NumericalData(kind, ARow), TPercentColourPart::Text, TPercentRounding::HalfToEven);
        return d;
    }
    d.DataType = TextCellDataType;
    if (kind == kwdbasscol_word)
        d.Text = AssociateEntry(ARow)->Word();
    else if (kind >= kwdbasscol_set)
        d.Text = GetACategoryString(ARow, kind);
    return d;
}

TWordFreqAndSourceRec TKWDBAssociateList::GetNextCloudDatum()
{
    TWordFreqAndSourceRec result;
    const int32_t n = nextWordCloudNum;
    if (n >= 0 && n < Count()) {
        result.word = AssociateEntry(n)->Word();
        result.freq = AssociateEntry(n)->data.n_text_files;
        result.source = n + 1;
    }
    ++nextWordCloudNum;
    return result;
}
