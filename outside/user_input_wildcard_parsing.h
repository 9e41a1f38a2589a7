#pragma once
// Wildcards in what users type: the codes that stand for them in working
// texts, their translation, the protection of escaped characters around a
// translation, and the readable notation of line breaks and tabs.
//
// Working texts carry wildcards as UTF-16 codes below 32, which no typed
// text holds:
//   21 any string     (the any-string symbol, "~" by default)
//   24 closing tag bracket, 25 opening tag bracket (also in processed text,
//      where marked tags carry them in place of "<" and ">")
//   26 any word       (the any-word symbol, "@" by default)
//   27 "#"  one or more digits
//   28 "?"  one character
//   29 "*"  any run of characters inside a word
//   30 "^"  one letter
// Each symbol translates to one code, so a working text is never longer than
// its typed form. In particular the any-string symbol becomes the single
// code 21: the text that follows a span's any-string symbol begins at the
// character directly after the code.

#include <QString>
#include <QStringView>

constexpr char16_t ANY_STRING_CODE = 21;
constexpr char16_t CLOSING_TAG_CODE = 24;
constexpr char16_t OPENING_TAG_CODE = 25;
constexpr char16_t ANY_WORD_CODE = 26;
constexpr char16_t DIGITS_CODE = 27;
constexpr char16_t ONE_CHARACTER_CODE = 28;
constexpr char16_t ANY_RUN_CODE = 29;
constexpr char16_t ONE_LETTER_CODE = 30;

// The characters users type for "any string" and "any word". Settings of the
// runtime package; 0 switches a symbol off.
extern char16_t any_string_symbol_char;
extern char16_t any_word_symbol_char;
constexpr char16_t DefaultAnyStringSymbol = u'~';
constexpr char16_t DefaultAnyWordSymbol = u'@';

// Replaces every occurrence of character in text by code; true when at least
// one was replaced. A character 0 replaces nothing.
bool Parse_Translate(QString &text, char16_t character, char16_t code);

// Parse_Retain and Parse_Restore bracket a translation. Parse_Retain sets
// aside every wildcard character written after a backslash ("\*", "\#", "\?",
// "\^", and the any-string and any-word symbols), so that the translation
// leaves it plain: the backslash and the character become the place holder
// U+E01E, and the character is kept, in order, under the slot number. A
// U+E01E already in the text is set aside the same way, so Parse_Restore
// gives back exactly what was set aside. Parse_Restore puts the kept
// characters back in place of the place holders (without their backslashes)
// and empties the slot. A backslash before any other character stays as it
// is. Slots are per thread; each Parse_Retain starts its slot afresh.
constexpr char16_t RetainedPlaceHolder = 0xE01E;
void Parse_Retain(QString &text, int slot);
void Parse_Restore(QString &text, int slot);

// Sets aside one escape: every occurrence of escape becomes placeHolder
// (a private-use character); true when one was found. Parse_RestoreOne puts
// plain in place of every placeHolder. The pair keeps an escaped "*" (written
// "{CHR(42)}") a plain asterisk through a translation.
bool Parse_RetainOne(QString &text, QStringView escape, char16_t placeHolder);
bool Parse_RestoreOne(QString &text, char16_t placeHolder, QStringView plain);

// A tag or text marker with its wildcards as codes: "#" 27, "?" 28, "*" 29,
// "^" 30; everything else unchanged.
QString TagWildcardConverted(QStringView text);

// The readable notation of line breaks and tabs: "<Enter>" stands for a
// carriage return and line feed, "<Tab>" for a tab (exactly so written).
// MVFormattedReadableStringToWorkString turns the notation into the
// characters; EncodedCRLFTABToReadableStr writes it, turning each CR LF pair
// and each tab into its token and leaving a lone CR or LF as it is. A working
// text without the tokens' own spelling comes back unchanged from the round
// trip.
QString MVFormattedReadableStringToWorkString(QStringView text);
QString EncodedCRLFTABToReadableStr(QStringView text);
