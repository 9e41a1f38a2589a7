#include "core/work_derived.h"

#include "core/mvelin_minimal_progress.h"
#include "outside/binary_stream.h"
#include "outside/file_utils.h"
#include "outside/generalruntime_const.h"
#include "outside/my_string_functions.h"
#include "outside/my_types.h"
#include "outside/my_types_mini.h"
#include "outside/myfilestreamu.h"
#include "outside/mykpsmall.h"
#include "outside/old_settings_conversions.h"
#include "outside/useful_classes.h"
#include "outside/tokvault.h"

#include <cmath>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

constexpr uint8_t ExtraStuffMarker = 9;
// Holder versions before this stored the shorter colours record.
constexpr int32_t FullColoursVersion = 2;
constexpr int OldColoursBytes = 144;
constexpr int32_t LeastKeyWordSettingsVersion = 7;
// The holder versions whose key-word settings take an older form.
constexpr int32_t OldKeyWordFormsBelow = 5;
constexpr int32_t FontRebuiltVersion = 5;
constexpr int32_t OldV5FormMarker = 3;

// -|x|, at most -1; the most negative number stays as it is.
int32_t storedMaxWanted(int32_t x)
{
    if (x == std::numeric_limits<int32_t>::min())
        return x;
    return std::min(-std::abs(x), -1);
}

int32_t readMaxWanted(int32_t x)
{
    if (x == std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::max();
    return std::abs(x);
}

bool validTool(int tool) { return tool >= 0 && tool <= MaxToolNumber; }

}  // namespace

// ---------------------------------------------------------------------------
// The extra-stuff block

bool TMorvelinHolderExtraStuffHolder::SaveToStream(QIODevice &Stream)
{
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
    w.i32(int32_t(spare1.size()));
    w.i32(int32_t(spare2.size()));
    w.i32(int32_t(spare3.size()));
    return w.ok();
}

bool TMorvelinHolderExtraStuffHolder::ReadFromStream(QIODevice &Stream)
{
    TBinaryReader r(Stream);
    if (!r.need(StreamSize))
        return false;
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
    clear();
    TBinaryReader r(Stream);
    const int32_t stored = r.i32();
    if (!r.ok())
        return false;
    // A stored string takes at least 4 bytes, a short string at least 1.
    const bool wide = stored < 0;
    const int64_t lines = wide ? -int64_t(stored) : int64_t(stored);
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
            line = ConvertedToWideString(bytes, GetACP());
        }
        append(line);
        MyYieldProcess();
    }
    return true;
}

// ---------------------------------------------------------------------------
// The holder

TMorvelinholder::TMorvelinholder() : MorvelinExtraStuff(std::make_unique<TMorvelinHolderExtraStuffHolder>()) {}

TMorvelinholder::~TMorvelinholder() = default;

void TMorvelinholder::SetMorvelinHolderVersionNumber(int32_t value)
{
    MorvelinExtraStuff->data.MorvelinHolderVersion = std::max(MorvelinExtraStuff->data.MorvelinHolderVersion, value);
}

bool TMorvelinholder::StartSaveToFile(QIODevice &s, const QString &, int32_t cheight, int32_t cwidth)
{
    Check = MakeCheckSignature(current_tool_var, ThisList, cheight, cwidth);
    TBinaryWriter w(s);
    const bool written = Check.SaveTo(w);
    TextSettings.lang_details.saved = 1;
    SetMorvelinHolderVersionNumber(LeastMorvelinHolderVersion);
    return written;
}

bool TMorvelinholder::SaveToStream(QIODevice &Stream)
{
    const qint64 here = Stream.pos();
    if (!Stream.seek(0))
        return false;
    SetMorvelinHolderVersionNumber(LeastMorvelinHolderVersion);
    Check.SetBlockMarker(ExtraStuffMarker);
    TBinaryWriter w(Stream);
    const bool headerWritten = Check.SaveTo(w);
    if (!Stream.seek(here) || !headerWritten)
        return false;
    return MorvelinExtraStuff->SaveToStream(Stream);
}

bool TMorvelinholder::SaveToFile(const QString &fname, int32_t cheight, int32_t cwidth)
{
    if (batch_mode == 0)
        ProgressReporter->ProgressShortMessage(QString(_MVSaving));
    QString name = fname;
    if (QFileInfo(name).suffix().isEmpty())
        name += DefaultExtFromListType(ThisList);
    SavedFilename = name;
    const bool saved = SaveFileAtomically(name, [&](QIODevice &file) {
        return StartSaveToFile(file, name, cheight, cwidth) && SaveToStream(file);
    });
    if (batch_mode == 0)
        ProgressReporter->ProgressShortMessage(QString());
    return saved;
}

bool TMorvelinholder::ReadWholeFromFile(const QString &fname, int as_tool)
{
    QFile file(fname);
    if (!validTool(as_tool) || !file.open(QIODevice::ReadOnly))
        return false;
    // The document is read from a copy in memory: the readers check the
    // bytes left before every field, which costs a system call each on a
    // file, and a writer changing the file meanwhile cannot cut a read short.
    QByteArray bytes = file.readAll();
    file.close();
    QBuffer document(&bytes);
    document.open(QIODevice::ReadOnly);
    TBinaryReader r(document);
    if (!Check.LoadFrom(r) || Check.tool_signature != CurrentSignature[size_t(as_tool)])
        return false;
    if (!ReadWholeFromStream(document))
        return false;
    SavedFilename = fname;
    return true;
}

bool TMorvelinholder::ReadWholeFromStream(QIODevice &Stream)
{
    const list_type kind = DiskFileType(Check);
    if (kind == ListTypeNotRecognised)
        return false;
    ThisList = kind;
    if (Check.BlockMarker() != ExtraStuffMarker)
        return true;
    const bool read = MorvelinExtraStuff->ReadFromStream(Stream);
    if (OnMainListEntriesKnown && MorvelinHolderMainListCount() > 0)
        OnMainListEntriesKnown(MorvelinHolderMainListCount());
    return read;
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
    if (current.lang_details.LCID == TextSettings.lang_details.LCID)
        TextSettings.lang_details.font = current.lang_details.font;
    return true;
}

bool TMorvelinholder::KWSettingsSaved(QIODevice &Stream, MV_keywords_settings_type32 &ASett)
{
    ASett.kws_version = std::max(ASett.kws_version, LeastKeyWordSettingsVersion);
    ASett.max_wanted = storedMaxWanted(ASett.max_wanted);
    ASett.lang_details.saved = 1;
    TBinaryWriter w(Stream);
    return ASett.SaveTo(w);
}

bool TMorvelinholder::KWSettingsRead(QIODevice &Stream, MV_keywords_settings_type32 &ASett)
{
    ASett = MV_keywords_settings_type32();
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
    if (direct) {
        read = ASett.LoadFrom(r);
        if (read && version == FontRebuiltVersion)
            ASett.lang_details.font = New_WinFontFromOldWin_Font(OldWinFontOf(ASett.lang_details));
    }
    ASett.max_wanted = readMaxWanted(ASett.max_wanted);
    return read;
}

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
