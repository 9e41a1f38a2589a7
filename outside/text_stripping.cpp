/*
 * Cleans up runs of blanks and line ends, and finds and splits lines, in single passes over the
 * text. The line functions share one search for the next CR or LF and decide themselves whether a
 * CR and the LF after it belong together.
 */
#include "outside/text_stripping.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

QString StrippedDoubleSpaces(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Looks back in the input, not the output: of three blanks the second and third each
        // follow a blank and are dropped.
        if (text[i] == u' ' && i > 0 && text[i - 1] == u' ')
            continue;
        out += text[i];
    }
    return out;
}

QString StrippedMultipleLineEnds(QStringView text, int32_t maxLineEnds)
{
    if (maxLineEnds < 0)
        maxLineEnds = 0;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') {
            out += c;
            ++i;
            continue;
        }
        int32_t inRun = 0;
        while (i < text.size() && (text[i] == u'\r' || text[i] == u'\n')) {
            // CR LF counts as one line end of two units: with maxLineEnds 1, CR LF LF keeps CR LF.
            const qsizetype len = (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
            if (inRun < maxLineEnds)
                out += text.mid(i, len);
            ++inRun;
            i += len;
        }
    }
    return out;
}

namespace {

// The position of the first CR or LF at or after from, or size when there
// is none. Most units are neither: they are passed over eight at a time.
qsizetype nextLineBreak(const char16_t *units, qsizetype from, qsizetype size)
{
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi16(u'\r');
    const __m128i lf = _mm_set1_epi16(u'\n');
    for (; i + 8 <= size; i += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i));
        // The mask has two bits per unit, so a first hit in unit 3 sets bit 6, and 6 / 2 gives 3
        // back.
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(chunk, cr), _mm_cmpeq_epi16(chunk, lf)));
        if (hits != 0)
            return i + __builtin_ctz(unsigned(hits)) / 2;
    }
#endif
    for (; i < size; ++i)
        if (units[i] == u'\r' || units[i] == u'\n')
            return i;
    return size;
}

}  // namespace

qsizetype NextLineBreak(QStringView text, qsizetype from)
{
    return nextLineBreak(text.utf16(), std::max<qsizetype>(from, 0), text.size());
}

bool LineEndsAreCRLF(QStringView text)
{
    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
    // Going on at i + 2 steps over the LF of the pair just checked, which would otherwise count as
    // a lone one.
    for (qsizetype i = nextLineBreak(units, 0, size); i < size; i = nextLineBreak(units, i + 2, size))
        if (units[i] != u'\r' || i + 1 >= size || units[i + 1] != u'\n')
            return false;
    return true;
}

QList<QStringView> TextLines(QStringView text)
{
    QList<QStringView> lines;
    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
    qsizetype start = 0;
    for (qsizetype i = nextLineBreak(units, 0, size); i < size; i = nextLineBreak(units, start, size)) {
        lines.append(text.mid(start, i - start));
        if (units[i] == u'\r' && i + 1 < size && units[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // After "a" and LF, start equals size and nothing is added; a text without a final line end
    // still gets its last line.
    if (start < size)
        lines.append(text.mid(start));
    return lines;
}
