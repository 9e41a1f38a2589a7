/*
 * Keeps the workbook's links to sheets and names: a list of documents (the own workbook, other
 * workbooks, add-ins), each with sheet names and defined names, and a list of entries that pair a
 * document index with a first and last sheet. The Add methods fill both lists from record bodies,
 * the Get...Data methods write them back, and ParseLinkText and CompileLinkText translate between
 * reference text and entry numbers. Formulas and names refer to entries by position, and entries
 * refer to documents by position, so the order of both lists must be kept. Looking up a reference
 * may append documents, names or entries.
 */
#include "spreadsheet/XLSLinkTable.h"

#include "spreadsheet/XLSError.h"
#include "spreadsheet/XLSText.h"
#include "spreadsheet/XLSTokenIds.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// The "not found" result of FindOrAddExternsheet, and so also the upper limit on the number of
// entries.
constexpr uint16_t kNoEntry = 0xFFFF;
// Stands in place of both sheet numbers in an entry that serves external names rather than cells.
constexpr uint16_t kExternalNameSheet = 0xFFFE;

[[noreturn]] void raiseBadLinkTable() { throw EXLSError(EXLS_INVALIDLINKTABLE); }

// Little-endian fields of a record body; a field past the end raises
// EXLSError 14.
class TBodyReader {
public:
    // Keeps a reference to the body, not a copy; the byte array must outlive the reader.
    explicit TBodyReader(const QByteArray &ABody, qsizetype APosition = 0) : FBody(ABody), FPosition(APosition) {}

    qsizetype Left() const { return FBody.size() - FPosition; }
    qsizetype Position() const { return FPosition; }
    void Need(qsizetype ACount) const
    {
        // The negative test matters for computed counts, which could otherwise move the position
        // backwards.
        if (ACount < 0 || Left() < ACount)
            raiseBadLinkTable();
    }
    uint8_t Byte()
    {
        Need(1);
        return uint8_t(FBody[FPosition++]);
    }
    uint16_t Word()
    {
        Need(2);
        // The casts to uint8_t prevent sign extension, which would fill the high bits for bytes
        // from 0x80 up. The bytes 34 12 give 0x1234.
        const uint16_t value = uint16_t(uint8_t(FBody[FPosition]) | (uint8_t(FBody[FPosition + 1]) << 8));
        FPosition += 2;
        return value;
    }
    QByteArray Bytes(qsizetype ACount)
    {
        Need(ACount);
        const QByteArray bytes = FBody.mid(FPosition, ACount);
        FPosition += ACount;
        return bytes;
    }
    void Skip(qsizetype ACount)
    {
        Need(ACount);
        FPosition += ACount;
    }
    // A count, a flags byte (bit 0: 16-bit characters), the characters.
    QString String(qsizetype ACount, bool *AWide = nullptr)
    {
        // The caller has already read the count, because its width differs: a byte in NAME and
        // EXTERNNAME, a word for SUPBOOK sheets.
        const bool wide = (Byte() & 1) != 0;
        if (AWide)
            *AWide = wide;
        const QByteArray bytes = Bytes(wide ? ACount * 2 : ACount);
        return wide ? RawBytesToWide(bytes) : AnsiToWide(bytes);
    }

private:
    const QByteArray &FBody;
    qsizetype FPosition;
};

// A 16-bit count, the flags byte 1 and the UTF-16LE characters.
void putWideString16(QByteArray &AOut, const QString &AText)
{
    putWord(AOut, uint16_t(AText.size()));
    AOut.append(char(1));
    AOut.append(WideToRawBytes(AText));
}

QString withoutEnclosingApostrophes(const QString &AText)
{
    // Apostrophes are removed only as a pair; a single one at either end stays part of the text.
    if (AText.size() >= 2 && AText.startsWith(QLatin1Char('\'')) && AText.endsWith(QLatin1Char('\'')))
        return AText.mid(1, AText.size() - 2);
    return AText;
}

// Text in the form of a cell reference or an area, whether or not it lies
// inside the sheet.
bool referenceForm(const QString &AText)
{
    // Matches "$B$4" and "A1:C3", and also a bare row number such as "12", since the letters are
    // optional.
    static const QRegularExpression cell(QStringLiteral("^\\$?[A-Za-z]*\\$?[0-9]+(:\\$?[A-Za-z]*\\$?[0-9]+)?$"));
    return cell.match(AText).hasMatch();
}

bool nameSyntax(const QString &AText)
{
    // The first character must be a letter or an underscore; digits and periods are accepted only
    // after it. A space, "!" or a bracket fails the test.
    if (AText.isEmpty() || !(AText[0].isLetter() || AText[0] == QLatin1Char('_')))
        return false;
    return std::all_of(AText.begin(), AText.end(), [](QChar ch) {
        return ch.isLetterOrNumber() || ch == QLatin1Char('_') || ch == QLatin1Char('.');
    });
}

// A set bit in RelativeFlags marks an absolute part: 1 the first column, 2 the first row, 4 the
// last column, 8 the last row. A value of 3 makes only the first corner absolute.
void takeRect(const TRangeRect &ARect, TXLSLinkParameters &Link)
{
    Link.RowFrom = ARect.RowFrom;
    Link.RowTo = ARect.RowTo;
    Link.ColumnFrom = ARect.ColumnFrom;
    Link.ColumnTo = ARect.ColumnTo;
    Link.ColumnFromIsAbsolute = (ARect.RelativeFlags & 1) != 0;
    Link.RowFromIsAbsolute = (ARect.RelativeFlags & 2) != 0;
    Link.ColumnToIsAbsolute = (ARect.RelativeFlags & 4) != 0;
    Link.RowToIsAbsolute = (ARect.RelativeFlags & 8) != 0;
}

// A sheet, or two joined by ":" (both non-empty).
bool splitSheets(const QString &ASheets, QString &AFirst, QString &ALast)
{
    const qsizetype colon = ASheets.indexOf(QLatin1Char(':'));
    // Without a colon both outputs are the same sheet, which the callers rely on to tell a single
    // sheet from a span.
    if (colon < 0) {
        AFirst = ALast = ASheets;
        return !ASheets.isEmpty();
    }
    AFirst = ASheets.left(colon);
    ALast = ASheets.mid(colon + 1);
    return !AFirst.isEmpty() && !ALast.isEmpty();
}

}  // namespace

QString BuiltInNameText(TXLSBuiltInName AName)
{
    // Indexed by the enum value itself, so the order must follow the enum. The empty first text
    // belongs to binNoName.
    static const char *const texts[] = {"",          "Consolidate_Area", "Auto_Open",     "Auto_Close",
                                        "Extract",   "Database",         "Criteria",      "Print_Area",
                                        "Print_Titles", "Recorder",      "Data_From",     "Auto_Activate",
                                        "Auto_Deactivate", "Sheet_Title", "_FilterDatabase"};
    return AName <= binFilterDatabase ? QString::fromLatin1(texts[AName]) : QString();
}

uint8_t BuiltInNameCode(TXLSBuiltInName AName)
{
    // The stored code is one less than the enum value: Print_Area, at position 7, is written as 6.
    // 255 means there is no code.
    return AName >= binConsolidateArea && AName <= binFilterDatabase ? uint8_t(AName - 1) : 255;
}

// ---------------------------------------------------------------------------
// Documents

QString TXLSLinkDocument::SheetName(int32_t Index) const
{
    if (Index < 0 || Index >= SheetsCount())
        raiseBadLinkTable();
    return RawBytesToWide(FSheetNames.Strings(Index));
}

void TXLSLinkDocument::AddSheetName(const QString &SheetName)
{
    const QByteArray key = WideToRawBytes(SheetName);
    // A repeated name is ignored, so the index handed out first stays valid.
    if (FSheetIndexes.contains(key))
        return;
    // The count is taken before the name is added, which makes it the position the name is about
    // to get. List and index must change together.
    FSheetIndexes.insert(key, FSheetNames.Count());
    FSheetNames.Add(key);
}

void TXLSLinkDocument::ClearSheetNames()
{
    FSheetNames.Clear();
    FSheetIndexes.clear();
}

int32_t TXLSLinkDocument::GetSheetIndex(const QString &SheetName) const
{
    // An exact match on the raw UTF-16 bytes, so case matters; an unknown sheet gives -1.
    return FSheetIndexes.value(WideToRawBytes(SheetName), -1);
}

TXLSLinkName *TXLSLinkDocument::GetName(int32_t Index) const
{
    if (Index < 0 || Index >= NamesCount())
        raiseBadLinkTable();
    return FNames[size_t(Index)].get();
}

int32_t TXLSLinkDocument::GetNameIndex(const QString &Name) const
{
    // The first of several equal names wins. The comparison is case-sensitive.
    for (int32_t i = 0; i < NamesCount(); ++i) {
        if (FNames[size_t(i)]->Name() == Name)
            return i;
    }
    return -1;
}

TXLSLinkName *TXLSLinkDocument::AddName(const QString &Name, const TRangeRects *Area, TXLSBuiltInName BuiltInName,
                                        int16_t SheetIndex)
{
    auto name = std::make_unique<TXLSLinkName>();
    // A built-in name takes its fixed text, and the Name argument is then ignored.
    name->SetName(BuiltInName != binNoName ? BuiltInNameText(BuiltInName) : Name);
    name->SetBuiltInName(BuiltInName);
    name->SetSheetIndex(SheetIndex);
    if (Area)
        name->Area().AddRangeRects(*Area);
    return AddNameObject(std::move(name));
}

// Takes ownership and returns a plain pointer. It stays valid while the list grows, because the
// list moves the owning pointers and not the objects, but not after the names are cleared.
TXLSLinkName *TXLSLinkDocument::AddNameObject(std::unique_ptr<TXLSLinkName> NewName)
{
    FNames.push_back(std::move(NewName));
    return FNames.back().get();
}

// ---------------------------------------------------------------------------
// The table

TXLSLinkTable::TXLSLinkTable() { Clear(); }

// Leaves one empty local document at index 0, which the rest of the class counts on.
// FLocalDocument is only a pointer into the list and has to be set again, since the old object is
// destroyed here.
void TXLSLinkTable::Clear()
{
    FDocuments.clear();
    FItems.clear();
    auto local = std::make_unique<TXLSLinkDocument>();
    local->SetIsLocal(true);
    FLocalDocument = local.get();
    FDocuments.push_back(std::move(local));
}

// Entries and other documents stay, so entry numbers already used in formulas keep their meaning
// once the sheets are added again in the same order.
void TXLSLinkTable::ClearLocalDocumentData()
{
    FLocalDocument->ClearSheetNames();
    FLocalDocument->ClearNames();
}

// Searched for rather than assumed to be 0, because AddSupbook can move the local document within
// the list.
int32_t TXLSLinkTable::LocalDocumentIndex() const
{
    for (int32_t i = 0; i < DocumentsCount(); ++i) {
        if (FDocuments[size_t(i)].get() == FLocalDocument)
            return i;
    }
    return -1;
}

TXLSLinkDocument *TXLSLinkTable::GetDocument(int32_t Index) const
{
    if (Index < 0 || Index >= DocumentsCount())
        raiseBadLinkTable();
    return FDocuments[size_t(Index)].get();
}

const TXLSLinkTableItem &TXLSLinkTable::GetItem(int32_t Index) const
{
    if (Index < 0 || Index >= ItemsCount())
        raiseBadLinkTable();
    return FItems[size_t(Index)];
}

// Gives the position of the matching entry, or appends one when AAdd is set. Without a match and
// without AAdd, or with the list full, the result is kNoEntry.
uint16_t TXLSLinkTable::FindOrAddExternsheet(uint16_t ADocumentIndex, uint16_t AFirstSheet, bool AAdd,
                                             uint16_t ALastSheet)
{
    for (size_t i = 0; i < FItems.size(); ++i) {
        const TXLSLinkTableItem &item = FItems[i];
        if (item.DocumentIndex == ADocumentIndex && item.FirstSheet == AFirstSheet && item.LastSheet == ALastSheet)
            return uint16_t(i);
    }
    // Stops at 65535 entries: the last index handed out is 0xFFFE, so a real entry cannot be
    // confused with kNoEntry.
    if (!AAdd || FItems.size() >= kNoEntry)
        return kNoEntry;
    FItems.push_back({ADocumentIndex, AFirstSheet, ALastSheet});
    return uint16_t(FItems.size() - 1);
}

int32_t TXLSLinkTable::LocalSheetExternsheet(const QString &ASheetName)
{
    return LocalSheetRangeExternsheet(ASheetName, ASheetName);
}

int32_t TXLSLinkTable::LocalSheetRangeExternsheet(const QString &AFirstSheet, const QString &ALastSheet)
{
    const int32_t first = FLocalDocument->GetSheetIndex(AFirstSheet);
    const int32_t last = FLocalDocument->GetSheetIndex(ALastSheet);
    // An unknown local sheet is reported and not created, unlike a sheet of another workbook in
    // ParseSheetReference.
    if (first < 0 || last < 0)
        return -1;
    return FindOrAddExternsheet(uint16_t(LocalDocumentIndex()), uint16_t(first), true, uint16_t(last));
}

int32_t TXLSLinkTable::FindOrAddDocument(const QString &ADocumentName)
{
    for (int32_t i = 0; i < DocumentsCount(); ++i) {
        const TXLSLinkDocument &document = *FDocuments[size_t(i)];
        // An empty name asks for the add-in document and matches by the flag alone. With a name,
        // the local document is passed over even if its name is equal.
        if (ADocumentName.isEmpty() ? document.IsAddin() : (!document.IsLocal() && document.DocumentName() == ADocumentName))
            return i;
    }
    auto document = std::make_unique<TXLSLinkDocument>();
    document->SetDocumentName(ADocumentName);
    document->SetIsAddin(ADocumentName.isEmpty());
    FDocuments.push_back(std::move(document));
    return DocumentsCount() - 1;
}

// Gives each local sheet an entry of its own with equal first and last sheet; entries that already
// exist are reused.
void TXLSLinkTable::AddLocalSheetIndexes()
{
    const uint16_t local = uint16_t(LocalDocumentIndex());
    for (int32_t i = 0; i < FLocalDocument->SheetsCount(); ++i)
        FindOrAddExternsheet(local, uint16_t(i), true, uint16_t(i));
}

// ---------------------------------------------------------------------------
// Record bodies read

void TXLSLinkTable::AddSupbook(const QByteArray &SupbookRawData)
{
    TBodyReader body(SupbookRawData);
    const uint16_t sheetCount = body.Word();
    // The marker of the own workbook. With the list [local, A], the rotation gives [A, local], and
    // a record that follows is appended as third, so list positions match the document indexes in
    // EXTERNSHEET.
    if (body.Left() == 2 && SupbookRawData.mid(2) == QByteArray("\x01\x04", 2)) {
        // Documents follow the order of the SUPBOOK records: the own
        // workbook, made first, takes the place of this record.
        std::rotate(FDocuments.begin(), FDocuments.begin() + 1, FDocuments.end());
        return;
    }
    // The marker of an add-in document; its functions arrive later through AddExternname.
    if (body.Left() == 2 && SupbookRawData.mid(2) == QByteArray("\x01\x3A", 2)) {
        auto addin = std::make_unique<TXLSLinkDocument>();
        addin->SetIsAddin(true);
        FDocuments.push_back(std::move(addin));
        return;
    }
    auto document = std::make_unique<TXLSLinkDocument>();
    // The body is kept so that GetSupbookData can write it back unchanged.
    document->SetRawData(SupbookRawData);
    const uint16_t nameLength = body.Word();
    const bool wide = (body.Byte() & 1) != 0;
    document->SetDocumentName(DecodeVirtualPath(body.Bytes(wide ? nameLength * 2 : nameLength), wide));
    Q_UNUSED(sheetCount);
    // Sheet names are taken until the body is used up; the count at its start does not steer the
    // loop.
    while (body.Left() > 0) {
        const uint16_t length = body.Word();
        document->AddSheetName(body.String(length));
    }
    FDocuments.push_back(std::move(document));
}

void TXLSLinkTable::AddExternname(const QByteArray &ExternnameRawData)
{
    // With only the local document present there is nothing an external name could belong to.
    if (DocumentsCount() < 2)
        raiseBadLinkTable();
    TBodyReader body(ExternnameRawData);
    body.Skip(2);
    const int16_t sheetIndex = int16_t(body.Word());
    body.Skip(2);
    const uint8_t length = body.Byte();
    const QString text = body.String(length);
    auto name = std::make_unique<TXLSLinkName>();
    name->SetName(text);
    name->SetSheetIndex(sheetIndex);
    name->SetRawData(ExternnameRawData);
    // The record carries no document number: the name belongs to the document appended last, so
    // EXTERNNAME bodies must be added directly after their SUPBOOK body.
    FDocuments.back()->AddNameObject(std::move(name));
}

void TXLSLinkTable::AddName(const QByteArray &NameRawData)
{
    auto owned = std::make_unique<TXLSLinkName>();
    owned->SetRawData(NameRawData);
    // Added before it is parsed, so that a name with unsupported options still takes its place and
    // later name numbers do not shift.
    TXLSLinkName *name = FLocalDocument->AddNameObject(std::move(owned));
    ParseNameData(*name);
}

// Fills the name, sheet and area from the raw NAME body. Returns true only when the formula starts
// with at least one sheet reference, after an optional ptgMemFunc prefix.
bool TXLSLinkTable::ParseNameData(TXLSLinkName &AName)
{
    const QByteArray &data = AName.RawData();
    TBodyReader body(data);
    const uint16_t options = body.Word();
    // Only plain names and built-in ones (0x0020) are decoded. Others keep just their raw data.
    if (options != 0 && options != 0x0020)
        return false;
    body.Skip(1);
    const uint8_t nameLength = body.Byte();
    const uint16_t formulaLength = body.Word();
    // The fixed head is 14 bytes long; after the formula length the position is 6, so 8 bytes are
    // passed over.
    body.Skip(14 - body.Position());
    bool wide = false;
    const QString text = body.String(nameLength, &wide);
    if (options == 0x0020) {
        // A built-in name is stored as one character whose value is the code. Code 6 becomes enum
        // value 7, Print_Area; an empty text or a code above 13 gives binNoName.
        const uint32_t code = text.isEmpty() ? 255 : text[0].unicode();
        AName.SetBuiltInName(code <= 13 ? TXLSBuiltInName(code + 1) : binNoName);
        AName.SetName(BuiltInNameText(AName.BuiltInName()));
    } else {
        AName.SetName(text);
    }
    AName.SetSheetIndex(-1);

    const QByteArray formula = body.Bytes(formulaLength);
    TBodyReader tokens(formula);
    // This prefix holds the token byte and a 16-bit size; GetNameData writes it before two or more
    // areas.
    if (tokens.Left() >= 3 && uint8_t(formula[0]) == ptgMemFunc)
        tokens.Skip(3);
    bool sheetFound = false;
    int32_t rects = 0;
    while (tokens.Left() > 0) {
        const uint8_t token = uint8_t(formula[tokens.Position()]);
        const bool cell = token == ptgRef3d || token == ptgRef3d + kPtgValueClass || token == ptgRef3d + kPtgArrayClass;
        const bool area =
            token == ptgArea3d || token == ptgArea3d + kPtgValueClass || token == ptgArea3d + kPtgArrayClass;
        // A cell token takes 7 bytes (token, entry, row, column) and an area token 11, with two
        // rows and two columns. Any other or cut-off token ends the scan, and the rectangles found
        // so far are kept.
        if ((!cell && !area) || tokens.Left() < (cell ? 7 : 11))
            break;
        tokens.Skip(1);
        const uint16_t entry = tokens.Word();
        const uint16_t rowFrom = tokens.Word();
        const uint16_t rowTo = area ? tokens.Word() : rowFrom;
        const uint16_t columnFrom = tokens.Word();
        const uint16_t columnTo = area ? tokens.Word() : columnFrom;
        // The mask keeps the column number in the low byte and drops the relative flags above it.
        AName.Area().AddRect(rowFrom, rowTo, columnFrom & 0xFF, columnTo & 0xFF);
        if (rects == 0) {
            // The first rectangle alone decides the sheet. GetItem raises for an unknown entry, so
            // the EXTERNSHEET body has to be added before the names that use it.
            AName.SetSheetIndex(int16_t(GetItem(entry).FirstSheet));
            sheetFound = true;
        }
        ++rects;
        // The operands come before their operator: area, area, union, area, union. From the second
        // rectangle on, one operator byte follows and is passed over.
        if (rects >= 2 && tokens.Left() > 0)
            tokens.Skip(1);
    }
    return sheetFound;
}

void TXLSLinkTable::AddExternsheet(const QByteArray &ExternsheetRawData)
{
    if (ExternsheetRawData.size() < 2)
        return;
    TBodyReader body(ExternsheetRawData);
    const uint16_t count = body.Word();
    // Checked for the whole list at once, so a truncated body raises before any entry is added.
    // Three entries need 18 bytes.
    body.Need(qsizetype(count) * 6);
    for (uint16_t i = 0; i < count; ++i) {
        TXLSLinkTableItem item;
        item.DocumentIndex = body.Word();
        item.FirstSheet = body.Word();
        item.LastSheet = body.Word();
        FItems.push_back(item);
    }
}

// ---------------------------------------------------------------------------
// Record bodies written

TSupbookRecord TXLSLinkTable::GetSupbookData(int32_t DocumentIndex) const
{
    const TXLSLinkDocument &document = *GetDocument(DocumentIndex);
    QByteArray body;
    // The two fixed bodies use the same markers that AddSupbook recognizes. Only a document that
    // was not read from a record is built field by field.
    if (document.IsLocal()) {
        putWord(body, uint16_t(document.SheetsCount()));
        body.append("\x01\x04", 2);
    } else if (document.IsAddin()) {
        putWord(body, 1);
        body.append("\x01\x3A", 2);
    } else if (!document.RawData().isEmpty()) {
        body = document.RawData();
    } else {
        putWord(body, uint16_t(document.SheetsCount()));
        const QByteArray name = EncodeVirtualPath(document.DocumentName());
        // EncodeVirtualPath returns UTF-16 bytes, so half of their number is the character count,
        // any leading marker included.
        putWord(body, uint16_t(name.size() / 2));
        body.append(char(1));
        body.append(name);
        for (int32_t i = 0; i < document.SheetsCount(); ++i)
            putWideString16(body, document.SheetName(i));
    }
    return {body};
}

TExternNameRecord TXLSLinkTable::GetExternalNameData(int32_t DocumentIndex, int32_t NameIndex) const
{
    const TXLSLinkName &name = *GetDocument(DocumentIndex)->GetName(NameIndex);
    // A name that was read goes back out exactly as it came.
    if (!name.RawData().isEmpty())
        return {name.RawData()};
    QString text = name.Name();
    // Each end is tested separately here, so an apostrophe on one side only is removed as well.
    if (text.startsWith(QLatin1Char('\'')))
        text.remove(0, 1);
    if (text.endsWith(QLatin1Char('\'')))
        text.chop(1);
    // The length has to fit in the single byte written below.
    text.truncate(255);
    // Six bytes, matching the three words AddExternname passes before it reaches the length.
    QByteArray body(6, '\0');
    body.append(char(text.size()));
    body.append(char(1));
    body.append(WideToRawBytes(text));
    body.append("\x00\x00\x00\x02\x00\x1C\x17", 7);
    return {body};
}

TExternSheetRecord TXLSLinkTable::GetExternsheetData() const
{
    QByteArray body;
    putWord(body, uint16_t(FItems.size()));
    for (const TXLSLinkTableItem &item : FItems) {
        putWord(body, item.DocumentIndex);
        putWord(body, item.FirstSheet);
        putWord(body, item.LastSheet);
    }
    return {body};
}

// Writes the areas as 3-D tokens of 11 bytes each. It can append an entry through
// FindOrAddExternsheet, so names must be built before GetExternsheetData is called, or the new
// entry would be absent from that record.
TNameRecord TXLSLinkTable::GetNameData(int32_t NameIndex)
{
    const TXLSLinkName &name = *FLocalDocument->GetName(NameIndex);
    // A name without a sheet (-1) is written as belonging to the first one.
    const uint16_t sheet = uint16_t(std::max<int16_t>(name.SheetIndex(), 0));
    QByteArray formula;
    for (int32_t i = 0; i < name.Area().RectsCount(); ++i) {
        TRangeRect rect;
        name.Area().GetRect(i, rect);
        formula.append(char(ptgArea3d));
        putWord(formula, FindOrAddExternsheet(uint16_t(LocalDocumentIndex()), sheet, true, sheet));
        putWord(formula, rect.RowFrom);
        putWord(formula, rect.RowTo);
        putWord(formula, rect.ColumnFrom);
        putWord(formula, rect.ColumnTo);
        // The union operator follows its second operand, so the first area gets none.
        if (i >= 1)
            formula.append(char(0x10));
    }
    // Inserted last because it states the size of what follows: two areas give 11 + 11 + 1 = 23
    // bytes, and the prefix becomes 29 17 00.
    if (name.Area().RectsCount() >= 2) {
        QByteArray head(1, char(0x29));
        putWord(head, uint16_t(formula.size()));
        formula.prepend(head);
    }
    const bool builtIn = name.BuiltInName() != binNoName;
    QByteArray text;
    int32_t length = 0;
    if (builtIn) {
        // A built-in name is stored as one 8-bit character, the code; other names as UTF-16, cut
        // to the 255 characters a byte can count.
        text.append(char(0));
        text.append(char(BuiltInNameCode(name.BuiltInName())));
        length = 1;
    } else {
        const QString wide = name.Name().left(255);
        text.append(char(1));
        text.append(WideToRawBytes(wide));
        length = int32_t(wide.size());
    }
    QByteArray head(14, '\0');
    if (builtIn)
        head[0] = char(0x20);
    // The offsets mirror ParseNameData: the name length at 3, the formula length in the two bytes
    // from 4, low byte first.
    head[3] = char(length);
    head[4] = char(formula.size() & 0xFF);
    head[5] = char(formula.size() >> 8);
    if (builtIn) {
        // The sheet number is one-based here, so sheet index 0 is written as 1.
        const uint16_t sheetPlusOne = uint16_t(sheet + 1);
        head[6] = head[8] = char(sheetPlusOne & 0xFF);
        head[7] = head[9] = char(sheetPlusOne >> 8);
    }
    return {head + text + formula};
}

// ---------------------------------------------------------------------------
// Reference texts

bool TXLSLinkTable::ParseSheetReference(const QString &ASheetPart, const QByteArray &ARefPart,
                                        TXLSLinkParameters &Link)
{
    // The reference is checked first, so an invalid one adds neither documents nor entries.
    TRangeRect rect;
    if (!ParseRangeReference(ARefPart, rect))
        return false;
    // An area keeps the same link type whether it covers one sheet or several; only a single cell
    // distinguishes the two.
    const bool cell = !ARefPart.contains(':');
    const QString sheets = withoutEnclosingApostrophes(ASheetPart);
    QString first, last;
    const qsizetype bracket = sheets.indexOf(QLatin1Char(']'));
    if (bracket < 0) {
        if (!splitSheets(sheets, first, last))
            return false;
        const int32_t entry = LocalSheetRangeExternsheet(first, last);
        if (entry < 0)
            return false;
        Link.LinkType = cell ? (first == last ? tl3dRef : tl3dRefMsheet) : tl3dRect;
        Link.ExternSheetIndex = uint16_t(entry);
    } else {
        // Only the brackets go and a path in front stays: "C:\dir\[Book.xls]Sheet1" gives the
        // document "C:\dir\Book.xls". Splitting the sheets after the bracket keeps the drive's
        // colon out of splitSheets.
        QString documentName = sheets.left(bracket + 1);
        documentName.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        if (documentName.isEmpty() || !splitSheets(sheets.mid(bracket + 1), first, last))
            return false;
        const int32_t documentIndex = FindOrAddDocument(documentName);
        TXLSLinkDocument &document = *GetDocument(documentIndex);
        // Sheets of another workbook are taken on trust from the text and added when new, so the
        // two index lookups below succeed.
        document.AddSheetName(first);
        document.AddSheetName(last);
        const uint16_t entry = FindOrAddExternsheet(uint16_t(documentIndex), uint16_t(document.GetSheetIndex(first)),
                                                    true, uint16_t(document.GetSheetIndex(last)));
        if (entry == kNoEntry)
            return false;
        Link.LinkType = cell ? tlExternal3dRef : tlExternal3dRect;
        Link.ExternSheetIndex = entry;
    }
    takeRect(rect, Link);
    return true;
}

// Tries the readings in a fixed order: cell or area, name of this workbook, then external name.
// Text with "!" skips the local names.
bool TXLSLinkTable::ParseLinkText(TXLSLinkParameters &Link)
{
    const QString &text = Link.LinkText;
    if (text.isEmpty())
        return false;
    TRangeRect rect;
    if (!text.contains(QLatin1Char('!'))) {
        if (referenceForm(text)) {
            // Inside the sheet it is a reference; outside it, nothing.
            if (!ParseRangeReference(WideToAnsi(text), rect))
                return false;
            takeRect(rect, Link);
            Link.LinkType = text.contains(QLatin1Char(':')) ? tlLocalRect : tlLocalRef;
            return true;
        }
        const int32_t local = FLocalDocument->GetNameIndex(withoutEnclosingApostrophes(text));
        if (local >= 0) {
            Link.LinkType = tlName;
            // The name number is one-based, so the first name gets 1.
            Link.NameIndex = uint16_t(local + 1);
            return true;
        }
    } else {
        // A sheet or file name may itself contain "!", so a reference is split at the last one.
        const qsizetype lastBang = text.lastIndexOf(QLatin1Char('!'));
        const QString refPart = text.mid(lastBang + 1);
        if (referenceForm(refPart))
            return ParseSheetReference(text.left(lastBang), WideToAnsi(refPart), Link);
    }

    // An external name: an add-in function or a name of another workbook.
    const qsizetype bang = text.indexOf(QLatin1Char('!'));
    // Without "!" the document part is empty, which makes FindOrAddDocument pick the add-in
    // document: an unknown bare word is taken as an add-in function.
    QString documentPart = bang < 0 ? QString() : text.left(bang);
    const QString name = bang < 0 ? text : text.mid(bang + 1);
    // Tested before anything is looked up, so malformed text leaves the table as it was.
    if (!nameSyntax(name))
        return false;
    documentPart = withoutEnclosingApostrophes(documentPart);
    documentPart.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    const int32_t documentIndex = FindOrAddDocument(documentPart);
    TXLSLinkDocument &document = *GetDocument(documentIndex);
    int32_t nameIndex = document.GetNameIndex(name);
    if (nameIndex < 0) {
        // Added at the end of the list, which is why the last index is the new name's.
        document.AddName(name, nullptr, binNoName, 0);
        nameIndex = document.NamesCount() - 1;
    }
    const uint16_t entry =
        FindOrAddExternsheet(uint16_t(documentIndex), kExternalNameSheet, true, kExternalNameSheet);
    // The document and name may already have been added when this fails.
    if (entry == kNoEntry)
        return false;
    Link.LinkType = tlExternalName;
    Link.ExternSheetIndex = entry;
    Link.NameIndex = uint16_t(nameIndex + 1);
    return true;
}

// Builds the text from the link's numbers and replaces LinkText. Link types other than a sheet, an
// external name or a local name give an empty text.
bool TXLSLinkTable::CompileLinkText(TXLSLinkParameters &Link) const
{
    QString text;
    QString sheetText;
    QString name;
    const TXLSLinkDocument *document = nullptr;
    if (Link.LinkType == tlSheet || Link.LinkType == tlExternalName) {
        const TXLSLinkTableItem &item = GetItem(Link.ExternSheetIndex);
        document = GetDocument(item.DocumentIndex);
        text = document->DocumentName();
        if (Link.LinkType == tlSheet) {
            sheetText = document->SheetName(item.FirstSheet);
            if (item.LastSheet != item.FirstSheet)
                sheetText += QLatin1Char(':') + document->SheetName(item.LastSheet);
        } else {
            name = document->GetName(Link.NameIndex)->Name();
        }
    } else if (Link.LinkType == tlName) {
        name = FLocalDocument->GetName(Link.NameIndex)->Name();
    }
    if (!sheetText.isEmpty()) {
        if (!text.isEmpty()) {
            // Brackets go around the file name only: "C:\dir\Book.xls" with Sheet1 becomes
            // "C:\dir\[Book.xls]Sheet1". Without a backslash the search gives -1, so left(0) is
            // empty and the whole name is bracketed.
            const qsizetype slash = text.lastIndexOf(QLatin1Char('\\'));
            text = text.left(slash + 1) + QLatin1Char('[') + text.mid(slash + 1) + QLatin1Char(']');
        }
        text += sheetText;
    }
    if (!text.isEmpty())
        text = QLatin1Char('\'') + text + QLatin1Char('\'');
    // An add-in function has no document text and is written as the bare name. For a sheet no "!"
    // is added, so the caller has to supply it before a cell reference.
    if (Link.LinkType == tlExternalName && !text.isEmpty())
        text += QLatin1Char('!');
    if (name.contains(QLatin1Char(' ')) && !name.startsWith(QLatin1Char('\'')))
        name = QLatin1Char('\'') + name + QLatin1Char('\'');
    Link.LinkText = text + name;
    return true;
}

// ---------------------------------------------------------------------------
// Virtual paths

QString DecodeVirtualPath(const QByteArray &Bytes, bool Wide)
{
    if (Bytes.isEmpty())
        return QString();
    // A first character of 1 marks an encoded path; in the wide form both bytes of that character
    // are checked.
    const bool encoded = Wide ? (Bytes.size() >= 2 && Bytes[0] == 1 && Bytes[1] == 0) : Bytes[0] == 1;
    if (!encoded) {
        if (Wide)
            return RawBytesToWide(Bytes);
        QByteArray bytes = Bytes;
        bytes.replace('\x03', '|');
        return AnsiToWide(bytes);
    }
    // The marker itself is dropped. For example, 1, 1, "Cdir", 3, "Book.xls" decodes to
    // "C:\dir\Book.xls".
    const QString text = (Wide ? RawBytesToWide(Bytes) : AnsiToWide(Bytes)).mid(1);
    QString path;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        if (ch == 2 || ch == 3) {
            path += QLatin1Char('\\');
        } else if (ch == 1 && i + 1 < text.size() && text[i + 1] == QLatin1Char('@')) {
            path += QLatin1String("\\\\");
            ++i;
        } else if (ch == 1 && i + 1 < text.size() && text[i + 1].isLetter()) {
            path += text[i + 1] + QLatin1Char(':');
            ++i;
            // The encoded form has no separator after the drive letter, so it is put back here,
            // unless the path ends with the drive.
            if (i + 1 < text.size())
                path += QLatin1Char('\\');
        } else {
            path += QChar(ch);
        }
    }
    if (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return path;
}

QByteArray EncodeVirtualPath(const QString &Name)
{
    QString text = Name.trimmed();
    // The double backslash must be replaced first; the next line would otherwise turn it into two
    // separators.
    text.replace(QLatin1String("\\\\"), QStringLiteral("\x01@"));
    text.replace(QLatin1Char('\\'), QChar(3));
    // The drive becomes 1 and its letter, and the separator after it is left out, as
    // DecodeVirtualPath expects: "C:\dir" gives 1, "Cdir".
    if (text.size() >= 2 && text[1] == QLatin1Char(':')) {
        text = QChar(1) + text.left(1) + text.mid(2);
        if (text.size() > 2 && text[2] == QChar(3))
            text.remove(2, 1);
    }
    // Text with "|" is written with character 3 in its place and without the leading marker, so it
    // does not count as an encoded path.
    if (text.contains(QLatin1Char('|'))) {
        text.replace(QLatin1Char('|'), QChar(3));
        return WideToRawBytes(text);
    }
    return WideToRawBytes(QChar(1) + text);
}
