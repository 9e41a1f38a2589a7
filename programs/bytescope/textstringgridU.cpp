/*
 * Shows the lines of one or more texts as a single run of word-wrapped rows, and edits and saves
 * them, asking each text's TLineSource for a line when it is needed. SetupTheStrings takes the
 * shared array of texts; ComputeHeightsAndWidths then derives the row count, the column widths and
 * the heights of about a screenful of rows, and scrolling, resizing and edits lead back to it.
 * TextOfRow turns a grid row into a text and a line for measuring, drawing and saving alike. The
 * vertical scroll bar's value holds the top row, row_ the current one. While fBusy is set,
 * measuring, cell painting, saving and the row edits that test it return early, so it must be
 * cleared before a new measurement is asked for.
 */
#include "programs/bytescope/textstringgridU.h"

#include "core/chosenfilesbase_private.h"
#include "outside/file_utils.h"
#include "outside/locale_utilities.h"
#include "outside/myfilehandling.h"
#include "outside/mykpsmall.h"
#include "outside/run_context.h"
#include "outside/notifier.h"
#include "outside/text_stripping.h"
#include "shell/rtf_writer.h"
#include "shell/rtl_and_ltr_painting.h"
#include "shell/tms_style_colours.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

// As much of a text as can fill `height` pixels when word-wrapped into
// `width`: a line of many megabytes is laid out no further than its cell.
QString ShownPart(const QFontMetrics &metrics, int width, int height, const QString &text)
{
    const int lineHeight = std::max(1, metrics.height());
    // The estimate is generous so that narrow letters do not leave the cell short: twice the
    // average number of characters per line plus 16, for two lines more than fit. With width 400,
    // average character width 8, height 100 and line height 20 that is (50 * 2 + 16) * (5 + 2) =
    // 812 characters. The max calls keep a zero width or metric from dividing by zero or giving no
    // text.
    const int perLine = std::max(1, width / std::max(1, metrics.averageCharWidth())) * 2 + 16;
    const qsizetype shown = qsizetype(perLine) * (height / lineHeight + 2);
    return text.size() > shown ? text.left(shown) : text;
}

// The height of text word-wrapped into `width` pixels, at most `cap`.
int WordWrappedHeight(const QFont &font, int width, const QString &text, bool rightToLeft, int cap)
{
    const QFontMetrics metrics(font);
    const int lineHeight = std::max(1, metrics.height());
    // Only the part that could fill `cap` pixels is laid out. The result is limited to `cap`
    // below, so the rest of a very long line could not change it.
    const QString measured = ShownPart(metrics, width, cap, text);
    const int flags = Qt::TextWordWrap | Qt::TextWrapAnywhere | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    const QRect box = metrics.boundingRect(QRect(0, 0, std::max(1, width), std::max(cap, lineHeight)), flags, measured);
    // A cap smaller than one line is raised to the line height, so one line of text is not cut by
    // the limit.
    return std::min(box.height(), std::max(cap, lineHeight));
}

QString Trimmed(const QString &text) { return StrippedDoubleSpaces(text).trimmed(); }

}  // namespace

// UpdateScrollBar gives the bar the range 0..0 here, since rowCount_ is still 0.
TTextStringGridVirtual::TTextStringGridVirtual(QWidget *parent) : QAbstractScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    UpdateScrollBar();
}

TTextStringGridVirtual::~TTextStringGridVirtual() = default;

bool TTextStringGridVirtual::IsHeading(const QString &line)
{
    // Seven is the length of "<b>" and "</b>" together, so "<b></b>" is a heading with an empty
    // text.
    return line.size() >= 7 && line.startsWith(QLatin1String("<b>")) && line.endsWith(QLatin1String("</b>"));
}

QString TTextStringGridVirtual::WithoutHeadingMarks(const QString &line)
{
    // Skips the 3 characters of the opening mark and drops 7 in all: "<b>Title</b>" has 12
    // characters, so 5 are taken from position 3. A line with only one of the marks comes back
    // unchanged.
    return IsHeading(line) ? line.mid(3, line.size() - 7) : line;
}

// The number of texts, whatever their languages; 0 also stands for no array at all, which is why
// callers test it before they divide by it or index the array.
int32_t TTextStringGridVirtual::GetLanguages() const { return StringArray ? int32_t(StringArray->size()) : 0; }

const TStringlistAndColour_rec *TTextStringGridVirtual::TextOfRow(int32_t row, int32_t *line) const
{
    const int32_t n = GetLanguages();
    if (n == 0 || row < 0) {
        if (line)
            *line = 0;
        return nullptr;
    }
    if (line)
        *line = row / n;
    return &(*StringArray)[size_t(row % n)];
}

// An empty font name or a size of 0 or less leaves the widget's own family or size in force.
QFont TTextStringGridVirtual::FontOf(const TStringlistAndColour_rec &text, bool bold) const
{
    QFont f = font();
    const QString name = WideText(text.lang_and_colour.lang_details.font.name);
    if (!name.isEmpty())
        f.setFamily(name);
    if (text.lang_and_colour.lang_details.font.size > 0)
        f.setPointSize(text.lang_and_colour.lang_details.font.size);
    f.setBold(bold);
    return f;
}

// The array is shared with the caller, not copied, so edits and colour changes made through the
// grid show in the caller's texts too. The current row, the selection and the measured heights
// belong to the previous texts and are dropped.
void TTextStringGridVirtual::SetupTheStrings(const TArrayOfStringlistAndColour &Array, bool col0Visible)
{
    StringArray = Array;
    Col0Visible = col0Visible;
    row_ = 0;
    MySelectedRows.clear();
    // A first row above the last one marks the measured range as empty. This comes before the
    // scroll bar is moved, because setValue can lead through scrollContentsBy to TopLeftChanged,
    // which must not take the old heights for those of the new texts.
    TopRowHeightComputed = std::numeric_limits<int32_t>::max();
    BottomRowHeightComputed = -1;
    heights_.clear();
    verticalScrollBar()->setValue(0);
    if (GetLanguages() == 0) {
        rowCount_ = 0;
        UpdateScrollBar();
        viewport()->update();
        return;
    }
    ComputeHeightsAndWidths();
}

// A row outside every text, such as a negative one or any row of an empty grid, gives a
// default-constructed record.
void TTextStringGridVirtual::LanguageFromRow(int32_t row, fixed_lang_details_rec32 &details) const
{
    const TStringlistAndColour_rec *text = TextOfRow(row, nullptr);
    details = text ? text->lang_and_colour.lang_details : fixed_lang_details_rec32();
}

void TTextStringGridVirtual::SetOneLanguage(int32_t number, const fixed_lang_details_rec32 &details)
{
    if (number < 0 || number >= GetLanguages())
        return;
    TLangFilenameAndColour &lc = (*StringArray)[size_t(number)].lang_and_colour;
    lc.lang_details = details;
    if (BiDiModeFromLCID(uint32_t(details.LCID)) == Qt::RightToLeft)
        lc.right_to_left = 1;
    viewport()->update();
}

void TTextStringGridVirtual::ArrayDetailsFromRow(TTwoIntegers &details) const
{
    const int32_t n = GetLanguages();
    details.rownum = n ? row_ / n : 0;
    details.arraynum = n ? row_ % n : 0;
}

// The line number of the current row, whichever text that row belongs to. With two texts and row 5
// current it is 2, and methods that take a text number apply this same line to the text asked for.
int32_t TTextStringGridVirtual::ArrayRowFromRow() const
{
    const int32_t n = GetLanguages();
    return n ? row_ / n : 0;
}

void TTextStringGridVirtual::GetTextOfRowForLanguage(int32_t row, int32_t text, TLineAndOK &result) const
{
    result = TLineAndOK();
    const int32_t n = GetLanguages();
    if (n == 0 || row < 0 || row % n != text)
        return;
    const TLineSource *source = (*StringArray)[size_t(text)].Stringlist.get();
    const int32_t line = row / n;
    if (source && line < source->Count()) {
        result.OK = true;
        result.line = source->Line(line);
    }
}

// When the current row has no line, as past the end of a shorter text, the record stays at its
// defaults: an empty line with both numbers 0.
void TTextStringGridVirtual::GetCurrentRowText(TRowStringRec &rec) const
{
    rec = TRowStringRec();
    int32_t line = 0;
    const TStringlistAndColour_rec *text = TextOfRow(row_, &line);
    if (!text || !text->Stringlist || line >= text->Stringlist->Count())
        return;
    rec.line = text->Stringlist->Line(line);
    rec.details.rownum = line;
    rec.details.arraynum = row_ % GetLanguages();
}

// The target is the place stored in `rec`, not the current row, so a text fetched with
// GetCurrentRowText returns to its own line even if the user has moved on. For a source that does
// not override SetLine the write has no effect.
void TTextStringGridVirtual::SetCurrentRowText(const TRowStringRec &rec)
{
    if (rec.details.arraynum < 0 || rec.details.arraynum >= GetLanguages())
        return;
    TLineSource *source = (*StringArray)[size_t(rec.details.arraynum)].Stringlist.get();
    if (!source || rec.details.rownum < 0 || rec.details.rownum >= source->Count())
        return;
    source->SetLine(rec.details.rownum, rec.line);
    ComputeHeightsAndWidths();
    viewport()->update();
}

void TTextStringGridVirtual::SetRow(int32_t row)
{
    // Without rows the upper bound would be -1, below the lower one, which std::clamp does not
    // allow.
    if (rowCount_ == 0)
        return;
    row_ = std::clamp(row, 0, rowCount_ - 1);
    viewport()->update();
}

void TTextStringGridVirtual::SetRowTo(int32_t text, int32_t line) { SetRow(line * GetLanguages() + text); }

void TTextStringGridVirtual::SelectLine(int32_t text, int32_t line)
{
    const int32_t row = line * GetLanguages() + text;
    // Inserting at the lower bound keeps MySelectedRows sorted and free of duplicates; paintEvent
    // looks rows up with a binary search that depends on that order.
    auto at = std::lower_bound(MySelectedRows.begin(), MySelectedRows.end(), row);
    if (at == MySelectedRows.end() || *at != row)
        MySelectedRows.insert(at, row);
    viewport()->update();
}

void TTextStringGridVirtual::SetShowCol0(bool visible)
{
    if (visible == Col0Visible)
        return;
    Col0Visible = visible;
    // The number column takes its width from the text column, so lines may wrap differently and
    // the heights must be measured again.
    ComputeHeightsAndWidths();
}

void TTextStringGridVirtual::SetDefaultColours()
{
    FixedColor = QColor(192, 192, 192);
    if (GetLanguages() > 0) {
        TLangFilenameAndColour &lc = (*StringArray)[0].lang_and_colour;
        lc.selected_text_colour = 0xFFFFFF;
        lc.selected_background = 0;
        lc.text_colour = 0;
        lc.text_background = 0xFFFFFF;
    }
    viewport()->update();
}

// Mind the parameter order: selected text, normal background, normal text, selected background.
// All four are plain integers, so the compiler will not notice a swap.
void TTextStringGridVirtual::SetOneColour(int32_t number, int32_t seltext, int32_t textbk, int32_t text, int32_t selbkg)
{
    if (number < 0 || number >= GetLanguages())
        return;
    TLangFilenameAndColour &lc = (*StringArray)[size_t(number)].lang_and_colour;
    lc.selected_text_colour = seltext;
    lc.text_background = textbk;
    lc.text_colour = text;
    lc.selected_background = selbkg;
    viewport()->update();
}

void TTextStringGridVirtual::SetTheColours(int32_t fixed, int32_t seltext, int32_t textbk, int32_t text, int32_t selbkg)
{
    FixedColor = ColorToQColor(fixed);
    // The normal background also becomes the grid's own colour, which shows below the last row and
    // in the text cells of rows that are not drawn.
    GridColor = ColorToQColor(textbk);
    for (int32_t i = 0; i < GetLanguages(); ++i)
        SetOneColour(i, seltext, textbk, text, selbkg);
    viewport()->update();
}

void TTextStringGridVirtual::SetComponentStyle(int style)
{
    // Setting the style already in force changes nothing, so colours set by hand since then
    // survive. The texts' own colours are not touched by a style.
    if (style == TMSStyle)
        return;
    TMSStyle = style;
    GridColor = ColorToQColor(GetStyleNormalBackColour(style));
    FixedColor = ColorToQColor(GetStyleHeaderBackColour(style));
    if (isVisible())
        viewport()->update();
}

// ---------------------------------------------------------------- synchronising

int64_t TTextStringGridVirtual::HighlightedRowMidCharacter(int32_t text) const
{
    if (text < 0 || text >= GetLanguages() || !(*StringArray)[size_t(text)].Stringlist)
        return 0;
    const TLineSource &source = *(*StringArray)[size_t(text)].Stringlist;
    // Limited to the last line because the current row may lie past the end of a shorter text. An
    // empty text gives -1, so the loop does not run and the result is 0.
    const int32_t current = std::min(ArrayRowFromRow(), source.Count() - 1);
    int64_t sum = 0;
    for (int32_t line = 0; line <= current; ++line) {
        const int64_t share = source.Line(line).size() + 2;
        sum += line == current ? share / 2 : share;
    }
    return sum;
}

void TTextStringGridVirtual::SetHighlightedRowTo(int64_t offset, int32_t text)
{
    if (text < 0 || text >= GetLanguages() || !(*StringArray)[size_t(text)].Stringlist)
        return;
    const TLineSource &source = *(*StringArray)[size_t(text)].Stringlist;
    int64_t sum = 0;
    for (int32_t line = 0; line < source.Count(); ++line) {
        sum += 2 * int64_t(source.Line(line).size()) + 4;
        if (sum > offset) {
            SetRowTo(text, line);
            // Leaves up to ten rows in view above the row found.
            SetTopRow(std::max(row_ - 10, 0));
            return;
        }
    }
}

int64_t TTextStringGridVirtual::HighlightedRowMidByte(int32_t text) const
{
    if (text < 0 || text >= GetLanguages() || !(*StringArray)[size_t(text)].Stringlist)
        return -1;
    const TLineSource &source = *(*StringArray)[size_t(text)].Stringlist;
    const int32_t line = ArrayRowFromRow();
    if (line >= source.Count())
        return -1;
    // Sources without byte offsets inherit a method that returns -1, so that result passes
    // straight through.
    return source.ByteOffsetOfCharacter(line, int32_t(source.Line(line).size() / 2));
}

bool TTextStringGridVirtual::SetHighlightedRowToByte(int64_t offset, int32_t text)
{
    if (text < 0 || text >= GetLanguages() || !(*StringArray)[size_t(text)].Stringlist)
        return false;
    const int32_t line = (*StringArray)[size_t(text)].Stringlist->LineOfByteOffset(offset);
    if (line < 0)
        return false;
    SetRowTo(text, line);
    SetTopRow(std::max(row_ - 10, 0));
    return true;
}

// ---------------------------------------------------------------- editing

bool TTextStringGridVirtual::CurrentEditableLine(int32_t text, TLineSource **source, int32_t *line) const
{
    if (text < 0 || text >= GetLanguages())
        return false;
    TLineSource *s = (*StringArray)[size_t(text)].Stringlist.get();
    const int32_t l = ArrayRowFromRow();
    if (!s || !s->Editable() || l >= s->Count())
        return false;
    *source = s;
    *line = l;
    return true;
}

void TTextStringGridVirtual::CutRow(int32_t text, bool DoToAll)
{
    if (fBusy || text < 0 || text >= GetLanguages())
        return;
    TLineSource *source = (*StringArray)[size_t(text)].Stringlist.get();
    if (!source || !source->Editable())
        return;
    if (DoToAll) {
        // MyYieldProcess is called between lines, and fBusy keeps painting, measuring and the
        // other row edits that test it away from a half-processed text.
        fBusy = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        for (int32_t line = 0; line < source->Count();) {
            const QString cut = Trimmed(source->Line(line));
            // Empty lines are removed only when there is a single text: with several, a deletion
            // would shift the later lines against their counterparts in the other texts. After a
            // deletion the next line has moved to the same index, so `line` advances only in the
            // other branch.
            if (cut.isEmpty() && GetLanguages() == 1) {
                source->DeleteLine(line);
            } else {
                source->SetLine(line, cut);
                ++line;
            }
            MyYieldProcess();
        }
        QApplication::restoreOverrideCursor();
        // Must be cleared first, since ComputeHeightsAndWidths returns at once while fBusy is set.
        fBusy = false;
        ComputeHeightsAndWidths();
    } else if (GetLanguages() == 1) {
        int32_t line = 0;
        if (!CurrentEditableLine(text, &source, &line))
            return;
        const QString current = source->Line(line);
        // An empty line goes without a question. Any other line is deleted only if
        // fOnConfirmCutLine is set and returns true; with no handler it stays.
        if (current.isEmpty() || (fOnConfirmCutLine && fOnConfirmCutLine(this, current))) {
            source->DeleteLine(line);
            ComputeHeightsAndWidths();
        }
    }
    viewport()->update();
}

// The joined text goes into the neighbour, and the current line is emptied rather than deleted, so
// the text keeps its line count and stays level with the others. At the first or last line, with
// no neighbour on that side, nothing happens.
void TTextStringGridVirtual::JoinRow(int32_t text, bool ToOneBelow)
{
    TLineSource *source = nullptr;
    int32_t line = 0;
    if (fBusy || !CurrentEditableLine(text, &source, &line))
        return;
    const int32_t other = ToOneBelow ? line + 1 : line - 1;
    if (other < 0 || other >= source->Count())
        return;
    const QString current = source->Line(line);
    const QString neighbour = source->Line(other);
    // The order follows the position of the lines, not which one is current. Marks come off both
    // halves and go once round the result: "<b>One</b>" and "two" give "<b>One two</b>".
    const QString first = WithoutHeadingMarks(ToOneBelow ? current : neighbour);
    const QString second = WithoutHeadingMarks(ToOneBelow ? neighbour : current);
    QString joined = first + u' ' + second;
    if (IsHeading(current) || IsHeading(neighbour))
        joined = QStringLiteral("<b>") + joined + QStringLiteral("</b>");
    source->SetLine(line, QString());
    source->SetLine(other, joined);
    SetRowTo(text, other);
    ComputeHeightsAndWidths();
    viewport()->update();
}

void TTextStringGridVirtual::SplitRow(const TRowStringRec &rec, const QString &LeftHalf)
{
    const int32_t text = rec.details.arraynum;
    if (fBusy || LeftHalf.isEmpty() || text < 0 || text >= GetLanguages())
        return;
    TLineSource *source = (*StringArray)[size_t(text)].Stringlist.get();
    const int32_t line = rec.details.rownum;
    if (!source || !source->Editable() || line < 0 || line >= source->Count())
        return;
    const QString whole = source->Line(line);
    // The first occurrence counts, and whatever stands before it stays in the upper line.
    // Splitting "one two three" with LeftHalf "two" gives "one two" and "three". If LeftHalf is
    // not found or only blanks follow it, the line is left alone.
    const qsizetype at = whole.indexOf(LeftHalf);
    if (at < 0)
        return;
    const QString after = whole.mid(at + LeftHalf.size()).trimmed();
    if (after.isEmpty())
        return;
    // The right half overwrites the line first; inserting the left half at the same index then
    // pushes it down to the following line.
    source->SetLine(line, after);
    source->InsertLine(line, whole.left(at + LeftHalf.size()).trimmed());
    ComputeHeightsAndWidths();
    viewport()->update();
}

void TTextStringGridVirtual::TrimRow(int32_t text)
{
    TLineSource *source = nullptr;
    int32_t line = 0;
    if (fBusy || !CurrentEditableLine(text, &source, &line))
        return;
    source->SetLine(line, Trimmed(source->Line(line)));
    ComputeHeightsAndWidths();
    viewport()->update();
}

void TTextStringGridVirtual::ToggleAsHeadingRow(int32_t text)
{
    TLineSource *source = nullptr;
    int32_t line = 0;
    if (fBusy || !CurrentEditableLine(text, &source, &line))
        return;
    const QString current = source->Line(line);
    source->SetLine(line, IsHeading(current) ? WithoutHeadingMarks(current)
                                             : QStringLiteral("<b>") + current + QStringLiteral("</b>"));
    ComputeHeightsAndWidths();
    viewport()->update();
}

// ---------------------------------------------------------------- saving

void TTextStringGridVirtual::OneLineOfText(int32_t row, bool WithNumbers, TLineAndNumberStrs &result) const
{
    MyYieldProcess();
    result = TLineAndNumberStrs();
    int32_t line = 0;
    const TStringlistAndColour_rec *text = TextOfRow(row, &line);
    if (!text || !text->Stringlist || line >= text->Stringlist->Count())
        return;
    result.valid = true;
    result.line = text->Stringlist->Line(line);
    if (WithNumbers)
        result.num = u'<' + IntToDecStr(int64_t(line) + 1) + QStringLiteral("><")
                     + WideText(text->lang_and_colour.lang_details.language_name) + QStringLiteral(">\t");
}

bool TTextStringGridVirtual::SavedAsText(const QString &FileName, bool WithNumbers, int Format)
{
    // Other formats are turned away here because TextToSave treats everything but 0 as RTF.
    if (GetLanguages() == 0 || fBusy || (Format != 0 && Format != 3))
        return false;
    QString error;
    if (SaveBytesAtomically(FileName, TextToSave(WithNumbers, Format), &error))
        return true;
    // The old file, if any, is still whole; the user is told why the new
    // one is not there.
    NotifyMessage(TNoticeKind::Error, QCoreApplication::applicationName(),
                  QStringLiteral("%1 could not be saved. %2").arg(FileNameForDisplay(FileName), error));
    return false;
}

// Rows are written in grid order, so several texts come out interleaved. Lines are taken as
// stored, with their heading marks.
QByteArray TTextStringGridVirtual::TextToSave(bool WithNumbers, int Format) const
{
    if (Format == 0) {
        QString all;
        TLineAndNumberStrs one;
        for (int32_t row = 0; row < rowCount_; ++row) {
            OneLineOfText(row, WithNumbers, one);
            if (one.valid)
                all += one.num + one.line + QStringLiteral("\r\n");
        }
        // Each UTF-16 unit is written low byte first, as the mark FF FE announces, whatever the
        // machine's own byte order: U+20AC becomes AC 20. A character outside the basic plane goes
        // out as its two surrogate units.
        QByteArray bytes("\xFF\xFE", 2);
        for (QChar c : all) {
            bytes += char(c.unicode() & 0xFF);
            bytes += char(c.unicode() >> 8);
        }
        return bytes;
    }
    QList<TRtfRun> runs;
    TLineAndNumberStrs one;
    for (int32_t row = 0; row < rowCount_; ++row) {
        OneLineOfText(row, WithNumbers, one);
        if (!one.valid)
            continue;
        // Safe to dereference: a valid result from OneLineOfText means the row has a text.
        const TStringlistAndColour_rec &text = *TextOfRow(row, nullptr);
        const QFont f = FontOf(text, false);
        TRtfRun run;
        run.text = one.num + one.line + QStringLiteral("\r\n");
        run.fontName = f.family();
        // QFont reports a point size of -1 when its size was set in pixels, hence the lower limit.
        run.pointSize = qMax(1, f.pointSize());
        run.colour = ColorToQColor(text.lang_and_colour.text_colour);
        run.background = ColorToQColor(text.lang_and_colour.text_background);
        runs.append(run);
    }
    return RtfOfRuns(runs);
}

// ---------------------------------------------------------------- measuring

int TTextStringGridVirtual::MeasureRow(int32_t row) const
{
    int32_t line = 0;
    const TStringlistAndColour_rec *text = TextOfRow(row, &line);
    if (!text || !text->Stringlist || line >= text->Stringlist->Count())
        return MinLineHeight;
    const QString whole = text->Stringlist->Line(line);
    const bool heading = IsHeading(whole);
    const int width = std::max(1, col1Width_ - col0Width_ - 10);
    const int cap = std::max(MinLineHeight, viewport()->height());
    const int height = WordWrappedHeight(FontOf(*text, heading), width, WithoutHeadingMarks(whole),
                                         text->lang_and_colour.right_to_left != 0, cap);
    return std::max(height, MinLineHeight);
}

void TTextStringGridVirtual::ComputeHeightsAndWidths()
{
    if (GetLanguages() == 0 || !(*StringArray)[0].Stringlist || fBusy)
        return;
    // Changing the scroll bar below can call TopLeftChanged and so this method again; fBusy makes
    // that inner call return.
    fBusy = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int32_t n = GetLanguages();
    int32_t largest = 0;
    for (const TStringlistAndColour_rec &text : *StringArray)
        if (text.Stringlist)
            largest = std::max(largest, text.Stringlist->Count());
    // Each text gets as many rows as the longest one: texts of 10 and 7 lines make 20 rows, three
    // of them without a line. The product is formed in 64 bits and limited to what a row number
    // can hold.
    rowCount_ = int32_t(std::min<int64_t>(int64_t(largest) * n, std::numeric_limits<int32_t>::max()));
    row_ = std::clamp(row_, 0, std::max(rowCount_ - 1, 0));

    const QFontMetrics metrics(FontOf((*StringArray)[0], false));
    // Made wide enough for the largest line number as the locale writes it, with a blank on each
    // side, in the first text's font.
    col0Width_ = Col0Visible ? metrics.horizontalAdvance(u' ' + QLocale().toString(qlonglong(largest)) + u' ') : 0;
    col1Width_ = std::max(0, viewport()->width() - col0Width_);

    UpdateScrollBar();
    heights_.clear();
    // Read after UpdateScrollBar, since a smaller range can pull the scroll bar's value down. The
    // range top..top-1 is empty and matches the cleared heights_; the loop extends both together.
    const int32_t top = TopRow();
    TopRowHeightComputed = top;
    BottomRowHeightComputed = top - 1;
    // Before the grid has been laid out the screenful is unknown: the rows
    // its present height can show are measured, never every row.
    ScreenFulOfRows = std::max(1, viewport()->height() / std::max(1, MinLineHeight));
    // A viewport 400 pixels high with MinLineHeight 8 gives 50 rows and a limit of 51. As no row
    // is lower than MinLineHeight, that covers the screen.
    const int64_t limit = int64_t(ScreenFulOfRows) + 1;
    // The grid is a window: the process's Stop ends its measuring.
    const std::atomic<int> &stop = ProcessRunContext().panic_mode;
    for (int32_t row = top; row < rowCount_ && row - int64_t(top) < limit && stop.load() == StopLevelGoOn; ++row) {
        BottomRowHeightComputed = row;
        heights_.push_back(MeasureRow(row));
        int32_t line = 0;
        const TStringlistAndColour_rec *text = TextOfRow(row, &line);
        if (text->Stringlist && line < text->Stringlist->Count()) {
            MyYieldProcess();
            // Progress is reported at rows 15, 31, 47 and so on, not at each row.
            if ((row & 15) == 15 && fOnLoadProgress && rowCount_ > 0)
                fOnLoadProgress(int(int64_t(row) * 100 / rowCount_));
        }
    }
    QApplication::restoreOverrideCursor();
    fBusy = false;
    viewport()->update();
}

// Rows outside the measured range are measured on the spot and not stored. While the grid is busy
// they count as MinLineHeight instead.
int TTextStringGridVirtual::RowHeight(int32_t row) const
{
    if (row >= TopRowHeightComputed && row <= BottomRowHeightComputed)
        return heights_[size_t(row - TopRowHeightComputed)];
    return fBusy ? MinLineHeight : MeasureRow(row);
}

// Counts a last row that is only partly in view, and gives fewer rows near the end of the texts.
int TTextStringGridVirtual::VisibleRowCount() const
{
    int count = 0;
    int y = 0;
    for (int32_t row = TopRow(); row < rowCount_ && y < viewport()->height(); ++row, ++count)
        y += RowHeight(row);
    return count;
}

void TTextStringGridVirtual::TopLeftChanged()
{
    ScreenFulOfRows = std::max(1, viewport()->height() / std::max(1, MinLineHeight));
    const int32_t top = TopRow();
    // Scrolling inside the measured range costs nothing: with rows 10..60 measured and 20 visible,
    // moving the top from 10 to 12 keeps the heights. The first test must stay first: while
    // TopRowHeightComputed holds its starting maximum it is true, and the sum in the second, which
    // could overflow, is not evaluated.
    if (top < TopRowHeightComputed || BottomRowHeightComputed < TopRowHeightComputed + VisibleRowCount() - 1
        || top > BottomRowHeightComputed)
        ComputeHeightsAndWidths();
}

int32_t TTextStringGridVirtual::TopRow() const { return verticalScrollBar()->value(); }

// The scroll bar limits the row to its range, and a changed value comes back through
// scrollContentsBy, which measures and repaints.
void TTextStringGridVirtual::SetTopRow(int32_t row) { verticalScrollBar()->setValue(row); }

void TTextStringGridVirtual::UpdateScrollBar()
{
    // The bar counts rows, not pixels, and its maximum is the last row, so even that row can be
    // scrolled to the top.
    verticalScrollBar()->setRange(0, std::max(0, rowCount_ - 1));
    verticalScrollBar()->setPageStep(std::max(1, VisibleRowCount()));
}

// The distances are ignored: they count rows of differing heights, so the viewport is repainted
// instead of its pixels being shifted.
void TTextStringGridVirtual::scrollContentsBy(int, int)
{
    TopLeftChanged();
    viewport()->update();
}

void TTextStringGridVirtual::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    ScreenFulOfRows = std::max(1, viewport()->height() / std::max(1, MinLineHeight));
    col1Width_ = std::max(0, viewport()->width() - col0Width_);
    // A new width changes where lines wrap, so the stored heights no longer hold.
    if (GetLanguages() > 0)
        ComputeHeightsAndWidths();
}

// ---------------------------------------------------------------- drawing

QString TTextStringGridVirtual::CellText(int32_t row, int col) const
{
    int32_t line = 0;
    const TStringlistAndColour_rec *text = TextOfRow(row, &line);
    if (!text || !text->Stringlist || line >= text->Stringlist->Count())
        return QString();
    if (col == 0)
        return QLocale().toString(qlonglong(line) + 1);
    return WithoutHeadingMarks(text->Stringlist->Line(line));
}

bool TTextStringGridVirtual::CellBold(int32_t row) const
{
    int32_t line = 0;
    const TStringlistAndColour_rec *text = TextOfRow(row, &line);
    return text && text->Stringlist && line < text->Stringlist->Count() && IsHeading(text->Stringlist->Line(line));
}

// A text whose font size is 0 is not drawn, though its rows still take up height.
bool TTextStringGridVirtual::CellDrawn(int32_t row) const
{
    int32_t line = 0;
    const TStringlistAndColour_rec *text = TextOfRow(row, &line);
    return !fBusy && text && text->Stringlist && text->lang_and_colour.lang_details.font.size != 0
           && line < text->Stringlist->Count();
}

void TTextStringGridVirtual::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), GridColor);
    if (GetLanguages() == 0 || fBusy)
        return;
    int y = 0;
    for (int32_t row = TopRow(); row < rowCount_ && y < viewport()->height(); ++row) {
        const int h = RowHeight(row);
        const QRect cell0(0, y, col0Width_, h);
        const QRect cell1(col0Width_, y, viewport()->width() - col0Width_, h);
        // Advanced before the row can be skipped, so a row that is not drawn keeps its space and
        // the rows below stay where RowAt expects them.
        y += h;
        if (col0Width_ > 0)
            painter.fillRect(cell0, FixedColor);
        if (!CellDrawn(row))
            continue;
        int32_t line = 0;
        const TStringlistAndColour_rec &text = *TextOfRow(row, &line);
        const TLangFilenameAndColour &lc = text.lang_and_colour;
        const QString whole = text.Stringlist->Line(line);
        if (col0Width_ > 0) {
            painter.setFont(FontOf(text, false));
            painter.setPen(Qt::black);
            painter.drawText(cell0.adjusted(0, 0, -2, 0), Qt::AlignRight | Qt::AlignTop, CellText(row, 0));
        }
        const bool selected = row == row_ || std::binary_search(MySelectedRows.begin(), MySelectedRows.end(), row);
        painter.fillRect(cell1, ColorToQColor(selected ? lc.selected_background : lc.text_background));
        painter.setPen(ColorToQColor(selected ? lc.selected_text_colour : lc.text_colour));
        painter.setFont(FontOf(text, IsHeading(whole)));
        const bool rtl = lc.right_to_left != 0;
        // Limits the text to what the cell can show, so a huge line is not laid out in full at
        // each repaint.
        const QString shown = ShownPart(QFontMetrics(painter.font()), cell1.width(), cell1.height(), WithoutHeadingMarks(whole));
        DrawWordWrapped(painter, cell1, rtl ? cell1.right() - 5 : cell1.left() + 5, shown, 5, true, rtl, false);
    }
}

// A y on the border between two rows belongs to the lower one. The result is -1 below the last
// row, and the walk ends once it passes the viewport, so rows far below are not measured.
int32_t TTextStringGridVirtual::RowAt(int yPos) const
{
    int y = 0;
    for (int32_t row = TopRow(); row < rowCount_; ++row) {
        y += RowHeight(row);
        if (yPos < y)
            return row;
        if (y > viewport()->height())
            break;
    }
    return -1;
}

void TTextStringGridVirtual::mousePressEvent(QMouseEvent *event)
{
    const int32_t row = RowAt(int(event->position().y()));
    if (event->button() == Qt::LeftButton && row >= 0) {
        drag_row = row;
        drag_col = event->position().x() < col0Width_ ? 0 : 1;
        // The row changes before Clicked is emitted, so its receivers find the new current row.
        // The signal comes for any button, and also for a press below the last row.
        SetRow(row);
    }
    emit Clicked();
}

void TTextStringGridVirtual::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up: SetRow(row_ - 1); break;
    // Moves by grid row, so with several texts the next row is the same line of the next text, not
    // the next line. SetRow stops at both ends.
    case Qt::Key_Down: SetRow(row_ + 1); break;
    case Qt::Key_PageUp: SetRow(row_ - std::max(1, VisibleRowCount())); break;
    case Qt::Key_PageDown: SetRow(row_ + std::max(1, VisibleRowCount())); break;
    // Returns at once, so keys left to the base class do not scroll the current row into view.
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    if (row_ < TopRow())
        SetTopRow(row_);
    else if (row_ >= TopRow() + VisibleRowCount())
        SetTopRow(std::max(0, row_ - VisibleRowCount() + 1));
}
