/*
 * Writes the chosen rows and columns of a string grid to a file as UTF-16 text, XML, RTF or a
 * spreadsheet workbook. One shared save-as dialog holds the export settings: GotSaveAsChoices
 * fills and shows it, and the savers read rows, columns and options back from it. Each saver
 * refuses an empty choice, switches the grid to file output, runs its writer inside ReportedSave
 * and then offers to open the result. WalkRows drives the rows and ExportCell formats the cells in
 * all four formats, so progress, stopping and number formatting work alike.
 */
#include "shell/advstringgrid_export.h"

#include "outside/base_headingsu.h"
#include "outside/file_checks.h"
#include "outside/file_utils.h"
#include "outside/generalruntime_const.h"
#include "outside/mdef.h"
#include "outside/mingenok.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/run_context.h"
#include "outside/sysutils_format.h"
#include "outside/text_measure.h"
#include "shell/excel_utils.h"
#include "shell/printutilities.h"
#include "shell/rtf_writer.h"
#include "spreadsheet/XLSFile.h"
#include "spreadsheet/XLSWorkbook.h"
#include "spreadsheet/XLSWriter.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryFile>
#include <QUrl>
#include <QXmlStreamWriter>

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <exception>

// Replaceable, but must hold a function: GotSaveAsChoices calls it without a test, and calling an
// empty std::function throws. A result other than mrOk counts as a cancel.
std::function<int(TSaveAsTxtDlgFeb2012 &dialog)> RunSaveAsDialog = [](TSaveAsTxtDlgFeb2012 &dialog) {
    return dialog.ShowModal();
};
// Unlike RunSaveAsDialog this may be empty; OfferToViewSavedFile tests it first and then opens
// nothing.
std::function<bool(const QString &fileName)> OpenSavedFile = [](const QString &fileName) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
};

namespace {

// A grid is a window: its exports run in the process's run, where its Stop
// writes.
std::atomic<int> &stopLevel() { return ProcessRunContext().panic_mode; }

// Shared by all grids. A QPointer turns null when the dialog is deleted, so SaveAsDialog then
// builds a new one instead of using a dangling pointer.
QPointer<TSaveAsTxtDlgFeb2012> TheSaveAsDialog;
// The longest text a spreadsheet cell can hold; writeHeading and writeValue cut longer texts to
// it.
constexpr int MaxWorkbookCellText = 32767;
// A time line read from a file may claim any number of periods; more than
// this would only make empty sheets.
constexpr int MaxTimeLinePeriods = 4096;
// The fill of a workbook's heading cells: library colour 19, the
// spreadsheet's palette entry 26.
constexpr int HeadingFillColour = 19;

// Sets the grid's output mode for one export and back to screen after it.
class TOutputModeScope {
public:
    // The flag is optional: SaveToRTF and SaveToXLS pass DoingRTF and DoingExcel, the text and XML
    // savers pass none. Grid and flag are not owned and must outlive the scope.
    explicit TOutputModeScope(TMVAdvStringGrid &grid, bool *flag = nullptr) : grid_(grid), flag_(flag)
    {
        grid_.SetOutputMode(OutputToFile);
        if (flag_)
            *flag_ = true;
    }
    // Sets the screen mode whatever mode was on before, so these scopes must not be nested: the
    // inner one would end file output for the outer.
    ~TOutputModeScope()
    {
        grid_.SetOutputMode(OutputToScreen);
        if (flag_)
            *flag_ = false;
    }

private:
    TMVAdvStringGrid &grid_;
    bool *flag_;
};

// Gives the live settings, not a copy, and creates the dialog if there is none yet. SaveToExcel
// relies on this: the lists it puts there are what the savers see.
const TMVExportSettings &Settings(TMVAdvStringGrid &grid) { return SaveAsDialog(grid).ExportSettings; }

bool IsDirectoryWriteable(const QString &folder)
{
    // Ruled out first because QDir reads an empty path as the current folder, and the trial file
    // would then test the wrong place.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    // Creating a real file tests what permission bits may not tell, such as a read-only share.
    // QTemporaryFile removes it when trial goes out of scope.
    QTemporaryFile trial(QDir(folder).filePath(QStringLiteral("writetest-XXXXXX")));
    return trial.open();
}

// The record and its formatted texts of a grid cell.
drawgrid_data_rec ExportCell(TMVAdvStringGrid &grid, int ACol, int ARow, bool thousands)
{
    // A negative data row marks one of the header lines above the headings; those have no list
    // entry, so their record comes from the grid itself.
    const int dataRow = grid.GridRowToDataRow(ARow);
    drawgrid_data_rec d = dataRow < 0 ? grid.HeaderStringRowRec(ACol, dataRow)
                                      : grid.GetADrawgridDataRec(ACol, dataRow, true);
    const bool keep = grid.separating_thousands;
    // The switch is grid state rather than an argument, so it is set around the formatting call
    // and put back. The parameter can only turn separators off: with the grid's own setting off,
    // passing true changes nothing.
    grid.separating_thousands = keep && thousands;
    grid.DecimalFormatIt(d, ACol, dataRow);
    grid.separating_thousands = keep;
    return d;
}

// Cleans after joining, so a surrogate pair that straddles two of the parts is still seen as a
// pair.
QString WholeText(const drawgrid_data_rec &d) { return ExportSafeText(d.Prefix + d.Text + d.Suffix); }

// The export's rows: data rows only (header lines never go out as cells),
// each yielding, reporting progress and honouring the stop flag.
template <class F> void WalkRows(TMVAdvStringGrid &grid, F &&eachRow)
{
    // A stop ends the walk just as the last row does, and the caller gets no sign of it: the rows
    // written so far are still saved as a successful export. The settings are read in place, so
    // the row list must stay unchanged while the loop yields.
    const TMVExportSettings &s = Settings(grid);
    // At least 1, as the percentage below divides by it.
    const int total = std::max(1, grid.RowCount());
    // The row list must be in ascending order: the first row past the end of the grid ends the
    // walk, and anything listed after it is not visited.
    for (int32_t row : s.row_list) {
        if (row >= grid.RowCount())
            break;
        if (grid.IsHeaderStringRow(row))
            continue;
        // Yielding lets a click on Stop be handled during the export; the stop level is therefore
        // read after this call, not before it.
        MyYieldProcess();
        if (grid.On_StatusbarMessage)
            grid.On_StatusbarMessage(&grid, row, grid.RowCount() - grid.FixedRows(),
                                     QString::number(int64_t(row) * 100 / total) + QLatin1Char('%'), 2);
        // A stop asked for while yielding or reporting refuses this row on.
        if (stopLevel().load() > StopLevelAtFileEnd)
            break;
        eachRow(row);
    }
}

QList<int32_t> WantedColumns(TMVAdvStringGrid &grid)
{
    // Indexes outside the grid are dropped; the order of the list, and a column listed twice, are
    // kept. All savers take their columns from here.
    QList<int32_t> out;
    for (int32_t c : Settings(grid).column_list)
        if (c >= 0 && c < grid.ColCount())
            out.append(c);
    return out;
}

bool NothingToWrite(TMVAdvStringGrid &grid)
{
    // Columns are judged after the range filter, rows as they are listed.
    if (!WantedColumns(grid).isEmpty() && !Settings(grid).row_list.isEmpty())
        return false;
    NotifyMessage(TNoticeKind::Warning, QString(), QStringLiteral("There is nothing to save: no rows or columns chosen."));
    // No export follows the dialog's choice: its backup goes.
    if (TSaveAsTxtDlgFeb2012 *dialog = ExistingSaveAsDialog())
        dialog->ExportEnded(dialog->ExportSettings.file_name, false);
    return true;
}

void ReportFailure(const QString &fileName, const QString &why)
{
    NotifyMessage(TNoticeKind::Error, QString(), QStringLiteral("%1 could not be saved. %2").arg(fileName, why));
}

// Runs one save; an exception from the list or the writer is reported like
// any failure, and the target is then left as it was. A read-only file
// is never replaced.
template <class F> bool SaveReportedOnce(const QString &fileName, F &&save)
{
    if (IsReadOnlyFile(fileName)) {
        ReportFailure(fileName, QStringLiteral("It is read-only."));
        return false;
    }
    // The save callback fills error when it returns false. ok is set only once the callback has
    // returned, so an exception leaves it false and takes the same reporting path.
    QString error;
    bool ok = false;
    try {
        ok = save(error);
    } catch (const std::exception &e) {
        error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    if (!ok)
        ReportFailure(fileName, error);
    return ok;
}

// The save-as dialog is told how the export it chose ended: the backup it
// made goes again with a failed export.
template <class F> bool ReportedSave(const QString &fileName, F &&save)
{
    // A failure is reported to the user first, then the dialog hears of it. The lookup below does
    // not create a dialog, so an export started without one has nobody to tell.
    const bool ok = SaveReportedOnce(fileName, std::forward<F>(save));
    if (TSaveAsTxtDlgFeb2012 *dialog = ExistingSaveAsDialog())
        dialog->ExportEnded(fileName, ok);
    return ok;
}

bool HeaderLinesWanted(TMVAdvStringGrid &grid)
{
    return Settings(grid).include_headings && !grid.header_strings.isEmpty();
}

// A TColor keeps red in its lowest byte, the reverse of the usual RGB order: 0xFF8000 gives red 0,
// green 128, blue 255.
QColor ColourOf(TColor c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

QString GridFilename(TMVAdvStringGrid &grid)
{
    return grid.On_GetFilename ? grid.On_GetFilename(&grid) : QString();
}

// The double that a float's shortest decimal text stands for: a list's 0.45f
// goes out as 0.45, not 0.449999988.
double FloatAsDecimal(float v)
{
    // The shortest text of a float has well under 32 characters, so to_chars cannot run out of
    // room. It adds no terminating null, hence the end pointer handed to from_chars. Both ignore
    // the locale, so the decimal sign is a point on both sides.
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    double out = 0;
    std::from_chars(buffer, end, out);
    return out;
}

// Guards the null list too: without a current list there are no totals, and the workbook uses its
// short layout.
bool ColumnTotalsShown(TMVAdvStringGrid &grid)
{
    return grid.CurrentMVList && grid.CurrentMVList->ColumnTotalsComputed() && grid.ColumnTotalsShowing();
}

}  // namespace

// Replaces what XML 1.0 forbids: control characters other than tab, line feed and carriage return,
// lone surrogates, U+FFFE and U+FFFF. Each bad unit becomes one U+FFFD, so the length stays the
// same: "a", code 1, "b" comes out as three characters with the mark in the middle.
QString ExportSafeText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Whole pairs are tested first and copied together; the extra step of i keeps the low half
        // from being met alone on the next pass and replaced.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else if (c.isSurrogate() || c == QChar(0xFFFE) || c == QChar(0xFFFF)
                   || (c.unicode() < 32 && c != u'\t' && c != u'\n' && c != u'\r')) {
            out += QChar(0xFFFD);
        } else {
            out += c;
        }
    }
    return out;
}

QString SafeSheetName(const QString &name)
{
    QString out;
    for (QChar c : name)
        if (!QStringLiteral("[]:*?/\\").contains(c) && c.unicode() >= 32)
            out += c;
    out = out.left(31).trimmed();
    return out.isEmpty() ? QStringLiteral("Sheet") : out;
}

// Null until SaveAsDialog has been called, and again once the dialog is deleted. For code that
// must not bring a dialog into being just to tell it something.
TSaveAsTxtDlgFeb2012 *ExistingSaveAsDialog() { return TheSaveAsDialog.data(); }

TSaveAsTxtDlgFeb2012 &SaveAsDialog(TMVAdvStringGrid &grid)
{
    // Only the first grid to ask sets the starting folder; later grids get the same dialog with
    // the settings and folder it has by then.
    if (!TheSaveAsDialog) {
        TheSaveAsDialog = new TSaveAsTxtDlgFeb2012(&grid);
        TheSaveAsDialog->setWindowFlag(Qt::Window);
        if (grid.On_GetInitialSaveASFolder)
            TheSaveAsDialog->InitialDir = grid.On_GetInitialSaveASFolder(&grid, GridFilename(grid));
    }
    return *TheSaveAsDialog;
}

// Fills the shared dialog from the grid, runs it and applies the choices to the grid. Returns
// false on a cancel or a folder that cannot be written to, and then the grid's separators, output
// mode and stop level are untouched, though the dialog keeps what was entered. On true the caller
// goes on to one of the savers.
bool GotSaveAsChoices(TMVAdvStringGrid &grid, int defaultFormat)
{
    TSaveAsTxtDlgFeb2012 &dialog = SaveAsDialog(grid);
    dialog.ExportSettings.format = uint8_t(defaultFormat);
    const QString name = GridFilename(grid);
    const QFileInfo info(name);
    // Takes off the last extension with its dot, as the export gets another one: "words.lst" has 9
    // characters, less 3 and 1 leaves "words". Of "a.b.lst" the "a.b" remains.
    dialog.ExportSettings.file_name =
        name.isEmpty() || info.suffix().isEmpty() ? name : name.left(name.size() - info.suffix().size() - 1);
    const int characters = grid.On_GetSaveAsCharacters ? grid.On_GetSaveAsCharacters(&grid) : 0;
    const TGridRect sel{grid.GridSelectionRect.left(), grid.GridSelectionRect.top(), grid.GridSelectionRect.right(),
                        grid.GridSelectionRect.bottom()};
    dialog.MainWindowHandle = grid.MainWindowHandle;
    dialog.HelpSender = grid.WindowHandle();
    dialog.SetupSaveAs(characters, dialog.InitialDir, sel, grid.ColCount(), grid.RowCount(), grid._CurrentListType(),
                       int(grid.header_strings.size()));
    if (RunSaveAsDialog(dialog) != mrOk)
        return false;
    // Tried before any row is formatted, so a long export does not fail only at its end. A
    // relative name is resolved against the current folder.
    const QString folder = QFileInfo(dialog.ExportSettings.file_name).absolutePath();
    if (!IsDirectoryWriteable(folder)) {
        NotifyMessage(TNoticeKind::Error, QString(), Format(MVCannotWriteToX, {folder}));
        return false;
    }
    grid.separating_thousands = dialog.ExportSettings.separate_thousands != 0;
    grid.SetOutputMode(dialog.ExportSettings.output_mode);
    // Clears a stop left over from earlier work; otherwise WalkRows would end before its first
    // row. The savers do not reset it themselves.
    stopLevel() = StopLevelGoOn;
    // The characters setting is handed back only when the user changed it in the dialog.
    if (characters != dialog.SaveAsConcCharacters && grid.On_SetSaveAsCharacters)
        grid.On_SetSaveAsCharacters(&grid, dialog.SaveAsConcCharacters);
    return true;
}

// ---------------------------------------------------------------- text

bool SaveToTXT(TMVAdvStringGrid &grid, const QString &Filename)
{
    if (NothingToWrite(grid))
        return false;
    // Made after the empty check and before any cell is read, since cells are formatted while this
    // mode is on; its destructor restores the screen on each way out.
    TOutputModeScope mode(grid);
    // The separator follows every cell, the last one included: with tabs, cells "a" and "b" give
    // a, tab, b, tab, line end.
    const QString sep = Settings(grid).separator.isEmpty() ? QStringLiteral("\t") : Settings(grid).separator;
    const QList<int32_t> columns = WantedColumns(grid);
    const bool ok = ReportedSave(Filename, [&](QString &error) {
      return SaveFileAtomically(
        Filename,
        [&](QIODevice &out) {
            QString chunk;
            // Gathers rows and writes once 32768 UTF-16 units, or 64 KB, have built up; force
            // writes whatever is left. A short write counts as a failure.
            auto flush = [&](bool force) {
                if (!force && chunk.size() < 32768)
                    return true;
                // Two bytes per unit, in the machine's own byte order; the mark put first in the
                // chunk tells a reader which order that is.
                QByteArray bytes(reinterpret_cast<const char *>(chunk.utf16()), chunk.size() * 2);
                chunk.clear();
                return out.write(bytes) == bytes.size();
            };
            chunk += QChar(0xFEFF);
            if (HeaderLinesWanted(grid))
                for (const QString &line : grid.header_strings)
                    chunk += ExportSafeText(line) + QStringLiteral("\r\n");
            bool good = true;
            WalkRows(grid, [&](int row) {
                for (int c : columns)
                    chunk += WholeText(ExportCell(grid, c, row, grid.separating_thousands)) + sep;
                chunk += QStringLiteral("\r\n");
                // Once a write fails, good stays false and no later chunk is written, though the
                // walk itself runs on. The final result then makes the whole save fail.
                good = good && flush(false);
            });
            return good && flush(true);
        },
        &error);
    });
    if (!ok)
        return false;
    OfferToViewSavedFile(grid.OwnerForm, Filename, QString());
    return true;
}

// ---------------------------------------------------------------- XML

bool SaveToXML(TMVAdvStringGrid &grid, const QString &Filename)
{
    if (NothingToWrite(grid))
        return false;
    TOutputModeScope mode(grid);
    const QList<int32_t> columns = WantedColumns(grid);
    // The last fixed row holds the column captions.
    const int headingRow = grid.FixedRows() - 1;
    const bool ok = ReportedSave(Filename, [&](QString &error) {
      QStringList fieldNames;
      // Captions are made into element names once, before the rows. They are matched to cells by
      // position, so this list must keep the order and length of columns.
      for (int c : columns)
          fieldNames.append(LegalXMLElementTypeNamefromString(WholeText(ExportCell(grid, c, headingRow, false))));
      return SaveFileAtomically(
        Filename,
        [&](QIODevice &out) {
            QXmlStreamWriter xml(&out);
            xml.setAutoFormatting(true);
            xml.writeStartDocument();
            xml.writeStartElement(LegalXMLElementTypeNamefromString(Format(MVMorvelinList, {QString(MVXMLData)})));
            // Written here as elements of their own because WalkRows passes over header lines.
            for (const QString &line : grid.header_strings)
                xml.writeTextElement(QStringLiteral("header"), ExportSafeText(line));
            WalkRows(grid, [&](int row) {
                // The captions already serve as the element names, so the heading row does not go
                // out as data.
                if (row == headingRow)
                    return;
                xml.writeStartElement(LegalXMLElementTypeNamefromString(MVXMLRow));
                for (int i = 0; i < columns.size(); ++i)
                    xml.writeTextElement(fieldNames.at(i),
                                         WholeText(ExportCell(grid, columns.at(i), row, grid.separating_thousands)));
                xml.writeEndElement();
            });
            xml.writeEndElement();
            xml.writeEndDocument();
            // The writer remembers an error from any earlier write, so one check at the end covers
            // the whole document.
            return !xml.hasError();
        },
        &error);
    });
    if (!ok)
        return false;
    OfferToViewSavedFile(grid.OwnerForm, Filename, QString());
    return true;
}

// ---------------------------------------------------------------- RTF

void CellCanvasSettings(TMVAdvStringGrid &grid, int ACol, int ARow, TCanvasSettings &settings)
{
    // Header lines are tested first: otherwise their column 0 would match the next test and get
    // the fixed font instead of the bold one.
    if (grid.IsHeaderStringRow(ARow)) {
        settings = grid.BoldGridFontSettings();
        settings.brushcolour = grid.GridBackgroundColour();
    } else if (ARow == grid.FixedRows() - 1 || ACol == 0) {
        settings = grid.FixedFontSettings();
    } else {
        settings = grid.GridFontSettings();
    }
}

namespace {

// The rich text of the chosen rows and columns, as runs of one style each.
QList<TRtfRun> RtfRunsOfGrid(TMVAdvStringGrid &grid)
{
    const QList<int32_t> columns = WantedColumns(grid);
    const TCanvasSettings gridFont = grid.GridFontSettings();
    QList<TRtfRun> runs;
    if (HeaderLinesWanted(grid))
        for (const QString &line : grid.header_strings) {
            // Header lines come first, bold and indented by a tab. A font size that is not
            // positive falls back to 10 points, here and for the cells.
            TRtfRun run;
            run.text = QStringLiteral("\t") + ExportSafeText(line) + QStringLiteral("\r\n");
            run.fontName = gridFont.fontname;
            run.pointSize = gridFont.fontsize > 0 ? gridFont.fontsize : 10;
            run.bold = true;
            runs.append(run);
        }
    const int headingRow = grid.FixedRows() - 1;
    WalkRows(grid, [&](int row) {
        for (int c : columns) {
            const drawgrid_data_rec d = ExportCell(grid, c, row, grid.separating_thousands);
            TCanvasSettings cs;
            CellCanvasSettings(grid, c, row, cs);
            // A cell becomes up to three runs because its parts differ in colour: the text has the
            // colour of its record, prefix and suffix are silver.
            const QString parts[3] = {ExportSafeText(d.Prefix), ExportSafeText(d.Text), ExportSafeText(d.Suffix)};
            // The last part that is not empty carries the closing tab. Text "42" without prefix or
            // suffix gives last = 1 and the single run "42" plus tab. A wholly empty cell gives
            // last = 0 and still writes a run with just the tab, which keeps later columns in
            // place.
            const int last = !parts[2].isEmpty() ? 2 : (!parts[1].isEmpty() ? 1 : 0);
            const uint8_t bits = d.heading.TypefaceBits;
            for (int p = 0; p <= last; ++p) {
                if (parts[p].isEmpty() && p < last)
                    continue;
                TRtfRun run;
                run.text = parts[p] + (p == last ? QStringLiteral("\t") : QString());
                run.fontName = cs.fontname;
                run.pointSize = cs.fontsize > 0 ? cs.fontsize : 10;
                // Each style can come from the cell's own typeface bits or from the font of its
                // area; either is enough. Both use the same bits: 2 bold, 4 italic, 8 underline,
                // 16 strike-out.
                run.bold = (bits & 2) || (cs.fontstyle & 2);
                run.italic = (bits & 4) || (cs.fontstyle & 4);
                run.underline = (bits & 8) || (cs.fontstyle & 8);
                run.strikeOut = (bits & 16) || (cs.fontstyle & 16);
                run.colour = p == 1 ? ColourOf(TColor(d.heading.TextColour)) : ColourOf(clSilver);
                run.background = (c == 0 || row <= headingRow) ? ColourOf(clSilver) : ColourOf(clWhite);
                runs.append(run);
            }
        }
        // The line end is a run of its own, because each cell has already closed with its tab.
        TRtfRun end;
        end.text = QStringLiteral("\r\n");
        end.fontName = gridFont.fontname;
        runs.append(end);
    });
    return runs;
}

}  // namespace

bool SaveToRTF(TMVAdvStringGrid &grid, const QString &Filename)
{
    if (NothingToWrite(grid))
        return false;
    TOutputModeScope mode(grid, &grid.DoingRTF);
    // The whole rich text is built in memory before the file is touched, so an exception while
    // reading the list leaves the target alone.
    if (!ReportedSave(Filename, [&](QString &error) {
            return SaveBytesAtomically(Filename, RtfOfRuns(RtfRunsOfGrid(grid)), &error);
        }))
        return false;
    OfferToViewSavedFile(grid.OwnerForm, Filename, QString());
    return true;
}

// ---------------------------------------------------------------- workbook

namespace {

// Lays the grid out as a workbook in memory; the caller saves the public file afterwards. Row 0
// has the title, row bottom_ the column headings, and the data follow below, with the statistics
// block in between when totals are shown. For one Build per object, as a second would add its
// sheets again. The grid is not owned and must outlive the export.
class TWorkbookExport {
public:
    TWorkbookExport(TMVAdvStringGrid &grid, const QList<int32_t> &columns, const QList<int32_t> &rows)
        : grid_(grid), columns_(columns), rows_(rows)
    {
    }

    void Build()
    {
        listType_ = grid_._CurrentListType();
        D_ = std::max(0, grid_.RulerAndPlotFeatures.ruler_divisions);
        statisticsList_ = IsListKind(listType_, TListKind::Statistics);
        totals_ = ColumnTotalsShown(grid_) && !statisticsList_;
        // Must come before heading() is used: isTimeLine, the widths and the captions all read the
        // headers refreshed here.
        grid_.GetGridHeaders(listType_, grid_.grid_headers, grid_.CurrentMVList);
        // With totals, the list's data rows 1 to D_ + 5 are total rows, and the statistics block
        // takes their place. For 8 divisions bottom_ is 17 and offset_ 4: total rows 1 to 13 would
        // land on 5 to 17 and are skipped, and data row 14 lands on 18, just below the headings.
        // Without totals the headings are in row 2 and data row 1 goes to row 3.
        bottom_ = totals_ ? D_ + 9 : 2;
        offset_ = totals_ ? 4 : 2;
        periods_ = IsListKind(listType_, TListKind::Timeline)
                       ? std::clamp(grid_.OverallTimeLineData.period_count, 0, MaxTimeLinePeriods)
                       : 0;
        int lastDataRow = 0;
        for (int r : rows_)
            lastDataRow = std::max(lastDataRow, grid_.GridRowToDataRow(r));
        int lastColumn = 0;
        // A time-line column needs two more columns per period: column 3 with 4 periods reaches
        // column 11.
        for (int c : columns_)
            lastColumn = std::max(lastColumn, isTimeLine(c) ? c + 2 * periods_ : c);
        // Everything after this depends on the spread: the number of sheets, the widths and each
        // cellAt call.
        spread_ = SheetSpreadFor(lastDataRow + offset_, lastColumn, 65534 - bottom_);
        addSheets();
        setWidths();
        for (int c : columns_)
            if (heading(c).Visible)
                style(cellAt(0, c));
        writeTitle();
        if (totals_)
            writeStatistics();
        // Comes after the statistics block; writeRow leaves out the total rows that block
        // replaces.
        WalkRows(grid_, [&](int row) { writeRow(row); });
    }

    TXLSFile file;

private:
    // A column without a header gets one shared default record, so callers can read fields without
    // a range check. The reference holds only while grid_headers is unchanged.
    const grid_head_type32 &heading(int c)
    {
        static const grid_head_type32 none;
        return c >= 0 && c < grid_.grid_headers.size() ? grid_.grid_headers.at(c) : none;
    }

    // Kind 1 "0", 2 "0.00", 9 "0%" (the spreadsheet's built-in ids), 0 General.
    void SetNumberFormatOf(TCell &cell, int id)
    {
        // A format id the workbook does not have falls back to the first entry of its format
        // table.
        TFormatStrings *formats = file.Workbook()->FormatStrings();
        int32_t at = formats->IndexByIfmt(uint16_t(id));
        if (at < 0)
            at = 0;
        cell.SetFormatStringIndex(at);
    }

    // Takes rows and columns as if the workbook were one endless sheet and finds the real cell
    // through spread_. The result can be null, so it must be tested before use; style does that
    // itself.
    std::shared_ptr<TCell> cellAt(int row, int column) { return SpreadWorkbookCell(row, column, spread_, file); }

    // A time-line column spreads its periods over two columns each.
    bool isTimeLine(int c) { return IsListKind(listType_, TListKind::Timeline) && heading(c).Alignment == 4; }
    // Plot lists keep their division headings on a sheet of their own.
    bool hasPlotSheet() const
    {
        return IsListKind(listType_, TListKind::KeyWordsPlot) || IsListKind(listType_, TListKind::ConcordancePlot);
    }

    void addSheets()
    {
        // A list type beyond the table uses its last name instead of reading past the end.
        const QString typeName = QString::fromLatin1(list_type_as_string.at(
            std::min<size_t>(grid_._CurrentListType(), list_type_as_string.size() - 1)));
        TSheets *sheets = file.Workbook()->Sheets();
        if (sheets->Count() == 0)
            sheets->Add(QStringLiteral("Sheet1"));
        sheets->GetSheet(0)->SetName(SafeSheetName(Format(MVMorvelinList, {typeName})));
        const int count = SheetCountOf(spread_);
        for (int n = 1; n < count; ++n) {
            // Keep the sheet number whole when the name must be cut.
            QString base = typeName;
            QString name;
            // A name shorter than 31 characters was not cut and is taken at once. Otherwise the
            // base loses one character per pass until the number fits inside the limit; an empty
            // base ends the loop in any case.
            do {
                name = SafeSheetName(Format(MVXcontinued, {base + QLatin1Char(' ') + QString::number(n)}));
                base.chop(1);
            } while (name.size() >= 31 && !base.isEmpty() && !name.contains(QString::number(n)));
            sheets->Add(name);
        }
        // Added last, since setWidths finds this sheet as the final one.
        if (hasPlotSheet())
            sheets->Add(SafeSheetName(QString(MVPlotDivisions)));
    }

    void setWidths()
    {
        for (int c : columns_) {
            const int width = std::max(100, int(heading(c).ScreenWidth));
            // Each block of rows has sheets of its own, so the column's width is set once per
            // block, through the block's first row.
            for (int rb = 0; rb < spread_.RowBlocks; ++rb) {
                int r = rb * spread_.RowsPerSheet, col = c;
                const int sheet = SheetOfCell(r, col, spread_);
                if (auto column = WorkbookColumnAt(sheet, col, file))
                    column->SetWidthPx(width);
            }
        }
        if (hasPlotSheet() && !columns_.isEmpty()) {
            TSheets *sheets = file.Workbook()->Sheets();
            const int first = columns_.first();
            if (auto column = WorkbookColumnAt(sheets->Count() - 1, first, file))
                column->SetWidthPx(std::max(100, int(heading(first).ScreenWidth)));
        }
        // Has to follow the general widths, as it replaces them. At 96 pixels per inch the label
        // column gets 288 pixels and the value columns 72.
        if (statisticsList_) {
            // The statistics list: a wide label column, narrow value columns.
            const int ppi = ScreenPixelsPerInch();
            if (auto column = WorkbookColumnAt(0, 0, file))
                column->SetWidthPx(3 * ppi);
            for (int i = 1; i < columns_.size(); ++i)
                for (int rb = 0; rb < spread_.RowBlocks; ++rb) {
                    int r = rb * spread_.RowsPerSheet, col = columns_.at(i);
                    const int sheet = SheetOfCell(r, col, spread_);
                    if (auto column = WorkbookColumnAt(sheet, col, file))
                        column->SetWidthPx(ppi * 3 / 4);
                }
        }
    }

    // Accepts a null cell, so the result of cellAt can be passed straight in.
    void style(const std::shared_ptr<TCell> &cell)
    {
        if (!cell)
            return;
        cell->SetFillPattern(xlPatternSolid);
        // HeadingFillColour as the solid fill; foreground too, since that is
        // the colour a solid fill shows.
        cell->SetFillPatternFGColorIndex(HeadingFillColour);
        cell->SetFillPatternBGColorIndex(HeadingFillColour);
        cell->SetFontBold(true);
    }

    void writeTitle()
    {
        if (columns_.isEmpty())
            return;
        // The column halfway between the first and last chosen ones: for 1 to 8 it is 4. The
        // statistics list puts its title over the label column instead.
        const int titleColumn = statisticsList_ ? 0 : (columns_.first() + columns_.last()) / 2;
        QString title;
        if (grid_.On_GetPrinterInfo) {
            title = HeaderText(grid_.On_GetPrinterInfo(&grid_));
        }
        if (auto cell = cellAt(0, titleColumn)) {
            cell->SetHAlign(xlHAlignCenter);
            if (!title.isEmpty())
                cell->SetValue(TCellValue(ExportSafeText(ExpandHeaderFooterText(title, 0, 0))));
        }
    }

    void writeStatistics()
    {
        if (auto cell = cellAt(1, 0)) {
            style(cell);
            cell->SetValue(TCellValue(QString(MVBasicStatistics)));
        }
        // Row 7 stays an empty band between the two groups: entries 0 to 4 go to rows 2 to 6,
        // entries from 5 on start at row 8.
        style(cellAt(7, 0));
        // Five general figures, then one per division, at most 12 of those. With 8 divisions the
        // last entry is 12, in row 15; with 20 it is 16, in row 19.
        const int kLast = std::min(D_ + 4, 16);
        for (int i = 0; i < columns_.size(); ++i) {
            const int c = columns_.at(i);
            const grid_head_type32 &h = heading(c);
            if (!h.Visible)
                continue;
            for (int k = 0; k <= kLast; ++k) {
                const int row = k < 5 ? k + 2 : k + 3;
                if (c == 0 || c < columns_.first()) {
                    auto cell = cellAt(row, c == 0 ? 0 : i);
                    style(cell);
                    // k - 4 numbers the divisions from 1: entry 5 is division 1 of D_.
                    if (cell)
                        cell->SetValue(TCellValue(Format(TBaseDescriptivesStrings.at(k), {k - 4, D_})));
                } else if (h.IsNumeric) {
                    auto cell = cellAt(row, c);
                    if (!cell)
                        continue;
                    const double v = FloatAsDecimal(h.ColumnTotals.at(k));
                    if (k <= 2) {
                        cell->SetValue(TCellValue(v));
                        SetNumberFormatOf(*cell, 1);
                    } else if (k <= 4) {
                        cell->SetValue(TCellValue(v));
                        SetNumberFormatOf(*cell, 2);
                    } else {
                        // The "0%" format multiplies by 100 for display, so a share of 45 must be
                        // stored as 0.45.
                        cell->SetValue(TCellValue(v / 100.0));
                        SetNumberFormatOf(*cell, 9);
                    }
                }
            }
        }
    }

    // A heading cell: styled, centred, with or without the medium line below.
    void styleHeading(const std::shared_ptr<TCell> &cell, bool bottomBorder)
    {
        style(cell);
        if (bottomBorder) {
            cell->SetBorderStyle(xlBorderBottom, bsMedium);
            cell->SetBorderColorIndex(xlBorderBottom, 1);
        }
        cell->SetHAlign(xlHAlignCenter);
    }

    void writeHeading(int c, const QString &caption)
    {
        auto cell = cellAt(bottom_, c);
        if (!cell)
            return;
        styleHeading(cell, true);
        // A caption that is a whole number gets the "0" format, but is still stored as text.
        bool whole = false;
        caption.trimmed().toLongLong(&whole);
        SetNumberFormatOf(*cell, whole ? 1 : 0);
        cell->SetValue(TCellValue(ExportSafeText(caption).left(MaxWorkbookCellText)));
    }

    void writePlotHeadings()
    {
        // With 8 divisions, column 0 has the label, 1 to 8 read "1/8" to "8/8", 9 is filled but
        // empty, and 10 is headed as the first plot position.
        for (int j = 0; j <= D_ + 2 && j < WorkbookColumnsPerSheet; ++j) {
            auto cell = WorkbookCellAt(1, bottom_, j, file, spread_);
            if (!cell)
                continue;
            style(cell);
            if (j == 0)
                cell->SetValue(TCellValue(QString(MVDivisions)));
            else if (j <= D_)
                cell->SetValue(TCellValue(QStringLiteral("%1/%2").arg(j).arg(D_)));
            else if (j == D_ + 2)
                cell->SetValue(TCellValue(QString(MVFirstPlotPosition)));
        }
    }

    // Period i (from 1) of a time-line column c takes columns c + 2i - 1
    // (hits) and c + 2i (words): its date in the row above the headings,
    // "Hits" and "Words" in the heading row, its values under them. Column c
    // keeps the column's own caption.
    void writeTimeLineHeadings(int c)
    {
        for (int i = 1; i <= periods_; ++i) {
            const QString date = ExportSafeText(JulianDateStrFromTimelineData(grid_.OverallTimeLineData, i));
            for (int k = 0; k < 2; ++k) {
                // For column 5, period 1 takes columns 6 and 7, period 2 takes 8 and 9.
                const int column = c + 2 * i - 1 + k;
                if (auto above = cellAt(bottom_ - 1, column)) {
                    styleHeading(above, false);
                    above->SetValue(TCellValue(date));
                }
                if (auto cell = cellAt(bottom_, column)) {
                    styleHeading(cell, true);
                    cell->SetValue(TCellValue(QString(k == 0 ? MVHits : MVWords)));
                }
            }
        }
    }

    void writeTimeLineCells(const drawgrid_data_rec &d, int row, int c)
    {
        const TArrayOfHitsAndWordCounts &periods = d.TimelineData.periods.value;
        for (qsizetype p = 0; p < periods.size() && p < MaxTimeLinePeriods; ++p) {
            // p counts from 0 while the headings count from 1, yet both meet in the same columns:
            // for c = 5 and p = 1 this is 8, the hits column of period 2.
            const int column = c + 2 * int(p) + 1;
            if (auto hits = cellAt(row, column)) {
                hits->SetValue(TCellValue(double(periods.at(p).hits)));
                SetNumberFormatOf(*hits, 1);
            }
            if (auto words = cellAt(row, column + 1)) {
                words->SetValue(TCellValue(double(periods.at(p).words)));
                SetNumberFormatOf(*words, 1);
            }
        }
    }

    void writeRow(int gridRow)
    {
        const int dataRow = grid_.GridRowToDataRow(gridRow);
        const int wbRow = dataRow + offset_;
        for (int c : columns_) {
            // Thousands separators are off because numbers go out as values and the cell's format
            // does their display.
            const drawgrid_data_rec d = ExportCell(grid_, c, gridRow, false);
            // Data row 0 is the heading row. It goes to bottom_ and not to wbRow, which with
            // totals would be row 4, inside the statistics block. If the chosen rows leave it out,
            // no column headings are written.
            if (dataRow == 0) {
                writeHeading(c, heading(c).Caption.isEmpty() ? d.Text : heading(c).Caption);
                if (isTimeLine(c))
                    writeTimeLineHeadings(c);
                else if (heading(c).Alignment == 4 && hasPlotSheet())
                    writePlotHeadings();
                continue;
            }
            if (wbRow <= bottom_)
                continue;  // total rows: the statistics block stands in for them
            writeValue(d, wbRow, c);
        }
    }

    void writeValue(const drawgrid_data_rec &d, int row, int c)
    {
        if (d.DataType == TimelineCellDataType) {
            writeTimeLineCells(d, row, c);
            return;
        }
        // A plot is a drawing, with no value or text to put in a cell.
        if (d.DataType == PlotCellDataType)
            return;
        if ((d.DataType == IntegerCellDataType || d.DataType == RealCellDataType)) {
            // A number the grid shows as blank leaves its cell empty rather than showing 0.
            if (d.Text.isEmpty())
                return;
            auto cell = cellAt(row, c);
            if (!cell)
                return;
            // NumberFlag marks a percentage, stored as a fraction for the "0%" format.
            if (d.NumberFlag) {
                cell->SetValue(TCellValue(FloatAsDecimal(d.Value) / 100.0));
                SetNumberFormatOf(*cell, 9);
            } else if (d.TwoValues) {
                cell->SetValue(TCellValue(FloatAsDecimal(d.Value1)));
                SetNumberFormatOf(*cell, 2);
                // The second value takes the column to the right, because a cell can hold only one
                // number.
                if (auto right = cellAt(row, c + 1)) {
                    right->SetValue(TCellValue(FloatAsDecimal(d.Value2)));
                    SetNumberFormatOf(*right, 2);
                }
            } else {
                cell->SetValue(TCellValue(FloatAsDecimal(d.Value)));
                SetNumberFormatOf(*cell, d.DataType == IntegerCellDataType ? 1 : 2);
            }
            return;
        }
        auto cell = cellAt(row, c);
        if (!cell)
            return;
        switch (d.heading.Alignment) {
        case 0: cell->SetHAlign(xlHAlignCenter); break;
        case 1: cell->SetHAlign(xlHAlignLeft); break;
        case 2: case 3: case 7: cell->SetHAlign(xlHAlignRight); break;
        default: break;
        }
        cell->SetValue(TCellValue(WholeText(d).left(MaxWorkbookCellText)));
    }

    TMVAdvStringGrid &grid_;
    // rows_ only serves to measure the sheets; the rows written come from WalkRows, which reads
    // the settings. Both must be the same list, or the sheets are sized for other rows than those
    // written.
    QList<int32_t> columns_, rows_;
    TSheetSpread spread_;
    // D_ is the number of ruler divisions, bottom_ the workbook row of the headings, offset_ what
    // is added to a data row to get its workbook row, and periods_ the time-line periods per
    // column, 0 for other lists.
    int D_ = 0, bottom_ = 2, offset_ = 2, periods_ = 0;
    uint8_t listType_ = 0;
    bool totals_ = false, statisticsList_ = false;
};

}  // namespace

bool SaveToXLS(TMVAdvStringGrid &grid, const QString &Filename)
{
    if (NothingToWrite(grid))
        return false;
    TOutputModeScope mode(grid, &grid.DoingExcel);
    if (!ReportedSave(Filename, [&](QString &) {
            // Building is complete before SaveAs touches the target, so an exception while reading
            // the list leaves the disk as it was.
            TWorkbookExport job(grid, WantedColumns(grid), Settings(grid).row_list);
            job.Build();
            job.file.SaveAs(Filename);
            return QFileInfo::exists(Filename);
        }))
        return false;
    OfferToViewSavedFile(grid.OwnerForm, Filename, QString());
    return true;
}

bool SaveToExcel(TMVAdvStringGrid &grid, const QString &Filename, int startcol, int endcol, int startrow,
                 int endrow, bool include_headers, bool include_numbers)
{
    // SaveToXLS takes its rows and columns from the shared settings, so this call lends them its
    // own lists and puts the user's choices back afterwards.
    TMVExportSettings &s = SaveAsDialog(grid).ExportSettings;
    const TMVExportSettings kept = s;
    s.column_list.clear();
    s.row_list.clear();
    if (include_numbers)
        s.column_list.append(0);
    // Starts at 1 at the lowest, so the number column, governed by include_numbers, is not listed
    // twice. Ends past the grid are cut to its size, and a reversed range adds nothing.
    for (int c = std::max(1, startcol); c <= std::min(endcol, grid.ColCount() - 1); ++c)
        s.column_list.append(c);
    if (include_headers)
        s.row_list.append(grid.FixedRows() - 1);
    // Data rows start below the fixed rows, so the heading row is listed once at most. Putting it
    // first keeps the list ascending, as WalkRows needs.
    for (int r = std::max(grid.FixedRows(), startrow); r <= std::min(endrow, grid.RowCount() - 1); ++r)
        s.row_list.append(r);
    const bool ok = SaveToXLS(grid, Filename);
    s = kept;
    return ok;
}

bool SaveToExcel(TMVAdvStringGrid &grid, const QString &Filename)
{
    return SaveToExcel(grid, Filename, 1, grid.ColCount() - 1, grid.FixedRows(), grid.RowCount() - 1, true, true);
}

QString ExpandHeaderFooterText(const QString &text, int page, int total)
{
    QString out = FormattedWithDateStr(text);
    static const QString placeholder = QStringLiteral("<page number>");
    const qsizetype at = out.indexOf(placeholder);
    // Only the first placeholder is replaced: page 2 of 5 gives "2 / 5". With page 0, as the
    // workbook title passes, the text keeps its placeholder.
    if (at >= 0 && page > 0)
        out.replace(at, placeholder.size(), QStringLiteral("%1 / %2").arg(page).arg(total));
    return out;
}

bool AskViewSavedFile(QWidget *form, const QString &text1, const QString &text2)
{
    (void)form;
    // The two texts are joined without a space, so a caller that wants one must put it into text2.
    return NotifyConfirm(QString(), text1 + text2 + QLatin1Char('\r') + QString(MVSavedOK) + QLatin1Char('\r')
                                        + QString(MVViewFileNow),
                         true);
}

void OfferToViewSavedFile(QWidget *form, const QString &filename, const QString &extra)
{
    // With no file on disk there is nothing to open, so the question is not asked.
    if (!QFileInfo::exists(filename))
        return;
    if (AskViewSavedFile(form, filename, extra) && OpenSavedFile)
        OpenSavedFile(filename);  // a failure to open is not the save's concern
}
