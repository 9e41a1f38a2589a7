// The sheet: its name and place in the workbook, outline groups, merged
// rectangles and used rectangle, frozen panes, protection, its exports as
// HTML and text, and the copy of another sheet's contents.
//
// TSheet's members, declared in XLSWorkbook.h.

#include "spreadsheet/XLSWorkbook_internal.h"

#include "spreadsheet/XLSWriterHTML.h"

#include <algorithm>
#include <functional>

using namespace xlsworkbook;

// A null workbook is accepted: the shared cell data is then null, and UpdateIndex and SetName test
// FWbk before they use it. The collections receive this while the sheet is still being built, so
// their constructors can keep the pointer but must not use members initialised after them.
TSheet::TSheet(TWorkbook *AWbk)
    : FWbk(AWbk),
      FCommonWorkbookCellData(AWbk ? AWbk->CommonWorkbookCellData() : nullptr),
      FCells(std::make_unique<TCells>(this)),
      FColumns(std::make_unique<TColumns>(this)),
      FRows(std::make_unique<TRows>(this)),
      FRanges(std::make_unique<TRanges>(this)),
      FPageSetup(std::make_unique<TPageSetup>(this)),
      FPageBreaks(std::make_unique<TCellCoords>()),
      FImages(std::make_unique<TXLSImages>(this)),
      FCellValidations(std::make_unique<TCellValidations>()),
      FCellComments(std::make_unique<TCellComments>())
{
}

TSheet::~TSheet() = default;

void TSheet::UpdateIndex()
{
    // The index stays -1 when there is no workbook or the sheet is not in its list. It is a stored
    // copy of the position, so it has to be refreshed after sheets are added, moved or removed.
    FIndex = -1;
    if (!FWbk || !FWbk->Sheets())
        return;
    for (int32_t i = 0; i < FWbk->Sheets()->Count(); ++i) {
        if (FWbk->Sheets()->GetSheet(i) == this)
            FIndex = i;
    }
}

void TSheet::SetName(const QString &AName)
{
    // The check comes before any change, so a refused name leaves the sheet as it was. A sheet
    // without a workbook is checked by a temporary, ownerless list, which has no neighbours to
    // compare with.
    TXLSErrorCode code = EXLS_NOERROR;
    if (FWbk && FWbk->Sheets())
        code = FWbk->Sheets()->ValidateSheetName(AName, this);
    else
        code = TSheets(nullptr).ValidateSheetName(AName);
    if (code != EXLS_NOERROR)
        throw EXLSError(code);
    // An unchanged name ends here without a rename notice, but only after it has passed the check
    // again.
    if (AName == FName)
        return;
    const QString oldName = FName;
    FName = AName;
    // The notice goes out when FName already holds the new name, so the old one is passed along
    // with it.
    if (FWbk && FWbk->Sheets())
        FWbk->Sheets()->SheetRenamed(this, oldName);
}

namespace {

// Both ends are included, and a range with AFrom above ATo does nothing. The index is wider than
// the callers' 16-bit rows on purpose: a 16-bit counter could not get past 65535 and the loop
// would not end. AItem must return a non-null item.
void changeOutlineLevels(int32_t AFrom, int32_t ATo, bool ADeeper,
                         const std::function<std::shared_ptr<TCustomRowCol>(int32_t)> &AItem)
{
    for (int32_t index = AFrom; index <= ATo; ++index) {
        if (ADeeper)
            AItem(index)->IncOutlineLevel();
        else
            AItem(index)->DecOutlineLevel();
    }
}

}  // namespace

void TSheet::GroupRows(uint16_t ARowFrom, uint16_t ARowTo)
{
    changeOutlineLevels(ARowFrom, ARowTo, true, [this](int32_t row) { return FRows->GetRow(row); });
}

void TSheet::GroupColumns(uint8_t AColumnFrom, uint8_t AColumnTo)
{
    changeOutlineLevels(AColumnFrom, AColumnTo, true, [this](int32_t column) { return FColumns->GetColumn(column); });
}

void TSheet::UnGroupRows(uint16_t ARowFrom, uint16_t ARowTo)
{
    changeOutlineLevels(ARowFrom, ARowTo, false, [this](int32_t row) { return FRows->GetRow(row); });
}

void TSheet::UnGroupColumns(uint8_t AColumnFrom, uint8_t AColumnTo)
{
    changeOutlineLevels(AColumnFrom, AColumnTo, false, [this](int32_t column) { return FColumns->GetColumn(column); });
}

// The first merged range that holds the cell decides, in the order of the ranges. ARect is written
// only on a hit, so the caller's value survives a false result.
bool TSheet::FindMergedRectContainingCellCoord(uint16_t ARow, uint8_t AColumn, TRangeRect &ARect) const
{
    for (int32_t i = 0; i < FRanges->RangesCount(); ++i) {
        const TRange *range = FRanges->GetRange(i);
        TRangeRect rect;
        if (range->Merged() && range->FindRectContainingCellCoord(ARow, AColumn, rect)) {
            ARect = rect;
            return true;
        }
    }
    return false;
}

bool TSheet::FindMergedRectContainingCell(const TCell &ACell, TRangeRect &ARect) const
{
    return FindMergedRectContainingCellCoord(ACell.Row(), uint8_t(ACell.Col() & 0xFF), ARect);
}

// Every stored cell counts, whatever its value. Without cells the result is false and ARect is
// untouched; the export methods rely on that to do nothing.
bool TSheet::GetUsedRect(TRangeRect &ARect) const
{
    if (FCells->Count() == 0)
        return false;
    // The limits start at the opposite extremes so that the first cell sets all four. Cells at row
    // 2, column 5 and row 7, column 1 give rows 2 to 7 and columns 1 to 5.
    uint16_t rowFrom = uint16_t(kLastRow);
    uint16_t rowTo = 0;
    uint16_t columnFrom = uint16_t(kLastColumn);
    uint16_t columnTo = 0;
    for (int32_t i = 0; i < FCells->Count(); ++i) {
        const std::shared_ptr<TCell> cell = FCells->GetItemByIndex(i);
        rowFrom = std::min(rowFrom, cell->Row());
        rowTo = std::max(rowTo, cell->Row());
        columnFrom = std::min(columnFrom, cell->Col());
        columnTo = std::max(columnTo, cell->Col());
    }
    ARect.RowFrom = rowFrom;
    ARect.RowTo = rowTo;
    ARect.ColumnFrom = uint8_t(columnFrom);
    ARect.ColumnTo = uint8_t(columnTo);
    return true;
}

// The point counts the rows above and the columns left of the split. Freeze(1, 0) holds the top
// row, and Freeze(0, 0) removes the panes, since the writer takes zero in both as not frozen.
void TSheet::Freeze(uint16_t ARow, uint8_t AColumn)
{
    WindowOptions.FreezePoint.Row = ARow;
    WindowOptions.FreezePoint.Column = AColumn;
}

void TSheet::Protect(const QByteArray &APassword) { ProtectWithMode(APassword, kDefaultProtectMode); }

void TSheet::ProtectWithMode(const QByteArray &APassword, uint16_t AProtectMode)
{
    // The hash is made before any field is set, so an exception here keeps the old protection
    // whole. The writer reads a hash of 0 as an unprotected sheet.
    const uint16_t hash = SheetPasswordHash(APassword);
    FProtectPassword = APassword;
    FProtectPasswordHash = hash;
    FProtectMode = AProtectMode;
}

// The password is compared through the stored hash, not with FProtectPassword. A mismatch returns
// false and changes nothing.
bool TSheet::UnProtect(const QByteArray &APassword)
{
    if (!passwordMatches(APassword, FProtectPasswordHash))
        return false;
    UnProtectWithoutPassword();
    return true;
}

void TSheet::UnProtectWithoutPassword()
{
    FProtectPassword.clear();
    FProtectPasswordHash = 0;
    FProtectMode = kDefaultProtectMode;
}

// A sheet without cells has no used rectangle, so no file is made and no error is raised.
void TSheet::SaveAsHTML(const QString &AFileName)
{
    TRangeRect rect;
    if (GetUsedRect(rect))
        SaveRectAsHTML(AFileName, rect);
}

void TSheet::SaveToStreamAsHTML(QIODevice &AStream)
{
    TRangeRect rect;
    if (GetUsedRect(rect))
        SaveRectToStreamAsHTML(AStream, rect);
}

void TSheet::SaveRectAsHTML(const QString &AFileName, const TRangeRect &ARect)
{
    TXLSWriterHTML(this).Save(AFileName, ARect);
}

void TSheet::SaveRectToStreamAsHTML(QIODevice &AStream, const TRangeRect &ARect)
{
    TXLSWriterHTML(this).SaveToStream(AStream, ARect);
}

void TSheet::SaveAsTXT(const QString &AFileName, TTXTFileType AFileType, TTXTEncoding AEncoding)
{
    TRangeRect rect;
    if (GetUsedRect(rect))
        SaveRectAsTXT(AFileName, AFileType, rect, AEncoding);
}

// AFields is not passed on here, so the rectangle export runs with its declared default.
void TSheet::SaveToStreamAsTXT(QIODevice &AStream, TTXTFileType AFileType, TTXTEncoding AEncoding)
{
    TRangeRect rect;
    if (GetUsedRect(rect))
        SaveRectToStreamAsTXT(AStream, AFileType, rect, AEncoding);
}

void TSheet::SaveRectAsTXT(const QString &AFileName, TTXTFileType AFileType, const TRangeRect &ARect,
                           TTXTEncoding AEncoding)
{
    TXLSWriterTXT(this).Save(AFileName, AFileType, ARect, AEncoding);
}

void TSheet::SaveRectToStreamAsTXT(QIODevice &AStream, TTXTFileType AFileType, const TRangeRect &ARect,
                                   TTXTEncoding AEncoding, TTXTFields AFields)
{
    TXLSWriterTXT(this).SaveToStream(AStream, AFileType, ARect, AEncoding, AFields);
}

// Cells, rows and columns are matched by position and overwritten, while ranges, page breaks and
// pictures are added to those already here. ASource must be another sheet: the range and picture
// loops read its count on each turn while they add to this one.
void TSheet::CopyContentsFrom(const TSheet &ASource)
{
    for (int32_t i = 0; i < ASource.FCells->Count(); ++i) {
        const std::shared_ptr<TCell> source = ASource.FCells->GetItemByIndex(i);
        FCells->GetCell(source->Row(), source->Col())->CopyDataFrom(source.get());
    }
    for (int32_t i = 0; i < ASource.FRows->Count(); ++i) {
        const auto source = std::static_pointer_cast<TRow>(ASource.FRows->GetItemByIndex(i));
        FRows->GetRow(source->Index())->AssignFrom(*source);
    }
    for (int32_t i = 0; i < ASource.FColumns->Count(); ++i) {
        const auto source = std::static_pointer_cast<TColumn>(ASource.FColumns->GetItemByIndex(i));
        FColumns->GetColumn(source->Index())->AssignFrom(*source);
    }
    for (int32_t i = 0; i < ASource.FRanges->RangesCount(); ++i)
        FRanges->Add()->AssignFrom(*ASource.FRanges->GetRange(i));
    FPageSetup->AssignFrom(*ASource.FPageSetup);
    FPageBreaks->AddCellCoords(*ASource.FPageBreaks);
    // Held bytes go with the picture: a picture read from a file has no file
    // name to load them from again.
    for (int32_t i = 0; i < ASource.FImages->Count(); ++i)
        FImages->AddItem(ASource.FImages->GetImage(i)->Clone());
    // The frozen panes travel with these options. Name and protection stay those of this sheet.
    WindowOptions = ASource.WindowOptions;
}
