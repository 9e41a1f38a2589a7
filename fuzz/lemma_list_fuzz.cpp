// Lemma, stop and match list files as the lists are loaded; the first byte
// of an input chooses the kind of list.
#include "fuzz_target.h"

#include "outside/lemmatiser.h"

namespace {

// Loads the input as one of the Kinds, holds the report's counts against the size of the text,
// walks a loaded list, looks up one word and clears the list. The lists are reached by tool and
// kind and outlast a call, so ClearOne runs after a failed load as well, or entries could reach
// the next input. The choice is an index into Kinds, so reordering that array changes what the
// seeds load.
constexpr int32_t Tool = 3;
constexpr int32_t English = 1033;
const int32_t Kinds[] = {LemmaListKind, MatchListKind, StopListKind, ExtraListKind};

}  // namespace

bool FuzzRead(const QByteArray &input)
{
    const auto chosen = fuzzing::Chosen(input, std::size(Kinds));
    if (!chosen)
        return false;
    const int32_t kind = Kinds[chosen->kind];
    const QByteArray &text = chosen->rest;
    fuzzing::Reaching("LoadedOne");
    const bool ok = LoadedOne(Tool, fuzzing::WriteInput(text, QStringLiteral(".txt")), kind, nullptr, nullptr, English) == 1;
    const TLemmaLoadReport report = LemmaListLoadReport(Tool, kind);
    // The extra one is for the last line, which needs no break: two line breaks alone are two
    // bytes but can count as three lines.
    FUZZ_CHECK(report.lines <= text.size() + 1);
    FUZZ_CHECK(report.entries <= text.size());
    if (ok) {
        int32_t walked = 0;
        const auto countPair = [&](void *, const TLemmaPair &, bool, int32_t, int32_t) { ++walked; };
        const auto countWord = [&](void *, const QString &, bool, int32_t, int32_t) { ++walked; };
        // ExtraListKind has no walk here, so walked stays 0 for it.
        if (kind == LemmaListKind)
            TraverseLemmasDoing(Tool, countPair, nullptr);
        else if (kind == StopListKind)
            TraverseStopsDoing(Tool, countWord, nullptr);
        else if (kind == MatchListKind)
            TraverseMatchesDoing(Tool, countWord, nullptr);
        FUZZ_CHECK(walked <= text.size());
        FoundInTheList(Tool, QStringLiteral("went"), true, kind);
    }
    ClearOne(Tool, kind);
    return ok;
}

QList<TFuzzSeed> FuzzSeeds()
{
    const QString lemmas = QStringLiteral("# forms of \u00eatre\r\n\u00eatre -> suis, es, \u00e9tait\r\ngo -> went, gone\r\n");
    const QString words = QStringLiteral("the\nof\n*ing\n#1\ncaf\u00e9\n");
    QByteArray utf16(reinterpret_cast<const char *>(lemmas.utf16()), lemmas.size() * 2);
    return {
        {QStringLiteral("lemmas-utf8"), QByteArray(1, char(0)) + lemmas.toUtf8()},
        {QStringLiteral("lemmas-utf16"), QByteArray(1, char(0)) + QByteArray("\xff\xfe", 2) + utf16},
        {QStringLiteral("match"), QByteArray(1, char(1)) + words.toUtf8()},
        {QStringLiteral("stop-cp1252"), QByteArray(1, char(2)) + QByteArray("the\r\nand\r\nna\xefve\r\n")},
    };
}
