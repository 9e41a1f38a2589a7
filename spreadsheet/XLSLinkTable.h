#pragma once
// The link table of a workbook: the documents its formulas refer to (the
// workbook itself, the pseudo-document of add-in functions, other
// workbooks), each with its sheet names and names, and the EXTERNSHEET
// entries through which 3-D references and external names address a sheet
// or a range of sheets. Also the bodies of the SUPBOOK, EXTERNNAME,
// EXTERNSHEET and NAME records, both ways, and the texts of references.

#include "spreadsheet/Lists.h"
#include "spreadsheet/XLSRecordIds.h"
#include "spreadsheet/XLSRects.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

enum TXLSLinkType : uint8_t {
    tlUnknown,
    tlLocalRef,
    tlLocalRect,
    tl3dRef,
    tl3dRefMsheet,
    tl3dRect,
    tlSheet,
    tlName,
    tlExternalName,
    tlExternal3dRef,
    tlExternal3dRect,
};

enum TXLSBuiltInName : uint8_t {
    binNoName,
    binConsolidateArea,
    binAutoOpen,
    binAutoClose,
    binExtract,
    binDatabase,
    binCriteria,
    binPrintArea,
    binPrintTitles,
    binRecorder,
    binDataForm,
    binAutoActivate,
    binAutoDeactivate,
    binSheetTitle,
    binFilterDatabase,
};

// "Print_Area" and so on; empty for binNoName.
QString BuiltInNameText(TXLSBuiltInName AName);
// The file code: ordinal - 1, 255 for binNoName.
uint8_t BuiltInNameCode(TXLSBuiltInName AName);

// One reference between the compiler, the token reader and the table.
struct TXLSLinkParameters {
    QString LinkText;
    TXLSLinkType LinkType = tlUnknown;
    uint16_t ExternSheetIndex = 0;
    uint16_t RowFrom = 0;
    uint16_t RowTo = 0;
    uint8_t ColumnFrom = 0;
    uint8_t ColumnTo = 0;
    bool RowFromIsAbsolute = false;
    bool RowToIsAbsolute = false;
    bool ColumnFromIsAbsolute = false;
    bool ColumnToIsAbsolute = false;
    // 1-based from ParseLinkText; 0-based for CompileLinkText.
    uint16_t NameIndex = 0;
};

class TXLSLinkName {
public:
    const QString &Name() const { return FName; }
    void SetName(const QString &Value) { FName = Value; }
    // The sheet the name belongs to; -1 when unknown.
    int16_t SheetIndex() const { return FSheetIndex; }
    void SetSheetIndex(int16_t Value) { FSheetIndex = Value; }
    TRangeRects &Area() { return FArea; }
    const TRangeRects &Area() const { return FArea; }
    TXLSBuiltInName BuiltInName() const { return FBuiltInName; }
    void SetBuiltInName(TXLSBuiltInName Value) { FBuiltInName = Value; }
    // The record body it was read from; empty for names of the library.
    const QByteArray &RawData() const { return FRawData; }
    void SetRawData(const QByteArray &Value) { FRawData = Value; }

private:
    QString FName;
    int16_t FSheetIndex = 0;
    TRangeRects FArea;
    TXLSBuiltInName FBuiltInName = binNoName;
    QByteArray FRawData;
};

class TXLSLinkDocument {
public:
    const QString &DocumentName() const { return FDocumentName; }
    void SetDocumentName(const QString &Value) { FDocumentName = Value; }
    bool IsLocal() const { return FIsLocal; }
    void SetIsLocal(bool Value) { FIsLocal = Value; }
    bool IsAddin() const { return FIsAddin; }
    void SetIsAddin(bool Value) { FIsAddin = Value; }
    bool IsExternal() const { return !FIsLocal && !FIsAddin; }
    const QByteArray &RawData() const { return FRawData; }
    void SetRawData(const QByteArray &Value) { FRawData = Value; }

    // Sheet names are compared exactly (case matters).
    int32_t SheetsCount() const { return FSheetNames.Count(); }
    QString SheetName(int32_t Index) const;
    // Nothing when an equal name is present.
    void AddSheetName(const QString &SheetName);
    void ClearSheetNames();
    int32_t GetSheetIndex(const QString &SheetName) const;

    int32_t NamesCount() const { return static_cast<int32_t>(FNames.size()); }
    // Raises EXLSError 14 outside the list.
    TXLSLinkName *GetName(int32_t Index) const;
    int32_t GetNameIndex(const QString &Name) const;
    // A built-in kind takes its own text as the name.
    TXLSLinkName *AddName(const QString &Name, const TRangeRects *Area, TXLSBuiltInName BuiltInName,
                          int16_t SheetIndex);
    TXLSLinkName *AddNameObject(std::unique_ptr<TXLSLinkName> NewName);
    void ClearNames() { FNames.clear(); }

private:
    QString FDocumentName;
    TAnsiStringList FSheetNames;  // UTF-16LE bytes of each name
    // The position of each name in FSheetNames, by its exact bytes: a
    // workbook may declare tens of thousands of sheets, each looked up as
    // it is added.
    QHash<QByteArray, int32_t> FSheetIndexes;
    std::vector<std::unique_ptr<TXLSLinkName>> FNames;
    bool FIsLocal = false;
    bool FIsAddin = false;
    QByteArray FRawData;
};

// An EXTERNSHEET entry.
struct TXLSLinkTableItem {
    uint16_t DocumentIndex = 0;
    uint16_t FirstSheet = 0;
    uint16_t LastSheet = 0;
};

using TSupbookRecord = TBuiltRecord<rtSUPBOOK>;
using TExternNameRecord = TBuiltRecord<rtEXTERNNAME>;
using TExternSheetRecord = TBuiltRecord<rtEXTERNSHEET>;
using TNameRecord = TBuiltRecord<rtNAME>;

class TXLSLinkTable {
public:
    // The own workbook's document at position 0.
    TXLSLinkTable();
    TXLSLinkTable(const TXLSLinkTable &) = delete;
    TXLSLinkTable &operator=(const TXLSLinkTable &) = delete;

    void Clear();
    // The own workbook's sheet names and names emptied.
    void ClearLocalDocumentData();

    TXLSLinkDocument *LocalDocument() const { return FLocalDocument; }
    int32_t LocalDocumentIndex() const;
    int32_t DocumentsCount() const { return static_cast<int32_t>(FDocuments.size()); }
    // Raises EXLSError 14 outside the list.
    TXLSLinkDocument *GetDocument(int32_t Index) const;
    int32_t ItemsCount() const { return static_cast<int32_t>(FItems.size()); }
    // Raises EXLSError 14 outside the list.
    const TXLSLinkTableItem &GetItem(int32_t Index) const;

    // The entry's position; a missing one is added when AAdd, else $FFFF.
    uint16_t FindOrAddExternsheet(uint16_t ADocumentIndex, uint16_t AFirstSheet, bool AAdd, uint16_t ALastSheet);
    // -1 when a sheet is not a sheet of the own workbook.
    int32_t LocalSheetExternsheet(const QString &ASheetName);
    int32_t LocalSheetRangeExternsheet(const QString &AFirstSheet, const QString &ALastSheet);
    // The empty name finds (or adds) the add-in document.
    int32_t FindOrAddDocument(const QString &ADocumentName);
    // (own workbook, i, i) for every own sheet, in order.
    void AddLocalSheetIndexes();

    // Record bodies read. Shortfalls raise EXLSError 14.
    void AddSupbook(const QByteArray &SupbookRawData);
    void AddExternname(const QByteArray &ExternnameRawData);
    void AddName(const QByteArray &NameRawData);
    void AddExternsheet(const QByteArray &ExternsheetRawData);

    // Record bodies written, each typed with the kind it is written as.
    TSupbookRecord GetSupbookData(int32_t DocumentIndex) const;
    TExternNameRecord GetExternalNameData(int32_t DocumentIndex, int32_t NameIndex) const;
    TExternSheetRecord GetExternsheetData() const;
    TNameRecord GetNameData(int32_t NameIndex);

    // Resolves Link.LinkText into the other fields, adding documents,
    // sheets, names and entries as needed; false when the text is no
    // reference. A text in cell or area form outside the sheet, a sheet
    // reference to a sheet the workbook does not have and a name that is
    // not of name syntax all fail.
    bool ParseLinkText(TXLSLinkParameters &Link);
    // Link.LinkText for tlSheet, tlName and tlExternalName; a position that
    // does not exist raises EXLSError 14.
    bool CompileLinkText(TXLSLinkParameters &Link) const;

private:
    bool ParseNameData(TXLSLinkName &AName);
    bool ParseSheetReference(const QString &ASheetPart, const QByteArray &ARefPart, TXLSLinkParameters &Link);

    std::vector<std::unique_ptr<TXLSLinkDocument>> FDocuments;
    std::vector<TXLSLinkTableItem> FItems;
    TXLSLinkDocument *FLocalDocument = nullptr;
};

// SUPBOOK document names: the virtual path form of the file format.
QString DecodeVirtualPath(const QByteArray &Bytes, bool Wide);
// The UTF-16LE bytes of the encoded name.
QByteArray EncodeVirtualPath(const QString &Name);
