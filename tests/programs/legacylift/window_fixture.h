/*
 * Sets up a run of the conversion window and puts the global hooks back after it. A test writes
 * its old files with Put, makes a window with NewForm, which can report into a TEventLog, and
 * starts it with Run, which fills the boxes and presses the buttons. The fixture shares its
 * folders and the current tool with all these steps, and its hooks point back at the fixture, so
 * they must not outlive it.
 */
#pragma once
// Legacylift's window in a test: the settings store, the help text and the
// folders of a run in a scratch folder, the caller's events recorded, the
// boxes filled as the user fills them, and the small old files the runs
// convert.

#include "conversion_fixture.h"

#include "programs/legacylift/convert_chooseLangForm.h"
#include "programs/legacylift/old_conversion.h"

#include "corpus/wordlist_document.h"
#include "outside/my_types_mini.h"
#include "outside/mykpsmall.h"
#include "shell/form_controls.h"
#include "shell/multi_tool_base.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>

#include <functional>
#include <memory>

namespace windowfixture {

using namespace oldfile;
using namespace convfixture;

// Filled by the handlers that NewForm sets: a conversion is kept as its name with its success
// number, and the others as names or a plain count.
struct TEventLog {
    QList<QPair<QString, int32_t>> conversions;
    QStringList duds;
    QStringList nonMV;
    int processMensagens = 0;
};

class LegacyliftWindow : public OldLoaderTest {
protected:
    LegacyliftWindow() : store(scratch)
    {
        SetCurrentTool(kLegacyliftTool);
        help = scratch.write(QStringLiteral("help/legacylift.txt"), "How to convert old data.\n");
        // Reads the member at the time of the call, so a test can change help after the fixture is
        // made.
        LegacyliftHelpFileSource = [this] { return QStringList{help}; };
        previousTerminate = TerminateApplicationProc;
        // A request to end the program is only counted, so the test process goes on and the test
        // can check the number.
        TerminateApplicationProc = [this] { ++terminated; };
        base = scratch.file(QStringLiteral("data"));
        copy = scratch.file(QStringLiteral("copies"));
        // Only the source folder is made here. The copy folder is just a name until something
        // creates it.
        QDir().mkpath(base);
    }
    ~LegacyliftWindow() override
    {
        // This hook holds the fixture's address and would dangle after the test. The terminate
        // hook gets its earlier value back for the same reason.
        LegacyliftHelpFileSource = nullptr;
        TerminateApplicationProc = previousTerminate;
        AYieldProcessProc = nullptr;
        SetCurrentTool(kLegacyliftTool);
    }

    // The handlers keep the bare pointer, so the log must live at least as long as the form.
    // Without a log no handler is set.
    std::unique_ptr<TForm2> NewForm(TEventLog *log = nullptr)
    {
        auto form = std::make_unique<TForm2>(nullptr, true);
        if (log) {
            form->SetTellConversion([log](const QString &name, int32_t success) {
                log->conversions.append({name, success});
                return true;
            });
            form->SetTellDudFile([log](const QString &name) {
                log->duds << name;
                return true;
            });
            form->SetTellNonMVFile([log](const QString &name) {
                log->nonMV << name;
                return true;
            });
            form->SetProcessMensagens([log] {
                ++log->processMensagens;
                return true;
            });
        }
        return form;
    }

    // Fills the boxes as the user types them and presses both buttons.
    void Run(TForm2 &form, const QString &mask, bool copyTo, const QString &baseText = QString())
    {
        form.ComboBoxFileSpecs->setEditText(mask);
        form.ElFolderNameEditChooseFilesBaseFolder->SetText(baseText.isEmpty() ? base : baseText);
        form.CheckBoxSubFoldersToo->setChecked(true);
        form.CheckBoxCopy->setChecked(copyTo);
        form.ElFolderNameEditCopyFolder->SetText(copy);
        // The search has to come first, as the second button works on the files it has found.
        form.ButtonFindFiles->click();
        form.ButtonChosenFiles->click();
    }

    QString Put(const QString &name, const QByteArray &bytes) { return scratch.write(QStringLiteral("data/") + name, bytes); }

    QString CurrentFormatFile(const QString &name) { return CurrentFormatFileAt(scratch.file(QStringLiteral("data/") + name)); }

    // An empty word list of the current format as this converter saves one,
    // with its note: an earlier run's copy.
    QString CurrentFormatFileAt(const QString &path) { return CurrentFormatFileAt(path, true); }
    // The same without the note: a list the suite made, the user's own.
    QString UsersCurrentFormatFileAt(const QString &path) { return CurrentFormatFileAt(path, false); }
    // Saves under tool 0 and then sets the Legacylift tool again, so a test can call this between
    // its other steps. The note is the only difference between a converted list and the user's
    // own.
    QString CurrentFormatFileAt(const QString &path, bool converted)
    {
        SetCurrentTool(0);
        T_WholeWordlistHolder doc(nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr);
        if (converted)
            doc.MainNotes() << ConversionNote(0, QStringLiteral("1/2/2020"));
        // The path may name a folder that doesn't exist yet, such as the copy folder, so it is
        // made before the save.
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(doc.SaveToFile(path, 0, 0));
        SetCurrentTool(kLegacyliftTool);
        return path;
    }

    static OldWordList EnglishList()
    {
        // Seven words in alphabetical order.
        return WordListOf({{"A", 30}, {"AND", 40}, {"CAT", 3}, {"OF", 60}, {"SAT", 2}, {"THE", 100}, {"TO", 50}},
                          true, English);
    }

    // One line from one file; layout32 changes nothing but the signature.
    static OldConc SmallConc(bool layout32)
    {
        OldConc c;
        if (layout32)
            c.signature = QByteArray(list_signature32[10]);
        c.settings.concordance_word = "cat";
        c.settings.language = English;
        // Both entry counts have to agree with the single line added below.
        c.settings.current_entries = 1;
        c.settings.original_entries = 1;
        c.settings.with_collocates = 0;
        c.folders = {"C:\\texts"};
        FileDetail d{10, 120, 1, "story.txt"};
        c.details = {d};
        ConcLine l;
        l.line = "the cat sat";
        // Offsets into the line: 3 and 7 are the spaces on either side of "cat", and 11 is the
        // length of the text, used for the places that lie past its end.
        l.order = {0, 0, 0, 0, 0, 3, 7, 11, 11, 11, 11, 11};
        l.wordnum = 2;
        l.where = 4;
        l.filenum = 1;
        l.categ = 2;
        c.lines = {l};
        return c;
    }

    StoreInScratch store;
    QString help, base, copy;
    int terminated = 0;
    std::function<void()> previousTerminate;
};

}  // namespace windowfixture
