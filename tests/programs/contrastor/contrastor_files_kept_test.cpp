// Contrastor's one writing operation, the saved list of word pairs, over the
// hostile tree: a run may write the report the user named (through a link,
// its target) and nothing else; a name it refuses or cannot write leaves
// every file as it was.
#include "contrastor_window_fixture.h"

#include "file_tree_check.h"
#include "unprivileged_run.h"
#include "outside/myfilehandling.h"

#include <unistd.h>

namespace {

using namespace contrastorwindow;
using testsupport::HostileTree;
using testsupport::TreeAllowance;

struct ReportRow {
    const char *what;
    QByteArray input;   // below the tree
    QString output;     // as typed, below the tree
    TreeAllowance allowed;
    QByteArray reportAt;  // where the report must be afterwards; empty: nowhere
    QString notice;       // the start of the run's last message; empty: none
};

class ContrastorFilesKept : public ContrastorWindow {
protected:
    // A word list with pairs in it, among the tree's own files.
    static QByteArray PairedList()
    {
        return "Word list\r\nmade for a test\r\nword\tfrequency\r\nhouse\t3\r\nmouse\t2\r\nhorse\t1\r\n";
    }
    // A name as the window holds it: bytes that are not UTF-8 as the suite's
    // file code keeps them.
    static QString Held(const HostileTree &tree, const QByteArray &relative)
    {
        return DecodedFileName(tree.rawPath(relative));
    }
};

TEST_F(ContrastorFilesKept, AReportIsWrittenOnlyWhereTheUserNamedIt)
{
    // The super-user may write a read-only file: the table runs as a user.
    if (::geteuid() == 0) {
        testsupport::ExpectThisTestPassesUnprivileged();
        return;
    }
    const QList<ReportRow> rows{
        {"a new report beside the list", "list.txt", "report.txt", {{"report.txt"}, {}, {}}, "report.txt", {}},
        {"over a file the user named", "list.txt", "a.txt", {{}, {"a.txt"}, {}}, "a.txt", {}},
        {"over a placeholder with an output's name", "list.txt", "x.lst", {{}, {"x.lst"}, {}}, "x.lst", {}},
        {"into the copy folder", "list.txt", "copy/a.txt", {{}, {"copy/a.txt"}, {}}, "copy/a.txt", {}},
        {"through a link, into its target", "list.txt", "link-to-utf8.txt", {{}, {"utf8.txt"}, {}}, "utf8.txt", {}},
        {"through a link to a link, into the file at the end", "list.txt", "hop.txt", {{}, {"utf8.txt"}, {}},
         "utf8.txt", {}},
        {"through a dangling link, as its target", "list.txt", "dangling.txt", {{"missing.txt"}, {}, {}},
         "missing.txt", {}},
        {"a name that is not UTF-8", "list.txt", "caf\\xE9.txt", {{}, {"caf\xE9.txt"}, {}}, "caf\xE9.txt", {}},
        {"a leading dash", "list.txt", "-n.txt", {{}, {"-n.txt"}, {}}, "-n.txt", {}},
        {"a name with a blank", "list.txt", "two words.txt", {{}, {"two words.txt"}, {}}, "two words.txt", {}},
        {"the binary file read as a list", "binary.bin", "report.txt", {{"report.txt"}, {}, {}}, "report.txt",
         "No words were read from "},
        {"a read-only file", "list.txt", "readonly.txt", {}, {}, "Failed to save "},
        {"a folder", "list.txt", "copy", {}, {}, "Please give a name for the output file."},
        {"a folder that is not there", "list.txt", "nowhere/report.txt", {}, {}, "Failed to save "},
        {"the list itself", "list.txt", "list.txt", {}, {}, "Please give a name for the output file."},
        {"the list through a link to it", "utf8.txt", "link-to-utf8.txt", {}, {},
         "Please give a name for the output file."},
        {"a link loop", "list.txt", "loop1", {}, {}, "Please give a name for the output file."},
    };
    for (const ReportRow &row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDir scratch;
        HostileTree tree(scratch);
        tree.put("list.txt", PairedList());
        tree.put("utf8.txt", PairedList());
        ASSERT_EQ(::symlink("link-to-utf8.txt", tree.rawPath("hop.txt").constData()), 0);
        notices.notices.clear();
        TForm1 form;
        // Blanks around the typed name are not part of it.
        FillFiles(form, Held(tree, row.input), QStringLiteral("  ") + tree.folder() + u'/' + row.output + u' ');
        tree.expectOnlyTouches([&] { Compute(form); }, row.allowed);
        if (row.notice.isEmpty()) {
            EXPECT_TRUE(notices.notices.isEmpty()) << NoticeTexts().join(u'|').toStdString();
        } else {
            ASSERT_FALSE(notices.notices.isEmpty());
            EXPECT_TRUE(notices.notices.last().text.startsWith(row.notice)) << NoticeTexts().join(u'|').toStdString();
        }
        if (!row.reportAt.isEmpty()) {
            const QByteArray report = tree.read(row.reportAt);
            EXPECT_TRUE(report.startsWith("\xFF\xFE")) << report.left(40).toStdString();
        }
        if (row.reportAt == "utf8.txt") {
            const QStringList body = Body(Report(tree.path("utf8.txt")));
            EXPECT_EQ(body.value(0), QStringLiteral("1\thorse\t(1)\thouse(3)[1-letter]"));
        }
        EXPECT_FALSE(form.computing);
    }
}

}  // namespace
