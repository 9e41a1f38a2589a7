#pragma once
// The analysis behind Glyphcensus, without a window: decoding the bytes of a
// text (UTF-8 with or without its mark, UTF-16 in either byte order, or the
// code page of the language, as the suite's shared text reader decides),
// cutting a header, and counting either every character (a surrogate pair is
// one character with its own code point) with the letter positions 1 to 10 of
// words, or the character n-grams of words with their position in the word.
// A byte-order mark is never counted, whichever encoding carries it.

#include "programs/glyphcensus/glyphcensus_lists.h"
#include "outside/mdef.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <map>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

class QIODevice;

enum TMyAnalysis : uint8_t { characters = 0, chargrams = 1 };

// How much of a file is read at a time: a text is counted block by block and
// never held whole.
inline constexpr qint64 kGlyphBlockBytes = qint64(1) << 20;
// How much of the last text is kept to be shown (UTF-16 units): its
// beginning.
inline constexpr qsizetype kShownTextUnits = qsizetype(1) << 20;

inline constexpr int kLetterPositions = 10;
// Letter positions are counted for these codes only.
inline constexpr int kFirstPositionCode = 65;
inline constexpr int kLastPositionCode = 65500;

class TGlyphAnalysis {
public:
    TGlyphAnalysis();

    // Settings of a run.
    TMyAnalysis analysis = characters;
    int32_t chargram_length = 3;
    bool allow_spaces_in_chargrams = false;
    bool merge_case = false;
    QString header_to_cut;
    fixed_lang_details_rec32 li;
    bool middle_chars_in_numbers = false;
    // How long the counting runs between two yields to the event loop (the
    // clock is read once every TDueByTime::DefaultClockCheckEntries characters).
    std::chrono::milliseconds yield_interval{50};

    // Zeroes the counts and empties the tree (a new run).
    void StartRun();
    // Decodes and analyses one text; false (and nothing counted) for bytes
    // that are not a text (LooksBinary).
    bool AnalyseBytes(const QByteArray &bytes);
    // The same for the text a device holds from its start to its end, read
    // blockBytes at a time: the counts are those of the whole text whatever
    // the block size, a character whose bytes or units two blocks share
    // included. The device is read through up to four times (the binary
    // test, the encoding, the header when one is to be cut, the counting).
    bool AnalyseDevice(QIODevice &device, qint64 blockBytes = kGlyphBlockBytes);
    // Bytes that no text holds: outside UTF-16 (marked, or unmarked of even
    // length as the shared reader finds it by the look of its opening
    // bytes), a NUL byte, or more than one byte in 16 that is a control other
    // than tab, line and page breaks, escape and the old end-of-file mark.
    static bool LooksBinary(const QByteArray &bytes);
    static bool LooksBinary(QIODevice &device, qint64 blockBytes = kGlyphBlockBytes);
    // The text that the bytes decode to, as AnalyseBytes analyses it (before
    // the header cut), counting its encoding.
    QString DecodedText(QByteArray bytes);
    // Cut and case merge, then the counting of the chosen analysis.
    void AnalyseText(QString text);

    // The character rows: every code with a count, and 9 and 13 always.
    void BuildCharacterRows(TCharDataList &list) const;
    // The n-gram rows in the tree's order.
    void BuildCharGramRows(TCharGramList &list);

    // Counts by code point (0 to 10FFFF).
    int64_t Count(int code) const;
    int64_t PositionCount(int position, int code) const;
    // The code points above FFFF that were counted, in order.
    QList<char32_t> SupplementaryCodes() const;

    int32_t unicode_texts = 0;
    int32_t unicode_reversed_texts = 0;
    int32_t UTF8_Texts = 0;
    int32_t files_processed = 0;
    // The beginning of the last text analysed, up to kShownTextUnits.
    QString last_text;

    TCharGramTree CharGramTree;

private:
    struct TFoundEncoding;
    // Which encoding the device's text is in, from its mark or the shared
    // reader's decision.
    TFoundEncoding FindEncoding(QIODevice &device) const;
    void CountEncoding(const TFoundEncoding &found);
    // Decodes the device's text from after its mark, block by block, handing
    // each piece to take (the first byte-order mark of the text dropped).
    static bool DecodeDevice(QIODevice &device, const TFoundEncoding &found, qint64 blockBytes,
                             const std::function<void(QString &&)> &take);

    // The counting of one text, piece by piece. Positions are counted up to
    // a margin before the end of what has come, so that a character's kind,
    // its letter position and the n-grams from it are settled by the text
    // after it; a few characters before the first uncounted one are kept for
    // the kinds of those.
    void StartText();
    void Feed(QString piece, bool last);
    qsizetype Margin() const;
    void CharacterKinds(const QString &text);
    qsizetype CountCharacters(const QString &text, qsizetype from, qsizetype end);
    qsizetype CountCharGrams(const QString &text, qsizetype from, qsizetype end);
    void FlushCharGrams();

    QString window_;
    qsizetype counted_ = 0;  // in window_: the first unit not yet counted
    int position_ = 0;       // the letter position of the last letter counted
    bool previousLetter_ = false;

    std::vector<uint16_t> fwchar_kinds;
    std::vector<int64_t> data;                 // 65536 counts
    std::vector<int64_t> word_position_data;   // kLetterPositions x 65536
    // Characters beyond the Basic Multilingual Plane are rare: a map keeps
    // their counts and letter positions.
    std::map<char32_t, std::array<int64_t, kLetterPositions + 1>> supplementary_;  // [0] the count
    // N-grams are counted here during the run and handed to the tree once,
    // in hash order, so that texts whose n-grams come sorted (word lists) do
    // not degrade the unbalanced tree into a list.
    QHash<QString, std::array<int64_t, 3>> pending_;
};
