/*
 * Checks a case-insensitive substring search, in 8-bit and 16-bit forms that share one table of
 * cases, and the two routines that overwrite part of a buffer with spaces. The search is given the
 * wanted text in lower and in upper case and returns a zero-based place, or -1.
 */
#include "outside/bare_assemb.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

TEST(BareAssemb, SearchMatchesEitherFormAtEveryPlace)
{
    struct Case {
        const char *text;
        const char *lower;
        const char *upper;
        // The result counts from the start of the text, not from this place: "end and end"
        // searched from 1 skips the match at 0 and gives 8.
        int32_t from;
        int32_t at;
    };
    const Case cases[] = {
        {"the END of it", "end", "END", 0, 4},   {"the eNd of it", "end", "END", 0, 4},
        {"end and end", "end", "END", 1, 8},     {"en", "end", "END", 0, -1},
        {"nothing", "end", "END", 0, -1},        {"xend", "end", "END", 1, 1},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromLatin1(c.text), lower = QString::fromLatin1(c.lower),
                      upper = QString::fromLatin1(c.upper);
        EXPECT_EQ(FastStrIPosW(reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()),
                               reinterpret_cast<const char16_t *>(lower.utf16()),
                               reinterpret_cast<const char16_t *>(upper.utf16()), int32_t(lower.size()), c.from),
                  c.at)
            << c.text;
        EXPECT_EQ(FastStrIPos(c.text, int32_t(strlen(c.text)), c.lower, c.upper, int32_t(strlen(c.lower)), c.from),
                  c.at)
            << c.text;
    }
    // An empty wanted text is never found, rather than matching at once.
    EXPECT_EQ(FastStrIPos("abc", 3, "", "", 0), -1);
}

TEST(BareAssemb, BlankingWritesSpacesOnlyWhereAsked)
{
    QByteArray a = "abcdef";
    BlankOutSomeBytesA(a.data() + 1, 3);
    EXPECT_EQ(a, QByteArray("a   ef"));
    BlankOutSomeBytesA(a.data(), 0);
    BlankOutSomeBytesA(a.data(), -4);
    EXPECT_EQ(a, QByteArray("a   ef"));
    QString w = QStringLiteral("abcdef");
    // The cast comes before the addition, so 4 and 2 count UTF-16 units, not bytes.
    BlankOutSomeBytesW(reinterpret_cast<char16_t *>(w.data()) + 4, 2);
    EXPECT_EQ(w, QStringLiteral("abcd  "));
}
