/*
 * Keeps the document around the result lists: its header, settings, notes, timing, batch output
 * and the data its grids draw. A save writes the check header first and the extra-stuff block
 * last, then goes back to mark the header so that a reader knows the block is there; loading
 * follows that mark. Settings records from older holder versions are recognised by version number
 * or form marker and turned into the present form as they are read. The document has its own copy
 * of the text settings, refreshed from the program's current ones, and the notes draw on both.
 * Base lists are reached through a list whose slots may be null, so loops over it test each one.
 */
#include "core/work_derived.h"

#include "core/TagHandlingGeneral.h"
#include "core/batch_procedures.h"
#include "core/headingsU.h"
#include "core/mv_stats_list.h"
#include "core/styled_column_lines.h"
#include "core/work_base.h"
#include "spreadsheet/XLSFile.h"
#include "core/chosenfilesbaseU_new.h"
#include "core/chosenfilesbase_private.h"
#include "core/mvelin_minimal.h"
#include "core/myTagSwapLists.h"
#include "core/mvelin_minimal_progress.h"
#include "outside/binary_stream.h"
#include "outside/file_checks.h"
#include "outside/file_names.h"
#include "outside/file_utils.h"
#include "outside/myfilehandling.h"
#include "outside/generalruntime_const.h"
#include "outside/base_headingsu.h"
#include "outside/logging_utilities.h"
#include "outside/mvelin_error_dlgs_1.h"
#include "outside/my_string_functions.h"
#include "outside/string_list_sorting.h"
#include "outside/text_conversion_routines.h"
#include "outside/my_types.h"
#include "outside/my_types_mini.h"
#include "outside/myfilestreamu.h"
#include "outside/mykpsmall.h"
#include "outside/notes_runtime.h"
#include "outside/notifier.h"
#include "outside/shared_globals.h"
#include "outside/sysutils_format.h"
#include "outside/user_input_wildcard_parsing.h"
#include "outside/zip_utils.h"
#include "outside/old_settings_conversions.h"
#include "outside/useful_classes.h"
#include "outside/tokvault.h"


#include <algorithm>
#include <cmath>
#include <limits>
#include <QFile>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// Stands in the check header to say that an extra-stuff block follows. SaveToStream sets it and
// ReadWholeFromStream tests it, so a document without it is read without looking for the block.
constexpr uint8_t ExtraStuffMarker = 9;
// Holder versions before this stored the shorter colours record.
constexpr int32_t FullColoursVersion = 2;
constexpr int OldColoursBytes = 144;
// KWSettingsSaved raises the version in the record to at least this number and leaves a higher one
// alone.
constexpr int32_t LeastKeyWordSettingsVersion = 7;
// The holder versions whose key-word settings take an older form.
constexpr int32_t OldKeyWordFormsBelow = 5;
// The one holder version whose key-word settings load directly but need their font rebuilt from
// the old font record.
constexpr int32_t FontRebuiltVersion = 5;
// The form marker by which KWSettingsRead knows the older of two record layouts when the holder
// version alone does not settle it.
constexpr int32_t OldV5FormMarker = 3;

// -|x|, at most -1; the most negative number stays as it is.
int32_t storedMaxWanted(int32_t x)
{
    // The absolute value of the lowest 32-bit number does not fit in 32 bits, so it has to be
    // turned away before std::abs.
    if (x == std::numeric_limits<int32_t>::min())
        return x;
    // Both 500 and -500 are stored as -500, and 0 as -1, so a stored value is below zero whatever
    // came in.
    return std::min(-std::abs(x), -1);
}

// Undoes storedMaxWanted: -500 becomes 500. The lowest number has no positive partner and becomes
// the highest one. A zero that was saved comes back as 1, because it was stored as -1.
int32_t readMaxWanted(int32_t x)
{
    if (x == std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::max();
    return std::abs(x);
}

// Must be asked before a tool number is used as an index into CurrentSignature.
bool validTool(int tool) { return tool >= 0 && tool <= MaxToolNumber; }

}  // namespace

// ---------------------------------------------------------------------------
// The extra-stuff block

bool TMorvelinHolderExtraStuffHolder::SaveToStream(QIODevice &Stream)
{
    // The order and width of these writes are the format: ReadFromStream takes the fields in the
    // same order, and a new field here would move everything behind it.
    TBinaryWriter w(Stream);
    w.i32(data.MorvelinHolderVersion);
    w.raw(data.spare_Bools.data(), qint64(data.spare_Bools.size()));
    w.i32(data.main_list_count);
    for (int32_t v : data.spare_integers)
        w.i32(v);
    for (float v : data.spare_singles)
        w.f32(v);
    for (double v : data.spare_doubles)
        w.f64(v);
    // Only the sizes of the three spare parts are written. The reader steps over these 12 bytes
    // without using them.
    w.i32(int32_t(spare1.size()));
    w.i32(int32_t(spare2.size()));
    w.i32(int32_t(spare3.size()));
    return w.ok();
}

bool TMorvelinHolderExtraStuffHolder::ReadFromStream(QIODevice &Stream)
{
    TBinaryReader r(Stream);
    // The whole block must be at hand before a field is taken, so a document that is cut short is
    // refused here.
    if (!r.need(StreamSize))
        return false;
    // Fields go into a local record that replaces the member only when all were read; a failed
    // read leaves the earlier data, version number included, untouched.
    TMorvelinHolderExtraStuff read;
    read.MorvelinHolderVersion = r.i32();
    for (uint8_t &b : read.spare_Bools)
        b = r.u8();
    read.main_list_count = r.i32();
    for (int32_t &v : read.spare_integers)
        v = r.i32();
    for (float &v : read.spare_singles)
        v = r.f32();
    for (double &v : read.spare_doubles)
        v = r.f64();
    r.skip(3 * 4);
    if (!r.ok())
        return false;
    data = read;
    return true;
}

// ---------------------------------------------------------------------------
// The notes block

bool TMorvelinStringlist::SaveToStream(QIODevice &Stream) const
{
    TBinaryWriter w(Stream);
    // The count is stored negative to mark the wide-string form: three lines are written as -3.
    // The reader takes a positive count to mean the older short strings. An empty list writes 0,
    // which reads back as no lines either way.
    w.i32(-int32_t(size()));
    for (const QString &line : *this) {
        if (!WriteAString(w, line))
            return false;
        MyYieldProcess();
    }
    return w.ok();
}

bool TMorvelinStringlist::ReadFromStream(QIODevice &Stream)
{
    // The old lines go first, so after a failure the list holds just the lines read up to that
    // point.
    clear();
    TBinaryReader r(Stream);
    const int32_t stored = r.i32();
    if (!r.ok())
        return false;
    // A stored string takes at least 4 bytes, a short string at least 1.
    const bool wide = stored < 0;
    // Widened before the sign is changed, since the lowest 32-bit number cannot be negated in 32
    // bits.
    const int64_t lines = wide ? -int64_t(stored) : int64_t(stored);
    // Checks the count against the stream before looping: -1000 asks for at least 4,000 bytes. A
    // damaged count is thus refused at once instead of running through a long loop.
    if (!r.need(lines * (wide ? 4 : 1)))
        return false;
    for (int64_t i = 0; i < lines; ++i) {
        QString line;
        if (wide) {
            if (!ReadAString(r, line))
                return false;
        } else {
            QByteArray bytes;
            if (!ReadShortString(r, bytes))
                return false;
            // Short strings are plain bytes with no note of their encoding, so they are read in
            // the system's ANSI code page. Letters outside ASCII can differ on a machine with
            // another code page.
            line = ConvertedToWideString(bytes, GetACP());
        }
        append(line);
        MyYieldProcess();
    }
    return true;
}

// ---------------------------------------------------------------------------
// The holder

TMorvelinholder::TMorvelinholder() : MorvelinExtraStuff(std::make_unique<TMorvelinHolderExtraStuffHolder>())
{
    Global_Busy_Dont_Show_Data = false;
    GetDefaultColoursAndTypefaces(Colours);
    GetPlotSettings(plot_settings);
    // Clears a stop left over from an earlier job, so that work on the new document is not ended
    // before it begins.
    Run().panic_mode = StopLevelGoOn;
}

TMorvelinholder::TMorvelinholder(TGetCentreOfMainFormEvent AOnCentreOfMainForm,
                                 TOnMainListEntriesKnown AOnMainEntriesKnown, TOnFileInformation AOnDudFile,
                                 const textsett_rec32 &ATextSettings, bool AUsingStoplist, bool AUsingLemmaList,
                                 TTextTagHandler *ATextTagHandler, TTagsToTranslateList *aTextTranslateTagHandler)
    : TMorvelinholder()
{
    // The delegated constructor has already filled in the defaults, so what is set here wins. The
    // two tag handlers are kept as bare pointers and are not deleted by the destructor; they have
    // to outlive the holder.
    OnGetCentreOfMainForm = std::move(AOnCentreOfMainForm);
    OnMainListEntriesKnown = std::move(AOnMainEntriesKnown);
    OnDudFile = std::move(AOnDudFile);
    Using_Stoplist = AUsingStoplist;
    Using_Lemmalist = AUsingLemmaList;
    TextTagHandler = ATextTagHandler;
    TextTranslateTagHandler = aTextTranslateTagHandler;
    TextSettings = ATextSettings;
}

TMorvelinholder::~TMorvelinholder()
{
    // Set before anything is torn down: AStatsFilenameDataRec answers with an empty record while
    // this flag is on, so a grid repainting during the close gets no data from the holder.
    Global_Busy_Dont_Show_Data = true;
    if (keeping_log)
        AddToLogFile(QStringLiteral("Closing Notes & lists"), false);
}

// Only ever raises the number. A document read with version 12 stays at 12 when a save asks for 9,
// so its version is not lowered by saving.
void TMorvelinholder::SetMorvelinHolderVersionNumber(int32_t value)
{
    MorvelinExtraStuff->data.MorvelinHolderVersion = std::max(MorvelinExtraStuff->data.MorvelinHolderVersion, value);
}

// The first step of a save. It writes the check header where the stream stands, which must be the
// beginning, as SaveToStream later goes back to position 0 and writes the header over again.
bool TMorvelinholder::StartSaveToFile(QIODevice &s, const QString &, int32_t cheight, int32_t cwidth)
{
    Check = MakeCheckSignature(current_tool_var, ThisList, cheight, cwidth);
    TBinaryWriter w(s);
    const bool written = Check.SaveTo(w);
    TextSettings.lang_details.saved = 1;
    SetMorvelinHolderVersionNumber(LeastMorvelinHolderVersion);
    return written;
}

// The last step of a save, to be called when the body has been written. It notes the end of the
// body, rewrites the header at the start with the block marker set, returns to the noted place and
// adds the extra-stuff block. The stream must therefore be seekable, and the header must keep its
// length or it would run into the body.
bool TMorvelinholder::SaveToStream(QIODevice &Stream)
{
    const qint64 here = Stream.pos();
    if (!Stream.seek(0))
        return false;
    SetMorvelinHolderVersionNumber(LeastMorvelinHolderVersion);
    Check.SetBlockMarker(ExtraStuffMarker);
    TBinaryWriter w(Stream);
    const bool headerWritten = Check.SaveTo(w);
    // The seek stands first in the condition, so the position is put back even when writing the
    // header failed.
    if (!Stream.seek(here) || !headerWritten)
        return false;
    return MorvelinExtraStuff->SaveToStream(Stream);
}

bool TMorvelinholder::SaveToFile(const QString &fname, int32_t cheight, int32_t cwidth)
{
    if (batch_mode == 0)
        ProgressReporter->ProgressShortMessage(QString(_MVSaving));
    QString name = fname;
    // Only a name without an extension gets the default one of the list type; "results.old" is
    // kept as it is.
    if (QFileInfo(name).suffix().isEmpty())
        name += DefaultExtFromListType(ThisList);
    // Set before the outcome is known, because BatchSaveToTempDir takes the final name, extension
    // included, from here. After a failed save it names the file that was attempted.
    SavedFilename = name;
    const bool saved = SaveFileAtomically(
        name, [&](QIODevice &file) { return StartSaveToFile(file, name, cheight, cwidth) && SaveToStream(file); },
        &last_save_error);
    if (batch_mode == 0)
        ProgressReporter->ProgressShortMessage(QString());
    return saved;
}

bool TMorvelinholder::ReadWholeFromFile(const QString &fname, int as_tool)
{
    // By the name's own bytes: a list saved under a name that is not UTF-8 opens too.
    QFile file;
    if (!validTool(as_tool) || !OpenNamedFile(file, fname, QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    // The document is read through one window of its bytes used again and
    // again, not a copy of the whole file: the readers take their fields
    // straight from the window, with no system call per field, and the room
    // the reading needs stays small however large the document. A file cut
    // by another program while it is read fails the read rather than faulting
    // it (as a mapping of the file could).
    TWindowedReadDevice document(file);
    bool read = false;
    if (document.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        TBinaryReader r(document);
        // The checks run from left to right: a readable header, then a signature of the wanted
        // tool, and only then the rest of the document. A file of another tool is refused before
        // ReadWholeFromStream changes ThisList.
        read = Check.LoadFrom(r) && Check.tool_signature == CurrentSignature[size_t(as_tool)]
               && ReadWholeFromStream(document);
    }
    if (!read)
        return false;
    // Changed only after a successful read, so a failed attempt leaves the earlier name in place.
    SavedFilename = fname;
    return true;
}

bool TMorvelinholder::ReadWholeFromStream(QIODevice &Stream)
{
    // The kind comes from the header that the caller has already loaded into Check. An unknown
    // kind is refused while ThisList still has its old value.
    const list_type kind = DiskFileType(Check);
    if (kind == ListTypeNotRecognised)
        return false;
    ThisList = kind;
    // A header without the marker has no extra block after it. That is a valid document, so the
    // answer is true and the extra data keep their present values.
    if (Check.BlockMarker() != ExtraStuffMarker)
        return true;
    const bool read = MorvelinExtraStuff->ReadFromStream(Stream);
    if (OnMainListEntriesKnown && MorvelinHolderMainListCount() > 0)
        OnMainListEntriesKnown(MorvelinHolderMainListCount());
    return read;
}

bool TMorvelinholder::ReadEndedWithTheDocument(QIODevice &Stream) const
{
    // Bytes left over at the end are accepted only in a document with a higher version than this
    // program writes, which may hold parts unknown here. In others they mean that the read did not
    // match the content.
    return Stream.atEnd() || MorvelinHolderVersionNumber() > LeastMorvelinHolderVersion;
}

bool TMorvelinholder::StartReadFromStream(QIODevice &Stream)
{
    TBinaryReader r(Stream);
    return Check.LoadFrom(r) && validTool(current_tool_var)
           && Check.tool_signature == CurrentSignature[size_t(current_tool_var)];
}

bool TMorvelinholder::SavedColours(QIODevice &Stream)
{
    TBinaryWriter w(Stream);
    return Colours.SaveTo(w);
}

bool TMorvelinholder::ReadColours(QIODevice &Stream, int32_t aVersionNumber)
{
    TBinaryReader r(Stream);
    // The record grew at holder version 2: version 1 is read as 144 bytes, version 2 and later at
    // full size. Asking for the wrong length would put all later reads out of step.
    return Colours.LoadFrom(r, aVersionNumber < FullColoursVersion ? OldColoursBytes : colour_and_typeface_rec::Size);
}

bool TMorvelinholder::SavedTextSettings(QIODevice &Stream)
{
    TextSettings.lang_details.saved = 1;
    TBinaryWriter w(Stream);
    return TextSettings.SaveTo(w);
}

bool TMorvelinholder::ReadTextSettings(QIODevice &Stream)
{
    if (!ReadInTextSettings(Stream, MorvelinHolderVersionNumber(), TextSettings))
        return false;
    textsett_rec32 current;
    GetTextSettings(current);
    // When the language of the document is also the current one, the user's present font is taken
    // in place of the saved one. For another language the saved font stays, as the current font
    // was chosen for a different language.
    if (current.lang_details.LCID == TextSettings.lang_details.LCID)
        TextSettings.lang_details.font = current.lang_details.font;
    return true;
}

bool TMorvelinholder::KWSettingsSaved(QIODevice &Stream, MV_keywords_settings_type32 &ASett)
{
    // The caller's own record is changed and not a copy. After saving a max_wanted of 500 it holds
    // -500, which KWSettingsRead turns back on loading.
    ASett.kws_version = std::max(ASett.kws_version, LeastKeyWordSettingsVersion);
    ASett.max_wanted = storedMaxWanted(ASett.max_wanted);
    ASett.lang_details.saved = 1;
    TBinaryWriter w(Stream);
    return ASett.SaveTo(w);
}

bool TMorvelinholder::KWSettingsRead(QIODevice &Stream, MV_keywords_settings_type32 &ASett)
{
    ASett = MV_keywords_settings_type32();
    // The older layouts begin at the same byte, so each further attempt has to return here before
    // it reads.
    const qint64 start = Stream.pos();
    TBinaryReader r(Stream);
    const int32_t version = MorvelinHolderVersionNumber();
    bool read = false;
    bool direct = true;
    if (version < OldKeyWordFormsBelow) {
        MV4_keywords_settings_type v4;
        if (!r.need(MV4_keywords_settings_type::Size))
            return false;
        v4.bytes = r.bytes(MV4_keywords_settings_type::Size);
        // Below version 5 the layout is found by trying. The bytes are first taken as the version
        // 4 record, and a marker of zero or more confirms it. If it is negative, the same place is
        // read as the old version 5 record, which must carry the marker 3. If that fails too, the
        // stream goes back to the start and the current layout is loaded directly.
        if (v4.FormMarker() >= 0) {
            ASett = MV_keywords_settings_type32FromV4(v4);
            read = true;
            direct = false;
        } else {
            MV_keywords_settings_type_old oldV5;
            if (!Stream.seek(start) || !r.need(MV_keywords_settings_type_old::Size))
                return false;
            oldV5.bytes = r.bytes(MV_keywords_settings_type_old::Size);
            if (oldV5.FormMarker() == OldV5FormMarker) {
                ASett = MV_keywords_settings_type32FromV5OLd(oldV5);
                read = true;
                direct = false;
            } else if (!Stream.seek(start)) {
                return false;
            }
        }
    }
    // Reached with direct still true from version 5 on, or when neither old layout fitted. The
    // converted forms skip it, since their bytes have already been used up.
    if (direct) {
        read = ASett.LoadFrom(r);
        if (read && version == FontRebuiltVersion)
            ASett.lang_details.font = New_WinFontFromOldWin_Font(OldWinFontOf(ASett.lang_details));
    }
    // Applies to converted and direct records alike, so callers see a max_wanted that is not
    // negative.
    ASett.max_wanted = readMaxWanted(ASett.max_wanted);
    return read;
}

// On entry each deviation field holds a sum of squared differences; on return it holds the sample
// standard deviation. A count of 5 with a sum of 16 gives the square root of 16 / 4, which is 2.
// With fewer than two items there is nothing to divide by and the result is 0. Call it once per
// record: a second call would treat the 2 as a sum and give about 0.71.
void FinaliseStandardDeviations(one_text_stats_rec &d)
{
    auto finalise = [](int32_t count, float &deviation) {
        deviation = count > 1 && deviation > 0 ? float(std::sqrt(double(deviation) / (count - 1))) : 0.0f;
    };
    finalise(d.sentences, d.sentences_deviation);
    finalise(d.paragraphs, d.paragraphs_deviation);
    finalise(d.headings, d.headings_deviation);
    finalise(d.sections, d.sections_deviation);
    finalise(d.sttr_segments, d.sttr_deviation);
}

// ---------------------------------------------------------------------------
// Notes and timing

namespace {

QString ListKindName(list_type list)
{
    return list <= MaxListType ? QString::fromLatin1(list_type_as_string[list]) : QString();
}

QString Tabbed(const QString &text) { return QLatin1Char('\t') + text; }

// A marker of the text settings as the notes show it.
QString MarkerText(const TSectionMarkerRec &marker)
{
    // Automatic markers win over any marker text stored beside them; an empty text is shown as not
    // marked.
    if (marker.automatic)
        return QStringLiteral("auto");
    const QString text = WideText(marker.marker);
    return text.isEmpty() ? QString(_MVNotMarked) : EncodedCRLFTABToReadableStr(text);
}

}  // namespace

// Starts the notes afresh: SetStandardNotes empties the list first, so notes added earlier are
// lost. Messages to be kept belong in AddOneDuringMainComputationNote after this call.
void TMorvelinholder::AddNotes(int32_t aNumber, const QString &aFilename, const QString &aMessage)
{
    SetStandardNotes(fNotes, aNumber, aFilename, aMessage);
}

void TMorvelinholder::SetStandardNotes(QStringList &ANotes, int32_t aNumber, const QString &aFilename,
                                       const QString &aMessage)
{
    ANotes.clear();
    ANotes << ListKindName(ThisList);
    if (batch_mode != 0)
        ANotes << QStringLiteral("# ") + QString::number(aNumber);
    if (!aFilename.isEmpty())
        ANotes << aFilename;
    if (!aMessage.isEmpty())
        ANotes << aMessage;

    // AllFileHandledInfo describes the first text. Once a later text differs from it, those
    // details no longer hold for the whole set, so a single line about mixed formats stands in for
    // them.
    if (mixed_text_formats) {
        ANotes << Tabbed(QString(_MVMixedTextFormats));
    } else {
        const TFileHandledRec &f = AllFileHandledInfo;
        if (f.is_html)
            ANotes << Tabbed(QString(_MVHTML));
        if (f.is_zip_member)
            ANotes << Tabbed(QString(_MVZippedText));
        if (f.is_unicode)
            ANotes << Tabbed(QString(_MVUnicode));
        if (f.utf8_signature)
            ANotes << Tabbed(QString(_MVUTF8));
        if (f.converted_to_unicode)
            ANotes << Tabbed(Format(QString(_MVConvertedTo), {QString(_MVUnicode)}));
    }

    const QString headerEnd = GetEndOfTextHeader();
    if (!headerEnd.isEmpty())
        ANotes << Tabbed(Format(QString(_MVDocumentHeader), {headerEnd}) + QStringLiteral(" (")
                         + Format(QString(_MVCutInNTexts), {double(GetTimesEndOfTextHeaderCut())})
                         + QStringLiteral(")"));

    textsett_rec32 storeSettings;
    GetTextSettings(storeSettings);
    if (storeSettings.ignore_tags)
        ANotes << Tabbed(Format(QString(_MVIgnoreTags),
                                {IgnoreTag_TypeToString(storeSettings.default_tag_brackets.opening),
                                 GetIgnoreTagsSpan()}));

    if (GetTagsTranslateWanted()) {
        // The translation handler may be null, in which case the note gives a count of zero.
        const int translations = TextTranslateTagHandler ? TextTranslateTagHandler->Count() : 0;
        ANotes << Tabbed(Format(QString(_MVTagsToTranslateHandled), {double(translations)}));
    }
    if (GetTagsWanted())
        ANotes << Tabbed(Format(QString(_MVTagsToKeepHandled), {double(TextTagHandler ? TextTagHandler->Count() : 0)}));
    if (GetTagsExcludeWanted())
        ANotes << Tabbed(Format(QString(_MVTagsToExcludeHandled),
                                {double(TextTagHandler ? TextTagHandler->FExcludeTagList.Count() : 0)}));

    if (GetTextSelectingWithin())
        ANotes << Tabbed(QString(_MVSelectingWithin));
    if (GetTextSelectingAtAll())
        ANotes << Tabbed(QString(_MVSelectingBetween));

    for (int32_t kind = 0; kind < int32_t(Global_stopLemmaMatchLoaded.size()); ++kind)
        if (Global_stopLemmaMatchLoaded[size_t(kind)])
            ANotes << Tabbed(LemmaMatchStopFileTypeStr(kind) + QStringLiteral(": ")
                             + GetLemmaMatchStopFilename(current_tool_var, kind));

    SettingsSummary(ANotes);
}

// Draws on two sources: language, font and numbers come from the document's own TextSettings,
// while the section markers come from the program's current settings. The two can differ when a
// saved document is open.
void TMorvelinholder::SettingsSummary(QStringList &ANotes)
{
    const fixed_lang_details_rec32 &lang = TextSettings.lang_details;
    ANotes << Tabbed(Format(QString(_MVLanguageUsed), {WideText(lang.language_name)}));
    ANotes << Tabbed(Format(QString(_MVFontIsAndSizeIs), {WideText(lang.font.name), double(lang.font.size)}));
    const QString symbols = TenWideCharTostring(lang.allowed_in_words);
    if (!symbols.isEmpty()) {
        QString where;
        // The start and end flags decide the wording together: both mean anywhere, one means that
        // place, and neither leaves only the middle of a word.
        if (lang.symbols_allowed_at_start && lang.symbols_allowed_at_end)
            where = QString(_MVAllowedAnywhereInWord);
        else if (lang.symbols_allowed_at_start)
            where = QString(_MVAllowedAtStartOfWord);
        else if (lang.symbols_allowed_at_end)
            where = QString(_MVAllowedAtEndOfWord);
        else
            where = QString(_MVAllowedInMiddleOfWord);
        ANotes << Tabbed(Format(QString(_MVSymbolsTreatedAsCharacters), {symbols}) + where);
    }
    if (current_tool_var != 3)
        ANotes << Tabbed(Format(QString(_MVXIncludedTF),
                                {QString(_MVNumbers), BooleanToStr(TextSettings.numbers_included != 0)}));
    ANotes << Tabbed(Format(QString(_MVHyphensSeparateWords), {BooleanToStr(lang.hyphens_separate_words != 0)}));

    textsett_rec32 storeSettings;
    GetTextSettings(storeSettings);
    // Each format goes with the section marker at the same index, so the order here must follow
    // that of section_markers: start then end, for sentence, paragraph, heading and section.
    const QString markerFormats[8] = {
        QString(_MVSentenceStartMarkedBy),  QString(_MVSentenceEndMarkedBy), QString(_MVParagraphStartMarkedBy),
        QString(_MVParagraphEndMarkedBy),   QString(_MVHeadingStartMarkedBy), QString(_MVHeadingEndMarkedBy),
        QString(_MVSectionStartMarkedBy),   QString(_MVSectionEndMarkedBy)};
    for (size_t i = 0; i < 8; ++i)
        ANotes << Tabbed(Format(markerFormats[i], {MarkerText(storeSettings.section_markers[i])}));

    if (fTotalTextsToProcess > 0)
        ANotes << Tabbed(Format(QString(_MVNTotalTextsToProcess), {double(fTotalTextsToProcess)}));
}

void TMorvelinholder::AddOneDuringMainComputationNote(const QString &aMessage)
{
    if (!aMessage.isEmpty())
        fNotes << Tabbed(aMessage);
}

void TMorvelinholder::AddOneLaterNote(const QString &aMessage) { AddOneDuringMainComputationNote(aMessage); }

// The time comes in as a fraction of a day. 0.001 days is 86,400 ms and gives "01:26". Hours are
// folded into the minutes, so 1 hour, 5 minutes and 7 seconds reads "65:07". Under a minute, whole
// seconds are shown and the rest is cut off, 1.9 seconds giving 1. Under a second, only times
// above 200 ms get a text; the empty string tells AddATimingNote to add nothing. Negative times
// count as zero.
QString TMorvelinholder::TimingText(double days)
{
    const int64_t totalMs = std::llround(std::max(days, 0.0) * 86400000.0);
    const int64_t hours = totalMs / 3600000;
    const int64_t minutes = totalMs / 60000 % 60;
    const int64_t seconds = totalMs / 1000 % 60;
    const int64_t ms = totalMs % 1000;
    if (hours == 0 && minutes == 0 && seconds == 0)
        return ms > 200 ? Format(QString(_MVTookNMs), {double(ms)}) : QString();
    if (hours > 0 || minutes > 0)
        return Format(QString(_MVTookX), {Format(QStringLiteral("%.2d:%.2d"), {hours * 60 + minutes, seconds})});
    return Format(QString(_MVTookNSeconds), {double(seconds)});
}

void TMorvelinholder::AddATimingNote(list_type list)
{
    // Must come first, as the list type is used as an index into the table of process times.
    if (list > MaxListType)
        return;
    const QString took = TimingText(Run().Global_process_times[list]);
    if (!took.isEmpty())
        fNotes << Tabbed(ListKindName(list) + QStringLiteral(" (") + took + QStringLiteral(")"));
}

bool TMorvelinholder::MergeWith(TMorvelinholder &Another, const QString &AnothersFilename)
{
    fNotes << Format(QString(_MVMergedWith), {AnothersFilename}) + QLatin1Char(' ')
                  + QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    // Taken as a copy before appending, so the source does not change underneath even if both
    // holders are the same. Only notes are merged at this level.
    const QStringList others = Another.fNotes;
    fNotes << others;
    return true;
}

double TMorvelinholder::ElapsedTime(bool reset_time)
{
    // The clock is read once and used for both the result and the new start, so no time falls
    // between two successive measurements.
    const TDateTime now = Now();
    const double elapsed = now - fstart_time;
    if (reset_time)
        fstart_time = now;
    return elapsed;
}

// ---------------------------------------------------------------------------
// Batch saving and zipping

namespace {

// Texts per numbered sub-folder of a large batch.
constexpr int32_t BatchFolderSize = 512;

// An empty folder stays empty. Adding a slash to it would turn a missing part of a path into the
// root folder.
QString WithDelimiter(const QString &folder)
{
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QByteArray Utf16WithBom(const QStringList &lines)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (const QString &line : lines) {
        const QString text = line + QStringLiteral("\r\n");
        for (QChar c : text) {
            // Low byte first, to agree with the FF FE mark at the front: "A" is written as 41 00.
            // Taking the bytes apart by hand gives the same file whatever the byte order of the
            // machine.
            bytes.append(char(c.unicode() & 0xFF));
            bytes.append(char(c.unicode() >> 8));
        }
    }
    return bytes;
}

}  // namespace

QString TMorvelinholder::BatchTargetFolder(int32_t n, int32_t out_of) const
{
    const TBatchProceduresRec &batch = BatchProcedures();
    QString folder = WithDelimiter(batch.BatchRootFolder) + WithDelimiter(batch.FolderAddonName);
    // Batches of 512 texts or more are spread over numbered sub-folders of 512 each: text 1300 of
    // 2000 goes to folder "2". A batch of 511 stays in one folder, as does one whose mode is above
    // 1.
    if (out_of >= BatchFolderSize && batch.mode <= 1)
        folder += QString::number(n / BatchFolderSize) + QLatin1Char('/');
    return folder;
}

bool TMorvelinholder::BatchSaveToTempDir(const QString &OriginalSourceFilename, int32_t n, int32_t out_of)
{
    QString folder = BatchTargetFolder(n, out_of);
    // The folder arrives with a closing slash or empty; chop does nothing to an empty string,
    // which is caught in the next test.
    folder.chop(1);
    if (folder.isEmpty() || !MakeNamedFolder(folder)) {
        error_filename = FileNameForDisplay(folder);
        return false;
    }
    // Both kinds of slash are looked for by hand, because source names may use either whatever the
    // platform.
    qsizetype cut = OriginalSourceFilename.size();
    while (cut > 0 && OriginalSourceFilename.at(cut - 1) != QLatin1Char('/')
           && OriginalSourceFilename.at(cut - 1) != QLatin1Char('\\'))
        --cut;
    QString name = OriginalSourceFilename.mid(cut);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last extension goes: "a.b.txt" becomes "a.b". A dot in first place is part of the
    // name, so ".notes" keeps its whole text.
    if (dot > 0)
        name.truncate(dot);
    name = SafeFileName(name + DefaultExtFromListType(ThisList));
    const QString fileName = ForcedToBeNewFile(folder + QLatin1Char('/') + name);
    // Emptied so that an error text found after the save belongs to this document and not to one
    // before it.
    last_save_error.clear();
    if (!SaveToFile(fileName, 0, 0)) {
        // The run's message names the document that could not be saved.
        error_filename = last_save_error.isEmpty() ? FileNameForDisplay(fileName) : last_save_error;
        return false;
    }
    // SavedFilename and not fileName, as SaveToFile may have added an extension.
    BatchSavednames << SavedFilename;
    if (BatchProcedures().OnProgressing)
        BatchProcedures().OnProgressing(n);
    return true;
}

// Packs the batch root folder into one archive. Filenames serves only to tell the listener how
// many texts to expect; what goes in is decided by the folder. The archive is placed in the root
// folder, or in the named folder below it when with_FolderAddonName is set.
bool TMorvelinholder::BatchZipFromTempDir(const QString &SuggestedShortZipname, bool with_FolderAddonName,
                                          const QStringList &Filenames)
{
    TBatchProceduresRec &batch = BatchProcedures();
    ProgressReporter->Hide();
    batch.ZipShortFilename = BatchZipShortName(SuggestedShortZipname);
    fzips_added = 0;
    if (batch.OnBatchFileNameAndMaxN)
        batch.OnBatchFileNameAndMaxN(batch.ZipShortFilename, QString(_MVZipping), int32_t(Filenames.size()));
    const QString baseFolder = WithDelimiter(batch.BatchRootFolder);
    QString archive = baseFolder;
    if (with_FolderAddonName)
        archive += WithDelimiter(batch.FolderAddonName);
    archive += batch.ZipShortFilename;
    // Stays at -1 when the folder checks fail and no zipping is tried. The reason is filled in
    // beforehand with the archive's name, so error_filename has something to show in that case
    // too.
    int32_t added = -1;
    QString why = FileNameForDisplay(archive);
    // By the names' own bytes: the archive may be named after a folder whose
    // name is not UTF-8.
    if (!batch.BatchRootFolder.isEmpty() && DriveAndFolderExist(batch.BatchRootFolder)
        && MakeNamedFolder(QFileInfo(archive).path()))
        added = ZipFolderIntoArchive(archive, baseFolder, BatchZipComment(ThisList), batch.OnAddingToZip,
                                     batch.OnZipProgress, &why);
    // Zero is not treated as an error here: the archive's name is recorded and error_filename left
    // alone, yet the method still answers false because nothing was added.
    if (added >= 0)
        last_batch_zip_Fullname = QDir::cleanPath(QDir::current().absoluteFilePath(archive));
    else
        error_filename = why;
    // Cleared whatever the outcome, so the next batch starts with an empty list of names.
    BatchSavednames.clear();
    return added > 0;
}

bool TMorvelinholder::BatchZipFromTempDir(const QString &SuggestedShortZipname, bool with_FolderAddonName,
                                          TSharedChosenFilesClass &DataToProcess)
{
    QStringList names;
    for (int i = 0; i < DataToProcess.FileCount(); ++i)
        names << DataToProcess.FullFilename(i);
    return BatchZipFromTempDir(SuggestedShortZipname, with_FolderAddonName, names);
}

QStringList TMorvelinholder::FilenamesInfoLines(TSharedChosenFilesClass &DataToProcess, const QString &searchwords)
{
    QStringList found, notFound, notWanted;
    const QString tab(QLatin1Char('\t'));
    for (int i = 0; i < DataToProcess.FileCount(); ++i) {
        const TChosenFileDetailsFullRec d = DataToProcess.GetFullFileDetails(i);
        const QString fullName = DataToProcess.FullFilename(i);
        // Numbered by the place in the chosen files, before the lines are sorted into groups. The
        // numbers within a group can therefore have gaps, but they still lead back to the text.
        QString line = QString::number(i + 1);
        if (d.base.status == 1) {
            line += tab + TMVFileDetails::KindAsString(d.base.kind) + tab
                    + Format(QString(_MVXWanted), {QString(_MVTextFile)}) + tab
                    + Format(QString(_MVNmanyWords), {double(d.base.words)});
            if (d.base.entries_found > 0) {
                line += tab + Format(QString(_MVNHits), {double(d.base.entries_found), fullName});
                found << line;
            } else {
                line += tab + Format(QString(_MVXNotFound), {searchwords}) + tab + fullName;
                notFound << line;
            }
        } else {
            line += tab + Format(QString(_MVXNotWanted), {QString(_MVTextFile)}) + tab + fullName;
            notWanted << line;
        }
    }
    // The groups follow in a fixed order, each under a line with its count; an empty group leaves
    // out its heading as well.
    QStringList lines;
    if (!found.isEmpty())
        lines << Format(QString(_MVNFound), {double(found.size())}) << found;
    if (!notFound.isEmpty())
        lines << Format(QString(_MVXNotFound), {QString::number(notFound.size())}) << notFound;
    if (!notWanted.isEmpty())
        lines << Format(QString(_MVXNotWanted), {QString::number(notWanted.size())}) << notWanted;
    return lines;
}

// Builds the name from the suggested document name and the time: "run.lst" at 14:05 gives
// "run(1405)_FileInfo.txt". Two reports within a minute get the same name here, and the caller
// deals with that.
QString TMorvelinholder::FilenamesInfoReportName(const QString &folder, const QTime &at) const
{
    QString stem = QFileInfo(SuggestedFilename).fileName();
    const qsizetype dot = stem.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        stem.truncate(dot);
    stem += QLatin1Char('(') + at.toString(QStringLiteral("HHmm")) + QLatin1Char(')');
    return WithDelimiter(folder) + Format(QStringLiteral("%s_FileInfo.txt"), {SafeFileName(stem)});
}

bool TMorvelinholder::CopyFilenamesInfoToNotepad(TSharedChosenFilesClass &DataToProcess, const QString &searchwords)
{
    const QString defaultFolder = GetDefaultFolder(current_tool_var);
    QString folder = GetLastOpenedFolder(current_tool_var);
    // The last opened folder may have been removed since, so it is used only if it still exists.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = defaultFolder;
    // The folder is the user's: a file that has the report's name already
    // (an earlier report of the same minute, or anything else) is kept.
    const QString fileName = ForcedToBeNewFile(FilenamesInfoReportName(folder, QTime::currentTime()));
    QString error;
    if (!SaveBytesAtomically(fileName, Utf16WithBom(FilenamesInfoLines(DataToProcess, searchwords)), &error)) {
        NotifyMessage(TNoticeKind::Error, MVError, Format(MVFailedToSaveX, {fileName}) + QStringLiteral(": ") + error);
        return false;
    }
    OpenInNotepad(0, fileName, defaultFolder);
    return true;
}

// ---------------------------------------------------------------------------
// The document's lists and settings

int TMVBaseListList::Add(TMVBaseList *p, const TGetCentreOfMainFormEvent &aOnGetFormCentre)
{
    if (p)
        p->SetOnGetCentreOfMainForm(aOnGetFormCentre);
    // A null is stored as well and takes up an index, so a list added after it still gets the next
    // number. That is why users of Items test for null, which is also its answer to an index out
    // of range.
    lists_.append(p);
    return int(lists_.size()) - 1;
}

TMVBaseList *TMVBaseListList::Items(int index) const
{
    return index >= 0 && index < lists_.size() ? lists_.at(index) : nullptr;
}

list_type_set TMorvelinholder::GetModifiedLists() { return {}; }

void TMorvelinholder::SetAllListsModified(bool value)
{
    for (int i = 0; i < fMVBaseLists.Count(); ++i)
        if (TMVBaseList *list = fMVBaseLists.Items(i))
            list->SetModified(value);
}

void TMorvelinholder::UpdateSettingsFromTextbuf(int32_t ATag)
{
    keeping_log = GetLogging();
    if (keeping_log)
        SetLogFilename(tokvault6::GetLogFilename());
    // For this tag the tag lists are reloaded too. ReCheckTags also sets keeping_log again by a
    // stricter test, so its answer replaces the one taken above.
    if (ATag == 233)
        ReCheckTags();
    GetPlotSettings(plot_settings);
    GetTextSettings(TextSettings);
    GetDefaultColoursAndTypefaces(Colours);
}

void TMorvelinholder::CheckWhetherLogging()
{
    const QString name = tokvault6::GetLogFilename();
    SetLogFilename(name);
    // Three things are needed: logging switched on, a name, and a file of that name already there.
    // A missing log file turns logging off for this holder.
    keeping_log = GetLogging() && !name.isEmpty() && QFileInfo(name).isFile();
}

void TMorvelinholder::ReCheckTags()
{
    // Done before the handlers are tested, so the logging state is brought up to date even in a
    // holder without tag handlers.
    CheckWhetherLogging();
    if (!TextTagHandler || !TextTranslateTagHandler)
        return;
    TextTagHandler->LoadCurrentTextMarkers();
    // Each of the three tag lists is handled alike: untouched unless its settings changed, then
    // loaded if wanted and emptied if not. Emptying matters, as tags from the earlier settings
    // would otherwise stay in force.
    if (GetTagsExcludeModified()) {
        if (GetTagsExcludeWanted())
            TextTagHandler->LoadExcludeTagListFromSwapFile();
        else
            TextTagHandler->FExcludeTagList.Clear();
    }
    if (GetTagModified()) {
        if (GetTagsWanted())
            TextTagHandler->LoadFromSwapFile();
        else
            TextTagHandler->Clear();
        // Follows both the load and the clear, so the converted symbols match whatever the list
        // now holds.
        TextTagHandler->ConvertToTag_on_in_sw_symbols();
    }
    if (GetTagTranslateModified()) {
        if (GetTagsTranslateWanted())
            TextTagHandler->LoadTranslationTagsFromSwapFile(*TextTranslateTagHandler);
        else
            TextTranslateTagHandler->Clear();
    }
}

void TMorvelinholder::UpdateAllFileHandledInfo(const TFileHandledRec &thisfile, bool first_file)
{
    // The first text sets the standard and withdraws an earlier mixed mark. Later texts are
    // compared with it and not with each other; once one differs, the mark stays until the next
    // first text.
    if (first_file) {
        mixed_text_formats = false;
        AllFileHandledInfo = thisfile;
        return;
    }
    const TFileHandledRec &kept = AllFileHandledInfo;
    if (thisfile.is_html != kept.is_html || thisfile.is_zip_member != kept.is_zip_member
        || thisfile.is_unicode != kept.is_unicode || thisfile.converted_to_unicode != kept.converted_to_unicode
        || thisfile.utf8_signature != kept.utf8_signature)
        mixed_text_formats = true;
}

void TMorvelinholder::DudTextFile(const TChosenFileDetailsFullRec &D)
{
    FailedToRead(WithDelimiter(D.folder) + D.base.file_name);
}

int32_t TMorvelinholder::Capitalised(QString &p) const
{
    Capitalise(p, uint32_t(TextSettings.lang_details.LCID));
    // The length is taken after the change, because capitalising can alter the number of
    // characters.
    return int32_t(p.size());
}

int32_t TMorvelinholder::Capitalised(QByteArray &p) const
{
    Capitalise(p, uint32_t(TextSettings.lang_details.LCID));
    return int32_t(p.size());
}

// The base lists have their own copy of the language number, so it is passed on to them in the
// same step; otherwise they would go on working by the old language.
void TMorvelinholder::SetTextSettings_Language(const fixed_lang_details_rec32 &Value)
{
    TextSettings.lang_details = Value;
    SetMVBaseListsLCIDToTextSettingsLCID();
}

void TMorvelinholder::SetMVBaseListsLCIDToTextSettingsLCID()
{
    for (int i = 0; i < fMVBaseLists.Count(); ++i)
        if (TMVBaseList *list = fMVBaseLists.Items(i))
            list->SetLCID(uint32_t(TextSettings.lang_details.LCID));
}

bool TMorvelinholder::SetProgressShowProc(TShowProgressNOutOfandMessageProc AShowProgressNOutOfandMessageProc)
{
    ShowProgressNOutOfandMessageProc = std::move(AShowProgressNOutOfandMessageProc);
    return true;
}

void TMorvelinholder::SortLemmaListShowing(QObject *Sender, int32_t column, bool ascending)
{
    // A null sender, or one that does not offer column lines, gives null here and is ignored.
    auto *box = dynamic_cast<IStyledColumnLines *>(Sender);
    if (!box)
        return;
    QStringList lines = box->ColumnLines();
    // Column 0 is ordered by the file name before the tab, other columns by the whole number after
    // it. The sort takes a descending flag, hence the negation.
    SetSortDescendingAndSort(lines, !ascending,
                             column != 0 ? &StringListCompareStringsIntegerAfterTab
                                         : &StringListCompareStringsFilenamePreTab,
                             column);
    box->BeginLinesUpdate();
    box->SetColumnLines(lines);
    box->EndLinesUpdate();
}

drawgrid_data_rec TMorvelinholder::AStatsFilenameDataRec(TMVBaseDataClass *AList, int32_t TheCol, int32_t TheRow)
{
    drawgrid_data_rec d;
    auto *stats = dynamic_cast<TMVStatsList *>(AList);
    if (Global_Busy_Dont_Show_Data || !stats)
        return d;
    if (TheRow == 0) {
        stats->TopRowDataRec(TheCol, d);
    } else if (TheCol == 0) {
        // Grid row 0 holds the headings and column 0 the row labels, so entry n is drawn in row n
        // + 1. The range test refuses rows that the grid still shows after the list has shrunk,
        // and a busy list gives an empty record.
        stats->LeftmostColumnDataRec(TheRow, d);
    } else if (!stats->ListBusy() && TheRow - 1 >= 0 && TheRow - 1 < stats->Count()) {
        const TStatsEntry *entry = stats->StatsEntry(TheRow - 1);
        d.MainColumn = TheCol == stats->MainWordColumn() ? 1 : 0;
        d.DataType = TextCellDataType;
        d.Text = entry->FullFilename();
        d.JulianDate = entry->TextualDate();
        // Looks at the disk each time the cell is asked for, so a text moved or deleted meanwhile
        // shows as missing at the next repaint.
        DrawgridFileMissing(d) = QFileInfo(d.Text).isFile() ? 0 : 1;
    }
    return d;
}

// Fills D and answers true for a cell in the top row or the left column; false leaves D alone and
// tells the caller to fetch an ordinary cell.
bool TMorvelinholder::IsAColumnOrRowHeader(TMVBaseDataClass *AList, int32_t TheCol, int32_t TheRow, int32_t,
                                           bool ShowingColTotals, drawgrid_data_rec &D)
{
    Yikes();
    if (!AList || (TheRow > 0 && TheCol > 0))
        return false;
    if (dynamic_cast<TMVStatsList *>(AList)) {
        if (TheRow == 0) {
            AList->TopRowDataRec(TheCol, D);
        } else {
            AList->LeftmostColumnDataRec(TheRow, D);
            // Row 1 of a statistics list is the overall line, so the texts are numbered from row
            // 2, which shows "1".
            D.Text = TheRow > 1 ? QString::number(TheRow - 1) : QString(_MVOverall);
            D.DataType = TextCellDataType;
        }
        return true;
    }
    if (TheRow == 0) {
        AList->TopRowDataRec(TheCol, D);
        return true;
    }
    AList->LeftmostColumnDataRec(TheRow, D);
    const int32_t totalRows = AList->ColumnTotalRows;
    // Total rows stand above the entries, so their number is taken off the row value. With 7 total
    // rows, a value of 8 becomes 1.
    D.Value -= float(totalRows);
    if (ShowingColTotals && TheRow >= 1 && TheRow <= totalRows
        && TheRow - 1 < int32_t(TBaseDescriptivesStrings.size())) {
        D.DataType = TextCellDataType;
        const QString label(TBaseDescriptivesStrings[size_t(TheRow - 1)]);
        // The first five labels are used as they stand; from the sixth on they take a number and a
        // total. With 8 total rows, row 6 is filled in with 1 and 3, and row 8 with 3 and 3.
        D.Text = TheRow - 1 >= 5 ? Format(label, {TheRow - 5, totalRows - 5}) : label;
    }
    D.heading.IsNumeric = 1;
    D.heading.Alignment = 1;
    return true;
}

// Sets the visibility of columns 2 to 20 as far as the list has them; columns 0 and 1 are left
// alone. A column beyond the stored choices is shown, so with 6 stored values columns 6 and up are
// visible.
void TMorvelinholder::ApplyDefaultColumnVisibility(TGridHeaderList &headings)
{
    const QList<bool> wanted = GetDefaultColumns(current_tool_var);
    const int last = std::min(20, headings.Count() - 1);
    for (int c = 2; c <= last; ++c)
        headings.SetVisible(c, c < wanted.size() ? wanted.at(c) : true);
}
