#pragma once
// The languages installed on the computer, by their English names: one entry
// per name, and every installed locale id.

#include "outside/language_names.h"
#include "outside/mdef.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

// One locale as the system lists it.
struct TInstalledLocale {
    uint32_t LCID = 0;
    QString englishName;  // the English name of its language
};
// The system's locales that have a locale id (ICU's list), in its order.
QList<TInstalledLocale> SystemInstalledLocales();

class TAllInstalledLanguages {
public:
    // From the system's locales.
    TAllInstalledLanguages();
    // From a given list of locales, in that order.
    explicit TAllInstalledLanguages(const QList<TInstalledLocale> &locales);

    // Sorted names, each owning its record: the name, the user's own locale
    // when it has the same primary language (else the locale first found
    // with the name), and whether that locale is known.
    TListOfAllNamesStringlist ListOfAllNames;
    // Every locale id, in the system's order, duplicates included.
    QList<uint32_t> all_LCIDS;
    bool Modified = false;

    int AllLanguagesCount() const { return ListOfAllNames.Count(); }
    // Drops the language the details name (their language name, up to 51
    // characters) from the list when it is there.
    void RemoveFromAvailable(const fixed_lang_details_rec32 &Details);

private:
    void Build(const QList<TInstalledLocale> &locales);
};

// The program's list, made by the start-up of the shell units and freed by
// their shut-down; null outside.
extern std::unique_ptr<TAllInstalledLanguages> AllInstalledLanguages;
void InitialiseLanguageDetails();
void FinaliseLanguageDetails();
