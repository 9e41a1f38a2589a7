// The associate view of the key-word database: the display list that shows
// the associates of the row the user picks, with its cells and word cloud.

#include "corpus/kwdb_associate_view.h"

#include "outside/base_headingsu.h"
#include "outside/mykpsmall.h"
#include "outside/tokvault.h"

#include <cmath>

// Rebuilds the associate display from row n. The result is the number of associates shown, which
// can be lower than the row's own count because weak ones are filtered out; 0 therefore means none
// qualified, while -1 means n is no row and the display was left as it was.
int32_t TKWDBList::CopyAssociates(int32_t n)
{
    if (n < 0 || n >= Count())
        return -1;
    TKWDBAssociateList &display = AssociateList();
    display.ClearButNotGridHeadings();
    display.SetUnicode(OperatingInUnicode());
    // NumericalData later divides by this record's n_files, so it must belong to the same row as
    // the associates added below.
    display.Base_KWDB_entry_rec = DBEntry(n)->data;
    const TKWDB_entry_rec &row = display.Base_KWDB_entry_rec;
    for (int32_t i = 0; i < row.associates.count; ++i) {
        MyYieldProcess();
        // A row's associates lie side by side in the shared records: first 10 and count 3 means
        // slots 10, 11 and 12. The slot is tested before an entry is created for it.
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
    // The low byte of the column number selects the kind, so column 259 (0x103) has kind 3.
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
        // Widening to 64 bits keeps the product from overflowing, and the integer division drops
        // the fraction: 2 texts of 3 give 66.
        return baseTexts > 0 ? float(int64_t(d.n_text_files) * 100 / baseTexts) : 0.0f;
    }
    default: return 1.0f;
    }
}

drawgrid_data_rec TKWDBAssociateList::DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly)
{
    drawgrid_data_rec d = TMVBaseList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    FillEntryCell(d, ARow, Count(), {TPercentColourPart::Text, TPercentRounding::HalfToEven, true},
                  [&](drawgrid_data_rec &cell, int32_t kind) {
                      // Unlike in NumericalData, kwdbasscol_set itself is included here, since its
                      // cell shows text.
                      if (kind == kwdbasscol_word)
                          cell.Text = AssociateEntry(ARow)->Word();
                      else if (kind >= kwdbasscol_set)
                          cell.Text = GetACategoryString(ARow, kind);
                  });
    return d;
}

TWordFreqAndSourceRec TKWDBAssociateList::GetNextCloudDatum()
{
    return NextCloudDatum([this](int32_t row, TWordFreqAndSourceRec &datum) {
        datum.word = AssociateEntry(row)->Word();
        // Words are weighted by how many texts they occur in, not by association strength.
        datum.freq = AssociateEntry(row)->data.n_text_files;
        return true;
    });
}
