#pragma once
// Two services of the text tag handler beyond tags: handling only parts of
// texts (blanking every part of a chunk that the within-text criteria or the
// line-start cut do not select), and media tags (finding the audio or video
// file, start and duration a tag of a concordance line points to, and
// handing them to the settings store for playing), with the small number
// reader they use.

#include "core/TagHandlingGeneral.h"

#include "outside/basic_types.h"
#include "outside/mdef.h"

#include <QString>

#include <cstdint>
#include <vector>

// The longest part a line-start cut takes, in characters.
constexpr int32_t LongestLineStartCut = 100;
// The number a media result carries when no file-name marker is set.
constexpr int32_t MediaMarkerUndefinedNumber = 5120;

// Blanks (text to spaces, kinds to 0) every part of the chunk that is not
// selected, by fUse_Unicode as UTF-16 or 8-bit text; true when anything was
// blanked. UTF-16 text's places whose UTF-8 bytes the blanking changes are
// added to rewrites when given, in increasing order.
bool HandleOnlyPartsOfText(TTextTagHandler &handler, void *fStartOfText, uint16_t *wchars, int32_t n_characters,
                           std::vector<TUtf8Rewrite> *rewrites = nullptr);

// Clears the only-parts switch and both within-text entry arrays.
void ClearTextSelectingWithin(TTextTagHandler &handler);

// The media file, start and duration a media tag of a text points to. A
// found file sets bool_value, its name is str, and the file, the text's name
// and the times go to the settings store; otherwise str says why not.
TStringIntAndBoolean ProcessedMediaTags(const QString &aTag, const QString &source_text_filename,
                                        int32_t lines_per_row);

// The start and duration (milliseconds) a part of a media tag gives, by the
// markers record, widened by the margin for every row after the first.
void ReadMediaTimes(const QString &part, const TMediaMarkersRec &markers, int32_t lines_per_row, int64_t &start,
                    int64_t &duration);

// The digits, "," and "." of the text as a number with either mark as the
// decimal separator, rounded to a whole number; ok false when there is none.
int64_t ReadRoundedNumber(const QString &text, bool &ok);
