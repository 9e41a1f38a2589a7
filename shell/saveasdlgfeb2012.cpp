/*
 * Runs the save-as dialog: it proposes a name, type, rows and columns for a grid, then turns the
 * user's answers into the settings an export reads. SetupSaveAs comes first and fills the controls
 * from the last settings; clicks then rewrite the rows and columns boxes or the name's extension.
 * BtnOKClick parses those boxes into number lists, checks the target and copies an existing file
 * to a backup before it sets mrOk. ExportEnded closes the round by keeping or removing that
 * backup. The boxes are plain text, so the functions that write them and ExportNumberList must
 * agree on one notation.
 */
#include "shell/saveasdlgfeb2012.h"

#include "outside/file_checks.h"
#include "outside/file_comparer.h"
#include "outside/file_names.h"
#include "outside/file_utils.h"
#include "outside/generalruntime_const.h"
#include "outside/mdef.h"
#include "outside/mdef_mini.h"
#include "outside/myfilehandling.h"
#include "outside/notifier.h"
#include "outside/sysutils_format.h"
#include "shell/advstringgridcellhandleru.h"
#include "shell/form_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>
#include <set>
#include <sys/stat.h>

namespace {

// Lists the header lines and the heading row below them: n = 2 gives "0,1,2", and n = 0 gives just
// "0".
QString HeaderRowsPrefix(int n)
{
    QString s = QStringLiteral("0");
    for (int i = 1; i <= n; ++i)
        s += QLatin1Char(',') + QString::number(i);
    return s;
}

}  // namespace

// Works character by character, then looks at the first one: "2 words" becomes "2_words" and then
// "_2_words". Empty text gives "_", so the result is never empty.
QString LegalXMLElementTypeNamefromString(const QString &text)
{
    QString out;
    for (QChar c : text)
        out += (c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.') ? c : QChar(u'_');
    if (out.isEmpty() || !(out.at(0).isLetter() || out.at(0) == u'_'))
        out.prepend(u'_');
    return out;
}

QString SaveAsRange(int a, int b)
{
    return a == b ? QString::number(a) : QStringLiteral("%1-%2").arg(a).arg(b);
}

QString SaveAsRowsText(int allRows, int extraHeaders, bool includeHeadings, bool selectionOnly,
                       const TGridRect &selection)
{
    if (selectionOnly) {
        // A selection that takes in header rows repeats numbers of the prefix, as in "0,1,0-3";
        // ExportNumberList merges them.
        const QString r = SaveAsRange(selection.Top, selection.Bottom);
        return includeHeadings ? HeaderRowsPrefix(extraHeaders) + QLatin1Char(',') + r : r;
    }
    // Entries start below the heading row: 10 rows with 1 header line give "2-9", or "0,1,2-9"
    // with headings. A grid without entries gives a backward range such as "2-1", which
    // ExportNumberList drops.
    const QString entries = SaveAsRange(extraHeaders + 1, allRows - 1);
    if (!includeHeadings)
        return entries;
    if (!entries.contains(u'-'))
        return HeaderRowsPrefix(extraHeaders) + QStringLiteral(",%1").arg(allRows - 1);
    return HeaderRowsPrefix(extraHeaders) + QStringLiteral(",%1-%2").arg(extraHeaders + 1).arg(allRows - 1);
}

QString SaveAsColumnsText(int allColumns, bool includeNumbers, bool selectionOnly, const TGridRect &selection,
                          bool toolIsNumber7)
{
    if (selectionOnly) {
        // The selection counts columns from 0 and the box from 1, so columns 2 to 4 read "3-5", or
        // "1,3-5" with the numbers column.
        const QString r = SaveAsRange(selection.Left + 1, selection.Right + 1);
        return includeNumbers ? QStringLiteral("1,") + r : r;
    }
    if (includeNumbers)
        return allColumns == 2 ? QStringLiteral("1,2") : QStringLiteral("1,2-%1").arg(allColumns);
    // Without numbers the list starts at column 2, leaving the numbers column out; for tool number
    // 7 column 1 is data and stays.
    return SaveAsRange(toolIsNumber7 ? 1 : 2, allColumns);
}

// Collects into a set, which sorts the numbers and drops repeats whatever order the user typed
// them in. With kind 1 and limit 6, "4-9,2" gives 1, 3, 4, 5: the 2 becomes 1, and 4-9 becomes
// 3-8, cut at 5.
QList<int32_t> ExportNumberList(const QString &text, int kind, int limit)
{
    std::set<int32_t> found;
    const int64_t shift = kind == 1 ? 1 : 0;
    for (const QString &rawItem : text.split(u',', Qt::SkipEmptyParts)) {
        const QString item = rawItem.trimmed();
        if (item.isEmpty())
            continue;
        bool ok1 = false, ok2 = false;
        int64_t a = 0, b = 0;
        // The search starts at the second character, so a leading minus is read as a sign and not
        // as a range. "-3" then parses as a number below 0 and adds nothing.
        const qsizetype dash = item.indexOf(u'-', 1);
        if (dash > 0) {
            a = item.left(dash).trimmed().toLongLong(&ok1);
            b = item.mid(dash + 1).trimmed().toLongLong(&ok2);
        } else {
            a = b = item.toLongLong(&ok1);
            ok2 = ok1;
        }
        if (!ok1 || !ok2 || b < a)
            continue;
        // Both ends are cut before the loop, so a huge typed range costs at most limit steps and
        // each value fits in 32 bits.
        a = std::max<int64_t>(a - shift, 0);
        b = std::min<int64_t>(b - shift, int64_t(limit) - 1);
        for (int64_t v = a; v <= b; ++v)
            found.insert(int32_t(v));
    }
    return QList<int32_t>(found.begin(), found.end());
}

namespace {

// The file a name leads to, by its place on the disk; {0, 0} for none.
std::pair<quint64, quint64> FileIdentityOf(const QString &name)
{
    struct stat st {};
    // lstat looks at the name itself and does not follow a symbolic link, so a link put there
    // later counts as a different file.
    if (::lstat(QFile::encodeName(name).constData(), &st) != 0)
        return {0, 0};
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

}  // namespace

QString SaveAsBackupFilename(const QString &fileName)
{
    static const QString backupSuffix = QStringLiteral("BAK");
    const QFileInfo info(fileName);
    const QString base = info.completeBaseName();
    const QString wholeName = fileName + QLatin1Char('.') + backupSuffix;
    // A name such as ".notes" has nothing before its only dot, so the suffix is added to the whole
    // name: ".notes.BAK".
    if (base.isEmpty() || info.suffix().compare(backupSuffix, Qt::CaseInsensitive) == 0)
        return wholeName;
    const QFileInfoList inFolder = info.absoluteDir().entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &other : inFolder) {
        // Files ending in ".BAK" are passed over here. Otherwise an earlier "list.BAK" would
        // itself count as a neighbour of "list.txt" and push the next backup to "list.txt.BAK".
        if (other.fileName() != info.fileName() && other.completeBaseName() == base &&
            other.suffix().compare(backupSuffix, Qt::CaseInsensitive) != 0)
            return wholeName;
    }
    return info.absolutePath() + QLatin1Char('/') + base + QLatin1Char('.') + backupSuffix;
}

QString DefaultExtFromSaveASFormat(int format, int listType)
{
    switch (format) {
    case 0:
        return QStringLiteral("txt");
    case 1:
        return QStringLiteral("xml");
    case 2:
        return QStringLiteral("xls");
    case 3:
        return QStringLiteral("rtf");
    case 4: {
        QString ext = DefaultExtFromListType(listType);
        // Callers put in the dot themselves, so one that comes with the list type's extension is
        // cut.
        if (ext.startsWith(u'.'))
            ext.remove(0, 1);
        return ext;
    }
    default:
        // An empty extension, as for format 5 (all files), tells FormatChange to leave the name as
        // typed.
        return QString();
    }
}

TSaveAsTxtDlgFeb2012::TSaveAsTxtDlgFeb2012(QWidget *parent) : TTMSStylableForm(parent)
{
    setObjectName(QStringLiteral("SaveAsTxtDlgFeb2012"));
    setWindowTitle(QStringLiteral("Save As"));
    auto *grid = new QGridLayout(this);
    FileNameEdit = Named(new QLineEdit(this), "FileNameEdit");
    FileTypeCombo = Named(new QComboBox(this), "FileTypeCombo");
    BrowseBtn = Named(new QToolButton(this), "BrowseBtn");
    BrowseBtn->setText(QStringLiteral("..."));
    ExcludeLemmatisedChk = Named(new QCheckBox(QStringLiteral("exclude lemmatised"), this), "ExcludeLemmatisedChk");
    IncludeNumbersChk = Named(new QCheckBox(QStringLiteral("include numbers"), this), "IncludeNumbersChk");
    IncludeHeadingsChk = Named(new QCheckBox(_MVIncludeHeadings, this), "IncludeHeadingsChk");
    SeparateThousandsChk = Named(new QCheckBox(QStringLiteral("separate thousands"), this), "SeparateThousandsChk");
    RowsSelectionChk = Named(new QCheckBox(QStringLiteral("selection only"), this), "RowsSelectionChk");
    ColumnsSelectionChk = Named(new QCheckBox(QStringLiteral("selection only"), this), "ColumnsSelectionChk");
    RowsEdit = Named(new QLineEdit(this), "RowsEdit");
    ColumnsEdit = Named(new QLineEdit(this), "ColumnsEdit");
    TabRadio = Named(new QRadioButton(QStringLiteral("tab"), this), "TabRadio");
    SpecifyRadio = Named(new QRadioButton(QStringLiteral("specify:"), this), "SpecifyRadio");
    SpecifyEdit = Named(new QLineEdit(this), "SpecifyEdit");
    ConcCharactersLabel = Named(new QLabel(QStringLiteral("concordance\ncharacters"), this), "ConcCharactersLabel");
    ConcCharactersSpin = Named(new QSpinBox(this), "ConcCharactersSpin");
    ConcCharactersSpin->setRange(10, 10000);
    BtnOK = Named(new QPushButton(QStringLiteral("OK"), this), "BtnOK");
    BtnCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "BtnCancel");
    BtnHelp = Named(new QPushButton(QStringLiteral("Help"), this), "BtnHelp");
    // The row number moves on with the last widget placed in each row, so the order of these calls
    // matters.
    int row = 0;
    grid->addWidget(FileNameEdit, row, 0, 1, 2);
    grid->addWidget(FileTypeCombo, row, 2);
    grid->addWidget(BrowseBtn, row++, 3);
    grid->addWidget(new QLabel(QStringLiteral("rows"), this), row, 0);
    grid->addWidget(RowsEdit, row, 1);
    grid->addWidget(RowsSelectionChk, row++, 2);
    grid->addWidget(new QLabel(QStringLiteral("columns"), this), row, 0);
    grid->addWidget(ColumnsEdit, row, 1);
    grid->addWidget(ColumnsSelectionChk, row++, 2);
    grid->addWidget(IncludeNumbersChk, row, 0);
    grid->addWidget(IncludeHeadingsChk, row, 1);
    grid->addWidget(SeparateThousandsChk, row++, 2);
    grid->addWidget(ExcludeLemmatisedChk, row, 0);
    grid->addWidget(TabRadio, row, 1);
    grid->addWidget(SpecifyRadio, row++, 2);
    grid->addWidget(SpecifyEdit, row, 2);
    grid->addWidget(ConcCharactersLabel, row, 0);
    grid->addWidget(ConcCharactersSpin, row++, 1);
    grid->addWidget(BtnOK, row, 0);
    grid->addWidget(BtnCancel, row, 1);
    grid->addWidget(BtnHelp, row, 2);
    TabRadio->setChecked(true);

    // clicked comes from the user and not from setChecked, so code that sets one of these boxes
    // must call fillRows or fillColumns itself.
    for (QCheckBox *box : {IncludeNumbersChk, ColumnsSelectionChk, IncludeHeadingsChk, RowsSelectionChk})
        connect(box, &QCheckBox::clicked, this, [this, box] { ChkbxClick(box); });
    // activated likewise reports only the user's choice; after setCurrentIndex, FormatChange has
    // to be called by hand.
    connect(FileTypeCombo, &QComboBox::activated, this, [this] { FormatChange(); });
    connect(BrowseBtn, &QToolButton::clicked, this, [this] { Browse(); });
    connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    connect(BtnHelp, &QPushButton::clicked, this, [this] { BtnHelpClick(); });
}

// Readies the dialog for one list, using the settings left by the save before. The order counts:
// the grid's size, header count, selection and check boxes must be in place before fillRows and
// fillColumns read them, and flist_type, the type box and the name before FormatChange does.
void TSaveAsTxtDlgFeb2012::SetupSaveAs(int aSaveASCharacters, const QString &AInitialDir,
                                       const TGridRect &ASelection, int aColumns, int aRows, int AListType,
                                       int Aextra_headers)
{
    if (!AInitialDir.isEmpty())
        InitialDir = AInitialDir;
    AllRows = aRows;
    AllColumns = aColumns;
    SaveAsConcCharacters = uint16_t(std::clamp(aSaveASCharacters, 0, 65535));
    // The dialog is used again for later saves, so the result of the last one has to be cleared.
    SetModalResult(mrNone);

    ExcludeLemmatisedChk->setChecked(ExportSettings.exclude_lemmatised != 0);
    IncludeNumbersChk->setChecked(ExportSettings.include_numbers != 0);
    IncludeHeadingsChk->setChecked(ExportSettings.include_headings != 0);
    SeparateThousandsChk->setChecked(ExportSettings.separate_thousands != 0);
    extra_headers = std::max(0, Aextra_headers);
    IncludeHeadingsChk->setText(extra_headers == 0 ? QString(_MVIncludeHeadings)
                                                   : QString(_MVIncludeHeadersAndHeadings));

    flist_type = uint8_t(AListType);
    const bool conc = IsListKind(AListType, TListKind::Concordance);
    ConcCharactersSpin->setVisible(conc);
    ConcCharactersLabel->setVisible(conc);
    // The spin box cuts the value to its own range of 10 to 10000, so 0 shows as 10.
    ConcCharactersSpin->setValue(SaveAsConcCharacters);

    // A separator used before is offered again in the box, but the choice itself goes back to tab;
    // the typed one counts only once the other radio button is picked.
    if (ExportSettings.separator != QStringLiteral("\t"))
        SpecifyEdit->setText(ExportSettings.separator);
    TabRadio->setChecked(true);

    // Both tags are built from one cleaned name, so the closing tag matches the opening one.
    const QString element = LegalXMLElementTypeNamefromString(ListSignature(AListType));
    TopXML = QStringLiteral("<?xml version=\"1.0\"?>\r\n<") + element + QStringLiteral(">\r\n");
    BottomXML = QStringLiteral("\r\n</") + element + QLatin1Char('>');

    setWindowTitle(QStringLiteral("Save As"));
    // The numbers belong to the grid of the last save; BtnOKClick fills both lists anew.
    ExportSettings.column_list.clear();
    ExportSettings.row_list.clear();
    QString ownExt = DefaultExtFromSaveASFormat(4, AListType);
    FileTypeCombo->clear();
    // The order here is the format number: an item's index is stored as ExportSettings.format and
    // picks the extension and title. A new type put in between would shift the meaning of those
    // after it.
    for (const QString &f : {QString(_MVTextFilesFilter), QString(_MVXMLFilter), QString(_MVExcelFilter),
                             QString(_MVRTFFilter),
                             Format(_MVFilterSpecificFiles, {ListSignature(AListType), ownExt, ownExt}),
                             QString(_MVAllFilesFilter)}) {
        // "desc|*.ext" shows as "desc (*.ext)" in a Qt file dialog; the
        // description already names the pattern.
        FileTypeCombo->addItem(f.section(u'|', 0, 0));
    }
    FileTypeCombo->setCurrentIndex(std::clamp(int(ExportSettings.format), 0, 5));

    selection = ASelection;
    // Only a selection of more than one row counts as meant for export. This one test sets both
    // boxes, so a single selected row starts with the whole grid offered, in columns as well.
    const bool several = selection.Bottom > selection.Top;
    RowsSelectionChk->setChecked(several);
    ColumnsSelectionChk->setChecked(several);
    fillRows();
    fillColumns();

    FileNameEdit->setText(ExportSettings.file_name);
    FormatChange();
    // The folder of the last saved file wins over the one passed in; the home folder is used when
    // neither is known.
    InitialDir = ExportSettings.file_name.isEmpty() ? (InitialDir.isEmpty() ? QDir::homePath() : InitialDir)
                                                    : QFileInfo(ExportSettings.file_name).absolutePath();
}

// Writes the box anew from the check boxes, which replaces anything typed there by hand. Typing
// done after the last click stays and is what BtnOKClick parses.
void TSaveAsTxtDlgFeb2012::fillRows()
{
    RowsEdit->setText(SaveAsRowsText(AllRows, extra_headers, IncludeHeadingsChk->isChecked(),
                                     RowsSelectionChk->isChecked(), selection));
}

void TSaveAsTxtDlgFeb2012::fillColumns()
{
    ColumnsEdit->setText(SaveAsColumnsText(AllColumns, IncludeNumbersChk->isChecked(),
                                           ColumnsSelectionChk->isChecked(), selection, ToolIsNumber7));
}

void TSaveAsTxtDlgFeb2012::ChkbxClick(QObject *Sender)
{
    if (Sender == IncludeNumbersChk || Sender == ColumnsSelectionChk)
        fillColumns();
    else if (Sender == IncludeHeadingsChk || Sender == RowsSelectionChk)
        fillRows();
}

// Takes the type box as the truth and brings the stored format, the name's extension and the title
// into line with it. Running it again changes nothing more, so it can be called after each change
// and once more on OK.
void TSaveAsTxtDlgFeb2012::FormatChange()
{
    // An empty type box has index -1, which is taken as format 0.
    ExportSettings.format = uint8_t(std::max(0, FileTypeCombo->currentIndex()));
    const QString ext = DefaultExtFromSaveASFormat(ExportSettings.format, flist_type);
    QString name = FileNameEdit->text().trimmed();
    if (!name.isEmpty() && !ext.isEmpty()) {
        const QFileInfo info(name);
        // Only the part after the last dot is replaced: for XML, "a.b.txt" becomes "a.b.xml", and
        // "report" becomes "report.xml".
        const QString base = info.suffix().isEmpty() ? name : name.left(name.size() - info.suffix().size() - 1);
        FileNameEdit->setText(base + QLatin1Char('.') + ext);
    }
    switch (ExportSettings.format) {
    case 0: setWindowTitle(_MVSaveAsPlainText); break;
    case 1: setWindowTitle(_MVSaveAsXML); break;
    case 2: setWindowTitle(_MVSaveAsExcel); break;
    case 3: setWindowTitle(_MVSaveasRTF); break;
    case 4: setWindowTitle(Format(_MVSaveAsOther, {ext})); break;
    // Format 5 has no title of its own and keeps the one shown before it.
    default: break;
    }
}

void TSaveAsTxtDlgFeb2012::Browse()
{
    // The type box's texts are already in the file dialog's form, "desc (*.ext)".
    QStringList filters;
    for (int i = 0; i < FileTypeCombo->count(); ++i)
        filters << FileTypeCombo->itemText(i);
    // Goes in as the type to show first and comes back as the type the user left chosen.
    QString selected = FileTypeCombo->currentText();
    const QString start = FileNameEdit->text().trimmed().isEmpty() ? InitialDir : FileNameEdit->text().trimmed();
    // The dialog's own OK asks about overwriting, with the backup.
    const QString chosen = QFileDialog::getSaveFileName(this, windowTitle(), start, filters.join(QStringLiteral(";;")),
                                                        &selected, QFileDialog::DontConfirmOverwrite);
    // An empty name means the user cancelled, and nothing changes. A type not found in the list
    // gives -1, which FileDialogClosed reads as no choice.
    if (!chosen.isEmpty())
        FileDialogClosed(chosen, int(filters.indexOf(selected)));
}

void TSaveAsTxtDlgFeb2012::FileDialogClosed(const QString &chosen, int filterIndex)
{
    // The type has to be set before FormatChange below, which reads it to fix the extension of the
    // chosen name.
    if (filterIndex >= 0 && filterIndex < FileTypeCombo->count())
        FileTypeCombo->setCurrentIndex(filterIndex);
    FileNameEdit->setText(chosen);
    FormatChange();
}

// Gathers the settings first and checks the target afterwards. Each early return leaves the
// dialog's result alone, so the dialog stays open and the next OK gathers everything again.
void TSaveAsTxtDlgFeb2012::BtnOKClick()
{
    // The name may have been typed since the type was last chosen, so its extension is put right
    // before the checks look at the disk.
    FormatChange();
    SaveAsConcCharacters = uint16_t(ConcCharactersSpin->value());
    QString name = FileNameEdit->text().trimmed();
    // A bare name goes into InitialDir: "list.txt" with "/data" becomes "/data/list.txt". A name
    // with a slash is used as it stands.
    if (!name.isEmpty() && !name.contains(u'/'))
        name = QDir(InitialDir).filePath(name);
    ExportSettings.file_name = name;
    ExportSettings.exclude_lemmatised = ExcludeLemmatisedChk->isChecked();
    ExportSettings.format = uint8_t(std::max(0, FileTypeCombo->currentIndex()));
    // XML output takes no heading rows. The rows box must be rewritten before it is parsed below,
    // or rows 0 to extra_headers would still be in the list.
    if (ExportSettings.format == 1 && IncludeHeadingsChk->isChecked()) {
        IncludeHeadingsChk->setChecked(false);
        fillRows();
    }
    ExportSettings.row_list = ExportNumberList(RowsEdit->text(), 0, AllRows);
    // Kind 1 because the columns box counts from 1: "2-4" gives columns 1, 2 and 3.
    ExportSettings.column_list = ExportNumberList(ColumnsEdit->text(), 1, AllColumns);
    const auto &rows = ExportSettings.row_list;
    const auto &cols = ExportSettings.column_list;
    // The lists are ascending, so their ends are the bounds, and -1 marks an empty list. The span
    // may have gaps: rows "0,5-7" give 0 and 7, and only row_list tells that 1 to 4 are left out.
    ExportSettings.first_row = rows.isEmpty() ? -1 : rows.first();
    ExportSettings.last_row = rows.isEmpty() ? -1 : rows.last();
    ExportSettings.first_column = cols.isEmpty() ? -1 : cols.first();
    ExportSettings.last_column = cols.isEmpty() ? -1 : cols.last();
    const QString typed = SpecifyEdit->text().trimmed();
    // Only the first character typed is used; a box left empty or holding just blanks falls back
    // to tab.
    ExportSettings.separator = (!TabRadio->isChecked() && !typed.isEmpty()) ? typed.left(1) : QStringLiteral("\t");
    ExportSettings.include_numbers = IncludeNumbersChk->isChecked();
    ExportSettings.include_headings = IncludeHeadingsChk->isChecked();
    ExportSettings.separate_thousands = SeparateThousandsChk->isChecked();

    if (name.isEmpty()) {
        NotifyMessage(TNoticeKind::Warning, windowTitle(), ProvideAFilenameOrCancel);
        return;
    }
    // An existing folder cannot be the target, so it gets the same message as an empty name.
    if (QFileInfo(name).isDir()) {
        NotifyMessage(TNoticeKind::Warning, windowTitle(), ProvideAFilenameOrCancel);
        return;
    }
    if (IsReadOnlyFile(name)) {
        // Asking to replace it, or backing it up, would be for nothing: the
        // export will not write over a file its owner made read-only.
        NotifyMessage(TNoticeKind::Warning, windowTitle(),
                      QStringLiteral("%1 is read-only and cannot be replaced. Please give another name.").arg(name));
        return;
    }
    // Forgets the backup of an earlier save, so that ExportEnded can't remove it on account of
    // this one.
    backupMade_.clear();
    backupOf_.clear();
    if (QFileInfo::exists(name)) {
        // The backup takes a name nothing holds: a ".BAK" file already there
        // may be the only copy of something the user keeps. One that holds
        // the very bytes of the file (the backup of an export that was cut
        // off) is that backup already.
        const QString usual = SaveAsBackupFilename(name);
        const bool keptAlready = QFileInfo(usual).isFile() && CompareContents(usual, name, false).equal;
        const QString bak = keptAlready ? usual : FreeNumberedName(usual);
        // Asked before anything is copied, so a refusal leaves no backup behind.
        if (!NotifyConfirm(windowTitle(), QStringLiteral("%1 exists. Overwrite it, keeping the old one as %2?")
                                              .arg(name, QFileInfo(bak).fileName())))
            return;
        // A failed or stopped export then leaves the old file where it was.
        if (!keptAlready && !CopyFileAtomically(name, bak)) {
            // Without the backup the old file would be lost: stay open.
            NotifyMessage(TNoticeKind::Error, windowTitle(),
                          QStringLiteral("Could not keep %1 as %2.").arg(name, bak));
            return;
        }
        // Only a copy made just now is noted for removal. One that was already there has to
        // outlast a failed export.
        if (!keptAlready) {
            backupMade_ = bak;
            backupOf_ = name;
            // Taken right after the copy, so ExportEnded can tell this very file from another one
            // given the same name later.
            backupIdentity_ = FileIdentityOf(bak);
        }
    }
    // Reached only when the name has passed the checks and an existing target has its backup.
    SetModalResult(mrOk);
}

// Acts only on the file whose backup BtnOKClick made; for others, or when no backup was made, it
// does nothing. After a good export the backup stays on the disk and is merely forgotten here.
void TSaveAsTxtDlgFeb2012::ExportEnded(const QString &fileName, bool saved)
{
    // Cleaning both paths lets "/data//list.txt" match "/data/list.txt".
    if (backupMade_.isEmpty() || QDir::cleanPath(fileName) != QDir::cleanPath(backupOf_))
        return;
    // Only the copy made here goes, not a file put at its name since.
    if (!saved && FileIdentityOf(backupMade_) == backupIdentity_)
        QFile::remove(backupMade_);
    // Cleared after success and failure alike, so a second call for the same file finds nothing to
    // remove.
    backupMade_.clear();
    backupOf_.clear();
}

void TSaveAsTxtDlgFeb2012::BtnHelpClick()
{
    // Posted rather than sent, so the click returns without waiting for the help to open. With no
    // main window set, the request goes to the program's own window.
    PostMessage(MainWindowHandle ? MainWindowHandle : global_own_HWnd, MV_WM_HELP_REQUEST, SaveAsHelpContext,
                HelpSender);
}
