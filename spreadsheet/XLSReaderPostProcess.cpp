// The steps after the last record of a read: defined names to print areas,
// print titles and named ranges, formula tokens to formula text, the default
// cell format, and drawing shapes to sheet pictures and cell comments.

#include "spreadsheet/XLSReader.h"

#include "spreadsheet/PtgParser.h"
#include "spreadsheet/XLSCellComment.h"
#include "spreadsheet/XLSError.h"
#include "spreadsheet/XLSLinkTable.h"
#include "spreadsheet/XLSMsoDraw.h"
#include "spreadsheet/XLSWorkbook.h"

#include <algorithm>

namespace {

// Zero-based index of the last row, as kLastColumn is of the last column: 65536 rows by 256
// columns. The two bound lookups and comment positions, and also decide whether a print title
// rectangle spans the whole sheet.
constexpr int32_t kLastRow = 65535;
constexpr int32_t kLastColumn = 255;

// Anchor columns arrive masked to 16 bits and can run up to 65535, so the range test keeps those
// past the sheet's edge away from FindColumn. They count at the default width, like columns
// FindColumn has no entry for.
int32_t columnWidthPx(TSheet &ASheet, int32_t AColumn)
{
    const auto column = AColumn >= 0 && AColumn <= kLastColumn ? ASheet.Columns()->FindColumn(AColumn) : nullptr;
    return column ? column->VisibleWidthPx() : DefaultColumnWidthPx();
}

int32_t rowHeightPx(TSheet &ASheet, int32_t ARow)
{
    const auto row = ARow >= 0 && ARow <= kLastRow ? ASheet.Rows()->FindRow(ARow) : nullptr;
    return row ? row->VisibleHeightPx() : DefaultRowHeightPx();
}

// The pixel offsets and size of a shape from its anchor and the sheet's
// column widths and row heights.
struct TShapePixels {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
};

// The size runs from the start cell's edge to the end point, less the start offset. With columns
// 64 pixels wide, an anchor from column 1 plus 10 pixels to column 3 plus 5 pixels is 5 - 10 + 64
// + 64 = 123 wide. An end before the start skips the loop and can leave a negative size, which the
// callers must clamp.
TShapePixels shapePixels(TSheet &ASheet, const TMSOClientAnchor &A)
{
    TShapePixels px;
    // The mask brings an index into 0 to 65535, which also bounds the number of steps in the two
    // loops below.
    const int32_t columnFrom = A.ColumnFrom & 0xFFFF, columnTo = A.ColumnTo & 0xFFFF;
    const int32_t rowFrom = A.RowFrom & 0xFFFF, rowTo = A.RowTo & 0xFFFF;
    px.Left = ColumnAnchorOffsetToPx(A.ColumnFromAddition, columnWidthPx(ASheet, columnFrom));
    px.Top = RowAnchorOffsetToPx(A.RowFromAddition, rowHeightPx(ASheet, rowFrom));
    // The sum is kept in 64 bits because tens of thousands of widths may be added; it is clamped
    // to 32 bits only at the end.
    int64_t width = ColumnAnchorOffsetToPx(A.ColumnToAddition, columnWidthPx(ASheet, columnTo)) - px.Left;
    for (int32_t c = columnFrom; c < columnTo; ++c)
        width += columnWidthPx(ASheet, c);
    int64_t height = RowAnchorOffsetToPx(A.RowToAddition, rowHeightPx(ASheet, rowTo)) - px.Top;
    for (int32_t r = rowFrom; r < rowTo; ++r)
        height += rowHeightPx(ASheet, r);
    px.Width = int32_t(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX));
    px.Height = int32_t(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX));
    return px;
}

// Reads a little-endian word. There is no bounds check here, so the caller must know that the byte
// at AAt + 1 exists; both callers test the size first.
uint16_t wordAt(const QByteArray &AData, qsizetype AAt)
{
    return uint16_t(uint8_t(AData[AAt]) | (uint8_t(AData[AAt + 1]) << 8));
}

// The rich-format description of a comment's raw TXO runs (8 bytes each:
// character position, file font number, 4 bytes unused). A run covers the
// characters after its position up to the next run's position, the last one
// up to the text's end; runs of no characters are dropped.
QByteArray txoRunsToRichFormat(const QByteArray &ARuns, int32_t ATextLength, TVirtualFontTable &AFontTable)
{
    struct TRun {
        int32_t Position;
        int32_t Font;
    };
    std::vector<TRun> runs;
    for (qsizetype at = 0; ARuns.size() - at >= 8; at += 8)
        runs.push_back({wordAt(ARuns, at), FileFontToTableFont(wordAt(ARuns, at + 2))});
    QByteArray description;
    for (size_t i = 0; i < runs.size(); ++i) {
        // With runs at 0 and 5 in a text of 12 characters, the groups are 1 to 5 and 6 to 12. Of
        // two runs at the same position the earlier one is dropped, and so is a run whose
        // successor lies before it.
        const int32_t next = i + 1 < runs.size() ? runs[i + 1].Position : ATextLength;
        if (next <= runs[i].Position)
            continue;
        QByteArray group;
        // Stored positions count from 0 while the group takes a first and last character counted
        // from 1, hence the + 1 on the start alone.
        FontToRichFormatGroup(runs[i].Position + 1, next, runs[i].Font, group, AFontTable);
        description += group;
    }
    return description;
}

}  // namespace

// The order matters: the defined names live in the link table's local document, so they have to be
// applied before ClearLocalDocumentData.
void TXLSReader::PostProcess()
{
    ApplyDefinedNames();
    ApplyFormulas();
    FWorkbook->XFTable()->UpdateDefaultIndex();
    FLinkTable->ClearLocalDocumentData();
    if (FOptions.ReadDrawings)
        ApplyDrawings();
}

void TXLSReader::ApplyDefinedNames()
{
    TXLSLinkDocument *local = FLinkTable->LocalDocument();
    if (!local)
        return;
    TSheets *sheets = FWorkbook->Sheets();
    for (int32_t i = 0; i < local->NamesCount(); ++i) {
        TXLSLinkName *name = local->GetName(i);
        // The cast turns a negative index such as -1 into 65535, so the single comparison below
        // also skips names tied to no sheet.
        const int32_t sheetIndex = uint16_t(name->SheetIndex());
        if (sheetIndex >= sheets->Count())
            continue;
        TSheet *sheet = sheets->GetSheet(sheetIndex);
        switch (name->BuiltInName()) {
        case binPrintArea:
            sheet->PageSetup()->PrintArea()->AddRangeRects(name->Area());
            break;
        case binPrintTitles: {
            // Title rows are a rectangle over every column, title columns one
            // over every row; a rectangle that is neither counts by its place
            // (rows first, columns second).
            TPageSetup *setup = sheet->PageSetup();
            for (int32_t r = 0; r < name->Area().RectsCount() && r < 2; ++r) {
                TRangeRect rect;
                name->Area().GetRect(r, rect);
                const bool allColumns = rect.ColumnFrom == 0 && rect.ColumnTo == kLastColumn;
                const bool allRows = rect.RowFrom == 0 && rect.RowTo == kLastRow;
                // A rectangle over all columns sets the rows wherever it stands, even if it covers
                // all rows too. Columns 0 to 255 with rows 0 to 1 repeats rows 0 and 1. If both
                // rectangles set rows, the second replaces the first.
                if (allColumns || (!allRows && r == 0)) {
                    setup->SetPrintRowsOnEachPageFrom(rect.RowFrom);
                    setup->SetPrintRowsOnEachPageTo(rect.RowTo);
                } else {
                    setup->SetPrintColumnsOnEachPageFrom(rect.ColumnFrom);
                    setup->SetPrintColumnsOnEachPageTo(rect.ColumnTo);
                }
            }
            break;
        }
        case binNoName: {
            TRange *range = sheet->Ranges()->Add();
            range->AddRangeRects(name->Area());
            range->SetName(name->Name());
            break;
        }
        default:
            break;
        }
    }
}

// Until this step a cell's formula holds a decimal index into FFormulas, not formula text. Each
// entry there is two bytes of options followed by the tokens.
void TXLSReader::ApplyFormulas()
{
    if (FFormulas.Count() == 0)
        return;
    TPtgParser &parser = PtgParser();
    TSheets *sheets = FWorkbook->Sheets();
    for (int32_t s = 0; s < sheets->Count(); ++s) {
        TCells *cells = sheets->GetSheet(s)->Cells();
        for (int32_t i = 0; i < cells->Count(); ++i) {
            const auto cell = cells->GetItemByIndex(i);
            const QByteArray position = cell->Formula();
            if (position.isEmpty())
                continue;
            bool parsed = false;
            try {
                bool isNumber = false;
                const int32_t n = position.toInt(&isNumber);
                if (isNumber && n >= 0 && n < FFormulas.Count()) {
                    const QByteArray &entry = FFormulas.Strings(n);
                    const uint16_t options = entry.size() >= 2 ? wordAt(entry, 0) : 0;
                    // Only a result of 0 counts as parsed. An entry shorter than two bytes goes in
                    // with options 0 and no tokens.
                    if (parser.Parse(uint16_t(s), cell->Row(), uint8_t(cell->Col()), options, entry.mid(2)) == 0) {
                        cell->SetFormula(parser.Expression());
                        parsed = true;
                    }
                }
            } catch (...) {
                // An exception from the parser counts as a failed parse, so one bad formula does
                // not by itself end the pass.
                parsed = false;
            }
            if (parsed)
                continue;
            // Thrown outside the try block, as the catch above would otherwise swallow it.
            if (FOptions.RaiseErrorOnReadUnknownFormula)
                throw EXLSError(EXLS_UNKNOWNFORMULA);
            // Without this the cell would keep the index as if it were its formula.
            cell->SetFormula(QByteArray());
        }
    }
}

void TXLSReader::ApplyDrawings()
{
    // Goes first, because the loop turns each image and comment shape still present into sheet
    // content.
    FMSOData->DeleteUnconfirmedShapes();
    TSheets *sheets = FWorkbook->Sheets();
    for (int32_t i = 0; i < FMSOData->ShapesCount(); ++i) {
        TMSOShape *shape = FMSOData->Shape(i);
        if (shape->Kind() == mskImage) {
            const auto *image = static_cast<TMSOShapeImage *>(shape);
            // BLIPID counts from 1, so 1 to BLIPCount is valid and the lookup below subtracts 1. A
            // bad reference throws rather than skipping the shape.
            if (image->BLIPID < 1 || image->BLIPID > FMSOData->BLIPCount() || shape->SheetIndex < 0 ||
                shape->SheetIndex >= sheets->Count())
                throw EXLSError(EXLS_INVALIDDRAWING);
            TSheet *sheet = sheets->GetSheet(shape->SheetIndex);
            const TShapePixels px = shapePixels(*sheet, shape->Anchor);
            TEasyStream picture(FMSOData->BLIP(image->BLIPID - 1)->ImageData().Bytes());
            sheet->Images()->AddStretchFromStreamPx(picture, 0, picture.Size(), shape->Anchor.ColumnFrom & 0xFFFF,
                                                    shape->Anchor.RowFrom & 0xFFFF, px.Left, px.Top,
                                                    std::max(px.Width, 1), std::max(px.Height, 1));
        } else if (shape->Kind() == mskComment) {
            const auto *note = static_cast<TMSOShapeComment *>(shape);
            if (shape->SheetIndex < 0 || shape->SheetIndex >= sheets->Count() || note->LinkedToRow < 0 ||
                note->LinkedToRow > kLastRow || note->LinkedToColumn < 0 || note->LinkedToColumn > kLastColumn)
                throw EXLSError(EXLS_INVALIDDRAWING);
            TSheet *sheet = sheets->GetSheet(shape->SheetIndex);
            const TShapePixels px = shapePixels(*sheet, shape->Anchor);
            const auto comment = sheet->CellComments()->GetComment(note->LinkedToRow, note->LinkedToColumn);
            comment->SetText(note->Text);
            comment->SetAuthor(note->Author);
            // Clamped before the cast, since a negative width such as -5 would otherwise wrap to
            // 65531.
            comment->SetWidthPx(uint16_t(std::clamp(px.Width, 0, 65535)));
            comment->SetHeightPx(uint16_t(std::clamp(px.Height, 0, 65535)));
            comment->SetRichFormat(
                txoRunsToRichFormat(note->RichFormat, int32_t(note->Text.size()), *FWorkbook->FontTable()));
        }
    }
}
