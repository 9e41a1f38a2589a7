#pragma once
// The buffer processor: reads one chosen text chunk by chunk (2 MiB each,
// cut after a line break by the text memory stream), gives every character
// its 16-bit kind (char_kinds_buffer.h), runs the fixed pre-processing and
// hands each prepared chunk to ProcessAChunkOfFile, which the corpus tools'
// processors override.
//
// The tool document is reached through TBufferDocument: only its text
// settings and the current tool are needed here.

#include "core/TagHandlingGeneral.h"
#include "core/text_memory_stream.h"

#include "outside/char_kinds_buffer.h"
#include "outside/mdef.h"
#include "outside/mdef_section_starts.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Header of a pre-parsed file (840 bytes). The first bytes of spareB record
// what the file was made from: the text's size and modification time and a
// fingerprint of the settings that shaped the prepared text.
struct TBufferSignature : TFixedRecord<TBufferSignature, 840> {
    int32_t version_num = 0;
    int64_t text_size = 0;          // spareB @4
    int64_t text_modified_ms = 0;   // spareB @12
    int64_t settings_fingerprint = 0;  // spareB @20
    std::array<uint8_t, 804> spare{};
    std::array<char16_t, 4> signature_const{};
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.version_num);
        f(4, r.text_size);
        f(12, r.text_modified_ms);
        f(20, r.settings_fingerprint);
        f(28, r.spare);
        f(832, r.signature_const);
    }
};
constexpr std::array<char16_t, 4> BufferSignatureChars{0x0008, 0x0063, 0xFEFF, 0xAE99};

// Details of the current buffer (80 bytes).
struct TBufferDetailsRec : TFixedRecord<TBufferDetailsRec, 80> {
    uint8_t HasMediaTags = 0;
    uint8_t HasSectionTags = 0;
    std::array<uint8_t, 2> reserved_2{};
    int32_t ValidBufferCharacters = 0;
    std::array<uint8_t, 4> SectionStarts_slot{};  // the list lives in memory only
    TTagsFoundArray ArrayOfTextMarkersFound{};
    std::array<uint8_t, 36> spare{};
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.HasMediaTags);
        f(1, r.HasSectionTags);
        f(2, r.reserved_2);
        f(4, r.ValidBufferCharacters);
        f(8, r.SectionStarts_slot);
        f(12, r.ArrayOfTextMarkersFound);
        f(44, r.spare);
    }
};

// What the processor needs of the tool document.
class TBufferDocument {
public:
    virtual ~TBufferDocument() = default;
    virtual textsett_rec32 &TextSettings() = 0;
    // The tool the document belongs to (0 word lists).
    virtual int32_t CurrentTool() const = 0;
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

    bool ReadAndProcess(int32_t fnum);

    // Kinds 8 for each lower-case word.
    void CutLowerCaseWords();
    void CutUpperCaseWords() {}
    void Capitalise();

    // The pre-processing of one chunk.
    bool DoAllPreProcessing(int32_t count, int32_t chunknum, int32_t chunksToDo);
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

    // TTextChunkOwner
    bool TextSettingsMustUseUnicode() const override;
    void SetTextSettingsMustUseUnicode() override;
    uint32_t TextSettingsCodePage() const override;
    bool RequiringPrecomposedCharacters() const override { return fRequiringPrecomposedCharacters; }
    void SetUseUnicode(bool useUnicode) override;
    void UnicodeChanged(bool useUnicode) override;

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
    bool Removing_Punctuation = false;
    TFileHandledRec FileHandledInfo;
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
    QString wide_allowables;
    QString End_Of_Header;

protected:
    bool ReadAndProcessAChunk(int32_t chunknum, int32_t fnum, TMyMemoryStream &stream);
    bool MakeKinds();

    std::vector<uint16_t> fwchar_kinds;
    QByteArray fText;  // the chunk's text, with room for a terminator
    bool fUnicode = false;
    bool fRequiringPrecomposedCharacters = false;
};

// Buffer routines of the pre-processing. Text is UTF-16 (in_Unicode) or
// bytes; p the kinds; n_characters the characters of the buffer.
void MarkUnwantedTags(char16_t switch_on, char16_t switch_off, void *fStartOfText, uint16_t *p,
                      int32_t n_characters, bool in_Unicode, int32_t aTag_clearingLimit);
void BlankUnwantedTags(char16_t switch_on, char16_t switch_off, void *fStartOfText, uint16_t *p,
                       int32_t n_characters, bool in_Unicode, int32_t aTag_clearingLimit);
void BlankOutMidWordPunctuation(void *fStartOfText, uint16_t *p, uint16_t unwanted, uint16_t surrounded,
                                int32_t n_characters, bool in_Unicode);
void BlankOutUnwantedsTest(void *fStartOfText, uint16_t *p, uint16_t unwanted, int32_t n_characters,
                           bool in_Unicode);
