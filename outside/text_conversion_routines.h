#pragma once
// Whole-text rewrites and path tests of the batch converter's pipeline: line
// ends, mark-up removal, redundant line ends and spaces, and where a file
// found under a search root lands below a target folder.
//
// Every routine works on UTF-16 text and never reads past the text it is
// given. The rules each follows are stated with it; they are the reference
// the tests hold.

#include <QString>
#include <QStringView>

#include <cstdint>

// Every LF that does not follow a CR becomes CR LF. A lone CR stays as it
// is, and CR LF pairs are not doubled.
QString UnixStringToWindowsStringW(QStringView text);

// Puts CR LF after every end of a paragraph, division or heading ("</p>",
// "</div>", "</h1>" to "</h6>", in any case, spaces allowed before the ">")
// and after every line-break tag ("<br>", "<br/>", "<br />", with or without
// attributes, any case). The tags stay: mark-up removal takes them away
// afterwards, leaving the line breaks.
QString ParaDivHeadingEndToCRLF(QStringView text);

// Removes every tag: a stretch from "<" to the next ">" that is at most
// tagSpan characters long, both brackets counted. A "<" whose ">" lies
// farther away, or that has none, stays with the text after it; a tagSpan
// below 2 removes nothing.
QString WithoutMarkup(QStringView text, int32_t tagSpan);
// The position of the ">" that closes a tag opened by the "<" at pos, when it
// lies within tagSpan characters of it (both brackets counted); -1 when
// there is none, or tagSpan is below 2.
qsizetype TagCloseWithinSpan(QStringView text, qsizetype pos, int32_t tagSpan);

// Called after mark-up removal; it changes nothing.
void Yikes();

// In-place buffer routines: buffer holds length UTF-16 units (an earlier
// NUL does not end it); the result is compacted to the front of the buffer,
// a NUL is written after it when it is shorter than length, and its new
// length is returned. A negative length or a null buffer gives 0.
//
// CutDoubleCRLFsW: a run of line breaks (CR LF pairs, lone CRs or LFs with
// nothing between them) is cut to its first break (CR LF when the run begins
// with CR LF), so that no empty line is left; line breaks at the very start
// of the text are removed.
int32_t CutDoubleCRLFsW(char16_t *buffer, int32_t length);
// RemoveRedundantSpaceW: a run of blanks (U+0020) becomes one blank, and
// blanks at the start or end of a line (next to CR or LF, or at either end of
// the text) are removed.
int32_t RemoveRedundantSpaceW(char16_t *buffer, int32_t length);

// Folder tests by path components (after removing "." and doubled
// separators; ".." is resolved only where the path gives a parent to
// resolve): "/a/bc" is neither "/a/b" nor below it.
//
// Whether two folders are the same folder; a trailing separator on either
// makes no difference. Two empty names are not a folder.
bool FolderProposedIsOriginalFolder(const QString &proposed, const QString &original);
// The folder of fileName relative to headFolder ("x/y", no leading or
// trailing separator) when it lies strictly below headFolder; empty when the
// file sits in headFolder itself or outside it.
QString NewSubFolderFrom(const QString &fileName, const QString &headFolder);

// The message that .xlsx workbooks cannot be read, through the notifier.
void XLSXReadNotImplemented();
