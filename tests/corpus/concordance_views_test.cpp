/*
 * Checks what the concordance document does for its views: switching display and tag-hiding bits,
 * taking over settings, colouring tags, exporting lines as text and logging. Settings live in two
 * places, the document's fSettings and a shared store. The toggles write from the document to the
 * store, while UpdateSettingsFromTextbuf reads from the store into the document. NewDocument puts
 * the store back to defaults, so a test that needs other store values has to set them after
 * calling it. The export tests compare the bytes on disk, or what another program reads from them.
 */
#include "concordance_fixture.h"

#include "core/TagHandlingGeneral.h"
#include "corpus/concordance_views.h"
#include "outside/logging_utilities.h"
#include "outside/tokvault.h"
#include "testsupport.h"
#include "unprivileged_run.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace concfixture;

namespace {

// Resets the shared store before building the document, so that no test starts from settings left
// by an earlier one.
std::unique_ptr<T_WholeConcordHolder> NewDocument(const TConcordHolderCreationValues &values = {})
{
    SetConcSaveRec(TConcSettingsRec32());
    return std::make_unique<T_WholeConcordHolder>(ListTypeOf(TListKind::Concordance), values);
}

// Reads the store afresh on each call, so a comparison sees what the document last wrote there.
TConcSettingsRec32 StoreSettings()
{
    TConcSettingsRec32 s;
    GetConcSaveRec(s);
    return s;
}

// Adds a line whose search word starts at the midpoint and is as long as hit says. The length goes
// into both hit_characters and the search word's fixed span, which keeps the two in step.
void AddLine(T_WholeConcordHolder &doc, const QString &text, int16_t midpoint, int32_t hit)
{
    TConcordEntryRec d = EmptyLine(text, midpoint);
    d.hit_characters = hit;
    // The array begins at FirstFixedSpan, so a span's index is its number less that one.
    d.fixed_sort_positions[size_t(SearchWordSpan - FirstFixedSpan)] = Pos(0, int16_t(hit));
    TConcordanceList &list = doc.ConcordanceList();
    list.Add(LineOf(&list, d));
}

}  // namespace

TEST(ConcordanceViews, TagHidingTogglesFlipTheirBitAndTellTheStore)
{
    struct Case {
        int32_t menu;
        bool displaySet;
        uint8_t bit;
    };
    // Items 100 and 117 use the same bit value in different sets, so a mix-up of the sets would
    // show.
    const Case cases[] = {{100, true, 0x01}, {117, false, 0x01}, {118, false, 0x02},
                          {119, false, 0x04}, {120, false, 0x08}, {121, false, 0x10}};
    for (const Case &c : cases) {
        auto doc = NewDocument();
        // In both starting values the bit under test is clear while others are set, so the first
        // call must set it and leave the rest alone. Item 100 turns 0x48 into 0x49, and item 117
        // turns 0x20 into 0x21.
        doc->fSettings.display_set = 0x48;
        doc->fSettings.tag_hiding_set = 0x20;
        const uint8_t display = doc->fSettings.display_set;
        const uint8_t hiding = doc->fSettings.tag_hiding_set;

        // The result is the new state of the bit, and the menu's check mark follows it.
        EXPECT_TRUE(doc->ToggleHidetags(c.menu)) << c.menu;
        EXPECT_EQ(doc->fSettings.display_set, c.displaySet ? uint8_t(display | c.bit) : display) << c.menu;
        EXPECT_EQ(doc->fSettings.tag_hiding_set, c.displaySet ? hiding : uint8_t(hiding | c.bit)) << c.menu;
        EXPECT_TRUE(GetMenuItemChecked(c.menu)) << c.menu;
        EXPECT_EQ(StoreSettings().display_set, doc->fSettings.display_set) << c.menu;
        EXPECT_EQ(StoreSettings().tag_hiding_set, doc->fSettings.tag_hiding_set) << c.menu;

        // The second call must bring back the exact starting values, in the document and in the
        // store.
        EXPECT_FALSE(doc->ToggleHidetags(c.menu)) << c.menu;
        EXPECT_EQ(doc->fSettings.display_set, display) << c.menu;
        EXPECT_EQ(doc->fSettings.tag_hiding_set, hiding) << c.menu;
        EXPECT_FALSE(GetMenuItemChecked(c.menu)) << c.menu;
        EXPECT_EQ(StoreSettings().display_set, display) << c.menu;
        EXPECT_EQ(StoreSettings().tag_hiding_set, hiding) << c.menu;
    }
}

TEST(ConcordanceViews, AnotherMenuItemFlipsNothingButIsUncheckedAndBothSetsGoToTheStore)
{
    auto doc = NewDocument();
    doc->fSettings.display_set = 0x19;
    doc->fSettings.tag_hiding_set = 0x15;
    // Checked beforehand, so that the unchecking by an item without a bit can be seen.
    SetMenuItemChecked(110, true);
    // Both store values are zeroed to differ from the document's; finding 0x19 and 0x15 there
    // afterwards proves that the sets were written although nothing flipped.
    SetConcSaveRecDisplayOptions(0);
    SetConcSaveRecHideOptions(0);

    EXPECT_FALSE(doc->ToggleHidetags(110));
    EXPECT_EQ(doc->fSettings.display_set, 0x19);
    EXPECT_EQ(doc->fSettings.tag_hiding_set, 0x15);
    EXPECT_FALSE(GetMenuItemChecked(110));
    EXPECT_EQ(StoreSettings().display_set, 0x19);
    EXPECT_EQ(StoreSettings().tag_hiding_set, 0x15);
}

TEST(ConcordanceViews, SentenceOnlyFlipsOneBitOfTheDisplaySet)
{
    auto doc = NewDocument();
    EXPECT_TRUE(doc->ToggleSentenceOnly(3));
    EXPECT_EQ(doc->fSettings.display_set, DisplaySentenceOnly);
    EXPECT_EQ(StoreSettings().display_set, DisplaySentenceOnly);
    // The argument is a bit number: 7 stands for 1 << 7 = 0x80, which is added beside the bit that
    // 3 has set.
    EXPECT_TRUE(doc->ToggleSentenceOnly(7));
    EXPECT_EQ(doc->fSettings.display_set, DisplaySentenceOnly | 0x80);
    EXPECT_FALSE(doc->ToggleSentenceOnly(3));
    EXPECT_EQ(doc->fSettings.display_set, 0x80);
    // The set has eight bits, 0 to 7, so 8 names none of them: nothing changes and the result is
    // false.
    EXPECT_FALSE(doc->ToggleSentenceOnly(8));
    EXPECT_EQ(doc->fSettings.display_set, 0x80);
}

TEST(ConcordanceViews, OnlyTheSettingsChangedCommandReplacesTheSettings)
{
    for (int32_t code : {100, 232, 234, 233}) {
        auto doc = NewDocument();
        doc->fSettings.Blanking = 1;
        doc->fSettings.CharactersForTextOnly = 55;
        TConcSettingsRec32 store;
        store.CharactersForTextOnly = 99;
        store.plot_row_order = 7;
        // Has to follow NewDocument, which would otherwise overwrite these values with defaults.
        SetConcSaveRec(store);

        doc->UpdateSettingsFromTextbuf(code);
        if (code == 233) {
            EXPECT_EQ(doc->fSettings.CharactersForTextOnly, 99);
            // Blanking was not set in the store's record, so its return to 0 shows that the whole
            // record is replaced and not just the fields that were filled in.
            EXPECT_EQ(doc->fSettings.Blanking, 0);
        } else {
            EXPECT_EQ(doc->fSettings.CharactersForTextOnly, 55) << code;
            EXPECT_EQ(doc->fSettings.Blanking, 1) << code;
        }
        // The plot's row order is taken from the store for each of the codes, even where the other
        // settings stay.
        EXPECT_EQ(doc->plot_options.row_order, 7) << code;
    }
}

TEST(ConcordanceViews, TagFileTagsBecomeSavedTagsAndLineColours)
{
    auto plain = NewDocument();
    EXPECT_FALSE(plain->TryToUpdateTags());

    TTextTagHandler handler(1033, 1252);
    TConcordHolderCreationValues values;
    values.TextTagHandler = &handler;
    auto doc = NewDocument(values);
    // A handler is present but still has no tags, which gives the same answer as having no
    // handler.
    EXPECT_FALSE(doc->TryToUpdateTags());
    TextTagRec tag;
    tag.FromSwapFile.tag = QStringLiteral("<b>");
    tag.FromSwapFile.tag_type = on_tag;
    tag.FromSwapFile.foreground_colour = 0x123456;
    tag.FromSwapFile.background_colour = 0x654321;
    // Added after the document was built and found all the same: the document works with this
    // handler, not with a copy of its tags, so the handler must outlive it.
    handler.ArrayOfTagfileTags.push_back(tag);
    TConcordEntryRec d = EmptyLine(QStringLiteral("<b>cat"), 3);
    TTagPositionRec position;
    // Tag numbers count from 1, so this one means the handler's first tag, at index 0.
    position.tag_number = 1;
    position.used_length = 3;
    d.tag_positions_in_line->Add(position);
    doc->ConcordanceList().Add(LineOf(&doc->ConcordanceList(), d));

    EXPECT_TRUE(doc->TryToUpdateTags());
    ASSERT_EQ(doc->ArrayOfSavedTags().size(), 1);
    EXPECT_EQ(doc->ArrayOfSavedTags().at(0).tag.tag, QStringLiteral("<b>"));
    // The line in the list shares its tag positions with d, so colours given to the line can be
    // read here. Index 0 has the foreground and index 1 the background.
    const TTagPositionRec coloured = d.tag_positions_in_line->GetTagPosition(0);
    EXPECT_EQ(coloured.tag_colours[0], 0x123456);
    EXPECT_EQ(coloured.tag_colours[1], 0x654321);
}

TEST(ConcordanceViews, TextExportWritesEachPlainTextCellAsUtf16WithCrLf)
{
    testsupport::ScratchDir dir;
    auto doc = NewDocument();
    doc->SetCharactersForTextOnly(6);
    AddLine(*doc, QStringLiteral("one two cat dog"), 8, 3);
    AddLine(*doc, QStringLiteral("a dog ran"), 2, 3);
    const QString name = dir.file(QStringLiteral("lines.txt"));
    ASSERT_TRUE(doc->SaveWholeListAsText(name));
    // " *cat " and " *dog ": six characters centred on each search word.
    EXPECT_EQ(testsupport::ScratchDir::read(name),
              testsupport::hexBytes("FF FE"
                                    "20 00 2A 00 63 00 61 00 74 00 20 00 0D 00 0A 00"
                                    "20 00 2A 00 64 00 6F 00 67 00 20 00 0D 00 0A 00"));

    auto empty = NewDocument();
    const QString emptyName = dir.file(QStringLiteral("empty.txt"));
    ASSERT_TRUE(empty->SaveWholeListAsText(emptyName));
    // A list without lines still gives a file, holding the byte order mark alone, and counts as a
    // success.
    EXPECT_EQ(testsupport::ScratchDir::read(emptyName), testsupport::hexBytes("FF FE"));
}

TEST(ConcordanceViews, IconvReadsTheExportBack)
{
    const QString iconv = QStandardPaths::findExecutable(QStringLiteral("iconv"));
    if (iconv.isEmpty())
        GTEST_SKIP() << "no iconv here";
    testsupport::ScratchDir dir;
    auto doc = NewDocument();
    doc->SetCharactersForTextOnly(24);
    AddLine(*doc, QString::fromUtf8("un caf\xC3\xA9 na\xC3\xAFve ici"), 3, 5);
    // The last symbol lies above U+FFFF and takes two UTF-16 units, which a conversion treating
    // each unit as a whole character would break.
    AddLine(*doc, QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC cat \xF0\x9F\x98\x80 end"), 3, 3);
    const QString name = dir.file(QStringLiteral("u.txt"));
    ASSERT_TRUE(doc->SaveWholeListAsText(name));
    QString expected;
    for (int32_t i = 0; i < doc->ConcordanceList().Count(); ++i) {
        // Grid rows count from 1 while list entries count from 0.
        int32_t row = i + 1;
        expected += doc->ConcordanceList().DrawgridDataRec(1, row, 0, true).Text + QStringLiteral("\r\n");
    }
    QProcess run;
    // With plain UTF-16 as the source, iconv learns the byte order from the mark and drops it, so
    // the expected text has none.
    run.start(iconv, {QStringLiteral("-f"), QStringLiteral("UTF-16"), QStringLiteral("-t"), QStringLiteral("UTF-8"), name});
    ASSERT_TRUE(run.waitForFinished(10000));
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(run.readAllStandardOutput()), expected);
    // The expected text comes from the document's own grid, so an accent lost there would go
    // unnoticed by the comparison alone.
    EXPECT_TRUE(expected.contains(QString::fromUtf8("caf\xC3\xA9")));
}

TEST(ConcordanceViews, AFailedExportRaisesAndLeavesTheOldFileWhole)
{
    // Folder permissions do not hold back root, so the export would succeed and prove nothing; the
    // test is run without those rights instead.
    if (::geteuid() == 0) {
        testsupport::ExpectThisTestPassesUnprivileged();
        return;
    }
    testsupport::ScratchDir dir;
    const QString name = dir.write(QStringLiteral("closed/old.txt"), QByteArray("old contents"));
    const QString folder = dir.file(QStringLiteral("closed"));
    // Without write permission on the folder no file can be created, renamed or removed in it,
    // although the old file itself can still be read.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    auto doc = NewDocument();
    AddLine(*doc, QStringLiteral("a dog ran"), 2, 3);
    EXPECT_THROW(doc->SaveWholeListAsText(name), EConcordanceDocumentError);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_EQ(testsupport::ScratchDir::read(name), QByteArray("old contents"));
    // Hidden files are counted as well, so a half-written temporary file left behind would be
    // noticed.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(ConcordanceViews, TheSettingsLogLineIsWritten)
{
    testsupport::ScratchDir dir;
    const QString log = dir.write(QStringLiteral("log.txt"), QByteArray());
    auto doc = NewDocument();
    SetLogFilename(log);
    // Logging is a global switch, turned on for this one call so that nothing else reaches the log
    // and later tests find it off.
    keeping_log = true;
    doc->WriteSettingsToLog();
    keeping_log = false;
    EXPECT_TRUE(QString::fromUtf8(testsupport::ScratchDir::read(log)).contains(QStringLiteral("Settings:")));
    SetLogFilename(QString());
}

TEST(ConcordanceViews, TheSettingsChangedCommandTakesTagsOnlyForLinesWithTagsAndNoSavedTags)
{
    TTextTagHandler handler(1033, 1252);
    TextTagRec tag;
    tag.FromSwapFile.tag = QStringLiteral("<p>");
    handler.ArrayOfTagfileTags.push_back(tag);
    TConcordHolderCreationValues values;
    values.TextTagHandler = &handler;
    struct Case {
        bool linesHoldTags;
        bool alreadySaved;
        bool command233;
        QString savedAfter;
    };
    // Tags are taken over only when all three conditions hold: the lines have tags, none are saved
    // yet and the command is 233. The first case meets them all, and each of the others fails
    // exactly one.
    const Case cases[] = {
        {true, false, true, QStringLiteral("<p>")},
        {true, false, false, QString()},
        {false, false, true, QString()},
        {true, true, true, QStringLiteral("<old>")},
    };
    for (const Case &c : cases) {
        auto doc = NewDocument(values);
        // The flag alone stands for lines with tags; no line is added, so the decision cannot rest
        // on looking through the lines.
        doc->ConcordanceList().fHasTagFileData = c.linesHoldTags;
        if (c.alreadySaved) {
            TVisibleTagRec old;
            old.tag.tag = QStringLiteral("<old>");
            // A different tag from the handler's, so that an unwanted takeover would replace
            // "<old>" with "<p>".
            doc->SetArrayOfSavedTags({old});
        }
        doc->UpdateSettingsFromTextbuf(c.command233 ? 233 : 234);
        const QString saved = doc->ArrayOfSavedTags().isEmpty() ? QString() : doc->ArrayOfSavedTags().at(0).tag.tag;
        EXPECT_EQ(saved, c.savedAfter) << c.linesHoldTags << c.alreadySaved << c.command233;
    }
}
