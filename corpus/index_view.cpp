/*
 * Answers questions about an index's tokens and types by passing them to the handler's token
 * stream, type stream, type tree and statistics; where one of these is missing, the answer is 0,
 * null, false or an empty name. Word, Frequency and Positions use nothing but the view's own
 * virtual calls, so they work the same over any other kind of view. Runs of tokens go through a
 * reader made at first use and then kept, while the full scan and the chain walk read the token
 * stream itself.
 */
#include "corpus/index_view.h"

#include "corpus/index_handler.h"
#include "corpus/token_record_reader.h"

#include "core/mv_stats_list.h"
#include "outside/mykpsmall.h"

#include <algorithm>

// --- what every view answers the same way

const QString *TIndexView::Word(uint32_t type) const
{
    const TIndexTypeRec *rec = Type(type);
    return rec ? &rec->w : nullptr;
}

int32_t TIndexView::Frequency(uint32_t type) const
{
    const TIndexTypeRec *rec = Type(type);
    return rec ? rec->freq : 0;
}

bool TIndexView::Positions(const TIndexTypeRec &type,
                           const std::function<void(int32_t, const TTokensFileRec &)> &visit) const
{
    // The text marker is taken off this number and off the number in the token, so a token that
    // carries the marker still counts as one of the type.
    const uint32_t number = TypeRecWithoutTextMarker(type.word_type_num);
    const int32_t records = Records();
    int32_t place = type.first_token_place;
    int32_t steps = 0;
    while (place != -1) {
        // The bounds are tested before the read. With freq 3, a fourth link fails without being
        // read, but the first three have been visited by then, so a caller has to discard what it
        // gathered when the walk returns false.
        if (steps >= type.freq || place < 0 || place >= records)
            return false;
        TTokensFileRec token;
        if (!ChainRecord(place, token) || TypeRecWithoutTextMarker(token.word_type_number) != number)
            return false;
        visit(place, token);
        ++steps;
        // Links must run strictly forward, which keeps a damaged chain from looping: a token at
        // place 40 that links to 40 or to 12 ends the walk, after it has itself been visited.
        if (token.next_known_token != -1 && token.next_known_token <= place)
            return false;
        place = token.next_known_token;
    }
    return true;
}

// --- a handler's index

TIndexHandlerView::TIndexHandlerView(const TIndexHandler &index) : fIndex(&index) {}

// Defined here, where TTokenRecordReader is a complete type, as deleting it through the unique_ptr
// requires.
TIndexHandlerView::~TIndexHandlerView() = default;

TIndexHandlerView::TIndexHandlerView(TIndexHandlerView &&) noexcept = default;

// The token stream must exist, which Tokens tests before it calls this. The reader is given the
// record count of the moment it is made and is not made again later.
TTokenRecordReader &TIndexHandlerView::Reader() const
{
    if (!fReader) {
        TTokenFileStream &tokens = *fIndex->TokenFileStream();
        fReader = std::make_unique<TTokenRecordReader>(tokens, tokens.RecordCount());
    }
    return *fReader;
}

int32_t TIndexHandlerView::TokenEntries() const
{
    return fIndex->TokenFileStream() ? fIndex->TokenFileStream()->fTokenEntries : 0;
}

int32_t TIndexHandlerView::Records() const
{
    return fIndex->TokenFileStream() ? fIndex->TokenFileStream()->RecordCount() : 0;
}

bool TIndexHandlerView::Tokens(int32_t position, int32_t count, TTokensFileRec *into) const
{
    return fIndex->TokenFileStream() && Reader().Read(position, count, into);
}

bool TIndexHandlerView::EveryToken(const std::function<void(const TTokensFileRec &)> &visit) const
{
    TTokenFileStream *tokens = fIndex->TokenFileStream();
    if (!tokens)
        return false;
    const int32_t records = tokens->RecordCount();
    // 150000 records are read as blocks of 65536, 65536 and 18928.
    constexpr int32_t Chunk = 65536;
    for (int32_t start = 0; start < records; start += Chunk) {
        MyYieldProcess();
        const int32_t count = std::min(Chunk, records - start);
        // Seeking for each block means that a visitor which moves the stream's position does not
        // upset the scan.
        if (!tokens->seek(IndexBodyStart + qint64(start) * TTokensFileRec::Size))
            return false;
        const QByteArray bytes = tokens->read(qint64(count) * TTokensFileRec::Size);
        // A short block fails before its records are visited, but those of earlier blocks have
        // been visited already.
        if (bytes.size() != qint64(count) * TTokensFileRec::Size)
            return false;
        for (int32_t i = 0; i < count; ++i)
            visit(TTokensFileRec::FromBytes(bytes.constData() + qint64(i) * TTokensFileRec::Size));
    }
    return true;
}

const TIndexTypeRec *TIndexHandlerView::Type(uint32_t type) const
{
    return fIndex->TypeIndexTree ? fIndex->TypeIndexTree->FindNumber(type) : nullptr;
}

int32_t TIndexHandlerView::CompareWords(QStringView a, QStringView b) const
{
    return fIndex->CompareFunct(a, b);
}

bool TIndexHandlerView::ChainRecord(int32_t place, TTokensFileRec &rec) const
{
    TTokenFileStream *tokens = fIndex->TokenFileStream();
    if (!tokens)
        return false;
    // A failed seek becomes false, which Positions takes as a broken chain; other exceptions pass
    // through to the caller.
    try {
        tokens->ReadTokenRecAt(place, rec);
    } catch (const EIndexSeekError &) {
        return false;
    }
    return true;
}

int32_t TIndexHandlerView::CountedTokens() const
{
    return fIndex->TotalTokensInIndex;
}

uint32_t TIndexHandlerView::TypeCount() const
{
    return fIndex->overall_index_types;
}

int32_t TIndexHandlerView::StoredTypes() const
{
    return fIndex->TypeFileStream() ? fIndex->TypeFileStream()->fTypeEntries : 0;
}

std::unique_ptr<TIndexTypeRec> TIndexHandlerView::StoredType(int32_t n) const
{
    return fIndex->TypeFileStream() ? fIndex->TypeFileStream()->ReadTypeEntry(n) : nullptr;
}

const TSectionStartsList &TIndexHandlerView::SectionStarts() const
{
    return fIndex->MarkupSectionStarts();
}

const std::vector<int32_t> &TIndexHandlerView::SectionTexts() const
{
    return fIndex->MarkupSectionTexts();
}

int32_t TIndexHandlerView::TextCount() const
{
    return fIndex->Stats() ? fIndex->Stats()->Count() : 0;
}

QString TIndexHandlerView::TextName(int32_t i) const
{
    return fIndex->Stats() ? fIndex->Stats()->GetTextFilename(i) : QString();
}
