// The four files of an index as one set: a save stopped after any of its
// steps leaves the old index or the new one, never a mix; files that are not
// of one save are refused; indexes saved before the set stamps still open.
#include "corpus/index_files.h"
#include "corpus/index_handler.h"

#include "core/mv_stats_list.h"
#include "outside/mdef_section_starts.h"
#include "outside/notifier.h"
#include "index_fixture.h"
#include "fork_ready.h"
#include "testsupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace indexset {

using indexfixture::Feeder;
using testsupport::ScratchDir;

constexpr int OldWords = 12000;
constexpr int NewWords = 20000;
constexpr int OldTexts = 3;
constexpr int NewTexts = 4;

// A text of `words` words; the words of the new run start with "new", so
// whether they are in the index shows which run it holds.
QByteArray TextOf(const char *prefix, int words, int seed)
{
    QByteArray text;
    for (int i = 0; i < words; ++i) {
        const int n = (i * 7 + seed) % 500;
        text += prefix;
        for (int v = n; v > 0; v /= 26)
            text += char('a' + v % 26);
        text += (i % 17 == 16) ? ". " : " ";
    }
    return text;
}

// Indexes `texts` texts of `words` words in all into name (mode 0, which
// adds to an index already there), each text with one mark-up section.
bool IndexTexts(const QString &name, const char *prefix, int words, int texts)
{
    TIndexHandler h(nullptr, nullptr, name, imMakeNew, wordlist_settings_rec{});
    h.SetShuffleSeed(1);
    if (!h.LoadedTheFiles())
        return false;
    Feeder feed(h);
    for (int t = 0; t < texts; ++t) {
        feed.Text(TextOf(prefix, words / texts, t), QList<QPair<QString, int64_t>>{{QStringLiteral("<s%1>").arg(t), int64_t(0)}});
        one_text_stats_rec stats;
        stats.text_number = feed.textNumber - 1;
        stats.file_name = QStringLiteral("/texts/%1%2.txt").arg(QLatin1String(prefix)).arg(t);
        h.Stats()->AddStats(stats);
    }
    wordlist_settings_rec settings;
    settings.running_words = feed.runningWords;
    return h.ProcessAfterWordHandling(texts, settings, {QStringLiteral("run %1").arg(QLatin1String(prefix))});
}

// What an index opened read-only holds, each part counted on its own.
struct TOpened {
    bool opened = false;
    int32_t tokens = -1;
    int32_t texts = -1;
    int32_t sections = -1;
    bool hasNewWords = false;
    QStringList notes;
};

TOpened Open(const QString &name)
{
    TOpened o;
    TIndexHandler h(nullptr, nullptr, name, imReadOnly, wordlist_settings_rec{});
    h.SetShuffleSeed(1);
    o.opened = h.LoadedTheFiles();
    if (!o.opened)
        return o;
    o.tokens = h.TotalTokensInIndex;
    o.texts = h.Stats()->Count();
    o.sections = h.MarkupSectionStarts().Count();
    o.hasNewWords = h.WordNumberFromWord(u"newb") != NoTypeNumber;
    o.notes = h.TypeFileStream()->fNotes;
    return o;
}

bool IsOld(const TOpened &o)
{
    return o.opened && o.tokens == OldWords && o.texts == OldTexts && o.sections == OldTexts && !o.hasNewWords;
}

bool IsNew(const TOpened &o)
{
    return o.opened && o.tokens == OldWords + NewWords && o.texts == OldTexts + NewTexts
           && o.sections == OldTexts + NewTexts && o.hasNewWords;
}

// Runs work in a child process that ends at once, with status 0, after
// step `stop` of an index save; 1 when work ended without reaching it.
int StopAtStep(TIndexSaveStep stop, const std::function<bool()> &work)
{
    std::fflush(nullptr);
    testsupport::ReadyForFork();
    const pid_t child = ::fork();
    if (child == 0) {
        SetIndexSaveStepHook([stop](TIndexSaveStep step) {
            if (step == stop)
                ::_exit(0);
        });
        ::_exit(work() ? 1 : 2);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

QStringList FilesIn(const ScratchDir &dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

const QStringList IndexFileNames = {QStringLiteral("corpus.markup"), QStringLiteral("corpus.stats"),
                                    QStringLiteral("corpus.tokens"), QStringLiteral("corpus.types")};

// The old index holds 12,000 words of three texts; a run of 20,000 words in
// four texts goes into it and its save is stopped after each step. The
// files written but not yet moved leave the old index; from the first move
// on, the open finds the new set and opens it whole.
TEST(IndexSet, ASaveStoppedAfterAnyStepLeavesTheOldIndexOrTheNew)
{
    struct Row {
        TIndexSaveStep step;
        bool expectNew;
    };
    const Row rows[] = {
        {TIndexSaveStep::TypesWritten, false}, {TIndexSaveStep::TokensWritten, false},
        {TIndexSaveStep::StatsWritten, false}, {TIndexSaveStep::MarkupWritten, false},
        {TIndexSaveStep::MembersChecked, false}, {TIndexSaveStep::StatsNamed, true},
        {TIndexSaveStep::MarkupNamed, true},   {TIndexSaveStep::TokensNamed, true},
        {TIndexSaveStep::TypesNamed, true},    {TIndexSaveStep::SetDurable, true},
    };
    static_assert(std::size(rows) == IndexSaveStepCount);
    for (const Row &row : rows) {
        SCOPED_TRACE(int(row.step));
        ScratchDir dir;
        const QString name = dir.file(QStringLiteral("corpus"));
        ASSERT_TRUE(IndexTexts(name, "old", OldWords, OldTexts));
        ASSERT_TRUE(IsOld(Open(name)));
        ASSERT_EQ(StopAtStep(row.step, [&] { return IndexTexts(name, "new", NewWords, NewTexts); }), 0);

        TRecordingNotifier notices;
        TScopedNotifier scoped(notices);
        const TOpened opened = Open(name);
        EXPECT_TRUE(notices.notices.isEmpty());
        EXPECT_EQ(IsNew(opened), row.expectNew) << opened.tokens << " tokens, " << opened.texts << " texts";
        EXPECT_EQ(IsOld(opened), !row.expectNew) << opened.tokens << " tokens, " << opened.texts << " texts";
        EXPECT_EQ(Open(name).tokens, opened.tokens) << "a second open finds the same";

        // The next save takes what was left beside the index away.
        ASSERT_TRUE(IndexTexts(name, "more", 300, 1));
        EXPECT_EQ(FilesIn(dir), IndexFileNames);
        EXPECT_EQ(Open(name).tokens, opened.tokens + 300);
    }
}

// The first save of an index, stopped after each step: before the first
// move there is no index yet (and the next run starts afresh), after it the
// whole new one.
TEST(IndexSet, AFirstSaveStoppedAfterAnyStepLeavesNoIndexOrTheNew)
{
    for (int k = 0; k < IndexSaveStepCount; ++k) {
        const TIndexSaveStep step = TIndexSaveStep(k);
        SCOPED_TRACE(k);
        ScratchDir dir;
        const QString name = dir.file(QStringLiteral("corpus"));
        ASSERT_EQ(StopAtStep(step, [&] { return IndexTexts(name, "new", 2000, 2); }), 0);
        const TOpened opened = Open(name);
        if (step < TIndexSaveStep::StatsNamed) {
            EXPECT_FALSE(opened.opened);
        } else {
            EXPECT_TRUE(opened.opened);
            EXPECT_EQ(opened.tokens, 2000);
            EXPECT_EQ(opened.texts, 2);
            EXPECT_EQ(opened.sections, 2);
        }
        ASSERT_TRUE(IndexTexts(name, "more", 300, 1));
        EXPECT_EQ(FilesIn(dir), IndexFileNames);
        EXPECT_EQ(Open(name).tokens, (opened.opened ? 2000 : 0) + 300);
    }
}

// A read-only index saves its statistics, mark-up starts and the types'
// notes as one set too: stopped after each step, it opens with all of the
// old or all of the new.
TEST(IndexSet, AReadOnlySaveStoppedAfterAnyStepLeavesOneSave)
{
    const TIndexSaveStep steps[] = {TIndexSaveStep::StatsWritten, TIndexSaveStep::MarkupWritten,
                                    TIndexSaveStep::TypesWritten, TIndexSaveStep::MembersChecked,
                                    TIndexSaveStep::StatsNamed,   TIndexSaveStep::MarkupNamed,
                                    TIndexSaveStep::TypesNamed,   TIndexSaveStep::SetDurable};
    for (const TIndexSaveStep step : steps) {
        SCOPED_TRACE(int(step));
        ScratchDir dir;
        const QString name = dir.file(QStringLiteral("corpus"));
        ASSERT_TRUE(IndexTexts(name, "old", 1200, OldTexts));
        ASSERT_EQ(StopAtStep(step,
                             [&] {
                                 TIndexHandler h(nullptr, nullptr, name, imReadOnly, wordlist_settings_rec{});
                                 if (!h.LoadedTheFiles())
                                     return false;
                                 one_text_stats_rec stats;
                                 stats.file_name = QStringLiteral("/texts/added.txt");
                                 h.Stats()->AddStats(stats);
                                 TMorvelinStringlist notes;
                                 notes.append(QStringLiteral("a new note"));
                                 TGridHeaderList headings{ListTypeOf(TListKind::Index)};
                                 headings.LoadStandardSet(ListTypeOf(TListKind::Index));
                                 return h.Save(&notes, &headings);
                             }),
                  0);
        const TOpened opened = Open(name);
        ASSERT_TRUE(opened.opened);
        const bool newNotes = opened.notes == QStringList{QStringLiteral("a new note")};
        const bool newStats = opened.texts == OldTexts + 1;
        EXPECT_EQ(newNotes, newStats) << opened.notes.join(QLatin1Char('|')).toStdString() << opened.texts;
        EXPECT_EQ(newNotes, step >= TIndexSaveStep::StatsNamed);
        EXPECT_EQ(opened.tokens, 1200);
    }
}

// A move refused part way (here the working file to move is a folder) gives
// the members moved before it their old files back: the very files, under
// their names, and nothing left beside them but what stopped the move.
TEST(IndexSet, AMoveRefusedPartWayPutsTheOldFilesBack)
{
    struct Row {
        TIndexSaveStep after;
        const char *refused;
    };
    const Row rows[] = {{TIndexSaveStep::StatsNamed, "corpus.markup"},
                        {TIndexSaveStep::MarkupNamed, "corpus.tokens"},
                        {TIndexSaveStep::TokensNamed, "corpus.types"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.refused);
        ScratchDir dir;
        const QString name = dir.file(QStringLiteral("corpus"));
        ASSERT_TRUE(IndexTexts(name, "old", 1200, OldTexts));
        QMap<QString, QPair<QByteArray, ino_t>> before;
        for (const QString &file : IndexFileNames) {
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(dir.file(file)).constData(), &st), 0);
            before[file] = {ScratchDir::read(dir.file(file)), st.st_ino};
        }
        const QString blocked = IndexWorkingName(dir.file(QLatin1String(row.refused)));
        SetIndexSaveStepHook([&](TIndexSaveStep step) {
            if (step == row.after) {
                QFile::remove(blocked);
                QDir().mkdir(blocked);
            }
        });
        TRecordingNotifier notices;
        TScopedNotifier scoped(notices);
        const bool saved = IndexTexts(name, "new", 600, 1);
        SetIndexSaveStepHook(nullptr);
        EXPECT_FALSE(saved);
        ASSERT_EQ(notices.notices.size(), 1);
        EXPECT_TRUE(notices.notices[0].text.contains(name)) << notices.notices[0].text.toStdString();
        for (const QString &file : IndexFileNames) {
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(dir.file(file)).constData(), &st), 0);
            EXPECT_EQ(ScratchDir::read(dir.file(file)), before[file].first) << file.toStdString();
            EXPECT_EQ(st.st_ino, before[file].second) << file.toStdString() << " is another file";
            EXPECT_EQ(st.st_nlink, 1u) << file.toStdString();
        }
        EXPECT_EQ(FilesIn(dir), IndexFileNames);
        const TOpened opened = Open(name);
        EXPECT_TRUE(opened.opened && opened.tokens == 1200 && opened.texts == OldTexts && !opened.hasNewWords)
            << opened.tokens << " tokens, " << opened.texts << " texts";
        QDir().rmdir(blocked);
        ASSERT_TRUE(IndexTexts(name, "new", 600, 1)) << "the next save goes through";
        EXPECT_EQ(Open(name).tokens, 1800);
    }
}

// Files of two different saves side by side (one copied in from an older
// save) are refused with a message naming the four, and nothing is changed.
TEST(IndexSet, FilesOfDifferentSavesAreRefused)
{
    ScratchDir dir;
    const QString name = dir.file(QStringLiteral("corpus"));
    ASSERT_TRUE(IndexTexts(name, "old", 1200, OldTexts));
    QMap<QString, QByteArray> first;
    for (const QString &file : IndexFileNames)
        first[file] = ScratchDir::read(dir.file(file));
    ASSERT_TRUE(IndexTexts(name, "new", 600, 1));
    for (const QString &file : IndexFileNames) {
        SCOPED_TRACE(file.toStdString());
        ScratchDir here;
        for (const QString &other : IndexFileNames)
            here.write(other, other == file ? first[other] : ScratchDir::read(dir.file(other)));
        TRecordingNotifier notices;
        TScopedNotifier scoped(notices);
        const QString mixed = here.file(QStringLiteral("corpus"));
        EXPECT_FALSE(Open(mixed).opened);
        ASSERT_EQ(notices.notices.size(), 1);
        EXPECT_EQ(notices.notices[0].text,
                  Format(IndexFilesDisagreeText, {here.file(IndexFileNames[2]), here.file(IndexFileNames[3]),
                                                  here.file(IndexFileNames[1]), here.file(IndexFileNames[0])}));
        TIndexHandler adding(nullptr, nullptr, mixed, imAddTexts, wordlist_settings_rec{});
        EXPECT_FALSE(adding.LoadedTheFiles()) << "nor is it added to";
        EXPECT_EQ(ScratchDir::read(here.file(file)), first[file]);
        EXPECT_EQ(FilesIn(here), IndexFileNames);
    }
}

// A FIFO where one of the files should be is never opened (it would
// never answer): the index is refused.
TEST(IndexSet, AFifoInPlaceOfAFileIsRefused)
{
    for (const QString &file : IndexFileNames) {
        SCOPED_TRACE(file.toStdString());
        ScratchDir dir;
        const QString name = dir.file(QStringLiteral("corpus"));
        ASSERT_TRUE(IndexTexts(name, "old", 300, 1));
        ASSERT_TRUE(QFile::remove(dir.file(file)));
        ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file(file)).constData(), 0600), 0);
        TRecordingNotifier notices;
        TScopedNotifier scoped(notices);
        EXPECT_FALSE(Open(name).opened);
        EXPECT_EQ(notices.notices.size(), 1);
    }
}

// An index saved before the stamps (the same files without their last 24
// bytes) opens as it did and takes more texts.
TEST(IndexSet, AnIndexSavedBeforeTheStampsStillOpens)
{
    ScratchDir dir;
    const QString name = dir.file(QStringLiteral("corpus"));
    ASSERT_TRUE(IndexTexts(name, "old", 1200, OldTexts));
    for (const QString &file : IndexFileNames) {
        const QByteArray bytes = ScratchDir::read(dir.file(file));
        ASSERT_TRUE(ReadIndexSetStamp(dir.file(file)).present);
        dir.write(file, bytes.left(bytes.size() - TIndexSetStamp::Size));
        ASSERT_FALSE(ReadIndexSetStamp(dir.file(file)).present);
    }
    const TOpened opened = Open(name);
    EXPECT_TRUE(opened.opened);
    EXPECT_EQ(opened.tokens, 1200);
    EXPECT_EQ(opened.texts, OldTexts);
    EXPECT_EQ(opened.sections, OldTexts);
    ASSERT_TRUE(IndexTexts(name, "new", 600, 1));
    const TOpened added = Open(name);
    EXPECT_EQ(added.tokens, 1800);
    EXPECT_EQ(added.texts, OldTexts + 1);
    EXPECT_TRUE(added.hasNewWords);
}

// The rule of agreement, case by case.
TEST(IndexSet, StampsAgreeOnlyAsOneSave)
{
    const TIndexSetStamp none{};
    const TIndexSetStamp a{true, 5, 5}, aRevised{true, 5, 9}, b{true, 7, 7};
    struct Row {
        const char *what;
        std::array<TIndexSetStamp, IndexMemberCount> stamps;  // stats, markup, tokens, types
        bool agree;
    };
    const Row rows[] = {
        {"one save", {a, a, a, a}, true},
        {"files saved before the stamps", {none, none, none, none}, true},
        {"a read-only save's three files", {aRevised, aRevised, a, aRevised}, true},
        {"new statistics over old files", {b, none, none, none}, false},
        {"one file of another save", {a, a, b, a}, false},
        {"half of a read-only save", {aRevised, a, a, a}, false},
        {"a stamped set missing its mark-up", {a, none, a, a}, false},
    };
    for (const Row &row : rows)
        EXPECT_EQ(IndexStampsAgree(row.stamps), row.agree) << row.what;
}

}  // namespace indexset
