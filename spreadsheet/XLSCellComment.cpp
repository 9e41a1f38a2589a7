/*
 * Keeps a sheet's cell comments and converts rich-format descriptions such as
 * "1-5(style:b;size:8);" to and from table fonts, file runs and pixel widths. Asking for a cell
 * without a comment gives a temporary handle, which reports its first real change to the owner and
 * is stored then. The stored comments and their hashed index run in parallel, so an entry must be
 * added to or removed from both together. Descriptions are parsed and converted in full before
 * fonts are saved, since the font table is shared.
 */
#include "spreadsheet/XLSCellComment.h"
#include "spreadsheet/XLSError.h"
#include "spreadsheet/XLSFont.h"
#include "spreadsheet/XLSText.h"
#include "outside/my_string_functions.h"
#include "outside/rtl_exceptions.h"
#include "outside/rtl_formatting.h"
#include "outside/text_measure.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

// Starts small and grows with the comments, like the cell tables: an empty
// sheet costs no 128 KiB table.
constexpr uint32_t kCommentSlots = 63;
// Case of rich-format values follows one fixed language, so a description
// means the same on every machine.
constexpr uint32_t kCaseLCID = 1033;

// The run-time library's Trim: blanks and control characters at both ends.
QByteArray trimmed(const QByteArray &s)
{
    qsizetype from = 0, to = s.size();
    // The cast keeps bytes above 127 from comparing as negative and being trimmed.
    while (from < to && uint8_t(s[from]) <= ' ')
        ++from;
    while (to > from && uint8_t(s[to - 1]) <= ' ')
        --to;
    return s.mid(from, to - from);
}

QByteArray lowerCased(const QByteArray &s) { return WinLowerCased(QByteArrayView(s), kCaseLCID); }

int32_t decimalOf(const QByteArray &text) { return StrToInt(QString::fromLatin1(trimmed(text))); }

// Positions are 1-based and Last is included.
struct RichGroup {
    int32_t First = 0;
    int32_t Last = 0;
    QByteArray FontPart;  // between "(" and ")"
};

// Every group of a description, all converted before anything is done with
// them, so a bad group raises before a font table changes.
QList<RichGroup> richGroups(const QByteArray &description)
{
    // The added ";" closes a last group written without one; after a complete description it is
    // left over and ignored.
    const QByteArray s = trimmed(description) + ';';
    QList<RichGroup> groups;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype end = s.indexOf(");", pos);
        if (end < 0)
            break;
        // For "1-5(size:8);" the group is "1-5(size:8)", the pair "1-5" and FontPart "size:8".
        const QByteArray group = s.mid(pos, end - pos + 1);
        const qsizetype open = group.indexOf('(');
        const QByteArray pair = open >= 0 ? group.left(open) : QByteArray();
        const qsizetype dash = pair.indexOf('-');
        RichGroup g;
        g.First = decimalOf(dash >= 0 ? pair.left(dash) : QByteArray());
        g.Last = decimalOf(pair.mid(dash + 1));
        if (open >= 0)
            g.FontPart = group.mid(open + 1, group.size() - open - 2);
        groups.append(g);
        pos = end + 2;
    }
    return groups;
}

// The keys of one group's inside, read and converted.
struct FontSpec {
    // A key that is absent leaves that attribute of the base font as it is.
    std::optional<QByteArray> Style;
    std::optional<QByteArray> Script;
    std::optional<TColor> Color;
    std::optional<uint16_t> Size;
    std::optional<QString> Name;
    bool any() const { return Style || Script || Color || Size || Name; }
};

// The value of a key: from after its first occurrence to the next ";".
std::optional<QByteArray> keyValue(const QByteArray &fontSpec, const char *key)
{
    // The key itself is matched case-sensitively, so "Size:8" is not found, although most values
    // are lower-cased later.
    const QByteArray k(key);
    const qsizetype at = fontSpec.indexOf(k);
    if (at < 0)
        return std::nullopt;
    const qsizetype from = at + k.size();
    const qsizetype end = fontSpec.indexOf(';', from);
    return fontSpec.mid(from, end < 0 ? -1 : end - from);
}

FontSpec parseFontSpec(const QByteArray &ASpec)
{
    QByteArray s = ASpec;
    // Lets a caller pass the spec with or without its parentheses. Parentheses inside a font name
    // are lost as well.
    s.replace('(', QByteArray()).replace(')', QByteArray());
    s = trimmed(s) + ';';
    FontSpec fontSpec;
    if (auto v = keyValue(s, "style:"))
        fontSpec.Style = trimmed(lowerCased(*v));
    if (auto v = keyValue(s, "script:"))
        fontSpec.Script = trimmed(lowerCased(*v));
    if (auto v = keyValue(s, "color:")) {
        QByteArray hex = trimmed(lowerCased(*v));
        // The "$" makes StrToInt read the digits as hexadecimal, so "FF0000" and "$FF0000" mean
        // the same.
        if (!hex.startsWith('$'))
            hex.prepend('$');
        fontSpec.Color = TColor(StrToInt(QString::fromLatin1(hex)));
    }
    if (auto v = keyValue(s, "size:")) {
        const QByteArray text = trimmed(lowerCased(*v));
        const int32_t size = StrToInt(QString::fromLatin1(text));
        // The size must fit 16 bits; without this check 65536 would turn into 0.
        if (size < 0 || size > 0xFFFF)
            throw EConvertError::InvalidInteger(QString::fromLatin1(text));
        fontSpec.Size = uint16_t(size);
    }
    // The font name keeps its case, unlike the other values.
    if (auto v = keyValue(s, "font:"))
        fontSpec.Name = AnsiToWide(trimmed(*v));
    return fontSpec;
}

// Works in the table's edit buffer: loads the base font, changes the attributes the spec names and
// saves the result, whose index is returned.
int32_t applyFontSpec(const FontSpec &fontSpec, int32_t ABaseFont, TVirtualFontTable &AFontTable)
{
    PFontData font = AFontTable.LoadFontToBuffer(ABaseFont);
    // Nothing to change, so the base font serves and nothing is saved.
    if (!fontSpec.any())
        return ABaseFont;
    // Letters only switch attributes on: "style:i" on a bold base gives bold italic.
    if (fontSpec.Style) {
        if (fontSpec.Style->contains('b'))
            font->Bold = true;
        if (fontSpec.Style->contains('i'))
            font->Italic = true;
        if (fontSpec.Style->contains('u'))
            font->Underline = true;
    }
    // If both words occur, "super" wins because it is tested last.
    if (fontSpec.Script) {
        if (fontSpec.Script->contains("sub"))
            font->SSStyle = xlFontSSSub;
        if (fontSpec.Script->contains("super"))
            font->SSStyle = xlFontSSSuper;
    }
    // Fonts hold a palette index, so the colour becomes the nearest default one and may not come
    // back exactly.
    if (fontSpec.Color)
        font->ColorIndex = NearestDefaultColorIndex(*fontSpec.Color);
    if (fontSpec.Size)
        font->Height = *fontSpec.Size;
    if (fontSpec.Name)
        SetFontDataName(*font, *fontSpec.Name);
    return AFontTable.SaveChangedBuffer();
}

// A group with its table font, its positions cut to a text of textLength
// characters (and to 16 bits); false when nothing of it is inside.
struct FontedGroup {
    int32_t First, Last, Font;
};

QList<FontedGroup> fontedGroups(const QByteArray &description, int32_t textLength, int32_t baseFont,
                                TVirtualFontTable &table)
{
    const QList<RichGroup> groups = richGroups(description);
    QList<FontSpec> fontSpecs;
    // Converts all specs before the first font is saved, so a bad value in a later group leaves
    // the table unchanged.
    for (const RichGroup &g : groups)
        fontSpecs.append(parseFontSpec(g.FontPart));
    const int32_t length = std::clamp(textLength, 0, 0xFFFF);
    QList<FontedGroup> result;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        // With a text of 5 characters, "3-9" is cut to 3-5, while "7-9" ends before it starts and
        // is dropped without saving a font.
        const int32_t first = std::max(groups[i].First, 1);
        const int32_t last = std::min(groups[i].Last, length);
        if (last < first)
            continue;
        result.append({first, last, applyFontSpec(fontSpecs[i], baseFont, table)});
    }
    return result;
}

// A run is a 16-bit position and a 16-bit file font index, low byte first; the txo form adds four
// zero bytes, making 8 instead of 4.
void writeRun(QByteArray &runs, int32_t position, int32_t font, bool txo)
{
    auto word = [&runs](uint32_t v) {
        runs.append(char(v & 0xFF));
        runs.append(char((v >> 8) & 0xFF));
    };
    word(uint32_t(position));
    word(TableFontToFileFont(uint16_t(font)));
    if (txo)
        runs.append(QByteArray(4, '\0'));
}

// Characters first..first+count-1 (1-based) that lie inside the text.
QString charsOf(const QString &text, int64_t first, int64_t count)
{
    // For "Hello", first 4 and count 5 the range is cut to 4..5 and gives "lo".
    const int64_t from = std::max<int64_t>(first, 1);
    const int64_t to = std::min<int64_t>(first + count - 1, text.size());
    if (to < from)
        return QString();
    return text.mid(qsizetype(from - 1), qsizetype(to - from + 1));
}

}  // namespace

// With the width below it sets a new comment's box: at 96 pixels per inch, 2 * 64 = 128 wide and 5
// * (17 - 2) = 75 high.
int32_t DefaultRowHeightPx() { return ScreenPixelsPerInch() == 96 ? 17 : 22; }

int32_t DefaultColumnWidthPx() { return ScreenPixelsPerInch() == 96 ? 64 : 80; }

// ---------------------------------------------------------------------------

TCellComment::TCellComment(TCellComments *AOwner, uint16_t ARow, uint16_t AColumn)
    : FOwner(AOwner),
      FRow(ARow),
      FColumn(AColumn),
      FWidthPx(uint16_t(2 * DefaultColumnWidthPx())),
      FHeightPx(uint16_t(5 * (DefaultRowHeightPx() - 2)))
{
    // FOwner is a plain pointer; this weak reference tells whether the list behind it still
    // exists. Without an owner it stays empty and counts as expired.
    if (AOwner)
        FOwnerAlive = AOwner->FAlive;
}

// The owner stores the comment on the first report, so a setter can make a handle permanent. The
// check must come before FOwner is touched.
void TCellComment::Changed()
{
    if (!FOwnerAlive.expired())
        FOwner->CommentChanged(this);
}

void TCellComment::SetText(const QString &AText)
{
    if (AText == FText)
        return;
    FText = AText;
    // Emptying the text changes the field but doesn't report it, so it can't turn a temporary
    // handle into a stored comment. The author and rich-format setters follow the same rule.
    if (!AText.isEmpty())
        Changed();
}

void TCellComment::SetAuthor(const QString &AAuthor)
{
    if (AAuthor == FAuthor)
        return;
    FAuthor = AAuthor;
    if (!AAuthor.isEmpty())
        Changed();
}

void TCellComment::SetRichFormat(const QByteArray &ARichFormat)
{
    if (ARichFormat == FRichFormat)
        return;
    FRichFormat = ARichFormat;
    if (!ARichFormat.isEmpty())
        Changed();
}

// Unlike the text setters, both size setters report even an unchanged value, so setting a size
// alone stores a comment without text.
void TCellComment::SetWidthPx(uint16_t AWidthPx)
{
    FWidthPx = AWidthPx;
    Changed();
}

void TCellComment::SetHeightPx(uint16_t AHeightPx)
{
    FHeightPx = AHeightPx;
    Changed();
}

void TCellComment::Clear()
{
    // A handle that was never stored, or whose list is gone, has nothing to remove.
    if (FStored && !FOwnerAlive.expired())
        FOwner->RemoveComment(this);
}

void TCellComment::Assign(const QString &AText, const QString &AAuthor, const QByteArray &ARichFormat,
                          bool AddAuthorToText)
{
    QByteArray rich = ARichFormat;
    // The default covers the whole text: 5 characters give "1-5(font:Tahoma;size:8);".
    if (rich.isEmpty() && !AText.isEmpty())
        rich = "1-" + QByteArray::number(AText.size()) + "(font:Tahoma;size:8);";
    SetAuthor(AAuthor);
    QString text = AText;
    if (AddAuthorToText && !AAuthor.isEmpty()) {
        // The 2 counts the ":" and the line feed put between author and text. With a 3-character
        // author and the text "Hi", the author group is 1-5 and the text's own 1-2 moves to 6-7.
        const int32_t authorLength = int32_t(AAuthor.size()) + 2;
        text = AAuthor + QLatin1Char(':') + QChar(10) + AText;
        QByteArray shifted;
        ShiftRichFormat(rich, authorLength, shifted);
        rich = "1-" + QByteArray::number(authorLength) + "(style:b;font:Tahoma;size:8);" + shifted;
    }
    SetText(text);
    SetRichFormat(rich);
}

void TCellComment::AssignWithSize(const QString &AText, const QString &AAuthor, const QByteArray &ARichFormat,
                                  uint16_t AWidthPx, uint16_t AHeightPx, bool AddAuthorToText)
{
    // The size setters below store the comment even if text and author are empty.
    Assign(AText, AAuthor, ARichFormat, AddAuthorToText);
    SetWidthPx(AWidthPx);
    SetHeightPx(AHeightPx);
}

// ---------------------------------------------------------------------------

TCellComments::TCellComments() : FAlive(std::make_shared<int>(0))
{
    // The key is computed from the item itself, so a stored comment's row and column must not
    // change.
    FItems = std::make_unique<THashedList>(kCommentSlots, [](void *AItem, QByteArray &Key) {
        const auto *comment = static_cast<const TCellComment *>(AItem);
        Key = KeyOf(comment->FRow, comment->FColumn);
    });
}

TCellComments::~TCellComments()
{
    // Handles that outlive the list see it gone and store nothing.
    FAlive.reset();
    // A surviving handle then no longer counts as stored.
    for (const std::shared_ptr<TCellComment> &comment : FStoredComments)
        comment->FStored = false;
}

QByteArray TCellComments::KeyOf(uint16_t ARow, uint16_t AColumn)
{ return SheetPlaceKey(ARow, AColumn); }

void TCellComments::CheckCommentColumn(int32_t AColumn)
{
    if (!IsValidColumn(AColumn))
        throw EXLSError(EXLS_BADROWCOL);
}

std::shared_ptr<TCellComment> TCellComments::FindComment(int32_t ARow, int32_t AColumn) const
{
    // A place outside the sheet simply has no comment here, while GetComment raises for it.
    if (!IsValidRow(ARow) || !IsValidColumn(AColumn))
        return nullptr;
    const int32_t index = FItems->IndexByKey(KeyOf(uint16_t(ARow), uint16_t(AColumn)));
    return index >= 0 ? FStoredComments[index] : nullptr;
}

std::shared_ptr<TCellComment> TCellComments::GetComment(int32_t ARow, int32_t AColumn)
{
    CheckCommentColumn(AColumn);
    if (!IsValidRow(ARow))
        throw EXLSError(EXLS_BADROWCOL);
    if (std::shared_ptr<TCellComment> stored = FindComment(ARow, AColumn))
        return stored;
    // The list remembers just the latest temporary handle; an earlier one lives as long as its
    // caller holds it.
    FTmpItem = std::make_shared<TCellComment>(this, uint16_t(ARow), uint16_t(AColumn));
    return FTmpItem;
}

void TCellComments::CommentChanged(TCellComment *AComment)
{
    if (!AComment->FStored)
        StoreComment(AComment);
    // Once stored, the comment is held by FStoredComments and the temporary slot is released. If
    // the cell already had a comment, the handle stays temporary.
    if (AComment->FStored && FTmpItem.get() == AComment)
        FTmpItem.reset();
}

void TCellComments::StoreComment(TCellComment *AComment)
{
    if (AComment->FStored || AComment->FOwner != this)
        return;
    // A stale handle of a cell whose comment was stored through another
    // handle must not give the cell two comments.
    if (FItems->IndexByKey(KeyOf(AComment->FRow, AComment->FColumn)) >= 0)
        return;
    // shared_from_this needs the comment to be owned by a shared_ptr already, as GetComment makes
    // it. Both appends go together so that an index found in FItems also fits FStoredComments.
    FStoredComments.append(AComment->shared_from_this());
    FItems->Add(AComment);
    AComment->FStored = true;
}

void TCellComments::RemoveComment(TCellComment *AComment)
{
    if (!AComment->FStored)
        return;
    const QByteArray key = KeyOf(AComment->FRow, AComment->FColumn);
    const int32_t index = FItems->IndexByKey(key);
    if (index < 0)
        return;
    // Kept alive until this call returns, whoever else still holds it.
    const std::shared_ptr<TCellComment> keep = FStoredComments[index];
    // Both lists lose the same entry, which keeps their positions matched. The comment's own texts
    // and size stay intact.
    FItems->RemoveItemByKey(key);
    FStoredComments.removeAt(index);
    AComment->FStored = false;
}

// Going through the setters stores ADest in its own list, even when ASource has no text.
void TCellComments::Copy(const TCellComment &ASource, TCellComment &ADest)
{
    ADest.SetText(ASource.Text());
    ADest.SetAuthor(ASource.Author());
    ADest.SetRichFormat(ASource.RichFormat());
    ADest.SetWidthPx(ASource.WidthPx());
    ADest.SetHeightPx(ASource.HeightPx());
}

std::shared_ptr<TCellComment> TCellComments::GetItem(int32_t Position) const
{
    if (Position < 0 || Position >= FStoredComments.size())
        throw EListError(Position);
    return FStoredComments[Position];
}

// ---------------------------------------------------------------------------

int32_t FontFromRichFormatSpec(const QByteArray &ASpec, int32_t ABaseFont, TVirtualFontTable &AFontTable)
{
    return applyFontSpec(parseFontSpec(ASpec), ABaseFont, AFontTable);
}

// The reverse of parsing: a bold font might give "1-5(style:b;color:0000FF;size:10;font:Arial;);".
// A font index outside the table leaves AText empty.
void FontToRichFormatGroup(int32_t AFirst, int32_t ALast, int32_t AFont, QByteArray &AText,
                           TVirtualFontTable &AFontTable)
{
    AText.clear();
    if (AFont < 0 || AFont >= AFontTable.Count())
        return;
    // A copy, so later use of the table's buffer can't change it.
    const TFontData font = *AFontTable.LoadFontToBuffer(AFont);
    QByteArray items;
    QByteArray style;
    if (font.Bold)
        style += 'b';
    if (font.Italic)
        style += 'i';
    if (font.Underline)
        style += 'u';
    if (!style.isEmpty())
        items += "style:" + style + ';';
    // Kept to 24 bits and padded to six digits, so 0xFF is written as "0000FF"; parseFontSpec
    // reads it back as hexadecimal.
    const uint32_t colour = uint32_t(DefaultColor(font.ColorIndex)) & 0xFFFFFF;
    items += "color:" + QByteArray::number(colour, 16).toUpper().rightJustified(6, '0') + ';';
    items += "size:" + QByteArray::number(font.Height) + ';';
    items += "font:" + WideToAnsi(GetFontDataName(font)) + ';';
    if (font.SSStyle == xlFontSSSuper)
        items += "script:super;";
    else if (font.SSStyle == xlFontSSSub)
        items += "script:sub;";
    AText = QByteArray::number(AFirst) + '-' + QByteArray::number(ALast) + '(' + items + ");";
}

void RichFormatToStringRuns(const QByteArray &ADescription, int32_t ATextLength, int32_t ABaseFont,
                            TVirtualFontTable &AFontTable, QByteArray &ARuns)
{
    ARuns.clear();
    const QList<FontedGroup> groups = fontedGroups(ADescription, ATextLength, ABaseFont, AFontTable);
    QByteArray runs;
    for (const FontedGroup &g : groups) {
        // Run positions are 0-based: "2-4" switches to the group's font at 1 and back to the base
        // font at 4, the first character after the group.
        writeRun(runs, g.First - 1, g.Font, false);
        writeRun(runs, g.Last, ABaseFont, false);
    }
    ARuns = runs;
}

void RichFormatToTxoRuns(const QByteArray &ADescription, int32_t ATextLength, int32_t ABaseFont,
                         TVirtualFontTable &AFontTable, QByteArray &ARuns)
{
    ARuns.clear();
    const QList<FontedGroup> groups = fontedGroups(ADescription, ATextLength, ABaseFont, AFontTable);
    QByteArray runs;
    // The return to the base font is held back until the next group is known. For "1-3" and "4-6"
    // the second group starts where the first closes, so the runs are at 0, 3 and 6 with none
    // doubled at 3.
    std::optional<int32_t> heldClose;
    for (const FontedGroup &g : groups) {
        if (heldClose && *heldClose != g.First - 1)
            writeRun(runs, *heldClose, ABaseFont, true);
        writeRun(runs, g.First - 1, g.Font, true);
        heldClose = g.Last;
    }
    // The last group's close is written even when it falls at the end of the text.
    if (heldClose)
        writeRun(runs, *heldClose, ABaseFont, true);
    ARuns = runs;
}

void ShiftRichFormat(const QByteArray &ADescription, int32_t AOffset, QByteArray &AResult)
{
    const QList<RichGroup> groups = richGroups(ADescription);
    QByteArray result;
    for (const RichGroup &g : groups) {
        // Summed in 64 bits, so a position near the 32-bit limit doesn't wrap.
        result += QByteArray::number(int64_t(g.First) + AOffset) + '-' + QByteArray::number(int64_t(g.Last) + AOffset)
                  + '(' + g.FontPart + ");";
    }
    AResult = result;
}

int32_t RichTextWidthPx(const QString &AText, int32_t ARotation, const QByteArray &ADescription,
                        TVirtualFontTable &AFontTable, int32_t ABaseFont)
{
    // Also keeps the division by the text length below from dividing by zero.
    if (AText.isEmpty())
        return 0;
    // Measuring a group goes through applyFontSpec and can save fonts in the table, so all groups
    // and specs are converted first.
    const QList<RichGroup> groups = richGroups(ADescription);
    QList<FontSpec> fontSpecs;
    for (const RichGroup &g : groups)
        fontSpecs.append(parseFontSpec(g.FontPart));

    double width = 0;
    int height = 0;
    auto measure = [&](const QString &part, int32_t font) {
        if (part.isEmpty())
            return;
        const TTextExtent extent = GetTextExtentWithFont(part, font, AFontTable);
        width += extent.cx;
        // The tallest part sets the height of the whole line.
        height = std::max(height, extent.cy);
    };
    int64_t previous = 0;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const int64_t first = groups[i].First, last = groups[i].Last;
        if (first - (previous + 1) > 0)
            measure(charsOf(AText, previous + 1, first - previous), ABaseFont);
        if (last - first > 0)
            measure(charsOf(AText, first, last - first + 1), applyFontSpec(fontSpecs[i], ABaseFont, AFontTable));
        previous = last;
    }
    // Text after the last group is measured in the base font; with no groups that is the whole
    // text.
    if (previous < AText.size())
        measure(charsOf(AText, previous + 1, AText.size() - previous), ABaseFont);

    // Adds 0.6 of an average character and about 3.5 percent: 100 pixels over 10 characters give 6
    // + 103.55, rounded to 110.
    const double w = std::nearbyint(width * 0.6 / double(AText.size()) + width * 1.035466);
    const double h = std::nearbyint(height * 1.5);
    double result = w;
    if (ARotation == 90) {
        result = h;
    } else if (ARotation != 0) {
        // Tilted text takes the horizontal share of both its sides: at 30 degrees, a width of 100
        // and height of 20 give 86.6 + 10, rounded to 97.
        const double r = ARotation * std::numbers::pi / 180.0;
        result = std::nearbyint(std::sin(r) * h + std::cos(r) * w);
    }
    // Text that isn't empty never measures less than 12 pixels.
    return int32_t(std::max(result, 12.0));
}
