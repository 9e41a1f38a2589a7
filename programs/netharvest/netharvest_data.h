#pragma once
// Netharvest's fixed data: the languages a search can ask the engine for.

#include <QStringView>

#include <array>

struct TNetharvLanguage {
    QStringView code;  // two-letter code sent as the accepted language
    QStringView name;  // English name
};

inline constexpr int NetharvLanguageCount = 139;
extern const std::array<TNetharvLanguage, NetharvLanguageCount> NetharvLanguages;
