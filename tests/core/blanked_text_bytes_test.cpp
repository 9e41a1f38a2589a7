// The steps that blank parts of a UTF-16 text read from UTF-8 note every place
// whose bytes change, so that a word after them is still found at the byte
// where it stands in the file.

#include "core/TagHandlingGeneral.h"
#include "core/TagHandlingOnlyParts.h"
#include "core/buffer_processor.h"

#include "outside/character_kinds.h"
#include "outside/code_pages.h"
#include "outside/generalruntime_const.h"
#include "outside/tokvault.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// The UTF-8 bytes of the first `units` units of text as it stands.
int64_t BytesBefore(const QString &text, int32_t units)
{
    const auto *u = reinterpret_cast<const char16_t *>(text.utf16());
    int64_t bytes = 0;
    for (int32_t k = 0; k < units; ++k)
        bytes += Utf8BytesOfUnitAt(u, int32_t(text.size()), k);
    return bytes;
}

// Every place of the blanked text, its bytes with the noted changes added,
// stands at the byte it stood at in the original; the places are noted in
// increasing order.
void ExpectBytesOfTheOriginal(const QString &original, const QString &blanked,
                              const std::vector<TUtf8Rewrite> &rewrites)
{
    ASSERT_EQ(original.size(), blanked.size());
    for (size_t k = 1; k < rewrites.size(); ++k)
        EXPECT_LE(rewrites[k - 1].index, rewrites[k].index) << "place " << k;
    for (int32_t i = 0; i <= int32_t(original.size()); ++i) {
        // The middle of a pair of the original is no place a word starts.
        if (i < original.size() && original[i].isLowSurrogate() && i > 0 && original[i - 1].isHighSurrogate())
            continue;
        int64_t extra = 0;
        for (const TUtf8Rewrite &r : rewrites)
            extra += r.index < i ? r.extraBytes : 0;
        EXPECT_EQ(BytesBefore(blanked, i) + extra, BytesBefore(original, i)) << "before unit " << i;
    }
}

void SetPair(TTextTagHandler &h, int32_t entry, const QString &start, const QString &end)
{
    for (int k = 0; k < 2; ++k) {
        Ttext_select_betweensW &w = h.ftext_select_within_contextsW[size_t(entry - 1 + k)];
        SetWideText(w.text, k == 0 ? start : end);
        w.in_use = 1;
    }
}

using TBlankingStep = std::function<void(QString &text, uint16_t *kinds, std::vector<TUtf8Rewrite> &rewrites)>;

}  // namespace

TEST(BlankedTextBytes, EachBlankingStepNotesThePlacesWhoseBytesChange)
{
    const auto range = [](int32_t from, int32_t to) -> TBlankingStep {
        return [from, to](QString &text, uint16_t *, std::vector<TUtf8Rewrite> &rewrites) {
            NoteUtf8Blanking(rewrites, reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()), from,
                             to);
            for (int32_t k = std::max(from, 0); k < std::min<int32_t>(to, int32_t(text.size())); ++k)
                text[k] = u' ';
        };
    };
    const QString pairs = QStringLiteral("ab\U0001F600c\U0001F600d\u00E9");
    const struct {
        const char *name;
        QString text;
        TBlankingStep step;
        bool changes;
    } cases[] = {
        {"a range cutting a pair at both ends", pairs, range(3, 6), true},
        {"a range of whole pairs", pairs, range(2, 6), true},
        {"a range past the ends", pairs, range(-2, 99), true},
        {"an empty range", pairs, range(4, 4), false},
        {"tags between brackets",
         QStringLiteral("a<\u00E9\U0001F600>b <x\u20AC> c\u00E9 <\u00E9"),
         [](QString &text, uint16_t *kinds, std::vector<TUtf8Rewrite> &rewrites) {
             BlankUnwantedTags(u'<', u'>', text.data(), kinds, int32_t(text.size()), true, 1000, &rewrites);
         },
         true},
        {"punctuation inside words",
         QStringLiteral("\u00C9T\u00C9\u2014CAF\u00C9 A\u00B7B x\u2014 y\u00E9\u2014\u00E9"),
         [](QString &text, uint16_t *kinds, std::vector<TUtf8Rewrite> &rewrites) {
             BlankOutMidWordPunctuation(text.data(), kinds, C1_PUNCT, C1_ALPHA | C1_DIGIT, int32_t(text.size()), true,
                                        &rewrites);
         },
         true},
        {"control characters",
         QStringLiteral("a\u0085b\u0007c\u009F\u00E9\u0085"),
         [](QString &text, uint16_t *kinds, std::vector<TUtf8Rewrite> &rewrites) {
             BlankOutUnwantedsTest(text.data(), kinds, C1_CNTRL, int32_t(text.size()), true, &rewrites);
         },
         true},
        {"tags of the tag file left out",
         QStringLiteral("\u00E9<note>\u20AC\U0001F600</note> b \u00E9<note>\u00E9</note>\u20AC"),
         [](QString &text, uint16_t *kinds, std::vector<TUtf8Rewrite> &rewrites) {
             TTextTagHandler handler(1033, 1252);
             handler.FExcludeTagList.AddTagFromText(QStringLiteral("<note>*</note>"));
             handler.PrepareExcludeTags();
             handler.fUse_Unicode = true;
             handler.CheckBufferForTagFileMarkup(ttho_exclude, false, text.data(), kinds, 1000, 0,
                                                 int32_t(text.size()), &rewrites);
         },
         true},
        {"parts kept and parts left out",
         // The parts left out inside a kept part are blanked before the
         // gaps between kept parts, so the places come in two runs.
         QStringLiteral("\u00E9\u00E9 <q>x [\u20AC] y</q> \u20AC\u20AC <q>z [\U0001F600]</q> \U0001F600"),
         [](QString &text, uint16_t *kinds, std::vector<TUtf8Rewrite> &rewrites) {
             TTextTagHandler handler(1033, 1252);
             handler.fUse_Unicode = true;
             SetPair(handler, 1, QStringLiteral("<q>"), QStringLiteral("</q>"));
             SetPair(handler, 15, QStringLiteral("["), QStringLiteral("]"));
             HandleOnlyPartsOfText(handler, text.data(), kinds, int32_t(text.size()), &rewrites);
         },
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetAllDefaults();
        QString text = c.text;
        QList<uint16_t> kinds = StringTypesOf(text);
        kinds << 0 << 0;
        std::vector<TUtf8Rewrite> rewrites;
        c.step(text, kinds.data(), rewrites);
        EXPECT_EQ(text != c.text, c.changes) << "the step blanks something";
        ExpectBytesOfTheOriginal(c.text, text, rewrites);
    }
    SetAllDefaults();
}
