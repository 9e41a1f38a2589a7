#pragma once
// The buffer processor: reads one chosen text chunk by chunk (2 MiB each,
// cut after a line break by the text memory stream), gives every character
// its 16-bit kind (char_kinds_buffer.h), runs the fixed pre-processing and
// hands each prepared chunk to ProcessAChunkOfFile, which the corpus tools'
// processors override.
//
// The tool document is reached through TBufferDocument: only its text
// settings and the current tool are needed here.
//
// Pre-parsed copies: with May_Save_MVbufferfile set, the prepared chunks of a
// text are kept in "<text>.MVpreparsed" next to it and taken from there the
// next time instead of reading and preparing the text again (whole-file
// reads of plain files only: never for a window or a zip member). The copy is
// written under a temporary name and appears only once every chunk of a run
// is in it; its header (TBufferSignature) records the text's size and
// modification time and a fingerprint of every setting that shapes the
// prepared text, and a copy that does not match them, or whose blocks do not
// add up, is ignored and written anew. Layout after the 840-byte header, for
// each chunk: (chunk 0 only) the 56-byte TFileHandledRec; the text as an
// int32 count and its units; int32 n and n uint16 kinds (count + 2); the
// 80-byte TBufferDetailsRec; the section starts as an int32 count and, for
// each, the tag as an int32 count and UTF-16 units and its int64 byte
// position.

#include "core/TagHandlingGeneral.h"
#include "core/text_memory_stream.h"

#include "outside/char_kinds_buffer.h"
#include "outside/file_utils.h"
#include "outside/mdef.h"
#include "outside/mdef_section_starts.h"
#include "outside/run_context.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// What the processor needs of the tool document.
class TBufferDocument {
public:
    virtual ~TBufferDocument() = default;
    virtual textsett_rec32 &TextSettings() = 0;
    // The tool the document belongs to (a TToolNumber: WordlistTool for
    // word lists).
    virtual int32_t CurrentTool() const = 0;
    // The run the document's texts are read in: its stop level is what ends
    // a text's reading early.
    virtual TRunContext &Run() const { return ProcessRunContext(); }
};

// The text-selection entries: entries 1 to RequiredSelectionEntries form
// groups of EntriesPerSelectionGroup, and every group in use needs one of
// its entries found in a text; a text holding any later entry in use is
// refused.
constexpr int TextSelectionEntries = 28;
constexpr int RequiredSelectionEntries = 12;
constexpr int EntriesPerSelectionGroup = 3;

// The codes of a selection pattern that stand for a kind of character.
constexpr uint32_t PatternDigits = 27;  // a digit and the digits that follow it
constexpr uint32_t PatternLetter = 30;  // one letter

// Finds a selection entry in a text of count characters, from `from`: the
// first string exactly; when the second flag is set, the characters after it
// must fit the second string as a pattern (PatternDigits, PatternLetter, any
// other code one character); when the third
// string is set it must occur at or after the match. The 0-based place of
// the first such match, or -1; matchEnd (when given) receives the place
// after the first string and the pattern.
int32_t FindSelectionEntryW(const Ttext_select_betweensW &entry, const char16_t *text, const uint16_t *kinds,
                            int32_t count, int32_t from = 0, int32_t *matchEnd = nullptr);
int32_t FindSelectionEntryA(const Ttext_select_betweensA &entry, const char *text, const uint16_t *kinds,
                            int32_t count, int32_t from = 0, int32_t *matchEnd = nullptr);

// The settings-store values that shape how every text is prepared: read
// from the store for one text with FromStore, or once for a whole run by an
// engine that reads many texts with the same settings (each read of the store
// looks at its file again).
struct TBufferSetupSettings {
    int32_t ignoreTagsSpan = 0;
    bool tagsTranslateWanted = false;
    bool tagsWanted = false;
    bool tagsExcludeWanted = false;
    QString endOfTextHeader;
    // The selection entries, 1 to TextSelectionEntries at index 0 on; read
    // only while selecting texts at all is on.
    bool textSelectingAtAll = false;
    std::array<Ttext_select_betweensW, TextSelectionEntries> selections{};

    static TBufferSetupSettings FromStore();
};

using TOnUnicodeChangeEvent = std::function<void(bool IsUnicode)>;
using TUpdateAllFileHandledInfoEvent = std::function<void(const TFileHandledRec &thisfile, bool first_file)>;

class TBufferProcessor : public TTextChunkOwner {
public:
    TBufferProcessor(TBufferDocument *AWH, bool aIsFirstFile, bool AMay_Save_MVbufferfile,
                     bool ARequiringPrecomposedCharacters, int32_t L,
                     const TChosenFileDetailsFullRec &Adata_to_process, TTextTagHandler *ATagHandler,
                     TOnUnicodeChangeEvent AnOnUnicodeChange = {},
                     TUpdateAllFileHandledInfoEvent aOnUpdateAllFileHandledInfo = {});
    ~TBufferProcessor() override;
    TBufferProcessor(const TBufferProcessor &) = delete;
    TBufferProcessor &operator=(const TBufferProcessor &) = delete;

    virtual bool AcceptPreProcessedText() { return true; }
    virtual void HandleTextStatsAtEndOfBuffer(int32_t thisChunk, int32_t TotalChunksOfFile)
    {
        (void)thisChunk;
        (void)TotalChunksOfFile;
    }
    virtual bool SetupTheBuffer();
    virtual bool ProcessAChunkOfFile(int32_t filenum, int32_t chunknum, int32_t chunksToDo)
    {
        (void)filenum;
        (void)chunknum;
        (void)chunksToDo;
        return false;
    }
    // A chunk that ends before the text's first jump position is read and
    // pre-processed but not handed to ProcessAChunkOfFile: a tool that counts
    // the words of the whole text counts this chunk's here.
    virtual void ChunkPassedOver(int32_t filenum, int32_t chunknum)
    {
        (void)filenum;
        (void)chunknum;
    }

    // One chunk of a pre-parsed copy, read from or written to the stream at
    // its position. False when a block is short or does not fit.
    virtual bool ReadBufferFromStream(QIODevice &Stream, int32_t chunknum, int32_t chunksToDo);
    virtual bool SaveBufferToStream(QIODevice &Stream, int32_t chunknum, int32_t chunksToDo);

    bool ReadAndProcess(int32_t fnum);

    // KIND_CUT_LOWER_CASE for each character of a lower-case word at the
    // text's start or after a blank, a control character or punctuation.
    void CutLowerCaseWords();
    void CutUpperCaseWords() {}
    void Capitalise();

    // The pre-processing of one chunk.
    bool DoAllPreProcessing(int32_t count, int32_t chunknum, int32_t chunksToDo);
    // Its steps: the tags (only parts of the text, the header, text
    // segments, tag-file tags to remove, keep or translate, the default
    // tags), in that order; then, after the allowed characters, the
    // characters filtered out (mid-word punctuation, control characters,
    // excess spaces, which shrink the text).
    void PreProcessTags(int32_t count, int32_t chunknum);
    void FilterCharacters(int32_t count);
    // Marks the text rejected unless it meets the selection criteria.
    bool TextMeetsCriteria();
    // Blanks the header up to and including the first end-of-header marker
    // found (in list order, ignoring case); true when one was found.
    bool CutHeader();
    void HandleAllowables();
    void RemoveDefaultTags();
    void MarkDefaultTags();

    uint16_t *WChar_Kinds_Start() { return fwchar_kinds.data(); }
    const std::vector<uint16_t> &Kinds() const { return fwchar_kinds; }
    // The chunk's text: UTF-16 units or bytes, Count() characters.
    void *StartOfText() { return fText.data(); }
    bool TextIsUnicode() const { return fUnicode; }
    int32_t Count() const { return BufferDetails.ValidBufferCharacters; }
    QString TextAsString() const;
    // The byte of the text file at which the chunk's first character lies
    // (after the text's mark in its first chunk), and the byte after its
    // last.
    int64_t FirstByteOfChunk() const;
    int64_t ChunkEnd() const { return fReadingPreParsed ? BufferDetails.chunk_ended_at : fChunkEndedAt; }
    // The byte at which the chunk was read from: 0 for the text's first.
    uint32_t ChunkFrom() const { return fReadingPreParsed ? BufferDetails.chunk_from : fChunkFrom; }
    // The chunk's UTF-16 text in place, without a copy; empty for an 8-bit
    // chunk. Valid until the next chunk is read.
    QStringView TextView() const;
    // For a chunk decoded from UTF-8: the marks of the UTF-8 bytes that its
    // units take, made as it was decoded, while no step since has changed a
    // unit into one that UTF-8 encodes in another number of bytes without
    // noting it among the rewrites; null otherwise (the bytes must then be
    // counted on the text).
    const std::vector<TUtf8Mark> *Utf8MarksOfText() const { return fUtf8MarksHold ? &fUtf8Marks : nullptr; }
    // For a UTF-16 chunk: the places, in increasing order, where a step of
    // the preparation (translating, marking or blanking tags, blanking
    // punctuation, controls, the header or parts left out) changed a unit
    // into one that UTF-8 encodes in another number of bytes, each with the bytes it lost, so that a UTF-8
    // text's bytes can still be counted as its file holds them.
    const std::vector<TUtf8Rewrite> &Utf8RewritesOfText() const { return fUtf8Rewrites; }
    // Where the fold to precomposed characters left the chunk's text fewer
    // bytes than its file holds, in the file's own encoding.
    const std::vector<TUtf8Rewrite> &FoldShrinksOfText() const { return fFoldShrinks; }

    // TTextChunkOwner
    bool TextSettingsMustUseUnicode() const override;
    void SetTextSettingsMustUseUnicode() override;
    uint32_t TextSettingsCodePage() const override;
    uint32_t TextSettingsLCID() const override;
    QString CharactersKeptInWords() const override;
    bool RequiringPrecomposedCharacters() const override { return fRequiringPrecomposedCharacters; }
    void SetUseUnicode(bool useUnicode) override;
    void UnicodeChanged(bool useUnicode) override;
    int32_t HtmlTagSpan() const override { return ftag_clearing_max; }

    TBufferSignature Save_MVbufferfile_check;
    TChosenFileDetailsFullRec fone_data_to_process;
    int32_t fThis_List = 0;
    bool IsFirstFile = false;
    bool fCheckingBetween = false;
    bool fHandlingOnlyPartsOfTexts = false;
    bool fMarking_Text_Elements = false;
    bool file_analysed = false;
    bool fReadTheWholeFile = true;
    bool has_MVBufferFile = false;
    bool May_Save_MVbufferfile = false;
    int32_t fChunksToDo = 0;
    int32_t fHeaderLengthInChars = 0;
    int32_t ftag_clearing_max = 0;
    QString fFullFilename;
    TTextTagHandler *fTagHandler = nullptr;
    TOnUnicodeChangeEvent fOnUnicodeChange;
    TUpdateAllFileHandledInfoEvent fOnUpdateAllFileHandledInfo;
    TBufferDocument *WH = nullptr;
    // The run the texts are read in: the document's, or the process's.
    TRunContext &RunContext() const override { return WH ? WH->Run() : ProcessRunContext(); }
    bool Removing_Punctuation = false;
    TFileHandledRec FileHandledInfo;
    // The text's encoding as the shared decision has it (the text memory
    // stream's, or the text file's own for a pre-parsed copy): which bytes
    // of the file a character of the buffer stands for.
    TTextFileEncoding TextEncoding;
    TBufferDetailsRec BufferDetails;
    TSectionStartsList SectionStarts;
    int32_t SpareBufferSize = 10000;
    int32_t WordListTagTreatment = 0;
    bool Retaining_TagFileTags = false;
    bool Retaining_Section_Starts = false;
    bool Compacting_Text = false;
    bool Clearing_All_Control_Chars = false;
    bool Cutting_Header = false;
    bool Marking_IgnoreTags = false;
    bool Removing_unwanted_TagFile_Tags = false;
    bool Removing_IgnoreTags = false;
    bool Translating_Tags = false;
    bool Clearing_Excess_Spaces = false;
    uint32_t StartReadingFrom = 0;
    std::array<Ttext_select_betweensW, TextSelectionEntries> ftext_select_atall_W{};
    std::array<Ttext_select_betweensA, TextSelectionEntries> ftext_select_atall_A{};
    int64_t CurrentStreamSize = 0;
    QString bufferFilename;
    int64_t KnownBytePosition = 0;
    bool LittleEndian = false;
    int32_t FileSignatureBytes = 0;
    bool PleaseConvertTheFileToUnicode = false;
    // The settings SetupTheBuffer takes instead of reading the store, when
    // the processor's run read them already; owned by the run.
    const TBufferSetupSettings *RunSetupSettings = nullptr;
    // The text's name goes to the progress display as reading starts; an
    // engine over many small texts turns this off and names them itself at
    // most every so often, since every report may reach the settings store.
    bool AnnounceTextName = true;
    uint32_t fTextSignature = 0;
    QString wide_allowables;
    QString End_Of_Header;

protected:
    bool ReadAndProcessAChunk(int32_t chunknum, int32_t fnum, TMyMemoryStream &stream);
    // The decision taken on the text file itself.
    TTextFileEncoding EncodingOfTextFile() const;
    bool MakeKinds();
    // The pre-parsed copy of the text.
    bool ReadPreParsedBuffer(int32_t chunknum);
    void SavePreParsedFile(int32_t chunknum);
    void FinishPreParsedFile(bool complete);
    bool PreParsedFileIsWhole(QIODevice &file, const TBufferSignature &head);
    int64_t SettingsFingerprint() const;
    TBufferSignature CurrentSignature() const;

    std::vector<uint16_t> fwchar_kinds;
    QByteArray fText;  // the chunk's text, with room for a terminator
    // What a chunk of the pre-parsed copy is read into before it is taken.
    QByteArray fSpareText;
    std::vector<uint16_t> fSpareKinds;
    bool fUnicode = false;
    bool fRequiringPrecomposedCharacters = false;
    std::vector<TUtf8Mark> fUtf8Marks;
    bool fUtf8MarksHold = false;
    std::vector<TUtf8Rewrite> fUtf8Rewrites;
    std::vector<TUtf8Rewrite> fFoldShrinks;
    // A step changed units of the text into others (the marks no longer
    // hold).
    void TextUnitsChanged() { fUtf8MarksHold = false; }
    // The file byte of each character of the chunk as it now stands
    // (BytePositionsOf), for the tag handler's section and media tags.
    std::function<int64_t(int32_t)> FileByteCounter() const;
    // Where the chunk being prepared lay in the text file.
    uint32_t fChunkFrom = 0;
    uint32_t fChunkEndedAt = 0;
    // The pre-parsed copy of this run: read from, or being written.
    bool fPreParsedWanted = false;
    bool fReadingPreParsed = false;
    std::unique_ptr<QIODevice> fPreParsedIn;
    std::unique_ptr<TAtomicSave> fPreParsedOut;  // the copy being written, until whole
    int32_t fChunksWritten = 0;
    int64_t fFingerprint = 0;
};

// Buffer routines of the pre-processing. Text is UTF-16 (in_Unicode) or
// bytes; p the kinds; n_characters the characters of the buffer.
// A UTF-16 text's places whose units these four change into ones of another
// UTF-8 length are added to rewrites when given (in increasing order).
void MarkUnwantedTags(char16_t switch_on, char16_t switch_off, void *fStartOfText, uint16_t *p,
                      int32_t n_characters, bool in_Unicode, int32_t aTag_clearingLimit,
                      std::vector<TUtf8Rewrite> *rewrites = nullptr);
void BlankUnwantedTags(char16_t switch_on, char16_t switch_off, void *fStartOfText, uint16_t *p,
                       int32_t n_characters, bool in_Unicode, int32_t aTag_clearingLimit,
                       std::vector<TUtf8Rewrite> *rewrites = nullptr);
void BlankOutMidWordPunctuation(void *fStartOfText, uint16_t *p, uint16_t unwanted, uint16_t surrounded,
                                int32_t n_characters, bool in_Unicode, std::vector<TUtf8Rewrite> *rewrites = nullptr);
void BlankOutUnwantedsTest(void *fStartOfText, uint16_t *p, uint16_t unwanted, int32_t n_characters,
                           bool in_Unicode, std::vector<TUtf8Rewrite> *rewrites = nullptr);
// Removes every character whose kind is exactly `unwanted`, moving the rest
// of the text and its kinds down; the new length in characters.
int32_t ShrinkOutUnwanteds(void *fStartOfText, uint16_t *p, uint16_t unwanted, int32_t n_characters,
                           bool in_Unicode);
// Overwrites with `replacement` every run of characters of kind `unwanted`
// that does not start inside [hit_place, hit_place + hit_characters).
void BlankOutUnwanteds(int32_t hit_place, void *fStartOfText, uint16_t *p, uint16_t unwanted,
                       uint16_t replacement, int32_t hit_characters, int32_t n_characters, bool in_Unicode);
// Clears the kinds of every stretch holding a digit, out to the nearest
// space, blank, control, tag or marker kind on either side; the number of
// stretches.
int32_t RemoveNumbers(uint16_t *p, int32_t n_characters);
