#pragma once
// Stored 8-bit short strings and length-prefixed text blocks inside saved
// streams.
//
// Byte forms (little-endian):
//   short string      uint8 length n (0..255), then n bytes
//   length pointer    int32 count n, then n units: 2n bytes of UTF-16 code
//                     units when the block is wide, n bytes otherwise
// WriteKnownLengthPointer and WriteUnknownLengthPointer write the same form;
// the names say only whether the caller knew the length or the text ends
// where the string ends. An empty or missing text is count 0.
//
// Every reader checks the length or count against the bytes left in the
// stream before it allocates: a negative count or one the stream cannot hold
// fails the reader (ok() false) and returns false with an empty result.
// Writers return false when the device refused a write.

#include "outside/binary_stream.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <cstdint>

// At most 255 bytes are stored: a longer text is cut to its first 255 bytes,
// as an assignment to a short string does.
bool WriteShortString(TBinaryWriter &w, const QByteArray &text);
bool WriteShortString(QIODevice &stream, const QByteArray &text);
bool ReadShortString(TBinaryReader &r, QByteArray &text);
bool ReadShortString(QIODevice &stream, QByteArray &text);

// count units of buffer: UTF-16 code units when unicode, else bytes. A null
// buffer or a count of 0 or less writes count 0.
bool WriteKnownLengthPointer(TBinaryWriter &w, const void *buffer, bool unicode, int32_t count);
bool WriteKnownLengthPointer(QIODevice &stream, const void *buffer, bool unicode, int32_t count);

// The text as UTF-16 units (wide) or converted to the system code page
// (not wide, through the code-page unit).
bool WriteUnknownLengthPointer(TBinaryWriter &w, const QString &text, bool wide);
bool WriteUnknownLengthPointer(QIODevice &stream, const QString &text, bool wide);
// 8-bit bytes stored as they are.
bool WriteUnknownLengthPointer(TBinaryWriter &w, const QByteArray &bytes);
bool WriteUnknownLengthPointer(QIODevice &stream, const QByteArray &bytes);

// Reads back what WriteUnknownLengthPointer wrote: UTF-16 units when wide,
// else 8-bit bytes converted from the system code page.
bool ReadUnknownLengthPointer(TBinaryReader &r, bool wide, QString &text);
bool ReadUnknownLengthPointer(QIODevice &stream, bool wide, QString &text);
// 8-bit bytes as stored.
bool ReadUnknownLengthPointer(TBinaryReader &r, QByteArray &bytes);
bool ReadUnknownLengthPointer(QIODevice &stream, QByteArray &bytes);

// Reads one length-prefixed block as raw bytes (2 per unit when unicode),
// refusing a block of more than maxSize units as well as a count the stream
// cannot hold.
bool ReadUnknownLengthPointerMaxSize(TBinaryReader &r, bool unicode, int32_t maxSize, QByteArray &buffer);
bool ReadUnknownLengthPointerMaxSize(QIODevice &stream, bool unicode, int32_t maxSize, QByteArray &buffer);
