#include "tool_imagelist.h"

#include "outside/my_types.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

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

void LoadupTheImageLists()
{
    if (ImageListMain.Count() > 0 || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    ImageListMain.Add(Standard(QStyle::SP_DialogHelpButton));
    for (int tool = 0; tool <= MaxToolNumber; ++tool)
        ImageListMain.Add(ToolTile(tool));

    for (QStyle::StandardPixmap which :
         {QStyle::SP_DialogSaveButton, QStyle::SP_FileDialogDetailedView, QStyle::SP_ArrowUp, QStyle::SP_ArrowDown,
          QStyle::SP_MediaSkipBackward, QStyle::SP_MediaSeekBackward, QStyle::SP_MediaSeekForward,
          QStyle::SP_MediaSkipForward, QStyle::SP_DialogCloseButton})
        ImageListPrinting.Add(Standard(which));

    for (QStyle::StandardPixmap which : {QStyle::SP_DialogHelpButton, QStyle::SP_DialogOkButton,
                                         QStyle::SP_DialogCancelButton, QStyle::SP_BrowserStop})
        ImageListHelpOKCancel16.Add(Standard(which));
}

int ToolTypeToImageListNumber(int tool)
{
    return tool >= 0 && tool <= MaxToolNumber ? kFirstToolPicture + tool : -1;
}
