// The files the corpus tools read besides their saved lists: a text that
// changed between its concordance and the lines read again from it (and the
// edit of a hit in it), its pre-parsed copy, a text whose spaces are
// replaced in a range, a text turned into UTF-16, a media tag with the text
// it stands in, a chosen file's kind, an index opened to add texts (its
// working copy), and saved word lists made into a consistency list. The
// first byte of an input chooses the reader.
#include "fuzz_target.h"
#include "index_seed.h"
#include "tests/testsupport/concordance_one_text.h"

#include "core/TagHandlingOnlyParts.h"
#include "core/chosenfilesbase_private.h"
#include "corpus/conc_buffer_processor.h"
#include "corpus/concordance_modify.h"
#include "corpus/detailed_consistency_making.h"
#include "corpus/sourcetext_edits.h"
#include "corpus/text_to_utf16.h"
#include "corpus/wordlist_document.h"
#include "outside/my_types.h"
#include "outside/tokvault.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <array>
#include <memory>

namespace {

enum TCorpusInput : uint8_t {
    ChangedText,
    SpaceRange,
    TextIntoUtf16,
    MediaTag,
    ChosenFile,
    IndexToAddTo,
    ConsistencyLists,
    PendingChange,
    CorpusInputs
};

// Edits back texts up and log their changes in the user's read-write
// folder: the run's home is its work folder, so that folder is the run's own.
void OwnHome()
{
    static const bool moved = [] {
        qputenv("HOME", QFile::encodeName(fuzzing::WorkFolder()));
        return true;
    }();
    (void)moved;
}


using fuzzing::Choose;

// ---------------------------------------------------------------------------
// A concordance of "cat" over a text, as the concordancer makes it.

struct TConcordance {
    explicit TConcordance(bool maySaveCopy)
    {
        SetAllDefaults();
        TConcSettingsRec32 s;
        GetConcSaveRec(s);
        s.entries_wanted_per_sw = 50;
        s.CharactersToSaveOnDisk = 40;
        SetConcSaveRec(s);
        doc = std::make_unique<T_WholeConcordHolder>();
        run = std::make_unique<TConcordRunSettings>(doc.get());
        run->maySaveBufferFile = maySaveCopy;
        const textsett_rec32 &ts = doc->TextSettings;
        words = std::make_unique<TSearchWordItems>(ts.default_tag_brackets, uint32_t(ts.lang_details.LCID), true);
        words->AddASearchWord(QStringLiteral("cat"));
    }
    bool Over(const QString &path)
    {
        doc->fSWs->Clear();
        const TChosenFileDetailsFullRec d = concrun::EnterOneText(*doc, *words, path);
        TSearchAndDoEngine engine(doc->ConcordanceList().OperatingInUnicode(), true, words->TheLCID());
        TConcordBufferProcessor p(doc.get(), true, {}, words.get(), nullptr, nullptr, nullptr, &engine,
                                  ListTypeOf(TListKind::Concordance), false, d, nullptr);
        return p.SetupTheBuffer() && p.ReadAndProcess(1);
    }
    int Count() const { return doc->ConcordanceList().Count(); }

    std::unique_ptr<T_WholeConcordHolder> doc;
    std::unique_ptr<TConcordRunSettings> run;
    std::unique_ptr<TSearchWordItems> words;
};

// The header fields of a pre-parsed copy that tie it to its text: its size,
// time and the settings' fingerprint (offsets 4 to 27).
constexpr qsizetype kCopyTieAt = 4;
constexpr qsizetype kCopyTieSize = 24;

// Three files: the text as it was concorded, a pre-parsed copy (read by a
// second run over the unchanged text) and the text as it is when the lines
// are read again and a tag is put at the first hit. Unless the flags byte's
// low bit is set, the copy's ties are those of the copy the first run wrote,
// so the fuzzer's copies get past the check of their text.
bool ReadChangedText(const QByteArray &input)
{
    OwnHome();
    if (input.isEmpty())
        return false;
    const bool keepTies = (uint8_t(input[0]) & 1) != 0;
    const QList<QByteArray> files = fuzzing::Unpacked(input.mid(1), 3);
    const QString folder = fuzzing::FreshFolder(QStringLiteral("concorded"));
    const QString path = fuzzing::WriteFile(folder, QStringLiteral("t.txt"), files[0]);
    TConcordance made(true);
    if (!made.Over(path))
        return false;
    FUZZ_CHECK(made.Count() <= files[0].size());

    const QString copyName = path + QStringLiteral(".MVpreparsed");
    if (!files[1].isEmpty() && QFileInfo::exists(copyName)) {
        QByteArray copy = files[1];
        const QByteArray genuine = fuzzing::ReadBack(copyName);
        if (!keepTies && copy.size() >= kCopyTieAt + kCopyTieSize && genuine.size() >= kCopyTieAt + kCopyTieSize)
            copy.replace(kCopyTieAt, kCopyTieSize, genuine.mid(kCopyTieAt, kCopyTieSize));
        // The copy keeps the time of the one written, as a copy restored
        // from a backup would.
        QFile out(copyName);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(copy) != copy.size())
            fuzzing::Fail("cannot write the pre-parsed copy");
        out.close();
        TConcordance again(false);
        fuzzing::Reaching("TBufferProcessor::ReadPreParsedBuffer");
        again.Over(path);
        FUZZ_CHECK(again.Count() <= files[0].size());
    }

    fuzzing::WriteFile(folder, QStringLiteral("t.txt"), files[2]);
    SetConcordanceRereader(std::make_shared<TConcordBufferRereader>());
    TConcordanceList &lines = made.doc->ConcordanceList();
    fuzzing::Reaching("TConcordBufferProcessor::RereadLine");
    for (int i = 0; i < lines.Count(); ++i) {
        const TConcordEntryRec line = lines.ConcordData(i, true);
        FUZZ_CHECK(line.midpoint >= 0);
    }
    SetConcordanceRereader(nullptr);
    if (lines.Count() > 0) {
        TSourceTextRun run;
        run.initials = QStringLiteral("fz");
        fuzzing::Reaching("LoadTextAtHit");
        const bool tagged = InsertTagAtHit(lines, 0, QStringLiteral("checked"), run);
        const QByteArray after = fuzzing::ReadBack(path);
        FUZZ_CHECK(tagged ? after.size() > files[2].size() : after == files[2]);
    }
    return made.Count() > 0;
}

// ---------------------------------------------------------------------------

// A range (two uint16: start, length) then the text.
bool ReplaceSpaces(const QByteArray &input)
{
    OwnHome();
    if (input.size() < 4)
        return false;
    const int64_t start = qFromLittleEndian<uint16_t>(input.constData());
    const int64_t length = qFromLittleEndian<uint16_t>(input.constData() + 2);
    const QByteArray text = input.mid(4);
    const QString folder = fuzzing::FreshFolder(QStringLiteral("spaces"));
    const QString path = fuzzing::WriteFile(folder, QStringLiteral("t.txt"), text);
    fuzzing::Reaching("ReadEditableFile");
    const QString wide = ReplaceSpacesInFileRangeW(path, u'_', start, length);
    FUZZ_CHECK(wide.size() <= length);
    const QByteArray afterWide = fuzzing::ReadBack(path);
    if (wide.isEmpty())
        FUZZ_CHECK(afterWide == text);
    else
        FUZZ_CHECK(afterWide.size() == text.size());
    const QByteArray narrow = ReplaceSpacesInFileRangeA(path, '~', start, length);
    FUZZ_CHECK(narrow.size() <= 2 * length);
    FUZZ_CHECK(fuzzing::ReadBack(path).size() == text.size() || !narrow.isEmpty());
    return !wide.isEmpty();
}

bool IntoUtf16(const QByteArray &input)
{
    if (input.isEmpty())
        return false;
    constexpr std::array<uint32_t, 6> codePages{0, 1252, 437, 1251, 932, 1253};
    const uint32_t codePage = codePages[uint8_t(input[0]) % codePages.size()];
    const QByteArray text = input.mid(1);
    const QString folder = fuzzing::FreshFolder(QStringLiteral("utf16"));
    const QString path = fuzzing::WriteFile(folder, QStringLiteral("t.txt"), text);
    fuzzing::Reaching("ConvertATextFileAnsiToUTF16");
    const bool converted = ConvertATextFileAnsiToUTF16(path, codePage);
    const QByteArray after = fuzzing::ReadBack(path);
    if (converted) {
        FUZZ_CHECK(after.startsWith("\xFF\xFE") && after.size() % 2 == 0);
        FUZZ_CHECK(after.size() <= 2 + 4 * qsizetype(text.size()));
    } else {
        FUZZ_CHECK(after == text);
    }
    FUZZ_CHECK(QDir(folder).entryList(QDir::Files | QDir::Hidden).size() == 1);
    return converted;
}

// How the tag names its media file, by the low two bits of the first byte:
// after a marker, the text's own name, or through a look-up table. The tag
// follows, then (after a NUL) the table; the text and two media files lie
// beside it.
bool ReadMediaTag(const QByteArray &input)
{
    if (input.isEmpty())
        return false;
    const uint8_t settings = uint8_t(input[0]);
    const int32_t linesPerRow = 1 + (settings >> 2) % 4;
    const QByteArray rest = input.mid(1);
    const qsizetype gap = rest.indexOf('\0');
    const QString tag = QString::fromUtf8(gap < 0 ? rest : rest.left(gap));
    const QString folder = fuzzing::FreshFolder(QStringLiteral("media"));
    const QString text = fuzzing::WriteFile(folder, QStringLiteral("t.txt"), QByteArray("a text\n"));
    fuzzing::WriteFile(folder, QStringLiteral("table.txt"), gap < 0 ? QByteArray() : rest.mid(gap + 1));
    fuzzing::WriteFile(folder, QStringLiteral("clip.mp3"), QByteArray("ID3"));
    fuzzing::WriteFile(folder, QStringLiteral("t.wav"), QByteArray("RIFF"));
    TMediaMarkersRec markers;
    GetMediaMarkers(markers);
    markers.find_mode = settings % 3;
    SetWideText(markers.filename_marker, QStringLiteral("FILE="));
    SetWideText(markers.lookup_table_name, QStringLiteral("table.txt"));
    SetTokvaultValue(-1, QStringLiteral("MediaMarkers"), markers.ToBytes());
    fuzzing::Reaching("ProcessedMediaTags");
    const TStringIntAndBoolean found = ProcessedMediaTags(tag, text, linesPerRow);
    // A media file found is one of those beside the text.
    if (found.bool_value)
        FUZZ_CHECK(QFileInfo(found.str).absolutePath() == QFileInfo(folder).absoluteFilePath());
    return found.bool_value;
}

// The kind of a chosen file read from the file agrees with the kind of its
// bytes, and the file is chosen whole.
bool ReadChosenFile(const QByteArray &input)
{
    if (input.isEmpty())
        return false;
    const bool thorough = (uint8_t(input[0]) & 1) != 0;
    const QByteArray bytes = input.mid(1);
    const QString folder = fuzzing::FreshFolder(QStringLiteral("chosen"));
    const QString path = fuzzing::WriteFile(folder, QStringLiteral("t.txt"), bytes);
    fuzzing::Reaching("FileContentsType");
    const uint8_t kind = FileContentsType(path, thorough);
    constexpr qsizetype kHead = 64 * 1024;
    const uint8_t expected = thorough ? FileBufferType(bytes, true)
                                      : FileBufferType(QByteArrayView(bytes).first(qMin(kHead, bytes.size())),
                                                       bytes.size() <= kHead);
    FUZZ_CHECK(kind == expected);
    TSharedChosenFilesClass chosen(false, {}, 1);
    fuzzing::Reaching("ToolAddAFile");
    const bool added = chosen.ToolAddAFile(path);
    FUZZ_CHECK(added == !bytes.isEmpty());
    return added;
}

// An index opened to add texts works on a copy of its tokens: its own files
// stay as they were.
bool OpenIndexToAddTo(const QByteArray &input)
{
    const QString folder = fuzzing::FreshFolder(QStringLiteral("index"));
    const QString name = folder + QStringLiteral("/added.tokens");
    fuzzseeds::WriteIndexFiles(name, input);
    const QStringList paths = fuzzseeds::IndexFilesOf(IndexFilenamesFor(name));
    QList<QByteArray> before;
    for (const QString &p : paths)
        before.append(fuzzing::ReadBack(p));
    bool loaded = false;
    {
        TIndexHandler index(nullptr, nullptr, name, imAddTexts, wordlist_settings_rec{});
        index.SetShuffleSeed(1);
        fuzzing::Reaching("TIndexHandler::StartTokenWorkingCopy");
        loaded = index.LoadedTheFiles();
        if (loaded)
            FUZZ_CHECK(qint64(index.CurrentTokenIndexSize()) * 16 <= before[2].size());
    }
    for (int i = 0; i < paths.size(); ++i)
        FUZZ_CHECK(fuzzing::ReadBack(paths[i]) == before[i]);
    return loaded;
}

bool MakeConsistency(const QByteArray &input)
{
    const QList<QByteArray> files = fuzzing::Unpacked(input, 2);
    const QString folder = fuzzing::FreshFolder(QStringLiteral("lists"));
    const QStringList names{fuzzing::WriteFile(folder, QStringLiteral("a.lst"), files[0]), fuzzing::WriteFile(folder, QStringLiteral("b.lst"), files[1])};
    SetAllDefaults();
    T_WholeWordlistHolder doc(nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr);
    fuzzing::Reaching("TConsistencyMaking::ReadLists");
    const bool made = doc.MakeDetailedConsistencyList(names);
    FUZZ_CHECK(QDir(folder).entryList(QDir::Files).size() == 2);
    return made;
}

// The pending change of a dated edit (where it names its text, "@TEXT@"
// stands for the text's own name in hex) then the text: finishing it logs
// at most its one line, leaves nothing pending and never touches the text.
const QByteArray PendingTextMark = QByteArrayLiteral("@TEXT@");

QStringList LoggedLinesNow()
{
    QFile log(SourceTextModificationLogName());
    const QByteArray bytes = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    if (bytes.size() < 2)
        return {};
    QString text(reinterpret_cast<const QChar *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    return text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

bool FinishPendingChange(const QByteArray &input)
{
    OwnHome();
    const QList<QByteArray> files = fuzzing::Unpacked(input, 2);
    const QString folder = fuzzing::FreshFolder(QStringLiteral("pending"));
    const QString text = fuzzing::WriteFile(folder, QStringLiteral("t.txt"), files[1]);
    QByteArray pending = files[0];
    pending.replace(PendingTextMark, QFile::encodeName(text).toHex());
    QDir().mkpath(QFileInfo(SourceTextPendingChangeName()).absolutePath());
    fuzzing::WriteFile(QFileInfo(SourceTextPendingChangeName()).absolutePath(),
                       QFileInfo(SourceTextPendingChangeName()).fileName(), pending);
    const qsizetype before = LoggedLinesNow().size();
    fuzzing::Reaching("FinishPendingSourceTextChange");
    const bool finished = FinishPendingSourceTextChange();
    const qsizetype after = LoggedLinesNow().size();
    FUZZ_CHECK(!finished || !QFileInfo::exists(SourceTextPendingChangeName()));
    FUZZ_CHECK(after == before || after == before + 1);
    FUZZ_CHECK(fuzzing::ReadBack(text) == files[1]);
    return finished;
}

// The pending change a dated edit of the text keeps for its log line.
QByteArray PendingChangeOf(const QByteArray &changed)
{
    OwnHome();
    const QString folder = fuzzing::FreshFolder(QStringLiteral("seed-pending"));
    const QString text = fuzzing::WriteFile(folder, QStringLiteral("t.txt"), QByteArray("a cat\n"));
    QString tag;
    if (!BeginLoggedSourceTextChange(QStringLiteral("noun"), text, QStringLiteral("fz"),
                                     QStringLiteral("202612171200"), QString(), 2, TSourceTextAction::Set, changed,
                                     tag))
        return QByteArray();
    QByteArray pending = fuzzing::ReadBack(SourceTextPendingChangeName());
    DropPendingSourceTextChange();
    QDir(folder).removeRecursively();
    return pending.replace(QFile::encodeName(text).toHex(), PendingTextMark);
}

// A saved word list of a few words, as the word-list document saves it.
QByteArray SavedWordList(const QList<QPair<QString, int32_t>> &words)
{
    T_WholeWordlistHolder doc(nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr);
    doc.TextSettings.lang_details.LCID = 1033;
    TMVWordList &list = doc.Words();
    list.SetUnicode(true);
    for (const auto &[w, f] : words) {
        TWordlist_entry_rec rec;
        rec.n_files = 1;
        rec.f = f;
        rec.w = TStoredWord::Wide(w);
        list.Add(CreateEntry<TWordlistEntry>(&list, true, rec));
    }
    one_text_stats_rec stats;
    stats.file_name = "/texts/t.txt";
    stats.types = int32_t(words.size());
    doc.StatsList().AddStats(stats);
    doc.StatsList().Overall_stats = stats;
    const QString file = fuzzing::WorkFolder() + QStringLiteral("/seed.lst");
    if (!doc.SaveToFile(file, 0, 0))
        return QByteArray();
    return fuzzing::ReadBack(file);
}

}  // namespace

// The reader of each kind of input, in the order of the kinds.
constexpr fuzzing::TChoice<TCorpusInput> kReaders[] = {
    {ChangedText, ReadChangedText},
    {SpaceRange, ReplaceSpaces},
    {TextIntoUtf16, IntoUtf16},
    {MediaTag, ReadMediaTag},
    {ChosenFile, ReadChosenFile},
    {IndexToAddTo, OpenIndexToAddTo},
    {ConsistencyLists, MakeConsistency},
    {PendingChange, FinishPendingChange},
};
static_assert(std::size(kReaders) == CorpusInputs && fuzzing::InKindOrder(kReaders));

bool FuzzRead(const QByteArray &input)
{
    return fuzzing::ReadChosen(input, kReaders);
}

QList<TFuzzSeed> FuzzSeeds()
{
    OwnHome();
    QList<TFuzzSeed> seeds;
    const QByteArray text("The cat sat on the mat. A cat ran \xC3\xA9t\xC3\xA9 off.\n");
    const QByteArray changed("New words first. The cat sat on the mat. A cat ran off.\n");
    // The pre-parsed copy a concordance of the text writes.
    QByteArray copy;
    {
        const QString folder = fuzzing::FreshFolder(QStringLiteral("seed-concorded"));
        const QString path = fuzzing::WriteFile(folder, QStringLiteral("t.txt"), text);
        TConcordance made(true);
        if (made.Over(path) && QFileInfo::exists(path + QStringLiteral(".MVpreparsed")))
            copy = fuzzing::ReadBack(path + QStringLiteral(".MVpreparsed"));
        QDir(folder).removeRecursively();
    }
    seeds.append({QStringLiteral("changed-text"),
                  Choose(ChangedText, QByteArray(1, '\0') + fuzzing::Packed({text, copy, changed}))});
    seeds.append({QStringLiteral("spaces"), Choose(SpaceRange, QByteArray("\x05\x00\x0A\x00", 4) + text)});
    seeds.append({QStringLiteral("utf16"), Choose(TextIntoUtf16, QByteArray(1, '\1') + "caf\xE9 na\xEFve\r\n")});
    seeds.append({QStringLiteral("media-tag"),
                  Choose(MediaTag, QByteArray(1, '\2') + "<alpha 1000 2000>" + '\0' + "broken line\nalpha = clip.mp3\n")});
    seeds.append({QStringLiteral("media-marker"), Choose(MediaTag, QByteArray(1, '\0') + "<FILE=\"clip.mp3\" 1000>")});
    seeds.append({QStringLiteral("chosen-utf8"), Choose(ChosenFile, QByteArray(1, '\1') + text)});
    seeds.append({QStringLiteral("chosen-pdf"), Choose(ChosenFile, QByteArray(1, '\0') + "%PDF-1.4\n")});
    const QByteArray index = fuzzseeds::PackedIndex();
    if (!index.isEmpty())
        seeds.append({QStringLiteral("index"), Choose(IndexToAddTo, index)});
    seeds.append({QStringLiteral("lists"),
                  Choose(ConsistencyLists, fuzzing::Packed({SavedWordList({{QStringLiteral("cat"), 2}, {QStringLiteral("the"), 5}}),
                                                            SavedWordList({{QStringLiteral("dog"), 1}, {QStringLiteral("the"), 3}})}))});
    const QByteArray changedText("a <ut_noun/>cat\n");
    seeds.append({QStringLiteral("pending"),
                  Choose(PendingChange, fuzzing::Packed({PendingChangeOf(changedText), changedText}))});
    return seeds;
}
