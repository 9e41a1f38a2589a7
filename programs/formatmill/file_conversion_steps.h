#pragma once
// The text-level and tag steps of the batch converter: paragraph numbering
// (4), multi-word units (9), lemmatising (10), chunk extraction (11),
// column-tagged input (12), line-break removal (14), word_TAG to word<TAG>
// (15) and to <TAG>word (16), the tag and word swap (17), XML simplification
// (20), quotes and dashes (21), character replacement (22), subtitle timing
// (26) and scrambling (27).
//
// Each step is a whole-text rewrite given as a routine on a text (the rules
// are stated with it), and InstallFormatmillSteps plugs them all into an
// engine's TFormatmillSteps, where each reads the engine's text and stores the
// result back directly. No routine reads outside the text it is given.

#include "programs/formatmill/file_conversionU.h"
#include "outside/my_types.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <memory>

// The marker that stands for the cell in a column template part.
constexpr char16_t ColumnTemplateMarker = 0x0001;
// A column template: (part with the marker, column from 1); column 0 is a
// part without a column, passed over.
using TColumnTemplate = QList<QPair<QString, int32_t>>;

// Step 4. The text's lines (cut at CR LF, CR or LF; a break at the very end
// gives no empty last line), each followed by CR LF; every line at least
// min_characters long that holds required_text (exact comparison; an empty
// one is held by every line) is counted, and the template with each "#"
// replaced by the count goes before it (at_para_start) or after it.
QString ParagraphsNumbered(const QString &text, const TNumberInsertRec &numbering);
// The same on a piece of a text of whole lines, counting on from numbered.
QString ParagraphsNumbered(const QString &text, const TNumberInsertRec &numbering, int32_t &numbered);

// Step 9. For each non-empty phrase, in order, whose joined form (blanks
// replaced by linkingChar) differs from it, every occurrence of the phrase
// becomes the joined form in the list's spelling; case is ignored when
// ignoreCase is set. The search goes on after each joined form.
QString MultiWordUnitsJoined(const QString &text, const QStringList &phrases, QChar linkingChar, bool ignoreCase);

// Step 10, one lemma entry. The word form's upper-case, lower-case and
// capitalised forms (case mapping of the locale), in that order, are looked
// for with case; each whole-word occurrence is replaced by the replacement in
// the same case form (an empty replacement deletes it). The search goes on
// after the inserted replacement, so a replacement that holds its own word
// form is not replaced again. An empty word form changes nothing.
QString LemmaFormReplaced(const QString &text, const QString &wordForm, const QString &replacement, uint32_t LCID);

// Step 11. Each chunk runs from an occurrence of begin to the end of the
// first occurrence of end that starts after begin's first character; the
// next chunk is looked for from begin's second character on (chunks may
// overlap). requiredTexts holds one required text per line (cut at LF, a CR
// at a piece's end dropped); when it is not empty, each non-empty required
// text is looked for from begin's second character to the end of the text
// (not in the chunk alone), and the chunks are taken up to the first from
// which one of them no longer occurs, where the step ends. Each chunk taken
// gives the line TagOnNumbered(marker, n) + chunk + TagSwitchedOff(marker),
// n counting from 1, followed by CR LF. False (result empty) when no chunk
// was taken; an empty begin or end takes none.
bool ChunksExtracted(const QString &text, const QString &begin, const QString &requiredTexts, const QString &end,
                     const QString &marker, QString &result);
// The same result made in the text itself, back to front, so that the text
// and its chunks are not both held: found says whether a chunk was taken (the
// text is its result then, else as it was). False, with the text as it was,
// where the result would overwrite text a chunk still to be made reads (the
// result's front lying well before the text's): ChunksExtracted makes it then.
bool ChunksExtractedInPlace(QString &text, const QString &begin, const QString &requiredTexts, const QString &end,
                            const QString &marker, bool &found);

// Step 12. Lines end at CR LF. Each non-empty line is cut at its tabs into
// cells; each template pair whose column is from 1 to the number of cells
// adds its part with the marker replaced by that cell; a non-empty piece gets
// a blank after it and goes into the result, preceded by CR LF when it makes
// the running length of the pieces reach a further multiple of 80.
QString ColumnTaggedToRunningText(const QString &text, const TColumnTemplate &columnTemplate);
// The same on a piece of a text of whole lines, the running length going on
// from the carry's.
QString ColumnTaggedToRunningText(const QString &text, const TColumnTemplate &columnTemplate, TStepCarry &carry);

// Step 14. With a non-empty marker that the text holds: each CR LF becomes a
// blank, each marker a CR LF. Otherwise the text stays.
QString LineBreaksRemoved(QString text, const QString &paragraphMarker);

// Step 15. Outside tags ("<" to ">"), the divider becomes "<", and the first
// character from U+0001 to U+0020 after it becomes ">" and a blank.
QString COCOAConvertedToWordTag(QStringView text, QChar divider);
// The same on a piece of a text, whose tag or divider may go on from the
// piece before (the carry's).
QString COCOAConvertedToWordTag(QStringView text, QChar divider, TStepCarry &carry);
// Step 16. Outside tags, a word (characters above U+0020, quotes not
// starting one) ended by a character from U+0001 to U+0020 and holding "_"
// is rewritten as "<" + what follows its last "_" + ">" + what comes before
// it. A word at the very end of the text stays.
QString COCOAConvertedToTagWord(QStringView text);
// The same on a piece of a text: a word the piece leaves open (not the
// last piece) is held in the carry and goes before the next piece.
QString COCOAConvertedToTagWord(QStringView text, TStepCarry &carry);

// Step 17. Words with their tags swap places: when the text's first character
// that is no blank or control character and not in a protected tag is "<",
// tags stand before their words, otherwise after them; at each character from
// U+0001 to U+0020 outside a tag, the word characters and tag characters
// since the last such character change places. The tags of tagsNotToSwap
// (case matters; empty entries ignored; null for none) stay where they are.
// The text is taken up to its first NUL.
QString TagsAndWordsSwapped(QStringView text, const QStringList *tagsNotToSwap);
// The same, the swaps made in the text given.
QString TagsAndWordsSwapped(QString text, const QStringList *tagsNotToSwap);

// Step 20. In each stretch from an element start to the next element end,
// each removal text r (in order; empty ones ignored) takes away the first
// stretch r + '"' ... '"' (and one blank right after it); a stretch without
// a closing quote stays. An element start without an end is left alone; an
// empty start or end changes nothing.
QString XMLSimplified(QString text, const TXML_SimplicationRec &settings);

// Step 21. Curly single quotes (U+0091, U+0092, U+2018, U+2019) become "'",
// curly double ones (U+0093, U+0094, U+201C, U+201D) a double quote, U+2026
// "..." and the dashes U+2014, U+2013 "-".
QString QuotesAndDashesStraightened(QStringView text);

// Step 22. Replacement U+FFFF deletes every character of chars; any other
// replacement takes their places.
QString CharsReplaced(QStringView text, QStringView chars, QChar replacement);

// Step 26. Lines are cut at CR LF, CR or LF and come back each followed by
// CR LF. A line that is, trimmed, a whole number n becomes "<n>"; a line
// holding " --> " whose trimmed form gives hours in characters 1-2, minutes
// in 4-5 and, in 7-12 with commas and full stops taken out (and blanks round
// it), milliseconds becomes "<start=S>" with S = hours * 3600 + minutes * 60
// + milliseconds div 1000 + secondsToAdd. Other lines stay.
QString SubtitleTimed(const QString &text, int32_t secondsToAdd);
// The output name of step 26: "x.en.srt" becomes "x.en_srt" (an ".srt" in
// any case with a full stop six places from the end); others stay.
QString SubtitleOutputName(const QString &name);

// Plugs every step above, and scrambling with the engine's key text, into
// the engine's Steps. Scrambling holds the scrambled form of the text as a
// plain save would write it (trimmed, up to a NUL); without a key text it
// holds none, so the file is not saved. Lemmatising walks the lemma list of the batch
// converter's tool (6), reporting progress out of lemma_total.
void InstallFormatmillSteps(TFormatmill &engine);
// The engine as the main window creates it: buffer and search words in
// Unicode, the given language, no buffer details, the given answer to its
// confirmation questions (none: the built-in one), and every step above
// installed.
std::unique_ptr<TFormatmill> NewFormatmillEngine(uint32_t anLCID, TOnConfirmMessage AConfirmMessage = {});
// The lemma step on the engine's text (InstallFormatmillSteps installs it).
void LemmatiseEngineText(TFormatmill &engine, int32_t tool = FormatmillTool);
