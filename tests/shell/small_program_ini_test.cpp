/*
 * Checks where a small program keeps its settings file and that a form's controls survive being
 * saved to it and loaded again. The fixture replaces the two sources from which the paths are
 * worked out, the documents folder and the program's own file, so the files these tests write stay
 * in a scratch folder. A test moves the program or loses the documents folder by changing a
 * member, and the next path asked for follows it.
 */
#include "shell/small_program_ini.h"

#include "outside/rtl_exceptions.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

using testsupport::ScratchDir;

namespace {

// Points the documents folder and the program file at a scratch folder for
// one test and puts the real ones back afterwards.
class SmallProgramIni : public ::testing::Test {
protected:
    void SetUp() override
    {
        documents = dir.file(QStringLiteral("Documents"));
        // Both lambdas read the members when they are called, so a change made in the middle of a
        // test takes effect without setting the source again.
        DocumentsFolderSource = [this] { return documents; };
        SmallProgramFileSource = [this] { return program; };
    }
    // The sources hold a pointer to this fixture, which is destroyed after the test, so they must
    // not outlive it.
    void TearDown() override
    {
        DocumentsFolderSource = nullptr;
        SmallProgramFileSource = nullptr;
    }

    ScratchDir dir;
    QString documents;
    // Just a path to derive names from; no file has to exist there.
    QString program = QStringLiteral("/opt/suite/bin/diskkit");
};

// A form with a control of each kind the pages persist, at its designed
// defaults.
struct SmallForm {
    // The children belong to form, and the three pointers merely refer to them. Two SmallForm
    // objects have the same object names, so one can load what the other saved.
    SmallForm()
    {
        form.setObjectName(QStringLiteral("Form1"));
        check = new QCheckBox(&form);
        check->setObjectName(QStringLiteral("CheckBoxCompress"));
        spin = new QSpinBox(&form);
        spin->setObjectName(QStringLiteral("ElSpinEditChunkSize"));
        // The range has to come before the value: a new QSpinBox stops at 99 and would cut 1000
        // down to that.
        spin->setRange(100, 10000000);
        spin->setValue(1000);
        edit = new QLineEdit(QStringLiteral("*.TXT"), &form);
        edit->setObjectName(QStringLiteral("EditRenameMask"));
    }
    QWidget form;
    QCheckBox *check;
    QSpinBox *spin;
    QLineEdit *edit;
};

}  // namespace

TEST_F(SmallProgramIni, UserFolderLiesInTheDocumentsFolder)
{
    // The trailing slash must be gone from the result, or the user folder's path would contain it
    // twice.
    documents += QStringLiteral("/");
    EXPECT_EQ(GetMyDocumentsFolder(), dir.file(QStringLiteral("Documents")));
    EXPECT_EQ(GetUserFolder(), dir.file(QStringLiteral("Documents/mvelin6")));
    EXPECT_FALSE(QDir(GetUserFolder()).exists()) << "naming the folder must not create it";
}

TEST_F(SmallProgramIni, NoDocumentsFolderRaisesTheMessage)
{
    documents.clear();
    // Wrapping the lambdas in std::function gives the list a single element type.
    for (const auto &call : {std::function<void()>([] { GetMyDocumentsFolder(); }),
                             std::function<void()>([] { GetUserFolder(); }),
                             std::function<void()>([] { SmallProgramIniFilename(true); })}) {
        try {
            call();
            // Reached only when the call returned normally. It records the failure and lets the
            // loop go on to the other calls.
            ADD_FAILURE() << "no exception";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Couldn't find My Documents folder location."));
        }
    }
    // Beside the program the documents folder is not needed.
    EXPECT_EQ(SmallProgramIniFilename(false), QStringLiteral("/opt/suite/bin/diskkit.ini"));
}

TEST_F(SmallProgramIni, FileIsTheProgramNameWithIniWhereverTheProgramLies)
{
    struct Case {
        const char *program;
        const char *inUserFolder;  // below the documents folder
        const char *beside;
    };
    // Only an extension of the file name is replaced: "contrastor.bin" becomes "contrastor.ini",
    // while the dot in the folder "/a.b" is left alone.
    const Case cases[] = {
        {"/opt/suite/bin/diskkit", "mvelin6/diskkit.ini", "/opt/suite/bin/diskkit.ini"},
        {"/home/u/elsewhere/diskkit", "mvelin6/diskkit.ini", "/home/u/elsewhere/diskkit.ini"},
        {"/usr/bin/contrastor.bin", "mvelin6/contrastor.ini", "/usr/bin/contrastor.ini"},
        {"/a.b/tool", "mvelin6/tool.ini", "/a.b/tool.ini"},
    };
    for (const Case &c : cases) {
        program = QString::fromUtf8(c.program);
        EXPECT_EQ(SmallProgramIniFilename(true), documents + QLatin1Char('/') + QString::fromUtf8(c.inUserFolder))
            << c.program;
        EXPECT_EQ(SmallProgramIniFilename(false), QString::fromUtf8(c.beside)) << c.program;
    }
}

TEST_F(SmallProgramIni, StateSurvivesARestartFromAnotherProgramFolder)
{
    {
        // Each value differs from the designed default, so a load that does nothing cannot pass.
        // The block destroys this form before the second is made, as a restart would.
        SmallForm first;
        first.check->setChecked(true);
        first.spin->setValue(2500);
        first.edit->setText(QStringLiteral("*.xml;baby??.doll"));
        ASSERT_TRUE(SaveFormState(&first.form, true));
    }
    const QString ini = documents + QStringLiteral("/mvelin6/diskkit.ini");
    const QByteArray bytes = ScratchDir::read(ini);
    ASSERT_FALSE(bytes.isEmpty()) << "the user folder is made on the first save";
    EXPECT_EQ(bytes.left(4), testsupport::hexBytes("FF FE 41 00")) << "UTF-16 with its header lines";

    // A new folder but the same program name, which leads to the same file in the user folder.
    program = QStringLiteral("/mnt/stick/diskkit");
    SmallForm second;
    LoadFormState(&second.form, true);
    EXPECT_TRUE(second.check->isChecked());
    EXPECT_EQ(second.spin->value(), 2500);
    EXPECT_EQ(second.edit->text(), QStringLiteral("*.xml;baby??.doll"));
}

TEST_F(SmallProgramIni, FirstStartOrADamagedFileKeepsTheDefaults)
{
    SmallForm fresh;
    LoadFormState(&fresh.form, true);
    EXPECT_FALSE(fresh.check->isChecked());
    EXPECT_EQ(fresh.spin->value(), 1000);
    EXPECT_EQ(fresh.edit->text(), QStringLiteral("*.TXT"));
    EXPECT_FALSE(QFile::exists(SmallProgramIniFilename(true))) << "loading creates nothing";

    // The load above created nothing, so the folder has to be made before the damaged file can be
    // written.
    ASSERT_TRUE(QDir().mkpath(GetUserFolder()));
    QFile damaged(SmallProgramIniFilename(true));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // A UTF-16 byte-order mark, "[Ch", a lone high surrogate, "=" and half a unit.
    damaged.write(testsupport::hexBytes("FF FE 5B 00 43 00 68 00 00 D8 3D 00 FF"));
    damaged.close();
    SmallForm afterDamage;
    EXPECT_NO_THROW(LoadFormState(&afterDamage.form, true));
    EXPECT_FALSE(afterDamage.check->isChecked());
    EXPECT_EQ(afterDamage.spin->value(), 1000);
    EXPECT_EQ(afterDamage.edit->text(), QStringLiteral("*.TXT"));
}
