/*
 * Drives the check that runs when the conversion window's settings are accepted, and pins what it
 * refuses, asks, warns about and hands to the engine. A fixture opens a real window over three
 * small source files, and helpers tick its boxes as a user would. Accepted() then runs the check
 * while a scripted notifier answers each notice and keeps its text. Tests read the outcome from
 * three places: the notices shown, the fields of the form, and the fields of the engine. Because
 * the window saves its settings on closing, the order of closing, deleting the settings file and
 * reopening matters throughout.
 */
#include "programs/formatmill/formatmill_run_settings.h"

#include "core/html_utils.h"
#include "core/mvelin_minimal.h"
#include "outside/dont_remind_me_dlg.h"
#include "outside/generalruntime_const.h"
#include "outside/lemmatiser.h"
#include "outside/mvelin_error_dlgs_1.h"
#include "outside/notifier.h"
#include "outside/sysutils_format.h"
#include "programs/formatmill/file_conversion_dlgs.h"
#include "programs/formatmill/file_conversion_steps.h"
#include "programs/formatmill/formatmill_step_dialogs.h"
#include "programs/formatmill/formatmill_window.h"
#include "programs/formatmill/formatmill_window_text.h"
#include "shell/form_controls.h"
#include "tests/testsupport/testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using testsupport::ScratchDir;

// Notices and the run summary separate their lines with a bare carriage return, so expected texts
// are joined with this and not with a newline.
const QChar CR = u'\r';

// Records every notice; the run summary gets `summaryAnswer`, a Yes/No
// question `questionAnswer` unless `answers` names its text.
class ScriptedNotifier : public TNotifier {
public:
    int Notify(const TNotice &notice) override
    {
        // Recorded before any answer is chosen, so a notice counts as shown whatever is answered
        // to it.
        notices.append(notice);
        // The match is on the whole text and comes first, so an entry in `answers` also overrides
        // the two general answers below.
        if (answers.contains(notice.text))
            return answers.value(notice.text);
        // The summary is recognised by its Yes-to-all button, not by its wording. This is tested
        // before plain Yes, so a notice offering both would be taken for the summary.
        if (notice.buttons.contains(nbYesToAll))
            return summaryAnswer;
        if (notice.buttons.contains(nbYes))
            return questionAnswer;
        // Reached by notices that ask nothing, such as a warning with OK alone.
        return notice.defaultButton;
    }
    QStringList texts() const
    {
        QStringList all;
        for (const TNotice &n : notices)
            all.append(n.text);
        return all;
    }
    // The pointer leads into `notices`, so it must not be kept across the next Accepted(), which
    // empties that list. Null means that the check ended before the summary, which some tests look
    // for.
    const TNotice *summary() const
    {
        for (const TNotice &n : notices)
            if (n.buttons.contains(nbYesToAll))
                return &n;
        return nullptr;
    }
    QList<TNotice> notices;
    // Accepted() does not clear this, so an answer stays in force for later runs in the same test
    // until it is inserted again with another value.
    QHash<QString, int> answers;
    int summaryAnswer = nbYesToAll;
    int questionAnswer = nbYes;
};

// The text a message routine shows, caught by a recorder of its own.
QString NoticeTextOf(const std::function<void()> &show)
{
    // The recorder is declared before the scope that refers to it. Locals are destroyed in reverse
    // order, so it is still alive when the scope ends.
    TRecordingNotifier recorder;
    TScopedNotifier scoped(recorder);
    show();
    // When `show` raises no notice the result is an empty string, so the comparison in the test
    // fails instead of reading past an empty list.
    return recorder.notices.isEmpty() ? QString() : recorder.notices.first().text;
}

// Builds the two-line notice for a box left unfilled: the general heading, a carriage return, then
// the name of what is lacking.
QString NotFilledIn(const QString &detail) { return QString(MVFormNotFilledInRight) + CR + detail; }

// The parentheses of the call keep the commas of the list from splitting the arguments of
// EXPECT_EQ, which a bare braced set would do.
TSetOfTFileConvertType Set(std::initializer_list<TFileConvertType> members) { return TSetOfTFileConvertType(members); }

// Members are public because the case tables hold lambdas taking a plain RunSettings reference.
// Test bodies belong to derived classes, and C++ does not let those reach protected members
// through a reference to the base.
class RunSettings : public ::testing::Test {
public:
    void SetUp() override
    {
        // Set before NewForm(), which passes it to both the file iterator and the source box.
        source = scratch.path() + QStringLiteral("/source");
        scratch.write(QStringLiteral("source/a.txt"), "alpha");
        scratch.write(QStringLiteral("source/b.txt"), "beta");
        scratch.write(QStringLiteral("source/sub/c.txt"), "gamma");
        // The question hook is a global, so the earlier one is kept here for TearDown to put back.
        savedQuestion = RunSettingsInputQuestion;
        // Stands in for the input box that asks for the tag divider. It notes what was asked, so a
        // test can check the prompt, default and help number, and then answers from the two
        // divider fields.
        RunSettingsInputQuestion = [this](QWidget *, const QString &prompt, const QString &defaultText,
                                          int32_t helpContext, QString &answer) {
            askedPrompt = prompt;
            askedDefault = defaultText;
            askedHelp = helpContext;
            // Returning false plays a cancelled box; `answer` is left as the caller had it.
            if (!dividerAnswered)
                return false;
            answer = dividerAnswer;
            return true;
        };
        NewForm();
    }

    void TearDown() override
    {
        form.reset();
        // The replacement hook captures this fixture, so it must be gone before the fixture is
        // destroyed, or a later question would call into a dead object.
        RunSettingsInputQuestion = savedQuestion;
        // The lemma list and the entity list belong to the program, not to the window. Tests load
        // their own files into them, so they are emptied here and the entity list gets its
        // defaults back, or the next test would see these entries.
        ClearOne(kFormatmillTool, LemmaListKind);
        EntityList->Clear();
        EntityList->LoadUpDefaults();
    }

    // A fresh window over the three source files (two in the head folder,
    // one below), converting into a target folder of the scratch folder.
    void NewForm()
    {
        // The old window is closed before the settings file is removed. Closing saves the
        // settings, so in the other order the file would come back and the next window would open
        // with the last case's choices.
        form.reset();
        // Each window starts from its defaults, not from what the last one
        // saved.
        QFile::remove(GetIniFilename());
        OpenForm();
        form->ElFolderNameEditSource->SetText(source);
        // Both folders are full names inside the scratch folder, so a case that is not about
        // folders is not refused because of them.
        form->ElFolderNameEditTarget->SetText(scratch.file(QStringLiteral("target")));
        form->ElFolderNameEditCopyOrMove->SetText(scratch.file(QStringLiteral("filtered")));
        form->RadioButtonConvertCopy->setChecked(true);
        // Neither job is ticked at the start. A case must call Convert(), WholeFiles() or Filter()
        // to have anything to run, and a case that does nothing meets the refusal for having no
        // job.
        form->CheckBoxTextConvert->setChecked(false);
        form->CheckBoxFilter->setChecked(false);
        form->conversion_wanted = false;
    }

    // The window closed (saving its settings) and opened again, as after a
    // restart of the program.
    void Restart()
    {
        // Unlike NewForm(), this leaves the settings file in place and sets no boxes, so what the
        // new window shows comes from what the old one saved.
        form.reset();
        OpenForm();
        // The flag is separate from the tick box, so it is brought into line with the restored box
        // by hand.
        form->conversion_wanted = form->CheckBoxTextConvert->isChecked();
    }

    void OpenForm()
    {
        form = std::make_unique<TFormTextConvert>();
        // A window that comes without an engine is given one, as the tests read their results from
        // it.
        if (!form->engine)
            form->engine = NewFormatmillEngine(0);
        // The iterator is filled straight from `source`, not from the folder box. It finds a.txt,
        // b.txt and sub/c.txt, which is where the summary's count of three files with one in
        // sub-folders comes from.
        form->FileAndDirIterator1.Clear();
        form->FileAndDirIterator1.HeadDir = source;
        form->FileAndDirIterator1.FileMask = QStringLiteral("*.*");
        form->FileAndDirIterator1.IncludeSubFolders = true;
        form->FileAndDirIterator1.IterateFindingFiles();
    }

    // Looks the engine up through the present form. Call it afresh after NewForm() or Restart()
    // rather than keeping the reference, since both replace the form.
    TFormatmill &engine() { return *form->engine; }

    // Chooses conversion and the page that defines it, setting the box and its matching flag
    // together. The filter is left alone, so a test can ask for both jobs by also calling
    // Filter().
    void Convert(QWidget *page)
    {
        form->CheckBoxTextConvert->setChecked(true);
        form->conversion_wanted = true;
        form->PageControl2->setCurrentWidget(page);
    }

    // The whole-files page with its three options as given and one
    // alternatives page.
    void WholeFiles(QWidget *alternative, bool txt, bool curlies, bool unicode)
    {
        // Only the options and the active page are set here. The caller still has to tick a radio
        // button on the alternatives page, and with `AdvOfficePageNone` and three false options
        // nothing at all is chosen.
        Convert(form->TabSheetWholeFiles);
        form->ElCheckBoxTXT->setChecked(txt);
        form->ElCheckBoxCurlies->setChecked(curlies);
        form->RadioButtonToUnicode->setChecked(unicode);
        // Removing line breaks is an operation of its own with its own refusal, so it is off
        // unless a test turns it on after this call.
        form->ElCheckBoxRemoveLineBreaks->setChecked(false);
        form->AdvOfficePagerWholeFileAlternatives->setCurrentWidget(alternative);
    }

    // Without a `place` the filter looks anywhere in the text, so cases that are only about the
    // action need not name one.
    void Filter(QRadioButton *action, QRadioButton *place = nullptr)
    {
        form->CheckBoxFilter->setChecked(true);
        action->setChecked(true);
        (place ? place : form->RadioButtonAnywhere)->setChecked(true);
    }

    bool Accepted()
    {
        // Emptied first so that texts() and summary() speak of this run alone, even when a test
        // accepts twice on the same form.
        notifier.notices.clear();
        return form->RunSettingsAccepted();
    }

    // The expected text is a function because some messages can only be had by showing them
    // through NoticeTextOf(). It is called after the run has been made.
    struct Refusal {
        const char *name;
        std::function<void(RunSettings &)> setUp;
        std::function<QString()> expected;
    };
    // Each case, set up on a new form, is refused with its one message.
    void ExpectRefused(const std::vector<Refusal> &cases)
    {
        for (const Refusal &c : cases) {
            // The new form comes before the set-up, so no case inherits a tick or a text from the
            // one before it.
            NewForm();
            c.setUp(*this);
            EXPECT_FALSE(Accepted()) << c.name;
            // Comparing with a list of one item fails both when the message is missing and when a
            // second notice, such as the summary, follows the refusal.
            EXPECT_EQ(notifier.texts(), QStringList{c.expected()}) << c.name;
        }
    }

    // Pairs a way of filling in the window with the operations that should come out of it.
    struct OperationSet {
        const char *name;
        std::function<void(RunSettings &)> setUp;
        TSetOfTFileConvertType expected;
    };
    // Each case, set up on a new form, is accepted with its set.
    void ExpectSets(const std::vector<OperationSet> &cases)
    {
        for (const OperationSet &c : cases) {
            NewForm();
            c.setUp(*this);
            // On failure the notices are printed, since an unexpected refusal explains itself
            // there.
            EXPECT_TRUE(Accepted()) << c.name << ": " << notifier.texts().join(u'|').toStdString();
            // The whole set is compared, so an operation too many fails just as one too few does.
            EXPECT_EQ(form->conversion_actions.Bits(), c.expected.Bits()) << c.name;
        }
    }

    // Order matters here. Members are destroyed last to first, so the form goes while the
    // notifier, its scope and the scratch folder still exist; closing a window saves settings and
    // might show a notice.
    ScriptedNotifier notifier;
    TScopedNotifier scopedNotifier{notifier};
    ScratchDir scratch;
    QString source;
    std::unique_ptr<TFormTextConvert> form;
    TRunSettingsInputQuestion savedQuestion;
    bool dividerAnswered = true;
    QString dividerAnswer = QStringLiteral("/");
    QString askedPrompt, askedDefault;
    int32_t askedHelp = 0;
};

// ------------------------------------------------------------- refusals
// Each case refused shows its one message and starts nothing.

// The job chosen, the source and the filter's folder.
TEST_F(RunSettings, TheJobAndTheFilterAreRefusedEachWithItsOneMessage)
{
    // The first case needs no set-up, because NewForm() leaves both jobs unticked. The others tick
    // one job and spoil a single box, so that the one message can be traced to that box.
    ExpectRefused({
        {"neither conversion nor filter ticked", [](RunSettings &) {},
         [] { return QString(MVNeitherConversionNorFilteringActivated); }},
        {"no source",
         [](RunSettings &t) {
             t.Convert(t.form->TabSheetWholeFiles);
             t.form->ElFolderNameEditSource->SetText(QString());
         },
         [] { return NotFilledIn(MVFilesToAlter); }},
        {"move with an empty folder",
         [](RunSettings &t) {
             t.Filter(t.form->RadioButtonMove);
             t.form->ElFolderNameEditCopyOrMove->SetText(QString());
         },
         [] { return NotFilledIn(MVFolderToCopy_moveTo); }},
        {"copy with an empty folder",
         [](RunSettings &t) {
             t.Filter(t.form->RadioButtonCopyTo);
             t.form->ElFolderNameEditCopyOrMove->SetText(QString());
         },
         [] { return NotFilledIn(MVFolderToCopy_moveTo); }},
        {"copy to a folder that is a file",
         [](RunSettings &t) {
             // The name is a full path but belongs to an existing file, so no folder can be made
             // there.
             t.Filter(t.form->RadioButtonCopyTo);
             t.form->ElFolderNameEditCopyOrMove->SetText(t.source + QStringLiteral("/a.txt"));
         },
         [] { return NotFilledIn(MVFolderToCopy_moveTo); }},
        {"copy to a Windows-style folder name",
         [](RunSettings &t) {
             // Where drive letters have no meaning this is a relative name with odd characters in
             // it. Accepting it would make a folder of that name inside the working folder, which
             // the check after the table rules out.
             t.Filter(t.form->RadioButtonCopyTo);
             t.form->ElFolderNameEditCopyOrMove->SetText(QStringLiteral("c:\\temp"));
         },
         [] { return NotFilledIn(MVFolderToCopy_moveTo); }},
    });
    // Nothing was made below the working folder for the Windows-style name.
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("c:\\temp"))));
}

// The extraction and within-files pages.
TEST_F(RunSettings, TheWithinFilesAndExtractPagesAreRefusedEachWithItsOneMessage)
{
    // This only builds the path; nothing is written there, so the file does not exist.
    const QString missing = scratch.file(QStringLiteral("user/missing.txt"));
    ExpectRefused({
        {"extraction without a start",
         [](RunSettings &t) {
             // Each extraction case fills one of the two boxes and leaves the other as a new
             // window has it. Either gap gives the same message.
             t.Convert(t.form->TabSheetExtract);
             t.form->ElEditExtractEnd->setText(QStringLiteral("</p>"));
         },
         [] { return NotFilledIn(MVExtractionStringNotSpecified); }},
        {"extraction without an end",
         [](RunSettings &t) {
             t.Convert(t.form->TabSheetExtract);
             t.form->ElEditExtractBegin->setText(QStringLiteral("<p>"));
         },
         [] { return NotFilledIn(MVExtractionStringNotSpecified); }},
        {"one change with nothing to change",
         [](RunSettings &t) {
             t.Convert(t.form->TabSheetWithinFiles);
             t.form->RadioButtonOneChange->setChecked(true);
             // An empty from text is not enough for a refusal: cutting spaces alone is a valid
             // change, as a later case shows. So both boxes are cleared to leave nothing to do.
             t.form->ElComboBoxAntes->setEditText(QString());
             t.form->ElCheckBoxCutSpaces->setChecked(false);
             t.form->ElCheckBoxEnters->setChecked(false);
         },
         [] { return NotFilledIn(MVTextFileChangesNotSpecified); }},
        {"conversion file missing",
         [missing](RunSettings &t) {
             // The expected notice names the file, so it is obtained by calling the same message
             // routine with the same path.
             t.Convert(t.form->TabSheetWithinFiles);
             t.form->ElFileNameEditConversionFile->SetText(missing);
             t.form->RadioButtonTransFile->setChecked(true);
         },
         [missing] { return NoticeTextOf([&] { FailedToRead(missing); }); }},
    });
}

// The whole-file alternatives and the files they read.
TEST_F(RunSettings, TheWholeFileAlternativesAreRefusedEachWithTheirOneMessage)
{
    // An empty file and a missing one are kept apart because they are refused differently: a
    // missing lemma or entity file counts as a box not filled in, an empty one as a file that
    // could not be read.
    const QString emptyFile = scratch.write(QStringLiteral("user/empty.txt"), "");
    const QString missing = scratch.file(QStringLiteral("user/missing.txt"));
    ExpectRefused({
        {"scrambling over the sources",
         [](RunSettings &t) {
             // A key is given, so the only thing left to object to is writing over the sources.
             t.WholeFiles(t.form->AdvOfficePageOther, false, false, false);
             t.form->RadioEncrypting->setChecked(true);
             t.form->ElEditEncrypt->setText(QStringLiteral("key"));
             t.form->RadioButtonConvertOverwrite->setChecked(true);
         },
         [] { return QString(MVEncryptCopiesOnly); }},
        {"scrambling without a key",
         [](RunSettings &t) {
             t.WholeFiles(t.form->AdvOfficePageOther, false, false, false);
             t.form->RadioEncrypting->setChecked(true);
             t.form->ElEditEncrypt->setText(QString());
         },
         [] { return QString(MVCannotEncryptWithoutEncryptStr); }},
        {"line breaks with a single line end as paragraph marker",
         [](RunSettings &t) {
             // Trimmed, the marker is a single line end. That would match every line break to be
             // removed, so paragraphs could not be told from lines. A longer marker such as
             // <Enter><Tab> is accepted in a later test.
             t.WholeFiles(t.form->AdvOfficePageNone, false, false, false);
             t.form->ElCheckBoxRemoveLineBreaks->setChecked(true);
             t.form->ElEditRemoveLinebreaksParaStr->setText(QStringLiteral(" <Enter> "));
         },
         [] { return QString(MVToRemoveLineBreaksParaMustBeDefined); }},
        {"line breaks with a blank paragraph marker",
         [](RunSettings &t) {
             // Spaces alone are trimmed to nothing, so this counts as no marker.
             t.WholeFiles(t.form->AdvOfficePageNone, false, false, false);
             t.form->ElCheckBoxRemoveLineBreaks->setChecked(true);
             t.form->ElEditRemoveLinebreaksParaStr->setText(QStringLiteral("   "));
         },
         [] { return QString(MVToRemoveLineBreaksParaMustBeDefined); }},
        {"lemma file missing",
         [missing](RunSettings &t) {
             t.WholeFiles(t.form->AdvOfficePageOther, false, false, false);
             t.form->RadioButtonLemmatising->setChecked(true);
             t.form->ElFileNameEditLemmaFile->SetText(missing);
         },
         [] { return NotFilledIn(MVLemmaFilenameNotFound); }},
        {"lemma file empty",
         [emptyFile](RunSettings &t) {
             t.WholeFiles(t.form->AdvOfficePageOther, false, false, false);
             t.form->RadioButtonLemmatising->setChecked(true);
             t.form->ElFileNameEditLemmaFile->SetText(emptyFile);
         },
         [emptyFile] { return NoticeTextOf([&] { FailedToRead(emptyFile); }); }},
        {"entity file not given",
         [](RunSettings &t) {
             t.WholeFiles(t.form->AdvOfficePageMarkup, false, false, false);
             t.form->RadioEntityTranslate->setChecked(true);
             t.form->ElFileNameEditHTMLEntities->SetText(QString());
         },
         [] { return NotFilledIn(MVHTMLEntityFilenameNotFound); }},
        {"entity file missing",
         [missing](RunSettings &t) {
             t.WholeFiles(t.form->AdvOfficePageMarkup, false, false, false);
             t.form->RadioEntityTranslate->setChecked(true);
             t.form->ElFileNameEditHTMLEntities->SetText(missing);
         },
         [] { return NotFilledIn(MVHTMLEntityFilenameNotFound); }},
        {"entity file empty",
         [emptyFile](RunSettings &t) {
             t.WholeFiles(t.form->AdvOfficePageMarkup, false, false, false);
             t.form->RadioEntityTranslate->setChecked(true);
             t.form->ElFileNameEditHTMLEntities->SetText(emptyFile);
         },
         [emptyFile] { return NoticeTextOf([&] { FailedToRead(emptyFile); }); }},
        {"XML simplification never set up",
         [](RunSettings &t) {
             // The new window's engine has been given no simplification settings, and ticking the
             // button does not supply them.
             t.WholeFiles(t.form->AdvOfficePageMarkup, false, false, false);
             t.form->AdvOfficeRadioButtonXMLSimplification->setChecked(true);
         },
         [] { return NotFilledIn(MVSimplifyingXML); }},
    });
}

// The conversion's target folder; nothing is made for a relative name.
TEST_F(RunSettings, AConversionTargetIsRefusedUnlessAFullFolderName)
{
    ExpectRefused({
        {"conversion target empty",
         [](RunSettings &t) {
             // Curly quotes are ticked so that the run has an operation. Without one it would be
             // refused for choosing nothing, and the target would not be what is tested.
             t.WholeFiles(t.form->AdvOfficePageNone, false, true, false);
             t.form->ElFolderNameEditTarget->SetText(QString());
         },
         [] { return NotFilledIn(MVFolderToCopy_moveTo); }},
        {"conversion target a relative name",
         [](RunSettings &t) {
             t.WholeFiles(t.form->AdvOfficePageNone, false, true, false);
             t.form->ElFolderNameEditTarget->SetText(QStringLiteral("converted"));
         },
         [] { return NotFilledIn(MVFolderToCopy_moveTo); }},
    });
    // Nothing was made below the working folder for the relative name.
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("converted"))));
}

TEST_F(RunSettings, TheNeitherTickedWarningIsAPlainWarningWithOK)
{
    EXPECT_FALSE(Accepted());
    // An assertion that stops the test, since the next lines index into the list.
    ASSERT_EQ(notifier.notices.size(), 1);
    EXPECT_EQ(notifier.notices[0].kind, TNoticeKind::Warning);
    EXPECT_EQ(notifier.notices[0].buttons, QList<int>{nbOK});
}

// ------------------------------------------------------------- the set

// The whole-file pages: the three options and each alternative.
TEST_F(RunSettings, TheWholeFilePagesGiveTheirOperations)
{
    ExpectSets({
        {"whole files with the three options", [](RunSettings &t) {
             // The expected set is written as a number here: 0x44020 has three bits set, 18, 14
             // and 5, to go with the three options. Unlike the named sets below, it also pins the
             // places the members have in the set.
             t.WholeFiles(t.form->AdvOfficePageNone, true, true, true);
         },
         TSetOfTFileConvertType(0x44020)},
        {"Unix line ends", [](RunSettings &t) {
             t.WholeFiles(t.form->AdvOfficePageOther, false, false, false);
             t.form->RadioFromUnix->setChecked(true);
         },
         Set({TC_from_Unix})},
        {"subtitles", [](RunSettings &t) {
             t.WholeFiles(t.form->AdvOfficePageOther, false, false, true);
             t.form->AdvOfficeRadioButtonSRT->setChecked(true);
         },
         Set({TC_into_Unicode, TC_SRT_TRanscripts})},
        {"scrambling into the target", [](RunSettings &t) {
             // The same choice as the refused one, but NewForm() has selected copying into a
             // target folder, so it is accepted.
             t.WholeFiles(t.form->AdvOfficePageOther, false, false, false);
             t.form->RadioEncrypting->setChecked(true);
             t.form->ElEditEncrypt->setText(QStringLiteral("key"));
         },
         Set({TC_encrypting})},
        {"PDF import", [](RunSettings &t) {
             t.WholeFiles(t.form->AdvOfficePageWordExcelPDF, false, false, false);
             t.form->RadioFromPDF->setChecked(true);
         },
         Set({TC_from_PDF})},
        {"Word or Excel import", [](RunSettings &t) {
             t.WholeFiles(t.form->AdvOfficePageWordExcelPDF, false, false, true);
             t.form->RadioFromWordOrExcel->setChecked(true);
         },
         Set({TC_from_Word_or_Excel, TC_into_Unicode})},
        {"code page", [](RunSettings &t) {
             t.WholeFiles(t.form->AdvOfficePagePreUnicode, false, false, false);
             t.form->RadioCodepageConvert->setChecked(true);
         },
         Set({TC_from_Codepage})},
        {"only the active alternatives page counts", [](RunSettings &t) {
             // Buttons are ticked on two alternatives pages that are not the active one. Neither
             // may add its operation, which leaves curly quotes alone.
             t.WholeFiles(t.form->AdvOfficePageNone, false, true, false);
             t.form->RadioFromUnix->setChecked(true);
             t.form->RadioFromPDF->setChecked(true);
         },
         Set({TC_curlies_and_dashes})},
        {"tag removal with word_TAG to word<TAG>", [](RunSettings &t) {
             // Removing tags and converting word_TAG are separate choices on one page, and both
             // end up in the set. The divider question this raises is answered by the fixture's
             // hook.
             t.WholeFiles(t.form->AdvOfficePageMarkup, false, false, false);
             t.form->RadioButtonRemoveTags->setChecked(true);
             t.form->Radio_Cocoa_to_Word_Tag->setChecked(true);
         },
         Set({TC_clearing_Markup, TC_COCOA_To_Word_Tag})},
        {"word_TAG to <TAG>word", [](RunSettings &t) {
             t.WholeFiles(t.form->AdvOfficePageMarkup, false, false, false);
             t.form->Radio_COCOA_To_Tag_Word->setChecked(true);
         },
         Set({TC_COCOA_To_Tag_Word})},
        {"column tagged", [](RunSettings &t) {
             t.WholeFiles(t.form->AdvOfficePageMarkup, false, false, false);
             t.form->RadioFromColumnedText->setChecked(true);
         },
         Set({TC_from_columned_text})},
    });
}

// The within-files and extraction pages, a choice left for the results
// page, and a filter alone.
TEST_F(RunSettings, TheWithinFilesAndExtractPagesGiveTheirOperations)
{
    const QString conversionFile =
        scratch.write(QStringLiteral("user/convert.txt"), "\"colour\" -> \"color\"\r\n");
    ExpectSets({
        {"one change", [](RunSettings &t) {
             // The within-files cases here do not touch the page's Unicode box, yet each expects
             // TC_into_Unicode, so they rely on what a new window gives.
             t.Convert(t.form->TabSheetWithinFiles);
             t.form->ElComboBoxAntes->setEditText(QStringLiteral("colour"));
             t.form->RadioButtonOneChange->setChecked(true);
         },
         Set({TC_one_change, TC_into_Unicode})},
        {"conversion file with the header box ticked", [conversionFile](RunSettings &t) {
             t.Convert(t.form->TabSheetWithinFiles);
             t.form->ElFileNameEditConversionFile->SetText(conversionFile);
             t.form->RadioButtonTransFile->setChecked(true);
             // The header box adds no operation of its own; in particular it must not bring in
             // TC_one_change.
             t.form->CheckBoxRemoveHeader->setChecked(true);
         },
         Set({TC_multiple_changes, TC_into_Unicode})},
        {"numbering", [](RunSettings &t) {
             t.Convert(t.form->TabSheetWithinFiles);
             // Numbering is carried by the one-off change, so two operations appear for one
             // button.
             t.form->ElRadioButtonInsertNumbering->setChecked(true);
         },
         Set({TC_one_change, TC_InsertingParaNumbers, TC_into_Unicode})},
        {"character replacement", [](RunSettings &t) {
             t.Convert(t.form->TabSheetWithinFiles);
             t.form->AdvOfficeRadioButtonReplaceChars->setChecked(true);
             t.form->EditCharsToReplace->setText(QStringLiteral("xy"));
         },
         Set({TC_Replace_chars, TC_into_Unicode})},
        {"character replacement with no characters, header box ticked", [](RunSettings &t) {
             t.Convert(t.form->TabSheetWithinFiles);
             t.form->AdvOfficeRadioButtonReplaceChars->setChecked(true);
             // With no characters to replace the operation is dropped rather than refused. The run
             // still goes ahead because turning into Unicode remains.
             t.form->EditCharsToReplace->setText(QString());
             t.form->CheckBoxRemoveHeader->setChecked(true);
         },
         Set({TC_into_Unicode})},
        {"extraction", [](RunSettings &t) {
             t.Convert(t.form->TabSheetExtract);
             t.form->ElEditExtractBegin->setText(QStringLiteral("<p>"));
             t.form->ElEditExtractEnd->setText(QStringLiteral("</p>"));
         },
         Set({TC_extracting})},
        {"one change with no from text that only cuts spaces", [](RunSettings &t) {
             t.Convert(t.form->TabSheetWithinFiles);
             t.form->RadioButtonOneChange->setChecked(true);
             t.form->ElComboBoxAntes->setEditText(QString());
             // The counterpart of the refused case: this one tick makes an empty from text
             // acceptable.
             t.form->ElCheckBoxCutSpaces->setChecked(true);
         },
         Set({TC_one_change, TC_into_Unicode})},
        {"whole files, then the results page shown", [](RunSettings &t) {
             t.WholeFiles(t.form->AdvOfficePageOther, false, false, true);
             // The results page chooses nothing. The set still comes from the whole-files page
             // that was chosen before it.
             t.form->PageControl2->setCurrentWidget(t.form->AdvOfficePageResults);
         },
         Set({TC_into_Unicode})},
        {"filter only", [](RunSettings &t) { t.Filter(t.form->RadioButtonCopyTo); }, Set({})},
    });
}

// Crosses three choices with four situations, each of the twelve on a new window. What counts is
// the page chosen, not the page in view, and that choice must survive being saved and read back.
TEST_F(RunSettings, TheChosenPagesMakeTheSetWhicheverPageIsShownAndAfterARestart)
{
    struct Case {
        const char *name;
        std::function<void(RunSettings &)> choose;
        TSetOfTFileConvertType expected;
    };
    const Case cases[] = {
        {"code page 1251 on the non-Unicode page", [](RunSettings &t) {
             t.WholeFiles(t.form->AdvOfficePagePreUnicode, false, false, true);
             t.form->RadioCodepageConvert->setChecked(true);
             // The third entry of the box; the end of the test checks that it means code page
             // 1251.
             t.form->ComboBoxWinCodepage->setCurrentIndex(2);
         },
         Set({TC_from_Codepage, TC_into_Unicode})},
        {"mark-up removal", [](RunSettings &t) {
             t.WholeFiles(t.form->AdvOfficePageMarkup, true, false, false);
             t.form->RadioButtonRemoveTags->setChecked(true);
         },
         Set({TC_adding_TXT, TC_clearing_Markup})},
        {"extraction", [](RunSettings &t) {
             t.Convert(t.form->TabSheetExtract);
             t.form->ElEditExtractBegin->setText(QStringLiteral("<p>"));
             t.form->ElEditExtractEnd->setText(QStringLiteral("</p>"));
         },
         Set({TC_extracting})},
    };
    // What is shown when OK is pressed: the page chosen, the results page (as
    // after a run), the files page; and the same after a restart.
    const struct {
        const char *name;
        std::function<void(RunSettings &)> before;
    } situations[] = {
        {"as chosen", [](RunSettings &) {}},
        {"results shown", [](RunSettings &t) { t.form->PageControl2->setCurrentWidget(t.form->AdvOfficePageResults); }},
        {"after a restart", [](RunSettings &t) { t.Restart(); }},
        {"after a restart, results shown", [](RunSettings &t) {
             // The results page is shown before the restart, so the settings are saved while it is
             // in view and the chosen page has to be remembered separately.
             t.form->PageControl2->setCurrentWidget(t.form->AdvOfficePageResults);
             t.Restart();
         }},
    };
    for (const Case &c : cases) {
        for (const auto &situation : situations) {
            // Names the case and situation in any failure, since the same expectations run for
            // each pair.
            SCOPED_TRACE(std::string(c.name) + ", " + situation.name);
            NewForm();
            c.choose(*this);
            situation.before(*this);
            EXPECT_TRUE(Accepted()) << notifier.texts().join(u'|').toStdString();
            EXPECT_EQ(form->conversion_actions.Bits(), c.expected.Bits());
        }
    }
    // The code page chosen before the restart is the one the engine converts with.
    NewForm();
    cases[0].choose(*this);
    // The change handler of the box is run by hand before the window closes, and the engine is
    // asked for its code page only after the reopening.
    form->ElComboBoxDOStoANSIChange();
    Restart();
    EXPECT_EQ(engine().WinCodepageConvert(), 1251);
}

TEST_F(RunSettings, AConversionThatChoosesNothingIsRefused)
{
    NewForm();
    WholeFiles(form->AdvOfficePageNone, false, false, false);
    EXPECT_FALSE(Accepted());
    ASSERT_EQ(notifier.notices.size(), 1);
    // Looks for the wording inside the notice instead of comparing the whole text, so what
    // surrounds it is not pinned.
    EXPECT_TRUE(notifier.notices[0].text.contains(QString::fromUtf16(NoConversionChosenText)));
    // The refusal comes before the summary, so no one is asked to confirm an empty run.
    EXPECT_EQ(notifier.summary(), nullptr);
}

TEST_F(RunSettings, TheTXTQuestionSetsForceTXTRegardless)
{
    // The run is accepted with either answer; the question decides only the engine's flag.
    // Inserting the answer again replaces the one from the round before.
    for (int answer : {nbYes, nbNo}) {
        NewForm();
        WholeFiles(form->AdvOfficePageNone, true, true, true);
        notifier.answers.insert(MVConvertToTXTRegardlessOfExtension, answer);
        EXPECT_TRUE(Accepted());
        EXPECT_TRUE(notifier.texts().contains(QString(MVConvertToTXTRegardlessOfExtension)));
        EXPECT_EQ(engine().force_TXT_regardless, answer == nbYes);
    }
}

TEST_F(RunSettings, TheHeaderBoxOnlySuppliesTheHeaderText)
{
    const QString conversionFile =
        scratch.write(QStringLiteral("user/convert.txt"), "\"colour\" -> \"color\"\r\n");
    Convert(form->TabSheetWithinFiles);
    form->ElFileNameEditConversionFile->SetText(conversionFile);
    form->RadioButtonTransFile->setChecked(true);
    form->CheckBoxRemoveHeader->setChecked(true);
    form->ElComboBoxHeader->setEditText(QStringLiteral("</header>"));
    // A from text would be asked for by the one-off change; none is given.
    form->ElComboBoxAntes->setEditText(QString());
    form->ElCheckBoxCutSpaces->setChecked(false);
    form->ElCheckBoxEnters->setChecked(false);
    ASSERT_TRUE(Accepted()) << notifier.texts().join(u'|').toStdString();
    EXPECT_FALSE(form->conversion_actions.Contains(TC_one_change));
    EXPECT_EQ(engine().HeaderToCut, QStringLiteral("</header>"));

    // Without the box no header is cut.
    form->CheckBoxRemoveHeader->setChecked(false);
    // The same form is accepted again with its header text still in the box, so the empty result
    // comes from the tick alone.
    ASSERT_TRUE(Accepted());
    EXPECT_EQ(engine().HeaderToCut, QString());
}

TEST_F(RunSettings, HeaderToCutIsClearedOnEveryRun)
{
    WholeFiles(form->AdvOfficePageMarkup, false, false, false);
    form->RadioButtonRemoveTags->setChecked(true);
    // On the mark-up page the header text comes from this box, not from the one on the
    // within-files page.
    form->ElEditHeaderEnds->setText(QStringLiteral("</teiHeader>"));
    form->ElSpinEditMarkupSpan->setValue(500);
    ASSERT_TRUE(Accepted());
    EXPECT_EQ(engine().HeaderToCut, QStringLiteral("</teiHeader>"));
    EXPECT_EQ(form->tag_span, 500);

    // The header box keeps its text but its page is no longer active, so the value from the first
    // run must not linger in the engine.
    form->AdvOfficePagerWholeFileAlternatives->setCurrentWidget(form->AdvOfficePageNone);
    // Gives the second run an operation; with none it would be refused before reaching the check
    // below.
    form->ElCheckBoxCurlies->setChecked(true);
    ASSERT_TRUE(Accepted());
    EXPECT_EQ(engine().HeaderToCut, QString());
}

TEST_F(RunSettings, CharacterReplacementTakesItsCharacters)
{
    struct Case {
        const char *with;
        QChar expected;
    };
    // An empty box gives 0xFFFF, a code point Unicode reserves as a noncharacter, so it cannot be
    // mistaken for a character someone typed.
    const Case cases[] = {{"", QChar(0xFFFF)}, {"z", QChar(u'z')}};
    for (const Case &c : cases) {
        NewForm();
        Convert(form->TabSheetWithinFiles);
        form->AdvOfficeRadioButtonReplaceChars->setChecked(true);
        form->EditCharsToReplace->setText(QStringLiteral("xy"));
        form->EditReplaceChar->setText(QString::fromUtf8(c.with));
        ASSERT_TRUE(Accepted());
        EXPECT_EQ(engine().CharsToReplace, QStringLiteral("xy"));
        EXPECT_EQ(engine().ReplacementChar, c.expected) << c.with;
    }
}

TEST_F(RunSettings, NumberingTakesTheDialogsAcceptedSettings)
{
    // The dialogs are not handed to the form. They have to exist while Accepted() runs, and their
    // accepted settings are expected to reach the engine from there.
    TFormatmillStepDialogs dialogs;
    dialogs.numbering->accepted_numbering.template_ = QStringLiteral("<p #>");
    dialogs.numbering->accepted_numbering.min_characters = 7;
    Convert(form->TabSheetWithinFiles);
    form->ElRadioButtonInsertNumbering->setChecked(true);
    ASSERT_TRUE(Accepted());
    EXPECT_TRUE(engine().inserting_para_numbers);
    EXPECT_EQ(engine().numbering_specs.template_, QStringLiteral("<p #>"));
    EXPECT_EQ(engine().numbering_specs.min_characters, 7);

    // The flag goes with the next run that numbers nothing.
    form->ElComboBoxAntes->setEditText(QStringLiteral("a"));
    form->RadioButtonOneChange->setChecked(true);
    ASSERT_TRUE(Accepted());
    EXPECT_FALSE(engine().inserting_para_numbers);
}

TEST_F(RunSettings, ColumnTaggedTakesTheDialogsTemplate)
{
    TFormatmillStepDialogs dialogs;
    // Like the numbering dialog, this one is filled directly and never shown; the engine must end
    // up with an equal list of templates.
    dialogs.columnTagged->Templates = {{QStringLiteral("<w>\x01"), 2}};
    WholeFiles(form->AdvOfficePageMarkup, false, false, false);
    form->RadioFromColumnedText->setChecked(true);
    ASSERT_TRUE(Accepted());
    EXPECT_EQ(engine().ColumnTaggedTemplate, dialogs.columnTagged->Templates);
}

TEST_F(RunSettings, LineBreakRemovalTakesTheWorkingParagraphMarker)
{
    WholeFiles(form->AdvOfficePageNone, false, false, false);
    form->ElCheckBoxRemoveLineBreaks->setChecked(true);
    // Trimmed, the box reads <Enter><Tab>. The engine gets that as three characters, carriage
    // return, line feed and tab, while the box itself is rewritten in its trimmed but still
    // readable form.
    form->ElEditRemoveLinebreaksParaStr->setText(QStringLiteral("  <Enter><Tab> "));
    ASSERT_TRUE(Accepted());
    EXPECT_TRUE(form->conversion_actions.Contains(TC_RemovingLineBreaks));
    EXPECT_EQ(engine().ParaGraphMarker, QStringLiteral("\r\n\t"));
    EXPECT_EQ(form->ElEditRemoveLinebreaksParaStr->text(), QStringLiteral("<Enter><Tab>"));
}

// A unit file with nothing usable does not refuse the run. Linking is left out of the set and a
// warning is shown first, after which the run carries on.
TEST_F(RunSettings, MultiWordLinkingNeedsUnitsInItsFile)
{
    const QString units = scratch.write(QStringLiteral("user/mwu.txt"), "New York\r\nad hoc\r\n");
    const QString blank = scratch.write(QStringLiteral("user/blank.txt"), "\r\n\r\n");
    const QString missing = scratch.file(QStringLiteral("user/none.txt"));
    struct Case {
        QString file;
        const char *linkBox;
        bool caseSensitive;
        bool linked;
        QChar linkingChar;
    };
    // A box with exactly one character supplies the linking character: "+" gives +. Two characters
    // or none fall back to the underscore, so "+-" and "" both give _. The last two files hold no
    // units, one being blank lines and the other absent.
    const Case cases[] = {
        {units, "+", true, true, u'+'},
        {units, "+-", false, true, u'_'},
        {units, "", true, true, u'_'},
        {blank, "+", true, false, u'_'},
        {missing, "+", true, false, u'_'},
    };
    for (const Case &c : cases) {
        NewForm();
        Convert(form->TabSheetWithinFiles);
        form->AdvFileNameEditUnderscoring->SetText(c.file);
        form->AdvOfficeRadioButtonUnderscoring->setChecked(true);
        form->ElEditMWU_UnderscoreChar->setText(QString::fromUtf8(c.linkBox));
        form->AdvOfficeCheckBoxMWUCaseSensitive->setChecked(c.caseSensitive);
        // Keeps one operation in the set when linking is dropped; otherwise those cases would be
        // refused for choosing nothing.
        form->ElCheckBoxWithinFileIntoUnicode->setChecked(true);
        EXPECT_TRUE(Accepted()) << c.file.toStdString();
        EXPECT_EQ(form->conversion_actions, c.linked ? Set({TC_into_Unicode, TC_MWU_Underscoring})
                                                     : Set({TC_into_Unicode}))
            << c.file.toStdString();
        if (c.linked) {
            EXPECT_EQ(engine().MWU_UnderscoreList,
                      (QStringList{QStringLiteral("New York"), QStringLiteral("ad hoc")}));
            EXPECT_EQ(engine().MWU_LinkingChar, c.linkingChar);
            // The box says case-sensitive and the engine field says ignore case, so the value is
            // reversed on the way.
            EXPECT_EQ(engine().MWU_UnderscoreIgnoreCase, !c.caseSensitive);
            EXPECT_TRUE(notifier.summary()->text.contains(
                Format(MVMLinkingMWUsWithX, {QString(c.linkingChar)})));
        } else {
            // The warning must be the first notice, since the summary follows it in the same run.
            const QString warning = NoticeTextOf([&] { NoMWUsFoundInX(nullptr, c.file); });
            EXPECT_EQ(notifier.texts().first(), warning);
        }
    }
}

TEST_F(RunSettings, TheTagDividerIsAskedAndAnEmptyAnswerKeepsTheOldOne)
{
    struct Case {
        bool answered;
        const char *answer;
        QChar divider;
    };
    // The answer is trimmed and its first character used, so "  |x " gives |. A blank answer and a
    // cancelled question both keep the # set beforehand, and neither stops the run.
    const Case cases[] = {{true, "  |x ", u'|'}, {true, "   ", u'#'}, {false, "|", u'#'}};
    for (const Case &c : cases) {
        NewForm();
        // Set after NewForm(), on the engine that this round will use.
        engine().COCOA_divider = u'#';
        dividerAnswered = c.answered;
        dividerAnswer = QString::fromUtf8(c.answer);
        WholeFiles(form->AdvOfficePageMarkup, false, false, false);
        form->Radio_Cocoa_to_Word_Tag->setChecked(true);
        ASSERT_TRUE(Accepted());
        EXPECT_EQ(askedPrompt, QString(MVEnterTagDividerCharacter));
        // The question offers a slash although the engine holds # at this point, so the default
        // does not come from the divider in use.
        EXPECT_EQ(askedDefault, QStringLiteral("/"));
        EXPECT_EQ(askedHelp, 4855);
        EXPECT_TRUE(form->conversion_actions.Contains(TC_COCOA_To_Word_Tag));
        EXPECT_EQ(engine().COCOA_divider, c.divider) << c.answer;
    }
}

TEST_F(RunSettings, SwappingTakesTheTagsNotToSwap)
{
    WholeFiles(form->AdvOfficePageMarkup, false, false, false);
    form->RadioSwapTagAndWord->setChecked(true);
    // Trimming and dropping the empty item between the two commas leaves three tags.
    form->ElEditTagsNotToSwap->setText(QStringLiteral(" <s>, </s>,,<p> "));
    ASSERT_TRUE(Accepted());
    // Stops the test when there is no list, because the next line dereferences it.
    ASSERT_TRUE(engine().TagsNotToSwap);
    EXPECT_EQ(*engine().TagsNotToSwap,
              (QStringList{QStringLiteral("<s>"), QStringLiteral("</s>"), QStringLiteral("<p>")}));

    // An emptied box leaves no tag of the earlier run in place.
    form->ElEditTagsNotToSwap->setText(QStringLiteral("  "));
    ASSERT_TRUE(Accepted());
    // No tags means no list at all, not an empty one. The swap itself is still carried out.
    EXPECT_FALSE(engine().TagsNotToSwap);
    EXPECT_TRUE(form->conversion_actions.Contains(TC_swapping_tag_and_word));
}

TEST_F(RunSettings, XMLSimplificationNeedsAStartAndRemovals)
{
    WholeFiles(form->AdvOfficePageMarkup, false, false, false);
    form->AdvOfficeRadioButtonXMLSimplification->setChecked(true);
    engine().XML_Simplication = {QStringLiteral("<w"), QStringLiteral("</w>"), {QStringLiteral("id=")}};
    EXPECT_TRUE(Accepted());
    EXPECT_EQ(form->conversion_actions, Set({TC_XML_simplify}));

    // Clearing the start alone is enough for a refusal, though the removals are still there.
    engine().XML_Simplication.XML_start.clear();
    EXPECT_FALSE(Accepted());
    EXPECT_EQ(notifier.texts(), QStringList{NotFilledIn(MVSimplifyingXML)});
}

TEST_F(RunSettings, EntitiesAreLoadedIntoTheProgramsList)
{
    // Each line gives an entity and its character number; 233 is U+00E9, the letter the last check
    // expects in place of the entity.
    const QString entities = scratch.write(QStringLiteral("user/entities.txt"), "&eacute; 233\r\n&auml; 228\r\n");
    WholeFiles(form->AdvOfficePageMarkup, false, false, false);
    form->RadioEntityTranslate->setChecked(true);
    form->ElFileNameEditHTMLEntities->SetText(entities);
    ASSERT_TRUE(Accepted());
    EXPECT_EQ(form->conversion_actions, Set({TC_from_HTML_entities}));
    // Two entries, not the defaults plus two: loading replaces what the program's list held.
    // TearDown() restores the defaults.
    EXPECT_EQ(EntityList->Count(), 2);
    EXPECT_EQ(HtmlEntitiesToText(QStringLiteral("caf&eacute;")), QStringLiteral("caf\u00e9"));
}

TEST_F(RunSettings, TheLemmaFileIsLoadedForTheProgram)
{
    const QString lemmas = scratch.write(QStringLiteral("user/lemmas.txt"), "go -> went, gone\r\nbe -> was\r\n");
    WholeFiles(form->AdvOfficePageOther, false, false, false);
    form->RadioButtonLemmatising->setChecked(true);
    form->ElFileNameEditLemmaFile->SetText(lemmas);
    ASSERT_TRUE(Accepted()) << notifier.texts().join(u'|').toStdString();
    EXPECT_EQ(form->conversion_actions, Set({TC_lemmatising}));
    EXPECT_EQ(engine().Lemma_Filename, lemmas);
    EXPECT_TRUE(LemmaListLoaded(kFormatmillTool, LemmaListKind));
    // The total counts the head words, go and be, not the three forms listed under them.
    EXPECT_EQ(engine().lemma_total, 2);
    EXPECT_TRUE(FoundInTheList(kFormatmillTool, QStringLiteral("went"), true, LemmaListKind));
}

TEST_F(RunSettings, TheTargetFolderIsMadeWithItsParents)
{
    // Neither of the parent folders exists yet, so making only the last one would fail.
    const QString target = scratch.file(QStringLiteral("out/deeper/target"));
    WholeFiles(form->AdvOfficePageNone, false, true, false);
    form->ElFolderNameEditTarget->SetText(target);
    ASSERT_TRUE(Accepted());
    EXPECT_TRUE(QFileInfo(target).isDir());
    EXPECT_TRUE(form->ConvertToOtherDir);
    EXPECT_EQ(engine().TargetFolder, target);
}

TEST_F(RunSettings, OverwritingNeedsNoTargetButAsksFirst)
{
    for (int answer : {nbYes, nbNo}) {
        NewForm();
        WholeFiles(form->AdvOfficePageNone, false, true, false);
        form->RadioButtonConvertOverwrite->setChecked(true);
        // An empty target is refused when copying but must not matter when the sources are written
        // over.
        form->ElFolderNameEditTarget->SetText(QString());
        notifier.questionAnswer = answer;
        EXPECT_EQ(Accepted(), answer == nbYes);
        EXPECT_FALSE(form->ConvertToOtherDir);
        // The question about permanent change is the last notice, after the summary has been
        // confirmed, so a No here still stops the run.
        EXPECT_EQ(notifier.texts().last(),
                  NoticeTextOf([] { AreYouSureYouWantTo(MVConvertThemPermanently, ConfirmConversionHelp); }));
    }
}

// ------------------------------------------------------------- the filter

TEST_F(RunSettings, TheFilterChoiceFollowsItsButtons)
{
    // The buttons are given as pointers to members because each round makes a new form. A plain
    // pointer to a button would belong to the window just closed.
    struct Case {
        const char *name;
        QRadioButton *TFormTextConvert::*action;
        QRadioButton *TFormTextConvert::*place;
        bool ticked;
        TFileFilterType expectedAction;
        TFileFilterPlaceType expectedPlace;
    };
    const Case cases[] = {
        {"move anywhere", &TFormTextConvert::RadioButtonMove, &TFormTextConvert::RadioButtonAnywhere, true, TFMove,
         TFFP_anywhere},
        {"copy before", &TFormTextConvert::RadioButtonCopyTo, &TFormTextConvert::RadioButtonBefore, true, TFCopy,
         TFFP_before},
        {"delete between", &TFormTextConvert::RadioButtonDelete, &TFormTextConvert::RadioButtonBetween, true,
         TFdelete, TFFP_between},
        {"no filtering", &TFormTextConvert::RadioButtonIgnore, &TFormTextConvert::RadioButtonBefore, true,
         TFno_filtering, TFFP_before},
        {"filter not ticked", &TFormTextConvert::RadioButtonMove, &TFormTextConvert::RadioButtonBetween, false,
         TFno_filtering, TFFP_anywhere},
    };
    for (const Case &c : cases) {
        NewForm();
        // A conversion is chosen as well, so the two rounds that end without filtering still have
        // something to run.
        WholeFiles(form->AdvOfficePageNone, false, true, false);
        (form.get()->*c.action)->setChecked(true);
        (form.get()->*c.place)->setChecked(true);
        // In the last round the tick is off while Move and Between stay selected. Both must be
        // ignored, giving no filtering and the default place; with the tick on, as in the fourth
        // round, the place is kept even though nothing is filtered.
        form->CheckBoxFilter->setChecked(c.ticked);
        EXPECT_TRUE(Accepted()) << c.name;
        EXPECT_EQ(form->filter_action, c.expectedAction) << c.name;
        EXPECT_EQ(form->filter_place, c.expectedPlace) << c.name;
    }
}

TEST_F(RunSettings, AMissingMoveFolderIsMadeWithItsParents)
{
    const QString folder = scratch.file(QStringLiteral("filtered/more/here"));
    Filter(form->RadioButtonMove);
    form->ElFolderNameEditCopyOrMove->SetText(folder);
    ASSERT_TRUE(Accepted());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(engine().CopyOrMoveFolder, folder);
}

TEST_F(RunSettings, TheSummaryTakesTheFilterFlags)
{
    struct Case {
        QRadioButton *TFormTextConvert::*action;
        const char *containing;
        bool tryAll, flagsFromBoxes;
    };
    // The list entry in angle brackets means trying all the search strings, while a typed word
    // such as sport does not. Deleting writes no files, so it ignores the three output boxes even
    // though they are ticked.
    const Case cases[] = {
        {&TFormTextConvert::RadioButtonMove, "<ANY IN THIS LIST>", true, true},
        {&TFormTextConvert::RadioButtonCopyTo, "sport", false, true},
        {&TFormTextConvert::RadioButtonDelete, "<ANY IN THIS LIST>", true, false},
    };
    for (const Case &c : cases) {
        NewForm();
        Filter(form.get()->*c.action);
        form->ElComboBoxContaining->setEditText(QString::fromUtf8(c.containing));
        form->CheckBoxAddTxt->setChecked(true);
        form->ElCheckBoxFilterIntoUnicode->setChecked(true);
        form->CheckBoxBuildSubFolder->setChecked(true);
        // The flags start out opposite to the boxes, and the next line presets the search flag to
        // the wrong value, so a flag that is never written shows up as a failure.
        form->addTxt = form->filterintoUnicode = form->BuildASubDir = false;
        form->try_all_search_strings = !c.tryAll;
        notifier.summaryAnswer = nbCancel;  // the flags are taken before the answer
        EXPECT_FALSE(Accepted());
        EXPECT_EQ(form->try_all_search_strings, c.tryAll) << c.containing;
        EXPECT_EQ(form->addTxt, c.flagsFromBoxes);
        EXPECT_EQ(form->filterintoUnicode, c.flagsFromBoxes);
        EXPECT_EQ(form->BuildASubDir, c.flagsFromBoxes);
    }
}

TEST_F(RunSettings, DeletingAsksFirst)
{
    for (int answer : {nbYes, nbNo}) {
        NewForm();
        Filter(form->RadioButtonDelete);
        notifier.questionAnswer = answer;
        EXPECT_EQ(Accepted(), answer == nbYes);
        // As with overwriting, the question is the last thing asked, and it is the answer to it
        // that decides.
        EXPECT_EQ(notifier.texts().last(), NoticeTextOf([] { OKtoDelete(MVSomeFiles); }));
    }
}

// ------------------------------------------------------------- summary and engine fields

TEST_F(RunSettings, OnlyYesToAllOnTheSummaryStartsTheRun)
{
    for (int answer : {nbYesToAll, int(nbCancel)}) {
        NewForm();
        WholeFiles(form->AdvOfficePageNone, false, true, false);
        // Serves as a probe: the extraction page is not the active one, but a confirmed run copies
        // this box to the engine all the same.
        form->ElEditExtractBegin->setText(QStringLiteral("<p>"));
        notifier.summaryAnswer = answer;
        EXPECT_EQ(Accepted(), answer == nbYesToAll);
        const TNotice *summary = notifier.summary();
        ASSERT_NE(summary, nullptr);
        EXPECT_EQ(summary->kind, TNoticeKind::Confirmation);
        EXPECT_EQ(summary->buttons, (QList<int>{nbYesToAll, nbCancel}));
        EXPECT_EQ(summary->defaultButton, nbYesToAll);
        // The engine is given the boxes only once the run is confirmed.
        EXPECT_EQ(engine().ExtractBegin, answer == nbYesToAll ? QStringLiteral("<p>") : QString());
    }
}

// Checks the two ends of the summary and one line within it, so lines added in between would not
// break the test.
TEST_F(RunSettings, TheSummaryCountsTheFilesAndNamesFilterAndConversion)
{
    WholeFiles(form->AdvOfficePageNone, true, true, true);
    ASSERT_TRUE(Accepted());
    const QString text = notifier.summary()->text;
    // Three files in all, one of them below the head folder.
    EXPECT_TRUE(text.startsWith(Format(MVNTotalTextsToProcess, {3.0}) + u' ' +
                                Format(MVIncludingNInSubFolders, {1.0}) + CR))
        << text.toStdString();
    // A part that does nothing is marked with a leading "-- " and the word for none. The next
    // check covers the other end: operations joined by commas, with a question mark closing the
    // text.
    EXPECT_TRUE(text.contains(CR + QStringLiteral("-- ") + MVFilters + MVNone + CR)) << text.toStdString();
    EXPECT_TRUE(text.endsWith(CR + QString(MVConversion) + MVIntoUnicode + u',' + MVAddingTXT + u',' +
                              MVCurlyQuotesAndDashes + u'?'))
        << text.toStdString();
}

TEST_F(RunSettings, TheSummaryOfAFilterRunSaysNoConversion)
{
    Filter(form->RadioButtonCopyTo, form->RadioButtonBefore);
    form->ElComboBoxContaining->setEditText(QStringLiteral("sport"));
    form->ElComboBoxBefore->setEditText(QStringLiteral("<body>"));
    // These three output options are switched off so that the lines after the target folder hold
    // nothing about them.
    form->CheckBoxAddTxt->setChecked(false);
    form->ElCheckBoxFilterIntoUnicode->setChecked(false);
    form->CheckBoxBuildSubFolder->setChecked(false);
    ASSERT_TRUE(Accepted());
    EXPECT_EQ(form->conversion_actions, Set({}));
    const QString text = notifier.summary()->text;
    EXPECT_TRUE(text.contains(CR + QString(MVFilters) + MVCopyFilesContaining + CR + QStringLiteral("sport") + CR +
                              Format(MVBeforeX, {QStringLiteral("<body>")}) + CR + MVTo + CR +
                              scratch.file(QStringLiteral("filtered"))))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(CR + QStringLiteral("-- ") + MVConversion + MVNone + u'?')) << text.toStdString();
}

TEST_F(RunSettings, TheEngineGetsTheBoxesOnceConfirmed)
{
    // Both jobs are ticked, so the filter's boxes and the extraction boxes are taken over in a
    // single run.
    Filter(form->RadioButtonCopyTo, form->RadioButtonBetween);
    Convert(form->TabSheetExtract);
    form->ElEditExtractBegin->setText(QStringLiteral("<p>"));
    form->ElEditExtractContains->setPlainText(QStringLiteral("cat\ndog"));
    form->ElEditExtractEnd->setText(QStringLiteral("</p>"));
    form->ElEditExtractChunkMarker->setText(QStringLiteral("chunk"));
    form->ElComboBoxContaining->clear();
    // The entries of the list and the typed text are kept apart: the entries become the search
    // strings, and the typed text becomes the single string to look for.
    form->ElComboBoxContaining->addItems({QStringLiteral("one"), QStringLiteral("two")});
    form->ElComboBoxContaining->setEditText(QStringLiteral("typed"));
    form->ElComboBoxBefore->setEditText(QStringLiteral("<body>"));
    form->ElComboBoxBetween1->setEditText(QStringLiteral("<a>"));
    form->ElComboBoxBetween2->setEditText(QStringLiteral("</a>"));
    // An entry from an earlier run must be replaced, not added to; the check below expects only
    // the two entries of the box.
    engine().FilterSearchStrings = {QStringLiteral("stale")};
    ASSERT_TRUE(Accepted());
    const TFormatmill &e = engine();
    EXPECT_EQ(e.ExtractBegin, QStringLiteral("<p>"));
    EXPECT_EQ(e.ExtractContains, QStringLiteral("cat\ndog"));
    EXPECT_EQ(e.ExtractEnd, QStringLiteral("</p>"));
    EXPECT_EQ(e.ExtractChunkMarker, QStringLiteral("chunk"));
    EXPECT_EQ(e.TargetFolder, scratch.file(QStringLiteral("target")));
    EXPECT_EQ(e.CopyOrMoveFolder, scratch.file(QStringLiteral("filtered")));
    EXPECT_EQ(e.FilterSearchStrings, (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    EXPECT_EQ(e.FilterIfContaining, QStringLiteral("typed"));
    EXPECT_EQ(e.FilterBeforeStr, QStringLiteral("<body>"));
    EXPECT_EQ(e.FilterBetween1, QStringLiteral("<a>"));
    EXPECT_EQ(e.FilterBetween2, QStringLiteral("</a>"));
    EXPECT_EQ(form->filter_place, TFFP_between);
}

// Needs no window, as the splitting works on the text alone. " a , ,b," gives a and b: the blank
// between commas and the end after the last comma are dropped, and text with only commas gives an
// empty list.
TEST(CommaSeparated, ItemsAreTrimmedAndEmptyOnesLeftOut)
{
    struct Case {
        const char *text;
        QStringList expected;
    };
    const Case cases[] = {
        {"<s>,</s>,<p>,</p>",
         {QStringLiteral("<s>"), QStringLiteral("</s>"), QStringLiteral("<p>"), QStringLiteral("</p>")}},
        {" a , ,b,", {QStringLiteral("a"), QStringLiteral("b")}},
        {"", {}},
        {",,", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CommaSeparatedStrings(QString::fromUtf8(c.text)), c.expected) << c.text;
}

}  // namespace
