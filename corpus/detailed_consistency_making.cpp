// The word-list document's moving-window run over its index, and the
// detailed consistency list made from saved word lists.
#include "corpus/detailed_consistency_making.h"

#include "core/chosenfilesbase_private.h"
#include "core/headingsU.h"
#include "core/mvelin_minimal_progress.h"
#include "corpus/index_handler.h"
#include "outside/generalruntime_const.h"
#include "outside/maths_routines.h"
#include "outside/mykpsmall.h"
#include "outside/scan_and_chunk_helpers.h"
#include "outside/shared_globals.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault.h"
#include "outside/zip_utils.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace {

constexpr list_type WordListKind = ListTypeOf(TListKind::WordList);
constexpr list_type DetailedConsistencyKind = ListTypeOf(TListKind::DetailedConsistency);
// A zip member is read as it comes, never by its declared size.
constexpr qint64 LargestMember = std::numeric_limits<int32_t>::max();

QString FileNamePart(const QString &path)
{
    qsizetype cut = path.size();
    while (cut > 0 && path.at(cut - 1) != QLatin1Char('/') && path.at(cut - 1) != QLatin1Char('\\'))
        --cut;
    return path.mid(cut);
}

QString WithoutExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// The folder of a file with its trailing delimiter.
QString FolderWithDelimiter(const QString &path)
{
    return path.left(path.size() - FileNamePart(path).size());
}

// The members of a zip archive that are files, by short name: each as
// (short name, full name, number).
struct TZipListMember {
    QString shortName;
    QString fullName;
    int32_t number = 0;
};

QList<TZipListMember> SortedZipMembers(const QString &archive)
{
    QList<TZipMemberInfo> members;
    QList<TZipListMember> sorted;
    if (!ListZipMembers(archive, members))
        return sorted;
    for (const TZipMemberInfo &m : members)
        if (!m.isFolder)
            sorted.append({FileNamePart(m.name), m.name, m.number});
    std::stable_sort(sorted.begin(), sorted.end(), [](const TZipListMember &a, const TZipListMember &b) {
        return QString::compare(a.shortName, b.shortName, Qt::CaseInsensitive) < 0;
    });
    return sorted;
}

}  // namespace

// ---------------------------------------------------------------------------
// The moving window

TMovingWindowFNamesRec T_WholeWordlistHolder::MakeAndSaveMovingWindow(int32_t AWindowSize, int32_t APlannedRuns)
{
    TMovingWindowFNamesRec names;
    if (!fIndexHandler || !fIndexHandler->TypeIndexTree)
        return names;
    QStringList &grammar = fIndexHandler->TypeIndexTree->GrammarWordList;
    grammar.clear();
    TMovingWindowSettingsRec settings;
    GetMovingWindowSettings(settings);
    const int32_t n = std::clamp(settings.grammar_words, 0, fWords->Count());
    // Rows 1 to n of the grid: the list's display order (row 0 heads it).
    for (int32_t row = 1; row <= n; ++row) {
        int32_t gridRow = row;
        grammar << fWords->DrawgridDataRec(1, gridRow, WordlistFrequencyGridKind, true).Text;
    }
    const std::unique_ptr<TMovingWindow> window = fIndexHandler->ComputeMovingWindow(AWindowSize, APlannedRuns);
    if (window && window->WindowCount() > 1 && !SavedFilename.isEmpty()) {
        const TMovingWindowFNamesRec wanted = MovingWindowNamesBeside(SavedFilename);
        if (window->SaveToFiles(wanted))
            names = wanted;
    }
    return names;
}

// ---------------------------------------------------------------------------
// Detailed consistency from saved word lists

namespace {

// What one consistency run keeps while it reads the lists.
struct TConsistencyRun {
    int32_t N = 0;
    std::vector<std::pair<int32_t, QString>> lists;  // entry count, file name without folder
    QStringList names;                               // without folder and extension
    bool unicode = false;
    uint32_t lcid = 0;
    int64_t typeSum = 0;
    bool caseBlind = false;
};

// A file takes part while the run's stop level is clear.
bool UsableFile(const QString &file, const TRunContext &run)
{
    return run.panic_mode.load() == StopLevelGoOn && QFileInfo(file).isFile();
}

// The steps of making a document's detailed consistency list: the counting
// pass over the files, the list made ready, the reading pass that enters
// every list's words into the tree, the relations of the pairs of lists
// read, and the finished list.
class TConsistencyMaking {
public:
    TConsistencyMaking(T_WholeWordlistHolder &doc, bool caseBlind)
        : doc_(doc), dc_(doc.DetailedConsistencyList()), relations_(dc_.Relations())
    {
        run_.caseBlind = caseBlind;
    }

    void CountLists(const QStringList &files);
    void PrepareList();
    // True when at least one list was read.
    bool ReadLists(const QStringList &files);
    void RelateListPairs();
    void FinishList(const QStringList &files);

private:
    void readOne(const QString &label, QIODevice &stream);
    // The read list's words into the tree as the text numbered text.
    void enterWords(TMVWordList &words, int32_t text);

    T_WholeWordlistHolder &doc_;
    TDetailedConsistencyList &dc_;
    TDetailedConsistencyRelationsList &relations_;
    TConsistencyRun run_;
    std::unique_ptr<TDetailedConsistencyTree> tree_;
    // The number of lists met in the reading pass, read or not.
    int32_t met_ = 0;
};

// A zip archive counts as its members, any other file as one list. The
// first usable file names the document.
void TConsistencyMaking::CountLists(const QStringList &files)
{
    bool first = true;
    for (const QString &file : files) {
        if (!UsableFile(file, doc_.Run()))
            continue;
        if (first) {
            doc_.SuggestedFilename = Format(QStringLiteral("%s%s(%d_%s)%s"),
                                            {FolderWithDelimiter(file), QString(_MVConsistency),
                                             int(files.size()), QString(_MVFiles),
                                             QDateTime::currentDateTime().toString("ddMMhhmm")});
            first = false;
        }
        run_.N += IsAZipFile(file) ? int32_t(SortedZipMembers(file).size()) : 1;
    }
}

void TConsistencyMaking::PrepareList()
{
    run_.lists.assign(size_t(run_.N), {0, QString()});
    GetDetailedConsistencySettings(dc_.DetConsistSettings);
    // The count of texts is this run's own, whatever the store holds.
    dc_.DetConsistSettings.n_texts = 0;
    dc_.Clear();
    relations_.Clear();
    tree_ = std::make_unique<TDetailedConsistencyTree>(&dc_, &relations_, run_.N);
}

void TConsistencyMaking::readOne(const QString &label, QIODevice &stream)
{
    ++met_;
    if (doc_.Run().panic_mode.load() > StopLevelAtFileEnd || dc_.NTexts() >= run_.N)
        return;
    T_WholeWordlistHolder read(doc_.OnGetCentreOfMainForm, nullptr, nullptr, WordListKind, doc_.Using_Stoplist,
                               doc_.Using_Lemmalist, doc_.TextTagHandler, doc_.TextTranslateTagHandler);
    read.SetRunContext(doc_.Run());
    if (!stream.seek(0) || !read.StartReadFromStream(stream) || !read.ReadWholeFromStream(stream))
        return;
    if (read.ThisList != WordListKind || read.Words().Count() == 0) {
        dc_.dudfiles << label;
        return;
    }
    const bool unicode = read.Words().OperatingInUnicode();
    const uint32_t lcid = uint32_t(read.TextSettings.lang_details.LCID);
    if (dc_.NTexts() > 0 && (unicode != run_.unicode || !SamePrimaryLanguage(lcid, run_.lcid))) {
        dc_.dudfiles << label;
        return;
    }
    ProgressReporter->ProgressLongMessage(label);
    ProgressReporter->OverallPercent(run_.N > 0 ? int32_t(int64_t(met_) * 100 / run_.N) : 0);
    MyYieldProcess();
    if (dc_.NTexts() == 0) {
        run_.unicode = unicode;
        run_.lcid = lcid;
        dc_.SetUnicode(unicode);
        tree_->SetCompare(unicode);
        doc_.TextSettings = read.TextSettings;
    }
    run_.typeSum += read.StatsList().Overall_stats.types;
    const int32_t text = dc_.NTexts();
    TMVWordList &words = read.Words();
    run_.lists[size_t(text)] = {words.Count(), FileNamePart(label)};
    enterWords(words, text);
    run_.names << WithoutExtension(FileNamePart(label));
    ++dc_.DetConsistSettings.n_texts;
    words.Clear();
    doc_.MergeWith(read, label);
}

// An entry's frequency takes in the frequencies of the forms joined to it;
// a case-blind run files every word capitalised.
void TConsistencyMaking::enterWords(TMVWordList &words, int32_t text)
{
    // The list's words go in as one run: a saved list holds them sorted.
    std::vector<std::unique_ptr<TDetailedCRec>> run;
    run.reserve(size_t(words.Count()));
    for (int32_t j = 0; j < words.Count(); ++j) {
        if (j % 1024 == 0)
            ProgressReporter->ThisPercent(int32_t(int64_t(j) * 100 / words.Count()));
        TWordlistEntry *entry = words.WordlistEntry(j);
        const int32_t lemmas = words.HasJoinedEntries(j) ? words.JoinedFrequencyTotal(j) : 0;
        TStoredWord w = entry->data.w;
        if (run_.caseBlind) {
            if (w.IsUnicode()) {
                QString text16 = w.WideText();
                doc_.Capitalised(text16);
                w = TStoredWord::Wide(text16);
            } else {
                QByteArray bytes = w.AnsiText();
                doc_.Capitalised(bytes);
                w = TStoredWord::Ansi(bytes);
            }
        }
        run.push_back(tree_->Record(w, text, entry->data.f + lemmas, entry->data.n_files, lemmas));
    }
    tree_->AddWords(std::move(run));
}

// Every member of a zip archive is read in the order of its sorted names,
// labelled by its short name; any other file under its path. The tree is
// then walked, counting the shared words into the relations.
bool TConsistencyMaking::ReadLists(const QStringList &files)
{
    for (const QString &file : files) {
        if (!UsableFile(file, doc_.Run()))
            continue;
        if (IsAZipFile(file)) {
            for (const TZipListMember &member : SortedZipMembers(file)) {
                QByteArray bytes;
                if (!ReadZipMember(file, member.number, LargestMember, bytes) || bytes.isEmpty())
                    continue;
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::ReadOnly);
                readOne(member.shortName, buffer);
            }
        } else {
            QFile stream(file);
            if (stream.open(QIODevice::ReadOnly))
                readOne(file, stream);
        }
    }
    const bool result = dc_.NTexts() > 0;
    // One relation per pair of the lists read: a list counted but not read
    // (foreign, empty, damaged) has no column and pairs with nothing.
    relations_.square_n = dc_.NTexts();
    const int32_t pairs = result ? SingleArrayLengthForXInterRelationships(dc_.NTexts() - 1) : 0;
    for (int32_t p = 0; p < pairs; ++p)
        relations_.Add(CreateEntry<TDetailedConsistencyRelationsEntry>(&relations_, relations_.OperatingInUnicode(),
                                                                       TInterFileRelation{}));
    tree_->Traverse();
    tree_.reset();
    return result;
}

void TConsistencyMaking::RelateListPairs()
{
    const int32_t read = relations_.square_n;
    for (int32_t i = 0; i < read; ++i)
        for (int32_t j = i + 1; j < read; ++j) {
            const int32_t p = SingleArrayPosForXYValue(i, j, read);
            if (p < 0 || p >= relations_.Count())
                continue;
            TInterFileRelation &r = relations_.Relation(p)->dcr_data;
            r.file1_Total = run_.lists[size_t(i)].first;
            r.file1_name = run_.lists[size_t(i)].second;
            r.file2_total = run_.lists[size_t(j)].first;
            r.file2_name = run_.lists[size_t(j)].second;
            r.relation = Dice_Coefficient(r.word_type_matches, r.file1_Total, r.file2_total);
        }
}

// The column totals, the headings with the lists' names over the text
// columns, the document's notes and counts, the sort and the lemma and stop
// checks.
void TConsistencyMaking::FinishList(const QStringList &files)
{
    const int32_t texts = dc_.NTexts();
    dc_.Column_totals.assign(size_t(texts), 0);
    dc_.FinalUpdate(texts);
    dc_.GridHeadings().Clear();
    dc_.SetGridHeadings(MakeGridHeaderListForListType(DetailedConsistencyKind, GetTimeLinePlotBase(),
                                                      GetTimeLinePlotBaseRounding() != 0, texts));
    for (int32_t t = 0; t < run_.names.size() && DCFirstTextColumn + t < dc_.GridHeadings().Count(); ++t)
        dc_.GridHeadings().SetCaption(DCFirstTextColumn + t, run_.names[t]);
    doc_.SetTotalTextsToProcess(int32_t(files.size()));
    doc_.ThisList = DetailedConsistencyKind;
    doc_.AddNotes(0, QString(), Format(QString(_MVBasedOnStr), {files.join(QStringLiteral("\r\n"))}));
    doc_.WordlistSettings.entry_count =
        int32_t(std::min<int64_t>(run_.typeSum, std::numeric_limits<int32_t>::max()));
    dc_.DoASort(-1, 0, dc_.Count() - 1, false);
    if (doc_.Using_Lemmalist)
        dc_.CheckLemmas(false);
    if (doc_.Using_Stoplist)
        dc_.CheckStops();
    doc_.StatsList().SetStopListInfo(dc_.stoplist_types, dc_.stoplist_tokens, dc_.stoplist_wordlengths);
}

}  // namespace

bool T_WholeWordlistHolder::MakeDetailedConsistencyList(const QStringList &files)
{
    TDataBusyGuard busy;
    StartTiming();
    TConsistencyMaking making(*this, !GetWordlistCaseSensitive());
    TDetailedConsistencyList &dc = *fDetailedConsistencyList;
    dc.DetConsistSettings.n_texts = 0;
    dc.dudfiles.clear();
    Run().panic_mode = StopLevelGoOn;

    making.CountLists(files);
    making.PrepareList();
    const bool result = making.ReadLists(files);
    if (result) {
        ComputedDetConsistRelations();
        making.RelateListPairs();
        making.FinishList(files);
    }
    busy.Clear();
    return result;
}
