// Diskkit's saves ended at each step and run out of disk at each step, from
// the window: a join, a split, a chunking, a restore and the dates list.
// Each output is there whole or not at all, and a full disk leaves the
// folder as it was, with a message naming the file.
#include "diskkit_form_fixture.h"

#include "crash_table.h"
#include "outside/file_chunker.h"
#include "outside/file_dates.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSpinBox>
#include <QUrl>

#include <sys/stat.h>

using testsupport::TCrashRow;

namespace diskkit_crash_rows {

QString At(const QString &folder, const char *name) { return folder + QLatin1Char('/') + QLatin1String(name); }

void Lay(const QString &folder, const char *name, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(At(folder, name)).path());
    QFile f(At(folder, name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray Noise(int size)
{
    QByteArray bytes;
    uint32_t x = 777;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes.append(char(x >> 24));
    }
    return bytes;
}

void Texts(const QString &folder)
{
    for (const char *name : {"texts/a.txt", "texts/b.txt"})
        Lay(folder, name, QByteArray("words of ") + name + "\r\n" + QByteArray(3000, 'w') + "\r\n");
    QDir().mkpath(At(folder, "out"));
}

}  // namespace diskkit_crash_rows

class DiskkitCrashTable : public Diskkit {
protected:
    // No editor is opened on a saved list.
    TScopedOpener opener_{[](const QUrl &) { return true; }};

    // Runs one page's operation: false, with what the window said, when a
    // message box told of a failure.
    bool Ran(QString &message, const std::function<void()> &run)
    {
        recorder.notices.clear();
        run();
        for (const TNotice &notice : recorder.notices)
            message += notice.text + QLatin1Char('\n');
        message += Status();
        const bool failed = std::any_of(recorder.notices.begin(), recorder.notices.end(), [](const TNotice &n) {
            return n.kind == TNoticeKind::Error || n.kind == TNoticeKind::Warning;
        });
        form.reset();
        form = std::make_unique<TForm1>();
        return !failed;
    }
    void Folder(const char *edit, const QString &path) { Control<TFolderNameEdit>(edit)->SetText(path); }
    void File(const char *edit, const QString &path) { Control<TFileNameEdit>(edit)->SetText(path); }
    void Type(const char *edit, const QString &text) { Control<QLineEdit>(edit)->setText(text); }
};

TEST_F(DiskkitCrashTable, EverySaveOfThePagesEndsWholeOrNotAtAll)
{
    using namespace diskkit_crash_rows;
    const TCrashRow rows[] = {
        {"a join of two texts", Texts,
         [this](const QString &folder, QString &message) {
             return Ran(message, [&] {
                 Folder("ElFolderNameEditJoinerSource", At(folder, "texts"));
                 Folder("ElFolderNameEditJoinerDestination", At(folder, "out"));
                 Type("AdvEditJoinerEOT", QStringLiteral("<text #>"));
                 Control<QCheckBox>("CheckBoxJoinerOneFilePerFolder")->setChecked(false);
                 Click("ButtonJoin");
             });
         },
         {"out/0.txt"}},
        {"a split into two texts",
         [](const QString &folder) {
             // Five lines a piece: the least the page splits off by default.
             Lay(folder, "texts/texts.txt",
                 "one\r\ntwo\r\nthree\r\nfour\r\n<end>\r\nfive\r\nsix\r\nseven\r\neight\r\n<end>\r\n");
             QDir().mkpath(At(folder, "out"));
         },
         [this](const QString &folder, QString &message) {
             recorder.setAnswer(nbYes);
             return Ran(message, [&] {
                 Folder("ElFolderNameEditSplitterSource", At(folder, "texts"));
                 Control<QComboBox>("ELFilterComboSplitter")->setEditText(QStringLiteral("Text files (*.txt)"));
                 Folder("ElFolderNameEditSplitterDest", At(folder, "out"));
                 Type("AdvEditSplitterEOT", QStringLiteral("<end>"));
                 Click("ButtonSplitterOK");
             });
         },
         {"out/textstxt/0001.txt", "out/textstxt/0002.txt"}, nullptr, false},
        {"a chunking into three chunks",
         [](const QString &folder) {
             Lay(folder, "big.bin", Noise(250000));
             // The chunk list holds the source's time: the same in every folder.
             ASSERT_TRUE(SetFileDate(At(folder, "big.bin"), 2020, 1, 1));
             QDir().mkpath(At(folder, "out"));
         },
         [this](const QString &folder, QString &message) {
             return Ran(message, [&] {
                 File("ElFileNameEditChunkFile", At(folder, "big.bin"));
                 Folder("ElFolderNameEditChunkFolder", At(folder, "out"));
                 Control<QSpinBox>("ElSpinEditChunkSize")->setValue(100);
                 Control<QCheckBox>("CheckBoxCompress")->setChecked(false);
                 Click("ButtonCopyBigFile");
             });
         },
         {"out/big.bin.001", "out/big.bin.002", "out/big.bin.003", "out/big.bin.chunks"}, nullptr, false},
        {"a restore from three chunks",
         [](const QString &folder) {
             Lay(folder, "big.bin", Noise(250000));
             QDir().mkpath(At(folder, "chunks"));
             QDir().mkpath(At(folder, "restored"));
             TFileChunker chunker;
             ASSERT_EQ(chunker.MakeChunkFiles(At(folder, "big.bin"), 100000, At(folder, "chunks"), false), 3);
         },
         [this](const QString &folder, QString &message) {
             return Ran(message, [&] {
                 File("ElFileNameEditFirstChunk", At(folder, "chunks/big.bin.001"));
                 Folder("ElFolderNameEditRestoreTo", At(folder, "restored"));
                 Control<QCheckBox>("CheckBoxDeleteChunks")->setChecked(false);
                 Click("ButtonRestoreBigFile");
             });
         },
         {"restored/big.bin"}},
        {"the dates list", Texts,
         [this](const QString &folder, QString &message) {
             return Ran(message, [&] {
                 Folder("ElFolderNameEditDateTimeInput", At(folder, "texts"));
                 File("AdvFileNameEditDatesAndTimes", At(folder, "out/dates.txt"));
                 Type("AdvEditMaskTime", QStringLiteral("*YYYY"));
                 Click("AdvGlowButtonDatesTimesOK");
             });
         },
         {"out/dates.txt"},
         // The list holds the texts' names and times, which differ from
         // folder to folder: its text without the folder and the digits.
         [](const QString &folder) {
             QByteArray bytes = testsupport::crash_table::WithoutFolder(
                 testsupport::crash_table::RawRead(QFile::encodeName(At(folder, "out/dates.txt"))), folder);
             for (char &c : bytes)
                 if (c >= '0' && c <= '9')
                     c = '#';
             return bytes;
         }},
    };
    for (const TCrashRow &row : rows)
        testsupport::ExpectSaveSurvivesEndsAndFullDisks(row);
}
