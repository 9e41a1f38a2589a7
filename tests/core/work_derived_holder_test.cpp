// The tool document holder: a new holder's state, the list container, the
// text reader's format flags, the settings refresh, the statistics grid's
// header and file-name cells, default column visibility and re-sorting a
// styled column list box.
#include "core/work_derived.h"

#include "core/headingsU.h"
#include "core/mv_stats_list.h"
#include "core/styled_column_lines.h"
#include "outside/generalruntime_const.h"
#include "outside/logging_utilities.h"
#include "outside/my_types.h"
#include "outside/my_types_mini.h"
#include "outside/mykpsmall.h"
#include "outside/shared_globals.h"
#include "outside/tokvault.h"
#include "saved_list_stream_fixture.h"
#include "testsupport.h"

#include <QFile>
#include <QObject>

#include <gtest/gtest.h>

using testsupport::ScratchDir;

namespace {

// A sender that implements the lines interface, counting its updates.
class TFakeLinesBox : public QObject, public IStyledColumnLines {
public:
    QStringList ColumnLines() const override { return lines; }
    void SetColumnLines(const QStringList &l) override
    {
        // Lines may only be replaced between BeginLinesUpdate and EndLinesUpdate; a holder that
        // writes them outside that pair fails here.
        EXPECT_TRUE(updating);
        lines = l;
    }
    void BeginLinesUpdate() override
    {
        updating = true;
        // Counts the updates begun, so a test can tell one replacement of all lines from several
        // small ones.
        ++updates;
    }
    void EndLinesUpdate() override { updating = false; }
    QStringList lines;
    bool updating = false;
    int updates = 0;
};

// Builds a statistics list with one entry for each name, in the order given. All share one date,
// which the file-name cell is later expected to hand on as its Julian date.
std::unique_ptr<TMVStatsList> StatsWithTexts(const QStringList &names)
{
    auto list = std::make_unique<TMVStatsList>(&EntryClassOf<TStatsEntry>, 0);
    for (const QString &n : names) {
        one_text_stats_rec d;
        d.file_name = n;
        d.date = 2459000.5;
        list->AddStats(d);
    }
    return list;
}

}  // namespace

TEST(Holder, NewHolderTakesStoreSettings)
{
    colour_and_typeface_rec colours;
    colours.plain_background = 0x123456;
    // The settings go into the store before the holder is made, because it reads them while it is
    // being constructed.
    SetTokvaultValue(-1, QStringLiteral("ColoursAndTypefaces"), colours.ToBytes());
    TGeneralPlotSettings plot;
    plot.context_characters = 77;
    SetTokvaultValue(-1, QStringLiteral("PlotSettings"), plot.ToBytes());
    // Both process-wide values start opposite to what is expected, so that the checks below can
    // only pass if the constructor resets them.
    ProcessRunContext().panic_mode = 2;
    Global_Busy_Dont_Show_Data = true;
    {
        TMorvelinholder holder;
        EXPECT_EQ(holder.MorvelinHolderVersionNumber(), 0);
        EXPECT_TRUE(holder.ModifiedLists().none());
        EXPECT_EQ(holder.MVBaseLists().Count(), 0);
        EXPECT_EQ(holder.Colours.plain_background, 0x123456);
        EXPECT_EQ(holder.plot_settings.context_characters, 77);
        EXPECT_EQ(ProcessRunContext().panic_mode.load(), 0);
        // The busy flag is off while the holder lives and on again once it is gone, so the value
        // set before has to be seen on both sides of the inner block.
        EXPECT_FALSE(Global_Busy_Dont_Show_Data);
        EXPECT_FALSE(holder.NewTabsheetMade);
    }
    EXPECT_TRUE(Global_Busy_Dont_Show_Data);
    Global_Busy_Dont_Show_Data = false;
    // An empty QVariant takes the test's value out of the store, so that later holders do not pick
    // up these colours and plot settings.
    SetTokvaultValue(-1, QStringLiteral("ColoursAndTypefaces"), QVariant());
    SetTokvaultValue(-1, QStringLiteral("PlotSettings"), QVariant());
}

TEST(Holder, FreeingLogsClosing)
{
    ScratchDir dir;
    const QString log = dir.path() + QStringLiteral("/log.txt");
    SetLogFilename(log);
    // Logging is on only for the lifetime of the holder. It goes off again before the file is
    // read, so that later tests do not write to a log in a removed folder.
    keeping_log = true;
    { TMorvelinholder holder; }
    keeping_log = false;
    EXPECT_TRUE(QString::fromUtf8(ScratchDir::read(log)).contains(QStringLiteral("Closing Notes & lists")));
}

TEST(Holder, ListContainerAndModifiedFlags)
{
    savedlist::TWordList a, b;
    TMorvelinholder holder;
    bool asked = false;
    // Add returns the index of the new item and passes the callback on to the list, where it is
    // called through OnGetCentreOfMainForm below.
    EXPECT_EQ(holder.MVBaseLists().Add(&a, [&asked] {
        asked = true;
        return QPoint();
    }),
              0);
    // A null list is accepted and uses up index 1, so "b" comes at 2. The calls that go through
    // all lists further down have to step over this gap.
    EXPECT_EQ(holder.MVBaseLists().Add(nullptr, nullptr), 1);
    EXPECT_EQ(holder.MVBaseLists().Add(&b, nullptr), 2);
    // An index past the end or below zero gives nullptr, so a caller can ask without checking the
    // count first.
    EXPECT_EQ(holder.MVBaseLists().Items(3), nullptr);
    EXPECT_EQ(holder.MVBaseLists().Items(-1), nullptr);
    ASSERT_TRUE(bool(a.OnGetCentreOfMainForm()));
    a.OnGetCentreOfMainForm()();
    EXPECT_TRUE(asked);
    holder.SetAllListsModified(true);
    EXPECT_TRUE(a.Modified());
    EXPECT_TRUE(b.Modified());
    fixed_lang_details_rec32 lang;
    lang.LCID = 1031;
    // The language set for the document's texts is passed on to each list it holds.
    holder.SetTextSettings_Language(lang);
    EXPECT_EQ(a.LCID(), 1031u);
    EXPECT_EQ(b.LCID(), 1031u);
}

TEST(Holder, FileHandledInfoMarksMixedFormats)
{
    TMorvelinholder holder;
    TFileHandledRec first;
    first.is_html = 1;
    holder.mixed_text_formats = true;
    // With true the record becomes the one that later files are compared with, and the mixed flag
    // set just before is cleared.
    holder.UpdateAllFileHandledInfo(first, true);
    EXPECT_FALSE(holder.mixed_text_formats);

    TFileHandledRec same = first;
    // A different size or a rejected file does not make the formats mixed; only the format flags
    // are compared.
    same.size = 99;
    same.rejected_by_criteria = 1;  // not one of the five format flags
    holder.UpdateAllFileHandledInfo(same, false);
    EXPECT_FALSE(holder.mixed_text_formats);

    // Each format flag is one byte of the stored record. Flipping its lowest bit makes a file that
    // differs from the first in that flag alone.
    for (int byte : {8, 9, 10, 12, 13}) {
        TFileHandledRec other = first;
        QByteArray bytes = other.ToBytes();
        bytes[byte] = char(bytes[byte] ^ 1);
        ASSERT_TRUE(other.FromBytes(bytes));
        // Starting again with the first file clears the mixed flag left by the previous byte, so
        // each flag is judged on its own.
        holder.UpdateAllFileHandledInfo(first, true);
        holder.UpdateAllFileHandledInfo(other, false);
        EXPECT_TRUE(holder.mixed_text_formats) << byte;
        // The differing file raises the mixed flag but does not replace the record kept from the
        // first file.
        EXPECT_EQ(holder.AllFileHandledInfo.ToBytes(), first.ToBytes()) << byte;
    }
}

TEST(Holder, TagsReloadOnlyForCommand233)
{
    // The tag check also re-checks logging, which wants the log file to
    // exist: with a missing file only command 233 turns the log off.
    ScratchDir dir;
    SetTokvaultValue(-1, QStringLiteral("Logging"), true);
    SetTokvaultValue(-1, QStringLiteral("LogFilename"), dir.path() + QStringLiteral("/missing.log"));
    TMorvelinholder holder;
    // Another command leaves logging on even though the file is missing, which shows that the
    // check is not made.
    holder.UpdateSettingsFromTextbuf(1);
    EXPECT_TRUE(keeping_log);
    holder.UpdateSettingsFromTextbuf(233);
    EXPECT_FALSE(keeping_log);
    // The store and the global flag are both put back, since either would switch logging on for
    // later tests.
    SetTokvaultValue(-1, QStringLiteral("Logging"), QVariant());
    SetTokvaultValue(-1, QStringLiteral("LogFilename"), QVariant());
    keeping_log = false;
}

TEST(Holder, StatisticsHeaderCells)
{
    auto stats = StatsWithTexts({QStringLiteral("/c/a.txt"), QStringLiteral("/c/b.txt")});
    TMorvelinholder holder;
    drawgrid_data_rec d;
    // Position 1 is the overall column of the statistics, and the texts are numbered from 1 after
    // it.
    ASSERT_TRUE(holder.IsAColumnOrRowHeader(stats.get(), 0, 1, 0, false, d));
    EXPECT_EQ(d.Text, QString(_MVOverall));
    EXPECT_EQ(d.DataType, 0);
    d = drawgrid_data_rec();
    // Position 3 is therefore the second text, and its header shows "2".
    ASSERT_TRUE(holder.IsAColumnOrRowHeader(stats.get(), 0, 3, 0, false, d));
    EXPECT_EQ(d.Text, QStringLiteral("2"));
    d = drawgrid_data_rec();
    // For a cell that is not a header the result is false and the record must come back as it was,
    // so the caller can go on to fill it.
    d.Text = QStringLiteral("untouched");
    EXPECT_FALSE(holder.IsAColumnOrRowHeader(stats.get(), 2, 2, 0, false, d));
    EXPECT_EQ(d.Text, QStringLiteral("untouched"));

    savedlist::TWordList words;
    // Other lists number their entries after the total rows: with 6 of those, position 8 is entry
    // 8 - 6 = 2, given as a numeric value.
    words.ColumnTotalRows = 6;
    d = drawgrid_data_rec();
    ASSERT_TRUE(holder.IsAColumnOrRowHeader(&words, 0, 8, 6, false, d));
    EXPECT_EQ(d.Value, 2.0f);
    EXPECT_EQ(d.heading.IsNumeric, 1);
    d = drawgrid_data_rec();
    // With the flag true the same column names the descriptive statistics, so position 1 shows the
    // first of those strings as text and no number.
    ASSERT_TRUE(holder.IsAColumnOrRowHeader(&words, 0, 1, 6, true, d));
    EXPECT_EQ(d.DataType, 0);
    EXPECT_EQ(d.Text, QString(TBaseDescriptivesStrings[0]));
}

TEST(Holder, StatisticsFileNameCell)
{
    ScratchDir dir;
    // Opening for writing creates an empty file, which is enough for the cell to find it. The
    // second name points to a file that does not exist.
    QFile(dir.path() + QStringLiteral("/here.txt")).open(QIODevice::WriteOnly);
    auto stats = StatsWithTexts({dir.path() + QStringLiteral("/here.txt"), QStringLiteral("C:\\gone\\x.txt")});
    TMorvelinholder holder;
    // Texts are counted from 1 here, so 1 is the first name given to StatsWithTexts.
    drawgrid_data_rec d = holder.AStatsFilenameDataRec(stats.get(), 1, 1);
    EXPECT_EQ(d.Text, dir.path() + QStringLiteral("/here.txt"));
    EXPECT_EQ(d.JulianDate, 2459000.5);
    EXPECT_EQ(DrawgridFileMissing(d), 0);
    // A missing file still shows its full name; only the flag in the record changes.
    d = holder.AStatsFilenameDataRec(stats.get(), 1, 2);
    EXPECT_EQ(d.Text, QStringLiteral("C:\\gone\\x.txt"));
    EXPECT_EQ(DrawgridFileMissing(d), 1);

    savedlist::TWordList words;
    // A list without statistics gives an untouched default record, compared byte for byte so that
    // no field can differ unnoticed.
    EXPECT_EQ(holder.AStatsFilenameDataRec(&words, 1, 1).ToBytes(), drawgrid_data_rec().ToBytes());
    // While the busy flag is on the cell stays blank, even for a text that would otherwise be
    // shown.
    Global_Busy_Dont_Show_Data = true;
    EXPECT_TRUE(holder.AStatsFilenameDataRec(stats.get(), 1, 1).Text.isEmpty());
    Global_Busy_Dont_Show_Data = false;
}

TEST(Holder, DefaultColumnVisibility)
{
    // The current tool belongs to the whole process and selects which stored settings are read, so
    // it is put back at the end.
    const tool_type saved = current_tool_var;
    SetCurrentTool(1);
    // All of columns 0 to 20 are stored as hidden, including the first two, which have to stay
    // visible all the same.
    for (int c = 0; c < 21; ++c)
        SetTokvaultValue(1, QStringLiteral("DefaultColumnVisible.") + QString::number(c), false);
    TMorvelinholder holder;
    const struct {
        int count;
        // The last column expected to be hidden. With 5 columns these are 2 to 4, with 30 they are
        // 2 to 20 because nothing is stored beyond that, and with 2 there are none.
        int lastHidden;
    } cases[] = {{5, 4}, {30, 20}, {2, -1}};
    for (const auto &c : cases) {
        TGridHeaderList headings(0);
        grid_head_type32 h;
        h.Visible = 1;
        for (int i = 0; i < c.count; ++i)
            headings.AddOne(h);
        holder.ApplyDefaultColumnVisibility(headings);
        for (int i = 0; i < c.count; ++i) {
            const bool hidden = i >= 2 && i <= c.lastHidden;
            EXPECT_EQ(headings.GetHeadingRec(i).Visible != 0, !hidden) << c.count << " " << i;
        }
    }
    for (int c = 0; c < 21; ++c)
        SetTokvaultValue(1, QStringLiteral("DefaultColumnVisible.") + QString::number(c), QVariant());
    SetCurrentTool(int(saved));
}

TEST(Holder, SortLemmaListShowing)
{
    TMorvelinholder holder;
    TFakeLinesBox box;
    // The second column tells numbers from text: as numbers the order is 2, 10, 33, while as text
    // "10" would come before "2".
    box.lines = QStringList{QStringLiteral("b.txt\t10"), QStringLiteral("A.txt\t2"), QStringLiteral("c.txt\t33")};
    holder.SortLemmaListShowing(&box, 1, true);
    EXPECT_EQ(box.lines, (QStringList{"A.txt\t2", "b.txt\t10", "c.txt\t33"}));
    // All lines are replaced in one update, however many of them move.
    EXPECT_EQ(box.updates, 1);
    // The last argument gives the direction, so false turns the same column round.
    holder.SortLemmaListShowing(&box, 1, false);
    EXPECT_EQ(box.lines, (QStringList{"c.txt\t33", "b.txt\t10", "A.txt\t2"}));
    holder.SortLemmaListShowing(&box, 0, true);
    EXPECT_EQ(box.lines, (QStringList{"A.txt\t2", "b.txt\t10", "c.txt\t33"}));
    EXPECT_EQ(box.updates, 3);

    // A sender that does not implement the lines interface, or none at all, is ignored; reaching
    // the end without a crash is the whole check.
    QObject other;
    holder.SortLemmaListShowing(&other, 1, true);
    holder.SortLemmaListShowing(nullptr, 1, true);
}
