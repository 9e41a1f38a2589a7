#include "shell/tool_imagelist.h"

#include "testsupport.h"

#include <QApplication>
#include <QBuffer>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStyle>

#include <gtest/gtest.h>

namespace {

QImage ImageOf(const QIcon &icon, int size = 16)
{
    return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The share of a picture's visible pixels that are mostly red, and mostly blue.
struct TColourShares {
    double red = 0;
    double blue = 0;
};
TColourShares SharesOf(const QImage &image)
{
    int visible = 0, red = 0, blue = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() < 128)
                continue;
            ++visible;
            red += c.red() > 150 && c.green() < 110 && c.blue() < 110;
            blue += c.blue() > 150 && c.red() < 110;
        }
    return visible ? TColourShares{double(red) / visible, double(blue) / visible} : TColourShares{};
}

// A one-picture icon theme in a scratch folder: help-contents, a green square.
QString WriteGreenHelpTheme(const testsupport::ScratchDir &scratch)
{
    scratch.write(QStringLiteral("icons/greenhelp/index.theme"),
                  "[Icon Theme]\nName=greenhelp\nDirectories=16x16/apps\n\n[16x16/apps]\nSize=16\nType=Fixed\n");
    QImage green(16, 16, QImage::Format_ARGB32);
    green.fill(QColor(0, 200, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    green.save(&buffer, "PNG");
    scratch.write(QStringLiteral("icons/greenhelp/16x16/apps/help-contents.png"), png);
    return scratch.file(QStringLiteral("icons"));
}

// Every Help button of the suite shows this picture: it must not be the
// style's own help ring, red and white like a Cancel cross.
class DesktopHelpIconTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        themeBefore_ = QIcon::themeName();
        pathsBefore_ = QIcon::themeSearchPaths();
    }
    void TearDown() override
    {
        QIcon::setThemeName(themeBefore_);
        QIcon::setThemeSearchPaths(pathsBefore_);
    }
    QString themeBefore_;
    QStringList pathsBefore_;
};

TEST_F(DesktopHelpIconTest, TheHelpButtonsShowAHelpPictureAndNotTheRedRing)
{
    const QIcon help = DesktopHelpIcon();
    ASSERT_FALSE(help.isNull());
    const QImage image = ImageOf(help);
    EXPECT_NE(image, ImageOf(QApplication::style()->standardIcon(QStyle::SP_DialogCancelButton)));
    if (QIcon::fromTheme(QStringLiteral("help-contents")).isNull()) {
        // Without a theme in force the style falls back on its ring.
        EXPECT_NE(image, ImageOf(QApplication::style()->standardIcon(QStyle::SP_DialogHelpButton)));
    }
    EXPECT_LT(SharesOf(image).red, 0.2);
    // Looking through the installed themes leaves the theme in force as it was.
    EXPECT_EQ(QIcon::themeName(), themeBefore_);
    EXPECT_EQ(QIcon::themeSearchPaths(), pathsBefore_);

    LoadupTheImageLists();
    EXPECT_EQ(ImageOf(ImageListHelpOKCancel16.Icon(0)), image);
    EXPECT_EQ(ImageOf(ImageListMain.Icon(0)), image);
    EXPECT_EQ(ImageOf(ImageListHelpOKCancel16.Icon(2)),
              ImageOf(QApplication::style()->standardIcon(QStyle::SP_DialogCancelButton)));
}

TEST_F(DesktopHelpIconTest, TheThemeInForceGivesItsPictureAndNoThemeGivesADrawnOne)
{
    testsupport::ScratchDir scratch;
    const QString icons = WriteGreenHelpTheme(scratch);
    QIcon::setThemeSearchPaths({icons});
    QIcon::setThemeName(QStringLiteral("greenhelp"));
    const QIcon themed = DesktopHelpIcon();
    QIcon::setThemeName(themeBefore_);
    // The picture is the theme's, and stays so once the theme has changed.
    EXPECT_EQ(ImageOf(themed).pixelColor(8, 8), QColor(0, 200, 0));

    // No theme anywhere: neither in force nor installed.
    testsupport::ScratchDir nothing;
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS"), dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_DIRS", nothing.file(QStringLiteral("system")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", nothing.file(QStringLiteral("home")).toLocal8Bit());
    QIcon::setThemeSearchPaths({nothing.path()});
    QIcon::setThemeName(QString());
    const QIcon drawn = DesktopHelpIcon();
    qputenv("XDG_DATA_DIRS", dataDirs);
    qputenv("XDG_DATA_HOME", dataHome);
    ASSERT_FALSE(drawn.isNull());
    const TColourShares shares = SharesOf(ImageOf(drawn, 32));
    EXPECT_GT(shares.blue, 0.4);
    EXPECT_EQ(shares.red, 0);

    // An installed theme is found when none is in force.
    qputenv("XDG_DATA_HOME", scratch.path().toLocal8Bit());
    QIcon::setThemeSearchPaths({nothing.path()});
    const QIcon installed = DesktopHelpIcon();
    qputenv("XDG_DATA_HOME", dataHome);
    if (dataHome.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    if (dataDirs.isEmpty())
        qunsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(ImageOf(installed).pixelColor(8, 8), QColor(0, 200, 0));
}

}  // namespace
