#pragma once
// What Legacylift's benchmarks share: a settings store of their own (a run
// adopts languages), no help text, quiet notices, and a run of the window
// over a folder with "copy to".

#include "programs/legacylift/convert_chooseLangForm.h"
#include "programs/legacylift/legacy_state.h"
#include "tests/programs/legacylift/old_file_writer.h"

#include "outside/my_types.h"
#include "outside/notifier.h"
#include "outside/tokvault.h"
#include "outside/tokvault_file.h"
#include "shell/form_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <functional>

// Holds the store for the length of a benchmark program.
class TLegacyliftBenchSetting {
public:
    TLegacyliftBenchSetting() : scoped_(quiet_)
    {
        SetTokvaultFilename(store_.filePath(QStringLiteral("tokvault6.dat")));
        SetTokvaultValue(-1, QStringLiteral("UserReadWriteFolder"), store_.path());
        LegacyliftHelpFileSource = [] { return QStringList{QStringLiteral("/dev/null")}; };
        SetCurrentTool(kLegacyliftTool);
        ResetLegacyState();
    }

private:
    QTemporaryDir store_;
    TRecordingNotifier quiet_;
    TScopedNotifier scoped_;
};

// Converts the files of base that match mask into copy through the window;
// the number of files converted.
inline int ConvertWithCopyTo(const QString &base, const QString &copy, const QString &mask, bool subFolders)
{
    int converted = 0;
    TForm2 form(nullptr, true);
    form.SetTellConversion([&converted](const QString &, int32_t success) {
        converted += success == 1;
        return true;
    });
    form.ComboBoxFileSpecs->setEditText(mask);
    form.ElFolderNameEditChooseFilesBaseFolder->SetText(base);
    form.CheckBoxSubFoldersToo->setChecked(subFolders);
    form.CheckBoxCopy->setChecked(true);
    form.ElFolderNameEditCopyFolder->SetText(copy);
    form.ButtonFindFiles->click();
    form.ButtonChosenFiles->click();
    return converted;
}

// An old word list of `words` entries, entry i holding word(i) with
// frequency(i) and ranked i-th by frequency, all in one text, in a language
// without a top word (no question is asked).
inline oldfile::OldWordList BenchOldWordList(int words, const std::function<QByteArray(int)> &word,
                                             const std::function<int32_t(int)> &frequency)
{
    oldfile::OldWordList w;
    std::vector<oldfile::Entry> block;
    int64_t running = 0;
    for (int i = 0; i < words; ++i) {
        oldfile::Entry e;
        e.f = frequency(i);
        e.w = word(i);
        e.next = i + 1;
        running += e.f;
        block.push_back(e);
        if (block.size() == 512) {
            w.blocks.push_back(std::move(block));
            block.clear();
        }
    }
    if (!block.empty())
        w.blocks.push_back(std::move(block));
    w.entries = words;
    w.original_entries = words;
    w.run_words = int32_t(running);
    w.with_language = true;
    w.language = 37;
    oldfile::Stats s;
    s.name = "overall";
    s.words = w.run_words;
    s.entries = words;
    w.stats = {s};
    return w;
}
