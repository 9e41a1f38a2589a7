#pragma once
// The suite's shared image lists: menu and tool pictures, print-preview
// buttons and the help/OK/Cancel buttons. The pictures are drawn at start
// (LoadupTheImageLists) from the style's standard icons and, for the tools,
// a coloured tile with the tool's initial.

#include <QIcon>
#include <QList>

class TImageList {
public:
    int Count() const { return int(images_.size()); }
    // The picture at an index; a null icon outside 0..Count-1.
    QIcon Icon(int index) const;
    void Clear() { images_.clear(); }
    int Add(const QIcon &icon);

private:
    QList<QIcon> images_;
};

// Main list: 0 context help (DesktopHelpIcon), then one picture per tool (ToolTypeToImageListNumber).
extern TImageList ImageListMain;
// Print preview: 0 print, 1 page set-up, 2 zoom in, 3 zoom out, 4 first page,
// 5 previous page, 6 next page, 7 last page, 8 close.
extern TImageList ImageListPrinting;
// 0 help (DesktopHelpIcon), 1 OK, 2 cancel, 3 stop.
extern TImageList ImageListHelpOKCancel16;

// Fills the lists; a second call does nothing. Needs the application object.
void LoadupTheImageLists();
// The picture of every Help button: the icon theme's "help-contents" (else
// "help-browser", "help-faq"), taken from the theme in force or, when that
// has none, from the first icon theme installed on the system that has one;
// with none anywhere, a drawn question mark on a blue disc. Never the style's
// own help picture, whose red and white ring reads as a Cancel cross.
QIcon DesktopHelpIcon();
// The index of a tool's picture in ImageListMain; -1 for a number that is no tool.
int ToolTypeToImageListNumber(int tool);
