#pragma once
// Turning what the old loaders read into current documents: an old
// concordance into a concordance document, an old word list into a
// word-list document; the language check of old word lists; and where a
// converted file is saved.
//
// The converters compute nothing: they carry the old data over field by
// field and leave every list that the tools compute empty and not computed.

#include "programs/legacylift/mdef_old16.h"
#include "programs/legacylift/msave16.h"
#include "programs/legacylift/oldrecords16.h"
#include "programs/legacylift/sorter16.h"
#include "programs/legacylift/treen16.h"

#include "corpus/concordance_document.h"
#include "corpus/wordlist_document.h"
#include "outside/mdef.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

// How a conversion makes the suite adopt a language, given its Windows
// locale identifier.
using TAdoptLanguageProc = std::function<void(uint32_t lcid)>;

// ------------------------------------------------------------- languages

// The word that must be among the ten most frequent words of a list in the
// language ("THE", "DE", "DER"); empty for a language without one.
QString TopWordOfLanguage(uint8_t language);
// The most frequent English words, as one text.
extern const char *const english_reference_list;
// The name of a language as the suite's language details hold it ("English"
// for the languages the suite has no name of its own for).
QString SuiteLanguageName(uint8_t language);

// Language details for a document or the settings store: Base with the
// locale identifier, the code page and the suite's name of the language.
fixed_lang_details_rec32 LanguageDetailsOf(uint8_t Language, const fixed_lang_details_rec32 &Base);

// Whether the words fit the language: a stored language is confirmed when
// its top word is among them; an English list that did not name its
// language also when at least six words occur in the English reference list
// text. A language without a top word keeps what LanguageStored says. Words
// are the most frequent ones, most frequent first (at most ten are looked
// at).
bool TopWordsConfirmLanguage(uint8_t language, bool LanguageStored, const QStringList &Words);

// The words of an old list in frequency order: the word at rank i is the
// entry whose 1-based position is the `next` of entry i. A `next` outside 1
// to `entries` names no word and is left out. At most `most` words.
QStringList TopWordsOfOldList(const TWdList &Words, int32_t entries, uint8_t LanguageGroup, int most = 10);

// A sort-coded old word as text: decoded through the sort order of the
// group, then read in the group's code page.
QString DecodedOldWord(const QByteArray &SortCoded, uint8_t LanguageGroup);

// ---------------------------------------------------------- concordances

// Whether a byte of an old line is part of a word: the character it stands
// for in the line's code page is a letter or a digit.
bool IsOldWordCharacter(uint8_t c, uint16_t CodePage);

// A line of an old concordance as a current line record: the word positions
// moved onto the words they name, the centre as midpoint, the eleven word
// positions round it, word number, byte position and text number. The line's
// own order array is updated as the conversion moves its positions. The
// line's bytes are characters of CodePage.
TConcordEntryRec ConcordEntryOfOldLine(conc_rec &R, uint16_t CodePage);

// The category text of an old category value: "A" to "Z" for 1 to 26, "a" to
// "z" for 33 to 58, empty for any other.
QString OldCategoryText(uint8_t categ);

// A folder as old files stored it, with a trailing delimiter: "\" when the
// folder holds one, else "/".
QString OldFolderWithDelimiter(const QString &folder);

// A new concordance document of kind Kind from an old concordance: search
// word (settings and list), the two entry counts, every line and every
// source text whose folder number names a folder. Texts left out move the
// later texts up, and the lines are renumbered to the new places (-1 for a
// line whose text was left out). Language gives the locale, the code page
// the old texts are read in and the language of the document's text
// settings; the lines are held as UTF-16. When the settings store's
// language differs, Adopt is called with it.
std::unique_ptr<T_WholeConcordHolder> ConvertedOldConcordance(list_type Kind, uint8_t Language,
                                                              const TAdoptLanguageProc &Adopt, TConcList &Lines,
                                                              const TFileDetailsHolderList &FileDetails,
                                                              const TDir_Info_List &Folders,
                                                              const old_conc_save_rec_type &Settings);

// ------------------------------------------------------------ word lists

// An old per-text statistics record as the current 332-byte record; the
// text's file name is read in CodePage, the list's own.
one_text_stats_rec StatsOfOldRecord(const oldstats_rec &Old, uint16_t CodePage);

// Why an old list cannot be converted (its words or statistics missing, no
// words, more words announced than held, a word or form without its text);
// empty when it can.
QString OldWordlistFault(const TWdList *Words, const TStatsHolderList *Statistics, const save_rec_type &Settings);

// A new word-list document of kind Kind from one old list: settings bytes
// 4 to 23, the statistics (the first also as the overall record), every
// word with its frequency and every lemma with its forms joined to the
// head, then the frequency order; the document's text settings take the
// language. Words and Statistics are released. Null when the settings
// announce more words than the list holds, or a form or word is missing;
// Why, when given, then says which.
std::unique_ptr<T_WholeWordlistHolder> ConvertedOldWordlist(list_type Kind, uint8_t Language, uint8_t LanguageGroup,
                                                            const TAdoptLanguageProc &Adopt,
                                                            std::unique_ptr<TWdList> &Words,
                                                            std::unique_ptr<TStatsHolderList> &Statistics,
                                                            const save_rec_type &Settings, QString *Why = nullptr);

// The note a converted document carries: the list kind's name, " converted
// from 16-bit version on " and the date.
QString ConversionNote(list_type Kind, const QString &Date);
// Whether the file holds such a note, as every document this converter
// saves does: false for a file that cannot be read.
bool CarriesConversionNote(const QString &FileName);

// ----------------------------------------------------------- destination

// Where a converted file goes. Without CopyTo, the file itself. With it,
// the file's path below BaseFolder (whole folder names compared, case
// ignored, a trailing "/" on either side making no difference) placed below
// CopyFolder; a file outside the base folder keeps its whole path below
// CopyFolder.
QString ConvertedFileDestination(const QString &FileName, bool CopyTo, const QString &BaseFolder,
                                 const QString &CopyFolder);

// The name a document of kind Kind is saved under for Destination: the
// kind's default extension is added to a name without one.
QString SavedNameOf(const QString &Destination, list_type Kind);

// Saves the document under exactly Name, atomically, by the name's own
// bytes: a name that is not valid UTF-8 (as the folder walker hands it) is
// written as it is. False, with Why saying what went wrong, leaves any file
// of that name as it was.
bool SaveConvertedDocument(TMorvelinholder &Doc, const QString &Name, QString &Why);

// The kind an old file names in its leading signature: 43 for a missing
// file, one that cannot be read, or one whose signature names no kind.
list_type OldFileKind(const QString &FileName);
