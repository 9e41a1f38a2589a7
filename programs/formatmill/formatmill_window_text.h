#pragma once
// The texts the batch converter's main window works out for itself: the
// per-file progress, the closing results line, the file names of a results
// line and the working text of a dragged token.

#include <QString>

#include <cstdint>

// n * 100 / out_of rounded to the nearest whole number, halves to the even
// one; 0 when out_of is not above 0.
int32_t ProgressPercent(int64_t n, int64_t out_of);

// The closing line of a run with lines results lines out of files found;
// a run that found no file says so.
QString ClosingLineText(int32_t lines, int32_t files);
inline constexpr char16_t NoFilesFoundText[] = u"No files were found to process.";
// The results line of a folder the search could not read, or of a link
// that is not followed: its name and why.
inline constexpr char16_t SkippedFolderLine[] = u"%s skipped: %s";
// Converting in place through a link would change the file it leads to,
// which may lie outside the folder named, or be converted a second time
// under its own name there.
inline constexpr char16_t LinkNotConvertedInPlace[] = u"a link, which is converted only into another folder";

// The names a results line holds: the source is the text from the line's
// start up to and including the first double quote found from the second
// character on, the converted name the text from the first double quote at
// or after the first " = " to the end (empty without " = "); one leading and
// one trailing double quote go from each.
void ResultLineFileNames(const QString &line, QString &source_file, QString &converted_file);

// The working text of a token of the drag list ("<Enter>" CR LF, "<Tab>" a
// tab, doubled ones twice, "*", "#", "?", "~" themselves); empty for others.
QString TokenWorkingText(const QString &token);
// What a dropped token inserts: the readable form of its working text.
QString TokenDropText(const QString &token);

// The results line of a file that was not converted: its quoted name and why.
inline constexpr char16_t NotConvertedLine[] = u"%s not converted: %s";
inline constexpr char16_t NotFilteredLine[] = u"%s not filtered: %s";
// Added to the results line of an output saved under a name of its own
// because the quoted name was taken: by a file of the user's or by an
// earlier output of the run.
inline constexpr char16_t RenamedOutputNote[] = u" (not %s: a file of that name is there already)";
// Why a run that saves copies is refused when the target folder is the
// source folder or, with sub-folders walked, lies inside it.
inline constexpr char16_t TargetIsSourceText[] =
    u"The target folder %s is the source folder or lies inside it: the copies would replace the originals or be "
    u"taken as sources themselves. Choose a target folder outside the source folder.";

// Why a run with conversion switched on is refused when the settings of the
// chosen conversion page choose no conversion.
inline constexpr char16_t NoConversionChosenText[] =
    u"Conversion is activated, but no conversion is chosen on the page of the conversion settings.";

// Whether the folder target is the folder source or, when inside counts,
// lies below it. Links are followed where the folders exist.
bool FolderIsOrLiesInside(const QString &target, const QString &source, bool inside);
