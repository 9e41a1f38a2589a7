#pragma once
// The workbook model: cell values, formatted items and their sparse lists,
// cells, rows and columns, ranges, page set-up, pictures, the sheet, the
// sheet list and the workbook.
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
//
// Units. The members declared here are defined in several units of
// spreadsheet/, one per job; each section below that defines anything names
// its unit, and a class whose members two units share names which unit
// defines which. Each unit opens with the members it defines; what the units
// share and nothing else needs is in XLSWorkbook_internal.h.

#include "spreadsheet/HList.h"
#include "spreadsheet/Streams.h"
#include "spreadsheet/XLSCellComment.h"
#include "spreadsheet/XLSCellValidation.h"
#include "spreadsheet/XLSError.h"
#include "spreadsheet/XLSFont.h"
#include "spreadsheet/XLSFormat.h"
#include "spreadsheet/XLSFormatStr.h"
#include "spreadsheet/XLSFormatXF.h"
#include "spreadsheet/XLSHyperlink.h"
#include "spreadsheet/XLSLinkTable.h"
#include "spreadsheet/XLSRects.h"
#include "spreadsheet/XLSWriterTXT.h"

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <unordered_map>
#include <vector>

// ---------------------------------------------------------------------------
// Cell values (XLSWorkbook_cell_values.cpp)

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
    // An error value (#N/A, #DIV/0! ...) by its workbook code.
    static TCellValue FromError(uint8_t ACode);

    uint16_t VarType() const { return FType; }
    bool IsEmpty() const { return FType == varEmpty; }
    bool IsNull() const { return FType == varNull; }
    // Made by FromError; a bare value of the error type (Opaque) is none.
    bool IsError() const { return FType == varError && (FInt & kErrorValueMark) != 0; }
    // The workbook code of an error value, else 0.
    uint8_t ErrorCode() const { return IsError() ? uint8_t(FInt & 0xFF) : 0; }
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
    // null a null QVariant, an error value its text ("#DIV/0!" ...).
    QVariant ToQVariant() const;

    bool operator==(const TCellValue &Other) const;
    bool operator!=(const TCellValue &Other) const { return !(*this == Other); }

private:
    // The cell table keeps values in packed form and makes them again.
    friend class TCells;

    // Set beside the code of an error value made by FromError.
    static constexpr int64_t kErrorValueMark = 0x100;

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
// Formatted items (XLSWorkbook_items.cpp)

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
    // The slots of the key table now: small for a new list, growing with it.
    uint32_t KeySlots() const { return FItems->HTableSize(); }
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
// Cells (XLSWorkbook_cells.cpp, but for the packed cell table, which names
// its unit)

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
    // The last handle of a stored cell gives its state back to the table.
    ~TCell() override;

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

// The cells of a sheet are held packed, in storing order: position, format
// index, value type and an 8-byte payload (a number, or the slot of a text
// or of a value with extras), with a per-row index of columns kept in column
// order. A TCell is a handle made for a position when it is asked for; while
// any handle of a stored cell lives, that handle is the cell (a second lookup
// gives the same object), and the last one to go writes the cell back.
//
// FindCell, GetCell, GetItemByIndex, DeleteCell, ClearCellsRange and the
// block moves (MoveCellsRange to ShiftMergedRanges, with TCellBlock) are
// XLSWorkbook_cells.cpp's; every other member, with those of TSlots and
// TSharedTexts, is XLSWorkbook_cell_store.cpp's.
class TCells : public TCustomXLSItems {
public:
    explicit TCells(TSheet *AOwner);
    ~TCells() override;

    // Row low byte, row high byte, column low byte, column high byte.
    void GetItemKey(const TCustomXLSItem *AItem, QByteArray &Key) const override;
    static QByteArray CellKey(uint16_t ARow, uint16_t ACol);

    void StoreItem(TCustomXLSItem *AItem) override;
    int32_t IndexOfItem(const TCustomXLSItem *AItem) const override;
    int32_t Count() const { return int32_t(FPacked.size()); }
    // The slots of the row index now: small for a new list, growing with it.
    uint32_t KeySlots() const;
    // Room for the cells a sheet declares (its used rows and columns), so
    // that reading it grows nothing; the claim is capped.
    void ReserveFor(int32_t ARows, int32_t AColumns);
    // The cells the table has room for without growing.
    qsizetype ReservedCells() const { return qsizetype(FPacked.capacity()); }

    // Files a value read from a file, with its format index, at a position
    // no cell holds yet, straight into the table: the entry is the one a
    // handle given the value and format and then let go would leave. False,
    // with nothing done, for a held or invalid position, a null value or one
    // a cell does not take as it stands; the caller then goes through a
    // handle, which files or refuses it.
    bool FileReadValue(int32_t ARow, int32_t ACol, const TCellValue &AValue, int32_t AXF);
    // The same; for a text, ATextSlot (kNoTextSlot at first) remembers where
    // the text was filed, so that the next cell given the same text object
    // shares it without a search. A remembered place whose text is not that
    // object's any more is searched again.
    static constexpr uint32_t kNoTextSlot = 0xFFFFFFFFu;
    bool FileReadValue(int32_t ARow, int32_t ACol, const TCellValue &AValue, int32_t AXF, uint32_t &ATextSlot);

    // The stored cell, or null.
    std::shared_ptr<TCell> FindCell(int32_t ARow, int32_t ACol) const;
    // The stored cell, or a new temporary cell for the position. Raises
    // EXLSError 5 "Invalid row or column number." for a column above 255 or
    // a row outside 0..65535; the temporary cell is then kept.
    std::shared_ptr<TCell> GetCell(int32_t ARow, int32_t ACol);
    // Raises ERangeError "List index (N) out of bounds" outside 0..Count-1.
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

private:
    friend class TCell;

    // How a packed cell holds its value.
    enum TPackedForm : uint8_t { pfInt, pfDouble, pfWide, pfAnsi, pfHeavy };
    struct TPackedCell {
        uint16_t Row = 0;
        uint16_t Col = 0;
        int32_t XF = 0;
        uint16_t Type = varEmpty;
        TPackedForm Form = pfInt;
        bool Live = false;    // a handle is the cell now
        uint32_t Handle = 0;  // the live handle's slot
        // While a handle is live the entry keeps the value it held when the
        // handle was made (empty for a value with extras, which moves into
        // the handle): a handle let go unchanged is not packed again.
        union {
            int64_t Int;
            double Double;
            uint32_t Slot;
        } Payload{0};
    };
    struct TColumnEntry {
        uint16_t Col;
        int32_t Index;
    };
    // A value with extras, or of a form the packing does not cover.
    struct THeavyCell {
        TCellValue Value;
        QByteArray StringData;
    };
    template <class T>
    struct TSlots {
        std::vector<T> Items;
        std::vector<uint32_t> Free;
        uint32_t Put(T AItem);
        void Release(uint32_t ASlot);
    };
    // Texts held once for all the cells whose texts are equal (a column of
    // a few words given as separate texts, or the cells of one shared
    // string): found by their characters, counted. A null text is kept as
    // it is, apart. The slots are found by an open-addressed table of slot
    // numbers hashed by the text: four bytes a place, at most three places
    // in four taken, so a sheet of distinct texts pays little for the finding.
    template <class T>
    struct TSharedTexts {
        TSlots<T> Texts;
        std::vector<uint32_t> Users;
        std::vector<uint32_t> ByText;
        size_t ByTextLive = 0;   // places holding a slot
        size_t ByTextTaken = 0;  // places holding a slot or left by one
        uint32_t Put(const T &AText);
        void Release(uint32_t ASlot);
        // The slot holding a text equal to AText, or kNoSlot.
        uint32_t Find(const T &AText) const;
        void Enter(const T &AText, uint32_t ASlot);
        void Forget(const T &AText, uint32_t ASlot);
        static size_t HashOf(const T &AText);
        static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
        static constexpr uint32_t kLeft = 0xFFFFFFFEu;
    };

    // The storing index of the position, or -1.
    int32_t IndexAt(int32_t ARow, int32_t ACol) const;
    void IndexAdd(uint16_t ARow, uint16_t ACol, int32_t AIndex);
    void RebuildIndex();
    // The cell's value, extras and format into the packed entry.
    void Pack(TPackedCell &AEntry, const TCell &ACell);
    // AForm is FormOf(AValue, AStringData).
    void PackValue(TPackedCell &AEntry, const TCellValue &AValue, const QByteArray &AStringData, int32_t AXF,
                   TPackedForm AForm);
    // The form a value with these extras is packed in.
    static TPackedForm FormOf(const TCellValue &AValue, const QByteArray &AStringData);
    void ReleaseSlots(TPackedCell &AEntry);
    // Called by the last handle of a stored cell.
    void HandleReleased(TCell *ACell);
    // True when the entry holds exactly the cell's value, extras and format.
    bool PacksSame(const TPackedCell &AEntry, const TCell &ACell) const;
    // Every entry whose flag is set leaves the table; the others keep their
    // order. Live handles of removed cells become unstored.
    void RemoveAt(const std::vector<bool> &ARemove);

    // The cell at the storing index as a handle (the live one when there is).
    std::shared_ptr<TCell> MakeHandle(int32_t AIndex);
    // The storing index of the entry whose live handle ACell is, or -1.
    int32_t IndexOfHandle(const TCell *ACell) const;

    // The steps of MoveOrCopyCellsRange. A block is the source rectangle,
    // how far it goes, and a handle on every cell of the table, made before
    // any position or value changes; each handle writes its cell back when
    // the block lets it go.
    struct TCellBlock;
    // The source cells to their targets; the cells the block lands on, and
    // a source cell whose target lies off the sheet, leave the table.
    void MoveBlockCells(TCellBlock &ABlock);
    // Each source cell's value, extras and format to its target.
    void CopyBlockCells(TCellBlock &ABlock);
    // Every merged range follows the block and is merged again.
    void ShiftMergedRanges(int32_t ATopRow, int32_t ABottomRow, int32_t ALeftColumn, int32_t ARightColumn,
                           int32_t ADestTopRow, int32_t ADestLeftColumn, bool Move);

    std::vector<TPackedCell> FPacked;
    // A row of the index is, while its cells were filed one after another
    // in rising column order, just the run of table entries that holds them
    // (found by the entries' own columns); a row filed any other way, or one
    // whose cells change position, has its own list of columns. A run stays
    // true only while the table's entries keep their place and position:
    // whatever moves or renumbers them rebuilds the index.
    struct TRowSlot {
        int32_t First = 0;  // the run's first storing index
        int32_t Count = 0;  // cells in the run; below 0, -1 - the list's place in FRowLists
    };
    // Row lists take their memory from pools of blocks carved from large
    // chunks, and a list that grows gives its old block back to the pool.
    using TRowColumns = std::pmr::vector<TColumnEntry>;
    // The row's own list, made from its run when it has none yet.
    TRowColumns &RowList(uint16_t ARow);
    // Made with the first row list: most sheets never need one, and a
    // workbook may declare tens of thousands of sheets.
    std::pmr::vector<TRowColumns> &RowLists();
    std::vector<TRowSlot> FRowIndex;
    std::unique_ptr<std::pmr::unsynchronized_pool_resource> FIndexArena;
    std::unique_ptr<std::pmr::vector<TRowColumns>> FRowLists;
    TSlots<TCell *> FLiveHandles;
    TSharedTexts<QString> FWideTexts;
    TSharedTexts<QByteArray> FAnsiTexts;
    // The columns a row is expected to hold, from the declared sheet size.
    int32_t FColumnsPerRow = 0;
    TSlots<THeavyCell> FHeavy;
};

// ---------------------------------------------------------------------------
// Rows and columns (XLSWorkbook_rows_columns.cpp)

class TCustomRowCols;
// What tells rows and columns apart: the size unit and default size, the
// cells' coordinate along the axis, and how cells and ranges on the sheet
// follow a span that is cleared or moved. One code serves both kinds; the
// axis and the two kinds' values of it are defined with that code.
struct TRowColAxis;

class TCustomRowCol : public TCustomXLSItem {
public:
    // Default size, level 0, visible, unchanged.
    TCustomRowCol(TCustomRowCols *AOwner, uint16_t AIndex, PCommonWorkbookCellData ACommonCellData,
                  const TRowColAxis &AAxis);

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

    // Default size, visible, default format; level and flags stay.
    void ResetToDefaults();
    // Size, hidden flag and format of another item of the same kind; the
    // outline level is not taken. Stores this item. An item of the other
    // kind changes nothing.
    void AssignFromItem(const TCustomRowCol &ASource);
    // The row or column and its cells cleared on the sheet.
    void Clear();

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
    bool HoldsCell(const TCell &ACell) const;
    void ForEachStoredCell(const std::function<void(TCell &)> &Apply);
    // In the kind's unit (points for rows, characters for columns), the
    // pixels following rounded half to even; or in pixels, the unit
    // following.
    void SetSize(double ASize);
    void SetSizePx(int32_t ASizePx);
    void TakeSize(double ASize, int32_t ASizePx);

    const TRowColAxis &FAxis;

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
    // In points.
    void SetHeight(double Value) { SetSize(Value); }
    void SetHeightPx(int32_t Value) { SetSizePx(Value); }

    // The height counts as automatic again.
    void AutoFit() { FSizeChanged = false; }
    void AssignFrom(const TRow &ASource) { AssignFromItem(ASource); }
};

class TColumn : public TCustomRowCol {
public:
    TColumn(TCustomRowCols *AOwner, uint16_t AIndex, PCommonWorkbookCellData ACommonCellData);

    double Width() const { return FSize; }
    int32_t WidthPx() const { return FSizePx; }
    double VisibleWidth() const { return FHidden ? 0 : FSize; }
    int32_t VisibleWidthPx() const { return FHidden ? 0 : FSizePx; }
    // In characters.
    void SetWidth(double Value) { SetSize(Value); }
    void SetWidthPx(int32_t Value) { SetSizePx(Value); }

    void AssignFrom(const TColumn &ASource) { AssignFromItem(ASource); }
};

class TCustomRowCols : public TCustomXLSItems {
public:
    TCustomRowCols(TSheet *AOwner, const TRowColAxis &AAxis);

    // Index low byte, then high byte.
    void GetItemKey(const TCustomXLSItem *AItem, QByteArray &Key) const override;
    static QByteArray IndexKey(uint16_t AIndex);

    std::shared_ptr<TCustomRowCol> FindItem(int32_t AIndex) const;
    bool Exists(int32_t AIndex) const { return FindItem(AIndex) != nullptr; }
    std::shared_ptr<TCustomRowCol> GetItemByIndex(int32_t Index) const;
    void DeleteItem(TCustomRowCol *AItem);

    // Every stored item of the span back to its defaults, and the span's
    // cells cleared; nothing for a reversed span.
    void ClearItems(int32_t AFrom, int32_t ATo);
    // Cleared, then what lies beyond moved up to close the gap.
    void DeleteItems(int32_t AFrom, int32_t ATo);
    // What lies after AAfter moved on by ACount; nothing for a count below 1.
    void InsertItems(int32_t AAfter, int32_t ACount);
    // Items, then the sheet's cells, then (when moving) every range; a range
    // the move leaves behind goes or stays as ALeftBehind says.
    void MoveOrCopy(int32_t AFrom, int32_t ATo, bool Move, int32_t ADest,
                    TRectsLeftBehind ALeftBehind = TRectsLeftBehind::BlockMoved);

protected:
    // The stored item or a new temporary one.
    std::shared_ptr<TCustomRowCol> ItemOrTemporary(uint16_t AIndex);
    virtual std::shared_ptr<TCustomRowCol> NewItem(uint16_t AIndex) = 0;
    // The items of AFrom..ATo go to ADest (moved or copied); an item whose
    // target lies past the sheet is dropped. The items only.
    void MoveOrCopyItems(int32_t AFrom, int32_t ATo, bool Move, int32_t ADest);
    // Every stored item of AFrom..ATo back to its defaults (it stays stored).
    void ResetItems(int32_t AFrom, int32_t ATo);

    const TRowColAxis &FAxis;
};

class TRows : public TCustomRowCols {
public:
    explicit TRows(TSheet *AOwner);

    // Raises EXLSError 5 for a row outside 0..65535.
    std::shared_ptr<TRow> GetRow(int32_t AIndex);
    std::shared_ptr<TRow> FindRow(int32_t AIndex) const;

    void ClearRows(int32_t ATopRow, int32_t ABottomRow) { ClearItems(ATopRow, ABottomRow); }
    void DeleteRows(int32_t ATopRow, int32_t ABottomRow) { DeleteItems(ATopRow, ABottomRow); }
    void InsertRows(int32_t ARowAfter, int32_t RowCountToInsert) { InsertItems(ARowAfter, RowCountToInsert); }
    void CopyRows(int32_t ATopRow, int32_t ABottomRow, int32_t ADestTopRow)
    {
        MoveOrCopy(ATopRow, ABottomRow, false, ADestTopRow);
    }
    void MoveRows(int32_t ATopRow, int32_t ABottomRow, int32_t ADestTopRow)
    {
        MoveOrCopy(ATopRow, ABottomRow, true, ADestTopRow);
    }
    void MoveOrCopyRows(int32_t AFrom, int32_t ATo, bool Move, int32_t ADest) { MoveOrCopy(AFrom, ATo, Move, ADest); }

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

    void ClearColumns(int32_t ALeftColumn, int32_t ARightColumn) { ClearItems(ALeftColumn, ARightColumn); }
    void DeleteColumns(int32_t ALeftColumn, int32_t ARightColumn) { DeleteItems(ALeftColumn, ARightColumn); }
    void InsertColumns(int32_t AColumnAfter, int32_t ColumnCountToInsert)
    {
        InsertItems(AColumnAfter, ColumnCountToInsert);
    }
    void CopyColumns(int32_t ALeftColumn, int32_t ARightColumn, int32_t ADestLeftColumn)
    {
        MoveOrCopy(ALeftColumn, ARightColumn, false, ADestLeftColumn);
    }
    void MoveColumns(int32_t ALeftColumn, int32_t ARightColumn, int32_t ADestLeftColumn)
    {
        MoveOrCopy(ALeftColumn, ARightColumn, true, ADestLeftColumn);
    }
    void MoveOrCopyColumns(int32_t AFrom, int32_t ATo, bool Move, int32_t ADest)
    {
        MoveOrCopy(AFrom, ATo, Move, ADest);
    }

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
// Ranges (XLSWorkbook_ranges.cpp)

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
    // Sets every cell's merge flag: the cells of one format all take the
    // format the first of them was given, so the format table is searched
    // once for each format, not once for each cell.
    void SetCellsMerged(bool AValue);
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
// Page set-up (XLSWorkbook_page_setup.cpp)

// The printing options of a sheet that are plain values.
struct TPageSetupOptions {
    TXLPaperSize PaperSize = xlPaperDefault;
    // True: print at Scale percent; false: fit to FitPagesWidth by
    // FitPagesHeight pages.
    bool Zoom = true;
    uint16_t Scale = 100;
    uint16_t StartPageNum = 0xFFFF;  // the first page number chosen automatically
    uint16_t FitPagesWidth = 1;
    uint16_t FitPagesHeight = 1;
    TXLSPrintOrder PrintPagesOrder = xlDownOver;
    TXLSPageOrientation Orientation = xlPortrait;
    // Inches.
    double HeaderMargin = 0.5;
    double FooterMargin = 0.5;
    double TopMargin = 1.0;
    double BottomMargin = 1.0;
    double LeftMargin = 0.8;
    double RightMargin = 0.8;
    bool BlackAndWhite = false;
    bool Draft = false;
    bool PrintGrid = false;
    bool PrintRowColLabels = false;
    bool CenterHorizontally = false;
    bool CenterVertically = false;
    // The centre, right and left parts of the page header and footer.
    QString HeaderText;
    QString HeaderTextRight;
    QString HeaderTextLeft;
    QString FooterText;
    QString FooterTextRight;
    QString FooterTextLeft;
    // False: summary rows below their detail, summary columns to its right.
    bool RowGroupAtTop = false;
    bool ColumnGroupAtLeft = false;
};

class TPageSetup : public TPageSetupOptions {
public:
    explicit TPageSetup(TSheet *ASheet);
    ~TPageSetup();
    TPageSetup(const TPageSetup &) = delete;
    TPageSetup &operator=(const TPageSetup &) = delete;

    TSheet *Sheet() const { return FSheet; }
    // Empty unless set; the writer names it as the sheet's print area.
    TRange *PrintArea() const { return FPrintArea.get(); }

    // The rows and columns repeated on every printed page; -1 for none.
    int32_t PrintRowsOnEachPageFrom() const { return FPrintRowsOnEachPageFrom; }
    int32_t PrintRowsOnEachPageTo() const { return FPrintRowsOnEachPageTo; }
    int32_t PrintColumnsOnEachPageFrom() const { return FPrintColumnsOnEachPageFrom; }
    int32_t PrintColumnsOnEachPageTo() const { return FPrintColumnsOnEachPageTo; }
    void SetPrintRowsOnEachPageFrom(int32_t Value) { FPrintRowsOnEachPageFrom = Value; }
    void SetPrintRowsOnEachPageTo(int32_t Value) { FPrintRowsOnEachPageTo = Value; }
    void SetPrintColumnsOnEachPageFrom(int32_t Value) { FPrintColumnsOnEachPageFrom = Value; }
    void SetPrintColumnsOnEachPageTo(int32_t Value) { FPrintColumnsOnEachPageTo = Value; }
    // Nothing is checked.
    void PrintTitleRows(int32_t RowFrom, int32_t RowTo);
    void PrintTitleColumns(int32_t ColumnFrom, int32_t ColumnTo);

    // Every field of the source; the print area becomes a copy of the
    // source's (what it held before is dropped).
    void AssignFrom(const TPageSetup &ASource);

private:
    TSheet *FSheet;
    std::unique_ptr<TRange> FPrintArea;
    int32_t FPrintRowsOnEachPageFrom = -1;
    int32_t FPrintRowsOnEachPageTo = -1;
    int32_t FPrintColumnsOnEachPageFrom = -1;
    int32_t FPrintColumnsOnEachPageTo = -1;
};

// ---------------------------------------------------------------------------
// Sheet pictures (XLSWorkbook_pictures.cpp)

enum TXLSImageType : uint8_t { xlimgNone, xlimgBMP, xlimgJPG, xlimgPNG, xlimgWMF, xlimgEMF };

// A picture on a sheet: a file, whose bytes are read when they are needed,
// or picture bytes held in memory (in the forms the drawing unit describes).
// It is stretched over a rectangle of cells, or placed at its top-left cell
// with pixel offsets and an optional size (right column and bottom row -1).
class TXLSImage {
public:
    // A file picture stretched over the cells; nothing is read yet.
    TXLSImage(const QString &AFileName, int32_t ALeftColumn, int32_t ATopRow, int32_t ARightColumn,
              int32_t ABottomRow);
    // Takes the bytes over; empty file name.
    static std::unique_ptr<TXLSImage> CreateFromStream(std::unique_ptr<TEasyStream> Stream, int32_t ALeftColumn,
                                                       int32_t ATopRow, int32_t ARightColumn, int32_t ABottomRow);
    static std::unique_ptr<TXLSImage> CreatePx(const QString &AFileName, int32_t ALeftColumn, int32_t ATopRow,
                                               int32_t ALeftColumnOffsetPx, int32_t ATopRowOffsetPx,
                                               int32_t AStretchToWidthPx, int32_t AStretchToHeightPx);
    static std::unique_ptr<TXLSImage> CreateFromStreamPx(std::unique_ptr<TEasyStream> Stream, int32_t ALeftColumn,
                                                         int32_t ATopRow, int32_t ALeftColumnOffsetPx,
                                                         int32_t ATopRowOffsetPx, int32_t AStretchToWidthPx,
                                                         int32_t AStretchToHeightPx);
    ~TXLSImage();
    TXLSImage(const TXLSImage &) = delete;
    TXLSImage &operator=(const TXLSImage &) = delete;

    // File name, held bytes, anchors, offsets and sizes.
    std::unique_ptr<TXLSImage> Clone() const;

    const QString &FileName() const { return FFileName; }
    // Null for a file picture.
    TEasyStream *ImageData() const { return FImageData.get(); }
    int32_t LeftColumn() const { return FLeftColumn; }
    int32_t TopRow() const { return FTopRow; }
    int32_t RightColumn() const { return FRightColumn; }
    int32_t BottomRow() const { return FBottomRow; }
    int32_t LeftColumnOffsetPx() const { return FLeftColumnOffsetPx; }
    int32_t TopRowOffsetPx() const { return FTopRowOffsetPx; }
    // 0: the picture's own size.
    int32_t StretchToWidthPx() const { return FStretchToWidthPx; }
    int32_t StretchToHeightPx() const { return FStretchToHeightPx; }

    // Found from the first bytes when first asked (again at every ask while
    // it is xlimgNone). A file that cannot be read raises Exception "Cannot
    // open file "NAME". REASON".
    TXLSImageType ImageType();
    // The drawing records' kind code found with the type.
    int32_t BLIPType() const { return FBLIPType; }
    // The whole picture data: the held bytes or the file's.
    QByteArray Bytes() const;
    // Writes the picture as a file (SaveBLIPDataToFile); with AutoExtension
    // ".bmp", ".jpg", ".png", ".wmz" or ".emz" is appended by type (nothing
    // for xlimgNone).
    void SaveAs(const QString &AFileName, bool AutoExtension);

private:
    TXLSImage() = default;

    QString FFileName;
    int32_t FLeftColumn = 0;
    int32_t FTopRow = 0;
    int32_t FRightColumn = -1;
    int32_t FBottomRow = -1;
    int32_t FStretchToWidthPx = 0;
    int32_t FStretchToHeightPx = 0;
    int32_t FLeftColumnOffsetPx = 0;
    int32_t FTopRowOffsetPx = 0;
    std::unique_ptr<TEasyStream> FImageData;
    TXLSImageType FImageType = xlimgNone;
    int32_t FBLIPType = 1;
};

class TXLSImages {
public:
    explicit TXLSImages(TSheet *ASheet) : FSheet(ASheet) {}
    TXLSImages(const TXLSImages &) = delete;
    TXLSImages &operator=(const TXLSImages &) = delete;

    TSheet *Sheet() const { return FSheet; }
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    // Raises EListError outside 0..Count-1.
    TXLSImage *GetImage(int32_t Index) const;
    TXLSImage *AddItem(std::unique_ptr<TXLSImage> AImage);

    TXLSImage *AddStretch(const QString &AFileName, int32_t ALeftColumn, int32_t ATopRow, int32_t ARightColumn,
                          int32_t ABottomRow);
    TXLSImage *Add(const QString &AFileName, int32_t ALeftColumn, int32_t ATopRow);
    // AStreamBytesToRead bytes of AStream from AStreamPositionFrom are
    // copied (0: the whole stream from its start); the caller's stream is not
    // kept. Bytes the stream does not hold raise Exception "Stream read
    // error" and nothing is added.
    TXLSImage *AddStretchFromStream(QIODevice &AStream, qint64 AStreamPositionFrom, qint64 AStreamBytesToRead,
                                    int32_t ALeftColumn, int32_t ATopRow, int32_t ARightColumn, int32_t ABottomRow);
    TXLSImage *AddFromStream(QIODevice &AStream, qint64 AStreamPositionFrom, qint64 AStreamBytesToRead,
                             int32_t ALeftColumn, int32_t ATopRow);
    TXLSImage *AddStretchPx(const QString &AFileName, int32_t ALeftColumn, int32_t ATopRow,
                            int32_t ALeftColumnOffsetPx, int32_t ATopRowOffsetPx, int32_t AStretchToWidthPx,
                            int32_t AStretchToHeightPx);
    TXLSImage *AddPx(const QString &AFileName, int32_t ALeftColumn, int32_t ATopRow, int32_t ALeftColumnOffsetPx,
                     int32_t ATopRowOffsetPx);
    TXLSImage *AddStretchFromStreamPx(QIODevice &AStream, qint64 AStreamPositionFrom, qint64 AStreamBytesToRead,
                                      int32_t ALeftColumn, int32_t ATopRow, int32_t ALeftColumnOffsetPx,
                                      int32_t ATopRowOffsetPx, int32_t AStretchToWidthPx,
                                      int32_t AStretchToHeightPx);
    TXLSImage *AddFromStreamPx(QIODevice &AStream, qint64 AStreamPositionFrom, qint64 AStreamBytesToRead,
                               int32_t ALeftColumn, int32_t ATopRow, int32_t ALeftColumnOffsetPx,
                               int32_t ATopRowOffsetPx);

    // Raises EListError outside 0..Count-1.
    void Delete(int32_t Index);
    void Clear() { FItems.clear(); }

private:
    TSheet *FSheet;
    std::vector<std::unique_ptr<TXLSImage>> FItems;
};

// ---------------------------------------------------------------------------
// The sheet (XLSWorkbook_sheet.cpp)

struct TSheetWindowOptions {
    bool DisplayGrids = true;
    bool DisplayRightToLeft = false;
    bool DisplayRowColHeaders = true;
    bool DisplayZero = true;
    // Row 0, column 0: no frozen panes.
    TCellCoord FreezePoint;
    // 16 bits, so that zooms up to the 400 % the file format allows fit.
    uint16_t ZoomPercent = 100;
    bool PageBreakPreview = false;
};

// The protection mode of a sheet protected without a mode of its own.
constexpr uint16_t kDefaultProtectMode = 0x4400;

class TSheet {
public:
    // Not in the workbook's sheet list yet: Index -1 and an empty name
    // until TSheets adds it.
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
    TPageSetup *PageSetup() const { return FPageSetup.get(); }
    // The manual page breaks, each a (row, column).
    TCellCoords *PageBreaks() const { return FPageBreaks.get(); }
    TXLSImages *Images() const { return FImages.get(); }
    TCellValidations *CellValidations() const { return FCellValidations.get(); }
    TCellComments *CellComments() const { return FCellComments.get(); }

    int32_t Index() const { return FIndex; }
    // The position in the workbook's sheet list (-1 outside it).
    void UpdateIndex();
    const QString &Name() const { return FName; }
    // The workbook's name rules (ValidateSheetName); a refused name raises
    // EXLSError 7 or 6 and the old name stays. The sheet's own current name
    // is accepted and changes nothing.
    void SetName(const QString &AName);

    bool Visible() const { return FVisible; }
    void SetVisible(bool Value) { FVisible = Value; }
    bool Selected() const { return FSelected; }
    void SetSelected(bool Value) { FSelected = Value; }

    TSheetWindowOptions WindowOptions;

    // Each row (column) of the span one outline level deeper (shallower),
    // at most 7 and at least 0; nothing for a reversed span.
    void GroupRows(uint16_t ARowFrom, uint16_t ARowTo);
    void GroupColumns(uint8_t AColumnFrom, uint8_t AColumnTo);
    void UnGroupRows(uint16_t ARowFrom, uint16_t ARowTo);
    void UnGroupColumns(uint8_t AColumnFrom, uint8_t AColumnTo);

    // The rectangle, of the first merged range (in list order) holding the
    // position, that holds it.
    bool FindMergedRectContainingCellCoord(uint16_t ARow, uint8_t AColumn, TRangeRect &ARect) const;
    bool FindMergedRectContainingCell(const TCell &ACell, TRangeRect &ARect) const;

    // The smallest rectangle holding every stored cell; false, with ARect
    // left alone, when there is none. Formatted rows and columns, pictures
    // and comments do not count; a stored cell holding nothing does.
    bool GetUsedRect(TRangeRect &ARect) const;

    // Frozen panes above ARow and left of AColumn; (0, 0) is none.
    void Freeze(uint16_t ARow, uint8_t AColumn);
    void UnFreeze() { Freeze(0, 0); }

    bool IsProtected() const { return FProtectPasswordHash != 0; }
    uint16_t ProtectPasswordHash() const { return FProtectPasswordHash; }
    void SetProtectPasswordHash(uint16_t Value) { FProtectPasswordHash = Value; }
    uint16_t ProtectMode() const { return FProtectMode; }
    void SetProtectMode(uint16_t Value) { FProtectMode = Value; }
    const QByteArray &ProtectPassword() const { return FProtectPassword; }
    // An empty password protects too. A password over 15 characters raises
    // Exception "Sheet protection password must have 0-15 characters." and
    // leaves the protection as it was.
    void Protect(const QByteArray &APassword);
    void ProtectWithMode(const QByteArray &APassword, uint16_t AProtectMode);
    // True, with password and hash cleared and the mode back to $4400, when
    // the password matches; otherwise false and nothing changes.
    bool UnProtect(const QByteArray &APassword);
    void UnProtectWithoutPassword();

    // The used rectangle as HTML or text; a sheet without stored cells
    // writes nothing and makes no file. The file forms follow the export
    // file rule: a failure raises and leaves an existing file whole.
    void SaveAsHTML(const QString &AFileName);
    void SaveToStreamAsHTML(QIODevice &AStream);
    void SaveRectAsHTML(const QString &AFileName, const TRangeRect &ARect);
    void SaveRectToStreamAsHTML(QIODevice &AStream, const TRangeRect &ARect);
    void SaveAsTXT(const QString &AFileName, TTXTFileType AFileType, TTXTEncoding AEncoding = txtEncodingAnsi);
    void SaveToStreamAsTXT(QIODevice &AStream, TTXTFileType AFileType, TTXTEncoding AEncoding = txtEncodingAnsi);
    void SaveRectAsTXT(const QString &AFileName, TTXTFileType AFileType, const TRangeRect &ARect,
                       TTXTEncoding AEncoding = txtEncodingAnsi);
    // The spreadsheet importer reads sheets with txtTab and
    // txtEncodingUTF16LE, so that no character is lost, and
    // txtFieldsUpToLastValue, since it wants the values alone.
    void SaveRectToStreamAsTXT(QIODevice &AStream, TTXTFileType AFileType, const TRangeRect &ARect,
                               TTXTEncoding AEncoding = txtEncodingAnsi, TTXTFields AFields = txtAllFields);

    // Cells, rows, columns, ranges, page set-up, page breaks, pictures (with
    // their held bytes, anchors, offsets and sizes) and window options of
    // another sheet of the same workbook. Comments, validations,
    // protection, visibility, selection and outline levels are not copied.
    void CopyContentsFrom(const TSheet &ASource);

private:
    friend class TSheets;

    TWorkbook *FWbk;
    PCommonWorkbookCellData FCommonWorkbookCellData;
    std::unique_ptr<TCells> FCells;
    std::unique_ptr<TColumns> FColumns;
    std::unique_ptr<TRows> FRows;
    std::unique_ptr<TRanges> FRanges;
    int32_t FIndex = -1;
    QString FName;
    std::unique_ptr<TPageSetup> FPageSetup;
    std::unique_ptr<TCellCoords> FPageBreaks;
    std::unique_ptr<TXLSImages> FImages;
    QByteArray FProtectPassword;
    uint16_t FProtectPasswordHash = 0;
    uint16_t FProtectMode = kDefaultProtectMode;
    std::unique_ptr<TCellValidations> FCellValidations;
    std::unique_ptr<TCellComments> FCellComments;
    bool FVisible = true;
    bool FSelected = false;
};

// ---------------------------------------------------------------------------
// The sheet list and the workbook (XLSWorkbook.cpp)

// The sheets of a workbook in order; every sheet knows its position.
class TSheets {
public:
    explicit TSheets(TWorkbook *AWbk) : FWbk(AWbk) {}
    ~TSheets();
    TSheets(const TSheets &) = delete;
    TSheets &operator=(const TSheets &) = delete;

    int32_t Count() const { return static_cast<int32_t>(FSheets.size()); }
    int32_t GetCount() const { return Count(); }
    // Raises ERangeError "List index (N) out of bounds !" outside
    // 0..Count-1.
    TSheet *GetSheet(int32_t Index) const;

    // A refused name (ValidateSheetName) raises EXLSError with its code and
    // adds nothing.
    TSheet *Add(const QString &ASheetName);
    // Add, then the new sheet moves to ADestInd.
    TSheet *AddTo(int32_t ADestInd, const QString &ASheetName);
    // Raises EListError for a position outside the list.
    void Move(int32_t ASourceInd, int32_t ADestInd);
    // A new sheet named ANewSheetName with the contents of sheet ASourceInd
    // (CopyContentsFrom), inserted at ADestInd (0..Count). A refused name,
    // a bad source or a bad destination adds nothing.
    TSheet *Copy(int32_t ASourceInd, int32_t ADestInd, const QString &ANewSheetName);
    // Raises EListError for a position outside the list.
    void Delete(int32_t Ind);
    // Nothing when no sheet has the name.
    void DeleteByName(const QString &ASheetName);
    void Clear();
    // The first sheet whose name equals ASheetName exactly (case matters).
    TSheet *FindByName(const QString &ASheetName) const;

    // 0 when the name may be used; 7 (EXLS_BADSHEETNAMELENGTH) for a length
    // outside 1..255; 6 (EXLS_BADSHEETNAME) for a name of nothing but blanks
    // and control characters, or one that a sheet other than AExcept holds.
    // No character is refused.
    TXLSErrorCode ValidateSheetName(const QString &ASheetName, const TSheet *AExcept = nullptr) const;

private:
    friend class TSheet;

    void Renumber();
    void CheckName(const QString &ASheetName) const;
    // True when ASheet stands in this list.
    bool Holds(const TSheet *ASheet) const;
    // Re-files a listed sheet under its new name.
    void SheetRenamed(const TSheet *ASheet, const QString &AOldName);

    std::vector<std::unique_ptr<TSheet>> FSheets;
    // Every sheet by its exact name: names are unique, and a workbook may
    // hold tens of thousands of sheets, each name checked as it is added.
    QHash<QString, TSheet *> FByName;
    TWorkbook *FWbk;
};

class TWorkbook {
public:
    // Sheet1 to SheetN, the first one selected; none for a count of 0 or
    // less.
    explicit TWorkbook(int32_t ASheetCount = 0);
    ~TWorkbook();
    TWorkbook(const TWorkbook &) = delete;
    TWorkbook &operator=(const TWorkbook &) = delete;

    TSheets *Sheets() const { return FSheets.get(); }
    TFormatStrings *FormatStrings() const { return FFormatStrings.get(); }
    TVirtualFontTable *FontTable() const { return FFontTable.get(); }
    TVirtualXFTable *XFTable() const { return FXFTable.get(); }
    TXLPalette *Palette() const { return FPalette.get(); }
    TXLSLinkTable *LinkTable() const { return FLinkTable.get(); }
    // At a fixed place for the workbook's whole life; the table references
    // in it follow every replacement of a table.
    PCommonWorkbookCellData CommonWorkbookCellData() { return &FCommonWorkbookCellData; }
    void SetProcessingState(TXLSProcessingState State) { FCommonWorkbookCellData.ProcessingState = State; }

    TSheet *SheetByName(const QString &ASheetName) const { return FSheets->FindByName(ASheetName); }
    // Every sheet goes, the link table is cleared, and the format strings,
    // fonts and cell formats start afresh; the palette and the processing state stay. A caller must add
    // a sheet before it writes cells.
    void Clear();

    bool IsProtected() const { return FProtectPasswordHash != 0; }
    uint16_t ProtectPasswordHash() const { return FProtectPasswordHash; }
    void SetProtectPasswordHash(uint16_t Value) { FProtectPasswordHash = Value; }
    // The sheet rules: an empty password protects too; one over 15
    // characters raises and changes nothing.
    void Protect(const QByteArray &APassword);
    bool UnProtect(const QByteArray &APassword);
    void UnProtectWithoutPassword();

private:
    void LinkTables();

    std::unique_ptr<TSheets> FSheets;
    std::unique_ptr<TFormatStrings> FFormatStrings;
    std::unique_ptr<TVirtualFontTable> FFontTable;
    std::unique_ptr<TVirtualXFTable> FXFTable;
    TCommonWorkbookCellData FCommonWorkbookCellData;
    QByteArray FProtectPassword;
    uint16_t FProtectPasswordHash = 0;
    std::unique_ptr<TXLSLinkTable> FLinkTable;
    std::unique_ptr<TXLPalette> FPalette;
};
