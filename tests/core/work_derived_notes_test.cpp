// A document's notes: the standard notes in their order, the timing notes,
// the settings summary's markers, the merge note and the finalised
// deviations of a text's statistics.
#include "core/work_derived.h"

#include "outside/generalruntime_const.h"
#include "outside/my_types.h"
#include "outside/my_types_mini.h"
#include "outside/notes_runtime.h"
#include "outside/shared_globals.h"
#include "outside/tokvault.h"

#include <gtest/gtest.h>

namespace {

// Times are kept as fractions of a day, so the milliseconds in the cases are divided by this
// before they are passed on.
constexpr double MsPerDay = 86400000.0;

QString KindName(list_type list) { return QString::fromLatin1(list_type_as_string[list]); }

class NotesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The current tool decides which lines the settings summary holds, so the fixture fixes it
        // at 1 and puts the old one back afterwards.
        savedTool = current_tool_var;
        SetCurrentTool(1);
        holder.ThisList = 2;
    }
    void TearDown() override
    {
        SetCurrentTool(int(savedTool));
        SetTokvaultValue(-1, QStringLiteral("TextSettings"), QVariant());
        // The process times are shared by all holders, and a time left here would give later tests
        // a timing note.
        ProcessRunContext().Global_process_times.fill(0);
    }
    tool_type savedTool = 0;
    TMorvelinholder holder;
};

}  // namespace

TEST_F(NotesTest, TimingTexts)
{
    // Up to 200 ms there is no text. Above that the unit grows with the time: 250 ms, 5 seconds,
    // then minutes and seconds. Hours are folded into the minutes, so 2:03:04 is 2 * 60 + 3 = 123
    // minutes and 4 seconds.
    const struct {
        double ms;
        QString text;
    } cases[] = {
        {150, QString()},
        {200, QString()},
        {250, QStringLiteral("took 250 ms")},
        {5000, QStringLiteral("took 5 seconds")},
        {65000, QStringLiteral("took 01:05")},
        {(2 * 3600 + 3 * 60 + 4) * 1000.0, QStringLiteral("took 123:04")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TMorvelinholder::TimingText(c.ms / MsPerDay), c.text) << c.ms;
}

TEST_F(NotesTest, TimingNoteLine)
{
    // 150 ms gives an empty timing text, and then no line is added at all, not even one with the
    // name alone.
    ProcessRunContext().Global_process_times[5] = 150 / MsPerDay;
    holder.AddATimingNote(5);
    EXPECT_TRUE(holder.MainNotes().isEmpty());
    ProcessRunContext().Global_process_times[5] = 65000 / MsPerDay;
    holder.AddATimingNote(5);
    EXPECT_EQ(holder.MainNotes(), QStringList{QLatin1Char('\t') + KindName(5) + QStringLiteral(" (took 01:05)")});
}

TEST_F(NotesTest, StandardNotesOrder)
{
    // Several formats are set at once to show the order of their lines, which is fixed and does
    // not follow the order of assignment here.
    holder.AllFileHandledInfo.is_html = 1;
    holder.AllFileHandledInfo.is_zip_member = 1;
    holder.AllFileHandledInfo.is_unicode = 1;
    holder.AllFileHandledInfo.converted_to_unicode = 1;
    holder.AllFileHandledInfo.utf8_signature = 1;
    // In batch mode the number passed to AddNotes appears as "# 7" directly after the list kind;
    // without it that line is left out, as the second call shows.
    holder.batch_mode = 1;
    holder.AddNotes(7, QStringLiteral("/t/a.txt"), QStringLiteral("a message"));
    const QStringList &n = holder.MainNotes();
    // The settings summary follows these nine lines and its length is not fixed here, so only a
    // minimum is asked for before the slice is taken.
    ASSERT_GE(n.size(), 9);
    EXPECT_EQ(n.mid(0, 9), (QStringList{KindName(2), QStringLiteral("# 7"), QStringLiteral("/t/a.txt"),
                                        QStringLiteral("a message"), QStringLiteral("\tHTML"),
                                        QStringLiteral("\tzipped text"), QStringLiteral("\tUnicode"),
                                        QStringLiteral("\tUTF-8"), QStringLiteral("\tconverted to Unicode")}));

    holder.batch_mode = 0;
    holder.mixed_text_formats = true;
    // The notes start afresh with each call. The format flags are still set, but with mixed
    // formats one line takes the place of the separate ones, and an empty name or message adds no
    // line.
    holder.AddNotes(7, QString(), QString());
    EXPECT_EQ(holder.MainNotes().mid(0, 2), (QStringList{KindName(2), QStringLiteral("\tmixed text formats")}));
    // Language, font, numbers, hyphens and the eight markers follow.
    EXPECT_TRUE(holder.MainNotes().at(2).startsWith(QStringLiteral("\tlanguage: ")));
}

TEST_F(NotesTest, NoNumbersLineForTool3AndMarkersFromStore)
{
    textsett_rec32 store;
    // The first marker has a text, the second is automatic and the others are left empty, so that
    // all three wordings turn up in the summary.
    SetWideText(store.section_markers[0].marker, QStringLiteral("<s>"));
    store.section_markers[1].automatic = 1;
    SetTokvaultValue(-1, QStringLiteral("TextSettings"), store.ToBytes());
    // The number of texts is the last line of the summary.
    holder.SetTotalTextsToProcess(3);

    QStringList notes;
    holder.SettingsSummary(notes);
    EXPECT_TRUE(notes.contains(QStringLiteral("\tnumbers included: False")));
    EXPECT_TRUE(notes.contains(QStringLiteral("\tsentence start marked by <s>")));
    EXPECT_TRUE(notes.contains(QStringLiteral("\tsentence end marked by auto")));
    EXPECT_TRUE(notes.contains(QStringLiteral("\tparagraph start marked by not marked")));
    EXPECT_EQ(notes.last(), QStringLiteral("\t3 texts to process"));

    // The same settings under tool 3 must give no line about included numbers, so the tool is
    // changed after the first summary was checked.
    SetCurrentTool(3);
    notes.clear();
    holder.SettingsSummary(notes);
    for (const QString &line : notes)
        EXPECT_FALSE(line.contains(QStringLiteral("included"))) << line.toStdString();
}

TEST_F(NotesTest, DuringAndLaterNotes)
{
    // Empty notes are dropped; others get a leading tab, as the last check shows.
    holder.AddOneDuringMainComputationNote(QString());
    holder.AddOneLaterNote(QString());
    EXPECT_TRUE(holder.MainNotes().isEmpty());
    holder.AddOneDuringMainComputationNote(QStringLiteral("x"));
    holder.AddOneLaterNote(QStringLiteral("y"));
    EXPECT_EQ(holder.MainNotes(), (QStringList{QStringLiteral("\tx"), QStringLiteral("\ty")}));
}

TEST_F(NotesTest, MergeAddsLineThenOtherNotes)
{
    TMorvelinholder other;
    other.AddOneLaterNote(QStringLiteral("first"));
    other.AddOneLaterNote(QStringLiteral("second"));
    holder.AddOneLaterNote(QStringLiteral("mine"));
    // The merge adds its own line after the notes already present, then the other document's notes
    // in their order. More text follows the path in that line, so only its beginning is compared.
    EXPECT_TRUE(holder.MergeWith(other, QStringLiteral("/r/other.lst")));
    const QStringList &n = holder.MainNotes();
    ASSERT_EQ(n.size(), 4);
    EXPECT_EQ(n[0], QStringLiteral("\tmine"));
    EXPECT_TRUE(n[1].startsWith(QStringLiteral("merged with /r/other.lst ")));
    EXPECT_EQ(n.mid(2), (QStringList{QStringLiteral("\tfirst"), QStringLiteral("\tsecond")}));
}

TEST_F(NotesTest, ElapsedTimeRestarts)
{
    // The start is put back by one day, and 1.0 is one day in this unit.
    holder.fstart_time = Now() - 1.0;
    // Passing true also restarts the clock, so the next reading is close to zero. The limit of
    // 0.01 is about 14 minutes, far below the day measured first.
    EXPECT_NEAR(holder.ElapsedTime(true), 1.0, 0.01);
    EXPECT_LT(holder.ElapsedTime(false), 0.01);
}
