#pragma once
// The check a record's fixed-size head makes when it writes or reads its
// fields one by one: that the fields took exactly the head's stored size, so
// that a field added, dropped or resized in the code is caught at once
// rather than shifting every later byte of the file.

#include <QIODevice>

class TSizedHeadCheck {
public:
    // Notes where the device stands before the head.
    explicit TSizedHeadCheck(const QIODevice &device)
        : device_(device), start_(device.isSequential() ? -1 : device.pos())
    {
    }
    // True when the device moved on exactly size bytes since; a sequential
    // device has no position to compare, and passes.
    bool Took(int size) const { return start_ < 0 || device_.pos() - start_ == size; }

private:
    const QIODevice &device_;
    qint64 start_;
};
