/*
 * Encodes words of single-byte code pages so that they sort in a language's own order, and
 * compares and decodes them. Compact text tables are expanded into sort orders and case pairs.
 * EncodeForSorting replaces characters by ranks and letter groups by a group code, in place and
 * without changing the length, and DecodeSortedWord reverses this. SortCompare takes encoded
 * words, forwards or from the end, and in alphabetical mode weighs letter groups, separators and
 * equivalences too. These come from LegacyState, so its settings must stay the same between
 * encoding, comparing and decoding.
 */
#include "chartables16.h"

#include <QList>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Reads a table written as the codes are listed: numbers, single letters
// "A" to "Z" (themselves), and ranges "192-223" or "A-Z".
std::vector<uint8_t> codes(const char *list)
{
    std::vector<uint8_t> out;
    // simplified() reduces runs of blanks to one, so the split gives no empty tokens between
    // codes.
    const QList<QByteArray> tokens = QByteArray(list).simplified().split(' ');
    auto value = [](const QByteArray &token) {
        if (token.size() == 1 && token[0] >= 'A' && token[0] <= 'Z')
            return int(uint8_t(token[0]));
        return token.toInt();
    };
    for (const QByteArray &token : tokens) {
        const qsizetype dash = token.indexOf('-');
        // Both ends of a range belong to it: "192-223" gives 32 codes. The counter is an int
        // because a uint8_t would wrap after 255 and never pass a range that ends there.
        if (dash > 0) {
            const int from = value(token.left(dash));
            const int to = value(token.mid(dash + 1));
            for (int c = from; c <= to; ++c)
                out.push_back(uint8_t(c));
        } else if (!token.isEmpty()) {
            out.push_back(uint8_t(value(token)));
        }
    }
    return out;
}

// Every group begins with the blank and the codes 33-64, 91-96 and 123-126.
const char *const common_start = "32-64 91-96 123-126";

// From position 44 on, by group; group 5 sorts as group 0.
const char *const group_orders[5] = {
    "169 163 162 165 A 192 193 194 195 196 197 198 B C 199 D 208 E 200 201 202 F G H I 204 205 206 207 J K L M N "
    "209 O 210 211 212 213 214 216 P Q R S T U 217 218 219 220 V W X Y 221 Z",
    "169 163 165 A-Z 193 162 182 194 195 196 197 184 198 199 185 200 201 186 218 202 203 204 205 206 207 188 143 "
    "208 209 210 211 138 212 213 190 219 214 215 216 217 191",
    "169 163 162 165 A-Z 192-223 189 170 140 138 161 163 165 168",
    "169 A 165 193 194 195 196 B C 198 199 200 D 207 208 E 201 202 203 204 F G H I 205 206 J K L 197 163 188 M N "
    "209 210 O 211 212 213 214 P Q R 192 216 S 170 138 140 T 141 222 U 217 218 219 220 V W X Y 221 Z 175 142 143",
    "169 A 192 194 196 197 175 B C 195 200 D E 198 199 201 203 F G 204 H I 193 206 J K 205 L 207 217 M N 209 210 O "
    "211 212 213 214 P Q R 170 S 208 218 T U 216 219 220 V W X Y Z 202 221 222",
};

// Both strings are lists for codes(), paired by place: in page 437 the first upper code 196
// belongs to the first lower code 228. Inserting a code in one list alone shifts every pair after
// it.
struct TCasePartners {
    uint16_t codePage;
    const char *upper;
    const char *lower;
};

const TCasePartners case_partners[] = {
    {1252, "192-214 216-223 140 138 159", "224-246 248-254 223 156 154 255"},
    {8, "192-223 168 170 165 175 175", "224-255 184 186 181 191 191"},
    {437, "196-199 201 209 214 220", "228-231 233 241 246 252"},
    {737, "193-219 188 190 191 162 184-186", "225-254 220-223"},
    {771, "192 200 198 203 193 208 216 219 222", "224 232 230 235 225 240 248 251 254"},
    {850, "192 193 196 194 195 197-199 201 200 202 203 205 204 207 206 209 211 210 214 212 213 216 218 220 219 217 "
          "221 208 222",
     "224 225 228 226 227 229-231 233 232 234 235 237 236 239 238 241 243 242 246 244 245 248 250 252 251 249 253 "
     "240 254"},
    {852, "65 193 196 194 65 67 199 67 68 68 69 201 203 69 205 206 76 76 76 214 211 214 212 78 78 82 82 83 83 83 84 "
          "84 85 220 218 220 89 90 90 90",
     "97 225 228 226 97 99 231 99 100 100 101 233 235 101 237 238 108 108 108 246 243 246 244 110 110 114 114 115 "
     "115 115 116 116 117 252 250 252 121 122 122 122"},
    {860, "193 195 194 192 199 201 200 202 204 205 209 211 213 210 212 217 218 220",
     "225 227 226 224 231 233 232 234 236 237 241 243 245 242 244 249 250 252"},
    {863, "194 192 199 201 200 202 203 207 206 212 217 219 220", "226 224 231 233 232 234 235 239 238 244 249 251 252"},
    {865, "198 196 197 199 201 209 216 214 220", "230 228 229 231 233 241 248 246 252"},
    {866, "192-197 168 198-220 211 222 223 45", "224-229 184 230-255 45"},
    {1250, "165 193-196 198-208 197 163 188 209-214 216 192 217-221 170 138 140 222 141-143 175",
     "185 225-228 230-240 229 179 190 241-246 248 224 249-253 186 154 156 254 157-159 191"},
    {1251, "128 129 138 140-143 161 163 165 168 170 175 178 189 192-223",
     "144 131 154 156-159 162 188 180 184 186 191 179 190 224-255"},
    {1253, "193-219 188 190 191 162 184-186 213 201", "225-254 220-224 192"},
    {1257, "192-214 216-222 170 175", "224-246 248-254 186 191"},
};

QByteArray toBytes(const std::vector<uint8_t> &list)
{
    return QByteArray(reinterpret_cast<const char *>(list.data()), qsizetype(list.size()));
}

// A zero byte ends the text even when the array is longer, which lets the comparisons use code 0
// for "past the end of the word".
qsizetype textLength(const QByteArray &text) { return qstrnlen(text.constData(), text.size()); }

// Plain char may be signed; without the cast code 200 could come out as -56 and sort before every
// ASCII code.
uint8_t at(const QByteArray &text, qsizetype i) { return uint8_t(text[i]); }

// The letter group numbered c (c below 32), or null.
const special_sorts_rec *letterGroup(const TLegacyUnitState &state, uint8_t c)
{
    // 0 marks the end of a word, so it can't be the code of a group.
    if (c == 0 || c >= 32)
        return nullptr;
    const int count = std::min<int>(state.special_count, max_special_sorts);
    for (int k = 0; k < count; ++k) {
        // Empty groups are passed over. DecodeSortedWord moves on by the length of the group it
        // gets, so an empty one would keep it in its loop for ever.
        if (state.special_sorts[size_t(k)].order == c && !state.special_sorts[size_t(k)].w.isEmpty())
            return &state.special_sorts[size_t(k)];
    }
    return nullptr;
}

// Keeps control codes out of decoded text, above all a zero, which would cut the word short for
// textLength.
uint8_t printable(uint8_t c) { return c < 32 ? uint8_t('?') : c; }

}  // namespace

TSortOrder BuiltInSortOrder(uint8_t group)
{
    // 32-64 gives 33 codes, 91-96 six and 123-126 four, 43 in all, so the group's own order starts
    // at position 44.
    std::vector<uint8_t> list = codes(common_start);
    // Any group number from 5 up takes order 0.
    const std::vector<uint8_t> rest = codes(group_orders[group < 5 ? group : 0]);
    list.insert(list.end(), rest.begin(), rest.end());
    TSortOrder order{};
    // Copies no more than the array holds; places the list doesn't reach stay 0, which
    // DecodeSortedWord shows as "?".
    std::copy_n(list.begin(), std::min(list.size(), order.size()), order.begin());
    return order;
}

void CasePartnersOf(uint16_t codePage, QByteArray &upper, QByteArray &lower)
{
    // Cleared first, so a code page that isn't in the table leaves both lists empty.
    upper.clear();
    lower.clear();
    // Page 0 is taken as 1252.
    const uint16_t page = codePage == 0 ? 1252 : codePage;
    for (const TCasePartners &table : case_partners) {
        if (table.codePage == page) {
            upper = toBytes(codes(table.upper));
            lower = toBytes(codes(table.lower));
            return;
        }
    }
}

QList<uint16_t> CasePartnerCodePages()
{
    QList<uint16_t> pages;
    for (const TCasePartners &table : case_partners)
        pages.append(table.codePage);
    return pages;
}

void DecodeSortedWord(QByteArray &Text, const TSortOrder &SortOrder)
{
    const TLegacyUnitState &state = LegacyState();
    const qsizetype length = textLength(Text);
    const bool groups = state.special_count > 0;
    qsizetype i = 0;
    while (i < length) {
        const uint8_t c = at(Text, i);
        if (groups) {
            if (const special_sorts_rec *group = letterGroup(state, c)) {
                // Encoding wrote the group's code once for each of its bytes, so one step takes
                // that many codes back. The minimum keeps a word that was cut inside a group from
                // being written past its end.
                const qsizetype n = std::min<qsizetype>(group->w.size(), length - i);
                for (qsizetype k = 0; k < n; ++k)
                    Text[i + k] = char(printable(at(group->w, k)));
                i += n;
                continue;
            }
        }
        // Ranks count from 1 and the array from 0. c is at least 1 here, because the length stops
        // at the first zero byte.
        Text[i] = char(printable(SortOrder[size_t(c) - 1]));
        ++i;
    }
}

void EncodeForSorting(QByteArray &Text, const TRankTable &RankTable)
{
    const TLegacyUnitState &state = LegacyState();
    const qsizetype length = textLength(Text);
    const int groupCount = std::min<int>(state.special_count, max_special_sorts);
    qsizetype i = 0;
    while (i < length) {
        const uint8_t c = at(Text, i);
        // Only a byte in this range can begin a group, so the bounds must take in the first byte
        // of every group, or that group is never matched.
        if (groupCount > 0 && c >= state.lowest_first_letter && c <= state.highest_first_letter) {
            const special_sorts_rec *best = nullptr;
            for (int k = 0; k < groupCount; ++k) {
                const special_sorts_rec &group = state.special_sorts[size_t(k)];
                const qsizetype size = group.w.size();
                // The longest match wins, and of equal lengths the first. With groups "sc" and
                // "sch", the text "schon" takes "sch". Groups under two bytes and those longer
                // than the rest of the word don't count.
                if (size < 2 || (best && size <= best->w.size()) || size > length - i)
                    continue;
                if (std::memcmp(Text.constData() + i, group.w.constData(), size_t(size)) == 0)
                    best = &group;
            }
            if (best) {
                // Every byte of the group gets the same code, so the word keeps its length and can
                // be decoded in place.
                for (qsizetype k = 0; k < best->w.size(); ++k)
                    Text[i + k] = char(best->order);
                i += best->w.size();
                continue;
            }
        }
        // Control characters (a tab in an old line) rank as the blank, not
        // before the table.
        Text[i] = char(RankTable[c < 32 ? 0 : size_t(c) - 32]);
        ++i;
    }
}

uint8_t SpecialSortCode(uint8_t c)
{
    const special_sorts_rec *group = letterGroup(LegacyState(), c);
    // A sort_code of 0 counts as not set; c then comes back unchanged, as it does when it names no
    // group.
    return group && group->sort_code != 0 ? group->sort_code : c;
}

namespace {

// One code of a word on its way through the alphabetical comparison.
struct TJudgedCode {
    uint8_t code = 0;      // after the letter-group replacement
    bool letterGroup = false;
    bool equivalence = false;
    uint8_t second = 0;    // the second character an equivalence stands for
    // The code that ranks the word: the plain partner of a separator, the first character of an
    // equivalence, or otherwise the code itself. Codes with the same base tie.
    int base = 0;
};

// Applies the replacements in a fixed order: letter group, then separator, then equivalence. A
// separator that is found returns at once, so it is never also an equivalence.
TJudgedCode judge(const TLegacyUnitState &state, uint8_t c)
{
    TJudgedCode judged;
    judged.code = c;
    if (const special_sorts_rec *group = letterGroup(state, c)) {
        judged.code = group->sort_code;
        judged.letterGroup = true;
    }
    judged.base = judged.code;
    const qsizetype paren = state.encoded_paren_separators.indexOf(char(judged.code));
    // The two separator lists are parallel: the third paren separator takes the third plain one as
    // its base. The size test covers a plain list that is shorter.
    if (judged.code != 0 && paren >= 0 && paren < state.encoded_plain_separators.size()) {
        judged.base = at(state.encoded_plain_separators, paren);
        return judged;
    }
    const int equivalences = std::min<int>(state.equivalence_count, max_equivalences);
    for (int k = 0; k < equivalences; ++k) {
        const equivalence_rec &entry = state.encoded_equivalences[size_t(k)];
        if (entry.ch == judged.code) {
            judged.base = entry.first;
            judged.equivalence = true;
            judged.second = entry.second;
            break;
        }
    }
    return judged;
}

// Decided ends the comparison with the result given. Tie lets it go on, and its result counts only
// if nothing later decides.
enum class TVerdict { Decided, Tie };

// Steps 3 to 5 of the alphabetical comparison for two codes that differ.
TVerdict compareAlphabetically(const TLegacyUnitState &state, uint8_t a, uint8_t b, const TSortOrder &order,
                               int &result, TJudgedCode &ja, TJudgedCode &jb)
{
    // The end of a word sorts before any code, so a word that begins a longer one comes first.
    // Both can't be 0, since the callers pass only codes that differ.
    if (a == 0) {
        result = -1;
        return TVerdict::Decided;
    }
    if (b == 0) {
        result = 1;
        return TVerdict::Decided;
    }
    ja = judge(state, a);
    jb = judge(state, b);
    if (!ja.letterGroup && !jb.letterGroup) {
        // The ranks are turned back into characters here; when both are below 128, the character
        // codes decide and not the ranks.
        const uint8_t charA = order[size_t(a) - 1];
        const uint8_t charB = order[size_t(b) - 1];
        if (charA < 128 && charB < 128) {
            // The same character under two codes (the copied punctuation
            // block) ties and the comparison goes on.
            if (charA != charB) {
                result = int(charA) - int(charB);
                return TVerdict::Decided;
            }
            // Dropping the flags keeps forwardAlphabetical from lining up a second character after
            // this kind of tie.
            ja.equivalence = jb.equivalence = false;
            result = int(a) - int(b);
            return TVerdict::Tie;
        }
    }
    if (ja.base != jb.base) {
        result = ja.base - jb.base;
        return TVerdict::Decided;
    }
    if (ja.letterGroup || jb.letterGroup) {
        // On equal bases a letter group sorts before a single character.
        result = ja.letterGroup == jb.letterGroup ? 0 : (ja.letterGroup ? -1 : 1);
        return TVerdict::Decided;
    }
    result = int(ja.code) - int(jb.code);
    return TVerdict::Tie;
}

// Going forwards, after a tie of base codes an equivalence stands for both
// of its characters: its second character is compared with the other word's
// next code before the word moves on, so "{c=xy}" lines up with "xy".
int forwardAlphabetical(const TLegacyUnitState &state, const QByteArray &A, const QByteArray &B, qsizetype start,
                        const TSortOrder &order)
{
    const qsizetype lengthA = textLength(A);
    const qsizetype lengthB = textLength(B);
    qsizetype ia = start;
    qsizetype ib = start;
    // -1 means nothing is waiting. Comparing "c" with "xy" under "c=xy": c ties with x and y waits
    // for the first word; y then meets y while only the second word moves on; both words end
    // together and the first difference decides.
    int pendingA = -1;
    int pendingB = -1;
    int firstDifference = 0;
    for (;;) {
        const uint8_t a = pendingA >= 0 ? uint8_t(pendingA) : (ia < lengthA ? at(A, ia) : 0);
        const uint8_t b = pendingB >= 0 ? uint8_t(pendingB) : (ib < lengthB ? at(B, ib) : 0);
        const bool fromPendingA = pendingA >= 0;
        const bool fromPendingB = pendingB >= 0;
        // Cleared after reading, so a waiting character is used for one round only.
        pendingA = pendingB = -1;
        if (a == b) {
            if (a == 0)
                return firstDifference;
        } else {
            int result = 0;
            TJudgedCode ja;
            TJudgedCode jb;
            if (compareAlphabetically(state, a, b, order, result, ja, jb) == TVerdict::Decided)
                return result;
            // Only the earliest tie is kept; later ones can't overrule it.
            if (firstDifference == 0)
                firstDifference = result;
            // When both codes are equivalences, neither is expanded and both words simply move on.
            if (ja.equivalence && !jb.equivalence)
                pendingA = ja.second;
            else if (jb.equivalence && !ja.equivalence)
                pendingB = jb.second;
        }
        if (!fromPendingA)
            ++ia;
        if (!fromPendingB)
            ++ib;
    }
}

// Going backwards, the comparison goes on code by code over the shorter
// word after a tie (an equivalence is not expanded); when nothing more
// decides, the first difference does.
int reverseAlphabetical(const TLegacyUnitState &state, const QByteArray &A, const QByteArray &B, qsizetype from,
                        const TSortOrder &order)
{
    const qsizetype lengthA = textLength(A);
    const qsizetype lengthB = textLength(B);
    const qsizetype shorter = std::min(lengthA, lengthB);
    int firstDifference = 0;
    // k counts from the end, 1 being the last code, so words are lined up at their ends.
    for (qsizetype k = from; k <= shorter; ++k) {
        const uint8_t a = at(A, lengthA - k);
        const uint8_t b = at(B, lengthB - k);
        if (a == b)
            continue;
        int result = 0;
        TJudgedCode ja;
        TJudgedCode jb;
        if (compareAlphabetically(state, a, b, order, result, ja, jb) == TVerdict::Decided)
            return result;
        if (firstDifference == 0)
            firstDifference = result;
    }
    // Not 0 when called from SortCompare: from is then a place where the codes differ, and a tie
    // between different codes leaves a nonzero result.
    return firstDifference;
}

}  // namespace

int SortCompare(const QByteArray &A, const QByteArray &B, bool Reverse, int Mode, const TSortOrder &SortOrder)
{
    const TLegacyUnitState &state = LegacyState();
    const qsizetype lengthA = textLength(A);
    const qsizetype lengthB = textLength(B);
    if (!Reverse) {
        qsizetype i = 0;
        // Skips the common beginning; equal codes need no judging, so the alphabetical comparison
        // can start at the first difference.
        for (;; ++i) {
            const uint8_t a = i < lengthA ? at(A, i) : 0;
            const uint8_t b = i < lengthB ? at(B, i) : 0;
            if (a != b)
                break;
            if (a == 0)
                return 0;
        }
        if (Mode != compare_alphabet) {
            const uint8_t a = i < lengthA ? at(A, i) : 0;
            const uint8_t b = i < lengthB ? at(B, i) : 0;
            // In the other modes the first differing rank decides. A word that has ended counts as
            // 0, so the shorter one comes first.
            return int(a) - int(b);
        }
        return forwardAlphabetical(state, A, B, i, SortOrder);
    }
    const qsizetype shorter = std::min(lengthA, lengthB);
    qsizetype k = 1;
    while (k <= shorter && at(A, lengthA - k) == at(B, lengthB - k))
        ++k;
    // The whole shorter word is the ending of the longer one, so length decides: "ing" comes
    // before "sing", and equal words give 0.
    if (k > shorter)
        return int(lengthA - lengthB);
    if (Mode != compare_alphabet)
        return int(at(A, lengthA - k)) - int(at(B, lengthB - k));
    return reverseAlphabetical(state, A, B, k, SortOrder);
}

int WordStartAt(const QByteArray &text, int p)
{
    const qsizetype length = textLength(text);
    // A negative p searches from the beginning.
    for (qsizetype i = std::max(p, 0); i < length; ++i) {
        const uint8_t c = at(text, i);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 128 || c <= '9')
            return int(i);
    }
    // The length as result means that no start was found, also when p lies past the end.
    return int(length);
}
