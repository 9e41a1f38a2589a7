#pragma once
// The workbook model: cell values, formatted items and their sparse lists,
// cells, rows and columns, ranges, the sheet and the workbook.
//
// A sheet stores only the items that carry something. Looking at a position
// that holds nothing gives the list's temporary item, made fresh for that
// position; it is not counted and becomes stored the first time one of its
// properties receives a value worth keeping. Items are handed out as shared
// handles: a handle stays safe to touch after a later lookup replaced it as
// the temporary item, after its item was cleared and after the list is gone.
// A handle that is no longer in its list is stored again by a keeping write,
// unless another item has meanwhile been stored at its position (then the
// write changes only the handle's own item). Once the list is gone the
// handle is detached: its format reads give the default cell format and its
// writes store nothing.
//
// Items hold no format of their own: each holds an index into the
// workbook's de-duplicated cell-format (XF) table, and every property change
// goes through that table's working buffer (and the font table's for font
// properties).

#include "spreadsheet/HList.h"
#include "spreadsheet/XLSCellComment.h"
#include "spreadsheet/XLSFont.h"
#include "spreadsheet/XLSFormat.h"
#include "spreadsheet/XLSFormatStr.h"
#include "spreadsheet/XLSFormatXF.h"
#include "spreadsheet/XLSHyperlink.h"
#include "spreadsheet/XLSRects.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// ---------------------------------------------------------------------------
// Cell values

// The type codes of a cell value, as the file formats and the value rules
// name them.
enum TVarType : uint16_t {
    varEmpty = 0,
    varNull = 1,
    varSmallint = 2,
    varInteger = 3,
    varSingle = 4,
    varDouble = 5,
    varCurrency = 6,
    varDate = 7,
    varOleStr = 8,
    varDispatch = 9,
    varError = 10,
    varBoolean = 11,
    varVariant = 12,
    varUnknown = 13,
    varShortInt = 16,
    varByte = 17,
    varWord = 18,
    varLongWord = 19,
    varInt64 = 20,
    varUInt64 = 21,
    varString = 256,   // 8-bit text in the library code page
    varUString = 258,  // UTF-16 text
    varArray = 0x2000,
};

// One value of a cell: a type code and its payload. Integers of every width
// are kept as 64-bit numbers, single, double and date as doubles (a date is
// days since 1899-12-30, the fraction the time of day), currency as 1/10000
// units, 8-bit and UTF-16 texts apart.
class TCellValue {
public:
    TCellValue() = default;  // empty (unassigned)
    TCellValue(bool V) : FType(varBoolean), FInt(V ? 1 : 0) {}
    TCellValue(signed char V) : FType(varShortInt), FInt(V) {}
    TCellValue(unsigned char V) : FType(varByte), FInt(V) {}
    TCellValue(short V) : FType(varSmallint), FInt(V) {}
    TCellValue(unsigned short V) : FType(varWord), FInt(V) {}
    TCellValue(int V) : FType(varInteger), FInt(V) {}
    TCellValue(unsigned int V) : FType(varLongWord), FInt(V) {}
    TCellValue(long V) : FType(varInt64), FInt(V) {}
    TCellValue(long long V) : FType(varInt64), FInt(V) {}
    TCellValue(unsigned long V) : FType(varUInt64), FInt(int64_t(V)) {}
    TCellValue(unsigned long long V) : FType(varUInt64), FInt(int64_t(V)) {}
    TCellValue(float V) : FType(varSingle), FDouble(V) {}
    TCellValue(double V) : FType(varDouble), FDouble(V) {}
    TCellValue(const QString &V) : FType(varUString), FWide(V) {}
    TCellValue(const QByteArray &V) : FType(varString), FAnsi(V) {}
    // A pointer (a character pointer above all) would silently become a
    // Boolean.
    template <typename T>
    TCellValue(T *) = delete;

    static TCellValue Null();
    static TCellValue FromDate(double ADateTime);
    // Rounded to 1/10000.
    static TCellValue FromCurrency(double AValue);
    static TCellValue FromOleStr(const QString &AText);
    // A value of a kind no cell holds (an array, an interface), known only
    // by its type code.
    static TCellValue Opaque(uint16_t AVarType);

    uint16_t VarType() const { return FType; }
    bool IsEmpty() const { return FType == varEmpty; }
    bool IsNull() const { return FType == varNull; }
    bool IsString() const { return FType == varOleStr || FType == varString || FType == varUString; }
    bool IsNumeric() const;
    // Characters of a text value (bytes of an 8-bit text), else 0.
    qsizetype TextLength() const;

    int64_t AsInt64() const;
    double AsDouble() const;
    bool AsBoolean() const;
    // The raw 1/10000 units of a currency value.
    int64_t CurrencyUnits() const { return FType == varCurrency ? FInt : 0; }
    // A text value as UTF-16 (an 8-bit one through the library code page).
    QString AsString() const;
    const QByteArray &AnsiText() const { return FAnsi; }

    // The value as the number-format routines take it: a date becomes a
    // QDateTime (UTC, so no clock change can shift it), currency a double,
    // null a null QVariant.
    QVariant ToQVariant() const;

    bool operator==(const TCellValue &Other) const;
    bool operator!=(const TCellValue &Other) const { return !(*this == Other); }

private:
    uint16_t FType = varEmpty;
    int64_t FInt = 0;
    double FDouble = 0;
    QString FWide;
    QByteArray FAnsi;
};

// ---------------------------------------------------------------------------
// The record every sheet, list and item reaches the workbook's tables by

enum TXLSProcessingState : uint8_t { psNothing, psReading, psDataFromFile };

struct TCommonWorkbookCellData {
    TVirtualFontTable *FontTable = nullptr;
    TVirtualXFTable *XFTable = nullptr;
    TFormatStrings *FormatStringsTable = nullptr;
    TXLPalette *Palette = nullptr;
    TXLSProcessingState ProcessingState = psNothing;
};
using PCommonWorkbookCellData = TCommonWorkbookCellData *;

class TSheet;
class TWorkbook;
class TCustomXLSItems;
class TCells;
class TCell;
class TRows;
class TColumns;
class TRanges;

// ---------------------------------------------------------------------------
// Formatted items

class TCustomXLSItem : public std::enable_shared_from_this<TCustomXLSItem> {
public:
    // Not stored; the XF table's default format.
    TCustomXLSItem(TCustomXLSItems *AOwner, PCommonWorkbookCellData ACommonCellData);
    virtual ~TCustomXLSItem() = default;
    TCustomXLSItem(const TCustomXLSItem &) = delete;
    TCustomXLSItem &operator=(const TCustomXLSItem &) = delete;

    bool Stored() const { return FStored; }
    // The list, or null once the list is gone.
    TCustomXLSItems *Owner() const;

    // Write sides of the 26 format properties, in slot order. A value the
    // field already holds changes nothing. Otherwise the item takes the
    // index of the changed format and is stored, except that a cell-format
    // property set to its neutral value (58, 57, no pattern, general, bottom,
    // false, 0, locked) keeps a temporary item temporary. Border and font
    // properties and the number format always store.
    virtual void SetFillPatternBGColorIndex(TXLColorIndex Value);
    virtual void SetFillPatternFGColorIndex(TXLColorIndex Value);
    virtual void SetFillPatternBGColorRGB(TColor Value);
    virtual void SetFillPatternFGColorRGB(TColor Value);
    virtual void SetFillPattern(TXLPattern Value);
    virtual void SetHAlign(TCellHAlignment Value);
    virtual void SetVAlign(TCellVAlignment Value);
    virtual void SetMerged(bool Value);
    virtual void SetWrap(bool Value);
    virtual void SetRotation(uint8_t Value);
    // Values above 15 are written as 15.
    virtual void SetIndent(uint8_t Value);
    virtual void SetLocked(bool Value);
    // xlBorderAll writes all four edges.
    virtual void SetBorderColorIndex(TCellBorderIndex Edge, TXLColorIndex Value);
    virtual void SetBorderColorRGB(TCellBorderIndex Edge, TColor Value);
    virtual void SetBorderStyle(TCellBorderIndex Edge, TXLBorderStyle Value);
    // A position in the workbook's format strings (not a format code);
    // raises ERangeError "List index (N) out of bounds" outside them.
    virtual void SetFormatStringIndex(int32_t Value);
    virtual void SetFontBold(bool Value);
    virtual void SetFontItalic(bool Value);
    virtual void SetFontUnderline(bool Value);
    virtual void SetFontStrikeOut(bool Value);
    virtual void SetFontUnderlineStyle(TXLFontUnderlineStyle Value);
    virtual void SetFontSSStyle(TXLFontSSStyle Value);
    virtual void SetFontName(const QString &Value);
    virtual void SetFontColorIndex(TXLColorIndex Value);
    virtual void SetFontColorRGB(TColor Value);
    virtual void SetFontHeight(uint16_t Value);

    TXLColorIndex FillPatternBGColorIndex() const;
    TXLColorIndex FillPatternFGColorIndex() const;
    // The palette colour of the index; 57 (window text) is black and 58
    // (window) white. Another index outside the palette raises EListError.
    TColor FillPatternBGColorRGB() const;
    TColor FillPatternFGColorRGB() const;
    TXLPattern FillPattern() const;
    TCellHAlignment HAlign() const;
    TCellVAlignment VAlign() const;
    bool Merged() const;
    bool Wrap() const;
    uint8_t Rotation() const;
    uint8_t Indent() const;
    bool Locked() const;
    // For xlBorderAll: 58 and bsNone.
    TXLColorIndex BorderColorIndex(TCellBorderIndex Edge) const;
    TColor BorderColorRGB(TCellBorderIndex Edge) const;
    TXLBorderStyle BorderStyle(TCellBorderIndex Edge) const;
    int32_t FormatStringIndex() const;
    bool FontBold() const;
    bool FontItalic() const;
    bool FontUnderline() const;
    bool FontStrikeOut() const;
    TXLFontUnderlineStyle FontUnderlineStyle() const;
    TXLFontSSStyle FontSSStyle() const;
    QString FontName() const;
    TXLColorIndex FontColorIndex() const;
    TColor FontColorRGB() const;
    uint16_t FontHeight() const;
    int32_t FontTableIndex() const;

    // The item's index in the XF table (FormatIndex is the same property).
    // Writing a different value stores the item; the index is not checked.
    int32_t XFTableIndex() const { return FXFTableIndex; }
    void SetXFTableIndex(int32_t Value);
    int32_t FormatIndex() const { return FXFTableIndex; }
    void SetFormatIndex(int32_t Value) { SetXFTableIndex(Value); }

protected:
    friend class TCustomXLSItems;

    // The shared record, or null once the list is gone.
    PCommonWorkbookCellData CommonData() const;
    void StoreSelf();
    // Loads the item's format into the XF buffer, lets Change alter it and,
    // when Change reports a change, takes the index of the changed format.
    bool ChangeXF(const std::function<bool(TXFData &)> &Change);
    // The same for the item's font; the new font then goes into the format.
    bool ChangeFont(const std::function<bool(TFontData &)> &Change);
    TXFData XF() const;
    TFontData Font() const;
    TColor ColorOf(TXLColorIndex Index) const;

    bool FStored = false;
    TCustomXLSItems *FOwner;
    std::weak_ptr<void> FOwnerAlive;
    PCommonWorkbookCellData FCommonCellData;
    int32_t FXFTableIndex = 0;
};

// The stored items of one sheet, keyed by position, in storing order.
class TCustomXLSItems {
public:
    explicit TCustomXLSItems(TSheet *AOwner);
    virtual ~TCustomXLSItems();
    TCustomXLSItems(const TCustomXLSItems &) = delete;
    TCustomXLSItems &operator=(const TCustomXLSItems &) = delete;

    // Nothing while stores are prevented; otherwise AItem joins the list
    // when it is not stored and no stored item holds its key, and stops
    // being the temporary item once stored.
    virtual void StoreItem(TCustomXLSItem *AItem);
    virtual void GetItemKey(const TCustomXLSItem *AItem, QByteArray &Key) const = 0;
    // The position of the first stored item with AItem's key, or -1.
    virtual int32_t IndexOfItem(const TCustomXLSItem *AItem) const;
    void AddItem(TCustomXLSItem *AItem);

    int32_t Count() const { return static_cast<int32_t>(FStoredItems.size()); }
    TSheet *Sheet() const { return FOwner; }
    PCommonWorkbookCellData CommonWorkbookCellData() const { return FCommonWorkbookCellData; }
    bool PreventStoreItems() const { return FPreventStoreItems; }
    void SetPreventStoreItems(bool Value) { FPreventStoreItems = Value; }

protected:
    friend class TCustomXLSItem;

    // Raises ERangeError "List index (N) out of bounds" outside 0..Count-1.
    const std::shared_ptr<TCustomXLSItem> &ItemAt(int32_t Index) const;
    int32_t IndexByKey(const QByteArray &Key) const;
    std::shared_ptr<TCustomXLSItem> ItemByKey(const QByteArray &Key) const;
    // AItem becomes the temporary item; the previous one is released.
    void SetTmpItem(std::shared_ptr<TCustomXLSItem> AItem);
    // A stored item leaves the list.
    void RemoveItem(TCustomXLSItem *AItem);
    // Every item whose flag is set leaves the list; the others keep their
    // order. The key index is rebuilt, so keys changed in place count.
    void RemoveItemsAt(std::vector<bool> ARemove);

    TSheet *FOwner;
    std::shared_ptr<TCustomXLSItem> FTmpItem;
    std::unique_ptr<THashedList> FItems;
    QList<std::shared_ptr<TCustomXLSItem>> FStoredItems;  // in FItems' order
    bool FPreventStoreItems = false;
    PCommonWorkbookCellData FCommonWorkbookCellData;
    std::shared_ptr<int> FAlive;
};

// ---------------------------------------------------------------------------
// Cells

struct TCellData {
    TCellValue Value;
    // Tagged extras: "F" formula, "H" hyperlink (UTF-16LE bytes), "L"
    // hyperlink type (one character), "R" rich format.
    QByteArray StringData;
    uint16_t Row = 0;
    uint16_t Col = 0;
};

class TCell : public TCustomXLSItem {
public:
    // Empty value, no extras, not stored. A cell made through its list's
    // GetCell then takes its row's and column's formats.
    TCell(TCells *AOwner, uint16_t ARow, uint16_t ACol, PCommonWorkbookCellData ACommonCellData);

    uint16_t Row() const { return FData.Row; }
    uint16_t Col() const { return FData.Col; }
    const TCellData &Data() const { return FData; }

    const TCellValue &Value() const { return FData.Value; }
    // Raises EXLSError 3 "Invalid cell value or type." for a kind no cell
    // holds or a text over 65535 characters, changing nothing. A date on a
    // cell of format position 0 sets position 13 (mm/dd/yy). Any value but
    // null stores the cell.
    void SetValue(const TCellValue &AValue);
    // The value as text under the cell's number format.
    QString ValueAsString() const;

    QByteArray Formula() const;
    void SetFormula(const QByteArray &AFormula);
    QString Hyperlink() const;
    // A new link also turns the font to colour 5, underlined, and gives an
    // empty cell the link text as its value.
    void SetHyperlink(const QString &AHyperlink);
    TCellHyperlinkType HyperlinkType() const;
    // Does not store the cell.
    void SetHyperlinkType(TCellHyperlinkType AType);
    QByteArray RichFormat() const;
    void SetRichFormat(const QByteArray &ARichFormat);

    // A stored cell leaves its list (a handle to it stays safe but is no
    // longer the sheet's cell); a temporary cell is left as it is.
    void Clear();
    // Value, extras and format of the source, this cell's position kept;
    // stored when the source is.
    void CopyDataFrom(const TCell *ASource);
    // A new cell takes the format of its row when its column has none, and
    // the reverse; with both, property by property, the row winning unless
    // its value is the neutral one.
    void InheritRowColFormat();

private:
    friend class TCells;
    TCells *Cells() const;
    void SetTag(char ATag, const QByteArray &AValue);
    QByteArray Tag(char ATag) const;

    TCellData FData;
};

class TCells : public TCustomXLSItems {
public:
    explicit TCells(TSheet *AOwner);

    // Row low byte, row high byte, column low byte, column high byte.
    void GetItemKey(const TCustomXLSItem *AItem, QByteArray &Key) const override;
    static QByteArray CellKey(uint16_t ARow, uint16_t ACol);

    // The stored cell, or null.
    std::shared_ptr<TCell> FindCell(int32_t ARow, int32_t ACol) const;
    // The stored cell, or a new temporary cell for the position. Raises
    // EXLSError 5 "Invalid row or column number." for a column above 255 or
    // a row outside 0..65535; the temporary cell is then kept.
    std::shared_ptr<TCell> GetCell(int32_t ARow, int32_t ACol);
    std::shared_ptr<TCell> GetItemByIndex(int32_t Index) const;
    void DeleteCell(TCell *ACell);
    void ClearCellsRange(int32_t ATopRow, int32_t ABottomRow, int32_t ALeftColumn, int32_t ARightColumn);
    // The stored cell at Index moves to the position and is filed again.
    void SetCellRowCol(int32_t Index, uint16_t ARow, uint16_t ACol);

    // The block's stored cells go to the destination corner; a cell whose
    // target lies off the sheet is dropped. Moving removes what the block
    // lands on; copying reads every cell before it is overwritten, however
    // the two overlap. Merged ranges follow.
    void MoveCellsRange(int32_t ATopRow, int32_t ABottomRow, int32_t ALeftColumn, int32_t ARightColumn,
                        int32_t ADestTopRow, int32_t ADestLeftColumn);
    void CopyCellsRange(int32_t ATopRow, int32_t ABottomRow, int32_t ALeftColumn, int32_t ARightColumn,
                        int32_t ADestTopRow, int32_t ADestLeftColumn);
    void MoveOrCopyCellsRange(int32_t ATopRow, int32_t ABottomRow, int32_t ALeftColumn, int32_t ARightColumn,
                              int32_t ADestTopRow, int32_t ADestLeftColumn, bool UpdateMerged, bool Move);
};

// ---------------------------------------------------------------------------
// Rows and columns

class TCustomRowCols;

class TCustomRowCol : public TCustomXLSItem {
public:
    // Size 0, level 0, visible, unchanged.
    TCustomRowCol(TCustomRowCols *AOwner, uint16_t AIndex, PCommonWorkbookCellData ACommonCellData);

    uint16_t Index() const { return FIndex; }
    uint8_t OutlineLevel() const { return FOutlineLevel; }
    bool Changed() const { return FChanged; }
    bool SizeChanged() const { return FSizeChanged; }
    bool Hidden() const { return FHidden; }
    // Hiding stores the item; showing a hidden item again stores it too.
    void SetHidden(bool Value);
    // Levels 0 to 7; a change stores the item.
    void IncOutlineLevel();
    void DecOutlineLevel();

    virtual void ResetToDefaults() = 0;
    // Size, hidden flag and format of another item of the same kind; the
    // outline level is not taken. Stores this item.
    virtual void AssignFromItem(const TCustomRowCol &ASource) = 0;

    // Every format property but Merged and Locked also goes to each stored
    // cell of the row or column.
    void SetFillPatternBGColorIndex(TXLColorIndex Value) override;
    void SetFillPatternFGColorIndex(TXLColorIndex Value) override;
    void SetFillPatternBGColorRGB(TColor Value) override;
    void SetFillPatternFGColorRGB(TColor Value) override;
    void SetFillPattern(TXLPattern Value) override;
    void SetHAlign(TCellHAlignment Value) override;
    void SetVAlign(TCellVAlignment Value) override;
    void SetMerged(bool Value) override;
    void SetWrap(bool Value) override;
    void SetRotation(uint8_t Value) override;
    void SetIndent(uint8_t Value) override;
    void SetBorderColorIndex(TCellBorderIndex Edge, TXLColorIndex Value) override;
    void SetBorderColorRGB(TCellBorderIndex Edge, TColor Value) override;
    void SetBorderStyle(TCellBorderIndex Edge, TXLBorderStyle Value) override;
    void SetFormatStringIndex(int32_t Value) override;
    void SetFontBold(bool Value) override;
    void SetFontItalic(bool Value) override;
    void SetFontUnderline(bool Value) override;
    void SetFontStrikeOut(bool Value) override;
    void SetFontUnderlineStyle(TXLFontUnderlineStyle Value) override;
    void SetFontSSStyle(TXLFontSSStyle Value) override;
    void SetFontName(const QString &Value) override;
    void SetFontColorIndex(TXLColorIndex Value) override;
    void SetFontColorRGB(TColor Value) override;
    void SetFontHeight(uint16_t Value) override;

protected:
    virtual bool HoldsCell(const TCell &ACell) const = 0;
    void ForEachStoredCell(const std::function<void(TCell &)> &Apply);
    // A new size in points or characters (with its pixels) or in pixels
    // (with its points or characters).
    void TakeSize(double ASize, int32_t ASizePx);

    uint8_t FOutlineLevel = 0;
    double FSize = 0;
    int32_t FSizePx = 0;
    bool FHidden = false;
    uint16_t FIndex;
    bool FChanged = false;
    bool FSizeChanged = false;
};

class TRow : public TCustomRowCol {
public:
    TRow(TCustomRowCols *AOwner, uint16_t AIndex, PCommonWorkbookCellData ACommonCellData);

    double Height() const { return FSize; }
    int32_t HeightPx() const { return FSizePx; }
    double VisibleHeight() const { return FHidden ? 0 : FSize; }
    int32_t VisibleHeightPx() const { return FHidden ? 0 : FSizePx; }
    // In points; the pixels follow, rounded half to even.
    void SetHeight(double Value);
    void SetHeightPx(int32_t Value);

    // Default height, visible, default format; level and flags stay.
    void ResetToDefaults() override;
    // The height counts as automatic again.
    void AutoFit() { FSizeChanged = false; }
    void Clear();
    void AssignFrom(const TRow &ASource);
    void AssignFromItem(const TCustomRowCol &ASource) override;

protected:
    bool HoldsCell(const TCell &ACell) const override;
};

class TColumn : public TCustomRowCol {
public:
    TColumn(TCustomRowCols *AOwner, uint16_t AIndex, PCommonWorkbookCellData ACommonCellData);

    double Width() const { return FSize; }
    int32_t WidthPx() const { return FSizePx; }
    double VisibleWidth() const { return FHidden ? 0 : FSize; }
    int32_t VisibleWidthPx() const { return FHidden ? 0 : FSizePx; }
    // In characters; the pixels follow, rounded half to even.
    void SetWidth(double Value);
    void SetWidthPx(int32_t Value);

    void ResetToDefaults() override;
    void Clear();
    void AssignFrom(const TColumn &ASource);
    void AssignFromItem(const TCustomRowCol &ASource) override;

protected:
    bool HoldsCell(const TCell &ACell) const override;
};

class TCustomRowCols : public TCustomXLSItems {
public:
    explicit TCustomRowCols(TSheet *AOwner);

    // Index low byte, then high byte.
    void GetItemKey(const TCustomXLSItem *AItem, QByteArray &Key) const override;
    static QByteArray IndexKey(uint16_t AIndex);

    std::shared_ptr<TCustomRowCol> FindItem(int32_t AIndex) const;
    bool Exists(int32_t AIndex) const { return FindItem(AIndex) != nullptr; }
    std::shared_ptr<TCustomRowCol> GetItemByIndex(int32_t Index) const;
    void DeleteItem(TCustomRowCol *AItem);

protected:
    // The stored item or a new temporary one.
    std::shared_ptr<TCustomRowCol> ItemOrTemporary(uint16_t AIndex);
    virtual std::shared_ptr<TCustomRowCol> NewItem(uint16_t AIndex) = 0;
    // The items of AFrom..ATo go to ADest (moved or copied); an item whose
    // target lies past ALast is dropped. The items only: cells and ranges
    // are the callers'.
    void MoveOrCopyItems(int32_t AFrom, int32_t ATo, bool Move, int32_t ADest, int32_t ALast);
    // Every stored item of AFrom..ATo back to its defaults (it stays stored).
    void ResetItems(int32_t AFrom, int32_t ATo);
};

class TRows : public TCustomRowCols {
public:
    explicit TRows(TSheet *AOwner);

    // Raises EXLSError 5 for a row outside 0..65535.
    std::shared_ptr<TRow> GetRow(int32_t AIndex);
    std::shared_ptr<TRow> FindRow(int32_t AIndex) const;

    void ClearRows(int32_t ATopRow, int32_t ABottomRow);
    void DeleteRows(int32_t ATopRow, int32_t ABottomRow);
    void InsertRows(int32_t ARowAfter, int32_t RowCountToInsert);
    void CopyRows(int32_t ATopRow, int32_t ABottomRow, int32_t ADestTopRow);
    void MoveRows(int32_t ATopRow, int32_t ABottomRow, int32_t ADestTopRow);
    // Rows, then the sheet's cells, then (when moving) every range.
    void MoveOrCopyRows(int32_t AFrom, int32_t ATo, bool Move, int32_t ADest);

protected:
    std::shared_ptr<TCustomRowCol> NewItem(uint16_t AIndex) override;
};

class TColumns : public TCustomRowCols {
public:
    explicit TColumns(TSheet *AOwner);

    // Raises EXLSError 5 for a column outside 0..255: a column item past
    // the sheet could not be written.
    std::shared_ptr<TColumn> GetColumn(int32_t AIndex);
    std::shared_ptr<TColumn> FindColumn(int32_t AIndex) const;

    void ClearColumns(int32_t ALeftColumn, int32_t ARightColumn);
    void DeleteColumns(int32_t ALeftColumn, int32_t ARightColumn);
    void InsertColumns(int32_t AColumnAfter, int32_t ColumnCountToInsert);
    void CopyColumns(int32_t ALeftColumn, int32_t ARightColumn, int32_t ADestLeftColumn);
    void MoveColumns(int32_t ALeftColumn, int32_t ARightColumn, int32_t ADestLeftColumn);
    void MoveOrCopyColumns(int32_t AFrom, int32_t ATo, bool Move, int32_t ADest);

    // Each column of the span that holds a measured cell of the rows gets
    // the width of its widest text, at most AMaxWidthPx; wrapping cells
    // wider than their column and merged cells do not count.
    void AutoFit(int32_t ALeftColumn, int32_t ARightColumn, int32_t ATopRow, int32_t ABottomRow,
                 int32_t AMaxWidthPx);
    void AutoFit(int32_t ALeftColumn, int32_t ARightColumn, int32_t AMaxWidthPx);
    void AutoFit(int32_t ALeftColumn, int32_t ARightColumn);
    void AutoFit();

protected:
    std::shared_ptr<TCustomRowCol> NewItem(uint16_t AIndex) override;
};

// ---------------------------------------------------------------------------
// Ranges

// Rectangles of one sheet that are named, merged, or given a value or a
// format in one step. The writers visit the rectangles in order, each row by
// row; a reversed rectangle is skipped.
class TRange : public TRangeRects {
public:
    explicit TRange(TSheet *ASheet);
    // Raises EXLSError 5 for a reference the parser refuses.
    static std::unique_ptr<TRange> CreateFromA1Ref(TSheet *ASheet, const QByteArray &ARangeA1Ref);

    TSheet *Sheet() const { return FSheet; }
    bool Merged() const { return FMerged; }
    bool Empty() const { return RectsCount() == 0; }
    const QString &Name() const { return FName; }
    // Raises EXLSError 11 "Invalid range name: %s." for a name with a
    // blank; the old name stays.
    void SetName(const QString &AName);

    // Name and merged flag, and the source's rectangles appended.
    void AssignFrom(const TRange &ASource);
    // Every stored cell inside the rectangles leaves the sheet.
    void Clear();

    // Written to each cell; on a merged range only to the top-left cell of
    // the first rectangle.
    void SetValue(const TCellValue &AValue);
    void SetFormula(const QByteArray &AFormula);
    void SetHyperlink(const QString &AHyperlink);
    void SetHyperlinkType(TCellHyperlinkType AType);

    // Written to every cell, merged or not.
    void SetFillPatternBGColorIndex(TXLColorIndex Value);
    void SetFillPatternFGColorIndex(TXLColorIndex Value);
    void SetFillPatternBGColorRGB(TColor Value);
    void SetFillPatternFGColorRGB(TColor Value);
    void SetFillPattern(TXLPattern Value);
    void SetHAlign(TCellHAlignment Value);
    void SetVAlign(TCellVAlignment Value);
    void SetWrap(bool Value);
    void SetLocked(bool Value);
    void SetRotation(uint8_t Value);
    void SetIndent(uint8_t Value);
    void SetFormatStringIndex(int32_t Value);
    void SetFontBold(bool Value);
    void SetFontItalic(bool Value);
    void SetFontUnderline(bool Value);
    void SetFontStrikeOut(bool Value);
    void SetFontUnderlineStyle(TXLFontUnderlineStyle Value);
    void SetFontSSStyle(TXLFontSSStyle Value);
    void SetFontName(const QString &Value);
    void SetFontColorIndex(TXLColorIndex Value);
    void SetFontColorRGB(TColor Value);
    void SetFontHeight(uint16_t Value);

    // Marks every cell merged (storing them); values and formats of the
    // other cells stay.
    void MergeCells();
    void UnMergeCells();

    // The outer edges of every rectangle: top along its first row, bottom
    // along its last, left and right along its first and last columns.
    void BordersOutline(TXLColorIndex AColorIndex, TXLBorderStyle AStyle);
    void BordersOutlineRGB(TColor AColorRGB, TXLBorderStyle AStyle);
    // One edge of every rectangle; xlBorderAll is the outline.
    void BordersEdge(TXLColorIndex AColorIndex, TXLBorderStyle AStyle, TCellBorderIndex Edge);
    void BordersEdgeRGB(TColor AColorRGB, TXLBorderStyle AStyle, TCellBorderIndex Edge);

private:
    // Every position of every rectangle in walk order; stops early when
    // Visit returns false.
    void ForEachPosition(const std::function<bool(int32_t ARow, int32_t ACol, const TRangeRect &ARect)> &Visit) const;
    void ForEachCell(const std::function<void(TCell &)> &Apply);
    void ForValueCells(const std::function<void(TCell &)> &Apply);
    TCells *Cells() const;
    TXLColorIndex PaletteIndexOf(TColor AColor) const;

    TSheet *FSheet;
    QString FName;
    bool FMerged = false;
};

class TRanges {
public:
    explicit TRanges(TSheet *ASheet);
    TRanges(const TRanges &) = delete;
    TRanges &operator=(const TRanges &) = delete;

    TSheet *Sheet() const { return FSheet; }
    TRange *Add();
    // Raises EXLSError 5 for a reference the parser refuses; nothing is
    // added then.
    TRange *AddFromA1Ref(const QByteArray &ARangeA1Ref);
    // Raises EListError outside 0..RangesCount-1.
    TRange *GetRange(int32_t Index) const;
    int32_t RangesCount() const { return static_cast<int32_t>(FItems.size()); }

private:
    TSheet *FSheet;
    std::vector<std::unique_ptr<TRange>> FItems;
};

// ---------------------------------------------------------------------------
// The sheet and the workbook, as far as the item lists reach them

class TSheet {
public:
    explicit TSheet(TWorkbook *AWbk);
    ~TSheet();
    TSheet(const TSheet &) = delete;
    TSheet &operator=(const TSheet &) = delete;

    TWorkbook *Workbook() const { return FWbk; }
    PCommonWorkbookCellData CommonWorkbookCellData() const { return FCommonWorkbookCellData; }
    TCells *Cells() const { return FCells.get(); }
    TColumns *Columns() const { return FColumns.get(); }
    TRows *Rows() const { return FRows.get(); }
    TRanges *Ranges() const { return FRanges.get(); }
    TCellComments *CellComments() const { return FCellComments.get(); }

private:
    TWorkbook *FWbk;
    PCommonWorkbookCellData FCommonWorkbookCellData;
    std::unique_ptr<TCells> FCells;
    std::unique_ptr<TColumns> FColumns;
    std::unique_ptr<TRows> FRows;
    std::unique_ptr<TRanges> FRanges;
    std::unique_ptr<TCellComments> FCellComments;
};

class TWorkbook {
public:
    TWorkbook();
    ~TWorkbook();
    TWorkbook(const TWorkbook &) = delete;
    TWorkbook &operator=(const TWorkbook &) = delete;

    TFormatStrings *FormatStrings() const { return FFormatStrings.get(); }
    TVirtualFontTable *FontTable() const { return FFontTable.get(); }
    TVirtualXFTable *XFTable() const { return FXFTable.get(); }
    TXLPalette *Palette() const { return FPalette.get(); }
    // At a fixed place for the workbook's whole life.
    PCommonWorkbookCellData CommonWorkbookCellData() { return &FCommonWorkbookCellData; }
    void SetProcessingState(TXLSProcessingState State) { FCommonWorkbookCellData.ProcessingState = State; }

private:
    std::unique_ptr<TFormatStrings> FFormatStrings;
    std::unique_ptr<TVirtualFontTable> FFontTable;
    std::unique_ptr<TVirtualXFTable> FXFTable;
    TCommonWorkbookCellData FCommonWorkbookCellData;
    std::unique_ptr<TXLPalette> FPalette;
};
