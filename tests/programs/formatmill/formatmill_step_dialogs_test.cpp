/*
 * Checks the column template parser and the two dialogs that collect settings for a step. The
 * dialog tests type into the real controls and click OK, then look at the modal result, the
 * settings the form holds and the notices it raised. A recorder installed by the fixture answers
 * those notices, so no message box waits for a user. The rule tested in both dialogs is that a
 * refused entry raises one notice and leaves the settings accepted before as they were. The last
 * tests cover restyling on activation and the global form pointers.
 */
#include "programs/formatmill/formatmill_step_dialogs.h"

#include "outside/dont_remind_me_dlg.h"
#include "outside/generalruntime_const.h"
#include "outside/tokvault.h"
#include "shell/form_controls.h"
#include "shell/tms_style_colours.h"
#include "shell/tool_data_module.h"

#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

const QChar M(ColumnTemplateMarker);

// Lets expected values be written with a readable @ where the parser puts its marker character, so
// "<@>" stands for the part "<3>" once its digit is taken out.
QString marked(const char *part)
{
    QString s = QString::fromUtf8(part);
    s.replace(u'@', M);
    return s;
}

// Keeps each notice with the help context and form of its centred box.
class THelpRecorder : public TNotifier {
public:
    // Answers OK at once, so the code that raised the notice carries on without a user. All three
    // lists grow by one entry per call, with -1 and nullptr when there are no dialog extras, so
    // one index describes the same notice in each list.
    int Notify(const TNotice &notice) override
    {
        notices.append(notice);
        const TCentredDialogExtras *extras = CurrentCentredDialogExtras();
        helpContexts.append(extras ? extras->helpContext : -1);
        forms.append(extras ? extras->form : nullptr);
        return nbOK;
    }
    QList<TNotice> notices;
    QList<int32_t> helpContexts;
    QList<QObject *> forms;
};

class StepDialogs : public ::testing::Test {
protected:
    THelpRecorder recorder;
    // Declared after recorder so that it is built later and destroyed first; the notifier it
    // refers to therefore outlives it.
    TScopedNotifier scoped{recorder};
};

}  // namespace

// The text is split at each slash, and in each part the first digit from 1 to 9 becomes the marker
// and gives the column number. "12" thus gives "@2" with column 1, and "x0y9z" skips the 0 and
// gives column 9. A part without such a digit gives an empty string and 0, and the result is true
// as soon as one part names a column.
TEST(ColumnTemplate, PartsNameTheirFirstDigit)
{
    const struct {
        QString text;
        bool valid;
        TColumnTemplate pairs;
    } cases[] = {
        {QStringLiteral("1/<3>/<2>"), true, {{marked("@"), 1}, {marked("<@>"), 3}, {marked("<@>"), 2}}},
        {QStringLiteral("<POS=\"2\">/1"), true, {{marked("<POS=\"@\">"), 2}, {marked("@"), 1}}},
        {QStringLiteral("12"), true, {{marked("@2"), 1}}},
        {QStringLiteral("x0y9z"), true, {{marked("x0y@z"), 9}}},
        {QStringLiteral("a/b1"), true, {{QString(), 0}, {marked("b@"), 1}}},
        {QStringLiteral("1//2"), true, {{marked("@"), 1}, {QString(), 0}, {marked("@"), 2}}},
        {QStringLiteral("abc"), false, {{QString(), 0}}},
        {QString(), false, {{QString(), 0}}},
        {QStringLiteral("/"), false, {{QString(), 0}, {QString(), 0}}},
        {QStringLiteral("0"), false, {{QString(), 0}}},
        {QStringLiteral("\u0661\uff11"), false, {{QString(), 0}}},  // only the ASCII digits name columns
    };
    for (const auto &c : cases) {
        // Starts with a stale entry to prove that the parser replaces the list rather than adding
        // to it, even when it returns false.
        TColumnTemplate pairs = {{QStringLiteral("old"), 7}};
        EXPECT_EQ(ParsedColumnTemplate(c.text, pairs), c.valid) << c.text.toStdString();
        EXPECT_EQ(pairs, c.pairs) << c.text.toStdString();
    }

    // A very long template gives one pair per part.
    QString longTemplate;
    for (int i = 0; i < 20000; ++i)
        longTemplate += QStringLiteral("<w>3/");
    TColumnTemplate pairs;
    EXPECT_TRUE(ParsedColumnTemplate(longTemplate, pairs));
    // The text ends in a slash, so 20000 filled parts are followed by one empty part. This is an
    // ASSERT because the lines below index into the list.
    ASSERT_EQ(pairs.size(), 20001);
    EXPECT_EQ(pairs[19999], (QPair<QString, int32_t>{marked("<w>@"), 3}));
    EXPECT_EQ(pairs[20000], (QPair<QString, int32_t>{QString(), 0}));
}

TEST_F(StepDialogs, ColumnTemplateDialogClosesOnlyWithAValidTemplate)
{
    TFormColumnTagged form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Column Tagged template"));
    EXPECT_EQ(form.ElEditTemplate->text(), QStringLiteral("<POS=\"2\">/1"));
    EXPECT_EQ(form.Label1->text(), QStringLiteral("Template"));
    EXPECT_EQ(form.Label2->text(), QStringLiteral("Examples:\n1/<3>/<2>\n<POS=\"2\">/1"));
    for (const char *name : {"Label1", "Label2", "ElEditTemplate", "ButtonOK", "ButtonHelp"})
        EXPECT_NE(form.findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(HelpContextOf(form.ButtonHelp), ColumnTaggedHelp);
    EXPECT_EQ(ColumnTaggedHelp, 4857);
    // Before it is first opened, the dialog holds the default template.
    const TColumnTemplate posThenWord = {{marked("<POS=\"@\">"), 2}, {marked("@"), 1}};
    EXPECT_EQ(form.Templates, posThenWord);

    // A template without a column keeps the dialog open with the message;
    // the next, valid one closes it with OK.
    QMetaObject::invokeMethod(
        &form,
        [&] {
            form.ElEditTemplate->setText(QStringLiteral("<POS>"));
            form.ButtonOK->click();
        },
        Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        &form,
        [&] {
            // Still visible here means that the refused click did not end the modal loop.
            EXPECT_TRUE(form.isVisible());
            form.ElEditTemplate->setText(QStringLiteral("1/<3>/<2>"));
            form.ButtonOK->click();
        },
        Qt::QueuedConnection);
    EXPECT_EQ(form.ShowModal(), int(mrOk));
    ASSERT_EQ(recorder.notices.size(), 1);
    EXPECT_EQ(recorder.notices[0].kind, TNoticeKind::Error);
    EXPECT_EQ(recorder.notices[0].text, QString(MVNoValidColumns) + QStringLiteral(" found in <POS>"));
    EXPECT_EQ(recorder.notices[0].buttons, (QList<int>{nbOK, nbHelp}));
    // The message has its own help context, different from the 4857 of the dialog's help button.
    EXPECT_EQ(recorder.helpContexts[0], 4853);
    EXPECT_EQ(recorder.forms[0], &form);
    EXPECT_EQ(form.Templates, (TColumnTemplate{{marked("@"), 1}, {marked("<@>"), 3}, {marked("<@>"), 2}}));

    // A refused template keeps the one accepted before.
    form.ElEditTemplate->setText(QStringLiteral("none"));
    // The dialog is closed by now, but a click still runs the OK handler, so the refusal can be
    // tested without another modal loop.
    form.ButtonOK->click();
    EXPECT_EQ(recorder.notices.size(), 2);
    EXPECT_EQ(form.Templates, (TColumnTemplate{{marked("@"), 1}, {marked("<@>"), 3}, {marked("<@>"), 2}}));
}

// One form serves all rows, so their order matters: the refused rows expect the settings left by
// the last accepted one, "many #". Their own inputs, such as minimum 3 and location 1, differ from
// those settings, so a value stored in spite of the refusal would show.
TEST_F(StepDialogs, NumberingDialogTakesItsSettingsOnOK)
{
    TFormInsertNumbering form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Insert Numbering"));
    EXPECT_EQ(form.ElEditTemplate->text(), QStringLiteral("<para \"#\">"));
    EXPECT_EQ(form.ElLabel1->text(), QStringLiteral("only if containing (or leave blank)"));
    EXPECT_EQ(form.ElLabel3->text(), QStringLiteral("insertion template (# = the number)"));
    EXPECT_EQ(form.ElRadioGroup1->Items(), (QStringList{QStringLiteral("at the start"), QStringLiteral("at the end")}));
    EXPECT_EQ(form.ElRadioGroup1->ItemIndex(), 0);
    EXPECT_EQ(form.accepted_numbering.template_, QStringLiteral("<para \"#\">"));
    EXPECT_TRUE(form.accepted_numbering.at_para_start);
    EXPECT_EQ(form.accepted_numbering.min_characters, 0);
    EXPECT_TRUE(form.accepted_numbering.required_text.isEmpty());
    for (const char *name : {"ElLabel1", "ElEditRequiredText", "ElLabel3", "ElEditTemplate", "ElSpinEditMinCharacters",
                             "ElRadioGroup1", "ElPopupButtonOK"})
        EXPECT_NE(form.findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;

    const struct {
        const char *what;
        QString required, templateText;
        int minimum, location;
        bool accepted;
        TNumberInsertRec settings;
    } cases[] = {
        {"the defaults", QString(), QStringLiteral("<para \"#\">"), 0, 0, true,
         {0, QString(), QStringLiteral("<para \"#\">"), true}},
        {"at the end, required text trimmed", QStringLiteral("  the cat "), QStringLiteral(" [#] "), 20, 1, true,
         {20, QStringLiteral("the cat"), QStringLiteral(" [#] "), false}},
        {"nothing chosen is at the start", QString(), QStringLiteral("#"), 5, -1, true,
         {5, QString(), QStringLiteral("#"), true}},
        {"many #", QString(), QStringLiteral("####"), 0, 0, true, {0, QString(), QStringLiteral("####"), true}},
        // Refused: the settings accepted last stay.
        {"no #", QStringLiteral("x"), QStringLiteral("<para>"), 3, 1, false,
         {0, QString(), QStringLiteral("####"), true}},
        {"empty", QStringLiteral("x"), QString(), 3, 1, false, {0, QString(), QStringLiteral("####"), true}},
    };
    for (const auto &c : cases) {
        // Clears only the notices; the recorder's other two lists keep growing, so their indexes
        // do not match the notices in this test, which does not read them.
        recorder.notices.clear();
        // An accepted row leaves mrOk behind, which a following refused row would otherwise still
        // report.
        form.SetModalResult(mrNone);
        form.ElEditRequiredText->setText(c.required);
        form.ElEditTemplate->setText(c.templateText);
        form.ElSpinEditMinCharacters->setValue(c.minimum);
        // Location 0 is the start and 1 the end; -1 selects nothing and counts as the start.
        form.ElRadioGroup1->SetItemIndex(c.location);
        form.ElPopupButtonOK->click();
        EXPECT_EQ(form.ModalResult(), c.accepted ? int(mrOk) : int(mrNone)) << c.what;
        EXPECT_EQ(form.accepted_numbering.min_characters, c.settings.min_characters) << c.what;
        EXPECT_EQ(form.accepted_numbering.required_text, c.settings.required_text) << c.what;
        EXPECT_EQ(form.accepted_numbering.template_, c.settings.template_) << c.what;
        EXPECT_EQ(form.accepted_numbering.at_para_start, c.settings.at_para_start) << c.what;
        if (c.accepted) {
            EXPECT_TRUE(recorder.notices.isEmpty()) << c.what;
        } else {
            ASSERT_EQ(recorder.notices.size(), 1) << c.what;
            EXPECT_EQ(recorder.notices[0].text,
                      QString(MVFormNotFilledInRight) + QLatin1Char('\r') + QString(MVTemplateNeedsHash))
                << c.what;
        }
    }
}

// The same two queued steps as for the column dialog: the first click is refused and the form
// stays open, the second holds a # and ends ShowModal.
TEST_F(StepDialogs, NumberingDialogRefusesUntilTheTemplateHoldsAHash)
{
    TFormInsertNumbering form;
    QMetaObject::invokeMethod(
        &form,
        [&] {
            form.ElEditTemplate->setText(QStringLiteral("<para>"));
            form.ElPopupButtonOK->click();
        },
        Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        &form,
        [&] {
            EXPECT_TRUE(form.isVisible());
            form.ElEditTemplate->setText(QStringLiteral("<p #>"));
            form.ElPopupButtonOK->click();
        },
        Qt::QueuedConnection);
    EXPECT_EQ(form.ShowModal(), int(mrOk));
    EXPECT_EQ(recorder.notices.size(), 1);
    EXPECT_EQ(form.accepted_numbering.template_, QStringLiteral("<p #>"));
}

TEST_F(StepDialogs, ActivationRestylesAndTheNumberingDialogFollowsTheStore)
{
    // The settings store's style is its default, 1, which is style 0 here.
    const uint8_t style = TMSStyleFromStoreNumber(GetTMSOfficeStyleNum());
    // Picks a style sure to differ from the stored one, so that a change in either direction can
    // be seen.
    const uint8_t other = style == 9 ? 8 : 9;

    TFormColumnTagged columns;
    columns.show();
    CurrentTMSStyle = other;
    // This dialog takes over the global style and leaves it alone.
    columns.OnActivate(&columns);
    EXPECT_EQ(CurrentTMSStyle, other);
    EXPECT_EQ(columns.currentStyle, other);

    TFormInsertNumbering numbering;
    numbering.show();
    // This dialog reads the store again and writes the result to the global, which still holds the
    // other style from above. Running it second is what makes that visible, and it also puts the
    // stored style back.
    numbering.OnActivate(&numbering);
    EXPECT_EQ(CurrentTMSStyle, style);
    EXPECT_EQ(numbering.currentStyle, style);
}

TEST(StepDialogsAtStart, BothDialogsAreCreatedTogether)
{
    EXPECT_EQ(FormInsertNumbering, nullptr);
    EXPECT_EQ(FormColumnTagged, nullptr);
    {
        // The inner scope ends the life of the holder, which owns both forms. The global pointers
        // are set while it lives and are null again afterwards.
        TFormatmillStepDialogs dialogs;
        ASSERT_NE(FormInsertNumbering, nullptr);
        ASSERT_NE(FormColumnTagged, nullptr);
        EXPECT_EQ(FormInsertNumbering, dialogs.numbering.get());
        EXPECT_EQ(FormColumnTagged, dialogs.columnTagged.get());
        // Creating the holder does not show the dialog.
        EXPECT_FALSE(FormColumnTagged->isVisible());
    }
    EXPECT_EQ(FormInsertNumbering, nullptr);
    EXPECT_EQ(FormColumnTagged, nullptr);
}
