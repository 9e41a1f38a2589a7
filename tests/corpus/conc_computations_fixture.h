#pragma once
// A concordance document built by hand for the computations over its lines:
// source texts with their word counts and dates, search words, and lines
// made from words, with the positions round the hit filled in as the text
// processor fills them.

#include "concordance_fixture.h"

#include "outside/tokvault.h"

#include <QStringList>

#include <map>
#include <memory>

namespace computefixture {

using concfixture::EmptyLine;
using concfixture::LineOf;
using concfixture::Pos;

// The words of one line: those left of the hit (nearest last), the hit and
// those right of it (nearest first), with boundary levels by span position.
struct TLineWords {
    QStringList left;
    QString hit;
    QStringList right;
    std::map<int, uint8_t> barriers;
};

// A line record whose span positions cover every word given.
inline TConcordEntryRec LineFromWords(const TLineWords &w)
{
    QString text;
    std::map<int, TSortInfoRec> spans;
    auto place = [&](int span, const QString &word) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        spans[span] = Pos(int16_t(text.size()), int16_t(word.size()));
        text += word;
    };
    for (int k = 0; k < w.left.size(); ++k)
        place(int(SearchWordSpan) - int(w.left.size()) + k, w.left[k]);
    place(SearchWordSpan, w.hit);
    for (int k = 0; k < w.right.size(); ++k)
        place(int(SearchWordSpan) + 1 + k, w.right[k]);
    text += QLatin1Char(' ');

    const int16_t midpoint = spans[SearchWordSpan].start_position;
    TConcordEntryRec d = EmptyLine(text, midpoint);
    d.sw_starts = midpoint;
    d.sw_finishes = int16_t(midpoint + w.hit.size());
    for (auto &[span, pos] : spans) {
        pos.start_position = int16_t(pos.start_position - midpoint);
        if (auto b = w.barriers.find(span); b != w.barriers.end())
            pos.barrier = b->second;
        if (span >= FirstFixedSpan && span <= LastFixedSpan)
            d.fixed_sort_positions[size_t(span - FirstFixedSpan)] = pos;
    }
    for (int span = FirstFixedSpan - 1; span >= 0 && spans.count(span); --span)
        d.other_left_collocs.Add(spans[span]);
    for (int span = LastFixedSpan + 1; span <= HighestSpan && spans.count(span); ++span)
        d.other_right_collocs.Add(spans[span]);
    d.filename_num = 1;
    return d;
}

// Splits "a b [c] d e" into the words round the hit in brackets.
inline TLineWords WordsOf(const QString &spaced)
{
    TLineWords w;
    bool after = false;
    for (const QString &word : spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (word.startsWith(QLatin1Char('['))) {
            w.hit = word.mid(1, word.size() - 2);
            after = true;
        } else {
            (after ? w.right : w.left) << word;
        }
    }
    return w;
}

// A document with the store's concordance settings at their defaults.
struct TComputeDoc {
    TComputeDoc()
    {
        SetAllDefaults();
        doc = std::make_unique<T_WholeConcordHolder>();
    }
    ~TComputeDoc() { SetAllDefaults(); }

    // Adds a source text; its 1-based number.
    int32_t AddText(const QString &full_filename, int32_t words, double julian = 0)
    {
        TConcordFilenameEntryRecPlus e;
        e.base.full_filename = full_filename;
        e.base.words_in_source_file = words;
        e.other_data.TextualDateAndTime = julian;
        return doc->Filenames().Add(TConcordFilenameEntry::CreateCopy(&doc->Filenames(), e)) + 1;
    }
    void AddSearchWord(const QString &typed) { doc->SearchWords().AddASearchWord(typed); }
    // Adds a line; its index.
    int32_t AddLine(TConcordEntryRec d) { return lines().Add(LineOf(&lines(), d)); }
    int32_t AddHit(int32_t filename_num, int32_t sw_number, int32_t word_num, const QString &text = QString())
    {
        TConcordEntryRec d = EmptyLine(text.isEmpty() ? QStringLiteral("x hit y") : text, 2);
        d.filename_num = filename_num;
        d.sw_number = sw_number;
        d.word_num = word_num;
        return AddLine(d);
    }
    int32_t AddWords(const QString &spaced, int32_t sw_number = 0, int32_t filename_num = 1)
    {
        TConcordEntryRec d = LineFromWords(WordsOf(spaced));
        d.sw_number = sw_number;
        d.filename_num = filename_num;
        return AddLine(d);
    }
    TConcordanceList &lines() { return doc->ConcordanceList(); }

    std::unique_ptr<T_WholeConcordHolder> doc;
};

}  // namespace computefixture
