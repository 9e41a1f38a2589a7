/*
 * Stores names with the holders they own, and derives short English language names from locale
 * ids. The id is first turned into a locale name, ICU supplies the display name, and the
 * shortening trims that.
 */
#include "language_names.h"

#include "outside/locale_utilities.h"

#include <unicode/uloc.h>

#include <algorithm>

QString TListOfAllNamesStringlist::Strings(int index) const
{
    return index >= 0 && index < Count() ? items_[size_t(index)].first : QString();
}

TMyLangRecHolder *TListOfAllNamesStringlist::Objects(int index) const
{
    // The list keeps ownership: the pointer lasts until its entry is deleted or the list cleared.
    // Sorting moves only the owning pointers, so it stays usable.
    return index >= 0 && index < Count() ? items_[size_t(index)].second.get() : nullptr;
}

int TListOfAllNamesStringlist::IndexOf(const QString &name) const
{
    // A linear scan, so the list need not be sorted first.
    for (int i = 0; i < Count(); ++i)
        if (items_[size_t(i)].first.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TListOfAllNamesStringlist::AddObject(const QString &name, std::unique_ptr<TMyLangRecHolder> holder)
{
    items_.emplace_back(name, std::move(holder));
    return Count() - 1;
}

void TListOfAllNamesStringlist::Delete(int index)
{
    if (index >= 0 && index < Count())
        items_.erase(items_.begin() + index);
}

void TListOfAllNamesStringlist::Sort()
{
    std::stable_sort(items_.begin(), items_.end(), [](const auto &a, const auto &b) {
        return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });
}

QString ShortenedSysLanguageName(const QString &name)
{
    // The earliest stop wins: "Serbian (Latin, Serbia)" has stops at 8 and 14, so 8 characters
    // remain before trimming.
    qsizetype cut = name.size();
    for (QChar stop : {QLatin1Char('('), QLatin1Char(',')}) {
        const qsizetype at = name.indexOf(stop);
        if (at >= 0)
            cut = qMin(cut, at);
    }
    const QString shortened = name.left(cut).trimmed();
    return shortened.isEmpty() ? name.trimmed() : shortened;
}

QString EnglishLanguageName(uint32_t LCID)
{
    const QByteArray locale = QByteArray(LocaleEntryFor(LCID).localeName);
    UChar buffer[128];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getDisplayLanguage(locale.constData(), "en", buffer, 128, &status);
    // A name too long for the buffer is reported as a failure, so it also gives "English".
    if (U_FAILURE(status) || length <= 0)
        return QStringLiteral("English");
    return ShortenedSysLanguageName(QString(reinterpret_cast<const QChar *>(buffer), std::min(length, int32_t(128))));
}
