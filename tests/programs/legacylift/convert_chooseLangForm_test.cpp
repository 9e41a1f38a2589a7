// Legacylift's window used as its user would: a folder of old files written
// from their byte layouts, the list built, the run made, and what the check
// list, the labels, the events and the converted files then hold.
#include "window_fixture.h"
#include "window_width.h"

#include "programs/legacylift/convert_chooseLangForm.h"
#include "programs/legacylift/mdefault16.h"
#include "programs/legacylift/old_conversion.h"

#include "core/mvelin_minimal.h"
#include "corpus/concordance_document.h"
#include "corpus/wordlist_document.h"
#include "outside/file_utils.h"
#include "outside/my_types.h"
#include "outside/my_types_mini.h"
#include "outside/myfilehandling.h"
#include "outside/mykpsmall.h"
#include "shell/form_controls.h"
#include "shell/multi_tool_base.h"
#include "unprivileged_run.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace oldfile;
using namespace convfixture;
using namespace windowfixture;
using testsupport::ScratchDir;

// Answers each language question the run asks with `answer`.
class TQuestionAnswerer {
public:
    // Both arguments must stay usable for the answerer's whole life: the form is held by
    // reference, so it has to be declared before the answerer in a test. The answerer works by
    // polling, because the click that starts a run does not return until the run is over; the
    // timer fires from the events the form handles while it waits for an answer.
    TQuestionAnswerer(TForm2 &form, std::function<void(TForm2 &)> answer) : form_(form), answer_(std::move(answer))
    {
        // The connection has no context object, yet the lambda cannot outlive this object: the
        // timer is the sender and also a member, so destroying the answerer ends the connection.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // An answer may itself process events, as the layout test does, and the timer can then
            // fire again while the question is still open. Without the flag that second tick would
            // count the same question twice and answer it from inside the first answer.
            if (form_.Asking() && !answering_) {
                answering_ = true;
                ++asked;
                // Title and label are copied before the answer is given, since the answer lets the
                // run go on and both controls may then show something else.
                titles << form_.GroupBoxConfirm->title();
                labels << form_.Label1->text();
                answer_(form_);
                // Cleared only after the answer has returned, so the next question of the same run
                // is met again, as the test with one German and one French group of lists needs.
                answering_ = false;
            }
        });
        // Ten milliseconds keeps the wait per question short. Nothing is seen before the event
        // loop next runs, so starting the timer ahead of the run is harmless.
        timer_.start(10);
    }
    // Counts questions, not timer ticks: it goes up once for each pass through the guarded block
    // above.
    int asked = 0;
    QStringList titles;
    QStringList labels;

private:
    TForm2 &form_;
    std::function<void(TForm2 &)> answer_;
    // Declared after the callback and the form reference, so it is destroyed before them and no
    // tick can reach a callback that is already gone.
    QTimer timer_;
    bool answering_ = false;
};

// Picks a language by its visible name and confirms it. It returns void because the fatal
// assertion inside needs that; a failed assertion leaves this helper only, not the test that
// called it.
void ChooseLanguage(TForm2 &form, const QString &name)
{
    // The name is looked up afresh instead of using a fixed row, since a chosen language moves to
    // the top of the list. The exact match keeps a name that merely contains the wanted one from
    // counting, so one hit is the only good result.
    const QList<QListWidgetItem *> items = form.ListBoxLanguages->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    form.ListBoxLanguages->setCurrentItem(items.front());
    form.ButtonOK->click();
}


// Pins the state of a new window with nothing stored from an earlier session. The controls are
// looked up by object name, so renaming one breaks this test even when the member of the class
// keeps its name.
TEST_F(LegacyliftWindow, CreationNamesTheControlsFillsTheMasksAndShowsTheHelp)
{
    auto form = NewForm();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Converting Morvelin 1, 2 or 3 data"));
    for (const char *name :
         {"PanelProgressbar", "Label1", "Label2", "Label3", "LabelLang", "ProgressBar1", "PageControl1",
          "TabSheetConverting", "TabSheetChooseFiles", "TabSheet1", "CheckListBoxFilesConverted", "GroupBoxConfirm",
          "ListBoxLanguages", "ButtonEscape", "ButtonOK", "Label4", "ComboBoxFileSpecs", "Label5",
          "ElFolderNameEditChooseFilesBaseFolder", "CheckBoxSubFoldersToo", "ButtonFindFiles", "ButtonChosenFiles",
          "CheckBoxCopy", "Label6", "ElFolderNameEditCopyFolder", "Memo1"})
        EXPECT_TRUE(form->findChild<QWidget *>(QString::fromLatin1(name))) << name;
    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheetChooseFiles);
    // The window is not shown in this test, so isVisible would be false for each control. isHidden
    // tells whether the control itself has been hidden, which is what matters here.
    EXPECT_TRUE(form->GroupBoxConfirm->isHidden());
    EXPECT_TRUE(form->ButtonOK->isHidden());
    EXPECT_FALSE(form->ButtonChosenFiles->isEnabled());
    EXPECT_TRUE(form->CheckBoxCopy->isChecked());
    EXPECT_TRUE(form->CheckBoxSubFoldersToo->isChecked());
    EXPECT_EQ(form->ElFolderNameEditChooseFilesBaseFolder->Text(), store.defaultFolder);
    EXPECT_EQ(form->ElFolderNameEditCopyFolder->Text(), store.defaultFolder + QStringLiteral("/converted"))
        << "a first start copies apart from the old files";
    EXPECT_EQ(form->Label4->text(), QStringLiteral("file specifications (e.g. *.lst):"));
    EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("How to convert old data.\n"));

    QStringList masks;
    // Builds the expected masks from the list kinds themselves: kinds without an extension are
    // skipped, and kinds sharing one give a single mask at the place of the first. A new kind with
    // a new extension therefore changes the expectation by itself, and the combo box must keep the
    // same order.
    for (int kind = 0; kind <= MaxListType; ++kind)
        if (!DefaultExtFromListType(kind).isEmpty() && !masks.contains(u'*' + DefaultExtFromListType(kind)))
            masks << u'*' + DefaultExtFromListType(kind);
    QStringList items;
    for (int i = 0; i < form->ComboBoxFileSpecs->count(); ++i)
        items << form->ComboBoxFileSpecs->itemText(i);
    EXPECT_EQ(items, masks);
    EXPECT_EQ(form->ComboBoxFileSpecs->currentIndex(), 0);
    ASSERT_EQ(form->ListBoxLanguages->count(), language_count);
    // At the start row and stored number agree, 15 for French. The number is kept in the item's
    // user data because the row is not fixed: choosing a language later brings it to row 0.
    EXPECT_EQ(form->ListBoxLanguages->item(15)->text(), QStringLiteral("French"));
    EXPECT_EQ(form->ListBoxLanguages->item(15)->data(Qt::UserRole).toInt(), 15);
    EXPECT_TRUE(recorder.seen.isEmpty());

    // Unticking "copy to" disables its folder.
    form->CheckBoxCopy->click();
    EXPECT_FALSE(form->ElFolderNameEditCopyFolder->isEnabled());
    EXPECT_FALSE(form->Label6->isEnabled());
}

TEST_F(LegacyliftWindow, AsAProgramItStartsWithoutAShellToWaitFor)
{
    // No shell program is installed: the start does not wait for one.
    TForm2 form(nullptr, false);
    // The flag tells whether a run has ended, not whether the window is ready: it is false here
    // and true after a run in the tests below.
    EXPECT_FALSE(form.finished);
    EXPECT_TRUE(recorder.seen.isEmpty());
}

TEST_F(LegacyliftWindow, AMissingHelpTextIsReportedAndTheWindowStillWorks)
{
    // The path has to be changed before the window is made, because the help text is read while it
    // is being created. One notice naming the file and an empty memo are the whole effect.
    help = scratch.file(QStringLiteral("nowhere/legacylift.txt"));
    auto form = NewForm();
    ASSERT_EQ(recorder.seen.size(), 1);
    EXPECT_TRUE(recorder.seen[0].notice.text.contains(QStringLiteral("legacylift.txt")));
    EXPECT_TRUE(form->Memo1->toPlainText().isEmpty());
}

TEST_F(LegacyliftWindow, MaskFoldersAndCheckBoxesSurviveARestart)
{
    const QString other = scratch.file(QStringLiteral("other"));
    QDir().mkpath(other);
    QDir().mkpath(copy);
    {
        // The inner block destroys the first window before the second is made, so what the second
        // one shows must have been stored, not taken from a live window.
        auto form = NewForm();
        form->ComboBoxFileSpecs->setEditText(QStringLiteral("*.old"));
        form->ElFolderNameEditChooseFilesBaseFolder->SetText(other);
        form->ElFolderNameEditCopyFolder->SetText(copy);
        form->CheckBoxSubFoldersToo->setChecked(false);
        form->CheckBoxCopy->setChecked(false);
        // The settings file is looked for only after both this click and the window's destruction,
        // so the test does not pin down which of the two writes it.
        form->ButtonFindFiles->click();
    }
    EXPECT_TRUE(QFileInfo::exists(GetIniFilename()));
    // The settings file has to lie in the read-write folder that StoreInScratch put into the
    // store, which keeps the test away from the user's own settings.
    EXPECT_TRUE(GetIniFilename().startsWith(store.readWrite));
    auto form = NewForm();
    EXPECT_EQ(form->ComboBoxFileSpecs->currentText(), QStringLiteral("*.old"));
    EXPECT_EQ(form->ElFolderNameEditChooseFilesBaseFolder->Text(), other);
    EXPECT_EQ(form->ElFolderNameEditCopyFolder->Text(), copy);
    EXPECT_FALSE(form->CheckBoxSubFoldersToo->isChecked());
    EXPECT_FALSE(form->CheckBoxCopy->isChecked());
    // The enabled state must follow the restored tick as well as a click: an unticked box read
    // from the settings leaves its folder field disabled from the start.
    EXPECT_FALSE(form->ElFolderNameEditCopyFolder->isEnabled());
}

// The list is built from names alone: the files hold a single letter, yet count as found if the
// mask fits. With a.lst, sub/b.lst and c.txt the count is 2 with subfolders and 1 without. Each
// build replaces the earlier result, otherwise the last label would not drop back to 1.
TEST_F(LegacyliftWindow, BuildingTheListCountsTheFilesAndEnablesProcessingAboveNone)
{
    auto form = NewForm();
    form->ElFolderNameEditChooseFilesBaseFolder->SetText(base);
    form->ComboBoxFileSpecs->setEditText(QStringLiteral("*.lst"));
    form->ButtonFindFiles->click();
    EXPECT_EQ(form->Label1->text(), QStringLiteral("0 found"));
    EXPECT_FALSE(form->ButtonChosenFiles->isEnabled());
    Put(QStringLiteral("a.lst"), "x");
    Put(QStringLiteral("sub/b.lst"), "x");
    Put(QStringLiteral("c.txt"), "x");
    form->ButtonFindFiles->click();
    EXPECT_EQ(form->Label1->text(), QStringLiteral("2 found"));
    EXPECT_TRUE(form->ButtonChosenFiles->isEnabled());
    form->CheckBoxSubFoldersToo->setChecked(false);
    form->ButtonFindFiles->click();
    EXPECT_EQ(form->Label1->text(), QStringLiteral("1 found"));
}

// One file of each sort the run has to tell apart goes through a single run, so that the check
// list, the events, the results lines and the closing count can be compared with each other.
// Adding a file here changes the figures in the closing label too.
TEST_F(LegacyliftWindow, ARunOverATreeOfOldFilesReportsEachKindAsItShould)
{
    OldWordList broken = EnglishList();
    broken.entries = 0;  // an empty list does not load
    const QString words16 = Put(QStringLiteral("Words16.LST"), WordList16(EnglishList()));
    const QString conc32 = Put(QStringLiteral("a/conc32.cnc"), Conc32(SmallConc(true)));
    OldWordList kw = EnglishList();
    kw.signature = "Key Word List";
    const QString keywords = Put(QStringLiteral("kw.kws"), WordList32(kw));
    const QString dud = Put(QStringLiteral("dud.lst"), WordList16(broken));
    const QString current = CurrentFormatFile(QStringLiteral("b/current.lst"));
    const QString text = Put(QStringLiteral("notes.txt"), "just a text\n");
    const QString langinfo = Put(QStringLiteral("langinfo.txt"), "Other 1 1252] a b c\n");
    // A header of the word-list tool whose list-kind text no current kind has.
    TOldBytes earlierHeader;
    // Four integers of four bytes come first, so the length byte lands at offset 16 and the text
    // at 17, the places SavedSignature reads. The 13 is the length of "Old Kind Name" and has to
    // change with it.
    earlierHeader.i32(CurrentSignature[0]);
    earlierHeader.i32(57);
    earlierHeader.i32(0);
    earlierHeader.i32(0);
    earlierHeader.u8(13);
    earlierHeader.fixed("Old Kind Name", 40);
    earlierHeader.bytes("rest of an earlier file");
    const QString earlier = Put(QStringLiteral("b/earlier.lst"), earlierHeader.data);
    OldConc cut = SmallConc(true);
    // The first 120 bytes still name a concordance, so the file is listed as a suite file, but the
    // data stop inside a record. The same 120 comes back in the expected results line.
    const QString brokenConc = Put(QStringLiteral("a/broken.cnc"), Conc32(cut).left(120));
    const QByteArray words16Bytes = ScratchDir::read(words16);

    // The log is declared before the window and so outlives it, which matters because the window's
    // event handlers write into it. Later tests keep this order.
    TEventLog log;
    auto form = NewForm(&log);
    // The last argument chooses between copying (true) and converting in place (false). The call
    // returns when the run has ended, so everything below looks at the final state.
    Run(*form, QStringLiteral("*.*"), true);

    EXPECT_TRUE(form->finished);
    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheetConverting);
    QStringList items;
    QList<bool> ticked;
    for (int i = 0; i < form->CheckListBoxFilesConverted->count(); ++i) {
        items << form->CheckListBoxFilesConverted->item(i)->text();
        ticked << (form->CheckListBoxFilesConverted->item(i)->checkState() == Qt::Checked);
    }
    // In the walk's order: the head folder's files by name, then a, then b.
    // Each name as it is: a lower-cased one names no file here.
    const QStringList wantItems = {dud,
                                   keywords,
                                   words16 + QStringLiteral(" (English)"),
                                   brokenConc,
                                   conc32 + QStringLiteral(" (English)"),
                                   current + QStringLiteral(" (new format)"),
                                   earlier};
    // A converted file carries its language in brackets and one already current carries "(new
    // format)"; failed and unsupported files stand bare. The two text files are missing
    // altogether, as this list shows suite files only.
    EXPECT_EQ(items, wantItems);
    EXPECT_EQ(ticked, (QList<bool>{false, false, true, false, true, false, false}));
    // The number beside each name is the outcome: 1 for converted, 32 for a file already in the
    // current format and, in the tests of failing saves, 0. Files that do not load or are of an
    // unsupported kind raise no such event here.
    EXPECT_EQ(log.conversions,
              (QList<QPair<QString, int32_t>>{{words16, 1}, {conc32, 1}, {current, 32}}));
    // Only the word list that fails to load is expected as a dud event. The concordance cut short
    // shows up in its results line instead, so the two reports cannot be compared one to one.
    EXPECT_EQ(log.duds, QStringList{dud});
    EXPECT_EQ(log.nonMV, (QStringList{langinfo, text}));
    EXPECT_GT(log.processMensagens, 5);
    // Nine files match the mask. Without langinfo.txt and notes.txt seven are suite files; two of
    // those are converted, and 9 - 2 = 7 are not. The first 7 counts suite files and the second
    // counts all files left over, so they agree here by chance.
    EXPECT_EQ(form->Label1->text(), QStringLiteral("Found 7 Morvelin files & converted 2; 7 of 9 files not converted"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(recorder.seen.isEmpty()) << "a run shows no box";
    // One line for each file not converted, in the run's order, and the
    // language-information file's absence once.
    QStringList results;
    for (int i = 0; i < form->ListBoxResults->count(); ++i)
        results << form->ListBoxResults->item(i)->text();
    // By name dud.lst and kw.kws come before langinfo.txt, yet the two text files lead. The run
    // reports what is not a suite file before it reaches the first conversion, so the order of
    // these lines differs from that of the files on disk.
    const QStringList wantResults = {
        langinfo + QStringLiteral(": not an old suite file"),
        text + QStringLiteral(": not an old suite file"),
        dud + QStringLiteral(": load failed: the list holds no words"),
        keywords + QStringLiteral(": an old \"Key Word List\" file, which is not converted (only word lists and "
                                  "concordances are)"),
        brokenConc + QStringLiteral(": load failed: cut short: the file ends at byte 120, inside a record"),
        current + QStringLiteral(": already in the current format"),
        earlier + QStringLiteral(": an earlier 32-bit suite file, which is not converted"),
    };
    QStringList fileLines;
    // Lines starting with "note: " speak of the run as a whole, such as a language file that was
    // not found. They are taken out so that the comparison rests on the lines about single files.
    for (const QString &line : results)
        if (!line.startsWith(QStringLiteral("note: ")))
            fileLines << line;
    EXPECT_EQ(fileLines, wantResults);

    // The copies mirror the folders below the base; the old files stay.
    EXPECT_TRUE(QFileInfo::exists(copy + QStringLiteral("/Words16.LST")));
    EXPECT_TRUE(QFileInfo::exists(copy + QStringLiteral("/a/conc32.cnc")));
    EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral("/dud.lst")));
    EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral("/kw.kws")));
    EXPECT_EQ(ScratchDir::read(words16), words16Bytes);
    EXPECT_EQ(current_tool_var, kLegacyliftTool) << "the converter's tool again after the saves";

    // Stop after the run ends the program; before, it did nothing.
    EXPECT_EQ(terminated, 0);
    // The count is checked on both sides of the click, so a program ended by the run itself would
    // not pass for one ended by the button.
    form->ButtonEscape->click();
    EXPECT_EQ(terminated, 1);
}

// The Stop button acts by the state of the window: before a run it does nothing, during one it
// ends the run, and after one it ends the program. This test holds the first case, and the empty
// label shows that no run was closed off either.
TEST_F(LegacyliftWindow, StopBeforeAnyRunDoesNothingVisible)
{
    auto form = NewForm();
    form->ButtonEscape->click();
    EXPECT_EQ(terminated, 0);
    EXPECT_TRUE(form->Label1->text().isEmpty());
}

TEST_F(LegacyliftWindow, ThreeListedTwoConvertedInPlaceReplacesTheOldFiles)
{
    // The in-place run mixes layouts on purpose, a 32-bit word list and a 16-bit concordance. With
    // the current-format file added, three are listed, two are converted and one is left.
    OldWordList list32 = EnglishList();
    list32.signature = QByteArray(list_signature32[0]);
    const QString words = Put(QStringLiteral("w.lst"), WordList32(list32));
    const QString conc = Put(QStringLiteral("c.cnc"), Conc16(SmallConc(false)));
    CurrentFormatFile(QStringLiteral("n.lst"));
    TEventLog log;
    auto form = NewForm(&log);
    Run(*form, QStringLiteral("*.*"), false);
    EXPECT_EQ(form->Label1->text(), QStringLiteral("Found 3 Morvelin files & converted 2; 1 of 3 files not converted"));
    TMVStored_File_rec rec;
    rec.filename = words;
    EXPECT_TRUE(IsAMorvelin32BitFile(rec)) << "the word list was replaced in the current format";
    rec.filename = conc;
    EXPECT_TRUE(IsAMorvelin32BitFile(rec));
    // IsAMorvelin32BitFile also fills in the kind of list it found in the record. Kind 10 is the
    // concordance, the same index that picks its signature text in list_signature32.
    EXPECT_EQ(rec.list, 10);
}

// The saved word list, read back by the word-list tool.
TEST_F(LegacyliftWindow, ConvertedWordListsReadBackWithTheirWordsStatisticsAndSettings)
{
    // Both layouts must give the same saved list, so one set of expectations serves both passes
    // and the trace names the pass that failed.
    for (bool layout32 : {false, true}) {
        SCOPED_TRACE(layout32 ? "32-bit" : "16-bit");
        // Both folders are emptied for each pass, since the second would otherwise find the files
        // of the first. Put then makes the base folder again.
        QDir(copy).removeRecursively();
        QDir(base).removeRecursively();
        OldWordList old = EnglishList();
        if (layout32)
            old.signature = QByteArray(list_signature32[0]);
        // The lengths 3 and 33 differ from each other and from the 1 and 40 that WordListOf gives,
        // so swapped or defaulted fields would show when the settings are read back.
        old.minimumWordLength = 3;
        old.maximumWordLength = 33;
        old.stats[0].sentences = 17;
        // The first statistics record is the overall one, so a copy of it with its own name and
        // figures adds one text. Together they make the two records expected after reading back.
        Stats second = old.stats[0];
        second.name = "C:\\t\\b.txt";
        second.file_size = 99;
        second.words = 12;
        old.stats.push_back(second);
        const QString name = Put(QStringLiteral("old.lst"), layout32 ? WordList32(old) : WordList16(old));
        auto form = NewForm();
        Run(*form, QStringLiteral("*.lst"), true);
        const QString saved = copy + QStringLiteral("/old.lst");
        const QByteArray file = ScratchDir::read(saved);
        // Fatal on purpose: the next line reads the length byte at offset 16 and the text after
        // it, which a file that is missing or too short does not have.
        ASSERT_GT(file.size(), 57);
        EXPECT_EQ(file.mid(17, file[16]), QByteArray(list_signature32[0]));

        // Reads the copy back through the word-list tool's own reader, not by comparing bytes, so
        // the test shows that the tool can use the file. The 0 is that tool's number; concordances
        // are read with 1.
        T_WholeWordlistHolder back(nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr);
        ASSERT_TRUE(back.ReadWholeFromFile(saved, 0));
        TMVWordList &words = back.Words();
        QStringList pairs;
        for (int32_t i = 0; i < words.Count(); ++i)
            pairs << words.WordlistEntry(i)->data.w.ToWideString(1252) + u'\t' +
                         QString::number(words.WordlistEntry(i)->data.f);
        // The old file holds sort codes, not letters. In WesternOrder the blank and the marks fill
        // positions 1 to 47, so A is stored as 48 and has to come back as a plain A. The entries
        // are in alphabetical order.
        EXPECT_EQ(pairs, (QStringList{"A\t30", "AND\t40", "CAT\t3", "OF\t60", "SAT\t2", "THE\t100", "TO\t50"}));
        // The frequency order is that of sort -t$'\t' -k2,2nr over the pairs.
        QStringList byFrequency = pairs;
        // A stable sort keeps equal frequencies in alphabetical order, the same rule as in
        // WordListOf. Here it gives THE 100, OF 60, TO 50, AND 40, A 30, CAT 3, SAT 2.
        std::stable_sort(byFrequency.begin(), byFrequency.end(), [](const QString &a, const QString &b) {
            return a.section(u'\t', 1).toInt() > b.section(u'\t', 1).toInt();
        });
        QStringList order;
        // The numbers are used directly as positions in the alphabetical list, so they count from
        // 0, while the old links written by WordListOf count from 1. A conversion that forgot the
        // shift would name the wrong word at each rank.
        for (int32_t n : words.FrequencyNums())
            order << pairs[n];
        EXPECT_EQ(order, byFrequency);
        ASSERT_EQ(back.StatsList().Count(), 2);
        EXPECT_EQ(back.StatsList().Overall_stats.sentences, 17);
        EXPECT_EQ(back.StatsList().Overall_stats.tokens_used, old.run_words);
        const QByteArray settings = back.WordlistSettings.ToBytes();
        int32_t v;
        // Copied out with memcpy because the integer sits inside a byte array, where reading it
        // through a cast pointer would break the rules on alignment and aliasing. The offsets 4,
        // 16, 22 and 23 tie the test to the byte layout of the settings.
        std::memcpy(&v, settings.constData() + 4, 4);
        EXPECT_EQ(v, old.run_words);
        std::memcpy(&v, settings.constData() + 16, 4);
        EXPECT_EQ(v, 100);
        EXPECT_EQ(uint8_t(settings[22]), 3);
        EXPECT_EQ(uint8_t(settings[23]), 33);
        ASSERT_EQ(back.MainNotes().size(), 1);
        // The date is part of the note, so the expected text is made with the same locale call
        // instead of being written out; a fixed date would fail on the next day or under another
        // locale.
        EXPECT_TRUE(back.MainNotes()[0].endsWith(QStringLiteral(" converted from 16-bit version on ") +
                                                 QLocale().toString(QDate::currentDate(), QLocale::ShortFormat)));
        EXPECT_TRUE(back.MainNotes()[0].startsWith(QString::fromLatin1(list_type_as_string[0])));
        EXPECT_EQ(words.LCID(), 2057u);
    }
}

TEST_F(LegacyliftWindow, ConvertedConcordancesReadBackLineByLine)
{
    // As with word lists, both old layouts go through the same expectations, starting from emptied
    // folders.
    for (bool layout32 : {false, true}) {
        SCOPED_TRACE(layout32 ? "32-bit" : "16-bit");
        QDir(copy).removeRecursively();
        QDir(base).removeRecursively();
        OldConc c = SmallConc(layout32);
        // The two folders use different separators. The third value of the added file record is
        // the number of its folder counted from 1, so 2 places second.txt in "/corpus".
        c.folders = {"C:\\texts", "/corpus"};
        c.details.push_back(FileDetail{20, 240, 2, "second.txt"});
        ConcLine two = c.lines[0];
        two.line = "a dog, ran";
        // One value for each sort position of "a dog, ran". The 7 is where "ran" begins, counted
        // from 0, and the 10 in the slots after it is the length of the text, used where no
        // further word stands to the right.
        two.order = {0, 0, 0, 0, 0, 1, 7, 10, 10, 10, 10, 10};
        two.filenum = 2;
        two.wordnum = 9;
        two.where = 300;
        two.categ = 34;
        c.lines.push_back(two);
        // The counts in the settings have to be raised along with the line just added; both are
        // read back as 2 below.
        c.settings.current_entries = 2;
        c.settings.original_entries = 2;
        Put(QStringLiteral("x/old.cnc"), layout32 ? Conc32(c) : Conc16(c));
        auto form = NewForm();
        Run(*form, QStringLiteral("*.cnc"), true);
        const QString saved = copy + QStringLiteral("/x/old.cnc");
        const QByteArray file = ScratchDir::read(saved);
        ASSERT_GT(file.size(), 57);
        EXPECT_EQ(file.mid(17, file[16]), QByteArray(list_signature32[10]));

        T_WholeConcordHolder back;
        ASSERT_TRUE(back.ReadWholeFromFile(saved, 1)) << "the concordance tool's header";
        // The search word is a fixed array of 16-bit characters. This QString constructor reads up
        // to the first zero, so the rest of the array does not get into the comparison.
        EXPECT_EQ(QString(reinterpret_cast<const QChar *>(back.fSettings.search_word.data())), QStringLiteral("cat"));
        ASSERT_EQ(back.SearchWords().Count(), 1);
        EXPECT_EQ(back.fSettings.current_entries, 2);
        EXPECT_EQ(back.fSettings.original_entries, 2);
        ASSERT_EQ(back.Filenames().Count(), 2);
        // The full name joins folder and file with the separator the folder itself uses: a
        // backslash after "C:\texts" and a slash after "/corpus", whatever system the test runs
        // on.
        EXPECT_EQ(back.Filenames().FullFilename(0), QStringLiteral("C:\\texts\\story.txt"));
        EXPECT_EQ(back.Filenames().WordsInSourceFile(0), 120);
        EXPECT_EQ(back.Filenames().FullFilename(1), QStringLiteral("/corpus/second.txt"));
        EXPECT_EQ(back.Filenames().WordsInSourceFile(1), 240);
        TConcordanceList &lines = back.ConcordanceList();
        ASSERT_EQ(lines.Count(), 2);
        struct Want {
            const char *text;
            int16_t mid, length, rightStart;
            int32_t word, file;
            uint32_t where;
            const char *category;
        };
        // The start of the first word to the right counts from the centre word, not from the line.
        // In "the cat sat" the centre is at 4 and "sat" at 8, giving 4; in "a dog, ran" it is at 2
        // and "ran" at 7, giving 5. The length 3 of "dog" leaves out the comma.
        const Want wants[] = {{"the cat sat", 4, 3, 4, 2, 1, 4, "B"}, {"a dog, ran", 2, 3, 5, 9, 2, 300, "b"}};
        for (int i = 0; i < 2; ++i) {
            const TConcordEntryRec &e = lines.Line(i)->fData;
            EXPECT_EQ(lines.Line(i)->LineText(), QString::fromLatin1(wants[i].text)) << i;
            EXPECT_EQ(e.midpoint, wants[i].mid) << i;
            EXPECT_EQ(e.fixed_sort_positions[_centre].word_length, wants[i].length) << i;
            EXPECT_EQ(e.fixed_sort_positions[_right1].start_position, wants[i].rightStart) << i;
            EXPECT_EQ(e.word_num, wants[i].word) << i;
            EXPECT_EQ(e.filename_num, wants[i].file) << i;
            EXPECT_EQ(e.byte_position, wants[i].where) << i;
            // Upper and lower case are different categories: the first line must give "B", while
            // the 34 set on the second must give "b", whose character code is 98, or 34 + 64.
            EXPECT_EQ(lines.GetACategoryString(i, 2), QString::fromLatin1(wants[i].category)) << i;
        }
        ASSERT_EQ(back.MainNotes().size(), 1);
        EXPECT_EQ(back.MainNotes()[0], ConversionNote(10, QLocale().toString(QDate::currentDate(), QLocale::ShortFormat)));
        // Only the lines and what belongs to them are carried over. None of the derived tables may
        // be marked as computed, since the old file gives nothing to fill them with and a set mark
        // would pass an empty table off as a result.
        EXPECT_FALSE(back.CollocatesComputed());
        EXPECT_FALSE(back.ClustersComputed());
        EXPECT_FALSE(back.PatternsComputed());
        EXPECT_FALSE(back.PlotComputed());
        EXPECT_FALSE(back.TimeLineComputed());
        EXPECT_EQ(back.CollocateList().Count(), 0);
    }
}

TEST_F(LegacyliftWindow, TheLanguageQuestionIsAskedOnlyWhenTheWordsDoNotFit)
{
    struct Case {
        const char *what;
        std::vector<WordFreq> words;
        bool stored;
        uint8_t language;
        bool asked;
    };
    // The cases sit on both sides of the rule. With no language stored, A, AND, IN, IS, OF and TO
    // are six reference words and pass; the next list lacks IS, has five, and is asked about. A
    // stored language is tested by its own words: German without DER is asked about, while English
    // with THE is not.
    const Case cases[] = {
        {"English with THE", {{"A", 5}, {"CAT", 9}, {"THE", 20}}, true, English, false},
        {"six reference words, not stored",
         {{"A", 10}, {"AND", 11}, {"DOG", 12}, {"EGG", 13}, {"FISH", 14}, {"IN", 15}, {"IS", 20}, {"OF", 16},
          {"TO", 17}, {"YAK", 18}},
         false, English, false},
        {"five reference words, not stored",
         {{"A", 10}, {"AND", 11}, {"DOG", 12}, {"EGG", 13}, {"FISH", 14}, {"IN", 15}, {"OF", 16}, {"TO", 17},
          {"YAK", 18}, {"ZOO", 19}},
         false, English, true},
        {"German without DER", {{"DAS", 5}, {"DIE", 9}, {"UND", 20}}, true, German, true},
        {"Spanish stored", {{"EL", 5}, {"LA", 9}}, true, Spanish, false},
    };
    for (const Case &c : cases) {
        QDir(base).removeRecursively();
        QDir(copy).removeRecursively();
        Put(QStringLiteral("list.lst"), WordList16(WordListOf(c.words, c.stored, c.language)));
        TEventLog log;
        auto form = NewForm(&log);
        // This answer accepts whatever the question offers, so the test depends only on whether a
        // question came. The conversion is expected in each case, asked or not.
        TQuestionAnswerer answerer(*form, [](TForm2 &f) { f.ButtonOK->click(); });
        Run(*form, QStringLiteral("*.lst"), true);
        EXPECT_EQ(answerer.asked, c.asked ? 1 : 0) << c.what;
        EXPECT_EQ(log.conversions.size(), 1) << c.what;
        if (c.asked) {
            EXPECT_EQ(answerer.titles.value(0), QStringLiteral("list.lst: language?")) << c.what;
            EXPECT_TRUE(answerer.labels.value(0).startsWith(QStringLiteral("words: "))) << c.what;
        }
    }
}

TEST_F(LegacyliftWindow, TheQuestionShowsTheTopWordsAndTheChoiceBecomesTheSuitesLanguage)
{
    // Eleven words with distinct frequencies, so that the label shows both the order and the
    // limit: it lists ten, from DIE at 90 down to BAD at 2, and AB at 1 drops out. DER is missing,
    // which brings the question up.
    const std::vector<WordFreq> words = {{"AB", 1},  {"BAD", 2}, {"DAS", 30}, {"DIE", 90}, {"EIN", 40}, {"ICH", 50},
                                         {"IST", 45}, {"MIT", 20}, {"SIE", 35}, {"UND", 80}, {"VON", 25}};
    Put(QStringLiteral("deutsch.lst"), WordList16(WordListOf(words, true, German)));
    TEventLog log;
    auto form = NewForm(&log);
    // The answer differs from the stored German on purpose. French in the label, the saved list
    // and the settings store can then come only from the user's choice.
    TQuestionAnswerer answerer(*form, [](TForm2 &f) { ChooseLanguage(f, QStringLiteral("French")); });
    Run(*form, QStringLiteral("*.lst"), true);
    ASSERT_EQ(answerer.asked, 1);
    EXPECT_EQ(answerer.labels[0], QStringLiteral("words: DIE UND ICH IST EIN SIE DAS VON MIT BAD"));
    // The chosen language has moved from row 15 to the top of the list, which is why
    // ChooseLanguage searches by name.
    EXPECT_EQ(form->ListBoxLanguages->item(0)->text(), QStringLiteral("French"));
    EXPECT_EQ(StoredLanguage().LCID, 1036);
    EXPECT_EQ(NameOf(StoredLanguage()), QStringLiteral("French"));
    ASSERT_EQ(log.conversions.size(), 1);
    EXPECT_EQ(log.conversions[0].second, 1);
    EXPECT_TRUE(form->CheckListBoxFilesConverted->item(0)->text().endsWith(QStringLiteral(" (French)")));

    T_WholeWordlistHolder back(nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr);
    ASSERT_TRUE(back.ReadWholeFromFile(copy + QStringLiteral("/deutsch.lst"), 0));
    EXPECT_EQ(back.Words().LCID(), 1036u);

    // Another process reads the store's file afresh.
    QProcess reader;
    const QString storeFile = scratch.file(QStringLiteral("store/tokvault6.dat"));
    EXPECT_TRUE(QFileInfo::exists(storeFile));
    // The store is pointed at the default file and then back at the scratch one, all within this
    // process, so the checks after it look at the language through a store that has been opened
    // again on that file.
    SetTokvaultFilename(DefaultTokvaultFilename());
    SetTokvaultFilename(storeFile);
    EXPECT_EQ(StoredLanguage().LCID, 1036);
    EXPECT_EQ(NameOf(StoredLanguage()), QStringLiteral("French"));
}

// A batch runs by itself once the question is answered for the rest of the
// run: later lists naming the same language take the answer, a list naming
// another is asked about, and a list that cannot be converted is not asked
// about at all.
TEST_F(LegacyliftWindow, AnAnswerForTheRestOfTheRunIsGivenOnceForEachLanguage)
{
    const std::vector<WordFreq> german = {{"DAS", 5}, {"DIE", 9}, {"UND", 20}};
    // The names fix the order of the run: five German lists, then the broken one, then the French
    // one. The broken list thus comes while the answer for German is in force, and the French one
    // after it.
    for (int i = 0; i < 5; ++i)
        Put(QStringLiteral("g%1.lst").arg(i), WordList16(WordListOf(german, true, German)));
    OldWordList broken = WordListOf(german, true, German);
    broken.entries = 1000;  // more words than it holds
    Put(QStringLiteral("h_broken.lst"), WordList16(broken));
    Put(QStringLiteral("i_french.lst"), WordList16(WordListOf({{"LA", 5}, {"LE", 9}}, true, French)));
    TEventLog log;
    auto form = NewForm(&log);
    TQuestionAnswerer answerer(*form, [](TForm2 &f) {
        // A child widget counts as visible only when its window is shown, so the second half lets
        // the check pass in a window that was not shown. It has force only with a visible window.
        EXPECT_TRUE(f.CheckBoxSameForRest->isVisible() || !f.isVisible());
        // Has to be ticked before the language is confirmed, because the confirmation ends the
        // question and with it the chance to set the box.
        f.CheckBoxSameForRest->setChecked(true);
        ChooseLanguage(f, QStringLiteral("Dutch"));
    });
    Run(*form, QStringLiteral("*.lst"), true);
    EXPECT_EQ(answerer.asked, 2) << "once for the German lists, once for the French one";
    EXPECT_EQ(answerer.titles, (QStringList{QStringLiteral("g0.lst: language?"), QStringLiteral("i_french.lst: language?")}));
    for (int i = 0; i < 5; ++i) {
        T_WholeWordlistHolder back(nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr);
        ASSERT_TRUE(back.ReadWholeFromFile(copy + QStringLiteral("/g%1.lst").arg(i), 0)) << i;
        EXPECT_EQ(NameOf(back.TextSettings_Language()), QStringLiteral("Dutch")) << i;
    }
    // Five German lists and one French one make 6 converted; the list that announces 1000 words
    // but holds three is the one left over of 7.
    EXPECT_EQ(form->Label1->text(), QStringLiteral("Found 7 Morvelin files & converted 6; 1 of 7 files not converted"));
    EXPECT_FALSE(form->CheckBoxSameForRest->isVisible());

    // A new run asks again.
    Run(*form, QStringLiteral("g0.lst"), true);
    // The answer lasts for one run. The same German file, asked about at the start of the first
    // run, raises the count from 2 to 3.
    EXPECT_EQ(answerer.asked, 3);
}

TEST_F(LegacyliftWindow, StopDuringTheQuestionConvertsTheFileAndEndsTheRun)
{
    const std::vector<WordFreq> words = {{"DAS", 5}, {"DIE", 9}};
    Put(QStringLiteral("a.lst"), WordList16(WordListOf(words, true, German)));
    Put(QStringLiteral("b.lst"), WordList16(WordListOf(words, true, German)));
    TEventLog log;
    auto form = NewForm(&log);
    QString labelAfterBuild;
    // The answer first presses the two buttons that could start something new inside the running
    // run, then Stop. The label read in between still shows the words of the question; a rebuilt
    // list would have replaced it with a count of files found.
    TQuestionAnswerer answerer(*form, [&labelAfterBuild](TForm2 &f) {
        // Both list buttons do nothing while a run is under way.
        f.ButtonFindFiles->click();
        f.ButtonChosenFiles->click();
        labelAfterBuild = f.Label1->text();
        // Stop also closes the open question. The file in hand is finished, so a.lst is converted
        // with success 1, and the run ends before b.lst.
        f.ButtonEscape->click();
    });
    Run(*form, QStringLiteral("*.lst"), true);
    EXPECT_EQ(answerer.asked, 1);
    EXPECT_EQ(labelAfterBuild, QStringLiteral("words: DIE DAS"));
    // The closing line says plainly that the user stopped the run.
    EXPECT_EQ(form->Label1->text(),
              QStringLiteral("Escaped: you pressed Stop. 1 of 2 Morvelin files converted, 1 not converted."));
    ASSERT_EQ(log.conversions.size(), 1);
    EXPECT_EQ(log.conversions[0].second, 1);
    EXPECT_TRUE(QFileInfo::exists(copy + QStringLiteral("/a.lst")));
    EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral("/b.lst")));
    EXPECT_EQ(terminated, 0) << "Stop during a run ends only the run";
    EXPECT_TRUE(form->GroupBoxConfirm->isHidden());
}

TEST_F(LegacyliftWindow, ClosingDuringTheQuestionActsAsStopAndClosesOnceTheRunEnds)
{
    const std::vector<WordFreq> words = {{"DAS", 5}, {"DIE", 9}};
    Put(QStringLiteral("a.lst"), WordList16(WordListOf(words, true, German)));
    Put(QStringLiteral("b.lst"), WordList16(WordListOf(words, true, German)));
    TEventLog log;
    auto form = NewForm(&log);
    // The window has to be shown here, or the check that it is no longer visible at the end would
    // hold without any closing.
    form->show();
    TQuestionAnswerer answerer(*form, [](TForm2 &f) { f.close(); });
    Run(*form, QStringLiteral("*.lst"), true);
    // The close is put off while the run is under way. Handling the pending events once Run has
    // returned lets it take effect before the window is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(answerer.asked, 1);
    EXPECT_EQ(log.conversions.size(), 1);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(LegacyliftWindow, AStopFromTheShellEndsTheRunAfterTheFileInHand)
{
    Put(QStringLiteral("a.lst"), WordList16(EnglishList()));
    Put(QStringLiteral("b.lst"), WordList16(EnglishList()));
    Put(QStringLiteral("c.lst"), WordList16(EnglishList()));
    TEventLog log;
    auto form = NewForm(&log);
    int calls = 0;
    // This handler replaces the one NewForm connected to the log, so it has to fill the log
    // itself. It must also return true, since false counts as a failed handler and ends the run
    // with an error.
    form->SetTellConversion([&](const QString &name, int32_t success) {
        log.conversions.append({name, success});
        // The stop is sent from inside the report on the first file, when that file is already
        // done. Of three files one is converted and two are not, which shows that the request is
        // heeded before the next file starts.
        if (++calls == 1)
            HandleMessageFromCallingProgram(1025, 6120, 0);
        return true;
    });
    Run(*form, QStringLiteral("*.lst"), true);
    EXPECT_EQ(log.conversions.size(), 1);
    EXPECT_EQ(form->Label1->text(),
              QStringLiteral("Escaped: the suite asked the run to stop. 1 of 3 Morvelin files converted, 2 not "
                             "converted."));
}

TEST_F(LegacyliftWindow, AFailedSaveKeepsTheOldFileAndTheRunGoesOn)
{
    // The same failure is tried in both modes, because the file at risk differs: in place it is
    // the old file itself, with copying it is a copy that already stands at the destination.
    for (bool copyTo : {false, true}) {
        SCOPED_TRACE(copyTo ? "copy to" : "in place");
        QDir(base).removeRecursively();
        QDir(copy).removeRecursively();
        const QString first = Put(QStringLiteral("a.lst"), WordList16(EnglishList()));
        const QString second = Put(QStringLiteral("b.cnc"), Conc32(SmallConc(true)));
        const QByteArray firstBytes = ScratchDir::read(first);
        // An earlier copy that a failing save must not touch either.
        const QString earlier = CurrentFormatFileAt(scratch.file(QStringLiteral("copies/a.lst")));
        const QByteArray earlierBytes = ScratchDir::read(earlier);
        TEventLog log;
        auto form = NewForm(&log);
        int saves = 0;
        // The save step can be replaced, which lets the test break the first save and pass the
        // second on to the real routine. The second file proves that the run continues after a
        // failure.
        form->SaveConverted = [&saves](TMorvelinholder &doc, const QString &destination, QString &why) {
            if (++saves > 1)
                return SaveConvertedDocument(doc, destination, why);
            // The first save breaks off halfway through its file.
            return SaveFileAtomically(destination, [](QIODevice &out) {
                out.write(QByteArray(1000, 'x'));
                return false;
            }, &why);
        };
        Run(*form, QStringLiteral("*.*"), copyTo);
        EXPECT_EQ(ScratchDir::read(first), firstBytes);
        EXPECT_EQ(ScratchDir::read(earlier), earlierBytes);
        EXPECT_EQ(log.conversions, (QList<QPair<QString, int32_t>>{{first, 0}, {second, 1}}));
        EXPECT_EQ(log.duds, QStringList{first});
        EXPECT_EQ(form->CheckListBoxFilesConverted->item(0)->checkState(), Qt::Unchecked);
        EXPECT_EQ(form->CheckListBoxFilesConverted->item(1)->checkState(), Qt::Checked);
        EXPECT_EQ(current_tool_var, kLegacyliftTool);
        // Two files are right in both modes: in place the folder holds a.lst and b.cnc, and with
        // copying it holds the earlier a.lst and the new b.cnc. Hidden files are counted so that a
        // temporary file with a leading dot would be noticed.
        EXPECT_EQ(QDir(QFileInfo(copyTo ? earlier : first).path()).entryList(QDir::Files | QDir::Hidden).size(), 2)
            << "no temporary file is left behind";
    }
}

TEST_F(LegacyliftWindow, ACopyFolderThatCannotBeWrittenFailsEachFileAndLosesNothing)
{
    // Root may write to a folder whatever its permission bits say, so the refusal would not
    // happen. The test then has itself run by an ordinary user and takes that result.
    if (::geteuid() == 0) {
        testsupport::ExpectThisTestPassesUnprivileged();
        return;
    }
    const QString first = Put(QStringLiteral("a.lst"), WordList16(EnglishList()));
    const QString second = Put(QStringLiteral("s/b.cnc"), Conc32(SmallConc(true)));
    const QByteArray firstBytes = ScratchDir::read(first);
    QDir().mkpath(copy);
    // Read and execute without write: the folder can still be listed and entered, but nothing can
    // be created in it.
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    TEventLog log;
    auto form = NewForm(&log);
    Run(*form, QStringLiteral("*.*"), true);
    // Write permission comes back before the first check, so the scratch folder can be cleared
    // whatever the checks find.
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(log.conversions, (QList<QPair<QString, int32_t>>{{first, 0}, {second, 0}}));
    EXPECT_EQ(log.duds, (QStringList{first, second}));
    EXPECT_EQ(ScratchDir::read(first), firstBytes);
    EXPECT_EQ(form->Label1->text(), QStringLiteral("Found 2 Morvelin files & converted 0; 2 of 2 files not converted"));
    // Each line gives the system's reason.
    QStringList lines;
    for (int i = 0; i < form->ListBoxResults->count(); ++i)
        lines << form->ListBoxResults->item(i)->text();
    // The two files fail at different steps. a.lst goes straight into the copy folder, so writing
    // it is refused; b.cnc needs the subfolder s, and making that is refused first.
    EXPECT_TRUE(lines.contains(first + QStringLiteral(": could not be written: writing ") + copy +
                               QStringLiteral("/a.lst failed: Permission denied")))
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(second + QStringLiteral(": could not be written: the folder ") + copy +
                               QStringLiteral("/s cannot be made: Permission denied")))
        << lines.join(u'\n').toStdString();
}

TEST_F(LegacyliftWindow, ACopyFolderThatCannotBeMadeFailsEachFile)
{
    const QString first = Put(QStringLiteral("a/x.lst"), WordList16(EnglishList()));
    // An ordinary file takes the place where the copy needs the folder a. This stops the run for
    // any user, root included, so no permissions have to be changed.
    scratch.write(QStringLiteral("copies/a"), "a file where the folder should go");
    TEventLog log;
    auto form = NewForm(&log);
    Run(*form, QStringLiteral("*.lst"), true);
    EXPECT_EQ(log.conversions, (QList<QPair<QString, int32_t>>{{first, 0}}));
    EXPECT_EQ(log.duds, QStringList{first});
}

TEST_F(LegacyliftWindow, NoBaseOrNoWholeCopyFolderConvertsNothing)
{
    Put(QStringLiteral("a.lst"), WordList16(EnglishList()));
    const QString cases[] = {QString(), QStringLiteral("relative/copies")};
    for (const QString &to : cases) {
        TEventLog log;
        auto form = NewForm(&log);
        form->ElFolderNameEditChooseFilesBaseFolder->SetText(base);
        form->ComboBoxFileSpecs->setEditText(QStringLiteral("*.lst"));
        form->ButtonFindFiles->click();
        // The copy folder is set only after the list has been built, so the refusal must come from
        // the start of the run. The count of notices is taken just before the click, which leaves
        // out any that came earlier.
        form->ElFolderNameEditCopyFolder->SetText(to);
        const qsizetype before = recorder.seen.size();
        form->ButtonChosenFiles->click();
        EXPECT_EQ(recorder.seen.size(), before + 1) << "a message";
        EXPECT_TRUE(log.conversions.isEmpty());
        EXPECT_EQ(form->CheckListBoxFilesConverted->count(), 0);
    }
    TEventLog log;
    auto form = NewForm(&log);
    form->ElFolderNameEditChooseFilesBaseFolder->SetText(base);
    form->ComboBoxFileSpecs->setEditText(QStringLiteral("*.lst"));
    form->ButtonFindFiles->click();
    // The base folder is emptied after the list was built and copying is off. The list still names
    // the file, but the run must refuse without a base folder and give exactly one message.
    form->ElFolderNameEditChooseFilesBaseFolder->SetText(QString());
    form->CheckBoxCopy->setChecked(false);
    const qsizetype before = recorder.seen.size();
    form->ButtonChosenFiles->click();
    EXPECT_EQ(recorder.seen.size(), before + 1);
    EXPECT_TRUE(log.conversions.isEmpty());
}

TEST_F(LegacyliftWindow, DecliningToCreateTheCopyFolderCreatesNothing)
{
    auto form = NewForm();
    const QString wanted = scratch.file(QStringLiteral("new/deeper"));
    form->ElFolderNameEditCopyFolder->SetText(wanted);
    recorder.answer = nbNo;
    // Called directly, as happens on leaving the folder field. The recorder answers the question
    // about creating the folder, first with No and then with Yes.
    form->LMDBrowseCopyFolderExit();
    // The check looks at the upper of the two missing folders, so a refusal that left half of the
    // path behind would be noticed.
    EXPECT_FALSE(QFileInfo::exists(scratch.file(QStringLiteral("new"))));
    recorder.answer = nbYes;
    form->LMDBrowseCopyFolderExit();
    EXPECT_TRUE(QFileInfo(wanted).isDir());
}

// Files and folders named by bytes that are not UTF-8, which Qt cannot name
// to remove; gone, deepest first, when the case ends.
class TRawNames {
public:
    // Walks the record backwards because rmdir takes only an empty folder. Each name is tried with
    // unlink first; that fails on a folder, and rmdir is tried next, so the record need not say
    // which names are folders.
    ~TRawNames()
    {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it)
            if (::unlink(it->constData()) != 0)
                ::rmdir(it->constData());
    }
    void folder(const QByteArray &path)
    {
        ASSERT_EQ(::mkdir(path.constData(), 0777), 0) << path.constData();
        // Recorded only after the folder was really made, because the assertion above leaves the
        // method on failure. A folder that existed before is therefore not taken away at the end.
        made_ << path;
    }
    void file(const QByteArray &path, const QByteArray &bytes)
    {
        // Opened with the C library because it takes the name as plain bytes. Through a QString
        // the bytes that are not UTF-8 would be lost.
        FILE *f = std::fopen(path.constData(), "wb");
        ASSERT_TRUE(f) << path.constData();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f);
        std::fclose(f);
        made_ << path;
    }
    // A file the run is to make, removed with the rest.
    void expect(const QByteArray &path) { made_ << path; }
    // Gives an empty array for a file that cannot be opened, so a missing result shows up as a
    // failed comparison in the caller. Files of any length are read, in blocks of up to 4096
    // bytes.
    static QByteArray read(const QByteArray &path)
    {
        QByteArray bytes;
        if (FILE *f = std::fopen(path.constData(), "rb")) {
            char buffer[4096];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
                bytes.append(buffer, qsizetype(n));
            std::fclose(f);
        }
        return bytes;
    }

private:
    QList<QByteArray> made_;
};

// The list kind a saved file's header names.
QByteArray SavedSignature(const QByteArray &file) { return file.size() > 17 ? file.mid(17, file[16]) : QByteArray(); }

TEST_F(LegacyliftWindow, FilesGoneOrOddlyNamedAreReportedOrConvertedAsTheyAre)
{
    for (bool copyTo : {true, false}) {
        SCOPED_TRACE(copyTo ? "copy to" : "in place");
        QDir(base).removeRecursively();
        QDir(copy).removeRecursively();
        TRawNames raw;
        const QString gone = Put(QStringLiteral("gone.lst"), WordList16(EnglishList()));
        // A valid name that still tests the handling: Cyrillic letters, a blank and both kinds of
        // quotation marks. It has to pass through unchanged, unlike the names below whose bytes
        // are not UTF-8.
        const QString odd = Put(QString::fromUtf8("\xD1\x81\xD0\xBB\xD0\xBE\xD0\xB2\xD0\xB0 \"q\" 'x'.lst"),
                                WordList16(EnglishList()));
        // A word list whose name is not UTF-8, and a concordance in a folder
        // whose name is not either.
        const QByteArray rawBase = QFile::encodeName(base);
        const QByteArray rawList = rawBase + "/bad\xFF.lst";
        // The literal is split after \xE9 because a hexadecimal escape takes in all hex digits
        // that follow; with the f attached it would be read as one longer number.
        const QByteArray rawConc = rawBase + "/d\xE9" "f/old\xFE.cnc";
        raw.file(rawList, WordList16(EnglishList()));
        raw.folder(rawBase + "/d\xE9" "f");
        raw.file(rawConc, Conc32(SmallConc(true)));
        // The events carry the name in the decoded form that the program itself uses for such
        // bytes, so the expectation has to go through the same function. The lists show another,
        // escaped form.
        const QString listName = DecodedFileName(rawList);
        const QString concName = DecodedFileName(rawConc);
        const QByteArray rawCopy = QFile::encodeName(copy);
        if (copyTo) {
            raw.expect(rawCopy + "/bad\xFF.lst");
            raw.expect(rawCopy + "/d\xE9" "f/old\xFE.cnc");
            raw.expect(rawCopy + "/d\xE9" "f");
        }
        TEventLog log;
        auto form = NewForm(&log);
        form->ElFolderNameEditChooseFilesBaseFolder->SetText(base);
        form->ElFolderNameEditCopyFolder->SetText(copy);
        form->CheckBoxCopy->setChecked(copyTo);
        form->ComboBoxFileSpecs->setEditText(QStringLiteral("*.lst;*.cnc"));
        form->ButtonFindFiles->click();
        // The file disappears between building the list and running it. It must be reported as
        // missing in one results line and must not hold up the files after it.
        QFile::remove(gone);
        form->ButtonChosenFiles->click();

        EXPECT_EQ(log.nonMV, QStringList{gone});
        EXPECT_EQ(log.conversions, (QList<QPair<QString, int32_t>>{{listName, 1}, {odd, 1}, {concName, 1}}));
        QStringList items;
        for (int i = 0; i < form->CheckListBoxFilesConverted->count(); ++i)
            items << form->CheckListBoxFilesConverted->item(i)->text();
        EXPECT_EQ(items, (QStringList{base + QStringLiteral("/bad\\xFF.lst (English)"),
                                      odd + QStringLiteral(" (English)"),
                                      base + QStringLiteral("/d\\xE9f/old\\xFE.cnc (English)")}))
            << "shown with their bad bytes escaped";
        QStringList results;
        for (int i = 0; i < form->ListBoxResults->count(); ++i)
            if (!form->ListBoxResults->item(i)->text().startsWith(QStringLiteral("note: ")))
                results << form->ListBoxResults->item(i)->text();
        EXPECT_EQ(results, QStringList{gone + QStringLiteral(": no such file")});

        // The converted files, under the names' own bytes.
        const QByteArray listOut = copyTo ? rawCopy + "/bad\xFF.lst" : rawList;
        const QByteArray concOut = copyTo ? rawCopy + "/d\xE9" "f/old\xFE.cnc" : rawConc;
        EXPECT_EQ(SavedSignature(TRawNames::read(listOut)), QByteArray(list_signature32[0]));
        EXPECT_EQ(SavedSignature(TRawNames::read(concOut)), QByteArray(list_signature32[10]));
        if (copyTo) {
            EXPECT_EQ(TRawNames::read(rawList), WordList16(EnglishList())) << "the old file stays as it was";
            EXPECT_TRUE(QFileInfo::exists(copy + u'/' + QFileInfo(odd).fileName()));
        }
        // Nothing but the converted files is left in their folders.
        EXPECT_EQ(QDir(copyTo ? copy : base).entryList(QDir::Files | QDir::Hidden).size(), 1)
            << "Qt lists only the names it can spell";
    }
}

// A save that fails names the file as the user sees it, a name that is not
// UTF-8 included, and gives the system's reason.
TEST_F(LegacyliftWindow, AFailedSaveOfANameThatIsNotUtf8NamesTheFileAsShown)
{
    TRawNames raw;
    const QByteArray rawBase = QFile::encodeName(base);
    raw.file(rawBase + "/caf\xE9.lst", WordList16(EnglishList()));
    TEventLog log;
    auto form = NewForm(&log);
    // The writer refuses without having met any system error, so the expected line ends at
    // "failed" with nothing after it. The search through the lines compares whole strings, which
    // makes that ending part of the check.
    form->SaveConverted = [](TMorvelinholder &, const QString &destination, QString &why) {
        return SaveFileAtomically(destination, [](QIODevice &) { return false; }, &why);
    };
    Run(*form, QStringLiteral("*.lst"), true);
    QStringList lines;
    for (int i = 0; i < form->ListBoxResults->count(); ++i)
        lines << form->ListBoxResults->item(i)->text();
    const QString shown = base + QStringLiteral("/caf\\xE9.lst");
    EXPECT_TRUE(lines.contains(shown + QStringLiteral(": could not be written: writing ") + copy +
                               QStringLiteral("/caf\\xE9.lst failed")))
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(QDir(copy).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
}

TEST_F(LegacyliftWindow, AFirstStartWithCopyToLeavesEveryOldFileAsItWas)
{
    // The user's default folder holds the old files; nothing is typed.
    const QString words = scratch.write(QStringLiteral("default/w.lst"), WordList16(EnglishList()));
    const QString conc = scratch.write(QStringLiteral("default/sub/c.cnc"), Conc32(SmallConc(true)));
    const QByteArray wordsBytes = ScratchDir::read(words);
    const QByteArray concBytes = ScratchDir::read(conc);
    TEventLog log;
    auto form = NewForm(&log);
    // Fatal because the rest of the test rests on it: with the box unticked the run would replace
    // the files that are meant to stay as they were.
    ASSERT_TRUE(form->CheckBoxCopy->isChecked());
    form->ComboBoxFileSpecs->setEditText(QStringLiteral("*.*"));
    form->ButtonFindFiles->click();
    form->ButtonChosenFiles->click();
    EXPECT_EQ(ScratchDir::read(words), wordsBytes);
    EXPECT_EQ(ScratchDir::read(conc), concBytes);
    EXPECT_EQ(log.conversions.size(), 2);
    // The copy folder lies inside the searched one, so the next search finds the copies too. They
    // are in the current format by then, and the second run leaves them unconverted instead of
    // copying them one level deeper.
    const QString converted = store.defaultFolder + QStringLiteral("/converted");
    TMVStored_File_rec rec;
    rec.filename = converted + QStringLiteral("/w.lst");
    EXPECT_TRUE(IsAMorvelin32BitFile(rec));
    rec.filename = converted + QStringLiteral("/sub/c.cnc");
    EXPECT_TRUE(IsAMorvelin32BitFile(rec));

    // A second run over the same folder meets the copies as current files
    // and still writes nothing onto an old file.
    form->ButtonFindFiles->click();
    form->ButtonChosenFiles->click();
    EXPECT_EQ(ScratchDir::read(words), wordsBytes);
    EXPECT_EQ(ScratchDir::read(conc), concBytes);
}

TEST_F(LegacyliftWindow, ACopyThatWouldLandOnAnOldFileIsRefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char *what;
        QString copyFolder;
        const char *clashing;  // the old file a copy would land on
    };
    // The third case is the least obvious: with copies going to the folder a below the base, the
    // copy of x.lst would land on a/x.lst, which is itself an old file. The fourth reaches the
    // searched folder under another name, so comparing the paths as text would not be enough.
    const Case cases[] = {
        {"the searched folder itself", base, "x.lst"},
        {"the searched folder with a trailing slash", base + u'/', "x.lst"},
        {"a folder below it whose files are old ones too", base + QStringLiteral("/a"), "a/x.lst"},
        {"a link to the searched folder", scratch.file(QStringLiteral("link")), "x.lst"},
    };
    // The link stores only a path. It therefore stays good although the base folder is removed and
    // made again in each pass of the loop.
    ASSERT_TRUE(QFile::link(base, scratch.file(QStringLiteral("link"))));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(base).removeRecursively();
        const QString first = Put(QStringLiteral("a/x.lst"), WordList16(EnglishList()));
        const QString second = Put(QStringLiteral("x.lst"), WordList16(EnglishList()));
        const QByteArray bytes = ScratchDir::read(first);
        // The time of the last change is kept as well as the bytes, since writing the same content
        // again would leave the bytes equal.
        const QDateTime touched = QFileInfo(first).lastModified();
        TEventLog log;
        auto form = NewForm(&log);
        form->ComboBoxFileSpecs->setEditText(QStringLiteral("*.lst"));
        form->ElFolderNameEditChooseFilesBaseFolder->SetText(base);
        form->ElFolderNameEditCopyFolder->SetText(c.copyFolder);
        form->ButtonFindFiles->click();
        // Cleared after the list has been built, so the single warning expected next can come only
        // from the attempt to start the run.
        recorder.seen.clear();
        form->ButtonChosenFiles->click();
        ASSERT_EQ(recorder.seen.size(), 1) << "a message";
        EXPECT_EQ(recorder.seen[0].notice.kind, TNoticeKind::Warning);
        // The message must name the old file by its place below the searched folder, even when the
        // copy folder was given as a link or with a trailing slash.
        EXPECT_TRUE(recorder.seen[0].notice.text.contains(QStringLiteral(" the old file ") +
                                                          scratch.file(QStringLiteral("data/")) + QString::fromLatin1(c.clashing)))
            << recorder.seen[0].notice.text.toStdString();
        EXPECT_TRUE(log.conversions.isEmpty());
        EXPECT_EQ(form->CheckListBoxFilesConverted->count(), 0);
        EXPECT_EQ(ScratchDir::read(first), bytes);
        EXPECT_EQ(ScratchDir::read(second), bytes);
        EXPECT_EQ(QFileInfo(first).lastModified(), touched);
        EXPECT_EQ(QDir(base + QStringLiteral("/a")).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }
}

TEST_F(LegacyliftWindow, EveryFileNotConvertedGetsOneResultsLineSayingWhyAndTheClosingLineCountsThem)
{
    OldConc badTag = SmallConc(false);
    badTag.folder_tag = 1185;
    OldWordList huge = EnglishList();
    huge.entries = std::numeric_limits<int32_t>::max();
    OldWordList keyWords = EnglishList();
    keyWords.signature = "Key Word List";
    // Starts as a sound file and is damaged at one place below, so that the reader gets as far as
    // the note count before anything is wrong.
    QByteArray absurd = Conc32(SmallConc(true));
    // The note count behind the signature and the settings.
    const int notesAt = 2 + int(QByteArray(list_signature32[10]).size()) + 296;
    // Writes the bytes FF FF FF 7F, lowest byte first, which is 2147483647, the largest signed
    // 32-bit number. A reader that reserved room by this count before comparing it with the file's
    // size would ask for far too much memory.
    for (int k = 0; k < 4; ++k)
        absurd[notesAt + k] = char(k < 3 ? 0xFF : 0x7F);
    struct Case {
        const char *what;
        QString name;
        QByteArray bytes;
        const char *why;
    };
    // Each reason is compared as the beginning of the line, because two of the messages go on with
    // a byte position that the test does not pin down.
    const Case cases[] = {
        {"a concordance cut short", QStringLiteral("cut.cnc"), Conc32(SmallConc(true)).left(120),
         "load failed: cut short: the file ends at byte 120, inside a record"},
        {"a bad record tag", QStringLiteral("tag.cnc"), Conc16(badTag),
         "load failed: a record tag of 1185 before byte "},
        {"an absurd count", QStringLiteral("count.cnc"), absurd,
         "load failed: a count of 2147483647 notes before byte "},
        {"2^31-1 words", QStringLiteral("huge.lst"), WordList16(huge),
         "conversion failed: the list announces 2147483647 words but holds 7"},
        {"not a suite file", QStringLiteral("text.lst"), "just a text\n", "not an old suite file"},
        {"an empty file", QStringLiteral("empty.lst"), QByteArray(), "not an old suite file"},
        {"a key-word list", QStringLiteral("kw.lst"), WordList16(keyWords),
         "an old \"Key Word List\" file, which is not converted (only word lists and concordances are)"},
    };
    const QString good = Put(QStringLiteral("a_good.lst"), WordList16(EnglishList()));
    for (const Case &c : cases)
        Put(c.name, c.bytes);
    // A copy that cannot be written: a file stands where its folder goes.
    const QString blocked = Put(QStringLiteral("blocked/w.lst"), WordList16(EnglishList()));
    scratch.write(QStringLiteral("copies/blocked"), "in the way");

    TEventLog log;
    auto form = NewForm(&log);
    Run(*form, QStringLiteral("*.*"), true);
    EXPECT_TRUE(recorder.seen.isEmpty()) << "no box";
    QStringList lines;
    for (int i = 0; i < form->ListBoxResults->count(); ++i)
        if (!form->ListBoxResults->item(i)->text().startsWith(QStringLiteral("note: ")))
            lines << form->ListBoxResults->item(i)->text();
    for (const Case &c : cases) {
        const QString prefix = scratch.file(QStringLiteral("data/")) + c.name + QStringLiteral(": ");
        const QStringList mine = lines.filter(prefix);
        // The filter finds the prefix anywhere in a line. The full path together with the colon
        // keeps one file's lines apart from those of another, and exactly one line is allowed.
        ASSERT_EQ(mine.size(), 1) << c.what << "\n" << lines.join(u'\n').toStdString();
        EXPECT_TRUE(mine[0].startsWith(prefix + QString::fromLatin1(c.why))) << c.what << ": " << mine[0].toStdString();
    }
    EXPECT_EQ(lines.filter(blocked + QStringLiteral(": ")),
              QStringList{blocked + QStringLiteral(": could not be written: the folder ") + copy +
                          QStringLiteral("/blocked cannot be made: a file of that name is in the way")});
    EXPECT_TRUE(lines.filter(good).isEmpty());
    // Seven damaged or unsuitable files and the one whose copy is blocked make eight lines; the
    // good file has none.
    EXPECT_EQ(lines.size(), 8);
    // Nine files were found by the mask. The plain text and the empty file are not suite files,
    // which leaves 7; one is converted, so 8 of 9 are not.
    EXPECT_EQ(form->Label1->text(), QStringLiteral("Found 7 Morvelin files & converted 1; 8 of 9 files not converted"));
    // Nothing read of the damaged files is held once the run goes on.
    const TConversionRun &run = form->ConversionRun();
    // The run object is reused from file to file, so whatever a failed load left in these buffers
    // would be carried into the next one. All of them must be empty once the run is over.
    EXPECT_TRUE(run.SR.empty() && run.s.empty() && run.w.empty());
    EXPECT_FALSE(run.dir_info || run.file_info || run.colloc || run.conc || run.conc_notes);
    EXPECT_EQ(log.conversions.size(), 3) << "the good file, and the two that loaded but were not converted";
}

TEST_F(LegacyliftWindow, ALinkToAnOldFileIsConvertedAndEveryOtherLinkGetsALineSayingWhy)
{
    const QString words = Put(QStringLiteral("w.lst"), WordList16(EnglishList()));
    Put(QStringLiteral("sub/inner.txt"), "a text");
    // The targets are relative and are resolved from the folder the link is in, here the base
    // folder. The two loop links point at each other, so following them never reaches a file.
    ASSERT_TRUE(QFile::link(QStringLiteral("w.lst"), base + QStringLiteral("/link.lst")));
    ASSERT_TRUE(QFile::link(QStringLiteral("missing.lst"), base + QStringLiteral("/dangling.lst")));
    ASSERT_TRUE(QFile::link(QStringLiteral("loop2.lst"), base + QStringLiteral("/loop1.lst")));
    ASSERT_TRUE(QFile::link(QStringLiteral("loop1.lst"), base + QStringLiteral("/loop2.lst")));
    ASSERT_TRUE(QFile::link(QStringLiteral("sub"), base + QStringLiteral("/linkdir")));
    const QByteArray bytes = ScratchDir::read(words);
    TEventLog log;
    auto form = NewForm(&log);
    Run(*form, QStringLiteral("*.lst"), true);
    TMVStored_File_rec rec;
    rec.filename = copy + QStringLiteral("/link.lst");
    // The copy has the name of the link, not of its target, and w.lst gets a copy of its own. Two
    // names for one file therefore give two copies.
    EXPECT_TRUE(IsAMorvelin32BitFile(rec)) << "the link's file, converted under the link's name";
    EXPECT_EQ(ScratchDir::read(words), bytes);
    QStringList lines;
    for (int i = 0; i < form->ListBoxResults->count(); ++i)
        lines << form->ListBoxResults->item(i)->text();
    for (const char *line : {"dangling.lst: a link to nothing", "linkdir: a link to a folder, not followed",
                             "loop1.lst: a link that loops", "loop2.lst: a link that loops"})
        EXPECT_TRUE(lines.contains(base + u'/' + QString::fromLatin1(line))) << line << "\n"
                                                                             << lines.join(u'\n').toStdString();
    // Only w.lst and link.lst lead to an old file. The dangling link, the two loops and the link
    // to a folder make up the other 4 of 6, although linkdir does not fit the mask.
    EXPECT_EQ(form->Label1->text(), QStringLiteral("Found 2 Morvelin files & converted 2; 4 of 6 files not converted"));
}

TEST_F(LegacyliftWindow, ABaseFolderThatCannotBeWalkedSaysWhyNothingWasFound)
{
    ASSERT_TRUE(QFile::link(QStringLiteral("loop2"), scratch.file(QStringLiteral("loop1"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("loop1"), scratch.file(QStringLiteral("loop2"))));
    struct Case {
        QString folder;
        const char *why;
    };
    const Case cases[] = {
        {scratch.file(QStringLiteral("missing")), "no such folder"},
        {scratch.file(QStringLiteral("loop1")), "a link that loops"},
        {help, "not a folder"},
    };
    // One window serves all three cases, so each search has to replace the reason left by the one
    // before. The last case gives the help text's path, an ordinary file where a folder is
    // expected.
    auto form = NewForm();
    for (const Case &c : cases) {
        form->ElFolderNameEditChooseFilesBaseFolder->SetText(c.folder);
        form->ButtonFindFiles->click();
        EXPECT_EQ(form->Label1->text(), QStringLiteral("0 found: ") + c.folder + QStringLiteral(": ") +
                                            QString::fromLatin1(c.why));
        EXPECT_FALSE(form->ButtonChosenFiles->isEnabled());
    }
}

TEST_F(LegacyliftWindow, OldConcordancesKeepTheirLettersAndTheirLanguage)
{
    // Line texts and names as the old programs wrote them (Python's
    // str.encode of the texts below).
    OldConc russian = SmallConc(true);
    russian.settings.language = Russian;
    // One byte per letter in code page 1251, the Windows code page for Cyrillic. Read as 1252 the
    // same bytes would give accented Latin letters, so a wrong code page shows in the text itself.
    russian.settings.concordance_word = "\xF1\xEA\xE0\xE7\xE0\xEB";  // сказал
    russian.folders = {"C:\\\xD2\xC5\xCA\xD1\xD2\xDB"};            // C:\ТЕКСТЫ
    russian.details[0].name = "\xD7\xC5\xD5\xCE\xC2.TXT";         // ЧЕХОВ.TXT
    russian.lines[0].line = "\xEE\xED \xF1\xEA\xE0\xE7\xE0\xEB \xF7\xF2\xEE \xFD\xF2\xEE \xE1\xFB\xEB\xEE";
    OldConc english = SmallConc(true);
    english.settings.concordance_word = "cr\xE8me";
    english.lines[0].line = "caf\xE9, na\xEFve, cr\xE8me br\xFBl\xE9" "e";
    // A Russian word list converted first leaves Cyrillic in force.
    OldWordList words = WordListOf({{"A", 3}, {"B", 2}}, true, Russian);
    words.codepage = 1251;
    // The leading letters fix the order: a Russian word list, then an English, a Russian and again
    // an English concordance. Each concordance follows a file in the other language, so a code
    // page or language left over from the file before would spoil its text.
    Put(QStringLiteral("a_russian.lst"), WordList16(words));
    Put(QStringLiteral("b_english.cnc"), Conc32(english));
    Put(QStringLiteral("c_russian.cnc"), Conc32(russian));
    Put(QStringLiteral("d_english.cnc"), Conc32(english));
    TEventLog log;
    auto form = NewForm(&log);
    Run(*form, QStringLiteral("*.*"), true);
    ASSERT_EQ(log.conversions.size(), 4);

    struct Want {
        const char *file;
        const char *line;
        const char *word;
        const char *text;
        uint32_t lcid;
        const char *language;
    };
    const Want wants[] = {
        {"b_english.cnc", "caf\xC3\xA9, na\xC3\xAFve, cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e", "cr\xC3\xA8me",
         "C:\\texts\\story.txt", 2057, "English"},
        {"c_russian.cnc",
         "\xD0\xBE\xD0\xBD \xD1\x81\xD0\xBA\xD0\xB0\xD0\xB7\xD0\xB0\xD0\xBB \xD1\x87\xD1\x82\xD0\xBE "
         "\xD1\x8D\xD1\x82\xD0\xBE \xD0\xB1\xD1\x8B\xD0\xBB\xD0\xBE",
         "\xD1\x81\xD0\xBA\xD0\xB0\xD0\xB7\xD0\xB0\xD0\xBB",
         "C:\\\xD0\xA2\xD0\x95\xD0\x9A\xD0\xA1\xD0\xA2\xD0\xAB\\\xD0\xA7\xD0\x95\xD0\xA5\xD0\x9E\xD0\x92.TXT", 1049,
         "Russian"},
        {"d_english.cnc", "caf\xC3\xA9, na\xC3\xAFve, cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e", "cr\xC3\xA8me",
         "C:\\texts\\story.txt", 2057, "English"},
    };
    for (const Want &w : wants) {
        SCOPED_TRACE(w.file);
        T_WholeConcordHolder back;
        ASSERT_TRUE(back.ReadWholeFromFile(copy + u'/' + QString::fromLatin1(w.file), 1));
        ASSERT_EQ(back.ConcordanceList().Count(), 1);
        // The expected texts are in UTF-8 while the old files used one byte per letter, so the
        // comparison is made on decoded strings. Line, search word and file name are each checked,
        // as each could be decoded on its own path.
        EXPECT_EQ(back.ConcordanceList().Line(0)->LineText(), QString::fromUtf8(w.line));
        EXPECT_EQ(QString(reinterpret_cast<const QChar *>(back.fSettings.search_word.data())), QString::fromUtf8(w.word));
        EXPECT_EQ(back.Filenames().FullFilename(0), QString::fromUtf8(w.text));
        EXPECT_EQ(uint32_t(back.TextSettings_Language().LCID), w.lcid);
        EXPECT_EQ(NameOf(back.TextSettings_Language()), QString::fromLatin1(w.language));
        EXPECT_EQ(back.ConcordanceList().LCID(), w.lcid);
    }
    EXPECT_EQ(form->CheckListBoxFilesConverted->item(2)->text(),
              base + QStringLiteral("/c_russian.cnc (Russian)"));
}

TEST_F(LegacyliftWindow, CodePageResetsAndTheMissingLanguageFileAreResultsNotBoxes)
{
    // Puts the default search places for the language file in force. The note about the missing
    // file must name each of them, which tells the user where it could go.
    LegacyState().langinfo_places = DefaultLanguageInfoPlaces();
    OldWordList russian = WordListOf({{"A", 3}, {"B", 2}}, true, Russian);
    russian.codepage = 1252;  // does not suit Russian: reset
    for (int i = 0; i < 3; ++i) {
        // The names sort as 0e, 0r, 1e, 1r, 2e, 2r, so the language changes at each file. Three
        // lists need the same code page reset, yet the note may stand only once.
        Put(QStringLiteral("%1e.lst").arg(i), WordList16(EnglishList()));
        Put(QStringLiteral("%1r.lst").arg(i), WordList16(russian));
    }
    TEventLog log;
    auto form = NewForm(&log);
    Run(*form, QStringLiteral("*.lst"), true);
    EXPECT_TRUE(recorder.seen.isEmpty());
    EXPECT_EQ(log.conversions.size(), 6);
    QStringList notes;
    for (int i = 0; i < form->ListBoxResults->count(); ++i)
        notes << form->ListBoxResults->item(i)->text();
    // Notes about the run stand on their own lines, each once a run however
    // often the run switches language.
    const QStringList missing = notes.filter(QStringLiteral("Couldn't find"));
    ASSERT_EQ(missing.size(), 1) << notes.join(u'\n').toStdString();
    EXPECT_TRUE(missing[0].startsWith(QStringLiteral("note: Couldn't find "))) << missing[0].toStdString();
    for (const QString &place : DefaultLanguageInfoPlaces())
        EXPECT_TRUE(missing[0].contains(place)) << place.toStdString();
    EXPECT_EQ(notes.filter(QStringLiteral("Codepage reset")),
              QStringList{QStringLiteral("note: Codepage reset to 1251 to suit Russian")})
        << notes.join(u'\n').toStdString();
    EXPECT_EQ(form->Label1->text(), QStringLiteral("Found 6 Morvelin files & converted 6; 0 of 6 files not converted"));
}

TEST_F(LegacyliftWindow, ALongFileNameKeepsTheWindowItsWidth)
{
    const QString folder = testsupport::LongFolderPath(QStringLiteral("long"));
    Put(folder + QStringLiteral("/w.lst"), WordList16(EnglishList()));
    auto form = NewForm();
    QString shown, whole;
    form->SetTellConversion([&](const QString &, int32_t) {
        // The label must be read while the run is under way. It keeps the whole path as its text
        // and draws a shortened one, and only the drawn form may contain the ellipsis.
        shown = form->Label2->shownText();
        whole = form->Label2->text();
        return true;
    });
    // The whole run happens inside the width check, so a widening that appears for one file and
    // goes away again is meant to be caught too.
    testsupport::ExpectWidthKeptWhile(*form, [&] { Run(*form, QStringLiteral("*.lst"), true); });
    EXPECT_EQ(whole, base + QLatin1Char('/') + folder + QStringLiteral("/w.lst"));
    EXPECT_TRUE(shown.contains(u'\u2026')) << shown.toStdString();
}

TEST_F(LegacyliftWindow, ProgressMovesFileByFile)
{
    for (int i = 0; i < 4; ++i)
        Put(QStringLiteral("w%1.lst").arg(i), WordList16(EnglishList()));
    auto form = NewForm();
    QList<int> values;
    QStringList files;
    QStringList counts;
    form->SetTellConversion([&](const QString &, int32_t) {
        values << form->ProgressBar1->value();
        files << form->Label2->text();
        counts << form->Label3->text();
        return true;
    });
    Run(*form, QStringLiteral("*.lst"), true);
    // The report on a file comes before the bar moves on, so the first is seen at 0 and the fourth
    // at 3, while the text already reads "1 of 4" to "4 of 4". The bar reaches its maximum only
    // after the last report.
    EXPECT_EQ(values, (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(files, (QStringList{base + QStringLiteral("/w0.lst"), base + QStringLiteral("/w1.lst"),
                                  base + QStringLiteral("/w2.lst"), base + QStringLiteral("/w3.lst")}));
    EXPECT_EQ(counts, (QStringList{"1 of 4", "2 of 4", "3 of 4", "4 of 4"}));
    EXPECT_EQ(form->ProgressBar1->value(), form->ProgressBar1->maximum());
}

TEST_F(LegacyliftWindow, TheQuestionOffersTheFilesLanguageAndLeavesTheWindowItsSize)
{
    const std::vector<WordFreq> words = {{"DAS", 5}, {"DIE", 9}};
    Put(QStringLiteral("SubDir/MyWords.LST"), WordList16(WordListOf(words, true, German)));
    auto form = NewForm();
    form->show();
    // Lets the layout settle before the size is taken; otherwise the comparison at the end could
    // measure the first layout and not the question.
    QCoreApplication::processEvents();
    const QSize before = form->size();
    QString offered;
    QSize asking;
    TQuestionAnswerer answerer(*form, [&](TForm2 &f) {
        // The current item is read before OK is pressed, because it is the offer being tested: the
        // file names German, so German has to be selected already. With no selection the string
        // stays empty and the check fails without a crash.
        offered = f.ListBoxLanguages->currentItem() ? f.ListBoxLanguages->currentItem()->text() : QString();
        asking = f.size();
        f.ButtonOK->click();
    });
    Run(*form, QStringLiteral("*.lst"), true);
    QCoreApplication::processEvents();
    ASSERT_EQ(answerer.asked, 1);
    EXPECT_EQ(offered, QStringLiteral("German"));
    EXPECT_EQ(answerer.titles.value(0), QStringLiteral("MyWords.LST: language?"));
    EXPECT_EQ(asking.width(), before.width()) << "the question takes room from the lists";
    EXPECT_EQ(form->size(), before);
    EXPECT_EQ(form->CheckListBoxFilesConverted->item(0)->text(),
              base + QStringLiteral("/SubDir/MyWords.LST (German)"));
}

TEST_F(LegacyliftWindow, AtTheDefaultSizeTheQuestionAndTheResultsReadWithoutClipping)
{
    const std::vector<WordFreq> words = {{"DAS", 5}, {"DIE", 9}};
    const QString longName = QStringLiteral("a_very_long_name_of_an_old_word_list_from_the_nineties_%1.lst");
    Put(longName.arg(1), WordList16(WordListOf(words, true, German)));
    Put(QStringLiteral("b.lst"), WordList16(WordListOf(words, true, German)));
    // A name with 120 letters in a row gives a results line without blanks to break at, the
    // hardest case for the wrapping checked at the end.
    Put(QStringLiteral("c_") + QString(120, u'x') + QStringLiteral(".lst"), "not an old file, with a long name");
    auto form = NewForm();
    form->show();
    QCoreApplication::processEvents();
    ASSERT_EQ(form->size(), QSize(640, 460));
    struct Seen {
        QString title;
        int boxWidth = 0;
        int listWidth = 0;
    };
    QList<Seen> seen;
    TQuestionAnswerer answerer(*form, [&](TForm2 &f) {
        // The widths are right only after the layout has made room for the question. Handling
        // events here also lets the answerer's timer fire again, and its guard then keeps this
        // question from being counted twice.
        QCoreApplication::processEvents();
        seen.append({f.GroupBoxConfirm->title(), f.GroupBoxConfirm->width(), f.ListBoxLanguages->viewport()->width()});
        f.ButtonOK->click();
    });
    Run(*form, QStringLiteral("*.lst"), true);
    ASSERT_EQ(seen.size(), 2);
    const QFontMetrics metrics(form->GroupBoxConfirm->font());
    int longest = 0;
    // Measures the widest name over the whole list, so a longer language name added later is
    // covered without touching the test.
    for (int i = 0; i < form->ListBoxLanguages->count(); ++i)
        longest = std::max(longest, metrics.horizontalAdvance(form->ListBoxLanguages->item(i)->text()));
    for (const Seen &s : seen) {
        SCOPED_TRACE(s.title.toStdString());
        EXPECT_TRUE(s.title.endsWith(QStringLiteral(": language?")));
        EXPECT_GT(s.boxWidth, metrics.horizontalAdvance(s.title)) << "the title fits its box";
        EXPECT_GE(s.listWidth, longest) << "every language name fits the list";
    }
    // The long file name would not fit the title in full, so it must differ from the plain name
    // and still end with the question, while the short b.lst stays whole.
    EXPECT_NE(seen[0].title, longName.arg(1) + QStringLiteral(": language?")) << "a long name is cut in its middle";
    EXPECT_EQ(seen[1].title, QStringLiteral("b.lst: language?"));
    EXPECT_EQ(form->size(), QSize(640, 460));

    // Each results line wraps within the list.
    QListWidget *results = form->ListBoxResults;
    ASSERT_GT(results->count(), 0);
    for (int i = 0; i < results->count(); ++i)
        EXPECT_LE(results->visualItemRect(results->item(i)).right(), results->viewport()->width()) << i;
    EXPECT_FALSE(results->horizontalScrollBar()->isVisible());
}

TEST_F(LegacyliftWindow, AMaskIsKeptAsTyped)
{
    auto form = NewForm();
    form->show();
    // Keys reach the box as the user's do: its window active, the box with
    // the focus.
    QApplication::setActiveWindow(form.get());
    QLineEdit *edit = form->ComboBoxFileSpecs->lineEdit();
    // Turns a typed character into its Qt key code. Only the star, the full stop and lower-case
    // letters are covered, the letters by their distance from a: l is 11 after it and gives Key_L.
    const auto keyOf = [](char c) {
        return c == '*' ? Qt::Key_Asterisk : c == '.' ? Qt::Key_Period : Qt::Key(Qt::Key_A + (c - 'a'));
    };
    // Each text is only the beginning of a mask. A combo box that can be edited completes such a
    // beginning from its entries by default, and the test requires the text to stay as typed.
    for (const char *typed : {"*", "*.l", "*.c"}) {
        edit->clear();
        edit->setFocus();
        for (const char c : QByteArray(typed)) {
            QKeyEvent press(QEvent::KeyPress, keyOf(c), Qt::NoModifier, QString(QLatin1Char(c)));
            // sendEvent delivers at once and does not take the event over, so an event on the
            // stack is enough here. Both press and release are sent for each character.
            QApplication::sendEvent(edit, &press);
            QKeyEvent release(QEvent::KeyRelease, keyOf(c), Qt::NoModifier, QString(QLatin1Char(c)));
            QApplication::sendEvent(edit, &release);
        }
        EXPECT_EQ(form->ComboBoxFileSpecs->currentText(), QString::fromLatin1(typed));
    }
}

TEST_F(LegacyliftWindow, AFailingHandlerEndsTheRunWithAClearErrorAndTheWindowIdle)
{
    Put(QStringLiteral("a.lst"), WordList16(EnglishList()));
    Put(QStringLiteral("b.lst"), WordList16(EnglishList()));
    auto form = NewForm();
    int calls = 0;
    // The counter is raised before it is compared, so the first call already gives 1 < 1 and
    // returns false. A second call would raise it to 2, which the check on the count would show.
    form->SetTellConversion([&calls](const QString &, int32_t) { return ++calls < 1; });
    Run(*form, QStringLiteral("*.lst"), true);
    EXPECT_EQ(calls, 1) << "the run ends at the first failure";
    EXPECT_TRUE(form->finished);
    // A failure in a handler must leave the window as a normal end does: no run in progress, the
    // finished flag set and the waiting cursor removed. Otherwise the list buttons would go on
    // doing nothing.
    EXPECT_FALSE(form->Running());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_FALSE(recorder.seen.isEmpty());
    EXPECT_EQ(recorder.seen.back().notice.kind, TNoticeKind::Error);
    EXPECT_TRUE(recorder.seen.back().notice.text.contains(QStringLiteral("TellConversion")));
    EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral("/b.lst")));
}

}  // namespace
