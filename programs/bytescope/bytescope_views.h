#pragma once
// The views of Bytescope's window that Qt has no ready control for: the hex
// row list, which draws only the rows on screen and keeps no per-row
// geometry; the list of the 65536 character codes; the colour choosers; and
// the column-count spin box whose arrows step to even counts.

#include "outside/rtl_graphics.h"

#include <QAbstractListModel>
#include <QAbstractScrollArea>
#include <QListView>
#include <QListWidget>
#include <QSpinBox>
#include <QStyledItemDelegate>

#include <cstdint>
#include <functional>

// A list of rows of equal height, each drawn by the owner.
class THexListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit THexListView(QWidget *parent = nullptr);

    // Paints one row into rect; selected tells whether it is the current row.
    std::function<void(QPainter &, int64_t row, const QRect &rect, bool selected)> OnDrawItem;
    // Runs before each painting of the rows.
    std::function<void()> OnBeforePaint;

    int64_t Count() const { return count_; }
    // Sets the number of rows; the current row is kept when it still exists.
    void SetCount(int64_t count);
    void Clear();
    // -1 when no row is selected.
    int64_t ItemIndex() const { return current_; }
    void SetItemIndex(int64_t row);
    int64_t TopIndex() const;
    void SetTopIndex(int64_t row);
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int height);
    // The rows that fit the view at once (at least 1).
    int64_t RowsShown() const;
    // The row under a point of the view, -1 below the last row.
    int64_t RowAt(int y) const;
    // How wide a row's drawing is: a wider row than the view scrolls
    // sideways rather than being cut.
    void SetContentWidth(int width);
    int ContentWidth() const { return contentWidth_; }

signals:
    void Clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void UpdateScrollBar();
    void ScrollToShow(int64_t row);

    int64_t count_ = 0;
    int64_t current_ = -1;
    int contentWidth_ = 0;
    int itemHeight_ = 20;
    // Rows per scroll-bar step: a list of more rows than the scroll bar's
    // range can hold scrolls in steps of several rows.
    int64_t scale_ = 1;
};

// The UTF-16 character codes, 0 to 65535.
inline constexpr int CharacterCodeCount = 65536;

// The character codes as list items; the owner draws them.
class TCharacterCodesModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    std::function<QString(int code)> ItemText;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : CharacterCodeCount; }
    QVariant data(const QModelIndex &index, int role) const override;
};

class TCharacterCodesDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    std::function<void(QPainter &, int code, const QRect &rect, bool selected)> OnDrawItem;
    std::function<int()> ItemHeight;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// A list of named colours to choose from; a colour not among them is added
// as an item of its own when it is set.
class TColourListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TColourListBox(QWidget *parent = nullptr);
    TColor SelectedColor() const;
    // Selects the colour without signalling a choice.
    void SetSelectedColor(TColor colour);
    // Selects a colour as the user would, signalling the choice.
    void ChooseColor(TColor colour);

signals:
    void ColourChosen();

private:
    int IndexOf(TColor colour);
};

// Its arrows move to the next even count: 7 up gives 8, 8 up gives 10.
class THexColumnsSpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    void stepBy(int steps) override;
};
