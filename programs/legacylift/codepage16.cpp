/*
 * Maps code pages to language groups and back, brings a file's language and code page into force,
 * and builds the tables that rank characters for sorting. Everything works on the one shared
 * TLegacyUnitState. The main path is ReconcileCodePage, which sets the current language and code
 * page and calls LoadLanguageInfo; that parses the language's line into a TLanguageLine, copies
 * the result into the state and ends in SetCodePageCharTables, which calls BuildRankTables.
 * Language and code page have to be set before LoadLanguageInfo runs, because it reads both from
 * the state and not from its argument.
 */
#include "codepage16.h"

#include "chartables16.h"
#include "legacy_state.h"
#include "mdef_old16.h"
#include "mdefault16.h"
#include "resortlists16.h"

#include "outside/dont_remind_me_dlg.h"
#include "outside/myfilehandling.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

// Several pages share a group: 866 joins 1251 and 737 joins 1253. A page not listed here, 0 and
// 1252 included, counts as Western.
uint8_t CodePageToLanguageGroup(uint16_t codePage)
{
    switch (codePage) {
    case 1250:
        return Central_European;
    case 1251: case 866: case 8:
        return Cyrillic;
    case 1253: case 737:
        return Greek;
    case 1254:
        return Turkish;
    case 1257: case 771:
        return Baltic;
    default:
        return Western;
    }
}

// Gives Windows pages alone, so a round trip need not return the page it began with: 866 gives
// Cyrillic, and Cyrillic gives 1251.
uint16_t LanguageGroupCodePage(uint8_t group)
{
    switch (group) {
    case Greek:
        return 1253;
    case Cyrillic:
        return 1251;
    case Central_European:
        return 1250;
    case Baltic:
        return 1257;
    case Turkish:
        return 1254;
    default:
        return 1252;
    }
}

bool CodePageSuitsLanguage(uint16_t codePage, uint8_t language)
{
    auto oneOf = [codePage](std::initializer_list<uint16_t> pages) {
        return std::find(pages.begin(), pages.end(), codePage) != pages.end();
    };
    switch (language) {
    case Albanian: case Bosnian: case Croatian: case Czech: case Hungarian: case Polish: case Romanian:
    case Serbian: case Slovak: case Slovene: case Sorbian_Upper: case Sorbian_Lower:
        return oneOf({1250, 852});
    case Anglo_Saxon: case Basque: case Catalan: case Danish: case Dutch: case English: case Finnish: case French:
    case German: case Icelandic: case Italian: case Middle_English: case Norwegian: case Old_Norse: case Portuguese:
    case Spanish: case Swedish:
        return oneOf({0, 1252, 437, 850, 860, 863, 865});
    case Bulgarian: case ByeloRussian: case Macedonian: case Russian: case Serbian_1251: case Ukrainian:
        return oneOf({8, 866, 1251});
    case Estonian: case Latvian:
        return codePage == 1257;
    case Grek:
        return oneOf({737, 1253});
    case Lithuanian:
        return oneOf({1257, 771});
    case Turk:
        return codePage == 1254;
    default:
        // A language not named above has no fixed pages. It is matched with the number read from a
        // language line, so the answer depends on the last line loaded that carried one.
        return codePage == LegacyState().language_code_page;
    }
}

bool ReconcileCodePage(uint8_t &LanguageGroup, uint8_t &Language, uint16_t &CodePage)
{
    TLegacyUnitState &state = LegacyState();
    // This test comes before the comparison with the state, so an unsuitable page is replaced even
    // when it is already the current one.
    if (!CodePageSuitsLanguage(CodePage, Language)) {
        state.current_language = Language;
        LanguageGroup = LanguageGroupOf(Language);
        CodePage = LanguageGroupCodePage(LanguageGroup);
        state.current_code_page = CodePage;
        const QString text = QStringLiteral("Codepage reset to ") + QString::number(CodePage == 0 ? 1252 : CodePage)
                             + QStringLiteral(" to suit ") + language_names(Language);
        TellOldNote(text, TNoticeKind::Information, {nbOK, nbHelp}, help_codepage_reset);
    } else if (Language == state.current_language && CodePage == state.current_code_page
               && LanguageGroupOf(Language) == LanguageGroup) {
        SetCodePageCharTables(state.current_code_page);
        return false;
    }
    state.current_code_page = CodePage;
    state.current_language = Language;
    LanguageGroup = LanguageGroupOf(Language);
    state.current_group = LanguageGroup;
    // LoadLanguageInfo takes the language and the code page from the state, so the assignments
    // above have to come first. When it succeeds, current_group ends as the group of the code
    // page, set by SetCodePageCharTables.
    LoadLanguageInfo(LanguageGroup);
    return true;
}

void ReconcileCurrentCodePage()
{
    TLegacyUnitState &state = LegacyState();
    // Local copies go in, since ReconcileCodePage writes through its references; what it put into
    // force is read from the state afterwards.
    uint8_t group = state.current_group;
    uint8_t language = state.current_language;
    uint16_t codePage = state.current_code_page;
    ReconcileCodePage(group, language, codePage);
    uint8_t codePageGroup = CodePageToLanguageGroup(state.current_code_page);
    LoadLanguageInfo(codePageGroup);
}

void SetCodePageCharTables(uint16_t codePage)
{
    TLegacyUnitState &state = LegacyState();
    // Group and case partners have to be set before BuildRankTables, which reads both: with the
    // former group still in place, the partners would go into the wrong table.
    state.current_group = CodePageToLanguageGroup(codePage);
    CasePartnersOf(codePage, state.upper_partners, state.lower_partners);
    state.current_code_page = codePage;
    BuildRankTables();
}

namespace {

// Positions count from 1 and a zero byte marks an empty one. The result 0 means an order with
// nothing in it, for which the inner loop of rankFromOrder does not run.
int lastFilledPosition(const TSortOrder &order)
{
    for (int n = int(order.size()); n >= 1; --n) {
        if (order[size_t(n) - 1] != 0)
            return n;
    }
    return 0;
}

// The search runs downwards and stops at the first hit, so a character at positions 30 and 150
// gets rank 150. An absent character keeps what its entry already holds, so the table must be
// filled beforehand.
void rankFromOrder(TLegacyUnitState &state, int group, bool withPartners)
{
    const TSortOrder &order = state.sort_orders[size_t(group)];
    TRankTable &rank = state.rank_tables[size_t(group)];
    const int last = lastFilledPosition(order);
    for (int c = 32; c <= 255; ++c) {
        for (int p = last; p >= 1; --p) {
            if (order[size_t(p) - 1] != c)
                continue;
            rank[size_t(c) - 32] = uint8_t(p);
            if (withPartners) {
                // "A" is 65: at position 170 it writes 170 into entry 33, its own, and into entry
                // 65, that of "a" (97 - 32). Codes are taken in ascending order, so an "a" with a
                // position of its own comes later and replaces this value.
                if (c >= 'A' && c <= 'Z') {
                    rank[size_t(c)] = uint8_t(p);  // the partner c + 32, at entry c + 32 - 32
                } else {
                    const qsizetype place = state.upper_partners.indexOf(char(c));
                    if (place >= 0 && place < state.lower_partners.size()) {
                        const uint8_t partner = uint8_t(state.lower_partners[place]);
                        // The table starts at code 32; for a smaller partner the subtraction would
                        // wrap round to a huge index.
                        if (partner >= 32)
                            rank[size_t(partner) - 32] = uint8_t(p);
                    }
                }
            }
            break;
        }
    }
}

uint8_t rankOf(const TRankTable &rank, uint8_t c) { return rank[c < 32 ? 0 : size_t(c) - 32]; }

// One code per comma-separated item: a letter group's repeated order code
// counts once.
QByteArray encodedSeparatorCodes(const QByteArray &separators, const TRankTable &rank)
{
    QByteArray out;
    const QList<QByteArray> items = separators.split(',');
    for (QByteArray item : items) {
        // A list such as "ch,sh," ends in a comma and so splits into a last, empty item, for which
        // item[0] would not exist.
        if (item.isEmpty())
            continue;
        EncodeForSorting(item, rank);
        out.append(item[0]);
    }
    return out;
}

}  // namespace

// The passes build on one another: own values first, then the positions of every group, then the
// current group again with its case partners. Separators, equivalences and letter groups come last
// because they are encoded through the finished table.
void BuildRankTables()
{
    TLegacyUnitState &state = LegacyState();
    // Every group, Turkish included, starts from the codes' own values, so
    // that no character ever ranks as a terminator.
    for (int group = 0; group < language_group_count; ++group) {
        for (int c = 32; c <= 255; ++c)
            state.rank_tables[size_t(group)][size_t(c) - 32] = uint8_t(c);
    }
    for (int group = 0; group < language_group_count; ++group)
        rankFromOrder(state, group, false);
    const int current = state.current_group < language_group_count ? state.current_group : 0;
    rankFromOrder(state, current, true);

    const TRankTable &rank = state.rank_tables[size_t(current)];
    state.encoded_plain_separators = encodedSeparatorCodes(state.plain_separators, rank);
    state.encoded_paren_separators = encodedSeparatorCodes(state.paren_separators, rank);
    for (int k = 0; k < max_equivalences; ++k) {
        const equivalence_rec &plain = state.equivalences[size_t(k)];
        equivalence_rec &encoded = state.encoded_equivalences[size_t(k)];
        // Slots past the count are blanked, so that nothing stays behind from a language with more
        // equivalences.
        encoded = k < state.equivalence_count
                      ? equivalence_rec{rankOf(rank, plain.ch), rankOf(rank, plain.first), rankOf(rank, plain.second)}
                      : equivalence_rec{};
    }

    const TSortOrder &order = state.sort_orders[size_t(current)];
    for (special_sorts_rec &special : state.special_sorts) {
        const uint8_t c = special.sort_code;
        if (c == 0)
            continue;
        // parseItems gives a letter group the position after the letter before it, which is where
        // the next single letter goes. For the items A, B, CH, D the letters take 168, 169 and
        // 170, and CH has sort code 170; the entry with order 170 is D, so CH takes D's rank. If
        // no entry has that order, as when the group ends the line, the code stays as it is.
        for (const special_sorts_rec &other : state.special_sorts) {
            if (other.order != c || other.w.isEmpty())
                continue;
            const uint8_t first = uint8_t(other.w[0]);
            if (std::find(order.begin(), order.end(), first) != order.end() && first >= 32)
                special.sort_code = rankOf(rank, first);
            break;
        }
    }
}

namespace {

constexpr int langinfo_line_max = 800;
constexpr int item_length_limit = 11;  // an item of this many characters or more is refused

// What a language line puts in force, built apart and applied only when the
// whole line is good.
struct TLanguageLine {
    TSortOrder order{};
    std::array<special_sorts_rec, max_special_sorts> special_sorts{};
    uint16_t special_count = 0;
    // 255 and 0 span an empty range: the first letter group sets both ends through min and max,
    // and without one no character lies between them. The equivalence letters below work the same
    // way.
    uint8_t lowest_first_letter = 255;
    uint8_t highest_first_letter = 0;
    std::array<equivalence_rec, max_equivalences> equivalences{};
    uint16_t equivalence_count = 0;
    uint8_t lowest_equivalence_letter = 255;
    uint8_t highest_equivalence_letter = 0;
    QByteArray plain_separators;
    QByteArray paren_separators;
    // Empty when the line gives no number; the state then keeps the page it has.
    std::optional<uint16_t> language_code_page;
};

// Reads one line of at most langinfo_line_max characters (its line end
// dropped); tooLong tells of a longer one, whose rest is skipped.
bool readLine(QFile &file, QByteArray &line, bool &tooLong)
{
    line.clear();
    tooLong = false;
    if (file.atEnd())
        return false;
    for (;;) {
        // The two extra characters leave room for CR and LF, so a line of 800 comes in one piece
        // of 802. A line of 900 takes a second piece, which lifts the size above 802 and sets
        // tooLong; later pieces are read but not stored.
        QByteArray piece = file.readLine(langinfo_line_max + 2);
        if (piece.isEmpty())
            break;
        const bool ended = piece.endsWith('\n');
        if (!tooLong)
            line += piece;
        if (line.size() > langinfo_line_max + 2)
            tooLong = true;
        if (ended || file.atEnd())
            break;
    }
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    // Catches a line that fitted into one piece and is still too long: 801 characters and an LF
    // make 802, and 801 remain once the LF is gone.
    if (line.size() > langinfo_line_max)
        tooLong = true;
    // A line that is too long still counts as read, so LoadLanguageInfo can recognise its language
    // and report a wrong format instead of a missing language.
    return true;
}

// The name starts within the first five characters and is not the start of
// a longer numbered name ("Other 1" is not "Other 10").
bool isLanguageLine(const QByteArray &line, const QByteArray &name)
{
    for (qsizetype start = 0; start < 5; ++start) {
        if (line.mid(start, name.size()) != name)
            continue;
        const qsizetype behind = start + name.size();
        if (behind < line.size() && name.size() > 0 && std::isdigit(uint8_t(name.back()))
            && std::isdigit(uint8_t(line[behind])))
            continue;
        return true;
    }
    return false;
}

// "+" signs are dropped and "#" with one to three digits becomes the
// character of that code; a code of 0 or above 255 is refused.
bool expandCodes(QByteArray &items)
{
    items.replace("+", "");
    QByteArray out;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i] == '#' && i + 1 < items.size() && std::isdigit(uint8_t(items[i + 1]))) {
            int value = 0;
            qsizetype k = i + 1;
            // At most three digits are taken: "#2281" is character 228 followed by "1".
            for (; k < items.size() && k <= i + 3 && std::isdigit(uint8_t(items[k])); ++k)
                value = value * 10 + (items[k] - '0');
            if (value == 0 || value > 255)
                return false;
            out.append(char(value));
            i = k - 1;
        } else {
            out.append(items[i]);
        }
    }
    items = out;
    return true;
}

// A run of blanks and commas counts as one separator, so "a, b" gives two items and no empty one
// between them.
QList<QByteArray> splitItems(const QByteArray &items)
{
    QList<QByteArray> out;
    QByteArray current;
    for (char c : items) {
        if (c == ' ' || c == ',') {
            if (!current.isEmpty())
                out.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
        out.append(current);
    return out;
}

// Parses the items of a language line (what follows "]") into line; false
// at the first fault.
bool parseItems(QByteArray items, TLanguageLine &line)
{
    TrimPChar(items);
    // Codes are expanded before the split, so the length limit counts characters and not digits:
    // "#228#246" has length 2.
    if (!expandCodes(items))
        return false;
    const TSortOrder &builtIn = line.order;
    int position = 168;
    // A letter group that opens the line has no letter before it and follows "A" instead. The
    // search has to come before the items are read, because builtIn is line.order itself, which
    // they overwrite.
    int previousLetter = 0;
    for (int p = 1; p <= int(builtIn.size()); ++p) {
        if (builtIn[size_t(p) - 1] == 'A') {
            previousLetter = p;
            break;
        }
    }

    TSpecial_SortList list;
    QByteArray previousPlain;
    int itemCount = 0;
    for (const QByteArray &raw : splitItems(items)) {
        if (raw.size() >= item_length_limit)
            return false;
        if (raw.startsWith('{')) {
            // The form is "{x=yz}", with the three letters at 1, 3 and 4. Such an item is not
            // counted below and does not move position on, so a single letter that follows is
            // written to the same place.
            if (raw.size() != 6 || raw[2] != '=' || raw[5] != '}' || line.equivalence_count >= max_equivalences
                || position > 255)
                return false;
            const equivalence_rec entry{uint8_t(raw[1]), uint8_t(raw[3]), uint8_t(raw[4])};
            line.equivalences[line.equivalence_count++] = entry;
            line.order[size_t(position) - 1] = entry.ch;
            line.lowest_equivalence_letter = std::min(line.lowest_equivalence_letter, entry.ch);
            line.highest_equivalence_letter = std::max(line.highest_equivalence_letter, entry.ch);
            continue;
        }
        // Keeps the list within the size of special_sorts, which the last loop fills without a
        // check of its own.
        if (++itemCount > max_special_sorts)
            return false;
        const bool inParentheses = raw.size() >= 2 && raw.startsWith('(') && raw.endsWith(')');
        const QByteArray text = inParentheses ? raw.mid(1, raw.size() - 2) : raw;
        if (text.isEmpty())
            return false;
        // Both lists grow together, so the nth plain item belongs to the nth one in parentheses.
        // "c (d) (e)" gives "c,c," and "d,e,", since an item in parentheses does not replace
        // previousPlain.
        if (inParentheses && !previousPlain.isEmpty()) {
            line.plain_separators += previousPlain + ',';
            line.paren_separators += text + ',';
        }
        special_sorts_rec rec;
        rec.w = text.left(special_sort_text_max);
        if (text.size() == 1) {
            if (position > 255)
                return false;
            line.order[size_t(position) - 1] = uint8_t(text[0]);
            previousLetter = position;
            rec.order = uint8_t(position);
            ++position;
        } else {
            if (line.special_count >= max_letter_groups || previousLetter + 1 > 255)
                return false;
            rec.sort_code = uint8_t(previousLetter + 1);
            // A group's order is its number within the line, from 1, while a letter's order is its
            // position, from 168.
            rec.order = uint8_t(++line.special_count);
            line.lowest_first_letter = std::min(line.lowest_first_letter, uint8_t(text[0]));
            line.highest_first_letter = std::max(line.highest_first_letter, uint8_t(text[0]));
        }
        list.Add(new Tspecial_sorts_recHolder(rec));
        if (!inParentheses)
            previousPlain = text;
    }

    // Longest first puts the letter groups ahead of the single letters; then
    // each part is put in alphabetical order.
    TLegacyUnitState &state = LegacyState();
    // This pass covers the whole list and puts the groups at 0 to special_count - 1; the two
    // passes after it rely on that boundary.
    state.sort_ascending[0] = false;
    list.Resort(0, list.Count() - 1);
    state.sort_ascending[0] = true;
    if (line.special_count > 1)
        list.Resort(0, line.special_count - 1);
    list.Resort(line.special_count, list.Count() - 1);
    for (int k = 0; k < list.Count(); ++k)
        line.special_sorts[size_t(k)] = static_cast<Tspecial_sorts_recHolder *>(list.Items(k))->data;
    return true;
}

bool wrongFormat()
{
    ShowWrongFormat();
    return false;
}

}  // namespace

bool LoadLanguageInfo(uint8_t &Group)
{
    TLegacyUnitState &state = LegacyState();
    // Group is a result: the value passed in is not read.
    Group = LanguageGroupOf(state.current_language);
    // The file is looked for afresh each time: one copied into place during
    // a session is found. A file the user named is the only one read: its
    // lines decide how their old files were coded.
    const QStringList places = state.langinfo_named.isEmpty() ? state.langinfo_places : QStringList{state.langinfo_named};
    QFile file;
    for (const QString &place : places) {
        if (!QFileInfo(place).isFile())
            continue;
        file.setFileName(place);
        if (file.open(QIODevice::ReadOnly)) {
            state.langinfo_file_name = place;
            break;
        }
    }
    if (!file.isOpen()) {
        if (!state.langinfo_missing_told) {
            state.langinfo_missing_told = true;
            ShowCouldntFind(places.join(QStringLiteral("\ror\r")));
        }
        return false;
    }
    const QString fileName = state.langinfo_file_name;
    // A run says which file its old lists were read by (once: the run keeps
    // each note once).
    if (state.note_sink)
        state.note_sink(QStringLiteral("language information read from ") + FileNameForDisplay(fileName));
    const QByteArray name = language_names(state.current_language).toLatin1();
    QByteArray text;
    bool found = false;
    bool tooLong = false;
    while (readLine(file, text, tooLong)) {
        if (isLanguageLine(text, name)) {
            found = true;
            break;
        }
    }
    if (!found) {
        TellOldNote(QString::fromLatin1(name) + QStringLiteral(" info. not found in\r") + fileName, TNoticeKind::Error,
                    {nbOK, nbHelp}, help_language_not_found);
        return false;
    }
    // The character routines stop at the first zero, so a line with one inside would be read in
    // part.
    if (tooLong || text.contains('\0'))
        return wrongFormat();
    TrimPChar(text);

    TLanguageLine line;
    line.order = state.sort_orders[Group];
    // Positions 1 to 48 are repeated at 121 to 168. Ranks go by the last position, so these
    // characters now rank from 121 upwards; the line's first single letter then takes over 168.
    std::copy_n(line.order.begin(), 48, line.order.begin() + 120);
    const qsizetype bracket = text.indexOf(']');
    if (bracket < 0)
        return wrongFormat();
    // The number is sought in the four characters before "]": "[1252]" gives 1252, and "[ 850]"
    // gives 850 after trimming. Anything but digits leaves the page unset, and the line is still
    // accepted.
    const QByteArray number = text.mid(std::max<qsizetype>(0, bracket - 4), std::min<qsizetype>(4, bracket)).trimmed();
    bool isNumber = !number.isEmpty();
    for (char c : number)
        isNumber = isNumber && std::isdigit(uint8_t(c));
    if (isNumber)
        line.language_code_page = uint16_t(number.toUInt());
    if (!parseItems(text.mid(bracket + 1), line))
        return wrongFormat();

    // The copying waits until the whole line has been parsed, and the rank tables wait for the
    // copying, since BuildRankTables reads these fields from the state.
    state.sort_orders[Group] = line.order;
    state.special_sorts = line.special_sorts;
    state.special_count = line.special_count;
    state.lowest_first_letter = line.lowest_first_letter;
    state.highest_first_letter = line.highest_first_letter;
    state.equivalences = line.equivalences;
    state.equivalence_count = line.equivalence_count;
    state.lowest_equivalence_letter = line.lowest_equivalence_letter;
    state.highest_equivalence_letter = line.highest_equivalence_letter;
    state.plain_separators = line.plain_separators;
    state.paren_separators = line.paren_separators;
    if (line.language_code_page)
        state.language_code_page = *line.language_code_page;
    SetCodePageCharTables(state.current_code_page);
    return true;
}
