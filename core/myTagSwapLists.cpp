/*
 * Reads a user's text file of tags into one of three lists (tags to keep, tags to drop, long forms
 * with a one-character replacement) and carries such a list to and from a binary working file.
 * ReadFromUserSpecifiedFile decodes the bytes, TagFileItems cuts the text into items, and the
 * AddTagFromText of the list in hand turns an item into a record. The base list owns the items and
 * the framing of the working file, while the derived lists supply the blank item, the file name
 * and the entry format. Items point back to their list for its version, locale and sort base, so
 * the version must be set before entries are read.
 */
#include "core/myTagSwapLists.h"

#include "outside/code_pages.h"
#include "outside/colour_utils.h"
#include "outside/file_utils.h"
#include "outside/generalruntime_const.h"
#include "outside/logging_utilities.h"
#include "outside/myfilehandling.h"
#include "outside/mdef_mini.h"
#include "outside/my_string_functions.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/sysutils_format.h"
#include "outside/useful_classes.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include <limits>

// A user's tag file is a list of tags: one of this size is no such list.
constexpr qint64 MaxUserTagFileBytes = qint64(16) << 20;

namespace {

constexpr int kMaxFussMessages = 5;
constexpr int kStoredStringMinimum = 4;  // an empty stored string

// Removes option (which ends in a quotation mark) and its value up to the
// next quotation mark from line; the value, or false when the option is not
// there. A value without its closing mark runs to the end of the line.
bool takeQuotedOption(QString &line, QStringView option, QString &value)
{
    const qsizetype at = line.indexOf(option);
    if (at < 0)
        return false;
    const qsizetype start = at + option.size();
    qsizetype end = line.indexOf(u'"', start);
    qsizetype removeTo = end + 1;
    if (end < 0)
        end = removeTo = line.size();
    value = line.mid(start, end - start);
    // Cutting the option out is what lets callers take whatever is left of the line as the tag.
    // With the option ' /description "' the line '<b> /description "bold" /play media' gives the
    // value 'bold' and leaves '<b> /play media'.
    line.remove(at, removeTo - at);
    return true;
}

// Matches the exact spelling, capitals and leading space included, and removes the first
// occurrence, so that the flag does not end up in the tag text.
bool takeFlagOption(QString &line, QStringView option)
{
    const qsizetype at = line.indexOf(option);
    if (at < 0)
        return false;
    line.remove(at, option.size());
    return true;
}

// The number after "#" or "{": decimal digits, or hexadecimal ones after
// "x", "X" or "$", optionally closed by "}" or ";". -1 for anything else and
// for values beyond 16 bits.
int shortFormNumber(QStringView s)
{
    if (!s.isEmpty() && (s.back() == u'}' || s.back() == u';'))
        s.chop(1);
    int base = 10;
    if (!s.isEmpty() && (s.front() == u'x' || s.front() == u'X' || s.front() == u'$')) {
        base = 16;
        s = s.mid(1);
    }
    // Eight digits are at most 0xFFFFFFFF, so the sum below cannot overflow and the 16-bit limit
    // can wait until the end. For 'x2019;' the semicolon is chopped, 'x' selects base 16 and the
    // four digits give 8217; a lone 'x' has no digits left and gives -1.
    if (s.isEmpty() || s.size() > 8)
        return -1;
    int64_t value = 0;
    for (const QChar c : s) {
        const int digit = base == 16 && c.isLetter() ? (c.toLower().unicode() >= u'a' && c.toLower().unicode() <= u'f'
                                                             ? c.toLower().unicode() - u'a' + 10
                                                             : -1)
                                                       : (c >= u'0' && c <= u'9' ? c.unicode() - u'0' : -1);
        if (digit < 0)
            return -1;
        value = value * base + digit;
    }
    return value > 0xFFFF ? -1 : int(value);
}

// A NUL ends an item just as a line break or comma does. The three extra breaks count only when
// the caller asks for them, which the file reader does for UTF-16 text and not for 8-bit text.
bool isItemEnd(char16_t c, bool extraBreaks)
{
    switch (c) {
    case 0:
    case u'\n':
    case u'\f':
    case u'\r':
    case u',':
        return true;
    case u'\v':
    case 0x2028:
    case 0x2029:
        return extraBreaks;
    default:
        return false;
    }
}

// The comma is left out because it separates items within a line, and a comment must run on past
// it.
bool isLineEnd(char16_t c, bool extraBreaks) { return c != u',' && isItemEnd(c, extraBreaks); }

// A tag file's 8-bit bytes as text: UTF-8 with a signature, or when valid
// and beyond ASCII; otherwise the code page.
QString decodedEightBit(const QByteArray &bytes, uint16_t codePage)
{
    if (IsUTF8Signature(bytes))
        return QString::fromUtf8(bytes.mid(3));
    // Pure ASCII bytes are valid UTF-8 too but prove nothing about the encoding, so they go
    // through the code page. So do bytes that stop in the middle of a UTF-8 sequence.
    const TUTF8Check check = CheckUTF8(bytes);
    if (check.valid && !check.cutOffAtEnd && check.hasMultiByte)
        return QString::fromUtf8(bytes);
    return ConvertedToWideString(bytes, codePage);
}

// The stem that pairs on and off tags: the tag without spaces, "*" and "/".
QString tagStem(const QString &tag)
{
    // '<p>' and '</p>' both give '<p>', which is how CheckTagPartners recognises them as a pair.
    // Case is kept, so '<P>' and '</p>' have different stems.
    QString stem;
    stem.reserve(tag.size());
    for (const QChar c : tag)
        if (c != u' ' && c != u'*' && c != u'/')
            stem += c;
    return stem;
}

// An empty result means there is no working folder; loading and saving both test for it before
// touching the disk.
QString workingFile(const char16_t *name)
{
    const QString folder = my_temp_path();
    return folder.isEmpty() ? QString() : folder + u'/' + QString::fromUtf16(name);
}

}  // namespace

// ---------------------------------------------------------------------------
// Records

void TStoredTagRec::SaveHead(TBinaryWriter &w, int bytes) const
{
    // The order and widths here are the file format and must stay in step with LoadHead. A caller
    // that passes less than StoredHeadSize gets the short head, which ends after the colours.
    w.u8(tag_type);
    w.i16(partner);
    w.boolean(isMediaTag);
    w.i32(foreground_colour);
    w.i32(background_colour);
    if (bytes < StoredHeadSize)
        return;
    w.boolean(added.isTagForTagStringOnlyDisplay);
    w.raw(added.bools.data(), qint64(added.bools.size()));
    w.raw(added.extras.data(), qint64(added.extras.size()));
}

bool TStoredTagRec::LoadHead(TBinaryReader &r, int bytes)
{
    if (!r.need(bytes))
        return false;
    // Reading goes into a copy, so a failure part way leaves this record as it was. The copy also
    // carries over the fields that are not in the head, such as the tag and description.
    TStoredTagRec head = *this;
    const uint8_t type = r.u8();
    // The mask keeps a damaged byte within 0 to 3: a stored 5 becomes 1.
    head.tag_type = TTag_OnOffUnique(type & 3);
    head.partner = r.i16();
    head.isMediaTag = r.boolean();
    head.foreground_colour = r.i32();
    head.background_colour = r.i32();
    if (bytes >= StoredHeadSize) {
        head.added.isTagForTagStringOnlyDisplay = r.boolean();
        for (uint8_t &b : head.added.bools)
            b = r.u8();
        for (uint8_t &b : head.added.extras)
            b = r.u8();
    }
    if (!r.ok())
        return false;
    *this = head;
    return true;
}

bool TTagWideStringItem::ReadFromStream(TBinaryReader &r)
{
    // The list's version decides how long the head is: from version 1 on it includes the added
    // fields. An item without a list is read with the old, shorter head.
    const int headSize = papai && papai->fVersion >= 1 ? TStoredTagRec::StoredHeadSize : TStoredTagRec::OldHeadSize;
    TStoredTagRec e;
    if (!e.LoadHead(r, headSize) || !ReadAString(r, e.tag) || !ReadAString(r, e.description))
        return false;
    data = e;
    return true;
}

bool TTagWideStringItem::SaveToStream(TBinaryWriter &w) const
{
    data.SaveHead(w);
    WriteAString(w, data.tag);
    WriteAString(w, data.description);
    return w.ok();
}

// Compares with the copy that SetBase last left in the list, so SetBase must run on the reference
// item first. The copy keeps the reference text valid even if the items are moved around
// meanwhile.
int32_t TTagWideStringItem::CompareWithBase() const
{
    return ComparePWidechar(papai ? papai->fLCID : 0, data.tag, papai ? papai->tagBase_.tag : QString());
}

void TTagWideStringItem::SetBase() const
{
    if (papai)
        papai->tagBase_ = data;
}

bool TTranslateTagWideStringItem::ReadFromStream(TBinaryReader &r)
{
    // The two 16-bit fields ahead of the long form take four bytes; without them the item is left
    // unchanged.
    if (!r.need(4))
        return false;
    TTranslateTagRec e;
    e.short_form = r.u16();
    e.short_C1 = r.u16();
    if (!ReadAString(r, e.long_form))
        return false;
    data = e;
    return true;
}

bool TTranslateTagWideStringItem::SaveToStream(TBinaryWriter &w) const
{
    w.u16(data.short_form);
    w.u16(data.short_C1);
    WriteAString(w, data.long_form);
    return w.ok();
}

int32_t TTranslateTagWideStringItem::CompareWithBase() const
{
    return ComparePWidechar(papai ? papai->fLCID : 0, data.long_form,
                            papai ? papai->translateBase_.long_form : QString());
}

void TTranslateTagWideStringItem::SetBase() const
{
    if (papai)
        papai->translateBase_ = data;
}

// ---------------------------------------------------------------------------
// The base list

TBaseSwapList::TBaseSwapList(uint32_t anLCID, uint16_t aCodepage) : fLCID(anLCID), fCodepage(aCodepage) {}

TBaseSwapList::~TBaseSwapList() = default;

void TBaseSwapList::Clear() { items_.clear(); }

// The list takes ownership, and the returned index stays right only while no earlier item is
// removed.
int TBaseSwapList::AddItem(std::unique_ptr<TTagListObj> item)
{
    items_.push_back(std::move(item));
    return Count() - 1;
}

bool TBaseSwapList::ReadFromStream(QIODevice &stream)
{
    TBinaryReader r(stream);
    // A working file cut inside its count is damaged, not empty.
    if (!r.need(4))
        return false;
    // A negative count says that a version number follows; a count of zero or more is the older
    // layout, taken as version 0. So -3 then 1 means three items at version 1. The count is
    // widened to 64 bits before use because the lowest 32-bit value has no positive counterpart.
    const int32_t first = r.i32();
    int64_t count = first;
    int32_t version = 0;
    if (first < 0) {
        count = -int64_t(first);
        version = r.i32();
        if (!r.ok())
            return false;
    }
    // This must come before the loop, since the tag items look up the version to know how long
    // their heads are.
    fVersion = version;
    // Every item takes at least its fixed part and two (one) empty strings.
    const int64_t smallest = std::min<int64_t>(TStoredTagRec::OldHeadSize + 2 * kStoredStringMinimum,
                                               4 + kStoredStringMinimum);
    // Rejects an impossible count before anything is allocated for it. The smallest possible item
    // is 8 bytes, so 80 bytes left can hold at most 10 items and a count of 11 is refused.
    if (count > r.left() / smallest)
        return false;
    for (int64_t i = 0; i < count; ++i) {
        // The blank goes into the list first because entries are filled by index. If filling fails
        // it is taken out again, but the complete items before it stay in the list.
        const int index = AddItem(CreateBlank());
        if (!ReadEntryFromStream(r, index)) {
            items_.pop_back();
            return false;
        }
    }
    return true;
}

bool TBaseSwapList::SaveToStream(QIODevice &stream)
{
    TBinaryWriter w(stream);
    w.i32(-Count());
    // The version is raised to at least 1 before it is written, so that a reader will expect the
    // longer head. A list loaded from an old file therefore moves to the newer layout when it is
    // saved.
    fVersion = std::max(fVersion, 1);
    w.i32(fVersion);
    for (int i = 0; i < Count() && w.ok(); ++i)
        if (!SaveEntryToStream(w, i))
            return false;
    return w.ok();
}

bool TBaseSwapList::LoadFromTempFile()
{
    // The old items go first, so a missing folder or file leaves an empty list, and a damaged file
    // leaves the items read before the damage.
    Clear();
    const QString name = TempFilename();
    if (name.isEmpty())
        return false;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return ReadFromStream(file);
}

bool TBaseSwapList::SavedToTempfile(QString *error)
{
    const QString name = TempFilename();
    if (name.isEmpty()) {
        if (error)
            *error = QStringLiteral("the tag list has no working folder to be saved in");
        return false;
    }
    // Whatever sits at the name is replaced, never written through: a link
    // planted there would otherwise send our bytes into its target.
    const QByteArray path = QFile::encodeName(name);
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it to the target. A name that does
    // not exist yet fails here and simply goes on to the save.
    if (::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode) && ::unlink(path.constData()) != 0) {
        if (error)
            *error = QStringLiteral("the link %1 could not be removed: %2")
                         .arg(FileNameForDisplay(name), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return SaveFileAtomically(name, [this](QIODevice &device) { return SaveToStream(device); }, error);
}

void TBaseSwapList::TryToFuss(const QString &s)
{
    // At most five boxes appear for one user file, but counting goes on and stops at the top of
    // its 16-bit range instead of wrapping to zero, which would start the boxes again.
    if (fWrong_Format_strs < kMaxFussMessages)
        NotifyMessage(TNoticeKind::Warning, _MVWarning, Format(_MVTagFormatWrong, {s}));
    if (fWrong_Format_strs < std::numeric_limits<uint16_t>::max())
        ++fWrong_Format_strs;
}

// The result tells whether the file exists, not whether it was read: a file that cannot be opened,
// is too large or too short, or is declined by the user still returns true and adds nothing. New
// items are appended to those already in the list.
bool TBaseSwapList::ReadFromUserSpecifiedFile(const QString &filename)
{
    fWrong_Format_strs = 0;
    QFile file(filename);
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly))
        return true;
    if (file.size() > MaxUserTagFileBytes) {
        NotifyMessage(TNoticeKind::Warning, _MVWarning,
                      QStringLiteral("%1 was not read: a tag file may hold at most %2 MB.")
                          .arg(filename)
                          .arg(MaxUserTagFileBytes >> 20));
        return true;
    }
    const QByteArray bytes = file.read(file.size());  // read(n) reserves n bytes: ask for the size
    if (bytes.size() < 2)
        return true;
    QString text;
    bool utf16 = false;
    if (UnicodeSigned(bytes.constData(), bytes.size())) {
        utf16 = true;
        // The two signature bytes are skipped and an odd last byte is dropped: 7 bytes give 2
        // units.
        const qsizetype units = (bytes.size() - 2) / 2;
        text.resize(units);
        std::memcpy(text.data(), bytes.constData() + 2, size_t(units) * 2);
        if (UnicodeByteReversed(bytes.constData(), bytes.size()))
            StrSwapByteOrder(text);
    } else {
        const qsizetype nul = bytes.indexOf('\0');
        // A NUL as the very last byte is let through without asking; one anywhere earlier suggests
        // the file is not plain text, so the user decides.
        if (nul >= 0 && nul < bytes.size() - 1) {
            const QString question = filename + Format(_MVHasaHoleAtBytes, {double(nul)}) + QStringLiteral(": ") +
                                     QString(_MVContinue);
            if (!NotifyConfirm(_MVWarning, question, false))
                return true;
        }
        text = decodedEightBit(bytes, fCodepage);
    }
    for (const QString &item : TagFileItems(text, utf16))
        AddTagFromText(item);
    return true;
}

// Cuts the text at commas and line ends, trims each piece and drops the empty ones, such as the
// gap between CR and LF. In '<b>, ;note, more' followed by a line '<i>', the second piece starts a
// comment that swallows ' more', leaving '<b>' and '<i>'. An option's value is cut at a comma too,
// since quotation marks are not looked at here.
QStringList TagFileItems(const QString &text, bool extraBreaks)
{
    QStringList items;
    const qsizetype n = text.size();
    qsizetype start = 0;
    while (start <= n) {
        qsizetype end = start;
        while (end < n && !isItemEnd(text[end].unicode(), extraBreaks))
            ++end;
        QString item = text.mid(start, end - start).trimmed();
        if (item.startsWith(u';')) {
            // A comment runs to the end of its line, commas and all.
            while (end < n && !isLineEnd(text[end].unicode(), extraBreaks))
                ++end;
            item.clear();
        }
        if (!item.isEmpty())
            items << item;
        start = end + 1;
    }
    return items;
}

// ---------------------------------------------------------------------------
// Keep list

TTagsToKeepList::TTagsToKeepList(uint32_t anLCID, uint16_t aCodepage) : TBaseSwapList(anLCID, aCodepage)
{
    CurrentTagType = _MVTags;
}

std::unique_ptr<TTagListObj> TTagsToKeepList::CreateBlank() { return std::make_unique<TTagWideStringItem>(this); }

void TTagsToKeepList::Add(const TStoredTagRec &e) { AddItem(std::make_unique<TTagWideStringItem>(e, this)); }

QString TTagsToKeepList::TempFilename() const { return TagsToKeepTempFilename(); }

bool TTagsToKeepList::ReadEntryFromStream(TBinaryReader &r, int index) { return Items(index).ReadFromStream(r); }

bool TTagsToKeepList::SaveEntryToStream(TBinaryWriter &w, int index) { return Items(index).SaveToStream(w); }

void TTagsToKeepList::AddTagFromText(const QString &text)
{
    // The holder is reset for each item so that nothing carries over from the one before. The tag
    // starts as unique and unpaired (-1); CheckTagPartners changes that once the whole file is in.
    TStoredTagRec &e = fTagHolder.data;
    e = TStoredTagRec();
    e.tag_type = unique_tag;
    e.partner = -1;
    e.foreground_colour = global_colours_and_typefaces.affix_colour;
    e.background_colour = global_colours_and_typefaces.tag_background_colour;
    QString line = text;
    QString value;
    for (const QStringView option : {QStringView(u" /colour=\""), QStringView(u" /color=\"")}) {
        if (!takeQuotedOption(line, option, value))
            continue;
        value = value.toUpper();
        // The value is in capitals by now, so 'red on yellow' is found as 'RED ON YELLOW' with '
        // ON ' at 3: the first 3 characters name the foreground and those from 7 on the
        // background. Without ' ON ' the whole value is the foreground.
        const qsizetype on = value.indexOf(QStringLiteral(" ON "));
        if (on >= 0) {
            TrySetColourFromName(QStringView(value).left(on).trimmed(), e.foreground_colour);
            TrySetColourFromName(QStringView(value).mid(on + 4).trimmed(), e.background_colour);
        } else {
            TrySetColourFromName(value.trimmed(), e.foreground_colour);
        }
    }
    if (takeQuotedOption(line, u" /description \"", value))
        e.description = value;
    if (takeFlagOption(line, u" /play media"))
        e.isMediaTag = true;
    if (takeFlagOption(line, u" /tagstring_only"))
        e.added.isTagForTagStringOnlyDisplay = true;
    e.tag = line.trimmed();
    Add(e);
}

bool TTagsToKeepList::ReadFromUserSpecifiedFile(const QString &filename)
{
    const bool found = TBaseSwapList::ReadFromUserSpecifiedFile(filename);
    // Pairing needs the complete list, because an off tag may stand anywhere after, or before, its
    // on tag.
    CheckTagPartners();
    return found;
}

// Pairs tags with equal stems where one has a slash and the other has not. With '<p>', '<p>',
// '</p>' at 0, 1 and 2, item 0 gets partner 2 and item 2 gets partner 0; item 1 also gets partner
// 2, but item 2 keeps its first partner. Tags whose stem occurs once keep their type. Partners are
// list positions, so reordering or removing items makes them wrong.
void TTagsToKeepList::CheckTagPartners()
{
    const int n = Count();
    QStringList stems;
    stems.reserve(n);
    for (int i = 0; i < n; ++i)
        stems << tagStem(Items(i).data.tag);
    const auto typeOf = [this](int k) { return Items(k).data.tag.contains(u'/') ? off_tag : on_tag; };
    for (int i = 0; i < n; ++i) {
        MyYieldProcess();
        TStoredTagRec &a = Items(i).data;
        for (int j = 0; j < n; ++j) {
            if (j == i || stems[j] != stems[i])
                continue;
            TStoredTagRec &b = Items(j).data;
            a.tag_type = typeOf(i);
            b.tag_type = typeOf(j);
            if (b.tag_type == a.tag_type)
                continue;
            // A partner is stored in 16 bits; tags beyond that stay unpaired.
            if (a.partner == -1 && j <= std::numeric_limits<int16_t>::max())
                a.partner = int16_t(j);
            if (b.partner == -1 && i <= std::numeric_limits<int16_t>::max())
                b.partner = int16_t(i);
            break;
        }
    }
}

// Type and partner take part in the match, so a record copied before CheckTagPartners ran may no
// longer find its own entry afterwards. The result is the first match, or -1.
int TTagsToKeepList::IndexOf(const TStoredTagRec &ATag) const
{
    for (int i = 0; i < Count(); ++i) {
        const TStoredTagRec &e = Items(i).data;
        if (e.tag_type == ATag.tag_type && e.partner == ATag.partner && e.isMediaTag == ATag.isMediaTag &&
            e.tag == ATag.tag && e.description == ATag.description && e.foreground_colour == ATag.foreground_colour &&
            e.background_colour == ATag.background_colour)
            return i;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Exclude list

TTagsToDeleteList::TTagsToDeleteList(uint32_t anLCID, uint16_t aCodepage) : TBaseSwapList(anLCID, aCodepage)
{
    CurrentTagType = _MVTags;
}

std::unique_ptr<TTagListObj> TTagsToDeleteList::CreateBlank() { return std::make_unique<TTagWideStringItem>(this); }

void TTagsToDeleteList::Add(const TStoredTagRec &e) { AddItem(std::make_unique<TTagWideStringItem>(e, this)); }

QString TTagsToDeleteList::TempFilename() const { return TagsToExcludeTempFilename(); }

bool TTagsToDeleteList::ReadEntryFromStream(TBinaryReader &r, int index) { return Items(index).ReadFromStream(r); }

bool TTagsToDeleteList::SaveEntryToStream(TBinaryWriter &w, int index) { return Items(index).SaveToStream(w); }

void TTagsToDeleteList::AddTagFromText(const QString &text)
{
    // Items without a slash are passed over without a message, unlike a malformed line in the
    // translate list.
    if (!text.contains(u'/'))
        return;
    TStoredTagRec &e = fTagHolder.data;
    e = TStoredTagRec();
    e.tag_type = on_middle_and_off_again_tag;
    e.partner = -1;
    QString line = text;
    QString value;
    if (takeQuotedOption(line, u" /description \"", value)) {
        e.description = value;
        e.tag = line.trimmed();
    } else {
        e.tag = text;
    }
    Add(e);
}

// ---------------------------------------------------------------------------
// Translate list

TTagsToTranslateList::TTagsToTranslateList(uint32_t anLCID, uint16_t aCodepage) : TBaseSwapList(anLCID, aCodepage)
{
    CurrentTagType = _MVCharacterEntities;
}

std::unique_ptr<TTagListObj> TTagsToTranslateList::CreateBlank()
{
    return std::make_unique<TTranslateTagWideStringItem>(this);
}

void TTagsToTranslateList::Add(const TTranslateTagRec &e)
{
    AddItem(std::make_unique<TTranslateTagWideStringItem>(e, this));
}

QString TTagsToTranslateList::TempFilename() const { return EntityTagsTempFilename(); }

bool TTagsToTranslateList::ReadEntryFromStream(TBinaryReader &r, int index) { return Items(index).ReadFromStream(r); }

bool TTagsToTranslateList::SaveEntryToStream(TBinaryWriter &w, int index) { return Items(index).SaveToStream(w); }

void TTagsToTranslateList::AddTagFromText(const QString &line)
{
    const qsizetype space = line.indexOf(u' ');
    // Both sides of the space are needed: a line with no space, or with nothing after it, is
    // reported and skipped.
    if (space <= 0 || space + 1 >= line.size()) {
        TryToFuss(line);
        return;
    }
    const QStringView after = QStringView(line).mid(space + 1);
    char16_t shortForm = after.front().unicode();
    // A '#' or '{' introduces a number only when something follows it; alone it is the replacement
    // character itself. '&rsquo; #x2019' yields 0x2019, while '&eacute; é' takes the character as
    // it stands. Without a number, only the first unit after the space is used.
    if ((shortForm == u'#' || shortForm == u'{') && after.size() > 1) {
        const int number = shortFormNumber(after.mid(1));
        if (number < 0) {
            TryToFuss(line);
            return;
        }
        shortForm = char16_t(number);
    }
    // One UTF-16 unit stands in the text for the long form: half a pair
    // would leave a broken character there.
    if (QChar::isSurrogate(shortForm)) {
        TryToFuss(line);
        return;
    }
    TTranslateTagRec &e = fTagHolder.data;
    e = TTranslateTagRec();
    e.long_form = line.left(space);
    e.short_form = shortForm;
    // The character type is worked out once, under the list's locale, and stored with the entry,
    // so reading the working file back does not need to look it up.
    GetStringTypeExNT2000(true, fLCID, CT_CTYPE1, &e.short_form, 1, &e.short_C1);
    fbasedata = e;
    Add(e);
}

int TTagsToTranslateList::IndexOf(const TTranslateTagRec &ATag) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i).data == ATag)
            return i;
    return -1;
}

// ---------------------------------------------------------------------------

QString TagsToKeepTempFilename() { return workingFile(u"tags_to_keep.dat"); }
QString TagsToExcludeTempFilename() { return workingFile(u"tags_to_exclude.dat"); }
QString EntityTagsTempFilename() { return workingFile(u"entity_tags.dat"); }

void FinaliseMyTagSwapLists()
{
    if (keeping_log)
        AddToLogFile(QStringLiteral("quit myTagSwapLists, "), false);
}
