/*
 * Gives typed access to settings kept as keys and values in two stores, one for lasting settings
 * and one for passing state. A getter joins a tool number and a name into a key, StoreFor picks
 * the store by the name, and a key with nothing stored falls back to a default table or a computed
 * folder. Settings records are stored as bytes, which ReadRecord parses and ChangeRecord rewrites
 * inside the store's update. Defaults are worked out on reading, so removing a key is enough to
 * restore its default.
 */
#include "tokvault.h"
#include "my_types.h"

#include "language_names.h"
#include "locale_utilities.h"
#include "mdef.h"
#include "tokvault_file.h"
#include "tokvault_records.h"
#include "user_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <functional>
#include <optional>


namespace {

// GetMenuCurrentShortcuts lists tags 0 to 199; a shortcut set for a higher tag is stored but does
// not appear in that list.
constexpr int kShortcutTags = 200;
constexpr int kDefaultColumnCount = 21;
// Criteria count from 1, so 1 to 28 are valid and 0 is not.
constexpr int kSelectionCriteria = 28;

// Process-wide: the tool this process registered with the settings store.
int32_t registeredTool = -1;

// Suite-wide values sit under their name, a tool's under "<tool>/<name>";
// values per tag or index add ".<n>" to the name.
QString KeyOf(int32_t tool, const QString &name)
{
    // Any negative tool means suite-wide. Tool 3 with "MatchBasis" gives "3/MatchBasis", tool -1
    // gives "MatchBasis".
    return tool < 0 ? name : QString::number(tool) + QLatin1Char('/') + name;
}

QString Indexed(const char *name, int32_t index)
{
    return QLatin1String(name) + QLatin1Char('.') + QString::number(index);
}

// Names whose values only tell other running programs what is happening now;
// they live in the passing store, which is not flushed to the disk on every
// change (a progress report or a text read would otherwise wait for it).
constexpr const char *kPassingNames[] = {"Wnd",      "ActiveWnd",       "ProgressParams",   "TempURL",
                                         "TempFilename", "TempDoubleInt64", "PopupMenuTagInUse"};

// The store a key lives in: its name is what follows the tool number, up to
// an index.
TTokvaultFile &StoreFor(const QString &key)
{
    // "2/PopupMenuTagInUse.14" is cut to "PopupMenuTagInUse". Without a slash lastIndexOf gives -1
    // and mid(0) keeps the whole name; without a dot left(-1) keeps it too. Functions that call
    // PassingTokvault() directly rely on their names being in the list above: were
    // "ProgressParams" taken out, SetProgressParams would write to one store and GetProgressParams
    // read from the other.
    QStringView name(key);
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    name = name.left(name.indexOf(QLatin1Char('.')));
    for (const char *passing : kPassingNames)
        if (name == QLatin1String(passing))
            return PassingTokvault();
    return Tokvault();
}

QString MakeFolder(const QString &path)
{
    // Makes missing parent folders too, and accepts a folder that is already there, so it can run
    // again at each read of the default.
    QDir().mkpath(path);
    return path;
}

// The store's defaults: what every value reads as until it is set. Names
// that carry an index (".<n>") share the default of the bare name.
const QHash<QString, QVariant> &Defaults()
{
    // Built once, at the first call, and constant from then on, so threads can read it without a
    // lock. A name found neither here nor in ComputedDefault reads as an invalid QVariant, which
    // the typed getters turn into false, 0 or an empty text. The maximum frequency of 2147483647
    // is the largest int32_t and so sets no upper limit in practice.
    static const QHash<QString, QVariant> defaults = {
        {QStringLiteral("TagsWanted"), false},
        {QStringLiteral("TagsExcludeWanted"), false},
        {QStringLiteral("TagsTranslateWanted"), false},
        {QStringLiteral("TagModified"), false},
        {QStringLiteral("TagsExcludeModified"), false},
        {QStringLiteral("TagTranslateModified"), false},
        {QStringLiteral("IgnoreTagsSpan"), 1000},
        {QStringLiteral("EndOfTextHeader"), QString()},
        {QStringLiteral("TimesEndOfTextHeaderCut"), 0},
        {QStringLiteral("TextSelectingAtAll"), false},
        {QStringLiteral("TextSelectingWithin"), false},
        {QStringLiteral("CutStartOfTextLine"), 0},
        {QStringLiteral("LastOpenedFolder"), QString()},
        {QStringLiteral("Logging"), false},
        {QStringLiteral("ConvertTextFileOptions"), 0},
        {QStringLiteral("TempURL"), QString()},
        {QStringLiteral("TempFilename"), QString()},
        {QStringLiteral("TempInt64First"), qlonglong(0)},
        {QStringLiteral("TempInt64Second"), qlonglong(0)},
        {QStringLiteral("MatchActionWanted"), 0},
        {QStringLiteral("MatchBasis"), 0},
        {QStringLiteral("MatchFiftyWidechar"), QString()},
        {QStringLiteral("LemmaMatchStopFilename"), QString()},
        {QStringLiteral("LemmaMatchStopWanted"), false},
        {QStringLiteral("StopListSubtractWordLengths"), false},
        {QStringLiteral("ContinuousStopListProcessing"), false},
        {QStringLiteral("LemmaHeadWordFreqOnly"), false},
        {QStringLiteral("LemmaOmitHeadWordInWordlist"), false},
        {QStringLiteral("MenuItemChecked"), false},
        {QStringLiteral("MenuShortcut"), 0},
        {QStringLiteral("PopupMenuTagInUse"), false},
        {QStringLiteral("MVHelpAccessMode"), 1},
        {QStringLiteral("Helpfilename"), QString()},
        {QStringLiteral("TMSOfficeStyleNum"), 1},
        {QStringLiteral("DeadKeyListCustomised"), false},
        {QStringLiteral("KeyboardChoice"), QString()},
        {QStringLiteral("OpenAndSaveDialogOption"), 0},
        {QStringLiteral("CurrentCustomSortString"), QString()},
        {QStringLiteral("TokenLimit"), 1000},
        {QStringLiteral("MinimumWordLength"), 1},
        {QStringLiteral("MaximumWordLength"), 50},
        {QStringLiteral("MinimumWordFrequency"), 1},
        {QStringLiteral("MaximumWordFrequency"), 2147483647},
        {QStringLiteral("WordlistCaseSensitive"), false},
        {QStringLiteral("CutLowCase"), false},
        {QStringLiteral("ExactWordLength"), false},
        {QStringLiteral("MaySaveMVBufferFile"), false},
        {QStringLiteral("UseUserFilter"), false},
        {QStringLiteral("UserDLLFileName"), QString()},
        {QStringLiteral("MinimumAssociateTexts"), 5},
        {QStringLiteral("FastMinimalProcessing"), false},
        {QStringLiteral("RemoveDuplicatesAutomatically"), false},
        {QStringLiteral("PostProcessSaveFilenames"), false},
        {QStringLiteral("Randomising"), false},
        {QStringLiteral("RandomRange"), 10},
        {QStringLiteral("TimeLinePlotBase"), 0},
        {QStringLiteral("TimeLinePlotBaseRounding"), 0},
        {QStringLiteral("BaseHeadingsWidth"), 500},
        {QStringLiteral("ShouldColourPercentages"), false},
        {QStringLiteral("CarryoutProcedureTagBoolean"), true},
        {QStringLiteral("Conc_SW_TXT_Marker"), QStringLiteral("*")},
        {QStringLiteral("Conc_Context_W_TXT_Marker"), QStringLiteral("#")},
        {QStringLiteral("NewChoiceOfTextFiles"), false},
        {QStringLiteral("NewChoiceOfTextFilesNotify"), false},
        {QStringLiteral("DefaultColumnVisible"), true},
        {QStringLiteral("Wnd"), qlonglong(0)},
        {QStringLiteral("ActiveWnd"), qlonglong(0)},
    };
    return defaults;
}

// The defaults that depend on the machine: folders.
QVariant ComputedDefault(const QString &name)
{
    // Worked out anew at each read and kept out of the table above, so that the answer follows the
    // machine and the user's environment as they are now.
    if (name == QLatin1String("UserReadWriteFolder"))
        return UserReadWriteFolder();
    if (name == QLatin1String("DefaultFolder")) {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        return documents.isEmpty() ? QDir::homePath() : documents;
    }
    if (name == QLatin1String("TempZipFolder")) {
        // An empty base must not reach MakeFolder, which would then try to make "/zip" at the
        // root. With a base, merely reading this default creates the folder.
        const QString base = PrivateWorkingFolder();
        return base.isEmpty() ? QString() : MakeFolder(base + QStringLiteral("/zip"));
    }
    // Built on what the function UserReadWriteFolder() returns; a folder stored under the key of
    // that name does not change this default.
    if (name == QLatin1String("LogFilename"))
        return UserReadWriteFolder() + QStringLiteral("/log.txt");
    if (name == QLatin1String("InstructionsFolder"))
        return QCoreApplication::applicationDirPath() + QStringLiteral("/instructions");
    return {};
}

// The main menu's shortcuts and ticks as a fresh store gives them, by tag
// (set 0). The key values are the classic shortcut codes: the virtual key in
// the low byte, $2000 Shift, $4000 Ctrl, $8000 Alt.
QVariant IndexedDefault(const QString &name)
{
    // Tag 180 shows how the codes add up: 0xC045 is 0x4000 for Ctrl, 0x8000 for Alt and 0x45 for
    // the E key.
    static const QHash<int, int> shortcuts = {
        {8, 0x404E},   {3, 0x404F},   {26, 0x4057},  {1, 0x4071},   {4, 0x4050},   {5, 0x0072},
        {95, 0x404D},  {91, 0x8058},  {82, 0x4055},  {180, 0xC045}, {22, 0x4043},  {19, 0x0073},
        {20, 0x4073},  {18, 0x8074},  {167, 0xA074}, {10, 0x0075},  {97, 0x4075},  {98, 0x6075},
        {11, 0x405A},  {57, 0x4072},  {165, 0x8044}, {40, 0x0076},  {29, 0x404C},  {30, 0x0077},
        {31, 0x4077},  {32, 0x6077},  {33, 0x0074},  {34, 0x0079},  {69, 0x007A},  {144, 0x0070},
        {145, 0x0078},
    };
    static const QSet<int> ticked = {176, 185};
    static const QString shortcutPrefix = QStringLiteral("MenuShortcut.0.");
    static const QString tickPrefix = QStringLiteral("MenuItemChecked.");
    bool ok = false;
    // Only set 0 has shortcuts of its own here. "MenuShortcut.0.8" gives 0x404E, and a tag missing
    // from the table gives a valid 0. "MenuShortcut.1.8" does not match the prefix, so DefaultOf
    // goes on to the bare name and finds 0 there.
    if (name.startsWith(shortcutPrefix)) {
        const int tag = name.mid(shortcutPrefix.size()).toInt(&ok);
        if (ok)
            return shortcuts.value(tag, 0);
    } else if (name.startsWith(tickPrefix)) {
        const int tag = name.mid(tickPrefix.size()).toInt(&ok);
        if (ok)
            return ticked.contains(tag);
    }
    return {};
}

QVariant DefaultOf(const QString &key)
{
    // The tool number goes first, so all tools share one default per name. The indexed defaults
    // must be asked before the name is cut at its dot, as the tag is lost with the cut.
    // "2/DefaultColumnVisible.7" becomes "DefaultColumnVisible.7", has no indexed default, and is
    // then found as "DefaultColumnVisible", true.
    QString name = key.section(QLatin1Char('/'), -1);
    if (const QVariant indexed = IndexedDefault(name); indexed.isValid())
        return indexed;
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    const auto found = Defaults().constFind(name);
    if (found != Defaults().constEnd())
        return *found;
    return ComputedDefault(name);
}

// The one path by which the simple getters read. A tool with nothing stored gets the default, not
// the suite-wide value of the same name.
QVariant ValueOf(int32_t tool, const QString &name)
{
    const QString key = KeyOf(tool, name);
    const QVariant stored = StoreFor(key).value(key);
    // isValid separates "nothing stored" from a stored false, 0 or empty text, which must win over
    // the default.
    return stored.isValid() ? stored : DefaultOf(key);
}

bool BoolOf(int32_t tool, const QString &name) { return ValueOf(tool, name).toBool(); }
// toInt gives 0 for a value that cannot be read as a number, so a stored value of the wrong kind
// yields 0 and not the default.
int32_t IntOf(int32_t tool, const QString &name) { return ValueOf(tool, name).toInt(); }
QString TextOf(int32_t tool, const QString &name) { return ValueOf(tool, name).toString(); }

// Picks the store by the same rule as ValueOf, so a value written here is looked for in the right
// place.
void Put(int32_t tool, const QString &name, const QVariant &value)
{
    const QString key = KeyOf(tool, name);
    StoreFor(key).setValue(key, value);
}

// ------------------------------------------------------------ record defaults

// With no language stored, the language is the user's locale's (LC_ALL,
// LC_CTYPE, LANG), as the code page of 8-bit texts follows the system's
// locale where the suite's stored records come from: ru_RU gives Russian and
// 1251, an unset or "C" locale English and 1252. A locale whose language
// has no 8-bit page keeps 1252.
fixed_lang_details_rec32 DefaultLangDetails()
{
    // Asked for with every text a run reads: made again only when the
    // locale changes.
    struct TMade {
        QString locale;
        fixed_lang_details_rec32 details;
    };
    // One copy per thread, so neither the test nor the renewal needs a lock.
    thread_local std::optional<TMade> made;
    const QString locale = UserEnvironmentLocale();
    if (made && made->locale == locale)
        return made->details;
    const uint32_t lcid = UserEnvironmentLCID();
    const uint32_t codePage = LCIDToCodePage(lcid);
    fixed_lang_details_rec32 details;
    details.LCID = int32_t(lcid);
    // LCIDToCodePage giving 0 stands for no 8-bit page, and 1252 takes its place.
    details.codepage = uint16_t(codePage != 0 ? codePage : 1252);
    details.hyphens_separate_words = false;
    SetWideText(details.allowed_in_words, QStringLiteral("'"));
    details.font.size = 10;
    SetWideText(details.font.name, QStringLiteral("Arial"));
    SetWideText(details.language_name, EnglishLanguageName(lcid));
    made = TMade{locale, details};
    return details;
}

// Declared ahead of the specialisations, which need a primary template to specialise; its general
// body follows after them. A new specialisation must come before any code that uses it.
template <class Rec>
Rec Defaulted();

template <>
textsett_rec32 Defaulted<textsett_rec32>()
{
    textsett_rec32 settings;
    // The language comes from the locale, so reading the text settings gives a usable language
    // even when none was ever stored.
    settings.lang_details = DefaultLangDetails();
    SetWideText(settings.default_tag_brackets.opening, QStringLiteral("<"));
    SetWideText(settings.default_tag_brackets.closing, QStringLiteral(">"));
    return settings;
}

// Windows colour values have red in the low byte.
constexpr int32_t Rgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }

template <>
colour_and_typeface_rec Defaulted<colour_and_typeface_rec>()
{
    colour_and_typeface_rec colours;
    colours.fixed_text_colour = Rgb(0, 0, 0);
    colours.plain_background = Rgb(255, 255, 255);
    colours.plain_text_colour = Rgb(0, 0, 0);
    // Yellow: 255 + 255 * 256 = 65535, with nothing in the blue byte.
    colours.highlight_background = Rgb(255, 255, 0);
    colours.affix_colour = Rgb(0, 0, 255);
    colours.tag_background_colour = Rgb(255, 255, 255);
    colours.deleted_text_colour = Rgb(128, 128, 128);
    colours.deleted_background = Rgb(255, 255, 255);
    colours.special_colour = Rgb(255, 0, 0);
    colours.deleted_style = 16;
    return colours;
}

template <>
TMediaMarkersRec Defaulted<TMediaMarkersRec>()
{
    TMediaMarkersRec markers;
    const char *extensions[] = {".mp3", ".wav", ".mp4", ".avi", ".ogg", ".webm"};
    // The bound must match the list above: one step more would read past its end.
    for (int i = 0; i < 6; ++i)
        SetWideText(markers.media_extensions[i], QString::fromLatin1(extensions[i]));
    SetWideText(markers.filename_marker, QStringLiteral("FILE="));
    markers.default_duration = 5;
    return markers;
}

template <>
TConcSettingsRec32 Defaulted<TConcSettingsRec32>()
{
    TConcSettingsRec32 settings;
    settings.entries_wanted_per_sw = 100;
    // This pair is what GetConcSaveRecCollocHorizons returns while no record is stored.
    settings.CollocateHorizons = {45, 55};
    settings.context_horizons = {45, 55};
    settings.cluster_window = {45, 55};
    settings.cluster_words = {2, 3};
    settings.min_cluster_freq = 2;
    settings.pattern_min_frequency = 2;
    settings.CharactersToSaveOnDisk = 1000;
    settings.CharactersForTextOnly = 1000;
    settings.avoid_hits_within = -1;
    return settings;
}

template <>
TMVPrinter_rec Defaulted<TMVPrinter_rec>()
{
    TMVPrinter_rec printer;
    // 210 by 297 mm is an upright A4 sheet.
    printer.paper_width_mm = 210;
    printer.paper_height_mm = 297;
    printer.margins = {15, 15, 15, 15};
    printer.scale = 1.0f;
    return printer;
}

template <>
TMovingWindowSettingsRec Defaulted<TMovingWindowSettingsRec>()
{
    TMovingWindowSettingsRec settings;
    settings.window_size = 100;
    settings.grammar_words = 10;
    return settings;
}

template <>
MV_keywords_settings_type32 Defaulted<MV_keywords_settings_type32>()
{
    MV_keywords_settings_type32 settings;
    // Taken from the locale, as for the text settings. A language set through SetLangDetails goes
    // into the stored TextSettings record and does not reach this default.
    settings.lang_details = DefaultLangDetails();
    settings.max_p_value = 0.000001f;
    settings.kw_min_freq = 3;
    return settings;
}

template <>
TRulerAndPlotColoursRec Defaulted<TRulerAndPlotColoursRec>()
{
    TRulerAndPlotColoursRec colours;
    colours.mark_colour = Rgb(255, 0, 0);
    colours.coincidence_colour = Rgb(0, 0, 255);
    colours.ruler_colour = Rgb(192, 192, 192);
    colours.frame_colour = Rgb(0, 0, 0);
    colours.ruler_divisions = 8;
    return colours;
}

template <>
TCollocateScriptSettingsRec Defaulted<TCollocateScriptSettingsRec>()
{
    TCollocateScriptSettingsRec criteria;
    // Apart from the word length of 50, the upper limits are the largest int32_t and so exclude
    // nothing. Of the lower limits, the collocate frequency of 2 is the one that asks for more
    // than a single occurrence.
    criteria.max_word_length = 50;
    criteria.min_word_length = 1;
    criteria.max_frequency = 2147483647;
    criteria.min_frequency = 1;
    criteria.max_texts = 2147483647;
    criteria.min_texts = 1;
    criteria.max_collocate_frequency = 2147483647;
    criteria.min_collocate_frequency = 2;
    criteria.max_collocates = 2147483647;
    criteria.min_collocates = 1;
    return criteria;
}

template <class Rec>
Rec Defaulted()
{
    // Serves the record types without a specialisation above, such as the proxy settings, the
    // progress report and the text selection criteria: they start value-initialised.
    return Rec{};
}

// Fills a record from its stored bytes, or with its default. A record is read
// again for every text of a run while its bytes stay the same: the last
// bytes read under a key and what they gave are kept (per thread), and the
// same bytes give the same record without parsing them field by field.
template <class Rec>
void ReadRecord(const QString &key, Rec &record)
{
    // There is one such memory per record type and thread, not per key. The 28 "at all" and 28
    // "within" criteria share a type and therefore this memory, which is why the key is compared
    // as well as the bytes; reading them in turn parses each one afresh.
    struct TLastRead {
        QString key;
        QByteArray bytes;
        Rec read;
    };
    thread_local std::optional<TLastRead> last;
    // The store is asked at every call, so a changed record is noticed by its bytes; what is kept
    // saves the parsing and not the lookup.
    const QVariant stored = StoreFor(key).value(key);
    // A value of another type would be converted by toByteArray and then parsed as a record, so
    // anything but a byte array counts as nothing stored.
    const bool isBytes = stored.metaType().id() == QMetaType::QByteArray;
    const QByteArray bytes = isBytes ? stored.toByteArray() : QByteArray();
    if (isBytes && last && last->key == key && last->bytes == bytes) {
        record = last->read;
        return;
    }
    // Starting from the default means that a field FromBytes does not set keeps its default value.
    Rec read = Defaulted<Rec>();
    if (isBytes) {
        read.FromBytes(bytes);
        // Kept for stored bytes alone. A default is made again at each read, because one with
        // language details depends on the current locale.
        last = TLastRead{key, bytes, read};
    }
    record = read;
}

// Changes a stored record under the lock (starting from the default when none
// is stored), so that two processes changing different fields keep both.
template <class Rec>
void ChangeRecord(const QString &key, const std::function<void(Rec &)> &change)
{
    // Goes to the lasting store without asking StoreFor, so the key must not be one of the passing
    // names. The changed bytes no longer match what ReadRecord has kept, which makes the next read
    // parse them; nothing has to be cleared here.
    Tokvault().update(key, [&](const QVariant &stored) {
        Rec record = Defaulted<Rec>();
        // A stored value that is not a byte array is replaced by the default with the change
        // applied.
        if (stored.metaType().id() == QMetaType::QByteArray)
            record.FromBytes(stored.toByteArray());
        change(record);
        return QVariant(record.ToBytes());
    });
}

// A handle whose window has gone reads as 0, so a program that ended without calling UnSetWnd does
// not still count as running.
TWindowHandle LiveHandle(const QVariant &value)
{
    const TWindowHandle handle = static_cast<TWindowHandle>(value.toLongLong());
    return IsWindowHandleAlive(handle) ? handle : 0;
}

}  // namespace

// ---------------------------------------------------------------- registration

void SetupTokvaultSharing(int32_t tool)
{
    // A plain variable without a lock: register before other threads ask TokvaultTool().
    registeredTool = tool;
    Tokvault();
}

// Gives -1 before registration, the same number that KeyOf takes for suite-wide, so a value read
// with it then is the suite's and not a tool's.
int32_t TokvaultTool() { return registeredTool; }

void SetAllDefaults()
{
    // True for the keys to be removed. Window handles of tools, such as "1/Wnd", stay because they
    // describe running programs and not preferences. The slash is part of the test, so a
    // suite-wide "Wnd" would go.
    const auto notAWindow = [](const QString &key) {
        return !key.endsWith(QLatin1String("/Wnd")) && !key.endsWith(QLatin1String("/ActiveWnd"));
    };
    Tokvault().removeKeys(notAWindow);
    PassingTokvault().removeKeys(notAWindow);
}

// Stored as qlonglong, the type in which UnSetWnd compares and LiveHandle reads it.
void SetNewWnd(int32_t tool, TWindowHandle wnd) { Put(tool, QStringLiteral("Wnd"), qlonglong(wnd)); }

void SetActiveMainToolWindow(int32_t tool, TWindowHandle wnd)
{
    Put(tool, QStringLiteral("ActiveWnd"), qlonglong(wnd));
}

void UnSetWnd(int32_t tool, TWindowHandle wnd)
{
    // Clears an entry if it still holds this very window; a second instance that has registered
    // its own since then keeps it. Comparing and clearing happen in one update, not in a read
    // followed by a write. The invalid QVariant reads back as the default, 0.
    for (const char *name : {"Wnd", "ActiveWnd"}) {
        PassingTokvault().update(KeyOf(tool, QLatin1String(name)), [wnd](const QVariant &stored) {
            return stored.toLongLong() == qlonglong(wnd) ? QVariant() : stored;
        });
    }
}

TWindowHandle GetToolWnd(int32_t tool) { return LiveHandle(ValueOf(tool, QStringLiteral("Wnd"))); }

TWindowHandle GetShellWnd() { return GetToolWnd(ShellTool); }

bool GetMVShellInitialised()
{
    // Asks for "ActiveWnd" and not "Wnd": the shell counts as initialised when
    // SetActiveMainToolWindow has named its main window and that window is alive.
    return LiveHandle(ValueOf(ShellTool, QStringLiteral("ActiveWnd"))) != 0;
}

// The key carries no tool number, so there is one report for the whole suite and a new one
// replaces the last, whichever tool made it. Reports not marked Now are left to the store's own
// timing, so that frequent calls need not each cause a write.
void SetProgressParams(const TProgressParamsRec &params, TProgressHandOver when)
{
    const QString key = QStringLiteral("ProgressParams");
    if (when == TProgressHandOver::Now)
        PassingTokvault().setValue(key, params.ToBytes());
    else
        PassingTokvault().setValueWhenDue(key, params.ToBytes());
}

// The counterpart of the deferred branch of SetProgressParams: call it after a last report that
// was not sent with Now.
void FlushProgressParams() { PassingTokvault().writeDue(); }

void GetProgressParams(TProgressParamsRec &params) { ReadRecord(QStringLiteral("ProgressParams"), params); }

// ---------------------------------------------------------------- records

void GetTextSettings(textsett_rec32 &settings) { ReadRecord(QStringLiteral("TextSettings"), settings); }

// Reads the whole text settings record for one field; with nothing stored the name comes from the
// locale, through DefaultLangDetails.
QString CurrentLanguageName()
{
    textsett_rec32 settings;
    GetTextSettings(settings);
    return WideText(settings.lang_details.language_name);
}

void SetLangDetails(const fixed_lang_details_rec32 &details)
{
    // Replaces the language part and leaves the tag brackets as stored. When no record is stored
    // yet, the default brackets are written along with the language.
    ChangeRecord<textsett_rec32>(QStringLiteral("TextSettings"),
                                 [&](textsett_rec32 &settings) { settings.lang_details = details; });
}

void GetDefaultColoursAndTypefaces(colour_and_typeface_rec &colours)
{
    ReadRecord(QStringLiteral("ColoursAndTypefaces"), colours);
}

void GetProxySettings(TProxySettingsRec &proxy) { ReadRecord(QStringLiteral("ProxySettings"), proxy); }

void GetMediaMarkers(TMediaMarkersRec &markers) { ReadRecord(QStringLiteral("MediaMarkers"), markers); }

void GetTextSelectAtAllString(int32_t i, Ttext_select_betweensW &criterion)
{
    // An index out of range blanks the criterion, so the caller is not left with the one from an
    // earlier call. Index 28 reads "TextSelectAtAll.28"; 0 and 29 give a blank one.
    if (i < 1 || i > kSelectionCriteria) {
        criterion = Ttext_select_betweensW{};
        return;
    }
    ReadRecord(Indexed("TextSelectAtAll", i), criterion);
}

void GetTextSelectWithinContext(int32_t i, Ttext_select_betweensW &criterion)
{
    if (i < 1 || i > kSelectionCriteria) {
        criterion = Ttext_select_betweensW{};
        return;
    }
    // Same numbering as the "at all" criteria but under keys of its own, so criterion 3 of one
    // kind is independent of criterion 3 of the other.
    ReadRecord(Indexed("TextSelectWithin", i), criterion);
}

void GetConcSaveRec(TConcSettingsRec32 &settings) { ReadRecord(QStringLiteral("ConcSaveRec"), settings); }

// Writes the whole record without looking at the stored one, so it also overwrites fields another
// process has changed since the caller read them. To change one field, use the setters below,
// which go through ChangeRecord.
void SetConcSaveRec(const TConcSettingsRec32 &settings)
{
    Tokvault().setValue(QStringLiteral("ConcSaveRec"), settings.ToBytes());
}

void SetConcSaveRecHideOptions(uint8_t hideSet)
{
    ChangeRecord<TConcSettingsRec32>(QStringLiteral("ConcSaveRec"),
                                     [&](TConcSettingsRec32 &s) { s.tag_hiding_set = hideSet; });
}

void SetConcSaveRecDisplayOptions(uint8_t displaySet)
{
    ChangeRecord<TConcSettingsRec32>(QStringLiteral("ConcSaveRec"),
                                     [&](TConcSettingsRec32 &s) { s.display_set = displaySet; });
}

// The new count is stored as given, without a range check; 100 applies while no record is stored.
void SetConcSaveRecEntriesWantedPerSw(int32_t entries)
{
    ChangeRecord<TConcSettingsRec32>(QStringLiteral("ConcSaveRec"),
                                     [&](TConcSettingsRec32 &s) { s.entries_wanted_per_sw = entries; });
}

void SetConcSaveRecSkipPunctuation(bool skip)
{
    ChangeRecord<TConcSettingsRec32>(QStringLiteral("ConcSaveRec"),
                                     [&](TConcSettingsRec32 &s) { s.skip_punctuation = skip; });
}

// Returns a copy of the pair, read from the store at each call.
std::array<int16_t, 2> GetConcSaveRecCollocHorizons()
{
    TConcSettingsRec32 settings;
    GetConcSaveRec(settings);
    return settings.CollocateHorizons;
}

void GetPrinterInfo(TMVPrinter_rec &printer) { ReadRecord(QStringLiteral("PrinterInfo"), printer); }

// This record type has no specialised default, so with nothing stored the caller gets a
// value-initialised record.
void GetWordlistIndexSettings(wordlist_index_settings_rec &settings)
{
    ReadRecord(QStringLiteral("WordlistIndexSettings"), settings);
}

void GetMovingWindowSettings(TMovingWindowSettingsRec &settings)
{
    ReadRecord(QStringLiteral("MovingWindowSettings"), settings);
}

void GetDetailedConsistencySettings(TDetConsistSettings &settings)
{
    ReadRecord(QStringLiteral("DetailedConsistencySettings"), settings);
}

// With nothing stored: a maximum p value of 0.000001, one in a million, and a minimum frequency of
// 3.
void GetKeywordsSettings(MV_keywords_settings_type32 &settings)
{
    ReadRecord(QStringLiteral("KeywordsSettings"), settings);
}

void GetKeywordsDatabaseSettings(TKeyWord_Database_settings &settings)
{
    ReadRecord(QStringLiteral("KeywordsDatabaseSettings"), settings);
}

void GetPlotSettings(TGeneralPlotSettings &settings) { ReadRecord(QStringLiteral("PlotSettings"), settings); }

void GetRulerAndPlotColours(TRulerAndPlotColoursRec &colours)
{
    ReadRecord(QStringLiteral("RulerAndPlotColours"), colours);
}

void GetCollocateScriptSettings(TCollocateScriptSettingsRec &criteria)
{
    ReadRecord(QStringLiteral("CollocateScriptSettings"), criteria);
}

// ---------------------------------------------------------------- tags

bool GetTagsWanted() { return BoolOf(-1, QStringLiteral("TagsWanted")); }
bool GetTagsExcludeWanted() { return BoolOf(-1, QStringLiteral("TagsExcludeWanted")); }
bool GetTagsTranslateWanted() { return BoolOf(-1, QStringLiteral("TagsTranslateWanted")); }
bool GetTagModified() { return BoolOf(-1, QStringLiteral("TagModified")); }
bool GetTagsExcludeModified() { return BoolOf(-1, QStringLiteral("TagsExcludeModified")); }
bool GetTagTranslateModified() { return BoolOf(-1, QStringLiteral("TagTranslateModified")); }
int32_t GetIgnoreTagsSpan() { return IntOf(-1, QStringLiteral("IgnoreTagsSpan")); }
QString GetEndOfTextHeader() { return TextOf(-1, QStringLiteral("EndOfTextHeader")); }

void IncTimesEndOfTextHeaderCut()
{
    // Counting inside update keeps two processes from reading the same old number and losing one
    // count. With nothing stored toInt gives 0, so the first call stores 1.
    Tokvault().update(QStringLiteral("TimesEndOfTextHeaderCut"),
                      [](const QVariant &stored) { return QVariant(stored.toInt() + 1); });
}

int32_t GetTimesEndOfTextHeaderCut() { return IntOf(-1, QStringLiteral("TimesEndOfTextHeaderCut")); }

// Sets the count outright, for instance to 0 before a run, where the function above adds to it.
void SetTimesEndOfTextHeaderCut(int32_t times) { Put(-1, QStringLiteral("TimesEndOfTextHeaderCut"), times); }

// ---------------------------------------------------------------- text selection

bool GetTextSelectingAtAll() { return BoolOf(-1, QStringLiteral("TextSelectingAtAll")); }
bool GetTextSelectingWithin() { return BoolOf(-1, QStringLiteral("TextSelectingWithin")); }
int32_t GetCutStartOfTextLine() { return IntOf(-1, QStringLiteral("CutStartOfTextLine")); }

// ---------------------------------------------------------------- files and folders

QString GetUserReadWriteFolder()
{
    QString folder = TextOf(-1, QStringLiteral("UserReadWriteFolder"));
    // Cuts trailing slashes so that a caller can append "/name": "/home/x//" becomes "/home/x".
    // The size test leaves the root "/" standing.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

// Kept per tool; a tool with nothing stored gets the documents folder, or the home folder when the
// system names none.
QString GetDefaultFolder(int32_t tool) { return TextOf(tool, QStringLiteral("DefaultFolder")); }
QString GetLastOpenedFolder(int32_t tool) { return TextOf(tool, QStringLiteral("LastOpenedFolder")); }
// Not a mere read: with nothing stored, working out the default also makes the folder. The result
// is empty when there is no private working folder.
QString GetTempZipFolder() { return TextOf(-1, QStringLiteral("TempZipFolder")); }
// Defined under its namespace because it is declared there, while the neighbouring getters are
// global; callers need the qualified name.
QString tokvault6::GetLogFilename() { return TextOf(-1, QStringLiteral("LogFilename")); }
bool GetLogging() { return BoolOf(-1, QStringLiteral("Logging")); }
QString GetInstructionsFolder() { return TextOf(-1, QStringLiteral("InstructionsFolder")); }

uint32_t GetConvertTextFileOptions()
{
    // Read as 64 bits and then narrowed, because an unsigned value above 2147483647 does not fit
    // the int that IntOf returns.
    return static_cast<uint32_t>(ValueOf(-1, QStringLiteral("ConvertTextFileOptions")).toLongLong());
}

// The name is in kPassingNames, so the value goes to the passing store and is not meant to last.
void SetTempURL(const QString &url) { Put(-1, QStringLiteral("TempURL"), url); }
void SetTempFilename(const QString &name) { Put(-1, QStringLiteral("TempFilename"), name); }

void SetTempDoubleInt64(int64_t first, int64_t second)
{
    // One write, so a reader never sees a new start with an old duration;
    // the 16 bytes are the two values little-endian, start first.
    QByteArray bytes;
    // The lowest byte goes first: a first value of 258 begins with the bytes 2 and 1, followed by
    // six zeros, and the second value starts at byte 8.
    for (const int64_t value : {first, second})
        for (int shift = 0; shift < 64; shift += 8)
            bytes.append(static_cast<char>((static_cast<uint64_t>(value) >> shift) & 0xFF));
    PassingTokvault().setValue(QStringLiteral("TempDoubleInt64"), bytes);
}

QString GetTempURL() { return TextOf(-1, QStringLiteral("TempURL")); }
QString GetTempFilename() { return TextOf(-1, QStringLiteral("TempFilename")); }

void GetTempDoubleInt64(int64_t &first, int64_t &second)
{
    const QByteArray bytes = PassingTokvault().value(QStringLiteral("TempDoubleInt64")).toByteArray();
    // Both results are zeroed before the size is tested, so a missing value or one that is not
    // exactly 16 bytes long gives 0 and 0.
    first = second = 0;
    if (bytes.size() != 16)
        return;
    uint64_t values[2] = {0, 0};
    // Undoes SetTempDoubleInt64: byte 9 belongs to values[1], as 9 / 8 = 1, and is shifted by 8 *
    // (9 % 8) = 8 bits. The cast to uint8_t keeps bytes of 0x80 and above from spreading ones
    // upwards.
    for (int i = 0; i < 16; ++i)
        values[i / 8] |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[i])) << (8 * (i % 8));
    first = static_cast<int64_t>(values[0]);
    second = static_cast<int64_t>(values[1]);
}

// ---------------------------------------------------------------- lists

int32_t GetMatchActionWanted(int32_t tool) { return IntOf(tool, QStringLiteral("MatchActionWanted")); }
int32_t GetMatchBasis(int32_t tool) { return IntOf(tool, QStringLiteral("MatchBasis")); }
// Cut to 50 units on reading, however long the stored text is.
QString GetMatchFiftyWidechar(int32_t tool) { return TextOf(tool, QStringLiteral("MatchFiftyWidechar")).left(50); }

QString GetLemmaMatchStopFilename(int32_t tool, int32_t kind)
{
    // Tool 3 and kind 1 read "3/LemmaMatchStopFilename.1"; GetLemmaMatchStopWanted uses the same
    // pair of numbers, so the two must be asked with the same kind.
    return TextOf(tool, Indexed("LemmaMatchStopFilename", kind));
}

bool GetLemmaMatchStopWanted(int32_t tool, int32_t kind)
{
    return BoolOf(tool, Indexed("LemmaMatchStopWanted", kind));
}

bool GetStopListSubtractWordLengths(int32_t tool) { return BoolOf(tool, QStringLiteral("StopListSubtractWordLengths")); }
bool GetContinuousStopListProcessing(int32_t tool)
{
    return BoolOf(tool, QStringLiteral("ContinuousStopListProcessing"));
}
bool GetLemmaHeadWordFreqOnly() { return BoolOf(-1, QStringLiteral("LemmaHeadWordFreqOnly")); }
bool GetLemmaOmitHeadWordInWordlist() { return BoolOf(-1, QStringLiteral("LemmaOmitHeadWordInWordlist")); }

// ---------------------------------------------------------------- menus and help

bool GetMenuItemChecked(int32_t tag) { return BoolOf(-1, Indexed("MenuItemChecked", tag)); }
// A stored false is a value like any other, so it also clears tags 176 and 185, which are ticked
// by default.
void SetMenuItemChecked(int32_t tag, bool checked) { Put(-1, Indexed("MenuItemChecked", tag), checked); }

// The key has the set before the tag, the reverse of the parameters: tag 8 in set 0 is
// "MenuShortcut.0.8", by default 0x404E.
uint16_t GetMenuShortcut(int32_t tag, int32_t set)
{
    return static_cast<uint16_t>(IntOf(-1, QStringLiteral("MenuShortcut.%1.%2").arg(set).arg(tag)));
}

// Storing 0 takes a default shortcut away, because a stored 0 is valid and no fallback happens;
// removing the key would bring the default back.
void SetMenuShortcut(int32_t tag, int32_t set, uint16_t shortcut)
{
    Put(-1, QStringLiteral("MenuShortcut.%1.%2").arg(set).arg(tag), int(shortcut));
}

QList<uint16_t> GetMenuCurrentShortcuts()
{
    // Takes the stored values in one call instead of asking the store 200 times, so the list comes
    // from a single state of the store.
    const QHash<QString, QVariant> values = Tokvault().values();
    QList<uint16_t> shortcuts(kShortcutTags, 0);
    for (int tag = 0; tag < kShortcutTags; ++tag)
    {
        const QString key = QStringLiteral("MenuShortcut.0.%1").arg(tag);
        // The position in the list is the tag, in set 0. A tag with nothing stored gets the same
        // default that GetMenuShortcut would return.
        shortcuts[tag] = static_cast<uint16_t>(values.value(key, DefaultOf(key)).toInt());
    }
    return shortcuts;
}

bool GetPopupMenuTagInUse(int32_t tag) { return BoolOf(-1, Indexed("PopupMenuTagInUse", tag)); }
// The index does not matter to StoreFor, which finds the bare name among the passing ones;
// ClearPopupMenuTagsInUse relies on that when it clears the passing store.
void SetPopupMenuTagInUse(int32_t tag, bool inUse) { Put(-1, Indexed("PopupMenuTagInUse", tag), inUse); }

void ClearPopupMenuTagsInUse()
{
    // Afterwards each tag reads as false, the default. The dot in the prefix limits this to keys
    // that carry a tag.
    PassingTokvault().removeKeys(
        [](const QString &key) { return key.startsWith(QLatin1String("PopupMenuTagInUse.")); });
}

int32_t GetMVHelpAccessMode() { return IntOf(-1, QStringLiteral("MVHelpAccessMode")); }
QString GetHelpfilename() { return TextOf(-1, QStringLiteral("Helpfilename")); }
int32_t GetTMSOfficeStyleNum() { return IntOf(-1, QStringLiteral("TMSOfficeStyleNum")); }
bool GetDeadKeyListCustomised() { return BoolOf(-1, QStringLiteral("DeadKeyListCustomised")); }
QString GetKeyboardChoice() { return TextOf(-1, QStringLiteral("KeyboardChoice")); }
uint8_t GetOpenAndSaveDialogOption() { return static_cast<uint8_t>(IntOf(-1, QStringLiteral("OpenAndSaveDialogOption"))); }

// ---------------------------------------------------------------- word lists and processing

QString GetCurrentCustomSortString() { return TextOf(-1, QStringLiteral("CurrentCustomSortString")); }
void SetCurrentCustomSortString(const QString &sortString) { Put(-1, QStringLiteral("CurrentCustomSortString"), sortString); }
int32_t GetTokenLimit() { return IntOf(-1, QStringLiteral("TokenLimit")); }
int32_t GetMinimumWordLength() { return IntOf(-1, QStringLiteral("MinimumWordLength")); }
int32_t GetMaximumWordLength() { return IntOf(-1, QStringLiteral("MaximumWordLength")); }
int32_t GetMinimumWordFrequency() { return IntOf(-1, QStringLiteral("MinimumWordFrequency")); }
int32_t GetMaximumWordFrequency() { return IntOf(-1, QStringLiteral("MaximumWordFrequency")); }
bool GetWordlistCaseSensitive() { return BoolOf(-1, QStringLiteral("WordlistCaseSensitive")); }
bool GetCutLowCase() { return BoolOf(-1, QStringLiteral("CutLowCase")); }
bool GetExactWordLength() { return BoolOf(-1, QStringLiteral("ExactWordLength")); }
bool GetMaySaveMVBufferFile() { return BoolOf(-1, QStringLiteral("MaySaveMVBufferFile")); }
// Each kind has a switch of its own, "UseUserFilter.<kind>"; all of them share the default false.
bool GetUseUserFilter(int32_t kind) { return BoolOf(-1, Indexed("UseUserFilter", kind)); }
QString GetUserDLLFileName() { return TextOf(-1, QStringLiteral("UserDLLFileName")); }
// Narrowed to 16 bits without a check, so a value meant for this getter must stay within 32767;
// the default is 5.
int16_t GetMinimumAssociateTexts() { return static_cast<int16_t>(IntOf(-1, QStringLiteral("MinimumAssociateTexts"))); }
bool GetFastMinimalProcessing(int32_t tool) { return BoolOf(tool, QStringLiteral("FastMinimalProcessing")); }
// The value comes before the tool here, unlike in the window setters. bool and int32_t convert
// into each other silently, so swapped arguments would still compile.
void SetFastMinimalProcessing(bool value, int32_t tool) { Put(tool, QStringLiteral("FastMinimalProcessing"), value); }
bool GetRemoveDuplicatesAutomatically(int32_t tool)
{
    return BoolOf(tool, QStringLiteral("RemoveDuplicatesAutomatically"));
}
bool GetPostProcessSaveFilenames() { return BoolOf(-1, QStringLiteral("PostProcessSaveFilenames")); }
bool GetRandomising() { return BoolOf(-1, QStringLiteral("Randomising")); }
int32_t GetRandomRange() { return IntOf(-1, QStringLiteral("RandomRange")); }
uint8_t GetTimeLinePlotBase() { return static_cast<uint8_t>(IntOf(-1, QStringLiteral("TimeLinePlotBase"))); }
uint8_t GetTimeLinePlotBaseRounding()
{
    return static_cast<uint8_t>(IntOf(-1, QStringLiteral("TimeLinePlotBaseRounding")));
}
int32_t GetBaseHeadingsWidth(int32_t tool) { return IntOf(tool, QStringLiteral("BaseHeadingsWidth")); }
bool GetShouldColourPercentages() { return BoolOf(-1, QStringLiteral("ShouldColourPercentages")); }

int32_t GetAPercentageColour(int32_t percentage)
{
    // The clamp keeps red and blue within 0 to 255, so neither spills into another byte of the
    // colour.
    const int p = std::clamp(percentage, 0, 100);
    const int red = p * 255 / 100;
    // Red and blue add up to 255, running from pure blue at 0 to pure red at 100. At 50, red is
    // 12750 / 100 = 127 and blue is 128.
    const int blue = 255 - red;
    return Rgb(red, 0, blue);
}

// Defaults to true, unlike the other switches kept per tag: a tag with nothing stored counts as
// wanted.
bool GetCarryoutProcedureTagBoolean(int32_t tag) { return BoolOf(-1, Indexed("CarryoutProcedureTagBoolean", tag)); }
QString GetConc_SW_TXT_Marker() { return TextOf(-1, QStringLiteral("Conc_SW_TXT_Marker")); }
QString GetConc_Context_W_TXT_Marker() { return TextOf(-1, QStringLiteral("Conc_Context_W_TXT_Marker")); }

void SetNewChoiceOfTextFiles(bool changed, bool notify)
{
    // Both names are lasting ones, so the two flags stay set until they are written again or
    // SetAllDefaults removes them.
    Put(-1, QStringLiteral("NewChoiceOfTextFiles"), changed);
    Put(-1, QStringLiteral("NewChoiceOfTextFilesNotify"), notify);
}

QList<bool> GetDefaultColumns(int32_t tool)
{
    // Covers columns 0 to 20. Each is looked up under its own key, such as
    // "2/DefaultColumnVisible.7", and one with nothing stored is visible.
    QList<bool> visible(kDefaultColumnCount, true);
    for (int column = 0; column < kDefaultColumnCount; ++column)
        visible[column] = BoolOf(tool, Indexed("DefaultColumnVisible", column));
    return visible;
}

QString GetVersionInfo() { return QStringLiteral("tokvault 6.0"); }

// ---------------------------------------------------------------- generic access

QVariant GetTokvaultValue(int32_t tool, const QString &key) { return ValueOf(tool, key); }

// Give the bare name, with its index if it has one, because the tool prefix is added here. A
// settings record must be passed as a QByteArray, or ReadRecord will ignore it and return the
// default.
void SetTokvaultValue(int32_t tool, const QString &key, const QVariant &value) { Put(tool, key, value); }
