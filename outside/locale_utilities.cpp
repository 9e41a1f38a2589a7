#include "outside/locale_utilities.h"

#include "outside/code_pages.h"

#include <QLocale>

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

constexpr bool R = true;   // written right to left
constexpr bool L = false;
constexpr bool C = true;   // letters may be written with combining marks
constexpr bool N = false;

// The LCIDs of the Windows languages the suite's texts come in, with the
// pages and direction Windows gives them. Every LCID that old word lists name
// is here.
constexpr TLocaleEntry kLocales[] = {
    {1033, "en_US", nullptr, 1252, 437, L, N},  // first: the default row
    {2057, "en_GB", nullptr, 1252, 850, L, N},
    {3081, "en_AU", nullptr, 1252, 850, L, N},
    {4105, "en_CA", nullptr, 1252, 850, L, N},
    {5129, "en_NZ", nullptr, 1252, 850, L, N},
    {6153, "en_IE", nullptr, 1252, 850, L, N},
    {7177, "en_ZA", nullptr, 1252, 437, L, N},
    {8201, "en_JM", nullptr, 1252, 850, L, N},
    {10249, "en_BZ", nullptr, 1252, 850, L, N},
    {11273, "en_TT", nullptr, 1252, 850, L, N},
    {12297, "en_ZW", nullptr, 1252, 437, L, N},
    {13321, "en_PH", nullptr, 1252, 437, L, N},
    {16393, "en_IN", nullptr, 1252, 437, L, N},
    {17417, "en_MY", nullptr, 1252, 437, L, N},
    {18441, "en_SG", nullptr, 1252, 437, L, N},

    {1025, "ar_SA", nullptr, 1256, 720, R, N},
    {2049, "ar_IQ", nullptr, 1256, 720, R, N},
    {3073, "ar_EG", nullptr, 1256, 720, R, N},
    {4097, "ar_LY", nullptr, 1256, 720, R, N},
    {5121, "ar_DZ", nullptr, 1256, 720, R, N},
    {6145, "ar_MA", nullptr, 1256, 720, R, N},
    {7169, "ar_TN", nullptr, 1256, 720, R, N},
    {8193, "ar_OM", nullptr, 1256, 720, R, N},
    {9217, "ar_YE", nullptr, 1256, 720, R, N},
    {10241, "ar_SY", nullptr, 1256, 720, R, N},
    {11265, "ar_JO", nullptr, 1256, 720, R, N},
    {12289, "ar_LB", nullptr, 1256, 720, R, N},
    {13313, "ar_KW", nullptr, 1256, 720, R, N},
    {14337, "ar_AE", nullptr, 1256, 720, R, N},
    {15361, "ar_BH", nullptr, 1256, 720, R, N},
    {16385, "ar_QA", nullptr, 1256, 720, R, N},
    {1065, "fa_IR", nullptr, 1256, 720, R, N},
    {1056, "ur_PK", nullptr, 1256, 720, R, N},
    {1152, "ug_CN", nullptr, 1256, 720, R, N},
    {1123, "ps_AF", nullptr, 0, 0, R, N},
    {1114, "syr_SY", nullptr, 0, 0, R, N},
    {1125, "dv_MV", nullptr, 0, 0, R, N},
    {1037, "he_IL", nullptr, 1255, 862, R, N},

    {1026, "bg_BG", nullptr, 1251, 866, L, N},
    {1049, "ru_RU", nullptr, 1251, 866, L, N},
    {1058, "uk_UA", nullptr, 1251, 866, L, N},
    {1059, "be_BY", nullptr, 1251, 866, L, N},
    {1071, "mk_MK", nullptr, 1251, 866, L, N},
    {3098, "sr_Cyrl_RS", nullptr, 1251, 855, L, N},
    {7194, "sr_Cyrl_BA", nullptr, 1251, 855, L, N},
    {10266, "sr_Cyrl_RS", nullptr, 1251, 855, L, N},
    {8218, "bs_Cyrl_BA", nullptr, 1251, 855, L, N},
    {1087, "kk_KZ", nullptr, 1251, 866, L, N},
    {1088, "ky_KG", nullptr, 1251, 866, L, N},
    {1092, "tt_RU", nullptr, 1251, 866, L, N},
    {1104, "mn_MN", nullptr, 1251, 866, L, N},
    {2092, "az_Cyrl_AZ", nullptr, 1251, 866, L, N},
    {2115, "uz_Cyrl_UZ", nullptr, 1251, 866, L, N},

    {1029, "cs_CZ", nullptr, 1250, 852, L, N},
    {1038, "hu_HU", nullptr, 1250, 852, L, N},
    {1045, "pl_PL", nullptr, 1250, 852, L, N},
    {1048, "ro_RO", nullptr, 1250, 852, L, N},
    {1050, "hr_HR", nullptr, 1250, 852, L, N},
    {4122, "hr_BA", nullptr, 1250, 852, L, N},
    {1051, "sk_SK", nullptr, 1250, 852, L, N},
    {1052, "sq_AL", nullptr, 1250, 852, L, N},
    {1060, "sl_SI", nullptr, 1250, 852, L, N},
    {2074, "sr_Latn_RS", nullptr, 1250, 852, L, N},
    {6170, "sr_Latn_BA", nullptr, 1250, 852, L, N},
    {9242, "sr_Latn_RS", nullptr, 1250, 852, L, N},
    {5146, "bs_Latn_BA", nullptr, 1250, 852, L, N},

    {1032, "el_GR", nullptr, 1253, 737, L, N},
    {1055, "tr_TR", nullptr, 1254, 857, L, N},
    {1068, "az_Latn_AZ", nullptr, 1254, 857, L, N},
    {1091, "uz_Latn_UZ", nullptr, 1254, 857, L, N},
    {1061, "et_EE", nullptr, 1257, 775, L, N},
    {1062, "lv_LV", nullptr, 1257, 775, L, N},
    {1063, "lt_LT", nullptr, 1257, 775, L, N},
    {1066, "vi_VN", nullptr, 1258, 1258, L, C},
    {1054, "th_TH", nullptr, 874, 874, L, C},
    {1041, "ja_JP", nullptr, 932, 932, L, N},
    {1042, "ko_KR", nullptr, 949, 949, L, N},
    {2052, "zh_CN", nullptr, 936, 936, L, N},
    {4100, "zh_SG", nullptr, 936, 936, L, N},
    {1028, "zh_TW", nullptr, 950, 950, L, N},
    {3076, "zh_HK", nullptr, 950, 950, L, N},
    {5124, "zh_MO", nullptr, 950, 950, L, N},

    {1031, "de_DE", nullptr, 1252, 850, L, N},
    {2055, "de_CH", nullptr, 1252, 850, L, N},
    {3079, "de_AT", nullptr, 1252, 850, L, N},
    {4103, "de_LU", nullptr, 1252, 850, L, N},
    {5127, "de_LI", nullptr, 1252, 850, L, N},
    {1036, "fr_FR", nullptr, 1252, 850, L, N},
    {2060, "fr_BE", nullptr, 1252, 850, L, N},
    {3084, "fr_CA", nullptr, 1252, 850, L, N},
    {4108, "fr_CH", nullptr, 1252, 850, L, N},
    {5132, "fr_LU", nullptr, 1252, 850, L, N},
    {6156, "fr_MC", nullptr, 1252, 850, L, N},
    {3082, "es_ES", nullptr, 1252, 850, L, N},
    {1034, "es_ES", "traditional", 1252, 850, L, N},
    {2058, "es_MX", nullptr, 1252, 850, L, N},
    {4106, "es_GT", nullptr, 1252, 850, L, N},
    {5130, "es_CR", nullptr, 1252, 850, L, N},
    {6154, "es_PA", nullptr, 1252, 850, L, N},
    {7178, "es_DO", nullptr, 1252, 850, L, N},
    {8202, "es_VE", nullptr, 1252, 850, L, N},
    {9226, "es_CO", nullptr, 1252, 850, L, N},
    {10250, "es_PE", nullptr, 1252, 850, L, N},
    {11274, "es_AR", nullptr, 1252, 850, L, N},
    {12298, "es_EC", nullptr, 1252, 850, L, N},
    {13322, "es_CL", nullptr, 1252, 850, L, N},
    {14346, "es_UY", nullptr, 1252, 850, L, N},
    {15370, "es_PY", nullptr, 1252, 850, L, N},
    {16394, "es_BO", nullptr, 1252, 850, L, N},
    {17418, "es_SV", nullptr, 1252, 850, L, N},
    {18442, "es_HN", nullptr, 1252, 850, L, N},
    {19466, "es_NI", nullptr, 1252, 850, L, N},
    {20490, "es_PR", nullptr, 1252, 850, L, N},
    {21514, "es_US", nullptr, 1252, 850, L, N},
    {1040, "it_IT", nullptr, 1252, 850, L, N},
    {2064, "it_CH", nullptr, 1252, 850, L, N},
    {1043, "nl_NL", nullptr, 1252, 850, L, N},
    {2067, "nl_BE", nullptr, 1252, 850, L, N},
    {1046, "pt_BR", nullptr, 1252, 850, L, N},
    {2070, "pt_PT", nullptr, 1252, 850, L, N},
    {1027, "ca_ES", nullptr, 1252, 850, L, N},
    {1069, "eu_ES", nullptr, 1252, 850, L, N},
    {1110, "gl_ES", nullptr, 1252, 850, L, N},
    {1030, "da_DK", nullptr, 1252, 850, L, N},
    {1053, "sv_SE", nullptr, 1252, 850, L, N},
    {2077, "sv_FI", nullptr, 1252, 850, L, N},
    {1035, "fi_FI", nullptr, 1252, 850, L, N},
    {1044, "nb_NO", nullptr, 1252, 850, L, N},
    {2068, "nn_NO", nullptr, 1252, 850, L, N},
    {1039, "is_IS", nullptr, 1252, 850, L, N},
    {1080, "fo_FO", nullptr, 1252, 850, L, N},
    {1047, "rm_CH", nullptr, 1252, 850, L, N},
    {1057, "id_ID", nullptr, 1252, 850, L, N},
    {1086, "ms_MY", nullptr, 1252, 850, L, N},
    {1078, "af_ZA", nullptr, 1252, 850, L, N},
    {1089, "sw_KE", nullptr, 1252, 437, L, N},
    {1106, "cy_GB", nullptr, 1252, 850, L, N},
    {2108, "ga_IE", nullptr, 1252, 850, L, N},
    {1169, "gd_GB", nullptr, 1252, 850, L, N},
    {1122, "fy_NL", nullptr, 1252, 850, L, N},
    {1134, "lb_LU", nullptr, 1252, 850, L, N},
    {1070, "hsb_DE", nullptr, 1252, 850, L, N},
    {2094, "dsb_DE", nullptr, 1252, 850, L, N},

    {1067, "hy_AM", nullptr, 0, 0, L, N},
    {1079, "ka_GE", nullptr, 0, 0, L, N},
    {1081, "hi_IN", nullptr, 0, 0, L, C},
    {1082, "mt_MT", nullptr, 0, 0, L, N},
    {1093, "bn_IN", nullptr, 0, 0, L, C},
    {1094, "pa_IN", nullptr, 0, 0, L, C},
    {1095, "gu_IN", nullptr, 0, 0, L, C},
    {1097, "ta_IN", nullptr, 0, 0, L, C},
    {1098, "te_IN", nullptr, 0, 0, L, C},
    {1099, "kn_IN", nullptr, 0, 0, L, C},
    {1102, "mr_IN", nullptr, 0, 0, L, C},
};

// Sort orders an LCID can name in bits 16 to 19, by primary language.
struct TSortOrder {
    uint16_t primaryLanguage;
    uint16_t sortId;
    const char *collation;
};
constexpr TSortOrder kSortOrders[] = {
    {0x07, 1, "phonebook"},  // German phone-book order
    {0x04, 2, "stroke"},     // Chinese stroke count
    {0x04, 3, "zhuyin"},     // Chinese Bopomofo
    {0x04, 4, "unihan"},     // Chinese radical and stroke
};

const TLocaleEntry *findExact(uint16_t langid)
{
    for (const TLocaleEntry &e : kLocales)
        if (e.LCID == langid)
            return &e;
    return nullptr;
}

const char *sortOrderCollation(uint32_t LCID)
{
    uint16_t sortId = SORTIDFROMLCID(LCID);
    if (sortId == 0)
        return nullptr;
    uint16_t primary = PRIMARYLANGID(LANGIDFROMLCID(LCID));
    for (const TSortOrder &s : kSortOrders)
        if (s.primaryLanguage == primary && s.sortId == sortId)
            return s.collation;
    return nullptr;
}

// The ICU script of a glibc locale modifier; empty for any other modifier
// ("@euro", "@valencia").
QString scriptOfModifier(const QString &modifier)
{
    if (modifier == QLatin1String("latin"))
        return QStringLiteral("Latn");
    if (modifier == QLatin1String("cyrillic"))
        return QStringLiteral("Cyrl");
    return QString();
}

uint32_t lcidOfSessionLocale()
{
    static const uint32_t lcid = LocaleNameToLCID(QLocale::system().name());
    return lcid;
}

// What a comparison flag does to the collator; the strongest strength that
// a set of flags allows wins.
struct TFlagEffect {
    uint32_t flags;
    icu::Collator::ECollationStrength strength;  // the highest strength left
    bool keepCaseLevel;    // primary strength that still tells case apart
    bool shiftSymbols;     // punctuation and symbols are ignorable
    bool numeric;          // digit runs compare by value
};
constexpr TFlagEffect kFlagEffects[] = {
    // Case, width and kana type are all third-level differences in ICU, so
    // ignoring any of them drops that level.
    {NORM_IGNORECASE | LINGUISTIC_IGNORECASE, icu::Collator::SECONDARY, false, false, false},
    {NORM_IGNOREWIDTH | NORM_IGNOREKANATYPE, icu::Collator::SECONDARY, false, false, false},
    {NORM_IGNORENONSPACE | LINGUISTIC_IGNOREDIACRITIC, icu::Collator::PRIMARY, true, false, false},
    {NORM_IGNORESYMBOLS, icu::Collator::TERTIARY, false, true, false},
    {SORT_DIGITSASNUMBERS, icu::Collator::IDENTICAL, false, false, true},
    // SORT_STRINGSORT and NORM_LINGUISTIC_CASING change nothing: ICU always
    // sorts hyphen and apostrophe as characters and cases by the locale.
};

std::unique_ptr<icu::Collator> makeCollator(uint32_t LCID, uint32_t flags)
{
    UErrorCode err = U_ZERO_ERROR;
    icu::Locale locale(LCIDToLocaleName(LCID).toUtf8().constData());
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, err));
    if (U_FAILURE(err) || !collator) {
        err = U_ZERO_ERROR;
        collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), err));
        if (U_FAILURE(err))
            return nullptr;
    }
    icu::Collator::ECollationStrength strength = icu::Collator::IDENTICAL;
    bool caseLevel = false, ignoresCase = false, shifted = false, numeric = false;
    for (const TFlagEffect &effect : kFlagEffects) {
        if (!(flags & effect.flags))
            continue;
        if (effect.strength < strength)
            strength = effect.strength;
        if (effect.strength == icu::Collator::SECONDARY)
            ignoresCase = true;
        caseLevel |= effect.keepCaseLevel;
        shifted |= effect.shiftSymbols;
        numeric |= effect.numeric;
    }
    collator->setStrength(strength);
    collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, err);
    if (strength == icu::Collator::PRIMARY && caseLevel && !ignoresCase)
        collator->setAttribute(UCOL_CASE_LEVEL, UCOL_ON, err);
    if (shifted)
        collator->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED, err);
    if (numeric)
        collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, err);
    return collator;
}

// A collator per LCID (sort bits included) and flags, kept per thread: ICU
// collators are cheap to use but dear to make. A sort or a search asks for
// the same one on every comparison, so the last one given is answered
// before the table is hashed; the table never drops a collator, so the one
// remembered stays alive.
icu::Collator *collatorFor(uint32_t LCID, uint32_t flags)
{
    struct TLastCollator {
        uint64_t key = 0;
        icu::Collator *collator = nullptr;
        bool known = false;
    };
    // Asked for on every comparison: the library is loaded with the
    // program, so the remembered one is reached at a fixed offset from the
    // thread's own data, not through a look-up call each time; the table is
    // reached (and made, on a thread's first call) only past it.
    [[gnu::tls_model("initial-exec")]] thread_local TLastCollator last;
    const uint64_t key = (uint64_t(flags) << 32) | LCID;
    if (last.known && last.key == key)
        return last.collator;
    thread_local std::unordered_map<uint64_t, std::unique_ptr<icu::Collator>> cache;
    auto found = cache.find(key);
    if (found == cache.end())
        found = cache.emplace(key, makeCollator(LCID, flags)).first;
    last = {key, found->second.get(), true};
    return last.collator;
}

}  // namespace

const TLocaleEntry &LocaleEntryFor(uint32_t LCID)
{
    uint16_t langid = LANGIDFROMLCID(LCID);
    if (langid == LOCALE_NEUTRAL || langid == LOCALE_USER_DEFAULT || langid == LOCALE_SYSTEM_DEFAULT)
        langid = LANGIDFROMLCID(lcidOfSessionLocale());
    const TLocaleEntry *entry = findExact(langid);
    return entry ? *entry : kLocales[0];
}

bool IsKnownLCID(uint32_t LCID)
{
    return findExact(LANGIDFROMLCID(LCID)) != nullptr;
}

QList<uint32_t> KnownLCIDs()
{
    QList<uint32_t> out;
    for (const TLocaleEntry &e : kLocales)
        out.append(e.LCID);
    return out;
}

uint32_t LCIDToCodePage(uint32_t LCID)
{
    return LocaleEntryFor(LCID).ansiCodePage;
}

uint32_t LCIDToOEMCodePage(uint32_t LCID)
{
    return LocaleEntryFor(LCID).oemCodePage;
}

bool LCIDIsRightToLeft(uint32_t LCID)
{
    return LocaleEntryFor(LCID).rightToLeft;
}

bool LanguageHasCombiningCharacters(uint32_t LCID) { return LocaleEntryFor(LCID).combiningCharacters; }

bool LCIDUsesTurkicCasing(uint32_t LCID)
{
    QByteArrayView name(LocaleEntryFor(LCID).localeName);
    return name.startsWith("tr_") || name.startsWith("az_Latn");
}

QString LCIDToLocaleName(uint32_t LCID)
{
    const TLocaleEntry &entry = LocaleEntryFor(LCID);
    QString name = QString::fromLatin1(entry.localeName);
    const char *collation = sortOrderCollation(LCID);
    if (!collation)
        collation = entry.collation;
    if (collation)
        name += QStringLiteral("@collation=") + QLatin1String(collation);
    return name;
}

uint32_t LocaleNameToLCID(QStringView name)
{
    QString wanted = name.toString();
    wanted.replace(QLatin1Char('-'), QLatin1Char('_'));
    QString modifier;
    int at = wanted.indexOf(QLatin1Char('@'));
    if (at >= 0) {
        modifier = wanted.mid(at + 1).toLower();
        wanted.truncate(at);
    }
    int dot = wanted.indexOf(QLatin1Char('.'));  // "en_US.UTF-8"
    if (dot >= 0)
        wanted.truncate(dot);
    // glibc names the script of a language written two ways by a modifier
    // ("sr_RS@latin", "uz_UZ@cyrillic"); the table by a middle part.
    const QString script = scriptOfModifier(modifier);
    if (!script.isEmpty() && !wanted.isEmpty()) {
        const qsizetype underscore = wanted.indexOf(QLatin1Char('_'));
        wanted = underscore < 0 ? wanted + u'_' + script
                                : wanted.left(underscore) + u'_' + script + wanted.mid(underscore);
    }
    if (wanted.isEmpty())
        return kLocales[0].LCID;
    for (const TLocaleEntry &e : kLocales)
        if (!e.collation && wanted.compare(QLatin1String(e.localeName), Qt::CaseInsensitive) == 0)
            return e.LCID;
    // "sr_RS" for "sr_Cyrl_RS": the language and the territory.
    QStringList parts = wanted.split(QLatin1Char('_'));
    QString language = parts.first().toLower();
    QString territory = parts.size() > 1 ? parts.last().toUpper() : QString();
    const TLocaleEntry *first = nullptr, *primary = nullptr;
    for (const TLocaleEntry &e : kLocales) {
        if (e.collation)
            continue;
        QStringList entryParts = QString::fromLatin1(e.localeName).split(QLatin1Char('_'));
        if (entryParts.first() != language)
            continue;
        if (!territory.isEmpty() && entryParts.last() == territory)
            return e.LCID;
        if (!first)
            first = &e;
        // The primary sub-language (bits 10 to 15 equal to 1) speaks for the language.
        if (!primary && (LANGIDFROMLCID(e.LCID) >> 10) == 1)
            primary = &e;
    }
    if (primary)
        return primary->LCID;
    return first ? first->LCID : kLocales[0].LCID;
}

QString UserEnvironmentLocale()
{
    for (const char *variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        if (value.isEmpty())
            continue;
        const QString language = value.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
        if (language == QLatin1String("C") || language == QLatin1String("POSIX"))
            return QString();
        return value;
    }
    return QString();
}

uint32_t UserEnvironmentLCID()
{
    const QString locale = UserEnvironmentLocale();
    return locale.isEmpty() ? kLocales[0].LCID : LocaleNameToLCID(locale);
}

uint32_t GetSystemDefaultLCID()
{
    return lcidOfSessionLocale();
}

uint32_t GetUserDefaultLCID()
{
    return lcidOfSessionLocale();
}

int32_t CollatedCompare(uint32_t LCID, uint32_t flags, QStringView a, QStringView b)
{
    // The same code units collate equal under every collation and flag: a
    // look-up meets its own word (and two empty affixes) on every hit.
    if (a == b)
        return 0;
    icu::Collator *collator = collatorFor(LCID, flags);
    if (!collator) {
        int r = a.compare(b);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    // ICU takes a missing end as a NUL-terminated text, so a null view would
    // be read from address zero: an empty text is passed as one.
    static const UChar empty[1] = {0};
    auto textOf = [](QStringView s) { return s.isEmpty() ? empty : reinterpret_cast<const UChar *>(s.data()); };
    UErrorCode err = U_ZERO_ERROR;
    UCollationResult r = collator->compare(textOf(a), int32_t(a.size()), textOf(b), int32_t(b.size()), err);
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

bool AppendCollationKey(uint32_t LCID, uint32_t flags, QStringView text, std::string &out)
{
    icu::Collator *collator = collatorFor(LCID, flags);
    if (!collator)
        return false;
    static const UChar empty[1] = {0};
    const UChar *units = text.isEmpty() ? empty : reinterpret_cast<const UChar *>(text.data());
    const int32_t length = int32_t(text.size());
    // Most keys fit a small scratch block and are copied once; a longer one
    // is made again straight into its place.
    uint8_t scratch[512];
    const int32_t needed = collator->getSortKey(units, length, scratch, int32_t(sizeof scratch));
    if (needed <= 0)
        return false;
    if (needed <= int32_t(sizeof scratch)) {
        out.append(reinterpret_cast<const char *>(scratch), size_t(needed));
        return true;
    }
    const size_t at = out.size();
    out.resize(at + size_t(needed));
    if (collator->getSortKey(units, length, reinterpret_cast<uint8_t *>(&out[at]), needed) != needed) {
        out.resize(at);
        return false;
    }
    return true;
}

int CompareStringW(uint32_t LCID, uint32_t flags, QStringView a, QStringView b)
{
    return CollatedCompare(LCID, flags, a, b) + 2;
}

int CompareStringA(uint32_t LCID, uint32_t flags, QByteArrayView a, QByteArrayView b)
{
    uint32_t cp = LCIDToCodePage(LCID);
    if (!IsValidCodePage(cp))
        cp = 1252;
    return CompareStringW(LCID, flags, MultiByteToWideChar(cp, 0, a), MultiByteToWideChar(cp, 0, b));
}
