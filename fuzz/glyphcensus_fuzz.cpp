// Texts as Glyphcensus counts them, read from a file or from the members of
// a zip archive, through AnalyseBytes with the settings of a run that the
// input's first byte chooses.
#include "fuzz_target.h"

#include "core/batch_procedures.h"
#include "core/chosenfilesbase_private.h"
#include "programs/glyphcensus/glyphcensus_analysis.h"

#include <QDir>
#include <QFile>

#include <utility>

namespace {

// The program reads a text, or a zip member, of up to this many bytes whole.
constexpr qint64 kMaxTextBytes = qint64(1) << 30;

// Bits of the first byte.
enum TRunSetting : uint8_t {
    ZipArchive = 1,
    CountCharGrams = 2,
    MergeCase = 4,
    SpacesInCharGrams = 8,
    CutAHeader = 16,
};

void Analyse(TGlyphAnalysis &work, const QByteArray &bytes)
{
    fuzzing::Reaching("TGlyphAnalysis::AnalyseBytes");
    const int32_t before = work.files_processed;
    if (work.AnalyseBytes(bytes))
        ++work.files_processed;
    else
        FUZZ_CHECK(TGlyphAnalysis::LooksBinary(bytes));
    // One unit a byte at most, but a merged case may take three for one
    // ("\u00df" is "SS", some ligatures three letters).
    if (work.files_processed > before)
        FUZZ_CHECK(work.last_text.size() <= 3 * bytes.size());
}

}  // namespace

bool FuzzRead(const QByteArray &input)
{
    if (input.isEmpty())
        return false;
    const uint8_t settings = uint8_t(input[0]);
    const QByteArray file = input.mid(1);
    TGlyphAnalysis work;
    work.analysis = (settings & CountCharGrams) ? chargrams : characters;
    work.chargram_length = 1 + (settings >> 5);
    work.merge_case = (settings & MergeCase) != 0;
    work.allow_spaces_in_chargrams = (settings & SpacesInCharGrams) != 0;
    if (settings & CutAHeader)
        work.header_to_cut = QStringLiteral("</header>");
    work.StartRun();
    if (settings & ZipArchive) {
        const QString archive = fuzzing::WriteInput(file, QStringLiteral(".zip"));
        QList<TZipMemberInfo> members;
        if (!ListZipMembers(archive, members))
            return false;
        for (qsizetype m = 0; m < members.size(); ++m) {
            QByteArray bytes;
            if (ReadZipMember(archive, int32_t(m + 1), kMaxTextBytes, bytes) && !bytes.isEmpty())
                Analyse(work, bytes);
        }
    } else if (!file.isEmpty()) {
        Analyse(work, file);
    }
    TCharDataList rows;
    work.BuildCharacterRows(rows);
    if (work.analysis == chargrams) {
        TCharGramList grams;
        work.BuildCharGramRows(grams);
        FUZZ_CHECK(grams.Count() <= file.size() * 2 + 2);
    }
    return work.files_processed > 0;
}

QList<TFuzzSeed> FuzzSeeds()
{
    const QByteArray text("<header>x</header>The Caf\xC3\xA9 and the caf\xC3\xA9: \xF0\x9F\x98\x80 1,5.\r\n");
    QByteArray utf16("\xFF\xFE", 2);
    for (QChar c : QString::fromUtf8(text))
        utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    QList<TFuzzSeed> seeds = {
        {QStringLiteral("characters"), QByteArray(1, '\0') + text},
        {QStringLiteral("chargrams-merged"), QByteArray(1, char(CountCharGrams | MergeCase | (2 << 5))) + text},
        {QStringLiteral("utf16-header"), QByteArray(1, char(CutAHeader)) + utf16},
        {QStringLiteral("cp1252"), QByteArray(1, '\0') + "na\xEFve caf\xE9\n"},
    };
    // An archive of two texts as the suite's zip writer makes it.
    const QString folder = fuzzing::WorkFolder() + QStringLiteral("/zipped");
    QDir().mkpath(folder);
    for (const auto &[name, bytes] : {std::pair{"a.txt", text}, std::pair{"b.txt", utf16}}) {
        QFile out(folder + u'/' + QLatin1String(name));
        if (out.open(QIODevice::WriteOnly))
            out.write(bytes);
    }
    const QString archive = fuzzing::WorkFolder() + QStringLiteral("/seed.zip");
    QFile::remove(archive);
    if (ZipFolderIntoArchive(archive, folder, QByteArray(), nullptr, nullptr) == 2)
        seeds.append({QStringLiteral("zip"), QByteArray(1, char(ZipArchive)) + fuzzing::ReadBack(archive)});
    return seeds;
}
