#pragma once
// The suite's settings store.
//
// Plain functions shared by every program of the suite. An operation about
// one tool takes the tool number first. Texts come back as owned QString
// copies; records are filled in place in the caller's variable.
//
// Values live in one file under the user's configuration folder, shared by
// every process of the suite: a value set by one process is seen by the next
// read in any other, and concurrent writers lose nothing (see tokvault_file.h).
// A value never set reads as its default; the defaults are listed with each
// function (tokvault.cpp holds them in one table).

#include "outside/message_bus.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <array>
#include <cstdint>

// Records of the shared definitions (outside/mdef.h).
struct textsett_rec32;
struct fixed_lang_details_rec32;
struct colour_and_typeface_rec;
struct TProgressParamsRec;
struct TProxySettingsRec;
struct TMediaMarkersRec;
struct Ttext_select_betweensW;
struct TConcSettingsRec32;
struct TMVPrinter_rec;
struct MV_keywords_settings_type32;
struct TKeyWord_Database_settings;
struct TDetConsistSettings;
struct wordlist_index_settings_rec;
struct TGeneralPlotSettings;
struct TMovingWindowSettingsRec;
// Records of the store's own (outside/tokvault_records.h).
struct TRulerAndPlotColoursRec;
struct TCollocateScriptSettingsRec;

// ---------------------------------------------------------------- registration

// Registers this process as the given tool; the first call at start.
void SetupTokvaultSharing(int32_t tool);
// The tool this process registered as, or -1.
int32_t TokvaultTool();
// Forgets every setting (all tools) so that each reads as its default again.
// The window registrations stay.
void SetAllDefaults();
// Records the tool's main window.
void SetNewWnd(int32_t tool, TWindowHandle wnd);
// Records the tool's active main window. For the shell (tool 4) this is how
// it marks itself started.
void SetActiveMainToolWindow(int32_t tool, TWindowHandle wnd);
// Forgets the tool's window when it is the one recorded.
void UnSetWnd(int32_t tool, TWindowHandle wnd);
// The main window a tool recorded, or 0 when none is recorded or it is dead.
TWindowHandle GetToolWnd(int32_t tool);
// The shell's window (tool 4), or 0 when none is recorded or it is dead.
TWindowHandle GetShellWnd();
// True once the shell has recorded its active window and that window lives.
bool GetMVShellInitialised();
// How soon a progress record must reach the other processes: Now for one
// that the shell is about to be told of (it reads the record when it hears),
// WhenDue for one that only has to be there when someone looks; that is
// written at most every 100 ms, and the last one always is (see
// TTokvaultFile::setValueWhenDue), so a long run of reports costs no file
// write each.
enum class TProgressHandOver { Now, WhenDue };
// Keeps the progress record for the shell (key "ProgressParams"). This
// process reads back the record it set at once, whichever way it went.
void SetProgressParams(const TProgressParamsRec &params, TProgressHandOver when = TProgressHandOver::Now);
// Writes a progress record still held back, now: at the end of the work.
void FlushProgressParams();
// The progress record last handed over (zeros before); the shell's side.
void GetProgressParams(TProgressParamsRec &params);

// ---------------------------------------------------------------- records
//
// Each record is kept whole under its key (in brackets) in the byte form of
// its serialiser; a record never set, or stored with the wrong size, reads as
// the default described.

// [TextSettings] Default: the language of the user's locale (LC_ALL, then
// LC_CTYPE, then LANG: ru_RU.UTF-8 gives LCID 1049, code page 1251,
// "Russian"), English (1033, 1252, "English") when none is set or it is "C";
// tags "<" ">", no section markers. A stored language wins over the locale.
void GetTextSettings(textsett_rec32 &settings);
// The language name of the text settings, as sort messages show it.
QString CurrentLanguageName();
// Copies the language details over the start of the text settings.
void SetLangDetails(const fixed_lang_details_rec32 &details);
// [ColoursAndTypefaces] Default: black text on white, blue affixes, grey
// deleted text, yellow highlight.
void GetDefaultColoursAndTypefaces(colour_and_typeface_rec &colours);
// [ProxySettings] Default: all texts empty.
void GetProxySettings(TProxySettingsRec &proxy);
// [MediaMarkers] Default: file-name marker in the tag, extensions mp3, wav,
// mp4, avi, ogg, webm, default duration 5 s.
void GetMediaMarkers(TMediaMarkersRec &markers);
// [TextSelectAtAll.i], [TextSelectWithin.i] for criteria 1 to 28; any other
// i, and a criterion never set, gives a zeroed record.
void GetTextSelectAtAllString(int32_t i, Ttext_select_betweensW &criterion);
void GetTextSelectWithinContext(int32_t i, Ttext_select_betweensW &criterion);
// [ConcSaveRec] Default: 100 entries per search word, collocate horizons
// 5 left and 5 right (positions 45 and 55), context horizons 45 and 55.
void GetConcSaveRec(TConcSettingsRec32 &settings);
void SetConcSaveRec(const TConcSettingsRec32 &settings);
// Single fields of the concordance settings, changed under the store's lock.
void SetConcSaveRecHideOptions(uint8_t hideSet);
void SetConcSaveRecDisplayOptions(uint8_t displaySet);
void SetConcSaveRecEntriesWantedPerSw(int32_t entries);
void SetConcSaveRecSkipPunctuation(bool skip);
// The collocate horizons (left, right) of the concordance settings.
std::array<int16_t, 2> GetConcSaveRecCollocHorizons();
// [PrinterInfo] Default: A4 portrait, margins of 15 mm, units millimetres.
void GetPrinterInfo(TMVPrinter_rec &printer);
// [WordlistIndexSettings] Default: zeros.
void GetWordlistIndexSettings(wordlist_index_settings_rec &settings);
// [MovingWindowSettings] Default: windows of 100 words, 10 grammar words.
void GetMovingWindowSettings(TMovingWindowSettingsRec &settings);
// [DetailedConsistencySettings] Default: zeros.
void GetDetailedConsistencySettings(TDetConsistSettings &settings);
// [KeywordsSettings] Default: the language details of the text settings
// default, p value 0.000001, minimum frequency 3.
void GetKeywordsSettings(MV_keywords_settings_type32 &settings);
// [KeywordsDatabaseSettings] Default: zeros.
void GetKeywordsDatabaseSettings(TKeyWord_Database_settings &settings);
// [PlotSettings] Default: no context.
void GetPlotSettings(TGeneralPlotSettings &settings);
// [RulerAndPlotColours] Default: red marks, blue coincidences, grey ruler,
// black frame, 8 ruler divisions.
void GetRulerAndPlotColours(TRulerAndPlotColoursRec &colours);
// [CollocateScriptSettings] Default: words of 1 to 50 characters, frequency
// 1 to 2147483647, texts 1 to 2147483647, collocate frequency 2 to
// 2147483647, 1 to 2147483647 collocates.
void GetCollocateScriptSettings(TCollocateScriptSettingsRec &criteria);

// ---------------------------------------------------------------- tags

bool GetTagsWanted();                 // default false
bool GetTagsExcludeWanted();          // default false
bool GetTagsTranslateWanted();        // default false
bool GetTagModified();                // default false
bool GetTagsExcludeModified();        // default false
bool GetTagTranslateModified();       // default false
// The longest tag, in characters; default 1000.
int32_t GetIgnoreTagsSpan();
// Header-end markers separated by ";"; default empty.
QString GetEndOfTextHeader();
void IncTimesEndOfTextHeaderCut();
int32_t GetTimesEndOfTextHeaderCut();  // default 0
void SetTimesEndOfTextHeaderCut(int32_t times);

// ---------------------------------------------------------------- text selection

bool GetTextSelectingAtAll();    // default false
bool GetTextSelectingWithin();   // default false
// 0 none, -1 up to the first letter, -2 up to the first tab, n > 0 n characters; default 0.
int32_t GetCutStartOfTextLine();

// ---------------------------------------------------------------- files and folders

// The user's read-write folder, without a trailing separator.
QString GetUserReadWriteFolder();
// The default texts folder of a tool; default the user's documents folder.
QString GetDefaultFolder(int32_t tool);
// The folder the tool last opened; default empty.
QString GetLastOpenedFolder(int32_t tool);
// A private temporary folder for zip work.
QString GetTempZipFolder();
// The log file the suite's settings name; default "log.txt" in the
// read-write folder. It lives in the namespace tokvault6 because the logging
// unit has a GetLogFilename of its own (the name the log now writes to);
// call this one as tokvault6::GetLogFilename().
namespace tokvault6 {
QString GetLogFilename();
}
bool GetLogging();  // default false
// The instructions folder; default "instructions" beside the program.
QString GetInstructionsFolder();
// Option bits for converting text files; default 0.
uint32_t GetConvertTextFileOptions();
void SetTempURL(const QString &url);
void SetTempFilename(const QString &name);
void SetTempDoubleInt64(int64_t first, int64_t second);
QString GetTempURL();
QString GetTempFilename();
// The two values last handed to SetTempDoubleInt64 (0, 0 before).
void GetTempDoubleInt64(int64_t &first, int64_t &second);

// ---------------------------------------------------------------- lists

// 0 mark matched, 1 mark deleted, 2 keep (unmark deleted), 3 count and unmark
// matched, 4 nothing; default 0.
int32_t GetMatchActionWanted(int32_t tool);
// 0 the match list, 1 the match text as a search word; default 0.
int32_t GetMatchBasis(int32_t tool);
// The match text (at most 50 characters); default empty.
QString GetMatchFiftyWidechar(int32_t tool);
// The list file of a kind (0 to 3) for a tool; default empty.
QString GetLemmaMatchStopFilename(int32_t tool, int32_t kind);
// Whether the tool wants the list of that kind; default false.
bool GetLemmaMatchStopWanted(int32_t tool, int32_t kind);
bool GetStopListSubtractWordLengths(int32_t tool);    // default false
bool GetContinuousStopListProcessing(int32_t tool);   // default false
bool GetLemmaHeadWordFreqOnly();                       // default false
bool GetLemmaOmitHeadWordInWordlist();                 // default false

// ---------------------------------------------------------------- menus and help

bool GetMenuItemChecked(int32_t tag);            // default false
void SetMenuItemChecked(int32_t tag, bool checked);
// The shortcut of a menu tag (0 none) in a shortcut set (0 is the one in use).
uint16_t GetMenuShortcut(int32_t tag, int32_t set);
void SetMenuShortcut(int32_t tag, int32_t set, uint16_t shortcut);
// The 200 shortcuts of set 0, one per tag 0 to 199.
QList<uint16_t> GetMenuCurrentShortcuts();
bool GetPopupMenuTagInUse(int32_t tag);          // default false
void SetPopupMenuTagInUse(int32_t tag, bool inUse);
void ClearPopupMenuTagsInUse();
// 0 help file, 1 web page, anything else none; default 1.
int32_t GetMVHelpAccessMode();
QString GetHelpfilename();                       // default empty
// The colour style of the windows, counted from 1; default 1.
int32_t GetTMSOfficeStyleNum();
bool GetDeadKeyListCustomised();                 // default false
// The keyboard layout to activate; default empty (none).
QString GetKeyboardChoice();
uint8_t GetOpenAndSaveDialogOption();            // default 0

// ---------------------------------------------------------------- word lists and processing

QString GetCurrentCustomSortString();            // default empty
void SetCurrentCustomSortString(const QString &sortString);
// The standardised type/token block size; default 1000 (callers treat 0 as 1000).
int32_t GetTokenLimit();
int32_t GetMinimumWordLength();      // default 1
int32_t GetMaximumWordLength();      // default 50
int32_t GetMinimumWordFrequency();   // default 1
int32_t GetMaximumWordFrequency();   // default 2147483647
bool GetWordlistCaseSensitive();     // default false
bool GetCutLowCase();                // default false
bool GetExactWordLength();           // default false
bool GetMaySaveMVBufferFile();       // default false
// Whether the user's customisation library filters (0 word lists, 1 concordances); default false.
bool GetUseUserFilter(int32_t kind);
QString GetUserDLLFileName();        // default empty
int16_t GetMinimumAssociateTexts();  // default 5
bool GetFastMinimalProcessing(int32_t tool);  // default false
void SetFastMinimalProcessing(bool value, int32_t tool);
bool GetRemoveDuplicatesAutomatically(int32_t tool);  // default false
bool GetPostProcessSaveFilenames();  // default false
bool GetRandomising();               // default false
// One hit in this many is kept when sampling; default 10.
int32_t GetRandomRange();
// The period kind of timelines; default 0.
uint8_t GetTimeLinePlotBase();
// The rounding of timeline periods; default 0.
uint8_t GetTimeLinePlotBaseRounding();
// The width of the first column, in tenths of millimetres; default 500.
int32_t GetBaseHeadingsWidth(int32_t tool);
bool GetShouldColourPercentages();   // default false
// The colour (0x00BBGGRR) for a percentage: blue at 0 to red at 100 and above.
int32_t GetAPercentageColour(int32_t percentage);
// Whether a procedure (by tag) is to be carried out; default true.
bool GetCarryoutProcedureTagBoolean(int32_t tag);
// The markers put before the search word and a context word in text exports.
QString GetConc_SW_TXT_Marker();          // default "*"
QString GetConc_Context_W_TXT_Marker();   // default "#"
// Tells the store that the choice of texts changed.
void SetNewChoiceOfTextFiles(bool changed, bool notify);
// Column visibility defaults of a tool: entry i for column i, 0 to 20; default all true.
QList<bool> GetDefaultColumns(int32_t tool);
// The store's version text.
QString GetVersionInfo();

// ---------------------------------------------------------------- generic access
//
// Every value above lives under a key name and a tool (-1 for suite-wide
// values). The shell, which lies outside the suite, writes settings through
// these, and so do tests that play its part. Values are bool, int, qint64,
// double, QString or QByteArray.

QVariant GetTokvaultValue(int32_t tool, const QString &key);
void SetTokvaultValue(int32_t tool, const QString &key, const QVariant &value);
