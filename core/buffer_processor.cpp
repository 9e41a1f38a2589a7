#include "core/buffer_processor.h"

#include "core/chosenfilesbase_private.h"
#include "core/mvelin_minimal.h"
#include "core/mvelin_minimal_progress.h"

#include "outside/bare_assemb3.h"
#include "outside/character_kinds.h"
#include "outside/logging_utilities.h"
#include "outside/middle_chars.h"
#include "outside/my_string_functions.h"
#include "outside/mykpsmall.h"
#include "outside/tokvault.h"

#include <QLocale>
#include <QTime>

#include <cstring>

namespace {

char16_t charAt(const void *text, bool wide, int32_t i)
{
    return wide ? static_cast<const char16_t *>(text)[i] : char16_t(static_cast<const uint8_t *>(text)[i]);
}

void setChar(void *text, bool wide, int32_t i, char16_t c)
{
    if (wide)
        static_cast<char16_t *>(text)[i] = c;
    else
        static_cast<uint8_t *>(text)[i] = uint8_t(c);
}

// Finds tags from switch_on to switch_off of at most limit characters that
// hold no character already handled; calls found(from, to) for each.
template <class Found>
void findTags(char16_t on, char16_t off, const void *text, const uint16_t *p, int32_t n, bool wide, int32_t limit,
              bool sentenceEndCounts, Found found)
{
    int32_t i = 0;
    while (i < n) {
        if (charAt(text, wide, i) != on) {
            ++i;
            continue;
        }
        const int32_t ahead = std::min(n - i - 1, limit);
        bool abandoned = (p[i] & KIND_LEAVE_ALONE) != 0 && (sentenceEndCounts || p[i] != KIND_AUTO_SENTENCE_END);
        int32_t close = -1;
        for (int32_t j = i + 1; !abandoned && j <= i + ahead; ++j) {
            if ((p[j] & KIND_LEAVE_ALONE) && (sentenceEndCounts || p[j] != KIND_AUTO_SENTENCE_END))
                abandoned = true;
            else if (charAt(text, wide, j) == on)
                abandoned = true;
            else if (charAt(text, wide, j) == off) {
                close = j;
                break;
            }
        }
        if (abandoned || close < 0) {
            ++i;
            continue;
        }
        found(i, close);
        i = close + 1;
    }
}

}  // namespace

void MarkUnwantedTags(char16_t switch_on, char16_t switch_off, void *fStartOfText, uint16_t *p, int32_t n_characters,
                      bool in_Unicode, int32_t aTag_clearingLimit)
{
    findTags(switch_on, switch_off, fStartOfText, p, n_characters, in_Unicode, aTag_clearingLimit, false,
             [&](int32_t from, int32_t to) {
                 setChar(fStartOfText, in_Unicode, from, 25);
                 setChar(fStartOfText, in_Unicode, to, 24);
                 for (int32_t k = from; k <= to; ++k)
                     p[k] = KIND_LEAVE_ALONE;
             });
}

void BlankUnwantedTags(char16_t switch_on, char16_t switch_off, void *fStartOfText, uint16_t *p, int32_t n_characters,
                       bool in_Unicode, int32_t aTag_clearingLimit)
{
    findTags(switch_on, switch_off, fStartOfText, p, n_characters, in_Unicode, aTag_clearingLimit, true,
             [&](int32_t from, int32_t to) {
                 for (int32_t k = from; k <= to; ++k) {
                     setChar(fStartOfText, in_Unicode, k, u' ');
                     p[k] = KIND_LEAVE_ALONE;
                 }
             });
}

void BlankOutMidWordPunctuation(void *fStartOfText, uint16_t *p, uint16_t unwanted, uint16_t surrounded,
                                int32_t n_characters, bool in_Unicode)
{
    for (int32_t i = 1; i <= n_characters - 2; ++i)
        if ((p[i] & unwanted) && !(p[i] & KIND_LEAVE_ALONE) && (p[i - 1] & surrounded) && (p[i + 1] & surrounded))
            setChar(fStartOfText, in_Unicode, i, u' ');
}

void BlankOutUnwantedsTest(void *fStartOfText, uint16_t *p, uint16_t unwanted, int32_t n_characters, bool in_Unicode)
{
    for (int32_t i = 0; i < n_characters; ++i)
        if ((p[i] & unwanted) && !(p[i] & KIND_LEAVE_ALONE))
            setChar(fStartOfText, in_Unicode, i, u' ');
}

TBufferProcessor::TBufferProcessor(TBufferDocument *AWH, bool aIsFirstFile, bool AMay_Save_MVbufferfile,
                                   bool ARequiringPrecomposedCharacters, int32_t L,
                                   const TChosenFileDetailsFullRec &Adata_to_process, TTextTagHandler *ATagHandler,
                                   TOnUnicodeChangeEvent AnOnUnicodeChange,
                                   TUpdateAllFileHandledInfoEvent aOnUpdateAllFileHandledInfo)
    : fone_data_to_process(Adata_to_process), fThis_List(L), IsFirstFile(aIsFirstFile),
      May_Save_MVbufferfile(AMay_Save_MVbufferfile), fTagHandler(ATagHandler),
      fOnUnicodeChange(std::move(AnOnUnicodeChange)),
      fOnUpdateAllFileHandledInfo(std::move(aOnUpdateAllFileHandledInfo)), WH(AWH),
      fRequiringPrecomposedCharacters(ARequiringPrecomposedCharacters)
{
    const QString &folder = fone_data_to_process.folder;
    const QString &name = fone_data_to_process.base.file_name;
    fFullFilename = folder.isEmpty() ? name : (folder.endsWith(u'/') ? folder + name : folder + u'/' + name);
    if (fone_data_to_process.base.zip_entry > 0)
        FileHandledInfo.is_zip_member = 1;
    if (fTagHandler) {
        fTagHandler->ArrayOfTextMarkersFoundP = &BufferDetails.ArrayOfTextMarkersFound;
        fTagHandler->BufsSectionStarts = &SectionStarts;
    }
    Global_LowestJumpTo = 0;
}

TBufferProcessor::~TBufferProcessor()
{
    if (fOnUpdateAllFileHandledInfo)
        fOnUpdateAllFileHandledInfo(FileHandledInfo, IsFirstFile);
}

bool TBufferProcessor::TextSettingsMustUseUnicode() const { return WH && WH->TextSettings().must_use_unicode != 0; }
void TBufferProcessor::SetTextSettingsMustUseUnicode()
{
    if (WH)
        WH->TextSettings().must_use_unicode = 1;
}
uint32_t TBufferProcessor::TextSettingsCodePage() const
{
    return WH ? WH->TextSettings().lang_details.codepage : 1252;
}
void TBufferProcessor::SetUseUnicode(bool useUnicode)
{
    if (fTagHandler)
        fTagHandler->fUse_Unicode = useUnicode;
}
void TBufferProcessor::UnicodeChanged(bool useUnicode)
{
    if (fOnUnicodeChange)
        fOnUnicodeChange(useUnicode);
}

bool TBufferProcessor::SetupTheBuffer()
{
    {
        TMyMemoryStream probe(this, false, true, &StartReadingFrom, uint32_t(SpareBufferSize));
        const bool measured = probe.MeasureTheFile(fone_data_to_process);
        fChunksToDo = probe.fchunks_altogether;
        FileHandledInfo.size = measured ? int64_t(probe.fcomplete_file_size) : 0;
        file_analysed = true;
    }
    if (FileHandledInfo.size <= 0) {
        if (keeping_log)
            AddToLogFile(QStringLiteral("SetupTheBuffer failed"), false);
        return false;
    }
    ftag_clearing_max = GetIgnoreTagsSpan();
    Clearing_Excess_Spaces = false;
    Translating_Tags = GetTagsTranslateWanted();
    Retaining_TagFileTags = GetTagsWanted();
    End_Of_Header = GetEndOfTextHeader();
    Cutting_Header = !End_Of_Header.isEmpty();
    if (WH) {
        const textsett_rec32 &ts = WH->TextSettings();
        Removing_IgnoreTags = Marking_IgnoreTags =
            ts.default_tag_brackets.opening[0] != 0 && ts.default_tag_brackets.closing[0] != 0;
        wide_allowables.clear();
        for (char16_t c : ts.lang_details.allowed_in_words) {
            if (c == 0)
                break;
            wide_allowables += QChar(c);
        }
        if (!ts.lang_details.hyphens_separate_words)
            wide_allowables += u'-';
    }
    Removing_Punctuation = true;
    fMarking_Text_Elements = true;
    Removing_unwanted_TagFile_Tags = GetTagsExcludeWanted();
    fCheckingBetween = false;
    fHandlingOnlyPartsOfTexts = fTagHandler && fTagHandler->HandlingOnlyPartsOfText;
    // Pre-parsed files are not written yet by this processor.
    May_Save_MVbufferfile = false;
    if (fTagHandler)
        fTagHandler->ClearArrayOfTagsPresent();
    return true;
}

bool TBufferProcessor::MakeKinds()
{
    const int32_t count = BufferDetails.ValidBufferCharacters;
    fwchar_kinds.assign(size_t(count) + 2, 0);
    const uint32_t lcid = WH ? uint32_t(WH->TextSettings().lang_details.LCID) : 1033;
    if (!GetStringTypeExNT2000(fUnicode, lcid, CT_CTYPE1, fText.constData(), count, fwchar_kinds.data()))
        return false;
    if (fUnicode && fRequiringPrecomposedCharacters)
        SetZeroWidthJoinersToDefined(reinterpret_cast<const char16_t *>(fText.constData()), fwchar_kinds.data(),
                                     count);
    return true;
}

bool TBufferProcessor::ReadAndProcessAChunk(int32_t chunknum, int32_t fnum, TMyMemoryStream &stream)
{
    MyYieldProcess();
    const uint32_t from = chunknum == 0 ? 0 : stream.Last_chunk_ended_at;
    if (fTagHandler)
        fTagHandler->FileBytePos = int32_t(from);
    bool ok = stream.LoadFromAFile(chunknum, fone_data_to_process, from) > 0;
    if (ok)
        ok = stream.PrepareChunk(chunknum, FileHandledInfo);
    if (ok) {
        fUnicode = stream.TextIsUnicode();
        const int32_t count = stream.Count();
        const qsizetype bytes = qsizetype(count) * (fUnicode ? 2 : 1);
        fText = QByteArray(bytes + 4, '\0');
        std::memcpy(fText.data(), fUnicode ? static_cast<const void *>(stream.TextW()) : stream.TextA(), size_t(bytes));
        BufferDetails.ValidBufferCharacters = count;
        FileHandledInfo.is_unicode = fUnicode ? 1 : 0;
        ok = MakeKinds() && DoAllPreProcessing(count, chunknum, fChunksToDo);
    }
    if (ok && !FileHandledInfo.rejected_by_criteria) {
        MyYieldProcess();
        Global_LowestJumpTo = TSharedChosenFilesClass::FirstJumpPosition(fone_data_to_process);
        if (Global_LowestJumpTo > 0 && stream.fGetChunkFrom > 0)
            Global_LowestJumpTo -= int32_t(stream.fGetChunkFrom);
        if (stream.Last_chunk_ended_at >= uint32_t(Global_LowestJumpTo))
            ok = ProcessAChunkOfFile(fnum, chunknum, fChunksToDo);
    }
    fwchar_kinds.clear();
    return ok;
}

bool TBufferProcessor::ReadAndProcess(int32_t fnum)
{
    TMyMemoryStream stream(this, May_Save_MVbufferfile, fReadTheWholeFile, &StartReadingFrom,
                           uint32_t(SpareBufferSize));
    ProgressReporter->ProgressLongMessage(fFullFilename);
    if (keeping_log)
        AddToLogFile(QStringLiteral("TEXT FILE = ") + fFullFilename + QStringLiteral(" at ") +
                         QLocale().toString(QTime::currentTime(), QLocale::LongFormat),
                     false);
    MyYieldProcess();
    if (!file_analysed) {
        if (stream.MeasureTheFile(fone_data_to_process)) {
            fChunksToDo = stream.fchunks_altogether;
            FileHandledInfo.size = stream.fcomplete_file_size;
        }
        file_analysed = true;
    }
    bool result = true;
    if (FileHandledInfo.size <= 0)
        return result;
    if (fReadTheWholeFile) {
        // The stream cuts chunks back to line breaks, so a text may need a
        // chunk more than its size says: go on while it has more to read.
        for (int32_t i = 0; i <= fChunksToDo; ++i) {
            if (result && panic_mode == 0) {
                if (keeping_log)
                    AddToLogFile(fone_data_to_process.base.file_name + QStringLiteral(" chunk ") +
                                     QString::number(i + 1) + QStringLiteral(" of ") +
                                     QString::number(fChunksToDo + 1) + QStringLiteral(" *************"),
                                 false);
                result = ReadAndProcessAChunk(i, fnum, stream);
                if (result && i == fChunksToDo && stream.MoreToRead())
                    ++fChunksToDo;
            }
            HandleTextStatsAtEndOfBuffer(i + 1, fChunksToDo + 1);
        }
    } else {
        result = panic_mode == 0 && ReadAndProcessAChunk(0, -1, stream);
    }
    if (keeping_log)
        AddToLogFile(QStringLiteral("TEXT FILE analysed. Size = ") + QString::number(FileHandledInfo.size) +
                         QStringLiteral(" (whole file = ") + (fReadTheWholeFile ? QStringLiteral("True") : QStringLiteral("False")) +
                         QStringLiteral(") & processed = ") + (result ? QStringLiteral("True") : QStringLiteral("False")),
                     false);
    return result;
}

bool TBufferProcessor::DoAllPreProcessing(int32_t count, int32_t chunknum, int32_t chunksToDo)
{
    (void)chunksToDo;
    fHeaderLengthInChars = 0;
    void *text = fText.data();
    uint16_t *kinds = fwchar_kinds.data();
    NoteCurrentActivity(QStringLiteral("pre-processing"), QStringLiteral("DoAllPreProcessing"));
    try {
        const bool wordLists = WH && WH->CurrentTool() == 0;
        if (fMarking_Text_Elements && fTagHandler) {
            NoteCurrentActivity(QStringLiteral("text segments"), QStringLiteral("PreProcessing"));
            fTagHandler->CheckBufferForTextMarkerTags(text, kinds, count);
        }
        if (Removing_unwanted_TagFile_Tags && fTagHandler) {
            NoteCurrentActivity(QStringLiteral("removing unwanted tagfile tags"), QStringLiteral("PreProcessing"));
            fTagHandler->CheckBufferForTagFileMarkup(ttho_exclude, false, text, kinds, ftag_clearing_max, 0, count);
        }
        if (fTagHandler && ((wordLists && Retaining_Section_Starts) || (Retaining_TagFileTags && !Retaining_Section_Starts))) {
            NoteCurrentActivity(QStringLiteral("tags to retain file"), QStringLiteral("PreProcessing"));
            fTagHandler->CheckBufferForTagFileMarkup(ttho_keep, Retaining_Section_Starts, text, kinds,
                                                     ftag_clearing_max, 0, count);
        }
        if (Translating_Tags && fTagHandler) {
            NoteCurrentActivity(QStringLiteral("translation tags"), QStringLiteral("PreProcessing"));
            fTagHandler->CheckBufferForTranslationTags(text, kinds, count);
        }
        if (Removing_IgnoreTags) {
            NoteCurrentActivity(QStringLiteral("removing default tags"), QStringLiteral("PreProcessing"));
            RemoveDefaultTags();
        } else if (Marking_IgnoreTags) {
            NoteCurrentActivity(QStringLiteral("marking unwanted tags"), QStringLiteral("PreProcessing"));
            MarkDefaultTags();
        }
        if (fTagHandler && !wordLists && Retaining_Section_Starts) {
            NoteCurrentActivity(QStringLiteral("tags to retain with sections file"), QStringLiteral("PreProcessing"));
            fTagHandler->CheckBufferForTagFileMarkup(ttho_keep, true, text, kinds, ftag_clearing_max, 0, count);
        }
        HandleAllowables();
        if (Removing_Punctuation) {
            NoteCurrentActivity(QStringLiteral("filtering punctuation"), QStringLiteral("PreProcessing"));
            BlankOutMidWordPunctuation(text, kinds, C1_PUNCT, C1_ALPHA | C1_DIGIT, count, fUnicode);
        }
        if (Clearing_All_Control_Chars) {
            NoteCurrentActivity(QStringLiteral("filtering control characters"), QStringLiteral("PreProcessing"));
            BlankOutUnwantedsTest(text, kinds, C1_CNTRL, count, fUnicode);
        }
    } catch (const std::exception &) {
        throw Exception(BugReportText());
    }
    (void)chunknum;
    const bool accepted = AcceptPreProcessedText();
    if (accepted && fTagHandler) {
        BufferDetails.HasMediaTags = fTagHandler->HasMediaTags ? 1 : 0;
        BufferDetails.HasSectionTags = fTagHandler->HasSectionTags ? 1 : 0;
    }
    return accepted;
}

void TBufferProcessor::HandleAllowables()
{
    MyYieldProcess();
    if (!WH)
        return;
    const textsett_rec32 &ts = WH->TextSettings();
    const int32_t count = BufferDetails.ValidBufferCharacters;
    HandleMiddleCharsInNumbers(fUnicode, ts.middle_chars_in_numbers != 0, fText.data(), fwchar_kinds.data(), count);
    HandleMiddleChars(fText.data(), fwchar_kinds.data(), reinterpret_cast<const char16_t *>(wide_allowables.utf16()),
                      uint16_t(wide_allowables.size()), count, fUnicode, ts.lang_details.symbols_allowed_at_end != 0,
                      ts.lang_details.symbols_allowed_at_start != 0, ts.lang_details.codepage);
}

void TBufferProcessor::RemoveDefaultTags()
{
    if (!WH)
        return;
    const ignore_tag_type &b = WH->TextSettings().default_tag_brackets;
    for (int k = 0; k < 6 && b.opening[size_t(k)] != 0; ++k) {
        MyYieldProcess();
        BlankUnwantedTags(b.opening[size_t(k)], b.closing[size_t(k)], fText.data(), fwchar_kinds.data(),
                          BufferDetails.ValidBufferCharacters, fUnicode, ftag_clearing_max);
    }
}

void TBufferProcessor::MarkDefaultTags()
{
    if (!WH)
        return;
    const ignore_tag_type &b = WH->TextSettings().default_tag_brackets;
    for (int k = 0; k < 6 && b.opening[size_t(k)] != 0; ++k) {
        MyYieldProcess();
        MarkUnwantedTags(b.opening[size_t(k)], b.closing[size_t(k)], fText.data(), fwchar_kinds.data(),
                         BufferDetails.ValidBufferCharacters, fUnicode, ftag_clearing_max);
    }
}

void TBufferProcessor::CutLowerCaseWords()
{
    const int64_t last = int64_t(fwchar_kinds.size()) - 1;
    auto lower = [&](int64_t i) { return (fwchar_kinds[size_t(i)] & (C1_LOWER | C1_ALPHA)) == (C1_LOWER | C1_ALPHA); };
    for (int64_t i = 0; i < last - 1; ++i) {
        if (!lower(i))
            continue;
        if (i > 0 && !(fwchar_kinds[size_t(i - 1)] & (C1_BLANK | C1_SPACE | C1_CNTRL | C1_PUNCT)))
            continue;
        int64_t j = i;
        while (j < last - 1 && lower(j))
            fwchar_kinds[size_t(j++)] = KIND_CUT_LOWER_CASE;
        i = j - 1;
    }
}

void TBufferProcessor::Capitalise()
{
    if (WH)
        ::Capitalise(fText.data(), BufferDetails.ValidBufferCharacters, fUnicode,
                     uint32_t(WH->TextSettings().lang_details.LCID));
}

QString TBufferProcessor::TextAsString() const
{
    const int32_t n = BufferDetails.ValidBufferCharacters;
    if (fUnicode)
        return QString(reinterpret_cast<const QChar *>(fText.constData()), n);
    return QString::fromLatin1(fText.constData(), n);
}
