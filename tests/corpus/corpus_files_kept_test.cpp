// The corpus results' file-writing operations over the hostile tree: each
// row names the operation, its settings and the entries it may create or
// change; anything else that changes fails the row. Saved files keep the
// mode an old file had and a new one gets what the user's mask gives, as
// every save of the suite does.
#include "corpus/index_handler.h"

#include "core/mv_stats_list.h"
#include "outside/my_types.h"
#include "file_tree_check.h"
#include "testsupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using testsupport::HostileTree;
using testsupport::ScratchDir;
using testsupport::TreeAllowance;
using testsupport::TreeChange;

namespace {

// Feeds the words of two small texts to a new index under `name` and saves
// it.
bool MakeIndex(const QString &name)
{
    TIndexHandler h(nullptr, nullptr, name, imMakeNew, wordlist_settings_rec{});
    h.SetShuffleSeed(7);
    if (!h.LoadedTheFiles())
        return false;
    int32_t running = 0;
    int32_t types = 0;
    int32_t text = 0;
    for (const QStringList &words : {QStringList{"the", "cat", "sat"}, QStringList{"the", "dog"}}) {
        ++text;
        h.SetRunningWordsAtFileStart(running);
        int64_t at = 0;
        for (const QString &w : words) {
            ++running;
            if (!h.HandleAWord(types, w, QStringView(), int32_t(w.size()), 0, text, at, running, 0, 0))
                return false;
            at += w.size() + 1;
        }
        if (!h.MakeLastEntryEOT())
            return false;
        one_text_stats_rec stats;
        stats.file_name = QStringLiteral("/texts/%1.txt").arg(text);
        h.Stats()->AddStats(stats);
    }
    wordlist_settings_rec settings;
    settings.running_words = running;
    return h.ProcessAfterWordHandling(text, settings, {});
}

// Saves new notes into an existing index, opened read-only.
bool SaveNotes(const QString &name)
{
    TIndexHandler h(nullptr, nullptr, name, imReadOnly, wordlist_settings_rec{});
    if (!h.LoadedTheFiles())
        return false;
    TMorvelinStringlist notes;
    notes << QStringLiteral("a note");
    TGridHeaderList headings(ListTypeOf(TListKind::Index));
    headings.LoadStandardSet(ListTypeOf(TListKind::Index));
    return h.Save(&notes, &headings);
}

mode_t ModeOf(const QByteArray &path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 ? mode_t(st.st_mode & 07777) : mode_t(0);
}

// What the user's mask lets a new file have.
mode_t NewFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mode_t(0666 & ~mask);
}

const QByteArrayList IndexParts = {".types", ".tokens", ".stats", ".markup"};

QByteArrayList PartsOf(const QByteArray &base)
{
    QByteArrayList parts;
    for (const QByteArray &p : IndexParts)
        parts << base + p;
    return parts;
}

}  // namespace

TEST(CorpusFilesKept, IndexSavesTouchOnlyTheirOwnFilesAndKeepTheirModes)
{
    struct Row {
        const char *operation;
        // The index's base name in the tree: beside a text of that name.
        QByteArray base;
        // Made before the snapshot, with the modes given its parts.
        bool existing;
        mode_t existingMode;
        std::function<bool(const QString &)> run;
        TreeAllowance allowed;
        // The mode every part has afterwards.
        mode_t modeAfter;
    };
    const mode_t fresh = NewFileMode();
    const Row rows[] = {
        {"a new index", "utf8", false, 0, MakeIndex, {PartsOf("utf8"), {}, {}}, fresh},
        {"a new index named with a leading dash", "-n", false, 0, MakeIndex, {PartsOf("-n"), {}, {}}, fresh},
        {"a new index named with a blank", "two words", false, 0, MakeIndex, {PartsOf("two words"), {}, {}},
         fresh},
        {"notes saved into an index of mode 0644", "x", true, 0644, SaveNotes, {{}, PartsOf("x"), {}}, 0644},
        {"notes saved into an index of mode 0640", "x", true, 0640, SaveNotes, {{}, PartsOf("x"), {}}, 0640},
        {"a new index over an old one of mode 0604", "conc", true, 0604, MakeIndex, {{}, PartsOf("conc"), {}},
         0604},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.operation);
        ScratchDir scratch;
        HostileTree tree(scratch);
        const QString name = tree.path(row.base);
        if (row.existing) {
            ASSERT_TRUE(MakeIndex(name));
            for (const QByteArray &part : PartsOf(row.base))
                ASSERT_EQ(::chmod(tree.rawPath(part).constData(), row.existingMode), 0);
        }
        bool ok = false;
        const QList<TreeChange> changes = tree.expectOnlyTouches([&] { ok = row.run(name); }, row.allowed);
        EXPECT_TRUE(ok);
        EXPECT_FALSE(changes.isEmpty());
        for (const QByteArray &part : PartsOf(row.base))
            EXPECT_EQ(ModeOf(tree.rawPath(part)), row.modeAfter) << testsupport::EscapedPath(part).toStdString();
    }
}
