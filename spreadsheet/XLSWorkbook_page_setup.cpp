// Page set-up: a sheet's print area, its title rows and columns, and the
// copy of another sheet's printing options.
//
// TPageSetup's members, declared in XLSWorkbook.h.

#include "spreadsheet/XLSWorkbook.h"

TPageSetup::TPageSetup(TSheet *ASheet) : FSheet(ASheet), FPrintArea(std::make_unique<TRange>(ASheet)) {}

TPageSetup::~TPageSetup() = default;

void TPageSetup::PrintTitleRows(int32_t RowFrom, int32_t RowTo)
{
    FPrintRowsOnEachPageFrom = RowFrom;
    FPrintRowsOnEachPageTo = RowTo;
}

void TPageSetup::PrintTitleColumns(int32_t ColumnFrom, int32_t ColumnTo)
{
    FPrintColumnsOnEachPageFrom = ColumnFrom;
    FPrintColumnsOnEachPageTo = ColumnTo;
}

void TPageSetup::AssignFrom(const TPageSetup &ASource)
{
    // TRange::AssignFrom appends rectangles, so the copy starts empty.
    auto printArea = std::make_unique<TRange>(FSheet);
    printArea->AssignFrom(*ASource.FPrintArea);
    FPrintArea = std::move(printArea);
    static_cast<TPageSetupOptions &>(*this) = ASource;
    FPrintRowsOnEachPageFrom = ASource.FPrintRowsOnEachPageFrom;
    FPrintRowsOnEachPageTo = ASource.FPrintRowsOnEachPageTo;
    FPrintColumnsOnEachPageFrom = ASource.FPrintColumnsOnEachPageFrom;
    FPrintColumnsOnEachPageTo = ASource.FPrintColumnsOnEachPageTo;
}
