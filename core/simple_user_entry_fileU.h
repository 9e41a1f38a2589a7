#pragma once
// Reader of the small text files users give the suite: one item per line or
// per comma-separated entry, with comment lines.
//
// A file is 8-bit text in the system code page unless it starts with a
// UTF-16 byte-order mark (either byte order); a UTF-8 file, signature or not,
// is read as 8-bit text. Items end at a line feed, form feed, carriage
// return or comma (in UTF-16 text also at a vertical tab, U+2028 and U+2029);
// each is trimmed, empty items are skipped, and an item starting with ";" is
// a comment that hides the rest of its line. Every other item goes to the
// descendant's AddIfFormatOK, which keeps what it can use.

#include <QIODevice>
#include <QString>
#include <QStringView>

class TSimpleUserTextFileReader {
public:
    TSimpleUserTextFileReader() = default;
    virtual ~TSimpleUserTextFileReader() = default;
    TSimpleUserTextFileReader(const TSimpleUserTextFileReader &) = delete;
    TSimpleUserTextFileReader &operator=(const TSimpleUserTextFileReader &) = delete;

    // The largest file LoadedFromFile reads: these are short lists a user
    // writes, and a larger file is refused before any of it is read.
    static constexpr qint64 MaxFileBytes = qint64(16) << 20;

    // False when the file does not exist on this system (a Windows path
    // included), cannot be opened or is larger than MaxFileBytes; otherwise
    // LoadedFromStream's result.
    virtual bool LoadedFromFile(const QString &fileName);
    // False for a stream of fewer than 2 bytes (nothing is added); true
    // otherwise. The whole stream is read from its start. A failure while
    // reading, or an exception out of AddIfFormatOK, raises Exception
    // "TSimpleUserTextFileReader.LoadedFromStream".
    bool LoadedFromStream(QIODevice &stream);

    // Frees every item the descendant keeps.
    virtual void Clear() {}

protected:
    // One trimmed, non-empty, non-comment item of the file.
    virtual void AddIfFormatOK(const QString &item) = 0;

private:
    void AddItemsOf(QStringView text, bool wide);
};
