// The word-list document's moving-window run over its index, and the
// detailed consistency list made from saved word lists.
#include "corpus/wordlist_document.h"

#include "core/chosenfilesbase_private.h"
#include "core/headingsU.h"
#include "core/mvelin_minimal_progress.h"
#include "corpus/index_handler.h"
#include "outside/file_utils.h"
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

QString WithExtension(const QString &path, const QString &extension)
{
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return (dot > slash ? path.left(dot) : path) + extension;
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
        TMovingWindowFNamesRec wanted;
        wanted.TXTFName = FilenameWithInsertion(WithExtension(SavedFilename, QStringLiteral(".txt")),
                                                QStringLiteral("_moving_window"), true);
        wanted.PlotFName = FilenameWithInsertion(WithExtension(SavedFilename, QStringLiteral(".plotdata")),
                                                 QStringLiteral("_moving_window"), true);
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

}  // namespace

bool T_WholeWordlistHolder::MakeDetailedConsistencyList(const QStringList &files)
{
    TDataBusyGuard busy;
    StartTiming();
    TConsistencyRun run;
    run.caseBlind = !GetWordlistCaseSensitive();
    TDetailedConsistencyList &dc = *fDetailedConsistencyList;
    dc.DetConsistSettings.n_texts = 0;
    dc.dudfiles.clear();
    panic_mode = 0;

    auto usable = [](const QString &file) { return panic_mode.load() == 0 && QFileInfo(file).isFile(); };
    bool first = true;
    for (const QString &file : files) {
        if (!usable(file))
            continue;
        if (first) {
            SuggestedFilename = Format(QStringLiteral("%s%s(%d_%s)%s"),
                                       {FolderWithDelimiter(file), QString(_MVConsistency), int(files.size()),
                                        QString(_MVFiles), QDateTime::currentDateTime().toString("ddMMhhmm")});
            first = false;
        }
        run.N += IsAZipFile(file) ? int32_t(SortedZipMembers(file).size()) : 1;
    }

    run.lists.assign(size_t(run.N), {0, QString()});
    GetDetailedConsistencySettings(dc.DetConsistSettings);
    // The count of texts is this run's own, whatever the store holds.
    dc.DetConsistSettings.n_texts = 0;
    dc.Clear();
    TDetailedConsistencyRelationsList &relations = dc.Relations();
    relations.Clear();
    auto tree = std::make_unique<TDetailedConsistencyTree>(&dc, &relations, run.N);

    int32_t k = 0;
    auto readOne = [&](const QString &label, QIODevice &stream) {
        ++k;
        if (panic_mode.load() > 1 || dc.NTexts() >= run.N)
            return;
        T_WholeWordlistHolder read(OnGetCentreOfMainForm, nullptr, nullptr, WordListKind, Using_Stoplist,
                                   Using_Lemmalist, TextTagHandler, TextTranslateTagHandler);
        if (!stream.seek(0) || !read.StartReadFromStream(stream) || !read.ReadWholeFromStream(stream))
            return;
        if (read.ThisList != WordListKind || read.Words().Count() == 0) {
            dc.dudfiles << label;
            return;
        }
        const bool unicode = read.Words().OperatingInUnicode();
        const uint32_t lcid = uint32_t(read.TextSettings.lang_details.LCID);
        if (dc.NTexts() > 0 && (unicode != run.unicode || !SamePrimaryLanguage(lcid, run.lcid))) {
            dc.dudfiles << label;
            return;
        }
        ProgressReporter->ProgressLongMessage(label);
        ProgressReporter->OverallPercent(run.N > 0 ? int32_t(int64_t(k) * 100 / run.N) : 0);
        MyYieldProcess();
        if (dc.NTexts() == 0) {
            run.unicode = unicode;
            run.lcid = lcid;
            dc.SetUnicode(unicode);
            tree->SetCompare(unicode);
            TextSettings = read.TextSettings;
        }
        run.typeSum += read.StatsList().Overall_stats.types;
        const int32_t text = dc.NTexts();
        TMVWordList &words = read.Words();
        run.lists[size_t(text)] = {words.Count(), FileNamePart(label)};
        for (int32_t j = 0; j < words.Count(); ++j) {
            if (j % 1024 == 0)
                ProgressReporter->ThisPercent(int32_t(int64_t(j) * 100 / words.Count()));
            TWordlistEntry *entry = words.WordlistEntry(j);
            const int32_t lemmas = words.HasJoinedEntries(j) ? words.JoinedFrequencyTotal(j) : 0;
            TStoredWord w = entry->data.w;
            if (run.caseBlind) {
                if (w.IsUnicode()) {
                    QString text16 = w.WideText();
                    Capitalised(text16);
                    w = TStoredWord::Wide(text16);
                } else {
                    QByteArray bytes = w.AnsiText();
                    Capitalised(bytes);
                    w = TStoredWord::Ansi(bytes);
                }
            }
            tree->AddWord(w, text, entry->data.f + lemmas, entry->data.n_files, lemmas);
        }
        run.names << WithoutExtension(FileNamePart(label));
        ++dc.DetConsistSettings.n_texts;
        words.Clear();
        MergeWith(read, label);
    };

    for (const QString &file : files) {
        if (!usable(file))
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
    const bool result = dc.NTexts() > 0;
    // One relation per pair of the lists read: a list counted but not read
    // (foreign, empty, damaged) has no column and pairs with nothing. The
    // walk of the tree counts the shared words into them.
    relations.square_n = dc.NTexts();
    const int32_t pairs = result ? SingleArrayLengthForXInterRelationships(dc.NTexts() - 1) : 0;
    for (int32_t p = 0; p < pairs; ++p)
        relations.Add(CreateEntry<TDetailedConsistencyRelationsEntry>(&relations, relations.OperatingInUnicode(),
                                                                      TInterFileRelation{}));
    tree->Traverse();
    tree.reset();

    if (result) {
        ComputedDetConsistRelations();
        const int32_t read = relations.square_n;
        for (int32_t i = 0; i < read; ++i)
            for (int32_t j = i + 1; j < read; ++j) {
                const int32_t p = SingleArrayPosForXYValue(i, j, read);
                if (p < 0 || p >= relations.Count())
                    continue;
                TInterFileRelation &r = relations.Relation(p)->dcr_data;
                r.file1_Total = run.lists[size_t(i)].first;
                r.file1_name = run.lists[size_t(i)].second;
                r.file2_total = run.lists[size_t(j)].first;
                r.file2_name = run.lists[size_t(j)].second;
                r.relation = Dice_Coefficient(r.word_type_matches, r.file1_Total, r.file2_total);
            }
        const int32_t texts = dc.NTexts();
        dc.Column_totals.assign(size_t(texts), 0);
        dc.FinalUpdate(texts);
        dc.GridHeadings().Clear();
        dc.SetGridHeadings(
            MakeGridHeaderListForListType(DetailedConsistencyKind, GetTimeLinePlotBase(),
                                          GetTimeLinePlotBaseRounding() != 0, texts));
        for (int32_t t = 0; t < run.names.size() && DCFirstTextColumn + t < dc.GridHeadings().Count(); ++t)
            dc.GridHeadings().SetCaption(DCFirstTextColumn + t, run.names[t]);
        SetTotalTextsToProcess(int32_t(files.size()));
        ThisList = DetailedConsistencyKind;
        AddNotes(0, QString(), Format(QString(_MVBasedOnStr), {files.join(QStringLiteral("\r\n"))}));
        WordlistSettings.entry_count = int32_t(std::min<int64_t>(run.typeSum, std::numeric_limits<int32_t>::max()));
        dc.DoASort(-1, 0, dc.Count() - 1, false);
        if (Using_Lemmalist)
            dc.CheckLemmas(false);
        if (Using_Stoplist)
            dc.CheckStops();
        fStats->SetStopListInfo(dc.stoplist_types, dc.stoplist_tokens, dc.stoplist_wordlengths);
    }
    busy.Clear();
    return result;
}
