#pragma once
// Contrastor's window in a test: its documents folder, the settings store,
// the read-write folder and the texts in a scratch folder, the message boxes
// and the editor recorders, and Compute pressed as the user presses it.

#include "programs/contrastor/contrastorU.h"

#include "core/mvelin_minimal.h"
#include "core/help_topics.h"
#include "outside/date_utils.h"
#include "outside/generalruntime_const.h"
#include "outside/my_types.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/rtl_formatting.h"
#include "outside/tokvault.h"
#include "outside/tokvault_file.h"
#include "programs/contrastor/text_format_checkerU.h"
#include "programs/contrastor/file_name_line_edit.h"
#include "shell/readandsaveini.h"
#include "shell/small_program_ini.h"
#include "shell/suite_gui_startup.h"
#include "shell/tool_data_module.h"
#include "testsupport.h"
#include "raw_named_files.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace contrastorwindow {

using testsupport::ScratchDir;

inline QList<QUrl> openedUrls;
inline bool RecordOpen(const QUrl &url)
{
    openedUrls.append(url);
    return true;
}

inline bool PumpUntil(const std::function<bool()> &done, int ms = 30000)
{
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// A clock that moves on 100 ms at every reading: every yield of a run
// processes the pending events.
inline qint64 fastClockMs = 0;
inline qint64 FastClock() { return fastClockMs += 100; }

inline const QString kStars = QStringLiteral("**************************");

// The window in a scratch folder that holds its documents folder, the
// settings store, the read-write folder and the texts; the message boxes and
// the editor are recorders.
class ContrastorWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetTokvaultFilename(dir.file(QStringLiteral("store/tokvault6.dat")));
        readWrite = dir.file(QStringLiteral("rw"));
        QDir().mkpath(readWrite);
        SetTokvaultValue(-1, QStringLiteral("UserReadWriteFolder"), readWrite);
        texts = dir.file(QStringLiteral("texts"));
        QDir().mkpath(texts);
        SetTokvaultValue(0, QStringLiteral("DefaultFolder"), texts);
        documents = dir.file(QStringLiteral("documents"));
        QDir().mkpath(documents);
        DocumentsFolderSource = [this] { return documents; };
        SmallProgramFileSource = [this] { return dir.file(QStringLiteral("bin/contrastor")); };
        previousTitle = QGuiApplication::applicationDisplayName();
        QGuiApplication::setApplicationDisplayName(Tool_Name(kContrastorTool));
        openedUrls.clear();
        OpenUrlProc = &RecordOpen;
    }
    void TearDown() override
    {
        SetYieldClock(nullptr);
        AYieldProcessProc = nullptr;
        OpenUrlProc = nullptr;
        DocumentsFolderSource = nullptr;
        SmallProgramFileSource = nullptr;
        QGuiApplication::setApplicationDisplayName(previousTitle);
        SetAllDefaults();
        SetTokvaultFilename(DefaultTokvaultFilename());
    }

    QString IniFile() const { return documents + QStringLiteral("/mvelin6/contrastor.ini"); }

    // A word list with three heading lines, then word and frequency.
    QString WriteList(const QString &name, const QStringList &rows)
    {
        QByteArray bytes = "Word list\r\nmade for a test\r\nword\tfrequency\r\n";
        for (const QString &row : rows)
            bytes += row.toUtf8() + "\r\n";
        return dir.write(name, QByteArray("\xEF\xBB\xBF") + bytes);
    }

    // Presses Compute, confirming the chooser at the column and row given
    // (0: as offered); `whileRunning` is called at every yield of the run.
    void Compute(TForm1 &form, int column = 0, int row = 0, std::function<void()> whileRunning = {})
    {
        chooserOffered = {};
        chooserShown = false;
        QTimer::singleShot(0, &form, [&, column, row] {
            TFormChooseColsAndRows *chooser = form.Chooser();
            if (!chooser->isVisible())
                return;
            chooserShown = true;
            chooserOffered = {chooser->ElSpinEditColumnStart->value(), chooser->ElSpinEditRowStart->value()};
            if (column)
                chooser->ElSpinEditColumnStart->setValue(column);
            if (row)
                chooser->ElSpinEditRowStart->setValue(row);
            if (whileRunning) {
                SetYieldClock(&FastClock);
                auto *ticker = new QTimer(&form);
                QObject::connect(ticker, &QTimer::timeout, ticker, [whileRunning] { whileRunning(); });
                ticker->start(0);
            }
            chooser->Button1->click();
        });
        form.ButtonCompute->click();
        SetYieldClock(nullptr);
        for (QTimer *ticker : form.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly))
            if (ticker->objectName().isEmpty())
                delete ticker;
    }

    // The report: UTF-16 LE with its mark, CR LF after every line.
    QStringList Report(const QString &file, bool *marked = nullptr)
    {
        const QByteArray bytes = ScratchDir::read(file);
        if (marked)
            *marked = bytes.startsWith("\xFF\xFE");
        QStringDecoder decoder(QStringDecoder::Utf16LE);
        QString text = decoder.decode(bytes.mid(2));
        EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
        text.chop(2);
        return text.split(QStringLiteral("\r\n"));
    }

    // The report's lines after its header.
    static QStringList Body(const QStringList &report)
    {
        const qsizetype star = report.indexOf(kStars);
        return star < 0 ? QStringList() : report.mid(star + 1);
    }

    void FillFiles(TForm1 &form, const QString &input, const QString &output)
    {
        form.ElFilenameEditInput->LineEdit()->setText(input);
        form.ElFilenameEditOutput->LineEdit()->setText(output);
    }

    QStringList NoticeTexts() const
    {
        QStringList texts;
        for (const TNotice &notice : notices.notices)
            texts.append(notice.text);
        return texts;
    }

    ScratchDir dir;
    QString readWrite;
    QString texts;
    QString documents;
    QString previousTitle;
    TRecordingNotifier notices;
    TScopedNotifier scoped{notices};
    std::pair<int, int> chooserOffered;
    bool chooserShown = false;
};


}  // namespace contrastorwindow
