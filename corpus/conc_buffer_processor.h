#pragma once
// The concordancer's text processor: reads one source text through the
// buffer processor and, chunk by chunk, searches it for every search word;
// each hit becomes a concordance line of the document (cut round the hit,
// with its word positions, tags and tag context) unless a filter drops it:
// the context words, the exclusion words, random sampling, hits too close
// to the line before, or the user's own line filter in a library.
//
// It can also rebuild one known line from a stretch read again from its
// source text, wider than before (the re-read of the concordance list).
//
// The user's line filter is the export "HandleConcordanceLine" of the
// library that the settings store names (used only while its concordance
// switch is on):
//   extern "C" int32_t HandleConcordanceLine(const void *line, int32_t midpoint,
//       int32_t hit_characters, uint32_t byte_position, int32_t lcid,
//       int32_t unicode, const char16_t *file_name);
// line is the line's UTF-16 units or 8-bit bytes (unicode 65535 or 0); a
// non-zero result keeps the line. A C++ exception thrown by it counts as 0
// and drops that line only; a crash inside the user's code ends the program.

#include "core/buffer_processor.h"
#include "core/search_engines.h"
#include "corpus/conc_line_building.h"
#include "corpus/concordance_document.h"

#include <QLibrary>
#include <QScopedValueRollback>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

// Called after a line that was noted for the user.
using TConcordShowIndividualProgress = std::function<void()>;

using THandleConcordanceLine = int32_t (*)(const void *, int32_t, int32_t, uint32_t, int32_t, int32_t,
                                           const char16_t *);
constexpr const char *HandleConcordanceLineExport = "HandleConcordanceLine";
// The user-filter switch of the settings store for concordances.
constexpr int32_t ConcordanceUserFilterKind = 1;
// Characters of context per line when the settings keep none.
constexpr int32_t DefaultCharactersToSaveOnDisk = 200;

// Set (by a window's timer, say) to have the next line that is added shown
// as progress: the processor shows its number and text, calls the creator's
// individual-progress event and clears the flag.
extern bool ConcordNoteNextLine;

// The seed of the sampling generator for the processors created from now on;
// without one each is seeded from the clock.
void SetConcordanceSamplingSeed(std::optional<uint32_t> seed);

// The document as the buffer processor sees it; set up before the processor
// itself (a base class of it).
class TConcordBufferDocumentLink {
protected:
    class TLink : public TBufferDocument {
    public:
        explicit TLink(T_WholeConcordHolder *doc) : doc_(doc) {}
        textsett_rec32 &TextSettings() override;
        int32_t CurrentTool() const override;
        TRunContext &Run() const override;

    private:
        T_WholeConcordHolder *doc_;
        textsett_rec32 fallback_;
    };
    explicit TConcordBufferDocumentLink(T_WholeConcordHolder *doc) : fLink(doc) {}
    TLink fLink;
};

// The settings each text's processor of a concordance run reads, read once
// as the run begins (the run takes the rest of its settings then too). While
// one lives on this thread, every processor made for the run's document takes
// them from it instead of from the settings store again for each of its
// texts; processors of other documents (a concordance made while the run
// waits for the user) read the store. An inner one takes over from an outer
// one until it ends.
class TConcordRunSettings {
public:
    explicit TConcordRunSettings(const T_WholeConcordHolder *document);
    ~TConcordRunSettings();
    TConcordRunSettings(const TConcordRunSettings &) = delete;
    TConcordRunSettings &operator=(const TConcordRunSettings &) = delete;

    // The one in force on this thread for the document, or null.
    static const TConcordRunSettings *For(const T_WholeConcordHolder *document);

    TConcSettingsRec32 conc;
    bool maySaveBufferFile = false;
    bool randomising = false;
    int32_t randomRange = 0;
    bool useUserFilter = false;
    // What every text's preparation reads (tag-file tags wanted among them).
    TBufferSetupSettings buffer;

private:
    const T_WholeConcordHolder *document_ = nullptr;
    // The one in force before this one, back when this one ends.
    QScopedValueRollback<const TConcordRunSettings *> outer_;
};

class TConcordBufferProcessor : private TConcordBufferDocumentLink, public TBufferProcessor {
public:
    // A run over one chosen text. The item sets and the engine are the
    // caller's; context, exclusion and tag-context items may be null.
    TConcordBufferProcessor(T_WholeConcordHolder *document, bool aIsFirstFile,
                            TConcordShowIndividualProgress aConcordShowIndividualProgress,
                            TSearchWordItems *searchWordItems, TContextWordItems *contextWordItems,
                            TExclusionWordItems *exclusionWordItems, TTagContextWordItems *tagContextWordItems,
                            TSearchAndDoEngine *searchAndDoEngine, int32_t listType,
                            bool aRequiringPrecomposedCharacters, const TChosenFileDetailsFullRec &chosenText,
                            TTextTagHandler *tagHandler);
    ~TConcordBufferProcessor() override;

    bool SetupTheBuffer() override;
    bool ProcessAChunkOfFile(int32_t filenum, int32_t chunknum, int32_t chunksToDo) override;
    // Counts the chunk's words: a text's word count is the whole text's.
    void ChunkPassedOver(int32_t filenum, int32_t chunknum) override;
    void HandleTextStatsAtEndOfBuffer(int32_t, int32_t) override {}

    // The found event of the search engine; true when the hit became a line.
    bool DoSearchFound(TSearchAndDoEngine *engine, TSearchFound_Rec &hit);
    void DoWordCount(TSearchAndDoEngine *engine, TSearchStatsRec &stats);
    void UnicodeChange(bool flag);

    // Rebuilds `line` from a window of its source text read round its byte
    // position: cut again, C characters wide (C its conc_line_chars), its tags
    // collected again and its tag context made when it had none. False (the
    // line as it was) when the text cannot be read or the hit's byte lies
    // outside it.
    bool RereadLine(TConcordEntryRec &line, uint32_t knownHit, int64_t &fileSize);

    int32_t CharactersToSaveOnDisk() const { return fCharactersToSaveonDisk; }
    void SetCharactersToSaveOnDisk(int32_t value);
    bool SkipPunctuation() const { return fSkipPunctuation; }
    void SetSkipPunctuation(bool value) { fSkipPunctuation = value; }
    const QString &CurrentTagContext() const { return fCurrent_tag_Context; }
    bool UserFilterBound() const { return fCanUserFilter; }
    // The words of the chunks processed so far, each counted whole however
    // far its searches went.
    int32_t WordsInText() const { return fWordsBeforeBuffer; }

    bool Checking_avoid_hits_within_X_chars = false;
    int32_t allowed_last_word_gap = 0;
    int32_t last_hit_word_num = -1000;
    int32_t fCurrent_filenum = 0;

private:
    struct TWindow {
        int32_t start = 0;  // in the line
        int32_t end = 0;
    };

    T_WholeConcordHolder &Doc() const { return *fDocument; }
    TConcordanceList &Lines() const { return *fDocument->fConcordanceList; }
    // The run the document makes: its Stop and its text counts.
    TRunContext &run() const { return fDocument ? fDocument->Run() : ProcessRunContext(); }
    void BindUserFilter();
    bool BuildLine(TSearchFound_Rec &hit, TConcordEntryRec &d, TConcordLineCut &line, TSpanPositions &positions);
    // A line cut from the buffer that would reach past the chunk into the
    // text before or after it.
    bool LineReachesAChunkEdge(const TLineCutRequest &cut) const;
    // The first character of the word that character `at` of the buffer
    // lies inside; `at` itself when it starts a word or lies in none.
    int32_t StartOfWordHolding(int32_t at);
    // The end of the word that the character before `end` lies in; `end`
    // itself when that character ends its word or holds none.
    int32_t EndOfWordHolding(int32_t end);
    // The line cut again from a stretch of the text read round the hit's
    // byte, as it is cut from a text held whole; the line stays as it was
    // when the stretch cannot be read.
    void CutLineFromTheText(const TLineCutRequest &cut, int64_t hitByte, TConcordLineCut &line);
    bool ContextChecksPass(const TSearchFound_Rec &hit, const TConcordLineCut &line, const TSpanPositions &positions,
                           TConcordEntryRec &d);
    // The steps of ContextChecksPass. An exclusion word lies in the window.
    bool ExclusionWordInWindow(const TConcordLineCut &line, const TWindow &window);
    // The context words the line needs lie in the window: one of them, or
    // every one when all are required; the hits go to fContextWordDetails.
    bool ContextWordsInWindow(TAdditionalSearchAndDoEngine &engine, TBaseSearchItems &items,
                              const TConcordLineCut &line, const TWindow &window);
    // Each context word found, as the span position it lies in and its
    // length, in the entry's other context words.
    void RecordContextWordPositions(const TConcordLineCut &line, const TWindow &window,
                                    const TSpanPositions &positions, TConcordEntryRec &d);
    TWindow WindowOf(const TConcordLineCut &line, const TSpanPositions &positions, int left, int right) const;
    // Searches the window of the line for the items with the engine; found
    // is called per hit. False when the window is empty.
    bool SearchWindow(TAdditionalSearchAndDoEngine &engine, TBaseSearchItems &items, int index,
                      const TConcordLineCut &line, const TWindow &window, const TSearchFoundEvent &found);
    void CollectTagsAndContext(TConcordEntryRec &d, const TConcordLineCut &line);
    bool PassesUserFilter(const TConcordEntryRec &d);
    // Takes d over as the list's new line.
    bool AddTheLine(TSearchAndDoEngine *engine, const TSearchFound_Rec &hit, TConcordEntryRec &d,
                    const TConcordLineCut &line, const TSpanPositions &positions);
    void SweepNearbyHits(int32_t chunkStartCount, int32_t wordStartCount, int32_t searchWord);
    bool RebuildKnownLine();
    // How the buffer's characters map onto its file's bytes: by the text's
    // encoding, never by comparing lengths.
    TBufferSource SourceOfBuffer() const;
    int64_t FirstByteOfBuffer() const;
    THitBytePositions &BytePositions();
    // A file byte's place in its file, in per cent of the file's bytes
    // (rounded), 0 when the size is not known.
    uint8_t PercentOfFile(int64_t byte) const;
    TContextWordItems *OwnContextWords(int32_t searchWord);

    T_WholeConcordHolder *fDocument = nullptr;
    TConcordShowIndividualProgress fConcordShowIndividualProgress;
    TConcSettingsRec32 fConcSettings;
    std::vector<TSearchFound_Rec> fContextWordDetails;
    // The tags of the line being made, before the line takes them.
    TTagPositionsList fLineTags;
    TCollocSpan fCollocSpan;
    TCollocSpan fContextSpan;
    bool fRequiring_all_context_words = false;
    bool fCanUserFilter = false;
    bool fRandomising = false;
    bool fExclusionWordFound = false;
    bool fTagContextWordFound = false;
    bool fAContextWordFound = false;
    bool fAllContextWordsFound = false;
    bool fSkipPunctuation = false;
    bool fusing_Unicode = false;
    bool fBlankIgnoredTags = false;
    bool fTagsWanted = false;
    TTagContextWordItems *fTagContextWordItems = nullptr;
    TContextWordItems *fContextWordItems = nullptr;
    TExclusionWordItems *fExclusionWordItems = nullptr;
    TSearchWordItems *fSearchWordItems = nullptr;
    std::unique_ptr<TAdditionalSearchAndDoEngine> fContextEngine;
    std::unique_ptr<TAdditionalSearchAndDoEngine> fExclusionEngine;
    std::unique_ptr<TAdditionalSearchAndDoEngine> fOwnContextEngine;
    std::vector<std::unique_ptr<TContextWordItems>> fOwnContextWords;
    TSearchAndDoEngine *fSearchAndDoEngine = nullptr;
    int32_t fCharactersToSaveonDisk = 0;
    int32_t fCurrent_tag_context_sw_nearness = 0;
    int32_t fCurrent_tag_context_Ptrpos = 0;
    int32_t fRandomRange = 1;
    std::optional<std::mt19937> fRandom;  // while sampling
    TConcordEntryRec *fKnownConcordEntryPtr = nullptr;
    uint32_t fKnownHitByte = 0;
    bool fKnownLineRebuilt = false;
    QString fCurrent_tag_Context;
    TChosenFileDetailsFullRec fThis_text_file;
    QLibrary fUserLibrary;
    THandleConcordanceLine fUserFilter = nullptr;
    // The lines' unit lengths, told by the scans of this processor's engines.
    TUnitEndHandlers fUnitEnds;
    // The search engine it was given and the context and exclusion engines
    // it made, those there are.
    std::vector<TSearchAndDoEngine *> ownEngines() const;
    // Words of the chunks before the current one.
    int32_t fWordsBeforeBuffer = 0;
    // Where the current buffer's hits lie in the file; worked out at the
    // buffer's first hit (a buffer without one needs no look at its bytes).
    std::optional<THitBytePositions> fBytePositions;
};

// The re-read of single lines for the concordance list, through the text
// processor; installed with SetConcordanceRereader.
class TConcordBufferRereader : public TConcordanceRereader {
public:
    bool Reread(T_WholeConcordHolder &document, const TConcordRereadRequest &request, TConcordEntryRec &line,
                int64_t &file_size) override;
};
