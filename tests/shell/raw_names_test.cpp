// Pages and editor files whose names are not valid UTF-8: a page loads by
// its name's own bytes, and the program the desktop starts for a file is
// handed those bytes, not a name in which the odd byte became another one.
#include "core/mvelin_minimal.h"
#include "outside/myfilehandling.h"
#include "raw_names.h"
#include "shell/richedit_with_links.h"
#include "shell/rtf_reader.h"
#include "shell/tool_data_module.h"
#include "testsupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QTextDocument>
#include <QUrl>
#include <gtest/gtest.h>

#include <sys/stat.h>

using testsupport::ScratchDir;

TEST(RawNamedPages, APageSoNamedLoads)
{
    ScratchDir dir;
    RawFiles raw(dir);
    const QString page = raw.write(testsupport::LatinCafe(".rtf"), "{\\rtf1 caf\\'e9 page}");
    QTextDocument document;
    ASSERT_TRUE(LoadRtfFile(page, document));
    EXPECT_EQ(document.toPlainText(), QStringLiteral("caf\u00E9 page"));
    TRichEditWithLinks edit;
    ASSERT_TRUE(edit.LoadFromFile(page));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("caf\u00E9 page"));
    // Another file of the same name but for that byte is not it.
    EXPECT_FALSE(LoadRtfFile(dir.path() + QStringLiteral("/caf\u00E9.rtf"), document));
}

// The desktop's opener (here a stand-in named xdg-open first on the search
// path) receives the file's URL, which spells the file's own bytes. Only a
// platform that starts the desktop's opener can show it (xcb or wayland; the
// offscreen one the suite runs under starts none).
TEST(RawNamedEditorFiles, TheStartedOpenerIsHandedTheFilesOwnBytes)
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "the offscreen platform starts no opener: run with QT_QPA_PLATFORM=xcb";
    ScratchDir dir;
    RawFiles raw(dir);
    const QByteArray rawName = testsupport::LatinCafe(" notes.txt");
    const QString file = raw.write(rawName, "text");
    const QString bin = dir.file(QStringLiteral("bin"));
    ASSERT_EQ(::mkdir(NativeFileName(bin).constData(), 0755), 0);
    const QString received = dir.file(QStringLiteral("received"));
    const QString opener = dir.write(QStringLiteral("bin/xdg-open"),
                                     "#!/bin/sh\nprintf %s \"$1\" > '" + NativeFileName(received) + ".part' && mv '"
                                         + NativeFileName(received) + ".part' '" + NativeFileName(received) + "'\n");
    ASSERT_EQ(::chmod(NativeFileName(opener).constData(), 0755), 0);

    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", NativeFileName(bin) + ':' + path);
    const TOpenUrlProc previous = OpenUrlProc;
    OpenUrlProc = OpenUrlInDesktop;
    OpenInNotepad(0, file, dir.path());
    OpenUrlProc = previous;
    const bool arrived = testsupport::RunUntil([&received] { return NamedFileIsRegular(received); });
    qputenv("PATH", path);
    ASSERT_TRUE(arrived) << "the opener was not started";

    const QByteArray url = ScratchDir::read(received);
    EXPECT_TRUE(url.startsWith("file:///")) << url.constData();
    EXPECT_EQ(QByteArray::fromPercentEncoding(url), "file://" + raw.path(rawName));
}
