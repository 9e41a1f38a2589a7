#pragma once
// The batch converter's engine: reads one text file (or imports one), applies
// the chosen steps in their fixed order and saves the result in place or
// into a target folder that mirrors the folders below the search root.
//
// The order of the steps (each runs only when its operation is chosen):
//   1 code page of the locale; no-confirmation files answer "yes to all"
//   2 load (unless a Word, spreadsheet or PDF import makes the text)
//   3 cut up to and including HeaderToCut     4 paragraph numbering
//   5 Word / spreadsheet import               6 code page
//   7 into Unicode                            8 Unix line ends
//   9 multi-word units                       10 lemmatising
//  11 chunk extraction                       12 column-tagged input
//  13 PDF import                             14 line-break removal
//  15 word_TAG to word<TAG>                  16 word_TAG to <TAG>word
//  17 swap tag and word                      18 HTML entities
//  19 mark-up removal                        20 XML simplification
//  21 quotes and dashes                      22 character replacement
//  23 search and replace                     24 redundant line ends
//  25 redundant spaces                       26 subtitle timing
//  27 scrambling
// Steps that other units provide reach the engine through TFormatmillSteps.

#include "core/search_engines.h"
#include "programs/formatmill/file_convert_type.h"
#include "programs/formatmill/file_filter_type.h"
#include "programs/formatmill/formatmillsearchengine.h"
#include "programs/formatmill/plaintextreader_unit.h"

#include <QIODevice>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

struct TXML_SimplicationRec {
    QString XML_start;
    QString XML_End;
    QStringList Removals;
};

struct TNumberInsertRec {
    int32_t min_characters = 0;
    QString required_text;
    QString template_;  // "template" is a C++ keyword
    bool at_para_start = false;
};

// Answers a confirmation question: 6 yes, 5 skip this one, 9 no to all, 10
// yes to all.
using TOnConfirmMessage = std::function<int32_t(const QString &context, const QString &rule)>;
using TOnProgress = std::function<void(int32_t n, int32_t out_of)>;

// What became of one file of a run whose saves are batched: converted and
// saved under saved_filename (renamed_from naming the name it would have had
// when that was held), or not, and why.
struct TConversionOutcome {
    QString source;
    bool converted = false;
    QString saved_filename;
    QString renamed_from;
    QString failure_reason;
};
using TOnConversionOutcome = std::function<void(const TConversionOutcome &)>;

class TAtomicSaveBatch;

// Whether the text can be written in the encoding with every character kept:
// only an 8-bit page can lack one (it would be written as "?").
bool TextFitsEncoding(QStringView text, const TTextFileEncoding &encoding);

// The answers of TOnConfirmMessage.
constexpr uint16_t ConfirmYes = 6;
constexpr uint16_t ConfirmSkip = 5;
constexpr uint16_t ConfirmNoToAll = 9;
constexpr uint16_t ConfirmYesToAll = 10;

// The filler that a replacement leaves where it gives characters up; every
// filler (the text's own U+F8FF among them) goes once an instruction is done.
constexpr char16_t ConversionFiller = 0xF8FF;

// The code pages offered for step 6, "none" first.
extern const std::array<QString, 15> CodepageConversionNames;

class TFormatmill;

// What the steps that go through the text in order carry from one piece of
// it to the next when a text is converted in pieces. The whole text is one
// piece, its last; each file starts afresh.
struct TStepCarry {
    bool last = true;                   // the piece is the text's last
    int32_t paragraphsNumbered = 0;     // step 4
    int64_t columnLength = 0;           // step 12: the running length of its pieces
    int64_t columnBlock = 0;            //   and the multiple of 80 that has reached
    bool wordTagInsideTag = false;      // step 15
    bool wordTagDividerPending = false;
    bool tagWordInsideTag = false;      // step 16
    QString tagWordHeld;                // its word not yet ended, from the word's start
    qsizetype tagWordUnderscore = -1;   // the word's last "_" in tagWordHeld, or -1
};

// One pending longer replacement.
struct TInsertedTextRec {
    int32_t text_convert_num = 0;    // index of the instruction
    int32_t hit_number = 0;          // the number at the number wildcard, 0 when none
    int32_t hit_place_in_chars = 0;  // offset of the hit from the buffer's start
    int32_t exact_hit_len = 0;
};

// The pending replacements of one instruction, in the order of their hits.
// They are held in blocks, 16 bytes each: a text with a hit in every line
// keeps them at a fraction of the text, and never copies them all to grow.
class TInsertedTextPositionList {
public:
    void Add(const TInsertedTextRec &e) { items_.push_back(e); }
    int Count() const { return int(items_.size()); }
    const TInsertedTextRec &Item(int i) const { return items_.at(size_t(i)); }
    TInsertedTextRec &Item(int i) { return items_.at(size_t(i)); }
    void Clear() { items_ = {}; }

private:
    std::deque<TInsertedTextRec> items_;
};

// The steps other units provide. Each reads and writes the engine's text
// (engine.plain, storing through StoreTextDirect). An empty entry leaves the
// text as it is, except where its line says otherwise.
struct TFormatmillSteps {
    std::function<void(TFormatmill &)> ParagraphNumbering;  // 4
    // 5, by extension: the text of a .doc or .docx file, or of every sheet of
    // an .xls workbook; false gives the file up. Missing: the file is not
    // converted.
    std::function<bool(TFormatmill &, const QString &fullname, QString &text)> ReadWordDocument;
    std::function<bool(TFormatmill &, const QString &fullname, QString &text)> ReadDOCXDocument;
    std::function<bool(TFormatmill &, const QString &fullname, QString &text)> ImportSpreadsheet;
    std::function<void(TFormatmill &)> JoinMultiWordUnits;  // 9
    std::function<void(TFormatmill &)> Lemmatise;           // 10
    // 11: false when no chunk was found. Missing: the file is not saved.
    std::function<bool(TFormatmill &)> ExtractChunks;
    std::function<void(TFormatmill &)> ColumnTaggedInput;   // 12
    // 13: the PDF text of the file; empty gives the file up (also when missing).
    std::function<QString(TFormatmill &, const QString &fullname)> PDFText;
    std::function<void(TFormatmill &)> RemoveLineBreaks;    // 14
    std::function<void(TFormatmill &)> COCOAToWordTag;      // 15
    std::function<void(TFormatmill &)> COCOAToTagWord;      // 16
    std::function<void(TFormatmill &)> SwapTagAndWord;      // 17
    std::function<void(TFormatmill &)> XMLSimplify;         // 20
    std::function<void(TFormatmill &)> StraightenQuotes;    // 21
    std::function<void(TFormatmill &)> ReplaceChars;        // 22
    // 26: may change the output name.
    std::function<void(TFormatmill &, QString &outputName)> SubtitleTiming;
    // 27: holds the scrambled form in plain (SetEncryptedString). Missing,
    // or leaving no scrambled form: the file is not saved.
    std::function<void(TFormatmill &)> Scramble;
};

class TFormatmill : public TSearchAndDoEngine {
public:
    // An empty AConfirmMessage installs the built-in handler, which answers 5
    // (skip, ask again) to every question.
    TFormatmill(bool ABufferInUnicode, bool ASearchWordsInUnicode, uint32_t anLCID, uint16_t *ABufferDetails,
                TOnConfirmMessage AConfirmMessage = {});
    ~TFormatmill() override;

    // Instructions (once per run).
    bool TranslationFileProcessed(const QString &FileName, TFileConvertType how);
    bool TranslationOneOffStringsProcessed(const QString &antes, const QString &depois, bool sensit, bool whole,
                                           bool confirm, bool cut_space, bool cut_enter, bool is_literal);
    bool PreparedForConversion();
    // The lemma library's count callback.
    void LemmasInLemmaFile(int32_t n, const QString &mess);

    // Forgets the outputs of the last run: a run never replaces a file it
    // has written itself.
    void StartRun();

    // Converts and saves one file; true when it was converted and saved.
    // When false, failure_reason says why. An output replaces only its own
    // source (saving in place): when its name is held by any other file,
    // link or folder, or by an earlier output of the run, it is saved as
    // "name (2).ext" (or the next free number); renamed_from then holds the
    // name it would have had and saved_filename the one it got.
    bool ConvertedAFile(const QString &fullname, const QString &head_dir, const QString &alternate_dir,
                        int32_t tag_span, uint32_t anLCID, TSetOfTFileConvertType conv_actions,
                        bool AWithNoConfirmation, bool ConvertToOtherDir);

    // The content filter: loads the file into plain, looks for the text (or
    // any text of search_strings) where place says, and deletes, moves or
    // copies the file into alternate_dir (optionally into a sub-folder named
    // after the text found). With HandleMissing a file lacking the text is
    // copied (or, for a move, moved) into PutMissingTo and is never deleted;
    // the result then stays false. A destination that is the file itself is
    // left alone, a destination file is replaced only by a complete copy,
    // and an empty destination folder fails. True when the file held the
    // text and the action succeeded. A copy, move or folder that failed
    // leaves failure_reason saying why (empty otherwise).
    bool FilteredAFile(const QString &fullname, const QString &alternate_dir, const QStringList *search_strings,
                       const QString &text_string, const QString &before_string, const QString &between1_string,
                       const QString &between2_string, TFileFilterType action_wanted, TFileFilterPlaceType place,
                       bool HandleMissing, const QString &PutMissingTo, bool BuildASubDir,
                       bool try_all_search_strings, bool addTXT, bool filterintoUnicode);

    // Step 6 on the current text.
    void ConvertCodepage();
    // Step 23 on the current text.
    void SearchAndReplace();

    const TOnConfirmMessage &OnConfirmMessage() const { return fOnConfirmMessage; }
    void SetOnConfirmMessage(TOnConfirmMessage handler);
    // With a handler, the files of a run are saved in batches whose waits
    // for the disk are shared (TAtomicSaveBatch): a converted text's file
    // gets its name only when its batch settles. Every file's outcome, the
    // failures too, then goes to the handler in the order of the files,
    // each once its file has its name (or has failed); ConvertedAFile's
    // answer says only whether the text was converted and written.
    // SettleSaves() settles what is pending; the end of the engine does too,
    // without telling the handler. Without a handler every file is saved
    // whole before ConvertedAFile returns.
    void SetOnConversionOutcome(TOnConversionOutcome handler);
    void SettleSaves();

    const TOnProgress &OnProgress() const { return fOnProgress; }
    void SetOnProgress(TOnProgress handler) { fOnProgress = std::move(handler); }
    uint16_t WinCodepageConvert() const { return fWinCodepageConvert; }
    void SetWinCodepageConvert(uint16_t cp) { fWinCodepageConvert = cp; }

    TFormatmillSteps Steps;
    // Read and kept by the steps that carry something from piece to piece.
    TStepCarry StepCarry;

    // A step on the whole text: plain's text through step, its result
    // stored as plain's text. The lines go before the step runs and the
    // text before the result is stored, so that at most the text and its
    // result are held, not the lines beside them (a step that takes the
    // text by value may let it go sooner still).
    template <class Step>
    void ReplaceWholeText(Step &&step)
    {
        plain.StoreTextDirect(step(plain.TakeText()));
    }

    // A text file (at least StreamingFromBytes long) whose steps all work on
    // each line alone, or on pieces that carry an open tag, comment or
    // script into the next (ConvertedInPieces), is converted in pieces of about
    // StreamingPieceBytes: the whole text is never held, the window answers
    // between pieces (a stop ends a file not yet read through, with nothing
    // written) and OnProgress reports the KiB done out of the file's. The
    // output is the same as the whole-text conversion's, which is far slower
    // and holds the text several times over. Other texts are held whole and
    // may not reach MaxDodgyTextFileSize. A piece is small enough for its
    // text to be still in the processor's cache when it is written, which
    // the system copies several times faster than text made long before. A
    // file of at most StreamingWholeReadBytes is read once, whole, and its
    // pieces taken from memory; a longer one is read through for its
    // encoding first, and then again piece by piece.
    qint64 StreamingFromBytes = 0;
    qsizetype StreamingPieceBytes = qsizetype(256) << 10;
    qint64 StreamingWholeReadBytes = qint64(16) << 20;
    bool ConvertedInPieces(TSetOfTFileConvertType conv_actions) const;

    QString converted_str;
    bool SaveInUnicode = false;
    TPlainTextReaderCType1 plain;
    TFormatmillTranslationList conversionlist;
    std::unique_ptr<TTextConvertSWItems> sws;
    TInsertedTextPositionList insert_positions;
    uint16_t confirm_status = 0;
    int32_t lemmas_handled = 0;
    int32_t current_search_num = 0;
    bool fcut_all_tags = false;
    bool fcut_double_crlf = false;
    bool fcut_space = false;

    bool MWU_UnderscoreIgnoreCase = false;
    bool inserting_para_numbers = false;
    bool force_TXT_regardless = false;
    int32_t SRT_seconds_to_add = 0;
    int32_t lemma_total = 0;
    QList<QPair<QString, int32_t>> ColumnTaggedTemplate;
    QString TargetFolder;
    QString CopyOrMoveFolder;
    QString CharsToReplace;
    TXML_SimplicationRec XML_Simplication;
    QChar MWU_LinkingChar = u'_';
    QChar COCOA_divider = u'_';
    QChar ReplacementChar = QChar(0xFFFF);  // U+FFFF deletes
    std::unique_ptr<QStringList> TagsNotToSwap;
    QStringList MWU_UnderscoreList;
    QStringList FilterSearchStrings;
    QString Encrypt_Str;
    QString Lemma_Filename;
    QString ExtractBegin, ExtractContains, ExtractEnd, ExtractChunkMarker;
    QString FilterIfContaining, FilterBeforeStr, FilterBetween1, FilterBetween2;
    QString saved_filename;
    QString failure_reason;
    QString renamed_from;
    QString HeaderToCut;
    QString ParaGraphMarker;
    TNumberInsertRec numbering_specs;

private:
    bool convertedAFile(const QString &fullname, const QString &head_dir, const QString &alternate_dir,
                        int32_t tag_span, TSetOfTFileConvertType conv_actions, bool ConvertToOtherDir);
    // The steps of convertedAFile: the source read (or emptied for an
    // import), the conversions that make or recode the text (steps 3 to 13),
    // those that change its layout and mark-up (14 to 27), and the text
    // cleaned and saved. Each answers false once failed() has said why.
    bool loadedSource(const QString &fullname, bool importing);
    bool convertedSource(const QString &fullname, QString &outputName, TSetOfTFileConvertType conv_actions);
    bool convertedLayoutAndMarkup(QString &outputName, int32_t tag_span, TSetOfTFileConvertType conv_actions);
    bool savedConversion(const QString &outputName, const QString &head_dir, const QString &alternate_dir,
                         TSetOfTFileConvertType conv_actions, bool ConvertToOtherDir);
    bool importedWordOrExcel(const QString &fullname, QString &outputName);
    // The conversion in pieces (file_conversion_streamed.cpp), in its
    // steps: the source opened and its encoding decided, the encodings read
    // and written, the folders the output makes (gone again with a text
    // found to be none), and the pieces read, run through the steps that
    // work line by line, and written.
    bool streamedConversion(const QString &fullname, const QString &head_dir, const QString &alternate_dir,
                            int32_t tag_span, TSetOfTFileConvertType conv_actions, bool ConvertToOtherDir);
    struct TStreamedSource;
    struct TStreamedEncodings {
        uint32_t readPage = 0;  // of 8-bit text
        TTextFileEncoding written;
        bool lineSteps = false;  // quotes or characters replaced
        // Steps that go through the text in order: paragraph numbering,
        // multi-word units, column-tagged input, word_TAG rewritten,
        // subtitle timing.
        bool textSteps = false;
        int32_t tagSpan = 0;     // of mark-up removal
        // Written as the suite's Unicode, in NFC: into the target folder with
        // "into Unicode", or over-written when the page lacks a character.
        bool unicodeSave = false;
        // Set when the pieces are only checked against the written 8-bit
        // page: nothing is written, and a character it lacks sets this and
        // ends the pass.
        bool *lacksCharacter = nullptr;
    };
    // What a piece does with a line longer than a piece may hold: refuses
    // the file, is cut inside the line, or holds the whole line.
    enum class TLongLine : uint8_t { Refused, Cut, Held };
    bool openedStreamedSource(const QString &fullname, TStreamedSource &source);
    TStreamedEncodings streamedEncodings(const TTextFileEncoding &encoding, TSetOfTFileConvertType conv_actions,
                                         bool ConvertToOtherDir);
    // Whether every character of the converted text is one the written 8-bit
    // page holds: the pieces are converted once more without being written.
    bool streamedTextFits(TStreamedSource &source, const TStreamedEncodings &encodings,
                          TSetOfTFileConvertType conv_actions);
    QStringList foldersTheOutputMakes(const QString &head_dir, const QString &alternate_dir,
                                      bool ConvertToOtherDir) const;
    QString pieceThroughLineSteps(QString piece, TSetOfTFileConvertType conv_actions, bool lineSteps);
    // Hands each piece of the text (its line breaks CR LF) to each, from the
    // start; false when each does, or with why when the file cannot be read
    // or a stop came.
    bool readPieces(TStreamedSource &source, uint32_t readPage,
                    const std::function<bool(QString piece, bool last)> &each, QString &why,
                    TLongLine longLine = TLongLine::Refused);
    // The piece through a step that reads and stores plain's text, as the
    // whole text would have gone; the last piece ends its last line.
    QString pieceThroughStep(QString piece, const std::function<void(TFormatmill &)> &step, bool last);
    // Whether HeaderToCut occurs in the text; false with why on a failed read.
    bool headerFound(TStreamedSource &source, uint32_t readPage, QString &why);
    bool writtenPieces(TStreamedSource &source, const TStreamedEncodings &encodings,
                       TSetOfTFileConvertType conv_actions, QIODevice &out, QString &why);
    bool saved(const QString &outputName, const QString &head_dir, const QString &alternate_dir,
               TSetOfTFileConvertType conv_actions, bool ConvertToOtherDir);
    // The name the output is saved under: in place, or in the target folder
    // below the sub-folders of the source (made), with the extension its
    // steps give it, numbered when the name is held; also in saved_filename.
    // Empty once failed() has said why.
    QString savedName(const QString &outputName, const QString &head_dir, const QString &alternate_dir,
                      TSetOfTFileConvertType conv_actions, bool ConvertToOtherDir);
    // The folder a copy goes into: the target folder, below it the source's
    // sub-folders under the search root.
    static QString outputFolder(const QString &outputName, const QString &head_dir, const QString &alternate_dir);
    // Runs the save under the name and records it as an output of the run.
    bool savedAs(const QString &name, const std::function<bool(const QString &, QString &)> &save);
    // The output written by write() saved under the name: through the
    // run's batch when there is one, else whole.
    bool savedFile(const QString &to, const std::function<bool(QIODevice &)> &write, QString &error);
    // What the batch tells the handler of the file being converted.
    std::function<void(bool, const QString &)> settledOutcome() const;
    bool failed(const QString &reason);
    QString unusedOutputName(const QString &name) const;
    bool hitFound(TSearchFound_Rec &found, char16_t *buffer, qsizetype bufferLength);
    void applySpan(const TConverterParametersRec &rec, char16_t *buffer, qsizetype bufferLength);
    QString appliedInstruction(const char16_t *buffer, qsizetype bufferLength);
    bool appliedInstructionInPlace(QString &text);
    QString replacementWithNumber(const TConverterParametersRec &rec, int32_t number) const;

    TOnConfirmMessage fOnConfirmMessage;
    TOnProgress fOnProgress;
    TOnConversionOutcome fOnConversionOutcome;
    std::unique_ptr<TAtomicSaveBatch> saveBatch;
    // Whether the file being converted was handed to the batch.
    bool savePending = false;
    uint16_t fWinCodepageConvert = 0;
    // The files written in this run, by their cleaned absolute names.
    QSet<QString> writtenThisRun;
    // The file being converted.
    QString sourceName;
};
