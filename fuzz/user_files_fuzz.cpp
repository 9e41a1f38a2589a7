// The small files users hand the programs: a plain-text list of chosen
// texts, an entity list (the simple one-item-a-line reader), a scrambled
// text, the dead-key file and a word list for the minimal-pair finder. The
// first byte of an input chooses the file.
#include "fuzz_target.h"

#include "core/chosenfilesbaseU_new.h"
#include "core/html_utils.h"
#include "outside/my_types.h"
#include "outside/text_scrambling.h"
#include "programs/contrastor/contrastorU.h"
#include "programs/contrastor/text_file_lines.h"
#include "shell/shell_services.h"

#include <QFile>

namespace {

// Sends an input to one of five readers of small user files and checks that what comes back agrees
// with the reader's own verdict and with the size of the file. ReadChosen picks the reader from
// kReaders by the kind, so this enum and that table must keep the same order, with UserFiles last
// as the count. FuzzSeeds gives every kind at least one file, built with the same kinds through
// Choose.
enum TUserFile : uint8_t { ChosenTextsList, EntityFile, ScrambledText, DeadKeys, PairWordList, UserFiles };

using fuzzing::Choose;

// Puts the mark FF FE first, then each unit low byte first, so '&' (U+0026) becomes 26 00.
QByteArray Utf16LE(const QString &text)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

bool ReadChosenTexts(const QByteArray &file)
{
    // The list names texts of the work folder; some exist, some do not.
    const QString folder = fuzzing::WorkFolder();
    // The texts are made only when missing, so later inputs find them already there.
    for (const char *name : {"a.txt", "b.txt"}) {
        QFile text(folder + QLatin1Char('/') + QLatin1String(name));
        if (!text.exists() && text.open(QIODevice::WriteOnly))
            text.write("a short text\n");
    }
    TMVFileDetails chosen(false, nullptr, 1);
    fuzzing::Reaching("TMVFileDetails::ReadChosenFromPlainTextFile");
    const uint8_t read = chosen.ReadChosenFromPlainTextFile(fuzzing::WriteInput(file, QStringLiteral(".txt")));
    // The reader's answer is a code, not a yes or no: 0 and 2 are the values allowed, and just 2
    // counts as read.
    FUZZ_CHECK(read == 0 || read == 2);
    FUZZ_CHECK(chosen.FileCount() <= file.size());
    return read == 2;
}

bool ReadEntities(const QByteArray &file)
{
    TEntityRecList entities;
    fuzzing::Reaching("TEntityRecList::LoadedFromFile");
    const bool ok = entities.LoadedFromFile(fuzzing::WriteInput(file, QStringLiteral(".txt")));
    FUZZ_CHECK(entities.Count() <= file.size());
    // Every place up to the count must hold an entry, also after a failed read.
    for (int i = 0; i < entities.Count(); ++i)
        FUZZ_CHECK(entities.Items(i) != nullptr);
    return ok;
}

bool ReadScrambled(const QByteArray &file)
{
    QString text, error;
    fuzzing::Reaching("LoadedScrambledTextFile");
    const bool ok = LoadedScrambledTextFile(fuzzing::WriteInput(file, QStringLiteral(".MVencrypted")), text, &error);
    // Exactly one side may speak: success leaves no error message, and failure leaves no text.
    FUZZ_CHECK(ok ? error.isEmpty() : text.isEmpty());
    FUZZ_CHECK(text.size() <= file.size());
    return ok;
}

bool ReadDeadKeys(const QByteArray &file)
{
    QList<TDeadKeyEntry> entries;
    fuzzing::Reaching("ReadDeadKeyFile");
    const bool ok = ReadDeadKeyFile(fuzzing::WriteInput(file, QStringLiteral(".dat")), entries);
    // Success and having entries must go together: a file with no entry has to be refused, and a
    // refused file may leave none behind.
    FUZZ_CHECK(ok == !entries.isEmpty());
    FUZZ_CHECK(entries.size() <= file.size());
    return ok;
}

// Splits the same content twice, from memory and through a file, and requires equal lines, so the
// two routes cannot drift apart. The layout is worked out from the lines joined again.
bool ReadPairWordList(const QByteArray &file)
{
    fuzzing::Reaching("LoadTextFileLines");
    const QStringList lines = TextLinesFromBytes(file);
    // One more than the bytes, because n line breaks can part a text into n + 1 lines.
    FUZZ_CHECK(lines.size() <= file.size() + 1);
    const TWordListLayout layout = DetectWordListLayout(lines.join(u'\n'));
    // Rows count from 1: four lines allow 1 to 4, and no lines at all still allow 1.
    FUZZ_CHECK(layout.firstRow >= 1 && layout.firstRow <= qMax<qsizetype>(1, lines.size()));
    QStringList fromFile;
    FUZZ_CHECK(LoadTextFileLines(fuzzing::WriteInput(file, QStringLiteral(".txt")), fromFile));
    FUZZ_CHECK(fromFile == lines);
    return !lines.isEmpty();
}

}  // namespace

// The reader of each kind of input, in the order of the kinds.
constexpr fuzzing::TChoice<TUserFile> kReaders[] = {
    {ChosenTextsList, ReadChosenTexts},
    {EntityFile, ReadEntities},
    {ScrambledText, ReadScrambled},
    {DeadKeys, ReadDeadKeys},
    {PairWordList, ReadPairWordList},
};
// A kind added without its reader, or a reader out of place, stops the build.
static_assert(std::size(kReaders) == UserFiles && fuzzing::InKindOrder(kReaders));

bool FuzzRead(const QByteArray &input)
{
    return fuzzing::ReadChosen(input, kReaders);
}

QList<TFuzzSeed> FuzzSeeds()
{
    const QString folder = fuzzing::WorkFolder();
    // The first two names are the texts ReadChosenTexts creates, the third a path not expected to
    // exist; the line ends are mixed on purpose of covering both kinds.
    const QByteArray chosen = (folder + QStringLiteral("/a.txt\n") + folder + QStringLiteral("/b.txt\r\n")
                               + QStringLiteral("/no/such/text.txt\n"))
                                  .toUtf8();
    const QString form = TextFileContentsEsculhambado(QStringLiteral("Ceci est un petit texte.\nÉtape 2."),
                                                      QStringLiteral("key"));
    // Stays empty if the save fails, yet the seed is still listed below.
    QByteArray scrambledFile;
    const QString scrambledPath = folder + QStringLiteral("/seed.MVencrypted");
    if (SavedTextAsStream(form, scrambledPath))
        scrambledFile = fuzzing::ReadBack(scrambledPath);
    return {
        {QStringLiteral("chosen-texts"), Choose(ChosenTextsList, chosen)},
        {QStringLiteral("entities"), Choose(EntityFile, "; entities\n&eacute;\t233\n&amp; $26\n&x;\n")},
        {QStringLiteral("entities-utf16"), Choose(EntityFile, Utf16LE(QStringLiteral("&gt;\t62\r\n&nbsp; 160\r\n")))},
        {QStringLiteral("scrambled"), Choose(ScrambledText, scrambledFile)},
        {QStringLiteral("dead-keys"), Choose(DeadKeys, "# accents\n^\ta\t\xC3\xA2\n`\te\t\xC3\xA8\n")},
        {QStringLiteral("pair-words"), Choose(PairWordList, "Word\tFreq\ncat\t12\ncot\t3\nact\t2\n")},
        {QStringLiteral("pair-plain"), Choose(PairWordList, "caf\xC3\xA9\r\ncafe\r\nface\r\n")},
    };
}
