#pragma once
// The chosen-texts set that tools create: reading it from a saved set or a
// plain-text list of file names, writing it as either, the per-tool
// temporary copy, the texts that describe one file, and printing the list.
//
// Plain-text list: one file per line, its full name, optionally followed by
// a tab and a date (ISO 2011-03-04 or the user's notation). The file may be
// UTF-16 (either byte order) or UTF-8 with a byte-order mark; without one it
// is read as UTF-8 when it is valid UTF-8, else in the system code page.
// Lines naming no existing file are skipped. The writer writes UTF-16LE with
// a byte-order mark, one full name and CR LF per line.

#include "core/chosenfilesbase_private.h"

#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// The page that Print lays the list out on. The core has no graphics: the
// user interface implements this over its printer and registers a source of
// painters at start; tests record what they are given. Units are the
// device's own (printer dots).
class TPagePainter {
public:
    virtual ~TPagePainter() = default;
    // Starts a print job; false when there is no printer to print on.
    virtual bool BeginDoc(const QString &title) = 0;
    virtual void EndDoc() = 0;
    virtual void NewPage() = 0;
    virtual int PageWidth() const = 0;
    virtual int PageHeight() const = 0;
    // The font for the text that follows: name and size in points, no style.
    virtual void SetFont(const QString &name, int pointSize) = 0;
    virtual void SetBold(bool bold) = 0;
    virtual int TextHeight(const QString &text) = 0;
    virtual int TextWidth(const QString &text) = 0;
    // Draws the text with its left end at x and its top at y; only what lies
    // inside clip shows.
    virtual void TextRect(const QRect &clip, int x, int y, const QString &text) = 0;
};

// Where Print gets a painter when it is given none; a source that gives
// none, or no source, means there is no printer.
using TPagePainterSource = std::function<std::unique_ptr<TPagePainter>()>;
void SetPagePainterSource(TPagePainterSource source);

// Told to the user when there is nothing to print on.
QString NoPrinterMessage();

class TMVFileDetails : public TSharedChosenFilesClass {
public:
    TMVFileDetails(bool restrictTo3LetterExtensions, TNotifyEvent errorEvent, int tool);

    // Empties the set, then reads a plain-text list (extension ".txt" in any
    // letter case) or a saved set: 2 a list that gave files, 1 a saved set
    // read whole, 0 otherwise.
    uint8_t ReadChosenFromFile(const QString &fileName);
    // Adds the files a plain-text list names, then a note with their number
    // and the list's name; 2 when the set then holds files, else 0.
    uint8_t ReadChosenFromPlainTextFile(const QString &fileName);
    // Saves the set through a temporary file that replaces the old one only
    // when written whole.
    bool SaveAllChosenToFile(const QString &fileName);
    // The full names, one a line (saved the same way); false when the file
    // cannot be written.
    bool WriteAllChosenToFileAsPlainText(const QString &fileName);

    // "<tool's display name>.dat" in this user's private working folder.
    QString TempFilename() const;
    bool SavedToTempFile();
    bool LoadedChosenFromTempFile();

    // "?" for 0; else A (ANSI), 8 (UTF-8), UB (UTF-16 big-endian), U
    // (UTF-16), D (a document format), Z (in a zip archive), in that order.
    static QString KindAsString(uint8_t kind);
    // 0 "??", 1 "OK", 2 "not found", others empty.
    static QString WantedAsString(uint8_t status);
    // "??" below 1, else the number with the user's digit grouping.
    static QString WordsAsString(int32_t words);
    static QString SizeAsString(int64_t size);
    static QString FormatJulianDateAsString(double textDate);

    // Prints the list: a bold title and headings, then one row per text.
    // With no painter given, the registered source's is used. False, and the
    // user told, when there is no printer.
    bool Print(const QString &fontName, int fontSize, TPagePainter *painter = nullptr);
};

// The unit's end step: a "quit" line in the log when logging is on.
void FinaliseChosenFilesBaseU();
