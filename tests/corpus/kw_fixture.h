#pragma once
// Small helpers of the key-word list and document tests: hand-written
// bytes, stream round trips, grid headings of a chosen shape and cells.

#include "core/headingsU.h"
#include "core/work_base.h"
#include "tests/core/saved_list_stream_fixture.h"

#include <QBuffer>
#include <QByteArray>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace kwtest {

using savedlist::TBytes;

inline QByteArray Bytes(const std::function<bool(QIODevice &)> &write, bool *ok = nullptr)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const bool written = write(buffer);
    if (ok)
        *ok = written;
    return bytes;
}

// Reads from a copy of bytes; the position reached is given in *end.
inline bool ReadBack(const QByteArray &bytes, const std::function<bool(QIODevice &)> &read, qint64 *end = nullptr)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    const bool result = read(buffer);
    if (end)
        *end = buffer.pos();
    return result;
}

inline QByteArray FloatBytes(float v)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    return TBytes().i32(int32_t(bits)).bytes;
}

// One heading per column, numeric where asked; column c shows kind c.
inline void SetHeadings(TMVBaseDataClass &list, const std::vector<bool> &numeric)
{
    auto headings = std::make_unique<TGridHeaderList>(list.ListType());
    for (size_t c = 0; c < numeric.size(); ++c) {
        grid_head_type32 h;
        h.OriginalColumn = int16_t(c);
        h.IsNumeric = numeric[c] ? 1 : 0;
        h.DecimalPlaces = numeric[c] ? 2 : 0;
        h.Visible = 1;
        h.ScreenWidth = 60;
        headings->AddOne(h);
    }
    list.SetGridHeadings(std::move(headings));
}

// The cell of column col in display row `row` (0 = first row below the
// headings).
inline drawgrid_data_rec Cell(TMVBaseDataClass &list, int32_t col, int32_t row, uint8_t gridKind = 0)
{
    int32_t gridRow = row + 1;
    return list.DrawgridDataRec(col, gridRow, gridKind, true);
}

}  // namespace kwtest
