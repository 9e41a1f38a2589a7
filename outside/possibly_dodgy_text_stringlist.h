#pragma once
// A text file held as lines, read in whatever encoding it turns out to be in
// and written back in the encoding it was read in (or one the caller names).
//
// The text of the list is its lines, each followed by CR LF: setting a text
// cuts it at every CR LF, lone CR and lone LF, and reading it back joins the
// lines again, so a last line without a break gains one. A NUL is an
// ordinary character here.
//
// A file is read in the encoding that the suite's one decision finds
// (text_file_encoding.h), for a text that is written back: a UTF-16 file of
// odd length stays 8-bit text. The system code page (windows-1252) reads
// every byte as a character of its own and writes it back as the same byte,
// so the 8-bit case never loses anything: binary files, odd-length UTF-16
// and broken UTF-8 come back byte for byte when saved in their own encoding.

#include "outside/text_file_encoding.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <cstdint>

class TCodePageTable;

// Files this size or larger are refused: the whole text is held in memory,
// several times over while it is converted.
constexpr qint64 MaxDodgyTextFileSize = qint64(256) << 20;

class TPossiblyDodgyTextStringlist {
public:
    TPossiblyDodgyTextStringlist() = default;
    virtual ~TPossiblyDodgyTextStringlist() = default;

    // The lines joined, each followed by CR LF.
    virtual QString Text() const;
    virtual void SetText(const QString &text);

    int Count() const;
    // The lines; a text held whole is cut into them here, once.
    const QStringList &Lines() const;
    void Clear();

    // Reads the file, finding its encoding as above; false (with error set)
    // for a file that cannot be read or is too large; the list is then empty
    // and the encoding is the system 8-bit one.
    virtual bool LoadFromFile(const QString &fileName, QString *error = nullptr);
    // Writes the lines in the encoding, atomically: a failed write leaves an
    // old file whole. Characters that an 8-bit page lacks become "?".
    virtual bool SaveToFile(const QString &fileName, const TTextFileEncoding &encoding,
                            QString *error = nullptr) const;
    // The same in the list's own encoding.
    bool SaveToFile(const QString &fileName, QString *error = nullptr) const;
    // Writes to the device the bytes SaveToFile saves, as they are made,
    // for a save made some other way (a batch).
    bool WriteLines(QIODevice &out, const TTextFileEncoding &encoding) const;

    // The encoding of the last load, or the one set since.
    const TTextFileEncoding &Encoding() const { return fEncoding; }
    void SetEncoding(const TTextFileEncoding &encoding) { fEncoding = encoding; }

    // The decoding of LoadFromFile and the encoding of SaveToFile, for bytes
    // in memory.
    static QString DecodedText(QByteArrayView bytes, TTextFileEncoding &found);
    // The same with the 8-bit fallback in the code page given (0: the system
    // code page), which `found` then names.
    static QString DecodedText(QByteArrayView bytes, TTextFileEncoding &found, uint32_t eightBitCodePage);
    static QByteArray EncodedText(const QString &text, const TTextFileEncoding &encoding);

protected:
    // Stores the text as lines without any further work; a text handed
    // over (moved) whose line ends are all CR LF is kept as it is.
    void StoreLines(QString text);
    // Stores lines that hold no CR or LF, as they are.
    void StoreLinesAsTheyAre(QStringList lines)
    {
        fLines = std::move(lines);
        fWhole.clear();
        fHeldWhole = false;
    }

private:
    // The text is held in one of two forms: its lines, or (fHeldWhole) the
    // lines joined, each followed by CR LF, which costs no more than the
    // text itself, where a line of its own costs its header, its allocation
    // and its entry in the list too. A text is stored whole and cut into
    // lines only when they are asked for.
    mutable QStringList fLines;
    mutable QString fWhole;
    mutable bool fHeldWhole = false;
    TTextFileEncoding fEncoding;
};
