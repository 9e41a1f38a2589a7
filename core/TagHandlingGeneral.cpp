/*
 * Finds markup in a text buffer of 8-bit or UTF-16 characters and records it in a parallel array
 * of 16-bit kinds, one for each character. Tag lists and settings are first turned into prepared
 * records holding wide and code-page forms; the CheckBuffer methods then scan the text against
 * those records, so preparation has to come first. Left-out tags and translated long forms are
 * overwritten in place with spaces, which keeps the buffer's length and the positions of other
 * text unchanged. fUse_Unicode tells the scans how to read the untyped text pointer, so it must
 * agree with the buffer handed in.
 */
#include "core/TagHandlingGeneral.h"

#include "outside/code_pages.h"
#include "outside/logging_utilities.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/generalruntime_const.h"
#include "outside/tokvault.h"
#include "outside/user_input_wildcard_parsing.h"

#include <QFile>

#include <algorithm>
#include <functional>
#include <string_view>

namespace {

// Steps a wildcard match may take at one place before it counts as no match,
// so that no pattern can make a scan hang.
constexpr int kMatchBudget = 100000;

// The 8-bit scans compare bytes with bytes, so each pattern has to pass through the same code page
// as the text before it can be found.
QByteArray ansiOf(const QString &text) { return WideCharToMultiByte(CP_ACP, 0, text); }

// Only declared for a general width, with the one usable width defined below, so a call for
// another width fails to build instead of misreading the string.
template <class C>
std::basic_string_view<C> viewOf(const QString &s);
template <>
std::basic_string_view<char16_t> viewOf<char16_t>(const QString &s)
{
    // The view borrows the string's storage and copies nothing. The string must outlive it and
    // stay unmodified, so never pass a temporary whose view is kept.
    return {reinterpret_cast<const char16_t *>(s.utf16()), size_t(s.size())};
}

template <class C>
std::basic_string_view<C> viewOfA(const QByteArray &s);
template <>
std::basic_string_view<uint8_t> viewOfA<uint8_t>(const QByteArray &s)
{
    // The same borrowing rule holds here: callers keep the byte array in a named variable for as
    // long as the view is used.
    return {reinterpret_cast<const uint8_t *>(s.constData()), size_t(s.size())};
}

bool isDigitUnit(uint32_t c) { return c >= u'0' && c <= u'9'; }

// How many characters from text[at] fit section[si..] (codes 27: one or more
// digits, 28 and 30: one character, 29: any run, shortest first; any other
// character itself), the match to end where the section ends; -1 when it
// does not fit within max characters.
template <class C, class S>
int32_t fitLength(const C *text, int32_t at, int32_t max, std::basic_string_view<S> section, size_t si, int &budget)
{
    // One step is paid for each call, and the budget is passed by reference, so all branches of
    // the backtracking draw on the same sum. Once it is spent, every open branch fails in turn and
    // the whole match gives -1.
    if (--budget < 0)
        return -1;
    if (si == section.size())
        return 0;
    const uint32_t code = section[si];
    // Matches what is left of the section after `used` characters and adds them to its length, so
    // the outermost call returns the full length. A failure is passed on as -1 and not added to.
    const auto rest = [&](int32_t used) -> int32_t {
        const int32_t r = fitLength(text, at + used, max - used, section, si + 1, budget);
        return r < 0 ? -1 : used + r;
    };
    switch (code) {
    // Digits are taken greedily and then given back one at a time. With text "123" and a section
    // of the digits code followed by '3', three digits leave nothing for the '3', so two are
    // tried, the '3' fits, and the result is 2 + 1 = 3.
    case DIGITS_CODE: {
        int32_t digits = 0;
        while (digits < max && isDigitUnit(text[at + digits]))
            ++digits;
        for (int32_t used = digits; used >= 1; --used)
            if (const int32_t r = rest(used); r >= 0)
                return r;
        return -1;
    }
    case ONE_CHARACTER_CODE:
    case ONE_LETTER_CODE:
        return max >= 1 ? rest(1) : -1;
    // The run may be empty, and it grows only while the rest fails to fit, so the first fit is the
    // nearest one. The budget is tested here too, so that a spent budget ends the loop at once.
    case ANY_RUN_CODE:
        for (int32_t used = 0; used <= max && budget > 0; ++used)
            if (const int32_t r = rest(used); r >= 0)
                return r;
        return -1;
    default:
        if (max < 1 || uint32_t(text[at]) != code)
            return -1;
        return rest(1);
    }
}

// Gives each starting place a fresh budget, so a costly failure at one place does not use up the
// steps of the next.
template <class C, class S>
int32_t fitLength(const C *text, int32_t at, int32_t max, std::basic_string_view<S> section)
{
    int budget = kMatchBudget;
    return fitLength(text, at, max, section, 0, budget);
}

// The first place from `from` where pattern occurs wholly before n, or -1.
template <class C>
int32_t findFrom(const C *text, int32_t from, int32_t n, std::basic_string_view<C> pattern)
{
    // An empty pattern must count as not found: the standard search would report it at the very
    // start each time, and the scanning loops would act on tags of no length.
    if (pattern.empty() || from < 0 || from + int32_t(pattern.size()) > n)
        return -1;
    // The view ends at n, so an occurrence that begins before n but runs past it is not reported.
    const std::basic_string_view<C> hay(text + from, size_t(n - from));
    const size_t at = hay.find(pattern);
    return at == std::basic_string_view<C>::npos ? -1 : from + int32_t(at);
}

template <class C>
bool equalAt(const C *text, int32_t at, int32_t n, std::basic_string_view<C> pattern)
{
    // The bounds are tested before any character is read, so a place near the end of the text is
    // merely unequal. An empty pattern is equal at any place within the text.
    return at >= 0 && at + int32_t(pattern.size()) <= n &&
           std::equal(pattern.begin(), pattern.end(), text + at);
}

// For 8-bit text only '.' counts. The other values are all above 255, so they are UTF-16 units
// that a single byte could not hold.
bool isFullStop(uint32_t c, bool wide)
{
    if (c == u'.')
        return true;
    if (!wide)
        return false;
    switch (c) {
    case 0x0589: case 0x06D4: case 0x1362: case 0x1803: case 0x1809: case 0x3002: case 0xFE52: case 0xFF0E:
    case 0xFF61:
        return true;
    default:
        return false;
    }
}

bool isQuestionOrExclamation(uint32_t c, bool wide)
{
    if (c == u'?' || c == u'!')
        return true;
    if (!wide)
        return false;
    switch (c) {
    case 0x061F: case 0x1367: case 0x2047: case 0x2048: case 0x2049: case 0x203D: case 0x2E2E: case 0xFE56:
    case 0xFF1F: case 0x203C: case 0xFE57: case 0xFF01:
        return true;
    default:
        return false;
    }
}

// A bracket may stand in the text as the plain character or as the program's own one-character
// code, and both have to open a tag for the sentence scan.
bool isTagOpen(uint32_t c) { return c == u'<' || c == OPENING_TAG_CODE; }
bool isTagClose(uint32_t c) { return c == u'>' || c == CLOSING_TAG_CODE; }

// The alphabetic bit alone is not enough: a kind with either bit of 0x8800 set is refused even
// when C1_ALPHA is set as well.
bool isLetterKind(uint16_t kind) { return (kind & 0x8800) == 0 && (kind & C1_ALPHA); }

// `at` and `count` are in characters, not bytes. The flag chooses the pointer type, so a wrong
// flag would blank the wrong stretch of memory.
void blank(void *text, bool wide, int32_t at, int32_t count)
{
    if (wide)
        std::fill_n(static_cast<char16_t *>(text) + at, count, u' ');
    else
        std::fill_n(static_cast<uint8_t *>(text) + at, count, uint8_t(' '));
}

// Marks sentence ends (code 15) and returns how many.
template <class C>
int32_t markSentenceEnds(const C *text, uint16_t *kinds, int32_t n, bool wide)
{
    // A full stop directly before a digit is passed over, so "3.5" has no sentence end, while '?'
    // and '!' have no such exception. Marks inside a tag are ignored, so a full stop in an
    // attribute ends nothing.
    int32_t found = 0;
    bool inTag = false;
    int32_t i = 0;
    while (i < n) {
        const uint32_t c = text[i];
        if (isTagOpen(c)) {
            inTag = true;
        } else if (isTagClose(c)) {
            inTag = false;
        } else if (!inTag && (isQuestionOrExclamation(c, wide) ||
                              (isFullStop(c, wide) && !(i + 1 < n && isDigitUnit(text[i + 1]))))) {
            // The next letter, passing other characters and tags.
            int32_t j = i + 1;
            bool nextInTag = false;
            // A kind of 0 stops the search as the end of the buffer does, so the letter that
            // decides is not sought beyond it.
            while (j < n && kinds[j] != 0) {
                const uint32_t d = text[j];
                if (isTagOpen(d))
                    nextInTag = true;
                else if (isTagClose(d))
                    nextInTag = false;
                else if (!nextInTag && isLetterKind(kinds[j]))
                    break;
                ++j;
            }
            const bool letterFollows = j < n && kinds[j] != 0;
            // A lower-case letter shows that the sentence goes on: "approx. ten" gets no mark, but
            // "Rain. Then" does. When no letter follows at all, the mark is taken as a sentence
            // end.
            if (!letterFollows || !(kinds[j] & C1_LOWER)) {
                kinds[i] = KIND_AUTO_SENTENCE_END;
                ++found;
            }
            // A run such as "?!" ends one sentence; the tags passed on the
            // way were left by then.
            inTag = false;
            i = j;
            continue;
        }
        ++i;
    }
    return found;
}

}  // namespace

// ---------------------------------------------------------------------------

TTextTagHandler::TTextTagHandler(uint32_t anLCID, uint16_t aCodepage)
    : TTagsToKeepList(anLCID, aCodepage), FExcludeTagList(anLCID, aCodepage)
{
    // The keep brackets start empty, which makes the keep scan return at once until a keep tag has
    // been prepared. The exclude brackets start with the usual pair.
    textsett_rec32 settings;
    GetTextSettings(settings);
    fUnwantedTags = settings.default_tag_brackets;
    fUse_Unicode = false;
    ftag_starter_chars[ttho_keep].clear();
    ftag_ender_chars[ttho_keep].clear();
    ftag_starter_chars[ttho_exclude] = QStringLiteral("<");
    ftag_ender_chars[ttho_exclude] = QStringLiteral(">");
}

TTextTagHandler::~TTextTagHandler() = default;

// Counts go to the array the pointer names when one is set, otherwise to the handler's own.
// Clearing and counting both come through here, so they act on the same array as long as the
// pointer is not changed between them.
TTagsFoundArray &TTextTagHandler::markerCounts()
{
    return ArrayOfTextMarkersFoundP ? *ArrayOfTextMarkersFoundP : ownMarkerCounts_;
}

void TTextTagHandler::ClearArrayOfTagsPresent() { markerCounts().fill(0); }

// Turns list entry i into the record the scans use and files its index under plain or wildcard
// tags. The record vector must already have its full size, and the index must be below it, because
// the entry is written by position.
void TTextTagHandler::PrepareTagFileTag(TTagHandleOperation operation, int i)
{
    std::vector<TextTagRec> &tags = operation == ttho_keep ? ArrayOfTagfileTags : ArrayOfTagFileExcludeTags;
    TextTagRec &t = tags[size_t(i)];
    t = TextTagRec();
    t.FromSwapFile = operation == ttho_keep ? Items(i).data : FExcludeTagList.Items(i).data;
    QString tag = t.FromSwapFile.tag;
    t.copy_of_tag = tag;
    if (tag.isEmpty())
        return;
    // Taken before the tag is cut up, so it is the last character of the whole tag: for "<p>" it
    // is '>', where a kept tag is held to end.
    t.switch_off_wchar = tag.back().unicode();
    qsizetype compareLength = tag.size();

    if (operation == ttho_exclude) {
        const qsizetype starred = tag.indexOf(QStringLiteral(">*</"), 1);
        // For "<head>*</head>" the match is at 5, and removing the character at 6 leaves
        // "<head></head>", the same as if the star had not been written. copy_of_tag keeps the tag
        // as it was entered.
        if (starred >= 0) {
            t.delete_all_middle = true;
            tag.remove(starred + 1, 1);
        } else if (tag.indexOf(QStringLiteral("></"), 1) >= 0) {
            t.delete_all_middle = true;
        }
        // The search starts at 1 so that a tag which itself begins with "</" is not cut at its own
        // start. In "<head></head>" the closing part is found at 6, giving an opening part of 6
        // characters and "</head>" as the rest.
        const qsizetype closing = tag.indexOf(QStringLiteral("</"), 1);
        if (closing >= 0) {
            compareLength = closing;
            t.compare_string_restW = tag.mid(closing);
            t.compare_string_restA = ansiOf(t.compare_string_restW);
        }
    }
    // Only the opening part is searched, so a space in the closing part does not count. "<w
    // type=a>" has its space at 2 and yields "type=a>", with the end bracket still on it.
    const qsizetype space = tag.left(compareLength).indexOf(u' ');
    if (space >= 0) {
        t.parameters_stringW = tag.mid(space + 1, compareLength - space - 1);
        t.parameters_stringA = ansiOf(t.parameters_stringW);
    }
    // Each distinct bracket is held once. wildcardTags uses the starters as a quick test, so a
    // first character missing from the set would keep its tags from being tried.
    if (!ftag_ender_chars[operation].contains(tag.back()))
        ftag_ender_chars[operation] += tag.back();
    if (!ftag_starter_chars[operation].contains(tag.front()))
        ftag_starter_chars[operation] += tag.front();
    if (operation == ttho_keep) {
        t.is_section_tag = t.FromSwapFile.description == QStringLiteral("section");
        HasMediaTags = HasMediaTags || t.FromSwapFile.isMediaTag;
        HasSectionTags = HasSectionTags || t.is_section_tag;
    }

    // Only the opening part (before a closing tag) is matched with wildcards.
    QString converted = TagWildcardConverted(QStringView(tag).left(compareLength));
    qsizetype wildcard = -1;
    // Wildcards are held as codes below 32, so the first such character ends the literal beginning
    // of the tag.
    for (qsizetype k = 0; k < converted.size(); ++k)
        if (converted[k].unicode() < 32) {
            wildcard = k;
            break;
        }
    if (wildcard >= 0 && wildcard == converted.size() - 2 && converted[wildcard].unicode() == ANY_RUN_CODE) {
        // "<p*>" is the plain prefix "<p", closed by the switch-off character.
        converted = converted.left(wildcard);
        compareLength = wildcard;
        wildcard = -1;
    }
    t.wildcard_widestring_section = converted;
    // The literal part before the first wildcard is what a scan compares first. "<a*b>" has its
    // wildcard at 2, so "<a" with length 2 is compared, and the full section, literal part
    // included, is matched only where that agrees.
    if (wildcard > 0) {
        t.compare_stringW = converted.left(wildcard);
        t.tag_comparison_length = int32_t(wildcard);
        t.has_tag_wildcards = true;
        ArrayOfHasWildcards[operation].push_back(i);
    } else if (wildcard < 0) {
        t.compare_stringW = converted.left(compareLength);
        t.tag_comparison_length = int32_t(t.compare_stringW.size());
        ArrayOfNoWildcards[operation].push_back(i);
    }
    // A tag that starts with a wildcard cannot be looked for: left out.
    t.compare_stringA = ansiOf(t.compare_stringW);
}

void TTextTagHandler::prepareOperation(TTagHandleOperation operation)
{
    std::vector<TextTagRec> &tags = operation == ttho_keep ? ArrayOfTagfileTags : ArrayOfTagFileExcludeTags;
    int count = operation == ttho_keep ? Count() : FExcludeTagList.Count();
    // A kept tag is recorded in a 16-bit kind as a base plus its index, so the number of tags that
    // can be told apart is bounded. Entries past the bound are not prepared and so are not found.
    if (operation == ttho_keep && count > MaxKeepTags) {
        NotifyMessage(TNoticeKind::Warning, _MVWarning,
                      QStringLiteral("Only the first %1 of the %2 tags to keep can be told apart in a text; "
                                     "the others are left out.")
                          .arg(MaxKeepTags)
                          .arg(count));
        count = MaxKeepTags;
    }
    // The records are made in full before the loop, and both index lists are emptied, since
    // PrepareTagFileTag writes records by position but only appends to the lists. Without the
    // clearing, a second preparation would list tags twice.
    tags.assign(size_t(count), TextTagRec());
    ArrayOfNoWildcards[operation].clear();
    ArrayOfHasWildcards[operation].clear();
    ArrayOfNoWildcards[operation].reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        PrepareTagFileTag(operation, i);
    ArrayOfNoWildcards[operation].shrink_to_fit();
    ArrayOfHasWildcards[operation].shrink_to_fit();
}

void TTextTagHandler::PrepareKeepTags()
{
    // PrepareTagFileTag only ever turns these flags on, so they have to be cleared here, or a list
    // without section or media tags would inherit the answers of the list before it.
    HasSectionTags = false;
    HasMediaTags = false;
    prepareOperation(ttho_keep);
}

void TTextTagHandler::PrepareExcludeTags() { prepareOperation(ttho_exclude); }

bool TTextTagHandler::LoadFromSwapFile()
{
    HasSectionTags = false;
    HasMediaTags = false;
    const bool ok = LoadFromTempFile();
    // Runs even when loading failed, so the prepared records agree with whatever the list now
    // holds. The returned value is the only sign of the failure.
    PrepareKeepTags();
    return ok;
}

bool TTextTagHandler::LoadExcludeTagListFromSwapFile()
{
    const bool ok = FExcludeTagList.LoadFromTempFile();
    PrepareExcludeTags();
    return ok;
}

void TTextTagHandler::PrepareTranslationTags(const TTagsToTranslateList &AList)
{
    // The two arrays run in parallel: entry i of the second is the code-page form of entry i's
    // long form. They must be cleared and extended together, or the 8-bit scan would pair a long
    // form with another entry's short form.
    ArrayOfTranslationTagfileTags.clear();
    translationLongFormsA_.clear();
    for (int i = 0; i < AList.Count(); ++i) {
        MyYieldProcess();
        ArrayOfTranslationTagfileTags.push_back(AList.Items(i).data);
        translationLongFormsA_.push_back(ansiOf(AList.Items(i).data.long_form));
    }
}

bool TTextTagHandler::LoadTranslationTagsFromSwapFile(TTagsToTranslateList &AList)
{
    const bool ok = AList.LoadFromTempFile();
    PrepareTranslationTags(AList);
    return ok;
}

void TTextTagHandler::LoadCurrentTextMarkers()
{
    HandlingOnlyPartsOfText = false;
    ftext_select_within_contextsW.fill(Ttext_select_betweensW());
    ftext_select_within_contextsA.fill(Ttext_select_betweensA());
    textsett_rec32 settings;
    GetTextSettings(settings);
    fUnwantedTags = settings.default_tag_brackets;

    HandlingOnlyPartsOfText = GetTextSelectingWithin();
    if (HandlingOnlyPartsOfText) {
        for (int i = 0; i < WithinContextEntries; ++i) {
            Ttext_select_betweensW &w = ftext_select_within_contextsW[size_t(i)];
            // The settings number the contexts from 1 and the arrays from 0, hence the shift by
            // one.
            GetTextSelectWithinContext(i + 1, w);
            Ttext_select_betweensA &a = ftext_select_within_contextsA[size_t(i)];
            const auto copyA = [](const auto &wide, std::array<uint8_t, 81> &narrow) {
                const QByteArray bytes = ansiOf(WideText(wide));
                narrow.fill(0);
                // At most 80 of the 81 bytes are filled and the array was zeroed first, so a
                // closing zero remains even when a longer text is cut.
                std::copy_n(bytes.constData(), std::min<qsizetype>(bytes.size(), 80), narrow.begin());
            };
            copyA(w.text, a.text);
            copyA(w.text2, a.text2);
            copyA(w.text3, a.text3);
            a.in_use = w.in_use;
            a.flag1 = w.flag1;
            a.flag2 = w.flag2;
        }
    }

    ArrayOfTextMarkers.fill(TextMarkerTagrec());
    for (int code = SEGMENT_SENTENCE_START; code <= SEGMENT_SECTION_END; ++code) {
        MyYieldProcess();
        const TSectionMarkerRec &source = settings.section_markers[size_t(code - SEGMENT_SENTENCE_START)];
        TextMarkerTagrec &m = ArrayOfTextMarkers[size_t(code - SEGMENT_SENTENCE_START)];
        m.auto_process = source.automatic != 0;
        const QString marker = WideText(source.marker);
        // An empty marker keeps a comparison length of 0, which the marker scan takes as nothing
        // to look for, unless the settings made it automatic.
        if (marker.isEmpty())
            continue;
        m.tag = TagWildcardConverted(marker);
        if (marker == QStringLiteral("auto"))
            m.auto_process = true;
        qsizetype wildcard = -1;
        for (qsizetype k = 0; k < m.tag.size(); ++k)
            if (m.tag[k].unicode() < 32) {
                wildcard = k;
                break;
            }
        // Splits the marker around its first run of wildcards. For "<s", one wildcard code and
        // ">", the position is 3, counted from 1 so that 0 can mean no wildcard; the comparison
        // length is 2 and the end is ">".
        if (wildcard >= 0) {
            qsizetype after = wildcard;
            while (after < m.tag.size() && m.tag[after].unicode() < 32)
                ++after;
            m.tag_wildcard_pos = int32_t(wildcard + 1);
            m.tag_comparison_length = int32_t(wildcard);
            m.tag_wildcards = m.tag.left(wildcard);
            m.tag_end = m.tag.mid(after);
        } else {
            m.tag_comparison_length = int32_t(m.tag.size());
        }
    }
}

void TTextTagHandler::ReloadModifiedTagLists(TTagsToTranslateList &translateList)
{
    const QString logName = tokvault6::GetLogFilename();
    // Logging goes on only into a log that already exists; in other cases keeping_log is turned
    // off, and the scans then skip building their log lines.
    if (GetLogging() && !logName.isEmpty() && QFile::exists(logName)) {
        SetLogFilename(logName);
        keeping_log = true;
    } else {
        keeping_log = false;
    }
    // The markers are reread on every call, while the three tag lists are touched only when their
    // own modified flag is set.
    LoadCurrentTextMarkers();
    if (GetTagsExcludeModified()) {
        if (GetTagsExcludeWanted()) {
            LoadExcludeTagListFromSwapFile();
        } else {
            // A list that is no longer wanted is cleared and then prepared again, since the scans
            // read the prepared records and not the list. Clearing the list alone would leave the
            // old tags in force.
            FExcludeTagList.Clear();
            PrepareExcludeTags();
        }
    }
    if (GetTagModified()) {
        if (GetTagsWanted()) {
            LoadFromSwapFile();
            // Must follow the load: preparing the tags rebuilds their compare strings with the
            // brackets as written, which would undo an earlier conversion.
            ConvertToTag_on_in_sw_symbols();
        } else {
            Clear();
            PrepareKeepTags();
        }
    }
    if (GetTagTranslateModified()) {
        if (GetTagsTranslateWanted()) {
            LoadTranslationTagsFromSwapFile(translateList);
        } else {
            translateList.Clear();
            PrepareTranslationTags(translateList);
        }
    }
}

QString TTextTagHandler::Above32PointerToWide(const void *p, int32_t length) const
{
    QString out;
    // A null pointer or a length of zero or less gives an empty string. Length counts characters
    // of the width set by fUse_Unicode. Control characters are dropped, but the two bracket codes
    // are let through even if they lie below 32.
    if (!p || length <= 0)
        return out;
    out.reserve(length);
    if (fUse_Unicode) {
        const auto *w = static_cast<const char16_t *>(p);
        for (int32_t i = 0; i < length; ++i)
            if (w[i] >= 32 || w[i] == OPENING_TAG_CODE || w[i] == CLOSING_TAG_CODE)
                out += QChar(w[i]);
    } else {
        const auto *a = static_cast<const uint8_t *>(p);
        // The bytes are gathered first and converted together, because a character may take two
        // bytes in some code pages and could not be converted from one of them.
        QByteArray kept;
        for (int32_t i = 0; i < length; ++i)
            if (a[i] >= 32 || a[i] == OPENING_TAG_CODE || a[i] == CLOSING_TAG_CODE)
                kept += char(a[i]);
        out = MultiByteToWideChar(CP_ACP, 0, kept);
    }
    return out;
}

// ---------------------------------------------------------------------------
// The tag-file step

namespace {

// One scan over one buffer, with C as its character width. It holds references to the handler and
// its records, so it must not outlive the call that made it, nor may the tag lists be prepared
// again while it runs.
template <class C>
struct TTagScan {
    TTextTagHandler &handler;
    TTagHandleOperation operation;
    bool storing;
    C *text;
    uint16_t *kinds;
    int32_t limit;
    int32_t firstValid;
    int32_t n;
    std::vector<TextTagRec> &tags;
    std::vector<TUtf8Rewrite> *rewrites;
    // Means characters blanked when excluding, but tags found when keeping.
    int32_t counted = 0;

    std::basic_string_view<C> compareOf(const TextTagRec &t) const;
    std::basic_string_view<C> restOf(const TextTagRec &t) const;
    QString sectionCache = {};

    // Blanks a tag left out, noting the places whose UTF-8 bytes change.
    void blankTag(int32_t at, int32_t length)
    {
        // The note has to be taken before the blanking, while the characters whose UTF-8 bytes
        // will change are still there to be read.
        if constexpr (sizeof(C) == 2) {
            if (rewrites)
                NoteUtf8Blanking(*rewrites, text, n, at, at + length);
        }
        blank(text, sizeof(C) == 2, at, length);
    }

    bool wanted(const TextTagRec &t) const
    {
        // While section positions are being stored, only media and section tags are of use among
        // the kept ones. Exclude tags are handled in either case.
        return operation == ttho_exclude || !storing || t.FromSwapFile.isMediaTag || t.is_section_tag;
    }

    // The length of a tag found at `at` (0 when it cannot be completed).
    int32_t tagLength(const TextTagRec &t, int32_t at, bool wildcards) const
    {
        const int32_t left = n - at;
        if (wildcards) {
            // A limit of 0 or less means no limit. Otherwise the opening part must end within that
            // many characters, so a stray bracket cannot take in a long stretch of text.
            const int32_t window = std::min(limit > 0 ? limit : left, left);
            int32_t opening = -1;
            // Both branches are built for both widths, which is why fitLength takes the section's
            // character type apart from the text's. The byte form is held in a named variable
            // because the view points into it.
            if (sizeof(C) == 2) {
                opening = fitLength(text, at, window, viewOf<char16_t>(t.wildcard_widestring_section));
            } else {
                const QByteArray sectionA = ansiOf(t.wildcard_widestring_section);
                opening = fitLength(text, at, window, viewOfA<uint8_t>(sectionA));
            }
            if (opening <= 0)
                return 0;
            if (operation == ttho_keep || t.compare_string_restW.isEmpty())
                return opening;
            // The closing part is sought up to the end of the text, as the limit governs only the
            // opening part. With at = 10, an opening of 6, the closing part at 30 and 7 long, the
            // length is 30 + 7 - 10 = 27.
            const int32_t closing = findFrom(text, at + opening, n, restOf(t));
            return closing < 0 ? 0 : closing + int32_t(restOf(t).size()) - at;
        }
        // A plain keep tag runs to its switch-off character.
        const int32_t window = std::min(limit > 0 ? limit : left, left);
        // Starts on the last compared character, which may itself be the switch-off one: "<p>"
        // ends at k = 2 and has length 3. The prefix "<p" starts at k = 1 and, on "<pb>", runs to
        // k = 3, giving 4.
        const int32_t from = std::max(0, t.tag_comparison_length - 1);
        const uint32_t switchOff = sizeof(C) == 2 ? uint32_t(t.switch_off_wchar)
                                                  : uint32_t(uint8_t(ansiOf(QString(QChar(t.switch_off_wchar)))[0]));
        for (int32_t k = from; k < window; ++k)
            if (uint32_t(text[at + k]) == switchOff)
                return k + 1;
        return 0;
    }

    // Handles a tag of `length` found at `at`; true when it was taken.
    bool handle(const TextTagRec &t, int index, int32_t at, int32_t length)
    {
        if (length <= 0)
            return false;
        // The callback may change the length or refuse the tag by returning 0 or less. Its answer
        // is cut to the end of the text, so that the fills below stay inside the buffers.
        if (handler.fTagFoundHandler) {
            length = handler.fTagFoundHandler(kinds, text + at, at, length, sizeof(C) == 2, &t);
            if (length <= 0)
                return false;
            length = std::min(length, n - at);
        }
        if (operation == ttho_exclude) {
            std::fill_n(kinds + at, length, KIND_LEAVE_ALONE);
            blankTag(at, length);
            counted += length;
            return true;
        }
        // All characters of the tag get the same kind, from which the tag's index can be had again
        // by taking off the base.
        std::fill_n(kinds + at, length, uint16_t(KIND_KEPT_TAG_BASE + index));
        ++counted;
        if (storing && (t.FromSwapFile.isMediaTag || t.is_section_tag) && handler.BufsSectionStarts) {
            const QString found = handler.Above32PointerToWide(text + at, length);
            // FileBytePos is in bytes already; places in the buffer are in
            // characters, two bytes each in UTF-16.
            const int32_t character = at + firstValid;
            // Without a mapping function the characters are taken as of fixed width: in UTF-16,
            // character 20 of a buffer that starts at byte 1000 lies at 1000 + 20 * 2 = 1040.
            const int64_t position = handler.FileByteOfCharacter
                                         ? handler.FileByteOfCharacter(character)
                                         : int64_t(handler.FileBytePos) + int64_t(character) * int64_t(sizeof(C));
            if (keeping_log)
                AddToLogFile(found + QStringLiteral(" at ") + QString::number(position), false);
            handler.BufsSectionStarts->Add(found, position);
        }
        return true;
    }

    void plainTags()
    {
        for (const int32_t index : handler.ArrayOfNoWildcards[operation]) {
            const TextTagRec &t = tags[size_t(index)];
            if (!wanted(t))
                continue;
            const auto compare = compareOf(t);
            int32_t at = findFrom(text, 0, n, compare);
            while (at >= 0) {
                // Moves on by at least one character, so the loop advances even for a comparison
                // length of 0.
                int32_t next = at + std::max<int32_t>(1, t.tag_comparison_length);
                // Plain exclude tags are blanked here directly and do not pass through handle(),
                // so fTagFoundHandler is not asked about them.
                if (operation == ttho_exclude) {
                    const auto rest = restOf(t);
                    const int32_t closing = rest.empty() ? at + int32_t(compare.size())
                                                         : findFrom(text, at + int32_t(compare.size()), n, rest);
                    if (closing >= 0) {
                        const int32_t end = rest.empty() ? closing : closing + int32_t(rest.size());
                        std::fill_n(kinds + at, end - at, KIND_LEAVE_ALONE);
                        blankTag(at, end - at);
                        counted += end - at;
                        next = end;
                    } else {
                        // With no closing part further on, the text is left as it is, and the
                        // search resumes one character later.
                        next = at + 1;
                    }
                } else {
                    handle(t, index, at, tagLength(t, at, false));
                }
                at = findFrom(text, next, n, compare);
            }
        }
    }

    void wildcardTags()
    {
        // Tests each place against every wildcard tag, which costs more than a plain search, hence
        // the early return and the cheap tests of starter and literal part ahead of the full
        // match.
        const auto &withWildcards = handler.ArrayOfHasWildcards[operation];
        if (withWildcards.empty())
            return;
        const QString &starters = handler.ftag_starter_chars[operation];
        const QByteArray startersA = ansiOf(starters);
        for (int32_t at = 0; at < n - 1; ++at) {
            const uint32_t c = text[at];
            const bool starter = sizeof(C) == 2 ? starters.contains(QChar(char16_t(c)))
                                                : startersA.contains(char(uint8_t(c)));
            // When keeping, a place already marked as a tag is skipped, so what plainTags found
            // first stands. When excluding, tags already taken have become spaces and no longer
            // show their starter.
            if (!starter || (operation == ttho_keep && IsTagKind(kinds[at])))
                continue;
            for (const int32_t index : withWildcards) {
                const TextTagRec &t = tags[size_t(index)];
                if (!wanted(t) || !equalAt(text, at, n, compareOf(t)))
                    continue;
                const int32_t length = tagLength(t, at, true);
                // The first tag in list order that is taken wins the place, and the others are not
                // tried there.
                if (handle(t, index, at, length)) {
                    at += length - 1;
                    break;
                }
            }
        }
    }
};

// These specialisations pick the wide or the byte form of a pattern to suit the text. They must
// stay ahead of CheckBufferForTagFileMarkup, whose use of TTagScan makes the compiler need them.
template <>
std::basic_string_view<char16_t> TTagScan<char16_t>::compareOf(const TextTagRec &t) const
{
    return viewOf<char16_t>(t.compare_stringW);
}
template <>
std::basic_string_view<uint8_t> TTagScan<uint8_t>::compareOf(const TextTagRec &t) const
{
    return viewOfA<uint8_t>(t.compare_stringA);
}
template <>
std::basic_string_view<char16_t> TTagScan<char16_t>::restOf(const TextTagRec &t) const
{
    return viewOf<char16_t>(t.compare_string_restW);
}
template <>
std::basic_string_view<uint8_t> TTagScan<uint8_t>::restOf(const TextTagRec &t) const
{
    return viewOfA<uint8_t>(t.compare_string_restA);
}

}  // namespace

int32_t TTextTagHandler::CheckBufferForTagFileMarkup(TTagHandleOperation operation, bool Storing_Section_Positions,
                                                     void *fStartOfText, uint16_t *wchars, int32_t aTag_clearingLimit,
                                                     int32_t first_valid_character, int32_t n_characters,
                                                     std::vector<TUtf8Rewrite> *rewrites)
{
    // The result counts characters blanked for the exclude operation and tags marked for the keep
    // operation. It is 0 when there is no text, no kinds array or no starter character.
    if (keeping_log)
        AddToLogFile(QStringLiteral("tag starter : \"") + ftag_starter_chars[operation] + u'"', false);
    if (ftag_starter_chars[operation].isEmpty() || !fStartOfText || !wchars || n_characters <= 0)
        return 0;
    std::vector<TextTagRec> &tags = operation == ttho_keep ? ArrayOfTagfileTags : ArrayOfTagFileExcludeTags;
    int32_t counted = 0;
    // The caller's list may already hold entries, so only those added from here on are sorted.
    const size_t firstNoted = rewrites ? rewrites->size() : 0;
    const auto run = [&](auto *text, std::vector<TUtf8Rewrite> *noting) {
        using C = std::remove_pointer_t<decltype(text)>;
        TTagScan<C> scan{*this, operation, Storing_Section_Positions, text, wchars, aTag_clearingLimit,
                         first_valid_character, n_characters, tags, noting};
        // Plain tags go first because wildcardTags relies on their marks and blanks to leave those
        // places alone.
        scan.plainTags();
        scan.wildcardTags();
        counted = scan.counted;
    };
    if (fUse_Unicode)
        run(static_cast<char16_t *>(fStartOfText), rewrites);
    else
        run(static_cast<uint8_t *>(fStartOfText), nullptr);
    // Each tag is looked for over the whole text in turn: the places noted
    // go in increasing order.
    if (rewrites)
        SortUtf8Rewrites(*rewrites, firstNoted);
    if (keeping_log)
        AddToLogFile(QString::number(counted) + QStringLiteral(" blanked"), false);
    // Positions were added tag by tag, each over the whole text, so they need sorting before they
    // can be read in text order.
    if (operation == ttho_keep && Storing_Section_Positions && BufsSectionStarts)
        SortSectionTags(*BufsSectionStarts);
    return counted;
}

int32_t TTextTagHandler::CheckBufferForTranslationTags(void *fStartOfText, uint16_t *p, int32_t n_characters,
                                                       std::vector<TUtf8Rewrite> *rewrites)
{
    if (!fStartOfText || !p || n_characters <= 0)
        return 0;
    // The long form's place is filled with the short form and spaces: "&eacute;" becomes one
    // letter and seven spaces, still eight characters. Entries run in list order, so a later one
    // sees the text as earlier ones left it.
    int32_t replaced = 0;
    const auto run = [&](auto *text, auto longFormOf, auto shortFormOf) {
        using C = std::remove_pointer_t<decltype(text)>;
        for (size_t i = 0; i < ArrayOfTranslationTagfileTags.size(); ++i) {
            const TTranslateTagRec &t = ArrayOfTranslationTagfileTags[i];
            const auto longForm = longFormOf(i);
            int shortForm = shortFormOf(t);
            // An entry is passed over when it has no long form to look for or when its short form
            // cannot be written at this width.
            if (longForm.empty() || shortForm < 0)
                continue;
            const size_t noted = rewrites ? rewrites->size() : 0;
            for (int32_t at = findFrom(text, 0, n_characters, longForm); at >= 0;
                 at = findFrom(text, at + 1, n_characters, longForm)) {
                // Each unit is counted before any is written, so a pair
                // counts as one.
                if constexpr (sizeof(C) == 2) {
                    if (rewrites)
                        for (int32_t k = 0; k < int32_t(longForm.size()); ++k)
                            NoteUtf8Rewrite(*rewrites, at + k, Utf8BytesOfUnitAt(text, n_characters, at + k),
                                            k == 0 ? char16_t(shortForm) : u' ');
                }
                text[at] = C(shortForm);
                // The first place takes the short form's own kind, so it is treated as that
                // character, while the spaces after it are marked to be left alone.
                p[at] = t.short_C1;
                for (size_t k = 1; k < longForm.size(); ++k) {
                    text[at + int32_t(k)] = C(' ');
                    p[at + int32_t(k)] = KIND_LEAVE_ALONE;
                }
                ++replaced;
            }
            // Merged after each entry, so that the notes of this pass are joined with the earlier
            // ones before the next entry adds its own.
            if (rewrites && rewrites->size() > noted)
                MergeUtf8Rewrites(*rewrites, noted);
        }
    };
    if (fUse_Unicode) {
        run(static_cast<char16_t *>(fStartOfText),
            [this](size_t i) { return viewOf<char16_t>(ArrayOfTranslationTagfileTags[i].long_form); },
            [](const TTranslateTagRec &t) { return int(t.short_form); });
    } else {
        // Built once for the whole pass, and not for each entry or occurrence.
        const TCodePageTable page(CP_ACP);
        run(static_cast<uint8_t *>(fStartOfText),
            [this](size_t i) {
                return i < translationLongFormsA_.size() ? viewOfA<uint8_t>(translationLongFormsA_[i])
                                                         : std::basic_string_view<uint8_t>();
            },
            [&page](const TTranslateTagRec &t) {
                // A character the code page lacks, or one of two bytes, cannot
                // stand in one byte's place.
                uint8_t bytes[2];
                return page.isValid() && page.bytesOf(t.short_form, bytes) == 1 ? int(bytes[0]) : -1;
            });
    }
    return replaced;
}

void TTextTagHandler::CheckBufferForTextMarkerTags(void *fStartOfText, uint16_t *p, int32_t n_characters)
{
    // The counts are zeroed before the arguments are tested, so a call with no text reports none
    // and not the figures of the text before.
    TTagsFoundArray &counts = markerCounts();
    counts.fill(0);
    if (!fStartOfText || !p || n_characters <= 0)
        return;
    const auto run = [&](auto *text, auto formOf) {
        using C = std::remove_pointer_t<decltype(text)>;
        for (int code = SEGMENT_SENTENCE_START; code <= SEGMENT_SECTION_END; ++code) {
            const size_t slot = size_t(code - SEGMENT_SENTENCE_START);
            const TextMarkerTagrec &m = ArrayOfTextMarkers[slot];
            // Of the automatic markers only the sentence end is worked out here; the count of
            // another automatic one stays 0. That scan reads the kinds as they stand, so they must
            // be filled in beforehand.
            if (m.auto_process) {
                if (code == SEGMENT_SENTENCE_END)
                    counts[slot] = markSentenceEnds(text, p, n_characters, sizeof(C) == 2);
                continue;
            }
            // Covers empty markers and also those that begin with a wildcard, which have no
            // literal start to search for.
            if (m.tag_comparison_length <= 0)
                continue;
            if (keeping_log && sizeof(C) == 2)
                AddToLogFile(QStringLiteral("Unicode: ") + m.tag, false);
            // Only the first character carries the marker's code, and the others get the bare
            // marker kind, so a marker of several characters is met once by a later reader. The
            // length must be at least 1.
            const auto mark = [&](int32_t at, int32_t length) {
                p[at] = uint16_t(KIND_MARKER + code);
                std::fill_n(p + at + 1, length - 1, KIND_MARKER);
                ++counts[slot];
            };
            if (m.tag_wildcard_pos == 0) {
                // Named and not a temporary, because the view made from it is used through the
                // whole search. For wide text it is empty and the marker itself is viewed.
                const QByteArray formA = formOf(m.tag);
                const auto view = [&] {
                    if constexpr (sizeof(C) == 2)
                        return viewOf<char16_t>(m.tag);
                    else
                        return viewOfA<uint8_t>(formA);
                }();
                // The search resumes after the marker just found, so occurrences do not overlap.
                for (int32_t at = findFrom(text, 0, n_characters, view); at >= 0;
                     at = findFrom(text, at + int32_t(view.size()), n_characters, view))
                    mark(at, int32_t(view.size()));
                continue;
            }
            // Takes what lies between the literal start and the end. With position 3 in a marker
            // of 4 characters whose end is 1 long, this is mid(2, 4 - 2 - 1), the single wildcard
            // code.
            const QString section =
                m.tag.mid(m.tag_wildcard_pos - 1, m.tag.size() - (m.tag_wildcard_pos - 1) - m.tag_end.size());
            const QByteArray startA = formOf(m.tag_wildcards), endA = formOf(m.tag_end), sectionA = formOf(section);
            const auto pick = [&](const QString &w, const QByteArray &a) {
                if constexpr (sizeof(C) == 2) {
                    (void)a;
                    return viewOf<char16_t>(w);
                } else {
                    (void)w;
                    return viewOfA<uint8_t>(a);
                }
            };
            const auto start = pick(m.tag_wildcards, startA);
            const auto end = pick(m.tag_end, endA);
            const auto middle = pick(section, sectionA);
            int32_t at = findFrom(text, 0, n_characters, start);
            while (at >= 0) {
                const int32_t middleFrom = at + int32_t(start.size());
                int32_t next = at + 1;
                const int32_t closing = end.empty() ? -1 : findFrom(text, middleFrom, n_characters, end);
                if (closing >= 0 && fitLength(text, middleFrom, closing - middleFrom, middle) == closing - middleFrom) {
                    const int32_t length = closing + int32_t(end.size()) - at;
                    mark(at, length);
                    next = at + length;
                }
                at = findFrom(text, next, n_characters, start);
            }
        }
    };
    // The wide scan views the strings directly, so it is handed a function that returns nothing
    // and is spared the conversions.
    if (fUse_Unicode)
        run(static_cast<char16_t *>(fStartOfText), [](const QString &) { return QByteArray(); });
    else
        run(static_cast<uint8_t *>(fStartOfText), [](const QString &s) { return ansiOf(s); });
}

// Rewrites the prepared keep tags for text whose brackets have been replaced by one-character
// codes. Each replacement is one character for one, so the comparison lengths and wildcard
// positions remain right, and a second call changes nothing more.
void TConcordTextTagHandler::ConvertToTag_on_in_sw_symbols()
{
    // These replace the sets gathered during preparation, so from now on a wildcard keep tag is
    // tried only where the opening code stands.
    ftag_starter_chars[ttho_keep] = QString(QChar(OPENING_TAG_CODE));
    ftag_ender_chars[ttho_keep] = QString(QChar(CLOSING_TAG_CODE));
    for (TextTagRec &t : ArrayOfTagfileTags) {
        // A tag left out because it starts with a wildcard has an empty compare string, and
        // writing its first character would go past the end.
        if (t.compare_stringW.isEmpty())
            continue;
        t.compare_stringW[0] = QChar(OPENING_TAG_CODE);
        // The last character is changed only if it is the closing bracket: a prefix such as "<p"
        // ends in a letter that must stay.
        if (t.compare_stringW.back() == u'>')
            t.compare_stringW.back() = QChar(CLOSING_TAG_CODE);
        if (!t.wildcard_widestring_section.isEmpty()) {
            t.wildcard_widestring_section[0] = QChar(OPENING_TAG_CODE);
            if (t.wildcard_widestring_section.back() == u'>')
                t.wildcard_widestring_section.back() = QChar(CLOSING_TAG_CODE);
        }
        // The byte form is derived from the wide one and has to be made again after the change, or
        // 8-bit text would still be searched for the old brackets.
        t.compare_stringA = ansiOf(t.compare_stringW);
        // The text no longer ends its tags with '>', so a plain tag is now closed by the code.
        // Without this, tagLength would run past the tag's end or find none.
        t.switch_off_wchar = CLOSING_TAG_CODE;
    }
}
