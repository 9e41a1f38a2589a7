#pragma once
// A rectangle of a sheet written as a small HTML page: one CSS class per
// distinct cell style, then a table with a row per sheet row and a cell per
// sheet cell; a merged area is one cell with column and row spans, a cell
// link an anchor.
//
// The page is 8-bit text in the library code page; a character the page
// lacks is written as a numeric character reference. Text from the workbook
// cannot change the page's mark-up: in cell text "<" and ">" become "_" and
// "&" and '"' are escaped, a link address is escaped as an attribute value
// (a "javascript:" address is written as plain text, without a link), and
// font names lose any ";", "{", "}", "<" and ">".

#include "spreadsheet/XLSRects.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

class TSheet;
class TCustomXLSItem;
class THashedStringList;

class TXLSWriterHTML {
public:
    explicit TXLSWriterHTML(TSheet *ASheet);
    ~TXLSWriterHTML();
    TXLSWriterHTML(const TXLSWriterHTML &) = delete;
    TXLSWriterHTML &operator=(const TXLSWriterHTML &) = delete;

    // A stream that takes fewer bytes raises Exception "Stream write error".
    void SaveToStream(QIODevice &AStream, const TRangeRect &ARect);
    // Created or replaced by the export file rule.
    void Save(const QString &AFileName, const TRangeRect &ARect);

private:
    void WriteDocument();
    void BuildStyleClasses();
    void FreeStyleClasses();
    void WriteStyles();
    void WriteTable();
    void WriteCell(int32_t ARow, int32_t AColumn, int32_t AClass);
    void Write(const QByteArray &ABytes);

    TSheet *FSheet;
    QIODevice *FStream = nullptr;
    TRangeRect FRect;
    std::unique_ptr<THashedStringList> FCSSList;
    QList<int32_t> FCSSCellMap;
};

// The style lines of an item's format, each ended by CR LF.
QByteArray CellStyleToCSS(const TCustomXLSItem &ACell);
// "#" and the red, green and blue bytes in upper-case hexadecimal.
QByteArray ColorToCSS(int32_t AColor);
// The display text as cell content: trimmed, "<" and ">" made "_", "&" and
// '"' escaped, "&nbsp;" when empty; characters outside the library code page
// as numeric references.
QByteArray HTMLCellText(const QString &AText);
