// A concordance document shown in the results grid as a tool shows it: the
// grid asks the lines for their cells while it paints. With
// TEXTWORK_SHOW_GRID_SECONDS set, the window stays up that long (to look at
// it on a display).

#include "concordance_fixture.h"

#include "corpus/conc_sorts.h"
#include "outside/mdef_mini.h"
#include "outside/tokvault.h"
#include "shell/advstringgridcellhandleru.h"
#include "shell/tool_data_module.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace concfixture;

namespace {

using testsupport::Settle;

// One line to build. searchWord must stand in text as a whole space-separated word, because the
// builder takes its position without testing that it was found. file is the number of the source
// text in digits, counted from 1 in the order the names are added, so "2" is the news text.
struct TSample {
    const char *text;
    const char *searchWord;
    const char *file;
};

// Lines whose words are wrapped in "<w>" tags, the tags hidden.
std::unique_ptr<T_WholeConcordHolder> SampleDocument()
{
    TConcSettingsRec32 settings;
    settings.display_set = DisplayHideTagFileTags;
    settings.sort_kinds = {cst_R1, cst_L1, cst_filename};
    settings.sort_level_in_use = {1, 1, 0};
    SetConcSaveRec(settings);
    auto doc = std::make_unique<T_WholeConcordHolder>();
    for (const char *name : {"/texts/fables.txt", "/texts/news.txt"}) {
        TConcordFilenameEntryRecPlus e;
        e.base.full_filename = QString::fromLatin1(name);
        doc->Filenames().Add(TConcordFilenameEntry::CreateCopy(&doc->Filenames(), e));
    }
    const TSample samples[] = {
        {"once upon a time the old cat sat by the warm fire and slept", "cat", "1"},
        {"the farmer said that his cat would never catch a single mouse", "cat", "1"},
        {"in the news today a cat was rescued from a very tall tree", "cat", "2"},
        {"nobody knew whose cat it was until the owner came forward", "cat", "2"},
    };
    TConcordanceList &list = doc->ConcordanceList();
    list.SetUnicode(true);
    for (const TSample &s : samples) {
        const QStringList words = QString::fromLatin1(s.text).split(QLatin1Char(' '));
        QString text;
        TConcordEntryRec d = EmptyLine(QString(), 0);
        std::vector<int> starts;
        // Stays on the first match, so a search word that occurs twice in a line would still give
        // one midpoint.
        int hitWord = -1;
        for (int w = 0; w < words.size(); ++w) {
            TTagPositionRec on;
            // Taken before the tag is appended, so it points at the "<", while starts is filled
            // afterwards and points at the word. For "once upon" the tags stand at 0 and 8 and the
            // words at 3 and 11.
            on.tag_position = int16_t(text.size());
            on.used_length = 3;
            on.tag_number = 1;
            on.tag_colours = {0x808080, 0xFFFFFF};
            d.tag_positions_in_line->Add(on);
            text += QStringLiteral("<w>");
            starts.push_back(int(text.size()));
            if (words[w] == QLatin1String(s.searchWord) && hitWord < 0)
                hitWord = w;
            text += words[w] + QLatin1Char(' ');
        }
        d.midpoint = int16_t(starts[size_t(hitWord)]);
        d.hit_characters = int32_t(qstrlen(s.searchWord));
        for (int span = FirstFixedSpan; span <= LastFixedSpan; ++span) {
            // Turns a span into a word index, with the search word itself at distance 0. Spans
            // that fall off either end of the line are skipped and keep the value EmptyLine gave
            // them.
            const int w = hitWord + span - SearchWordSpan;
            if (w < 0 || w >= words.size())
                continue;
            // Positions are relative to the midpoint and count the tag characters. In the first
            // sample "cat" starts at 46 and "old" at 39, so the word before the search word is
            // stored as -7 with length 3.
            d.fixed_sort_positions[size_t(span - FirstFixedSpan)] =
                Pos(int16_t(starts[size_t(w)] - d.midpoint), int16_t(words[w].size()));
        }
        d.conc_line = TStoredWord::Wide(text);
        d.filename_num = QByteArray(s.file).toInt();
        d.textfile_date = 2460000.5;
        list.Add(LineOf(&list, d));
    }
    return doc;
}

}  // namespace

TEST(ConcordanceGrid, TheGridShowsTheBuiltLinesWithTheirTagsHidden)
{
    // Created only if no module exists yet. Being declared first, it is destroyed last, after the
    // window and the document.
    std::unique_ptr<TDataModuleMorvelin> module;
    if (!DataModuleMorvelin)
        module = std::make_unique<TDataModuleMorvelin>();
    GetDefaultColoursAndTypefaces(global_colours_and_typefaces);
    // Declared before the window so that it outlives the grid, which keeps reading this document's
    // lines whenever it paints.
    auto doc = SampleDocument();
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Concordance"));
    auto *grid = new TMVAdvStringGrid(&window);
    window.setCentralWidget(grid);
    grid->MatchGridToListType(ListTypeOf(TListKind::Concordance), 0, &doc->ConcordanceList());
    window.resize(1200, 360);
    window.show();
    Settle();

    // The column is looked up by its original number, not by its place among the headings, and -1
    // means that no heading matched.
    int lineColumn = -1;
    for (int i = 0; i < doc->ConcordanceList().GridHeadings().Count(); ++i)
        if (doc->ConcordanceList().GridHeadings().GetHeadingRec(i).OriginalColumn == 1)
            lineColumn = i;
    ASSERT_GE(lineColumn, 0);
    grid->SetColWidths(lineColumn, 640);
    Settle();
    const drawgrid_data_rec cell = grid->GetADrawgridDataRec(lineColumn, 1, false);
    // The space at the end is the one the builder puts after each word, the last included.
    EXPECT_EQ(cell.Text, QStringLiteral("once upon a time the old cat sat by the warm fire and slept "));
    // SWColumn counts from 1 in the visible text, while mid counts from 0. Seven hidden tags of
    // three characters bring the stored midpoint 46 down to 25, so SWColumn has to be 26.
    EXPECT_EQ(cell.Text.mid(cell.SWColumn - 1, cell.HitLength), QStringLiteral("cat"));
    EXPECT_NE(cell.ExtraFont, nullptr);
    EXPECT_EQ(cell.heading.Alignment, 6);  // laid out round the search word

    const QImage shot = window.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    if (const char *seconds = std::getenv("TEXTWORK_SHOW_GRID_SECONDS")) {
        QElapsedTimer timer;
        timer.start();
        // Events are handled in turns of at most 50 ms so that the window keeps repainting while
        // it waits. A value that is not a number counts as 0 and ends the wait at once.
        while (timer.elapsed() < std::atoi(seconds) * 1000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}
