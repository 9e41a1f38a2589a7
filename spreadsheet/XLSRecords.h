#pragma once
// The bodies of the BIFF8 records the reader and the writer handle, one
// small type per record kind: the body's fields, its bits named, and the
// reading and writing of that body and nothing else. The reader maps a
// record onto the workbook model and the writer the model onto a record;
// no record knows a sheet or a cell object.
//
// Read takes the body from the stream's position. Like every typed read of
// the library it never fails: a body cut short reads its missing bytes as
// zero, and a field the body does not hold keeps its zero value. Write
// returns the whole body.
//
// Bodies kept beside their own types: FONT (XLSFont.h), XF (XLSFormatXF.h),
// FORMAT and PALETTE (XLSFormat.h), DV (XLSCellValidation.h), HLINK
// (XLSHyperlink.h), NAME, SUPBOOK, EXTERNNAME and EXTERNSHEET (the link
// table), SHRFMLA (the formula parser's shared formulas) and the drawing
// records MSODRAWINGGROUP and MSODRAWING (XLSMsoDraw.h).
// Each record type carries the kind it is written as (kRecordId, as the
// writer's WriteRecord(const T &) takes it), so no body goes out under
// another kind's number. Record kinds of one shape share a body type, bound
// to each kind by TRecordOfKind below.

#include "spreadsheet/XLSRecordIds.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

class TEasyStream;

// A body shape bound to one record kind.
template <TBIFFRecordId Id, class TBody>
struct TRecordOfKind : TBody {
    static constexpr TBIFFRecordId kRecordId = Id;
};

// ---------------------------------------------------------------------------
// Shapes several kinds share

// No body: EOF, MMS, INTERFACEEND, EXCEL9FILE.
struct TEmptyRecord {
    void Read(TEasyStream &) {}
    QByteArray Write() const { return {}; }
};
using TEOFRecord = TRecordOfKind<rtEOF, TEmptyRecord>;
using TMMSRecord = TRecordOfKind<rtMMS, TEmptyRecord>;
using TInterfaceEndRecord = TRecordOfKind<rtINTERFACEEND, TEmptyRecord>;
using TExcel9FileRecord = TRecordOfKind<rtEXCEL9FILE, TEmptyRecord>;

// One 16-bit value: PASSWORD (the password hash), INTERFACEHDR (the code
// page), HIDEOBJ (how objects show), EXTSST (strings per bucket; no bucket
// follows).
struct TUInt16Record {
    uint16_t Value = 0;
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};
using TPasswordRecord = TRecordOfKind<rtPASSWORD, TUInt16Record>;
using TInterfaceHdrRecord = TRecordOfKind<rtINTERFACEHDR, TUInt16Record>;
using THideObjRecord = TRecordOfKind<rtHIDEOBJ, TUInt16Record>;
using TExtSSTRecord = TRecordOfKind<rtEXTSST, TUInt16Record>;

// A 16-bit switch that is on only at 1: PRINTHEADERS, PRINTGRIDLINES,
// HCENTER, VCENTER, DATEMODE (dates count from 1904), PROTECT,
// WINDOWPROTECT, OBJPROTECT, SCENPROTECT, DSF.
struct TSwitchRecord {
    bool On = false;
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};
using TPrintHeadersRecord = TRecordOfKind<rtPRINTHEADERS, TSwitchRecord>;
using TPrintGridlinesRecord = TRecordOfKind<rtPRINTGRIDLINES, TSwitchRecord>;
using THCenterRecord = TRecordOfKind<rtHCENTER, TSwitchRecord>;
using TVCenterRecord = TRecordOfKind<rtVCENTER, TSwitchRecord>;
using TDateModeRecord = TRecordOfKind<rtDATEMODE, TSwitchRecord>;
using TProtectRecord = TRecordOfKind<rtPROTECT, TSwitchRecord>;
using TWindowProtectRecord = TRecordOfKind<rtWINDOWPROTECT, TSwitchRecord>;
using TObjProtectRecord = TRecordOfKind<rtOBJPROTECT, TSwitchRecord>;
using TScenProtectRecord = TRecordOfKind<rtSCENPROTECT, TSwitchRecord>;
using TDSFRecord = TRecordOfKind<rtDSF, TSwitchRecord>;

// One 64-bit float, in inches: LEFTMARGIN, RIGHTMARGIN, TOPMARGIN,
// BOTTOMMARGIN.
struct TDoubleRecord {
    double Value = 0;
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};
using TLeftMarginRecord = TRecordOfKind<rtLEFTMARGIN, TDoubleRecord>;
using TRightMarginRecord = TRecordOfKind<rtRIGHTMARGIN, TDoubleRecord>;
using TTopMarginRecord = TRecordOfKind<rtTOPMARGIN, TDoubleRecord>;
using TBottomMarginRecord = TRecordOfKind<rtBOTTOMMARGIN, TDoubleRecord>;

// ---------------------------------------------------------------------------
// Workbook globals

struct TBOFRecord {
    static constexpr TBIFFRecordId kRecordId = rtBOF;
    enum TKind : uint16_t { bofGlobals = 0x0005, bofWorksheet = 0x0010 };
    static constexpr uint16_t kBIFF8 = 0x0600;
    uint16_t Version = kBIFF8;
    uint16_t Kind = bofGlobals;
    uint16_t Build = 6214;
    uint16_t Year = 1997;
    uint32_t HistoryFlags = 0x40C1;
    uint32_t LowestVersion = 0x0106;
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};

// The RC4 encryption header: the kind of encryption (1 is RC4), the
// version of the RC4 header (1.1 for the format's own RC4; other minor
// versions are the stronger schemes), the salt and the enciphered password
// verifier and its hash, 16 bytes each. A part the body does not hold
// reads empty.
struct TFilePassRecord {
    static constexpr TBIFFRecordId kRecordId = rtFILEPASS;
    static constexpr uint16_t kRC4 = 1;
    static constexpr uint16_t kRC4Version = 1;
    static constexpr int kPartSize = 16;
    uint16_t EncryptionType = kRC4;
    uint16_t MajorVersion = kRC4Version;
    uint16_t MinorVersion = kRC4Version;
    QByteArray Salt;
    QByteArray Verifier;
    QByteArray VerifierHash;
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};

struct TTabIdRecord {
    static constexpr TBIFFRecordId kRecordId = rtTABID;
    QList<uint16_t> SheetIds;
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};

struct TWindow1Record {
    static constexpr TBIFFRecordId kRecordId = rtWINDOW1;
    enum TOption : uint16_t {
        w1Hidden = 0x0001,
        w1Iconic = 0x0002,
        w1HorizontalScroll = 0x0008,
        w1VerticalScroll = 0x0010,
        w1SheetTabs = 0x0020,
    };
    // In twips.
    uint16_t Left = 0;
    uint16_t Top = 0;
    uint16_t Width = 0;
    uint16_t Height = 0;
    uint16_t Options = 0;
    uint16_t ActiveSheet = 0;
    uint16_t FirstVisibleTab = 0;
    uint16_t SelectedTabs = 0;
    // The tab bar's share of the scroll bar, in thousandths.
    uint16_t TabRatio = 0;
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};

// A cell style: the XF number in the low 12 bits, the built-in flag in the
// top bit, then the built-in style's number and outline level.
struct TStyleRecord {
    static constexpr TBIFFRecordId kRecordId = rtSTYLE;
    static constexpr uint16_t kXFMask = 0x0FFF;
    static constexpr uint16_t kBuiltIn = 0x8000;
    uint16_t XFField = 0;
    uint8_t BuiltInStyle = 0;
    uint8_t OutlineLevel = 0xFF;
    uint16_t XF() const { return XFField & kXFMask; }
    bool BuiltIn() const { return (XFField & kBuiltIn) != 0; }
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};

// A sheet of the workbook: where its substream starts, how it shows, its
// kind and its name. The name reads from 8-bit or UTF-16 characters and is
// always written as UTF-16.
struct TBoundSheetRecord {
    static constexpr TBIFFRecordId kRecordId = rtBOUNDSHEET;
    enum TVisibility : uint8_t { bsVisible = 0, bsHidden = 1, bsVeryHidden = 2 };
    static constexpr uint16_t kVisibilityMask = 0x0003;
    // The substream position is the first field: the writer fills it in
    // once the substream's place is known.
    static constexpr int kStreamPositionOffset = 0;
    uint32_t StreamPosition = 0;
    // The visibility in the low bits, the sheet kind (0: worksheet) in the
    // high byte.
    uint16_t Options = 0;
    QString Name;
    TVisibility Visibility() const { return TVisibility(Options & kVisibilityMask); }
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};

struct TCountryRecord {
    static constexpr TBIFFRecordId kRecordId = rtCOUNTRY;
    uint16_t DefaultCountry = 1;
    uint16_t WinIniCountry = 1;
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};

// The build of the application that last recalculated the workbook; the
// body repeats its own record type.
struct TRecalcIdRecord {
    static constexpr TBIFFRecordId kRecordId = rtRECALCID;
    uint16_t RecordType = kRecordId;
    uint16_t Reserved = 0;
    uint32_t Build = 0;
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};

// The option byte of a BIFF8 text (shared strings, STRING, labels, names
// of sheets and headers): UTF-16 characters or their low bytes, and the
// extra parts that follow the character count.
enum TStringOption : uint8_t {
    soWideChars = 0x01,
    soExtended = 0x04,  // a 32-bit size of extended data follows
    soRichText = 0x08,  // a 16-bit count of formatting runs follows
};

// The fixed start of SST: how often shared strings are used in all and how
// many there are. The strings follow, over CONTINUE records; the reader
// and the writer walk them with the record stream.
struct TSSTHeader {
    static constexpr TBIFFRecordId kRecordId = rtSST;
    static constexpr int kSize = 8;
    uint32_t TotalCount = 0;
    uint32_t UniqueCount = 0;
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};

// ---------------------------------------------------------------------------
// Sheet substream

struct TIndexRecord {
    static constexpr TBIFFRecordId kRecordId = rtINDEX;
    uint32_t Reserved = 0;
    uint32_t FirstRow = 0;
    uint32_t LastRowPlusOne = 0;
    uint32_t DefColWidthPosition = 0;
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};

// HORIZONTALPAGEBREAKS (a break above row Index, over columns From to To)
// and VERTICALPAGEBREAKS (a break left of column Index, over rows From to
// To).
struct TPageBreaksRecord {
    struct TBreak {
        uint16_t Index = 0;
        uint16_t From = 0;
        uint16_t To = 0;
        bool operator==(const TBreak &) const = default;
    };
    QList<TBreak> Breaks;
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};
using THorizontalPageBreaksRecord = TRecordOfKind<rtHORIZONTALPAGEBREAKS, TPageBreaksRecord>;
using TVerticalPageBreaksRecord = TRecordOfKind<rtVERTICALPAGEBREAKS, TPageBreaksRecord>;

struct TSetupRecord {
    static constexpr TBIFFRecordId kRecordId = rtSETUP;
    enum TOption : uint16_t {
        suLeftToRight = 0x0001,  // pages in rows first, then down
        suPortrait = 0x0002,
        suNoPrinterData = 0x0004,
        suBlackAndWhite = 0x0008,
        suDraft = 0x0010,
        suPrintNotes = 0x0020,
        suNoOrientation = 0x0040,
        suUsePageStart = 0x0080,
    };
    // The paper size is a byte value in a 16-bit field.
    static constexpr uint16_t kPaperSizeMask = 0x00FF;
    uint16_t PaperSize = 0;
    uint16_t Scale = 0;
    uint16_t PageStart = 0;
    uint16_t FitWidth = 0;
    uint16_t FitHeight = 0;
    uint16_t Options = 0;
    uint16_t HorizontalResolution = 0;
    uint16_t VerticalResolution = 0;
    double HeaderMargin = 0;
    double FooterMargin = 0;
    uint16_t Copies = 0;
    bool Has(TOption AOption) const { return (Options & AOption) != 0; }
    void Set(TOption AOption, bool AOn);
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};

struct TWsBoolRecord {
    static constexpr TBIFFRecordId kRecordId = rtWSBOOL;
    enum TOption : uint16_t {
        wbShowAutoBreaks = 0x0001,
        wbDialog = 0x0010,
        wbApplyStyles = 0x0020,
        wbRowSumsBelow = 0x0040,
        wbColumnSumsRight = 0x0080,
        wbFitToPage = 0x0100,
        wbShowRowOutline = 0x0400,
        wbShowColumnOutline = 0x0800,
        wbAlternateExpressions = 0x4000,
        wbAlternateFormulas = 0x8000,
    };
    uint16_t Options = 0;
    bool Has(TOption AOption) const { return (Options & AOption) != 0; }
    void Set(TOption AOption, bool AOn);
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};

// The widths of the outline gutters and the outline depths (levels plus
// one, 0 without outline) of rows and columns.
struct TGutsRecord {
    static constexpr TBIFFRecordId kRecordId = rtGUTS;
    uint16_t RowGutter = 0;
    uint16_t ColumnGutter = 0;
    uint16_t RowLevels = 0;
    uint16_t ColumnLevels = 0;
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};

// HEADER and FOOTER: the text with its section codes (&L, &C, &R). An
// empty body is no text; the text is always written as UTF-16.
struct THeaderFooterRecord {
    QString Text;
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};
using THeaderRecord = TRecordOfKind<rtHEADER, THeaderFooterRecord>;
using TFooterRecord = TRecordOfKind<rtFOOTER, THeaderFooterRecord>;

// The shared-feature header of sheet protection: the future-record header
// (the record's own type and flags, 8 reserved bytes), the feature kind,
// a reserved byte, the size of the header data (all ones: the size of the
// feature's own data) and the data, the enhanced protection flags.
struct TFeatHeadrRecord {
    static constexpr TBIFFRecordId kRecordId = rtFEATHEADR;
    static constexpr uint16_t kProtectionFeature = 2;
    // The protection flags stand at this offset; a shorter body has none.
    static constexpr int kProtectionOffset = 19;
    uint16_t FrtType = kRecordId;
    uint16_t FrtFlags = 0;
    uint16_t SharedFeature = kProtectionFeature;
    uint8_t Reserved = 1;
    uint32_t HeaderDataSize = 0xFFFFFFFFu;
    bool HasProtection = false;
    uint32_t Protection = 0;
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};

// The columns FirstColumn to LastColumn: width in 1/256 of the zero's
// width, XF, options. The writer ends the body with one reserved byte.
struct TColInfoRecord {
    static constexpr TBIFFRecordId kRecordId = rtCOLINFO;
    enum TOption : uint16_t {
        ciHidden = 0x0001,
        ciCustomWidth = 0x0002,
        ciBestFit = 0x0004,
        ciPhonetic = 0x0008,
        ciCollapsed = 0x1000,
    };
    static constexpr uint16_t kOutlineLevelMask = 0x0700;
    static constexpr int kOutlineLevelShift = 8;
    uint16_t FirstColumn = 0;
    uint16_t LastColumn = 0;
    uint16_t Width = 0;
    uint16_t XF = 0;
    uint16_t Options = 0;
    bool Has(TOption AOption) const { return (Options & AOption) != 0; }
    uint16_t OutlineLevel() const { return uint16_t((Options & kOutlineLevelMask) >> kOutlineLevelShift); }
    // Levels past the field's three bits keep their low bits.
    void SetOutlineLevel(uint16_t ALevel);
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};

// The used range: rows FirstRow to LastRowPlusOne - 1 (32-bit), columns
// FirstColumn to LastColumnPlusOne - 1.
struct TDimensionsRecord {
    static constexpr TBIFFRecordId kRecordId = rtDIMENSIONS;
    uint32_t FirstRow = 0;
    uint32_t LastRowPlusOne = 0;
    uint16_t FirstColumn = 0;
    uint16_t LastColumnPlusOne = 0;
    uint16_t Reserved = 0;
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};

// In twips.
struct TDefaultRowHeightRecord {
    static constexpr TBIFFRecordId kRecordId = rtDEFAULTROWHEIGHT;
    uint16_t Options = 0;
    uint16_t Height = 0;
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};

// One row: its number, the columns of its cells, height in twips, options
// and the row's XF in the low 12 bits of the last field (the top bits are
// border flags).
struct TRowRecord {
    static constexpr TBIFFRecordId kRecordId = rtROW;
    enum TOption : uint16_t {
        roCollapsed = 0x0010,
        roZeroHeight = 0x0020,    // hidden
        roCustomHeight = 0x0040,  // the height is not the default one
        roHasFormat = 0x0080,     // XF applies
        roAlwaysSet = 0x0100,
    };
    static constexpr uint16_t kOutlineLevelMask = 0x0007;
    static constexpr uint16_t kXFMask = 0x0FFF;
    uint16_t Row = 0;
    uint16_t FirstColumn = 0;
    uint16_t LastColumnPlusOne = 0;
    uint16_t Height = 0;
    uint16_t Reserved1 = 0;
    uint16_t Reserved2 = 0;
    uint16_t Options = 0;
    uint16_t XFField = 0;
    bool Has(TOption AOption) const { return (Options & AOption) != 0; }
    uint16_t OutlineLevel() const { return Options & kOutlineLevelMask; }
    uint16_t XF() const { return XFField & kXFMask; }
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};

// Every cell record starts with the cell's row, column and XF.
struct TCellAddress {
    uint16_t Row = 0;
    uint16_t Column = 0;
    uint16_t XF = 0;
    void Read(TEasyStream &Body);
    void Write(QByteArray &Body) const;
};

struct TBlankRecord : TCellAddress {
    static constexpr TBIFFRecordId kRecordId = rtBLANK;
    void Read(TEasyStream &Body) { TCellAddress::Read(Body); }
    QByteArray Write() const;
};

struct TNumberRecord : TCellAddress {
    static constexpr TBIFFRecordId kRecordId = rtNUMBER;
    double Value = 0;
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};

// A number packed into 32 bits: the top 30 bits of a double, or a 30-bit
// integer, optionally divided by 100.
struct TRKRecord : TCellAddress {
    static constexpr TBIFFRecordId kRecordId = rtRK;
    static constexpr uint32_t kDividedBy100 = 0x01;
    static constexpr uint32_t kInteger = 0x02;
    uint32_t RK = 0;
    static double Decode(uint32_t ARK);
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};

struct TLabelSSTRecord : TCellAddress {
    static constexpr TBIFFRecordId kRecordId = rtLABELSST;
    uint32_t SSTIndex = 0;
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};

// The error values a cell or a formula result can hold, by their codes in
// BOOLERR and FORMULA records.
enum TXLSErrorValue : uint8_t {
    xeNull = 0x00,   // #NULL!
    xeDiv0 = 0x07,   // #DIV/0!
    xeValue = 0x0F,  // #VALUE!
    xeRef = 0x17,    // #REF!
    xeName = 0x1D,   // #NAME?
    xeNum = 0x24,    // #NUM!
    xeNA = 0x2A,     // #N/A
};
// True for the seven codes above; any other byte is no error value.
bool IsXLSErrorCode(uint8_t ACode);
// Date-times (days since 1899-12-30) and the serial numbers the files keep.
// On the 1900 count 1900-01-01 is 1, 1900-02-28 is 59 and 1900-03-01 is 61
// (the files count a 29 February 1900 that never was); on the 1904 count
// 1904-01-01 is 0. A value from 0 up to 1 is a time of day with no date on
// either count: it is the same number as a date-time and as a serial.
double DateToSerial(double d);
double SerialToDate(double ASerial, bool A1904);

// The text a sheet shows for an error value ("#DIV/0!" ...); empty for a
// byte that is no error value.
QString XLSErrorValueText(uint8_t ACode);

// A Boolean (IsError 0, Value 0 or 1) or an error code (IsError 1).
struct TBoolErrRecord : TCellAddress {
    static constexpr TBIFFRecordId kRecordId = rtBOOLERR;
    uint8_t Value = 0;
    uint8_t IsError = 0;
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};

// A text cell with its characters in the record: CharCount characters,
// UTF-16 or their low bytes. Only the characters the body holds are read.
// A count of 0 has no option byte.
struct TLabelRecord : TCellAddress {
    static constexpr TBIFFRecordId kRecordId = rtLABEL;
    uint16_t CharCount = 0;
    uint8_t Options = 0;
    QByteArray Characters;
    bool Wide() const { return (Options & soWideChars) != 0; }
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};

// Numbers in the cells FirstColumn, FirstColumn + 1, ... of a row; the body
// ends with the last column's number.
struct TMulRKRecord {
    static constexpr TBIFFRecordId kRecordId = rtMULRK;
    struct TItem {
        uint16_t XF = 0;
        uint32_t RK = 0;
        bool operator==(const TItem &) const = default;
    };
    uint16_t Row = 0;
    uint16_t FirstColumn = 0;
    QList<TItem> Items;
    uint16_t LastColumn = 0;
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};

// Formats of blank cells FirstColumn, FirstColumn + 1, ... of a row; the
// body ends with the last column's number.
struct TMulBlankRecord {
    static constexpr TBIFFRecordId kRecordId = rtMULBLANK;
    uint16_t Row = 0;
    uint16_t FirstColumn = 0;
    QList<uint16_t> XFs;
    uint16_t LastColumn = 0;
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};

// A formula cell: the cached result, options, a reserved 32-bit field and
// the formula's tokens. The result is a double unless its last two bytes
// are all ones; then its first byte says the kind and, for a Boolean or an
// error, its third byte the value.
struct TFormulaRecord : TCellAddress {
    static constexpr TBIFFRecordId kRecordId = rtFORMULA;
    enum TResultKind : uint8_t { frString = 0, frBoolean = 1, frError = 2, frEmpty = 3 };
    enum TOption : uint16_t { foAlwaysCalc = 0x0001, foCalcOnLoad = 0x0002, foSharedFormula = 0x0008 };
    static constexpr int kResultSize = 8;
    uint8_t Result[kResultSize] = {};
    uint16_t Options = 0;
    uint32_t Reserved = 0;
    QByteArray Tokens;
    // The options and every announced token byte were there.
    bool TokensWhole = false;
    bool SpecialResult() const { return Result[6] == 0xFF && Result[7] == 0xFF; }
    TResultKind ResultKind() const { return TResultKind(Result[0]); }
    uint8_t ResultValue() const { return Result[2]; }
    double ResultNumber() const;
    void SetResultNumber(double AValue);
    void SetSpecialResult(TResultKind AKind, uint8_t AValue = 0);
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};

// The text result of the formula before it: CharCount characters that may
// go on in CONTINUE records. Read takes the count and option byte and
// leaves the stream at the characters; Write writes the characters held.
struct TStringRecord {
    static constexpr TBIFFRecordId kRecordId = rtSTRING;
    uint16_t CharCount = 0;
    uint8_t Options = 0;
    QByteArray Characters;
    bool Wide() const { return (Options & soWideChars) != 0; }
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};

struct TWindow2Record {
    static constexpr TBIFFRecordId kRecordId = rtWINDOW2;
    enum TOption : uint16_t {
        w2ShowFormulas = 0x0001,
        w2ShowGrid = 0x0002,
        w2ShowHeaders = 0x0004,
        w2Frozen = 0x0008,
        w2ShowZeros = 0x0010,
        w2DefaultGridColor = 0x0020,
        w2RightToLeft = 0x0040,
        w2ShowOutline = 0x0080,
        w2FrozenNoSplit = 0x0100,
        w2Selected = 0x0200,
        w2Active = 0x0400,
        w2PageBreakPreview = 0x0800,
    };
    uint16_t Options = 0;
    uint16_t TopRow = 0;
    uint16_t LeftColumn = 0;
    // The grid colour index and a reserved word.
    uint32_t GridColor = 0;
    uint16_t PageBreakZoom = 0;
    uint16_t NormalZoom = 0;
    uint32_t Reserved = 0;
    bool Has(TOption AOption) const { return (Options & AOption) != 0; }
    void Set(TOption AOption, bool AOn);
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};

// The window's zoom as a fraction.
struct TSclRecord {
    static constexpr TBIFFRecordId kRecordId = rtSCL;
    uint16_t Numerator = 0;
    uint16_t Denominator = 0;
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};

// The split of the window: in cells when frozen (twips otherwise), the
// first visible row and column of the lower and right panes, and the
// active pane.
struct TPaneRecord {
    static constexpr TBIFFRecordId kRecordId = rtPANE;
    enum TPane : uint16_t { paLowerRight = 0, paUpperRight = 1, paLowerLeft = 2, paUpperLeft = 3 };
    uint16_t SplitX = 0;
    uint16_t SplitY = 0;
    uint16_t TopRow = 0;
    uint16_t LeftColumn = 0;
    uint16_t ActivePane = 0;
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};

struct TCellRangeAddress {
    uint16_t RowFrom = 0;
    uint16_t RowTo = 0;
    uint16_t ColumnFrom = 0;
    uint16_t ColumnTo = 0;
    bool operator==(const TCellRangeAddress &) const = default;
};

// Merged ranges, at most kMaxRanges in one record. Reading takes the whole
// ranges the body holds, whatever its count says.
struct TMergedCellsRecord {
    static constexpr TBIFFRecordId kRecordId = rtMERGEDCELLS;
    static constexpr int kMaxRanges = 1024;
    QList<TCellRangeAddress> Ranges;
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};

// The head of a sheet's validations: options, the position of the input
// box, the drop-down object and the number of DV records that follow.
struct TDValRecord {
    static constexpr TBIFFRecordId kRecordId = rtDVAL;
    enum TOption : uint16_t { dvWindowClosed = 0x0001, dvWindowPinned = 0x0002, dvCached = 0x0004 };
    static constexpr uint32_t kNoObject = 0xFFFFFFFFu;
    uint16_t Options = 0;
    uint32_t BoxLeft = 0;
    uint32_t BoxTop = 0;
    uint32_t ObjectId = kNoObject;
    uint32_t Count = 0;
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};

// The head of a text box's text (a comment's): options, rotation, the
// number of characters and the byte size of the formatting runs; both
// follow in CONTINUE records.
struct TTxoRecord {
    static constexpr TBIFFRecordId kRecordId = rtTXO;
    // Left-aligned, top-aligned, text locked.
    static constexpr uint16_t kCommentOptions = 0x0212;
    static constexpr int kReservedSize = 6;
    uint16_t Options = 0;
    uint16_t Rotation = 0;
    uint16_t CharCount = 0;
    uint16_t RunsSize = 0;
    uint32_t Formula = 0;
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};

// A comment's anchor cell, options, the drawing object that shows it and
// its author. The author is read in either width and written as UTF-16,
// followed by one pad byte. Whole is false when the body ends before the
// fixed fields or inside the author.
struct TNoteRecord {
    static constexpr TBIFFRecordId kRecordId = rtNOTE;
    static constexpr int kFixedSize = 10;
    uint16_t Row = 0;
    uint16_t Column = 0;
    uint16_t Options = 0;
    uint16_t ObjectId = 0;
    QString Author;
    bool Whole = false;
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};

// A drawing object: sub-records of a 16-bit kind and byte size. The common
// sub-record comes first with the object's kind, number and options, the
// others follow, the end sub-record closes the list.
struct TObjRecord {
    static constexpr TBIFFRecordId kRecordId = rtOBJ;
    enum TSubRecord : uint16_t { ftEnd = 0x0000, ftCf = 0x0007, ftPioGrbit = 0x0008, ftNts = 0x000D, ftCmo = 0x0015 };
    static constexpr uint16_t kCommonSize = 18;
    static constexpr int kCommonReservedSize = 12;
    struct TCommon {
        uint16_t ObjectType = 0;
        uint16_t ObjectId = 0;
        uint16_t Options = 0;
        bool operator==(const TCommon &) const = default;
    };
    // Every common sub-record in the order read (a well-formed object has
    // one); the first is written.
    QList<TCommon> Commons;
    // The other sub-records, headers and bodies, as they stand.
    QByteArray Others;
    // Reading stopped at a common sub-record too short for the object's
    // kind and number.
    bool CutShort = false;
    void Read(TEasyStream &Body);
    QByteArray Write() const;
};
