// Clusters and patterns of a concordance document: the word sequences
// repeated in a window round the hit, each related to the shorter and
// longer clusters it shares words with, and for each position from five
// words left of the hit to five right of it the words found there ranked by
// frequency.

#include "corpus/concordance_clusters.h"

#include "corpus/concordance_document.h"
#include "corpus/hashed_slots.h"

#include "core/huge_page_blocks.h"
#include "core/mvelin_minimal_progress.h"
#include "core/work_MV_base.h"
#include "outside/generalruntime_const.h"
#include "outside/mykpsmall.h"
#include "outside/shared_text_block.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault.h"
#include "spreadsheet/LargeBuffers.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr QChar ClusterWordSeparator = QLatin1Char(' ');
constexpr QChar RelatedItemSeparator = QLatin1Char(',');
constexpr uint32_t FallbackCodePage = 1252;
// The pass over kept words lets the event loop run once every so many
// lines (a power of two).
constexpr size_t LinesBetweenYields = 256;

int32_t ClippedSpan(int32_t span) { return std::clamp<int32_t>(span, 0, HighestSpan); }

uint32_t LineCodePage(const TConcordanceList &lines)
{
    return lines.CodepageFromLCID() > 0 ? uint32_t(lines.CodepageFromLCID()) : FallbackCodePage;
}

// The words of a line between two span positions, their code units one
// after another in one buffer (none where the line has no word), with the
// boundary level each carries. The buffer serves line after line, so that
// taking a line's words makes no text.
struct TSpanWords {
    static constexpr int32_t NoWord = -1;
    std::u16string units;
    std::array<int32_t, HighestSpan + 1> at{};
    std::array<int32_t, HighestSpan + 1> length{};
    std::array<uint8_t, HighestSpan + 1> barrier{};
    TConcordText::TWideScratch widened;

    bool IsNull(int32_t span) const { return length[size_t(span)] == NoWord; }
    // The word at span, a null view where there is none; it holds until
    // the next line's words are taken.
    QStringView Word(int32_t span) const
    {
        return IsNull(span) ? QStringView() : QStringView(units.data() + at[size_t(span)], length[size_t(span)]);
    }
    void SetNull(int32_t span) { length[size_t(span)] = NoWord; }
    void Set(int32_t span, QStringView word)
    {
        at[size_t(span)] = int32_t(units.size());
        length[size_t(span)] = int32_t(word.size());
        units.append(word.utf16(), size_t(word.size()));
    }
};

void TakeSpanWords(TConcordanceList &lines, const TConcordEntryRec &copy, int32_t limit, int32_t first,
                   int32_t last, uint32_t codePage, TSpanWords &out)
{
    out.units.clear();
    for (int32_t span = first; span <= last; ++span) {
        const TConcordance_span_type at = TConcordance_span_type(span);
        out.barrier[size_t(span)] = GetSortInfoAtSpan(copy, at).barrier;
        const TConcordanceList::TWordPlace place = lines.WordPlaceAtSpan(copy, at, limit);
        if (!place.Found()) {
            out.SetNull(span);
        } else if (copy.conc_line.IsUnicode() && !place.head_replaces) {
            out.Set(span, copy.conc_line.WideView(place.start, place.length, out.widened));
        } else {
            const QString word = lines.WordAt(copy, place).ToWideString(codePage);
            if (word.isNull())
                out.SetNull(span);
            else
                out.Set(span, word);
        }
    }
}

// The words of lines as TakeSpanWords takes them, in capitals unless the
// case is kept: the words of each line's capitalised copy.
//
// Capitalising maps each UTF-16 unit outside a surrogate pair on its own
// and keeps the number of units. So where no unit of a line changes, by
// being capitalised, whether it is a letter or digit or whether it is a
// tag's bracket (nor is one of a pair), the line's words are found at the
// same places in the copy: they are taken from the line as it is and then
// capitalised, rather than the whole line being copied and capitalised
// first. Each unit's capital, and whether it keeps its bearing, is found
// once, when first met. Lines of 8-bit text, lines with units that do not
// keep their bearing, and lines read with a lemma list (whose forms are
// looked up as found in the line) are copied and capitalised whole.
class TCapitalWords {
public:
    TCapitalWords(const T_WholeConcordHolder &doc, TConcordanceList &lines, bool keepCase)
        : doc_(doc), lines_(lines), keepCase_(keepCase)
    {
        if (!keepCase) {
            capital_.resize(UnitValues);
            bearing_.assign(UnitValues, TBearing::Unknown);
        }
    }

    // The words from span first to last of line into out.
    void Take(const TConcordEntryRec &line, int32_t first, int32_t last, uint32_t codePage, TSpanWords &out)
    {
        if (keepCase_ || (line.conc_line.IsUnicode() && !LemmasLookedUp() && KeepsEveryBearing(line.conc_line))) {
            TakeSpanWords(lines_, line, LimitOf(line), first, last, codePage, out);
            if (!keepCase_)
                CapitaliseWords(out);
            return;
        }
        const TConcordEntryRec &copy = CapitalisedCopy(line);
        TakeSpanWords(lines_, copy, LimitOf(copy), first, last, codePage, out);
    }

private:
    enum class TBearing : uint8_t { Unknown, Kept, Changed };
    static constexpr size_t UnitValues = size_t(1) << 16;

    // A word may end at the line's last character.
    static int32_t LimitOf(const TConcordEntryRec &line)
    {
        return int32_t(std::min<qsizetype>(line.conc_line.Length(), INT32_MAX - 1)) + 1;
    }

    bool LemmasLookedUp() const { return lines_.Document() && lines_.Document()->Using_Lemmalist; }

    TBearing BearingOf(char16_t unit)
    {
        TBearing &bearing = bearing_[unit];
        if (bearing == TBearing::Unknown) {
            QString one(QChar{unit});
            doc_.Capitalised(one);
            const char16_t capital = one.size() == 1 ? one.front().unicode() : unit;
            const auto sameKind = [&](auto is) { return is(QChar(unit)) == is(QChar(capital)); };
            const bool kept = one.size() == 1 && !QChar::isSurrogate(unit) && !QChar::isSurrogate(capital) &&
                              sameKind([](QChar c) { return c.isLetterOrNumber(); }) &&
                              sameKind([](QChar c) { return c == QLatin1Char('<'); }) &&
                              sameKind([](QChar c) { return c == QLatin1Char('>'); });
            capital_[unit] = capital;
            bearing = kept ? TBearing::Kept : TBearing::Changed;
        }
        return bearing;
    }

    bool KeepsEveryBearing(const TConcordText &text)
    {
        const QStringView units = text.WideView(0, text.Length(), widened_);
        for (const QChar unit : units)
            if (BearingOf(unit.unicode()) != TBearing::Kept)
                return false;
        return true;
    }

    // The words of a line whose every unit was met.
    void CapitaliseWords(TSpanWords &words) const
    {
        for (char16_t &unit : words.units)
            unit = capital_[unit];
    }

    // The line's copy, capitalised, with what a word and its boundary are
    // read from (the text, the midpoint, the positions and whether the
    // search word holds a tag) and nothing else of the line: its context
    // lists, tags and figures are left where they lie. Its room serves line
    // after line.
    const TConcordEntryRec &CapitalisedCopy(const TConcordEntryRec &line)
    {
        TConcordEntryRec &copy = copy_;
        copy.midpoint = line.midpoint;
        copy.fixed_sort_positions = line.fixed_sort_positions;
        copy.other_left_collocs = line.other_left_collocs;
        copy.other_right_collocs = line.other_right_collocs;
        copy.sw_contains_a_tag = line.sw_contains_a_tag;
        if (line.conc_line.IsUnicode()) {
            const QStringView text = line.conc_line.WideView(0, line.conc_line.Length(), widened_);
            wide_.resize(text.size());
            std::copy_n(text.utf16(), text.size(), reinterpret_cast<char16_t *>(wide_.data()));
            doc_.Capitalised(wide_);
            copy.conc_line = TConcordText::Wide(wide_);
        } else {
            ansi_ = line.conc_line.AnsiText();
            doc_.Capitalised(ansi_);
            copy.conc_line = TConcordText::Ansi(ansi_);
        }
        return copy;
    }

    const T_WholeConcordHolder &doc_;
    TConcordanceList &lines_;
    const bool keepCase_;
    std::vector<char16_t> capital_;  // by unit, once met
    std::vector<TBearing> bearing_;  // by unit
    TConcordEntryRec copy_;
    QString wide_;
    QByteArray ansi_;
    TConcordText::TWideScratch widened_;
};

// A text's value for hashing, made from its words' values: the polynomial
// of its code units (mod 2^64), so that a cluster's value follows from its
// words' and the separators between them without its text being made, and
// equal texts have equal values however their words were cut.
constexpr uint64_t UnitFactor = 0x9E3779B97F4A7C15ull;  // odd

struct TWordValue {
    uint64_t value = 0;
    uint64_t power = 1;  // UnitFactor to the word's number of units
};

TWordValue ValueOf(const char16_t *units, size_t count)
{
    TWordValue v;
    for (size_t k = 0; k < count; ++k) {
        v.value = v.value * UnitFactor + units[k];
        v.power *= UnitFactor;
    }
    return v;
}

// The value of a text followed by a separator and a word.
uint64_t Joined(uint64_t text, const TWordValue &word)
{
    return (text * UnitFactor + ClusterWordSeparator.unicode()) * word.power + word.value;
}

// A text's hash from its value, every bit mixed into the low ones (a
// table's slot) and the top byte (a tally's tag).
uint32_t HashOfValue(uint64_t value)
{
    value ^= value >> 33;
    value *= 0xFF51AFD7ED558CCDull;
    value ^= value >> 33;
    value *= 0xC4CEB9FE1A85EC53ull;
    value ^= value >> 33;
    return uint32_t(value);
}

// The words of a line from the window's first span to its last as its
// candidates are listed: each word's code units (none where the line has
// no word), their value and the boundary level after the word. The units
// are those of the texts or the kept block the view was filled from.
struct TLineWords {
    static constexpr int32_t NoWord = -1;
    std::array<const char16_t *, HighestSpan + 1> units{};
    std::array<int32_t, HighestSpan + 1> length{};
    std::array<uint8_t, HighestSpan + 1> barrier{};
    std::array<TWordValue, HighestSpan + 1> value{};

    bool IsNull(int32_t span) const { return length[size_t(span)] == NoWord; }
    void Set(int32_t span, const char16_t *at, int32_t count, uint8_t barrierAfter)
    {
        units[size_t(span)] = at;
        length[size_t(span)] = count;
        barrier[size_t(span)] = barrierAfter;
        value[size_t(span)] = count > 0 ? ValueOf(at, size_t(count)) : TWordValue();
    }
    void SetFrom(const TSpanWords &words, int32_t first, int32_t last)
    {
        for (int32_t span = first; span <= last; ++span)
            Set(span, words.Word(span).utf16(), words.length[size_t(span)], words.barrier[size_t(span)]);
    }
};

bool TextIsEmpty(const TConcordEntryRec &d) { return d.conc_line.IsNull() || d.conc_line.IsEmpty(); }

// The words from span first to last of each line from line `from` on
// neither deleted nor empty into words, then take(its index); false as
// soon as take() answers false, true when every line was taken (or the
// stop flag ended the walk).
template <class Take>
bool EachLinesWords(const T_WholeConcordHolder &doc, TConcordanceList &lines, bool keepCase, int32_t first,
                    int32_t last, uint32_t codePage, TSpanWords &words, const Take &take, int32_t from = 0)
{
    const int32_t count = lines.Count();
    TCapitalWords capitals(doc, lines, keepCase);
    for (int32_t i = from; i < count && doc.Run().panic_mode < StopLevelNow; ++i) {
        TConcordanceEntry *line = lines.Line(i);
        if (!line || lines.EntryDeleted(i) || TextIsEmpty(line->fData))
            continue;
        ReportLineProgress(i, count);
        capitals.Take(line->fData, first, last, codePage, words);
        if (!take(i))
            return false;
    }
    return true;
}

// A cluster's text with a space either side: one text stands inside
// another as a run of whole words when its spaced form does.
// A cluster's text may be a stretch of a large block it shares: a text made
// from it is built in a block of its own, sized to it, as a text made by
// adding to the shared one would take the whole block's size.
QString Spaced(const QString &text)
{
    QString spaced;
    spaced.reserve(text.size() + 2);
    spaced += ClusterWordSeparator;
    spaced += QStringView(text);
    spaced += ClusterWordSeparator;
    return spaced;
}

// Adds "text (frequency)" of each of others to a related line unless that
// very item is there already, in their order. The items listed are looked
// up in a set, not in the line, which for a frequent short cluster holds
// thousands.
void AddRelated(TClusterEntryRec &to, const std::vector<const TClusterEntryRec *> &others)
{
    QSet<QString> listed;
    if (!to.related_line.isEmpty())
        for (const QString &item : to.related_line.split(RelatedItemSeparator))
            listed.insert(item);
    for (const TClusterEntryRec *other : others) {
        const QString frequency = QString::number(other->frequency);
        QString item;
        item.reserve(other->line.size() + frequency.size() + 3);
        item += QStringView(other->line);
        item += QStringLiteral(" (");
        item += frequency;
        item += QLatin1Char(')');
        if (listed.contains(item))
            continue;
        if (!to.related_line.isEmpty())
            to.related_line += RelatedItemSeparator;
        to.related_line += item;
        listed.insert(std::move(item));
    }
}

}  // namespace

void RelateClusters(std::vector<TClusterEntryRec> &kept, int32_t shortest, int32_t longest, const TRunContext &run)
{
    ProgressReporter->ProgressLongMessage(Format(QString(_MVProcessingNRelatedClusters),
                                                 {double(kept.size()), double(shortest), double(longest)}));
    const size_t n = kept.size();
    // A shorter cluster stands inside a longer one when its spaced text does:
    // it is then the stretch of the longer one's spaced text between two of
    // its spaces. So each cluster looks up those stretches of its own among
    // the texts, rather than being compared with every other cluster.
    QHash<QStringView, std::vector<uint32_t>> byText;
    byText.reserve(qsizetype(n));
    for (size_t i = 0; i < n; ++i)
        byText[QStringView(kept[i].line)].push_back(uint32_t(i));
    // The clusters related to each, to be added in the order of their places
    // in the list (as a walk over every pair in order adds them).
    std::vector<std::vector<uint32_t>> partners(n);
    std::vector<qsizetype> spaces;
    for (size_t a = 0; a < n && run.panic_mode < StopLevelNow; ++a) {
        if ((a & 0xFFF) == 0) {
            ProgressReporter->OverallPercent(int32_t(int64_t(a) * 100 / int64_t(n)));
            MyYieldProcess();
        }
        const QString spaced = Spaced(kept[a].line);
        spaces.clear();
        for (qsizetype k = 0; k < spaced.size(); ++k)
            if (spaced[k] == ClusterWordSeparator)
                spaces.push_back(k);
        for (size_t i = 0; i < spaces.size(); ++i)
            for (size_t j = i + 1; j < spaces.size(); ++j) {
                const QStringView stretch = QStringView(spaced).mid(spaces[i] + 1, spaces[j] - spaces[i] - 1);
                const auto found = byText.constFind(stretch);
                if (found == byText.cend())
                    continue;
                for (const uint32_t b : *found) {
                    const TClusterEntryRec &shorter = kept[b];
                    if (b == a || shorter.line.isEmpty() || kept[a].cluster_length <= shorter.cluster_length)
                        continue;
                    partners[a].push_back(b);
                    partners[b].push_back(uint32_t(a));
                }
            }
    }
    std::vector<const TClusterEntryRec *> others;
    for (size_t a = 0; a < n && run.panic_mode < StopLevelNow; ++a) {
        std::vector<uint32_t> &mine = partners[a];
        if (mine.empty())
            continue;
        std::sort(mine.begin(), mine.end());
        mine.erase(std::unique(mine.begin(), mine.end()), mine.end());
        others.clear();
        for (const uint32_t b : mine)
            others.push_back(&kept[b]);
        AddRelated(kept[a], others);
        std::vector<uint32_t>().swap(mine);
    }
}

namespace {

// Code units that grow at their end, held in a text's own block, so that
// texts cut from it can share the block rather than copy their units out.
// Each larger block is asked for huge pages before it is first written: its
// pages faulted in one by one would cost far more.
class TGrowingUnits {
public:
    size_t size() const { return fSize; }
    char16_t &operator[](size_t i) { return fUnits[i]; }
    const char16_t &operator[](size_t i) const { return fUnits[i]; }
    // Longer by units, which are left for the caller to set.
    void Extend(size_t units)
    {
        if (fSize + units > fCapacity)
            Reserve(std::max({fSize + units, fCapacity * 2, InitialUnits}));
        fSize += units;
    }
    // Room for at least units in all, asked for at once.
    void ReserveAtLeast(size_t units)
    {
        if (units > fCapacity)
            Reserve(units);
    }
    // The units, null before any are asked for.
    char16_t *Data() { return fUnits; }
    const char16_t *Data() const { return fUnits; }
    // The block, for texts to share: it is not written again.
    const QString &Block() const { return fBlock; }
    // Empty, the block let go.
    void Free()
    {
        fBlock = QString();
        fUnits = nullptr;
        fSize = fCapacity = 0;
    }

private:
    void Reserve(size_t capacity)
    {
        QString grown(qsizetype(capacity), Qt::Uninitialized);
        auto *units = reinterpret_cast<char16_t *>(grown.data());
        AdviseHugePages(units, capacity * sizeof(char16_t));
        if (fSize > 0)
            std::memcpy(units, fUnits, fSize * sizeof(char16_t));
        fBlock = std::move(grown);
        fUnits = units;
        fCapacity = capacity;
    }

    static constexpr size_t InitialUnits = 4096;
    QString fBlock;  // its size is the capacity
    char16_t *fUnits = nullptr;
    size_t fSize = 0;
    size_t fCapacity = 0;
};

// The distinct cluster texts of one computation with their counts: each
// candidate costs one hash look-up, and the tree is handed each text it
// keeps once, in its order. Each text counted is one record in one buffer,
// its count, its length in words and its number of code units ahead of its
// code units and a zero after them, so that a look-up that finds its slot
// reads the rest from one place, and the kept texts can be given out from
// the buffer itself.
class TClusterCounts {
public:
    void Prefetch(uint32_t hash) const { fIndex.Prefetch(hash); }

    // One candidate, its hash from HashOfValue.
    void Add(QStringView text, int32_t length, uint32_t hash)
    {
        const auto sameText = [&](uint32_t counted) { return TextOf(counted) == text; };
        const uint32_t next = uint32_t(fStore.size() / RecordAlignment);
        const uint32_t counted = fIndex.FindOrPlace(hash, sameText, next);
        if (counted != next) {
            SetField(counted, FrequencyField, Field(counted, FrequencyField) + 1);
            return;
        }
        const size_t units = size_t(text.size());
        fStore.Extend(RecordUnits(units));
        ++fCounted;
        SetField(counted, FrequencyField, 1);
        SetField(counted, LengthField, length);
        SetField(counted, UnitsField, int32_t(units));
        std::copy(text.utf16(), text.utf16() + units, &fStore[TextAt(counted)]);
        fStore[TextAt(counted) + units] = u'\0';
    }


    // Nothing counted, the room let go.
    void Clear()
    {
        fIndex.Clear();
        fStore.Free();
        fCounted = 0;
    }

    // Hands the tree every text it would keep, those of its minimum
    // frequency or more; the rest would only have raised its highest
    // frequency, which is returned over every text counted.
    int32_t HandTo(TConcordanceClusterTree &tree)
    {
        int32_t highest = 0;
        size_t keptUnits = 0;  // with a zero each
        std::vector<TOrderKey> order;
        order.reserve(fCounted);
        AdviseHugePages(order.data(), order.capacity() * sizeof(TOrderKey));
        for (size_t at = 0; at < fStore.size();) {
            const auto counted = uint32_t(at / RecordAlignment);
            const int32_t frequency = Field(counted, FrequencyField);
            highest = std::max(highest, frequency);
            const size_t units = size_t(Field(counted, UnitsField));
            if (frequency >= tree.fminimum_frequency) {
                order.push_back({LeadingUnits(counted, 0), LeadingUnits(counted, UnitsPerKey), counted});
                keptUnits += units + 1;
            }
            at += RecordUnits(units);
        }
        SortInTreeOrder(order);
        // The rows share the counted records' buffer while their texts fill
        // most of it; otherwise their texts are copied into room of their
        // own size, so that the rows do not hold the texts left out.
        const bool inPlace = keptUnits * KeptShareDivisor >= fStore.size();
        TSharedTextBlock texts = inPlace ? TSharedTextBlock(fStore.Block(), qsizetype(fStore.size()), order.size())
                                         : TSharedTextBlock::Room(keptUnits, order.size());
        tree.AddCountedRun(order.size(), [&](size_t k, TClusterEntryRec &d) {
            // The records are read in the tree's order, all over the
            // buffer: the one needed a few texts on is asked for now.
            if (k + PrefetchAhead < order.size())
                __builtin_prefetch(&fStore[StartOf(order[k + PrefetchAhead].counted)]);
            const uint32_t counted = order[k].counted;
            d.line = texts.Take(TextOf(counted));
            d.frequency = Field(counted, FrequencyField);
            d.cluster_length = Field(counted, LengthField);
        });
        Clear();
        return highest;
    }

private:
    // The fields ahead of a record's text, two code units each.
    enum TField { FrequencyField, LengthField, UnitsField, FieldCount };
    static constexpr size_t UnitsPerField = sizeof(int32_t) / sizeof(char16_t);
    static constexpr size_t HeaderUnits = FieldCount * UnitsPerField;
    // Records start at an even unit, so that a record's number (its start
    // over 2) reaches twice as far as its start would.
    static constexpr size_t RecordAlignment = 2;
    // How many texts ahead of the one in hand its record is fetched.
    static constexpr size_t PrefetchAhead = 8;

    // The kept texts are given out from the buffer when they fill at least
    // one part in this many of it.
    static constexpr size_t KeptShareDivisor = 2;

    static size_t RecordUnits(size_t units)
    {
        return (HeaderUnits + units + 1 + RecordAlignment - 1) / RecordAlignment * RecordAlignment;
    }
    static size_t StartOf(uint32_t counted) { return size_t(counted) * RecordAlignment; }
    static size_t TextAt(uint32_t counted) { return StartOf(counted) + HeaderUnits; }

    int32_t Field(uint32_t counted, TField field) const
    {
        int32_t value = 0;
        std::memcpy(&value, &fStore[StartOf(counted) + size_t(field) * UnitsPerField], sizeof value);
        return value;
    }
    void SetField(uint32_t counted, TField field, int32_t value)
    {
        std::memcpy(&fStore[StartOf(counted) + size_t(field) * UnitsPerField], &value, sizeof value);
    }
    QStringView TextOf(uint32_t counted) const
    {
        return QStringView(&fStore[TextAt(counted)], qsizetype(Field(counted, UnitsField)));
    }

    // A kept text's code units from some point on, three to a key with the
    // first one highest: each unit as itself + 1, and 0 past the text's end,
    // which comes before every unit as a shorter text comes before a longer
    // one it begins.
    struct TOrderKey {
        uint64_t first = 0;
        uint64_t then = 0;
        uint32_t counted = 0;
    };
    static constexpr size_t UnitsPerKey = 3;
    static constexpr int UnitBits = 17;

    uint64_t LeadingUnits(uint32_t counted, size_t from) const
    {
        const size_t units = size_t(Field(counted, UnitsField));
        const char16_t *text = &fStore[TextAt(counted)];
        uint64_t key = 0;
        for (size_t k = from; k < from + UnitsPerKey; ++k)
            key = (key << UnitBits) | (k < units ? uint64_t(text[k]) + 1 : 0u);
        return key;
    }

    // The tree's order: code unit by code unit, a text before the longer
    // ones it begins.
    //
    // Many keys are first spread over buckets by their first two units, so
    // that each sort after is of a few keys that stay in the cache: each
    // bucket is one pair of units, numbered by the pair's place among the
    // pairs met (the units met first and second each given its rank among
    // those met there), so the buckets come in the tree's order.
    void SortInTreeOrder(std::vector<TOrderKey> &order) const
    {
        if (order.size() < BucketedSortFrom) {
            SortFrom(order.begin(), order.end(), 0);
            return;
        }
        TUnitRanks firsts, seconds;
        for (const TOrderKey &k : order) {
            firsts.Meet(UnitOfKey(k.first, 0));
            seconds.Meet(UnitOfKey(k.first, 1));
        }
        firsts.Rank();
        seconds.Rank();
        const size_t secondsMet = seconds.Met();
        if (firsts.Met() * secondsMet > MostSortBuckets) {
            SortFrom(order.begin(), order.end(), 0);
            return;
        }
        const auto bucketOf = [&](const TOrderKey &k) {
            return firsts.RankOf(UnitOfKey(k.first, 0)) * secondsMet + seconds.RankOf(UnitOfKey(k.first, 1));
        };
        std::vector<size_t> starts(firsts.Met() * secondsMet + 1, 0);
        for (const TOrderKey &k : order)
            ++starts[bucketOf(k) + 1];
        for (size_t b = 1; b < starts.size(); ++b)
            starts[b] += starts[b - 1];
        std::vector<TOrderKey> spread(order.size());
        std::vector<size_t> next(starts.begin(), starts.end() - 1);
        for (const TOrderKey &k : order)
            spread[next[bucketOf(k)]++] = k;
        order.swap(spread);
        for (size_t b = 0; b + 1 < starts.size(); ++b)
            if (starts[b + 1] - starts[b] > 1)
                SortFrom(order.begin() + qsizetype(starts[b]), order.begin() + qsizetype(starts[b + 1]), 0);
    }

    // The sort spreads keys over buckets from this many keys on, into at
    // most this many buckets.
    static constexpr size_t BucketedSortFrom = 4096;
    static constexpr size_t MostSortBuckets = 8192;

    // Unit k (0 to UnitsPerKey - 1) of a key, as the key holds it.
    static uint32_t UnitOfKey(uint64_t key, size_t k)
    {
        return uint32_t(key >> (UnitBits * (UnitsPerKey - 1 - k))) & ((1u << UnitBits) - 1);
    }

    // The distinct values met of a key's unit, each with its rank among
    // them.
    class TUnitRanks {
    public:
        void Meet(uint32_t unit) { fMet[unit / 64] |= uint64_t(1) << (unit % 64); }
        // Once every unit is met.
        void Rank()
        {
            uint32_t before = 0;
            for (size_t w = 0; w < fMet.size(); ++w) {
                fBefore[w] = before;
                before += uint32_t(std::popcount(fMet[w]));
            }
            fCount = before;
        }
        size_t Met() const { return fCount; }
        size_t RankOf(uint32_t unit) const
        {
            const uint64_t below = fMet[unit / 64] & ((uint64_t(1) << (unit % 64)) - 1);
            return fBefore[unit / 64] + size_t(std::popcount(below));
        }

    private:
        static constexpr size_t Words = (size_t(1) << UnitBits) / 64;
        std::vector<uint64_t> fMet = std::vector<uint64_t>(Words, 0);
        std::vector<uint32_t> fBefore = std::vector<uint32_t>(Words, 0);
        size_t fCount = 0;
    };

    // Sorts texts whose first from code units agree by their keys from
    // there on, then each run of equal keys by the units after them. Two
    // texts differ in a unit before the longer one ends, so every run of
    // distinct texts ends up with one text.
    using TOrderAt = std::vector<TOrderKey>::iterator;
    void SortFrom(TOrderAt begin, TOrderAt end, size_t from) const
    {
        if (from > 0)
            for (TOrderAt k = begin; k != end; ++k)
                *k = {LeadingUnits(k->counted, from), LeadingUnits(k->counted, from + UnitsPerKey), k->counted};
        std::sort(begin, end, [](const TOrderKey &a, const TOrderKey &b) {
            return a.first != b.first ? a.first < b.first : a.then < b.then;
        });
        for (TOrderAt run = begin; run != end;) {
            TOrderAt after = run + 1;
            while (after != end && after->first == run->first && after->then == run->then)
                ++after;
            // Keys of 0 only: texts that have ended, equal.
            if (after - run > 1 && (run->first != 0 || run->then != 0))
                SortFrom(run, after, from + 2 * UnitsPerKey);
            run = after;
        }
    }

    // Which counted text, if any, a candidate equals.
    THashedSlots fIndex;
    TGrowingUnits fStore;
    size_t fCounted = 0;  // the records in fStore
};

// The code units of the lines' words a cluster computation that counts in
// two passes keeps for the second.
constexpr size_t DefaultKeptWordUnits = size_t(32) << 20;  // 64 MB
// Process-wide: a bound of the program's memory, not a setting of a run;
// the clusters come out the same whatever it is.
size_t KeptWordUnits = DefaultKeptWordUnits;
// The code units a word is expected to take at most, for the room the
// kept words are first given.
constexpr size_t TypicalWordUnits = 8;

// The slots of the tally below when set (tests set few, to make hashes
// share them).
std::optional<size_t> TallySlotsSet;

// How often the candidates of each hash are met, as an upper bound: the
// first of two passes over the lines when a cluster is kept only from some
// frequency above one. A text is never met more often than the bound its
// hash is given, so a text whose bound is below that frequency never
// reaches it, and the second pass counts the texts of the other hashes
// only. Two bytes a slot, so that the table stays in the cache far longer
// than one holding whole hashes: the hash's top byte as a tag and a count
// that stops at 255. A hash takes the first slot from its own on, within
// a few, that is free or has its tag; where there is none, its home slot.
// Hashes that share a slot only raise each other's bound. Slots never
// change their tag once taken, so every meeting of a hash, and the look-up
// after them, come to the same slot.
class TSlotTally {
public:
    // Two slots for each of up to `candidates` candidates (most of the
    // candidates of many lines are met once), within a bound, unless the
    // number is set.
    explicit TSlotTally(size_t candidates)
        : fSlots(std::bit_ceil(std::max<size_t>(
              TallySlotsSet.value_or(std::clamp(candidates * SlotsPerCandidate, InitialSlots, MostSlots)), 1)))
    {
    }
    size_t Slots() const { return fSlots.size(); }
    void Prefetch(uint32_t hash) const { __builtin_prefetch(&fSlots[hash & (fSlots.size() - 1)]); }
    void Add(uint32_t hash)
    {
        TSlot &slot = fSlots[slotOf(hash)];
        if (slot.count == 0)
            slot.tag = TagOf(hash);
        slot.count = uint8_t(slot.count + (slot.count < UINT8_MAX));
    }
    // Whether a text of this hash may have been met least times.
    bool MayReach(uint32_t hash, uint32_t least) const
    {
        return fSlots[slotOf(hash)].count >= std::min<uint32_t>(least, UINT8_MAX);
    }

private:
    // A slot of count 0 is free.
    struct TSlot {
        uint8_t tag = 0;
        uint8_t count = 0;
    };
    static constexpr size_t InitialSlots = 4096;  // a power of two, as every size after it
    static constexpr size_t MostSlots = size_t(1) << 25;  // 64 MB
    static constexpr size_t SlotsPerCandidate = 2;
    static constexpr size_t ProbedSlots = 16;

    static uint8_t TagOf(uint32_t hash) { return uint8_t(hash >> 24); }
    size_t slotOf(uint32_t hash) const
    {
        const size_t mask = fSlots.size() - 1;
        const size_t home = hash & mask;
        const uint8_t tag = TagOf(hash);
        for (size_t k = 0; k < ProbedSlots; ++k) {
            const size_t at = (home + k) & mask;
            if (fSlots[at].count == 0 || fSlots[at].tag == tag)
                return at;
        }
        return home;
    }

    std::vector<TSlot> fSlots;
};

// The hashes of the candidates of many lines held back from a tally and
// handed to it bucket by bucket, each bucket the hashes whose home slots lie
// in one stretch of the tally small enough to stay in the cache while its
// hashes are tallied, rather than every hash going to a slot anywhere in a
// table many times the cache's size. Once a bucket is tallied, whether the
// tally admits each of its hashes is looked up there too, into one bit for
// each place in the bucket. The candidates, listed again in the order they
// were held, then find their answers in that order: the n-th candidate
// whose hash falls in a bucket is that bucket's n-th.
class TTallyBuckets {
public:
    // For up to about `candidates` candidates.
    TTallyBuckets(const TSlotTally &tally, size_t candidates)
    {
        const size_t slotCount = tally.Slots();
        const size_t buckets = std::max<size_t>(1, slotCount / SlotsPerBucket);
        fMask = slotCount - 1;
        fShift = std::countr_zero(slotCount) - std::countr_zero(buckets);
        fHashes.resize(buckets);
        fAdmitted.resize(buckets);
        fRead.assign(buckets, 0);
        const size_t each = candidates / buckets;
        for (std::vector<uint32_t> &bucket : fHashes)
            bucket.reserve(each + each / 8 + 64);
    }

    void Add(uint32_t hash) { fHashes[BucketOf(hash)].push_back(hash); }

    // Tallies every hash held, a bucket at a time, and marks the places of
    // the hashes the tally may have met least times. A bucket's answers are
    // taken before later buckets are tallied: those can only raise a slot's
    // count, and every meeting of a hash is in its own bucket.
    void TallyInto(TSlotTally &tally, uint32_t least)
    {
        for (size_t b = 0; b < fHashes.size(); ++b) {
            std::vector<uint32_t> &bucket = fHashes[b];
            for (const uint32_t hash : bucket)
                tally.Add(hash);
            std::vector<uint64_t> &admitted = fAdmitted[b];
            admitted.assign((bucket.size() + 63) / 64, 0);
            for (size_t k = 0; k < bucket.size(); ++k)
                if (tally.MayReach(bucket[k], least))
                    admitted[k / 64] |= uint64_t(1) << (k % 64);
            std::vector<uint32_t>().swap(bucket);
        }
    }

    // Whether the tally admits the next candidate of this hash, the
    // candidates asked about in the order they were held.
    bool AdmitsNext(uint32_t hash)
    {
        const size_t b = BucketOf(hash);
        const size_t k = fRead[b]++;
        return ((fAdmitted[b][k / 64] >> (k % 64)) & 1) != 0;
    }

private:
    // 256 KB of two-byte slots: half a core's second-level cache.
    static constexpr size_t SlotsPerBucket = size_t(1) << 17;
    size_t BucketOf(uint32_t hash) const { return (hash & fMask) >> fShift; }

    size_t fMask = 0;
    int fShift = 0;
    std::vector<std::vector<uint32_t>> fHashes;
    std::vector<std::vector<uint64_t>> fAdmitted;
    std::vector<size_t> fRead;  // the places of each bucket asked about
};

// The words of lines kept between two passes over them, so that the second
// does not take them from the lines again: for each line its words from the
// window's first span to its last, their code units one after another in
// one block, with each one's number of units (NoWord where there is none)
// and the boundary level after it. A line whose every unit is below 256
// keeps its units one byte each, as most lines can: the block is half the
// size, and half as much fresh memory is written and read again.
class TKeptLineWords {
public:
    // Room for the words of up to `lines` lines of `spans` spans each, in
    // about `units` code units.
    TKeptLineWords(size_t lines, size_t spans, size_t units)
    {
        fLineStarts.reserve(lines);
        fLengths.reserve(lines * spans);
        fBarriers.reserve(lines * spans);
        fBlock.ReserveAtLeast(units / 2);
    }
    // The code units the words kept take.
    size_t Units() const { return fUnits; }
    size_t Lines() const { return fLineStarts.size(); }

    // Keeps the words from span first to last; false, with nothing kept,
    // for a word too long to be kept.
    bool Keep(const TLineWords &words, int32_t first, int32_t last)
    {
        char16_t unitsOred = 0;
        size_t lineUnits = 0;
        for (int32_t span = first; span <= last; ++span) {
            const int32_t length = words.length[size_t(span)];
            if (length >= NoWord)
                return false;
            for (int32_t k = 0; k < length; ++k)
                unitsOred |= words.units[size_t(span)][k];
            lineUnits += size_t(std::max(length, 0));
        }
        const bool narrow = unitsOred < NarrowUnits;
        // A wide line starts at a whole unit of the block.
        const size_t start = narrow ? fBytes : (fBytes + 1) / 2 * 2;
        fBytes = start + lineUnits * (narrow ? 1 : sizeof(char16_t));
        fBlock.Extend((fBytes + 1) / 2 - fBlock.size());
        fLineStarts.push_back(start << 1 | (narrow ? 0 : 1));
        uint8_t *to = reinterpret_cast<uint8_t *>(fBlock.Data()) + start;
        for (int32_t span = first; span <= last; ++span) {
            const int32_t length = words.length[size_t(span)];
            fLengths.push_back(words.IsNull(span) ? NoWord : uint16_t(length));
            fBarriers.push_back(words.barrier[size_t(span)]);
            if (length <= 0)
                continue;
            const char16_t *units = words.units[size_t(span)];
            if (narrow) {
                std::transform(units, units + length, to, [](char16_t unit) { return uint8_t(unit); });
                to += length;
            } else {
                std::memcpy(to, units, size_t(length) * sizeof(char16_t));
                to += size_t(length) * sizeof(char16_t);
            }
        }
        fUnits += lineUnits;
        return true;
    }
    // The words of kept line `line` into words, reading the kept units in
    // place or widened into room of this object's own: they last until the
    // next line is given.
    void Give(size_t line, int32_t first, int32_t last, TLineWords &words)
    {
        const size_t spans = size_t(last - first + 1);
        const size_t start = fLineStarts[line] >> 1;
        const bool narrow = (fLineStarts[line] & 1) == 0;
        const uint8_t *bytes = reinterpret_cast<const uint8_t *>(std::as_const(fBlock).Data()) + start;
        const char16_t *units = reinterpret_cast<const char16_t *>(bytes);
        if (narrow) {
            size_t lineUnits = 0;
            for (size_t k = 0; k < spans; ++k)
                if (const uint16_t length = fLengths[line * spans + k]; length != NoWord)
                    lineUnits += length;
            fWidened.resize(lineUnits);
            std::copy(bytes, bytes + lineUnits, fWidened.data());
            units = fWidened.data();
        }
        for (size_t k = 0; k < spans; ++k) {
            const uint16_t length = fLengths[line * spans + k];
            const int32_t span = first + int32_t(k);
            if (length == NoWord) {
                words.Set(span, nullptr, TLineWords::NoWord, fBarriers[line * spans + k]);
            } else {
                words.Set(span, units, int32_t(length), fBarriers[line * spans + k]);
                units += length;
            }
        }
    }

private:
    static constexpr uint16_t NoWord = UINT16_MAX;
    static constexpr char16_t NarrowUnits = 0x100;
    // Where each line's units start in the block, in bytes, over a bit set
    // for a line kept two bytes a unit.
    std::vector<size_t> fLineStarts;
    std::vector<uint16_t> fLengths;  // span by span
    std::vector<uint8_t> fBarriers;
    TGrowingUnits fBlock;
    size_t fBytes = 0;  // of the block in use
    size_t fUnits = 0;  // of the words kept
    std::vector<char16_t> fWidened;
};

// The window and lengths of one cluster computation, and what its lines
// share: the words of the line in hand, its candidates and the
// counts.
struct TClusterRun {
    int32_t first = 0;  // the window's first and last position
    int32_t last = 0;
    int32_t shortest = 0;
    int32_t longest = 0;
    int32_t extraWords = 0;  // the spaces of the typed search word
    uint8_t stopAt = 0;
    TSpanWords words;
    TLineWords line;  // the words of the line in hand, as candidates are listed
    // The candidates of the line in hand: the span of each one's first
    // word, its number of words and its hash. A candidate's text is made
    // only when it is counted.
    struct TCandidate {
        int32_t first = 0;
        int32_t words = 0;
        uint32_t hash = 0;
    };
    std::vector<TCandidate> candidates;
    std::vector<TCandidate> admitted;  // those of them a tally let through
    std::u16string candidateText;
    TClusterCounts counts;
    // When set, only candidates whose hash it may have met at least
    // `least` times are counted.
    const TSlotTally *tally = nullptr;
    uint32_t least = 0;
};

// Lists the sequences of the line whose words are in run.line as the run's
// candidates, each with the hash of its text. The sequences from p grow one
// word at a time: a word missing or a boundary inside ends every longer
// one as well. Both ends of the window are usable, so a window of n words
// each side reaches as far to the right as to the left.
void ListLineClusters(TClusterRun &run)
{
    const TLineWords &words = run.line;
    for (int32_t p = run.first; p <= run.last; ++p) {
        if (words.IsNull(p))
            continue;
        uint64_t value = words.value[size_t(p)].value;
        int64_t units = words.length[size_t(p)];
        for (int32_t length = 1; length <= run.longest && p + length - 1 <= run.last; ++length) {
            if (length > 1) {
                const int32_t k = p + length - 1;
                const uint8_t inner = words.barrier[size_t(k - 1)];
                if (words.IsNull(k) || (inner != 0 && (run.stopAt == 0 || inner >= run.stopAt)))
                    break;
                value = Joined(value, words.value[size_t(k)]);
                units += 1 + words.length[size_t(k)];
            }
            if (length >= run.shortest && units > 0)
                run.candidates.push_back({p, length, HashOfValue(value)});
        }
    }
}

// A candidate's text, its words joined by the separator; it lasts until
// the next candidate's text is made.
QStringView CandidateText(TClusterRun &run, const TClusterRun::TCandidate &c)
{
    std::u16string &text = run.candidateText;
    text.clear();
    for (int32_t k = c.first; k < c.first + c.words; ++k) {
        if (k > c.first)
            text.push_back(ClusterWordSeparator.unicode());
        if (const int32_t length = run.line.length[size_t(k)]; length > 0)
            text.append(run.line.units[size_t(k)], size_t(length));
    }
    return QStringView(text);
}

// Asks, by prefetch(hash), for the slot each candidate of the line in hand
// is first looked up in before take(candidate) looks at the first, so that
// the waits for memory overlap; the line's candidates are done with then.
template <class Prefetch, class Take>
void TakeHashedCandidates(TClusterRun &run, const Prefetch &prefetch, const Take &take)
{
    for (const TClusterRun::TCandidate &c : run.candidates)
        prefetch(c.hash);
    for (const TClusterRun::TCandidate &c : run.candidates)
        take(c);
    run.candidates.clear();
}

// Counts the candidates of the line in hand that admits(candidate) lets
// through: the slots of those it admits are asked for before the first is
// counted.
template <class Admits>
void CountAdmitted(TClusterRun &run, const Admits &admits)
{
    for (const TClusterRun::TCandidate &c : run.candidates)
        if (admits(c)) {
            run.counts.Prefetch(c.hash);
            run.admitted.push_back(c);
        }
    for (const TClusterRun::TCandidate &c : run.admitted)
        run.counts.Add(CandidateText(run, c), run.extraWords + c.words, c.hash);
    run.admitted.clear();
    run.candidates.clear();
}

// Counts the candidates of a line (only those the run's tally admits, when
// it has one).
void CountCandidates(TClusterRun &run)
{
    if (!run.tally) {
        CountAdmitted(run, [](const TClusterRun::TCandidate &) { return true; });
        return;
    }
    for (const TClusterRun::TCandidate &c : run.candidates)
        run.tally->Prefetch(c.hash);
    CountAdmitted(run, [&run](const TClusterRun::TCandidate &c) { return run.tally->MayReach(c.hash, run.least); });
}

// Tallies the candidates of a line by their hashes only.
void TallyCandidates(TClusterRun &run, TSlotTally &tally)
{
    TakeHashedCandidates(
        run, [&tally](uint32_t hash) { tally.Prefetch(hash); },
        [&tally](const TClusterRun::TCandidate &c) { tally.Add(c.hash); });
}

// Counts the candidates of the lines from line `from` on.
void CountLines(const T_WholeConcordHolder &doc, TConcordanceList &lines, bool keepCase, uint32_t codePage,
                TClusterRun &run, int32_t from)
{
    EachLinesWords(
        doc, lines, keepCase, run.first, run.last, codePage, run.words,
        [&run](int32_t) {
            run.line.SetFrom(run.words, run.first, run.last);
            ListLineClusters(run);
            CountCandidates(run);
            return true;
        },
        from);
}

// Counts the candidates of every line for a tree that keeps the clusters
// met at least its minimum frequency (above one) and hands it those; the
// highest frequency of the texts counted, which are only those that may
// reach the minimum.
//
// The candidates of every line are tallied by hash, and a second pass
// counts those whose hash the tally met often enough: a small part of all
// the texts met over many lines, which would otherwise all be kept until
// the end. The lines' words are kept for the second pass while they take
// up to KeptWordUnits, and taken from the lines again past that.
int32_t CountForAMinimum(const T_WholeConcordHolder &doc, TConcordanceList &lines, bool keepCase, uint32_t codePage,
                         TConcordanceClusterTree &tree, TClusterRun &run)
{
    const auto lineCount = size_t(lines.Count());
    const size_t spans = size_t(run.last - run.first + 1);
    const size_t candidates = lineCount * spans * size_t(run.longest - run.shortest + 1);
    TSlotTally tally(candidates);
    TKeptLineWords kept(lineCount, spans, std::min(KeptWordUnits, lineCount * spans * TypicalWordUnits));
    // The candidates of the lines kept are tallied from buckets; those of
    // the lines read again, at once.
    TTallyBuckets buckets(tally, candidates);
    int32_t walkAgainFrom = -1;
    EachLinesWords(doc, lines, keepCase, run.first, run.last, codePage, run.words, [&](int32_t line) {
        run.line.SetFrom(run.words, run.first, run.last);
        ListLineClusters(run);
        if (walkAgainFrom < 0 && (kept.Units() > KeptWordUnits || !kept.Keep(run.line, run.first, run.last)))
            walkAgainFrom = line;
        if (walkAgainFrom < 0) {
            for (const TClusterRun::TCandidate &c : run.candidates)
                buckets.Add(c.hash);
            run.candidates.clear();
        } else {
            TallyCandidates(run, tally);
        }
        return true;
    });
    run.least = uint32_t(tree.fminimum_frequency);
    buckets.TallyInto(tally, run.least);
    const auto admits = [&buckets](const TClusterRun::TCandidate &c) { return buckets.AdmitsNext(c.hash); };
    for (size_t line = 0; line < kept.Lines() && doc.Run().panic_mode < StopLevelNow; ++line) {
        if ((line & (LinesBetweenYields - 1)) == 0)
            MyYieldProcess();
        kept.Give(line, run.first, run.last, run.line);
        ListLineClusters(run);
        CountAdmitted(run, admits);
    }
    run.tally = &tally;
    // The words given read the kept units, which go with kept.
    run.line = TLineWords();
    if (walkAgainFrom >= 0)
        CountLines(doc, lines, keepCase, codePage, run, walkAgainFrom);
    run.tally = nullptr;
    return run.counts.HandTo(tree);
}

// The records of the tree's kept clusters most frequent first, those of
// equal frequency in the tree's order.
std::vector<TClusterEntryRec *> MostFrequentFirst(TConcordanceClusterTree &tree)
{
    const std::vector<TClusterEntryRec *> inTreeOrder = tree.KeptRecordsInOrder();
    // Each key: the frequency, inverted so that the highest sorts first, over
    // the place in the tree's order.
    std::vector<uint64_t> order(inTreeOrder.size());
    for (size_t i = 0; i < inTreeOrder.size(); ++i) {
        const uint32_t ascending = uint32_t(inTreeOrder[i]->frequency) ^ 0x80000000u;
        order[i] = (uint64_t(~ascending) << 32) | uint64_t(i);
    }
    std::sort(order.begin(), order.end());
    std::vector<TClusterEntryRec *> kept(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        kept[i] = inTreeOrder[size_t(uint32_t(order[i]))];
    return kept;
}

// Keeps the tree's clusters most frequent first, relates them when their
// lengths differ, and fills the document's cluster list, each row's record
// moved out of the tree. highest is the highest frequency of any text
// counted.
void ListClusters(T_WholeConcordHolder &doc, TConcordanceClusterTree &tree, int32_t highest, int32_t shortest,
                  int32_t longest)
{
    const std::vector<TClusterEntryRec *> kept = MostFrequentFirst(tree);
    doc.max_clusters_found = std::max(tree.max_found, highest);
    if (shortest != longest) {
        std::vector<TClusterEntryRec> related;
        related.reserve(kept.size());
        for (TClusterEntryRec *d : kept)
            related.push_back(std::move(*d));
        RelateClusters(related, shortest, longest, doc.Run());
        for (size_t i = 0; i < kept.size(); ++i)
            *kept[i] = std::move(related[i]);
    }
    TConcordanceClusterList &clusters = doc.ClusterList();
    const bool unicode = clusters.OperatingInUnicode();
    if (int64_t(clusters.Count()) + int64_t(kept.size()) <= int64_t(MaxListCapacity))
        clusters.SetCapacity(clusters.Count() + int32_t(kept.size()));
    // The rows' entries are made in large blocks rather than one heap block
    // each; the blocks go when the last of their rows does.
    const TEntryArenaScope arena;
    for (TClusterEntryRec *d : kept)
        clusters.Add(CreateEntry<TConcordanceClusterEntry>(&clusters, unicode, std::move(*d)));
    clusters.SetModified(true);
}

}  // namespace

void SetClusterKeptWordUnits(std::optional<size_t> units) { KeptWordUnits = units.value_or(DefaultKeptWordUnits); }

void SetClusterTallySlots(std::optional<size_t> slotCount) { TallySlotsSet = slotCount; }

bool T_WholeConcordHolder::ComputeClusters(bool After_Options_Chosen)
{
    TConcSettingsRec32 stored;
    GetConcSaveRec(stored);
    if (!After_Options_Chosen) {
        fSettings.cluster_words = stored.cluster_words;
        fSettings.keep_case_for_clusters = fSettings.keep_case;
    }
    TConcordanceClusterList &clusters = ClusterList();
    TConcordanceList &lines = ConcordanceList();
    // The rows made again take the room of those cleared here.
    const TEntryRoomReuse reuse;
    clusters.ClearButNotGridHeadings();
    clusters.SetUnicode(lines.OperatingInUnicode());
    fSettings.collocate_stop_at = stored.collocate_stop_at;

    TClusterRun run;
    run.extraWords = int32_t(WideText(fSettings.search_word).count(ClusterWordSeparator));
    run.first = ClippedSpan(int32_t(SearchWordSpan) - int32_t(fSettings.cluster_window[0] & 0xFF));
    run.last = ClippedSpan(int32_t(SearchWordSpan) + int32_t(fSettings.cluster_window[1] & 0xFF));
    const int32_t windowSize = run.last - run.first + 1;
    run.shortest = std::clamp<int32_t>(fSettings.cluster_words[0], 1, windowSize);
    run.longest = std::clamp<int32_t>(fSettings.cluster_words[1], 1, windowSize);
    run.stopAt = fSettings.collocate_stop_at;

    if (lines.Count() > 0) {
        TListBusyGuard busy(clusters);
        TConcordanceClusterTree tree(*this);
        ProgressReporter->ProgressShortMessage(QString(_MVClusters));
        const uint32_t codePage = LineCodePage(lines);
        const bool keepCase = fSettings.keep_case_for_clusters != 0;
        const auto countEveryText = [&] {
            CountLines(*this, lines, keepCase, codePage, run, 0);
            return run.counts.HandTo(tree);
        };
        int32_t highest = 0;
        if (tree.fminimum_frequency <= 1) {
            highest = countEveryText();
        } else {
            highest = CountForAMinimum(*this, lines, keepCase, codePage, tree, run);
            // Without a cluster kept, the highest frequency of all may be
            // that of a text left out: every text is counted.
            if (highest < tree.fminimum_frequency)
                highest = countEveryText();
        }
        ListClusters(*this, tree, highest, run.shortest, run.longest);
        ProgressReporter->ProgressShortMessage(QString());
    }
    ProgressReporter->ClearBarsOnly();
    work_done.Clusters_computed = true;
    return clusters.Count() > 0;
}

bool T_WholeConcordHolder::ComputePatterns()
{
    TPatternsList &patterns = PatternsList();
    TConcordanceList &lines = ConcordanceList();
    patterns.ClearButNotGridHeadings();
    patterns.SetUnicode(lines.OperatingInUnicode());
    if (lines.Count() == 0)
        return false;

    TListBusyGuard busy(patterns);
    std::vector<std::unique_ptr<TPatternTree>> trees;
    for (int32_t span = FirstPatternCode; span <= LastPatternCode; ++span)
        trees.push_back(std::make_unique<TPatternTree>(uint8_t(span), *this));
    ProgressReporter->ProgressShortMessage(QString(_MVPatterns));

    const uint32_t codePage = LineCodePage(lines);
    const bool keepCase = fSettings.keep_case != 0;
    TSpanWords words;
    EachLinesWords(*this, lines, keepCase, FirstPatternCode, LastPatternCode, codePage, words, [&](int32_t) {
        for (int32_t span = FirstPatternCode; span <= LastPatternCode; ++span)
            if (const QStringView w = words.Word(span); !w.isEmpty())
                trees[size_t(span - FirstPatternCode)]->AddWord(w.toString());
        return true;
    });

    size_t rows = 0;
    for (auto &tree : trees) {
        tree->Traverse();
        std::stable_sort(tree->fFreqList.begin(), tree->fFreqList.end(), [](const auto &a, const auto &b) {
            return CompareIntegersDescendingYielding(a->data.freq, b->data.freq) < 0;
        });
        rows = std::max(rows, tree->fFreqList.size());
    }
    const bool unicode = patterns.OperatingInUnicode();
    for (size_t r = 0; r < rows; ++r) {
        TPatternEntryRec d;
        for (size_t k = 0; k < trees.size(); ++k) {
            auto &kept = trees[k]->fFreqList;
            if (kept.size() > r) {
                d.freqs[k] = kept[r]->data.freq;
                d.ws[k] = std::move(kept[r]->data.w);
            }
        }
        patterns.Add(CreateEntry<TPatternEntry>(&patterns, unicode, d));
    }
    work_done.Patterns_computed = true;
    ProgressReporter->ProgressShortMessage(QString());
    return patterns.Count() > 0;
}
