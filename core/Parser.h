#pragma once
// The formula handler of a results list's computed columns. This handler
// holds no formulas yet: it takes none, and every value asked of it is 1.0.

#include <QString>

#include <cstdint>

class TGridHeaderList;
class TMVBaseDataClass;

class TParseFormulaHandler {
public:
    virtual ~TParseFormulaHandler() = default;

    // Adds a formula the user typed; true when it was taken.
    virtual bool Translate_A_String(const TGridHeaderList &Headings, const QString &ATypedString)
    {
        return false;
    }
    // The number of formulas held; formula numbers run from 0 to Count()-1.
    virtual int32_t Count() const { return 0; }
    // The value of formula `which` for row r of list t.
    virtual double GetComputedValue(int32_t which, TMVBaseDataClass &t, int32_t r, int32_t c) { return 1.0; }
};
