#pragma once
// The words filed first into every counting tree of the corpus results
// (word lists, detailed consistency, collocates, clusters, index types), so
// that an unbalanced tree fed with words in alphabetical order does not
// degenerate into a list. They spread over the alphabet in a fixed order,
// each ending in "_8z", which no real word of a text carries. Seeds hold a
// count of 0 or less, so the minimum-frequency filters keep them out of
// every list.

#include <QString>

#include <array>

inline constexpr int TreeSeedWordCount = 19;

inline constexpr std::array<const char16_t *, TreeSeedWordCount> TreeSeedWords = {
    u"M_8z", u"F_8z", u"S_8z", u"C_8z", u"U_8z", u"\u00C0_8z", u"}_8z", u"P_8z", u"\u00E0_8z", u"J_8z",
    u"T_8z", u"m_8z", u"f_8z", u"s_8z", u"c_8z", u"u_8z", u"p_8z", u"j_8z", u"t_8z",
};

inline QString TreeSeedWord(int i) { return QString::fromUtf16(TreeSeedWords[size_t(i)]); }

// The seed words as strings, in seeding order.
inline const std::array<QString, TreeSeedWordCount> &TreeSeedWordStrings()
{
    static const std::array<QString, TreeSeedWordCount> words = [] {
        std::array<QString, TreeSeedWordCount> made;
        for (int i = 0; i < TreeSeedWordCount; ++i)
            made[size_t(i)] = TreeSeedWord(i);
        return made;
    }();
    return words;
}
