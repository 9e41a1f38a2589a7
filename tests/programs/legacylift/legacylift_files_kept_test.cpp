// Legacylift's runs over the hostile tree: in place and with "copy to", each
// may write only the converted files its settings ask for. Beside each old
// file lies a file of the name its conversion would take, old or converted,
// and the run must neither replace it nor let two of its copies share a name.
#include "window_fixture.h"

#include "file_tree_check.h"

#include "corpus/concordance_document.h"
#include "outside/mdef.h"

#include <QListWidget>
#include <QRegularExpression>

namespace {

using namespace windowfixture;
using testsupport::HostileTree;
using testsupport::ScratchDir;
using testsupport::TreeAllowance;

// The French list "x.lst" beside the English list "x" that would be saved
// under its name.
OldWordList FrenchList()
{
    return WordListOf({{"DE", 90}, {"ET", 30}, {"LA", 50}, {"LE", 40}}, true, French);
}

OldConc RussianConc()
{
    OldConc c;
    c.settings.concordance_word = "\xEA\xEE\xF2";  // кот
    c.settings.language = Russian;
    c.settings.current_entries = 1;
    c.settings.original_entries = 1;
    c.settings.with_collocates = 0;
    c.folders = {"C:\\texts"};
    c.details = {FileDetail{10, 120, 1, "story.txt"}};
    ConcLine l;
    l.line = "\xFD\xF2\xEE\xF2 \xEA\xEE\xF2 \xF1\xE8\xE4\xE8\xF2";  // этот кот сидит
    l.order = {0, 0, 0, 0, 0, 5, 9, 15, 15, 15, 15, 15};
    l.wordnum = 2;
    l.where = 5;
    l.filenum = 1;
    c.lines = {l};
    return c;
}

// What copy/x.lst holds before the run: an old list, a copy an earlier run
// made of x (which carries the converter's note), a list in the current
// format that the user saved (no note: not a copy), or a plain text of the
// user's that happens to have the copy's name.
enum class CopyFolderFile { OldList, EarlierCopy, UsersOwnList, UsersPlainText };

struct KeptRow {
    const char *what;
    bool copyTo;
    const char *copyFolder;  // below the tree
    bool subFolders;
    CopyFolderFile inCopyFolder;
    TreeAllowance allowed;
    // Results lines of the four old files, by the file's name in the tree;
    // a file without a line was converted; "*" is any one line.
    std::vector<std::pair<const char *, const char *>> lines;
    int converted;
};

class LegacyliftFilesKept : public LegacyliftWindow {
protected:
    static inline const QByteArray UsersPlainText = "My notes on the word lists, kept beside the copies.\n";

    // A list of the current format the user saved: it carries no note of
    // this converter, so it is no earlier copy.
    QByteArray UsersCurrentFormatBytes()
    {
        return ScratchDir::read(UsersCurrentFormatFileAt(scratch.file(QStringLiteral("current.lst"))));
    }

    static OldWordList EnglishList32()
    {
        OldWordList list = EnglishList();
        list.signature = QByteArray(list_signature32[0]);
        return list;
    }

    void Lay(const HostileTree &tree, CopyFolderFile inCopyFolder)
    {
        tree.put("x", WordList16(EnglishList()));
        tree.put("x.lst", WordList16(FrenchList()));
        tree.put("conc", Conc16(RussianConc()));
        tree.put("conc.cnc", Conc32(SmallConc(true)));
        tree.put("copy/x.lst", inCopyFolder == CopyFolderFile::OldList        ? WordList32(EnglishList32())
                               : inCopyFolder == CopyFolderFile::EarlierCopy  ? EarlierCopyOfX()
                               : inCopyFolder == CopyFolderFile::UsersOwnList ? UsersCurrentFormatBytes()
                                                                              : UsersPlainText);
    }

    // The copy of x a run with "copy to" makes, in a folder of its own.
    QByteArray EarlierCopyOfX()
    {
        const QString folder = scratch.file(QStringLiteral("earlier"));
        QDir().mkpath(folder + QStringLiteral("/copy"));
        scratch.write(QStringLiteral("earlier/x"), WordList16(EnglishList()));
        auto form = NewForm();
        form->ComboBoxFileSpecs->setEditText(QStringLiteral("*.*"));
        form->ElFolderNameEditChooseFilesBaseFolder->SetText(folder);
        form->CheckBoxSubFoldersToo->setChecked(false);
        form->CheckBoxCopy->setChecked(true);
        form->ElFolderNameEditCopyFolder->SetText(folder + QStringLiteral("/copy"));
        form->ButtonFindFiles->click();
        form->ButtonChosenFiles->click();
        const QByteArray copy = ScratchDir::read(folder + QStringLiteral("/copy/x.lst"));
        EXPECT_FALSE(copy.isEmpty()) << "no earlier copy of x was made";
        QDir(folder).removeRecursively();
        recorder.seen.clear();
        return copy;
    }

    void RunOver(TForm2 &form, const HostileTree &tree, const KeptRow &row)
    {
        form.ComboBoxFileSpecs->setEditText(QStringLiteral("*.*"));
        form.ElFolderNameEditChooseFilesBaseFolder->SetText(tree.folder());
        form.CheckBoxSubFoldersToo->setChecked(row.subFolders);
        form.CheckBoxCopy->setChecked(row.copyTo);
        form.ElFolderNameEditCopyFolder->SetText(tree.folder() + u'/' + QString::fromLatin1(row.copyFolder));
        form.ButtonFindFiles->click();
        form.ButtonChosenFiles->click();
    }

    static QStringList ResultLines(const TForm2 &form)
    {
        QStringList lines;
        for (int i = 0; i < form.ListBoxResults->count(); ++i)
            if (!form.ListBoxResults->item(i)->text().startsWith(QStringLiteral("note: ")))
                lines << form.ListBoxResults->item(i)->text();
        return lines;
    }
};

TEST_F(LegacyliftFilesKept, EachRunWritesOnlyTheConvertedFilesItsSettingsName)
{
    const KeptRow rows[] = {
        {"in place, sub-folders too",
         false,
         "copy",
         true,
         CopyFolderFile::OldList,
         {{}, {"x.lst", "conc.cnc", "copy/x.lst"}, {}},
         {{"x", "not converted: x.lst exists"}, {"conc", "not converted: conc.cnc exists"}},
         3},
        {"copy to a folder holding an old list of a copy's name",
         true,
         "copy",
         false,
         CopyFolderFile::OldList,
         {{"copy/conc.cnc"}, {}, {}},
         {{"x", "not converted: its copy would replace the old file @/copy/x.lst"},
          {"x.lst", "not converted: its copy would replace the old file @/copy/x.lst"},
          {"conc.cnc", "not converted: its copy would replace the copy of @/conc"}},
         1},
        {"copy to a folder holding an earlier copy",
         true,
         "copy",
         false,
         CopyFolderFile::EarlierCopy,
         {{"copy/conc.cnc"}, {"copy/x.lst"}, {}},
         {{"x.lst", "not converted: its copy would replace the copy of @/x"},
          {"conc.cnc", "not converted: its copy would replace the copy of @/conc"}},
         2},
        // copy/x.lst is the user's own list in the current format, not a
        // copy: it is kept, and neither x nor x.lst converted into it.
        {"copy to a folder holding the user's own current list of a copy's name",
         true,
         "copy",
         false,
         CopyFolderFile::UsersOwnList,
         {{"copy/conc.cnc"}, {}, {}},
         {{"x", "not converted: its copy would replace @/copy/x.lst, a file of the current format that this "
                "converter did not make"},
          {"x.lst", "not converted: its copy would replace @/copy/x.lst, a file of the current format that this "
                    "converter did not make"},
          {"conc.cnc", "not converted: its copy would replace the copy of @/conc"}},
         1},
        // copy/x.lst is a plain text of the user's: it is kept, and neither
        // x nor x.lst converted into it.
        {"copy to a folder holding the user's own plain text of a copy's name",
         true,
         "copy",
         false,
         CopyFolderFile::UsersPlainText,
         {{"copy/conc.cnc"}, {}, {}},
         {{"x", "not converted: its copy would replace @/copy/x.lst, which is not a converted file of the current "
                "format"},
          {"x.lst", "not converted: its copy would replace @/copy/x.lst, which is not a converted file of the current "
                    "format"},
          {"conc.cnc", "not converted: its copy would replace the copy of @/conc"}},
         1},
        {"copy to a new folder, sub-folders too",
         true,
         "out",
         true,
         CopyFolderFile::OldList,
         {{"out", "out/*", "out/copy", "out/copy/*"}, {}, {}},
         {{"x.lst", "not converted: its copy would replace the copy of @/x"},
          {"conc.cnc", "not converted: its copy would replace the copy of @/conc"}},
         3},
        {"copy to the searched folder itself", true, "", true, CopyFolderFile::OldList, {{}, {}, {}}, {}, 0},
    };
    for (const KeptRow &row : rows) {
        SCOPED_TRACE(row.what);
        const HostileTree tree(scratch);
        Lay(tree, row.inCopyFolder);
        const QByteArray englishBefore = tree.read("x");
        auto form = NewForm();
        recorder.seen.clear();
        const auto changes = tree.expectOnlyTouches([&] { RunOver(*form, tree, row); }, row.allowed);
        EXPECT_EQ(tree.read("x"), englishBefore);

        if (row.converted == 0) {
            EXPECT_TRUE(changes.isEmpty());
            ASSERT_EQ(recorder.seen.size(), 1) << "a message that nothing was converted";
            EXPECT_EQ(recorder.seen[0].notice.kind, TNoticeKind::Warning);
            continue;
        }
        // Every file the run was to write was written.
        for (const QByteArrayList &wanted : {row.allowed.mayCreate, row.allowed.mayChange})
            for (const QByteArray &path : wanted)
                if (!path.contains('*'))
                    EXPECT_TRUE(std::any_of(changes.begin(), changes.end(),
                                            [&](const testsupport::TreeChange &c) { return c.path == path; }))
                        << path.constData();
        const QStringList lines = ResultLines(*form);
        for (const char *file : {"x", "x.lst", "conc", "conc.cnc"}) {
            const QString prefix = tree.folder() + u'/' + QString::fromLatin1(file) + QStringLiteral(": ");
            const QStringList mine = lines.filter(QRegularExpression(u'^' + QRegularExpression::escape(prefix)));
            const auto want = std::find_if(row.lines.begin(), row.lines.end(),
                                           [&](const auto &line) { return QByteArray(line.first) == file; });
            if (want == row.lines.end()) {
                EXPECT_TRUE(mine.isEmpty()) << file << ": " << mine.join(u'\n').toStdString();
                continue;
            }
            if (QByteArray(want->second) == "*") {
                EXPECT_EQ(mine.size(), 1) << file << ": " << mine.join(u'\n').toStdString();
                continue;
            }
            const QString text = QString::fromLatin1(want->second).replace(u'@', tree.folder());
            EXPECT_EQ(mine, QStringList{prefix + text}) << file;
        }
        EXPECT_TRUE(form->Label1->text().contains(QStringLiteral(" & converted %1; ").arg(row.converted)))
            << form->Label1->text().toStdString();

        // Converted in place, each file keeps its own words and language.
        if (!row.copyTo) {
            T_WholeWordlistHolder french(nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr);
            ASSERT_TRUE(french.ReadWholeFromFile(tree.path("x.lst"), 0));
            EXPECT_EQ(NameOf(french.TextSettings_Language()), QStringLiteral("French"));
            T_WholeConcordHolder english;
            ASSERT_TRUE(english.ReadWholeFromFile(tree.path("conc.cnc"), 1));
            EXPECT_EQ(english.ConcordanceList().Line(0)->LineText(), QStringLiteral("the cat sat"));
        }
    }
}

}  // namespace
