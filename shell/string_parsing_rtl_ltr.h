#pragma once
// Cutting a line of text into chunks of one writing direction, for painting
// concordance lines that mix left-to-right and right-to-left scripts: words,
// blanks, separators and tags become chunks, each measured once and marked
// when its direction differs from the line's base direction.

#include "outside/extra_font_list.h"

#include <QChar>
#include <QFontMetrics>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct TWordChunk {
    QString w;
    int pixel_width = 0;
    bool odd_direction = false;
    // Element 0 colours the chunk; a second element, when present, marks it.
    QList<TExtraFontRec> colourAndFont;
    // 1-based position in the cut text of the chunk's first character (the
    // padding character excluded).
    int32_t start = 0;
};

class TWordChunkHolder {
public:
    TWordChunk data;
};

class TWordChunkList {
public:
    TWordChunkList(const TExtraFontRec &e, bool is_concordancing, QChar APad_character);

    int Count() const { return int(items_.size()); }
    // Null outside 0..Count-1.
    TWordChunkHolder *Items(int index) const;
    void Clear();

    // Cuts the_lot into chunks; midpoint is the 1-based position of the hit's
    // first character, hit_characters its length. Widths are measured with
    // h (0 without one). The result is the index of the chunk that holds the
    // hit: the last chunk when a hit was given but fell in none, -1 for no
    // chunks or no hit (midpoint < 1).
    int LoadFrom(const QString &the_lot, int midpoint, int hit_characters, const TExtraFontList *fExtraFontList,
                 const QFontMetrics *h, uint32_t TheLCID, Qt::LayoutDirection aBaseDirection, bool pad_SWord);

    // Reverses in place every run of two or more neighbouring chunks of line
    // (chunk indexes) whose direction is odd.
    void ReverseOddRuns(QList<int> &line) const;

    TExtraFontRec fdefault_ColoursAndFont{};
    QChar searchword_padding_character = QLatin1Char(' ');
    bool concordancing = false;
    int last_coloured = -1;
    int first_coloured = 0x7FFFFFFF;
    bool has_odd_directions = false;

private:
    class TChunkWalk;
    void addChunk(const QString &the_lot, int from, int to, Qt::LayoutDirection direction);

    std::vector<std::unique_ptr<TWordChunkHolder>> items_;
    // State of one LoadFrom.
    int midpoint_ = 0;
    int hitEnd_ = 0;
    bool pad_ = false;
    bool hitStartTaken_ = false;
    int result_ = -1;
    Qt::LayoutDirection base_ = Qt::LeftToRight;
    const TExtraFontList *extraFonts_ = nullptr;
    const QFontMetrics *metrics_ = nullptr;
};
