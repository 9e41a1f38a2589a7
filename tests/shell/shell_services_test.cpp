/*
 * Checks the small services a program's forms share: message boxes, a user font spread over a
 * form's controls, windows placed side by side, and the preparation of a form from stored choices.
 * In the dialog tests TScopedNotifier routes notices to a recorder, which answers at once and
 * keeps what it was given, so no box waits for a user. The placement tests show real windows and
 * compare frames inside the screen's work area. Colours, stored choices, the dead key list and the
 * log are global, so a test that relies on one sets it before the call it checks.
 */
#include "shell/customise_menuu.h"
#include "shell/form_controls.h"
#include "shell/shell_services.h"

#include "outside/dont_remind_me_dlg.h"
#include "outside/rtl_graphics.h"
#include "outside/logging_utilities.h"
#include "outside/mdef_mini.h"
#include "outside/my_types.h"
#include "outside/shared_globals.h"
#include "outside/tokvault.h"
#include "testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

using testsupport::ScratchDir;

namespace {

// Keeps each notice with what the centred box was asked for besides.
class TExtrasRecorder : public TNotifier {
public:
    // A snapshot by value of one notice and its surroundings; errorBusy holds
    // Global_ErrorMessageBusy as it stood while the box would have been open.
    struct Seen {
        TNotice notice;
        TCentredDialogExtras extras;
        bool errorBusy = false;
    };
    // The extras and the busy flag have to be read in here, during the call: the tests find the
    // flag false again once the dialog function has returned.
    int Notify(const TNotice &notice) override
    {
        Seen seen{notice, {}, Global_ErrorMessageBusy};
        // The pointer can be null, and then Seen keeps its default extras instead of those of an
        // earlier notice.
        if (const TCentredDialogExtras *extras = CurrentCentredDialogExtras())
            seen.extras = *extras;
        seen_.append(seen);
        return answer;
    }
    QList<Seen> seen_;
    // Returned for each notice until a test changes it, whether or not the notice offers that
    // button.
    int answer = nbOK;
};

// Copies the name up to its terminating zero, or until one element of part.name is left. An array
// of n elements therefore takes at most n - 1 characters, and a longer name is cut short without
// overrunning it.
fixed_character_format_rec32 FontPart(const char16_t *name, uint8_t size)
{
    fixed_character_format_rec32 part;
    part.size = size;
    part.charset = 1;
    for (size_t i = 0; name[i] && i + 1 < part.name.size(); ++i)
        part.name[i] = name[i];
    return part;
}

}  // namespace

// ---------------------------------------------------------------- dialogs

TEST(ShellDialogs, EachShowsItsMessageButtonsAndHelpTopic)
{
    TExtrasRecorder recorder;
    TScopedNotifier scope(recorder);
    // A "don't remind me" choice left by an earlier test must not stand in for the consistency
    // question, because the checks below count six notices and find them by position.
    ClearDontRemindChoices();
    QWidget form;

    // The order of these six calls is the order of the rows in expected. This one returns nbOK
    // although its only button is nbCancel, since the recorder does not compare its answer with
    // the buttons.
    EXPECT_EQ(ShowCannotWriteTo(&form, QStringLiteral("/x/tool.ini")), nbOK);
    EXPECT_TRUE(ShowPleaseCheckSettings(&form));
    EXPECT_TRUE(ConfirmWordsCanBeIgnoredForConsistency(&form, 2.5));
    EXPECT_EQ(WarnKeyWordsFoundLessThanNPercent(&form, 12), nbOK);
    EXPECT_TRUE(ShowInvalidFileForTool(&form, QStringLiteral("f.dat"), 0));
    ShowFormNotFilledInRight(&form, QStringLiteral("the folder"));

    struct Expect {
        TNoticeKind kind;
        QList<int> buttons;
        int32_t help;
    };
    // Rows with a help button carry a topic number, and rows without one carry 0. A new dialog
    // needs its row at the same position as its call above.
    const Expect expected[] = {
        {TNoticeKind::Error, {nbCancel}, 0},          {TNoticeKind::Error, {nbOK}, 0},
        {TNoticeKind::Information, {nbOK, nbHelp}, 2430}, {TNoticeKind::Warning, {nbOK, nbHelp}, 5480},
        {TNoticeKind::Error, {nbOK, nbHelp}, 3490},   {TNoticeKind::Warning, {nbOK}, 0},
    };
    // Stops the test here on a wrong count, since the loop and the checks after it index the list
    // directly.
    ASSERT_EQ(recorder.seen_.size(), 6);
    for (int i = 0; i < 6; ++i) {
        const auto &seen = recorder.seen_[i];
        EXPECT_EQ(seen.notice.kind, expected[i].kind) << i;
        EXPECT_EQ(seen.notice.buttons, expected[i].buttons) << i;
        EXPECT_EQ(seen.extras.helpContext, expected[i].help) << i;
        EXPECT_EQ(seen.extras.form, &form) << i;
        // Only the consistency question closes itself and offers "don't remind me".
        EXPECT_EQ(seen.extras.timeoutSeconds, i == 2 ? 10 : 0) << i;
        EXPECT_EQ(seen.extras.offerDontRemind, i == 2) << i;
    }
    EXPECT_EQ(recorder.seen_[0].notice.text, QStringLiteral("Can't write to /x/tool.ini"));
    EXPECT_EQ(recorder.seen_[2].notice.caption, QStringLiteral("key words"));
    EXPECT_EQ(recorder.seen_[2].notice.defaultButton, nbOK);
    // The flag is up while the consistency question is open and, as the next line checks, down
    // again afterwards.
    EXPECT_TRUE(recorder.seen_[2].errorBusy);
    EXPECT_FALSE(Global_ErrorMessageBusy);
    EXPECT_EQ(recorder.seen_[3].notice.text,
              QStringLiteral("Key words were found for fewer than 12% of the words."));
    EXPECT_EQ(recorder.seen_[4].notice.text, QStringLiteral("f.dat is not a file for ") + Tool_Name(0));
    // The fixed sentence and the caller's detail are joined by a bare carriage return, not a line
    // feed.
    EXPECT_EQ(recorder.seen_[5].notice.text, QStringLiteral("The form isn't filled in right.\rthe folder"));
}

// Tools 0, 1 and 2 each have a topic of their own, while 5 and 21 share 3340. The number is
// checked both in the box and from InvalidFileHelpContext, so the two cannot drift apart
// unnoticed.
TEST(ShellDialogs, InvalidFileHelpTopicFollowsTheTool)
{
    TExtrasRecorder recorder;
    TScopedNotifier scope(recorder);
    const std::pair<int, int32_t> cases[] = {{0, 3490}, {1, 3240}, {2, 3520}, {5, 3340}, {21, 3340}};
    for (const auto &[tool, help] : cases) {
        EXPECT_TRUE(ShowInvalidFileForTool(nullptr, QStringLiteral("x"), tool));
        EXPECT_EQ(recorder.seen_.last().extras.helpContext, help) << tool;
        EXPECT_EQ(InvalidFileHelpContext(tool), help);
    }
}

TEST(ShellDialogs, AnswersOtherThanOkAreNoConsent)
{
    TExtrasRecorder recorder;
    // Cancel turns the two yes-or-no functions false, while ShowCannotWriteTo hands the button
    // number back as it is. The null form shows that these calls work without a parent window.
    recorder.answer = nbCancel;
    TScopedNotifier scope(recorder);
    ClearDontRemindChoices();
    EXPECT_FALSE(ConfirmWordsCanBeIgnoredForConsistency(nullptr, 1.0));
    EXPECT_FALSE(ShowPleaseCheckSettings(nullptr));
    EXPECT_EQ(ShowCannotWriteTo(nullptr, QStringLiteral("f")), nbCancel);
    // A refusal has to lower the busy flag as well, not just an acceptance.
    EXPECT_FALSE(Global_ErrorMessageBusy);
}

// ---------------------------------------------------------------- fonts

TEST(ShellFonts, TheUserFontReachesTheControlsThatTakeIt)
{
    // The colour is global to the program, so it is kept here and put back at the end of the test.
    const TColor savedText = global_colours_and_typefaces.fixed_text_colour;
    global_colours_and_typefaces.fixed_text_colour = clRed;
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *ownMemo = new QPlainTextEdit;
    // Size 20 set on the memo itself makes its font differ from the form's, which is what singles
    // it out from parentMemo below.
    QFont ownFont = ownMemo->font();
    ownFont.setPointSize(20);
    ownMemo->setFont(ownFont);
    // Given no font of its own, this memo follows its parent, and ApplyFontToForm is expected to
    // leave it alone.
    auto *parentMemo = new QPlainTextEdit;
    auto *rich = new QTextEdit;
    rich->setFont(ownFont);
    auto *label = new QLabel(QStringLiteral("l"));
    label->setAutoFillBackground(true);
    auto *edit = new QLineEdit;
    auto *taggedSpin = new QSpinBox;
    // Tag 1 marks the spin box that shows the font size in use. The untagged one next to it must
    // keep its own value, 3.
    SetTag(taggedSpin, 1);
    auto *plainSpin = new QSpinBox;
    plainSpin->setValue(3);
    auto *tree = new QTreeWidget;
    tree->setFont(ownFont);
    auto *panel = new QFrame;
    // A child of the panel and not of the form, so it is reached only if the walk goes down into
    // containers.
    auto *inPanel = new QPlainTextEdit(panel);
    inPanel->setFont(ownFont);
    // Adding to the form's layout also makes each widget a child of the form; without that a walk
    // from the form would not meet them. The casts give the list one element type.
    for (QWidget *w : {static_cast<QWidget *>(ownMemo), static_cast<QWidget *>(parentMemo),
                       static_cast<QWidget *>(rich), static_cast<QWidget *>(label), static_cast<QWidget *>(edit),
                       static_cast<QWidget *>(taggedSpin), static_cast<QWidget *>(plainSpin),
                       static_cast<QWidget *>(tree), static_cast<QWidget *>(panel)})
        layout->addWidget(w);
    // Taken after the memo has joined the form, because a widget without its own font can take on
    // another one when its parent changes.
    const int parentSize = parentMemo->font().pointSize();
    const QString parentFamily = parentMemo->font().family();

    // Size 6 is below what the controls accept: the memo, rich text and tree come out at 8. The 14
    // applied further down passes through unchanged.
    ApplyFontToForm(&form, FontPart(u"DejaVu Serif", 6));

    EXPECT_EQ(ownMemo->font().pointSize(), 8);
    EXPECT_EQ(ownMemo->font().families().value(0), QStringLiteral("DejaVu Serif"));
    // The global fixed text colour, clRed here, arrives in the palette's Text role.
    EXPECT_EQ(ownMemo->palette().color(QPalette::Text), QColor(255, 0, 0));
    EXPECT_EQ(parentMemo->font().pointSize(), parentSize);
    EXPECT_EQ(parentMemo->font().family(), parentFamily);
    EXPECT_EQ(rich->font().pointSize(), 8);
    EXPECT_EQ(inPanel->font().pointSize(), 8);
    EXPECT_FALSE(label->autoFillBackground());
    EXPECT_EQ(edit->font().families().value(0), QStringLiteral("DejaVu Serif"));
    // The tagged box shows the size really applied, 8, and not the 6 that was asked for.
    EXPECT_EQ(taggedSpin->value(), 8);
    EXPECT_EQ(plainSpin->value(), 3);
    EXPECT_EQ(tree->font().pointSize(), 8);
    // The header is a widget of its own inside the tree, so its font is checked separately.
    EXPECT_EQ(tree->header()->font().families().value(0), QStringLiteral("DejaVu Serif"));

    // A second pass has to work on controls the first one has already changed, and must be able to
    // raise the size again.
    ApplyFontToForm(&form, FontPart(u"DejaVu Sans", 14));
    EXPECT_EQ(ownMemo->font().pointSize(), 14);
    EXPECT_EQ(taggedSpin->value(), 14);
    global_colours_and_typefaces.fixed_text_colour = savedText;
}

// An editable combo box and a TFileNameEdit each contain a line edit. Both inner edits get a font
// of their own at size 30, which would make them candidates if the walk treated them as separate
// controls.
TEST(ShellFonts, ACompoundControlIsOneControl)
{
    QWidget form;
    auto *combo = new QComboBox(&form);
    combo->setEditable(true);
    QFont big = combo->lineEdit()->font();
    big.setPointSize(30);
    combo->lineEdit()->setFont(big);
    auto *fileEdit = new TFileNameEdit(&form);
    fileEdit->LineEdit()->setFont(big);
    ApplyFontToForm(&form, FontPart(u"DejaVu Serif", 6));
    EXPECT_EQ(combo->font().families().value(0), QStringLiteral("DejaVu Serif"));
    // The inner edits are not visited on their own.
    EXPECT_NE(fileEdit->LineEdit()->font().families().value(0), QStringLiteral("DejaVu Serif"));
}

// ---------------------------------------------------------------- placement

namespace {

// Reads the work area afresh for each test and fails before the test body if there is none, as the
// positions are all worked out from it.
class Placement : public ::testing::Test {
protected:
    void SetUp() override
    {
        area = Work_Area();
        ASSERT_FALSE(area.isEmpty());
    }
    // The geometry is set again after show() because showing a window may move or resize it.
    // Handling the pending events then lets frameGeometry() settle before a test reads it.
    void Show(QWidget &w, const QRect &geometry)
    {
        w.setGeometry(geometry);
        w.show();
        w.setGeometry(geometry);
        QApplication::processEvents();
    }
    QRect area;
};

}  // namespace

TEST_F(Placement, FormGoesToTheSideWithRoomAtTheSameTop)
{
    // Worked out as x plus width because QRect::right() gives one less than that.
    const int right = area.x() + area.width();
    QWidget other;
    QWidget form;
    // The form itself is not shown by the test, so its frame has no border and the expected place
    // is exactly 200 to the left of the other frame.
    form.resize(200, 150);
    // Against the right edge: to its left.
    Show(other, QRect(right - 300, area.y() + 100, 300, 200));
    PositionFormBeside(&form, &other);
    EXPECT_EQ(form.frameGeometry().topLeft(), QPoint(other.frameGeometry().x() - 200, other.frameGeometry().y()));
    // Against the left edge: to its right.
    Show(other, QRect(area.x(), area.y() + 50, 300, 200));
    // The other window now starts at the area's left edge, leaving nothing on that side.
    PositionFormBeside(&form, &other);
    EXPECT_EQ(form.frameGeometry().topLeft(),
              QPoint(other.frameGeometry().x() + other.frameGeometry().width(), other.frameGeometry().y()));
}

TEST_F(Placement, WithNoRoomOnEitherSideTheFormGoesAboveOrBelow)
{
    QWidget other;
    QWidget form;
    // Wider than the gap on either side: in an area 1600 wide the form takes 810, and the other
    // window in the middle leaves 400 left and 400 right.
    form.resize(area.width() / 2 + 10, 100);
    const int bottom = area.y() + area.height();
    // Near the top: below it.
    Show(other, QRect(area.x() + area.width() / 4, area.y() + 10, area.width() / 2, 100));
    PositionFormBeside(&form, &other);
    const QRect o = other.frameGeometry();
    // The smaller value keeps the form, 100 high, from running past the bottom of the area.
    EXPECT_EQ(form.frameGeometry().y(), std::min(bottom - 100, o.y() + o.height()));
    // Near the bottom: above it.
    Show(other, QRect(area.x() + area.width() / 4, bottom - 150, area.width() / 2, 100));
    // About 50 is left below the other window, too little for a height of 100, so the form goes
    // above, but not higher than 0.
    PositionFormBeside(&form, &other);
    const QRect o2 = other.frameGeometry();
    EXPECT_EQ(form.frameGeometry().y(), std::max(0, o2.y() - 100));
}

// The other form has a geometry but was never shown, and that alone must keep PositionFormBeside
// from moving anything.
TEST_F(Placement, AHiddenOtherFormLeavesTheFormWhereItIs)
{
    QWidget other;
    other.setGeometry(10, 10, 100, 100);
    QWidget form;
    form.move(33, 44);
    PositionFormBeside(&form, &other);
    EXPECT_EQ(form.pos(), QPoint(33, 44));
}

TEST(ShellServices, UpDownRangeAndApplicationTitle)
{
    QSpinBox upDown;
    upDown.setRange(0, 5);
    upDown.setValue(4);
    // The old value 4 would fit the new range, yet 0 is expected, so the call resets the value as
    // well as the limits.
    SetUpDownRange(&upDown);
    EXPECT_EQ(upDown.minimum(), -10000);
    EXPECT_EQ(upDown.maximum(), 10000);
    EXPECT_EQ(upDown.value(), 0);

    InitApplicationTitle(QStringLiteral("Diskkit"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Diskkit"));
}

// ---------------------------------------------------------------- preparation

TEST(DeadKeys, TheFileFormIsReadLineByLine)
{
    ScratchDir dir;
    struct Case {
        const char *name;
        QByteArray bytes;
        bool loaded;
        int entries;
    };
    // Built by hand as a byte-order mark followed by each unit's low byte, then its high byte;
    // U+00B4 becomes B4 00.
    QByteArray utf16("\xFF\xFE", 2);
    for (QChar c : QStringLiteral("\u00B4\te\t\u00E9\r\n"))
        utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    // A usable line has three fields parted by tabs. In the "bad lines" row "ab" is too long for a
    // first key, the second line lacks its result and "xyz" is too long a result, which leaves one
    // entry. The binary row passes its length because it starts with a zero byte.
    const Case cases[] = {
        {"utf-8", QByteArray("\xC2\xB4\te\t\xC3\xA9\n^\to\t\xC3\xB4\n"), true, 2},
        {"utf-16", utf16, true, 1},
        {"comments and blanks", QByteArray("# dead keys\n\n\xC2\xB4\te\t\xC3\xA9\n"), true, 1},
        {"bad lines skipped", QByteArray("ab\te\tx\n\xC2\xB4\te\n\xC2\xB4\te\t\xC3\xA9\n^\to\txyz\n"), true, 1},
        {"nothing usable", QByteArray("only text here\n"), false, 0},
        {"empty", QByteArray(), false, 0},
        {"binary", QByteArray("\x00\x01\x02\x03\xFF", 5), false, 0},
    };
    for (const Case &c : cases) {
        // The list starts with one entry to show what a read does to it: success replaces it, so
        // two good lines give 2 and not 3, and failure leaves it in place.
        QList<TDeadKeyEntry> entries{{QChar(u'x'), QChar(u'y'), QStringLiteral("z")}};
        const bool loaded = ReadDeadKeyFile(dir.write(QStringLiteral("dk.dat"), c.bytes), entries);
        EXPECT_EQ(loaded, c.loaded) << c.name;
        EXPECT_EQ(entries.size(), c.loaded ? c.entries : 1) << c.name;
    }
    QList<TDeadKeyEntry> entries;
    EXPECT_FALSE(ReadDeadKeyFile(dir.file(QStringLiteral("missing.dat")), entries));
    // The last line counts even without a line end.
    EXPECT_TRUE(ReadDeadKeyFile(dir.write(QStringLiteral("one.dat"), QByteArray("\xC2\xB4\te\t\xC3\xA9")), entries));
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(entries.value(0), (TDeadKeyEntry{QChar(0xB4), QChar(u'e'), QStringLiteral("\u00E9")}));
}

// The only test of this program that prepares forms: the dead keys and the
// keyboard layout are dealt with once per run.
TEST(PrepareForm, ControlsTakeTheStoreChoicesAndOnceOnlyWorkIsNotRepeated)
{
    ScratchDir dir;
    const QString log = dir.write(QStringLiteral("log.txt"), QByteArray());
    SetLogFilename(log);
    keeping_log = true;
    // These choices must be stored before the first form is prepared, because the keyboard layout
    // is dealt with only once; "de" is what the log is searched for at the end.
    SetTokvaultValue(-1, QStringLiteral("DeadKeyListCustomised"), true);
    SetTokvaultValue(-1, QStringLiteral("KeyboardChoice"), QStringLiteral("de"));
    SetTokvaultValue(-1, QStringLiteral("OpenAndSaveDialogOption"), 1);
    // Opening a file for writing does not create its folder.
    QDir().mkpath(GetUserReadWriteFolder());
    QFile::remove(DeadKeyFilename());
    // An entry left in the global list would hide whether the first call loaded anything.
    DeadKeyList.clear();

    QWidget form;
    auto *panel = new QFrame(&form);
    auto *label = new QLabel(QStringLiteral("l"), panel);
    label->setAutoFillBackground(true);
    auto *fileEdit = new TFileNameEdit(panel);

    // No file yet: nothing loaded, and the next form tries again.
    PrepareFormControls(&form);
    EXPECT_TRUE(DeadKeyList.isEmpty());
    EXPECT_FALSE(label->autoFillBackground());
    // The style comes from the stored option, and it reaches an edit nested in a panel.
    EXPECT_EQ(fileEdit->FileDialogStyle(), 1);

    QFile out(DeadKeyFilename());
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("\xC2\xB4\te\t\xC3\xA9\n");
    out.close();
    PrepareFormControls(&form);
    ASSERT_EQ(DeadKeyList.size(), 1);

    // Once read, the file is not read again, nor is the layout dealt with again.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Two entries now, so a second read would show up as a count of 2.
    out.write("^\to\t\xC3\xB4\n^\ta\t\xC3\xA2\n");
    out.close();
    // Changing this option shows which work is repeated: the dialog style follows the store on
    // each call, while the dead keys stay as they are.
    SetTokvaultValue(-1, QStringLiteral("OpenAndSaveDialogOption"), 0);
    PrepareFormControls(&form);
    EXPECT_EQ(DeadKeyList.size(), 1);
    EXPECT_EQ(fileEdit->FileDialogStyle(), 0);
    const QString logged = QString::fromUtf8(ScratchDir::read(log));
    // PrepareFormControls has run three times by now, and the layout may have been logged just
    // once.
    EXPECT_EQ(logged.count(QStringLiteral("keyboard layout de")), 1) << logged.toStdString();

    keeping_log = false;
    SetLogFilename(QString());
    SetAllDefaults();
}
