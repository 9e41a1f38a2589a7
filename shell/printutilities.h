#pragma once
// The print utilities: the program's printer, the derived sizes of the
// printer record (TMVPrinter_rec in mdef.h), its header and footer texts,
// and the date placeholders of those texts.
//
// Geometry of the record. Every rectangle is measured from the top-left
// corner of the paper, in the orientation of byte 918 (1 landscape):
//   paper_mm     (496) 0, 0, paper width, paper height in millimetres
//   printable_mm (512) left margin, top margin, right edge, bottom edge
//   printable_px (528) the same four in printer pixels
//   rows_height  (484) printable height in printer pixels
//   scale        (568) printer pixels per screen pixel
//   preview_pixels_per_inch (488) the screen's pixels per inch
// The margins (900..912) are kept as left, top, right, bottom in the units
// of byte 916 (TPrint_measurement_units).

#include "outside/mdef.h"
#include "outside/mingenok.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

class QPrinter;

// The program's one printer (made on first use): the system's default
// printer, or a PDF printer when none is installed. It paints with its origin
// at the paper's corner (full page), so record pixels are paper pixels.
QPrinter &CurrentPrinter();
// The names of the installed printers; empty when none is installed.
QStringList PrinterNames();
// The index of the current printer among PrinterNames(); -1 when it is not
// one of them (a PDF file, or no printer installed).
int CurrentPrinterIndex();
// The current printer's name; empty when it is not an installed printer.
QString CurrentPrinterName();
// True when the current printer can take a print job: an installed printer,
// or a file to print into.
bool CurrentPrinterCanPrint();

// Recomputes the record's derived sizes from four margins given in `units`:
// the paper comes from the current printer's page layout (A4 when it has
// none), turned for landscape when byte 918 is 1. Margins that are negative,
// not numbers, or leave no room on the paper are replaced by the printer's
// own margins (none when those do not fit either). The record keeps the
// margins used, the units, and is marked filled.
void SetPrinterSizesToMargins(float leftMargin, float rightMargin, float topMargin, float bottomMargin,
                              uint8_t units, TMVPrinter_rec &rec);
// The same with the record's own margins and units.
void ApplyRecordMargins(TMVPrinter_rec &rec);
// True when the record was never filled or a size printing divides by or
// cuts pages with is missing (no paper, no rows height, no scale, no
// preview resolution, an empty printable area).
bool PrinterInfoNeedsFilling(const TMVPrinter_rec &rec);
// Fills a record that needs it: a record never filled takes the printer's
// own margins, any other its margins; the texts and switches are kept.
void FillPrinterInfoWhenNeeded(TMVPrinter_rec &rec);

// A length in millimetres as pixels at pixelsPerInch, rounded; 0 for a
// value that is not a number, at most 1e9 either way.
int32_t MillimetresToPixels(double mm, double pixelsPerInch);

// Store a header or footer text: at most 80 characters, then a terminator.
void SetHeader(const QString &text, TMVPrinter_rec &rec);
void SetFooter(const QString &text, TMVPrinter_rec &rec);
// The stored texts, up to their terminator or the end of their room.
QString HeaderText(const TMVPrinter_rec &rec);
QString FooterText(const TMVPrinter_rec &rec);

// Turns a rectangle (left, top, right, bottom) between upright and across:
// left and top trade places, and so do right and bottom.
void InvertTheRect(std::array<int32_t, 4> &rect);

// The text with its date placeholders filled in: every "<date>" becomes
// today's date in the short date form, every "<time>" the time of day in the
// short time form (of the run-time library's settings). Other text, a
// "<page number>" among it, is left as it is.
QString FormattedWithDateStr(const QString &text);
