/*
 * Turns character and n-gram counts into rows that can be sorted and copied as tab-separated text.
 * N-grams first gather in a tree, where the same text at the same word position shares one record;
 * FillList then walks the tree, copies each record into a list and adds up the total. A row keeps
 * a pointer to its list and reads the total from there for its percentage, so totals must be
 * complete before rows become text. For sorting, SetBase stores the key of one row and
 * CompareWithBase measures other rows against it, both choosing the key by the same sort kind.
 */
#include "programs/glyphcensus/glyphcensus_lists.h"

#include "outside/generalruntime_const.h"
#include "outside/my_string_functions.h"
#include "outside/sysutils_format.h"
#include "outside/useful_classes.h"

#include <QLatin1Char>

#include <unicode/uchar.h>

namespace {

// Compares instead of subtracting: a difference of 64-bit counts can overflow, and cutting it down
// to int can lose it, as 2^32 - 0 would become 0.
int CompareInt64(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

int Sign(int32_t c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

// The run-time's quoting: single quotes around, any quote inside doubled.
QString Quoted(const QString &text)
{
    QString inner = text;
    // Changes the copy in place; the text ' (one quote) comes back as four quotes.
    inner.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

}  // namespace

QString GeneralCategoryName(char32_t code)
{
    switch (u_charType(UChar32(code))) {
    case U_UPPERCASE_LETTER: return QStringLiteral("UppercaseLetter");
    case U_LOWERCASE_LETTER: return QStringLiteral("LowercaseLetter");
    case U_TITLECASE_LETTER: return QStringLiteral("TitlecaseLetter");
    case U_MODIFIER_LETTER: return QStringLiteral("ModifierLetter");
    case U_OTHER_LETTER: return QStringLiteral("OtherLetter");
    case U_NON_SPACING_MARK: return QStringLiteral("NonSpacingMark");
    case U_COMBINING_SPACING_MARK: return QStringLiteral("SpacingCombiningMark");
    case U_ENCLOSING_MARK: return QStringLiteral("EnclosingMark");
    case U_DECIMAL_DIGIT_NUMBER: return QStringLiteral("DecimalDigitNumber");
    case U_LETTER_NUMBER: return QStringLiteral("LetterNumber");
    case U_OTHER_NUMBER: return QStringLiteral("OtherNumber");
    case U_SPACE_SEPARATOR: return QStringLiteral("SpaceSeparator");
    case U_LINE_SEPARATOR: return QStringLiteral("LineSeparator");
    case U_PARAGRAPH_SEPARATOR: return QStringLiteral("ParagraphSeparator");
    case U_CONTROL_CHAR: return QStringLiteral("Control");
    case U_FORMAT_CHAR: return QStringLiteral("Format");
    case U_PRIVATE_USE_CHAR: return QStringLiteral("PrivateUse");
    case U_SURROGATE: return QStringLiteral("Surrogate");
    case U_DASH_PUNCTUATION: return QStringLiteral("DashPunctuation");
    case U_START_PUNCTUATION: return QStringLiteral("OpenPunctuation");
    case U_END_PUNCTUATION: return QStringLiteral("ClosePunctuation");
    case U_CONNECTOR_PUNCTUATION: return QStringLiteral("ConnectorPunctuation");
    case U_OTHER_PUNCTUATION: return QStringLiteral("OtherPunctuation");
    case U_INITIAL_PUNCTUATION: return QStringLiteral("InitialQuotePunctuation");
    case U_FINAL_PUNCTUATION: return QStringLiteral("FinalQuotePunctuation");
    case U_MATH_SYMBOL: return QStringLiteral("MathSymbol");
    case U_CURRENCY_SYMBOL: return QStringLiteral("CurrencySymbol");
    case U_MODIFIER_SYMBOL: return QStringLiteral("ModifierSymbol");
    case U_OTHER_SYMBOL: return QStringLiteral("OtherSymbol");
    default: return QStringLiteral("Unassigned");
    }
}

QString CharKindText(const TCharDataRec &rec)
{
    switch (rec.charkind) {
    case c_letter: return _MVLetter;
    case c_digit: return _MVDigit;
    case c_punct: return _MVPunctuation;
    case c_other: return rec.wd_class;
    // c_control ends here, so its column in a copied line stays empty.
    default: return {};
    }
}

QString PercentText(int64_t freq, int64_t total)
{
    // Multiplies as double because freq * 100 could overflow 64-bit integers. 1 of 8 gives 12.5;
    // with a total of 0, a freq of 3 gives 300.
    const double percent = total > 0 ? double(freq) * 100.0 / double(total) : double(freq) * 100.0;
    return Format(QStringLiteral("%.2n %%"), {percent});
}

QString WordPositionText(TInitialMedialFinal position)
{
    switch (position) {
    case word_initial: return _MVWordInitial;
    case word_medial: return _MVWordMedial;
    default: return _MVWordFinal;
    }
}

// ---------------------------------------------------------------- characters

QString TCharDataHolder::AsCopyLine() const
{
    const QChar tab(u'\t');
    // Above 32 the character stands between blanks inside the quotes, so a quote character becomes
    // ' '' '. Codes up to 32 pass code_name through unchanged; a raw tab there would add a column.
    const QString name = data.code_number > 32 ? Quoted(QLatin1Char(' ') + data.code_name + QLatin1Char(' '))
                                               : data.code_name;
    const int64_t total = fPatrao ? fPatrao->total_characters : 0;
    QString line = QString::number(data.code_number) + tab + name + tab + PercentText(data.freq, total) + tab
                   + CharKindText(data) + tab + QString::number(data.freq) + tab;
    // Other kinds than letters get the tabs without numbers, so every row has the same columns.
    // The tab after the frequency and the one before each number leave one empty column between
    // them.
    for (int p = 1; p <= 8; ++p) {
        line += tab;
        if (data.charkind == c_letter)
            line += QString::number(data.word_positions[size_t(p)]);
    }
    return line;
}

void TCharDataList::Clear()
{
    // The total goes with the rows. If it stayed, refilling the list with the same text would
    // double it and halve every percentage.
    total_characters = 0;
    T3SortYieldingList::Clear();
}

// Fills base_int or base_str, whichever the sort kind uses; the other keeps its old value.
void TCharDataList::SetBase(const TCharDataHolder &item, int /*which*/)
{
    const TCharDataRec &r = item.data;
    switch (currentsort[size_t(CurrentKey())]) {
    case 0: base_int = r.code_number; break;
    case 1: base_str = r.code_name; break;
    case 2: base_int = r.charkind; break;
    case 3:
    case 4: base_int = r.freq; break;
    // The clamp keeps the index inside the array: a position_to_sort of 0 sorts by position 1, and
    // 12 by position 10.
    case 5: base_int = r.word_positions[size_t(std::clamp(position_to_sort, 1, 10))]; break;
    default: break;
    }
}

// Negative when item sorts before the stored base. Its cases must match those of SetBase, or a row
// is measured against a stale key.
int TCharDataList::CompareWithBase(const TCharDataHolder &item)
{
    const TCharDataRec &r = item.data;
    switch (currentsort[size_t(CurrentKey())]) {
    case 0: return CompareInt64(r.code_number, base_int);
    case 1: return Sign(Compare2Strings(r.code_name, base_str));
    case 2: return CompareInt64(r.charkind, base_int);
    case 3:
    case 4: return CompareInt64(r.freq, base_int);
    case 5: return CompareInt64(r.word_positions[size_t(std::clamp(position_to_sort, 1, 10))], base_int);
    default: return 0;
    }
}

QString TCharDataList::CopyLine(int i) const
{
    if (i < 0 || i >= Count())
        return {};
    return Items(i)->AsCopyLine();
}

// ---------------------------------------------------------------- n-grams

QString TChargramHolder::AsTextLine() const
{
    const QChar tab(u'\t');
    const int64_t total = fPatrao ? fPatrao->total_chargrams : 0;
    return data.chargram + tab + QString::number(data.freq) + tab + PercentText(data.freq, total) + tab
           + WordPositionText(data.word_position);
}

void TCharGramList::Clear()
{
    total_chargrams = 0;
    T3SortYieldingList::Clear();
}

// Word positions are stored as their enum numbers, so they sort initial, medial, final.
void TCharGramList::SetBase(const TChargramHolder &item, int /*which*/)
{
    switch (currentsort[size_t(CurrentKey())]) {
    case 0: base_str = item.data.chargram; break;
    case 1: base_int = item.data.freq; break;
    case 2: base_int = item.data.word_position; break;
    default: break;
    }
}

int TCharGramList::CompareWithBase(const TChargramHolder &item)
{
    switch (currentsort[size_t(CurrentKey())]) {
    case 0: return Sign(Compare2Strings(item.data.chargram, base_str));
    case 1: return CompareInt64(item.data.freq, base_int);
    case 2: return CompareInt64(item.data.word_position, base_int);
    default: return 0;
    }
}

QString TCharGramList::CopyLine(int i) const
{
    if (i < 0 || i >= Count())
        return {};
    return Items(i)->AsTextLine();
}

// Zero makes two records one tree entry, so the same text as word-initial and as word-final stays
// two entries, next to each other in the walk.
int32_t CompareCharGrams(const TCharGramRec &a, const TCharGramRec &b)
{
    const int32_t c = Compare2Strings(a.chargram, b.chargram);
    if (c != 0)
        return c;
    return CompareLongints(a.word_position, b.word_position);
}

// ---------------------------------------------------------------- tree

TCharGramTree::TCharGramTree()
    : TGeneral_Tree([](void *a, void *b) {
          return CompareCharGrams(*static_cast<TCharGramRec *>(a), *static_cast<TCharGramRec *>(b));
      })
{
}

// Must clear here: once the base destructor runs, virtual calls no longer reach this class's
// Do_Deleting, which frees the records.
TCharGramTree::~TCharGramTree() { Clear(); }

void TCharGramTree::Clear()
{
    TGeneral_Tree::Clear();
    entries_ = 0;
}

void TCharGramTree::AddCharGram(const QString &chargram, TInitialMedialFinal position, int64_t freq)
{
    auto rec = std::make_unique<TCharGramRec>(TCharGramRec{chargram, freq, position});
    anything item;
    item.this_ = rec.get();
    // Set before Add_One, because Do_Found_Match is handed only the existing item and takes the
    // amount to add from here.
    pendingFreq_ = freq;
    // When no node was added, rec still owns the duplicate and frees it on return. Adding one
    // n-gram twice with freq 1 leaves one record with freq 2 and entries_ at 1.
    if (Add_One(item)) {
        rec.release();  // the node owns it now; Do_Deleting frees it
        ++entries_;
    }
}

// Appends to whatever target holds; filling it twice without Clear doubles both its rows and its
// total.
void TCharGramTree::FillList(TCharGramList &target)
{
    // Do_In_Order has no parameter for the target, so the list reaches it through this member.
    // Resetting it afterwards makes any later walk add nothing.
    list = &target;
    Traverse();
    list = nullptr;
}

void TCharGramTree::Do_Found_Match(anything_ptr item)
{
    static_cast<TCharGramRec *>(item->this_)->freq += pendingFreq_;
}

void TCharGramTree::Do_In_Order(anything_ptr item)
{
    if (!list || !item || !item->this_)
        return;
    const auto &rec = *static_cast<TCharGramRec *>(item->this_);
    // The holder copies the record, so rows stay valid after the tree is cleared.
    list->Add(std::make_unique<TChargramHolder>(rec, list));
    list->total_chargrams += rec.freq;
}

void TCharGramTree::Do_Deleting(anything_ptr item)
{
    if (item && item->this_) {
        delete static_cast<TCharGramRec *>(item->this_);
        item->this_ = nullptr;
    }
}
