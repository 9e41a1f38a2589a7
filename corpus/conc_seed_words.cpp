/*
 * Builds a fixed array of short strings on the first call and returns the same array by reference
 * from then on, so callers share one copy, must not change it, and may keep the reference until
 * the program ends.
 */
#include "corpus/conc_seed_words.h"

const std::array<QString, ConcordanceSeedWordCount> &ConcordanceSeedWords()
{
    // \u00C0 and \u00E0 are the characters with codes 192 and 224.
    static const std::array<QString, ConcordanceSeedWordCount> words{
        QStringLiteral("M_8z"), QStringLiteral("F_8z"), QStringLiteral("S_8z"), QStringLiteral("C_8z"),
        QStringLiteral("U_8z"), QStringLiteral("\u00C0_8z"), QStringLiteral("}_8z"), QStringLiteral("P_8z"),
        QStringLiteral("\u00E0_8z"), QStringLiteral("J_8z"), QStringLiteral("T_8z"), QStringLiteral("m_8z"),
        QStringLiteral("f_8z"), QStringLiteral("s_8z"), QStringLiteral("c_8z"), QStringLiteral("u_8z"),
        QStringLiteral("p_8z"), QStringLiteral("j_8z"), QStringLiteral("t_8z")};
    return words;
}
