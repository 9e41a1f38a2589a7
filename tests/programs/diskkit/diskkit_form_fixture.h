#pragma once
// The Diskkit window in a private folder: its form-state file goes to a
// documents folder there, and every message box is answered by a recorder.

#include "programs/diskkit/diskkitU.h"

#include "core/mvelin_minimal.h"
#include "outside/notifier.h"
#include "shell/form_controls.h"
#include "shell/small_program_ini.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStatusBar>
#include <gtest/gtest.h>

#include <memory>

// The texts of a list's items, in order.
inline QStringList Items(QListWidget *list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

// An opener in place of the desktop's for the life of the object, so that a
// test opens no editor or browser.
class TScopedOpener {
public:
    explicit TScopedOpener(TOpenUrlProc opener) : installed_(OpenUrlProc, opener) {}

private:
    QScopedValueRollback<TOpenUrlProc> installed_;
};

class Diskkit : public ::testing::Test {
protected:
    void SetUp() override
    {
        documents = work.file(QStringLiteral("Documents"));
        DocumentsFolderSource = [this] { return documents; };
        SmallProgramFileSource = [this] { return work.file(QStringLiteral("bin/diskkit")); };
        notifier = std::make_unique<TScopedNotifier>(recorder);
        form = std::make_unique<TForm1>();
    }
    void TearDown() override
    {
        form.reset();
        notifier.reset();
        DocumentsFolderSource = nullptr;
        SmallProgramFileSource = nullptr;
    }

    template <class T>
    T *Control(const char *name)
    {
        T *control = form->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    void Click(const char *button) { Control<QPushButton>(button)->click(); }
    QString Status() { return Control<QStatusBar>("StatusBar1")->currentMessage(); }
    QList<bool> Ticks()
    {
        auto *group = Control<TCheckGroup>("ElCheckGroupCompareResults");
        QList<bool> ticks;
        for (int i = 0; i < group->Count(); ++i)
            ticks.append(group->Checked(i));
        return ticks;
    }
    QString LastError() { return recorder.notices.isEmpty() ? QString() : recorder.notices.last().text; }
    void Restart()
    {
        form.reset();
        form = std::make_unique<TForm1>();
    }

    testsupport::ScratchDir work;
    QString documents;
    TRecordingNotifier recorder{nbYes};
    std::unique_ptr<TScopedNotifier> notifier;
    std::unique_ptr<TForm1> form;
};
