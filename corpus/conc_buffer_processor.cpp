#include "corpus/conc_buffer_processor.h"

#include "core/chosenfilesbase_private.h"
#include "core/text_memory_stream.h"
#include "core/mvelin_minimal_progress.h"
#include "outside/myfilehandling.h"
#include "outside/bare_assemb3.h"
#include "outside/base_headingsu.h"
#include "outside/char_kinds_buffer.h"
#include "outside/code_pages.h"
#include "outside/generalruntime_const.h"
#include "outside/logging_utilities.h"
#include "outside/mykpsmall.h"
#include "outside/my_string_functions.h"
#include "outside/my_types_mini.h"
#include "outside/rtl_exceptions.h"
#include "outside/text_file_encoding.h"
#include "outside/tokvault.h"
#include "outside/word_finder.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

std::optional<uint32_t> SamplingSeed;
// With more search words than this, each one searched is shown as progress.
constexpr int MoreWordsShowProgress = 10;

// A UTF-16 text of the line for messages and the user filter.
QString WideLine(const TStoredWord &w, uint32_t codePage)
{
    return w.IsUnicode() ? w.WideText() : w.ToWideString(codePage);
}

// The words of a whole buffer by its kinds, as the search scanner counts them
// when it passes the buffer from its start to its end: one where a word
// starts outside a word. A search that stops at the lines wanted, or begins
// at a jump-to position, passes only part of the buffer; only a search that
// passed all of it can give the count without this.
int32_t WordsInKinds(const uint16_t *kinds, int32_t count)
{
    bool inWord = false;
    return int32_t(CountWordStarts(kinds, count, inWord));
}

thread_local const TConcordRunSettings *ActiveRunSettings = nullptr;

// The search reads a jump position as the index of the character it starts
// from times the bytes of a unit; the jump positions are bytes of the file,
// and a UTF-8 text's characters take other numbers of bytes there. A jump
// list holds at least 1, which stands for the file's first byte too (no word
// can start at both). An 8-bit text's first character gives 0: no jump.
int32_t JumpToCharacterAt(THitBytePositions &bytes, int32_t count, bool unicode, int64_t fileByte)
{
    const int32_t index = bytes.IndexOfByte(fileByte <= 1 ? 0 : fileByte, count);
    if (!unicode)
        return index;
    return index == 0 ? 1 : index * 2;
}

// The bytes [start, end) of a text round byte `hit`: at least `before` bytes
// before it and `after` from it, the start on the reader's window alignment,
// and neither end inside a UTF-8 sequence or a UTF-16 unit.
struct TByteWindow {
    int64_t start = 0;
    int64_t end = 0;
};

TByteWindow WindowRoundByte(QFile &file, int64_t fileSize, int64_t hit, int64_t before, int64_t after, bool utf16)
{
    constexpr int64_t alignment = 256;
    TByteWindow w;
    w.start = std::max<int64_t>(0, hit - before);
    w.start -= w.start % alignment;
    auto continuationAt = [&file](int64_t at) {
        char b = 0;
        return file.seek(at) && file.getChar(&b) && (uint8_t(b) & 0xC0) == 0x80;
    };
    if (!utf16)
        while (w.start > 0 && continuationAt(w.start))
            w.start -= alignment;
    w.end = std::min<int64_t>(fileSize, hit + after);
    if (!utf16)
        while (w.end < fileSize && w.end > hit && continuationAt(w.end))
            --w.end;
    if (utf16)
        w.end -= (w.end - w.start) % 2;
    return w;
}

// A stretch of a run's text read again and prepared as the run prepares its
// chunks, for a line that would reach past its chunk's edge: the line is cut
// from the stretch, round the hit's byte, as it would be from the whole
// text. Whatever the reader sets on the shared tag handler and the run's
// globals is put back afterwards.
class TTextWindowReader : public TBufferProcessor {
public:
    TTextWindowReader(const TConcordBufferProcessor &run, const TLineCutRequest &cut, int64_t hitByte)
        : TBufferProcessor(run.WH, false, false, run.RequiringPrecomposedCharacters(), run.fThis_List,
                           run.fone_data_to_process, run.fTagHandler),
          fRun(run), fCut(cut), fHitByte(hitByte)
    {
        RunSetupSettings = run.RunSetupSettings;
        AnnounceTextName = false;
        wide_allowables = run.wide_allowables;
    }

    bool SetupTheBuffer() override
    {
        const bool ok = TBufferProcessor::SetupTheBuffer();
        Marking_IgnoreTags = fRun.Marking_IgnoreTags;
        Removing_IgnoreTags = fRun.Removing_IgnoreTags;
        Retaining_TagFileTags = fRun.Retaining_TagFileTags;
        Removing_Punctuation = fRun.Removing_Punctuation;
        // The text's start and its section starts are the run's business.
        Retaining_Section_Starts = false;
        Cutting_Header = false;
        fCheckingBetween = false;
        return ok;
    }

    bool ProcessAChunkOfFile(int32_t, int32_t, int32_t) override
    {
        CutTheLine();
        return true;
    }
    void ChunkPassedOver(int32_t, int32_t) override { CutTheLine(); }

    // The line cut from the bytes [from, to) of the text; false (line as it
    // was) when they cannot be read or do not hold the hit's character.
    bool Cut(int64_t from, int64_t to, TConcordLineCut &line)
    {
        fReadTheWholeFile = false;
        StartReadingFrom = uint32_t(from);
        SpareBufferSize = int32_t(to - from) + 2;
        fLine = &line;
        fCutDone = false;
        TTagHandlerState kept(fTagHandler);
        bool ok = false;
        {
            const QScopedValueRollback<int32_t> jump(RunContext().Global_LowestJumpTo);
            ok = SetupTheBuffer() && ReadAndProcess(-1);
        }
        fLine = nullptr;
        return ok && fCutDone;
    }

private:
    // What a processor's creation and reading set on the tag handler.
    struct TTagHandlerState {
        explicit TTagHandlerState(TTextTagHandler *handler) : handler_(handler)
        {
            if (handler_) {
                filePos_ = handler_->FileBytePos;
                markers_ = handler_->ArrayOfTextMarkersFoundP;
                sections_ = handler_->BufsSectionStarts;
                unicode_ = handler_->fUse_Unicode;
                found_ = handler_->fTagFoundHandler;
            }
        }
        ~TTagHandlerState()
        {
            if (handler_) {
                handler_->FileBytePos = filePos_;
                handler_->ArrayOfTextMarkersFoundP = markers_;
                handler_->BufsSectionStarts = sections_;
                handler_->fUse_Unicode = unicode_;
                handler_->fTagFoundHandler = found_;
            }
        }
        TTextTagHandler *handler_;
        int32_t filePos_ = 0;
        TTagsFoundArray *markers_ = nullptr;
        TSectionStartsList *sections_ = nullptr;
        bool unicode_ = false;
        TOnTagFoundHandler found_;
    };

    void CutTheLine()
    {
        if (!fLine || fCutDone || Count() <= 0)
            return;
        THitBytePositions bytes = BytePositionsOf(*this);
        int32_t hitIndex = -1;
        for (int32_t i = 0; i < Count(); ++i) {
            const int64_t at = bytes.ByteOf(i);
            if (at == fHitByte) {
                hitIndex = i;
                break;
            }
            if (at > fHitByte)
                break;
        }
        if (hitIndex < 0)
            return;
        TLineCutRequest cut = fCut;
        cut.text = StartOfText();
        cut.wide = TextIsUnicode();
        cut.kinds = WChar_Kinds_Start();
        cut.characters = Count();
        cut.hit = hitIndex;
        TConcordLineCut line;
        if (CutConcordanceLine(cut, line)) {
            *fLine = std::move(line);
            fCutDone = true;
        }
    }

    const TConcordBufferProcessor &fRun;
    TLineCutRequest fCut;
    int64_t fHitByte = 0;
    TConcordLineCut *fLine = nullptr;
    bool fCutDone = false;
};

bool MaySaveBufferFile(const T_WholeConcordHolder *document)
{
    const TConcordRunSettings *run = TConcordRunSettings::For(document);
    return run ? run->maySaveBufferFile : GetMaySaveMVBufferFile();
}

}  // namespace

TConcordRunSettings::TConcordRunSettings(const T_WholeConcordHolder *document)
    : maySaveBufferFile(GetMaySaveMVBufferFile()), randomising(GetRandomising()), randomRange(GetRandomRange()),
      useUserFilter(GetUseUserFilter(ConcordanceUserFilterKind)), buffer(TBufferSetupSettings::FromStore()),
      document_(document),
      outer_(ActiveRunSettings)
{
    GetConcSaveRec(conc);
    ActiveRunSettings = this;
}

TConcordRunSettings::~TConcordRunSettings() = default;

const TConcordRunSettings *TConcordRunSettings::For(const T_WholeConcordHolder *document)
{
    return ActiveRunSettings && ActiveRunSettings->document_ == document ? ActiveRunSettings : nullptr;
}

bool ConcordNoteNextLine = false;

void SetConcordanceSamplingSeed(std::optional<uint32_t> seed) { SamplingSeed = seed; }

textsett_rec32 &TConcordBufferDocumentLink::TLink::TextSettings()
{
    return doc_ ? doc_->TextSettings : fallback_;
}

int32_t TConcordBufferDocumentLink::TLink::CurrentTool() const { return int32_t(current_tool_var); }

TRunContext &TConcordBufferDocumentLink::TLink::Run() const { return doc_ ? doc_->Run() : ProcessRunContext(); }

// ---------------------------------------------------------------------------
// Creating and freeing

TConcordBufferProcessor::TConcordBufferProcessor(
    T_WholeConcordHolder *document, bool aIsFirstFile, TConcordShowIndividualProgress aConcordShowIndividualProgress,
    TSearchWordItems *searchWordItems, TContextWordItems *contextWordItems, TExclusionWordItems *exclusionWordItems,
    TTagContextWordItems *tagContextWordItems, TSearchAndDoEngine *searchAndDoEngine, int32_t listType,
    bool aRequiringPrecomposedCharacters, const TChosenFileDetailsFullRec &chosenText, TTextTagHandler *tagHandler)
    : TConcordBufferDocumentLink(document),
      TBufferProcessor(&fLink, aIsFirstFile, MaySaveBufferFile(document), aRequiringPrecomposedCharacters, listType,
                       chosenText, tagHandler, {},
                       [document](const TFileHandledRec &handled, bool first) {
                           if (document)
                               document->UpdateAllFileHandledInfo(handled, first);
                       }),
      fDocument(document),
      fConcordShowIndividualProgress(std::move(aConcordShowIndividualProgress)),
      fTagContextWordItems(tagContextWordItems),
      fContextWordItems(contextWordItems),
      fExclusionWordItems(exclusionWordItems),
      fSearchWordItems(searchWordItems),
      fSearchAndDoEngine(searchAndDoEngine),
      fThis_text_file(chosenText)
{
    const TConcordRunSettings *run = TConcordRunSettings::For(fDocument);
    if (run) {
        fConcSettings = run->conc;
        RunSetupSettings = &run->buffer;
    } else {
        GetConcSaveRec(fConcSettings);
    }
    last_hit_word_num = -1000;
    allowed_last_word_gap = fConcSettings.avoid_hits_within;
    Checking_avoid_hits_within_X_chars = allowed_last_word_gap >= 0;
    if (!fConcordShowIndividualProgress)
        fConcordShowIndividualProgress = [] {};

    TConcordanceList &lines = Lines();
    lines.unit_length_pending.fill(false);
    lines.first_uncompleted_line.fill(lines.Count());
    for (int u = 0; u < 4; ++u)
        fUnitEnds[size_t(u)] = [&lines, u](int32_t number, int32_t length) {
            lines.CompleteUnitLengths(u + 1, number, length);
        };

    fRandomising = run ? run->randomising : GetRandomising();
    // Made only for a run that samples: its state is hundreds of words.
    if (fRandomising)
        fRandom.emplace(SamplingSeed ? *SamplingSeed : uint32_t(QDateTime::currentMSecsSinceEpoch()));
    fRandomRange = run ? run->randomRange : GetRandomRange();
    BindUserFilter();
    // Settings that keep no characters would make every line empty.
    int32_t characters = Doc().CharactersToSaveOnDisk();
    if (characters < 1)
        characters = fConcSettings.CharactersToSaveOnDisk;
    SetCharactersToSaveOnDisk(characters > 0 ? characters : DefaultCharactersToSaveOnDisk);
    fOnUnicodeChange = [this](bool flag) { UnicodeChange(flag); };
    fCollocSpan = CollocSpan(Doc().CollocateHorizons(), true);
    // A search word's own context word is sought within the same horizons
    // as the shared ones, whether those are in use or not.
    fContextSpan = CollocSpan(fConcSettings.context_horizons, true);
    const uint32_t lcid = Doc().TextSettings.lang_details.LCID;
    const bool unicode = lines.OperatingInUnicode();
    if (fConcSettings.context_words_in_use) {
        fContextEngine = std::make_unique<TAdditionalSearchAndDoEngine>(unicode, true, lcid);
        fContextEngine->SetRunContext(this->run());
    }
    if (fConcSettings.exclusion_words_in_use) {
        fExclusionEngine = std::make_unique<TAdditionalSearchAndDoEngine>(unicode, true, lcid);
        fExclusionEngine->SetRunContext(this->run());
    }
    fusing_Unicode = unicode;
    for (TSearchAndDoEngine *engine : ownEngines())
        engine->SetUnitEnds(&fUnitEnds);
    if (fSearchAndDoEngine)
        UnicodeChange(fSearchAndDoEngine->BufferInUnicode());
}

std::vector<TSearchAndDoEngine *> TConcordBufferProcessor::ownEngines() const
{
    std::vector<TSearchAndDoEngine *> engines;
    for (TSearchAndDoEngine *engine : {fSearchAndDoEngine, static_cast<TSearchAndDoEngine *>(fContextEngine.get()),
                                       static_cast<TSearchAndDoEngine *>(fExclusionEngine.get())})
        if (engine)
            engines.push_back(engine);
    return engines;
}

TConcordBufferProcessor::~TConcordBufferProcessor()
{
    // The run's engine outlives this processor: it tells no one after it.
    for (TSearchAndDoEngine *engine : ownEngines())
        engine->SetUnitEnds(nullptr);
    // The user's library stays loaded: another processor of the run, or the
    // caller, may still hold it, and unloading code that others use is unsafe.
    fUserFilter = nullptr;
}

void TConcordBufferProcessor::SetCharactersToSaveOnDisk(int32_t value) { fCharactersToSaveonDisk = std::max(value, 0); }

void TConcordBufferProcessor::BindUserFilter()
{
    fCanUserFilter = false;
    fUserFilter = nullptr;
    const TConcordRunSettings *run = TConcordRunSettings::For(fDocument);
    if (!(run ? run->useUserFilter : GetUseUserFilter(ConcordanceUserFilterKind)))
        return;
    const QString name = GetUserDLLFileName();
    if (name.isEmpty() || !QFileInfo(name).isFile()) {
        if (keeping_log)
            AddToLogFile(QStringLiteral("user filter library not found: ") + name, false);
        return;
    }
    fUserLibrary.setFileName(name);
    if (fUserLibrary.load())
        fUserFilter = reinterpret_cast<THandleConcordanceLine>(fUserLibrary.resolve(HandleConcordanceLineExport));
    if (!fUserFilter) {
        if (keeping_log)
            AddToLogFile(QStringLiteral("user filter not bound: ") + fUserLibrary.errorString(), false);
        if (fUserLibrary.isLoaded())
            fUserLibrary.unload();
        return;
    }
    fCanUserFilter = true;
}

bool TConcordBufferProcessor::SetupTheBuffer()
{
    const bool result = TBufferProcessor::SetupTheBuffer();
    for (TSearchAndDoEngine *engine : {fSearchAndDoEngine, static_cast<TSearchAndDoEngine *>(fExclusionEngine.get()),
                                       static_cast<TSearchAndDoEngine *>(fContextEngine.get())})
        if (engine)
            engine->ClearChunkTextStats();
    if (fSearchWordItems)
        fSearchWordItems->ClearHits();
    if (fTagHandler)
        Retaining_Section_Starts = fTagHandler->HasSectionTags || fTagHandler->HasMediaTags;
    const ignore_tag_type &brackets = fLink.TextSettings().default_tag_brackets;
    fBlankIgnoredTags = brackets.opening[0] != 0 && brackets.closing[0] != 0;
    Marking_IgnoreTags = fBlankIgnoredTags;
    fSkipPunctuation = fConcSettings.skip_punctuation != 0;
    // Tag-file tags are found while the text is prepared, before the other
    // tags' brackets are marked (which would hide them from a later look).
    fTagsWanted = RunSetupSettings ? RunSetupSettings->tagsWanted : GetTagsWanted();
    Removing_IgnoreTags = false;
    Retaining_TagFileTags = fTagsWanted;
    Removing_Punctuation = false;
    fWordsBeforeBuffer = 0;
    return result;
}

void TConcordBufferProcessor::UnicodeChange(bool flag)
{
    fusing_Unicode = flag;
    TConcordanceList &lines = Lines();
    if (lines.OperatingInUnicode() != flag) {
        if (!lines.OperatingInUnicode())
            lines.ConvertToUnicode();
        if (flag)
            Doc().ChangeAllToUnicode();
    }
    for (TSearchAndDoEngine *engine : {static_cast<TSearchAndDoEngine *>(fExclusionEngine.get()), fSearchAndDoEngine,
                                       static_cast<TSearchAndDoEngine *>(fContextEngine.get()),
                                       static_cast<TSearchAndDoEngine *>(fOwnContextEngine.get())})
        if (engine)
            engine->SetBufferInUnicode(flag);
}

// ---------------------------------------------------------------------------
// Where the buffer's characters lie in the file

TBufferSource TConcordBufferProcessor::SourceOfBuffer() const { return BufferSourceOf(*this); }

int64_t TConcordBufferProcessor::FirstByteOfBuffer() const { return FirstByteOfChunk(); }

THitBytePositions &TConcordBufferProcessor::BytePositions()
{
    if (!fBytePositions) {
        fBytePositions = BytePositionsOf(*this);
        // Hits far apart in a UTF-8 buffer count only the units past the
        // nearest mark: the decoding's, while they hold for the text.
        if (SourceOfBuffer() == TBufferSource::Utf8) {
            if (const std::vector<TUtf8Mark> *marks = Utf8MarksOfText())
                fBytePositions->UseUtf8Marks(*marks);
            else
                fBytePositions->MarkUtf8Bytes();
        }
    }
    return *fBytePositions;
}

uint8_t TConcordBufferProcessor::PercentOfFile(int64_t byte) const
{
    // The engine's own figure counts the buffer's bytes, which are the
    // file's only when the text was not converted on reading (not for UTF-8,
    // nor for 8-bit text read into UTF-16): the line's place is taken from
    // the file byte its hit's word starts at.
    const int64_t size = FileHandledInfo.size;
    if (size <= 0)
        return 0;
    return uint8_t(std::clamp<long long>(std::llround(double(byte) * 100.0 / double(size)), 0, 100));
}

// ---------------------------------------------------------------------------
// One chunk

bool TConcordBufferProcessor::ProcessAChunkOfFile(int32_t filenum, int32_t chunknum, int32_t chunksToDo)
{
    (void)filenum;
    (void)chunksToDo;
    const std::atomic<int> &stop = run().panic_mode;
    if (stop >= StopLevelNow) {
        if (keeping_log)
            AddToLogFile(QStringLiteral("**** ") + QString(_MVPanicMode) + QStringLiteral(" = ") +
                             QString::number(stop.load()),
                         false);
        return false;
    }
    if (fKnownConcordEntryPtr)
        return RebuildKnownLine();
    if (!fSearchAndDoEngine || !fSearchWordItems)
        return false;
    TConcordanceList &lines = Lines();
    if (fUnicode && !lines.OperatingInUnicode())
        UnicodeChange(true);
    fCurrent_filenum = Doc().Filenames().Count();
    fBytePositions.reset();
    // The chunk's first jump position is a byte of the file counted from
    // where the chunk was read; the search takes the character it stands for.
    if (int32_t &jump = run().Global_LowestJumpTo; jump > 0)
        jump = JumpToCharacterAt(BytePositions(), Count(), TextIsUnicode(), int64_t(ChunkFrom()) + jump);

    uint16_t *kinds = WChar_Kinds_Start();
    TSearchAndDoEngine &engine = *fSearchAndDoEngine;
    engine.SetBufferInUnicode(fUnicode);
    engine.PrepareForConcordancing(
        fFullFilename, StartOfText(), kinds, kinds + Count() + 1, int32_t(std::min<int64_t>(FileHandledInfo.size, INT32_MAX)),
        Count(), int32_t(FirstByteOfBuffer()), fSkipPunctuation,
        [this](TSearchAndDoEngine *sender, TSearchFound_Rec &hit) { return DoSearchFound(sender, hit); },
        [this](TSearchAndDoEngine *sender, TSearchStatsRec &stats) { DoWordCount(sender, stats); });

    const int32_t wanted = fConcSettings.entries_wanted_per_sw;
    const int32_t chunkStartCount = lines.Count();
    const int words = fSearchWordItems->Count();
    // The words of the buffer, from a search that passed all of it.
    std::optional<int32_t> bufferWords;
    while (lines.sws_found_counter.size() < words)
        lines.sws_found_counter.append(0);
    for (int i = 0; i < words && stop == StopLevelGoOn; ++i) {
        engine.current_search_number = i;
        fSearchWordItems->SetCurrentSearch(i);
        MyYieldProcess();
        if (lines.sws_found_counter[i] >= wanted)
            continue;
        if (words > MoreWordsShowProgress)
            ProgressReporter->ProgressShortMessageOutOf(fSearchWordItems->GetSearchWordRec(i).typed_in_widestr, i,
                                                        words);
        const int32_t wordStartCount = lines.Count();
        last_hit_word_num = -1000;
        engine.ClearChunkTextStats();
        engine.SearchAndDo(fSearchWordItems->SearchWordRecPtr(i), i);
        if (!bufferWords && engine.PassedTheWholeBuffer())
            bufferWords = engine.ThisFileChunk_Stats.words;
        if (Checking_avoid_hits_within_X_chars && i > 0)
            SweepNearbyHits(chunkStartCount, wordStartCount, i);
    }
    fWordsBeforeBuffer += bufferWords ? *bufferWords : WordsInKinds(kinds, Count());
    run().Global_OneTextStats.tokens_used = fWordsBeforeBuffer;
    return true;
}

void TConcordBufferProcessor::ChunkPassedOver(int32_t filenum, int32_t chunknum)
{
    (void)filenum;
    (void)chunknum;
    fWordsBeforeBuffer += WordsInKinds(WChar_Kinds_Start(), Count());
    run().Global_OneTextStats.tokens_used = fWordsBeforeBuffer;
}

void TConcordBufferProcessor::DoWordCount(TSearchAndDoEngine *engine, TSearchStatsRec &stats)
{
    (void)engine;
    // Units still open at the end of the scan get the length they have so far.
    for (int u = 0; u < 4; ++u)
        Lines().CompleteUnitLengths(u + 1, stats.unit_numbers[size_t(u)], stats.positions_in_units[size_t(u)]);
}

void TConcordBufferProcessor::SweepNearbyHits(int32_t chunkStartCount, int32_t wordStartCount, int32_t searchWord)
{
    TConcordanceList &lines = Lines();
    bool removed = false;
    for (int32_t i = lines.Count() - 1; i >= wordStartCount; --i) {
        const TConcordanceEntry *later = lines.Line(i);
        if (!later)
            continue;
        for (int32_t j = chunkStartCount; j < wordStartCount; ++j) {
            const TConcordanceEntry *earlier = lines.Line(j);
            if (!earlier)
                continue;
            const int64_t gap = int64_t(later->fData.word_num) - earlier->fData.word_num;
            if (gap >= 0 && gap <= allowed_last_word_gap) {
                lines.PutEntry(i, nullptr);
                // The line no longer counts towards its word's limit.
                if (searchWord < lines.sws_found_counter.size() && lines.sws_found_counter[searchWord] > 0)
                    --lines.sws_found_counter[searchWord];
                removed = true;
                break;
            }
        }
    }
    if (removed)
        lines.Pack();
}

// ---------------------------------------------------------------------------
// One hit

bool TConcordBufferProcessor::BuildLine(TSearchFound_Rec &hit, TConcordEntryRec &d, TConcordLineCut &line,
                                        TSpanPositions &positions)
{
    TLineCutRequest cut;
    cut.text = StartOfText();
    cut.wide = fUnicode;
    cut.kinds = WChar_Kinds_Start();
    cut.characters = Count();
    cut.hit = hit.hit_pos_in_characters;
    cut.exact_hit_len = std::max(hit.exact_hit_len, hit.hit_characters);
    cut.line_characters = fCharactersToSaveonDisk;
    cut.blank_ignored_tags = fBlankIgnoredTags;
    if (!CutConcordanceLine(cut, line))
        return false;
    if (LineReachesAChunkEdge(cut))
        CutLineFromTheText(cut, int64_t(d.byte_position), line);
    if (!line.wide && Lines().OperatingInUnicode()) {
        // The lines of a Unicode list are UTF-16 whatever the text was.
        const QString wide = ConvertedToWideString(line.narrowText, uint32_t(Lines().CodepageFromLCID()));
        if (wide.size() == line.narrowText.size()) {
            line.wideText = wide;
            line.narrowText.clear();
            line.wide = true;
        }
    }
    d.conc_line = line.wide ? TConcordText::Wide(line.wideText) : TConcordText::Ansi(line.narrowText);
    d.midpoint = int16_t(std::min(line.midpoint, 32767));
    d.conc_line_chars = fCharactersToSaveonDisk;
    const int spanLeft = std::min({45, int(fContextSpan.left), int(fCollocSpan.left)});
    const int spanRight = std::max({55, int(fContextSpan.right), int(fCollocSpan.right)});
    const new_search_word_format_rec *word = fSearchWordItems ? fSearchWordItems->SearchWordRecPtr(hit.search_number) : nullptr;
    d.sw_contains_a_tag = word && word->contains_a_tag;
    positions = ComputeWordPositions(line, spanLeft, spanRight, d.sw_contains_a_tag);
    StoreWordPositions(positions, spanLeft, spanRight, d);
    return true;
}

bool TConcordBufferProcessor::LineReachesAChunkEdge(const TLineCutRequest &cut) const
{
    // Only a text read in chunks has edges inside it; the first chunk has
    // none before it, the last none after.
    if (!fReadTheWholeFile || fKnownConcordEntryPtr)
        return false;
    const int32_t half = cut.line_characters / 2;
    const bool textBefore = ChunkFrom() > 0;
    const bool textAfter = ChunkEnd() < FileHandledInfo.size;
    // The buffer ends in the space the reader appends.
    return (textBefore && cut.hit < half) ||
           (textAfter && int64_t(cut.hit) - half + cut.line_characters >= int64_t(cut.characters) - 1);
}

void TConcordBufferProcessor::CutLineFromTheText(const TLineCutRequest &cut, int64_t hitByte, TConcordLineCut &line)
{
    // Room for every character of the line on either side of the hit at
    // the most bytes one can take, and for characters the preparation
    // drops.
    // The stretch is read as the text is (a zipped text from its archive);
    // it reaches so far past the line on either side that a character its
    // ends cut lies outside the line.
    // Neither end may fall inside a UTF-8 sequence: the bytes of a cut one
    // would be read as a character of their own and every place after them
    // would be counted from the wrong byte, so the line would centre on
    // another character (or find none). A zipped text is no file of its own
    // to look into: unopened, it shows no sequence, and its stretch starts
    // where the alignment puts it.
    const int64_t reach = (int64_t(cut.line_characters) + int64_t(cut.exact_hit_len) + 64) * 4;
    QFile file(fFullFilename);
    static_cast<void>(file.open(QIODevice::ReadOnly));
    const TByteWindow window =
        WindowRoundByte(file, FileHandledInfo.size, hitByte, reach, reach, TextEncoding.isUtf16());
    file.close();
    if (window.end <= hitByte)
        return;
    TTextWindowReader reader(*this, cut, hitByte);
    TConcordLineCut fromText;
    if (reader.Cut(window.start, window.end, fromText))
        line = std::move(fromText);
}

int32_t TConcordBufferProcessor::StartOfWordHolding(int32_t at)
{
    const uint16_t *kinds = WChar_Kinds_Start();
    if (at <= 0 || at >= Count() || !ContinuesAWord(kinds[at]))
        return at;
    int32_t start = at;
    while (start > 0 && ContinuesAWord(kinds[start - 1]))
        --start;
    // Only a run that a word really starts (a letter, a digit or a tag)
    // makes the hit part of a word before it.
    while (start < at && !StartsAWord(kinds[start]))
        ++start;
    return start;
}

int32_t TConcordBufferProcessor::EndOfWordHolding(int32_t end)
{
    const uint16_t *kinds = WChar_Kinds_Start();
    if (end <= 0 || end >= Count() || !ContinuesAWord(kinds[end - 1]))
        return end;
    while (end < Count() && ContinuesAWord(kinds[end]))
        ++end;
    return end;
}

bool TConcordBufferProcessor::DoSearchFound(TSearchAndDoEngine *engine, TSearchFound_Rec &hit)
{
    TConcordanceList &lines = Lines();
    const int32_t wanted = fConcSettings.entries_wanted_per_sw;
    if (lines.LineLimitReached(wanted)) {
        lines.sw_limit_reached = true;
        if (engine)
            engine->FoundEnough();
        return false;
    }
    if (fRandomising && fRandomRange > 1 && (*fRandom)() % uint32_t(fRandomRange) != 0)
        return false;
    try {
        TConcordEntryRec d;
        d.extras = hit.count_stats;
        d.ExtraConcordEntryDatNum = TConcordEntryRec::AllExtras;
        // A hit inside a word (the fixed end of "*ness" in "darkness") is
        // placed where its word starts, which the count of words before it
        // already holds.
        const int32_t wordStart = StartOfWordHolding(hit.hit_pos_in_characters);
        const bool insideWord = wordStart < hit.hit_pos_in_characters;
        // The line centres on that word and marks all of it as the hit, as
        // it does a word matched from its start; the engine's own record of
        // the hit stays as it found it.
        TSearchFound_Rec placed = hit;
        if (insideWord) {
            const int32_t before = hit.hit_pos_in_characters - wordStart;
            placed.hit_pos_in_characters = wordStart;
            placed.hit_pos_in_wchar_kinds -= before;
            placed.hit_characters += before;
            placed.exact_hit_len += before;
        }
        // A hit that stops inside a word (the fixed start of "lov*" in
        // "lovely") is taken on to the word's end, for the same reason. The
        // hit's span is its exact length, tags inside it ("lo<i>ve</i>")
        // included; the line marks that span.
        const int32_t span = std::max(placed.exact_hit_len, placed.hit_characters);
        const int32_t hitEnd = placed.hit_pos_in_characters + span;
        const int32_t after = EndOfWordHolding(hitEnd) - hitEnd;
        placed.hit_characters = span + after;
        placed.exact_hit_len = span + after;
        const int64_t wordByte = BytePositions().ByteOf(wordStart);
        d.byte_position = uint32_t(std::clamp<int64_t>(wordByte, 0, UINT32_MAX));
        d.percent_of_file = PercentOfFile(wordByte);
        d.has_percent = true;
        // Most lines have neither context words nor tags: they share the
        // empty context-word list and keep no tag list (none saves and
        // reads as an empty one).
        d.other_context_words = NoContextWords();
        d.word_num = fWordsBeforeBuffer + hit.count_stats.words + (insideWord ? 0 : 1);
        d.filename_num = fCurrent_filenum;
        d.hit_characters = placed.hit_characters;
        TConcordLineCut line;
        TSpanPositions positions{};
        if (!BuildLine(placed, d, line, positions))
            return false;
        if (!ContextChecksPass(placed, line, positions, d))
            return false;
        CollectTagsAndContext(d, line);
        if (Checking_avoid_hits_within_X_chars && last_hit_word_num >= 0 &&
            d.word_num - last_hit_word_num <= allowed_last_word_gap)
            return false;
        if (fCanUserFilter && !PassesUserFilter(d))
            return false;
        return AddTheLine(engine, placed, d, line, positions);
    } catch (const std::exception &e) {
        if (keeping_log)
            AddToLogFile(QString(_MVSearchCopyProblem) + QStringLiteral(" ") + QString::fromUtf8(e.what()), false);
        throw Exception(QString(_MVSearchCopyProblem));
    }
}

TConcordBufferProcessor::TWindow TConcordBufferProcessor::WindowOf(const TConcordLineCut &line,
                                                                   const TSpanPositions &positions, int left,
                                                                   int right) const
{
    const int level = fConcSettings.context_stop_at;
    if (level > 0) {
        for (int p = SearchWordSpan - 1; p >= left; --p)
            if (positions[size_t(p)].barrier >= level) {
                left = p + 1;
                break;
            }
        for (int p = SearchWordSpan; p <= right; ++p)
            if (positions[size_t(p)].barrier >= level) {
                right = p;
                break;
            }
    }
    TWindow w;
    const TSortInfoRec &l = positions[size_t(left)];
    const TSortInfoRec &r = positions[size_t(right)];
    w.start = std::clamp(line.midpoint + l.start_position, 0, line.Length());
    w.end = std::clamp(line.midpoint + r.start_position + r.word_length, w.start, line.Length());
    return w;
}

bool TConcordBufferProcessor::SearchWindow(TAdditionalSearchAndDoEngine &engine, TBaseSearchItems &items, int index,
                                           const TConcordLineCut &line, const TWindow &window,
                                           const TSearchFoundEvent &found)
{
    if (window.end <= window.start)
        return false;
    new_search_word_format_rec *item = items.SearchWordRecPtr(index);
    if (!item)
        return false;
    QString wide;
    QByteArray narrow;
    engine.SetBufferInUnicode(line.wide);
    if (line.wide) {
        wide = line.wideText.mid(window.start, window.end - window.start);
        if (item->contains_a_tag)
            wide = MarkTagBracketsInSearchWord(wide + u' ');
        engine.PrepareFirst(wide.utf16(), 0, 0, found, {});
    } else {
        narrow = line.narrowText.mid(window.start, window.end - window.start);
        engine.PrepareFirst(narrow.constData(), 0, 0, found, {});
    }
    engine.HandleAllowables(wide_allowables, fLink.TextSettings().lang_details.symbols_allowed_at_end != 0,
                            fLink.TextSettings().lang_details.symbols_allowed_at_start != 0);
    engine.SearchAndDo(item, index);
    return true;
}

TContextWordItems *TConcordBufferProcessor::OwnContextWords(int32_t searchWord)
{
    if (searchWord < 0 || !fSearchWordItems || searchWord >= fSearchWordItems->Count())
        return nullptr;
    if (fOwnContextWords.size() < size_t(fSearchWordItems->Count()))
        fOwnContextWords.resize(size_t(fSearchWordItems->Count()));
    std::unique_ptr<TContextWordItems> &own = fOwnContextWords[size_t(searchWord)];
    if (!own) {
        own = std::make_unique<TContextWordItems>(fSearchWordItems->ignore_tags, fSearchWordItems->TheLCID(), true);
        own->AddASearchWord(fSearchWordItems->GetSearchWordRec(searchWord).sw_context_needed);
    }
    if (!fOwnContextEngine) {
        fOwnContextEngine =
            std::make_unique<TAdditionalSearchAndDoEngine>(fusing_Unicode, true, fSearchWordItems->TheLCID());
        fOwnContextEngine->SetRunContext(run());
    }
    return own.get();
}

bool TConcordBufferProcessor::ContextChecksPass(const TSearchFound_Rec &hit, const TConcordLineCut &line,
                                                const TSpanPositions &positions, TConcordEntryRec &d)
{
    const new_search_word_format_rec *word =
        fSearchWordItems ? fSearchWordItems->SearchWordRecPtr(hit.search_number) : nullptr;
    const bool ownContext = word && word->has_context_word && !word->sw_context_needed.isEmpty();
    const bool exclusionInUse =
        fConcSettings.exclusion_words_in_use && fExclusionWordItems && fExclusionEngine && fExclusionWordItems->Count() > 0;
    const bool contextInUse = ownContext || (fConcSettings.context_words_in_use && fContextWordItems && fContextEngine &&
                                             fContextWordItems->Count() > 0);
    if (!exclusionInUse && !contextInUse)
        return true;
    const TWindow window = WindowOf(line, positions, fContextSpan.left, fContextSpan.right);
    // The window is searched from its first character, not from the text's
    // jump-to position.
    const QScopedValueRollback<int32_t> fromTheWindowStart(run().Global_LowestJumpTo, 0);

    if (exclusionInUse && ExclusionWordInWindow(line, window))
        return false;
    if (!contextInUse)
        return true;
    TBaseSearchItems *items = nullptr;
    TAdditionalSearchAndDoEngine *engine = nullptr;
    if (ownContext) {
        items = OwnContextWords(hit.search_number);
        engine = fOwnContextEngine.get();
        fRequiring_all_context_words = false;
    } else {
        items = fContextWordItems;
        engine = fContextEngine.get();
        fRequiring_all_context_words = fContextWordItems->require_all_context_words;
    }
    if (!items || !engine)
        return true;
    const bool survives = ContextWordsInWindow(*engine, *items, line, window);
    if (keeping_log) {
        const QString shown = line.wide ? line.wideText.mid(window.start, window.end - window.start)
                                        : QString::fromLatin1(line.narrowText.mid(window.start, window.end - window.start));
        AddToLogFile((survives ? QStringLiteral("*** FOUND in ") : QStringLiteral("not found in ")) + shown, false);
    }
    if (!survives)
        return false;
    RecordContextWordPositions(line, window, positions, d);
    return true;
}

bool TConcordBufferProcessor::ExclusionWordInWindow(const TConcordLineCut &line, const TWindow &window)
{
    fExclusionWordFound = false;
    const TSearchFoundEvent found = [this](TSearchAndDoEngine *sender, TSearchFound_Rec &) {
        sender->FoundEnough();
        fExclusionWordFound = true;
        return true;
    };
    for (int j = 0; j < fExclusionWordItems->Count() && !fExclusionWordFound; ++j)
        SearchWindow(*fExclusionEngine, *fExclusionWordItems, j, line, window, found);
    return fExclusionWordFound;
}

bool TConcordBufferProcessor::ContextWordsInWindow(TAdditionalSearchAndDoEngine &engine, TBaseSearchItems &items,
                                                   const TConcordLineCut &line, const TWindow &window)
{
    fContextWordDetails.clear();
    fAllContextWordsFound = false;
    const TSearchFoundEvent found = [this](TSearchAndDoEngine *sender, TSearchFound_Rec &h) {
        fAContextWordFound = true;
        if (!fRequiring_all_context_words) {
            sender->FoundEnough();
            fAllContextWordsFound = true;
        }
        fContextWordDetails.push_back(h);
        return true;
    };
    for (int j = 0; j < items.Count(); ++j) {
        fAContextWordFound = false;
        SearchWindow(engine, items, j, line, window, found);
        if (fRequiring_all_context_words) {
            if (!fAContextWordFound)
                return false;
            if (j == items.Count() - 1)
                return true;
        } else if (fAContextWordFound) {
            return true;
        }
    }
    return false;
}

void TConcordBufferProcessor::RecordContextWordPositions(const TConcordLineCut &line, const TWindow &window,
                                                         const TSpanPositions &positions, TConcordEntryRec &d)
{
    for (const TSearchFound_Rec &h : fContextWordDetails) {
        const int at = window.start + h.hit_pos_in_characters - line.midpoint;
        for (int p = 0; p <= HighestSpan; ++p) {
            const TSortInfoRec &r = positions[size_t(p)];
            if (r.word_length > 0 && at >= r.start_position && at < r.start_position + r.word_length) {
                TSortInfoRec found;
                found.start_position = int16_t(p);
                found.word_length = int16_t(std::min(h.hit_characters, 32767));
                if (!d.other_context_words || d.other_context_words == NoContextWords())
                    d.other_context_words = std::make_shared<TSortInfoRecList>();
                d.other_context_words->Add(found);
                break;
            }
        }
    }
    fContextWordDetails.clear();
}

void TConcordBufferProcessor::CollectTagsAndContext(TConcordEntryRec &d, const TConcordLineCut &line)
{
    static const std::vector<TextTagRec> noTags;
    const std::vector<TextTagRec> &tags = fTagHandler ? fTagHandler->ArrayOfTagfileTags : noTags;
    TTagColours defaults;
    defaults.foreground = Doc().Colours.plain_text_colour;
    defaults.background = Doc().Colours.plain_background;
    bool holdsTagFileTags = false;
    // The tags are collected in the processor's own list, and the line
    // keeps a list only when it holds a tag.
    fLineTags.Clear();
    CollectTagPositions(line, tags, defaults, fLineTags, holdsTagFileTags);
    if (holdsTagFileTags)
        Lines().fHasTagFileData = true;
    const uint32_t codePage = uint32_t(Lines().CodepageFromLCID());
    const TTagContext context = ComputeTagContext(Retaining_Section_Starts ? &SectionStarts : nullptr,
                                                  d.byte_position, fLineTags, line, tags, holdsTagFileTags, codePage);
    if (fLineTags.Count() > 0)
        d.tag_positions_in_line = std::make_shared<TTagPositionsList>(fLineTags);
    else
        d.tag_positions_in_line.reset();
    fCurrent_tag_Context = context.text;
    fCurrent_tag_context_sw_nearness = context.distance;
    fCurrent_tag_context_Ptrpos = context.ptrpos;
    d.tag_context = line.wide ? TConcordText::Wide(context.text)
                              : TConcordText::Ansi(WideCharToMultiByte(codePage, 0, context.text));
    d.tag_context_distance_from_SW = context.distance;
    d.tag_context_sort_Ptrpos = uint8_t(std::clamp(context.ptrpos, 0, 255));
}

bool TConcordBufferProcessor::PassesUserFilter(const TConcordEntryRec &d)
{
    if (!fUserFilter)
        return true;
    const QString file = fFullFilename;
    // The line's units as the filter takes them, alive until it returns.
    const QString wide = d.conc_line.WideText();
    const QByteArray narrow = d.conc_line.AnsiText();
    const void *text = d.conc_line.IsUnicode() ? static_cast<const void *>(wide.utf16())
                                               : static_cast<const void *>(narrow.constData());
    try {
        return fUserFilter(text, int32_t(d.midpoint), int32_t(d.hit_characters), d.byte_position,
                           int32_t(Lines().LCID()), d.conc_line.IsUnicode() ? 65535 : 0,
                           reinterpret_cast<const char16_t *>(file.utf16())) != 0;
    } catch (...) {
        return false;
    }
}

bool TConcordBufferProcessor::AddTheLine(TSearchAndDoEngine *engine, const TSearchFound_Rec &hit, TConcordEntryRec &d,
                                         const TConcordLineCut &line, const TSpanPositions &positions)
{
    TConcordanceList &lines = Lines();
    last_hit_word_num = d.word_num;
    const int sw = hit.search_number;
    while (lines.sws_found_counter.size() <= sw)
        lines.sws_found_counter.append(0);
    ++lines.sws_found_counter[sw];
    if (lines.sws_found_counter[sw] > fConcSettings.entries_wanted_per_sw) {
        --lines.sws_found_counter[sw];
        lines.sw_limit_reached = true;
        if (engine)
            engine->FoundEnough();
        return false;
    }
    if (run().Global_LowestJumpTo > 0) {
        d.extras = TSearchStatsRec();
        d.word_num = 0;
        const int32_t next = TSharedChosenFilesClass::NextJumpPosition(fThis_text_file);
        const int64_t from = FirstByteOfBuffer();
        if (next <= 0 || next < from) {
            if (engine)
                engine->FoundEnough();
        } else if (engine) {
            run().Global_LowestJumpTo = JumpToCharacterAt(BytePositions(), Count(), TextIsUnicode(), next);
            engine->SetLowestJumpToChanged(true);
        }
    }
    d.sw_number = sw;
    d.textfile_date = fThis_text_file.base.text_date;
    const new_search_word_format_rec *word = fSearchWordItems ? fSearchWordItems->SearchWordRecPtr(sw) : nullptr;
    if (word && word->ambiguous) {
        d.sw_starts = int16_t(positions[SearchWordSpan].start_position);
        d.sw_finishes = int16_t(std::min(line.hit_end - line.midpoint, 32767));
    }
    lines.unit_length_pending.fill(true);
    if (d.tag_positions_in_line)
        d.tag_positions_in_line->extrainfo.centre_sw_position = d.midpoint + positions[SearchWordSpan].start_position;
    const int32_t index = lines.AddLine(std::move(d));
    if (fSearchWordItems && fSearchWordItems->Count() >= 2 && lines.ListType() <= MaxListType) {
        const int8_t column = PredefinedSetColumnNumber[size_t(lines.ListType())];
        if (column >= 0 && index >= 0)
            lines.SetACategoryString(index, column, word ? word->typed_in_widestr : QString());
    }
    if (const TConcordanceEntry *added = lines.Line(index); ConcordNoteNextLine && added) {
        const TConcordEntryRec &made = added->fData;
        const QString text = WideLine(made.conc_line, uint32_t(lines.CodepageFromLCID()));
        const int32_t from = std::max(0, int32_t(made.midpoint) - 20);
        ProgressReporter->ProgressShortMessage(QString::number(lines.Count()) + QStringLiteral(" .... ") +
                                               text.mid(from, 50) + QStringLiteral(" ...."));
        ConcordNoteNextLine = false;
        fConcordShowIndividualProgress();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Re-reading one line

bool TConcordBufferProcessor::RebuildKnownLine()
{
    TConcordEntryRec &d = *fKnownConcordEntryPtr;
    THitBytePositions bytes = BytePositionsOf(*this);
    // The character holding the hit's byte (a byte inside a character, as an
    // odd one of a UTF-16 text, means the character it belongs to).
    int32_t hitIndex = -1;
    for (int32_t i = 0; i < Count(); ++i) {
        if (bytes.ByteOf(i) > int64_t(fKnownHitByte))
            break;
        hitIndex = i;
    }
    if (hitIndex < 0)
        return true;
    TSearchFound_Rec hit;
    hit.search_number = d.sw_number;
    hit.hit_characters = d.hit_characters;
    hit.exact_hit_len = d.hit_characters;
    hit.hit_pos_in_characters = hitIndex;
    hit.hit_pos_in_wchar_kinds = hitIndex;
    TConcordEntryRec rebuilt = d;
    rebuilt.other_left_collocs.Clear();
    rebuilt.other_right_collocs.Clear();
    if (!rebuilt.other_context_words)
        rebuilt.other_context_words = NoContextWords();
    TConcordLineCut line;
    TSpanPositions positions{};
    if (!BuildLine(hit, rebuilt, line, positions))
        return true;
    const bool hadContext = !d.tag_context.IsNull() && !d.tag_context.IsEmpty();
    const TStoredWord oldContext = d.tag_context;
    const int32_t oldDistance = d.tag_context_distance_from_SW;
    const uint8_t oldPtr = d.tag_context_sort_Ptrpos;
    CollectTagsAndContext(rebuilt, line);
    if (hadContext) {
        rebuilt.tag_context = oldContext;
        rebuilt.tag_context_distance_from_SW = oldDistance;
        rebuilt.tag_context_sort_Ptrpos = oldPtr;
    }
    d = rebuilt;
    fKnownLineRebuilt = true;
    return true;
}

bool TConcordBufferProcessor::RereadLine(TConcordEntryRec &line, uint32_t knownHit, int64_t &fileSize)
{
    fileSize = 0;
    const QString name = FullNameOfChosenText(fone_data_to_process);
    QFile file;
    if (!OpenNamedFile(file, name, QIODevice::ReadOnly))
        return false;
    fileSize = file.size();
    if (int64_t(knownHit) >= fileSize)
        return false;
    // The text's encoding as its reader decides it (a UTF-16 text without
    // its mark is UTF-16 too): it sets the bytes a character may take and
    // keeps the window's ends off the middle of a unit or a sequence.
    const bool utf16 = DecideTextFileEncoding(file, TextSettingsCodePage(), TTextFileUse::Reading).isUtf16();
    const int perChar = utf16 ? 2 : 4;
    const int64_t C = std::max(fCharactersToSaveonDisk, line.conc_line_chars);
    SetCharactersToSaveOnDisk(int32_t(C));
    const TByteWindow window = WindowRoundByte(file, fileSize, int64_t(knownHit), (C / 2 + 1) * perChar,
                                               (C - C / 2 + line.hit_characters + 1) * perChar, utf16);
    const int64_t start = window.start;
    const int64_t end = window.end;
    file.close();

    fReadTheWholeFile = false;
    StartReadingFrom = uint32_t(start);
    SpareBufferSize = int32_t(end - start) + 2;
    fKnownConcordEntryPtr = &line;
    fKnownHitByte = knownHit;
    fKnownLineRebuilt = false;
    const bool ok = SetupTheBuffer() && ReadAndProcess(-1);
    fKnownConcordEntryPtr = nullptr;
    return ok && fKnownLineRebuilt;
}

bool TConcordBufferRereader::Reread(T_WholeConcordHolder &document, const TConcordRereadRequest &request,
                                    TConcordEntryRec &line, int64_t &file_size)
{
    TConcordBufferProcessor processor(&document, false, {}, document.fSWs.get(), nullptr, nullptr, nullptr, nullptr,
                                      ListTypeOf(TListKind::Concordance),
                                      FoldsToPrecomposed(document.TextSettings), request.file,
                                      document.TextTagHandler);
    processor.SetCharactersToSaveOnDisk(request.characters_to_save);
    return processor.RereadLine(line, request.known_hit, file_size);
}
