// The sheet list and the workbook: sheets added, moved, copied, deleted and
// found by name under the name rules, and the workbook's tables, its
// clearing and its protection.
//
// TSheets's and TWorkbook's members, declared in XLSWorkbook.h; the other
// members are defined in the units the header's sections name.

#include "spreadsheet/XLSWorkbook_internal.h"

#include "outside/rtl_exceptions.h"

#include <algorithm>

using namespace xlsworkbook;

// ---------------------------------------------------------------------------
// The sheet list

namespace {

// Counted in UTF-16 units, as QString::size() counts them.
constexpr qsizetype kMaxSheetNameLength = 255;

[[noreturn]] void raiseSheetIndexError(int32_t Index)
{
    // The message goes in through the Exception base part, so the object thrown is still an
    // ERangeError and handlers for that type catch it.
    ERangeError error;
    static_cast<Exception &>(error) = Exception(QStringLiteral("List index (%1) out of bounds !").arg(Index));
    throw error;
}

// Valid positions are 0 to Count - 1. Callers that insert pass Count() + 1, so with 3 sheets AddTo
// and Copy accept 0 to 3, while Move and Delete accept 0 to 2.
void checkListIndex(int32_t Index, int32_t Count)
{
    if (Index < 0 || Index >= Count)
        throw EListError(Index);
}

}  // namespace

TSheets::~TSheets() = default;

TSheet *TSheets::GetSheet(int32_t Index) const
{
    if (Index < 0 || Index >= Count())
        raiseSheetIndexError(Index);
    return FSheets[size_t(Index)].get();
}

TXLSErrorCode TSheets::ValidateSheetName(const QString &ASheetName, const TSheet *AExcept) const
{
    // Tested before the blank check, because all_of is true for an empty name and would report the
    // wrong code.
    if (ASheetName.isEmpty() || ASheetName.size() > kMaxSheetNameLength)
        return EXLS_BADSHEETNAMELENGTH;
    if (std::all_of(ASheetName.begin(), ASheetName.end(), [](QChar ch) { return ch.unicode() <= 0x20; }))
        return EXLS_BADSHEETNAME;
    // AExcept lets a sheet keep the name it already holds.
    const TSheet *holder = FindByName(ASheetName);
    if (holder && holder != AExcept)
        return EXLS_BADSHEETNAME;
    return EXLS_NOERROR;
}

void TSheets::CheckName(const QString &ASheetName) const
{
    const TXLSErrorCode code = ValidateSheetName(ASheetName);
    if (code != EXLS_NOERROR)
        throw EXLSError(code);
}

// Must run after each insertion, removal or reordering that shifts sheets, since Holds and
// DeleteByName rely on FIndex matching the position.
void TSheets::Renumber()
{
    for (size_t i = 0; i < FSheets.size(); ++i)
        FSheets[i]->FIndex = int32_t(i);
}

// Looks only at the slot the sheet claims and compares pointers, so no search is needed. A sheet
// not listed yet has index -1 and fails the first test.
bool TSheets::Holds(const TSheet *ASheet) const
{
    return ASheet->FIndex >= 0 && ASheet->FIndex < Count() && FSheets[size_t(ASheet->FIndex)].get() == ASheet;
}

// Expects ASheet to carry its new name already. An unlisted sheet is skipped: Add and Copy name
// theirs before listing it and file the name themselves.
void TSheets::SheetRenamed(const TSheet *ASheet, const QString &AOldName)
{
    if (!Holds(ASheet))
        return;
    FByName.remove(AOldName);
    FByName.insert(ASheet->Name(), const_cast<TSheet *>(ASheet));
}

TSheet *TSheets::Add(const QString &ASheetName)
{
    // Checked before anything is built, so a refused name leaves the list and the name table
    // untouched.
    CheckName(ASheetName);
    auto sheet = std::make_unique<TSheet>(FWbk);
    sheet->SetName(ASheetName);
    FSheets.push_back(std::move(sheet));
    // Count() already includes the new sheet; appending shifts no other, so Renumber is not
    // needed.
    FSheets.back()->FIndex = Count() - 1;
    FByName.insert(ASheetName, FSheets.back().get());
    return FSheets.back().get();
}

TSheet *TSheets::AddTo(int32_t ADestInd, const QString &ASheetName)
{
    // The destination is checked first, so that a bad one adds nothing.
    checkListIndex(ADestInd, Count() + 1);
    TSheet *sheet = Add(ASheetName);
    // Only the owning pointer moves, so the sheet's address stays valid for the return.
    Move(Count() - 1, ADestInd);
    return sheet;
}

// ADestInd is the position in the finished list: moving 0 to 2 in A B C D leaves B C D, then gives
// B C A D. Names and addresses stay, so FByName needs no change.
void TSheets::Move(int32_t ASourceInd, int32_t ADestInd)
{
    checkListIndex(ASourceInd, Count());
    checkListIndex(ADestInd, Count());
    std::unique_ptr<TSheet> sheet = std::move(FSheets[size_t(ASourceInd)]);
    FSheets.erase(FSheets.begin() + ASourceInd);
    FSheets.insert(FSheets.begin() + ADestInd, std::move(sheet));
    Renumber();
}

TSheet *TSheets::Copy(int32_t ASourceInd, int32_t ADestInd, const QString &ANewSheetName)
{
    CheckName(ANewSheetName);
    const TSheet *source = GetSheet(ASourceInd);
    checkListIndex(ADestInd, Count() + 1);
    auto sheet = std::make_unique<TSheet>(FWbk);
    sheet->SetName(ANewSheetName);
    // Filled before it is listed, so a failure here leaves the list as it was.
    sheet->CopyContentsFrom(*source);
    TSheet *copy = sheet.get();
    FSheets.insert(FSheets.begin() + ADestInd, std::move(sheet));
    Renumber();
    FByName.insert(ANewSheetName, copy);
    return copy;
}

void TSheets::Delete(int32_t Ind)
{
    checkListIndex(Ind, Count());
    // The name must be read before the erase, which destroys the sheet.
    FByName.remove(FSheets[size_t(Ind)]->Name());
    FSheets.erase(FSheets.begin() + Ind);
    Renumber();
}

void TSheets::DeleteByName(const QString &ASheetName)
{
    if (TSheet *sheet = FindByName(ASheetName))
        Delete(sheet->Index());
}

void TSheets::Clear()
{
    FByName.clear();
    FSheets.clear();
}

TSheet *TSheets::FindByName(const QString &ASheetName) const { return FByName.value(ASheetName, nullptr); }

// ---------------------------------------------------------------------------
// The workbook

TWorkbook::TWorkbook(int32_t ASheetCount)
    : FFormatStrings(std::make_unique<TFormatStrings>()),
      FFontTable(std::make_unique<TVirtualFontTable>()),
      FXFTable(std::make_unique<TVirtualXFTable>()),
      FLinkTable(std::make_unique<TXLSLinkTable>()),
      FPalette(std::make_unique<TXLPalette>())
{
    // Comes before the sheets are made, since they reach the tables through this record.
    LinkTables();
    FCommonWorkbookCellData.Palette = FPalette.get();
    FCommonWorkbookCellData.ProcessingState = psNothing;
    FSheets = std::make_unique<TSheets>(this);
    for (int32_t n = 1; n <= ASheetCount; ++n)
        FSheets->Add(QStringLiteral("Sheet%1").arg(n));
    if (ASheetCount > 0)
        FSheets->GetSheet(0)->SetSelected(true);
}

// The sheets go before the tables their items point into.
TWorkbook::~TWorkbook() { FSheets.reset(); }

// Must be called again whenever one of these three tables is replaced, or the record would point
// at a destroyed one.
void TWorkbook::LinkTables()
{
    FCommonWorkbookCellData.FormatStringsTable = FFormatStrings.get();
    FCommonWorkbookCellData.FontTable = FFontTable.get();
    FCommonWorkbookCellData.XFTable = FXFTable.get();
}

void TWorkbook::Clear()
{
    // Destroys the old sheets while the tables their items refer to still exist. Pointers to the
    // old list or its sheets are invalid afterwards.
    FSheets = std::make_unique<TSheets>(this);
    FLinkTable->Clear();
    FFormatStrings = std::make_unique<TFormatStrings>();
    FFontTable = std::make_unique<TVirtualFontTable>();
    FXFTable = std::make_unique<TVirtualXFTable>();
    LinkTables();
    UnProtectWithoutPassword();
}

void TWorkbook::Protect(const QByteArray &APassword)
{
    // Computed first, so that if it raises for a bad password the stored protection is unchanged.
    const uint16_t hash = SheetPasswordHash(APassword);
    FProtectPassword = APassword;
    FProtectPasswordHash = hash;
}

bool TWorkbook::UnProtect(const QByteArray &APassword)
{
    // Compares against the hash, not the kept password, so it also works when only a hash was set.
    if (!passwordMatches(APassword, FProtectPasswordHash))
        return false;
    UnProtectWithoutPassword();
    return true;
}

void TWorkbook::UnProtectWithoutPassword()
{
    FProtectPassword.clear();
    // A zero hash is what IsProtected reads as unprotected.
    FProtectPasswordHash = 0;
}
