#pragma once
// The read-only view of one index that the analyses over it ask (the
// association pass, the cluster pass, moving windows, the statistics export):
// position to type (Tokens, Token), type to text (Word), type to frequency
// (Frequency) and type to positions (Positions), with the counts and the
// texts' mark-up sections that go with them. The view changes nothing of the
// index; the handler that owns the files makes it (TIndexHandler::View) once
// the types a computation needs are read, and it lives no longer than the
// handler's files.
//
// Types are looked up among the types last read into the handler's type
// tree; StoredType reads ".types" itself, whatever minimum the tree was read
// with.

#include "corpus/index_files.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TIndexHandler;
class TMVStatsList;
class TSectionStartsList;
class TTokenRecordReader;
class TTypeIndexTree;

class TIndexView {
public:
    explicit TIndexView(TIndexHandler &index);
    ~TIndexView();
    TIndexView(TIndexView &&) noexcept;
    TIndexView(const TIndexView &) = delete;
    TIndexView &operator=(const TIndexView &) = delete;
    TIndexView &operator=(TIndexView &&) = delete;

    // --- position to type
    // The token entries of the index, and the records that can be read (the
    // same in a sound index).
    int32_t TokenEntries() const;
    int32_t Records() const;
    // count consecutive records from position (1 to MaxPhraseWords of them);
    // false, with nothing read, when they are not all there. They are read
    // through a map of ".tokens" made at the first call, so only for an
    // index whose records are all in the file: one opened read-only or
    // saved (as the passes make sure when they read the types again).
    bool Tokens(int32_t position, int32_t count, TTokensFileRec *into) const;
    bool Token(int32_t position, TTokensFileRec &rec) const { return Tokens(position, 1, &rec); }
    // Visits every record from the first to the last, read from the stream
    // in large blocks; false when a read falls short.
    bool EveryToken(const std::function<void(const TTokensFileRec &)> &visit) const;

    // --- type to text and frequency
    // The record of a type (its word, frequency and first position), or null
    // for a type the tree does not hold.
    const TIndexTypeRec *Type(uint32_t type) const;
    const QString *Word(uint32_t type) const;
    // 0 for a type the tree does not hold.
    int32_t Frequency(uint32_t type) const;

    // --- type to positions
    // Visits every position of the type's chain in order. A sound chain runs
    // forward through tokens of its own type and has exactly freq links;
    // anything else ends the walk as a failure (false).
    bool Positions(const TIndexTypeRec &type, const std::function<void(int32_t, const TTokensFileRec &)> &visit) const;

    // --- the index as a whole
    // The running words counted (the tokens less those left uncounted).
    int32_t CountedTokens() const;
    // The type numbers given: 0 .. TypeCount() - 1.
    uint32_t TypeCount() const;
    // The entries of ".types" and entry n of it read from the file; null when
    // it cannot be read.
    int32_t StoredTypes() const;
    std::unique_ptr<TIndexTypeRec> StoredType(int32_t n) const;
    const TSectionStartsList &SectionStarts() const;
    // The text (file_number) of each mark-up section start.
    const std::vector<int32_t> &SectionTexts() const;
    // The texts of the statistics list (0 without one), and the file name
    // of text i (from 0).
    int32_t TextCount() const;
    QString TextName(int32_t i) const;

private:
    TTokenRecordReader &Reader() const;

    TIndexHandler *fIndex = nullptr;
    // Made at the first read of a token: a view only asked about types maps
    // nothing.
    mutable std::unique_ptr<TTokenRecordReader> fReader;
};
