// Netharvest writes only the pages it saves: run over a folder where each
// saved page's name is already taken by the user's file, a link or an
// earlier page, every saving keeps what is there and takes a free name.
#include "programs/netharvest/netharvestU.h"
#include "programs/netharvest/netharvest_page_saving.h"

#include "file_tree_check.h"
#include "loopback_server.h"

#include "outside/mykpsmall.h"
#include "outside/notifier.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

using namespace testsupport;

namespace {

// One saving: the pages it saves (URL and text) under which search words,
// what the tree gets first, and what the saving may create.
struct TSavingRow {
    const char *what;
    QString searchWords;
    QList<std::pair<QString, QString>> pages;
    std::function<void(const HostileTree &)> prepare;
    TreeAllowance allowed;
    QByteArrayList created;  // must exist afterwards
};

}  // namespace

TEST(NetharvestFilesKept, SavingPagesNeverReplacesWhatIsInTheFolder)
{
    const QList<TSavingRow> rows = {
        {"the user's own text has the page's name", u"sub"_qs, {{u"http://utf8"_qs, u"page text"_qs}}, {},
         {{"sub/utf8_2.txt"}, {}, {}}, {"sub/utf8_2.txt"}},
        {"an older file in the folder, and two pages of one name", u"copy"_qs,
         {{u"http://a"_qs, u"first"_qs}, {u"http://a"_qs, u"second"_qs}}, {},
         {{"copy/a_2.txt", "copy/a_3.txt"}, {}, {}}, {"copy/a_2.txt", "copy/a_3.txt"}},
        {"a dangling link and a read-only file have the names", u"sub"_qs,
         {{u"http://gone"_qs, u"one"_qs}, {u"http://locked"_qs, u"two"_qs}},
         [](const HostileTree &tree) {
             ASSERT_EQ(::symlink("missing.txt", tree.rawPath("sub/gone.txt").constData()), 0);
             tree.put("sub/locked.txt", "the user's");
             ASSERT_EQ(::chmod(tree.rawPath("sub/locked.txt").constData(), 0444), 0);
         },
         {{"sub/gone_2.txt", "sub/locked_2.txt"}, {}, {}}, {"sub/gone_2.txt", "sub/locked_2.txt"}},
        {"a link to a file has the name", u"sub"_qs, {{u"http://linked"_qs, u"page"_qs}},
         [](const HostileTree &tree) {
             ASSERT_EQ(::symlink("../utf8.txt", tree.rawPath("sub/linked.txt").constData()), 0);
         },
         {{"sub/linked_2.txt"}, {}, {}}, {"sub/linked_2.txt"}},
        {"a new search folder", u"new words"_qs, {{u"http://utf8"_qs, u"page"_qs}}, {},
         {{"new words", "new words/utf8.txt"}, {}, {}}, {"new words/utf8.txt"}},
    };
    for (const TSavingRow &row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDir scratch;
        const HostileTree tree(scratch);
        if (row.prepare)
            row.prepare(tree);
        if (::testing::Test::HasFatalFailure())
            return;
        TPageSaveJob job;
        job.folder = tree.folder();
        job.searchWords = row.searchWords;
        tree.expectOnlyTouches(
            [&] {
                for (const auto &[url, text] : row.pages)
                    EXPECT_TRUE(SavePage(text, url, job, 1000).saved) << url.toStdString();
            },
            row.allowed);
        const TreeSnapshot after = SnapshotTree(tree.root());
        for (const QByteArray &name : row.created)
            EXPECT_TRUE(after.count(name)) << name.toStdString();
    }
}

// The whole Download, from the window: the page fetched from the loopback
// server lands beside the user's file of its name.
TEST(NetharvestFilesKept, ADownloadIntoAFolderWhosePageNamesAreTaken)
{
    netharvest_test::TLoopbackServer server;
    server.Start();
    const std::string page = "/p.html";
    server.Page("/search", "<a href=\"" + server.base().toStdString() + page + "\">p</a>");
    server.Page(page, "<p>the page</p>");
    const QByteArray name = "127_0_0_1_" + QByteArray::number(server.port()) + "_p_html";

    ScratchDir scratch;
    const HostileTree tree(scratch);
    tree.put("sub/" + name + ".txt", "the user's own text");
    TRecordingNotifier notices;
    TScopedNotifier scoped(notices);
    QFile::remove(GetIniFilename());
    TForm1 form;
    form.ElComboBoxGoogle->setCurrentText(server.base());
    form.ElFolderNameEditFolder->SetText(tree.folder());
    form.ElComboBoxSearch->setCurrentText(u"sub"_qs);
    form.ElSpinEditMinFileLength->setValue(0);
    form.ElSpinEditTimeOut->setValue(5);
    tree.expectOnlyTouches(
        [&] {
            form.ElPopupButtonDownload->click();
            ASSERT_TRUE(RunUntil([&] { return !form.Running(); }));
        },
        {{"sub/" + name + "_2.txt"}, {}, {}});
    EXPECT_EQ(tree.read("sub/" + name + ".txt"), QByteArray("the user's own text"));
    EXPECT_EQ(tree.read("sub/" + name + "_2.txt"), QByteArray("t\0h\0e\0 \0p\0a\0g\0e\0\r\0\n\0", 20));
}
