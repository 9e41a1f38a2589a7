#include "tests/harness/gridharness/gridharness.h"

#include "outside/mdef_mini.h"
#include "outside/rtl_graphics.h"
#include "outside/tokvault.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QStatusBar>

#include <array>

namespace {

grid_head_type32 HarnessHeading(int16_t column, const char *caption, int16_t width, uint8_t alignment,
                                bool numeric)
{
    grid_head_type32 h;
    h.OriginalColumn = column;
    h.Caption = QString::fromLatin1(caption);
    h.Hint = QStringLiteral("The %1 column").arg(h.Caption);
    h.HelpContext = 3000 + column;
    h.Visible = 1;
    h.ScreenWidth = width;
    h.Alignment = alignment;
    h.IsNumeric = numeric ? 1 : 0;
    h.DecimalPlaces = column == 3 ? 2 : 0;
    h.TextColour = clBlack;
    h.BackgroundColour = clWhite;
    return h;
}

}  // namespace

THarnessList::THarnessList(int entries)
    : TMVBaseList(&EntryClassOf<TMVBaseListObject>, 0, true, 1252, 1033, HarnessListType, 0)
{
    AddStandardHeadings();
    SetEntries(entries);
}

void THarnessList::AddStandardHeadings()
{
    GridHeadings().Clear();
    GridHeadings().AddOne(HarnessHeading(0, "N", 60, 2, true));
    GridHeadings().AddOne(HarnessHeading(1, "Word", 160, 1, false));
    GridHeadings().AddOne(HarnessHeading(2, "Freq.", 80, 2, true));
    GridHeadings().AddOne(HarnessHeading(3, "%", 80, 2, true));
    GridHeadings().AddOne(HarnessHeading(4, "Plot", 160, 1, false));
    GridHeadings().AddOne(HarnessHeading(5, "Date", 100, 1, false));
}

void THarnessList::SetEntries(int entries)
{
    ClearButNotGridHeadings();
    SetCapacity(std::max(entries, 1));
    for (int i = 0; i < entries; ++i)
        Add(CreateEntry<TMVBaseListObject>(this, true));
}

QString THarnessList::WordOf(int ARow)
{
    static const std::array<const char *, 8> syllables = {"ka", "lo", "mi", "ne", "ru", "sa", "to", "vi"};
    QString word;
    for (unsigned n = unsigned(ARow); ; n /= 8) {
        word += QLatin1String(syllables[n % 8]);
        if (n < 8)
            break;
    }
    return word;
}

drawgrid_data_rec THarnessList::DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t, bool)
{
    ++calls;
    if (recording)
        asked.insert({ACol, ARow});
    drawgrid_data_rec d;
    if (ACol < 0 || ACol >= GridHeadings().Count())
        return d;
    d.heading = GridHeadings().GetHeadingRec(ACol);
    d.Column = d.heading.OriginalColumn;
    d.Row = ARow;
    if (ARow == 0) {
        d.Text = d.heading.Caption;
        return d;
    }
    if (ARow < 1 || ARow > Count())
        return d;
    d.InRange = 1;
    switch (d.Column) {
    case 0: d.Text = QString::number(ARow); break;
    case 1:
        d.Text = WordOf(ARow);
        d.MainColumn = 1;
        break;
    case 2:
        d.DataType = 1;
        d.Value = float(1 + (Count() - ARow) % 1000);
        break;
    case 3:
        d.DataType = 2;
        d.Value = float((ARow % 10000) / 100.0);
        d.NumberFlag = 1;
        break;
    case 4:
        d.DataType = 3;
        d.PlotLength = 1000;
        for (int i = 0; i < 5; ++i)
            d.PlotData.value.append(TV2GeneralPlotDataRec{(ARow * 37 + i * 211) % 1000, {}});
        break;
    case 5:
        d.DataType = 4;
        d.JulianDate = 2415018.5 + 45000 + ARow % 3650;  // a Julian day number
        break;
    default: break;
    }
    return d;
}

TGridHarnessWindow::TGridHarnessWindow(int entries, const QStringList &headerLines) : list_(entries)
{
    // The suite's colours and typefaces, as a tool takes them at start-up.
    GetDefaultColoursAndTypefaces(global_colours_and_typefaces);
    setObjectName(QStringLiteral("GridHarness"));
    setWindowTitle(QStringLiteral("Grid harness"));
    grid_ = new TMVAdvStringGrid(this);
    grid_->setObjectName(QStringLiteral("ResultsGrid"));
    setCentralWidget(grid_);
    if (!headerLines.isEmpty())
        grid_->SetHeaderStrings(headerLines);
    Bind();
    resize(800, 500);
}

void TGridHarnessWindow::Bind()
{
    grid_->MatchGridToListType(THarnessList::HarnessListType, 0, &list_);
    statusBar()->showMessage(QStringLiteral("%1 entries").arg(list_.Count()));
}

void TGridHarnessWindow::ScrollToEnd()
{
    grid_->verticalScrollBar()->setValue(grid_->verticalScrollBar()->maximum());
}

QImage TGridHarnessWindow::Snapshot()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    QImage image(size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    render(&image);
    return image;
}
