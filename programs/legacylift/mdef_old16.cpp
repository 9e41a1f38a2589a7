/*
 * Answers a language number's display name, group and Windows identifier, and cuts holder texts at
 * their first zero. The two tables are indexed by the numbers of language_type, so a language
 * added or moved there needs the same change in both of them, in language_count and, if it is not
 * Western, in the switch.
 */
#include "mdef_old16.h"

#include <array>

namespace {

// Entry n names language n: Serbian is number 31 and finds "Serbian (1250)".
const std::array<const char *, language_count> names = {
    "language unknown", "Albanian",       "Anglo-Saxon",    "Basque",        "Bosnian",        "Bulgarian",
    "ByeloRussian",     "Catalan",        "Croatian",       "Czech",         "Danish",         "Dutch",
    "English",          "Estonian",       "Finnish",        "French",        "German",         "Greek",
    "Hungarian",        "Icelandic",      "Italian",        "Latvian",       "Lithuanian",     "Macedonian",
    "Middle English",   "Norwegian",      "Old Norse",      "Polish",        "Portuguese",     "Romanian",
    "Russian",          "Serbian (1250)", "Serbian (1251)", "Slovak",        "Slovene",        "Upper Sorbian",
    "Lower Sorbian",    "Spanish",        "Swedish",        "Turkish",       "Ukrainian",      "Other 1",
    "Other 2",          "Other 3",        "Other 4",        "Other 5",       "Other 6",        "Other 7",
    "Other 8",          "Other 9",        "Other 10",       "Other 11",      "Other 12",
};

// Windows language identifiers by language number.
const std::array<uint16_t, language_count> locale_ids = {
    2057, 1052, 2057, 1069, 0,    1026, 1059, 1027, 1050, 1029, 1030, 1043, 2057, 1061, 1035, 1036, 1031, 1032,
    1038, 1039, 1040, 1062, 1063, 1071, 2057, 1044, 2068, 1045, 1046, 1048, 1049, 2074, 3098, 1051, 1060, 0,
    0,    1034, 1053, 1055, 1058, 0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
};

}  // namespace

QString language_names(uint8_t language)
{
    // A number of 53 or more takes entry 0, so the index stays inside the table.
    return QString::fromLatin1(names[language < language_count ? language : 0]);
}

uint8_t LanguageGroupOf(uint8_t language)
{
    // Grek and Turk are languages, while Greek and Turkish are the groups answered for them.
    switch (language) {
    case Albanian: case Bosnian: case Croatian: case Czech: case Hungarian: case Polish: case Romanian:
    case Serbian: case Slovak: case Slovene: case Sorbian_Upper: case Sorbian_Lower:
        return Central_European;
    case Bulgarian: case ByeloRussian: case Macedonian: case Russian: case Serbian_1251: case Ukrainian:
        return Cyrillic;
    case Estonian: case Latvian: case Lithuanian:
        return Baltic;
    case Grek:
        return Greek;
    case Turk:
        return Turkish;
    default:
        return Western;
    }
}

uint16_t LanguageToLocaleId(uint8_t language) { return language < language_count ? locale_ids[language] : 0; }

// qstrnlen stops at text.size() when the text holds no zero, so nothing behind the array is read.
// The bytes "ab", zero, "cd" leave "ab", and a null text stays null.
TPCharHolder::TPCharHolder(const QByteArray &text)
    : data(text.isNull() ? QByteArray() : QByteArray(text.constData(), qstrnlen(text.constData(), text.size())))
{
}
