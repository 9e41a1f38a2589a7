#pragma once
// The kinds of the files that versions 1 to 3 of the suite saved, and the
// loaders of their concordances and word lists, in the 16-bit tagged layout
// and the later 32-bit one.
//
// Old files are outside input: every count is checked against the bytes
// left before anything is made for it, every read against the file's end;
// a file that breaks off or does not hold together loads as false, with
// what was read before the fault left in the lists.

#include "mdef_old16.h"
#include "oldrecords16.h"
#include "sorter16.h"
#include "treen16.h"

#include "outside/mdef.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>

constexpr int old_signature_slots = 42;
// The signatures of the old files by list kind; slots 24 to 41 are empty.
extern const std::array<const char *, old_signature_slots> old_list_signatures;

// Record tags of the 16-bit layout.
enum TOldRecordTag : uint16_t {
    tag_colloc = 1184,
    tag_folder = 1186,
    tag_file_details = 1187,
    tag_conc_line = 1188,
    tag_lines_end = 0xFB5C,
};

// The list kind a signature names: at each slot the current 32-bit
// signature first (setting LegacyState().is_32bit_layout), then the old one; 43 with
// Found clear when none matches or Signature is null.
uint8_t OldListKindOfSignature(const QByteArray &Signature, bool &Found);

// Loads an old concordance. The five lists are made new whatever the
// result; the caller owns them. LanguageGroup is set by bringing the
// concordance's language and the code page into agreement.
bool LoadOldConcordance(const QString &FileName, old_conc_save_rec_type &Settings, uint8_t &LanguageGroup,
                        std::unique_ptr<TDir_Info_List> &Folders, std::unique_ptr<TFileDetailsHolderList> &FileDetails,
                        std::unique_ptr<TCollocSortList> &Collocates, std::unique_ptr<TConcList> &Lines,
                        std::unique_ptr<QStringList> &Notes);

// Loads an old word list (or any list whose signature is recognised) from
// StartPosition. StartPosition is then the offset behind the list, or 0 at
// the end of the file. Statistics and Words are made new once the signature
// is recognised.
bool LoadOldWordList(const QString &FileName, int32_t &StartPosition, int32_t &ListCount, bool &Was16Bit,
                     bool &MoreFollows, bool &LanguageStored, bool &CodePageChanged, uint8_t &LanguageGroup,
                     uint8_t &Language, save_rec_type &Settings, std::unique_ptr<TStatsHolderList> &Statistics,
                     std::unique_ptr<TWdList> &Words, int32_t &TotalWords, uint8_t &Kind, bool StatisticsOnly);
