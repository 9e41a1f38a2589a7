// Every writing operation of the batch converter, run over the hostile tree:
// each conversion step in copy and over-write mode, each import, and the
// filter's delete, move and copy. Each row says what the operation may
// create, change or remove; anything else it does to the tree fails the row
// and names the entry.

#include "programs/formatmill/file_conversionU.h"
#include "programs/formatmill/file_conversion_steps.h"
#include "programs/formatmill/formatmill_imports.h"
#include "programs/formatmill/formatmill_window.h"
#include "core/mvelin_minimal.h"
#include "outside/notifier.h"
#include "shell/form_controls.h"
#include "spreadsheet/XLSReader.h"

#include "file_tree_check.h"
#include "outside/myfilehandling.h"
#include "testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QStackedWidget>
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <limits>

using testsupport::HostileTree;
using testsupport::ScratchDir;
using testsupport::TreeAllowance;
using testsupport::TreeChange;
using testsupport::TreeChangeKind;

namespace {

// The files of the tree that are texts a run may over-write when it is
// asked to over-write what the mask *.* names below the tree: neither the
// documents, the binary file, the empty file, the read-only file nor any
// link is among them.
const QByteArrayList keptTextsMayChange = {"a.txt",      "caf\xE9.txt", "two words.txt", "-n.txt",       "utf8.txt",
                                           "cp1251.txt", "sub/utf8.txt", "x",             "x.lst",        "conc",
                                           "conc.cnc",   "copy/a.txt",   "copy/x.lst",    "a (2).txt",    "utf8.BAK",
                                           "hard.txt",   "sub/hard.txt", "locked/inside.txt"};

// A text a copying run may make in copy/: the copy of a file of the tree's
// own folder that the mask *.* names (as on the system it comes from, names
// without a dot too), under its own name or, where copy/
// holds that name already, a numbered one; a copy given ".txt" and a
// scrambled copy take their own extensions.
QByteArrayList CopiesMayBeMade()
{
    const QByteArrayList sources = {"a.txt",  "a (2).txt", "caf\xE9.txt", "two words.txt", "-n.txt",
                                    "utf8.txt", "cp1251.txt", "x.lst",     "conc.cnc",      "hard.txt",
                                    "utf8.BAK", "link-to-utf8.txt", "readonly.txt", "locked.txt", "x", "conc"};
    QByteArrayList copies;
    for (const QByteArray &name : sources) {
        const qsizetype dot = name.lastIndexOf('.');
        const QByteArray stem = dot < 0 ? name : name.left(dot);
        const QByteArray extension = dot < 0 ? QByteArray() : name.mid(dot);
        for (const QByteArray &ending : {extension, QByteArray(".txt"), QByteArray(".MVencrypted")})
            copies << "copy/" + stem + ending << "copy/" + stem + " ([2-9])" + ending;
    }
    return copies;
}

enum class KeptMode { Copy, OverWrite };

struct KeptConversionRow {
    const char *what;
    TSetOfTFileConvertType actions;
    KeptMode mode;
    // Settings the step needs, given the scratch folder outside the tree for
    // the files it reads (instructions, entities).
    std::function<void(TFormatmill &, const ScratchDir &)> settings;
    TreeAllowance allowed;
    // Entries that must be there afterwards, created by the run.
    QByteArrayList mustCreate;
};

// The tree's files handed to the engine as the window's run hands them: as
// the iterator gathers them with the mask *.*. Copies go into copy/, which a
// run walking sub-folders would take as sources, so a copying run stays in
// the tree's own folder. Batched, the saves are made as the window makes
// them, and every file's outcome is told once, in the order of the files.
void ConvertTreeFiles(TFormatmill &engine, const HostileTree &tree, TSetOfTFileConvertType actions, KeptMode mode,
                      bool batched)
{
    TFileAndDirIterator files;
    files.HeadDir = tree.folder();
    files.FileMask = QStringLiteral("*.*");
    files.IncludeSubFolders = mode == KeptMode::OverWrite;
    const QString target = tree.folder() + QStringLiteral("/copy");
    QStringList handled;
    QStringList told;
    if (batched)
        engine.SetOnConversionOutcome([&told](const TConversionOutcome &outcome) { told.append(outcome.source); });
    files.OnProcessingAFile = [&](const QString &name, const TMySearchRec &) {
        handled.append(name);
        engine.ConvertedAFile(name, tree.folder(), target, 250, 0, actions, true, mode == KeptMode::Copy);
    };
    engine.StartRun();
    files.IterateFindingFiles();
    files.ProcessAllFilesFound();
    if (batched) {
        engine.SettleSaves();
        engine.SetOnConversionOutcome({});
        EXPECT_EQ(told, handled);
    }
}

void OneChange(TFormatmill &engine, const ScratchDir &)
{
    ASSERT_TRUE(engine.TranslationOneOffStringsProcessed(QStringLiteral("words"), QStringLiteral("terms"), true,
                                                         false, false, false, false, false));
    ASSERT_TRUE(engine.PreparedForConversion());
}

void Instructions(TFormatmill &engine, const ScratchDir &outside)
{
    const QString file = outside.write(QStringLiteral("convert.txt"), "\"words\" -> \"terms\"\r\n\"line\" -> \"row\"\r\n");
    ASSERT_TRUE(engine.TranslationFileProcessed(file, TC_multiple_changes));
    ASSERT_TRUE(engine.PreparedForConversion());
}

void Numbering(TFormatmill &engine, const ScratchDir &)
{
    engine.inserting_para_numbers = true;
    engine.numbering_specs.template_ = QStringLiteral("<p #>");
    engine.numbering_specs.at_para_start = true;
}

void NoSettings(TFormatmill &, const ScratchDir &) {}

// An over-writing run may save each text anew, which parts the hard link's
// two names.
TreeAllowance OverWritten()
{
    TreeAllowance allowed{{}, keptTextsMayChange, {}};
    allowed.mayRelink = {"hard.txt", "sub/hard.txt"};
    return allowed;
}

std::vector<KeptConversionRow> TextStepRows()
{
    struct Step {
        const char *what;
        TSetOfTFileConvertType actions;
        std::function<void(TFormatmill &, const ScratchDir &)> settings;
        bool copyOnly = false;
        bool mayMakeNothing = false;
    };
    const Step steps[] = {
        {"Unix line ends", {TC_from_Unix}, NoSettings},
        {"code page 1251", {TC_from_Codepage}, [](TFormatmill &e, const ScratchDir &) { e.SetWinCodepageConvert(1251); }},
        {"one change", {TC_one_change}, OneChange},
        {"instruction file", {TC_multiple_changes}, Instructions},
        {"replace characters", {TC_Replace_chars},
         [](TFormatmill &e, const ScratchDir &) {
             e.CharsToReplace = QString::fromUtf8("\xC3\xA9");
             e.ReplacementChar = u'e';
         }},
        {"into Unicode", {TC_into_Unicode}, NoSettings},
        {"HTML entities", {TC_from_HTML_entities}, NoSettings},
        {"column-tagged input", {TC_from_columned_text},
         [](TFormatmill &e, const ScratchDir &) { e.ColumnTaggedTemplate = {{QStringLiteral("w"), 1}}; }, false, true},
        {"chunk extraction", {TC_extracting},
         [](TFormatmill &e, const ScratchDir &) {
             e.ExtractBegin = QStringLiteral("second");
             e.ExtractEnd = QStringLiteral("line");
             e.ExtractChunkMarker = QStringLiteral("chunk");
         },
         false, true},
        {"lemmatising", {TC_lemmatising}, NoSettings},
        {"removing mark-up", {TC_clearing_Markup}, NoSettings},
        {"adding .txt", {TC_adding_TXT, TC_into_Unicode},
         [](TFormatmill &e, const ScratchDir &) { e.force_TXT_regardless = true; }},
        {"XML simplification", {TC_XML_simplify},
         [](TFormatmill &e, const ScratchDir &) {
             e.XML_Simplication = {QStringLiteral("<w"), QStringLiteral(">"), {QStringLiteral("id=")}};
         }},
        {"swapping tag and word", {TC_swapping_tag_and_word}, NoSettings},
        {"word_TAG to <TAG>word", {TC_COCOA_To_Tag_Word}, NoSettings},
        {"word_TAG to word<TAG>", {TC_COCOA_To_Word_Tag}, NoSettings},
        {"quotes and dashes", {TC_curlies_and_dashes}, NoSettings},
        {"removing line breaks", {TC_RemovingLineBreaks},
         [](TFormatmill &e, const ScratchDir &) { e.ParaGraphMarker = QStringLiteral("\r\n\r\n"); }},
        {"numbering", {TC_one_change, TC_InsertingParaNumbers}, Numbering},
        {"scrambling", {TC_encrypting}, [](TFormatmill &e, const ScratchDir &) { e.Encrypt_Str = QStringLiteral("key"); },
         true},
        {"subtitle timing", {TC_SRT_TRanscripts}, NoSettings},
        {"multi-word units", {TC_MWU_Underscoring},
         [](TFormatmill &e, const ScratchDir &) { e.MWU_UnderscoreList = {QStringLiteral("second line")}; }},
    };
    std::vector<KeptConversionRow> rows;
    for (const Step &step : steps) {
        const QByteArray made = step.actions.Contains(TC_encrypting) ? "copy/utf8.MVencrypted" : "copy/utf8.txt";
        rows.push_back({step.what, step.actions, KeptMode::Copy, step.settings, {CopiesMayBeMade(), {}, {}},
                        step.mayMakeNothing ? QByteArrayList{} : QByteArrayList{made}});
        if (!step.copyOnly)
            rows.push_back({step.what, step.actions, KeptMode::OverWrite, step.settings, OverWritten(), {}});
    }
    return rows;
}

std::vector<KeptConversionRow> ImportRows()
{
    // a.doc, a.xls and a.pdf stand beside the user's a.txt; b.doc and b.docx
    // both make b.txt.
    return {
        {"Word and spreadsheet import", {TC_from_Word_or_Excel}, KeptMode::Copy, NoSettings,
         {{"copy/a (2).txt", "copy/a (3).txt", "copy/b.txt", "copy/b (2).txt"}, {}, {}},
         {"copy/a (2).txt", "copy/a (3).txt", "copy/b.txt", "copy/b (2).txt"}},
        // "a (2).txt" is the user's: the numbers go on past it.
        {"Word and spreadsheet import", {TC_from_Word_or_Excel}, KeptMode::OverWrite, NoSettings,
         {{"a (3).txt", "a (4).txt", "b.txt", "b (2).txt"}, {}, {}}, {"a (3).txt", "a (4).txt", "b.txt", "b (2).txt"}},
        {"PDF import", {TC_from_PDF}, KeptMode::Copy, NoSettings, {{"copy/a (2).txt"}, {}, {}}, {"copy/a (2).txt"}},
        {"PDF import", {TC_from_PDF}, KeptMode::OverWrite, NoSettings, {{"a (3).txt"}, {}, {}}, {"a (3).txt"}},
    };
}

void ExpectCreated(const QList<TreeChange> &changes, const QByteArrayList &wanted, const char *what)
{
    for (const QByteArray &name : wanted) {
        const bool made = std::any_of(changes.begin(), changes.end(), [&](const TreeChange &c) {
            return c.kind == TreeChangeKind::Created && c.path == name;
        });
        EXPECT_TRUE(made) << what << ": " << name.constData() << " was not written";
    }
}

}  // namespace

TEST(FormatmillFilesKept, EveryConversionTouchesOnlyWhatItMay)
{
    std::vector<KeptConversionRow> rows = TextStepRows();
    for (KeptConversionRow &row : ImportRows())
        rows.push_back(std::move(row));
    for (const KeptConversionRow &row : rows) {
        for (const bool batched : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + (row.mode == KeptMode::Copy ? ", copy" : ", over-write") +
                         (batched ? ", saves batched" : ""));
            ScratchDir scratch;
            ScratchDir outside;
            HostileTree tree(scratch);
            tree.put("a.xls", ScratchDir::read(testsupport::dataFile(QStringLiteral("fm_import_sample.xls"))));
            InstallXLSReader();
            std::unique_ptr<TFormatmill> engine = NewFormatmillEngine(0);
            InstallFormatmillImports(*engine);
            row.settings(*engine, outside);
            const QList<TreeChange> changes =
                tree.expectOnlyTouches([&] { ConvertTreeFiles(*engine, tree, row.actions, row.mode, batched); }, row.allowed);
            ExpectCreated(changes, row.mustCreate, row.what);
        }
    }
}

// Over-written with "into Unicode" (as the window ticks it), each text stays
// in the encoding it was read in, byte for byte where no step changed it:
// UTF-8, windows-1251 read as the 8-bit page, UTF-16 of either order. Only an
// 8-bit text whose page lacks a character of the result (an entity turned
// into one) goes as UTF-16, rather than losing it. Whole or in pieces, the
// saves batched or not, the run touches only the texts it may.
TEST(FormatmillFilesKept, OverWrittenTextsKeepTheEncodingTheyWereReadIn)
{
    const QString words = QString::fromUtf16(u"Gr\u00fc\u00dfe, \u043c\u0438\u0440\r\nzwei\r\n");
    const QByteArray bigEndian = "\xFE\xFF" + testsupport::Utf16(words, false);
    const QByteArray littleEndian = "\xFF\xFE" + testsupport::Utf16(words, true);
    const QByteArray entity = "caf\xE9 &#1078; &amp;\r\n";  // windows-1252, and "\u0436" the page lacks
    const QByteArray entityAsUnicode = "\xFF\xFE" + testsupport::Utf16(QString::fromUtf16(u"caf\u00e9 \u0436 &\r\n"), true);
    for (const bool inPieces : {true, false}) {
        for (const bool batched : {false, true}) {
            SCOPED_TRACE(std::string(inPieces ? "in pieces" : "whole") + (batched ? ", saves batched" : ""));
            ScratchDir scratch;
            HostileTree tree(scratch);
            tree.put("be.txt", bigEndian);
            tree.put("le.txt", littleEndian);
            tree.put("entity.txt", entity);
            std::unique_ptr<TFormatmill> engine = NewFormatmillEngine(0);
            if (!inPieces)
                engine->StreamingFromBytes = std::numeric_limits<qint64>::max();
            TreeAllowance allowed = OverWritten();
            allowed.mayChange << "be.txt" << "le.txt" << "entity.txt";
            tree.expectOnlyTouches(
                [&] {
                    ConvertTreeFiles(*engine, tree, {TC_into_Unicode, TC_from_HTML_entities}, KeptMode::OverWrite,
                                     batched);
                },
                allowed);
            EXPECT_EQ(tree.read("utf8.txt").toHex(' ').toStdString(), HostileTree::Utf8Text().toHex(' ').toStdString());
            EXPECT_EQ(tree.read("sub/utf8.txt").toHex(' ').toStdString(), HostileTree::Utf8Text().toHex(' ').toStdString());
            EXPECT_EQ(tree.read("cp1251.txt").toHex(' ').toStdString(), HostileTree::Cp1251Text().toHex(' ').toStdString());
            EXPECT_EQ(tree.read("be.txt").toHex(' ').toStdString(), bigEndian.toHex(' ').toStdString());
            EXPECT_EQ(tree.read("le.txt").toHex(' ').toStdString(), littleEndian.toHex(' ').toStdString());
            EXPECT_EQ(tree.read("entity.txt").toHex(' ').toStdString(), entityAsUnicode.toHex(' ').toStdString());
        }
    }
}

TEST(FormatmillFilesKept, EveryFilterActionTouchesOnlyWhatItMay)
{
    // The filter looks for either text: utf8.txt, its link and "two words.txt"
    // hold the first, the read-only file the second (which is copied, but
    // neither deleted nor moved).
    const QStringList searchStrings = {QStringLiteral("words"), QStringLiteral("read only")};
    const QByteArrayList matching = {"utf8.txt", "link-to-utf8.txt", "two words.txt"};
    const struct {
        const char *what;
        TFileFilterType action;
        TreeAllowance allowed;
        QByteArrayList mustCreate;
    } rows[] = {
        {"delete", TFdelete, {{}, {}, matching}, {}},
        {"move", TFMove, {{"copy/utf8.txt", "copy/link-to-utf8.txt", "copy/two words.txt"}, {}, matching},
         {"copy/utf8.txt", "copy/two words.txt"}},
        {"copy", TFCopy, {{"copy/utf8.txt", "copy/link-to-utf8.txt", "copy/two words.txt", "copy/readonly.txt"}, {}, {}},
         {"copy/utf8.txt", "copy/readonly.txt"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDir scratch;
        HostileTree tree(scratch);
        TFormatmill engine(true, true, 0, nullptr);
        TFileAndDirIterator files;
        files.HeadDir = tree.folder();
        files.FileMask = QStringLiteral("*.*");
        files.OnProcessingAFile = [&](const QString &name, const TMySearchRec &) {
            engine.FilteredAFile(name, tree.folder() + QStringLiteral("/copy"), &searchStrings, QString(), {}, {}, {},
                                 row.action, TFFP_anywhere, false, {}, false, true, false, false);
        };
        const QList<TreeChange> changes = tree.expectOnlyTouches(
            [&] {
                files.IterateFindingFiles();
                files.ProcessAllFilesFound();
            },
            row.allowed);
        ExpectCreated(changes, row.mustCreate, row.what);
        // The user's older copy stays beside the new one.
        EXPECT_EQ(tree.read("copy/a.txt"), QByteArray("An older copy the user keeps.\n"));
    }
}

namespace formatmill_kept_links {

// Answers every question as a user at the screen would: "Yes to all", else
// "Yes", else the default.
class TYesNotifier : public TNotifier {
public:
    int Notify(const TNotice &notice) override
    {
        constexpr int yesToAll = 10;
        return notice.buttons.contains(yesToAll) ? yesToAll
               : notice.buttons.contains(nbYes)  ? int(nbYes)
                                                 : notice.defaultButton;
    }
};

}  // namespace formatmill_kept_links

// One change over the tree's own folder, from the window, in place and into
// copy/: each link there gets a results line of its own. A link to nothing,
// a loop and (with sub-folders) a link to a folder are named with why they
// were skipped; in place a link to a file is not written through, since the
// file it leads to may lie outside the folder named or be converted under
// its own name; into another folder it is converted as the file it leads
// to. Nothing changes but the texts the run may write.
TEST(FormatmillFilesKept, EveryLinkInTheFolderGetsAResultsLine)
{
    struct Row {
        const char *what;
        bool subFolders;
        bool intoCopy;
        TreeAllowance allowed;
        // The results line each link must have, after its quoted name;
        // null: none, as for a folder the run does not search.
        std::vector<std::pair<const char *, const char *>> lines;
    };
    const char *const notInPlace = "skipped: a link, which is converted only into another folder";
    const Row rows[] = {
        {"in place", false, false, OverWritten(),
         {{"dangling.txt", "skipped: a link to nothing"},
          {"loop1", "skipped: a link that loops"},
          {"loop2", "skipped: a link that loops"},
          {"link-to-utf8.txt", notInPlace},
          {"link-to-readonly.txt", notInPlace},
          {"link-to-sub", nullptr}}},
        {"in place, sub-folders too", true, false, OverWritten(),
         {{"dangling.txt", "skipped: a link to nothing"},
          {"loop1", "skipped: a link that loops"},
          {"loop2", "skipped: a link that loops"},
          {"link-to-utf8.txt", notInPlace},
          {"link-to-readonly.txt", notInPlace},
          {"link-to-sub", "skipped: a link to a folder, not followed"}}},
        {"into copy/", false, true, {CopiesMayBeMade() << "copy/link-to-readonly.txt", {}, {}},
         {{"dangling.txt", "skipped: a link to nothing"},
          {"loop1", "skipped: a link that loops"},
          {"loop2", "skipped: a link that loops"},
          {"link-to-utf8.txt", "converted = \"@/copy/link-to-utf8.txt\""},
          {"link-to-readonly.txt", "converted = \"@/copy/link-to-readonly.txt\""},
          {"link-to-sub", nullptr}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        QFile::remove(GetIniFilename());
        formatmill_kept_links::TYesNotifier yes;
        TScopedNotifier scope{yes};
        ScratchDir scratch;
        HostileTree tree(scratch);
        const QByteArray utf8Before = tree.read("utf8.txt");
        TFormTextConvert form;
        form.TerminateProc = [] {};
        form.OpenFileProc = [](const QString &) {};
        form.HelpProc = [](int) {};
        form.show();
        QApplication::processEvents();
        form.PageControl1->setCurrentWidget(form.TabSheetFiles);
        form.ElFolderNameEditSource->SetText(tree.folder());
        form.ELFilterCombo->setEditText(QStringLiteral("*.*"));
        form.SubDirsCheckBox->setChecked(row.subFolders);
        form.PageControl1->setCurrentWidget(form.TabSheetConversion);
        form.CheckBoxTextConvert->setChecked(true);
        form.PageControl2->setCurrentWidget(form.TabSheetWithinFiles);
        form.RadioButtonOneChange->click();
        form.CheckBoxRemoveHeader->setChecked(false);
        form.ElComboBoxAntes->setEditText(QStringLiteral("words"));
        form.ElComboBoxDepois->setEditText(QStringLiteral("terms"));
        form.ElCheckBoxWithinFileIntoUnicode->setChecked(false);
        if (row.intoCopy) {
            form.RadioButtonConvertCopy->click();
            form.ElFolderNameEditTarget->SetText(tree.folder() + QStringLiteral("/copy"));
        } else {
            form.RadioButtonConvertOverwrite->click();
        }
        tree.expectOnlyTouches([&] { form.ButtonOK->click(); }, row.allowed);
        QStringList lines;
        for (int i = 0; i < form.StyledColumnListboxResults->count(); ++i)
            lines << form.StyledColumnListboxResults->item(i)->text();
        for (const auto &[link, want] : row.lines) {
            const QString quoted = u'"' + tree.path(link) + u'"';
            const QStringList mine = lines.filter(QRegularExpression(u'^' + QRegularExpression::escape(quoted) + u' '));
            if (!want) {
                EXPECT_TRUE(mine.isEmpty()) << link << ": " << mine.join(u'\n').toStdString();
                continue;
            }
            const QString text = QString::fromUtf8(want).replace(u'@', tree.folder());
            EXPECT_EQ(mine, QStringList{quoted + u' ' + text}) << link << ":\n" << lines.join(u'\n').toStdString();
        }
        // Through the link or not, the text it leads to is converted once,
        // and a copy holds the change.
        if (row.intoCopy) {
            EXPECT_EQ(tree.read("utf8.txt"), utf8Before);
            EXPECT_EQ(tree.read("copy/link-to-utf8.txt"), tree.read("copy/utf8.txt"));
            EXPECT_NE(tree.read("copy/utf8.txt"), utf8Before);
        } else {
            EXPECT_EQ(lines.filter(QRegularExpression(u'^' + QRegularExpression::escape(u'"' + tree.path("utf8.txt") +
                                                                                        u'"'))),
                      QStringList{u'"' + tree.path("utf8.txt") + QStringLiteral("\" converted")});
        }
    }
}
