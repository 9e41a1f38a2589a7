#pragma once
// A rectangle of a sheet written as lines of delimited text: one line per
// sheet row, ended by CR LF, each value the cell's display string. Nothing
// else is written (no header, no byte-order mark).

#include "spreadsheet/XLSRects.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <cstdint>

class TSheet;

// Any other value writes the values with no quotes and no separators.
enum TTXTFileType : uint8_t {
    txtCSV = 0,  // values in double quotes (a quote inside doubled), separated by commas
    txtTab = 1,  // values separated by tabs, written as they are
};

// The characters of the output: 8-bit text in the library code page (a
// character the page lacks becomes its substitution character), or UTF-16LE,
// which keeps every character.
enum TTXTEncoding : uint8_t { txtEncodingAnsi, txtEncodingUTF16LE };

// How much of each row its line holds. Every field of the rectangle is the
// delimited file's own form. A reader that only wants the values (the
// batch converter's workbook import) takes each line up to the row's last
// value that is not empty: the values stand in the same fields and on the
// same lines, and a sheet of a few cells far apart costs a few bytes per
// row, not a field for every column of it.
enum TTXTFields : uint8_t { txtAllFields, txtFieldsUpToLastValue };

class TXLSWriterTXT {
public:
    explicit TXLSWriterTXT(TSheet *ASheet) : FSheet(ASheet) {}

    // Rows RowFrom..RowTo of ARect at the stream's position; nothing when
    // RowTo is below RowFrom, an empty line per row when ColumnTo is below
    // ColumnFrom. A stream that takes fewer bytes raises Exception "Stream
    // write error".
    void SaveToStream(QIODevice &AStream, TTXTFileType AFileType, const TRangeRect &ARect,
                      TTXTEncoding AEncoding = txtEncodingAnsi, TTXTFields AFields = txtAllFields);
    // The same bytes as a file, created or replaced by the export file rule.
    void Save(const QString &AFileName, TTXTFileType AFileType, const TRangeRect &ARect,
              TTXTEncoding AEncoding = txtEncodingAnsi, TTXTFields AFields = txtAllFields);

    // One line of values, CR LF included, before encoding.
    QString RowText(int32_t ARow, TTXTFileType AFileType, const TRangeRect &ARect,
                    TTXTFields AFields = txtAllFields) const;

    // The stored cells the last SaveToStream asked for their text: those
    // inside the rectangle, never the blank positions between them.
    int64_t CellsVisited() const { return FCellsVisited; }

private:
    TSheet *FSheet;
    int64_t FCellsVisited = 0;
};
