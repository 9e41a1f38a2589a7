/*
 * Lets the user walk through folders and pick one file, reading each folder with opendir and
 * readdir and not through Qt's file classes. A list item carries its full held path and a folder
 * flag in two data roles, so that opening it never depends on the text shown. The constructor
 * finds a folder to start in and fills the list; opening a folder item fills it again, and opening
 * a file item stores the path and accepts the dialog. ChooseFile wraps one such run.
 */
#include "programs/diskkit/byte_name_file_dialog.h"

#include "outside/file_checks.h"
#include "outside/file_names.h"
#include "outside/myfilehandling.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace {

constexpr int kHeldNameRole = Qt::UserRole;
constexpr int kIsFolderRole = Qt::UserRole + 1;

struct TListed {
    QString name;  // as held
    bool folder = false;
};

// Folders come before files. Names equal but for case fall back to the exact comparison, so
// "A.txt" and "a.txt" keep a fixed order.
bool ListedOrder(const TListed &a, const TListed &b)
{
    if (a.folder != b.folder)
        return a.folder;
    const int folded = a.name.compare(b.name, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a.name < b.name;
}

// The root already ends in a slash: "/" and "etc" give "/etc", not "//etc".
QString InFolder(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// "/data/docs" gives "/data"; a slash at position 0, or none at all, gives the root.
QString ParentOf(const QString &folder)
{
    const qsizetype slash = folder.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : folder.left(slash);
}

// The folder's sub-folders and regular files (links followed), hidden ones
// left out, read by the folder's own bytes.
QList<TListed> Entries(const QString &folder)
{
    QList<TListed> entries;
    // A folder that cannot be opened gives the same empty list as an empty one.
    DIR *dir = ::opendir(NativeFileName(folder).constData());
    if (!dir)
        return entries;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        if (raw.startsWith('.'))
            continue;
        const QString name = DecodedFileName(raw);
        struct stat st {};
        // A link whose target is gone fails here and is left out; sockets, pipes and devices pass
        // but match neither test below.
        if (::stat(NativeFileName(InFolder(folder, name)).constData(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            entries.append({name, true});
        else if (S_ISREG(st.st_mode))
            entries.append({name, false});
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), ListedOrder);
    return entries;
}

}  // namespace

TByteNameFileDialog::TByteNameFileDialog(QWidget *parent, const QString &start) : QDialog(parent)
{
    setObjectName(QStringLiteral("ByteNameFileDialog"));
    setWindowTitle(QStringLiteral("Choose a file"));
    auto *layout = new QVBoxLayout(this);
    EditFolder = new QLineEdit(this);
    EditFolder->setObjectName(QStringLiteral("EditFolder"));
    ListEntries = new QListWidget(this);
    ListEntries->setObjectName(QStringLiteral("ListEntries"));
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->setObjectName(QStringLiteral("Buttons"));
    layout->addWidget(EditFolder);
    layout->addWidget(ListEntries);
    layout->addWidget(Buttons);
    resize(520, 420);

    connect(ListEntries, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) { Open(item); });
    connect(EditFolder, &QLineEdit::returnPressed, this, [this] {
        const QString typed = TypedFileName(EditFolder->text().trimmed());
        if (DriveAndFolderExist(typed))
            ListFolder(typed);
        else
            EditFolder->setText(FileNameForDisplay(folder_));
    });
    connect(Buttons, &QDialogButtonBox::accepted, this, [this] { AcceptSelected(); });
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    QString folder = start;
    // A start that is a file leads to the folder it lies in.
    if (!DriveAndFolderExist(folder))
        folder = ParentOf(folder);
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder) || !DriveAndFolderExist(folder))
        folder = QDir::homePath();
    ListFolder(folder);
}

void TByteNameFileDialog::ListFolder(const QString &folder)
{
    // The slash at the end must go, or ParentOf would give "/a/b" for "/a/b/" and ".." would lead
    // nowhere. The root keeps its slash.
    folder_ = folder.size() > 1 && folder.endsWith(u'/') ? folder.chopped(1) : folder;
    EditFolder->setText(FileNameForDisplay(folder_));
    ListEntries->clear();
    if (folder_ != QLatin1String("/")) {
        auto *up = new QListWidgetItem(QStringLiteral(".."), ListEntries);
        up->setData(kHeldNameRole, ParentOf(folder_));
        up->setData(kIsFolderRole, true);
    }
    for (const TListed &entry : Entries(folder_)) {
        auto *item = new QListWidgetItem(FileNameForDisplay(entry.name) + (entry.folder ? QStringLiteral("/") : QString()),
                                         ListEntries);
        item->setData(kHeldNameRole, InFolder(folder_, entry.name));
        item->setData(kIsFolderRole, entry.folder);
    }
    if (ListEntries->count() > 0)
        ListEntries->setCurrentRow(0);
}

void TByteNameFileDialog::Open(QListWidgetItem *item)
{
    if (!item)
        return;
    // Copied out first, because ListFolder clears the list and so deletes this item.
    const QString held = item->data(kHeldNameRole).toString();
    if (item->data(kIsFolderRole).toBool()) {
        ListFolder(held);
        return;
    }
    chosen_ = held;
    accept();
}

void TByteNameFileDialog::AcceptSelected()
{
    // The current item can be unselected, so both are tested; OK with nothing selected leaves the
    // dialog open.
    QListWidgetItem *item = ListEntries->currentItem();
    if (item && item->isSelected())
        Open(item);
}

QString TByteNameFileDialog::ChooseFile(QWidget *parent, const QString &start)
{
    TByteNameFileDialog dialog(parent, start);
    return dialog.exec() == QDialog::Accepted ? dialog.ChosenFile() : QString();
}
