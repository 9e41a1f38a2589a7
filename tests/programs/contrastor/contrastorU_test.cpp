/*
 * Drives the Contrastor window from the outside and checks what it shows, saves and writes. In the
 * usual path a word list goes into a scratch folder, FillFiles enters the two file names, Compute
 * presses the button and deals with the column and row chooser, and Report and Body give back the
 * written report and its result lines. Notices, opened URLs and the chooser's offer are caught in
 * shared fixture members, so a test that runs twice has to clear what it counts. Settings pass
 * from one TForm1 to the next through the ini file: a form created later in a test starts from
 * what the earlier one saved. Towards the end, one test starts the built program as a separate
 * process and another calls the list reader directly under a memory limit.
 */
#include "contrastor_window_fixture.h"

#include "address_space.h"
#include "programs/contrastor/text_file_lines.h"
#include "shell/readandsaveini.h"
#include "unprivileged_run.h"

#include <QLineEdit>

namespace {

using namespace contrastorwindow;
using testsupport::ScratchDir;

}  // namespace

TEST_F(ContrastorWindow, FirstStartShowsTheFactoryDefaultsOnNamedControls)
{
    TForm1 form;
    EXPECT_EQ(form.windowTitle(), Tool_Name(kContrastorTool));
    // Controls are looked up by object name because the name is more than a label: the ini file
    // uses it too, as the section "SpinEditStartMatch" read further down shows. Renaming that
    // control would silently lose a user's saved value.
    for (const char *name :
         {"ElFilenameEditInput", "ElFilenameEditOutput", "CheckBoxNumberOutput", "CheckBoxShowFrequency",
          "CheckBoxShowRule", "AdvComboBoxSeparator", "EditSuffixes", "SpinEditMinLength", "SpinEditMaxFreq",
          "SpinEditStartMatch", "CheckBoxAnagrams", "CheckBoxInsertions", "CheckBoxSwappedLetters",
          "CheckBox1LetterDifference", "CheckBoxAllWords", "EditAllWordsStartLetters", "ButtonFactoryDefaults",
          "ButtonCompute", "ButtonStop", "ButtonResults", "StatusBar1", "PCProgressBar1", "TabSheetFiles",
          "TabSheetRules"})
        EXPECT_NE(form.findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(form.AdvComboBoxSeparator->currentIndex(), 0);
    EXPECT_EQ(form.AdvComboBoxSeparator->count(), 3);
    // Entry 0 of the separator box stands for a comma. The form has already copied that choice
    // into its work object here, before any run has started.
    EXPECT_EQ(form.Work().separator, QLatin1Char(','));
    EXPECT_FALSE(form.CheckBoxAnagrams->isChecked());
    EXPECT_TRUE(form.CheckBoxInsertions->isChecked());
    EXPECT_TRUE(form.CheckBoxSwappedLetters->isChecked());
    EXPECT_TRUE(form.CheckBox1LetterDifference->isChecked());
    // The value is the first letter compared, counted from 1, so 1 means that no letter is
    // ignored. The text of the same box shows one less, as later tests check.
    EXPECT_EQ(form.SpinEditStartMatch->value(), 1);
    EXPECT_EQ(form.SpinEditMinLength->value(), 5);
    EXPECT_EQ(form.SpinEditMaxFreq->value(), 10);
    EXPECT_TRUE(form.CheckBoxNumberOutput->isChecked());
    EXPECT_TRUE(form.EditSuffixes->text().isEmpty());
    EXPECT_EQ(form.EditAllWordsStartLetters->text(), QStringLiteral("A"));
    EXPECT_EQ(form.ElFilenameEditInput->Text(), texts);
    EXPECT_EQ(form.ElFilenameEditOutput->Text(), readWrite + QStringLiteral("/temp/typos.txt"));
    // The default output lies in a temp folder below the read-write folder. That folder has to
    // exist as soon as the form does, or the default name could not be written to.
    EXPECT_TRUE(QFileInfo(readWrite + QStringLiteral("/temp")).isDir());
    EXPECT_EQ(form.StatusPanelText(4), MVFactoryDefaults.toString());
    EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheetFiles);
    EXPECT_EQ(form.ElFilenameEditInput->DialogFilter(), QStringLiteral("Text files (*.txt);;All files (*.*)"));
}

// A restart is played by two forms in one test. The first lives in an inner block, and its end is
// what gets the settings into the ini file; the second form then has only that file to learn them
// from. Nearly every value set differs from its factory default, so a setting that was not saved
// shows up as the default.
TEST_F(ContrastorWindow, OptionsSpinValuesAndFileNamesSurviveARestart)
{
    const QString input = dir.write(QStringLiteral("words.txt"), "x");
    const QString output = dir.file(QStringLiteral("out.txt"));
    {
        TForm1 form;
        FillFiles(form, input, output);
        form.AdvComboBoxSeparator->setCurrentIndex(2);
        form.CheckBoxAnagrams->setChecked(true);
        form.CheckBoxInsertions->setChecked(false);
        form.CheckBoxNumberOutput->setChecked(false);
        form.CheckBoxAllWords->setChecked(true);
        form.EditSuffixes->setText(QStringLiteral("se"));
        form.SpinEditMinLength->setValue(3);
        form.SpinEditMaxFreq->setValue(77);
        form.SpinEditStartMatch->setValue(2);
    }
    const QByteArray ini = ScratchDir::read(IniFile());
    // The bytes FF FE are the byte order mark of little-endian UTF-16, so this pins the encoding
    // of the settings file as well as its contents.
    EXPECT_TRUE(ini.startsWith("\xFF\xFE"));

    TForm1 form;
    EXPECT_EQ(form.ElFilenameEditInput->Text(), input);
    EXPECT_EQ(form.ElFilenameEditOutput->Text(), output);
    EXPECT_EQ(form.AdvComboBoxSeparator->currentIndex(), 2);
    EXPECT_EQ(form.Work().separator, QLatin1Char('\t'));
    EXPECT_TRUE(form.CheckBoxAnagrams->isChecked());
    EXPECT_FALSE(form.CheckBoxInsertions->isChecked());
    EXPECT_FALSE(form.CheckBoxNumberOutput->isChecked());
    EXPECT_TRUE(form.CheckBoxAllWords->isChecked());
    // The restored check box must also have its side effect: with "all words" on, the maximum
    // frequency is greyed out. Its value of 77 is kept all the same, as checked below, and is
    // there again when the box is cleared.
    EXPECT_FALSE(form.SpinEditMaxFreq->isEnabled());
    EXPECT_EQ(form.EditSuffixes->text(), QStringLiteral("se"));
    EXPECT_EQ(form.SpinEditMinLength->value(), 3);
    EXPECT_EQ(form.SpinEditMaxFreq->value(), 77);
    EXPECT_EQ(form.SpinEditStartMatch->value(), 2);

    // Factory defaults put the rules back.
    form.ButtonFactoryDefaults->click();
    EXPECT_FALSE(form.CheckBoxAnagrams->isChecked());
    EXPECT_TRUE(form.CheckBoxInsertions->isChecked());
    EXPECT_EQ(form.AdvComboBoxSeparator->currentIndex(), 0);
    EXPECT_EQ(form.SpinEditMinLength->value(), 5);
    // Nothing went to the test program's own documents folder.
    EXPECT_FALSE(QFileInfo::exists(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                                   QStringLiteral("/mvelin6")));
}

// The six words are chosen so that each rule in force finds something and one word finds nothing.
// "shoe" is compared but gets no line: its only likeness is to "hose", as an anagram, and that
// rule is off. This is why the header counts 6 words while the report has 5 numbered lines.
TEST_F(ContrastorWindow, ComputeWritesTheHeaderTheNumberedLinesAndTheClosingStars)
{
    const QString input = WriteList(QStringLiteral("words.txt"), {QStringLiteral("house\t3"), QStringLiteral("horse\t2"),
                                                                 QStringLiteral("houses\t1"), QStringLiteral("shoe\t4"),
                                                                 QStringLiteral("hose\t5"), QStringLiteral("mouse\t1")});
    const QString output = dir.file(QStringLiteral("out/report.txt"));
    QDir().mkpath(dir.file(QStringLiteral("out")));
    TForm1 form;
    // The factory minimum is 5, which would shut out "hose" and "shoe". With 4 the words span
    // three lengths, so partners one letter shorter and one letter longer are both tried.
    form.SpinEditMinLength->setValue(4);
    FillFiles(form, input, output);
    Compute(form, 1, 4);
    EXPECT_TRUE(chooserShown);
    // The list has three heading rows before its words, so the form detects column 1 and row 4 by
    // itself. The same pair is then confirmed as the choice, and the header repeats it as "from
    // row 4".
    EXPECT_EQ(chooserOffered, std::make_pair(1, 4));
    EXPECT_TRUE(notices.notices.isEmpty()) << NoticeTexts().join(QLatin1Char('|')).toStdString();

    bool marked = false;
    const QStringList report = Report(output, &marked);
    EXPECT_TRUE(marked);
    const QStringList header = {
        QStringLiteral("Contrastor analysis  ") + FormatDateTime(QStringLiteral("ddddd"), Date()),
        QStringLiteral("6 lines read from ") + input + QStringLiteral(" (from row 4); 6 words compared"),
        QStringLiteral("Rules:"),
        QStringLiteral("\tone letter inserted or deleted: yes"),
        QStringLiteral("\ttwo letters swapped: yes"),
        QStringLiteral("\tone letter different: yes"),
        QStringLiteral("\tanagrams: no"),
        QStringLiteral("Settings:"),
        QStringLiteral("\tminimum match: 1 letters"),
        QStringLiteral("\tminimum length: 4 letters"),
        QStringLiteral("\tdisregarding the first 0 letters"),
        QStringLiteral("\tchecking all words"),
        QStringLiteral("\tmaximum frequency for one letter different: 10"),
        kStars,
    };
    ASSERT_GE(report.size(), header.size());
    EXPECT_EQ(report.mid(0, header.size()), header);
    // Sorted words of each length from the minimum on; partners in list order.
    const QStringList body = {
        QStringLiteral("1\those\t(5)\thorse(2)[Insert],house(3)[Insert] "),
        QStringLiteral("2\thorse\t(2)\those(5)[Insert],house(3)[1-letter] "),
        QStringLiteral("3\thouse\t(3)\those(5)[Insert],horse(2)[1-letter] ,mouse(1)[1-letter] ,houses(1)[Insert] "),
        QStringLiteral("4\tmouse\t(1)\thouse(3)[1-letter]"),
        QStringLiteral("5\thouses\t(1)\thouse(3)[Insert]"),
        kStars,
    };
    // Lines are numbered across all lengths without starting again: "hose" is 1, the five-letter
    // words are 2 to 4 and "houses" is 5. For "house" the partners come as 4 letters, then 5, then
    // 6, and within one length in sorted order.
    EXPECT_EQ(Body(report), body);
    EXPECT_EQ(form.StatusPanelText(4), QStringLiteral("5 lines of output"));
    // Panel 2 carries the bare number of output lines, 5 here and not the 6 words compared.
    EXPECT_EQ(form.StatusPanelText(2), QStringLiteral("5"));
    EXPECT_FALSE(form.computing);

    // Results opens the report in the editor.
    form.ButtonResults->click();
    ASSERT_EQ(openedUrls.size(), 1);
    EXPECT_EQ(openedUrls[0].toLocalFile(), output);
    // With the report gone the button must not open anything, so the number of opened URLs stays
    // at 1.
    QFile::remove(output);
    form.ButtonResults->click();
    EXPECT_EQ(openedUrls.size(), 1);
}

// The header's counts, recounted by Python from the list's bytes: the lines
// read from the first row on (empty ones aside) and, of them, the words
// whose length and frequency let them in, on a list where the two differ
// widely (some 300 lines, a few words).
TEST_F(ContrastorWindow, TheHeaderCountsTheLinesReadAndTheWordsComparedAsARecountDoes)
{
    // The seed is fixed and the numbers are taken with a plain remainder. The standard lays down
    // the sequence of std::mt19937 but not the results of its distributions, so this gives the
    // same list with every library.
    std::mt19937 random(11);
    const QString letters = QStringLiteral("aehmorstu");
    QStringList rows;
    for (int i = 0; i < 320; ++i) {
        // The rows 7, 47, 87 and so on to 287 hold only blanks. That is 8 of the 320, which leaves
        // 312 lines that count as read.
        if (i % 40 == 7) {
            rows.append(QStringLiteral("  "));
            continue;
        }
        QString word;
        const int length = 2 + int(random() % 7);
        for (int k = 0; k < length; ++k)
            word += letters[int(random() % letters.size())];
        const int frequency = int(random() % 90);
        // Rows 3, 53, 103 and so on carry a frequency with a thousands separator. It must be read
        // as 1234 and so be refused as above 10; taken as 1, the word would wrongly be let in.
        rows.append(word + QLatin1Char('\t') + (i % 50 == 3 ? QStringLiteral("1,234") : QString::number(frequency)));
    }
    const QString input = WriteList(QStringLiteral("words.txt"), rows);
    const QString output = dir.file(QStringLiteral("report.txt"));
    TForm1 form;
    FillFiles(form, input, output);
    Compute(form);
    ASSERT_TRUE(chooserShown);
    EXPECT_EQ(chooserOffered, std::make_pair(1, 4));

    // The script repeats the form's rules independently. It drops the byte order mark and the
    // empty piece after the last line break, skips the three heading rows, and takes commas and
    // points out of the number. A word counts with 5 to 100 letters and a frequency from 1 to 10,
    // both ends included, which matches the factory settings in force here.
    const char *script = R"(
import sys
lines = open(sys.argv[1], 'rb').read().decode('utf-8-sig').split('\r\n')[:-1]
read = words = 0
for line in lines[3:]:
    line = line.strip()
    if not line:
        continue
    read += 1
    word, frequency = [f.strip() for f in line.split('\t')[:2]]
    frequency = int(frequency.replace(',', '').replace('.', ''))
    if 5 <= len(word) <= 100 and 1 <= frequency <= 10:
        words += 1
print(read, words)
)";
    QProcess python;
    // With "-c" Python puts "-c" itself in sys.argv[0], so the list's path arrives in the script
    // as sys.argv[1].
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), input});
    ASSERT_TRUE(python.waitForFinished(60000) && python.exitCode() == 0) << python.readAllStandardError().toStdString();
    const QStringList counted = QString::fromUtf8(python.readAllStandardOutput()).simplified().split(u' ');
    // Both numbers must be there before they are indexed below; a script that printed nothing
    // would otherwise end the test program instead of failing the test.
    ASSERT_EQ(counted.size(), 2);
    // Far apart, as a user meets them: the words are not the lines.
    EXPECT_GT(counted[0].toInt(), 20 * counted[1].toInt());
    // Zero words would satisfy the ratio above without proving anything, so at least one word must
    // have been let in. Together the two checks allow 1 to 15 words on 312 lines, since 20 times
    // 15 is 300 and 20 times 16 is already 320.
    EXPECT_GT(counted[1].toInt(), 0);
    const QStringList report = Report(output);
    ASSERT_GE(report.size(), 2);
    EXPECT_EQ(report[1].toStdString(), (counted[0] + QStringLiteral(" lines read from ") + input +
                                        QStringLiteral(" (from row 4); ") + counted[1] +
                                        QStringLiteral(" words compared"))
                                           .toStdString());
}

TEST_F(ContrastorWindow, LoadingRefusesWhatThePartsOfALineDoNotAllow)
{
    const QString input = WriteList(
        QStringLiteral("words.txt"),
        {QStringLiteral("plant\t1,234"),          // 1234: above the maximum of 10
         QStringLiteral("plans\t0"),              // never loaded
         QStringLiteral("plane\tmany"),           // not a number
         QStringLiteral("plank\t99999999999"),    // beyond 32 bits
         QStringLiteral("plait\t1.0"),            // "10"
         QStringLiteral("plain\t3\textra\tmore"), // extra fields
         QStringLiteral("place"),                 // no tab
         QStringLiteral("Apple\t2"),
         QStringLiteral("Ample\t,."),             // nothing left of the number
         QStringLiteral("\x01\x02\x7f\t2"),       // junk, shorter than the minimum
         QString(101, QLatin1Char('a')) + QStringLiteral("\t1"),
         QStringLiteral("  plate  \t  4  ")});
    const QString output = dir.file(QStringLiteral("report.txt"));
    TForm1 form;
    FillFiles(form, input, output);
    Compute(form);
    // One question, at the first bad number; its first answer skips the rest.
    ASSERT_EQ(notices.notices.size(), 1);
    EXPECT_TRUE(notices.notices[0].text.startsWith(QStringLiteral("Invalid number: \"plane\" + (\"many\")")))
        << notices.notices[0].text.toStdString();
    EXPECT_TRUE(form.StatusPanelText(4).endsWith(QStringLiteral("; 2 lines skipped: their frequency is not a number")))
        << form.StatusPanelText(4).toStdString();
    QStringList loaded;
    for (const TWordRecord &word : form.Work().WordList(5))
        loaded.append(word.word + QLatin1Char('/') + QString::number(word.frequency));
    // "plait" got in with "1.0" read as 10, which shows both that the point is dropped and that
    // the maximum itself is allowed. "plain" shows that extra fields do no harm, and "plate" that
    // blanks around both fields are trimmed. The capital letter sorts before the small ones.
    EXPECT_EQ(loaded, (QStringList{QStringLiteral("Apple/2"), QStringLiteral("plain/3"), QStringLiteral("plait/10"),
                                   QStringLiteral("plate/4")}));
    // The junk word is three characters long, so this is the list it would have landed in if the
    // minimum length were not applied while loading.
    EXPECT_TRUE(form.Work().WordList(3).isEmpty());
    EXPECT_EQ(form.Work().WordCount(), 4);
    // Every non-empty line from the first row on counts as a word read.
    EXPECT_EQ(form.n_words, 12);

    // The start-letter filter: a refused word never brings back the previous one.
    notices.notices.clear();
    const QString filtered = WriteList(QStringLiteral("filtered.txt"),
                                       {QStringLiteral("Apple\t2"), QStringLiteral("apply\t3"),
                                        QStringLiteral("Baker\t2"), QStringLiteral("Bakes\t2"),
                                        QStringLiteral("Amble\t1")});
    // The same form is used again with another list, so this also checks that the words of the
    // last run are gone before the next ones are loaded.
    form.CheckBoxAllWords->setChecked(true);
    form.EditAllWordsStartLetters->setText(QStringLiteral("AB"));
    form.ElFilenameEditInput->LineEdit()->setText(filtered);
    Compute(form);
    loaded.clear();
    for (const TWordRecord &word : form.Work().WordList(5))
        loaded.append(word.word + QLatin1Char('/') + QString::number(word.frequency));
    // "apply" is missing although its frequency is within bounds: the start letters "AB" are
    // compared with regard to case. It stands directly after "Apple" in the file, so a loader that
    // kept the last accepted word would show "Apple" twice.
    EXPECT_EQ(loaded, (QStringList{QStringLiteral("Amble/1"), QStringLiteral("Apple/2"), QStringLiteral("Baker/2"),
                                   QStringLiteral("Bakes/2")}));
    form.EditAllWordsStartLetters->setText(QStringLiteral("B"));
    Compute(form);
    loaded.clear();
    for (const TWordRecord &word : form.Work().WordList(5))
        loaded.append(word.word);
    EXPECT_EQ(loaded, (QStringList{QStringLiteral("Baker"), QStringLiteral("Bakes")}));
    const QStringList report = Report(output);
    EXPECT_TRUE(report.contains(QStringLiteral("\tchecking all words beginning with B")));
    // QStringList::contains compares whole entries, so the line that ends in "beginning with B"
    // does not count as the shorter one. The two checks together show that only the filtered
    // wording was written.
    EXPECT_FALSE(report.contains(QStringLiteral("\tchecking all words")));
    EXPECT_TRUE(notices.notices.isEmpty());
}

TEST_F(ContrastorWindow, BadFrequenciesAskOnceWithAWayToSkipTheRestOrToStop)
{
    // Read with columns 1 and 2, a list of word, tag and frequency has no
    // number in its second column: every line is a bad one.
    QStringList rows{QStringLiteral("house\t3"), QStringLiteral("mouse\t3")};
    for (int i = 0; i < 300; ++i)
        rows.append(QStringLiteral("word%1\tNN\t5").arg(i));
    // A good word after the 300 bad lines tells skipping from stopping: it is loaded if reading
    // went on to the end and absent if the user cancelled.
    rows.append(QStringLiteral("horse\t2"));
    const QString input = WriteList(QStringLiteral("tagged.txt"), rows);
    const QString output = dir.file(QStringLiteral("report.txt"));
    struct Case {
        int answer;
        qsizetype questions;
        QStringList loaded;
        bool stopped;
        const char *status;
    };
    // Yes skips all later bad lines after a single question, No asks again for each of the 300,
    // and Cancel ends the reading at the first. Cancel therefore counts 1 skipped line, never
    // reaches "horse", and marks the report as stopped, but still keeps "house" and "mouse", which
    // came before.
    const QList<Case> cases{
        {nbYes, 1, {"horse", "house", "mouse"}, false, "; 300 lines skipped: their frequency is not a number"},
        {nbNo, 300, {"horse", "house", "mouse"}, false, "; 300 lines skipped: their frequency is not a number"},
        {nbCancel, 1, {"house", "mouse"}, true, "; 1 lines skipped: their frequency is not a number"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        notices.notices.clear();
        notices.setAnswer(c.answer);
        TForm1 form;
        FillFiles(form, input, output);
        Compute(form);
        // This has to stop the test on a mismatch, because the next lines index the first notice
        // and would read past the end of an empty list.
        ASSERT_EQ(notices.notices.size(), c.questions);
        EXPECT_TRUE(notices.notices[0].text.startsWith(QStringLiteral("Invalid number: \"word0\" + (\"NN\")")));
        EXPECT_EQ(notices.notices[0].buttons, (QList<int>{nbYes, nbNo, nbCancel}));
        QStringList loaded;
        for (const TWordRecord &word : form.Work().WordList(5))
            loaded.append(word.word);
        EXPECT_EQ(loaded, c.loaded);
        EXPECT_EQ(Report(output).contains(QStringLiteral("***** stopped")), c.stopped);
        EXPECT_TRUE(form.StatusPanelText(4).endsWith(QString::fromLatin1(c.status))) << form.StatusPanelText(4).toStdString();
        EXPECT_FALSE(form.computing);
    }
    notices.setAnswer(nbOK);
}

// Input that yields nothing usable must still end in a complete report, with its header first and
// the closing stars last, and must leave the form idle.
TEST_F(ContrastorWindow, JunkAndChoicesBeyondTheFileGiveAWholeReportWithoutWords)
{
    const QString output = dir.file(QStringLiteral("report.txt"));
    std::mt19937 random(3);
    QByteArray junk;
    for (int i = 0; i < 200000; ++i)
        junk.append(char(random() % 256));
    const QString binary = dir.write(QStringLiteral("junk.bin"), junk);
    const QString list = WriteList(QStringLiteral("words.txt"), {QStringLiteral("house\t3"), QStringLiteral("mouse\t3")});
    struct Case {
        const char *note;
        QString input;
        int column;
        int row;
    };
    const Case cases[] = {
        {"binary junk", binary, 1, 1},
        {"a start row beyond the lines", list, 1, 500},
        {"a start column beyond the fields", list, 9, 1},
    };
    for (const Case &c : cases) {
        TForm1 form;
        // The limits are opened as wide as they go, to one letter and the largest 32-bit signed
        // number. A list that comes out empty is then due to the row or column chosen and not to a
        // filter.
        form.SpinEditMinLength->setValue(1);
        form.SpinEditMaxFreq->setValue(2147483647);
        FillFiles(form, c.input, output);
        // All cases write to the same name. Without removing the file a run that wrote nothing
        // would be judged by the report of the case before.
        QFile::remove(output);
        Compute(form, c.column, c.row);
        EXPECT_FALSE(form.computing) << c.note;
        const QStringList report = Report(output);
        ASSERT_FALSE(report.isEmpty()) << c.note;
        EXPECT_TRUE(report[0].startsWith(QStringLiteral("Contrastor analysis  "))) << c.note;
        EXPECT_EQ(report.last(), kStars) << c.note;
        // Only the readable list has a predictable result. Random bytes may contain something that
        // passes for a word, so for the binary file just the frame of the report is checked.
        if (c.input == list) {
            EXPECT_EQ(form.Work().WordCount(), 0) << c.note;
            EXPECT_EQ(Body(report), QStringList{kStars}) << c.note;
        }
    }
}

TEST_F(ContrastorWindow, ClosingDuringARunStopsItAndClosesOnceTheReportIsWritten)
{
    QStringList rows;
    // Builds 300 different six-letter words from two running letters: 27 gives "worbdb", since 27
    // % 26 and 27 / 26 are both 1. Words that share the last letter differ in one place only, so
    // each has many partners and the run is long enough to be interrupted.
    for (int i = 0; i < 300; ++i)
        rows.append(QStringLiteral("wor%1d%2\t1").arg(QChar(u'a' + i % 26)).arg(QChar(u'a' + i / 26)));
    const QString input = WriteList(QStringLiteral("words.txt"), rows);
    const QString output = dir.file(QStringLiteral("report.txt"));
    TForm1 form;
    form.show();
    FillFiles(form, input, output);
    bool closed = false;
    // The callback is called again and again while the run is going on. It waits for two saved
    // lines, so that there is something to keep, and the flag makes sure that the window is closed
    // only once.
    Compute(form, 0, 0, [&] {
        if (form.lines_saved >= 2 && !closed) {
            closed = true;
            form.close();
        }
    });
    EXPECT_TRUE(closed);
    const QStringList body = Body(Report(output));
    // Two result lines, the "stopped" mark and the stars make 4, the least that a run closed after
    // its second line can leave.
    ASSERT_GE(body.size(), 4);
    EXPECT_EQ(body.mid(body.size() - 2), (QStringList{QStringLiteral("***** stopped"), kStars}));
    // Closing during a run only asks it to stop; the window goes away afterwards. The event loop
    // is therefore turned for up to five seconds until it is hidden.
    EXPECT_TRUE(PumpUntil([&] { return !form.isVisible(); }, 5000));
}

TEST_F(ContrastorWindow, BadFileNamesAreRefusedBeforeAnythingIsRead)
{
    const QString input = WriteList(QStringLiteral("words.txt"), {QStringLiteral("house\t3")});
    const QString wanted = QStringLiteral("Please choose an existing word-list text file (.txt).");
    const QString outputNeeded = QStringLiteral("Please give a name for the output file.");
    struct Case {
        const char *note;
        QString input;
        QString output;
        QString message;
    };
    // The last two cases guard the word list itself: writing the report over its own input would
    // destroy it. Comparing the names as typed would miss the second of them, where
    // "out/../words.txt" leads back to the same file.
    const Case cases[] = {
        {"no input", dir.file(QStringLiteral("missing.txt")), dir.file(QStringLiteral("r.txt")), wanted},
        {"a folder as input", dir.path(), dir.file(QStringLiteral("r.txt")), wanted},
        {"no output", input, QStringLiteral("   "), outputNeeded},
        {"a folder as output", input, dir.path(), outputNeeded},
        {"the input as output", input, input, outputNeeded},
        {"the input by another path", input, dir.file(QStringLiteral("out/../words.txt")), outputNeeded},
    };
    // The folder "out" must really exist, or the path through it would not resolve to the input
    // and the last case would test a missing folder instead.
    QDir().mkpath(dir.file(QStringLiteral("out")));
    const QByteArray before = ScratchDir::read(input);
    for (const Case &c : cases) {
        TForm1 form;
        FillFiles(form, c.input, c.output);
        notices.notices.clear();
        Compute(form);
        // The refusal has to come before the chooser, so that the user is not asked about columns
        // for a run that cannot take place.
        EXPECT_FALSE(chooserShown) << c.note;
        EXPECT_EQ(NoticeTexts(), QStringList{c.message}) << c.note;
        EXPECT_FALSE(form.computing);
    }
    // The bytes are compared with those read before the first case, which shows that none of the
    // runs touched the list, not even those that named it as the output.
    EXPECT_EQ(ScratchDir::read(input), before);
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("r.txt"))));
}

TEST_F(ContrastorWindow, AReportThatCannotBeWrittenIsReportedAndAnEarlierOneIsReplacedWhole)
{
    const QString input = WriteList(QStringLiteral("words.txt"), {QStringLiteral("house\t3"), QStringLiteral("mouse\t3")});
    TForm1 form;
    // A folder that cannot exist: its parent is a file.
    const QString blocked = input + QStringLiteral("/report.txt");
    FillFiles(form, input, blocked);
    Compute(form);
    EXPECT_EQ(NoticeTexts(), QStringList{QStringLiteral("Failed to save ") + blocked});
    // A failed save must put the form back to idle. The same form is used for the next run, which
    // could not start otherwise.
    EXPECT_FALSE(form.computing);

    notices.notices.clear();
    // The earlier file is 100,000 bytes, far longer than the new report. If it were written over
    // without being cut off, a tail of "x" would follow the stars and the comparison of the body
    // would fail.
    const QString output = dir.write(QStringLiteral("report.txt"), QByteArray(100000, 'x'));
    form.ElFilenameEditOutput->LineEdit()->setText(output);
    Compute(form);
    EXPECT_TRUE(notices.notices.isEmpty());
    const QStringList body = Body(Report(output));
    EXPECT_EQ(body, (QStringList{QStringLiteral("1\thouse\t(3)\tmouse(3)[1-letter]"),
                                 QStringLiteral("2\tmouse\t(3)\thouse(3)[1-letter]"), kStars}));

    // Without the chooser's OK nothing is read and nothing is written.
    QFile::remove(output);
    // The timer has to be set before the click, because the click returns only when the chooser
    // and the run are over. The timer fires inside the chooser's own event loop and closes it as a
    // user would who changes their mind.
    QTimer::singleShot(0, &form, [&] { form.Chooser()->close(); });
    form.ButtonCompute->click();
    EXPECT_TRUE(notices.notices.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_FALSE(form.computing);
}

TEST_F(ContrastorWindow, StopDuringTheComparisonWritesTheLinesFoundSoFar)
{
    QStringList rows;
    for (int i = 0; i < 400; ++i)
        rows.append(QStringLiteral("wor%1d%2\t1").arg(QChar(u'a' + i % 26)).arg(QChar(u'a' + i / 26)));
    const QString input = WriteList(QStringLiteral("words.txt"), rows);
    const QString output = dir.file(QStringLiteral("report.txt"));
    struct Case {
        const char *note;
        int startMatch;
    };
    // A start position of 50 lies behind the end of the six-letter words. The run must still
    // produce lines and react to Stop, and must not fail on letters that do not exist.
    for (const Case c : {Case{"normal", 1}, Case{"start beyond the words", 50}}) {
        TForm1 form;
        FillFiles(form, input, output);
        form.SpinEditStartMatch->setValue(c.startMatch);
        // Presses Stop from inside the run once three lines are saved. The click may be repeated
        // on later calls while the run winds down.
        Compute(form, 0, 0, [&form] {
            if (form.lines_saved >= 3)
                form.ButtonStop->click();
        });
        const QStringList body = Body(Report(output));
        // Three lines, the "stopped" mark and the stars make 5. The upper bound of 400 shows that
        // the run really ended early, since there are 400 words that each have partners.
        ASSERT_GE(body.size(), 5) << c.note;
        EXPECT_LT(body.size(), 400) << c.note;
        EXPECT_EQ(body.mid(body.size() - 2),
                  (QStringList{QStringLiteral("***** stopped"), kStars}))
            << c.note;
        // The last two entries are the mark and the stars, so the loop ends before them. The
        // numbers must run from 1 without a gap, which shows that stopping neither lost a line nor
        // cut one in half. Below 1,000 no thousands separator can appear, so a plain number is
        // enough here.
        for (qsizetype i = 0; i + 2 < body.size(); ++i)
            EXPECT_TRUE(body[i].startsWith(QString::number(i + 1) + QLatin1Char('\t'))) << c.note;
        EXPECT_FALSE(form.computing);
    }
}

// Checks the report against a second way to the same result. The form runs as usual, while a
// separate TContrastorWork compares each word with the lists by the plain scan; the two must agree
// line by line, order and numbering included.
TEST_F(ContrastorWindow, TheReportEqualsThePlainScanOnAListOfThousandsOfWords)
{
    std::mt19937 random(7);
    const QString letters = QStringLiteral("aeioulnrst");
    QStringList rows;
    QList<TWordRecord> words;
    for (int i = 0; i < 3000; ++i) {
        QString word;
        // Lengths run from 4 to 7 and frequencies from 1 to 10. With the minimum length set to 4
        // below, no word is filtered out, and the form and the scan work on the same 3000 entries.
        const int length = 4 + int(random() % 4);
        for (int k = 0; k < length; ++k)
            word += letters[int(random() % letters.size())];
        const int frequency = 1 + int(random() % 10);
        rows.append(word + QLatin1Char('\t') + QString::number(frequency));
        words.append({word, frequency});
    }
    const QString input = WriteList(QStringLiteral("words.txt"), rows);
    const QString output = dir.file(QStringLiteral("report.txt"));
    TForm1 form;
    FillFiles(form, input, output);
    form.CheckBoxAnagrams->setChecked(true);
    form.SpinEditMinLength->setValue(4);
    form.AdvComboBoxSeparator->setCurrentIndex(1);
    Compute(form);
    const QStringList body = Body(Report(output));

    // The scan must have the same settings as the form, or the lines would differ for no good
    // reason. Anagrams and the space as separator repeat what was set on the form above; the rules
    // not named here have to agree with the form's factory defaults.
    TContrastorWork scan;
    scan.anagrams = true;
    scan.show_frequencies = true;
    scan.show_rule = true;
    scan.separator = QLatin1Char(' ');
    for (const TWordRecord &word : words)
        scan.AddWord(word.word, word.frequency);
    // The words go in unsorted, in file order. Sorting has to come before the comparison because
    // it decides the order of the lines and of the partners within a line.
    scan.SortWordLists();
    QStringList expected;
    for (int length = 4; length <= kMaxWordLength; ++length) {
        for (const TWordRecord &word : scan.WordList(length)) {
            // A word without partners leaves output_line empty and gets no number. The number is
            // the count of lines so far plus one, with a thousands separator, so the thousandth
            // line begins with "1,000".
            scan.CompareWordWithListsByScan(4, word);
            if (!scan.output_line.isEmpty())
                expected.append(FormatFloat(QStringLiteral("#,##0"), double(expected.size() + 1)) +
                                QLatin1Char('\t') + scan.output_line);
        }
    }
    expected.append(kStars);
    // Makes sure that the list gives enough lines for the comparison to mean something, and that
    // the numbering passes 1,000.
    EXPECT_GT(expected.size(), 1000);
    ASSERT_EQ(body.size(), expected.size());
    // Stops at the first difference. One missing line shifts all the later ones, and thousands of
    // failures would bury the place where it began.
    for (qsizetype i = 0; i < body.size(); ++i)
        ASSERT_EQ(body[i], expected[i]) << "line " << i + 1;
}

TEST_F(ContrastorWindow, TimersShowElapsedAndEstimatedTimeOnlyWhileComputing)
{
    TForm1 form;
    // The timer methods are called by hand and not by waiting. Before any run there is no start
    // time to count from, so both panels must stay empty.
    form.Timer1Timer();
    form.Timer2Timer();
    EXPECT_TRUE(form.StatusPanelText(0).isEmpty());
    EXPECT_TRUE(form.StatusPanelText(1).isEmpty());
    struct Case {
        int secondsAgo;
        int handled;
        int words;
        const char *left;  // null: not shown
    };
    // The time left is the elapsed time times the words still to do, divided by those handled.
    // With 10 seconds, 5 handled and 15 in all it is 10 * 10 / 5 = 20 seconds; with 100 seconds, 1
    // and 200 it is 19,900 seconds, or 5:31:40. The fourth case gives 199,999 seconds, more than
    // the 86,400 of a day, and the last has nothing handled to divide by, so neither is shown.
    const Case cases[] = {
        {10, 5, 15, "0:00:20"},
        {10, 5, 5, "0:00:00"},
        {100, 1, 200, "5:31:40"},
        {1, 1, 200000, nullptr},  // more than a day
        {10, 0, 15, nullptr},
    };
    form.computing = true;
    for (const Case &c : cases) {
        // Empties the panel first. In the cases where nothing is to be shown, the text of the case
        // before would otherwise stay there and fail the check.
        form.StatusPanels()->SetPanelText(1, QString());
        // A TDateTime counts in days, so seconds are divided by 86,400.
        form.start_time = Now() - c.secondsAgo / 86400.0;
        form.words_handled = c.handled;
        form.n_words = c.words;
        form.Timer1Timer();
        EXPECT_EQ(form.StatusPanelText(1).toStdString(), c.left ? c.left : "") << c.secondsAgo;
    }
    form.start_time = Now() - 65 / 86400.0;
    form.Timer2Timer();
    // A span, not a clock time.
    EXPECT_EQ(form.StatusPanelText(0), QStringLiteral("0:01:05"));
    // 3,725 seconds are one hour, two minutes and five seconds, so this covers the hours as well
    // as the leading zeros.
    form.start_time = Now() - 3725 / 86400.0;
    form.Timer2Timer();
    EXPECT_EQ(form.StatusPanelText(0), QStringLiteral("1:02:05"));
    // The flag was set by hand with no run behind it, so it is taken back before the form is
    // destroyed.
    form.computing = false;
}

TEST_F(ContrastorWindow, APlainListOfOneWordALineWorksWithTheDefaults)
{
    // The file is written directly and has no heading rows, tabs or frequencies. Without a
    // frequency column the reader has to count lines instead, so "linguist", which stands on two
    // of them, gets 2.
    const QString input = dir.write(QStringLiteral("plain.txt"),
                                    QByteArray("linguist\nlingiust\nreceive\nrecieve\nlinguist\ncorpus\n"));
    const QString output = dir.file(QStringLiteral("report.txt"));
    TForm1 form;
    FillFiles(form, input, output);
    Compute(form);
    EXPECT_TRUE(chooserShown);
    // No heading rows to skip: the first word is on row 1.
    EXPECT_EQ(chooserOffered, std::make_pair(1, 1));
    EXPECT_TRUE(notices.notices.isEmpty()) << NoticeTexts().join(QLatin1Char('|')).toStdString();
    const QStringList report = Report(output);
    // Six lines, five words: "linguist" is on two of them.
    EXPECT_TRUE(report.contains(QStringLiteral("6 lines read from ") + input + QStringLiteral(" (from row 1); 5 words compared")))
        << report.join(u'|').toStdString();
    const QStringList body = Body(report);
    ASSERT_GE(body.size(), 3);
    // Each word's frequency is the number of its lines.
    EXPECT_TRUE(body.join(QLatin1Char('|')).contains(QStringLiteral("linguist\t(2)\tlingiust(1)[Swap]")))
        << body.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(body.join(QLatin1Char('|')).contains(QStringLiteral("receive\t(1)\trecieve(1)[Swap]")))
        << body.join(QLatin1Char('|')).toStdString();
    EXPECT_NE(form.StatusPanelText(4), QStringLiteral("0 lines of output"));
}

TEST_F(ContrastorWindow, TheChooserOpensOnScreenAndKeepsTheUsersChoice)
{
    const QString input = WriteList(QStringLiteral("words.txt"), {QStringLiteral("house\t3"), QStringLiteral("mouse\t3")});
    const QString output = dir.file(QStringLiteral("report.txt"));
    TForm1 form;
    // Puts the main window partly off the screen, at negative coordinates. A chooser placed only
    // by its parent would open out of reach there.
    form.move(-400, -300);
    form.show();
    FillFiles(form, input, output);
    QRect shownAt;
    QRect screenArea;
    // Runs inside the chooser's event loop, the only time when its place on the screen can be
    // read. It then changes the start row to 5 and confirms, so the run goes on and the click
    // below returns.
    QTimer::singleShot(0, &form, [&] {
        TFormChooseColsAndRows *chooser = form.Chooser();
        shownAt = chooser->frameGeometry();
        screenArea = chooser->screen()->availableGeometry();
        chooser->ElSpinEditRowStart->setValue(5);
        chooser->Button1->click();
    });
    form.ButtonCompute->click();
    EXPECT_TRUE(screenArea.contains(shownAt)) << shownAt.x() << "," << shownAt.y() << " " << shownAt.width() << "x"
                                              << shownAt.height();
    // The same list again: the user's row 5 is offered, not the detected 4.
    Compute(form);
    EXPECT_EQ(chooserOffered, std::make_pair(1, 5));
    // Another list starts where its own words start.
    const QString other = dir.write(QStringLiteral("other.txt"), QByteArray("one\ttwo\nhouse\t1\n"));
    // In this list the second field of row 1 is "two", which is no number, so the row is taken as
    // a heading and row 2 is offered. The remembered row 5 belongs to the other file and must not
    // be carried over.
    FillFiles(form, other, output);
    Compute(form);
    EXPECT_EQ(chooserOffered, std::make_pair(1, 2));
}

TEST_F(ContrastorWindow, ARunThatReadsNoWordsSaysSo)
{
    // Every frequency is above the maximum of 10.
    const QString input = WriteList(QStringLiteral("words.txt"), {QStringLiteral("house\t30"), QStringLiteral("mouse\t30")});
    const QString output = dir.file(QStringLiteral("report.txt"));
    TForm1 form;
    FillFiles(form, input, output);
    Compute(form);
    ASSERT_EQ(notices.notices.size(), 1) << NoticeTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(notices.notices[0].text.startsWith(QStringLiteral("No words were read from ") + input))
        << notices.notices[0].text.toStdString();
    // The same sentence goes to the message box and to the status bar, so it can still be read
    // after the box is closed.
    EXPECT_EQ(form.StatusPanelText(4), notices.notices[0].text);
}

TEST_F(ContrastorWindow, TheHeaderDisregardsTheLettersTheRulesPageIgnores)
{
    const QString input = WriteList(QStringLiteral("words.txt"), {QStringLiteral("house\t3"), QStringLiteral("mouse\t3")});
    const QString output = dir.file(QStringLiteral("report.txt"));
    // The box is the first letter compared; 0 is taken as 1.
    struct Case {
        int box;
        int start;
    };
    // A box value of 0 and one of 1 both mean that comparison starts at the first letter. For a
    // value of 3 the start position is 3, while the box and the report both speak of 2 ignored
    // letters.
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{3, 3}}) {
        TForm1 form;
        // Set anew in each round, because the form starts with the value that the round before
        // saved.
        form.SpinEditStartMatch->setValue(c.box);
        FillFiles(form, input, output);
        Compute(form);
        EXPECT_EQ(form.Work().start_position, c.start) << c.box;
        // The box shows the letters it ignores, as its caption and the report say.
        EXPECT_EQ(form.SpinEditStartMatch->text(), QString::number(c.start - 1)) << c.box;
        EXPECT_TRUE(Report(output).contains(QStringLiteral("\tdisregarding the first %1 letters").arg(c.start - 1)))
            << c.box;
    }
}

TEST_F(ContrastorWindow, ARestartWithTheUsersSettingsDoesNotClaimFactoryDefaults)
{
    {
        TForm1 form;
        EXPECT_EQ(form.StatusPanelText(4), MVFactoryDefaults.toString());
        // One changed value is enough: the next form finds saved settings and must not announce
        // the factory defaults. Without a change this test could not tell the two starts apart.
        form.SpinEditMinLength->setValue(3);
    }
    TForm1 form;
    EXPECT_EQ(form.SpinEditMinLength->value(), 3);
    EXPECT_NE(form.StatusPanelText(4), MVFactoryDefaults.toString());
    form.ButtonFactoryDefaults->click();
    EXPECT_EQ(form.StatusPanelText(4), MVFactoryDefaults.toString());
}

TEST_F(ContrastorWindow, F1OpensTheProgramsHelpTopic)
{
    SetTokvaultValue(-1, QStringLiteral("MVHelpAccessMode"), 1);
    TDataModuleMorvelin module;
    TForm1 form;
    auto *help = form.findChild<QShortcut *>(QStringLiteral("HelpKeyF1"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->key(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(help->context(), Qt::WindowShortcut);
    // The signal is sent directly instead of pressing the key. Qt delivers a shortcut only to an
    // active window, which a test run cannot count on.
    emit help->activated();
    EXPECT_EQ(openedUrls, QList<QUrl>{QUrl(BuildHelpPageURL(kContrastorHelpContext))});
}

// A notice that the user takes ten seconds to read, on the window's clock.
class TSlowlyReadNotices : public TNotifier {
public:
    // Keeps a reference to the clock and not a copy, since the form reads the same variable. The
    // clock must therefore outlive this object.
    explicit TSlowlyReadNotices(TDateTime &clock) : clock_(clock) {}
    int Notify(const TNotice &notice) override
    {
        notices.append(notice);
        // Ten seconds as a fraction of a day. They pass while the box is open, which is the time
        // that the form has to leave out.
        clock_ += 10 / 86400.0;
        return nbOK;
    }
    QList<TNotice> notices;

private:
    TDateTime &clock_;
};

TEST_F(ContrastorWindow, TheElapsedTimeCountsTheWorkAndNotTheDialogsItOpens)
{
    // One line whose frequency is no number: a box the user reads.
    const QString input = WriteList(QStringLiteral("words.txt"),
                                    {QStringLiteral("house\t3"), QStringLiteral("plane\tmany"),
                                     QStringLiteral("mouse\t3"), QStringLiteral("horse\t2")});
    const QString output = dir.file(QStringLiteral("report.txt"));
    // The clock is an ordinary variable that moves only when the test moves it. The chooser adds 6
    // seconds and the notice 10, so any other result than zero shows which dialog was counted:
    // 0:00:06, 0:00:10 or 0:00:16.
    TDateTime clock = 45000.5;
    TSlowlyReadNotices reader(clock);
    // Takes the place of the fixture's notifier for as long as it lives. It is declared after the
    // reader and so is destroyed before it.
    TScopedNotifier slow(reader);
    TForm1 form;
    form.Clock = [&clock] { return clock; };
    FillFiles(form, input, output);
    QStringList shownWhileWorking;
    QTimer::singleShot(0, &form, [&] {
        // The user looks at the chooser for six seconds.
        clock += 6 / 86400.0;
        // A timer with an interval of 0 fires whenever the event loop has nothing else to do, so
        // it looks at the panel at every chance the run gives it. It belongs to the form and ends
        // with it.
        auto *ticker = new QTimer(&form);
        QObject::connect(ticker, &QTimer::timeout, ticker, [&] {
            // While a dialog stands open the panel is left as it is.
            if (form.computing) {
                form.Timer2Timer();
                if (!form.StatusPanelText(0).isEmpty())
                    shownWhileWorking << form.StatusPanelText(0);
            }
        });
        ticker->start(0);
        SetYieldClock(&FastClock);
        form.Chooser()->Button1->click();
    });
    form.ButtonCompute->click();
    // The yield clock is set by a free function and not on the form, so it is put back here and
    // does not stay in force for the tests that follow.
    SetYieldClock(nullptr);
    ASSERT_EQ(reader.notices.size(), 1);
    // Without a single sample the loop below would pass without checking anything.
    ASSERT_FALSE(shownWhileWorking.isEmpty());
    // The work itself took no time on the clock.
    for (const QString &shown : std::as_const(shownWhileWorking))
        EXPECT_EQ(shown, QStringLiteral("0:00:00"));
    EXPECT_EQ(form.StatusPanelText(0), QStringLiteral("0:00:00"));
    EXPECT_GT(Body(Report(output)).size(), 1);
}

TEST_F(ContrastorWindow, TheProgressBarShowsTheShareOfTheWordsDone)
{
    QStringList rows;
    for (int i = 0; i < 40; ++i)
        rows.append(QStringLiteral("ho%1%2e\t1").arg(QChar(u'a' + i % 20)).arg(QChar(u'a' + i / 20)));
    // Ten six-letter words join the forty of five letters. The words are kept in one list per
    // length, so the bar has to go on across the change from one list to the next and not start
    // again.
    for (int i = 0; i < 10; ++i)
        rows.append(QStringLiteral("hou%1se\t1").arg(QChar(u'a' + i)));
    const QString input = WriteList(QStringLiteral("words.txt"), rows);
    const QString output = dir.file(QStringLiteral("report.txt"));
    TForm1 form;
    FillFiles(form, input, output);
    QList<std::pair<int, int>> samples;  // words handled, bar
    // Samples the pair during the run. Before the first word the count is 0 and the formula below
    // would give a negative share, so those moments are left out.
    Compute(form, 0, 0, [&] {
        if (form.computing && form.words_handled > 0)
            samples.append({form.words_handled, form.PCProgressBar1->value()});
    });
    ASSERT_EQ(form.Work().WordCount(), 50);
    ASSERT_GT(samples.size(), 10);
    // While the n-th word is compared, n - 1 are done.
    for (const auto &[handled, bar] : std::as_const(samples))
        EXPECT_EQ(bar, (handled - 1) * 100 / 50) << handled;
    // During the last word the bar stands at 49 * 100 / 50 = 98, so the step to 100 has to come
    // after the comparison is finished.
    EXPECT_EQ(form.PCProgressBar1->value(), 100);
}

TEST_F(ContrastorWindow, ALongStatusMessageNeverWidensTheWindow)
{
    // Every frequency is above the maximum of 10: the message names the long file.
    const QString input =
        WriteList(QString(180, u'w') + QStringLiteral(".txt"), {QStringLiteral("house\t30"), QStringLiteral("mouse\t30")});
    const QString output = dir.file(QStringLiteral("report.txt"));
    TForm1 form;
    form.show();
    QApplication::processEvents();
    // The width is taken after the window has been laid out and before the message exists, so a
    // later difference can only come from the run.
    const int width = form.width();
    FillFiles(form, input, output);
    Compute(form);
    QApplication::processEvents();
    ASSERT_EQ(notices.notices.size(), 1);
    EXPECT_EQ(form.StatusPanelText(4), notices.notices[0].text);
    EXPECT_EQ(form.width(), width);
    // The present width alone is not enough: a larger minimum would widen the window at the next
    // layout or keep the user from making it narrower.
    EXPECT_LE(form.minimumSizeHint().width(), width);
    // The whole message is at hand in the panel's tip.
    auto *panel = form.findChild<QLabel *>(QStringLiteral("StatusPanel4"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->toolTip(), notices.notices[0].text);
}

TEST_F(ContrastorWindow, ANewRunShowsNoFiguresOfTheLastOneWhileItReads)
{
    const QString input = WriteList(QStringLiteral("words.txt"), {QStringLiteral("house\t3"), QStringLiteral("mouse\t1"),
                                                                 QStringLiteral("horse\t2")});
    const QString output = dir.file(QStringLiteral("report.txt"));
    TForm1 form;
    FillFiles(form, input, output);
    Compute(form);
    // The first run must have left a figure behind, or the empty panels below would prove nothing.
    ASSERT_EQ(form.StatusPanelText(2), QStringLiteral("3"));
    QStringList whileReading;
    // Looks at the panels while the chooser of the second run is open. By then the line count, the
    // estimate, the elapsed time and the progress bar of the first run must all have been cleared.
    QTimer::singleShot(0, &form, [&] {
        whileReading << form.StatusPanelText(2) << form.StatusPanelText(1) << form.StatusPanelText(0);
        whileReading << QString::number(form.PCProgressBar1->value());
        form.Chooser()->Button1->click();
    });
    form.ButtonCompute->click();
    EXPECT_EQ(whileReading, (QStringList{QString(), QString(), QString(), QStringLiteral("0")}));
    EXPECT_EQ(form.StatusPanelText(2), QStringLiteral("3"));
}

// A list whose name is not valid UTF-8 (as the saved settings may give it)
// is read by its own bytes; the report and the messages show the name with
// "\xNN" for the odd byte.
TEST_F(ContrastorWindow, AListNamedInBytesThatAreNotUtf8IsReadAndShownEscaped)
{
    RawFiles raw(dir);
    // The single byte F6 followed by a plain letter is not valid UTF-8. The string that comes back
    // stands for that raw name, and the form has to find the file through it.
    const QString input =
        raw.write("w\xF6rter.txt", QByteArray("Word list\r\nmade for a test\r\nword\tfrequency\r\nhouse\t3\r\nmouse\t1\r\n"));
    const QString output = dir.file(QStringLiteral("report.txt"));
    TForm1 form;
    FillFiles(form, input, output);
    Compute(form);
    EXPECT_TRUE(chooserShown);
    EXPECT_TRUE(notices.notices.isEmpty()) << NoticeTexts().join(QLatin1Char('|')).toStdString();
    const QStringList report = Report(output);
    ASSERT_GE(report.size(), 2);
    // The name is shown with a visible backslash, "xF6" in place of the byte, so the report itself
    // remains valid text. The rest of the path is unchanged.
    EXPECT_EQ(report[1], QStringLiteral("2 lines read from ") + dir.file(QStringLiteral("w\\xF6rter.txt")) +
                             QStringLiteral(" (from row 4); 2 words compared"));
    EXPECT_EQ(Body(report).value(0), QStringLiteral("1\thouse\t(3)\tmouse(1)[1-letter]"));
}

TEST_F(ContrastorWindow, OnlyWordsStartingWithDisablesTheMaximumFrequency)
{
    TForm1 form;
    form.CheckBoxAllWords->setChecked(true);
    EXPECT_FALSE(form.SpinEditMaxFreq->isEnabled());
    EXPECT_FALSE(form.LabelMaxFreq->isEnabled());
    form.CheckBoxAllWords->setChecked(false);
    EXPECT_TRUE(form.SpinEditMaxFreq->isEnabled());
    EXPECT_TRUE(form.LabelMaxFreq->isEnabled());
    // Entry 0 comes last on purpose. It is the current one at the start, and choosing the current
    // entry again sends no signal, so beginning with it would test nothing.
    for (const auto &[index, separator] : {std::pair{1, u' '}, std::pair{2, u'\t'}, std::pair{0, u','}}) {
        form.AdvComboBoxSeparator->setCurrentIndex(index);
        EXPECT_EQ(form.Work().separator, QChar(separator));
    }
}

// The program itself, started as ./run.sh starts it: its window registers
// with the settings store under tool 14 and, on an X server, shows under the
// tool's display name.
TEST(ContrastorProgram, OpensItsWindowOffscreenAndUnderX)
{
    const QString program =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../../../programs/contrastor"));
    // The program is a separate build target, so without it the test is skipped and not failed.
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "the program is not built: " << program.toStdString();
    ScratchDir dir;
    const QString store = dir.file(QStringLiteral("config/morvelin6/tokvault6.dat"));
    // The child gets its own home, configuration, data and cache folders inside the scratch
    // folder, so that it neither reads nor changes the settings of the user who runs the tests.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *sub : {"home", "config", "data", "cache", "runtime"})
        QDir().mkpath(dir.file(QString::fromLatin1(sub)));
    QFile::setPermissions(dir.file(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("HOME"), dir.file(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.file(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.file(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.file(QStringLiteral("cache")));
    // The window handles' sockets live under the runtime folder: the child
    // shares this process's, so that its handle is seen to be alive here.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), qEnvironmentVariable("XDG_RUNTIME_DIR"));
    env.insert(QStringLiteral("TMPDIR"), QDir::tempPath());
    // Points this process at the settings store that the child will use below its configuration
    // folder. The child's window handle is looked up there, so without this it would never be
    // found. The setting holds for the whole process and is put back on each way out from here on.
    SetTokvaultFilename(store);

    // Starts the program once on the given platform, waits until its window is registered, runs
    // the extra check and ends it. A failing ASSERT inside leaves only this lambda, not the test.
    auto runOnce = [&](const QProcessEnvironment &platform, const std::function<void()> &whileShown) {
        QProcessEnvironment childEnv = env;
        for (const QString &key : platform.keys())
            childEnv.insert(key, platform.value(key));
        QProcess child;
        child.setProcessEnvironment(childEnv);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(program, {});
        ASSERT_TRUE(child.waitForStarted());
        TWindowHandle window = 0;
        // Waits for either the handle or the end of the child. A program that fails to start is
        // then reported at once, with its own output, and not after the full waiting time.
        PumpUntil([&] { return (window = GetToolWnd(kContrastorTool)) != 0 || child.state() == QProcess::NotRunning; });
        EXPECT_NE(window, 0) << child.readAll().toStdString();
        EXPECT_EQ(child.state(), QProcess::Running);
        if (window && whileShown)
            whileShown();
        // Asks the program to end first and kills it only after five seconds, so that no child
        // outlives the test.
        child.terminate();
        if (!child.waitForFinished(5000)) {
            child.kill();
            child.waitForFinished();
        }
        // Removes the handle from the store. The second run would otherwise find this one at once
        // and not wait for its own window.
        if (window)
            UnSetWnd(kContrastorTool, window);
    };

    QProcessEnvironment offscreen;
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    runOnce(offscreen, {});

    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xwininfo = QStandardPaths::findExecutable(QStringLiteral("xwininfo"));
    // The offscreen run has already been checked here, and only the X part needs these two tools.
    // The store's name is put back first because the skip returns from the test.
    if (xvfb.isEmpty() || xwininfo.isEmpty()) {
        SetTokvaultFilename(DefaultTokvaultFilename());
        GTEST_SKIP() << "needs Xvfb and xwininfo for the X window";
    }
    QProcess server;
    // With "-displayfd 1" the server picks a free display number itself and writes it to its
    // standard output. A fixed number could clash with a server that is already running.
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("800x600x24")});
    ASSERT_TRUE(server.waitForStarted());
    QByteArray number;
    // The number may arrive in pieces, so the output is collected until the line break. Output of
    // "99" and a line break becomes the display name ":99".
    PumpUntil([&] {
        number += server.readAllStandardOutput();
        return number.contains('\n') || server.state() == QProcess::NotRunning;
    });
    const QString display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    QProcessEnvironment x;
    x.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    x.insert(QStringLiteral("DISPLAY"), display);
    if (!number.trimmed().isEmpty()) {
        runOnce(x, [&] {
            // The handle can be registered before the X server knows the window by its title, so
            // the search is repeated. xwininfo ends with 0 only when it finds a window of that
            // name.
            const bool found = PumpUntil([&] {
                QProcess finder;
                finder.start(xwininfo,
                             {QStringLiteral("-display"), display, QStringLiteral("-name"), Tool_Name(kContrastorTool)});
                return finder.waitForFinished(5000) && finder.exitCode() == 0;
            });
            EXPECT_TRUE(found);
        });
    }
    server.terminate();
    server.waitForFinished();
    SetTokvaultFilename(DefaultTokvaultFilename());
}

TEST_F(ContrastorWindow, TheStartBoxIsTypedAsLettersToIgnoreAndSavedAsTheFirstLetterCompared)
{
    // Typed: the letters to ignore; kept: the first letter compared.
    struct Case {
        const char *typed;
        int value;
    };
    {
        TForm1 form;
        EXPECT_EQ(form.SpinEditStartMatch->text(), QStringLiteral("0"));
        // A typed number n means n letters ignored and is kept as n + 1, the first letter
        // compared: 0 becomes 1, 2 becomes 3 and 998 becomes 999.
        for (const Case c : {Case{"0", 1}, Case{"2", 3}, Case{"998", 999}}) {
            form.SpinEditStartMatch->findChild<QLineEdit *>()->setText(QString::fromLatin1(c.typed));
            // Makes the box take over the text at once, as it would when the user presses Enter or
            // leaves it.
            form.SpinEditStartMatch->interpretText();
            EXPECT_EQ(form.SpinEditStartMatch->value(), c.value) << c.typed;
        }
        form.SpinEditStartMatch->setValue(3);
    }
    // The saved setting keeps its meaning: an older one of 0 (taken as 1)
    // shows no letter ignored.
    EXPECT_EQ(TMyIniFile(IniFile()).ReadInteger(QStringLiteral("SpinEditStartMatch"), QStringLiteral("value"), -1), 3);
    {
        TMyIniFile ini(IniFile());
        ini.WriteInteger(QStringLiteral("SpinEditStartMatch"), QStringLiteral("value"), 0);
        // The changed file has to be on disk before the next form is created, because the form
        // reads its settings when it is constructed.
        ini.UpdateFile();
    }
    TForm1 form;
    EXPECT_EQ(form.SpinEditStartMatch->value(), 1);
    EXPECT_EQ(form.SpinEditStartMatch->text(), QStringLiteral("0"));
}

TEST_F(ContrastorWindow, ALongStatusMessageIsShownWholeAtTheDefaultSize)
{
    // Every frequency is above the maximum, and two are not numbers: the
    // message names the file and ends with the lines skipped.
    const QString input = WriteList(QStringLiteral("a folder with a long name/and another/pos.txt"),
                                    {QStringLiteral("house\t30"), QStringLiteral("mouse\tmany"), QStringLiteral("louse\tfew")});
    const QString output = dir.file(QStringLiteral("report.txt"));
    TForm1 form;
    form.show();
    FillFiles(form, input, output);
    Compute(form);
    // The text is read from the panel and not from the label, so it is the whole message that the
    // space in the label is measured against.
    const QString text = form.StatusPanelText(4);
    ASSERT_TRUE(text.endsWith(QStringLiteral(" from 1 to 10; 2 lines skipped: their frequency is not a number")))
        << text.toStdString();
    testsupport::Settle();
    auto *panel = form.findChild<QLabel *>(QStringLiteral("StatusPanel4"));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible());
    // What the text needs at the panel's width, wrapped between words.
    const QRect needed = panel->fontMetrics().boundingRect(QRect(0, 0, panel->contentsRect().width(), 100000),
                                                           Qt::TextWordWrap, text);
    // Lines break only between words, so a single long word, such as the path, could still be
    // wider than the panel. The width therefore has to be checked as well as the height.
    EXPECT_LE(needed.width(), panel->contentsRect().width());
    EXPECT_LE(needed.height(), panel->contentsRect().height());
    EXPECT_TRUE(form.rect().contains(panel->geometry()));
}

TEST_F(ContrastorWindow, AWordListOverItsBoundIsRefusedBeforeItsColumnsAreAsked)
{
    const QString input = dir.file(QStringLiteral("huge.txt"));
    {
        QFile file(input);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One byte over the bound is the smallest size that must be refused, so this tests the
        // limit itself.
        ASSERT_TRUE(file.resize(MaxWordListFileBytes + 1));  // sparse: nothing is written
    }
    const QString output = dir.file(QStringLiteral("report.txt"));
    TForm1 form;
    FillFiles(form, input, output);
    Compute(form);
    EXPECT_FALSE(chooserShown);
    const QString said = QStringLiteral("No words were read from ") + input +
                         QStringLiteral(": it is over 32 MiB, the most a word list may hold.");
    EXPECT_EQ(NoticeTexts(), QStringList{said});
    EXPECT_EQ(form.StatusPanelText(4), said);
    EXPECT_FALSE(QFileInfo::exists(output));
}

// A list this user may not read is refused with the system's reason before
// its columns are asked for, whether its name is UTF-8 or not (opened by Qt
// or by its own bytes).
TEST_F(ContrastorWindow, AWordListThatCannotBeReadIsRefusedWithTheReasonBeforeItsColumnsAreAsked)
{
    // Root may read a file whatever its permissions say, so the refusal cannot be provoked. The
    // check is then handed to a helper that runs this test without those rights.
    if (::geteuid() == 0) {
        testsupport::ExpectThisTestPassesUnprivileged();
        return;
    }
    RawFiles raw(dir);
    const QByteArray list("Word list\r\nmade for a test\r\nword\tfrequency\r\nhouse\t3\r\nmouse\t1\r\n");
    const QByteArray names[] = {"locked.txt", "gesperrt-w\xF6rter.txt"};
    for (const QByteArray &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString input = raw.write(name, list);
        // Takes away all permissions, the owner's too. The path is passed as raw bytes because the
        // second name cannot be written as valid UTF-8.
        ASSERT_EQ(::chmod(raw.path(name).constData(), 0), 0);
        const QString output = dir.file(QStringLiteral("report.txt"));
        TForm1 form;
        FillFiles(form, input, output);
        // The notices are shared by both rounds, so they are emptied to leave exactly one message
        // to compare.
        notices.notices.clear();
        Compute(form);
        EXPECT_FALSE(chooserShown);
        const QString said = QStringLiteral("No words were read from ") + FileNameForDisplay(input) +
                             QStringLiteral(": it cannot be read: Permission denied.");
        EXPECT_EQ(NoticeTexts().join(u'|').toStdString(), said.toStdString());
        EXPECT_EQ(form.StatusPanelText(4).toStdString(), said.toStdString());
        EXPECT_FALSE(form.computing);
        EXPECT_FALSE(QFileInfo::exists(output));
    }
}

// The reader itself, held to 32 MB more address space than it has: a list
// of 2 GB is refused naming the bound, one within it is read.
TEST_F(ContrastorWindow, TheWordListReaderRefusesA2GBFileWithinItsMemory)
{
    if (testsupport::SanitizedBuild())
        GTEST_SKIP() << "sanitizers reserve address space of their own";
    const QString huge = dir.file(QStringLiteral("huge.txt"));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The 2 is widened before the shift, since 2 shifted by 30 is 2,147,483,648 and does not
        // fit into a 32-bit signed int.
        ASSERT_TRUE(file.resize(qint64(2) << 30));  // sparse: nothing is written
    }
    const QString small = dir.write(QStringLiteral("small.txt"), QByteArray("house\t3\nmouse\t4\n"));
    // The code pages are set up once, on their first use, and not by the reader.
    QStringList warm;
    ASSERT_TRUE(LoadTextFileLines(small, warm));
    // The reader may take 32 << 20 = 33,554,432 bytes on top of what the process already holds.
    // Loading 2 GB first and checking its size afterwards would fail here, so the size has to be
    // looked at before the contents.
    EXPECT_TRUE(testsupport::RunsWithinAddressSpace(32LL << 20, [&] {
        QStringList lines;
        QString why;
        const bool read = LoadTextFileLines(huge, lines, &why);
        return !read && lines.isEmpty() && why.contains(QStringLiteral("over 32 MiB"));
    }));
    // The counterpart under the same limit: a small list is read in full. This shows that the
    // refusal above comes from the size of the file and not from a reader that cannot work in so
    // little memory.
    EXPECT_TRUE(testsupport::RunsWithinAddressSpace(32LL << 20, [&] {
        QStringList lines;
        return LoadTextFileLines(small, lines) && lines == QStringList{QStringLiteral("house\t3"), QStringLiteral("mouse\t4")};
    }));
}
