#pragma once
// The user's tag lists: tags to keep (with display colours, descriptions and
// media marks), tags whose whole stretch is excluded, and long forms (such as
// character entities) that stand for one character. Each list is filled from
// a user's plain-text tag file and kept between runs and programs in a binary
// working file in this user's private working folder.
//
// Working file (little-endian):
//   int32  -count (a value of 0 or more is the older form: that many items
//          and no version field)
//   int32  version (only after a negative count; at least 1 when written)
//   items  keep and exclude lists: the first 84 bytes of TStoredTagRec (only
//          its first 12 in a file of version 0), then tag and description as
//          stored strings; translate list: short_form, short_C1 (uint16
//          each), then long_form as a stored string.
//
// User tag file: UTF-16 after FF FE, byte-swapped UTF-16 after FE FF,
// otherwise 8-bit text (UTF-8 when it has a UTF-8 signature or is valid
// UTF-8 with characters beyond ASCII, otherwise the list's code page). It is
// cut into items at NUL, LF, FF, CR and "," (UTF-16 files also at VT, U+2028
// and U+2029); each item is trimmed, empty items are skipped, and an item
// beginning with ";" is a comment that runs to the end of its line.

#include "outside/binary_stream.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

enum TTag_OnOffUnique : uint8_t {
    unique_tag = 0,
    on_tag = 1,
    off_tag = 2,
    on_middle_and_off_again_tag = 3,
};

// 72 bytes stored at offset 12 of TStoredTagRec.
struct TAddedTagData {
    bool isTagForTagStringOnlyDisplay = false;
    std::array<uint8_t, 7> bools{};
    std::array<uint8_t, 64> extras{};
    bool operator==(const TAddedTagData &) const = default;
};

// One tag of the keep or exclude list. The first 84 bytes are stored as laid
// out here (type @0, partner @1, media @3, colours @4 and @8, added @12);
// tag and description follow as stored strings.
struct TStoredTagRec {
    static constexpr int StoredHeadSize = 84;
    static constexpr int OldHeadSize = 12;  // files of version 0

    TTag_OnOffUnique tag_type = unique_tag;
    int16_t partner = -1;  // index of the partner tag, -1 for none
    bool isMediaTag = false;
    int32_t foreground_colour = 0;
    int32_t background_colour = 0;
    TAddedTagData added;
    QString tag;
    QString description;

    // The first `bytes` (84 or 12) bytes.
    void SaveHead(TBinaryWriter &w, int bytes = StoredHeadSize) const;
    bool LoadHead(TBinaryReader &r, int bytes = StoredHeadSize);
    bool operator==(const TStoredTagRec &) const = default;
};

// One long form and the character it stands for.
struct TTranslateTagRec {
    char16_t short_form = 0;
    uint16_t short_C1 = 0;  // CT_CTYPE1 flags of short_form
    QString long_form;
    bool operator==(const TTranslateTagRec &) const = default;
};

class TBaseSwapList;

class TTagListObj {
public:
    explicit TTagListObj(TBaseSwapList *Aparent) : papai(Aparent) {}
    virtual ~TTagListObj() = default;
    TBaseSwapList *papai;
};

// An item of the keep and exclude lists.
class TTagWideStringItem : public TTagListObj {
public:
    TTagWideStringItem(const TStoredTagRec &e, TBaseSwapList *Aparent) : TTagListObj(Aparent), data(e) {}
    explicit TTagWideStringItem(TBaseSwapList *Aparent) : TTagListObj(Aparent) {}
    // Reads the stored head (12 bytes for files of version 0) and the two
    // strings; on failure the item keeps what it held.
    bool ReadFromStream(TBinaryReader &r);
    bool SaveToStream(TBinaryWriter &w) const;
    // Compares the item's tag with the list's comparison base (SetBase) in
    // the list's locale: -1, 0 or 1.
    int32_t CompareWithBase() const;
    void SetBase() const;

    TStoredTagRec data;
};

// An item of the translate list.
class TTranslateTagWideStringItem : public TTagListObj {
public:
    TTranslateTagWideStringItem(const TTranslateTagRec &e, TBaseSwapList *Aparent) : TTagListObj(Aparent), data(e) {}
    explicit TTranslateTagWideStringItem(TBaseSwapList *Aparent) : TTagListObj(Aparent) {}
    bool ReadFromStream(TBinaryReader &r);
    bool SaveToStream(TBinaryWriter &w) const;
    int32_t CompareWithBase() const;  // on the long form
    void SetBase() const;

    TTranslateTagRec data;
};

class TBaseSwapList {
public:
    TBaseSwapList(uint32_t anLCID, uint16_t aCodepage);
    virtual ~TBaseSwapList();
    TBaseSwapList(const TBaseSwapList &) = delete;
    TBaseSwapList &operator=(const TBaseSwapList &) = delete;

    int Count() const { return int(items_.size()); }
    virtual void Clear();

    // Parses one line of a user's tag file and adds an item.
    virtual void AddTagFromText(const QString &line) = 0;
    // Reads item index (already added, blank) / writes item index.
    virtual bool ReadEntryFromStream(TBinaryReader &r, int index) = 0;
    virtual bool SaveEntryToStream(TBinaryWriter &w, int index) = 0;
    // The working file's full name.
    virtual QString TempFilename() const = 0;
    // Adds the items of a user's tag file; true when the file exists (a
    // missing file adds nothing). Up to five badly formed lines are shown.
    virtual bool ReadFromUserSpecifiedFile(const QString &filename);

    // Replaces the items with those of the working file. False when the file
    // is missing (empty list) or damaged: the items read whole before the
    // damage stay, no half-read item is added.
    bool LoadFromTempFile();
    // Writes the working file (atomically; a symbolic link in its place is
    // replaced, never written through); error, when given, says why it
    // could not and names the file.
    bool SavedToTempfile(QString *error = nullptr);
    // The working-file form over any device.
    bool ReadFromStream(QIODevice &stream);
    bool SaveToStream(QIODevice &stream);

    // Reports a badly formed line: a message for the first five of a file,
    // each counted.
    void TryToFuss(const QString &s);

    int32_t fVersion = 0;
    uint32_t fLCID = 0;
    uint16_t fWrong_Format_strs = 0;
    uint16_t fCodepage = 0;
    QString CurrentTagType;

protected:
    // A new empty item of the list's class.
    virtual std::unique_ptr<TTagListObj> CreateBlank() = 0;
    int AddItem(std::unique_ptr<TTagListObj> item);
    TTagListObj *ItemAt(int index) const { return items_.at(size_t(index)).get(); }

private:
    friend class TTagWideStringItem;
    friend class TTranslateTagWideStringItem;
    std::vector<std::unique_ptr<TTagListObj>> items_;
    mutable TStoredTagRec tagBase_;
    mutable TTranslateTagRec translateBase_;
};

// The tags to keep.
class TTagsToKeepList : public TBaseSwapList {
public:
    TTagsToKeepList(uint32_t anLCID, uint16_t aCodepage);
    void AddTagFromText(const QString &line) override;
    bool ReadEntryFromStream(TBinaryReader &r, int index) override;
    bool SaveEntryToStream(TBinaryWriter &w, int index) override;
    QString TempFilename() const override;
    bool ReadFromUserSpecifiedFile(const QString &filename) override;
    // Pairs tags of one stem ("<p>", "</p>"): on and off, each the other's
    // partner.
    void CheckTagPartners();
    int IndexOf(const TStoredTagRec &ATag) const;
    TTagWideStringItem &Items(int index) const { return static_cast<TTagWideStringItem &>(*ItemAt(index)); }
    void Add(const TStoredTagRec &e);

    TTagWideStringItem fTagHolder{this};

protected:
    std::unique_ptr<TTagListObj> CreateBlank() override;
};

// The tags whose whole stretch is excluded.
class TTagsToDeleteList : public TBaseSwapList {
public:
    TTagsToDeleteList(uint32_t anLCID, uint16_t aCodepage);
    void AddTagFromText(const QString &line) override;
    bool ReadEntryFromStream(TBinaryReader &r, int index) override;
    bool SaveEntryToStream(TBinaryWriter &w, int index) override;
    QString TempFilename() const override;
    TTagWideStringItem &Items(int index) const { return static_cast<TTagWideStringItem &>(*ItemAt(index)); }
    void Add(const TStoredTagRec &e);

    TTagWideStringItem fTagHolder{this};

protected:
    std::unique_ptr<TTagListObj> CreateBlank() override;
};

// The long forms that stand for one character.
class TTagsToTranslateList : public TBaseSwapList {
public:
    TTagsToTranslateList(uint32_t anLCID, uint16_t aCodepage);
    void AddTagFromText(const QString &line) override;
    bool ReadEntryFromStream(TBinaryReader &r, int index) override;
    bool SaveEntryToStream(TBinaryWriter &w, int index) override;
    QString TempFilename() const override;
    int IndexOf(const TTranslateTagRec &ATag) const;
    TTranslateTagWideStringItem &Items(int index) const
    {
        return static_cast<TTranslateTagWideStringItem &>(*ItemAt(index));
    }
    void Add(const TTranslateTagRec &e);

    TTranslateTagWideStringItem fTagHolder{this};
    TTranslateTagRec fbasedata;

protected:
    std::unique_ptr<TTagListObj> CreateBlank() override;
};

// The working files' names in this user's private working folder.
QString TagsToKeepTempFilename();
QString TagsToExcludeTempFilename();
QString EntityTagsTempFilename();

// The items of a user's tag file text, cut, trimmed and without comments.
// extraBreaks adds VT, U+2028 and U+2029 as item ends (UTF-16 files).
QStringList TagFileItems(const QString &text, bool extraBreaks);

// The unit's closing line for the log.
void FinaliseMyTagSwapLists();
