// Every corpus result equals a recount: recount.py (beside this file, the
// standard library alone) writes a corpus in every encoding the reader
// meets and counts it again; the engine makes its word lists, concordance
// lines and collocates from the same files, and each figure is compared
// with the recount's, field by field.
#include "core/batch_procedures.h"
#include "core/chosenfilesbaseU_new.h"
#include "corpus/collocate_list.h"
#include "corpus/concordance_collocates.h"
#include "corpus/conc_cluster_list.h"
#include "corpus/conc_sorts.h"
#include "corpus/make_concordance.h"
#include "corpus/kwdb.h"
#include "corpus/make_wordlist.h"
#include "corpus/index_handler.h"
#include "corpus/mutual_info_list.h"
#include "tests/corpus/kw_computation_fixture.h"
#include "outside/locale_utilities.h"
#include "outside/my_types.h"
#include "outside/my_types_mini.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/tokvault.h"
#include "outside/tokvault_file.h"
#include "testsupport.h"

#include <QDir>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using testsupport::ScratchDir;

namespace {

constexpr int32_t LineCharacters = 200;

// A list in the order the engine sorts it: each line with its rank, the
// number of lines that sort before it (lines a sort may leave in either
// order share one).
struct TOrdered {
    QStringList lines;
    QList<int> ranks;
    void add(const QString &rank, const QString &line)
    {
        ranks << rank.toInt();
        lines << line;
    }
};

// The recount's facts, by kind, each a line split at tabs.
struct TRecount {
    QMap<QString, uint32_t> runLanguage;        // run -> LCID
    QMap<QString, int32_t> runMinLength;        // run -> minimum word length
    QMap<QString, TOrdered> runs;               // run -> "word frequency texts", alphabetically
    QMap<QString, int32_t> running;             // run -> running words
    QMap<QString, uint32_t> groupLanguage;      // group -> LCID
    QMap<QString, QStringList> groupTexts;      // group -> texts
    QMap<QString, QString> groupSearch;         // group -> its search word
    QSet<QString> groupTagsKept;                // the groups whose default tags are read as text
    // group -> "text byte word length percent midpoint line", by text and word number
    QMap<QString, TOrdered> hits;
    QMap<QString, QList<QStringList>> rereads;      // group -> text, byte, midpoint, the centre of the wider line
    QMap<QString, QStringList> collocates;          // group -> "word position count"
    QMap<QString, TOrdered> collocateTotals;        // group -> "word total left right texts"
    QMap<QString, QMap<QString, QStringList>> scores;  // group -> word -> six scores
    QMap<QString, TOrdered> clusters;     // group -> "cluster frequency", the most frequent first
    QStringList pairTexts;                // texts joined by "+", running words
    QMap<QString, QList<QStringList>> pairs;  // side -> rank, w1 w2 f1 f2 joint and the six scores
    QList<QStringList> keyWordRuns;  // number, study, reference, LCID, running words of each
    QStringList unread;              // lines the test does not know how to read
};

// How each kind of fact is read: its fields (the kind's own included) and
// where it goes.
struct TFactReader {
    const char *kind;
    qsizetype fields;
    void (*take)(TRecount &r, const QStringList &p);
};

const TFactReader FactReaders[] = {
    {"run", 4,
     [](TRecount &r, const QStringList &p) {
         r.runLanguage.insert(p[1], p[2].toUInt());
         r.runMinLength.insert(p[1], p[3].toInt());
     }},
    {"running", 3, [](TRecount &r, const QStringList &p) { r.running.insert(p[1], p[2].toInt()); }},
    {"words", 6, [](TRecount &r, const QStringList &p) { r.runs[p[1]].add(p[2], p.mid(3).join(QLatin1Char(' '))); }},
    {"group", 6,
     [](TRecount &r, const QStringList &p) {
         r.groupLanguage.insert(p[1], p[2].toUInt());
         r.groupTexts.insert(p[1], p[3].split(QLatin1Char('+')));
         r.groupSearch.insert(p[1], p[4]);
         if (p[5] == QLatin1String("kept"))
             r.groupTagsKept.insert(p[1]);
     }},
    {"hit", 10, [](TRecount &r, const QStringList &p) { r.hits[p[1]].add(p[2], p.mid(3).join(QLatin1Char('\t'))); }},
    {"reread", 6, [](TRecount &r, const QStringList &p) { r.rereads[p[1]] << p.mid(2); }},
    {"cluster", 5, [](TRecount &r, const QStringList &p) { r.clusters[p[1]].add(p[2], p.mid(3).join(QLatin1Char(' '))); }},
    {"pairtexts", 3, [](TRecount &r, const QStringList &p) { r.pairTexts = p.mid(1); }},
    {"pair", 14, [](TRecount &r, const QStringList &p) { r.pairs[p[1]] << p.mid(2); }},
    {"kwrun", 7, [](TRecount &r, const QStringList &p) { r.keyWordRuns << p.mid(1); }},
    {"score", 9, [](TRecount &r, const QStringList &p) { r.scores[p[1]].insert(p[2], p.mid(3)); }},
    {"colloc", 5, [](TRecount &r, const QStringList &p) { r.collocates[p[1]] << p.mid(2).join(u' '); }},
    {"colltot", 8, [](TRecount &r, const QStringList &p) { r.collocateTotals[p[1]].add(p[2], p.mid(3).join(u' ')); }},
};

// The facts of the recount's file; a line of no known kind, or of a known
// kind with other fields, is listed in unread.
TRecount ReadRecount(const QString &file)
{
    TRecount r;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return r;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        if (raw.isEmpty())
            continue;
        const QStringList p = QString::fromUtf8(raw).split(QLatin1Char('\t'));
        const auto reader = std::find_if(std::begin(FactReaders), std::end(FactReaders), [&p](const TFactReader &k) {
            return p.first() == QLatin1String(k.kind) && p.size() == k.fields;
        });
        if (reader == std::end(FactReaders))
            r.unread << QString::fromUtf8(raw);
        else
            reader->take(r, p);
    }
    return r;
}

// The code page the reader decodes 8-bit texts of the language in.
uint32_t CodePageOf(uint32_t lcid) { return LCIDToCodePage(lcid); }

// The language of the texts read from now on, in the settings store (which
// a document takes its text settings from as it is made) and in the
// document's own settings.
void SetLanguage(textsett_rec32 &settings, uint32_t lcid)
{
    textsett_rec32 stored;
    GetTextSettings(stored);
    stored.lang_details.LCID = int32_t(lcid);
    stored.lang_details.codepage = int32_t(CodePageOf(lcid));
    SetLangDetails(stored.lang_details);
    settings.lang_details = stored.lang_details;
}

// What a word-list document is made with, by name: by default a plain word
// list with no window to tell (no centre, no report of its entries or of
// texts it cannot read), no stop or lemma list and no tags.
struct TWordListSetup {
    T_WholeWordlistHolder::TGetCentreOfMainFormEvent centreOfMainForm;
    T_WholeWordlistHolder::TOnMainListEntriesKnown mainEntriesKnown;
    T_WholeWordlistHolder::TOnFileInformation dudFile;
    list_type kind = 0;
    bool usingStopList = false;
    bool usingLemmaList = false;
    TTextTagHandler *tagHandler = nullptr;
    TTagsToTranslateList *tagsToTranslate = nullptr;
};

// A word-list document of that set-up, reading in the language's settings.
std::unique_ptr<T_WholeWordlistHolder> NewWordListDocument(const TWordListSetup &setup, const textsett_rec32 &language)
{
    auto doc = std::make_unique<T_WholeWordlistHolder>(setup.centreOfMainForm, setup.mainEntriesKnown, setup.dudFile,
                                                       setup.kind, setup.usingStopList, setup.usingLemmaList,
                                                       setup.tagHandler, setup.tagsToTranslate);
    doc->TextSettings.lang_details = language.lang_details;
    return doc;
}

// A line's text with a lone surrogate (half of a pair the line's edge
// cut) as U+FFFD, as the recount writes it.
QString WholeCharacters(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            text[i] = QChar(0xFFFD);
    }
    return text;
}

// Lines of a list in a stable order, for a comparison that names the first
// difference.
QStringList Sorted(QStringList lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The first lines where two sorted lists part, for the failure message.
std::string FirstDifferences(const QStringList &got, const QStringList &expected)
{
    std::string out;
    int shown = 0;
    QStringList missing, extra;
    for (const QString &e : expected)
        if (!std::binary_search(got.begin(), got.end(), e))
            missing << e;
    for (const QString &g : got)
        if (!std::binary_search(expected.begin(), expected.end(), g))
            extra << g;
    for (const QString &m : missing) {
        if (++shown > 8)
            break;
        out += "\n  recount only: " + m.toStdString();
    }
    shown = 0;
    for (const QString &x : extra) {
        if (++shown > 8)
            break;
        out += "\n  engine only:  " + x.toStdString();
    }
    return out;
}

// The engine's list holds the recount's lines, and in the recount's order:
// the lines the two do not share are named first, then the first place
// where a line stands before one that sorts ahead of it.
void ExpectTheSameInOrder(const QStringList &got, const TOrdered &expected)
{
    const QStringList sortedGot = Sorted(got), sortedExpected = Sorted(expected.lines);
    EXPECT_EQ(got.size(), expected.lines.size());
    EXPECT_TRUE(sortedGot == sortedExpected) << FirstDifferences(sortedGot, sortedExpected);
    if (sortedGot != sortedExpected)
        return;
    QHash<QString, int> rankOf;
    for (qsizetype i = 0; i < expected.lines.size(); ++i)
        rankOf.insert(expected.lines[i], expected.ranks[i]);
    QList<int> ranks = expected.ranks;
    std::sort(ranks.begin(), ranks.end());
    for (qsizetype i = 0; i < got.size(); ++i) {
        if (rankOf.value(got[i]) == ranks[i])
            continue;
        const auto should = std::find_if(expected.lines.begin(), expected.lines.end(),
                                         [&](const QString &l) { return expected.ranks[&l - expected.lines.data()] == ranks[i]; });
        ADD_FAILURE() << "the same lines in another order, from line " << i << ":\n  engine:  " << got[i].toStdString()
                      << "\n  recount: " << should->toStdString();
        return;
    }
}

// The same for a list whose every line has a place of its own.
void ExpectTheSameInOrder(const QStringList &got, const QStringList &expected)
{
    TOrdered ordered;
    for (qsizetype i = 0; i < expected.size(); ++i)
        ordered.add(QString::number(i), expected[i]);
    ExpectTheSameInOrder(got, ordered);
}

class Recount : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        corpus = new ScratchDir;
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            return;
        const QString script = QFileInfo(testsupport::dataFile(QStringLiteral("x")))
                                   .dir()
                                   .filePath(QStringLiteral("../recount/recount.py"));
        // No limit of its own: the test's own time-out (ctest's) is the
        // only one, so that a loaded machine makes the recount slow, never
        // failed.
        QElapsedTimer clock;
        clock.start();
        QProcess process;
        process.start(python, {script, corpus->path()});
        const bool finished = process.waitForFinished(-1);
        if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            scriptError = QStringLiteral("%1 after %2 s (exit code %3, %4): %5")
                              .arg(finished ? QStringLiteral("it stopped") : process.errorString())
                              .arg(double(clock.elapsed()) / 1000.0, 0, 'f', 1)
                              .arg(process.exitCode())
                              .arg(process.exitStatus() == QProcess::NormalExit ? QStringLiteral("exited")
                                                                               : QStringLiteral("crashed"))
                              .arg(QString::fromLocal8Bit(process.readAllStandardError()))
                              .toStdString();
            return;
        }
        recount = new TRecount(ReadRecount(QDir(corpus->path()).filePath(QStringLiteral("expected.txt"))));
    }
    static void TearDownTestSuite()
    {
        delete recount;
        recount = nullptr;
        delete corpus;
        corpus = nullptr;
    }
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            GTEST_SKIP() << "python3 is not installed";
        ASSERT_NE(recount, nullptr) << "the recount script failed: " << scriptError;
        ASSERT_TRUE(recount->unread.isEmpty()) << "a fact the test cannot read: " << recount->unread.first().toStdString();
        SetAllDefaults();
        textsett_rec32 defaults;
        GetTextSettings(defaults);
        defaultTags = defaults.default_tag_brackets;
        SetCurrentTool(0);
        ResetBatchProcedures();
        ProcessRunContext().Global_run_without_error_messages = true;
        ProcessRunContext().panic_mode = 0;
    }
    void TearDown() override
    {
        ResetBatchProcedures();
        SetAllDefaults();
        ProcessRunContext().Global_run_without_error_messages = false;
        ProcessRunContext().panic_mode = 0;
    }
    static QString Text(const QString &name) { return QDir(corpus->path()).filePath(QStringLiteral("texts/") + name); }

    // The word list of the texts (names joined by "+") read in the language,
    // words shorter than least left out.
    std::unique_ptr<T_WholeWordlistHolder> WordListOf(const QString &names, uint32_t lcid, int32_t least = 1)
    {
        SetCurrentTool(0);
        TMVFileDetails chosen(false, nullptr, 0);
        for (const QString &name : names.split(QLatin1Char('+')))
            EXPECT_TRUE(chosen.ToolAddAFile(Text(name))) << name.toStdString();
        textsett_rec32 language;
        SetLanguage(language, lcid);
        SetTokvaultValue(-1, QStringLiteral("MinimumWordLength"), least);
        auto doc = NewWordListDocument({}, language);
        doc->WordlistSettings.min_word_length = uint8_t(least);
        int32_t converted = -1;
        EXPECT_TRUE(doc->MakeWordlist(chosen, bmOneList, 0, converted)) << names.toStdString();
        SetTokvaultValue(-1, QStringLiteral("MinimumWordLength"), 1);
        return doc;
    }

    // The concordance of a group's search word over its texts.
    std::unique_ptr<T_WholeConcordHolder> Concordance(const QString &group)
    {
        SetCurrentTool(1);
        TConcSettingsRec32 s;
        GetConcSaveRec(s);
        s.entries_wanted_per_sw = 1000000;
        s.CharactersToSaveOnDisk = LineCharacters;
        s.avoid_hits_within = -1;
        s.CollocateHorizons = {5, 5};
        SetConcSaveRec(s);
        textsett_rec32 language;
        SetLanguage(language, recount->groupLanguage.value(group));
        // Tags read as text: no default tag brackets in the text settings.
        textsett_rec32 stored;
        GetTextSettings(stored);
        stored.default_tag_brackets = recount->groupTagsKept.contains(group) ? ignore_tag_type{} : defaultTags;
        EXPECT_TRUE(Tokvault().setValue(QStringLiteral("TextSettings"), stored.ToBytes()));
        auto doc = std::make_unique<T_WholeConcordHolder>();
        doc->TextSettings.lang_details = language.lang_details;
        doc->TextSettings.default_tag_brackets = stored.default_tag_brackets;
        const textsett_rec32 &ts = doc->TextSettings;
        TSearchWordItems words(ts.default_tag_brackets, uint32_t(ts.lang_details.LCID), true);
        words.AddASearchWord(recount->groupSearch.value(group));
        TMVFileDetails texts(false, nullptr, 0);
        for (const QString &name : recount->groupTexts.value(group))
            EXPECT_TRUE(texts.ToolAddAFile(Text(name))) << name.toStdString();
        int32_t converted = 0;
        EXPECT_TRUE(MakeConcordance(*doc, nullptr, nullptr, texts, words, nullptr, nullptr, nullptr, 0, converted,
                                    ListTypeOf(TListKind::Concordance), 0, false));
        return doc;
    }

    ignore_tag_type defaultTags;  // the default tag brackets of the text settings
    static ScratchDir *corpus;
    static TRecount *recount;
    static std::string scriptError;
    TRecordingNotifier notices;
    TScopedNotifier scoped{notices};
};

ScratchDir *Recount::corpus = nullptr;
TRecount *Recount::recount = nullptr;
std::string Recount::scriptError;

}  // namespace

// Each 8-bit text read with Unicode ones, first, last, between them or in
// reverse, two 8-bit texts of different code pages in one run, pages with
// every kind of reference, texts with apostrophes, hyphens, digits and
// tags, XML texts, and a minimum word length above 1: one entry
// per word with the frequency and texts the recount has, whatever the
// order, and the running words.
TEST_F(Recount, WordListsOfMixedEncodingsInEveryOrder)
{
    ASSERT_FALSE(recount->runLanguage.isEmpty());
    for (auto run = recount->runLanguage.cbegin(); run != recount->runLanguage.cend(); ++run) {
        SCOPED_TRACE(run.key().toStdString());
        const auto doc = WordListOf(run.key(), run.value(), recount->runMinLength.value(run.key()));
        QStringList got;
        TMVWordList &list = doc->Words();
        for (int32_t i = 0; i < list.Count(); ++i) {
            const TWordlist_entry_rec &e = list.WordlistEntry(i)->data;
            got << QStringLiteral("%1 %2 %3").arg(e.w.ToWideString(CodePageOf(run.value()))).arg(e.f).arg(e.n_files);
        }
        ExpectTheSameInOrder(got, recount->runs.value(run.key()));
        EXPECT_EQ(doc->WordlistSettings.running_words, recount->running.value(run.key()));
    }
}

// Every line of each search word ("love", wildcards at either end or both,
// words beyond ASCII), in the order the concordance sorts them: the byte its
// word starts at in its file (as grep -ob has it), its word number in its
// text, its length, its per cent of the file, and the line's text on both
// sides of the hit, in every encoding (UTF-16 with and without its mark, in
// both orders), in texts longer than a chunk at every chunk edge (a line
// ending on a chunk's last byte, a text ending on the hit), in a text on
// one line, and in texts with tags (plain and XML), whose lines drop the
// tags outside the hit and so move the hit's place in the line.
TEST_F(Recount, ConcordanceLinesInEveryEncodingAndAtEveryChunkEdge)
{
    ASSERT_FALSE(recount->groupTexts.isEmpty());
    for (auto group = recount->groupTexts.cbegin(); group != recount->groupTexts.cend(); ++group) {
        SCOPED_TRACE(group.key().toStdString());
        auto doc = Concordance(group.key());
        QStringList got;
        TConcordanceList &list = doc->ConcordanceList();
        for (int32_t i = 0; i < list.Count(); ++i) {
            const TConcordEntryRec &hit = list.Line(i)->fData;
            const QString file = doc->Filenames().FullFilename(hit.filename_num - 1).section(u'/', -1);
            QString line = WholeCharacters(list.Line(i)->LineText());
            while (line.endsWith(QLatin1Char(' ')))
                line.chop(1);
            got << QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7")
                       .arg(file)
                       .arg(hit.byte_position)
                       .arg(hit.word_num)
                       .arg(hit.hit_characters)
                       .arg(hit.percent_of_file)
                       .arg(hit.midpoint)
                       .arg(line);
        }
        const TOrdered &expected = recount->hits.value(group.key());
        EXPECT_GT(expected.lines.size(), 0);
        {
            SCOPED_TRACE("as the concordance sorts its lines, by the hit's word");
            ExpectTheSameInOrder(got, expected);
        }
        // Sorted by text and word number, the lines stand as the texts
        // hold them, one line before another wherever they are compared.
        SCOPED_TRACE("sorted by text and word number");
        list.Set2Sorts(cst_filename, cst_word_number);
        list.SetSortLevelAscends(0, true);
        list.SetSortLevelAscends(1, true);
        list.CompleteResort(-1, false);
        QStringList byText;
        for (int32_t i = 0; i < list.Count(); ++i) {
            const QString line = list.Line(i)->LineText();
            const QString file = doc->Filenames().FullFilename(list.Line(i)->fData.filename_num - 1).section(u'/', -1);
            byText << file + QLatin1Char('\t') + QString::number(list.Line(i)->fData.byte_position);
        }
        QStringList textOrder;
        for (const QString &l : expected.lines)
            textOrder << l.section(u'\t', 0, 1);
        ExpectTheSameInOrder(byText, textOrder);
    }
}

// Lines read again from their texts, as the concordance widens a line
// the user asks to see more of: lines from all through each text, 2,000
// characters wider, the hit's place in the wider line and the characters
// round it the recount's in every encoding (UTF-16 with and without its
// mark, in both orders, 8-bit, texts with tags), the byte, word number,
// length and per cent unchanged. Each text is read again with no decision
// on it kept from the run: its time of change is set anew first.
TEST_F(Recount, ConcordanceLinesReadAgainFromTheirTexts)
{
    int changes = 0;
    for (auto group = recount->groupTexts.cbegin(); group != recount->groupTexts.cend(); ++group) {
        SCOPED_TRACE(group.key().toStdString());
        QHash<QString, QString> fields;  // "text byte" -> "word length percent" of the recount's line
        for (const QString &l : recount->hits.value(group.key()).lines)
            fields.insert(l.section(u'\t', 0, 1), l.section(u'\t', 2, 4));
        auto doc = Concordance(group.key());
        TConcordanceList &list = doc->ConcordanceList();
        QHash<QString, int32_t> lineAt;  // "text byte" -> row
        for (int32_t i = 0; i < list.Count(); ++i) {
            const TConcordEntryRec &d = list.Line(i)->fData;
            lineAt.insert(doc->Filenames().FullFilename(d.filename_num - 1).section(u'/', -1) + QLatin1Char('\t') +
                              QString::number(d.byte_position),
                          i);
        }
        for (const QString &name : group.value()) {
            QFile text(Text(name));
            ASSERT_TRUE(text.open(QIODevice::ReadWrite));
            ASSERT_TRUE(text.setFileTime(QDateTime::currentDateTime().addSecs(-3600 - ++changes),
                                         QFileDevice::FileModificationTime));
        }
        const QList<QStringList> &rereads = recount->rereads.value(group.key());
        EXPECT_GT(rereads.size(), 0);
        for (const QStringList &r : rereads) {
            const QString where = r[0] + QLatin1Char('\t') + r[1];
            SCOPED_TRACE(where.toStdString());
            ASSERT_TRUE(lineAt.contains(where));
            const int32_t row = lineAt.value(where);
            const TConcordEntryRec wider = list.ConcordData(row, true);
            EXPECT_EQ(wider.conc_line_chars, LineCharacters + TConcordanceList::RereadWidening);
            QString centre = WholeCharacters(
                list.Line(row)->LineText().mid(wider.midpoint - LineCharacters / 2, LineCharacters));
            while (centre.endsWith(QLatin1Char(' ')))
                centre.chop(1);
            const QString got = QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6")
                                    .arg(wider.byte_position)
                                    .arg(wider.word_num)
                                    .arg(wider.hit_characters)
                                    .arg(wider.percent_of_file)
                                    .arg(wider.midpoint)
                                    .arg(centre);
            const QString expected = QStringLiteral("%1\t%2\t%3\t%4").arg(r[1], fields.value(where), r[2], r[3]);
            EXPECT_EQ(got.toStdString(), expected.toStdString());
        }
    }
}

// The collocates of "love" five words each side: each word's count at
// each position, its totals left and right and its texts, and its six
// scores (the node's own row and the collocates seen more often in the
// windows than in the text among them).
TEST_F(Recount, CollocatesCountedByPositionAndScored)
{
    for (auto group = recount->groupTexts.cbegin(); group != recount->groupTexts.cend(); ++group) {
        SCOPED_TRACE(group.key().toStdString());
        if (!recount->scores.contains(group.key()))
            continue;
        auto doc = Concordance(group.key());
        ASSERT_GT(doc->ConcordanceList().Count(), 0);
        doc->fSettings.keep_case = 0;
        ASSERT_TRUE(doc->ComputeCollocates());
        QStringList got, totals;
        TCollocateList &list = doc->CollocateList();
        for (int i = 0; i < list.Count(); ++i) {
            const TCollocateEntryRec32 d = list.CollocateData(i);
            for (int k = 0; k < d.position_freqs.value.size(); ++k)
                if (d.position_freqs.value[k] > 0)
                    got << QStringLiteral("%1 %2 %3")
                               .arg(d.word)
                               .arg(list.CollocateSettings.spans[0] + k)
                               .arg(d.position_freqs.value[k]);
            totals << QStringLiteral("%1 %2 %3 %4 %5")
                          .arg(d.word)
                          .arg(d.total)
                          .arg(d.total_left)
                          .arg(d.total_right)
                          .arg(d.texts);
        }
        got = Sorted(got);
        const QStringList expected = Sorted(recount->collocates.value(group.key()));
        EXPECT_TRUE(got == expected) << FirstDifferences(got, expected);
        // The collocates in the list's order, the most frequent first.
        ExpectTheSameInOrder(totals, recount->collocateTotals.value(group.key()));

        // The six scores against the word list of the same texts.
        const auto words = WordListOf(group.value().join(QLatin1Char('+')), recount->groupLanguage.value(group.key()));
        SetCurrentTool(1);
        TArray_of_TRelationshipArray table;
        ASSERT_TRUE(CollocateRelationships(words->Words(), words->StatsList(), list, table, nullptr, true, false, true,
                                           CollocTotalColumn, {5, 5}, mip_log_likelihood, doc->SearchWords()));
        const QMap<QString, QStringList> &wanted = recount->scores.value(group.key());
        ASSERT_EQ(qsizetype(table.size()), list.Count());
        int compared = 0;
        for (int i = 0; i < list.Count(); ++i) {
            const QString word = list.CollocateData(i).word;
            // A collocate the recount does not have is named, and the
            // groups after it are still compared.
            EXPECT_TRUE(table[size_t(i)].has_value()) << word.toStdString();
            const QStringList want = wanted.value(word);
            EXPECT_EQ(want.size(), MutualInfoProcCount) << word.toStdString();
            if (!table[size_t(i)].has_value() || want.size() != MutualInfoProcCount)
                continue;
            for (int m = 0; m < MutualInfoProcCount; ++m) {
                const double e = want[m].toDouble();
                EXPECT_NEAR((*table[size_t(i)])[size_t(m)], e, 1e-4 * std::max(1.0, std::fabs(e)))
                    << word.toStdString() << " measure " << m;
            }
            ++compared;
        }
        EXPECT_EQ(compared, wanted.size());
    }
}

// Key words of an 8-bit list against a Unicode reference, of a Unicode
// list against an 8-bit one and of 8-bit lists against 8-bit ones in three
// code pages (Windows-1251, 1250 and 1252), by log-likelihood and by
// chi-square: each key word, its frequencies and its key-ness as the
// key-ness recount has them from the recount's own counts. Then the
// key-word database of the five runs' key-word files (by log-likelihood),
// read under another language than most were made in: each key word of
// positive key-ness one row, with the number of files it is a key word of
// and its frequencies added up, in the database's order.
TEST_F(Recount, KeyWordsOfEightBitAndUnicodeListsByBothStatistics)
{
    ASSERT_FALSE(recount->keyWordRuns.isEmpty());
    QStringList keyWordFiles;
    std::map<QString, std::pair<int32_t, int32_t>> databaseRows;  // word -> texts, frequency
    const QString check = QFileInfo(testsupport::dataFile(QStringLiteral("x")))
                              .dir()
                              .filePath(QStringLiteral("../keyness_check.py"));
    ScratchDir lists;
    for (const QStringList &run : recount->keyWordRuns) {
        SCOPED_TRACE(run.join(QLatin1Char(' ')).toStdString());
        const uint32_t lcid = run[3].toUInt();
        auto listOf = [&](const QString &texts, const QString &name) {
            return kwcomp::SaveAsWordList(*WordListOf(texts, lcid), lists.file(name));
        };
        const QString study = listOf(run[1], QStringLiteral("study%1.lst").arg(run[0]));
        const QString reference = listOf(run[2], QStringLiteral("reference%1.lst").arg(run[0]));
        for (const uint8_t procedure : {uint8_t(kp_chi_square), uint8_t(kp_log_likelihood)}) {
            SCOPED_TRACE(procedure == kp_chi_square ? "chi-square" : "log-likelihood");
            kwcomp::StoreKWSettings([&](MV_keywords_settings_type32 &s) {
                s.keyness_procedure = procedure;
                s.max_wanted = 10000;
                s.exclude_negative_kws = 0;
                s.max_p_value = 0.1f;
                s.kw_min_freq = 2;
            });
            SetCurrentTool(KeywordsTool);
            T_WholeKeywordsHolder doc;
            ASSERT_TRUE(doc.ComputeKWs({study}, reference, QString(), 0, 0, 1, false));
            const MV_keywords_settings_type32 s = doc.KWSettings();
            EXPECT_EQ(s.study_running_words, run[4].toInt());
            EXPECT_EQ(s.reference_running_words, run[5].toInt());
            QProcess script;
            const QString exports = corpus->path();
            script.start(QStringLiteral("python3"),
                         {check, QStringLiteral("%1/kw-study-%2.txt").arg(exports, run[0]),
                          QStringLiteral("%1/kw-reference-%2.txt").arg(exports, run[0]), run[4], run[5],
                          QString::number(procedure), QStringLiteral("2"), QString::number(0.1f, 'g', 9),
                          QStringLiteral("10000"), QStringLiteral("0"), QStringLiteral("1")});
            ASSERT_TRUE(script.waitForFinished(-1)) << script.errorString().toStdString();
            ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
            QStringList expected;
            std::vector<std::pair<double, QString>> byKeyness;
            for (const QString &line :
                 QString::fromUtf8(script.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                const QStringList f = line.split(QLatin1Char('\t'));
                ASSERT_EQ(f.size(), 5) << line.toStdString();
                const QString row = QStringLiteral("%1 %2 %3 %4").arg(f[0], f[1], f[2]).arg(f[3].toDouble(), 0, 'g', 5);
                expected << row;
                byKeyness.emplace_back(f[3].toDouble(), row);
            }
            // The key words as the list leaves them: the greatest key-ness
            // first, by the key-ness recount's own figures (to the five
            // figures compared, equal ones in either order).
            std::sort(byKeyness.begin(), byKeyness.end(),
                      [](const auto &a, const auto &b) { return a.first > b.first; });
            TOrdered inOrder;
            for (size_t i = 0; i < byKeyness.size(); ++i) {
                const bool tie = i > 0 && QString::number(byKeyness[i].first, 'g', 5) ==
                                              QString::number(byKeyness[i - 1].first, 'g', 5);
                inOrder.add(QString::number(tie ? inOrder.ranks.last() : int(i)), byKeyness[i].second);
            }
            QStringList got;
            for (const kwcomp::KW &k : kwcomp::KeyWords(doc))
                got << QStringLiteral("%1 %2 %3 %4").arg(k.w).arg(k.f).arg(k.rc).arg(double(k.k), 0, 'g', 5);
            EXPECT_GE(expected.size(), 3);
            ExpectTheSameInOrder(got, inOrder);
            if (procedure != kp_log_likelihood)
                continue;
            for (const QString &line : expected) {
                const QStringList f = line.split(QLatin1Char(' '));
                if (f[3].toDouble() < 0)
                    continue;
                databaseRows[f[0]].first += 1;
                databaseRows[f[0]].second += f[1].toInt();
            }
            ASSERT_TRUE(doc.SaveToFile(lists.file(QStringLiteral("kw%1.kws").arg(run[0])), 0, 0));
            keyWordFiles << doc.SavedFilename;
        }
    }

    TKeyWord_Database_settings settings;
    settings.min_kws_per_text = 1;
    settings.min_texts_per_word = 1;
    ASSERT_TRUE(Tokvault().setValue(QStringLiteral("KeywordsDatabaseSettings"), settings.ToBytes()));
    textsett_rec32 language;
    SetLanguage(language, 1033);
    SetCurrentTool(KeywordsTool);
    T_WholeKeywordsHolder db(KeyWordsDocumentKind);
    ASSERT_TRUE(db.ComputeKWDatabase(keyWordFiles));
    QStringList got;
    for (int32_t i = 0; i < db.KWDBList().Count(); ++i) {
        const TKWDBEntry *e = db.KWDBList().DBEntry(i);
        got << QStringLiteral("%1 %2 %3").arg(e->Word()).arg(e->data.n_files).arg(e->data.overall_freq);
    }
    // The database's own order: the most texts first, then the word by its
    // UTF-16 code units, with only a to z folded to capitals.
    std::vector<std::pair<QString, std::pair<int32_t, int32_t>>> rows(databaseRows.begin(), databaseRows.end());
    const auto folded = [](QString w) {
        for (QChar &c : w)
            if (c >= u'a' && c <= u'z')
                c = QChar(c.unicode() - u'a' + u'A');
        return w;
    };
    std::sort(rows.begin(), rows.end(), [&](const auto &a, const auto &b) {
        if (a.second.first != b.second.first)
            return a.second.first > b.second.first;
        return folded(a.first) < folded(b.first);
    });
    QStringList expected;
    for (const auto &[word, row] : rows)
        expected << QStringLiteral("%1 %2 %3").arg(word).arg(row.first).arg(row.second);
    EXPECT_GT(expected.size(), 10);
    ExpectTheSameInOrder(got, expected);
}

// The clusters of two and three words in the window of five words each
// side of every hit, kept from three times, with their frequencies.
TEST_F(Recount, ClustersRoundTheHits)
{
    for (auto group = recount->groupTexts.cbegin(); group != recount->groupTexts.cend(); ++group) {
        if (!recount->scores.contains(group.key()))
            continue;
        SCOPED_TRACE(group.key().toStdString());
        TConcSettingsRec32 s;
        GetConcSaveRec(s);
        s.cluster_words = {2, 3};
        SetConcSaveRec(s);
        auto doc = Concordance(group.key());
        ASSERT_GT(doc->ConcordanceList().Count(), 0);
        doc->fSettings.keep_case = 0;
        doc->fSettings.cluster_window = {5, 5};
        doc->fSettings.min_cluster_freq = 3;
        doc->ComputeClusters(false);
        QStringList got;
        TConcordanceClusterList &list = doc->ClusterList();
        for (int32_t i = 0; i < list.Count(); ++i) {
            const TClusterEntryRec d = list.ClusterData(i);
            got << QStringLiteral("%1 %2").arg(d.line).arg(d.frequency);
        }
        EXPECT_GT(recount->clusters.value(group.key()).lines.size(), 0);
        ExpectTheSameInOrder(got, recount->clusters.value(group.key()));
    }
}

// The pairs of an index of Unicode texts in several encodings: each word
// with every word of the two to its right, their frequencies, their joint
// count and its six scores, as the recount pairs the words of each text.
TEST_F(Recount, IndexPairs)
{
    ASSERT_EQ(recount->pairTexts.size(), 2);
    textsett_rec32 language;
    SetLanguage(language, 1033);
    SetCurrentTool(0);
    ScratchDir indexFolder;
    const QString name = indexFolder.file(QStringLiteral("recount"));
    {
        TWordListSetup index;
        index.kind = ListTypeOf(TListKind::Index);
        const auto made = NewWordListDocument(index, language);
        T_WholeWordlistHolder &doc = *made;
        ASSERT_TRUE(doc.StartAnIndexHandler(name, imMakeNew));
        ASSERT_TRUE(doc.IndexHandler()->LoadedTheFiles());
        TMVFileDetails chosen(false, nullptr, 0);
        for (const QString &t : recount->pairTexts[0].split(QLatin1Char('+')))
            ASSERT_TRUE(chosen.ToolAddAFile(Text(t)));
        int32_t converted = -1;
        ASSERT_TRUE(doc.MakeWordlist(chosen, bmOneList, ListTypeOf(TListKind::Index), converted));
        ASSERT_TRUE(doc.IndexHandler()->ProcessAfterWordHandling(int32_t(chosen.FileCount()), doc.WordlistSettings,
                                                                 {}));
    }
    TIndexHandler h(nullptr, nullptr, name, imReadOnly, wordlist_settings_rec{});
    ASSERT_TRUE(h.LoadedTheFiles());
    ASSERT_EQ(recount->pairs.size(), 2);
    for (auto side = recount->pairs.cbegin(); side != recount->pairs.cend(); ++side) {
        SCOPED_TRACE(side.key().toStdString());
        TMutual_info_settings32 s;
        s.span = 2;
        s.left_and_right = side.key() == QLatin1String("both") ? 1 : 0;
        s.min_frequency = 1;
        s.max_working_percent = 100;
        s.min_scores.fill(-1e30f);
        h.IndexSettings.mutual_info = s;
        h.IndexSettings.process_all = 1;
        ASSERT_TRUE(h.ComputeMIAssociation());
        EXPECT_EQ(h.TotalTokensInIndex, recount->pairTexts[1].toInt());
        QStringList got;
        QMap<QString, std::array<float, MutualInfoScoreCount>> scores;
        TMutualInfoList &list = h.MutualInfoList();
        for (int32_t i = 0; i < list.Count(); ++i) {
            const TMutualInfo_rec &d = list.MIData(i);
            const QString key = QStringLiteral("%1 %2").arg(d.p1, d.p2);
            got << QStringLiteral("%1 %2 %3 %4").arg(key).arg(d.f1).arg(d.f2).arg(d.joint);
            std::array<float, MutualInfoScoreCount> six{};
            for (int m = 0; m < MutualInfoScoreCount; ++m)
                six[size_t(m)] = d.scores[size_t(m)];
            scores.insert(key, six);
        }
        TOrdered expected;
        int scored = 0;
        for (const QStringList &ranked : side.value()) {
            const QStringList p = ranked.mid(1);
            expected.add(ranked[0], QStringLiteral("%1 %2 %3 %4 %5").arg(p[0], p[1], p[2], p[3], p[4]));
            const QString key = p[0] + QLatin1Char(' ') + p[1];
            if (!scores.contains(key))
                continue;
            ++scored;
            for (int m = 0; m < MutualInfoScoreCount; ++m) {
                const double e = p[5 + m].toDouble();
                EXPECT_NEAR(scores.value(key)[size_t(m)], e, 1e-4 * std::max(1.0, std::fabs(e)))
                    << key.toStdString() << " score " << m;
            }
        }
        EXPECT_EQ(scored, side.value().size());
        EXPECT_GT(expected.lines.size(), 100);
        ExpectTheSameInOrder(got, expected);
    }
}
