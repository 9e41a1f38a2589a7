#include "corpus/concordance_collocates.h"

#include "core/headingsU.h"
#include "core/mvelin_minimal_progress.h"
#include "corpus/conc_sort_info.h"
#include "corpus/hashed_slots.h"
#include "corpus/word_heads.h"
#include "corpus/wordlist_document.h"
#include "outside/myfilehandling.h"
#include "outside/code_pages.h"
#include "outside/generalruntime_const.h"
#include "outside/lemmatiser.h"
#include "outside/mdef.h"
#include "outside/my_string_functions.h"
#include "outside/my_types_mini.h"
#include "outside/mykpsmall.h"
#include "outside/shared_globals.h"
#include "outside/text_conversion_routines.h"
#include "outside/tokvault.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// Progress is reported once per this many lines.
constexpr int32_t ProgressLineMask = 0xFF;
// Events are let through once per this many rows made.
constexpr size_t YieldRowMask = 0xFF;

bool HasLetterOrDigit(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// Whether a line's node text is the search word as it stands in the line
// (a stretch was stored and the search form differs from what was typed)
// rather than its search text.
bool NodeTextIsAsInLine(const T_WholeConcordHolder &doc, const TConcordEntryRec &d,
                        const new_search_word_format_rec &sw)
{
    return d.sw_finishes > d.sw_starts && !doc.Using_Lemmalist && sw.typed_in_widestr != sw.search_text &&
           HasLetterOrDigit(sw.search_text);
}

uint32_t CodePageOf(const TMVBaseDataClass &list)
{
    const int32_t cp = list.CodepageFromLCID();
    return uint32_t(cp > 0 ? cp : 1252);
}

// The positions a line's collocates are counted at: leftwards from the
// search word up to the word before the first gap or bounding word (that
// word not counted), rightwards up to the first gap or bounding word (that
// word counted).
struct TScanReach {
    TConcordance_span_type first = SearchWordSpan;
    TConcordance_span_type last = SearchWordSpan;
};

TScanReach ReachOfLine(const TConcordEntryRec &d, TConcordance_span_type firstCode, TConcordance_span_type lastCode,
                       Tcollocates_stop_at_type stopAt)
{
    auto ends = [&](TConcordance_span_type p) {
        const TSortInfoRec w = GetSortInfoAtSpan(d, p);
        return w.word_length <= 0 || (stopAt != 0 && w.barrier >= stopAt);
    };
    TScanReach reach;
    while (reach.first > firstCode && !ends(TConcordance_span_type(reach.first - 1)))
        --reach.first;
    while (reach.last < lastCode && !ends(reach.last))
        ++reach.last;
    return reach;
}

// The reference-list entry of a search word or phrase, or the user's
// frequency for a phrase the list lacks.
struct TNodeLookup {
    QString text;
    int32_t index = -1;
    int32_t userFrequency = 0;
    bool Known() const { return index >= 0 || userFrequency > 0; }
};

void LookUpNode(TNodeLookup &node, TMVWordList &words, bool caseSensitive,
                const T_WholeConcordHolder::TGetUserSpecifiedFrequencyEvent &userFrequency)
{
    node.index = words.Find_WordStr(node.text, caseSensitive);
    node.userFrequency = 0;
    if (node.index < 0 && userFrequency && node.text.contains(QLatin1Char(' '))) {
        int32_t n = 0;
        node.userFrequency = std::max(0, userFrequency(node.text, n));
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Counting

namespace {

// The node text of a line as CollocateNodeText states it, with the ignored
// tag span given.
QString NodeTextOf(const T_WholeConcordHolder &doc, const TConcordEntryRec &d, const new_search_word_format_rec &sw,
                   int32_t ignoreTagsSpan)
{
    // The text processor stores the search word's stretch relative to the
    // midpoint, and only for a search word whose search form differs from
    // what was typed (a wildcard, say); other lines leave it empty.
    QString text = sw.search_text;
    if (NodeTextIsAsInLine(doc, d, sw)) {
        const qsizetype length = d.conc_line.Length();
        const qsizetype from = std::clamp<qsizetype>(qsizetype(d.midpoint) + d.sw_starts, 0, length);
        const qsizetype to = std::clamp<qsizetype>(qsizetype(d.midpoint) + d.sw_finishes, from, length);
        if (d.conc_line.IsUnicode())
            text = d.conc_line.WideMid(from, to - from);
        else
            text = ConvertedToWideString(d.conc_line.AnsiMid(from, to - from),
                                         CodePageOf(doc.ConcordanceList()));
    }
    return WithoutMarkup(text, ignoreTagsSpan);
}

}  // namespace

QString T_WholeConcordHolder::CollocateNodeText(const TConcordEntryRec &d, const new_search_word_format_rec &sw) const
{
    return NodeTextOf(*this, d, sw, GetIgnoreTagsSpan());
}

namespace {

// The distinct collocates of the lines, counted in a hash table keyed as the
// tree compares its nodes (the word, and unless search words merge, the
// node's search-word number and text), so that each occurrence costs one
// look-up; the rows are made from the counts at the end, through the
// tree's own row making and in the order of its walk, with no tree built.
class TCollocateCounts {
public:
    TCollocateCounts(const TCollocateTree &tree, int32_t positions)
        : fMerge(tree.merge_sws_for_collocs), fPositions(positions)
    {
    }

    // The number of a node text among those met so far: the same for every
    // word of a line, so it is looked up once a line. 0 for every text
    // when the search words merge.
    uint32_t NodeTextNumber(const QString &search_w)
    {
        if (fMerge)
            return 0;
        if (fLastNodeText < fNodeTexts.size() && fNodeTexts[fLastNodeText] == search_w)
            return fLastNodeText;
        const auto [at, added] = fNodeTextNumbers.try_emplace(search_w, uint32_t(fNodeTexts.size()));
        if (added)
            fNodeTexts.push_back(search_w);
        return fLastNodeText = at->second;
    }

    // One occurrence at position index in text, the node's number already
    // given (NodeSearchWordNumber) and its text search_w numbered by
    // NodeTextNumber.
    void Add(QStringView word, const QString &search_w, uint32_t nodeText, int32_t number, bool lemmatised,
             bool ignoreFreq, int32_t index, int32_t text)
    {
        const int32_t keyNumber = fMerge ? 0 : number;
        const uint32_t hash =
            THashedSlots::ShortHash(WordHash(word, size_t(nodeText) * NodeTextSeedStep + uint32_t(keyNumber)));
        const auto sameKey = [&](uint32_t record) {
            const TKey &key = fKeys[record];
            return key.number == keyNumber && key.nodeText == nodeText && key.units == uint32_t(word.size())
                   && std::equal(word.utf16(), word.utf16() + word.size(), fUnits.begin() + ptrdiff_t(key.at));
        };
        const uint32_t record = fIndex.FindOrPlace(hash, sameKey, uint32_t(fNodes.size()));
        if (record == fNodes.size())
            AddNode(word, search_w, nodeText, keyNumber, number, lemmatised, ignoreFreq, text);
        if (index >= 0 && index < fPositions)
            ++fFreqs[size_t(record) * size_t(fPositions) + size_t(index)];
        // Lines come text by text: the text just noted is the likely one,
        // and its number is kept beside the key, in memory just read.
        TKey &key = fKeys[record];
        if (key.lastText == text)
            return;
        key.lastText = text;
        QList<int32_t> &texts = fNodes[record].textnumbers;
        if (!texts.contains(text))
            texts.append(text);
    }

    // The rows of the counted collocates, made in the order the tree's walk
    // would give them (its comparison's order: no two collocates compare
    // equal), so that the list's sort starts from the order it always met.
    void MakeRows(TCollocateTree &tree)
    {
        const std::vector<uint32_t> order = TreeOrder(tree);
        // What only finding and ordering the nodes needed goes before the
        // rows take their room.
        fIndex = THashedSlots();
        fKeys = std::vector<TKey>();
        fUnits = std::vector<char16_t>();
        fNodeTexts = std::vector<QString>();
        fNodeTextNumbers.clear();
        TCollocateList &rows = tree.fpatrao->CollocateList();
        if (fNodes.size() <= size_t(MaxListCapacity))
            rows.SetCapacity(int32_t(fNodes.size()));
        // The rows' entries are made in large blocks rather than one heap
        // block each; the blocks go when the last of their rows does.
        const TEntryArenaScope arena;
        for (size_t made = 0; made < order.size(); ++made) {
            if ((made & YieldRowMask) == 0)
                MyYieldProcess();
            TCollocTreeRec &node = fNodes[order[made]];
            const auto first = fFreqs.begin() + ptrdiff_t(size_t(order[made]) * size_t(fPositions));
            node.freqs = QList<int32_t>(first, first + fPositions);
            tree.AddRow(node);
        }
        *this = TCollocateCounts(fMerge, fPositions);
    }

private:
    TCollocateCounts(bool merge, qsizetype positions) : fMerge(merge), fPositions(positions) {}

    // A hash of a word's code units, four at a time: the table needs only
    // a well-spread hash, and the word is hashed at every occurrence.
    static size_t WordHash(QStringView word, size_t seed)
    {
        constexpr uint64_t Mix = 0xBF58476D1CE4E5B9u;
        const QChar *units = word.constData();
        const size_t count = size_t(word.size());
        uint64_t hash = (seed ^ count) * Mix;
        size_t at = 0;
        for (; at + 4 <= count; at += 4) {
            uint64_t four;
            std::memcpy(&four, units + at, sizeof four);
            hash = (hash ^ four) * Mix;
            hash ^= hash >> 31;
        }
        uint64_t rest = 0;
        std::memcpy(&rest, units + at, (count - at) * sizeof(QChar));
        hash = (hash ^ rest) * Mix;
        return size_t(hash ^ (hash >> 32));
    }

    // Odd, so that each node text number moves the hash's seed elsewhere.
    static constexpr size_t NodeTextSeedStep = 0x9E3779B1u;

    // A node's key as the tree compares nodes: its word (code units in
    // fUnits from at), and unless the search words merge, its search-word
    // number and node text; with the text its last occurrence was in.
    struct TKey {
        size_t at = 0;
        uint32_t units = 0;
        int32_t number = 0;
        uint32_t nodeText = 0;
        int32_t lastText = 0;
    };

    // The head of a node's word (word_heads.h).
    TWordHead WordHead(const TKey &key) const
    {
        return WordHeadOf(std::u16string_view(fUnits.data() + key.at, key.units));
    }

    // The node numbers in the tree's comparison order. Each node's word
    // head comes along, and a word's units are read from one block, so that
    // the nodes themselves are read only for two equal words.
    std::vector<uint32_t> TreeOrder(TCollocateTree &tree)
    {
        struct TOrdered {
            TWordHead head;
            uint32_t record;
        };
        std::vector<TOrdered> ordered(fNodes.size());
        for (uint32_t record = 0; record < ordered.size(); ++record)
            ordered[record] = {WordHead(fKeys[record]), record};
        const auto word = [this](uint32_t record) {
            return std::u16string_view(fUnits.data() + fKeys[record].at, fKeys[record].units);
        };
        std::sort(ordered.begin(), ordered.end(), [&](const TOrdered &a, const TOrdered &b) {
            if (a.head != b.head)
                return a.head < b.head;
            // Code-unit order, as the tree compares words.
            const int byWord = word(a.record).compare(word(b.record));
            if (byWord != 0)
                return byWord < 0;
            return tree.Comparison(&fNodes[a.record], &fNodes[b.record]) < 0;
        });
        std::vector<uint32_t> order(ordered.size());
        for (size_t at = 0; at < ordered.size(); ++at)
            order[at] = ordered[at].record;
        return order;
    }

    void AddNode(QStringView word, const QString &search_w, uint32_t nodeText, int32_t keyNumber, int32_t number,
                 bool lemmatised, bool ignoreFreq, int32_t text)
    {
        fKeys.push_back({fUnits.size(), uint32_t(word.size()), keyNumber, nodeText, text});
        fUnits.insert(fUnits.end(), word.utf16(), word.utf16() + word.size());
        TCollocTreeRec &node = fNodes.emplace_back();
        node.w = word.toString();
        node.search_w = search_w;
        node.s_w_number = number;
        node.is_lemmatised = lemmatised;
        node.ignore_freq = ignoreFreq;
        node.textnumbers.append(text);
        fFreqs.resize(fFreqs.size() + size_t(fPositions), 0);
    }

    bool fMerge;
    qsizetype fPositions;
    THashedSlots fIndex;
    std::vector<TKey> fKeys;
    std::vector<char16_t> fUnits;
    std::vector<TCollocTreeRec> fNodes;
    // fPositions counts a node, node after node.
    std::vector<int32_t> fFreqs;
    std::vector<QString> fNodeTexts;
    struct TTextHash {
        size_t operator()(const QString &text) const { return qHash(text); }
    };
    std::unordered_map<QString, uint32_t, TTextHash> fNodeTextNumbers;
    size_t fLastNodeText = 0;
};

// What the scan of every line shares: the settings it reads once, each
// search word's record and plain node text, and the counts.
struct TCollocateScan {
    TCollocateScan(T_WholeConcordHolder &d, TCollocateTree &tree)
        : doc(d), lines(d.ConcordanceList()), firstCode(d.CollocateList().CollocateSettings.spans[0]),
          lastCode(d.CollocateList().CollocateSettings.spans[1]), stopAt(d.fSettings.collocate_stop_at),
          keepCase(d.fSettings.keep_case != 0), ignoreTagsSpan(GetIgnoreTagsSpan()), codePage(CodePageOf(lines)),
          counts(tree, std::max(0, int32_t(lastCode) - int32_t(firstCode) + 1)), fTree(tree)
    {
    }

    struct TSearchWord {
        new_search_word_format_rec rec;
        QString plainNodeText;  // the node text of a line that does not give its own
    };
    const TSearchWord &SearchWord(int32_t number)
    {
        auto [at, added] = searchWords.try_emplace(number);
        if (added) {
            at->second.rec = doc.SearchWords().GetSearchWordRec(number);
            at->second.plainNodeText = WithoutMarkup(at->second.rec.search_text, ignoreTagsSpan);
        }
        return at->second;
    }
    void MakeRows() { counts.MakeRows(fTree); }

    T_WholeConcordHolder &doc;
    TConcordanceList &lines;
    const TConcordance_span_type firstCode;
    const TConcordance_span_type lastCode;
    const Tcollocates_stop_at_type stopAt;
    const bool keepCase;
    const int32_t ignoreTagsSpan;
    const uint32_t codePage;
    std::unordered_map<int32_t, TSearchWord> searchWords;
    TCollocateCounts counts;
    // Where a word of a line held one byte a unit is widened.
    TConcordText::TWideScratch widened;

private:
    TCollocateTree &fTree;
};

// The line as its words are taken: the line itself when case is kept, else
// a capitalised copy made in copy. A language whose capitals change a
// text's length would move every word position, so such a line is left as
// it is and capitaliseEachWord set.
const TConcordEntryRec &CollocateWorkingLine(const TCollocateScan &scan, const TConcordEntryRec &line,
                                             TConcordEntryRec &copy, bool &capitaliseEachWord)
{
    capitaliseEachWord = false;
    if (scan.keepCase)
        return line;
    copy = line;
    const qsizetype length = line.conc_line.Length();
    if (line.conc_line.IsUnicode()) {
        QString text = line.conc_line.WideText();
        if (scan.doc.Capitalised(text) == length)
            copy.conc_line = TStoredWord::Wide(text);
        else
            capitaliseEachWord = true;
    } else {
        QByteArray text = line.conc_line.AnsiText();
        if (scan.doc.Capitalised(text) == length)
            copy.conc_line = TStoredWord::Ansi(text);
        else
            capitaliseEachWord = true;
    }
    return copy;
}

// Counts the words of one line within its reach.
void ScanLineForCollocates(TCollocateScan &scan, TCollocateTree &tree, const TConcordEntryRec &line)
{
    const qsizetype length = line.conc_line.Length();
    if (length == 0)
        return;
    const TCollocateScan::TSearchWord &sw = scan.SearchWord(line.sw_number);
    bool capitaliseEachWord = false;
    TConcordEntryRec capitalised;
    const TConcordEntryRec &copy = CollocateWorkingLine(scan, line, capitalised, capitaliseEachWord);
    const TScanReach reach = ReachOfLine(copy, scan.firstCode, scan.lastCode, scan.stopAt);

    QString node = NodeTextIsAsInLine(scan.doc, copy, sw.rec) ? NodeTextOf(scan.doc, copy, sw.rec, scan.ignoreTagsSpan)
                                                              : sw.plainNodeText;
    if (capitaliseEachWord)
        scan.doc.Capitalised(node);
    const uint32_t nodeText = scan.counts.NodeTextNumber(node);
    // WordAtSpan refuses a word whose end reaches the limit, so a word that
    // ends the line needs a limit one past it.
    const int32_t limit = int32_t(std::min<qsizetype>(length, INT32_MAX - 1)) + 1;
    for (int pos = reach.first; pos <= reach.last; ++pos) {
        const TConcordanceList::TWordPlace place =
            scan.lines.WordPlaceAtSpan(copy, TConcordance_span_type(pos), limit);
        if (!place.Found())
            continue;
        // The word as it lies in the line unless it must change: no text is
        // made for it then.
        QStringView word;
        QString changed;
        if (copy.conc_line.IsUnicode() && !place.head_replaces && !capitaliseEachWord) {
            word = copy.conc_line.WideView(place.start, place.length, scan.widened);
        } else {
            const TStoredWord found = scan.lines.WordAt(copy, place);
            if (found.IsEmpty())
                continue;
            changed = found.ToWideString(scan.codePage);
            if (capitaliseEachWord)
                scan.doc.Capitalised(changed);
            word = changed;
        }
        const bool ignoreFreq = place.lemmatised && pos == SearchWordSpan;
        scan.counts.Add(word, node, nodeText, tree.NodeSearchWordNumber(line.sw_number, ignoreFreq),
                        place.lemmatised, ignoreFreq, pos - scan.firstCode, line.filename_num);
    }
}

}  // namespace

bool T_WholeConcordHolder::ComputeCollocates()
{
    TConcordanceList &lines = ConcordanceList();
    TCollocateList &collocates = CollocateList();
    const int32_t lineCount = lines.Count();
    // A computation already under way (reached again through the event loop)
    // is left to finish.
    if (lineCount == 0 || collocates.ListBusy())
        return false;
    // The rows made again take the room of those cleared here.
    const TEntryRoomReuse reuse;
    collocates.ClearButNotGridHeadings();
    GetTextSettings(TextSettings);

    {
        TListBusyGuard busy(collocates);
        TCollocateTree tree(*this);
        const int32_t tool = int32_t(current_tool_var);
        fSettings.stop_list_for_collocates = GetLemmaMatchStopWanted(tool, StopListKind) ? 1 : 0;
        if (fSettings.stop_list_for_collocates != 0 && !Global_stopLemmaMatchLoaded[StopListKind])
            Global_stopLemmaMatchLoaded[StopListKind] =
                LoadedOne(tool, GetLemmaMatchStopFilename(tool, StopListKind), StopListKind, nullptr, nullptr,
                          TextSettings.lang_details.LCID) != 0;
        TConcSettingsRec32 current;
        GetConcSaveRec(current);
        fSettings.collocate_stop_at = current.collocate_stop_at;

        collocates.ClearButNotGridHeadings();
        collocates.CollocateSettings.has_set_column = true;
        collocates.ComputeLeftAndRightSpan();
        collocates.SetUnicode(lines.OperatingInUnicode());
        collocates.SetGridHeadings(MakeGridHeaderListForListType(ListTypeOf(TListKind::Collocates),
                                                                 GetTimeLinePlotBase(),
                                                                 GetTimeLinePlotBaseRounding() != 0));
        ProgressReporter->ProgressShortMessage(QString(_MVCollocates));

        TCollocateScan scan(*this, tree);
        for (int32_t i = 0; i < lineCount && i < lines.Count(); ++i) {
            if (lines.EntryDeleted(i))
                continue;
            if ((i & ProgressLineMask) == 0)
                ProgressReporter->OverallPercent(int32_t(int64_t(i) * 100 / lineCount));
            MyYieldProcess();
            if (TConcordanceEntry *line = lines.Line(i))
                ScanLineForCollocates(scan, tree, line->fData);
        }
        scan.MakeRows();
        tree.Clear();
    }
    const bool result = collocates.Count() > 0;
    work_done.Collocates_computed = true;
    if (Using_Lemmalist)
        collocates.CheckLemmas(false);
    if (Using_Stoplist)
        collocates.CheckStops();

    collocates.SetSortKey(0, col_total);
    for (int turns = 0; turns < 2 && collocates.SortLevelAscends(0); ++turns)
        collocates.ToggleASortAscends(0);
    if (collocates.Count() > 1)
        collocates.CompleteResort(collocates.LCID(), -1, 0, collocates.Count() - 1, false);
    ProgressReporter->ProgressShortMessage(QString());
    return result;
}

// ---------------------------------------------------------------------------
// Association

bool CollocateRelationships(TMVWordList &aWordList, TMVStatsList &aStatsList, TCollocateList &aCollocList,
                            TArray_of_TRelationshipArray &relationships,
                            const T_WholeConcordHolder::TGetUserSpecifiedFrequencyEvent &AGetUserSpecifiedFrequency,
                            bool Full_lemma_processing, bool ACaseSensitive, bool all_six, int32_t Acolumn_for_joint,
                            const std::array<int16_t, 2> &horizons, uint8_t measure, const TBaseSearchItems &sws)
{
    relationships.clear();
    wordlist_index_settings_rec indexSettings;
    GetWordlistIndexSettings(indexSettings);
    int32_t total = 0;
    if (indexSettings.listed_words_only != 0) {
        aWordList.RecomputeTokens();
        total = aWordList.ComputedCurrentTokens();
    } else {
        total = aStatsList.Overall_stats.running_words;
    }
    aWordList.DoAlphabeticalAscendingSort();

    TNodeLookup node;
    node.text = sws.GetSearchWordRec(0).typed_in_widestr;
    ParseSearchWordEnds(node.text);
    LookUpNode(node, aWordList, ACaseSensitive, AGetUserSpecifiedFrequency);
    if (!node.Known())
        return false;

    const int32_t rows = aCollocList.Count();
    if (all_six)
        relationships.assign(size_t(rows), std::nullopt);
    // Each report may reach the settings store: only a changed percentage
    // is reported.
    int32_t shownPercent = -1;
    for (int32_t i = 0; i < rows; ++i) {
        MyYieldProcess();
        const int32_t percent = int32_t(int64_t(i) * 100 / rows);
        if (percent != shownPercent)
            ProgressReporter->ThisPercent(shownPercent = percent);
        auto *row = dynamic_cast<TCollocateEntry *>(aCollocList.GetEntry(i));
        if (!row)
            continue;
        const float jointValue = aCollocList.NumericalData(Acolumn_for_joint, i);
        const int32_t joint = std::isfinite(jointValue)
                                  ? int32_t(std::clamp<double>(std::round(jointValue), INT32_MIN, INT32_MAX))
                                  : 0;
        if (joint <= 0)
            continue;
        TCollocateEntryRec32 &d = row->data;
        d.relation = RelationNotComputed;
        if (d.sw_text != node.text) {
            node.text = d.sw_text;
            LookUpNode(node, aWordList, ACaseSensitive, AGetUserSpecifiedFrequency);
        }
        if (!node.Known())
            continue;
        const int32_t nodeFrequency =
            node.userFrequency > 0 ? node.userFrequency : aWordList.CorrectFreq(node.index, Full_lemma_processing);
        const int32_t found = aWordList.Find_WordStr(d.word, ACaseSensitive);
        if (found < 0)
            continue;
        const int32_t collocateFrequency = aWordList.CorrectFreq(found, Full_lemma_processing);
        auto score = [&](uint8_t m) {
            return float(RelationshipComputation(m, joint, nodeFrequency, collocateFrequency, total, horizons));
        };
        if (all_six) {
            TRelationshipArray values{};
            for (int m = 0; m < MutualInfoProcCount; ++m)
                values[size_t(m)] = score(uint8_t(m));
            relationships[size_t(i)] = values;
            d.relation = measure < MutualInfoProcCount ? values[measure] : score(measure);
        } else {
            d.relation = score(measure);
        }
    }
    return true;
}

bool T_WholeConcordHolder::ComputeCollocateAssociation(
    const QString &aReferenceCorpusName, int32_t Acolumn_for_joint, bool ACaseSensitive, bool Full_lemma_processing,
    const TGetUserSpecifiedFrequencyEvent &AGetUserSpecifiedFrequency)
{
    TConcSettingsRec32 current;
    GetConcSaveRec(current);
    fSettings.association_measure = current.association_measure;
    preferred_column_for_joint = Acolumn_for_joint;
    TCollocateList &collocates = CollocateList();
    if (collocates.Count() == 0 || collocates.ListBusy() || !NamedFileIsRegular(aReferenceCorpusName))
        return false;
    TDataBusyGuard busy(TDataBusyGuard::AlreadyMarked);
    ProgressReporter->ClearBarsOnly();
    ProgressReporter->ProgressLongMessage(QString(_MVCollocateRelationship));

    bool result = false;
    {
        TListBusyGuard busy(collocates);
        T_WholeWordlistHolder reference(OnGetCentreOfMainForm, nullptr, nullptr, ListTypeOf(TListKind::WordList),
                                        Using_Stoplist, Using_Lemmalist, TextTagHandler, TextTranslateTagHandler);
        if (reference.ReadWholeFromFile(aReferenceCorpusName, 0)) {
            TArray_of_TRelationshipArray unused;
            result = CollocateRelationships(reference.Words(), reference.StatsList(), collocates, unused,
                                            AGetUserSpecifiedFrequency, Full_lemma_processing, ACaseSensitive, false,
                                            Acolumn_for_joint, CollocateHorizons(), fSettings.association_measure,
                                            SearchWords());
        }
    }
    collocates.SetModified(result);
    work_done.Association_computed = true;
    return result;
}

// ---------------------------------------------------------------------------
// The reference word list of the lines' word ranks

TConcReferenceWordlistDocument::TConcReferenceWordlistDocument(std::unique_ptr<T_WholeWordlistHolder> document)
    : fDocument(std::move(document))
{
}

TConcReferenceWordlistDocument::~TConcReferenceWordlistDocument() = default;

bool TConcReferenceWordlistDocument::HasWordList() const { return fDocument != nullptr; }

int32_t TConcReferenceWordlistDocument::EntryCount() const { return fDocument ? fDocument->Words().Count() : 0; }

int32_t TConcReferenceWordlistDocument::RankOfWord(const QString &word) const
{
    if (!fDocument)
        return -1;
    TMVWordList &words = fDocument->Words();
    const int32_t index = words.Find_WordStr(word, true);
    const std::vector<int32_t> &ranks = words.RankOrders();
    return index >= 0 && size_t(index) < ranks.size() ? ranks[size_t(index)] : -1;
}

bool T_WholeConcordHolder::LoadedAReferenceCorpusWordlist(const QString &AFilename)
{
    auto document = std::make_unique<T_WholeWordlistHolder>(OnGetCentreOfMainForm, nullptr, nullptr,
                                                            ListTypeOf(TListKind::WordList), false, false,
                                                            TextTagHandler, TextTranslateTagHandler);
    if (!document->ReadWholeFromFile(AFilename, 0)) {
        fReferenceCorpusWordlist.reset();
        return false;
    }
    ReferenceCorpusWordlistFilename = AFilename;
    document->Words().DoAlphabeticalAscendingSort();
    const bool ranked = document->ComputedRankOrdersOfWords();
    fReferenceCorpusWordlist = std::make_unique<TConcReferenceWordlistDocument>(std::move(document));
    return ranked;
}
