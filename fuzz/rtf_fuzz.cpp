// RTF pages as the page viewer shows them.
#include "fuzz_target.h"

#include "shell/rtf_reader.h"
#include "shell/rtf_writer.h"

#include <QTextDocument>

// Reads the raw input as RTF into an empty document and checks what is left there: input not
// recognised as RTF adds nothing, and the text stays in proportion to the input. FuzzSeeds
// supplies pages that must read in full, since the replay program stops at a seed for which
// FuzzRead returns false.
bool FuzzRead(const QByteArray &input)
{
    QTextDocument document;
    fuzzing::Reaching("ReadRtfIntoDocument");
    const TRtfReadResult result = ReadRtfIntoDocument(input, document);
    if (!result.isRtf)
        FUZZ_CHECK(document.isEmpty());
    // Every character shown came from the input, one or two units each.
    FUZZ_CHECK(document.characterCount() <= 2 * input.size() + 2);
    // A page recognised as RTF but not reported complete counts as not read.
    return result.isRtf && result.complete;
}

QList<TFuzzSeed> FuzzSeeds()
{
    TRtfRun plain;
    plain.text = QStringLiteral("The quick fox\r\n");
    plain.fontName = QStringLiteral("Arial");
    TRtfRun styled;
    styled.text = QStringLiteral("caf\u00e9 \u4e2d\n");
    styled.fontName = QStringLiteral("Times New Roman");
    styled.pointSize = 14;
    styled.bold = styled.italic = styled.underline = true;
    styled.colour = Qt::red;
    styled.background = Qt::yellow;
    return {{QStringLiteral("two-runs"), RtfOfRuns({plain, styled})},
            {QStringLiteral("link"), QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\field{\\*\\fldinst HYPERLINK "
                                                "\"https://example.org/\"}{\\fldrslt link}}\\par}")}};
}
