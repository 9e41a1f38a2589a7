#include "tool_imagelist.h"

#include "outside/my_types.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>
#include <QStyle>

// Process-wide: the program's pictures, loaded once for all windows.
TImageList ImageListMain;
TImageList ImageListPrinting;
TImageList ImageListHelpOKCancel16;

namespace {

constexpr int kFirstToolPicture = 1;
constexpr int kTilePixels = 16;

// A tile with the tool's initial in a colour of its own, so that the tools
// are told apart in menus and task lists.
QIcon ToolTile(int tool)
{
    QPixmap pixmap(kTilePixels, kTilePixels);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromHsv((tool * 47) % 360, 160, 200));
    p.drawRoundedRect(QRectF(0.5, 0.5, kTilePixels - 1, kTilePixels - 1), 3, 3);
    const QString name = Tool_Name(tool);
    const QString initial = name.isEmpty() ? QString::number(tool) : name.left(1).toUpper();
    QFont font = p.font();
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, kTilePixels, kTilePixels), Qt::AlignCenter, initial);
    return QIcon(pixmap);
}

QIcon Standard(QStyle::StandardPixmap which) { return QApplication::style()->standardIcon(which); }

// The freedesktop names of a help picture, the likeliest first.
constexpr const char *kHelpIconNames[] = {"help-contents", "help-browser", "help-faq"};
// The sizes a theme's picture is taken at: those of buttons and menus.
constexpr int kHelpIconSizes[] = {16, 22, 24, 32, 48};

// The help picture of the theme in force, null when it has none. The
// pictures are copied out, so the icon stays what it is when the theme
// changes afterwards.
QIcon HelpIconOfCurrentTheme()
{
    for (const char *name : kHelpIconNames) {
        const QIcon themed = QIcon::fromTheme(QString::fromLatin1(name));
        if (themed.isNull())
            continue;
        QIcon copied;
        for (int size : kHelpIconSizes) {
            const QPixmap pixmap = themed.pixmap(size, size);
            if (!pixmap.isNull())
                copied.addPixmap(pixmap);
        }
        if (!copied.isNull())
            return copied;
    }
    return QIcon();
}

// The icon themes installed in the user's and then the system's icon
// folders, each folder's themes in the order of their names; "hicolor",
// which every theme falls back on and which holds no help picture of its
// own, comes last.
QStringList InstalledIconThemes(QStringList *folders)
{
    QStringList themes;
    for (const QString &folder :
         QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                   QStandardPaths::LocateDirectory)) {
        folders->append(folder);
        const QDir dir(folder);
        for (const QString &theme : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            if (!themes.contains(theme) && QFileInfo::exists(dir.filePath(theme + QStringLiteral("/index.theme"))))
                themes.append(theme);
    }
    if (themes.removeAll(QStringLiteral("hicolor")) > 0)
        themes.append(QStringLiteral("hicolor"));
    return themes;
}

// A question mark on a blue disc, for a system with no icon theme at all.
QIcon DrawnHelpIcon()
{
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1E, 0x5A, 0xC8));
        p.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
        QFont font = p.font();
        font.setPixelSize(size * 3 / 4);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("?"));
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

QIcon TImageList::Icon(int index) const
{
    return index >= 0 && index < images_.size() ? images_[index] : QIcon();
}

int TImageList::Add(const QIcon &icon)
{
    images_.append(icon);
    return Count() - 1;
}

QIcon DesktopHelpIcon()
{
    QIcon icon = HelpIconOfCurrentTheme();
    if (!icon.isNull())
        return icon;
    // Without a desktop session Qt knows no theme, or only its own: the
    // themes installed on the system are asked in turn, and the theme in
    // force is put back afterwards.
    const QString themeBefore = QIcon::themeName();
    const QStringList pathsBefore = QIcon::themeSearchPaths();
    QStringList folders;
    const QStringList themes = InstalledIconThemes(&folders);
    QStringList paths = pathsBefore;
    for (const QString &folder : folders)
        if (!paths.contains(folder))
            paths.append(folder);
    QIcon::setThemeSearchPaths(paths);
    for (const QString &theme : themes) {
        if (theme == themeBefore)
            continue;
        QIcon::setThemeName(theme);
        icon = HelpIconOfCurrentTheme();
        if (!icon.isNull())
            break;
    }
    QIcon::setThemeName(themeBefore);
    QIcon::setThemeSearchPaths(pathsBefore);
    return icon.isNull() ? DrawnHelpIcon() : icon;
}

void LoadupTheImageLists()
{
    if (ImageListMain.Count() > 0 || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    const QIcon help = DesktopHelpIcon();
    ImageListMain.Add(help);
    for (int tool = 0; tool <= MaxToolNumber; ++tool)
        ImageListMain.Add(ToolTile(tool));

    for (QStyle::StandardPixmap which :
         {QStyle::SP_DialogSaveButton, QStyle::SP_FileDialogDetailedView, QStyle::SP_ArrowUp, QStyle::SP_ArrowDown,
          QStyle::SP_MediaSkipBackward, QStyle::SP_MediaSeekBackward, QStyle::SP_MediaSeekForward,
          QStyle::SP_MediaSkipForward, QStyle::SP_DialogCloseButton})
        ImageListPrinting.Add(Standard(which));

    ImageListHelpOKCancel16.Add(help);
    for (QStyle::StandardPixmap which : {QStyle::SP_DialogOkButton, QStyle::SP_DialogCancelButton, QStyle::SP_BrowserStop})
        ImageListHelpOKCancel16.Add(Standard(which));
}

int ToolTypeToImageListNumber(int tool)
{
    return tool >= 0 && tool <= MaxToolNumber ? kFirstToolPicture + tool : -1;
}
