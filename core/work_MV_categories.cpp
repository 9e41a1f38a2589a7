// The annotations of a list's set columns and the colour categories that
// colour its rows.
//
// TMVBaseDataClass's annotations of the set columns and ColourCategorise,
// declared in work_MV_base.h.

#include "core/work_MV_base.h"

#include "outside/base_headingsu.h"
#include "outside/my_string_functions.h"
#include "outside/mykpsmall.h"
#include "outside/run_context.h"

TStringColumnAndColourRec TMVBaseDataClass::GetACategoryAndColour(int32_t index, int32_t col) const
{
    return GetEntry(index)->GetCategory(col);
}

int32_t TMVBaseDataClass::GetACategoryColour(int32_t index, int32_t col) const
{
    return GetACategoryAndColour(index, col).colour;
}

QString TMVBaseDataClass::GetACategoryString(int32_t index, int32_t col) const
{
    return GetACategoryAndColour(index, col).text;
}

// Value carries its own column number, which the caller must fill in, as ClearACategory does with
// col. The list is marked modified even when the new annotation equals the old one.
void TMVBaseDataClass::SetACategoryAndColour(int32_t index, const TStringColumnAndColourRec &Value)
{
    GetEntry(index)->SetCategory(Value);
    SetModified(true);
}

void TMVBaseDataClass::SetACategoryString(int32_t index, int32_t col, const QString &Value)
{
    GetEntry(index)->SetCategoryString(Value, col);
    SetModified(true);
}

void TMVBaseDataClass::SetACategoryColour(int32_t index, int32_t col, int32_t background_colour)
{
    GetEntry(index)->SetCategoryColour(background_colour, col);
    SetModified(true);
}

void TMVBaseDataClass::ClearACategory(int32_t index, int32_t col)
{
    // Any colour counts, system colours (negative numbers) too.
    const TStringColumnAndColourRec annotation = GetACategoryAndColour(index, col);
    // Writing only where a text or colour is present keeps a column that is blank already from
    // marking the list modified.
    if (annotation.colour != 0 || !annotation.text.isEmpty())
        SetACategoryAndColour(index, {col, 0, QString()});
}

void TMVBaseDataClass::ClearCategories(int32_t col)
{
    // The yield comes after the entry's work and fCount is read again before the next one, so a
    // list that shrinks meanwhile ends the loop.
    for (int32_t i = 0; i < fCount; ++i) {
        ClearACategory(i, col);
        MyYieldProcess();
    }
}

// ---------------------------------------------------------------------------
// Colour categories

int32_t TMVBaseDataClass::ColourCategorise(TColourCategoryRecArrayArray &condits)
{
    // The first condition of each category holds that category's colour, count and percentage, so
    // no category may be empty.
    for (TColourCategoryRecArray &category : condits) {
        category[0].found = 0;
        category[0].found_percent = 0;
    }
    // With -1 there is no column to colour: matches are still counted, but no colour is set.
    const int32_t setColumn = fList_type <= MaxListType ? PredefinedSetColumnNumber[fList_type] : -1;
    // A stop returns 0 part way: rows already passed keep their new colours and the counts made so
    // far, while the percentages stay 0.
    for (int32_t row = 0; row < fCount; ++row) {
        MyYieldProcess();
        // A list is no run's own: the process's Stop ends its categorising.
        if (ProcessRunContext().panic_mode)
            return 0;
        // From here on b, not row, is the entry's index, for the reads and for the colour set at
        // the end.
        const int32_t b = ConvertedForFrequency(row, BaseGridKind);
        TMVBaseListObject *entry = GetEntry(b);
        // This comes before the test for no categories, so calling with an empty condits still
        // clears every row it reaches.
        entry->ClearCategoryColour(0);
        if (condits.empty())
            continue;
        // The row's values are written into the conditions themselves, over those of the row
        // before, so all must be filled before ColourConditionsMet is asked.
        for (TColourCategoryRecArray &category : condits) {
            for (TColourCategoryRec &condition : category) {
                if (condition.how == 0)
                    continue;
                if (condition.data_numerical) {
                    condition.n_actual = entry->GetAValueAsSingle(b, condition.data_column);
                    continue;
                }
                QString text = entry->GetAWordAsString(b, condition.data_column, fOperatingInUnicode);
                // Upper-casing comes before the window is cut, so NeighbourWindow gets the folded
                // text too.
                if ((condition.seek_low_flags & MySearchExactCase) == 0)
                    text = WinUpperCased(text, fLCID);
                if (condition.how >= 2 && condition.how <= 4)
                    text = NeighbourWindow(text, condition.how, condition.neighbour_word, condition.neighbour_flags,
                                           condition.word_span, entry->ThisListsConcordanceMidpoint());
                condition.s_actual = text;
            }
        }
        TConditionsMetRecArray met;
        // A row may meet several categories and counts in each: one that meets two adds 2 to hits,
        // which can therefore exceed fCount. Its colour is set once, mixed from all those met.
        for (size_t j = 0; j < condits.size(); ++j) {
            if (ColourConditionsMet(condits[j], fLCID)) {
                met.append({int32_t(j), condits[j][0].colour});
                ++condits[j][0].found;
            }
        }
        if (!met.isEmpty() && setColumn >= 0)
            SetACategoryColour(b, setColumn, MixConditionColours(met));
    }
    int32_t hits = 0;
    for (TColourCategoryRecArray &category : condits) {
        hits += category[0].found;
        // Multiplying as double avoids int32_t overflow once found passes 21,474,836. With 50
        // found in 200 rows the result is 25.
        category[0].found_percent = fCount > 0 ? float(double(category[0].found) * 100.0 / fCount) : 0.0f;
    }
    return hits;
}
