#pragma once
// The styled column list box, its header and the two canvas helpers of the
// results grid.
//
// TStyledColumnListbox shows tab-separated columns, one item per line, under
// an attached header; it can switch between several prepared string sets
// (one per column sort or view) that its owner keeps.

#include "core/styled_column_lines.h"
#include "tms_style_colours.h"

#include <QHeaderView>
#include <QListWidget>
#include <QPointer>
#include <QStandardItemModel>

#include <array>
#include <functional>

class QPainter;

// A horizontal header with its own section texts, every section drawn by
// whoever is attached to it.
class THeaderControl : public QHeaderView {
    Q_OBJECT
public:
    explicit THeaderControl(QWidget *parent = nullptr);

    // Replaces the sections by one per text.
    void SetSections(const QStringList &texts);
    int SectionCount() const { return count(); }
    QString SectionText(int index) const;

    // Draws one section (painter, section rectangle, section index); the
    // header's own drawing when empty.
    std::function<void(QPainter *, const QRect &, int)> OnDrawSection;
    // Called after the header itself was resized.
    std::function<void()> OnResize;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QStandardItemModel sections_;
};

class TStyledColumnListbox : public QListWidget, public IStylable, public IStyledColumnLines {
    Q_OBJECT
public:
    // One prepared list per column sort or view; the lists belong to the
    // owner of the box, which keeps them alive while they are in use.
    using TArrayOfStrings = QList<QStringList *>;
    // May replace an item's text (`result`, preset to `current`) just before drawing.
    using TOnConvertItemText = std::function<void(TStyledColumnListbox *Sender, int Index, const QString &current,
                                                  QString &result)>;
    // Sorts the box's items on a column, ascending or not.
    using TSortStringsOnColumn = std::function<void(TStyledColumnListbox *Sender, int column, bool ascending)>;
    // Draws an item instead of the box.
    using TDrawItemEvent =
        std::function<void(TStyledColumnListbox *Sender, QPainter &canvas, int Index, const QRect &rect, bool selected)>;

    // Columns whose sort direction the box remembers.
    static constexpr int SortableColumns = 6;

    explicit TStyledColumnListbox(QWidget *parent = nullptr);
    ~TStyledColumnListbox() override;

    void SetComponentStyle(int AStyle) override;

    // Shows `sdata[current]` under `AHeaderControl` and keeps `sdata` (the
    // pointers, not copies) for later switching; with a bad index, a null
    // set or no header the box is just emptied.
    void SetStringData(const TArrayOfStrings &sdata, THeaderControl *AHeaderControl, int current);

    const TArrayOfStrings &CurrentStrings() const { return fCurrentStrings; }
    int CurrentStringSet() const { return fCurrentStringSet; }
    // Shows another of the kept sets; an index outside them is ignored.
    void SetCurrentStringSet(int index);

    int ColumnWidths() const { return fColumnWidths; }
    void SetColumnWidths(int width);

    THeaderControl *HeaderControl() const { return FHeaderControl; }
    // Draws and follows the header's sections; null only forgets the header.
    void SetHeaderControl(THeaderControl *header);

    TColor _SelectedColour() const { return fSelectionColour; }
    TColor _SelectedTextColour() const { return fSelectionTextColour; }
    TColor _BackgroundColour() const { return fNormalBack; }
    TColor _TextColour() const { return fTextColour; }
    int CurrentSortColumn() const { return fCurrentSortColumn; }
    bool SortAscending(int column) const;

    // The item lines as the document's sorts see them; replacing them keeps
    // the kept string sets as they are.
    QStringList ColumnLines() const override;
    void SetColumnLines(const QStringList &lines) override;
    void BeginLinesUpdate() override;
    void EndLinesUpdate() override;

    TOnConvertItemText OnConvertItemText;
    TSortStringsOnColumn OnSortTheColumn;
    TDrawItemEvent OnDrawItem;

    // Where each tab-separated field of an item goes: the cell it is drawn
    // in and the left edge of its text.
    struct TFieldPlacement {
        QString text;
        QRect cell;
        int x = 0;
    };
    QList<TFieldPlacement> FieldPlacements(const QString &text, const QRect &itemRect,
                                           const QFontMetrics &metrics) const;

    // Draws item `Index` into `rect`; an index outside the items does nothing.
    void DrawItem(QPainter &canvas, int Index, const QRect &rect, bool selected);
    // Draws one section of the attached header.
    void DrawHeaderSection(QPainter *canvas, const QRect &rect, int section) const;
    // A click on a header section: sorts on columns 0 to 5 when a sort
    // handler is assigned, flipping the direction each time.
    void HeaderSectionClicked(int section);

private:
    void HeaderResized();
    void LoadItems(const QStringList *lines);
    void DetachHeader();

    QPointer<THeaderControl> FHeaderControl;
    QList<QMetaObject::Connection> headerConnections_;
    TColor fSelectionColour = 0;
    TColor fSelectionTextColour = 0;
    TColor fNormalBack = 0;
    TColor fTextColour = 0;
    TArrayOfStrings fCurrentStrings;
    std::array<bool, SortableColumns> fSortAscending{};
    int fCurrentSortColumn = -1;
    int fCurrentStringSet = -1;
    int fColumnWidths = 80;
};

// Fills `rect` with bands stepping from `startColour` to `endColour`, top to
// bottom, or left to right when `leftToRight`; at most `maxBands` bands
// (at least one) plus the end colour's. clNone for either colour fills
// with the other one; nothing is drawn outside `rect`.
void DrawGradientRect(QPainter &canvas, TColor startColour, TColor endColour, bool leftToRight, const QRect &rect,
                      int maxBands);

// A filled triangle `height` high and `width` wide (half the width, rounded
// toward zero, on each side of `point`): pointing down it hangs from `point`'s
// row with its tip `height` below; pointing up its tip is at `point`.
void DrawTriangleMarker(QPainter &canvas, TColor colour, const QPoint &point, int height, int width,
                        bool pointingDown);
