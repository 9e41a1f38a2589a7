#pragma once
// The read-only view of one index that the analyses over it ask (the
// association pass, the cluster pass, moving windows, the statistics export):
// position to type (Tokens, Token), type to text (Word), type to frequency
// (Frequency) and type to positions (Positions), with the counts and the
// texts' mark-up sections that go with them. A view changes nothing of the
// index. The handler that owns the files makes its view
// (TIndexHandler::View) once the types a computation needs are read;
// tests/testsupport/memory_index_view.h answers from a table held in memory.

#include "corpus/index_files.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TIndexHandler;
class TMVStatsList;
class TSectionStartsList;
class TTokenRecordReader;
class TTypeIndexTree;

// The interface the analyses take: TIndexHandlerView answers from a
// handler's files and trees; a test can answer from a table it builds.
class TIndexView {
public:
    virtual ~TIndexView() = default;

    // --- position to type
    // The token entries of the index, and the records that can be read (the
    // same in a sound index).
    virtual int32_t TokenEntries() const = 0;
    virtual int32_t Records() const = 0;
    // count consecutive records from position (1 to MaxPhraseWords of them);
    // false, with nothing read, when they are not all there.
    virtual bool Tokens(int32_t position, int32_t count, TTokensFileRec *into) const = 0;
    bool Token(int32_t position, TTokensFileRec &rec) const { return Tokens(position, 1, &rec); }
    // Visits every record from the first to the last; false when a read
    // falls short.
    virtual bool EveryToken(const std::function<void(const TTokensFileRec &)> &visit) const = 0;

    // --- type to text and frequency
    // The record of a type (its word, frequency and first position), or null
    // for a type the view does not hold.
    virtual const TIndexTypeRec *Type(uint32_t type) const = 0;
    const QString *Word(uint32_t type) const;
    // 0 for a type the view does not hold.
    int32_t Frequency(uint32_t type) const;
    // The index's order of two words (below 0, 0, above 0), in its language
    // and sort mode.
    virtual int32_t CompareWords(QStringView a, QStringView b) const = 0;

    // --- type to positions
    // Visits every position of the type's chain in order. A sound chain runs
    // forward through tokens of its own type and has exactly freq links;
    // anything else ends the walk as a failure (false).
    bool Positions(const TIndexTypeRec &type, const std::function<void(int32_t, const TTokensFileRec &)> &visit) const;

    // --- the index as a whole
    // The running words counted (the tokens less those left uncounted).
    virtual int32_t CountedTokens() const = 0;
    // The type numbers given: 0 .. TypeCount() - 1.
    virtual uint32_t TypeCount() const = 0;
    // The entries of ".types" and entry n of it; null when it cannot be
    // read.
    virtual int32_t StoredTypes() const = 0;
    virtual std::unique_ptr<TIndexTypeRec> StoredType(int32_t n) const = 0;
    virtual const TSectionStartsList &SectionStarts() const = 0;
    // The text (file_number) of each mark-up section start.
    virtual const std::vector<int32_t> &SectionTexts() const = 0;
    // The texts of the statistics list (0 without one), and the file name
    // of text i (from 0).
    virtual int32_t TextCount() const = 0;
    virtual QString TextName(int32_t i) const = 0;

protected:
    // The record at place for a walk along a chain; false when it cannot be
    // read.
    virtual bool ChainRecord(int32_t place, TTokensFileRec &rec) const = 0;
};

// The view of one handler's index. It lives no longer than the handler's
// files. Token runs are read through a map of ".tokens" made at the first
// call, so only for an index whose records are all in the file: one opened
// read-only or saved (as the passes make sure when they read the types
// again). Types are looked up among the types last read into the handler's
// type tree; StoredType reads ".types" itself, whatever minimum the tree was
// read with.
class TIndexHandlerView final : public TIndexView {
public:
    explicit TIndexHandlerView(const TIndexHandler &index);
    ~TIndexHandlerView() override;
    TIndexHandlerView(TIndexHandlerView &&) noexcept;
    TIndexHandlerView(const TIndexHandlerView &) = delete;
    TIndexHandlerView &operator=(const TIndexHandlerView &) = delete;
    TIndexHandlerView &operator=(TIndexHandlerView &&) = delete;

    int32_t TokenEntries() const override;
    int32_t Records() const override;
    bool Tokens(int32_t position, int32_t count, TTokensFileRec *into) const override;
    // Read from the stream in large blocks.
    bool EveryToken(const std::function<void(const TTokensFileRec &)> &visit) const override;
    const TIndexTypeRec *Type(uint32_t type) const override;
    int32_t CompareWords(QStringView a, QStringView b) const override;
    int32_t CountedTokens() const override;
    uint32_t TypeCount() const override;
    int32_t StoredTypes() const override;
    std::unique_ptr<TIndexTypeRec> StoredType(int32_t n) const override;
    const TSectionStartsList &SectionStarts() const override;
    const std::vector<int32_t> &SectionTexts() const override;
    int32_t TextCount() const override;
    QString TextName(int32_t i) const override;

protected:
    // Read from the stream itself, not the reader's map: in a run that
    // writes, records may still wait to reach the file.
    bool ChainRecord(int32_t place, TTokensFileRec &rec) const override;

private:
    TTokenRecordReader &Reader() const;

    const TIndexHandler *fIndex = nullptr;
    // Made at the first read of a token run: a view only asked about types
    // maps nothing.
    mutable std::unique_ptr<TTokenRecordReader> fReader;
};
