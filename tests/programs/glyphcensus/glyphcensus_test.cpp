/*
 * Drives the program's main window as a user would: texts are written to a scratch folder, the
 * folder or one file is named in the box, Analyse is clicked, and the rows, labels, notices and
 * counts are read back. The click returns when the run is over, so results can be read on the next
 * line. A window saves its settings when it is destroyed and the next one loads them, so the
 * fixture removes the settings file around each test. Expected counts are worked out by hand or by
 * a Python script that decodes the same files. Hooks for the clipboard, web pages and the shell's
 * file name are process-wide and must be put back after use.
 */
#include "programs/glyphcensus/glyphcensus.h"
#include "outside/my_types.h"

#include "core/help_topics.h"
#include "core/mvelin_minimal.h"
#include "core/mvelin_minimal_progress.h"
#include "core/tool_starter.h"
#include "outside/run_context.h"
#include "outside/user_folders.h"
#include "outside/generalruntime_const.h"
#include "outside/mdef_mini.h"
#include "outside/message_bus.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/suite_mutex.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault.h"
#include "outside/tokvault_file.h"
#include "shell/form_controls.h"
#include "shell/multi_tool_base.h"
#include "shell/suite_gui_startup.h"
#include "shell/tool_data_module.h"
#include "testsupport.h"
#include "window_width.h"
#include "address_space.h"
#include "raw_named_files.h"
#include "glyphcensus_zip_fixture.h"
#include "tests/outside/user_locale_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>

namespace {

using glyphzip::Members;
using glyphzip::WriteZip;

// Reads the rows behind the grid, not its cells. Rows with a count of zero are kept, so a
// comparison also proves which rows exist.
std::map<int, int64_t> GridCounts(const TFormGlyphcensus &form)
{
    std::map<int, int64_t> counts;
    for (int i = 0; i < form.CharDataList.Count(); ++i)
        counts[form.CharDataList[i]->data.code_number] = form.CharDataList[i]->data.freq;
    return counts;
}

// The codes in row order, one character for each row. The cast keeps 16 bits, so use it only for
// texts without characters above U+FFFF.
QString Codes(const TCharDataList &list)
{
    QString s;
    for (int i = 0; i < list.Count(); ++i)
        s += QChar(char16_t(list[i]->data.code_number));
    return s;
}

// Hidden and system files are included, so that a file written out of sight is found too. The
// iterator promises no order, hence the sort before two listings are compared.
QStringList FilesUnder(const QString &root)
{
    QStringList names;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(root).relativeFilePath(it.next());
    names.sort();
    return names;
}

class Glyphcensus : public ::testing::Test {
protected:
    // A settings file left by an earlier window would replace the first-start defaults that the
    // tests count on, such as the mask *.txt and zips switched on.
    void SetUp() override { QFile::remove(GetIniFilename()); }
    void TearDown() override
    {
        // Tests store lambdas here that refer to their own local variables, which are gone by now.
        ClipboardAttemptProc = nullptr;
        // A window local to the test body is destroyed before this runs, so the file it saved on
        // its way out is removed as well.
        QFile::remove(GetIniFilename());
    }
    // Analyses the scratch folder on the given page.
    void Analyse(TFormGlyphcensus &form, QWidget *page = nullptr)
    {
        form.ElFolderNameEdit1->SetText(dir.path());
        // The page must be chosen before the click, because the page in front decides whether
        // characters or n-grams are analysed.
        form.PageControl1->setCurrentWidget(page ? page : form.TabSheetCharacters);
        form.findChild<QPushButton *>(QStringLiteral("ButtonAnalyse"))->click();
    }
    // The texts in the order the notices came, which tests compare with the order the files are
    // visited in.
    QStringList NoticeTexts() const
    {
        QStringList texts;
        for (const TNotice &n : notes.notices)
            texts << n.text;
        return texts;
    }

    testsupport::ScratchDir dir;
    // Declared before the scope that refers to it: members are destroyed in reverse, so the
    // recorder outlives its registration.
    TRecordingNotifier notes;
    TScopedNotifier scoped{notes};
};

TEST_F(Glyphcensus, WindowPagesHeadingsNamesAndFirstStartDefaults)
{
    TFormGlyphcensus form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Glyphcensus"));
    // Widgets are looked up by these object names, as Analyse does with ButtonAnalyse, so renaming
    // one breaks code that still compiles.
    for (const char *name :
         {"ElFolderNameEdit1", "ElComboBoxFileSpecs", "CheckBoxZips", "CheckBoxFolders", "ButtonAnalyse", "ButtonStop",
          "ElPopupButtonCopy", "ButtonHelp", "AdvStringGridCharacters", "AdvStringGridCharGrams",
          "AdvSpinEditCharGramLength", "ElEditHeaderToCut", "ElFontComboBox1", "ElSpinEditFontSize",
          "ElCheckBoxCopyCharactersOnly", "AdvOfficeCheckBoxCaseINsensitive",
          "AdvOfficeCheckBoxIncludeSpacesInCharGrams", "PCProgressBar1", "PageControl1", "StatusBar1", "Memo",
          "LabelResults", "LabelFileInfo", "LabelTotalCharacters"})
        EXPECT_NE(form.findChild<QWidget *>(QLatin1String(name)), nullptr) << name;
    QStringList pages;
    for (int i = 0; i < form.PageControl1->count(); ++i)
        pages << form.PageControl1->tabText(i);
    EXPECT_EQ(pages, (QStringList{"Characters", "CharGrams", "Settings", "Source Text"}));
    QStringList headings;
    for (int c = 0; c < form.AdvStringGridCharacters->model()->columnCount(); ++c)
        headings << form.AdvStringGridCharacters->model()->headerData(c, Qt::Horizontal).toString();
    // Thirteen columns: five about the character, then its counts at the first eight letter
    // positions. The column numbers used by the sorting and cell tests below follow this order.
    EXPECT_EQ(headings, (QStringList{_MVCode, _MVCharacter, _MVType, "%", _MVFreq, _MVPosition1, _MV2nd, _MV3rd,
                                     _MV4th, _MV5th, _MV6th, _MV7th, _MV8th}));
    EXPECT_EQ(form.AdvStringGridCharGrams->model()->columnCount(), 5);

    // First-start values, seen because SetUp removed the settings file. The restart test below
    // picks values that differ from them.
    EXPECT_EQ(form.ElComboBoxFileSpecs->currentText(), QStringLiteral("*.txt"));
    EXPECT_EQ(form.ElComboBoxFileSpecs->count(), 4);
    EXPECT_TRUE(form.CheckBoxZips->isChecked());
    EXPECT_FALSE(form.CheckBoxFolders->isChecked());
    EXPECT_EQ(form.AdvSpinEditCharGramLength->value(), 3);
    EXPECT_EQ(form.AdvSpinEditCharGramLength->minimum(), 2);
    EXPECT_EQ(form.AdvSpinEditCharGramLength->maximum(), 1000);
    EXPECT_EQ(form.ElSpinEditFontSize->value(), 10);
    EXPECT_EQ(form.ElSpinEditFontSize->minimum(), 8);
    EXPECT_EQ(form.ElSpinEditFontSize->maximum(), 40);
    EXPECT_TRUE(form.ElEditHeaderToCut->text().isEmpty());
    EXPECT_FALSE(form.ElCheckBoxCopyCharactersOnly->isChecked());
    EXPECT_FALSE(form.AdvOfficeCheckBoxCaseINsensitive->isChecked());
    EXPECT_FALSE(form.AdvOfficeCheckBoxIncludeSpacesInCharGrams->isChecked());
    EXPECT_EQ(HelpContextOf(form.PanelTop), kGlyphcensusHelpContext);
    EXPECT_EQ(HelpContextOf(form.PageControl1), kGlyphcensusHelpContext);
}

TEST_F(Glyphcensus, SettingsSurviveARestart)
{
    QString family;
    {
        TFormGlyphcensus form;
        // Takes an installed family other than the current one, or the restored font could not be
        // told from the default. With a single family installed the test fails at the assertion
        // after the loop.
        for (const QString &f : QFontDatabase::families())
            if (f != form.ElFontComboBox1->currentFont().family()) {
                family = f;
                break;
            }
        ASSERT_FALSE(family.isEmpty());
        // The last of the four masks, "*.*". This and each value set below differ from the
        // first-start state, so a setting that was not saved shows up as its default.
        form.ElComboBoxFileSpecs->setCurrentIndex(3);
        form.CheckBoxZips->setChecked(false);
        form.CheckBoxFolders->setChecked(true);
        form.AdvSpinEditCharGramLength->setValue(7);
        form.ElFontComboBox1->setCurrentFont(QFont(family));
        form.ElSpinEditFontSize->setValue(17);
        form.ElEditHeaderToCut->setText(QStringLiteral("<body>"));
        form.ElCheckBoxCopyCharactersOnly->setChecked(true);
        form.AdvOfficeCheckBoxCaseINsensitive->setChecked(true);
        form.AdvOfficeCheckBoxIncludeSpacesInCharGrams->setChecked(true);
    }
    // The first window was destroyed at the end of the block above, and that is what wrote the
    // file.
    ASSERT_TRUE(QFile::exists(GetIniFilename()));
    TFormGlyphcensus form;
    EXPECT_EQ(form.ElComboBoxFileSpecs->currentText(), QStringLiteral("*.*"));
    EXPECT_FALSE(form.CheckBoxZips->isChecked());
    EXPECT_TRUE(form.CheckBoxFolders->isChecked());
    EXPECT_EQ(form.AdvSpinEditCharGramLength->value(), 7);
    EXPECT_EQ(form.ElFontComboBox1->currentFont().family(), family);
    EXPECT_EQ(form.ElSpinEditFontSize->value(), 17);
    EXPECT_EQ(form.ElEditHeaderToCut->text(), QStringLiteral("<body>"));
    EXPECT_TRUE(form.ElCheckBoxCopyCharactersOnly->isChecked());
    EXPECT_TRUE(form.AdvOfficeCheckBoxCaseINsensitive->isChecked());
    EXPECT_TRUE(form.AdvOfficeCheckBoxIncludeSpacesInCharGrams->isChecked());
    // The restored font must reach the grid too, not only the two boxes that choose it.
    EXPECT_EQ(form.AdvStringGridCharacters->font().family(), family);
    EXPECT_EQ(form.AdvStringGridCharacters->font().pointSize(), 17);
}

// The independent count: Python decodes each text as the program should and
// counts its characters (code points; a lone surrogate stays one) with
// collections.Counter. No byte-order mark is counted. A text that is not
// UTF-8 is read in the 8-bit page named (Python's codec name).
std::map<int, int64_t> PythonCounts(const QString &folder, const char *eightBitCodec = "cp1252")
{
    // The order of the tests matters: a UTF-8 mark, then a UTF-16 mark, then strict UTF-8, and the
    // 8-bit page for plain ASCII or bytes that are not UTF-8. Texts under three bytes add nothing,
    // and an odd last byte of UTF-16 is dropped. Only .txt files directly in the folder and .txt
    // members of its zips are taken, which suits the default mask without sub-folders. A zip that
    // cannot be opened ends the script with an error.
    const char *script = R"(
import collections, json, os, sys, zipfile
counts = collections.Counter()
def add(b):
    if len(b) < 3:
        return
    if b[:3] == b'\xef\xbb\xbf':
        t = b[3:].decode('utf-8', 'replace')
    elif b[:2] in (b'\xff\xfe', b'\xfe\xff'):
        t = b[:len(b) // 2 * 2].decode('utf-16', 'surrogatepass')
    else:
        try:
            t = b.decode('utf-8')
            if t.isascii():
                t = b.decode(sys.argv[2], 'replace')
        except UnicodeDecodeError:
            t = b.decode(sys.argv[2], 'replace')
    if t[:1] == '\ufeff':
        t = t[1:]
    counts.update(ord(c) for c in t)
for n in sorted(os.listdir(sys.argv[1])):
    p = os.path.join(sys.argv[1], n)
    if n.endswith('.zip'):
        with zipfile.ZipFile(p) as z:
            for m in z.namelist():
                if m.endswith('.txt'):
                    add(z.read(m))
    elif n.endswith('.txt'):
        add(open(p, 'rb').read())
print(json.dumps({str(k): v for k, v in counts.items()}))
)";
    QProcess python;
    // After "-c" the script sees the folder as sys.argv[1] and the codec as sys.argv[2].
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(script), folder, QString::fromLatin1(eightBitCodec)});
    std::map<int, int64_t> counts;
    // A script that fails or takes over a minute marks the test as failed and gives an empty map,
    // so the caller's comparison fails too instead of passing by chance.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        ADD_FAILURE() << python.readAllStandardError().toStdString();
        return counts;
    }
    const QJsonObject object = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    // JSON keys can only be strings, so the codes travel as text and are turned back into numbers
    // here.
    for (auto it = object.begin(); it != object.end(); ++it)
        counts[it.key().toInt()] = it.value().toInteger();
    return counts;
}

// Texts of several blocks, with a character cut by each block's end: the
// window's counts are Python's.
TEST_F(Glyphcensus, TextsOfSeveralBlocksCountAsPythonCountsThem)
{
    // The size of the blocks in which a file is read. Every offset below is worked out from it, so
    // the cuts stay on the edges if it changes.
    const qsizetype block = qsizetype(kGlyphBlockBytes);
    // Filler up to `at` bytes, then the character, then more, to `size`.
    auto around = [](const QByteArray &filler, qsizetype at, const QByteArray &character, qsizetype size) {
        // The filler is cut at `at` and whole fillers follow the character, as many as fit in the
        // rest. The result can therefore miss `size` by a few bytes: with `at` two bytes before
        // the end and a four-byte character it is two bytes longer.
        QByteArray bytes;
        while (bytes.size() < size)
            bytes += filler;
        bytes.truncate(at);
        bytes += character;
        bytes += QByteArray(filler).repeated(int((size - at) / filler.size()));
        return bytes;
    };
    // UTF-8 without a mark: a four-byte sequence across the first edge, a
    // three-byte one across the second.
    // The filler before each cut is ASCII, so that the text stays valid UTF-8.
    QByteArray utf8 = around("plain words\n", block - 2, "\xF0\x9F\x98\x80", block);
    // The first part is block + 2 bytes long, because its four-byte character began at block - 2.
    // Starting block - 3 bytes into this part puts the three-byte character at 2 * block - 1, so
    // its first byte ends the second block and the other two open the third.
    utf8 += around("plain words\n", block - 1 - 2, "\xE6\x97\xA5", block);
    utf8 += QByteArray("caf\xC3\xA9 \xE6\x97\xA5 words\n").repeated(100);
    dir.write("utf8.txt", utf8);
    // UTF-16 either way with a surrogate pair whose halves two blocks hold.
    const QString words = QString::fromUtf8("na\xC3\xAFve \xF0\x90\x8C\xB0\xF0\x90\x8C\xB1 Wort\r\n");
    for (const bool little : {true, false}) {
        QByteArray bytes = testsupport::Utf16(words, little);
        // The two-byte mark is put in front afterwards, so the pair starts at byte block - 2 of
        // the file: the first half ends the first block and the second half opens the next.
        bytes = around(bytes, block - 4, testsupport::Utf16(QString::fromUtf8("\xF0\x9F\x98\x80"), little), 2 * block);
        dir.write(little ? "le.txt" : "be.txt", (little ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF")) + bytes);
    }
    // One byte per character, so nothing can be cut here; the character is the last byte of the
    // first block, where a byte lost or read twice would change the count.
    dir.write("cp1252.txt", around("d\xE9j\xE0 vu \x80 ", block - 1, "\xFC", 2 * block + 17));

    TFormGlyphcensus form;
    Analyse(form);
    EXPECT_EQ(form.work.files_processed, 4);
    std::map<int, int64_t> expected = PythonCounts(dir.path());
    // The grid has rows for tab and carriage return even when neither occurs, while Python lists
    // only what it met. try_emplace adds the zero only where there is no count yet.
    expected.try_emplace(9, 0);
    expected.try_emplace(13, 0);
    EXPECT_EQ(GridCounts(form), expected);
    // One in the UTF-8 text and one in each of the two UTF-16 texts.
    EXPECT_EQ(form.work.Count(0x1F600), 3);
    EXPECT_EQ(form.work.UTF8_Texts, 1);
    EXPECT_EQ(form.work.unicode_reversed_texts, 1);
}

// With no language stored, an 8-bit text is read in the code page of the
// user's locale: a Russian text under ru_RU reads as Russian letters, not as
// the Western page's.
TEST_F(Glyphcensus, AnEightBitTextIsReadInTheCodePageOfTheUsersLocale)
{
    // A store of its own, in which no language was ever stored.
    SetTokvaultFilename(dir.file("store.dat"));
    // "Это только тест. Это тест." in windows-1251: no valid UTF-8.
    const QByteArray russian("\xdd\xf2\xee \xf2\xee\xeb\xfc\xea\xee \xf2\xe5\xf1\xf2. "
                             "\xdd\xf2\xee \xf2\xe5\xf1\xf2.\r\n");
    // The texts get a folder of their own, apart from the store file in the fixture's folder.
    testsupport::ScratchDir texts;
    texts.write("russian.txt", russian.repeated(40));
    const std::map<int, int64_t> expected = [&] {
        std::map<int, int64_t> counts = PythonCounts(texts.path(), "cp1251");
        counts.try_emplace(9, 0);
        counts.try_emplace(13, 0);
        return counts;
    }();
    // Two in each repeat of the text, 40 repeats. Checking the expected map first shows that
    // Python really read the bytes as Russian.
    ASSERT_EQ(expected.at(0x042D), 80);  // Э

    const TUserLocaleVariables locale(nullptr, nullptr, "ru_RU.UTF-8");
    TFormGlyphcensus form;
    form.ElFolderNameEdit1->SetText(texts.path());
    form.ButtonAnalyse->click();
    EXPECT_EQ(form.work.files_processed, 1);
    EXPECT_EQ(form.LabelFileInfo->text(), QString(_MVAnsi));
    EXPECT_EQ(GridCounts(form), expected);
    EXPECT_EQ(form.work.Count(0x042D), 80);   // Э
    // Seven in each repeat: one in each "Это", one in "только", two in each "тест", so 7 * 40.
    EXPECT_EQ(form.work.Count(0x0442), 280);  // т
    EXPECT_EQ(form.work.Count(0x043E), 160);  // о
    EXPECT_EQ(form.work.Count(0x00DD), 0);    // Ý, what the Western page makes of it
    // The store lies in this test's scratch folder, so its name must not stay set for the tests
    // that follow.
    SetTokvaultFilename(QString());
}

// A named file of 2 GB is refused naming the cap, within 64 MB more address
// space than the window has: nothing of it is read.
TEST_F(Glyphcensus, ATextOverTheCapIsRefusedNamingItWithoutBeingRead)
{
    if (testsupport::SanitizedBuild())
        GTEST_SKIP() << "sanitizers reserve address space of their own";
    const QString huge = dir.write("huge.txt", QByteArray());
    {
        // Written empty and then stretched, so the file has its full length without filling the
        // disk.
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(qint64(2) << 30));  // sparse: nothing is written
    }
    // The window is made before the limit is set, so the 64 MB are there for the run alone.
    TFormGlyphcensus form;
    form.ElFolderNameEdit1->SetText(huge);
    EXPECT_TRUE(testsupport::RunsWithinAddressSpace(64LL << 20, [&] {
        form.ButtonAnalyse->click();
        // The notice names the file and the limit, while the label gives the reason for the run as
        // a whole. Both must be there without the text having been loaded.
        return NoticeTexts() == QStringList{huge + QStringLiteral(" not analysed: over 1 GiB")} &&
               form.LabelResults->text() == QStringLiteral("1 file was found but could not be analysed: it is over 1 GiB");
    }));
}

// The window counts a text of 64 MB in 48 MB more address space than it
// has: the text is read block by block, never whole.
TEST_F(Glyphcensus, AWindowRunReadsABigTextBlockByBlock)
{
    if (testsupport::SanitizedBuild())
        GTEST_SKIP() << "sanitizers reserve address space of their own";
    const QString text = dir.file("big.txt");
    const QByteArray line = "na\xC3\xAFve words of a line\n";
    QByteArray chunk = line.repeated(4096);
    // A line has 23 bytes and a chunk 4096 lines, 94208 bytes, so 712 whole chunks fit in 64 MiB.
    // Each line holds one U+00EF, which makes 712 * 4096 the count expected below.
    const qint64 chunks = (qint64(64) << 20) / chunk.size();
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (qint64 i = 0; i < chunks; ++i)
            ASSERT_EQ(file.write(chunk), chunk.size());
    }
    // The test's own copy of the data is let go before the run is measured.
    chunk.clear();
    TFormGlyphcensus form;
    form.ElFolderNameEdit1->SetText(text);
    EXPECT_TRUE(testsupport::RunsWithinAddressSpace(48LL << 20, [&] {
        form.ButtonAnalyse->click();
        return form.work.files_processed == 1 && form.work.Count(0xEF) == chunks * 4096 && NoticeTexts().isEmpty();
    }));
}

// One folder with each encoding the program tells apart, loose and in a zip, next to files the
// mask must leave out.
TEST_F(Glyphcensus, AnalysesEveryEncodingOfAFolderAndItsZips)
{
    // The literal is split after the mark because a hex escape takes every hex digit that follows:
    // "\xBFab" would be read as one escape.
    dir.write("a.txt", QByteArray("\xEF\xBB\xBF" "ab\xC3\xA9 \xF0\x9F\x98\x80"));  // UTF-8 with mark, a non-BMP character
    // UTF-16 holds zero bytes, at which a plain C string would end, so the length is given: 2 for
    // the mark and 6 for three characters.
    dir.write("b.txt", QByteArray("\xFF\xFE" "a\0\x01\x04\t\0", 8));               // UTF-16 LE
    dir.write("c.txt", QByteArray("\xFE\xFF\0b\0c\0\r\0\n", 10));                  // UTF-16 BE
    dir.write("d.txt", QByteArray("caf\xE9 \x80\r\n"));                             // Windows-1252
    dir.write("e.txt", QByteArray("zz"));                                           // too short to add anything
    dir.write("f.dat", QByteArray("not matched by the mask"));
    // Members are chosen by the same mask as files, so three.dat is left out. With the five loose
    // .txt files the two other members make the seven counted below.
    WriteZip(dir.file("g.zip"), {{"one.txt", QByteArray("Zip text")}, {"two.txt", QByteArray("\xFF\xFE" "q\0r\0", 6)},
                                 {"three.dat", QByteArray("masked out")}});
    const QStringList before = FilesUnder(dir.path());

    TFormGlyphcensus form;
    form.CheckBoxZips->setChecked(true);
    Analyse(form);

    EXPECT_EQ(form.work.files_processed, 7);
    // The three 8-bit texts are d.txt, e.txt and the plain ASCII one.txt. UTF-16 little-endian is
    // b.txt and two.txt, big-endian is c.txt and marked UTF-8 is a.txt. The two-byte e.txt is in
    // the file count although it adds no character.
    EXPECT_EQ(form.LabelFileInfo->text(), QString(_MVAnsi) + ": 3; " + QString(_MVUnicode) + ": 2; "
                                              + QString(_MVUnicodeBigEndian) + ": 1; " + QString(_MVUTF8) + ": 1");
    EXPECT_EQ(form.LabelResults->text(), Format(_MVBasedOnNmanyFiles, {7.0}));
    std::map<int, int64_t> expected = PythonCounts(dir.path());
    expected.try_emplace(9, 0);
    expected.try_emplace(13, 0);
    EXPECT_EQ(GridCounts(form), expected);
    EXPECT_EQ(form.AdvStringGridCharacters->model()->rowCount(), form.CharDataList.Count());
    // The non-BMP character is one code.
    EXPECT_EQ(form.work.Count(0x1F600), 1);
    // Neither half of a surrogate pair is counted by itself, only the character the two make.
    EXPECT_EQ(form.work.Count(0xD83D), 0);

    // The program writes nothing into the texts' folder; its settings live
    // under the private home the tests run in.
    EXPECT_EQ(FilesUnder(dir.path()), before);
    const QString home = QDir::homePath();
    EXPECT_TRUE(home.startsWith(QDir::tempPath()));
    for (const QString &path : {GetIniFilename(), UserReadWriteFolder(), NamedMutexPath(QStringLiteral("x"))})
        EXPECT_TRUE(path.startsWith(home)) << path.toStdString();
}

TEST_F(Glyphcensus, OneFileGivesItsKindAndName)
{
    const QString path = dir.write("only.txt", QByteArray("\xFE\xFF\0x\0y", 6));
    TFormGlyphcensus form;
    form.ElFolderNameEdit1->SetText(path);
    form.ButtonAnalyse->click();
    EXPECT_EQ(form.work.files_processed, 1);
    EXPECT_EQ(form.LabelFileInfo->text(), QString(_MVUnicodeBigEndian));
    // For a single file the label gives its path, not the sentence about the number of files.
    EXPECT_EQ(form.LabelResults->text(), path);
    EXPECT_EQ(GridCounts(form), (std::map<int, int64_t>{{9, 0}, {13, 0}, {'x', 1}, {'y', 1}}));
}

TEST_F(Glyphcensus, ALongFolderNameKeepsTheWindowItsWidth)
{
    const QString folder = testsupport::LongFolderPath(dir.path());
    // write takes a name below the scratch folder, so the folder's own path and the slash after it
    // are cut off.
    const QString path = dir.write(folder.mid(dir.path().size() + 1) + QStringLiteral("/only.txt"), "xy");
    TFormGlyphcensus form;
    testsupport::ExpectWidthKeptWhile(form, [&] {
        form.ElFolderNameEdit1->SetText(path);
        form.ButtonAnalyse->click();
    });
    // The label keeps the whole path as its text and shortens only what it draws, so callers still
    // read the full name while the window keeps its width. The tool tip lets the user see the
    // rest.
    EXPECT_EQ(form.LabelResults->text(), path);
    EXPECT_TRUE(form.LabelResults->shownText().contains(u'\u2026'))
        << form.LabelResults->width() << " " << form.width() << " " << form.LabelResults->shownText().size();
    EXPECT_EQ(form.LabelResults->toolTip(), path);
}

// One folder holds two good texts among files that fail in different ways. The run must get past
// all of them, count only the good ones and give notices in the order of the names.
TEST_F(Glyphcensus, BadFilesAreToldOrSkippedAndTheRunGoesOn)
{
    dir.write("empty.txt", QByteArray());
    const QString big = dir.write("huge.txt", QByteArray());
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // One byte over the limit of 1 GiB, the smallest size that is refused.
        ASSERT_TRUE(f.resize((qint64(1) << 30) + 1));  // sparse: nothing is written
    }
    // Opening a FIFO to read waits for a writer, and there is none. If the walk took it for a
    // file, the run would hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file("pipe.txt")).constData(), 0600), 0);
    dir.write("good.txt", QByteArray("good"));
    dir.write("damaged.zip", QByteArray("PK\x03\x04 this is no archive"));
    WriteZip(dir.file("whole.zip"), {{"in.txt", QByteArray("member")}});
    const QByteArray whole = testsupport::ScratchDir::read(dir.file("whole.zip"));
    // The last 10 bytes belong to the record that closes a zip and tells where its directory is,
    // so the archive can no longer be opened in the normal way.
    dir.write("truncated.zip", whole.left(whole.size() - 10));
    WriteZip(dir.file("locked.zip"), {{"secret.txt", QByteArray("secret")}}, "password");
    // A member whose archive claims it inflates to 2 GB.
    WriteZip(dir.file("bomb.zip"), {{"bomb.txt", QByteArray("bomb")}});
    QByteArray bomb = testsupport::ScratchDir::read(dir.file("bomb.zip"));
    // A zip states the size of a member twice, in the central directory (PK 1 2) and in the local
    // header (PK 3 4). Both are changed so that they agree.
    for (const QByteArray &signature : {QByteArray("PK\x01\x02"), QByteArray("PK\x03\x04")}) {
        const qsizetype at = bomb.indexOf(signature);
        ASSERT_GE(at, 0);
        // The uncompressed size stands 24 bytes into a central entry and 22 bytes into a local
        // header. The third byte of the signature tells which one was found. The new value is
        // little-endian: 00 00 00 80 is 2 GiB.
        const qsizetype field = at + (signature[2] == 1 ? 24 : 22);  // the uncompressed size
        bomb.replace(field, 4, QByteArray("\x00\x00\x00\x80", 4));
    }
    dir.write("bomb.zip", bomb);
    // The super-user can read a file whatever its mode, so the unreadable file is made only for
    // other users.
    const bool root = ::geteuid() == 0;
    if (!root) {
        dir.write("closed.txt", QByteArray("closed"));
        QFile::setPermissions(dir.file("closed.txt"), QFileDevice::Permissions());
    }

    TFormGlyphcensus form;
    Analyse(form);
    // good.txt and in.txt are counted; nothing else adds a character.
    EXPECT_EQ(form.work.files_processed, 2);
    // g stands only in "good" and m twice in "member". The s of the locked zip's member and the c
    // of closed.txt must not turn up.
    EXPECT_EQ(form.work.Count('g'), 1);
    EXPECT_EQ(form.work.Count('m'), 2);
    EXPECT_EQ(form.work.Count('s'), 0);
    EXPECT_EQ(form.work.Count('c'), 0);
    // A readable text over the cap is not "failed to read": it says why.
    QStringList expected{dir.file("bomb.zip") + "/bomb.txt not analysed: over 1 GiB",
                         dir.file("empty.txt") + " is empty.", big + " not analysed: over 1 GiB"};
    // The files are visited by name, so closed.txt comes between bomb.zip and empty.txt. The
    // damaged, truncated and locked archives give no notice at all.
    if (!root)
        expected.insert(1, Format(_MVFailedToReadX, {dir.file("closed.txt")}));
    EXPECT_EQ(NoticeTexts(), expected);
}

TEST_F(Glyphcensus, AFileThatVanishesBeforeItIsReadIsNotCounted)
{
    dir.write("a.txt", QByteArray("aaa"));
    dir.write("b.txt", QByteArray("bbb"));
    TFormGlyphcensus form;
    // The window's own handler is copied first and called from the replacement. Calling the member
    // from inside would call the replacement again without end.
    auto inner = form.FileAndDirIterator1.OnProcessingAFile;
    form.FileAndDirIterator1.OnProcessingAFile = [&](const QString &name, const TMySearchRec &rec) {
        // The file is removed after the walk has found it and before the handler reads it, the
        // moment at which another program might delete it.
        if (name.endsWith(QStringLiteral("a.txt")))
            QFile::remove(name);
        inner(name, rec);
    };
    Analyse(form);
    EXPECT_EQ(form.work.files_processed, 1);
    EXPECT_EQ(form.work.Count('a'), 0);
    EXPECT_EQ(form.work.Count('b'), 3);
    // A file that disappears in this way is passed over in silence, unlike one that is there but
    // cannot be read.
    EXPECT_TRUE(notes.notices.isEmpty());
}

TEST_F(Glyphcensus, NothingToAnalyseDoesNothing)
{
    dir.write("t.txt", QByteArray("abc"));
    TFormGlyphcensus form;
    Analyse(form);
    ASSERT_GT(form.CharDataList.Count(), 0);
    const QString labels = form.LabelResults->text() + form.LabelFileInfo->text();
    // An empty box or one with only blanks starts no run: the rows and labels of the last run stay
    // and no notice appears. A name that does not exist, in the next test, clears them.
    for (const QString &name : {QString(), QStringLiteral("   ")}) {
        form.ElFolderNameEdit1->SetText(name);
        form.ButtonAnalyse->click();
        EXPECT_GT(form.CharDataList.Count(), 0) << name.toStdString();
        EXPECT_EQ(form.LabelResults->text() + form.LabelFileInfo->text(), labels);
    }
    EXPECT_TRUE(notes.notices.isEmpty());
}

TEST_F(Glyphcensus, AMissingFileIsToldAndNothingOfTheLastRunStays)
{
    dir.write("t.txt", QByteArray("abc"));
    TFormGlyphcensus form;
    Analyse(form);
    ASSERT_GT(form.CharDataList.Count(), 0);
    const QString missing = dir.file("no such file.txt");
    form.ElFolderNameEdit1->SetText(missing);
    form.ButtonAnalyse->click();
    EXPECT_EQ(NoticeTexts(), QStringList{Format(_MVXNotFound, {missing})});
    // Old rows under the name of a missing file would look like its result, so the rows, the
    // counts, both labels and the panel with the searched folder must all be empty.
    EXPECT_EQ(form.CharDataList.Count(), 0);
    EXPECT_EQ(form.AdvStringGridCharacters->model()->rowCount(), 0);
    EXPECT_EQ(form.work.Count('a'), 0);
    EXPECT_TRUE(form.LabelResults->text().isEmpty());
    EXPECT_TRUE(form.LabelFileInfo->text().isEmpty());
    EXPECT_TRUE(form.StatusPanels()->PanelText(3).isEmpty());
}

TEST_F(Glyphcensus, ABinaryFileIsNotCountedAndIsTold)
{
    // The length is given because the bytes hold zeros, which also make the file binary. The .txt
    // name gets it past the mask, so it is the content that has it refused.
    const QString binary = dir.write("picture.txt", QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
    dir.write("words.txt", QByteArray("words"));
    TFormGlyphcensus form;
    Analyse(form);
    EXPECT_EQ(form.work.files_processed, 1);
    EXPECT_EQ(form.work.Count('P'), 0);
    EXPECT_EQ(form.work.Count('w'), 1);
    EXPECT_EQ(NoticeTexts(), QStringList{binary + " is not a text"});
    // The bar ends full, not back at nothing.
    EXPECT_EQ(form.PCProgressBar1->value(), form.PCProgressBar1->maximum());
    // Two steps, one for each file found: a refused file moves the bar on like a counted one.
    EXPECT_EQ(form.PCProgressBar1->maximum(), 2);
}

TEST_F(Glyphcensus, ARunWithoutTextsSaysThatNoTextsWereFound)
{
    struct Case {
        const char *note;
        QList<QPair<QByteArray, QByteArray>> files;
        // Decides which kind of answer is expected: a folder can turn out to have no matching
        // file, while a named file is always found and then needs a reason.
        bool nameTheFile;  // the folder box names the first file, not the folder
        QString results;
        qint64 sparseSize = 0;  // the first file is made this size, sparse
    };
    const QByteArray png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
    // Covers the wording: "was" and "it" for one file, "were" and "none" for several, and reasons
    // grouped with their number, so two binary files and an empty one read "2 are not texts, 1 is
    // empty". Only the texts with %1 take the folder's name.
    const QList<Case> cases{
        {"an empty folder", {}, false, "No texts were found: no file in %1 matches *.txt"},
        {"only other files", {{"notes.doc", "words"}}, false, "No texts were found: no file in %1 matches *.txt"},
        // A file that was found is not "no text found": the label says it
        // was found and why it was not analysed.
        {"a binary file named", {{"picture.txt", png}}, true,
         "1 file was found but could not be analysed: it is not a text"},
        {"a binary and an empty file", {{"picture.txt", png}, {"empty.txt", ""}}, false,
         "2 files were found but none could be analysed: 1 is not a text, 1 is empty"},
        {"two binary files and an empty one", {{"a.txt", png}, {"b.txt", png}, {"empty.txt", ""}}, false,
         "3 files were found but none could be analysed: 2 are not texts, 1 is empty"},
        {"two empty files", {{"a.txt", ""}, {"b.txt", ""}}, false,
         "2 files were found but none could be analysed: 2 are empty"},
        {"a file over the cap named", {{"huge.txt", ""}}, true,
         "1 file was found but could not be analysed: it is over 1 GiB", (qint64(2) << 30)},
        {"an empty file named", {{"empty.txt", ""}}, true, "1 file was found but could not be analysed: it is empty"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.note);
        testsupport::ScratchDir folder;
        for (const auto &[name, bytes] : c.files)
            folder.write(QString::fromLatin1(name), bytes);
        // Only the case over the limit sets a size; the others keep the bytes just written.
        if (c.sparseSize > 0) {
            QFile file(folder.file(QString::fromLatin1(c.files[0].first)));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.resize(c.sparseSize));
        }
        TFormGlyphcensus form;
        form.ElFolderNameEdit1->SetText(c.nameTheFile ? folder.file(QString::fromLatin1(c.files[0].first)) : folder.path());
        form.ButtonAnalyse->click();
        EXPECT_EQ(form.LabelResults->text(), QString(c.results).arg(folder.path()));
        // There is no encoding to name when nothing was analysed, so the other label stays empty.
        EXPECT_TRUE(form.LabelFileInfo->text().isEmpty()) << form.LabelFileInfo->text().toStdString();
        EXPECT_EQ(form.CharDataList.total_characters, 0);
        // The recorder is shared by all the cases, and the notices they cause are not what is
        // checked here.
        notes.notices.clear();
    }

    // Members of zip archives that cannot be read, and a text that cannot be
    // opened.
    testsupport::ScratchDir folder;
    WriteZip(folder.file("locked.zip"), {{"secret.txt", QByteArray("secret")}}, "password");
    WriteZip(folder.file("locked too.zip"), {{"hidden.txt", QByteArray("hidden")}}, "password");
    // Without the unreadable file, which cannot be set up for the super-user, the two locked
    // members are the only files found. It adds a third file and a reason of its own, which is
    // named before theirs.
    QString results = "2 files were found but none could be analysed: 2 are members of zip archives that cannot be "
                      "read (damaged or locked)";
    if (::geteuid() != 0) {
        folder.write("closed.txt", QByteArray("closed"));
        QFile::setPermissions(folder.file("closed.txt"), QFileDevice::Permissions());
        results = "3 files were found but none could be analysed: 1 cannot be read, 2 are members of zip archives "
                  "that cannot be read (damaged or locked)";
    }
    TFormGlyphcensus form;
    form.ElFolderNameEdit1->SetText(folder.path());
    form.ButtonAnalyse->click();
    EXPECT_EQ(form.LabelResults->text().toStdString(), results.toStdString());
}

TEST_F(Glyphcensus, TheSourceTextPageShowsTheLastTextOfTheRun)
{
    dir.write("only.txt", QByteArray("\xEF\xBB\xBF" "caf\xC3\xA9 au lait"));
    TFormGlyphcensus form;
    Analyse(form);
    // TabSheetHelp is the page on which the text is read. The byte-order mark must not show up at
    // the start of the text.
    form.PageControl1->setCurrentWidget(form.TabSheetHelp);
    EXPECT_EQ(form.Memo->toPlainText(), QStringLiteral("caf\u00E9 au lait"));
    // A run started with the page open shows its text at once.
    dir.write("only.txt", QByteArray("second text"));
    // Clicked directly, because Analyse would bring the characters page to the front and the text
    // page would no longer be open during the run.
    form.ButtonAnalyse->click();
    EXPECT_EQ(form.Memo->toPlainText(), QStringLiteral("second text"));
}

TEST_F(Glyphcensus, TheSameWordsGiveTheSameRowsInEveryEncoding)
{
    // Each character here exists in windows-1252 as well, so the same words can be written in all
    // three encodings and must give equal rows.
    const QString words = QStringLiteral("caf\u00e9 na\u00efve \u00fcber \u20ac5");
    QByteArray utf16("\xFF\xFE");
    // Low byte first, to match the mark FF FE in front.
    for (const QChar c : words)
        utf16 += char(c.unicode() & 0xFF), utf16 += char(c.unicode() >> 8);
    const QList<QPair<const char *, QByteArray>> encodings = {
        {"utf8.txt", words.toUtf8()},
        {"utf16.txt", utf16},
        {"cp1252.txt", QByteArray("caf\xE9 na\xEFve \xFC" "ber \x80" "5")},
    };
    QList<std::map<int, int64_t>> rows;
    QStringList kinds;
    for (const auto &[name, bytes] : encodings) {
        testsupport::ScratchDir one;
        const QString path = one.write(name, bytes);
        TFormGlyphcensus form;
        form.ElFolderNameEdit1->SetText(path);
        form.ButtonAnalyse->click();
        rows << GridCounts(form);
        kinds << form.LabelFileInfo->text();
    }
    EXPECT_EQ(rows[0], rows[1]);
    EXPECT_EQ(rows[0], rows[2]);
    EXPECT_EQ(rows[0].at(0xE9), 1);
    // U+00E9 is C3 A9 in UTF-8. A row for C3 would mean that the bytes had been counted instead of
    // the characters.
    EXPECT_EQ(rows[0].count(0xC3), 0u);
    EXPECT_EQ(kinds, (QStringList{_MVUTF8, _MVUnicode, _MVAnsi}));
}

TEST_F(Glyphcensus, TheCodeColumnShowsTheLongestCode)
{
    dir.write("t.txt", QByteArray("\xEF\xBB\xBF\xF4\x8F\xBF\xBD \xE2\x80\x93"));  // U+10FFFD, U+2013
    TFormGlyphcensus form;
    form.show();
    Analyse(form);
    QTableView *grid = form.AdvStringGridCharacters;
    const QFontMetrics metrics(grid->font());
    // U+10FFFD is 1114109 in decimal, seven digits and as long as a code can be. The 4 added are
    // the two pixels kept free on either side.
    EXPECT_GE(grid->columnWidth(0), metrics.horizontalAdvance(QStringLiteral("1114109")) + 4);
    EXPECT_GE(grid->columnWidth(0), metrics.horizontalAdvance(QStringLiteral("8211")) + 4);
    // A font change keeps it wide enough.
    form.ElSpinEditFontSize->setValue(24);
    form.FontComboBoxChange();
    // The metrics taken above belong to the old font, so the width is measured again with the new
    // one.
    EXPECT_GE(grid->columnWidth(0), QFontMetrics(grid->font()).horizontalAdvance(QStringLiteral("1114109")) + 4);
}

struct RunSettingsCase {
    const char *what;
    QByteArray text;
    const char *header;
    bool merge;
    // Only the codes listed are checked. A zero states that the character must not have been
    // counted.
    std::map<int, int64_t> counts;  // the codes that must have these counts
};

TEST_F(Glyphcensus, HeaderAndCaseSettingsReachTheRun)
{
    // The cut takes the header and everything before it: "xx<h>ab" leaves "ab". A header that does
    // not occur cuts nothing. Merging counts under the capital, so "aAbB" gives A 2 and B 2, and a
    // stays at 0.
    const RunSettingsCase cases[] = {
        {"header cut whole", "xx<h>ab", "<h>", false, {{'x', 0}, {'<', 0}, {'h', 0}, {'>', 0}, {'a', 1}}},
        {"header not in the text", "xxab", "<h>", false, {{'x', 2}, {'a', 1}}},
        {"case merged", "aAbB", "", true, {{'a', 0}, {'A', 2}, {'B', 2}}},
        {"case kept", "aAbB", "", false, {{'a', 1}, {'A', 1}}},
    };
    for (const auto &c : cases) {
        dir.write("t.txt", c.text);
        TFormGlyphcensus form;
        // Both settings are set in every case, also when they are empty or off, because the window
        // of the case before saved its own and this one has loaded them.
        form.ElEditHeaderToCut->setText(QString::fromLatin1(c.header));
        form.AdvOfficeCheckBoxCaseINsensitive->setChecked(c.merge);
        Analyse(form);
        for (const auto &[code, count] : c.counts)
            EXPECT_EQ(form.work.Count(code), count) << c.what << " " << char(code);
    }
}

TEST_F(Glyphcensus, CopyPutsHeadingsAndRowsOnTheClipboard)
{
    dir.write("t.txt", QByteArray("abc abcd abcd"));
    TFormGlyphcensus form;
    Analyse(form);
    form.ElPopupButtonCopy->click();
    const QString copied = QGuiApplication::clipboard()->text();
    // Each line ends in a line break, the last one too, so splitting leaves one empty piece at the
    // end. What remains is one line of headings and one for each row.
    QStringList lines = copied.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.takeLast(), QString());
    ASSERT_EQ(lines.size(), form.CharDataList.Count() + 1);
    EXPECT_EQ(lines[0], form.CharacterCopyHeadings().join('\t'));
    for (int i = 0; i < form.CharDataList.Count(); ++i)
        EXPECT_EQ(lines[i + 1], form.CharDataList.CopyLine(i));
    EXPECT_TRUE(copied.contains(QStringLiteral("\r\n97\t' a '\t")));
    EXPECT_EQ(NoticeTexts(), QStringList{"The text is on the clipboard."});

    Analyse(form, form.AdvOfficePageCharGrams);
    form.ElPopupButtonCopy->click();
    // On the n-gram page the row number is put in front while copying, counted from 1; CopyLine
    // itself does not give it. The text has two different trigrams, abc and bcd, hence two rows.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              form.CharGramHeadings().join('\t') + "\r\n1\t" + form.CharGramList.CopyLine(0) + "\r\n2\t"
                  + form.CharGramList.CopyLine(1) + "\r\n");
}

// Every copied row has a field under each heading, and each heading stands
// over the field of its name: a spreadsheet that takes the copy shows the
// grid's columns.
TEST_F(Glyphcensus, CopiedHeadingsStandOverTheirFields)
{
    dir.write("t.txt", QByteArray("abc abcd abcd x"));
    TFormGlyphcensus form;
    for (QWidget *page : {form.TabSheetCharacters, form.AdvOfficePageCharGrams}) {
        Analyse(form, page);
        form.ElPopupButtonCopy->click();
        QStringList lines = QGuiApplication::clipboard()->text().split(QStringLiteral("\r\n"));
        // The empty piece after the last line break is no row and would fail the comparison of
        // field counts.
        lines.removeLast();
        ASSERT_GE(lines.size(), 3);
        const QStringList headings = lines.takeFirst().split('\t');
        const bool grams = page == form.AdvOfficePageCharGrams;
        for (int row = 0; row < lines.size(); ++row) {
            const QStringList fields = lines[row].split('\t');
            // One tab too many or too few would move each later field under the wrong heading, so
            // the number of fields is checked before any is looked up.
            ASSERT_EQ(fields.size(), headings.size()) << lines[row].toStdString();
            // Finds a field by its heading, not by a fixed number. A heading that is missing gives
            // index -1, for which value returns an empty string, so the checks below fail without
            // reading outside the list.
            const auto field = [&](const QString &heading) { return fields.value(headings.indexOf(heading)); };
            EXPECT_TRUE(field(QStringLiteral("%")).endsWith(QStringLiteral(" %"))) << lines[row].toStdString();
            if (grams) {
                const TCharGramRec &d = form.CharGramList[row]->data;
                EXPECT_EQ(field(_MVN), QString::number(row + 1));
                EXPECT_EQ(field(_MVChargram), d.chargram);
                EXPECT_EQ(field(_MVFreq), QString::number(d.freq));
                EXPECT_EQ(field(_MVPosition), WordPositionText(d.word_position));
            } else {
                const TCharDataRec &d = form.CharDataList[row]->data;
                EXPECT_EQ(field(_MVCode), QString::number(d.code_number));
                EXPECT_EQ(field(_MVType), CharKindText(d));
                EXPECT_EQ(field(_MVFreq), QString::number(d.freq));
                // Other kinds of character have no letter positions and their fields are empty, so
                // they are not compared.
                if (d.charkind == c_letter)
                    EXPECT_EQ(field(_MVPosition1), QString::number(d.word_positions[1]));
            }
        }
    }
}

TEST_F(Glyphcensus, AClipboardThatRefusesIsToldAfterThreeAttempts)
{
    dir.write("t.txt", QByteArray("abc"));
    TFormGlyphcensus form;
    Analyse(form);
    int attempts = 0;
    // Refuses twice and accepts the third attempt, which is still in time for the call to succeed.
    ClipboardAttemptProc = [&](const QString &) { return ++attempts == 3; };
    EXPECT_TRUE(SetClipboardText(QStringLiteral("x")));
    EXPECT_EQ(attempts, 3);

    attempts = 0;
    ClipboardAttemptProc = [&](const QString &) {
        ++attempts;
        return false;
    };
    // Now every attempt is refused: the copy must give up after the third and tell the user once,
    // not once for each attempt.
    form.ElPopupButtonCopy->click();
    EXPECT_EQ(attempts, 3);
    ASSERT_EQ(notes.notices.size(), 1);
    EXPECT_EQ(notes.notices[0].text, QStringLiteral("Cannot set clipboard"));
    EXPECT_EQ(notes.notices[0].kind, TNoticeKind::Error);
}

TEST_F(Glyphcensus, MissingGlyphsAreListedByCode)
{
    // Unassigned code points: no font has them.
    QString text = QStringLiteral("a\u00e9");
    const QList<int> unassigned{0x0378, 0x0379, 0x0380};
    for (int c : unassigned)
        text += QChar(char16_t(c));
    QByteArray utf16("\xFF\xFE", 2);
    // Copies the units as they lie in memory, low byte first on a little-endian machine, which is
    // what the mark says. Each unit is two bytes.
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    dir.write("t.txt", utf16);
    TFormGlyphcensus form;
    Analyse(form);
    const QString family = form.ElFontComboBox1->currentFont().family();
    EXPECT_EQ(form.MissingGlyphText(family), QStringLiteral("$0378 $0379 $0380 "));
    // The run itself tells the user about missing glyphs and names the font. Calling
    // MissingGlyphText above added no second notice.
    ASSERT_EQ(notes.notices.size(), 1);
    EXPECT_TRUE(notes.notices[0].text.endsWith(QStringLiteral("$0378 $0379 $0380 ")));
    EXPECT_TRUE(notes.notices[0].text.contains(family));

    // Many: the list stops once it is longer than 100 characters.
    text.clear();
    // 64 private-use codes, which a normal text font seldom draws, help to make the list long
    // enough to be cut.
    for (int c = 0xE000; c < 0xE040; ++c)
        text += QChar(char16_t(c));
    for (int c = 0x0378; c <= 0x0380; ++c)
        text += QChar(char16_t(c));
    utf16 = QByteArray("\xFF\xFE", 2);
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    dir.write("t.txt", utf16);
    Analyse(form);
    const QString many = form.MissingGlyphText(family);
    // Each code takes six characters with its dollar sign and blank: sixteen make 96, seventeen
    // make 102, the first length over 100. The list therefore stops after seventeen and ends with
    // the "etc." text.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^(\\$[0-9A-F]{4} ){17}") + QString(_MVEtc) + "$").match(many).hasMatch())
        << many.toStdString();
    // Only the first two are fixed. Some codes between them and 0380 are assigned, and the font
    // may have them.
    EXPECT_TRUE(many.startsWith(QStringLiteral("$0378 $0379 ")));
}

TEST_F(Glyphcensus, HeadingClicksSortAsTheTableSays)
{
    // Gives b 3, a 2, the full stop 2 and the digit 1, while tab and carriage return have rows
    // with 0. The tie between a and the full stop, and the one between the two empty rows, show
    // the second key at work.
    dir.write("t.txt", QByteArray("bba1.a.b"));
    TFormGlyphcensus form;
    Analyse(form);
    auto *header = form.AdvStringGridCharacters->horizontalHeader();
    const QString tab = QStringLiteral("\t"), cr = QStringLiteral("\r");
    struct Case {
        int column;
        QString order;  // the codes, in the order the rows must show them
    };
    const Case cases[] = {
        {0, cr.isEmpty() ? QString() : QStringLiteral("\t\r.1ab")},
        {4, QStringLiteral("b.a1") + cr + tab},    // frequency down, then name ("carriage return" < "tab")
        {2, cr + tab + QStringLiteral(".1ab")},    // kind down: other, punctuation, digit, letter; then name
        {5, QStringLiteral("ba1.") + cr + tab},    // letters first, most often at position 1 first
        {1, QStringLiteral(".1ab") + cr + tab},    // name
    };
    for (const Case &c : cases) {
        // Sends the signal a click on the heading would send. The cases run one after another on
        // the same rows, so each one must replace the order left by the one before.
        emit header->sectionClicked(c.column);
        EXPECT_EQ(Codes(form.CharDataList), c.order) << c.column;
    }

    Analyse(form, form.AdvOfficePageCharGrams);
    dir.write("t.txt", QByteArray("abc abcd abcd xyz"));
    Analyse(form, form.AdvOfficePageCharGrams);
    auto *gramHeader = form.AdvStringGridCharGrams->horizontalHeader();
    auto grams = [&] {
        QStringList s;
        for (int i = 0; i < form.CharGramList.Count(); ++i)
            s << form.CharGramList[i]->data.chargram;
        return s;
    };
    for (int column : {2, 1, 4}) {
        emit gramHeader->sectionClicked(column);
        const QStringList once = grams();
        // A second click on the same heading turns the direction round.
        emit gramHeader->sectionClicked(column);
        QStringList reversed = grams();
        std::reverse(reversed.begin(), reversed.end());
        // Without ties the second order is the exact reverse of the first. For the other two
        // columns the test asks only that the order changes.
        if (column == 2)
            EXPECT_EQ(reversed, once) << column;  // abc 3, bcd 2, xyz 1: no ties
        else
            EXPECT_NE(grams(), once) << column;
    }
}

TEST_F(Glyphcensus, EqualKeysKeepOneOrderFromRunToRun)
{
    // Six words of three letters give six trigrams found once each, so a sort by frequency has
    // nothing but ties to order.
    dir.write("t.txt", QByteArray("one two six ten the and"));
    QString first;
    for (int run = 0; run < 2; ++run) {
        // A new window for each run, which starts from the settings the one before saved. The
        // order of tied rows must not depend on what an earlier window did.
        TFormGlyphcensus form;
        Analyse(form, form.AdvOfficePageCharGrams);
        emit form.AdvStringGridCharGrams->horizontalHeader()->sectionClicked(2);
        Analyse(form);
        emit form.AdvStringGridCharacters->horizontalHeader()->sectionClicked(4);
        const QString text = Codes(form.CharDataList);
        if (run == 0)
            first = text;
        else
            EXPECT_EQ(text, first);
    }
}

// Stop, Analyse, Copy and closing, pressed while the run is under way: the
// handler is called as each file is handed over.
TEST_F(Glyphcensus, ButtonsAndClosingDuringARun)
{
    // Five files and a stop after the second leave three that must not be touched.
    for (int i = 0; i < 5; ++i)
        dir.write(QStringLiteral("f%1.txt").arg(i), QByteArray("text"));
    for (const bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "closing" : "stop");
        TFormGlyphcensus form;
        form.show();
        auto inner = form.FileAndDirIterator1.OnProcessingAFile;
        int handed = 0;
        bool progressInStatusBar = false;
        form.FileAndDirIterator1.OnProcessingAFile = [&](const QString &name, const TMySearchRec &rec) {
            // The window's handler counts the file first, so the stop below comes after two files
            // are complete. That is why two files and four letters t are expected.
            inner(name, rec);
            if (++handed != 2)
                return;
            EXPECT_TRUE(form.Running());
            // Read in the middle of the run, since the reporter is hidden again once the run has
            // ended.
            progressInStatusBar = ProgressReporter->ProgressStatusBar == form.StatusPanels() && !ProgressReporter->Hidden;
            form.ButtonAnalyse->click();  // no nested run
            form.ElPopupButtonCopy->click();
            // The grid is already empty while the run goes on, so there are no rows of an earlier
            // run to copy.
            EXPECT_EQ(form.AdvStringGridCharacters->model()->rowCount(), 0);
            if (closing)
                form.close();
            else
                form.ButtonStop->click();
            // Handles the events waiting in the queue while the run is still under way, as happens
            // when a user clicks in the middle of it.
            QApplication::processEvents();
        };
        // Any call at all is a failure, since Copy must do nothing during a run. The hook has to
        // be set before the run starts.
        ClipboardAttemptProc = [](const QString &) -> bool {
            ADD_FAILURE() << "copied during the run";
            return true;
        };
        Analyse(form);
        EXPECT_EQ(handed, 2);
        EXPECT_EQ(form.work.files_processed, 2);
        EXPECT_EQ(form.work.Count('t'), 4);
        EXPECT_TRUE(progressInStatusBar);
        EXPECT_TRUE(ProgressReporter->Hidden);
        EXPECT_FALSE(form.Running());
        // Closing during a run still ends with the window hidden, while Stop leaves it open. In
        // both cases the rows of the two files counted so far are shown.
        EXPECT_EQ(form.isVisible(), !closing);
        EXPECT_EQ(form.AdvStringGridCharacters->model()->rowCount(), form.CharDataList.Count());
    }
}

TEST_F(Glyphcensus, TheSearchedFolderShowsInTheFourthPanel)
{
    dir.write("t.txt", QByteArray("abc"));
    TFormGlyphcensus form;
    auto inner = form.FileAndDirIterator1.OnFoundDir;
    QStringList shown;
    form.FileAndDirIterator1.OnFoundDir = [&](const QString &folder) {
        // The window's handler writes the panel, so it has to run before the panel is read. Panels
        // are numbered from 0, which makes number 3 the fourth.
        inner(folder);
        shown << form.StatusPanels()->PanelText(3);
    };
    Analyse(form);
    EXPECT_EQ(form.StatusPanels()->PanelCount(), 4);
    // One entry only: sub-folders are off by default, so the walk reports just the folder named in
    // the box.
    EXPECT_EQ(shown, QStringList{QDir::cleanPath(dir.path())});
}

TEST_F(Glyphcensus, CellsArePaintedInTheirColours)
{
    QString text = QStringLiteral("\tA\u00e9\u0401");
    QByteArray utf16("\xFF\xFE", 2);
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    dir.write("t.txt", utf16);
    TFormGlyphcensus form;
    form.resize(900, 600);
    form.show();
    Analyse(form);
    // Carriage return has a row though the text has none, so there are five rows for four
    // characters. The row numbers below rely on this order.
    ASSERT_EQ(Codes(form.CharDataList), QStringLiteral("\t\rA\u00e9\u0401"));
    const QColor window = form.AdvStringGridCharacters->palette().color(QPalette::WindowText);
    // One colour for each row: red for tab and carriage return, the window's own text colour for
    // A, dark blue for the accented letter and green for the Cyrillic one.
    const QColor fore[] = {Qt::red, Qt::red, window, QColor(0, 0, 128), QColor(0, 128, 0)};
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(form.CellLook(false, row, 0).fore, fore[row]) << row;
    const TGlyphCellLook name = form.CellLook(false, 2, 1);
    EXPECT_EQ(name.text, QStringLiteral("A"));
    EXPECT_TRUE(name.bold);
    EXPECT_EQ(name.alignment & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(form.CellLook(false, 2, 4).alignment & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(form.CellLook(false, 2, 5).text, QStringLiteral("1"));   // A is a first letter
    EXPECT_EQ(form.CellLook(false, 0, 5).text, QString());            // tab: no positions
    // The columns end at 12; a column past the last gives an empty cell.
    EXPECT_EQ(form.CellLook(false, 2, 13).text, QString());

    // The current row is drawn in the style's selection colour.
    QTableView *grid = form.AdvStringGridCharacters;
    grid->setCurrentIndex(grid->model()->index(2, 0));
    const QColor selection = ColorToQColor(GetStyleSelectionColour(form.StyleNumber()));
    EXPECT_EQ(form.CellLook(false, 2, 3).back, selection);
    EXPECT_NE(form.CellLook(false, 1, 3).back, selection);
    const QRect cell = grid->visualRect(grid->model()->index(2, 3));
    const QImage image = grid->viewport()->grab().toImage();
    // Reads a point one pixel from the left edge, inside the two pixels kept free of text, so the
    // colour is the background. visualRect gives viewport coordinates, and so it is the viewport
    // that is grabbed.
    EXPECT_EQ(QColor(image.pixel(cell.left() + 1, cell.center().y())), selection);
    EXPECT_EQ(grid->horizontalHeader()->palette().color(QPalette::Button),
              ColorToQColor(GetStyleHeaderBackColour(form.StyleNumber())));

    dir.write("t.txt", QByteArray("abc"));
    Analyse(form, form.AdvOfficePageCharGrams);
    form.AdvStringGridCharGrams->setCurrentIndex(form.AdvStringGridCharGrams->model()->index(0, 0));
    const TGlyphCellLook gram = form.CellLook(true, 0, 1);
    EXPECT_EQ(gram.text, QStringLiteral("abc"));
    EXPECT_TRUE(gram.bold);
    EXPECT_EQ(gram.alignment & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // In the selected row the text takes the style's selection text colour.
    EXPECT_EQ(gram.fore, ColorToQColor(GetStyleSelectionTextColour(form.StyleNumber())));
    EXPECT_EQ(form.CellLook(true, 0, 0).text, QStringLiteral("1"));
    EXPECT_EQ(form.CellLook(true, 0, 4).text, QString(_MVWordInitial));
}

TEST_F(Glyphcensus, TheShellStartsOnlyWithoutTheSuiteMutex)
{
    QList<int> asked;
    StartToolFilenameSource = [&](int tool) {
        asked << tool;
        // No file has this name, so nothing can really be started; the list records that the
        // program was asked for.
        return dir.file(QStringLiteral("no-shell-here"));
    };
    {
        TNamedMutex suite(QString::fromUtf16(SuiteMutexName));
        ASSERT_TRUE(suite.Acquire());
        EXPECT_FALSE(StartShellWhenSuiteMutexAbsent());
        // While the mutex is held the function must stop before it even looks for the shell's
        // file.
        EXPECT_TRUE(asked.isEmpty());
    }
    // The block above has ended and the mutex is free again. The answer is true although the file
    // does not exist: the call tells that a start was tried, not that a shell is running.
    EXPECT_TRUE(StartShellWhenSuiteMutexAbsent());
    EXPECT_EQ(asked, QList<int>{ShellTool});
    EXPECT_TRUE(notes.notices.isEmpty());  // a missing shell file is no error
    // The lambda refers to variables of this test, so it must not stay behind.
    StartToolFilenameSource = nullptr;
}

TEST_F(Glyphcensus, ShellCommandsAreAnsweredAndIgnored)
{
    TFormGlyphcensus form;
    ASSERT_NE(global_own_HWnd, TWindowHandle(0));
    int terminated = 0;
    auto oldTerminate = TerminateApplicationProc;
    // Replaces the real end of the program, which would take the whole test run with it, by a
    // counter.
    TerminateApplicationProc = [&] { ++terminated; };
    for (int command : {1350, 6121, 6122})
        EXPECT_EQ(SendMessage(global_own_HWnd, 1025, command, 0), 0) << command;
    // An end that was only queued by one of the commands would happen here, before the counter is
    // read.
    QApplication::processEvents();
    EXPECT_EQ(terminated, 0);
    EXPECT_EQ(ProcessRunContext().panic_mode, 0);
    TerminateApplicationProc = oldTerminate;
}

// One file named in the box is that file alone, also when its name holds
// characters a mask would take for wildcards.
TEST_F(Glyphcensus, OneFileIsThatFileAloneWhateverItsNameHolds)
{
    // Read as a mask, "a*b.txt" would also match aXb.txt, and "c?.txt" would match cd.txt. Both of
    // those hold the word "other", so a single counted o would show that the name had been taken
    // for a pattern.
    const QString starred = dir.write("a*b.txt", QByteArray("star"));
    dir.write("aXb.txt", QByteArray("other"));
    const QString questioned = dir.write("c?.txt", QByteArray("quiz"));
    dir.write("cd.txt", QByteArray("other"));
    for (const auto &[name, letter] : {std::pair{starred, 's'}, std::pair{questioned, 'q'}}) {
        TFormGlyphcensus form;
        form.ElFolderNameEdit1->SetText(name);
        form.ButtonAnalyse->click();
        EXPECT_EQ(form.work.files_processed, 1) << name.toStdString();
        EXPECT_EQ(form.work.Count(letter), 1) << name.toStdString();
        EXPECT_EQ(form.work.Count('o'), 0) << name.toStdString();
    }
}

TEST_F(Glyphcensus, F1OpensTheProgramsHelpTopic)
{
    // Static, so that the lambda can use it without capturing it. It then outlives the test and
    // has to be emptied at the start in case the test is repeated.
    static QList<QUrl> opened;
    opened.clear();
    OpenUrlProc = [](const QUrl &url) {
        opened << url;
        return true;
    };
    SetTokvaultValue(-1, QStringLiteral("MVHelpAccessMode"), 1);
    TDataModuleMorvelin module;
    TFormGlyphcensus form;
    auto *help = form.findChild<QShortcut *>(QStringLiteral("HelpKeyF1"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->key(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(help->context(), Qt::WindowShortcut);
    // Sends the shortcut's signal directly, so the test does not depend on the window having the
    // keyboard focus.
    emit help->activated();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(BuildHelpPageURL(kGlyphcensusHelpContext))});
    // TearDown puts back only the clipboard hook, so this one is reset here.
    OpenUrlProc = nullptr;
    SetAllDefaults();
}

// The widths a grid's cells and headings need in its font; each column must
// be at least that wide, and no column is hidden.
void ExpectEveryCellWhole(const TFormGlyphcensus &form, bool grams, const char *what)
{
    const QTableView *grid = grams ? form.AdvStringGridCharGrams : form.AdvStringGridCharacters;
    const QStringList headings = grams ? form.CharGramHeadings() : form.CharacterHeadings();
    const int rows = grid->model()->rowCount();
    // Without rows the loops below would pass having checked nothing. A fatal assertion ends only
    // this helper, not the test that called it.
    ASSERT_GT(rows, 0) << what;
    const QFontMetrics header(grid->horizontalHeader()->font());
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        EXPECT_FALSE(grid->isColumnHidden(c)) << what << " column " << c;
        EXPECT_GE(grid->columnWidth(c), header.horizontalAdvance(headings[c])) << what << " heading " << c;
        for (int r = 0; r < rows; ++r) {
            const TGlyphCellLook look = form.CellLook(grams, r, c);
            QFont font = grid->font();
            // The width has to be measured in the weight the cell is drawn in: bold text is
            // usually wider, and a width taken from the plain font could cut it off.
            font.setBold(look.bold);
            // The text keeps 2 pixels either side.
            EXPECT_GE(grid->columnWidth(c), QFontMetrics(font).horizontalAdvance(look.text) + 4)
                << what << " row " << r << " column " << c << " " << look.text.toStdString();
        }
    }
}

TEST_F(Glyphcensus, EveryColumnShowsItsHeadingAndCellsWholeAtEveryFontSize)
{
    // A carriage return and a percentage with all its digits ("25.00 %").
    dir.write("t.txt", QByteArray("abcd abce\r\n"));
    TFormGlyphcensus form;
    form.resize(960, 640);
    form.show();
    QApplication::processEvents();
    for (const int size : {10, 24, 40}) {
        // Set before the run, so the columns are fitted to new rows in the new font. The sizes are
        // the default, one in the middle and the largest allowed.
        form.ElSpinEditFontSize->setValue(size);
        Analyse(form);
        QApplication::processEvents();
        ExpectEveryCellWhole(form, false, "characters");
        // The trigrams are abc twice and bcd and bce once each, four in all, which gives the
        // shares 50.00 % and 25.00 %.
        Analyse(form, form.AdvOfficePageCharGrams);
        QApplication::processEvents();
        ExpectEveryCellWhole(form, true, "n-grams");
        // The last column also fills the grid's width.
        const QTableView *grid = form.AdvStringGridCharGrams;
        int sum = 0;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            sum += grid->columnWidth(c);
        EXPECT_GE(sum, grid->viewport()->width() / 2) << size;
    }
}

TEST_F(Glyphcensus, TheStatusBarHoldsNoPercentagesAfterARun)
{
    dir.write("t.txt", QByteArray("abc"));
    TFormGlyphcensus form;
    // The second pass uses the same window, so anything the first run left in the status bar would
    // be found as well.
    for (QWidget *page : {form.TabSheetCharacters, form.AdvOfficePageCharGrams}) {
        Analyse(form, page);
        ASSERT_GT(form.CharDataList.Count(), 0);
        for (int panel = 0; panel < form.StatusPanels()->PanelCount(); ++panel)
            EXPECT_FALSE(form.StatusPanels()->PanelText(panel).contains(u'%'))
                << panel << " " << form.StatusPanels()->PanelText(panel).toStdString();
    }
}

// A name that is not valid UTF-8, as a folder walk or the saved settings
// give it: the file is read by its own bytes and shown with "\xNN".
TEST_F(Glyphcensus, NamesThatAreNotUtf8AreReadAndShownEscaped)
{
    RawFiles raw(dir);
    // The byte E9 with a full stop after it is not valid UTF-8. The name returned must still lead
    // back to the same bytes on disk, as the run with the box below proves.
    const QString named = raw.write("caf\xE9.txt", QByteArray("abc"));
    raw.write("empty\xFF.txt", QByteArray());
    TFormGlyphcensus form;
    Analyse(form);
    EXPECT_EQ(form.work.files_processed, 1);
    EXPECT_EQ(form.work.Count('a'), 1);
    // The notice shows the byte as a backslash, an x and two hex digits, so the user can tell
    // which file is meant.
    EXPECT_EQ(NoticeTexts(), QStringList{dir.file("empty\\xFF.txt") + " is empty."});

    // The one file named in the box.
    notes.notices.clear();
    // The first run found the file by walking the folder; now its name passes through the text
    // box, which must not lose the odd byte.
    form.ElFolderNameEdit1->SetText(named);
    form.ButtonAnalyse->click();
    EXPECT_TRUE(notes.notices.isEmpty()) << NoticeTexts().join('|').toStdString();
    EXPECT_EQ(form.work.files_processed, 1);
    EXPECT_EQ(form.work.Count('b'), 1);
    EXPECT_EQ(form.LabelResults->text(), dir.file("caf\\xE9.txt"));
}

TEST_F(Glyphcensus, HelpShowsTheProgramsTopic)
{
    static QList<QUrl> opened;
    opened.clear();
    OpenUrlProc = [](const QUrl &url) {
        opened << url;
        return true;
    };
    SetTokvaultValue(-1, QStringLiteral("MVHelpAccessMode"), 1);
    TDataModuleMorvelin module;
    TFormGlyphcensus form;
    // The button must lead to the same topic as F1.
    form.ButtonHelp->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(BuildHelpPageURL(kGlyphcensusHelpContext))});
    OpenUrlProc = nullptr;
    SetAllDefaults();
}

}  // namespace
