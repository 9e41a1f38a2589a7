// The batch converter's main window, driven as a user drives it: through its
// named controls, over a scratch folder of real files.
#include "programs/formatmill/formatmill_window.h"

#include "core/mvelin_minimal.h"
#include "outside/user_folders.h"
#include "outside/generalruntime_const.h"
#include "outside/mdef.h"
#include "outside/mdef_mini.h"
#include "outside/message_bus.h"
#include "outside/myfilehandling.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault.h"
#include "programs/formatmill/formatmill_window_text.h"
#include "shell/form_controls.h"
#include "spreadsheet/XLSReader.h"
#include "testsupport.h"
#include "window_width.h"
#include "unprivileged_run.h"
#include "tests/programs/formatmill/pdf_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QStackedWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <unistd.h>
#include <memory>

using testsupport::dataFile;
using testsupport::ScratchDir;

namespace {

// Notify looks for this number in a notice's button list before it looks for nbYes, so a notice
// that offers both gets this one and the same question need not be put again for the next file.
constexpr int kYesToAll = 10;

// Answers every notice as a user at the screen would: a test's own answer
// first, then "Yes to all", then "Yes", then the default button.
class TScriptedNotifier : public TNotifier {
public:
    // The notice is recorded before an answer is worked out, so Saw also finds those that a test's
    // own answer settles. An answer of 0 means "no view on this one" and falls through to the
    // standing order. That is why the tests' lambdas return 0 for notices they don't care about,
    // and why a button numbered 0 can't be scripted here.
    int Notify(const TNotice &notice) override
    {
        notices.append(notice);
        // An empty std::function throws when it is called, so a test that sets no answer has to
        // skip the call and go straight to the standing order.
        if (answer) {
            const int a = answer(notice);
            if (a != 0)
                return a;
        }
        if (notice.buttons.contains(kYesToAll))
            return kYesToAll;
        if (notice.buttons.contains(nbYes))
            return nbYes;
        return notice.defaultButton;
    }
    // Matches any part of a notice's text, with case counting, and looks through everything
    // recorded since the list was last cleared. Open does not clear it: a test that runs several
    // cases and asks what was not said has to clear notices itself before each case.
    bool Saw(const QString &text) const
    {
        for (const TNotice &n : notices)
            if (n.text.contains(text))
                return true;
        return false;
    }
    // Stays in force across windows until it is assigned again. A lambda that captures a loop
    // variable by reference is good for that pass alone, so such a loop sets a new one each time
    // round.
    std::function<int(const TNotice &)> answer;
    QList<TNotice> notices;
};

// Copies the string's UTF-16 units as they lie in memory, which gives little-endian bytes on a
// little-endian machine. size() counts units, not bytes, hence the doubling: "ab" becomes 2 bytes
// of mark and 4 of text, 6 in all.
QByteArray Utf16LE(const QString &text)
{
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return bytes;
}

// The text of a file in whichever of the encodings the suite writes.
QString Decoded(const QByteArray &bytes)
{
    // A mark settles the encoding, so the marks are looked for before anything is guessed. The two
    // bytes of the mark are stepped over and the rest is halved into units; an odd byte at the end
    // falls away in the division, so 7 bytes give (7 - 2) / 2 = 2 units.
    if (bytes.startsWith("\xFF\xFE"))
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    // Plain ASCII is valid UTF-8 and is settled here. A lone 0xE9 followed by a space, as in
    // "Caf\xE9 colour", is not, and goes on to Latin-1.
    QStringDecoder utf8(QStringDecoder::Utf8);
    // Calling the decoder gives back a proxy that decodes when it is turned into a QString. Naming
    // the type QString therefore makes the decoding happen here; with auto, hasError below would
    // be asked before a byte had been looked at.
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    // Latin-1 takes any byte, so this last step can't fail. It reads 0xE9 as an accented e, but
    // 0x80 to 0x9F as control characters: curly quotes in windows-1252 bytes don't come out as
    // quotes here.
    QStringDecoder latin(QStringConverter::Latin1);
    return latin(bytes);
}

// Every file below a folder, hidden ones too, with its bytes.
QMap<QString, QByteArray> Snapshot(const QString &folder)
{
    // A QMap keeps its keys sorted, so the tests can compare keys() with a list written in that
    // order, whatever order the disk gives. "sub/deep/d.txt" thus stands before "sub/linked.txt".
    // A folder that does not exist gives an empty map, and an empty sub-folder leaves no trace in
    // it.
    QMap<QString, QByteArray> files;
    // FollowSymlinks is not asked for, so the walk does not go down through a link to a folder.
    // One test puts a link to the corpus inside the corpus, and following it would lead round in a
    // circle.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next();
        // The key is the path below the folder, such as "sub/c.txt", so that the contents of a
        // target folder can be compared with a plain list of names.
        files.insert(QDir(folder).relativeFilePath(name), ScratchDir::read(name));
    }
    return files;
}

// A key pressed and let go over the widget.
void KeyStroke(QWidget *target, int key)
{
    // sendEvent handles the event before it returns, so a notice raised by the key is already in
    // the notifier's list when the test looks. It does not take the event over either, which lets
    // both live on the stack. The events carry no text, so a letter key types nothing into a line
    // edit.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// Only the release of a key, as this window gets it when the press closed
// another dialog.
void KeyRelease(QWidget *target, int key)
{
    // With no press before it, a window that acts on the release alone would show itself here by
    // asking its question.
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// Reads the rows from top to bottom as they stand at the time of the call, so it has to be called
// again after each run. It gives the visible text alone; the file names that a row carries as item
// data are not part of it.
QStringList ResultLines(const TFormTextConvert &form)
{
    QStringList lines;
    for (int i = 0; i < form.StyledColumnListboxResults->count(); ++i)
        lines << form.StyledColumnListboxResults->item(i)->text();
    return lines;
}

// Quotes inside the name are left as they are, neither doubled nor escaped, which is the form the
// expected result lines have.
QString Quoted(const QString &s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

// GoogleTest makes a new object of this class for each test, so the scratch folder, the notifier's
// list and the counts start afresh. What lies outside the object does not: the settings file and
// the run context are shared by the whole process and are reset by hand in SetUp. A usual test
// writes its files, calls Open, then Source, then one of the Choose helpers, and clicks OK.
class FormatmillWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A window saves its settings as it goes, so the window of the test before has left a file
        // here. With it in place the next window would open with that test's folders and ticks
        // instead of a new user's.
        QFile::remove(GetIniFilename());
        // The context belongs to the process and not to this object, so a value that an earlier
        // test left in it would otherwise reach the first run of this one.
        ProcessRunContext().panic_mode = 0;
        // In place before a window can be opened, so that notices raised while one is being built
        // are answered and recorded as well.
        notifierScope = std::make_unique<TScopedNotifier>(notifier);
        // These are names, not folders. The corpus comes into being with the first file written
        // into it, or by mkpath, and the target stays absent until a run makes it; several tests
        // rest on that when they check that nothing was written.
        corpus = dir.file(QStringLiteral("corpus"));
        out = dir.file(QStringLiteral("out"));
        outside = dir.file(QStringLiteral("outside"));
        dir.write(QStringLiteral("outside/keep.txt"), "untouched");
    }
    void TearDown() override
    {
        // The window goes first. Its hooks capture this object, and it may still raise notices or
        // save settings while it closes, so the notifier and the members the hooks write to have
        // to be there until it is gone.
        form.reset();
        notifierScope.reset();
        ProcessRunContext().panic_mode = 0;
        // Nothing beside the corpus and the target was written to.
        EXPECT_EQ(Snapshot(outside).keys(), QStringList{QStringLiteral("keep.txt")});
        // The names above show a file added, removed or renamed beside the corpus; the bytes show
        // one rewritten in place, as would happen if a run wrote through a link that leads to this
        // file.
        EXPECT_EQ(ScratchDir::read(outside + QStringLiteral("/keep.txt")), QByteArray("untouched"));
    }

    // The new window is built before the old one is destroyed, since the assignment comes after
    // the construction. A test that wants the second window to read what the first one saved has
    // to call form.reset() in between. References from an earlier Open dangle once this returns.
    TFormTextConvert &Open()
    {
        form = std::make_unique<TFormTextConvert>();
        // The three hooks record and do nothing else, so ending the program, opening a file or
        // asking for help can be checked by a count or a list, with no other program started and
        // the test process still running.
        form->TerminateProc = [this] { ++terminations; };
        form->OpenFileProc = [this](const QString &file) { opened << file; };
        form->HelpProc = [this](int context) { helps << context; };
        // A fixed size, so that what is measured on the window does not hang on the size it would
        // choose for itself.
        form->resize(900, 700);
        form->show();
        // Lets the events that showing the window has queued be handled, so that the controls are
        // laid out before the test touches them.
        QApplication::processEvents();
        return *form;
    }

    // The texts a fresh user finds in the corpus: 8-bit, UTF-8 with a mark,
    // UTF-16 in a sub-folder and one deeper, and a hidden file.
    void WriteTextCorpus()
    {
        // The bytes are windows-1252: 0xE9 is an accented e, and 0x93 and 0x94 are curly double
        // quotes. They are not valid UTF-8 and there is no mark, so the reader of this file has to
        // settle on an 8-bit encoding.
        dir.write(QStringLiteral("corpus/a.txt"), QByteArray("Caf\xE9 \x93quoted\x94 colour"));
        dir.write(QStringLiteral("corpus/b.txt"), QByteArray("\xEF\xBB\xBF") + QString::fromUtf8("na\xC3\xAFve \xE2\x80\x98single\xE2\x80\x99 colour").toUtf8());
        // The Greek letters are in no Western 8-bit code page, so they show that the file was read
        // by its UTF-16 mark. The long dash is there for the "curly quotes etc." choice, which is
        // expected to turn it into a hyphen.
        dir.write(QStringLiteral("corpus/sub/c.txt"), Utf16LE(QString::fromUtf8("\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC colour \xE2\x80\x94 dash")));
        dir.write(QStringLiteral("corpus/sub/deep/d.txt"), QByteArray("plain colour text"));
        // Matches "*.txt" by its name but is hidden by its leading dot. The expected results never
        // list it, and its bytes have to stay as they are here.
        dir.write(QStringLiteral("corpus/.hidden.txt"), QByteArray("hidden colour"));
        // Left out by a "*.txt" mask and taken by one that names "*.xml". With this one the corpus
        // holds six files, the number the in-place test counts again after its run.
        dir.write(QStringLiteral("corpus/notes.xml"), QByteArray("<a>colour</a>"));
    }

    // Conversion of whole files on, other boxes as a new user finds them.
    void ChooseWholeFiles(TFormTextConvert &f, bool intoTarget)
    {
        f.PageControl1->setCurrentWidget(f.TabSheetConversion);
        // The box has to be ticked before the clicks below. The conversion controls are disabled
        // while it is off, and click() on a disabled button does nothing, so the overwrite or copy
        // choice would stay as it was without any failure being seen.
        f.CheckBoxTextConvert->setChecked(true);
        f.PageControl2->setCurrentWidget(f.TabSheetWholeFiles);
        if (intoTarget) {
            // click() and not setChecked(), so that the window's handlers for a user's click run
            // too. The target is typed after the choice that gives it a meaning.
            f.RadioButtonConvertCopy->click();
            f.ElFolderNameEditTarget->SetText(out);
        } else {
            f.RadioButtonConvertOverwrite->click();
        }
    }

    // Sets up a within-files run that replaces one text with another and changes nothing else.
    // Both boxes that could alter the file in other ways are turned off, so the tests can compare
    // plain bytes. As in ChooseWholeFiles, the activated box is ticked before anything is clicked.
    void ChooseOneChange(TFormTextConvert &f, const QString &from, const QString &to, bool intoTarget)
    {
        f.PageControl1->setCurrentWidget(f.TabSheetConversion);
        f.CheckBoxTextConvert->setChecked(true);
        f.PageControl2->setCurrentWidget(f.TabSheetWithinFiles);
        f.RadioButtonOneChange->click();
        // A new user finds this unticked already. It is set all the same because a window opened
        // later in a test starts from the settings the one before it saved.
        f.CheckBoxRemoveHeader->setChecked(false);
        f.ElComboBoxAntes->setEditText(from);
        f.ElComboBoxDepois->setEditText(to);
        // Ticked for a new user. Left on, it would change the encoding of the output, and
        // expectations such as the bytes "color\r\n" would not hold.
        f.ElCheckBoxWithinFileIntoUnicode->setChecked(false);
        if (intoTarget) {
            f.RadioButtonConvertCopy->click();
            f.ElFolderNameEditTarget->SetText(out);
        } else {
            f.RadioButtonConvertOverwrite->click();
        }
    }

    // The mask may be wildcards, as "*.txt;*.xml", or one of the box's own entries, as "Text files
    // (*.txt)". This leaves the window on the Files page. After a finished run the page change
    // also turns the Close button back into OK, so that the next click runs instead of ending the
    // program.
    void Source(TFormTextConvert &f, const QString &source, const QString &mask)
    {
        f.PageControl1->setCurrentWidget(f.TabSheetFiles);
        f.ElFolderNameEditSource->SetText(source);
        f.ELFilterCombo->setEditText(mask);
    }

    // Declared before the window, the notifier and the rest, so it is destroyed after them:
    // members go in the reverse of their order, and the files are still there while anything could
    // use them.
    ScratchDir dir;
    QString corpus, out, outside;
    TScriptedNotifier notifier;
    // Held by pointer so that SetUp can put the notifier in place and TearDown can take it away at
    // a chosen moment, after the window has gone and while the notifier itself still exists.
    std::unique_ptr<TScopedNotifier> notifierScope;
    std::unique_ptr<TFormTextConvert> form;
    // Like opened and helps, this adds up over the whole test and not per window. A test that
    // loops over cases sets it back itself.
    int terminations = 0;
    QStringList opened;
    QList<int> helps;
};

// ---------------------------------------------------------------------------
// The window as it first opens

TEST_F(FormatmillWindow, EveryNamedControlExists)
{
    TFormTextConvert &f = Open();
    const char *names[] = {
        "PageControl1", "TabSheetFiles", "TabSheetConversion", "TabSheetFilters", "ElFolderNameEditSource",
        "ELFilterCombo", "SubDirsCheckBox", "Label5", "Label6", "CheckBoxTextConvert", "RadioButtonConvertOverwrite",
        "RadioButtonConvertCopy", "ElFolderNameEditTarget", "PageControl2", "TabSheetWithinFiles",
        "TabSheetWholeFiles", "TabSheetExtract", "AdvOfficePageResults", "RadioButtonOneChange", "ElComboBoxAntes",
        "ElComboBoxDepois", "CheckBoxCaseSensitive", "CheckboxWholeWord", "CheckboxConfirm", "ElCheckBoxLiteral",
        "RadioButtonTransFile", "ElFileNameEditConversionFile", "ButtonEditConversionFile", "CheckBoxRemoveHeader",
        "ElComboBoxHeader", "ElListBox1", "ElCheckBoxEnters", "ElCheckBoxCutSpaces", "ElRadioButtonInsertNumbering",
        "ElPopupButtonNumbering", "ElCheckBoxWithinFileIntoUnicode", "AdvOfficeRadioButtonReplaceChars",
        "EditCharsToReplace", "EditReplaceChar", "AdvOfficeRadioButtonUnderscoring", "AdvFileNameEditUnderscoring",
        "AdvGlowButtonUnderscoring", "AdvOfficeCheckBoxMWUCaseSensitive", "ElEditMWU_UnderscoreChar",
        "RadioButtonToUnicode", "ElCheckBoxCurlies", "ElCheckBoxTXT", "ElCheckBoxRemoveLineBreaks",
        "ElEditRemoveLinebreaksParaStr", "AdvOfficePagerWholeFileAlternatives", "AdvOfficePageNone",
        "AdvOfficePageMarkup", "AdvOfficePageWordExcelPDF", "AdvOfficePagePreUnicode", "AdvOfficePageOther",
        "AdvOfficeRadioButtonNoOtherChanges", "RadioButtonRemoveTags", "ElEditHeaderEnds", "ElSpinEditMarkupSpan",
        "Radio_COCOA_To_Tag_Word", "Radio_Cocoa_to_Word_Tag", "RadioSwapTagAndWord", "ElEditTagsNotToSwap",
        "RadioFromColumnedText", "AdvGlowButtonColumnTag", "RadioEntityTranslate", "ElFileNameEditHTMLEntities",
        "AdvOfficeRadioButtonXMLSimplification", "AdvGlowButtonSimplifyXML", "RadioFromWordOrExcel", "RadioFromPDF",
        "RadioCodepageConvert", "ComboBoxWinCodepage", "RadioEncrypting", "ElEditEncrypt", "RadioButtonLemmatising",
        "ElFileNameEditLemmaFile", "RadioFromUnix", "AdvOfficeRadioButtonSRT", "AdvSpinEditSRTSeconds",
        "ElEditExtractBegin", "ElEditExtractContains", "ElEditExtractEnd", "ElEditExtractChunkMarker",
        "StyledColumnListboxResults", "CheckBoxFilter", "ElComboBoxContaining", "RadioButtonAnywhere",
        "RadioButtonBefore", "ElComboBoxBefore", "RadioButtonBetween", "ElComboBoxBetween1", "ElComboBoxBetween2",
        "ElPopupButtonLoadRefcorpWorld", "ElPopupButtonLoadRefcorpXML", "RadioButtonIgnore", "RadioButtonDelete",
        "RadioButtonMove", "RadioButtonCopyTo", "ElFolderNameEditCopyOrMove", "CheckBoxBuildSubFolder",
        "CheckBoxAddTxt", "ElCheckBoxFilterIntoUnicode", "ElCheckBoxMissingFromFilter",
        "ElFolderNameEditMissingFromFilter", "ButtonHelp", "ButtonOK", "ButtonStop", "StatusBar1"};
    // The search goes through all levels below the window and by object name, not by C++ member.
    // Asking for exactly one catches a name that was forgotten as well as one given to two
    // controls.
    for (const char *name : names)
        EXPECT_EQ(f.findChildren<QWidget *>(QString::fromLatin1(name)).size(), 1) << name;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Alter or filter lots of files"));
}

TEST_F(FormatmillWindow, ALongFolderNameKeepsTheWindowItsWidth)
{
    TFormTextConvert &f = Open();
    const QString folder = testsupport::LongFolderPath(corpus);
    // The walk's own handler is called directly with the long name, so no such folder has to exist
    // on disk.
    testsupport::ExpectWidthKeptWhile(f, [&] { f.FileAndDirIterator1FoundDir(folder); });
    EXPECT_EQ(f.Label5->text(), folder);
    // The label keeps the full path as its text and shortens only what it draws, marking the cut
    // with an ellipsis. The tool tip has the full path again for the user who needs it.
    EXPECT_TRUE(f.Label5->shownText().contains(u'\u2026'));
    EXPECT_EQ(f.Label5->toolTip(), folder);
}

TEST_F(FormatmillWindow, CaptionsAndTicksAreThoseOfANewUser)
{
    TFormTextConvert &f = Open();
    // One row for each button: its caption and whether it is ticked in a window opened without a
    // settings file. Plain push buttons can't be ticked, so their rows say false.
    struct Caption {
        QAbstractButton *button;
        const char *text;
        bool checked;
    };
    const Caption captions[] = {
        {f.SubDirsCheckBox, "process sub-folders too", true},
        {f.CheckBoxTextConvert, "activated", false},
        {f.RadioButtonConvertOverwrite, "over-write source texts", false},
        {f.RadioButtonConvertCopy, "or (safer) copy to", true},
        {f.RadioButtonOneChange, "just one change, so", true},
        {f.CheckBoxCaseSensitive, "case sensitive", true},
        {f.CheckboxWholeWord, "whole word", false},
        {f.CheckboxConfirm, "confirm each", false},
        {f.ElCheckBoxLiteral, "literal", false},
        {f.RadioButtonTransFile, "or more, using conversion file:", false},
        {f.ButtonEditConversionFile, "Edit", false},
        // Unticked: ticked with its box empty it would cut nothing.
        {f.CheckBoxRemoveHeader, "cut header up to here:", false},
        {f.ElCheckBoxCutSpaces, "cut redundant spaces", false},
        {f.ElRadioButtonInsertNumbering, "or insert numbering", false},
        {f.ElPopupButtonNumbering, "specify numbering", false},
        {f.ElCheckBoxWithinFileIntoUnicode, "into Unicode", true},
        {f.AdvOfficeRadioButtonReplaceChars, "or replace any of these", false},
        {f.AdvOfficeRadioButtonUnderscoring, "or multi-words linking", false},
        {f.AdvOfficeCheckBoxMWUCaseSensitive, "case sensitive", true},
        {f.RadioButtonToUnicode, "into Unicode", true},
        // Unticked: a code-page run changes no quotes unless asked to.
        {f.ElCheckBoxCurlies, "curly quotes etc.", false},
        {f.ElCheckBoxTXT, ".TXT file-extensions", true},
        {f.ElCheckBoxRemoveLineBreaks, "removing line-breaks", false},
        {f.AdvOfficeRadioButtonNoOtherChanges, "no other changes", false},
        {f.RadioButtonRemoveTags, "removing all tags", false},
        {f.RadioFromColumnedText, "from column tagged", false},
        {f.AdvGlowButtonColumnTag, "template", false},
        {f.RadioEntityTranslate, "entitities to characters using", false},
        {f.AdvOfficeRadioButtonXMLSimplification, "XLM simplification", false},
        {f.AdvGlowButtonSimplifyXML, "options", false},
        {f.RadioFromWordOrExcel, "from MS Word or Excel to .txt", false},
        {f.RadioFromPDF, "from Adobe PDF", false},
        {f.RadioCodepageConvert, "codepage conversion", false},
        {f.RadioEncrypting, "encrypting:", false},
        {f.RadioButtonLemmatising, "lemmatising:", false},
        {f.RadioFromUnix, "Unix to Windows", false},
        {f.AdvOfficeRadioButtonSRT, "SRT transcripts", false},
        {f.CheckBoxFilter, "activated", false},
        {f.RadioButtonAnywhere, "anywhere", true},
        {f.RadioButtonBefore, "before", false},
        {f.RadioButtonBetween, "between", false},
        {f.ElPopupButtonLoadRefcorpWorld, "load Refcorp World", false},
        {f.ElPopupButtonLoadRefcorpXML, "load Refcorp XML", false},
        {f.RadioButtonIgnore, "no filtering", true},
        {f.RadioButtonDelete, "delete", false},
        {f.RadioButtonMove, "move to:", false},
        {f.RadioButtonCopyTo, "copy to:", false},
        {f.CheckBoxBuildSubFolder, "build sub-folder", false},
        {f.CheckBoxAddTxt, "add .txt", true},
        {f.ElCheckBoxFilterIntoUnicode, "in Unicode", true},
        {f.ElCheckBoxMissingFromFilter, "copy any missed to", false},
        {f.ButtonHelp, "Help", false},
        {f.ButtonOK, "OK", false},
        {f.ButtonStop, "Stop", false},
    };
    // Captions are compared character for character, so a caption changed in the window has to be
    // changed in the table too. The object name in the message tells which row failed.
    for (const Caption &c : captions) {
        EXPECT_EQ(c.button->text(), QString::fromUtf8(c.text)) << c.button->objectName().toStdString();
        EXPECT_EQ(c.button->isChecked(), c.checked) << c.button->objectName().toStdString();
    }
}

TEST_F(FormatmillWindow, PagesListsAndFieldsAreThoseOfANewUser)
{
    TFormTextConvert &f = Open();
    const QStringList pages1{QStringLiteral("Files"), QStringLiteral("Conversion"), QStringLiteral("Filters")};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(f.PageControl1->tabText(i), pages1[i]);
    const QStringList pages2{QStringLiteral("Within files"), QStringLiteral("Whole files"),
                             QStringLiteral("Extract from files"), QStringLiteral("Results")};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f.PageControl2->tabText(i), pages2[i]);
    EXPECT_EQ(f.PageControl1->currentWidget(), f.TabSheetFiles);
    EXPECT_EQ(f.AdvOfficePagerWholeFileAlternatives->currentWidget(), f.AdvOfficePageOther);

    EXPECT_EQ(f.ELFilterCombo->count(), 5);
    EXPECT_EQ(f.ELFilterCombo->itemText(2), QStringLiteral("Web files (*.xml;*.htm;*.html)"));
    EXPECT_EQ(f.ELFilterCombo->currentText(), QStringLiteral("All files (*.*)"));
    EXPECT_EQ(f.ElFolderNameEditSource->Text(), QString());
    EXPECT_EQ(f.ElFileNameEditConversionFile->Text(), UserReadWriteFolder() + QStringLiteral("/convert.txt"));
    // "c:\temp" of old becomes a folder among the user's documents.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Only the parent folder is compared, since the rest of the path is the window's own choice.
    // The filter's folder box below has to start with the same folder.
    EXPECT_TRUE(f.ElFolderNameEditTarget->Text().startsWith(documents + u'/')) << f.ElFolderNameEditTarget->Text().toStdString();
    EXPECT_EQ(f.ElFolderNameEditCopyOrMove->Text(), f.ElFolderNameEditTarget->Text());
    EXPECT_EQ(f.ElEditMWU_UnderscoreChar->text(), QStringLiteral("_"));
    EXPECT_EQ(f.ElEditRemoveLinebreaksParaStr->text(), QStringLiteral("<Enter><Enter>"));
    EXPECT_EQ(f.ElEditHeaderEnds->text(), QStringLiteral("</teiHeader>"));
    EXPECT_EQ(f.ElEditTagsNotToSwap->text(), QStringLiteral("<s>,</s>,<p>,</p>"));
    // The text of this box ends in a line feed, so the search for what stands before "<body>"
    // includes the line's end. Showing it in an editable box must not drop that last character.
    EXPECT_EQ(f.ElComboBoxBefore->currentText(), QStringLiteral("<body>\n"));
    EXPECT_EQ(f.ElComboBoxBetween1->currentText(), QStringLiteral("<classCode"));
    EXPECT_EQ(f.ElComboBoxBetween2->currentText(), QStringLiteral("</classCode>"));
    EXPECT_EQ(f.ElSpinEditMarkupSpan->value(), 250);
    EXPECT_EQ(f.ElSpinEditMarkupSpan->minimum(), 10);
    EXPECT_EQ(f.ElSpinEditMarkupSpan->maximum(), 100000);
    EXPECT_EQ(f.ElSpinEditMarkupSpan->singleStep(), 10);
    EXPECT_EQ(f.AdvSpinEditSRTSeconds->value(), 0);
    EXPECT_EQ(f.EditReplaceChar->maxLength(), 1);
    const QStringList tokens{QStringLiteral("<Enter>"), QStringLiteral("<Enter><Enter>"), QStringLiteral("<Tab>"),
                             QStringLiteral("<Tab><Tab>"), QStringLiteral("*"), QStringLiteral("#"),
                             QStringLiteral("?"), QStringLiteral("~")};
    // ASSERT and not EXPECT: item(i) gives a null pointer past the end of the list, so a short
    // list has to stop the test before the loop reads through it.
    ASSERT_EQ(f.ElListBox1->count(), tokens.size());
    for (int i = 0; i < tokens.size(); ++i)
        EXPECT_EQ(f.ElListBox1->item(i)->text(), tokens[i]);
    // The code pages carry their numbers.
    ASSERT_EQ(f.ComboBoxWinCodepage->count(), 15);
    EXPECT_EQ(f.ComboBoxWinCodepage->itemText(0), QStringLiteral("none"));
    EXPECT_EQ(f.ComboBoxWinCodepage->itemText(3), QStringLiteral("1252 Latin1"));
    EXPECT_EQ(f.ComboBoxWinCodepage->itemText(14), QStringLiteral("950 Trad. Chinese Big5"));
    // The box and the table win_codepages run in step: entry i of one is entry i of the other.
    // Tests further down lean on this when they choose index 2 or 4 and expect the engine to hold
    // win_codepages[2] or win_codepages[4].
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(f.ComboBoxWinCodepage->itemData(i).toInt(), int(win_codepages[size_t(i)])) << i;
    // The reserved multi-word choice stays hidden.
    EXPECT_TRUE(f.AdvOfficeRadioButtonUnderscoring->isHidden());
    EXPECT_TRUE(f.AdvFileNameEditUnderscoring->isHidden());
    EXPECT_TRUE(f.AdvGlowButtonUnderscoring->isHidden());
    EXPECT_EQ(ResultLines(f), QStringList{QString(MVResults)});
    EXPECT_EQ(f.conversion_actions.Bits(), 0u);
    EXPECT_EQ(f.conversion_LCID, 0);
    EXPECT_TRUE(f.engine);
}

TEST_F(FormatmillWindow, ConversionAndFilterControlsFollowTheirActivatedBoxes)
{
    TFormTextConvert &f = Open();
    // A sample from the different pages and not the full set. isEnabled() is also false when a
    // parent is disabled, so the check holds whether the window turns off the controls one by one
    // or a whole page.
    QWidget *conversion[] = {f.RadioButtonConvertOverwrite, f.ElFolderNameEditTarget, f.ElComboBoxAntes,
                             f.ElListBox1, f.ElCheckBoxTXT, f.RadioFromUnix, f.RadioButtonRemoveTags,
                             f.ComboBoxWinCodepage, f.ElEditExtractBegin};
    QWidget *filter[] = {f.ElComboBoxContaining, f.RadioButtonDelete, f.ElFolderNameEditCopyOrMove,
                         f.ElCheckBoxMissingFromFilter, f.ElPopupButtonLoadRefcorpXML};
    for (QWidget *w : conversion)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    for (QWidget *w : filter)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(f.CheckBoxTextConvert->isEnabled());
    EXPECT_TRUE(f.CheckBoxFilter->isEnabled());
    // The results list lies among the conversion's pages but stays usable while conversion is off,
    // since a filter-only run ends on it too.
    EXPECT_TRUE(f.StyledColumnListboxResults->isEnabled());

    // After this click the filter's controls must still be off: each activated box governs its own
    // group and leaves the other's alone.
    f.CheckBoxTextConvert->click();
    for (QWidget *w : conversion)
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    for (QWidget *w : filter)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    f.CheckBoxFilter->click();
    for (QWidget *w : filter)
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    f.CheckBoxTextConvert->click();
    for (QWidget *w : conversion)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
}

TEST_F(FormatmillWindow, AlternativesOfOnePageExcludeEachOtherButWordTagJoinsOne)
{
    TFormTextConvert &f = Open();
    // Needed before the clicks that follow, as the radio buttons are disabled until conversion is
    // on and a disabled button ignores click().
    f.CheckBoxTextConvert->click();
    f.PageControl1->setCurrentWidget(f.TabSheetConversion);
    f.PageControl2->setCurrentWidget(f.TabSheetWholeFiles);
    f.AdvOfficePagerWholeFileAlternatives->setCurrentWidget(f.AdvOfficePageMarkup);
    f.RadioButtonRemoveTags->click();
    // This choice stands outside the page's exclusion. It is ticked beside "removing all tags",
    // stays when the swap choice takes that one's place, and outlives "no other changes" at the
    // end of the test.
    f.Radio_Cocoa_to_Word_Tag->click();
    EXPECT_TRUE(f.RadioButtonRemoveTags->isChecked());
    EXPECT_TRUE(f.Radio_Cocoa_to_Word_Tag->isChecked());
    f.RadioSwapTagAndWord->click();
    EXPECT_FALSE(f.RadioButtonRemoveTags->isChecked());
    EXPECT_TRUE(f.RadioSwapTagAndWord->isChecked());
    EXPECT_TRUE(f.Radio_Cocoa_to_Word_Tag->isChecked());
    // Pages are apart: a choice on another page leaves this one.
    f.AdvOfficePagerWholeFileAlternatives->setCurrentWidget(f.AdvOfficePageOther);
    f.RadioFromUnix->click();
    f.RadioEncrypting->click();
    EXPECT_FALSE(f.RadioFromUnix->isChecked());
    EXPECT_TRUE(f.RadioEncrypting->isChecked());
    EXPECT_TRUE(f.RadioSwapTagAndWord->isChecked());
    f.AdvOfficePagerWholeFileAlternatives->setCurrentWidget(f.AdvOfficePagePreUnicode);
    f.ComboBoxWinCodepage->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test sends the signal itself. The window answers by ticking the code page choice and
    // handing the page to the engine.
    emit f.ComboBoxWinCodepage->activated(2);
    EXPECT_TRUE(f.RadioCodepageConvert->isChecked());
    EXPECT_EQ(f.engine->WinCodepageConvert(), win_codepages[2]);

    // "no other changes" clears every grouped choice of every page.
    f.AdvOfficePagerWholeFileAlternatives->setCurrentWidget(f.AdvOfficePageNone);
    f.AdvOfficeRadioButtonNoOtherChanges->click();
    // The three pointers are cast to the common base class because a braced list in a range-for
    // needs one element type.
    for (QAbstractButton *b : {static_cast<QAbstractButton *>(f.RadioSwapTagAndWord),
                               static_cast<QAbstractButton *>(f.RadioEncrypting),
                               static_cast<QAbstractButton *>(f.RadioCodepageConvert)})
        EXPECT_FALSE(b->isChecked()) << b->objectName().toStdString();
    EXPECT_TRUE(f.Radio_Cocoa_to_Word_Tag->isChecked());
    EXPECT_TRUE(f.AdvOfficeRadioButtonNoOtherChanges->isChecked());
}

TEST_F(FormatmillWindow, EditingABoxChoosesItsMode)
{
    TFormTextConvert &f = Open();
    f.CheckBoxTextConvert->click();
    f.PageControl1->setCurrentWidget(f.TabSheetConversion);
    f.PageControl2->setCurrentWidget(f.TabSheetWithinFiles);
    f.ElFileNameEditConversionFile->LineEdit()->setFocus();
    // Qt emits textEdited when the user types and not when a program sets the text, so the test
    // emits it by hand. The box's contents do not change; what counts is that the mode belonging
    // to the box is chosen.
    emit f.ElFileNameEditConversionFile->LineEdit()->textEdited(QStringLiteral("x"));
    EXPECT_TRUE(f.RadioButtonTransFile->isChecked());
    EXPECT_TRUE(f.ButtonEditConversionFile->isEnabled());
    emit f.ElComboBoxAntes->lineEdit()->textEdited(QStringLiteral("y"));
    EXPECT_TRUE(f.RadioButtonOneChange->isChecked());
    EXPECT_FALSE(f.RadioButtonTransFile->isChecked());
    // The two Edit buttons open their files.
    f.ElFileNameEditConversionFile->SetText(dir.file(QStringLiteral("rules.txt")));
    // The file need not exist. The hook set in Open records the path it is given, and the test
    // compares that path.
    f.ButtonEditConversionFile->click();
    EXPECT_EQ(opened, QStringList{dir.file(QStringLiteral("rules.txt"))});
}

TEST_F(FormatmillWindow, ReservedSwitchShowsTheMultiWordChoice)
{
    // The switch is read as the window opens, so it is set before Open. The order true, then false
    // matters as well: it is a global, and ending on false leaves the later tests with the
    // multi-word choice hidden.
    for (const bool reserved : {true, false}) {
        Global_Reserved_For_Next_version = reserved;
        TFormTextConvert &f = Open();
        for (QWidget *w : std::initializer_list<QWidget *>{f.AdvOfficeRadioButtonUnderscoring,
                                                           f.AdvFileNameEditUnderscoring, f.AdvGlowButtonUnderscoring})
            EXPECT_EQ(w->isHidden(), !reserved) << w->objectName().toStdString();
        form.reset();
    }
}

TEST_F(FormatmillWindow, BrowsingToAFileMakesItsNameTheMask)
{
    const QString file = dir.write(QStringLiteral("corpus/one.txt"), "x");
    TFormTextConvert &f = Open();
    f.ELFilterCombo->setEditText(QStringLiteral("*.xml"));
    f.ElFolderNameEditSource->SetText(corpus);
    // Called as it would be after the browsing dialog closes. With a folder in the box the mask
    // stays as typed; with a file in it, the file's bare name, here "one.txt", replaces the mask.
    f.ElFolderNameEditSourceDialogExecute();
    EXPECT_EQ(f.ELFilterCombo->currentText(), QStringLiteral("*.xml"));
    f.ElFolderNameEditSource->SetText(file);
    f.ElFolderNameEditSourceDialogExecute();
    EXPECT_EQ(f.ELFilterCombo->currentText(), QStringLiteral("one.txt"));
}

TEST_F(FormatmillWindow, ControlStateSurvivesARestart)
{
    // A folder comes back only while it exists.
    QDir().mkpath(corpus);
    QDir().mkpath(out);
    {
        TFormTextConvert &f = Open();
        f.ElFolderNameEditSource->SetText(corpus);
        f.ELFilterCombo->setEditText(QStringLiteral("*.xml;*.txt"));
        f.SubDirsCheckBox->setChecked(false);
        f.CheckBoxTextConvert->click();
        f.RadioButtonConvertOverwrite->click();
        f.ElFolderNameEditTarget->SetText(out);
        f.ElComboBoxAntes->setEditText(QStringLiteral("colour"));
        f.CheckboxWholeWord->setChecked(true);
        f.ElSpinEditMarkupSpan->setValue(520);
        f.RadioFromUnix->click();
        f.ComboBoxWinCodepage->setCurrentIndex(4);
        f.CheckBoxFilter->click();
        f.RadioButtonBetween->click();
        f.RadioButtonMove->click();
        // The line feed has to come back from the settings file as a line feed and not split the
        // value or vanish, as the check after the restart shows.
        f.ElEditExtractContains->setPlainText(QStringLiteral("one\ntwo"));
        // A conversion file still to be written.
        f.ElFileNameEditConversionFile->SetText(out + QStringLiteral("/my changes.txt"));
        // Destroying the window is what saves the settings, so this has to come before the second
        // Open. The block ends right after it, which keeps the reference f, now dead, out of reach
        // of the code below.
        form.reset();
    }
    ASSERT_TRUE(QFileInfo::exists(GetIniFilename()));
    TFormTextConvert &f = Open();
    EXPECT_EQ(f.ElFolderNameEditSource->Text(), corpus);
    EXPECT_EQ(f.ELFilterCombo->currentText(), QStringLiteral("*.xml;*.txt"));
    EXPECT_FALSE(f.SubDirsCheckBox->isChecked());
    EXPECT_TRUE(f.CheckBoxTextConvert->isChecked());
    EXPECT_TRUE(f.RadioButtonConvertOverwrite->isChecked());
    EXPECT_FALSE(f.RadioButtonConvertCopy->isChecked());
    EXPECT_EQ(f.ElFolderNameEditTarget->Text(), out);
    EXPECT_EQ(f.ElComboBoxAntes->currentText(), QStringLiteral("colour"));
    EXPECT_TRUE(f.CheckboxWholeWord->isChecked());
    EXPECT_EQ(f.ElSpinEditMarkupSpan->value(), 520);
    EXPECT_TRUE(f.RadioFromUnix->isChecked());
    EXPECT_EQ(f.ComboBoxWinCodepage->currentIndex(), 4);
    // Putting the saved choice back must select one of the fifteen entries, not add the saved text
    // as a sixteenth.
    EXPECT_EQ(f.ComboBoxWinCodepage->count(), 15);
    // The restored code page reaches the engine.
    EXPECT_EQ(f.engine->WinCodepageConvert(), win_codepages[4]);
    EXPECT_TRUE(f.CheckBoxFilter->isChecked());
    EXPECT_TRUE(f.RadioButtonBetween->isChecked());
    EXPECT_TRUE(f.RadioButtonMove->isChecked());
    EXPECT_EQ(f.ElEditExtractContains->toPlainText(), QStringLiteral("one\ntwo"));
    // Its folder and its name come back.
    EXPECT_EQ(f.ElFileNameEditConversionFile->Text(), out + QStringLiteral("/my changes.txt"));
    // The enable states follow the restored boxes.
    EXPECT_TRUE(f.ElComboBoxAntes->isEnabled());
    EXPECT_TRUE(f.ElComboBoxContaining->isEnabled());
}

TEST_F(FormatmillWindow, HelpFollowsThePageShown)
{
    TFormTextConvert &f = Open();
    struct Case {
        QWidget *outer;
        QWidget *inner;
        int context;
    };
    // The inner page counts only while Conversion is shown: Files and Filters give 2550 and 2520
    // although "Whole files" is chosen underneath. Within Conversion, "Whole files" gives 4850 and
    // the other three pages share 2490.
    const Case cases[] = {
        {f.TabSheetFiles, f.TabSheetWholeFiles, 2550},
        {f.TabSheetFilters, f.TabSheetWholeFiles, 2520},
        {f.TabSheetConversion, f.TabSheetWholeFiles, 4850},
        {f.TabSheetConversion, f.TabSheetWithinFiles, 2490},
        {f.TabSheetConversion, f.TabSheetExtract, 2490},
        {f.TabSheetConversion, f.AdvOfficePageResults, 2490},
    };
    for (const Case &c : cases) {
        // The list grows over the whole test, so it is emptied for each case; the comparison with
        // a one-element list then also shows that a click asks for help once and not twice.
        helps.clear();
        f.PageControl2->setCurrentWidget(c.inner);
        f.PageControl1->setCurrentWidget(c.outer);
        f.ButtonHelp->click();
        EXPECT_EQ(helps, QList<int>{c.context}) << c.outer->objectName().toStdString() << " "
                                                 << c.inner->objectName().toStdString();
    }
}

TEST_F(FormatmillWindow, F1GivesTheHelpOfThePageShownAsTheHelpButtonDoes)
{
    TFormTextConvert &f = Open();
    auto *key = f.findChild<QShortcut *>(QStringLiteral("HelpKeyF1"));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->key(), QKeySequence(Qt::Key_F1));
    // A window shortcut works wherever the focus is within the window, so F1 gives help from
    // inside an edit box too.
    EXPECT_EQ(key->context(), Qt::WindowShortcut);
    struct Case {
        QWidget *outer;
        QWidget *inner;
        int context;
    };
    const Case cases[] = {
        {f.TabSheetFiles, f.TabSheetWholeFiles, 2550},
        {f.TabSheetFilters, f.TabSheetWholeFiles, 2520},
        {f.TabSheetConversion, f.TabSheetWholeFiles, 4850},
        {f.TabSheetConversion, f.TabSheetWithinFiles, 2490},
    };
    for (const Case &c : cases) {
        helps.clear();
        f.PageControl2->setCurrentWidget(c.inner);
        f.PageControl1->setCurrentWidget(c.outer);
        // The signal is emitted directly, as delivering a real F1 would need the window to be the
        // active one. The key and its context are checked apart above, so the two halves together
        // cover the way from the key to the help.
        emit key->activated();
        EXPECT_EQ(helps, QList<int>{c.context}) << c.outer->objectName().toStdString();
    }
}

TEST_F(FormatmillWindow, DroppedTokenGoesInAtTheCaretInReadableForm)
{
    TFormTextConvert &f = Open();
    f.CheckBoxTextConvert->click();
    f.PageControl1->setCurrentWidget(f.TabSheetConversion);
    f.PageControl2->setCurrentWidget(f.TabSheetWithinFiles);
    // Chosen so that the check at the end means something: with the conversion file selected now,
    // "just one change" can only be found ticked there if a drop ticked it.
    f.RadioButtonTransFile->click();
    // Only a drag out of a list box is taken.
    EXPECT_TRUE(f.ElComboBoxDragOver(f.ElListBox1));
    EXPECT_FALSE(f.ElComboBoxDragOver(f.ElComboBoxHeader));
    EXPECT_FALSE(f.ElComboBoxDragOver(nullptr));

    struct Case {
        const char *token;
        int caret;
        int selectFrom, selectLength;  // -1: no selection
        const char *expected;
    };
    // The token goes in at the caret and replaces a selection if there is one. With "abcd" and
    // caret 2, "<Tab><Tab>" gives "ab<Tab><Tab>cd". With two characters selected from position 1,
    // "bc" goes and "<Enter>" gives "a<Enter>d". Carets 0 and 4 cover both ends of the text.
    const Case cases[] = {
        {"<Tab><Tab>", 2, -1, 0, "ab<Tab><Tab>cd"},
        {"<Tab><Tab>", 0, -1, 0, "<Tab><Tab>abcd"},
        {"<Tab><Tab>", 4, -1, 0, "abcd<Tab><Tab>"},
        {"<Enter>", 1, 1, 2, "a<Enter>d"},
        {"~", 3, -1, 0, "abc~d"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.token);
        for (QComboBox *box : {f.ElComboBoxDepois, f.ElComboBoxAntes}) {
            box->setEditText(QStringLiteral("abcd"));
            // Set before the selection because moving the caret afterwards would drop the
            // selection again.
            box->lineEdit()->setCursorPosition(c.caret);
            if (c.selectFrom >= 0)
                box->lineEdit()->setSelection(c.selectFrom, c.selectLength);
            // An exact match is needed: "<Enter>" and "<Tab>" are also the beginnings of other
            // entries, and the drop should have one item and no doubt about it.
            const QList<QListWidgetItem *> items = f.ElListBox1->findItems(QString::fromUtf8(c.token), Qt::MatchExactly);
            ASSERT_EQ(items.size(), 1);
            f.ElListBox1->setCurrentItem(items.first());
            f.ElComboBoxDragDrop(box);
            EXPECT_EQ(box->currentText(), QString::fromUtf8(c.expected));
        }
    }
    // Dropping on the from box chooses the one change.
    EXPECT_TRUE(f.RadioButtonOneChange->isChecked());
    // Nothing chosen in the token list: nothing changes.
    f.ElListBox1->clearSelection();
    f.ElComboBoxDepois->setEditText(QStringLiteral("same"));
    f.ElComboBoxDragDrop(f.ElComboBoxDepois);
    EXPECT_EQ(f.ElComboBoxDepois->currentText(), QStringLiteral("same"));
}

TEST_F(FormatmillWindow, Command233ReReadsTheTextSettings)
{
    TFormTextConvert &f = Open();
    textsett_rec32 settings;
    GetTextSettings(settings);
    fixed_lang_details_rec32 details = settings.lang_details;
    const QString family = QStringLiteral("DejaVu Serif");
    SetWideText(details.font.name, family);
    details.font.size = 15;
    // Storing the new font does not by itself change a window that is open. The checks below show
    // the old font first and the new one after the command has been sent.
    SetLangDetails(details);
    // Another command leaves the font alone.
    ASSERT_NE(global_own_HWnd, 0);
    // The command sits in the low 16 bits of the parameter, with 4 in the bits above: (4 << 16) |
    // 233 is 262144 + 233 = 262377. The first message has the same shape and a different low part,
    // so it shows that the window looks at the command number.
    EXPECT_EQ(SendMessage(global_own_HWnd, 1025, qintptr((4 << 16) | 9999), 0), 0);
    EXPECT_NE(f.ElEditEncrypt->font().family(), QFont(family).family());
    EXPECT_EQ(SendMessage(global_own_HWnd, 1025, qintptr((4 << 16) | 233), 0), 0);
    EXPECT_EQ(f.ElEditEncrypt->font().family(), QFont(family).family());
}

TEST_F(FormatmillWindow, FilterListsComeFromTheUsersFolder)
{
    const QString xmlList = UserReadWriteFolder() + QStringLiteral("/Refcorp XML categories.txt");
    const QString worldList = UserReadWriteFolder() + QStringLiteral("/Refcorp World categories.txt");
    // Both lists lie in the user's own folder, outside the scratch folder, so leftovers from
    // another run are cleared first and the list written here is removed at the end of the test.
    QFile::remove(xmlList);
    QFile::remove(worldList);
    TFormTextConvert &f = Open();
    EXPECT_EQ(f.ElComboBoxContaining->count(), 0);
    {
        // The block closes the file, and with it flushes the bytes to disk, before the window is
        // told to read it.
        QFile file(xmlList);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A UTF-8 mark, Windows line ends and a blank line in the middle: the mark must not stick
        // to the first entry and the blank line must not become one, so two entries are expected.
        // The last entry is the one shown in the box.
        file.write(QByteArray("\xEF\xBB\xBF") + QString::fromUtf8("<classCode>A</classCode>\r\n\r\n<classCode>B\xC3\xA9</classCode>\r\n").toUtf8());
    }
    f.CheckBoxFilter->click();
    f.PageControl1->setCurrentWidget(f.TabSheetFilters);
    f.ElPopupButtonLoadRefcorpXML->click();
    ASSERT_EQ(f.ElComboBoxContaining->count(), 2);
    EXPECT_EQ(f.ElComboBoxContaining->itemText(0), QStringLiteral("<classCode>A</classCode>"));
    EXPECT_EQ(f.ElComboBoxContaining->currentText(), QString::fromUtf8("<classCode>B\xC3\xA9</classCode>"));
    // A typed text does not join the list the filter searches.
    f.ElComboBoxContaining->setEditText(QStringLiteral("typed"));
    // Closed and opened again: neither the loaded list nor the typed text may come back as entries
    // with the saved settings.
    form.reset();
    TFormTextConvert &g = Open();
    ASSERT_EQ(g.ElComboBoxContaining->count(), 0);
    {
        QFile file(xmlList);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("one\ntwo\n");
    }
    g.ElPopupButtonLoadRefcorpXML->click();
    g.ElComboBoxContaining->setEditText(QStringLiteral("typed"));
    // Return in an editable combo box adds the typed text to the list by Qt's default, so the key
    // is sent here on purpose. The count has to stay at the two entries from the file.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(g.ElComboBoxContaining->lineEdit(), &enter);
    EXPECT_EQ(g.ElComboBoxContaining->count(), 2);
    // A missing list empties the box without a word.
    const int before = int(notifier.notices.size());
    g.ElPopupButtonLoadRefcorpWorld->click();
    EXPECT_EQ(g.ElComboBoxContaining->count(), 0);
    EXPECT_EQ(notifier.notices.size(), before);
    QFile::remove(xmlList);
}

TEST_F(FormatmillWindow, EscapeWhileIdleAsksNothing)
{
    TFormTextConvert &f = Open();
    // Sent to a control inside the window, not to the window, because that is where a key lands
    // when the user is typing. Next come a lone release of Escape and a key that is not Escape;
    // none of the three may raise a question or mark a run as broken off.
    KeyStroke(f.ElComboBoxAntes->lineEdit(), Qt::Key_Escape);
    KeyRelease(f.ButtonOK, Qt::Key_Escape);
    KeyStroke(f.ElComboBoxAntes->lineEdit(), Qt::Key_A);
    EXPECT_TRUE(notifier.notices.isEmpty());
    EXPECT_EQ(ProcessRunContext().panic_mode.load(), 0);
    EXPECT_EQ(terminations, 0);
}

// ---------------------------------------------------------------------------
// Runs

TEST_F(FormatmillWindow, WholeFilesIntoATargetFolderMirrorTheCorpus)
{
    WriteTextCorpus();
    // A link back up the tree is not walked, and gets a line; a link to a
    // file is converted as that file.
    ASSERT_TRUE(QFile::link(corpus, corpus + QStringLiteral("/sub/loop")));
    ASSERT_TRUE(QFile::link(corpus + QStringLiteral("/a.txt"), corpus + QStringLiteral("/sub/linked.txt")));
    // Taken before the window is opened, so that the comparison after the run covers everything
    // the window does to the sources.
    const auto before = Snapshot(corpus);
    TFormTextConvert &f = Open();
    Source(f, corpus, QStringLiteral("Text files (*.txt)"));
    ChooseWholeFiles(f, true);
    // Off for a new user. With it, three choices are on and each sets one bit: 0x44020 is 0x40000
    // + 0x4000 + 0x20.
    f.ElCheckBoxCurlies->setChecked(true);
    // Keep each name's own extension.
    notifier.answer = [](const TNotice &n) {
        return n.text == QString(MVConvertToTXTRegardlessOfExtension) ? int(nbNo) : 0;
    };
    f.ButtonOK->click();
    // "into Unicode", "curly quotes etc." and ".TXT file-extensions".
    EXPECT_EQ(f.conversion_actions.Bits(), 0x44020u);
    EXPECT_TRUE(f.ConvertToOtherDir);

    // In the order of the walk: the files of a folder by name, then those of its sub-folders. That
    // is why sub/linked.txt comes before sub/deep/d.txt here, while the sorted keys of the
    // snapshot below have them the other way round.
    const QStringList sources{corpus + QStringLiteral("/a.txt"), corpus + QStringLiteral("/b.txt"),
                              corpus + QStringLiteral("/sub/c.txt"), corpus + QStringLiteral("/sub/linked.txt"),
                              corpus + QStringLiteral("/sub/deep/d.txt")};
    const QStringList targets{out + QStringLiteral("/a.txt"), out + QStringLiteral("/b.txt"),
                              out + QStringLiteral("/sub/c.txt"), out + QStringLiteral("/sub/linked.txt"),
                              out + QStringLiteral("/sub/deep/d.txt")};
    // The skipped link stands ahead of all the converted files because the files are gathered
    // first and converted afterwards.
    QStringList expected{Format(QString::fromUtf16(SkippedFolderLine),
                                {Quoted(corpus + QStringLiteral("/sub/loop")),
                                 QStringLiteral("a link to a folder, not followed")})};
    for (int i = 0; i < sources.size(); ++i)
        expected << Format(MVXconverted_equalsY, {Quoted(sources[i]), Quoted(targets[i])});
    expected << Format(MVAllNmanyProcessed, {5.0});
    EXPECT_EQ(ResultLines(f), expected);
    // The sources are as they were, the hidden one and the .xml not taken.
    EXPECT_EQ(Snapshot(corpus), before);
    EXPECT_EQ(Snapshot(out).keys(), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt"),
                                                  QStringLiteral("sub/c.txt"), QStringLiteral("sub/deep/d.txt"),
                                                  QStringLiteral("sub/linked.txt")}));
    // The copy made through the link has the same bytes as the copy of a.txt, so it was the text
    // behind the link that was read, while the new file is named after the link.
    EXPECT_EQ(ScratchDir::read(out + QStringLiteral("/sub/linked.txt")), ScratchDir::read(out + QStringLiteral("/a.txt")));
    const QByteArray a = ScratchDir::read(out + QStringLiteral("/a.txt"));
    EXPECT_TRUE(a.startsWith("\xFF\xFE"));
    // Trimmed because the written file may end in a line end that the source did not have. The
    // accent survives, and the two curly quotes have become straight ones.
    EXPECT_EQ(Decoded(a).trimmed(), QString::fromUtf8("Caf\xC3\xA9 \"quoted\" colour"));
    EXPECT_EQ(Decoded(ScratchDir::read(out + QStringLiteral("/b.txt"))).trimmed(),
              QString::fromUtf8("na\xC3\xAFve 'single' colour"));
    EXPECT_EQ(Decoded(ScratchDir::read(out + QStringLiteral("/sub/c.txt"))).trimmed(),
              QString::fromUtf8("\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC colour - dash"));
    // The results page shows; the files progress is full.
    EXPECT_EQ(f.PageControl1->currentWidget(), f.TabSheetConversion);
    EXPECT_EQ(f.PageControl2->currentWidget(), f.AdvOfficePageResults);
    EXPECT_EQ(f.StatusFilesProgress->value(), 5);
    EXPECT_EQ(f.StatusFilesProgress->maximum(), 5);
    EXPECT_EQ(f.StatusText->text(), QStringLiteral("5"));

    // A line gives both names to the view commands.
    f.StyledColumnListboxResults->setCurrentRow(3);
    // Choosing a row from code is not a click, so the handler that reads the names out of the row
    // is called directly.
    f.ListBoxResultsClick();
    EXPECT_EQ(f.source_file, sources[2]);
    EXPECT_EQ(f.converted_file, targets[2]);
    f.ViewSource1->trigger();
    f.Viewconvertedfile1->trigger();
    EXPECT_EQ(opened, (QStringList{sources[2], targets[2]}));

    // OK now ends the program; a page change first makes it OK again.
    EXPECT_EQ(f.ButtonOK->text(), QString(MVClose));
    f.PageControl1->setCurrentWidget(f.TabSheetFiles);
    EXPECT_EQ(f.ButtonOK->text(), QString(MVOK));
    f.PageControl1->setCurrentWidget(f.TabSheetConversion);
    // Because the page change has made the button OK again, this click runs the conversion a
    // second time over the targets already there and ends nothing. Only the click after it, with
    // the button saying Close, ends the program.
    f.ButtonOK->click();
    EXPECT_EQ(terminations, 0);
    EXPECT_EQ(f.ButtonOK->text(), QString(MVClose));
    f.ButtonOK->click();
    EXPECT_EQ(terminations, 1);
}

TEST_F(FormatmillWindow, OneChangeOverTheSourcesRewritesThemInPlace)
{
    WriteTextCorpus();
    TFormTextConvert &f = Open();
    Source(f, corpus, QStringLiteral("*.txt;*.xml"));
    // Leaves the two folders below the corpus out. With the hidden file never taken either, three
    // of the six files remain: a.txt, b.txt and notes.xml.
    f.SubDirsCheckBox->setChecked(false);
    ChooseOneChange(f, QStringLiteral("colour"), QStringLiteral("color"), false);
    f.ButtonOK->click();
    // The user was asked before the originals were overwritten.
    EXPECT_TRUE(notifier.Saw(MVConvertThemPermanently));
    EXPECT_FALSE(f.ConvertToOtherDir);
    const QStringList names{corpus + QStringLiteral("/a.txt"), corpus + QStringLiteral("/b.txt"),
                            corpus + QStringLiteral("/notes.xml")};
    QStringList expected;
    for (const QString &name : names)
        expected << Format(MVXconverted, {Quoted(name)});
    expected << Format(MVAllNmanyProcessed, {3.0});
    EXPECT_EQ(ResultLines(f), expected);
    EXPECT_TRUE(Decoded(ScratchDir::read(names[0])).contains(QStringLiteral("color")));
    // The two checks do different work: "colour" does not contain "color", so the line above shows
    // that the new text was written, and this one that no old one was left.
    EXPECT_FALSE(Decoded(ScratchDir::read(names[0])).contains(QStringLiteral("colour")));
    EXPECT_TRUE(Decoded(ScratchDir::read(names[0])).contains(QString::fromUtf8("Caf\xC3\xA9")));
    EXPECT_TRUE(Decoded(ScratchDir::read(names[1])).contains(QStringLiteral("color")));
    // Lines are saved each with its line end.
    EXPECT_EQ(ScratchDir::read(names[2]), QByteArray("<a>color</a>\r\n"));
    // Sub-folders were not asked for; the hidden file is never taken.
    EXPECT_TRUE(Decoded(ScratchDir::read(corpus + QStringLiteral("/sub/c.txt"))).contains(QStringLiteral("colour")));
    // Compared byte for byte and not decoded, as even an added line end would show that the file
    // had been written to.
    EXPECT_EQ(ScratchDir::read(corpus + QStringLiteral("/.hidden.txt")), QByteArray("hidden colour"));
    EXPECT_FALSE(QFileInfo::exists(out));
    // Nothing is left beside the sources.
    EXPECT_EQ(Snapshot(corpus).size(), 6);
}

TEST_F(FormatmillWindow, ASingleFileAsSourceIsTheOnlyFileTakenEvenWithWildcardsInItsName)
{
    struct Case {
        const char *name;
    };
    // The names hold characters that mean something in a mask: "star*.txt" read as a mask would
    // also take starX.txt, "what?.txt" would take whatX.txt, and "semi;colon.txt" split at the
    // semicolon would take "semi" and "colon.txt".
    const Case cases[] = {{"plain.txt"}, {"star*.txt"}, {"what?.txt"}, {"semi;colon.txt"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir corpusDir;
        const QString name = QString::fromUtf8(c.name);
        // The decoys each such reading would catch, and a file of the chosen name one folder down,
        // which a walk through the sub-folders would find. For the case "plain.txt" one decoy is
        // the chosen file itself; it is written again below with the same text.
        for (const QString &other : {QStringLiteral("starX.txt"), QStringLiteral("whatX.txt"),
                                     QStringLiteral("semi"), QStringLiteral("colon.txt"), QStringLiteral("plain.txt"),
                                     QStringLiteral("sub/") + name})
            corpusDir.write(other, "colour");
        const QString chosen = corpusDir.write(name, "colour");
        // The window of the case before has saved its settings, and this case has to start like a
        // new user's.
        QFile::remove(GetIniFilename());
        TFormTextConvert &f = Open();
        Source(f, chosen, QStringLiteral("*.*"));
        f.SubDirsCheckBox->setChecked(true);
        ChooseOneChange(f, QStringLiteral("colour"), QStringLiteral("color"), false);
        f.ButtonOK->click();
        EXPECT_EQ(ResultLines(f), (QStringList{Format(MVXconverted, {Quoted(chosen)}),
                                               QString(MVFileSuccessfullyProcessed)}));
        EXPECT_EQ(f.ELFilterCombo->currentText(), name);
        // The keys are paths below the folder, so the chosen file is the one whose key equals the
        // bare name. Its namesake has the key "sub/" plus that name and must still hold the old
        // text.
        for (const auto &[file, bytes] : Snapshot(corpusDir.path()).asKeyValueRange())
            EXPECT_EQ(bytes, file == name ? QByteArray("color\r\n") : QByteArray("colour")) << file.toStdString();
        form.reset();
    }
}

TEST_F(FormatmillWindow, AMissingSourceIsReportedAndNothingRuns)
{
    TFormTextConvert &f = Open();
    const QString missing = dir.file(QStringLiteral("no such folder"));
    Source(f, missing, QStringLiteral("*.*"));
    ChooseWholeFiles(f, true);
    f.ButtonOK->click();
    // The path is part of the text looked for, so the user is told which folder was not found.
    EXPECT_TRUE(notifier.Saw(QStringLiteral("Couldn't find ") + missing));
    // Not the summary of an empty folder, and no closing line.
    EXPECT_FALSE(notifier.Saw(Format(MVNTotalTextsToProcess, {0.0})));
    EXPECT_TRUE(ResultLines(f).isEmpty());
    EXPECT_EQ(f.ButtonOK->text(), QString(MVOK));
    EXPECT_FALSE(QFileInfo::exists(out));
    // A run puts a waiting cursor over the whole application. Leaving early has to take it off
    // again, or it would stay after the notice is gone.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(FormatmillWindow, CopiesIntoTheSourceFolderAreRefusedBeforeAnythingIsWritten)
{
    WriteTextCorpus();
    const auto before = Snapshot(corpus);
    struct Case {
        const char *name;
        QString target;
        bool subFolders;
        bool refused;
    };
    // The target is judged by where it leads, not by how it is spelled: a trailing slash and
    // "sub/.." both name the source. A folder inside the source is refused only when sub-folders
    // are walked, as the copies could then be taken for sources; without the walk they are out of
    // its reach.
    const Case cases[] = {
        {"the source itself", corpus, true, true},
        {"the source, with a trailing slash", corpus + u'/', false, true},
        {"the source by another path", corpus + QStringLiteral("/sub/.."), false, true},
        {"inside the source, sub-folders walked", corpus + QStringLiteral("/converted"), true, true},
        {"an existing sub-folder, walked", corpus + QStringLiteral("/sub"), true, true},
        {"inside the source, sub-folders not walked", corpus + QStringLiteral("/converted"), false, false},
        {"beside the source", out, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Saw searches everything recorded so far, so a refusal from the case before would
        // otherwise count for this one.
        notifier.notices.clear();
        TFormTextConvert &f = Open();
        Source(f, corpus, QStringLiteral("*.txt"));
        f.SubDirsCheckBox->setChecked(c.subFolders);
        ChooseWholeFiles(f, true);
        f.ElFolderNameEditTarget->SetText(c.target);
        f.ButtonOK->click();
        const bool sawRefusal = notifier.Saw(QStringLiteral("is the source folder or lies inside it"));
        EXPECT_EQ(sawRefusal, c.refused);
        // The ".txt extension?" question belongs to a run that goes ahead.
        EXPECT_EQ(notifier.Saw(QString(MVConvertToTXTRegardlessOfExtension)), !c.refused);
        if (c.refused) {
            EXPECT_TRUE(ResultLines(f).isEmpty());
            EXPECT_EQ(Snapshot(corpus), before);
            EXPECT_FALSE(QFileInfo::exists(corpus + QStringLiteral("/converted")));
        } else {
            EXPECT_FALSE(ResultLines(f).isEmpty());
        }
        form.reset();
        // A case that goes ahead writes copies into this folder or into the target. Both are
        // removed so that the next case finds the corpus as the snapshot has it.
        QDir(corpus + QStringLiteral("/converted")).removeRecursively();
        QDir(out).removeRecursively();
    }
    // A single file whose folder is the target is refused too.
    notifier.notices.clear();
    TFormTextConvert &f = Open();
    Source(f, corpus + QStringLiteral("/a.txt"), QStringLiteral("*.*"));
    ChooseWholeFiles(f, true);
    f.ElFolderNameEditTarget->SetText(corpus);
    f.ButtonOK->click();
    EXPECT_TRUE(notifier.Saw(QStringLiteral("is the source folder or lies inside it")));
    EXPECT_FALSE(notifier.Saw(QString(MVConvertToTXTRegardlessOfExtension)));
    EXPECT_EQ(Snapshot(corpus), before);
}

TEST_F(FormatmillWindow, AConversionChangesTheEncodingNotTheTextAsIconvDoes)
{
    // windows-1252 lines, a blank one, an indented one and a last line end.
    const QByteArray source("caf\xE9 one\r\n\r\n\t  indented \xBD\r\nlast\r\n");
    // The bytes 0xE9 and 0xBD take one byte each here and two in UTF-16. The blank line, the tab,
    // the leading spaces and the final line end are what a conversion that tidies as it goes would
    // lose.
    dir.write(QStringLiteral("corpus/a.txt"), source);
    TFormTextConvert &f = Open();
    Source(f, corpus, QStringLiteral("*.txt"));
    ChooseWholeFiles(f, true);
    f.ElCheckBoxCurlies->setChecked(false);
    f.ButtonOK->click();
    // One line for the file and the closing line. If the run did not get this far, there is no
    // output worth comparing.
    ASSERT_EQ(ResultLines(f).size(), 2);

    QProcess iconv;
    iconv.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("WINDOWS-1252"), QStringLiteral("-t"),
                                          QStringLiteral("UTF-16LE")});
    ASSERT_TRUE(iconv.waitForStarted());
    iconv.write(source);
    // Tells iconv that its input has ended. Without it the program would go on waiting for more,
    // and waitForFinished would run into its time limit.
    iconv.closeWriteChannel();
    ASSERT_TRUE(iconv.waitForFinished());
    ASSERT_EQ(iconv.exitCode(), 0);
    // iconv writes no mark when the byte order is named in the encoding, as in UTF-16LE, so the
    // two bytes are put in front here. The comparison is then over every byte of the file.
    const QByteArray expected = QByteArray("\xFF\xFE", 2) + iconv.readAllStandardOutput();
    EXPECT_EQ(ScratchDir::read(out + QStringLiteral("/a.txt")), expected);
}

// A converted file's line appears only once the file is whole under its
// name; the line of a file that was not converted keeps its place among
// them, and the lines follow the files.
TEST_F(FormatmillWindow, AFilesLineAppearsOnlyOnceTheFileIsWholeUnderItsName)
{
    QStringList expected;
    for (int i = 0; i < 40; ++i) {
        // Two digits with a leading zero, so that the order of the names is the order of the
        // numbers: t02 comes before t10, whereas t2 would come after it. The expected lines are
        // built in that order.
        const QString name = QStringLiteral("t%1.txt").arg(i, 2, 10, QChar(u'0'));
        const QString source = corpus + u'/' + name;
        // True for 7, 17, 27 and 37, so four of the forty files are bad and stand between good
        // ones. That leaves 36 of 40 for the closing line.
        if (i % 10 == 7) {
            // The length is given because the text holds a NUL byte: counted up to the NUL, it
            // would be the three letters "bin" and pass for a text.
            dir.write(QStringLiteral("corpus/") + name, QByteArray("bin\0ary", 7));
            expected << Format(QString::fromUtf16(NotConvertedLine),
                               {Quoted(source), QStringLiteral("holds a NUL byte: not a text")});
        } else {
            dir.write(QStringLiteral("corpus/") + name, QByteArray("caf\xE9 text ") + QByteArray::number(i));
            expected << Format(MVXconverted_equalsY, {Quoted(source), Quoted(out + u'/' + name)});
        }
    }
    expected << Format(MVNmanyProcessedOutOfNmany, {36.0, 40.0});
    TFormTextConvert &f = Open();
    Source(f, corpus, QStringLiteral("*.txt"));
    ChooseWholeFiles(f, true);
    f.ElCheckBoxCurlies->setChecked(false);
    // What the converted file held as its line came in.
    QStringList atTheLine;
    // The model emits this while the row is being added, so the lambda looks at the disk at the
    // very moment the line appears. A line that came before its file had its name and its whole
    // text would be caught with nothing or half a text behind it.
    QObject::connect(f.StyledColumnListboxResults->model(), &QAbstractItemModel::rowsInserted, &f,
                     [&](const QModelIndex &, int first, int last) {
                         for (int row = first; row <= last; ++row) {
                             const QString converted =
                                 f.StyledColumnListboxResults->item(row)->data(Qt::UserRole + 1).toString();
                             // Empty for lines that name no converted file: those of the four bad
                             // files and the closing line.
                             if (!converted.isEmpty())
                                 atTheLine << QFileInfo(converted).fileName() + u' ' +
                                                  Decoded(ScratchDir::read(converted)).trimmed();
                         }
                     });
    f.ButtonOK->click();
    EXPECT_EQ(ResultLines(f), expected);
    // The 36 good files in the order of their numbers, each with its full text. The comparison
    // therefore checks three things at once: no line came early, none was left out and none came
    // out of turn.
    QStringList whole;
    for (int i = 0; i < 40; ++i)
        if (i % 10 != 7)
            whole << QStringLiteral("t%1.txt caf\u00e9 text %2").arg(i, 2, 10, QChar(u'0')).arg(i);
    EXPECT_EQ(atTheLine, whole);
}

TEST_F(FormatmillWindow, TwoSourcesOfOneOutputNameNeverReplaceEachOther)
{
    // QFile::copy does not make the folder it copies into, so it has to be there first.
    QDir().mkpath(corpus);
    for (const char *ext : {"doc", "docx"})
        QFile::copy(dataFile(QStringLiteral("fm_import_sample.") + QLatin1String(ext)),
                    dir.file(QStringLiteral("corpus/sample.") + QLatin1String(ext)));
    // The same pair into another folder and then beside the sources. In both, sample.doc comes
    // first by name and gets sample.txt, and sample.docx has to move aside to "sample (2).txt" and
    // say so in its line.
    for (bool intoTarget : {true, false}) {
        SCOPED_TRACE(intoTarget);
        const QString folder = intoTarget ? out : corpus;
        // Clears both possible output names from the corpus, so that the name given to each text
        // is decided by the run and not by a file already lying there.
        QFile::remove(corpus + QStringLiteral("/sample.txt"));
        QFile::remove(corpus + QStringLiteral("/sample (2).txt"));
        TFormTextConvert &f = Open();
        Source(f, corpus, QStringLiteral("Word files (*.doc;*.docx)"));
        ChooseWholeFiles(f, intoTarget);
        f.AdvOfficePagerWholeFileAlternatives->setCurrentWidget(f.AdvOfficePageWordExcelPDF);
        f.RadioFromWordOrExcel->click();
        f.ButtonOK->click();
        const QString first = folder + QStringLiteral("/sample.txt");
        const QString second = folder + QStringLiteral("/sample (2).txt");
        const QString doc = corpus + QStringLiteral("/sample.doc");
        const QStringList expected{
            Format(MVXconverted_equalsY, {Quoted(doc), Quoted(first)}),
            Format(MVXconverted_equalsY, {Quoted(corpus + QStringLiteral("/sample.docx")), Quoted(second)}) +
                Format(QString::fromUtf16(RenamedOutputNote), {Quoted(first)}),
            Format(MVAllNmanyProcessed, {2.0})};
        EXPECT_EQ(ResultLines(f), expected);
        // Both texts are there, each whole.
        for (const QString &name : {first, second})
            EXPECT_TRUE(Decoded(ScratchDir::read(name)).contains(QString::fromUtf8("Caf\xC3\xA9"))) << name.toStdString();
        form.reset();
    }
}

TEST_F(FormatmillWindow, EveryFileThatWasNotConvertedIsListedWithTheReason)
{
    QDir().mkpath(corpus);
    QFile::copy(dataFile(QStringLiteral("fm_import_sample.docx")), dir.file(QStringLiteral("corpus/good.docx")));
    // Three files that fail for different reasons beside a good one: two that are not what their
    // extension says, and an .xlsx, a kind that gets its own reason. The bad ones must not stop
    // the run, so good.docx between them is still converted.
    dir.write(QStringLiteral("corpus/broken.doc"), "not a Word document at all");
    dir.write(QStringLiteral("corpus/broken.docx"), "not an archive");
    dir.write(QStringLiteral("corpus/sheet.xlsx"), "x");
    TFormTextConvert &f = Open();
    Source(f, corpus, QStringLiteral("*.*"));
    ChooseWholeFiles(f, true);
    f.AdvOfficePagerWholeFileAlternatives->setCurrentWidget(f.AdvOfficePageWordExcelPDF);
    f.RadioFromWordOrExcel->click();
    f.ButtonOK->click();
    auto notConverted = [&](const char *name, const char *why) {
        return Format(QString::fromUtf16(NotConvertedLine),
                      {Quoted(corpus + u'/' + QLatin1String(name)), QString::fromUtf8(why)});
    };
    // In the order of the names, with the reasons written out in full since they are what the user
    // reads. One of four is converted, so the closing line uses the "out of" form.
    const QStringList expected{
        notConverted("broken.doc", "the Word document could not be read"),
        notConverted("broken.docx", "the Word document could not be read"),
        Format(MVXconverted_equalsY, {Quoted(corpus + QStringLiteral("/good.docx")), Quoted(out + QStringLiteral("/good.txt"))}),
        notConverted("sheet.xlsx", "reading .xlsx files is not implemented"),
        Format(MVNmanyProcessedOutOfNmany, {1.0, 4.0})};
    EXPECT_EQ(ResultLines(f), expected);
}

TEST_F(FormatmillWindow, ARefusedCheckStartsNothing)
{
    WriteTextCorpus();
    const auto before = Snapshot(corpus);
    TFormTextConvert &f = Open();
    // Neither Choose helper is called, so both activated boxes are still off, as a new user finds
    // them.
    Source(f, corpus, QStringLiteral("*.*"));
    // Neither conversion nor filtering: refused, the list already emptied.
    f.ButtonOK->click();
    EXPECT_TRUE(notifier.Saw(MVNeitherConversionNorFilteringActivated));
    EXPECT_TRUE(ResultLines(f).isEmpty());
    EXPECT_EQ(f.ButtonOK->text(), QString(MVOK));
    EXPECT_EQ(Snapshot(corpus), before);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The gathering's folder count is not left under the mask box.
    EXPECT_TRUE(f.Label5->text().isEmpty()) << f.Label5->text().toStdString();
}

TEST_F(FormatmillWindow, FilteredFilesAreDeletedAndNotConverted)
{
    dir.write(QStringLiteral("corpus/keep1.txt"), "a normal colour text");
    dir.write(QStringLiteral("corpus/drop.txt"), "a text marked SPAM here");
    dir.write(QStringLiteral("corpus/sub/drop2.txt"), "more SPAM and colour");
    dir.write(QStringLiteral("corpus/sub/keep2.txt"), "colour again");
    TFormTextConvert &f = Open();
    Source(f, corpus, QStringLiteral("*.txt"));
    // Comes before the filter is set up, since it turns the window to the Conversion page. Both
    // parts are then active in one run, and the filter has the first say on each file.
    ChooseOneChange(f, QStringLiteral("colour"), QStringLiteral("color"), false);
    f.PageControl1->setCurrentWidget(f.TabSheetFilters);
    // Clicked before the filter's own controls, which are disabled and deaf to clicks until then.
    f.CheckBoxFilter->click();
    f.ElComboBoxContaining->setEditText(QStringLiteral("SPAM"));
    f.RadioButtonAnywhere->click();
    f.RadioButtonDelete->click();
    f.ButtonOK->click();
    EXPECT_TRUE(notifier.Saw(MVSomeFiles));
    EXPECT_EQ(f.filter_action, TFdelete);
    const QString drop = corpus + QStringLiteral("/drop.txt");
    const QString drop2 = corpus + QStringLiteral("/sub/drop2.txt");
    // drop2.txt holds "colour" as well, yet has a filtered line and no converted one: a file the
    // filter takes away is not converted afterwards. Filtered and converted files both count as
    // processed, which makes four of four.
    EXPECT_EQ(ResultLines(f),
              (QStringList{Format(MVXFiltered, {Quoted(drop)}),
                           Format(MVXconverted, {Quoted(corpus + QStringLiteral("/keep1.txt"))}),
                           Format(MVXFiltered, {Quoted(drop2)}),
                           Format(MVXconverted, {Quoted(corpus + QStringLiteral("/sub/keep2.txt"))}),
                           Format(MVAllNmanyProcessed, {4.0})}));
    EXPECT_EQ(Snapshot(corpus).keys(),
              (QStringList{QStringLiteral("keep1.txt"), QStringLiteral("sub/keep2.txt")}));
    EXPECT_EQ(ScratchDir::read(corpus + QStringLiteral("/sub/keep2.txt")), QByteArray("color again\r\n"));
}

// A file the filter was to delete and keeps gets a line that says why, as
// the conversion's read-only line does; the closing line counts it as not
// processed.
TEST_F(FormatmillWindow, AReadOnlyFileTheFilterKeepsGetsAResultsLine)
{
    dir.write(QStringLiteral("corpus/drop.txt"), "a text marked SPAM here");
    const QString readOnly = dir.write(QStringLiteral("corpus/locked.txt"), "more SPAM");
    dir.write(QStringLiteral("corpus/keep.txt"), "a normal text");
    // Removing a file on Unix needs write permission on its folder and not on the file, so the
    // system itself would let this one go. That it stays is the window's own rule for read-only
    // files.
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    TFormTextConvert &f = Open();
    Source(f, corpus, QStringLiteral("*.txt"));
    f.PageControl1->setCurrentWidget(f.TabSheetFilters);
    f.CheckBoxFilter->click();
    f.ElComboBoxContaining->setEditText(QStringLiteral("SPAM"));
    f.RadioButtonDelete->click();
    f.ButtonOK->click();
    // Writing is allowed again before the checks, so that whatever they find, the file is an
    // ordinary one when the scratch folder is cleared.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // keep.txt was looked at and did not match, and in a run that only filters it gets no line. Of
    // the three files one was filtered, so the closing line says 1 of 3.
    EXPECT_EQ(ResultLines(f),
              (QStringList{Format(MVXFiltered, {Quoted(corpus + QStringLiteral("/drop.txt"))}),
                           QStringLiteral("\"%1\" not filtered: read-only").arg(readOnly),
                           Format(MVNmanyProcessedOutOfNmany, {1.0, 3.0})}));
    EXPECT_EQ(Snapshot(corpus).keys(), (QStringList{QStringLiteral("keep.txt"), QStringLiteral("locked.txt")}));
}

TEST_F(FormatmillWindow, AFilterOnlyRunEndsOnItsResultsAndClearsWhatTheLastRunLeft)
{
    dir.write(QStringLiteral("corpus/drop.txt"), "a text marked SPAM here");
    dir.write(QStringLiteral("corpus/keep.txt"), "a normal text");
    TFormTextConvert &f = Open();
    Source(f, corpus, QStringLiteral("*.txt"));
    f.PageControl1->setCurrentWidget(f.TabSheetFilters);
    f.CheckBoxFilter->click();
    f.ElComboBoxContaining->setEditText(QStringLiteral("SPAM"));
    f.RadioButtonCopyTo->click();
    f.ElFolderNameEditCopyOrMove->SetText(out);
    f.ButtonOK->click();
    EXPECT_EQ(f.PageControl1->currentWidget(), f.TabSheetConversion);
    EXPECT_EQ(f.PageControl2->currentWidget(), f.AdvOfficePageResults);
    EXPECT_EQ(ResultLines(f).last(), Format(MVNmanyProcessedOutOfNmany, {1.0, 2.0}));
    // The status counts the files gone through, both of them, while the closing line counts the
    // one that was filtered.
    EXPECT_EQ(f.StatusText->text(), QStringLiteral("2"));
    EXPECT_TRUE(f.Label5->text().isEmpty());
    // A folder with nothing in it: the closing line says none was found,
    // and the last run's count is gone.
    QDir().mkpath(dir.file(QStringLiteral("empty")));
    // Turning away from the results makes the button OK again; otherwise the next click would end
    // the program and no second run would start.
    f.PageControl1->setCurrentWidget(f.TabSheetFiles);
    Source(f, dir.file(QStringLiteral("empty")), QStringLiteral("*.txt"));
    f.ButtonOK->click();
    // The comparison is with the whole list, so it also shows that the lines of the run before
    // were cleared away.
    EXPECT_EQ(ResultLines(f), QStringList{QString::fromUtf16(NoFilesFoundText)});
    EXPECT_EQ(f.StatusText->text(), QStringLiteral("0"));
}

TEST_F(FormatmillWindow, AFolderAfterASingleFileGetsItsMaskBack)
{
    dir.write(QStringLiteral("corpus/a.txt"), "colour one");
    dir.write(QStringLiteral("corpus/b.txt"), "colour two");
    TFormTextConvert &f = Open();
    // The mask typed here has no part in the first run, which takes the one file named and shows
    // its name in the mask box. It is remembered, though, and has to be back once the source is a
    // folder; with "a.txt" still in force the second run would find one file and not two.
    Source(f, corpus + QStringLiteral("/a.txt"), QStringLiteral("*.txt"));
    ChooseOneChange(f, QStringLiteral("colour"), QStringLiteral("color"), true);
    f.ButtonOK->click();
    EXPECT_EQ(f.ELFilterCombo->currentText(), QStringLiteral("a.txt"));
    EXPECT_EQ(ResultLines(f).last(), QString(MVFileSuccessfullyProcessed));
    f.PageControl1->setCurrentWidget(f.TabSheetFiles);
    f.ElFolderNameEditSource->SetText(corpus);
    f.ButtonOK->click();
    EXPECT_EQ(f.ELFilterCombo->currentText(), QStringLiteral("*.txt"));
    EXPECT_EQ(f.FileAndDirIterator1.FilesFound(), 2);
}

TEST_F(FormatmillWindow, AFolderThatCannotBeReadGetsAResultsLine)
{
    // Root reads a folder whatever its permissions say, so for root the set-up below would not
    // produce the failure under test. The check is then handed to a helper for an unprivileged
    // run.
    if (::geteuid() == 0) {
        testsupport::ExpectThisTestPassesUnprivileged();
        return;
    }
    dir.write(QStringLiteral("corpus/a.txt"), "colour one");
    dir.write(QStringLiteral("corpus/locked/b.txt"), "colour two");
    const QString locked = corpus + QStringLiteral("/locked");
    // An empty set of flags takes away every permission, so the folder can neither be listed nor
    // entered.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));
    TFormTextConvert &f = Open();
    Source(f, corpus, QStringLiteral("*.txt"));
    ChooseOneChange(f, QStringLiteral("colour"), QStringLiteral("color"), true);
    f.ButtonOK->click();
    // Given back before the first check, as a locked folder could not be emptied when the scratch
    // folder is removed.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The iterator's reason, with the system's own after it.
    const QString skipped =
        Format(QString::fromUtf16(SkippedFolderLine), {Quoted(locked), QStringLiteral("cannot read the folder")});
    const QStringList lines = ResultLines(f);
    // Only the beginning is compared because the system's message follows it, and its wording is
    // not the window's. The folder that was skipped does not count as a file: one text was found
    // and converted, so the closing line is the one for a single file.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString &line) { return line.startsWith(skipped); }))
        << lines.join(u'|').toStdString();
    EXPECT_EQ(lines.last(), QString(MVFileSuccessfullyProcessed));
}

TEST_F(FormatmillWindow, WordExcelAndPdfFilesBecomeTexts)
{
    QDir().mkpath(corpus);
    // The extension goes into the name as well, as in sample_doc.doc, so that the texts made from
    // them have different names and no "(2)" comes into play.
    for (const char *ext : {"doc", "docx", "xls", "pdf"})
        QFile::copy(dataFile(QStringLiteral("fm_import_sample.") + QLatin1String(ext)),
                    dir.file(QStringLiteral("corpus/sample_") + QLatin1String(ext) + u'.' + QLatin1String(ext)));
    QDir().mkpath(corpus + QStringLiteral("/pdfs"));
    dir.write(QStringLiteral("corpus/pdfs/two.pdf"),
              PDFOfPages({"BT /F1 12 Tf 72 720 Td (First page words) Tj ET",
                          "BT /F1 12 Tf 72 720 Td (Second page words) Tj ET"},
                         612, 792));
    // Put in before the cases run, as the Excel case reads an .xls file.
    InstallXLSReader();
    const auto before = Snapshot(corpus);
    struct Case {
        // A pointer to a member, so that the table can say which button is meant before any window
        // exists. The loop applies it to the window of each case.
        QRadioButton *TFormTextConvert::*choice;
        const char *mask;
        QStringList outputs;
        QStringList words;
    };
    const Case cases[] = {
        {&TFormTextConvert::RadioFromWordOrExcel,
         "Word files (*.doc;*.docx)",
         {QStringLiteral("sample_doc.txt"), QStringLiteral("sample_docx.txt")},
         {QString::fromUtf8("Caf\xC3\xA9"), QStringLiteral("Third page ends the document.")}},
        {&TFormTextConvert::RadioFromWordOrExcel,
         "Excel files (*.xls;*.xlsx)",
         {QStringLiteral("sample_xls.txt")},
         {}},
        {&TFormTextConvert::RadioFromPDF,
         "*.pdf",
         {QStringLiteral("pdfs/two.txt"), QStringLiteral("sample_pdf.txt")},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mask);
        // Each case checks the full list of files in the target, so what the case before made has
        // to go first.
        QDir(out).removeRecursively();
        TFormTextConvert &f = Open();
        Source(f, corpus, QString::fromUtf8(c.mask));
        ChooseWholeFiles(f, true);
        f.AdvOfficePagerWholeFileAlternatives->setCurrentWidget(f.AdvOfficePageWordExcelPDF);
        (f.*c.choice)->click();
        f.ButtonOK->click();
        const QStringList lines = ResultLines(f);
        // One line for each expected text and the closing line. With a different number the checks
        // after it would only repeat the failure, so the test stops here and prints the lines.
        ASSERT_EQ(lines.size(), c.outputs.size() + 1) << lines.join(u'\n').toStdString();
        EXPECT_EQ(lines.last(), c.outputs.size() == 1 ? QString(MVFileSuccessfullyProcessed)
                                                      : Format(MVAllNmanyProcessed, {double(c.outputs.size())}));
        QStringList made = Snapshot(out).keys();
        made.sort();
        EXPECT_EQ(made, c.outputs);
        for (const QString &output : c.outputs) {
            const QString text = Decoded(ScratchDir::read(out + u'/' + output));
            EXPECT_FALSE(text.trimmed().isEmpty()) << output.toStdString();
            for (const QString &word : c.words)
                EXPECT_TRUE(text.contains(word)) << output.toStdString() << ": " << word.toStdString();
        }
        form.reset();
    }
    // The target still holds what the last case made, the texts from the PDF files. Words from the
    // second page show that reading went on past the first.
    EXPECT_TRUE(Decoded(ScratchDir::read(out + QStringLiteral("/pdfs/two.txt"))).contains(QStringLiteral("Second page words")));
    EXPECT_EQ(Snapshot(corpus), before);
}

// Runs the handler of each file as the iterator does, and after `after`
// files acts as the user does in the middle of a run.
void ActAfterFiles(TFormTextConvert &f, int after, std::function<void()> act)
{
    // The count lives on the heap because this function returns before the run starts, so a local
    // would be gone by then. A std::function may be copied too, and a shared count stays one count
    // whichever copy is called.
    auto handled = std::make_shared<int>(0);
    auto original = f.FileAndDirIterator1.OnProcessingAFile;
    f.FileAndDirIterator1.OnProcessingAFile = [original, handled, after, act](const QString &name,
                                                                              const TMySearchRec &rec) {
        // The file is finished before the user's action comes, so with after = 2 two files are
        // done when the button or key is pressed. The test for equality makes the action happen
        // once and not again for the files that follow.
        original(name, rec);
        if (++*handled == after)
            act();
    };
}

TEST_F(FormatmillWindow, AfterStopOrEscapeEverySourceIsWholeAndNoWorkingFileIsLeft)
{
    struct Case {
        const char *how;
        int escapeFirst;   // 0: the Stop button
        int escapeSecond;
        int converted;     // of the six, all in one folder
    };
    // All six files lie in one folder and the action comes after the second. Stop leaves 2
    // converted. "No" to the first question carries on to 6. "Yes, Yes" finishes the folder, which
    // here also means 6. "Yes, No" leaves 2.
    const Case cases[] = {{"Stop", 0, 0, 2},
                          {"Escape, No: the run goes on", nbNo, 0, 6},
                          {"Escape, Yes, Yes: this folder is finished", nbYes, nbYes, 6},
                          {"Escape, Yes, No: it stops after this file", nbYes, nbNo, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        ScratchDir corpusDir;
        QMap<QString, QByteArray> originals;
        for (int i = 0; i < 6; ++i) {
            const QString name = QStringLiteral("t%1.txt").arg(i);
            // repeated(200) belongs to the last part only, so a file is one opening phrase
            // followed by 200 pieces with "colour" in them, 201 in all. A file cut short or half
            // converted would show plainly in the comparison.
            const QByteArray text = QByteArray("line of colour ") + QByteArray::number(i) + QByteArray(" colour end\r\n").repeated(200);
            corpusDir.write(name, text);
            originals.insert(name, text);
        }
        terminations = 0;
        notifier.answer = [&c](const TNotice &n) {
            if (n.text == QString(MVEscapePressed))
                return c.escapeFirst;
            if (n.text == QString(MVFinishThisFolderFirst))
                return c.escapeSecond;
            // Other questions, such as the one before the originals are overwritten, go to the
            // standing order and are answered Yes.
            return 0;
        };
        TFormTextConvert &f = Open();
        Source(f, corpusDir.path(), QStringLiteral("*.txt"));
        ChooseOneChange(f, QStringLiteral("colour"), QStringLiteral("color"), false);
        ActAfterFiles(f, 2, [&f, &c] {
            if (c.escapeFirst == 0)
                f.ButtonStop->click();
            else
                KeyStroke(f.ButtonOK, Qt::Key_Escape);
        });
        f.ButtonOK->click();
        EXPECT_EQ(ResultLines(f).last(), c.converted == 6 ? Format(MVAllNmanyProcessed, {6.0})
                                                          : Format(MVNmanyProcessedOutOfNmany, {2.0, 6.0}));
        // Escape never ends the program.
        EXPECT_EQ(terminations, 0);
        const auto now = Snapshot(corpusDir.path());
        // The same names as before: no source has vanished and no working file stands beside them.
        EXPECT_EQ(now.keys(), originals.keys());
        int converted = 0;
        for (const auto &[name, bytes] : now.asKeyValueRange()) {
            QByteArray expect = originals.value(name);
            // A file may be in one of two states: exactly as it was, or with every "colour"
            // replaced. A mixture equals neither and fails.
            if (bytes != expect) {
                expect.replace("colour", "color");
                EXPECT_EQ(bytes, expect) << name.toStdString();
                ++converted;
            }
        }
        EXPECT_EQ(converted, c.converted);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        form.reset();
        // The settings are saved as the window goes.
        EXPECT_TRUE(QFileInfo::exists(GetIniFilename()));
        // Removed so that the next case starts from a new user's settings and not from those this
        // window has just saved.
        QFile::remove(GetIniFilename());
    }
}

// A whole-files run as a new user starts it, code page only: the text keeps
// its quotes, only its encoding changes.
TEST_F(FormatmillWindow, APlainCodePageRunKeepsTheQuotes)
{
    // In windows-1252 these bytes are the curly double quotes, the short dash (0x96) and the curly
    // apostrophe (0x92). They are the characters the "curly quotes etc." choice would straighten,
    // so they show whether it stayed off.
    dir.write(QStringLiteral("corpus/a.txt"), QByteArray("\x93quoted\x94 \x96 it\x92s\r\n"));
    TFormTextConvert &f = Open();
    Source(f, corpus, QStringLiteral("*.txt"));
    ChooseWholeFiles(f, true);
    f.AdvOfficePagerWholeFileAlternatives->setCurrentWidget(f.AdvOfficePagePreUnicode);
    f.ComboBoxWinCodepage->setCurrentIndex(3);
    // Setting the index from code does not count as the user's choice, so the handler is called by
    // hand; it ticks the code page choice. Index 3 is the entry "1252 Latin1".
    f.ElComboBoxDOStoANSIChange();
    ASSERT_TRUE(f.RadioCodepageConvert->isChecked());
    f.ButtonOK->click();
    EXPECT_EQ(ResultLines(f).last(), QString(MVFileSuccessfullyProcessed)) << ResultLines(f).join(u'|').toStdString();
    EXPECT_EQ(Decoded(ScratchDir::read(out + QStringLiteral("/a.txt"))),
              QString::fromUtf16(u"\u201cquoted\u201d \u2013 it\u2019s\r\n"));
}

// Once a run is over no file is under way: the per-file bar does not stand
// at the last file's share; turning to set up the next run clears the
// finished run's count and bars.
TEST_F(FormatmillWindow, AFinishedRunLeavesNoFileShareAndTheNextSetUpNoOldCount)
{
    dir.write(QStringLiteral("corpus/a.txt"), "colour one");
    dir.write(QStringLiteral("corpus/b.txt"), "colour two");
    TFormTextConvert &f = Open();
    Source(f, corpus, QStringLiteral("*.txt"));
    ChooseOneChange(f, QStringLiteral("colour"), QStringLiteral("color"), true);
    // As a long file's last piece leaves it.
    f.EngineProgress(99, 100);
    f.ButtonOK->click();
    EXPECT_EQ(ResultLines(f).last(), Format(MVAllNmanyProcessed, {2.0}));
    EXPECT_EQ(f.StatusFilePanel->currentWidget(), f.StatusFileText);
    EXPECT_EQ(f.StatusFileProgress->value(), 0);
    EXPECT_EQ(f.StatusText->text(), QStringLiteral("2"));
    // The files bar stays full after the run, unlike the per-file bar. It goes back to 0 with the
    // page change below, together with the count.
    EXPECT_EQ(f.StatusFilesProgress->value(), f.StatusFilesProgress->maximum());
    f.PageControl1->setCurrentWidget(f.TabSheetFiles);
    EXPECT_EQ(f.ButtonOK->text(), QString(MVOK));
    EXPECT_TRUE(f.StatusText->text().isEmpty());
    EXPECT_EQ(f.StatusFilesProgress->value(), 0);
    EXPECT_EQ(f.StatusFilePanel->currentWidget(), f.StatusFileText);
}

// A link to a text is converted as that text (its copy takes the link's
// name); a link that loops, one to nothing and one to a folder each get a
// line saying why they were left alone.
TEST_F(FormatmillWindow, LinksAreFollowedToTextsOrNamedWithWhyNot)
{
    dir.write(QStringLiteral("corpus/a.txt"), "colour one");
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/keep.txt"), corpus + QStringLiteral("/linked.txt")));
    ASSERT_TRUE(QFile::link(corpus + QStringLiteral("/nowhere.txt"), corpus + QStringLiteral("/gone.txt")));
    // Made with symlink itself so that the link holds the bare name "loop.txt" and so leads to
    // itself. Resolving it never comes to an end, which is a different failure from a link whose
    // target does not exist.
    ASSERT_EQ(::symlink("loop.txt", QFile::encodeName(corpus + QStringLiteral("/loop.txt")).constData()), 0);
    // Named like a text so that the mask matches it. What keeps it out has to be that it leads to
    // a folder.
    ASSERT_TRUE(QFile::link(outside, corpus + QStringLiteral("/folder.txt")));
    TFormTextConvert &f = Open();
    Source(f, corpus, QStringLiteral("*.txt"));
    ChooseOneChange(f, QStringLiteral("untouched"), QStringLiteral("converted"), true);
    f.ButtonOK->click();
    const auto skipped = [&](const char *name, const char *why) {
        return Format(QString::fromUtf16(SkippedFolderLine),
                      {Quoted(corpus + u'/' + QLatin1String(name)), QString::fromUtf8(why)});
    };
    // The lines are looked for one by one, because the order in which the skipped links are
    // reported is not what is tested here.
    const QStringList lines = ResultLines(f);
    EXPECT_TRUE(lines.contains(skipped("gone.txt", "a link to nothing"))) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines.contains(skipped("loop.txt", "a link that loops"))) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines.contains(skipped("folder.txt", "a link to a folder, not followed")))
        << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines.contains(Format(MVXconverted_equalsY, {Quoted(corpus + QStringLiteral("/linked.txt")),
                                                             Quoted(out + QStringLiteral("/linked.txt"))})))
        << lines.join(u'|').toStdString();
    // a.txt does not hold the text to be replaced and still counts as converted, so there are two:
    // a.txt and the file behind linked.txt.
    EXPECT_EQ(lines.last(), Format(MVAllNmanyProcessed, {2.0}));
    EXPECT_EQ(ScratchDir::read(out + QStringLiteral("/linked.txt")), QByteArray("converted\r\n"));
    EXPECT_EQ(f.FileAndDirIterator1.FilesFound(), 2);
}

// In place, a link is not written through: the file it leads to lies
// outside the folder named, or is converted under its own name already.
TEST_F(FormatmillWindow, InPlaceALinkIsNamedAndWhatItLeadsToIsLeftAlone)
{
    dir.write(QStringLiteral("corpus/a.txt"), "untouched one");
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/keep.txt"), corpus + QStringLiteral("/linked.txt")));
    // If this link were followed, a.txt would be taken twice in one run, once under each name.
    ASSERT_TRUE(QFile::link(corpus + QStringLiteral("/a.txt"), corpus + QStringLiteral("/twice.txt")));
    TFormTextConvert &f = Open();
    Source(f, corpus, QStringLiteral("*.txt"));
    ChooseOneChange(f, QStringLiteral("untouched"), QStringLiteral("converted"), false);
    f.ButtonOK->click();
    const QStringList lines = ResultLines(f);
    for (const char *name : {"linked.txt", "twice.txt"})
        EXPECT_TRUE(lines.contains(Format(QString::fromUtf16(SkippedFolderLine),
                                          {Quoted(corpus + u'/' + QLatin1String(name)),
                                           QString::fromUtf16(LinkNotConvertedInPlace)})))
            << name << ": " << lines.join(u'|').toStdString();
    EXPECT_EQ(ScratchDir::read(outside + QStringLiteral("/keep.txt")), QByteArray("untouched"));
    EXPECT_EQ(ScratchDir::read(corpus + QStringLiteral("/a.txt")), QByteArray("converted one\r\n"));
    // Still a link: it was neither written through nor replaced by a regular file holding a
    // converted text.
    EXPECT_TRUE(QFileInfo(corpus + QStringLiteral("/linked.txt")).isSymLink());
}

TEST_F(FormatmillWindow, ProgressPanelShowsTheEnginesShare)
{
    TFormTextConvert &f = Open();
    struct Case {
        int n, outOf, percent;
    };
    // Halves go to the even neighbour: 1 of 8 is 12.5 and shows 12, while 3 of 8 is 37.5 and shows
    // 38. 0 of 0 has no share and must give 0 instead of dividing by zero.
    const Case cases[] = {{1, 8, 12}, {3, 8, 38}, {1, 2, 50}, {5, 5, 100}, {0, 0, 0}};
    for (const Case &c : cases) {
        f.EngineProgress(c.n, c.outOf);
        EXPECT_EQ(f.StatusFileProgress->value(), c.percent) << c.n << "/" << c.outOf;
        EXPECT_EQ(f.StatusFilePanel->currentWidget(), f.StatusFileProgress);
    }
}

// Files named by bytes that are not UTF-8, removed again by those bytes, as
// the scratch folder's own clean-up cannot see them.
class TByteNamedFiles {
public:
    // Removes the files by name through the same helper family that made them. as_const keeps the
    // range-for from detaching the list for a loop that only reads. A name that never came to
    // exist is in the list too.
    ~TByteNamedFiles()
    {
        for (const QString &name : std::as_const(names_))
            RemoveNamedFile(name);
    }
    // The name goes into the list before the file is opened, so it is removed at the end even if
    // writing fails halfway. EXPECT is used because GoogleTest's ASSERT returns without a value
    // and so does not compile in a function that gives one back.
    QString Write(const QByteArray &raw, const QByteArray &bytes)
    {
        const QString name = Expect(raw);
        QFile file;
        EXPECT_TRUE(OpenNamedFile(file, name, QIODevice::WriteOnly)) << raw.toStdString();
        file.write(bytes);
        return name;
    }
    // A name that a run may make, removed at the end too.
    QString Expect(const QByteArray &raw)
    {
        names_ << DecodedFileName(raw);
        return names_.last();
    }
    static QByteArray Read(const QString &name)
    {
        QFile file;
        return OpenNamedFile(file, name, QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }

private:
    QStringList names_;
};

TEST_F(FormatmillWindow, NamesThatAreNotUTF8AreConvertedByTheirBytesAndShownWithThem)
{
    TByteNamedFiles raw;
    const QByteArray corpusBytes = QFile::encodeName(corpus);
    // Written first, as this also makes the corpus folder that the next file goes into.
    dir.write(QStringLiteral("corpus/plain.txt"), "colour");
    const QString source = raw.Write(corpusBytes + "/caf\xE9.txt", "Caf\xE9 colour");
    // Entered in the list before the run, as the run itself will make this file and the scratch
    // folder's own clean-up would not find it.
    const QString copy = raw.Expect(QFile::encodeName(out) + "/caf\xE9.txt");
    // The byte 0xE9 is shown as the four characters \xE9. The test keeps two forms apart from here
    // on: source and copy reach the files, and the shown forms appear in the results and the mask
    // box.
    const QString shownSource = corpus + QStringLiteral("/caf\\xE9.txt");
    const QString shownCopy = out + QStringLiteral("/caf\\xE9.txt");
    ASSERT_EQ(FileNameForDisplay(source), shownSource);

    // Whole files into the target: the copy has the source's bytes as its name.
    {
        TFormTextConvert &f = Open();
        Source(f, corpus, QStringLiteral("*.txt"));
        ChooseWholeFiles(f, true);
        notifier.answer = [](const TNotice &n) {
            return n.text == QString(MVConvertToTXTRegardlessOfExtension) ? int(nbNo) : 0;
        };
        f.ButtonOK->click();
        EXPECT_EQ(ResultLines(f),
                  (QStringList{Format(MVXconverted_equalsY, {Quoted(shownSource), Quoted(shownCopy)}),
                               Format(MVXconverted_equalsY, {Quoted(corpus + QStringLiteral("/plain.txt")),
                                                             Quoted(out + QStringLiteral("/plain.txt"))}),
                               Format(MVAllNmanyProcessed, {2.0})}));
        const QByteArray converted = TByteNamedFiles::Read(copy);
        EXPECT_TRUE(converted.startsWith("\xFF\xFE"));
        EXPECT_EQ(Decoded(converted).trimmed(), QString::fromUtf8("Caf\xC3\xA9 colour"));
        EXPECT_EQ(TByteNamedFiles::Read(source), QByteArray("Caf\xE9 colour"));
        // The line leads the view commands to the real files.
        f.StyledColumnListboxResults->setCurrentRow(0);
        f.ListBoxResultsClick();
        // The row displays the \xE9 form but carries the real name, so a view command opens the
        // file and not a name that exists nowhere.
        EXPECT_EQ(f.source_file, source);
        EXPECT_EQ(f.converted_file, copy);
        form.reset();
    }

    // The one file named in its shown form, changed where it lies.
    TFormTextConvert &f = Open();
    // The way back: a name typed as it was shown has to lead to the file with the byte in its
    // name. The mask box goes on showing the readable form, and plain.txt beside it is left alone.
    Source(f, shownSource, QStringLiteral("*.*"));
    ChooseOneChange(f, QStringLiteral("colour"), QStringLiteral("color"), false);
    f.ButtonOK->click();
    EXPECT_EQ(ResultLines(f),
              (QStringList{Format(MVXconverted, {Quoted(shownSource)}), QString(MVFileSuccessfullyProcessed)}));
    EXPECT_EQ(f.ELFilterCombo->currentText(), QStringLiteral("caf\\xE9.txt"));
    EXPECT_EQ(TByteNamedFiles::Read(source), QByteArray("Caf\xE9 color\r\n"));
    EXPECT_EQ(ScratchDir::read(corpus + QStringLiteral("/plain.txt")), QByteArray("colour"));
}

TEST_F(FormatmillWindow, ResultLinesKeepNamesHoldingDoubleQuotes)
{
    // In the line this name stands between double quotes and holds two of its own. Cutting the
    // line at its quotes would give "say " and stop there, so the names have to come from what the
    // row carries.
    dir.write(QStringLiteral("corpus/say \"hi\".txt"), "colour");
    TFormTextConvert &f = Open();
    Source(f, corpus, QStringLiteral("*.txt"));
    ChooseOneChange(f, QStringLiteral("colour"), QStringLiteral("color"), true);
    f.ButtonOK->click();
    ASSERT_EQ(ResultLines(f).size(), 2);
    f.StyledColumnListboxResults->setCurrentRow(0);
    f.ListBoxResultsClick();
    EXPECT_EQ(f.source_file, corpus + QStringLiteral("/say \"hi\".txt"));
    EXPECT_EQ(f.converted_file, out + QStringLiteral("/say \"hi\".txt"));
    // The closing line names no file.
    f.StyledColumnListboxResults->setCurrentRow(1);
    f.ListBoxResultsClick();
    // The names from row 0 must be cleared and not merely left unset, or the view commands would
    // open the file of a line that is no longer chosen.
    EXPECT_TRUE(f.source_file.isEmpty());
    EXPECT_TRUE(f.converted_file.isEmpty());
}

}  // namespace
