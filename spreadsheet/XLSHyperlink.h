#pragma once
// Hyperlinks: the hyperlink object stored in an HLINK record (a standard
// link with a URL moniker, a file moniker, a UNC path or a place in this
// workbook) built from an address, and the range, kind and address read back
// out of an HLINK body.

#include "spreadsheet/XLSRecordIds.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class TEasyStream;

enum TCellHyperlinkType : uint8_t {
    hltAuto,             // let the writer decide from the address
    hltURL,
    hltFile,
    hltUNC,
    hltCurrentWorkbook,  // a place in this workbook, such as a sheet and cell
};

// The kind BuildHyperlinkObject writes for an address under AType: AType
// itself unless it is hltAuto. An address that starts with a scheme and
// "://" (http, ftp, file, ...) or with "mailto:" is a URL; otherwise "!"
// names a place in the workbook, two leading backslashes a UNC path, "http"
// at the start or an "@" a URL, a ":" or a backslash a file, and anything
// else a URL.
TCellHyperlinkType HyperlinkKindOf(const QString &Address, TCellHyperlinkType AType);

// The hyperlink object for an address: a 24-byte header (standard link id,
// 2, the flags), then the moniker or string of the kind.
void BuildHyperlinkObject(const QString &Address, TCellHyperlinkType HyperlinkType, QByteArray &Bytes);

// An HLINK body: the cell range the link covers, then the hyperlink object.
using THLinkRecord = TBuiltRecord<rtHLINK>;
THLinkRecord BuildHyperlinkRecord(uint16_t ARowFrom, uint16_t ARowTo, uint16_t AColumnFrom, uint16_t AColumnTo,
                                const QByteArray &AObject);

// Reads one length-prefixed string at Body's position: a 32-bit length,
// ASkipBytes bytes that are passed over, then the text's bytes, the length
// times 2 when ACountsWideChars (a UTF-16 length in characters) and the
// length itself otherwise. With ACutAtZero the text ends before its first
// zero character (a zero 16-bit unit when AWide, a zero byte otherwise).
// Returns the raw bytes. Every count is checked against what is left, in
// 64-bit arithmetic; a shortfall raises EXLSError 16 "Invalid data. Error in
// hyperlink." before anything is allocated.
QByteArray ReadHyperlinkString(TEasyStream &Body, uint32_t ASkipBytes, bool ACountsWideChars, bool AWide,
                               bool ACutAtZero);

// Reads an HLINK body: the cell range, the kind and the address. Raises
// EXLSError 16 for a body shorter than 32 bytes, a length that points past
// its end, or a moniker other than a URL or file moniker.
void ParseHyperlinkRecord(const QByteArray &Body, TCellHyperlinkType &AType, uint16_t &ARowFrom, uint16_t &ARowTo,
                          uint16_t &AColumnFrom, uint16_t &AColumnTo, QString &AAddress);
