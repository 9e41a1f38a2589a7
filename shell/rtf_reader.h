#pragma once
// Our reader of RTF: builds a QTextDocument from the bytes of an RTF file,
// with the file's character formatting (font, size, bold, italic, underline,
// strike-out, colour, highlight, super- and subscript), its paragraph layout
// (alignment, indents, spacing, tab stops, line breaks, direction) and its
// HYPERLINK fields as anchors whose href is the field's target. It reads; it
// never writes RTF.
//
// What it reads, and how it stays safe on any input:
// - One linear pass over the bytes with an explicit stack of groups: nothing
//   recurses, and groups nested deeper than kRtfMaxGroupDepth are skipped
//   whole (their braces are still counted, so the rest of the file reads).
// - The font and colour tables are read; the style sheet, the information
//   group, pictures, objects, shapes, headers, footers, footnotes, list tables
//   and every unknown "\*" destination are skipped, and so is the data of
//   "\binN" anywhere (N is clamped to what is left of the file).
// - 8-bit text ("\'hh" and plain bytes) is decoded in the code page of the
//   current font's character set, else the file's "\ansicpg" page; an unknown
//   page falls back to Windows-1252. Consecutive bytes are decoded together,
//   so the two bytes of a double-byte character stay one character.
// - "\uN" gives its character (a negative N is the signed 16-bit form) and
//   the "\ucN" fallback characters after it are skipped.
// - Numeric parameters are clamped to a sane range for their control word;
//   unknown control words are ignored; a "\'" without two hex digits is
//   dropped; control characters never reach the text.
// - A truncated file or one with unbalanced braces gives what was read up to
//   its end (or up to the brace that closes the outermost group).

#include <QByteArrayView>
#include <QString>
#include <QStringView>

class QTextDocument;

// Groups nested deeper than this are skipped with everything in them.
inline constexpr int kRtfMaxGroupDepth = 512;
// LoadRtfFile refuses files larger than this (64 MiB).
inline constexpr qint64 kRtfMaxFileSize = qint64(64) * 1024 * 1024;

// What reading found besides the page itself.
struct TRtfReadResult {
    bool isRtf = false;     // the bytes begin with "{\rtf" (after blanks or a UTF-8 signature)
    bool complete = false;  // the outermost group was closed
};

// Replaces the document's content with the page the RTF bytes hold. Bytes that
// are not RTF leave the document empty. The document's undo history stays off
// while it is filled and is restored afterwards.
TRtfReadResult ReadRtfIntoDocument(QByteArrayView rtf, QTextDocument &document);

// Reads an RTF file into the document. False, with an empty document, when
// the file cannot be opened, is larger than kRtfMaxFileSize or is not RTF.
bool LoadRtfFile(const QString &fileName, QTextDocument &document);

// The target of a field instruction such as
//     HYPERLINK "http://example.org/" \o "tip"
// (the instruction's first word compared without regard to case): the first
// argument that is not a switch's, with its quotes and any control characters
// around it removed; a "\l" anchor is appended after "#" (alone it gives
// "#anchor"). Empty when the instruction is no HYPERLINK or names nothing.
QString HyperlinkTarget(QStringView instruction);
