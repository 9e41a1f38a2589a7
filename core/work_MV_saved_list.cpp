// The parts of a saved list that the base writes and reads: the sort
// settings, the stored-list information, the private data of an entry
// and the head of the list block.
//
// The saved-list members of the list base, declared in work_MV_base.h:
// TSortSettings's and TStoredListInfoHolder's stream forms, TPrivateObj's
// and the entry's private data (TMVBaseListObject::SavePrivateToStream,
// ReadPrivateFromStream), and TMVBaseDataClass::SaveToStream and
// ReadFromStream.

#include "core/work_MV_base.h"

#include "outside/binary_stream.h"
#include "outside/code_pages.h"
#include "outside/myfilestreamu.h"

#include <algorithm>

namespace {

// The marker of the private-data block; a smaller value there is the
// oldest form, one UTF-16 unit of category text.
constexpr uint16_t PrivateMarker = 254;
// From this version on, annotations are stored as a block of their own; lower versions hold a
// single category text. Saving raises older data to it.
constexpr int32_t LeastPrivateVersion = 4;
// The first 8 bytes are the version and the marks, two integers take 8 more, and the spare bytes
// make up the remaining 12.
constexpr int PrivateDetailsSize = 28;
// The part of the details that version-2 private data stores: the version
// and the four mark bytes.
constexpr int PrivateDetailsV2Size = 8;
// The code page of the stored file names.
constexpr uint32_t StoredNamesCodePage = 1252;

// The order of these writes is the file format, so any change must be mirrored in readDetails.
void writeDetails(TBinaryWriter &w, const TPrivateDetailsRec3 &d)
{
    w.i32(d.version);
    w.u8(d.joined_elsewhere);
    w.u8(d.matched);
    w.u8(d.deleted);
    w.u8(d.marcacao);
    w.i32(d.to_v3_category_colour);
    w.i32(d.spare_n_annotations);
    w.raw(d.spare.data(), qint64(d.spare.size()));
}

// Reads the first `bytes` bytes of the details (8 or 28).
bool readDetails(TBinaryReader &r, TPrivateDetailsRec3 &d, int bytes)
{
    if (!r.need(bytes))
        return false;
    d.version = r.i32();
    d.joined_elsewhere = r.u8();
    d.matched = r.u8();
    d.deleted = r.u8();
    d.marcacao = r.u8();
    // The short form stops after the marks and leaves the remaining fields as the caller
    // initialised them.
    if (bytes > PrivateDetailsV2Size) {
        d.to_v3_category_colour = r.i32();
        d.spare_n_annotations = r.i32();
        for (uint8_t &b : d.spare)
            b = r.u8();
    }
    return r.ok();
}

bool writeStoredName(TBinaryWriter &w, const QString &name)
{
    return WriteShortString(w, WideCharToMultiByte(StoredNamesCodePage, 0, name));
}

// On failure name keeps its old value, as it is assigned only once the bytes are in.
bool readStoredName(TBinaryReader &r, QString &name)
{
    QByteArray bytes;
    if (!ReadShortString(r, bytes))
        return false;
    name = MultiByteToWideChar(StoredNamesCodePage, 0, bytes);
    return true;
}

// The block is always 20 bytes: four integers and four single bytes. That fixed length lets
// ResaveEntries overwrite it in place.
void writeInfoRaw(TBinaryWriter &w, const TStoredListInfo &d)
{
    w.i32(d.version_number);
    w.i32(d.spare_number_stoplisted);
    w.u8(d.can_save_deleted);
    w.u8(d.has_affixes);
    w.u8(d.spareB2);
    w.u8(d.spareB3);
    w.i32(d.entries);
    w.i32(d.lifetimezaps);
}

}  // namespace

bool TSortSettings::SaveToStream(QIODevice &Stream) const
{
    TBinaryWriter w(Stream);
    for (int32_t index : ThreeWaysortItemIndexes)
        w.i32(index);
    w.i32(VersionNumber);
    w.u8(sparebytes);
    w.u8(knows_whether_alph_ascending);
    w.u8(main_sort_is_alphabetical);
    w.u8(sort_is_alph_ascending);
    // Filler that ReadFromStream skips by the same amounts; changing one side alone would shift
    // the fields after it.
    w.zeros(4 + 24);
    for (const TSortFurtherDetails &f : FurtherDetails) {
        w.u8(f.wanted);
        w.u8(f.case_sensitive);
        w.u8(f.alloW_case_sensitive_choice);
        w.u8(f.spare2);
        w.i32(f.spare);
    }
    w.zeros(24);
    w.raw(ascending_orders.data(), 3);
    w.u8(SortLevelsAvailable);
    w.raw(SortIsPrivate.data(), 3);
    w.u8(0);
    return w.ok();
}

bool TSortSettings::ReadFromStream(QIODevice &Stream)
{
    TBinaryReader r(Stream);
    if (!r.need(StoredSize))
        return false;
    // Fields are read into a copy that replaces the settings only at the end, so a failed read
    // leaves them untouched.
    TSortSettings read = *this;
    for (int32_t &index : read.ThreeWaysortItemIndexes)
        index = r.i32();
    read.VersionNumber = r.i32();
    read.sparebytes = r.u8();
    read.knows_whether_alph_ascending = r.u8();
    read.main_sort_is_alphabetical = r.u8();
    read.sort_is_alph_ascending = r.u8();
    r.skip(4 + 24);
    for (TSortFurtherDetails &f : read.FurtherDetails) {
        f.wanted = r.u8();
        f.case_sensitive = r.u8();
        f.alloW_case_sensitive_choice = r.u8();
        f.spare2 = r.u8();
        f.spare = r.i32();
    }
    r.skip(24);
    for (uint8_t &b : read.ascending_orders)
        b = r.u8();
    // Caps what the file says: a stored 200 becomes 2.
    read.SortLevelsAvailable = std::min<uint8_t>(r.u8(), 2);
    for (uint8_t &b : read.SortIsPrivate)
        b = r.u8();
    // Takes in the closing zero byte, so that the stream stands at the end of the block for
    // whatever is read next.
    r.u8();
    if (!r.ok())
        return false;
    *this = read;
    return true;
}

bool TStoredListInfoHolder::SaveToStream(QIODevice &Stream)
{
    // Remembered for ResaveEntries, which has no other way to find the block again.
    SavedPosition = Stream.pos();
    // Tells the reader that each entry's private data has a deleted byte before its marker;
    // TPrivateObj tests the same flag when writing and reading.
    data.can_save_deleted = 1;
    TBinaryWriter w(Stream);
    writeInfoRaw(w, data);
    return w.ok() && writeStoredName(w, data.info_derives_from_filename) && writeStoredName(w, data.matchlist_filename)
           && writeStoredName(w, data.stoplist_filename);
}

bool TStoredListInfoHolder::ReadFromStream(QIODevice &Stream)
{
    Clear();
    TBinaryReader r(Stream);
    if (!r.need(RawSize))
        return false;
    data.version_number = r.i32();
    data.spare_number_stoplisted = r.i32();
    data.can_save_deleted = r.u8();
    data.has_affixes = r.u8();
    data.spareB2 = r.u8();
    data.spareB3 = r.u8();
    data.entries = r.i32();
    data.lifetimezaps = r.i32();
    return r.ok() && readStoredName(r, data.info_derives_from_filename) && readStoredName(r, data.matchlist_filename)
           && readStoredName(r, data.stoplist_filename);
}

// Rewrites the fixed block where SaveToStream put it, for instance once the number of entries has
// changed, so a save must come first. The names after it vary in length and are left alone.
bool TStoredListInfoHolder::ResaveEntries(QIODevice &Stream)
{
    const qint64 here = Stream.pos();
    if (!Stream.seek(SavedPosition))
        return false;
    TBinaryWriter w(Stream);
    writeInfoRaw(w, data);
    // The seek comes first in the condition, so the stream returns to its old place even if the
    // write failed.
    return Stream.seek(here) && w.ok();
}

// Writes the fonts, the optional deleted byte, the marker, the version, the details and the
// annotations, in the order ReadFromStream expects. The version appears twice, because the details
// begin with it too: a reader needs it beforehand to know how long the details are.
bool TPrivateObj::SaveToStream(QIODevice &Stream, const TStoredListInfo &aData)
{
    fdetails.version = std::max(fdetails.version, LeastPrivateVersion);
    const bool fontsWritten = ExtraFontList.XSaveToStream(Stream, aData.version_number);
    TBinaryWriter w(Stream);
    if (aData.can_save_deleted == 1)
        w.u8(fdetails.deleted);
    w.u16(PrivateMarker);
    w.i32(fdetails.version);
    if (!fontsWritten || !w.ok())
        return false;
    writeDetails(w, fdetails);
    return w.ok() && annotations.SaveToStream(w);
}

// Accepts several generations of the data. Below the marker the value is itself the category
// character; versions 0 and 1 add a joined byte, version 2 has 8 bytes of details and version 3
// has 28, each followed by a text; from version 4 on, the annotation block replaces the text.
bool TPrivateObj::ReadFromStream(TMVBaseDataClass &Papai, QIODevice &Stream, const TStoredListInfo &aData)
{
    fdetails = TPrivateDetailsRec3();
    if (!ExtraFontList.XReadFromStream(Stream, aData.version_number))
        return false;
    TBinaryReader r(Stream);
    // Kept aside because readDetails fills fdetails.deleted as well; the value read here is put in
    // afterwards and wins.
    const uint8_t deleted = aData.can_save_deleted == 1 ? r.u8() : 0;
    const uint16_t marker = r.u16();
    if (!r.ok())
        return false;
    int32_t version = 0;
    if (marker == PrivateMarker) {
        version = r.i32();
        if (!r.ok() || version < 0)
            return false;
        fdetails.version = version;
        if (version <= 1)
            fdetails.joined_elsewhere = r.u8();
        else if (!readDetails(r, fdetails, version == 2 ? PrivateDetailsV2Size : PrivateDetailsSize))
            return false;
        // The list's count of markings is rebuilt as its entries load, since SetMarcacao later
        // counts up and down from it.
        if (fdetails.marcacao != 0)
            ++Papai.MarcacoesExistentes;
    }
    fdetails.deleted = deleted;
    // The older forms name no column, so their category goes to the last one. The headings must
    // therefore be loaded before the entries.
    const int32_t lastColumn = Papai.GridHeadings().Count() - 1;
    if (marker < PrivateMarker) {
        // A stored 65, for example, becomes the category text "A".
        annotations.Add(lastColumn, fdetails.to_v3_category_colour, QString(QChar(marker)));
        fdetails.matched = r.u8();
        return r.ok();
    }
    if (version >= LeastPrivateVersion)
        return annotations.ReadFromStream(r);
    QString text;
    if (!ReadAString(r, text))
        return false;
    annotations.Add(lastColumn, fdetails.to_v3_category_colour, text);
    // Versions 0 and 1 keep the matched mark after the text; in versions 2 and 3 it came with the
    // details.
    if (version < 2)
        fdetails.matched = r.u8();
    return r.ok();
}

// Returns false and writes nothing when the entry has no private data, so false does not always
// mean a stream error.
bool TMVBaseListObject::SavePrivateToStream(TMVBaseDataClass &, QIODevice &Stream, const TStoredListInfo &aData)
{
    return privateobj && privateobj->SaveToStream(Stream, aData);
}

bool TMVBaseListObject::ReadPrivateFromStream(TMVBaseDataClass &Papai, QIODevice &Stream, const TStoredListInfo &aData)
{
    EnsurePrivateObjExists();
    return privateobj->ReadFromStream(Papai, Stream, aData);
}

// ---------------------------------------------------------------------------
// Saved lists: the head of the list block

namespace {

// Written after the header and compared on loading; a different value means that the parts before
// it were not read to their right length.
constexpr int32_t EndOfHeaderMarker = 6789;
constexpr int32_t LeastSavedListVersion = 21;
// Lists of this version or lower carry no end-of-header marker.
constexpr int32_t LastVersionWithoutMarker = 9;

}  // namespace

// Writes the head only: formulas, headings, list information and the closing marker.
// ReadFromStream depends on this order. Standard exceptions from any part are turned into false.
bool TMVBaseDataClass::SaveToStream(QIODevice &Stream)
{
    try {
        if (!fParseFormulaHandler->SaveToStream(Stream) || !fGridHeadings->SaveToStream(Stream))
            return false;
        StoredListInfo.data.can_save_deleted = 1;
        StoredListInfo.data.entries = fCount;
        // Raising the version to at least 21 puts it above LastVersionWithoutMarker, so a reader
        // will look for the marker written below.
        StoredListInfo.data.version_number = std::max(StoredListInfo.data.version_number, LeastSavedListVersion);
        if (!StoredListInfo.SaveToStream(Stream))
            return false;
        TBinaryWriter w(Stream);
        w.i32(EndOfHeaderMarker);
        return w.ok();
    } catch (const std::exception &) {
        return false;
    }
}

bool TMVBaseDataClass::ReadFromStream(QIODevice &Stream)
{
    try {
        // The old contents go before anything is read, so a failed load does not bring them back.
        Clear();
        // Undo records refer to rows by index, and those of the old list would point at the wrong
        // entries in the new one.
        UndoList = std::make_unique<TUndoList>(fEntriesClass);
        if (!fParseFormulaHandler->ReadFromStream(Stream) || !fGridHeadings->ReadFromStream(Stream))
            return false;
        StoredListInfo = TStoredListInfoHolder();
        if (!StoredListInfo.ReadFromStream(Stream))
            return false;
        // Must return before the marker is read: in these lists the next four bytes are not a
        // marker, and taking them would misplace the stream for what follows.
        if (StoredListInfo.data.version_number <= LastVersionWithoutMarker)
            return true;
        TBinaryReader r(Stream);
        const int32_t marker = r.i32();
        return r.ok() && marker == EndOfHeaderMarker;
    } catch (const std::exception &) {
        return false;
    }
}
