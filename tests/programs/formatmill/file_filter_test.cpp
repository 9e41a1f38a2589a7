/*
 * Drives the text search of a plain text reader directly, then the file filter of an engine
 * working on real files in a scratch folder. The search tests store a text in the reader and ask
 * whether a string lies in the chosen part of it. The filter tests write a source file, run it
 * through a shared helper, and then judge the return value, the files left on disk and, where a
 * run is refused, the engine's failure reason. The return value tells whether the text was found
 * and its action carried out, so a file that lacks the text gives false even when it is copied
 * elsewhere.
 */
#include "programs/formatmill/file_conversionU.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using testsupport::ScratchDir;

namespace {

// Makes the parent folders first, so a test can name a file in a folder that does not exist yet. A
// failed or short write gives false, while writing zero bytes to an opened file counts as success.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The marker text for a file that cannot be opened keeps it distinct from an empty file, which
// reads as no bytes.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool exists(const QString &path) { return QFileInfo::exists(path); }

struct FoundCase {
    const char *name;
    const char *text;
    TFileFilterPlaceType place;
    const char *sought;
    bool expected;
};

TEST(FoundInText, PlacesOfTheText)
{
    // With "cat<body>dog<body>" the part before the marker is "cat", so "dog" is not found
    // although it is in the text. With "a<c>mid</c>b" the part searched is "mid" alone. A marker
    // that is absent leaves no part to search, rather than the whole text.
    const FoundCase cases[] = {
        {"anywhere inside a word", "the catalogue", TFFP_anywhere, "tal", true},
        {"case matters", "The Cat", TFFP_anywhere, "cat", false},
        {"before the first marker", "cat<body>dog<body>", TFFP_before, "cat", true},
        {"after the first marker is not before it", "cat<body>dog<body>", TFFP_before, "dog", false},
        {"no marker finds nothing", "cat dog", TFFP_before, "cat", false},
        {"between the markers", "a<c>mid</c>b", TFFP_between, "mid", true},
        {"markers themselves excluded", "a<c>mid</c>b", TFFP_between, "</c", false},
        {"outside the markers", "x<c>mid</c>x", TFFP_between, "x", false},
        {"closing marker missing", "a<c>mid", TFFP_between, "mid", false},
        {"an empty search text finds nothing", "abc", TFFP_anywhere, "", false},
    };
    for (const FoundCase &c : cases) {
        TPlainTextReaderCType1 reader;
        reader.StoreTextDirect(QString::fromUtf8(c.text));
        // Must be a variable: a search through the list writes the string it found back into it.
        QString found = QString::fromUtf8(c.sought);
        // The last argument is false, so this entry must play no part: the result has to come from
        // the sought text.
        const QStringList list{QStringLiteral("unused")};
        EXPECT_EQ(reader.FoundInText(&list, QStringLiteral("<body>"), QStringLiteral("<c>"), QStringLiteral("</c>"),
                                     found, c.place, false),
                  c.expected)
            << c.name;
    }
}

TEST(FoundInText, ListTriedInOrderAndEmptyListOnlyFailsTheListSearch)
{
    TPlainTextReaderCType1 reader;
    reader.StoreTextDirect(QStringLiteral("one two three"));
    // "two" stands before "three" in the text but after it in the list, so getting "three" back
    // shows that list order decides. "four" is not in the text and is passed over.
    const QStringList list{QStringLiteral("four"), QStringLiteral("three"), QStringLiteral("two")};
    // This is in the text too, so a search that wrongly used it would leave "one" here instead of
    // "three".
    QString found = QStringLiteral("one");
    EXPECT_TRUE(reader.FoundInText(&list, {}, {}, {}, found, TFFP_anywhere, true));
    EXPECT_EQ(found, QStringLiteral("three"));

    const QStringList empty;
    // A string the text does hold, so the two failures below come from the empty or null list and
    // not from a failed match.
    found = QStringLiteral("two");
    EXPECT_FALSE(reader.FoundInText(&empty, {}, {}, {}, found, TFFP_anywhere, true));
    EXPECT_FALSE(reader.FoundInText(nullptr, {}, {}, {}, found, TFFP_anywhere, true));
    // The typed text is still looked for when the drop-down list is empty.
    EXPECT_TRUE(reader.FoundInText(&empty, {}, {}, {}, found, TFFP_anywhere, false));
    EXPECT_TRUE(reader.FoundInText(nullptr, {}, {}, {}, found, TFFP_anywhere, false));
}

// GoogleTest builds a new fixture for each test, so files, engine state and failure reason do not
// carry over from one test to the next. The output folders are not made here, which lets a test
// prove that nothing was written by checking that the folder is absent.
class FilterTest : public ::testing::Test {
protected:
    ScratchDir dir;
    TFormatmill engine{true, true, 0, nullptr};
    QString src() const { return dir.path() + QStringLiteral("/src"); }
    QString out() const { return dir.path() + QStringLiteral("/out"); }
    QString missed() const { return dir.path() + QStringLiteral("/missed"); }

    bool filter(const QString &file, TFileFilterType action, bool handleMissing = false, bool subDir = false,
                bool addTxt = false, const QString &sought = QStringLiteral("cat"),
                TFileFilterPlaceType place = TFFP_anywhere, const QString &target = {})
    {
        // A null target stands for the default output folder, while an empty but non-null one is
        // passed on as it is, so a test can ask for "no folder". The empty list is harmless
        // because the flag after subDir is false, which makes the sought text count.
        const QStringList none;
        return engine.FilteredAFile(file, target.isNull() ? out() : target, &none, sought, QStringLiteral("<body>"),
                                    QStringLiteral("<c>"), QStringLiteral("</c>"), action, place, handleMissing,
                                    missed(), subDir, false, addTxt, false);
    }
};

TEST_F(FilterTest, ActionsOnAFileHoldingTheText)
{
    struct Case {
        TFileFilterType action;
        bool sourceStays;
        bool copyMade;
    };
    // All four actions return true, even the one that does no filtering and leaves the disk as it
    // was: the text was found and nothing failed.
    const Case cases[] = {{TFdelete, false, false}, {TFMove, false, true}, {TFCopy, true, true},
                          {TFno_filtering, true, false}};
    int i = 0;
    for (const Case &c : cases) {
        // A new name per row, f0.txt to f3.txt, keeps the copy made by the move from standing in
        // for the one the next row has to make.
        const QString file = src() + QStringLiteral("/f%1.txt").arg(i++);
        ASSERT_TRUE(writeFile(file, "a cat here"));
        EXPECT_TRUE(filter(file, c.action)) << int(c.action);
        EXPECT_EQ(exists(file), c.sourceStays) << int(c.action);
        const QString copy = out() + u'/' + QFileInfo(file).fileName();
        EXPECT_EQ(exists(copy), c.copyMade) << int(c.action);
        if (c.copyMade) {
            EXPECT_EQ(readFile(copy), QByteArray("a cat here"));
        }
    }
}

TEST_F(FilterTest, PlacesBeforeBodyAndBetweenMarkers)
{
    const QString file = src() + QStringLiteral("/h.xml");
    // Before the body marker lies "<head>cat</head>", and between the other two markers lies
    // "bird". Copying keeps the source, so all four calls search the same file.
    ASSERT_TRUE(writeFile(file, "<head>cat</head><body>dog<c>bird</c>"));
    EXPECT_TRUE(filter(file, TFCopy, false, false, false, QStringLiteral("cat"), TFFP_before));
    EXPECT_FALSE(filter(file, TFCopy, false, false, false, QStringLiteral("dog"), TFFP_before));
    EXPECT_TRUE(filter(file, TFCopy, false, false, false, QStringLiteral("bird"), TFFP_between));
    EXPECT_FALSE(filter(file, TFCopy, false, false, false, QStringLiteral("cat"), TFFP_between));
}

TEST_F(FilterTest, SubFolderNamedAfterTheTextAndAddTxt)
{
    const QString file = src() + QStringLiteral("/noext");
    ASSERT_TRUE(writeFile(file, "class:A/B here"));
    EXPECT_TRUE(filter(file, TFCopy, false, true, true, QStringLiteral("class:A/B")));
    // The colon becomes a blank and the slash cannot leave the folder.
    EXPECT_TRUE(exists(out() + QStringLiteral("/class A_B/noext.txt")));
    // One entry means the copy went into the subfolder alone, with no second one directly in the
    // output folder.
    EXPECT_EQ(QDir(out()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
}

TEST_F(FilterTest, MissingFilesAreLeftAloneOrCopiedNeverDeleted)
{
    const QString file = src() + QStringLiteral("/dog.txt");
    ASSERT_TRUE(writeFile(file, "only a dog"));
    EXPECT_FALSE(filter(file, TFdelete, false));
    EXPECT_TRUE(exists(file));
    EXPECT_FALSE(exists(missed()));

    // With missing files handled, the delete action turns into a copy to the missed folder and the
    // source stays. The result is still false, since the text was not found.
    EXPECT_FALSE(filter(file, TFdelete, true));
    EXPECT_TRUE(exists(file));
    EXPECT_EQ(readFile(missed() + QStringLiteral("/dog.txt")), QByteArray("only a dog"));

    // The name has to be free again, or the earlier copy would satisfy the check after the move.
    ASSERT_TRUE(QFile::remove(missed() + QStringLiteral("/dog.txt")));
    // The move does take the source away, but its content goes to the missed folder. The subfolder
    // option is on, yet the file lands directly in that folder.
    EXPECT_FALSE(filter(file, TFMove, true, true));
    EXPECT_FALSE(exists(file));
    EXPECT_TRUE(exists(missed() + QStringLiteral("/dog.txt")));
    EXPECT_FALSE(exists(out()));
}

TEST_F(FilterTest, DestinationThatIsTheFileItselfIsLeftAlone)
{
    const QString file = src() + QStringLiteral("/same.txt");
    ASSERT_TRUE(writeFile(file, "cat"));
    // The same folder spelt another way.
    const QString sameFolder = src() + QStringLiteral("/../src/");
    // Comparing the two paths as plain strings would miss that they name one folder. The result
    // stays true because the text was found, and the content must survive both actions.
    EXPECT_TRUE(filter(file, TFMove, false, false, false, QStringLiteral("cat"), TFFP_anywhere, sameFolder));
    EXPECT_EQ(readFile(file), QByteArray("cat"));
    EXPECT_TRUE(filter(file, TFCopy, false, false, false, QStringLiteral("cat"), TFFP_anywhere, sameFolder));
    EXPECT_EQ(readFile(file), QByteArray("cat"));
}

TEST_F(FilterTest, EmptyMissingOrUnwritableGiveFalseAndKeepTheSource)
{
    const QString empty = src() + QStringLiteral("/empty.txt");
    ASSERT_TRUE(writeFile(empty, ""));
    EXPECT_FALSE(filter(empty, TFdelete));
    EXPECT_TRUE(exists(empty));
    EXPECT_FALSE(filter(src() + QStringLiteral("/none.txt"), TFCopy));

    const QString file = src() + QStringLiteral("/c.txt");
    ASSERT_TRUE(writeFile(file, "cat"));
    // No target folder: nothing is written at the root.
    EXPECT_FALSE(filter(file, TFMove, false, false, false, QStringLiteral("cat"), TFFP_anywhere, QStringLiteral("")));
    EXPECT_EQ(engine.failure_reason, QStringLiteral("no folder to copy or move it to"));
    EXPECT_TRUE(exists(file));
    // A file that holds no text, or lacks the text, is not one the filter
    // fails on: no reason.
    EXPECT_FALSE(filter(empty, TFdelete));
    // The call before the last one left a reason behind, so an empty one here also shows that a
    // new call clears the old reason.
    EXPECT_TRUE(engine.failure_reason.isEmpty());
    // A target below a plain file cannot be made: the move keeps the source.
    const QString blocker = dir.path() + QStringLiteral("/blocker");
    ASSERT_TRUE(writeFile(blocker, "x"));
    EXPECT_FALSE(filter(file, TFMove, false, false, false, QStringLiteral("cat"), TFFP_anywhere, blocker + "/sub"));
    EXPECT_TRUE(exists(file));
}

TEST_F(FilterTest, CopyKeepsAFileAlreadyThereAndTakesANumberedName)
{
    const QString file = src() + QStringLiteral("/r.txt");
    ASSERT_TRUE(writeFile(file, "new cat text"));
    ASSERT_TRUE(writeFile(out() + QStringLiteral("/r.txt"), "old"));
    // With r.txt and r (2).txt both taken, the next free name is r (3).txt.
    ASSERT_TRUE(writeFile(out() + QStringLiteral("/r (2).txt"), "older"));
    EXPECT_TRUE(filter(file, TFCopy));
    EXPECT_EQ(readFile(out() + QStringLiteral("/r.txt")), QByteArray("old"));
    EXPECT_EQ(readFile(out() + QStringLiteral("/r (2).txt")), QByteArray("older"));
    EXPECT_EQ(readFile(out() + QStringLiteral("/r (3).txt")), QByteArray("new cat text"));
    EXPECT_EQ(QDir(out()).entryList(QDir::Files).size(), 3);  // no working file left
}

TEST_F(FilterTest, ReadOnlyFilesAreNeitherDeletedNorMoved)
{
    for (const TFileFilterType action : {TFdelete, TFMove}) {
        const QString file = src() + QStringLiteral("/ro.txt");
        ASSERT_TRUE(writeFile(file, "cat"));
        // On Unix, removing a file depends on the rights of its folder and not of the file, so the
        // refusal has to come from the engine's own check.
        ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner));
        EXPECT_FALSE(filter(file, action)) << action;
        EXPECT_EQ(engine.failure_reason, QStringLiteral("read-only")) << action;
        EXPECT_EQ(readFile(file), QByteArray("cat")) << action;
        EXPECT_FALSE(exists(out() + QStringLiteral("/ro.txt"))) << action;
        // The second round writes the same file name again, which needs the write permission back
        // and the old file gone.
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::remove(file);
    }
}

TEST_F(FilterTest, IntoUnicodeMarksTheEngineAndKeepsTheCopyResult)
{
    const QString file = src() + QStringLiteral("/u.txt");
    ASSERT_TRUE(writeFile(file, "cat"));
    const QStringList none;
    const QString blocker = dir.path() + QStringLiteral("/blocker");
    ASSERT_TRUE(writeFile(blocker, "x"));
    // The last argument asks for Unicode. The blocked target must still give false, so setting the
    // engine's flag does not hide a failed copy.
    EXPECT_FALSE(engine.FilteredAFile(file, blocker + "/sub", &none, QStringLiteral("cat"), {}, {}, {}, TFCopy,
                                      TFFP_anywhere, false, {}, false, false, false, true));
    EXPECT_TRUE(engine.FilteredAFile(file, out(), &none, QStringLiteral("cat"), {}, {}, {}, TFCopy, TFFP_anywhere,
                                     false, {}, false, false, false, true));
    EXPECT_TRUE(engine.SaveInUnicode);
}

}  // namespace
