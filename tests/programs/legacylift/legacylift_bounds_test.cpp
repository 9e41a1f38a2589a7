// What Legacylift reads is bounded by what it keeps: files of zeros, lists
// of one-entry blocks and its help text are refused within a few tens of
// megabytes; and "copy to" replaces only the copies this converter made.
#include "window_fixture.h"

#include "programs/legacylift/legacy_state.h"
#include "programs/legacylift/msave16.h"
#include "programs/legacylift/old_conversion.h"

#include "address_space.h"

#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace {

using testsupport::ScratchDir;

QStringList ResultLines(const TForm2 &form)
{
    QStringList lines;
    for (int i = 0; i < form.ListBoxResults->count(); ++i)
        if (!form.ListBoxResults->item(i)->text().startsWith(QStringLiteral("note: ")))
            lines << form.ListBoxResults->item(i)->text();
    return lines;
}

// A file of zeros that takes no room on the disk.
QString SparseZeros(const QString &path, qint64 size)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE(file.resize(size));
    return path;
}

bool LoadsAsConcordance(const QString &name)
{
    old_conc_save_rec_type settings;
    uint8_t group = 0;
    std::unique_ptr<TDir_Info_List> folders;
    std::unique_ptr<TFileDetailsHolderList> details;
    std::unique_ptr<TCollocSortList> collocates;
    std::unique_ptr<TConcList> lines;
    std::unique_ptr<QStringList> notes;
    return LoadOldConcordance(name, settings, group, folders, details, collocates, lines, notes);
}

bool LoadsAsWordList(const QString &name)
{
    int32_t start = 0, count = 0, total = 0;
    bool was16 = false, more = false, languageStored = false, codePageChanged = false;
    uint8_t group = 0, language = 0, kind = 0;
    save_rec_type settings;
    std::unique_ptr<TStatsHolderList> stats;
    std::unique_ptr<TWdList> words;
    return LoadOldWordList(name, start, count, was16, more, languageStored, codePageChanged, group, language,
                           settings, stats, words, total, kind, false);
}

}  // namespace

// Zeros hold no signature: neither loader takes them, and neither reads a
// 2 GB file of them into memory.
TEST_F(LegacyliftWindow, AFileOfZerosIsNeitherAConcordanceNorAWordList)
{
    if (testsupport::SanitizedBuild())
        GTEST_SKIP() << "sanitizers reserve address space of their own";
    for (const qint64 size : {qint64(4096), qint64(2) << 30}) {
        SCOPED_TRACE(size);
        const QString zeros = SparseZeros(scratch.file(QStringLiteral("zeros.cnc")), size);
        EXPECT_TRUE(testsupport::RunsWithinAddressSpace(32LL << 20, [&] {
            return !LoadsAsConcordance(zeros) && !LoadsAsWordList(zeros);
        }));
        EXPECT_EQ(OldFileKind(zeros), ListTypeNotRecognised);
    }
}

// An old writer fills every block but the last: a list of a million blocks
// of one entry each (the 16-bit layout counts at most 32767) is refused at
// its second block, holding one block, not seven times the file.
TEST_F(LegacyliftWindow, AShortEntryBlockWithMoreAfterItIsRefused)
{
    if (testsupport::SanitizedBuild())
        GTEST_SKIP() << "sanitizers reserve address space of their own";
    for (const bool layout32 : {false, true}) {
        SCOPED_TRACE(layout32 ? "32-bit" : "16-bit");
        OldWordList w = EnglishList();
        if (layout32)
            w.signature = QByteArray(list_signature32[0]);
        Entry one;
        one.f = 2;
        one.w = "WORD";
        const int blocks = layout32 ? 1000000 : 30000;
        w.blocks.assign(size_t(blocks), std::vector<Entry>{one});
        w.entries = w.original_entries = int32_t(w.blocks.size());
        const QString name = scratch.write(QStringLiteral("ones.lst"), layout32 ? WordList32(w) : WordList16(w));
        w.blocks.clear();
        EXPECT_TRUE(testsupport::RunsWithinAddressSpace(48LL << 20, [&] {
            LegacyState().load_fault.clear();
            return !LoadsAsWordList(name) &&
                   LegacyState().load_fault.contains(
                       QStringLiteral("a count of %1 entry blocks, but block 1 before byte ").arg(blocks)) &&
                   LegacyState().load_fault.endsWith(
                       QStringLiteral(" holds only 1 of its 512 entries and is not the last"));
        }));
    }
}

// The help text is read up to its bound: a bigger one is named, not shown.
TEST_F(LegacyliftWindow, AHelpTextOverItsBoundIsNamedNotRead)
{
    if (testsupport::SanitizedBuild())
        GTEST_SKIP() << "sanitizers reserve address space of their own";
    struct Case {
        qint64 size;
        bool shown;
    };
    for (const Case c : {Case{qint64(1) << 20, true}, Case{(qint64(1) << 20) + 1, false}, Case{qint64(2) << 30, false}}) {
        SCOPED_TRACE(c.size);
        QFile::remove(help);
        SparseZeros(help, 0);
        {
            QFile file(help);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write("Help."), 5);
            ASSERT_TRUE(file.resize(c.size));
        }
        EXPECT_TRUE(testsupport::RunsWithinAddressSpace(64LL << 20, [&] {
            auto form = NewForm();
            const QString memo = form->Memo1->toPlainText();
            if (c.shown)
                return memo.startsWith(QStringLiteral("Help.")) && memo.size() == c.size;
            return memo == QStringLiteral("The help text ") + help +
                               QStringLiteral(" is not shown: it is over 1 MiB, the most a help text may hold.");
        }));
    }
}

// "Copy to" replaces a copy an earlier run made (it carries the converter's
// note) and no other file of the current format: the user's own list is
// kept, told in a results line and counted.
TEST_F(LegacyliftWindow, CopyToReplacesOnlyTheCopiesThisConverterMade)
{
    struct Case {
        const char *what;
        bool converted;  // the file in the copy folder carries the converter's note
    };
    for (const Case c : {Case{"the user's own list", false}, Case{"an earlier copy", true}}) {
        SCOPED_TRACE(c.what);
        QDir(base).removeRecursively();
        QDir(copy).removeRecursively();
        const QString old = Put(QStringLiteral("mine.lst"), WordList16(EnglishList()));
        const QString target = copy + QStringLiteral("/mine.lst");
        CurrentFormatFileAt(target, c.converted);
        const QByteArray before = ScratchDir::read(target);
        const QByteArray oldBefore = ScratchDir::read(old);
        TEventLog log;
        auto form = NewForm(&log);
        Run(*form, QStringLiteral("*.lst"), true);
        EXPECT_EQ(ScratchDir::read(old), oldBefore);
        const QStringList lines = ResultLines(*form);
        if (c.converted) {
            EXPECT_NE(ScratchDir::read(target), before);
            EXPECT_TRUE(CarriesConversionNote(target));
            EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
            EXPECT_EQ(form->CheckListBoxFilesConverted->item(0)->checkState(), Qt::Checked);
            EXPECT_EQ(form->Label1->text(), QStringLiteral("Found 1 Morvelin files & converted 1; 0 of 1 files not converted"));
        } else {
            EXPECT_EQ(ScratchDir::read(target), before);
            EXPECT_EQ(lines, QStringList{old + QStringLiteral(": not converted: its copy would replace ") + target +
                                         QStringLiteral(", a file of the current format that this converter did not make")});
            EXPECT_EQ(form->CheckListBoxFilesConverted->item(0)->checkState(), Qt::Unchecked);
            EXPECT_EQ(form->Label1->text(),
                      QStringLiteral("Found 1 Morvelin files & converted 0; 1 of 1 files not converted"));
        }
    }
}

// The converter's note is found wherever it stands in the file, across the
// edge of the blocks it is read in too.
TEST(LegacyliftCopies, TheConvertersNoteIsFoundAcrossBlockEdges)
{
    ScratchDir scratch;
    const QString note = ConversionNote(0, QStringLiteral("1/2/2020"));
    QByteArray noteBytes;
    for (const QChar ch : note)
        noteBytes.append(char(ch.unicode() & 0xFF)).append(char(ch.unicode() >> 8));
    const qsizetype block = qsizetype(1) << 20;
    struct Case {
        qsizetype at;
        bool found;
    };
    for (const Case c : {Case{0, true}, Case{block - 21, true}, Case{block - 1, true}, Case{3 * block, true}}) {
        QByteArray bytes(c.at, 'x');
        bytes += noteBytes + "tail";
        EXPECT_EQ(CarriesConversionNote(scratch.write(QStringLiteral("n.lst"), bytes)), c.found) << c.at;
    }
    // The words alone as 8-bit text are not the note; nor is a file that cannot be read.
    EXPECT_FALSE(CarriesConversionNote(scratch.write(QStringLiteral("n.lst"), note.toLatin1())));
    EXPECT_FALSE(CarriesConversionNote(scratch.file(QStringLiteral("missing.lst"))));
}

// The fixture's scratch folder goes whole when a case ends, names that are
// not UTF-8 and folders without write permission in it included; a link in
// it is removed, not followed.
class LegacyScratchProbe : public LegacyTest {
public:
    void TestBody() override {}
    QByteArray Root() const { return QFile::encodeName(scratch.path()); }
};

TEST(LegacyFixture, TheScratchTreeGoesWhateverItsNamesHold)
{
    ScratchDir outside;
    const QByteArray kept = QFile::encodeName(outside.write(QStringLiteral("kept.txt"), "kept"));
    QByteArray root;
    {
        LegacyScratchProbe probe;
        root = probe.Root();
        const QByteArray odd = root + "/d\xE9" "f";
        ASSERT_EQ(::mkdir(odd.constData(), 0777), 0);
        ASSERT_EQ(::mkdir((odd + "/deeper\xFF").constData(), 0777), 0);
        FILE *f = std::fopen((odd + "/deeper\xFF/x\xFE.lst").constData(), "wb");
        ASSERT_TRUE(f);
        std::fclose(f);
        ASSERT_EQ(::symlink(kept.constData(), (odd + "/link\xFF").constData()), 0);
        const QByteArray locked = root + "/locked";
        ASSERT_EQ(::mkdir(locked.constData(), 0777), 0);
        f = std::fopen((locked + "/in.txt").constData(), "wb");
        ASSERT_TRUE(f);
        std::fclose(f);
        ASSERT_EQ(::chmod(locked.constData(), 0500), 0);
    }
    struct stat st {};
    EXPECT_NE(::lstat(root.constData(), &st), 0) << root.constData();
    EXPECT_EQ(ScratchDir::read(QFile::decodeName(kept)), QByteArray("kept"));
}
