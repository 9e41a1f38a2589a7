/*
 * Turns ICU's locale list into one entry per shortened English language name.
 * SystemInstalledLocales gathers id and name pairs, Build merges them into ListOfAllNames and
 * all_LCIDS, and both constructors go through Build. The process-wide list exists between
 * InitialiseLanguageDetails and FinaliseLanguageDetails.
 */
#include "language_detailsu.h"

#include "outside/locale_utilities.h"
#include "outside/logging_utilities.h"

#include <unicode/uloc.h>

#include <algorithm>

// Process-wide: the languages the program knows, read once.
std::unique_ptr<TAllInstalledLanguages> AllInstalledLanguages;

QList<TInstalledLocale> SystemInstalledLocales()
{
    QList<TInstalledLocale> locales;
    const int32_t count = uloc_countAvailable();
    for (int32_t i = 0; i < count; ++i) {
        const char *name = uloc_getAvailable(i);
        if (!name)
            continue;
        const uint32_t lcid = uloc_getLCID(name);
        if (lcid == 0)
            continue;
        UChar buffer[128];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = uloc_getDisplayLanguage(name, "en", buffer, 128, &status);
        // A name too long for the buffer sets an overflow error, so its locale is left out rather
        // than listed with a cut name.
        if (U_FAILURE(status) || length <= 0)
            continue;
        locales.append({lcid, QString(reinterpret_cast<const QChar *>(buffer), qMin(length, int32_t(128)))});
    }
    return locales;
}

TAllInstalledLanguages::TAllInstalledLanguages() { Build(SystemInstalledLocales()); }

TAllInstalledLanguages::TAllInstalledLanguages(const QList<TInstalledLocale> &locales) { Build(locales); }

void TAllInstalledLanguages::Build(const QList<TInstalledLocale> &locales)
{
    if (keeping_log)
        AddToLogFile(QStringLiteral("system languages: "), true);
    const uint32_t user = GetUserDefaultLCID();
    for (const TInstalledLocale &locale : locales) {
        const QString name = ShortenedSysLanguageName(locale.englishName);
        // The first locale with a name makes the entry; later ones add only their id below.
        if (ListOfAllNames.IndexOf(name) < 0) {
            TMyLangRec rec;
            rec.name = name;
            // The primary language is the low ten bits of the language id. For a user with 0x0809
            // the locale 0x0409 has the same primary, 0x09, so the record takes 0x0809.
            const bool samePrimary =
                PRIMARYLANGID(LANGIDFROMLCID(user)) == PRIMARYLANGID(LANGIDFROMLCID(locale.LCID));
            rec.language_id = samePrimary ? user : locale.LCID;
            rec.valid = locale.LCID != 0;
            ListOfAllNames.AddObject(name, std::make_unique<TMyLangRecHolder>(rec));
            if (keeping_log)
                AddToLogFile(QLatin1Char('\t') + name, false);
        }
        all_LCIDS.append(locale.LCID);
    }
    // Sorting waits until the loop is done, as the first locale found with a name depends on the
    // system's order.
    ListOfAllNames.Sort();
    Modified = false;
}

void TAllInstalledLanguages::RemoveFromAvailable(const fixed_lang_details_rec32 &Details)
{
    const auto &units = Details.language_name;
    // The field may be filled to its end without a terminator; find then returns end() and the
    // whole array is the name.
    const auto end = std::find(units.begin(), units.end(), u'\0');
    const QString name(reinterpret_cast<const QChar *>(units.data()), qsizetype(end - units.begin()));
    ListOfAllNames.Delete(ListOfAllNames.IndexOf(name));
}

void InitialiseLanguageDetails() { AllInstalledLanguages = std::make_unique<TAllInstalledLanguages>(); }

void FinaliseLanguageDetails()
{
    // A second call finds null and returns without logging again.
    if (!AllInstalledLanguages)
        return;
    if (keeping_log)
        AddToLogFile(QStringLiteral("quit language_detailsU, "), true);
    AllInstalledLanguages.reset();
}
