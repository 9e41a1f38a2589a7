/*
 * Exercises saving a form's controls to an ini file and loading them back, from the bytes on disk
 * up to whole forms. The first tests write chosen bytes, or compare the file with them, to fix the
 * encoding, the parsing and the value formats. The later ones fill one test form, save it, and
 * load a second, newly built form from the same file, as a restart would. The program's drive, the
 * password protector, the notifier and the log are global hooks, so the fixtures and scope objects
 * that set them also take them back.
 */
#include "shell/form_controls.h"
#include "shell/readandsaveini.h"

#include "outside/logging_utilities.h"
#include "outside/notifier.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

using testsupport::ScratchDir;

namespace {

// UTF-16LE bytes of an ASCII text, as the file holds them: each character
// followed by a zero byte.
QByteArray Le(const char *ascii)
{
    QByteArray bytes;
    // The loop ends at the terminator, so texts holding zero bytes or odd UTF-16 units cannot pass
    // through here; tests that need those append them by hand.
    for (const char *p = ascii; *p; ++p) {
        bytes.append(*p);
        bytes.append('\0');
    }
    return bytes;
}

// The first two lines have no semicolon, so they are not comments to an ordinary ini reader and
// must be recognised as the header. The blank line at the end belongs to it.
const char *const kHeader =
    "Automatically generated file. CAREFUL!!!\r\n"
    "A program from Tamberlow created this settings file.\r\n"
    "; Delete it if you want.\r\n"
    "; Modify it at your own risk!\r\n"
    "\r\n";

// Builds the complete expected file: the little-endian byte-order mark, the header, then the body.
// The body must already have CR LF line ends, since nothing is converted here.
QByteArray FileOf(const char *body) { return QByteArray("\xFF\xFE", 2) + Le(kHeader) + Le(body); }

// Skips the two bytes of the mark and reads the rest as UTF-16 units. The file must hold at least
// those two bytes, and the host must be little-endian, as the bytes are not swapped.
QString Utf16Text(const QByteArray &bytes)
{
    return QString(reinterpret_cast<const QChar *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
}

}  // namespace

// ---------------------------------------------------------------- the file

TEST(MyIniFile, WritesTheHeaderThenEachSectionInUtf16WithCrLf)
{
    ScratchDir dir;
    const QString path = dir.file(QStringLiteral("tool.ini"));
    TMyIniFile empty(path);
    // Saving with nothing stored still makes a file, holding the header alone.
    ASSERT_TRUE(empty.UpdateFile());
    const QByteArray bytes = ScratchDir::read(path);
    // FF FE is the mark, and 41, 75 and 74, each with its zero byte, are the first letters "Aut".
    // Written out as bytes, this does not depend on the helpers above.
    EXPECT_EQ(bytes.left(8), testsupport::hexBytes("FF FE 41 00 75 00 74 00"));
    EXPECT_EQ(bytes, FileOf(""));

    TMyIniFile ini(path);
    ini.WriteBool(QStringLiteral("CheckBoxX"), QStringLiteral("checked"), true);
    ini.WriteInteger(QStringLiteral("SpinEdit1"), QStringLiteral("value"), -7);
    // This key is written after another section was begun but must join the first one: sections
    // keep the order in which they first appeared, and keys the order within their section.
    ini.WriteString(QStringLiteral("CheckBoxX"), QStringLiteral("text"), QStringLiteral("a"));
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(ScratchDir::read(path), FileOf("[CheckBoxX]\r\nchecked=1\r\ntext=a\r\n\r\n"
                                             "[SpinEdit1]\r\nvalue=-7\r\n\r\n"));
}

TEST(MyIniFile, HeaderIsWrittenOnceWhetherTheFileHadItOrNot)
{
    ScratchDir dir;
    // Two starting files, with and without the header, must both end up as the same bytes.
    const QByteArray withHeader = FileOf("[A]\r\nx=1\r\n\r\n");
    const QByteArray withoutHeader = QByteArray("\xFF\xFE", 2) + Le("[A]\r\nx=1\r\n");
    for (const QByteArray &start : {withHeader, withoutHeader}) {
        const QString path = dir.write(QStringLiteral("h.ini"), start);
        TMyIniFile ini(path);
        // The header's own text must not turn into a section when the file is read.
        EXPECT_FALSE(ini.SectionExists(QStringLiteral("Automatically generated file. CAREFUL!!!")));
        EXPECT_TRUE(ini.ReadSectionValues(QStringLiteral("A")) == QStringList{QStringLiteral("x=1")});
        ASSERT_TRUE(ini.UpdateFile());
        // A second load and save shows that the header is recognised on reading; otherwise it
        // would pile up by one copy with each run.
        ASSERT_TRUE(TMyIniFile(path).UpdateFile());
        EXPECT_EQ(ScratchDir::read(path), withHeader);
    }
}

TEST(MyIniFile, ReadsWhatCanBeReadFromDamagedOrForeignFiles)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        QString section;
        QString key;
        QString expected;  // the value read, "-" for none
    };
    // Shared by several cases: the odd-length one adds a single byte to it, and the surrogate one
    // adds more lines.
    const QByteArray utf16 = QByteArray("\xFF\xFE", 2) + Le("[S]\r\nk=v\r\n");
    // Big-endian puts the zero byte before the character, the reverse of what Le does; the length
    // is given as the text is built up from raw bytes.
    QByteArray utf16be("\xFE\xFF", 2);
    for (char c : QByteArray("[S]\nk=v\n")) {
        utf16be.append('\0');
        utf16be.append(c);
    }
    // Some cases need tracing. Chopping one byte off "z=12" leaves half of the 2, which is
    // dropped, so z reads as 1. Section names match in either case, so [s] continues [S]: its new
    // key m is found there, while for the repeated k the first value wins. The garbage bytes
    // contain zeros, hence the explicit length of 10.
    const Case cases[] = {
        {"empty", QByteArray(), "S", "k", "-"},
        {"utf-16 with mark", utf16, "S", "k", "v"},
        {"utf-16 without mark", Le("[S]\r\nk=v\r\n"), "S", "k", "v"},
        {"utf-16 big-endian", utf16be, "S", "k", "v"},
        {"utf-8 with signature", QByteArray("\xEF\xBB\xBF[S]\nk=v\xC3\xA9\n"), "S", "k", QStringLiteral("v\u00E9")},
        {"utf-8 plain, LF", QByteArray("[S]\nk=v\n"), "S", "k", "v"},
        {"CR only", QByteArray("[S]\rk=v\r"), "S", "k", "v"},
        {"odd length", utf16 + QByteArray("\x41", 1), "S", "k", "v"},
        {"cut mid-line", QByteArray("\xFF\xFE", 2) + Le("[S]\r\nk=v\r\nother=ha"), "S", "other", "ha"},
        {"cut mid-character", QByteArray("\xFF\xFE", 2) + Le("[S]\r\nk=v\r\n[T]\r\nz=12").chopped(1), "T", "z", "1"},
        {"duplicate sections merge", QByteArray("[S]\nk=first\n[T]\nq=1\n[s]\nk=second\nm=2\n"), "S", "m", "2"},
        {"first of a repeated key", QByteArray("[S]\nk=first\n[s]\nk=second\n"), "S", "k", "first"},
        {"lines before any section", QByteArray("k=stray\n[S]\nj=1\n"), "S", "k", "-"},
        {"line without =", QByteArray("[S]\njunk\nk=v\n"), "S", "junk", "-"},
        {"comment", QByteArray("[S]\n;k=v\n"), "S", "k", "-"},
        {"binary garbage", QByteArray("\x00\x01\xFF\x80[\x00]\x00=", 10), "S", "k", "-"},
        {"a lone surrogate keeps the lines apart",
         utf16 + Le("bad=") + QByteArray("\x00\xDD", 2) + Le("\r\n[T]\r\nz=1\r\n"), "T", "z", "1"},
    };
    ScratchDir dir;
    for (const Case &c : cases) {
        // All cases use the same file name, so each write replaces the last one and the object
        // must be made afresh to read it.
        const QString path = dir.write(QStringLiteral("bad.ini"), c.bytes);
        TMyIniFile ini(path);
        const QString got = ini.ReadString(c.section, c.key, QStringLiteral("-"));
        EXPECT_EQ(got, c.expected) << c.name;
    }
    TMyIniFile missing(dir.file(QStringLiteral("none.ini")));
    EXPECT_TRUE(missing.ReadSections().isEmpty());
    // A folder's path can be opened by name but not read as a file; it counts as an empty file and
    // not as an error.
    TMyIniFile folder(dir.path());
    EXPECT_TRUE(folder.ReadSections().isEmpty());
}

TEST(MyIniFile, ValuesSurviveARoundTripExactly)
{
    ScratchDir dir;
    const QString path = dir.file(QStringLiteral("v.ini"));
    // Each value could be misread when its line is parsed again: more equals signs, brackets,
    // blanks at either end, a semicolon, nothing at all, and characters outside ASCII, one of them
    // outside the 16-bit range.
    const QStringList values{
        QStringLiteral("a=b=c"),   QStringLiteral("ends with ]"), QStringLiteral("[v0]"),
        QStringLiteral("   three leading blanks"), QStringLiteral("trailing  "), QStringLiteral(";not a comment"),
        QString(),                 QStringLiteral("\u00E9\u4E2D\U0001F600"),
    };
    {
        TMyIniFile ini(path);
        for (int i = 0; i < values.size(); ++i)
            ini.WriteString(QStringLiteral("S"), QStringLiteral("k") + QString::number(i), values[i]);
        ASSERT_TRUE(ini.UpdateFile());
    }
    // A new object has to read the disk; the one that wrote the values would only show what it has
    // in memory.
    TMyIniFile again(path);
    // The default "-" tells an empty value from a missing one: the line for the null string has
    // its key and reads as empty text, not as "-".
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(again.ReadString(QStringLiteral("S"), QStringLiteral("k") + QString::number(i), QStringLiteral("-")),
                  values[i])
            << i;
    // The value "[v0]" is stored as "k2=[v0]", and a line with an equals sign must not open a
    // section.
    EXPECT_EQ(again.ReadSections(), QStringList{QStringLiteral("S")});
}

TEST(MyIniFile, ASectionHeaderStartsWithABracketEndsWithOneAndHoldsNoEquals)
{
    ScratchDir dir;
    // "[v0]=x]" begins and ends with a bracket, yet its equals sign makes it the key "[v0]" with
    // the value "x]". In the same way "[a=b]" is the key "[a" with the value "b]". Blanks around
    // "[T]" do not count.
    const QString path = dir.write(QStringLiteral("s.ini"), QByteArray("[S]\n[v0]=x]\n[a=b]\n  [T]  \nk=1\n"));
    TMyIniFile ini(path);
    EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("S"), QStringLiteral("T")}));
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("[v0]"), QString()), QStringLiteral("x]"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("[a"), QString()), QStringLiteral("b]"));
    // Section and key are both asked for in the other case, t for T and K for k, and are still
    // found.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("t"), QStringLiteral("K"), 0), 1);
}

TEST(MyIniFile, ALineBreakInAValueCannotMakeALineOfItsOwn)
{
    ScratchDir dir;
    const QString path = dir.file(QStringLiteral("n.ini"));
    {
        TMyIniFile ini(path);
        // Every line-break character becomes one blank, so CR LF leaves two and the single LF one,
        // and the text stays on its own line. Otherwise [Evil] would be read as a section next
        // time.
        ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("one\r\n[Evil]\nx=1"));
        ASSERT_TRUE(ini.UpdateFile());
    }
    TMyIniFile again(path);
    EXPECT_EQ(again.ReadSections(), QStringList{QStringLiteral("S")});
    EXPECT_EQ(again.ReadString(QStringLiteral("S"), QStringLiteral("k"), QString()),
              QStringLiteral("one  [Evil] x=1"));
}

TEST(MyIniFile, IntegersAndBooleansReadTheirDefaultsForAnythingElse)
{
    ScratchDir dir;
    const QString path = dir.write(QStringLiteral("i.ini"),
                                   QByteArray("[S]\na=12\nb=$1F\nc=x\nd=99999999999\ne=0\nf=-3\n"));
    TMyIniFile ini(path);
    const QString s = QStringLiteral("S");
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("a"), 5), 12);
    // A leading dollar sign marks hexadecimal: $1F is 1 * 16 + 15 = 31.
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("b"), 5), 31);
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("c"), 5), 5);
    // 99999999999 is beyond the largest 32-bit value, 2147483647; the default is returned, not a
    // cut-off number.
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("d"), 5), 5);
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("missing"), -1), -1);
    EXPECT_FALSE(ini.ReadBool(s, QStringLiteral("e"), true));
    // A boolean is read as a number, and whatever is not zero is true, so -3 counts as true. Text
    // that is no number gives the default, as for c below.
    EXPECT_TRUE(ini.ReadBool(s, QStringLiteral("f"), false));
    EXPECT_TRUE(ini.ReadBool(s, QStringLiteral("c"), true));
    EXPECT_FALSE(ini.ReadBool(s, QStringLiteral("missing"), false));
}

TEST(MyIniFile, ColoursReadInTheirThreeForms)
{
    ScratchDir dir;
    // A leading # is optional before a name or three dotted parts. Each dotted part keeps its low
    // eight bits, so 256.-1.513 becomes 0, 255, 1. A dollar sign is accepted for the whole number
    // only, not inside the dotted form.
    const QString path = dir.write(QStringLiteral("c.ini"), QByteArray("[C]\n"
                                                                        "dotted=255.0.128\n"
                                                                        "hashname=#clRed\n"
                                                                        "name=clBtnFace\n"
                                                                        "hex=$00804000\n"
                                                                        "hashdotted=#1.2.3\n"
                                                                        "wrapped=256.-1.513\n"
                                                                        "twoparts=1.2\n"
                                                                        "letters=a.b.c\n"
                                                                        "hexparts=$1.2.3\n"
                                                                        "nonsense=clNoSuch\n"));
    TMyIniFile ini(path);
    const QString c = QStringLiteral("C");
    // Olive is not the result of any good entry in the table, so reading it back means that the
    // entry was refused.
    const TColor fallback = clOlive;
    struct Case {
        const char *key;
        TColor expected;
    };
    const Case cases[] = {
        {"dotted", RGB(255, 0, 128)}, {"hashname", clRed},      {"name", clBtnFace},
        {"hex", TColor(0x00804000)},  {"hashdotted", RGB(1, 2, 3)}, {"wrapped", RGB(0, 255, 1)},
        {"twoparts", fallback},       {"letters", fallback},    {"hexparts", fallback},
        {"nonsense", fallback},       {"missing", fallback},
    };
    for (const Case &k : cases)
        EXPECT_EQ(ini.ReadColor(c, QString::fromLatin1(k.key), fallback), k.expected) << k.key;
    // The dotted form runs red, green, blue; the three parts are taken separately here in case RGB
    // and the reader had the order wrong in the same way.
    EXPECT_EQ(GetRValue(ini.ReadColor(c, QStringLiteral("dotted"), 0)), 255);
    EXPECT_EQ(GetGValue(ini.ReadColor(c, QStringLiteral("dotted"), 0)), 0);
    EXPECT_EQ(GetBValue(ini.ReadColor(c, QStringLiteral("dotted"), 0)), 128);

    // A colour with a known name is stored under that name; for the other one only the value that
    // comes back is fixed, not its spelling.
    ini.WriteColor(c, QStringLiteral("w1"), clWhite);
    ini.WriteColor(c, QStringLiteral("w2"), RGB(1, 2, 3));
    EXPECT_EQ(ini.ReadString(c, QStringLiteral("w1"), QString()), QStringLiteral("clWhite"));
    EXPECT_EQ(ini.ReadColor(c, QStringLiteral("w2"), 0), RGB(1, 2, 3));
}

TEST(MyIniFile, MultiStringsLeaveOutATrailingIndexOnly)
{
    ScratchDir dir;
    // The "i" entry is left out only when it is the last line and its value is a number. In
    // NotLast it comes first and in NoNumber it holds a word, so both stay as lines. "[v2]=i=4" is
    // an ordinary line whose text merely looks like an index.
    const QString path = dir.write(QStringLiteral("m.ini"), QByteArray("[Combo]\n[v0]=a\n[v1]=b=c\n[v2]=i=4\ni=1\n"
                                                                        "[NotLast]\ni=1\n[v0]=x\n"
                                                                        "[NoNumber]\n[v0]=x\ni=one\n"));
    TMyIniFile ini(path);
    QStringList lines;
    ini.ReadMultiString(QStringLiteral("Combo"), lines);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("a"), QStringLiteral("b=c"), QStringLiteral("i=4")}));
    ini.ReadMultiString(QStringLiteral("NotLast"), lines);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("1"), QStringLiteral("x")}));
    ini.ReadMultiString(QStringLiteral("NoNumber"), lines);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("x"), QStringLiteral("one")}));
    ini.ReadMultiString(QStringLiteral("Missing"), lines);
    // The list still held two lines from the call before, so reading a missing section has to
    // clear it.
    EXPECT_TRUE(lines.isEmpty());

    QStringList sixty;
    for (int i = 0; i < 60; ++i)
        sixty.append(QStringLiteral("line ") + QString::number(i));
    // Of the sixty lines the first fifty are kept, as [v0] to [v49]. The section is replaced and
    // not added to: the old "i=1" is gone afterwards.
    ini.WriteMultiStringMax(QStringLiteral("Combo"), sixty, 50);
    ini.ReadMultiString(QStringLiteral("Combo"), lines);
    EXPECT_EQ(lines, sixty.mid(0, 50));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Combo"), QStringLiteral("[v49]"), QString()), QStringLiteral("line 49"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Combo"), QStringLiteral("[v50]")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Combo"), QStringLiteral("i")));

    // An empty list still leaves its section behind, so a list that was emptied can be told from
    // one that was never stored.
    ini.WriteMultiString(QStringLiteral("Emptied"), {});
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("Emptied")));
}

// ---------------------------------------------------------------- the walker

namespace {

// A form with one control of every kind the walker knows.
struct TTestForm {
    TTestForm()
    {
        form = std::make_unique<QWidget>();
        form->setObjectName(QStringLiteral("MainForm"));
        auto *layout = new QVBoxLayout(form.get());
        // Names the control and gives it to the layout, which makes it a child of the form. The
        // name matters because it becomes the section in the file.
        auto add = [&](QWidget *w, const char *name) {
            w->setObjectName(QString::fromLatin1(name));
            layout->addWidget(w);
        };
        add(checkBox = new QCheckBox(QStringLiteral("x")), "CheckBoxX");
        add(radio = new QRadioButton(QStringLiteral("r")), "RadioButton1");
        add(radioGroup = new TRadioGroup, "RadioGroup1");
        radioGroup->SetItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        add(checkGroup = new TCheckGroup, "CheckGroup1");
        checkGroup->SetItems({QStringLiteral("p"), QStringLiteral("q"), QStringLiteral("r")});
        add(spin = new QSpinBox, "SpinEdit1");
        // The ranges are wider than any value used, so a spin box does not clamp a value by itself
        // and hide what the loader did.
        spin->setRange(-1000, 1000);
        add(floatSpin = new QDoubleSpinBox, "FloatSpin1");
        // Wide enough for the 12345678901 of a later test, so its refusal there must come from the
        // loader and not from the box's limits.
        floatSpin->setRange(-1e12, 1e12);
        add(combo = new QComboBox, "ComboBox1");
        add(edit = new QLineEdit, "Edit1");
        add(password = new QLineEdit, "ProxyPassword");
        password->setEchoMode(QLineEdit::Password);
        add(memo = new QPlainTextEdit, "Memo1");
        add(date = new QDateEdit, "DateEdit1");
        add(folder = new TFolderNameEdit, "FolderEdit1");
        add(file = new TFileNameEdit, "FileEdit1");
        add(files = new TFileNameEdit, "FilesEdit1");
        files->SetMultiSelect(true);
        add(list = new QListWidget, "ListBox1");
        // List boxes are not saved. The two items are there to show that a load leaves them alone,
        // even when the file has a section of that name.
        list->addItems({QStringLiteral("keep"), QStringLiteral("me")});
        // A control without an object name has no section to go to, so neither saving nor loading
        // may touch it.
        unnamed = new QCheckBox(QStringLiteral("no name"));
        layout->addWidget(unnamed);
        // An unnamed container: what it holds is still walked.
        auto *box = new QGroupBox;
        auto *inside = new QVBoxLayout(box);
        inner = new QCheckBox(QStringLiteral("inner"));
        inner->setObjectName(QStringLiteral("InnerCheck"));
        inside->addWidget(inner);
        layout->addWidget(box);
    }

    // Owns the form and through it all the controls below, which are plain pointers to its
    // children and are not to be deleted or used after the form is gone.
    std::unique_ptr<QWidget> form;
    QCheckBox *checkBox, *unnamed, *inner;
    QRadioButton *radio;
    TRadioGroup *radioGroup;
    TCheckGroup *checkGroup;
    QSpinBox *spin;
    QDoubleSpinBox *floatSpin;
    QComboBox *combo;
    QLineEdit *edit, *password;
    QPlainTextEdit *memo;
    QDateEdit *date;
    TFolderNameEdit *folder;
    TFileNameEdit *file, *files;
    QListWidget *list;
};

// Makes numbered lines, so a memo cut at fifty can be compared with Lines(50) and a wrong order or
// a missing line would show.
QStringList Lines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(QStringLiteral("memo line ") + QString::number(i));
    return lines;
}

// Gives each test its own folder, with a subfolder playing the part of the drive the program runs
// from, and takes back the global hooks afterwards.
class IniWalker : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The closing slash belongs to the drive: what follows it is the part kept in the file, as
        // in "app_drive$here".
        drive = dir.path() + QStringLiteral("/driveX/");
        QDir().mkpath(drive);
        // The lambda reads the member on every call, so a test can move the program to another
        // drive simply by assigning `drive`.
        ProgramDriveSource = [this] { return drive; };
    }
    void TearDown() override
    {
        // The hook captured this fixture, which is about to be destroyed, so it must not stay
        // behind for the next test.
        ProgramDriveSource = nullptr;
        SetPasswordProtector(nullptr);
    }
    // Fills every control, as a user would.
    void Fill(TTestForm &f)
    {
        f.checkBox->setChecked(true);
        f.radio->setChecked(true);
        f.radioGroup->SetItemIndex(2);
        f.checkGroup->SetChecked(0, true);
        f.checkGroup->SetChecked(2, true);
        f.spin->setValue(42);
        f.floatSpin->setValue(3.25);
        f.combo->addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
        f.combo->setCurrentIndex(1);
        f.edit->setText(QStringLiteral("  hello = world ]"));
        // Ten lines more than the fifty that are stored for a memo, so that the cut is tested too.
        f.memo->setPlainText(Lines(60).join(QLatin1Char('\n')));
        f.date->setDate(QDate(2024, 3, 5));
        // Ticked although it has no name: in the loaded form it must still be unticked, which
        // shows that it was not carried over.
        f.unnamed->setChecked(true);
        f.inner->setChecked(true);
    }
    // The cfg folder does not exist at first. Saving a form has to create it, while tests that
    // write the file themselves make it first.
    QString Ini() const { return dir.file(QStringLiteral("cfg/tool.ini")); }

    ScratchDir dir;
    QString drive;
};

class TReversingProtector : public TPasswordProtector {
public:
    bool Protect(const QString &password, QString &stored) override
    {
        // Writes a marker, then the characters from last to first, each with some bits flipped:
        // "ab" becomes "sealed:74", as 0x62 ^ 0x55 is '7' and 0x61 ^ 0x55 is '4'.
        stored = QStringLiteral("sealed:");
        for (qsizetype i = password.size() - 1; i >= 0; --i)
            stored += QChar(password[i].unicode() ^ 0x55);
        return true;
    }
    bool Unprotect(const QString &stored, QString &password) override
    {
        // Text without the marker was not made by Protect, so it is refused and the caller's
        // string is left as it was.
        if (!stored.startsWith(QLatin1String("sealed:")))
            return false;
        password.clear();
        // Goes backwards and stops at index 7, the length of the marker. Reading in reverse undoes
        // the reversal, and the same flip applied twice cancels out.
        for (qsizetype i = stored.size() - 1; i >= 7; --i)
            password += QChar(stored[i].unicode() ^ 0x55);
        return true;
    }
};

}  // namespace

TEST_F(IniWalker, ControlsComeBackAfterCloseAndRestart)
{
    {
        // The first form is destroyed at the end of the block, so nothing but the file can carry
        // values into the second one.
        TTestForm first;
        Fill(first);
        ASSERT_TRUE(SaveFormSettingsToIni(first.form.get(), Ini()));
    }
    TTestForm second;
    ReadFormSettingsFromIni(second.form.get(), Ini());
    EXPECT_TRUE(second.checkBox->isChecked());
    EXPECT_TRUE(second.radio->isChecked());
    EXPECT_EQ(second.radioGroup->ItemIndex(), 2);
    EXPECT_TRUE(second.checkGroup->Checked(0));
    EXPECT_FALSE(second.checkGroup->Checked(1));
    EXPECT_TRUE(second.checkGroup->Checked(2));
    EXPECT_EQ(second.spin->value(), 42);
    EXPECT_DOUBLE_EQ(second.floatSpin->value(), 3.25);
    // The second form's combo box starts empty, so its items as well as its choice have to come
    // from the file.
    ASSERT_EQ(second.combo->count(), 3);
    EXPECT_EQ(second.combo->currentIndex(), 1);
    EXPECT_EQ(second.combo->itemText(2), QStringLiteral("three"));
    EXPECT_EQ(second.edit->text(), QStringLiteral("  hello = world ]"));
    // Sixty lines were typed in, but only the first fifty are stored.
    EXPECT_EQ(second.memo->toPlainText(), Lines(50).join(QLatin1Char('\n')));
    EXPECT_EQ(second.date->date(), QDate(2024, 3, 5));
    EXPECT_TRUE(second.inner->isChecked());
    EXPECT_FALSE(second.unnamed->isChecked());
}

TEST_F(IniWalker, EachControlGetsASectionWithItsKeys)
{
    TTestForm f;
    Fill(f);
    ASSERT_TRUE(SaveFormSettingsToIni(f.form.get(), Ini()));
    TMyIniFile ini(Ini());
    const QStringList sections = ini.ReadSections();
    // This loop finds missing sections and the count after it finds extra ones; both are needed to
    // show exactly which controls are saved.
    for (const char *name : {"CheckBoxX", "RadioButton1", "RadioGroup1", "CheckGroup1", "SpinEdit1", "FloatSpin1",
                             "ComboBox1", "Edit1", "ProxyPassword", "Memo1", "DateEdit1", "FolderEdit1", "FileEdit1",
                             "FilesEdit1", "InnerCheck"})
        EXPECT_TRUE(sections.contains(QString::fromLatin1(name))) << name;
    // Skipped: the list box, the unnamed control, the inner buttons of the groups.
    EXPECT_EQ(sections.size(), 15) << sections.join(QLatin1Char(',')).toStdString();

    // Reads "-" for a key that is absent, so that can be told from a key with an empty value.
    auto value = [&](const char *section, const char *key) {
        return ini.ReadString(QString::fromLatin1(section), QString::fromLatin1(key), QStringLiteral("-"));
    };
    EXPECT_EQ(value("CheckBoxX", "checked"), QStringLiteral("1"));
    // Every box of a check group gets its own key, also when it is not ticked, so a load can clear
    // a tick as well as set one.
    EXPECT_EQ(value("CheckGroup1", "checked0"), QStringLiteral("1"));
    EXPECT_EQ(value("CheckGroup1", "checked1"), QStringLiteral("0"));
    EXPECT_EQ(value("RadioGroup1", "i"), QStringLiteral("2"));
    EXPECT_EQ(value("SpinEdit1", "value"), QStringLiteral("42"));
    EXPECT_EQ(value("Edit1", "text"), QStringLiteral("  hello = world ]"));
    EXPECT_EQ(value("ComboBox1", "[v0]"), QStringLiteral("one"));
    EXPECT_EQ(value("ComboBox1", "[v2]"), QStringLiteral("three"));
    EXPECT_EQ(value("ComboBox1", "i"), QStringLiteral("1"));
    EXPECT_EQ(value("ComboBox1", "[v3]"), QStringLiteral("-"));
    // The fifty stored lines are numbered from 0, so [v49] is the last and [v50] must be missing.
    EXPECT_EQ(value("Memo1", "[v49]"), QStringLiteral("memo line 49"));
    EXPECT_EQ(value("Memo1", "[v50]"), QStringLiteral("-"));
    // Three items and the index "i" make four lines; there is no other key.
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("ComboBox1")).size(), 4);
}

TEST_F(IniWalker, SectionsOfControlsNoLongerOnTheFormSurvive)
{
    {
        TMyIniFile ini(Ini());
        QDir().mkpath(dir.file(QStringLiteral("cfg")));
        ini.WriteString(QStringLiteral("OldControl"), QStringLiteral("text"), QStringLiteral("kept"));
        ASSERT_TRUE(ini.UpdateFile());
    }
    TTestForm f;
    // The form has no control called OldControl, so a save must begin from what the file already
    // holds and replace only the sections of its own controls.
    ASSERT_TRUE(SaveFormSettingsToIni(f.form.get(), Ini()));
    EXPECT_EQ(TMyIniFile(Ini()).ReadString(QStringLiteral("OldControl"), QStringLiteral("text"), QString()),
              QStringLiteral("kept"));
}

TEST_F(IniWalker, ValuesThatDoNotFitAreDropped)
{
    QDir().mkpath(dir.file(QStringLiteral("cfg")));
    // Each section has a value its control cannot take: index 7 in a group of three, a negative
    // choice, a number of eleven digits, words where a date or a number belongs, and a section for
    // a list box, which is not loaded at all.
    dir.write(QStringLiteral("cfg/tool.ini"), QByteArray("[RadioGroup1]\ni=7\n"
                                                         "[ComboBox1]\n[v0]=a\n[v1]=b\ni=-4\n"
                                                         "[FloatSpin1]\ntext=12345678901\n"
                                                         "[DateEdit1]\ntext=not a date\n"
                                                         "[ListBox1]\n[v0]=injected\n"
                                                         "[SpinEdit1]\nvalue=lots\n"));
    TTestForm f;
    // These differ from what a new form shows, so a value that was kept can be told from one that
    // was reset.
    f.radioGroup->SetItemIndex(1);
    f.floatSpin->setValue(2.5);
    f.date->setDate(QDate(2001, 2, 3));
    f.spin->setValue(9);
    ReadFormSettingsFromIni(f.form.get(), Ini());
    EXPECT_EQ(f.radioGroup->ItemIndex(), 1);
    // The items are good even though the index is not, so they are loaded and only the choice is
    // dropped.
    EXPECT_EQ(f.combo->count(), 2);
    EXPECT_EQ(f.combo->currentIndex(), 0);  // the box's own choice once filled
    EXPECT_DOUBLE_EQ(f.floatSpin->value(), 2.5);
    EXPECT_EQ(f.date->date(), QDate(2001, 2, 3));
    EXPECT_EQ(f.list->count(), 2);
    EXPECT_EQ(f.list->item(0)->text(), QStringLiteral("keep"));
    EXPECT_EQ(f.spin->value(), 0);  // a section with an unreadable value reads the default
}

TEST_F(IniWalker, AControlTheFileDoesNotKnowKeepsItsDesignedState)
{
    QDir().mkpath(dir.file(QStringLiteral("cfg")));
    // Only the spin box has a section. The ticked box and the combo's item were set by the form
    // itself and must not be replaced by defaults.
    dir.write(QStringLiteral("cfg/tool.ini"), QByteArray("[SpinEdit1]\nvalue=5\n"));
    TTestForm f;
    f.checkBox->setChecked(true);
    f.combo->addItems({QStringLiteral("designed")});
    ReadFormSettingsFromIni(f.form.get(), Ini());
    EXPECT_EQ(f.spin->value(), 5);
    EXPECT_TRUE(f.checkBox->isChecked());
    EXPECT_EQ(f.combo->count(), 1);
}

TEST_F(IniWalker, AMissingFileTouchesNothing)
{
    TTestForm f;
    f.checkBox->setChecked(true);
    f.edit->setText(QStringLiteral("mine"));
    ReadFormSettingsFromIni(f.form.get(), Ini());
    EXPECT_TRUE(f.checkBox->isChecked());
    EXPECT_EQ(f.edit->text(), QStringLiteral("mine"));
    // Loading only reads: it must not leave an empty settings file behind.
    EXPECT_FALSE(QFile::exists(Ini()));
}

TEST_F(IniWalker, AnEditableComboKeepsWhatWasTypedAmongItsItems)
{
    TTestForm f;
    f.combo->setEditable(true);
    f.combo->addItems({QStringLiteral("a"), QStringLiteral("b")});
    // This text is not among the items. Saving stores it as a further one and as the choice, which
    // is why the second form ends up with three items.
    f.combo->setEditText(QStringLiteral("typed"));
    ASSERT_TRUE(SaveFormSettingsToIni(f.form.get(), Ini()));
    TTestForm g;
    g.combo->setEditable(true);
    ReadFormSettingsFromIni(g.form.get(), Ini());
    ASSERT_EQ(g.combo->count(), 3);
    EXPECT_EQ(g.combo->currentText(), QStringLiteral("typed"));
}

TEST_F(IniWalker, APasswordIsNeverWrittenInClear)
{
    const QString secret = QStringLiteral("s3cret-pass");
    // Decodes the file before searching, because in UTF-16 each letter is followed by a zero byte
    // and a search of the raw bytes would miss the password even if it were there. It reads the
    // file again on each call.
    auto savedText = [&] {
        return Utf16Text(ScratchDir::read(Ini()));
    };
    {
        // No protector: the password is not kept at all.
        TTestForm f;
        f.password->setText(secret);
        ASSERT_TRUE(SaveFormSettingsToIni(f.form.get(), Ini()));
        EXPECT_FALSE(savedText().contains(secret));
        TTestForm g;
        ReadFormSettingsFromIni(g.form.get(), Ini());
        EXPECT_TRUE(g.password->text().isEmpty());
    }
    TReversingProtector protector;
    // Registered by address, so the object has to live as long as forms are saved or loaded; the
    // fixture's TearDown unregisters it.
    SetPasswordProtector(&protector);
    {
        TTestForm f;
        f.password->setText(secret);
        ASSERT_TRUE(SaveFormSettingsToIni(f.form.get(), Ini()));
        EXPECT_FALSE(savedText().contains(secret));
        // The marker shows that the protected form was written. Without this check, a save that
        // simply left the password out would pass the line above.
        EXPECT_TRUE(savedText().contains(QStringLiteral("sealed:")));
        TTestForm g;
        ReadFormSettingsFromIni(g.form.get(), Ini());
        EXPECT_EQ(g.password->text(), secret);
    }
    {
        // A stored value that cannot be unprotected loads empty.
        TMyIniFile ini(Ini());
        ini.WriteString(QStringLiteral("ProxyPassword"), QStringLiteral("text"), QStringLiteral("plain text"));
        ASSERT_TRUE(ini.UpdateFile());
        TTestForm g;
        // Filled beforehand to show that the field is emptied: an unreadable password clears the
        // control, unlike an unreadable date, which leaves it as it was.
        g.password->setText(QStringLiteral("before"));
        ReadFormSettingsFromIni(g.form.get(), Ini());
        EXPECT_TRUE(g.password->text().isEmpty());
    }
}

// ---------------------------------------------------------------- stored paths

TEST_F(IniWalker, AFolderOnTheProgramDriveFollowsTheDrive)
{
    // The folder must really exist, because a stored folder that cannot be found loads as empty.
    QDir().mkpath(drive + QStringLiteral("Corpora/English"));
    {
        TTestForm f;
        f.folder->SetText(drive + QStringLiteral("Corpora/English"));
        ASSERT_TRUE(SaveFormSettingsToIni(f.form.get(), Ini()));
        EXPECT_EQ(TMyIniFile(Ini()).ReadString(QStringLiteral("FolderEdit1"), QStringLiteral("text"), QString()),
                  QStringLiteral("app_drive$Corpora/English"));
    }
    // Run from another mount point: the folder is found there when it exists.
    const QString other = dir.path() + QStringLiteral("/driveY/");
    QDir().mkpath(other + QStringLiteral("Corpora/English"));
    // From here on the hook reports the other drive, and the same stored text has to lead there
    // without being saved again.
    drive = other;
    {
        TTestForm f;
        ReadFormSettingsFromIni(f.form.get(), Ini());
        EXPECT_EQ(f.folder->Text(), other + QStringLiteral("Corpora/English"));
    }
    QDir(other + QStringLiteral("Corpora")).removeRecursively();
    {
        TTestForm f;
        // The text set by the form does not survive: the section exists, so a folder that has gone
        // gives an empty field, not the designed one.
        f.folder->SetText(QStringLiteral("designed"));
        ReadFormSettingsFromIni(f.form.get(), Ini());
        EXPECT_TRUE(f.folder->Text().isEmpty());
    }
}

TEST_F(IniWalker, AFileEditWhoseFileWentLoadsItsFolder)
{
    // The folder is made apart from the file and stays when the file is removed, which is the
    // situation the last block needs.
    QDir().mkpath(drive + QStringLiteral("texts"));
    const QString file = dir.write(QStringLiteral("driveX/texts/a.txt"), "text");
    {
        TTestForm f;
        f.file->SetText(file);
        ASSERT_TRUE(SaveFormSettingsToIni(f.form.get(), Ini()));
    }
    {
        TTestForm f;
        ReadFormSettingsFromIni(f.form.get(), Ini());
        EXPECT_EQ(f.file->Text(), file);
    }
    // Only the file goes. The field then shows "texts/" on the drive, closing slash included, so
    // the user starts in the right place.
    QFile::remove(file);
    {
        TTestForm f;
        ReadFormSettingsFromIni(f.form.get(), Ini());
        EXPECT_EQ(f.file->Text(), drive + QStringLiteral("texts/"));
    }
}

TEST_F(IniWalker, SeveralFilesKeepTheirListAndText)
{
    const QString a = dir.write(QStringLiteral("driveX/a.txt"), "a");
    const QString b = dir.write(QStringLiteral("driveX/b.txt"), "b");
    {
        TTestForm f;
        f.files->SetFiles({a, b});
        f.files->SetText(a);
        ASSERT_TRUE(SaveFormSettingsToIni(f.form.get(), Ini()));
        TMyIniFile ini(Ini());
        // The list entries and the text share one section, the entries under [v0] and [v1] and the
        // text under "text", and each path is stored relative to the drive.
        EXPECT_EQ(ini.ReadString(QStringLiteral("FilesEdit1"), QStringLiteral("[v1]"), QString()),
                  QStringLiteral("app_drive$b.txt"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("FilesEdit1"), QStringLiteral("text"), QString()),
                  QStringLiteral("app_drive$a.txt"));
    }
    // Two restarts: the text never joins the file list.
    for (int run = 0; run < 2; ++run) {
        TTestForm f;
        // The designed entry must be replaced by the stored list, not kept in front of it.
        f.files->SetFiles({QStringLiteral("designed")});
        ReadFormSettingsFromIni(f.form.get(), Ini());
        EXPECT_EQ(f.files->Files(), (QStringList{a, b}));
        EXPECT_EQ(f.files->Text(), a);
        // Saves what was just loaded, so the second run reads the first one's output. Were the
        // text taken for a list line, the list would have three entries there.
        ASSERT_TRUE(SaveFormSettingsToIni(f.form.get(), Ini()));
    }
}

TEST_F(IniWalker, StoredPathsFollowTheDriveRuleAndStayText)
{
    QDir().mkpath(drive + QStringLiteral("here"));
    struct Case {
        QString path;
        QString stored;
    };
    // Only a path that begins with the drive is rewritten. The drive alone leaves nothing after
    // the marker, and empty, relative and Windows paths are stored as they are.
    const Case cases[] = {
        {drive + QStringLiteral("here"), QStringLiteral("app_drive$here")},
        {drive, QStringLiteral("app_drive$")},
        {QString(), QString()},
        {QStringLiteral("C:\\Corpora\\x.txt"), QStringLiteral("C:\\Corpora\\x.txt")},
        {QStringLiteral("relative/x.txt"), QStringLiteral("relative/x.txt")},
        // The prefix test is case-sensitive, as the file system is.
        {drive.toUpper() + QStringLiteral("here"), drive.toUpper() + QStringLiteral("here")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MakeStoredPath(c.path), c.stored) << c.path.toStdString();

    // The second argument is true for a file and false for a folder. The folder was created above,
    // so it resolves to its place on the drive.
    EXPECT_EQ(ResolveStoredPath(QStringLiteral("app_drive$here"), false), drive + QStringLiteral("here"));
    // Only at the very start and only in that case.
    EXPECT_EQ(ResolveStoredPath(QStringLiteral("APP_DRIVE$here"), true), QStringLiteral("APP_DRIVE$here"));
    EXPECT_EQ(ResolveStoredPath(QStringLiteral("x/app_drive$here"), true), QStringLiteral("x/app_drive$here"));
    // Windows and odd paths stay as they are for a file, and are gone for a folder.
    EXPECT_EQ(ResolveStoredPath(QStringLiteral("C:\\Corpora\\x.txt"), true), QStringLiteral("C:\\Corpora\\x.txt"));
    // The same kind of path that was returned unchanged for a file gives an empty text as a
    // folder, because no such folder exists here.
    EXPECT_EQ(ResolveStoredPath(QStringLiteral("C:\\Corpora"), false), QString());
    EXPECT_EQ(ResolveStoredPath(QString(), true), QString());
    // A file stored where a folder is expected still loads.
    const QString file = dir.write(QStringLiteral("driveX/here/f.txt"), "f");
    EXPECT_EQ(ResolveStoredPath(QStringLiteral("app_drive$here/f.txt"), false), file);
    // Nothing is made on the way.
    EXPECT_EQ(ResolveStoredPath(drive + QStringLiteral("gone/deeper/f.txt"), true),
              drive + QStringLiteral("gone/deeper/f.txt"));
    // Resolving a path may look at the disk but must not create the folders it names.
    EXPECT_FALSE(QFileInfo::exists(drive + QStringLiteral("gone")));
}

// ---------------------------------------------------------------- failed saves

namespace {

// Keeps the log switched off and without a file between tests, since both are globals that the
// last test changes.
class FailedSave : public ::testing::Test {
protected:
    void SetUp() override { keeping_log = false; }
    void TearDown() override
    {
        SetLogFilename(QString());
        keeping_log = false;
    }
    ScratchDir dir;
};

}  // namespace

TEST_F(FailedSave, OldFileStaysWholeAndTheFailureIsReportedOnce)
{
    struct Case {
        const char *name;
        // Prepared inside the loop and not in the table, so each case sets up its file and
        // permissions just before its own save.
        std::function<QString()> prepare;  // the ini file; a null string skips the case
    };
    // The box is stored as unticked while the form ticks it, so a save that got through would
    // change these bytes.
    const QByteArray oldBytes = FileOf("[CheckBoxX]\r\nchecked=0\r\n\r\n");
    // In the first case 250 letters and ".ini" make a name of 254 bytes, just within the 255 that
    // common Linux file systems allow; any longer name beside it is refused. In the second the old
    // file can be read but the folder takes no new one.
    const Case cases[] = {
        {"no room for the temporary file's name",
         [&] {
             // The file's own name fits the file system, the temporary
             // name beside it does not.
             return dir.write(QString(250, QLatin1Char('n')) + QStringLiteral(".ini"), oldBytes);
         }},
        {"read-only folder",
         [&]() -> QString {
             // Permissions do not hold back the super-user, so the save would succeed there and
             // the case would prove nothing.
             if (::geteuid() == 0)
                 return QString();  // the super-user writes anywhere
             QDir().mkpath(dir.file(QStringLiteral("ro")));
             const QString path = dir.write(QStringLiteral("ro/tool.ini"), oldBytes);
             QFile::setPermissions(dir.file(QStringLiteral("ro")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
             return path;
         }},
    };
    for (const Case &c : cases) {
        const QString path = c.prepare();
        if (path.isNull())
            continue;
        // Made anew for each case, so the count of one notice belongs to that case alone. The
        // scope is declared second and ends first, before the recorder it refers to.
        TRecordingNotifier recorder;
        TScopedNotifier scope(recorder);
        {
            TTestForm f;
            f.checkBox->setChecked(true);
            EXPECT_FALSE(SaveFormSettingsToIni(f.form.get(), path)) << c.name;
        }  // the form goes on closing
        EXPECT_EQ(ScratchDir::read(path), oldBytes) << c.name;
        ASSERT_EQ(recorder.notices.size(), 1) << c.name;
        EXPECT_EQ(recorder.notices[0].kind, TNoticeKind::Error);
        EXPECT_EQ(recorder.notices[0].text, QStringLiteral("Can't write to ") + path);
        EXPECT_EQ(recorder.notices[0].buttons, QList<int>{nbCancel});
        // Gives write permission back, as otherwise the contents of the read-only folder could not
        // be removed when the scratch folder is cleaned up.
        QFile::setPermissions(QFileInfo(path).absolutePath(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Hidden files are listed as well, as a temporary file may begin with a dot. The one file
    // expected is the long-named one; the folder "ro" is not a file and is not counted.
    const QStringList leftovers = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(leftovers.size(), 1) << leftovers.join(QLatin1Char(',')).toStdString();
}

TEST_F(FailedSave, AFolderThatCannotBeMadeIsReportedToo)
{
    // A plain file stands where a folder is needed, so creating the folder fails for every user,
    // the super-user included.
    const QString blocker = dir.write(QStringLiteral("blocker"), "a file, not a folder");
    TRecordingNotifier recorder;
    TScopedNotifier scope(recorder);
    TTestForm f;
    EXPECT_FALSE(SaveFormSettingsToIni(f.form.get(), blocker + QStringLiteral("/sub/tool.ini")));
    EXPECT_EQ(recorder.notices.size(), 1);
    // The attempt to make a folder of that name must not replace or empty the file in its way.
    EXPECT_EQ(ScratchDir::read(blocker), QByteArray("a file, not a folder"));
}

TEST_F(FailedSave, WithNoWindowLeftTheFailureGoesToTheLog)
{
    const QString log = dir.write(QStringLiteral("log.txt"), QByteArray());
    SetLogFilename(log);
    // Logging needs both the file name and this switch; the fixture turns them off again.
    keeping_log = true;
    const QString path = dir.write(QString(250, QLatin1Char('m')) + QStringLiteral(".ini"), "old");
    TRecordingNotifier recorder;
    TScopedNotifier scope(recorder);
    // A null form means there is no window to show a notice on, so the message is expected in the
    // log and the recorder has to stay empty.
    EXPECT_FALSE(SaveFormSettingsToIni(nullptr, path));
    EXPECT_TRUE(recorder.notices.isEmpty());
    const QString logged = QString::fromUtf8(ScratchDir::read(log));
    EXPECT_EQ(logged.count(QStringLiteral("Can't write to ")), 1) << logged.toStdString();
    // As with a form, the save that failed leaves the old content whole.
    EXPECT_EQ(ScratchDir::read(path), QByteArray("old"));
}
