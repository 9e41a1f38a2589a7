#pragma once
// Text conversion for the spreadsheet library: 8-bit text in the library's
// code page, UTF-16 text, and the byte forms BIFF8 stores (UTF-16LE bytes and
// flagged strings). Also the row and column range checks, a replace-all for
// wide text, byte-wise case changes, and the property-string store in which a
// cell keeps its extra properties.

#include <QByteArray>
#include <QString>

#include <cstdint>

// The library code page: one process-wide value, written by every workbook
// file object when its code page is set. 0 (the value until then) means the
// system ANSI code page. Every 8-bit/UTF-16 conversion below uses it.
uint32_t XLSCodePage();
void SetXLSCodePage(uint32_t ACodePage);
// The page conversions really use: the library code page, or the system ANSI
// page when it is 0.
uint32_t XLSEffectiveCodePage();

bool IsValidRow(int32_t ARow);      // 0..65535
bool IsValidColumn(int32_t ACol);   // 0..255

// Converts S into Buffer, at most BufferSize - 1 units, then a zero unit.
void AnsiToWideBuffer(const QByteArray &S, char16_t *Buffer, int32_t BufferSize);
// Count units from P in the library code page; characters the page lacks
// become its substitution character.
QByteArray WideToAnsi(const char16_t *P, int32_t Count);
QByteArray WideToAnsi(const QString &W);
QString AnsiToWide(const QByteArray &S);

// A flagged string starts with 0 (8-bit characters follow) or 1 (UTF-16LE
// units follow). 0 is used when every unit of the converted text is below 256,
// and then the bytes of S follow unchanged.
QByteArray AnsiToFlaggedString(const QByteArray &S);
// When S starts with 1, W becomes the UTF-16LE units after it (an odd last
// byte is dropped); otherwise W is left as it was.
void FlaggedToWide(const QByteArray &S, QString &W);

// Appends a 16-bit value as BIFF8 stores it, low byte first.
inline void putWord(QByteArray &AOut, uint16_t AValue)
{
    AOut.append(char(AValue & 0xFF));
    AOut.append(char(AValue >> 8));
}

// Each byte followed by a zero byte: S read as code units 0-255, no code page.
QByteArray ExpandBytesToWideBytes(const QByteArray &S);
QByteArray WideToRawBytes(const QString &W);
// length div 2 units; an odd last byte is dropped.
QString RawBytesToWide(const QByteArray &S);
// UTF-16LE bytes of S converted with the library code page, no terminator.
QByteArray AnsiToRawWideBytes(const QByteArray &S);
QByteArray RawWideBytesToAnsi(const QByteArray &S);

// Every non-overlapping occurrence, left to right, compared unit by unit. An
// empty OldPattern leaves the text unchanged.
QString WideReplaceAll(const QString &Source, const QString &OldPattern, const QString &NewPattern);
// Character by character, so the length stays.
QString WideLowerCase(const QString &W);
// Every non-zero byte upper-cased on its own in the system ANSI code page.
QByteArray AnsiUpperCaseBytes(const QByteArray &S);

// The 8-bit comparison with the system's fixed collator, case sensitive:
// negative, 0 or positive.
int XLSCompareAnsiStrings(const QByteArray &A, const QByteArray &B);

// Property strings: entries of marker, key, marker, value, marker, with the
// marker FF 00 FF 63. An empty Value deletes the key. A store whose entry for
// Key has no closing marker is dropped whole (the result is empty).
QByteArray SetPropertyValue(const QByteArray &Data, const QByteArray &Key, const QByteArray &Value);
// The value of Key, or empty when it is absent or not closed.
QByteArray GetPropertyValue(const QByteArray &Data, const QByteArray &Key);
