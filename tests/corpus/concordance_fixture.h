#pragma once
// Helpers for the tests of concordance lines, lists and documents: a writer
// of hand-made little-endian bytes, streams over byte arrays and a line
// record with its lists.

#include "corpus/concordance_document.h"
#include "corpus/concordance_entry.h"
#include "corpus/concordance_list.h"
#include "tests/core/saved_list_stream_fixture.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <cstring>
#include <memory>

namespace concfixture {

using savedlist::TBytes;

// A read-only stream over a copy of bytes.
class TReadStream {
public:
    explicit TReadStream(const QByteArray &bytes) : data_(bytes), buffer_(&data_)
    {
        buffer_.open(QIODevice::ReadOnly);
    }
    QBuffer &device() { return buffer_; }
    qint64 pos() const { return buffer_.pos(); }

private:
    QByteArray data_;
    QBuffer buffer_;
};

// Overwrites four bytes at `at` with v.
inline void Poke32(QByteArray &b, qsizetype at, int32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}

template <class F>
QByteArray Written(F &&write)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    write(buffer);
    return bytes;
}

inline TSortInfoRec Pos(int16_t start, int16_t length, uint8_t barrier = 0)
{
    TSortInfoRec r;
    r.start_position = start;
    r.word_length = length;
    r.barrier = barrier;
    return r;
}

// A line record with empty lists.
inline TConcordEntryRec EmptyLine(const QString &text, int16_t midpoint)
{
    TConcordEntryRec d;
    d.conc_line = TStoredWord::Wide(text);
    d.tag_context = TStoredWord::Wide(QString());
    d.midpoint = midpoint;
    d.other_context_words = std::make_shared<TSortInfoRecList>();
    d.tag_positions_in_line = std::make_shared<TTagPositionsList>();
    return d;
}

// A line of "the quick fox ran" with the search word "fox" at 10.
inline TConcordEntryRec SampleLine()
{
    TConcordEntryRec d = EmptyLine(QStringLiteral("the quick fox ran off"), 10);
    d.tag_context = TStoredWord::Wide(QStringLiteral("<p>"));
    d.byte_position = 1234;
    d.hit_characters = 3;
    d.word_num = 77;
    d.filename_num = 1;
    d.sw_number = 0;
    d.concordance_line_mean_word_rank = 9;
    d.percent_of_file = 42;
    d.has_percent = true;
    d.tag_context_sort_Ptrpos = 3;
    for (int i = 0; i < FixedSortPositions; ++i)
        d.fixed_sort_positions[size_t(i)] = Pos(int16_t(i * 4 - 20), 3, uint8_t(i % 3));
    d.tag_context_distance_from_SW = 4;
    d.sw_starts = 10;
    d.sw_finishes = 13;
    d.ColouringTag_at_centre_word = true;
    d.sw_contains_a_tag = true;
    d.conc_line_chars = 30;
    d.textfile_date = 45000.5;
    d.extras.words = 77;
    d.extras.unit_numbers = {3, 2, 0, 1};
    d.extras.positions_in_units = {5, 12, 0, 40};
    d.extras.unit_lengths = {9, 30, 0, 100};
    return d;
}

// A concordance list of its own (no document), in Unicode unless asked.
inline std::unique_ptr<TConcordanceList> StandaloneList(bool unicode = true)
{
    auto list = std::make_unique<TConcordanceList>(&EntryClassOf<TConcordanceEntry>, nullptr, 0,
                                                   ListTypeOf(TListKind::Concordance), 0);
    list->SetUnicode(unicode);
    return list;
}

inline std::shared_ptr<TConcordanceEntry> LineOf(TMVBaseDataClass *list, const TConcordEntryRec &d,
                                                 bool unicode = true)
{
    return CreateEntry<TConcordanceEntry>(list, unicode, d);
}

// Headings for columns 0 to last, so that formulas may read every one.
inline std::unique_ptr<TGridHeaderList> ColumnHeadings(int16_t last)
{
    auto headings = std::make_unique<TGridHeaderList>(0);
    for (int16_t c = 0; c <= last; ++c) {
        grid_head_type32 heading;
        heading.OriginalColumn = c;
        headings->AddOne(heading);
    }
    return headings;
}

}  // namespace concfixture
