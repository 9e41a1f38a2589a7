#pragma once
// Settings records of earlier versions of the suite and their conversion to
// the current ones, as results files of those versions carry them.
//
// The old layouts are known only as far as the document readers use them:
// their sizes and the fields that tell one form from another. A conversion
// therefore gives a current record that is zero except for what the old
// record is known to hold; nothing else is guessed.

#include "outside/mdef.h"

#include <QByteArray>
#include <QIODevice>

#include <cstdint>

// The version-4 key-word settings: 1212 bytes. The int32 at offset 640 is
// zero or more in a true version-4 record (a negative value there marks the
// old version-5 form written under a version-4 number).
struct MV4_keywords_settings_type {
    static constexpr int Size = 1212;
    QByteArray bytes = QByteArray(Size, '\0');
    int32_t FormMarker() const;
};

// The first version-5 key-word settings: 2256 bytes. The int32 at offset
// 1184 is 3 in such a record.
struct MV_keywords_settings_type_old {
    static constexpr int Size = 2256;
    QByteArray bytes = QByteArray(Size, '\0');
    int32_t FormMarker() const;
};

// Both give a zeroed current record: no field of the old layouts is known
// to map onto one of the current record.
MV_keywords_settings_type32 MV_keywords_settings_type32FromV4(const MV4_keywords_settings_type &old);
MV_keywords_settings_type32 MV_keywords_settings_type32FromV5OLd(const MV_keywords_settings_type_old &old);

// The current 204-byte font description from the old one that version-5
// key-word settings keep at offset 8 of their language details: a character
// set byte, a size byte and an 8-bit (windows-1252) zero-terminated name in
// the remaining 35 bytes.
fixed_character_format_rec32 New_WinFontFromOldWin_Font(const QByteArray &oldFont);
// The 37 bytes of that old font description inside a current record.
QByteArray OldWinFontOf(const fixed_lang_details_rec32 &details);

// Reads a text-settings block of a results file into settings. Every version
// of the document so far stores the 3028-byte record; holderVersion is
// there for layouts still to come. False, with settings unchanged, when the
// stream holds fewer bytes.
bool ReadInTextSettings(QIODevice &stream, int32_t holderVersion, textsett_rec32 &settings);
