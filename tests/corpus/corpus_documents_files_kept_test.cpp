// The corpus documents' file-writing operations over the hostile tree: the
// plain-text exports of word lists, concordances, key-word lists and an
// index's data, in-place conversions of source texts to UTF-16, and
// the changes a concordance writes back into its source texts. Each row
// names the operation, its settings and the entries it may create or
// change; anything else that changes fails the row.
#include "corpus/concordance_document.h"
#include "corpus/concordance_modify.h"
#include "corpus/keywords_document.h"
#include "corpus/kwdb_export.h"
#include "corpus/detailed_consistency_making.h"
#include "corpus/index_handler.h"
#include "corpus/moving_window.h"
#include "corpus/sourcetext_edits.h"
#include "corpus/text_to_utf16.h"
#include "corpus/wordlist_document.h"

#include "concordance_fixture.h"
#include "core/mv_stats_list.h"
#include "index_fixture.h"
#include "kwdb_fixture.h"
#include "outside/base_headingsu.h"
#include "outside/myfilehandling.h"
#include "outside/notifier.h"
#include "outside/tokvault.h"
#include "file_tree_check.h"
#include "crash_table.h"
#include "named_save_rows.h"
#include "testsupport.h"

#include <QFile>

#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

using testsupport::HostileTree;
using testsupport::NameIn;
using testsupport::ScratchDir;
using testsupport::TreeAllowance;
using testsupport::TreeChange;

namespace {

bool Saved(const std::function<bool()> &save)
{
    try {
        return save();
    } catch (const std::exception &) {
        return false;
    }
}

// Each saves an empty document of its kind as plain text; false (or an
// exception, which some documents raise) when it could not.
const testsupport::TNamedSave TextExports[] = {
    {"word list",
     [](const QString &name) {
         T_WholeWordlistHolder doc(nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr);
         return Saved([&] { return doc.SaveWholeListAsText(name); });
     }},
    {"concordance",
     [](const QString &name) {
         T_WholeConcordHolder doc;
         return Saved([&] { return doc.SaveWholeListAsText(name); });
     }},
    {"key words",
     [](const QString &name) {
         T_WholeKeywordsHolder doc;
         return Saved([&] { return doc.SaveWholeListAsText(name); });
     }},
    {"index data",
     [](const QString &name) {
         const ScratchDir own;  // the index itself lies outside the tree
         const std::unique_ptr<TIndexHandler> index = indexfixture::FixtureIndex(own, {"the cat sat on the mat"});
         return index && index->ExportData(name, 1, QStringLiteral("the"));
     }},
    {"key-word database",
     [](const QString &name) {
         // Three texts, the fewest the export's grouping of them takes.
         TMVStatsList stats(&EntryClassOf<TStatsEntry>, 0);
         TKWDBList db(nullptr, &stats);
         db.BaseWords << "cat" << "mat";
         kwdbtest::AddTextRows(stats, 3);
         kwdbtest::AddRow(db, {0, {1, 2}, {2, 1}});
         kwdbtest::AddRow(db, {1, {3}, {4}});
         QString target = name;
         const bool runQuiet = ProcessRunContext().Global_run_without_error_messages;
         ProcessRunContext().Global_run_without_error_messages = true;
         const bool saved = db.ExportAsText(target);
         ProcessRunContext().Global_run_without_error_messages = runQuiet;
         return saved;
     }},
};

}  // namespace

TEST(CorpusDocumentsFilesKept, TextExportsWriteOnlyTheFileNamed)
{
    for (const testsupport::TNamedSave &e : TextExports)
        testsupport::ExpectNamedSaveKeepsTheTree(e.operation, e.save);
}

// The exports the corpus crash table has no row of its own for, ended at
// each step and run out of disk at each step over the user's file.
TEST(CorpusDocumentsCrashTable, TextExportsEndWholeOrNotAtAll)
{
    for (const testsupport::TNamedSave &save : TextExports)
        if (QByteArray(save.operation) != "word list" && QByteArray(save.operation) != "index data")
            testsupport::ExpectNamedSaveSurvivesEndsAndFullDisks(save.operation, save.save);
}

namespace {

// A concordance of hand-made lines, each pointing at one word of a text of
// the tree, ready for its source texts to be changed.
struct TLinesIntoTexts {
    struct Hit {
        QByteArray text;  // in the tree
        QByteArray word;  // the hit, found in the text's bytes
    };
    TLinesIntoTexts(const HostileTree &tree, const QList<Hit> &hits)
    {
        doc = std::make_unique<T_WholeConcordHolder>();
        TConcordanceList &lines = doc->ConcordanceList();
        for (const Hit &hit : hits) {
            doc->SearchWords().AddASearchWord(QString::fromLatin1(hit.word));
            TConcordFilenameEntryRecPlus e;
            e.base.full_filename = NameIn(tree, hit.text);
            doc->Filenames().Add(TConcordFilenameEntry::CreateCopy(&doc->Filenames(), e));
            const QByteArray bytes = tree.read(hit.text);
            const qsizetype at = bytes.indexOf(hit.word);
            EXPECT_GE(at, 0) << hit.word.toStdString();
            const QString word = QString::fromLatin1(hit.word);
            TConcordEntryRec d = concfixture::EmptyLine(QStringLiteral("ab cd") + word + QStringLiteral(" z"), 5);
            d.filename_num = doc->Filenames().Count();
            d.sw_number = lines.Count();
            d.byte_position = uint32_t(at);
            d.hit_characters = int32_t(word.size());
            lines.Add(concfixture::LineOf(&lines, d, lines.OperatingInUnicode()));
            lines.SetACategoryString(lines.Count() - 1, PredefinedSetColumnNumber[size_t(lines.ListType())],
                                     QStringLiteral("noun"));
        }
    }
    TConcordanceList &Lines() const { return doc->ConcordanceList(); }
    std::unique_ptr<T_WholeConcordHolder> doc;
};

}  // namespace

TEST(CorpusDocumentsFilesKept, SourceTextChangesTouchOnlyTheTextsOfTheLinesAndTheirCopies)
{
    struct Row {
        const char *what;
        QList<TLinesIntoTexts::Hit> hits;
        TModifySourceTexts how;
        int32_t changed;  // lines whose text took the change; -1 for nothing to do
        TreeAllowance allowed;
    };
    // Each text changed keeps its first form as NAME.original beside it; a
    // link is not changed (saving would replace it with the text).
    const Row rows[] = {
        {"a tag into a UTF-8 text", {{"utf8.txt", "second"}}, mst_set, 1, {{"utf8.original"}, {"utf8.txt"}, {}}},
        {"a tag into a text beside imports of its stem", {{"a.txt", "own"}}, mst_set, 1,
         {{"a.original"}, {"a.txt"}, {}}},
        {"a tag into a text named not in UTF-8", {{"caf\xE9.txt", "lait"}}, mst_set, 1,
         {{"caf\xE9.original"}, {"caf\xE9.txt"}, {}}},
        {"a tag into a text with a leading dash", {{"-n.txt", "name"}}, mst_set, 1,
         {{"-n.original"}, {"-n.txt"}, {}}},
        {"a tag into a text one folder down", {{"sub/utf8.txt", "second"}}, mst_set, 1,
         {{"sub/utf8.original"}, {"sub/utf8.txt"}, {}}},
        {"a text reached through a link is left alone", {{"link-to-utf8.txt", "second"}}, mst_set, 0, {}},
        {"joining the words of a hit", {{"two words.txt", "two words"}}, mst_search_word, 1,
         {{"two words.original"}, {"two words.txt"}, {}}},
        {"two texts, one copy each", {{"utf8.txt", "second"}, {"sub/utf8.txt", "line"}}, mst_set, 2,
         {{"utf8.original", "sub/utf8.original"}, {"utf8.txt", "sub/utf8.txt"}, {}}},
        {"no change asked for", {{"utf8.txt", "second"}}, mst_none, -1, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        SetAllDefaults();
        QFile::remove(SourceTextModificationLogName());
        TRecordingNotifier notes;
        TScopedNotifier scope{notes};
        ScratchDir scratch;
        HostileTree tree(scratch);
        QList<QByteArray> before;
        for (const TLinesIntoTexts::Hit &hit : row.hits)
            before << tree.read(hit.text);
        TLinesIntoTexts conc(tree, row.hits);
        int32_t changed = -1;
        tree.expectOnlyTouches(
            [&] { changed = conc.Lines().ModifySourceTexts(row.how, QLatin1Char('_'), QStringLiteral("ab"), false); },
            row.allowed);
        EXPECT_EQ(changed, row.changed);
        for (qsizetype i = 0; i < row.hits.size() && row.changed > 0; ++i) {
            EXPECT_EQ(tree.read(NativeFileName(OriginalCopyName(NameIn(tree, row.hits[i].text)))
                                    .mid(tree.root().size() + 1)),
                      before[i]);
        }
    }
    SetAllDefaults();
}

namespace {

// A dated change to a source text: a tag into the text, its first form
// copied once beside it, and the change's line in the modification log of
// the folder's user data.
testsupport::TCrashRow DatedChangeRow(const QByteArray &text)
{
    return {"a tag into a text, its first form and its line in the log",
            [text](const QString &folder) {
                qputenv("XDG_DATA_HOME", QFile::encodeName(folder));
                QFile file(folder + QStringLiteral("/t.txt"));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                ASSERT_EQ(file.write(text), text.size());
                QString tag;
                ASSERT_TRUE(LogSourceTextModification(QStringLiteral("an earlier change"),
                                                      QStringLiteral("/texts/x.txt"), QStringLiteral("JS"),
                                                      QStringLiteral("202601020900"), QString(), 1,
                                                      TSourceTextAction::Set, tag));
            },
            [text](const QString &folder, QString &message) {
                qputenv("XDG_DATA_HOME", QFile::encodeName(folder));
                // A text an ended run has already changed is not changed
                // again: the next run only logs what that run left pending.
                QFile current(folder + QStringLiteral("/t.txt"));
                if (current.open(QIODevice::ReadOnly) && current.readAll() != text)
                    return FinishPendingSourceTextChange();
                TRecordingNotifier notes{nbOK};
                TScopedNotifier scope{notes};
                T_WholeConcordHolder doc;
                TConcordanceList &lines = doc.ConcordanceList();
                doc.SearchWords().AddASearchWord(QStringLiteral("new york"));
                TConcordFilenameEntryRecPlus e;
                e.base.full_filename = folder + QStringLiteral("/t.txt");
                doc.Filenames().Add(TConcordFilenameEntry::CreateCopy(&doc.Filenames(), e));
                TConcordEntryRec d = concfixture::EmptyLine(QStringLiteral("ab cdnew york b"), 5);
                d.filename_num = 1;
                d.byte_position = 2;
                d.hit_characters = 8;
                lines.Add(concfixture::LineOf(&lines, d, lines.OperatingInUnicode()));
                lines.SetACategoryString(0, PredefinedSetColumnNumber[size_t(lines.ListType())],
                                         QStringLiteral("noun"));
                const int32_t changed = lines.ModifySourceTexts(mst_set, QChar(), QStringLiteral("ab"), true);
                for (const TNotice &notice : notes.notices)
                    message += notice.text + QLatin1Char('\n');
                return changed == 1 && notes.notices.isEmpty();
            },
            {"t.txt", "t.original", "textwork/source text modifications.txt"}};
}

QByteArray DatedChangeText()
{
    QByteArray text = "a new york b\r\n";
    for (int line = 0; line < 2000; ++line)
        text += "line " + QByteArray::number(line) + " of the text\r\n";
    return text;
}

}  // namespace

// Run out of disk at each step, each file is the old one or the whole new
// one, and what could not be saved is named: the text, or the log its change
// is missing from.
TEST(CorpusDocumentsCrashTable, ADatedChangeToASourceTextLeavesEachFileWhole)
{
    SetAllDefaults();
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    testsupport::TCrashRow row = DatedChangeRow(DatedChangeText());
    row.oneSet = false;
    testsupport::ExpectEveryStarvedSaveKeepsTheOldFiles(row);
    qputenv("XDG_DATA_HOME", dataHome);
    SetAllDefaults();
}

// Ended at each step, the text and the log open, as the next run finds them,
// as both old or both new: a change made is never missing from the log, and
// the log never holds a change the text did not take.
TEST(CorpusDocumentsCrashTable, ADatedChangeEndedAtAnyStepIsInTheLogOnceItIsInTheText)
{
    SetAllDefaults();
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    testsupport::TCrashRow row = DatedChangeRow(DatedChangeText());
    // What the next run sees: whatever an ended run left pending finished,
    // then the text and the log, the log's time stamps without their digits.
    row.opened = [](const QString &folder) {
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder));
        EXPECT_TRUE(FinishPendingSourceTextChange());
        QByteArray log = testsupport::crash_table::WithoutFolder(
            testsupport::crash_table::RawRead(
                QFile::encodeName(folder + QStringLiteral("/textwork/source text modifications.txt"))),
            folder);
        for (char &c : log)
            if (c >= '0' && c <= '9')
                c = '#';
        return testsupport::crash_table::RawRead(QFile::encodeName(folder + QStringLiteral("/t.txt"))) + "\n|\n" + log;
    };
    testsupport::ExpectEveryEndedSaveLeavesOldOrNew(row);
    qputenv("XDG_DATA_HOME", dataHome);
    SetAllDefaults();
}

TEST(CorpusDocumentsFilesKept, ConvertingASourceTextToUtf16ChangesOnlyThatText)
{
    struct Row {
        const char *what;
        const char *text;
        bool converted;
        TreeAllowance allowed;
    };
    const Row rows[] = {
        {"a UTF-8 text", "utf8.txt", true, {{}, {"utf8.txt"}, {}}},
        {"a windows-1251 text", "cp1251.txt", true, {{}, {"cp1251.txt"}, {}}},
        {"a text named not in UTF-8", "caf\xE9.txt", true, {{}, {"caf\xE9.txt"}, {}}},
        {"a text one folder down", "sub/utf8.txt", true, {{}, {"sub/utf8.txt"}, {}}},
        {"through a link, the text it names", "link-to-utf8.txt", true, {{}, {"utf8.txt"}, {}}},
        {"a read-only text", "readonly.txt", false, {}},
        {"a binary file", "binary.bin", false, {}},
        {"a dangling link", "dangling.txt", false, {}},
        {"a link loop", "loop1", false, {}},
        {"a folder", "sub", false, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDir scratch;
        HostileTree tree(scratch);
        bool converted = false;
        tree.expectOnlyTouches([&] { converted = ConvertATextFileAnsiToUTF16(NameIn(tree, row.text), 1251); },
                               row.allowed);
        EXPECT_EQ(converted, row.converted);
    }
    ScratchDir scratch;
    HostileTree tree(scratch);
    ASSERT_TRUE(ConvertATextFileAnsiToUTF16(NameIn(tree, "cp1251.txt"), 1251));
    const QByteArray wide = tree.read("cp1251.txt");
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t *>(wide.constData() + 2), (wide.size() - 2) / 2),
              QString::fromUtf8("Привет, мир: ёж и їжак\r\n"));
}

namespace {

// A word list of an index of 800 running words, ready for its moving
// window; its results go beside savedAs.
std::unique_ptr<T_WholeWordlistHolder> MovingWindowDocument(const ScratchDir &own, const QString &savedAs)
{
    QByteArray text;
    for (int i = 0; i < 400; ++i)
        text += "w" + QByteArray(1, char('a' + (i * 7) % 26)) + " x" + QByteArray(1, char('a' + i % 5)) + ' ';
    auto doc = std::make_unique<T_WholeWordlistHolder>(nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr);
    doc->SetIndexHandler(indexfixture::FixtureIndex(own, {text}));
    doc->SavedFilename = savedAs;
    return doc;
}

}  // namespace

TEST(CorpusDocumentsFilesKept, MovingWindowResultsTakeOnlyTheirOwnNamesBesideTheList)
{
    enum class Before { Nothing, EarlierResults, UsersFiles, UsersReportOnly, LinkAsReport };
    struct Row {
        const char *what;
        Before before;
        const char *written;  // the names' stem in the tree
        TreeAllowance allowed;
    };
    const QByteArray stem = "words_moving_window";
    const Row rows[] = {
        {"nothing there yet", Before::Nothing, "words_moving_window",
         {{stem + ".txt", stem + ".plotdata"}, {}, {}}},
        {"a rerun over its earlier results", Before::EarlierResults, "words_moving_window",
         {{}, {stem + ".txt", stem + ".plotdata"}, {}}},
        {"the user's own files of those names", Before::UsersFiles, "words_moving_window (2)",
         {{stem + " (2).txt", stem + " (2).plotdata"}, {}, {}}},
        {"the user's file at the report's name only", Before::UsersReportOnly, "words_moving_window (2)",
         {{stem + " (2).txt", stem + " (2).plotdata"}, {}, {}}},
        {"a link at the report's name", Before::LinkAsReport, "words_moving_window (2)",
         {{stem + " (2).txt", stem + " (2).plotdata"}, {}, {}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        SetAllDefaults();
        ScratchDir own;
        ScratchDir scratch;
        HostileTree tree(scratch);
        auto doc = MovingWindowDocument(own, NameIn(tree, "words.lst"));
        switch (row.before) {
        case Before::Nothing:
            break;
        case Before::EarlierResults:
            ASSERT_FALSE(doc->MakeAndSaveMovingWindow(100, 2).TXTFName.isEmpty());
            break;
        case Before::UsersFiles:
            tree.put(stem + ".plotdata", "the user's own plot");
            [[fallthrough]];
        case Before::UsersReportOnly:
            tree.put(stem + ".txt", "the user's own notes\n");
            break;
        case Before::LinkAsReport:
            ASSERT_EQ(::symlink("utf8.txt", tree.rawPath(stem + ".txt").constData()), 0);
            break;
        }
        TMovingWindowFNamesRec names;
        tree.expectOnlyTouches([&] { names = doc->MakeAndSaveMovingWindow(100, 2); }, row.allowed);
        EXPECT_EQ(names.TXTFName, NameIn(tree, QByteArray(row.written) + ".txt"));
        EXPECT_EQ(names.PlotFName, NameIn(tree, QByteArray(row.written) + ".plotdata"));
        EXPECT_TRUE(tree.read(QByteArray(row.written) + ".txt").startsWith(QByteArray("\xFF\xFE" "F\0O\0R\0", 8)));
    }
    SetAllDefaults();
}

// The moving window's plot data and report over an earlier run's, ended at
// each step and run out of disk at each step: each file is the earlier one
// or the whole new one. The two are named one after the other; a run ended
// between them leaves the new plot beside the earlier report, and the next
// run makes both anew. The window says only whether it saved: the row names
// the files it asked for.
TEST(CorpusDocumentsCrashTable, MovingWindowResultsEndWholeOrNotAtAll)
{
    SetAllDefaults();
    const auto run = [](const QString &folder, int32_t window) {
        ScratchDir own;
        return !MovingWindowDocument(own, folder + QStringLiteral("/words.lst"))
                    ->MakeAndSaveMovingWindow(window, 2)
                    .TXTFName.isEmpty();
    };
    testsupport::ExpectSaveSurvivesEndsAndFullDisks(
        {"the plot data and the report over an earlier run's",
         [&](const QString &folder) { ASSERT_TRUE(run(folder, 50)); },
         [&](const QString &folder, QString &message) {
             const bool saved = run(folder, 100);
             if (!saved)
                 message = QStringLiteral("no moving window saved as words_moving_window.plotdata and .txt");
             return saved;
         },
         {"words_moving_window.plotdata", "words_moving_window.txt"}, nullptr, false});
    SetAllDefaults();
}
