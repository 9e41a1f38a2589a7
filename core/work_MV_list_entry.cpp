// The list entry (TMVBaseListObject): the neutral answers of the base
// entry, its join list and annotations, and its stored words. Its private
// data in saved lists is written and read in work_MV_saved_list.cpp.
//
// TMVBaseListObject's members, declared in work_MV_base.h, but for its
// private data's stream form (work_MV_saved_list.cpp).

#include "core/work_MV_base.h"

#include "outside/binary_stream.h"
#include "outside/code_pages.h"
#include "outside/rtl_formatting.h"

// Supplies the default behaviour of one list entry and looks after the data attached to it. Many
// queries here answer zero, false or an empty string, and the stream calls report success without
// touching the stream. Joins and annotations live in privateobj, which is created on first need by
// EnsurePrivateObjExists; the methods that write to it call that first, while GetCategory reads
// without creating it. Stored words are wide or in a code page according to fUnicodeStrings.
TMVBaseListObject::TMVBaseListObject(TMVBaseDataClass *AParent, bool using_Unicode)
    : Parent(AParent), fUnicodeStrings(using_Unicode)
{
}

TMVBaseListObject::~TMVBaseListObject() = default;

void TMVBaseListObject::ClearData() {}
void TMVBaseListObject::ChangeUnicode(bool Value) { fUnicodeStrings = Value; }
void TMVBaseListObject::ConvertToUnicode(uint32_t) {}
bool TMVBaseListObject::Duplicates(TMVBaseListObject *, bool) { return false; }
int32_t TMVBaseListObject::FrequencyNum() { return 0; }
float TMVBaseListObject::GetAValueAsSingle(int32_t, int32_t) { return 0.0f; }
int32_t TMVBaseListObject::GetFreq() { return 0; }
int32_t TMVBaseListObject::GetNTexts() { return 0; }

// The text is the parent list's number for that cell, with the parent's decimal places; an entry
// without a parent has nowhere to ask and gives an empty string.
QString TMVBaseListObject::GetAWordAsString(int32_t RowNum, int32_t ColNum, bool)
{
    if (!Parent)
        return QString();
    return FormatFloat(QStringLiteral("###0.") + Parent->decimal_places_string, Parent->NumericalData(ColNum, RowNum));
}

void TMVBaseListObject::SetAWordAsString(int32_t, int32_t, const QString &, bool) {}
QString TMVBaseListObject::GetAPrefixAsString(int32_t, int32_t, bool) { return QString(); }
void TMVBaseListObject::SetAPrefixAsString(int32_t, int32_t, const QString &, bool) {}
QString TMVBaseListObject::GetASuffixAsWideString(int32_t, int32_t, bool) { return QString(); }
void TMVBaseListObject::SetASuffixAsString(int32_t, int32_t, const QString &, bool) {}
bool TMVBaseListObject::ReadFromStream(QIODevice &, bool) { return true; }

bool TMVBaseListObject::ReadFromReader(TBinaryReader &r, bool use_Unicode)
{
    // ReadFromStream works on the device itself, bypassing r, so the calls on either side keep the
    // two in step. FollowDevice runs even when the read failed.
    r.SyncDevice();
    const bool result = ReadFromStream(r.device(), use_Unicode);
    r.FollowDevice();
    return result;
}
bool TMVBaseListObject::SaveToStream(QIODevice &, bool) { return true; }
int32_t TMVBaseListObject::ThisListsConcordanceMidpoint() { return 0; }

TStoredWord TMVBaseListObject::ThisListsMainWord()
{
    return fUnicodeStrings ? TStoredWord::Wide(QStringLiteral("f")) : TStoredWord::Ansi(QByteArrayLiteral("f"));
}

int32_t TMVBaseListObject::ThisListsMainWordColumn() { return 1; }
int32_t TMVBaseListObject::WordFrequency() { return 0; }
int32_t TMVBaseListObject::MyWordLength(bool) { return 0; }
int32_t TMVBaseListObject::WordLength(bool) { return 0; }

void TMVBaseListObject::EnsurePrivateObjExists()
{
    if (!privateobj)
        privateobj = std::make_unique<TPrivateObj>();
}

// Only appends: unlike JoinFrom, it does not mark the joined entry as joined elsewhere, take over
// its joins or refuse the entry itself.
void TMVBaseListObject::AddPrivateJoinInstance(const TMVEntryRef &AJoinInstance)
{
    EnsurePrivateObjExists();
    privateobj->joinlist.append(AJoinInstance);
}

void TMVBaseListObject::JoinFrom(const TMVEntryRef &Another)
{
    // An entry in its own join list would own itself and never be freed.
    if (!Another || Another.get() == this)
        return;
    EnsurePrivateObjExists();
    privateobj->joinlist.append(Another);
    // Joins are kept flat: if B already holds C, joining B to A leaves A with B and C, and B with
    // none. C keeps its joined-elsewhere mark from the earlier join.
    if (Another->privateobj) {
        privateobj->joinlist.append(Another->privateobj->joinlist);
        Another->privateobj->joinlist.clear();
    }
    // The joined entry may have had no private data until now, and its mark needs somewhere to go.
    Another->EnsurePrivateObjExists();
    Another->privateobj->SetJoinedElsewhere(true);
}

TStringColumnAndColourRec TMVBaseListObject::GetCategory(int32_t col) const
{
    if (!privateobj)
        return {};
    const int index = privateobj->annotations.IndexOfColumn(col);
    return index < 0 ? TStringColumnAndColourRec{} : privateobj->annotations.Items(index);
}

// Replaces the whole annotation of that column, so a column keeps a single one; the two setters
// below change just the text or just the colour.
void TMVBaseListObject::SetCategory(const TStringColumnAndColourRec &Value)
{
    EnsurePrivateObjExists();
    const int index = privateobj->annotations.IndexOfColumn(Value.column);
    if (index >= 0)
        privateobj->annotations.Items(index) = Value;
    else
        privateobj->annotations.Add(Value);
}

void TMVBaseListObject::SetCategoryString(const QString &Value, int32_t col)
{
    // An empty string is ignored, so this call cannot remove a category's text.
    if (Value.isEmpty())
        return;
    EnsurePrivateObjExists();
    const int index = privateobj->annotations.IndexOfColumn(col);
    if (index >= 0)
        privateobj->annotations.Items(index).text = Value;
    else
        privateobj->annotations.Add(col, 0, Value);
}

// Colour 0 is stored like any other and keeps the text, but EntryStatusFlags then counts the
// annotation as uncoloured.
void TMVBaseListObject::SetCategoryColour(int32_t background_colour, int32_t col)
{
    EnsurePrivateObjExists();
    const int index = privateobj->annotations.IndexOfColumn(col);
    if (index >= 0)
        privateobj->annotations.Items(index).colour = background_colour;
    else
        privateobj->annotations.Add(col, background_colour, QString());
}

QString TMVBaseListObject::DataPointerToString(const TStoredWord &p, uint32_t aCodepage, bool)
{
    return p.ToWideString(aCodepage);
}

// Uses up w, which is left as a fresh TStoredWord whatever it held. A null or empty word gives an
// empty wide one, and cp matters only for text that is not yet Unicode.
TStoredWord TMVBaseListObject::BaseConvertedToUnicode(uint32_t cp, TStoredWord &w)
{
    TStoredWord converted = TStoredWord::Wide(QString());
    if (!w.IsNull() && !w.IsEmpty())
        converted = TStoredWord::Wide(w.IsUnicode() ? w.WideText()
                                                    : MultiByteToWideChar(cp, MB_PRECOMPOSED, w.AnsiText()));
    w = TStoredWord();
    return converted;
}

TStoredWord TMVBaseListObject::NewStoredWord(const QString &text) const
{
    if (fUnicodeStrings)
        return TStoredWord::Wide(text);
    // Without a parent list there is no code page to follow, so the system's default ANSI one is
    // used.
    const uint32_t cp = Parent ? uint32_t(Parent->Codepage) : CP_ACP;
    return TStoredWord::Ansi(WideCharToMultiByte(cp, 0, text));
}
