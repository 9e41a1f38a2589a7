// The four files of an index as one set: a save ended at any of its steps
// (the steps the shared save counts) leaves the old index or the new one,
// never a mix; a disk found full at any step leaves the old files; files
// that are not of one save are refused; indexes saved before the set stamps
// still open.
#include "corpus/index_files.h"
#include "corpus/index_handler.h"

#include "core/mv_stats_list.h"
#include "outside/file_utils.h"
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

// The steps the shared save counts (outside/file_utils.h) while save runs
// whole over what prepare lays out in a folder of its own.
int StepsOf(const std::function<void(const QString &name)> &prepare, const std::function<bool(const QString &name)> &save)
{
    ScratchDir dir;
    const QString name = dir.file(QStringLiteral("corpus"));
    prepare(name);
    SetSaveFault(TSaveFault::None, 0, dir.path());
    EXPECT_TRUE(save(name));
    const int steps = SaveStepsTaken();
    SetSaveFault(TSaveFault::None);
    return steps;
}

// Runs save in a child process that is ended at the k-th step of the saves
// below folder; SaveFaultExitCode when it was, 0 or 2 when save returned
// true or false first.
int EndedAtStep(int k, const QString &folder, const std::function<bool()> &save)
{
    std::fflush(nullptr);
    testsupport::ReadyForFork();
    const pid_t child = ::fork();
    if (child == 0) {
        SetSaveFault(TSaveFault::EndProcess, k, folder);
        ::_exit(save() ? 0 : 2);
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
// four texts goes into it and its save is ended at each of its steps. Until
// the first member is renamed onto its name the old index opens; from then
// on the open finds the new set and opens it whole.
TEST(IndexSet, ASaveEndedAtAnyStepLeavesTheOldIndexOrTheNew)
{
    const auto old = [](const QString &name) { ASSERT_TRUE(IndexTexts(name, "old", OldWords, OldTexts)); };
    const int steps = StepsOf(old, [](const QString &name) { return IndexTexts(name, "new", NewWords, NewTexts); });
    ASSERT_GT(steps, 10);
    int oldUntil = 0;
    for (int k = 1; k <= steps; ++k) {
        SCOPED_TRACE(k);
        ScratchDir dir;
        const QString name = dir.file(QStringLiteral("corpus"));
        old(name);
        ASSERT_EQ(EndedAtStep(k, dir.path(), [&] { return IndexTexts(name, "new", NewWords, NewTexts); }),
                  SaveFaultExitCode);

        TRecordingNotifier notices;
        TScopedNotifier scoped(notices);
        const TOpened opened = Open(name);
        EXPECT_TRUE(notices.notices.isEmpty());
        EXPECT_NE(IsNew(opened), IsOld(opened)) << opened.tokens << " tokens, " << opened.texts << " texts";
        if (IsOld(opened)) {
            EXPECT_EQ(oldUntil, k - 1) << "the old index came back after the new one had opened";
            oldUntil = k;
        }
        EXPECT_EQ(Open(name).tokens, opened.tokens) << "a second open finds the same";

        // The next save takes what was left beside the index away.
        ASSERT_TRUE(IndexTexts(name, "more", 300, 1));
        EXPECT_EQ(FilesIn(dir), IndexFileNames);
        EXPECT_EQ(Open(name).tokens, opened.tokens + 300);
    }
    EXPECT_GT(oldUntil, 0);
    EXPECT_LT(oldUntil, steps) << "ended at its last step, the save has named the new set";
}

// The first save of an index, ended at each step: before the first rename
// there is no index yet (and the next run starts afresh), after it the
// whole new one.
TEST(IndexSet, AFirstSaveEndedAtAnyStepLeavesNoIndexOrTheNew)
{
    const auto nothing = [](const QString &) {};
    const int steps = StepsOf(nothing, [](const QString &name) { return IndexTexts(name, "new", 2000, 2); });
    bool opens = false;
    for (int k = 1; k <= steps; ++k) {
        SCOPED_TRACE(k);
        ScratchDir dir;
        const QString name = dir.file(QStringLiteral("corpus"));
        ASSERT_EQ(EndedAtStep(k, dir.path(), [&] { return IndexTexts(name, "new", 2000, 2); }), SaveFaultExitCode);
        const TOpened opened = Open(name);
        EXPECT_TRUE(opened.opened || !opens) << "the index was gone again after it had opened";
        opens = opened.opened;
        if (opened.opened) {
            EXPECT_EQ(opened.tokens, 2000);
            EXPECT_EQ(opened.texts, 2);
            EXPECT_EQ(opened.sections, 2);
        }
        ASSERT_TRUE(IndexTexts(name, "more", 300, 1));
        EXPECT_EQ(FilesIn(dir), IndexFileNames);
        EXPECT_EQ(Open(name).tokens, (opened.opened ? 2000 : 0) + 300);
    }
    EXPECT_TRUE(opens) << "ended at its last step, the save has named the new set";
}

// A read-only index saves its statistics, mark-up starts and the types'
// notes as one set too: ended at each step, it opens with all of the old or
// all of the new.
TEST(IndexSet, AReadOnlySaveEndedAtAnyStepLeavesOneSave)
{
    const auto old = [](const QString &name) { ASSERT_TRUE(IndexTexts(name, "old", 1200, OldTexts)); };
    const auto save = [](const QString &name) {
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
    };
    const int steps = StepsOf(old, save);
    bool wasNew = false;
    for (int k = 1; k <= steps; ++k) {
        SCOPED_TRACE(k);
        ScratchDir dir;
        const QString name = dir.file(QStringLiteral("corpus"));
        old(name);
        ASSERT_EQ(EndedAtStep(k, dir.path(), [&] { return save(name); }), SaveFaultExitCode);
        const TOpened opened = Open(name);
        ASSERT_TRUE(opened.opened);
        const bool newNotes = opened.notes == QStringList{QStringLiteral("a new note")};
        const bool newStats = opened.texts == OldTexts + 1;
        EXPECT_EQ(newNotes, newStats) << opened.notes.join(QLatin1Char('|')).toStdString() << opened.texts;
        EXPECT_TRUE(newNotes || !wasNew) << "the old notes came back after the new ones";
        wasNew = newNotes;
        EXPECT_EQ(opened.tokens, 1200);
    }
    EXPECT_TRUE(wasNew);
}

// A save that finds the disk full at any of its steps (a member's rename
// among them, with members moved before it) fails once, naming the index,
// and gives every name its old file back: the very file, and nothing left
// beside them.
TEST(IndexSet, ADiskFullAtAnyStepPutsTheOldFilesBack)
{
    const auto old = [](const QString &name) { ASSERT_TRUE(IndexTexts(name, "old", 1200, OldTexts)); };
    const int steps = StepsOf(old, [](const QString &name) { return IndexTexts(name, "new", 600, 1); });
    for (int k = 1; k <= steps; ++k) {
        SCOPED_TRACE(k);
        ScratchDir dir;
        const QString name = dir.file(QStringLiteral("corpus"));
        old(name);
        QMap<QString, QPair<QByteArray, ino_t>> before;
        for (const QString &file : IndexFileNames) {
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(dir.file(file)).constData(), &st), 0);
            before[file] = {ScratchDir::read(dir.file(file)), st.st_ino};
        }
        TRecordingNotifier notices;
        TScopedNotifier scoped(notices);
        SetSaveFault(TSaveFault::NoSpace, k, dir.path());
        const bool saved = IndexTexts(name, "new", 600, 1);
        SetSaveFault(TSaveFault::None);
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
