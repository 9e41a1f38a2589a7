#pragma once
// Locale identifiers (Windows LCIDs) and comparison by language.
//
// One table maps each LCID the code meets to an ICU locale, its ANSI and OEM
// code pages and its writing direction. Collation goes through ICU collators
// made from that table, one per LCID and comparison mode, cached per thread.

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <string>

// A row of the LCID table.
struct TLocaleEntry {
    uint32_t LCID;
    const char *localeName;  // ICU locale, "es_ES"
    const char *collation;   // ICU collation keyword the LCID names, or null
    uint16_t ansiCodePage;   // 0: a locale without an 8-bit page (the system page serves)
    uint16_t oemCodePage;    // 0: the OEM page serves
    bool rightToLeft;
    bool combiningCharacters;  // its letters are often written with combining marks
};

// The parts of an LCID: the language identifier in bits 0 to 15 (primary
// language in bits 0 to 9), the sort order in bits 16 to 19.
constexpr uint16_t LANGIDFROMLCID(uint32_t lcid) { return uint16_t(lcid & 0xFFFF); }
constexpr uint16_t SORTIDFROMLCID(uint32_t lcid) { return uint16_t((lcid >> 16) & 0xF); }
constexpr uint16_t PRIMARYLANGID(uint16_t langid) { return uint16_t(langid & 0x3FF); }

constexpr uint32_t LOCALE_NEUTRAL = 0x0000;
constexpr uint32_t LOCALE_USER_DEFAULT = 0x0400;
constexpr uint32_t LOCALE_SYSTEM_DEFAULT = 0x0800;

// The table row for an LCID: the sort bits are ignored, 0 and 0x0400 mean the
// user's locale and 0x0800 the system's; an LCID the table does not know gets
// the 1033 (en-US) row, without failing.
const TLocaleEntry &LocaleEntryFor(uint32_t LCID);
bool IsKnownLCID(uint32_t LCID);
// Every LCID of the table, in table order.
QList<uint32_t> KnownLCIDs();

// The ANSI code page of the LCID (0 for a locale without one: conversions
// then use the system code page); the OEM code page; the writing direction.
uint32_t LCIDToCodePage(uint32_t LCID);
uint32_t LCIDToOEMCodePage(uint32_t LCID);
bool LCIDIsRightToLeft(uint32_t LCID);
// Whether the language's text is best read with its characters precomposed.
bool LanguageHasCombiningCharacters(uint32_t LCID);
// Turkish and Azeri: dotted and dotless i are separate letters.
bool LCIDUsesTurkicCasing(uint32_t LCID);

// The ICU locale of the LCID, with the collation its sort order names:
// "es_ES@collation=traditional" for 1034, "de_DE@collation=phonebook" for
// 0x10407.
QString LCIDToLocaleName(uint32_t LCID);
// The LCID of a locale name ("sv_SE", "sv-SE", or only "sv"); 1033 when the
// table knows neither the locale nor its language. A POSIX name is taken
// with its code set dropped ("ru_RU.UTF-8") and its script modifier read
// ("sr_RS@latin" is Serbian in Latin letters, 2074).
uint32_t LocaleNameToLCID(QStringView name);

// The locale of the user's environment for the kind of characters, as
// POSIX orders the variables: LC_ALL, then LC_CTYPE, then LANG, the first
// that is set and not empty; empty when none is, and for "C" and "POSIX"
// (with or without a code set), which name no language.
QString UserEnvironmentLocale();
// The LCID of that locale: 1033 when it is empty or its language is not in
// the table.
uint32_t UserEnvironmentLCID();

// The locale of this session (QLocale::system()) through the table.
uint32_t GetSystemDefaultLCID();
uint32_t GetUserDefaultLCID();

// Comparison flags (CompareString).
constexpr uint32_t NORM_IGNORECASE = 0x00000001;
constexpr uint32_t NORM_IGNORENONSPACE = 0x00000002;
constexpr uint32_t NORM_IGNORESYMBOLS = 0x00000004;
constexpr uint32_t SORT_DIGITSASNUMBERS = 0x00000008;
constexpr uint32_t LINGUISTIC_IGNORECASE = 0x00000010;
constexpr uint32_t LINGUISTIC_IGNOREDIACRITIC = 0x00000020;
constexpr uint32_t SORT_STRINGSORT = 0x00001000;
constexpr uint32_t NORM_IGNOREKANATYPE = 0x00010000;
constexpr uint32_t NORM_IGNOREWIDTH = 0x00020000;
constexpr uint32_t NORM_LINGUISTIC_CASING = 0x08000000;

constexpr int CSTR_LESS_THAN = 1;
constexpr int CSTR_EQUAL = 2;
constexpr int CSTR_GREATER_THAN = 3;

// Compares two texts by the LCID's collation in the mode the flags give:
// -1, 0 or 1. Without an ignore flag two texts are equal only when they are
// canonically equivalent, so distinct words never merge.
int32_t CollatedCompare(uint32_t LCID, uint32_t flags, QStringView a, QStringView b);
// Appends the text's collation key, ending in a zero byte, to out: the byte
// order of two keys (memcmp over the shorter length plus one) is the order
// CollatedCompare gives their texts, so a sort can make each key once and
// compare bytes. Keys of several texts appended one after another compare as
// the texts do one after another. False, with out unchanged, when the LCID
// has no collator (CollatedCompare then compares code units).
bool AppendCollationKey(uint32_t LCID, uint32_t flags, QStringView text, std::string &out);
// The same as 1 (less), 2 (equal) or 3 (greater).
int CompareStringW(uint32_t LCID, uint32_t flags, QStringView a, QStringView b);
// 8-bit texts in the LCID's ANSI code page.
int CompareStringA(uint32_t LCID, uint32_t flags, QByteArrayView a, QByteArrayView b);
