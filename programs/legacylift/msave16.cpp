/*
 * Loads concordances and word lists saved in the old 16-bit and 32-bit layouts into holder lists
 * in memory. Both loaders open a stream, wrap it in a TOldReader and pass the leading string to
 * OldListKindOfSignature, which also sets the flag that picks read16 or read32. The fields are
 * taken strictly in file order, so each step depends on the one before it having consumed the
 * right number of bytes. The first fault leaves its reason in LegacyState().load_fault; a fault
 * that must stop the reading at once throws TOldFileFault, which the loaders catch before they
 * close the stream and answer false.
 */
#include "msave16.h"

#include "codepage16.h"
#include "legacy_state.h"
#include "mdefault16.h"
#include "mystream16.h"

#include "outside/code_pages.h"
#include "outside/mykpsmall.h"
#include "outside/tokvault.h"

#include <QtEndian>

#include <algorithm>
#include <exception>
#include <cstdlib>
#include <limits>

// The slot number is the list kind handed back to the loaders, so entries cannot be reordered or
// removed without changing what old files are taken for. The spelling must match the bytes in the
// file exactly, including the blank before "Text List".
const std::array<const char *, old_signature_slots> old_list_signatures = {
    "Word Lister",
    "Key Word List",
    "RurOvazo Database (v. 2)",
    "Simple Consistency List",
    "Detailed Consistency List",
    "Collocate List",
    "RurOvazo as DeviZuzo",
    "KWDBase as DeviZuzo",
    "Associates as DeviZuzo",
    "Clumps as DeviZuzo",
    "Concordancer",
    "RurOvazo Plot",
    "Concordance Plot",
    "Concordance Cluster List",
    "Concordance Pattern List",
    "Associate List",
    "Clump List",
    "Filename List",
    "Link List",
    "Statistics List",
    "Ratio Stats List",
    "Davader List",
    " Text List",
    "Wordlist Index List",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
};

// Finds the slot whose signature equals the text byte for byte, trying the 32-bit spelling of a
// slot before the 16-bit one. As a side effect it sets is_32bit_layout, which the loaders read
// afterwards to choose their reader, so no other signature may be looked up in between.
uint8_t OldListKindOfSignature(const QByteArray &Signature, bool &Found)
{
    TLegacyUnitState &state = LegacyState();
    Found = false;
    state.is_32bit_layout = false;
    // TOldReader::str() gives null for a zero length, so a file that begins with two zero bytes is
    // turned away before any comparison.
    if (Signature.isNull())
        return ListTypeNotRecognised;
    for (int i = 0; i < old_signature_slots; ++i) {
        if (Signature == QByteArray(list_signature32[size_t(i)])) {
            state.is_32bit_layout = true;
            Found = true;
            return uint8_t(i);
        }
        if (Signature == QByteArray(old_list_signatures[size_t(i)])) {
            Found = true;
            return uint8_t(i);
        }
    }
    return ListTypeNotRecognised;
}

namespace {

// Raised by the reader at the first fault of a file; caught by the loaders.
struct TOldFileFault {};

// Reads the fields of an old file through its stream, refusing to read
// past the file's end and counts that the bytes left cannot hold.
class TOldReader {
public:
    explicit TOldReader(TMyMemStream &stream) : stream_(stream) {}

    // start_pos is added so that a list opened in the middle of a composite file still gives
    // positions in the whole file, which can be compared with f_size.
    int64_t position() const { return int64_t(stream_.start_pos) + stream_.buf_pos; }
    int64_t left() const { return std::max<int64_t>(0, int64_t(stream_.f_size) - position()); }

    // Says why, unless an earlier fault of the file did.
    void fault(const QString &why)
    {
        QString &told = LegacyState().load_fault;
        if (told.isEmpty())
            told = why;
    }

    // Marks the stream as failed before throwing, because the loaders build their answer from
    // stream_ok as well as catching the exception.
    [[noreturn]] void fail(const QString &why)
    {
        fault(why);
        LegacyState().stream_ok = false;
        throw TOldFileFault{};
    }

    // The first test catches a stream that has already failed; the second stops a read before it
    // starts, so that no field is filled from beyond the file's end.
    void need(int64_t n)
    {
        if (!LegacyState().stream_ok)
            fail(QStringLiteral("cannot be read"));
        if (n > left())
            fail(QStringLiteral("cut short: the file ends at byte %1, inside a record").arg(stream_.f_size));
    }

    // Fails unless count records of at least minBytes each fit in what is
    // left; a negative count stands for none.
    int32_t count(int32_t n, int64_t minBytes)
    {
        // The widening comes before the multiplication: 1,500,000,000 records of 4 bytes make
        // 6,000,000,000, which does not fit in 32 bits. With 3,000 bytes left, 750 such records
        // pass and 751 fail.
        if (n > 0 && int64_t(n) * minBytes > left())
            fail(QStringLiteral("a count of %1 before byte %2, more than the %3 bytes left can hold")
                     .arg(n)
                     .arg(position())
                     .arg(left()));
        return std::max<int32_t>(n, 0);
    }

    void raw(void *data, int32_t n)
    {
        if (n < 1)
            return;
        need(n);
        stream_.Read(data, n);
        // A read can fail even though its length fitted, so the flag is looked at again before the
        // bytes are used.
        if (!LegacyState().stream_ok)
            fail(QStringLiteral("cannot be read"));
    }

    QByteArray bytes(int32_t n)
    {
        // The buffer is allocated before need() compares n with the file, so n should stay small;
        // the callers pass record sizes or a 16-bit length, at most 65,535.
        QByteArray out(n, '\0');
        raw(out.data(), n);
        return out;
    }

    uint8_t u8()
    {
        uint8_t v = 0;
        raw(&v, 1);
        return v;
    }
    uint16_t u16()
    {
        uint8_t b[2];
        raw(b, 2);
        // Numbers are stored low byte first whatever the machine: the bytes 34 12 in hex give
        // 0x1234, or 4660.
        return qFromLittleEndian<uint16_t>(b);
    }
    int16_t i16() { return int16_t(u16()); }
    int32_t i32()
    {
        uint8_t b[4];
        raw(b, 4);
        return qFromLittleEndian<int32_t>(b);
    }

    // A word of a list: a string that must hold text. A damaged or sparse
    // file holds zeros where its words should be, and an entry without its
    // word means nothing to any tool.
    QByteArray word(const char *what)
    {
        // Taken before the read, so that the message points at the length field and not behind it.
        const int64_t at = position();
        QByteArray text = str();
        if (text.isEmpty())
            fail(QStringLiteral("%1 without its text at byte %2").arg(QLatin1String(what)).arg(at));
        return text;
    }

    // A count that the 16-bit layout could not have held more of.
    int32_t countWithin(int32_t n, int32_t most, const char *what)
    {
        // Tests the upper limit only. A negative n goes through and is left to count() or to the
        // caller's own test.
        if (n > most)
            fail(QStringLiteral("a count of %1 %2 before byte %3, more than a list can hold (%4)")
                     .arg(n)
                     .arg(QLatin1String(what))
                     .arg(position())
                     .arg(most));
        return n;
    }

    // A 16-bit length, then that many bytes; null for length 0.
    QByteArray str()
    {
        const uint16_t length = u16();
        // Null marks a text that is not there; OldListKindOfSignature and the 16-bit statistics
        // reader test isNull() for it.
        if (length == 0)
            return QByteArray();
        return bytes(length);
    }

    header_record header()
    {
        // Takes eight bytes, four signed 16-bit numbers, and leaves a copy in the stream's head.
        // Because count is signed it can be negative, which readFolders16 takes as the sign that
        // notes come first.
        header_record h;
        h.collno = i16();
        h.count = i16();
        h.limit = i16();
        h.delta = i16();
        stream_.head = h;
        return h;
    }

    // A value made positive; the most negative value has no positive.
    int32_t positive(int32_t v)
    {
        // Negating -2,147,483,648 would overflow, since the largest signed 32-bit number is
        // 2,147,483,647.
        if (v == std::numeric_limits<int32_t>::min())
            fail(QStringLiteral("a count of %1 before byte %2").arg(v).arg(position()));
        return v < 0 ? -v : v;
    }

private:
    TMyMemStream &stream_;
};

// The least bytes each kind of record takes in a file.
constexpr int64_t string_min = 2;
// Each string-bearing minimum adds the two length bytes of an empty string to the record's fixed
// bytes. A minimum must not exceed what a valid record can take, or count() would refuse good
// files.
constexpr int64_t details32_min = file_details_rec_size + string_min;
constexpr int64_t colloc32_min = colloc_rec_file_size + string_min;
constexpr int64_t stats32_min = oldstats_rec_file_size + string_min;
constexpr int64_t block32_min = 4;
// A tag of 2 bytes and one frequency of 4: an empty block is just its tag and the value below 1
// that ends it.
constexpr int64_t block16_min = 2 + 4;
constexpr int64_t form32_min = 4 + string_min;
constexpr int64_t form16_min = 2 + 4 + string_min;
constexpr int64_t folder16_min = 2 + string_min;
// 2 for the tag, 10 for size, words and folder number (4 + 4 + 2) and 2 for an empty name make 14.
// The fixed name field is longer than an empty string, so the string form sets the minimum.
constexpr int64_t details16_min = 2 + 10 + string_min;
// 204 is 51 values of 4 bytes; with the tag, the 4 skipped bytes, the 2 of next and an empty word
// the sum is 214.
constexpr int64_t colloc16_min = 2 + 4 + 2 + 204 + string_min;
constexpr int64_t stats16_min = 2 + oldstats_rec_file_size + string_min;
// The most folders and notes an old concordance holds: the 16-bit layout
// counts them in a signed and an unsigned 16-bit field.
constexpr int32_t most_folders = std::numeric_limits<int16_t>::max();
constexpr int32_t most_notes = std::numeric_limits<uint16_t>::max();
constexpr int colloc16_values = 51;
// The search word's slot among a collocate record's frequencies; the old
// records keep no value for it.
constexpr int colloc16_node_slot = 25;
constexpr int fixed_name16 = 14;
constexpr int stats_name16 = 80;
constexpr uint8_t old_categ_unset = 30;
constexpr uint8_t categ_unset = 255;

// ---------------------------------------------------------------- concordances

struct TConcLoad {
    // This and the members up to notes are references to what the loader owns. Sections are added
    // as they are read, so a failed load can leave the outputs partly filled.
    TOldReader &in;
    old_conc_save_rec_type &settings;
    TDir_Info_List &folders;
    TFileDetailsHolderList &details;
    TCollocSortList &collocates;
    TConcList &lines;
    std::unique_ptr<QStringList> &notes;
    bool wrongTag = false;

    // A record tag other than the one its section holds: the load fails.
    void badTag(uint16_t found, uint16_t wanted)
    {
        // Records the fault without throwing, so the section reader decides whether to go on. The
        // loader has to look at wrongTag afterwards, since stream_ok is not touched here.
        wrongTag = true;
        in.fault(QStringLiteral("a record tag of %1 before byte %2 where %3 belongs")
                     .arg(found)
                     .arg(in.position())
                     .arg(wanted));
    }

    // Runs straight after the settings record and before a line or collocate is added, so that
    // both lists have their language, sort order and horizons by then. Language 0 is replaced by
    // the current language first, because the group is derived from it.
    void applySettings()
    {
        if (settings.language == 0)
            settings.language = LegacyState().current_language;
        lines.language = settings.language;
        lines.language_group = LanguageGroupOf(settings.language);
        lines.fLanguageGroup = lines.language_group;
        lines.sort = {settings.sort[0], settings.sort[1], _by_tag};
        collocates.horizons = settings.colloc_horizons;
    }

    void readNotes(int32_t n)
    {
        n = in.count(n, string_min);
        // The list is made even for a count of 0. When this method is not called, notes stays
        // null, as the loader set it.
        notes = std::make_unique<QStringList>();
        const uint16_t codePage = LegacyState().current_code_page;
        for (int32_t i = 0; i < n; ++i)
            notes->append(MultiByteToWideChar(codePage, 0, in.str()));
    }

    // The tag text behind a record whose last_tag says it is held apart.
    QByteArray heldTag(conc_rec &line)
    {
        // Call this once per line, directly after its record: when the marker is set, the tag's
        // string comes next in the file and has to be consumed before the following record.
        // Without the marker there is no tag, so the distance is cleared.
        if (line.last_tag[0] != last_tag_held_apart) {
            line.tag_distance = 0;
            return QByteArray();
        }
        settings.has_any_tags = true;
        return in.str();
    }

    void addLine(conc_rec &line)
    {
        // Done before the holder is built, because heldTag may clear line.tag_distance and the
        // holder is made from the changed line.
        const QByteArray tag = heldTag(line);
        lines.Add(new TConcHolder(line, tag));
    }

    // Values 0 to 24 keep their slots, 25 to 49 move up by one past the
    // search word's slot (colloc16_node_slot), and the low half of the last
    // value goes to the slot after theirs.
    static void placeCollocValues(colloc_rec &rec, const std::array<int32_t, colloc16_values> &values)
    {
        // Value 24 lands in slot 24, slot 25 gets 0, value 25 goes to slot 26, value 49 to slot 50
        // and value 50 to slot 51.
        constexpr int last = colloc16_values - 1;
        for (int k = 0; k < colloc16_node_slot; ++k)
            rec.indiv_freq[size_t(k)] = values[size_t(k)];
        rec.indiv_freq[colloc16_node_slot] = 0;
        for (int k = colloc16_node_slot; k < last; ++k)
            rec.indiv_freq[size_t(k) + 1] = values[size_t(k)];
        // Just 16 bits are kept, and they are read as signed: 65,537 becomes 1 and 40,000 becomes
        // -25,536.
        rec.indiv_freq[size_t(last) + 1] = int16_t(uint16_t(uint32_t(values[size_t(last)]) & 0xFFFF));
    }

    void read16()
    {
        // The pointer into the temporary byte array holds until the end of this statement, so the
        // record has to be decoded within it.
        settings = ReadOldConcSaveRec16(
            reinterpret_cast<const uint8_t *>(in.bytes(old_conc_save_rec16_size).constData()));
        applySettings();
        if (!readFolders16())
            return;
        readDetails16();
        // The flag from the settings record tells whether the section is there; reading it when it
        // is absent would take the lines for collocates.
        if (settings.with_collocates && !readCollocates16())
            return;
        readLines16();
    }

    // Each section reader answers false on a wrong record tag, which ends
    // the reading of the file.

    // Folders, with the notes before them when the count is negative.
    bool readFolders16()
    {
        int32_t count = in.header().count;
        if (count < 0) {
            // A count of -3 means a 16-bit number of notes, the notes themselves, then 3 folders.
            // The 32-bit variable matters here: -32,768 turns into 32,768, which an int16_t cannot
            // hold.
            count = -count;
            readNotes(in.u16());
        }
        count = in.count(count, folder16_min);
        for (int32_t i = 0; i < count; ++i) {
            if (const uint16_t tag = in.u16(); tag != tag_folder) {
                badTag(tag, tag_folder);
                return false;
            }
            folders.Add(std::make_unique<TPCharHolder>(in.str()));
        }
        return true;
    }

    // File details: a wrong tag fails the load, but reading goes on.
    void readDetails16()
    {
        const int32_t count = in.count(in.header().count, details16_min);
        for (int32_t i = 0; i < count; ++i) {
            const int16_t tag = in.i16();
            // The sign is not part of the tag's identity: a negative tag announces a name stored
            // as a string, a positive one a name in a fixed field of 14 bytes. So the size alone
            // is compared, and the sign is used further down.
            if (std::abs(int32_t(tag)) != tag_file_details)
                badTag(uint16_t(tag), tag_file_details);
            FileDetails_rec rec;
            rec.Size = in.i32();
            rec.Words = in.i32();
            rec.direc_num = in.i16();
            if (tag < 0)
                rec.name = in.str();
            else
                rec.name = FixedFieldText(reinterpret_cast<const uint8_t *>(in.bytes(fixed_name16).constData()),
                                          fixed_name16);
            details.Add(std::make_unique<TFileDetailsHolder>(rec));
        }
    }

    bool readCollocates16()
    {
        const int32_t count = in.count(in.header().count, colloc16_min);
        for (int32_t i = 0; i < count; ++i) {
            if (const uint16_t tag = in.u16(); tag != tag_colloc) {
                badTag(tag, tag_colloc);
                return false;
            }
            // Four bytes of the record that are read past and not kept; the fields after them are
            // found only because of this skip.
            in.bytes(4);
            colloc_rec rec;
            rec.next = in.u16();
            std::array<int32_t, colloc16_values> values{};
            for (int32_t &value : values)
                value = in.i32();
            placeCollocValues(rec, values);
            rec.w = in.str();
            collocates.Add(new TCollocHolder(std::move(rec)));
        }
        return true;
    }

    // Lines; the end tag may close the section before its count.
    void readLines16()
    {
        // This count is not checked against the bytes left, since the end tag may come early; each
        // field is still held to the file's end by need(). With a header count of 100 and the end
        // tag after 80 lines, original_entries is 100 and current_entries 80.
        const int32_t count = in.header().count;
        settings.original_entries = count;
        for (int32_t i = 0; i < count; ++i) {
            const uint16_t tag = in.u16();
            if (tag == tag_lines_end)
                break;
            if (tag != tag_conc_line) {
                badTag(tag, tag_conc_line);
                return;
            }
            conc_rec line;
            in.raw(line.line.data(), conc_line_length);
            line.wordnum = in.i32();
            line.where = in.i32();
            line.filenum = in.u16();
            line.tag_distance = in.u16();
            line.deleted = in.u8() != 0;
            line.categ = in.u8();
            // The unset mark differs: 30 in the file becomes 255 in memory, and other values pass
            // unchanged.
            if (line.categ == old_categ_unset)
                line.categ = categ_unset;
            // Each position takes one byte in the file and is widened, so it lies between 0 and
            // 255.
            for (int16_t &position : line.order)
                position = in.u8();
            line.entry = in.u16();
            in.raw(line.last_tag.data(), last_tag_size);
            addLine(line);
        }
        settings.current_entries = lines.Count();
    }

    void read32()
    {
        settings = ReadOldConcSaveRec(reinterpret_cast<const uint8_t *>(in.bytes(old_conc_save_rec_size).constData()));
        applySettings();

        // From here the sections are notes, folders, file details, collocates if there are any,
        // and lines, each behind its own 32-bit count. They carry no record tags, so a wrong count
        // can show only through the size checks or the end mark.
        const int32_t noteCount = in.countWithin(in.i32(), most_notes, "notes");
        if (noteCount > 0)
            readNotes(noteCount);

        // Two limits, the inner one first: at most 32,767 folders, then no more than the bytes
        // left can hold. A negative count passes the first and becomes 0 in the second.
        int32_t count = in.count(in.countWithin(in.i32(), most_folders, "folders"), string_min);
        for (int32_t i = 0; i < count; ++i)
            folders.Add(std::make_unique<TPCharHolder>(in.str()));

        count = in.count(in.i32(), details32_min);
        for (int32_t i = 0; i < count; ++i) {
            FileDetails_rec rec =
                ReadFileDetailsRec(reinterpret_cast<const uint8_t *>(in.bytes(file_details_rec_size).constData()));
            rec.name = in.str();
            details.Add(std::make_unique<TFileDetailsHolder>(rec));
        }

        if (settings.with_collocates) {
            count = in.count(in.i32(), colloc32_min);
            for (int32_t i = 0; i < count; ++i) {
                colloc_rec rec =
                    ReadCollocRec(reinterpret_cast<const uint8_t *>(in.bytes(colloc_rec_file_size).constData()));
                rec.w = in.str();
                collocates.Add(new TCollocHolder(std::move(rec)));
            }
        }

        count = in.count(in.i32(), conc_rec_size);
        for (int32_t i = 0; i < count; ++i) {
            conc_rec line = ReadConcRec(reinterpret_cast<const uint8_t *>(in.bytes(conc_rec_size).constData()));
            addLine(line);
        }
        settings.current_entries = lines.Count();

        // In the absence of record tags, this mark is the check that the sections were read at the
        // right places. fail() clears stream_ok, so a list without the mark is refused although
        // its lines were read.
        if (!in.str().startsWith("end"))
            in.fail(QStringLiteral("no end mark behind the lines"));
    }
};

}  // namespace

bool LoadOldConcordance(const QString &FileName, old_conc_save_rec_type &Settings, uint8_t &LanguageGroup,
                        std::unique_ptr<TDir_Info_List> &Folders, std::unique_ptr<TFileDetailsHolderList> &FileDetails,
                        std::unique_ptr<TCollocSortList> &Collocates, std::unique_ptr<TConcList> &Lines,
                        std::unique_ptr<QStringList> &Notes)
{
    // New lists replace whatever the caller held, even when the load then fails, and Notes goes
    // back to null. The caller has to go by the result, not by whether the lists exist.
    Folders = std::make_unique<TDir_Info_List>();
    FileDetails = std::make_unique<TFileDetailsHolderList>();
    Collocates = std::make_unique<TCollocSortList>(concordancer_tool, GetConcSaveRecCollocHorizons());
    Lines = std::make_unique<TConcList>(English, Western);
    Notes.reset();

    bool wrongTag = false;
    // As the word-list loader: a file whose signature is no concordance's
    // (a file of zeros has none) is not one.
    bool recognised = false;
    LegacyState().load_fault.clear();
    {
        TMyMemStream stream(FileName, 0, mode_read);
        TOldReader in(stream);
        try {
            bool found = false;
            const uint8_t kind = OldListKindOfSignature(in.str(), found);
            // A known signature is not enough: a list of another kind is refused as well, and
            // nothing after its signature is read.
            recognised = found && IsListKind(kind, TListKind::Concordance);
            if (recognised) {
                TConcLoad load{in, Settings, *Folders, *FileDetails, *Collocates, *Lines, Notes};
                try {
                    if (LegacyState().is_32bit_layout)
                        load.read32();
                    else
                        load.read16();
                } catch (const TOldFileFault &) {
                    // load ends with the enclosing block, so its flag is copied out both here and
                    // after a normal return, before the result is worked out.
                    wrongTag = load.wrongTag;
                    throw;
                }
                wrongTag = load.wrongTag;
            }
        } catch (const TOldFileFault &) {
        } catch (const std::exception &e) {
            // Any other failure while reading (memory) fails the load too.
            LegacyState().stream_ok = false;
            in.fault(QStringLiteral("cannot be read: ") + QString::fromLocal8Bit(e.what()));
        }
        stream.Free();
    }
    // Three separate conditions: fail() clears stream_ok, badTag() sets wrongTag without touching
    // stream_ok, and a foreign signature changes neither of them.
    const bool result = LegacyState().stream_ok && !wrongTag && recognised;
    if (result) {
        // A local copy, so what becomes of the code page here is not handed back, unlike in
        // LoadOldWordList. After a failed load this step is skipped and LanguageGroup keeps the
        // caller's value.
        uint16_t codePage = LegacyState().current_code_page;
        ReconcileCodePage(LanguageGroup, Settings.language, codePage);
    }
    return result;
}

// ---------------------------------------------------------------- word lists

namespace {

// Reads one word list into outputs the loader owns, in the order settings, statistics, entry
// blocks. nameMissing reports a fault that ends read16 by a plain return instead of an exception,
// so the loader must test it afterwards.
struct TWordListLoad {
    TOldReader &in;
    const QString &fileName;
    save_rec_type &settings;
    TStatsHolderList &statistics;
    TWdList &words;
    int32_t &totalWords;
    bool statisticsOnly;
    bool nameMissing = false;

    void addStats(const oldstats_rec &rec, const QByteArray &name)
    {
        // The first record gives the total for the list. Later ones do not change it, and without
        // records the loader's starting value of 1 stands.
        if (statistics.Count() == 0)
            totalWords = rec.words_in_file;
        statistics.Add(std::make_unique<TStatsholder>(rec, name));
    }

    oldstats_rec statsRecord()
    {
        return ReadOldStatsRec(reinterpret_cast<const uint8_t *>(in.bytes(oldstats_rec_file_size).constData()));
    }

    // One block of up to 512 entries; an entry with f below 1 ends it. The
    // block joins the list before it is filled, so a fault keeps what was
    // read. Answers the entries it holds.
    int readBlock(bool tagged)
    {
        TWordBlock *block = words.AddBlankWords();
        for (int slot = 0; slot < word_block_entries; ++slot) {
            const int32_t f = in.i32();
            // A full block has no such end value: after 512 entries the loop stops by itself, and
            // the next bytes belong to what follows the block.
            if (f < 1)
                break;
            item_rec entry;
            entry.f = f;
            entry.w = in.word("a word");
            const int32_t next = in.i32();
            entry.next = next;
            // A value below 1, 0 included, means that lemma forms follow. So -7 is stored as 7 and
            // a list of forms is read, while 7 in the file is stored as it is and gets no list.
            if (next < 1) {
                entry.next = in.positive(next);
                entry.lemmas = std::make_unique<TLemmaList>();
                // The tagged layout puts a header before the forms and a 16-bit tag before each of
                // them; the other has a plain 32-bit count and no tags.
                const int32_t forms =
                    tagged ? in.count(in.header().count, form16_min) : in.count(in.i32(), form32_min);
                for (int32_t i = 0; i < forms; ++i) {
                    if (tagged)
                        in.i16();
                    lemma_rec_type form;
                    form.f = in.i32();
                    form.w = in.word("a lemma form");
                    entry.lemmas->Add(std::make_unique<TLemmaWord>(form));
                }
            }
            // Appended once it is complete, so a fault inside an entry leaves out that entry and
            // keeps the whole ones before it.
            block->Append(std::move(entry));
        }
        return block->Filled();
    }

    // The entry blocks. The writer fills every block before it starts the
    // next, so only the last holds fewer than a block's entries (an empty
    // block may still close the list after it). A damaged file (zeros, or
    // blocks of one entry each, every one of which would cost a whole block
    // of memory) is refused at its second block.
    void readBlocks(int32_t blocks, bool tagged)
    {
        // Starts as full because the first block has no short one before it. Blocks of 512, 40 and
        // 0 entries are accepted; 512, 40 and 10 fail at the third, and the message names block 2
        // as the short one.
        int before = word_block_entries;  // the entries of the block before
        for (int32_t i = 0; i < blocks; ++i) {
            if (tagged)
                in.i16();
            const int held = readBlock(tagged);
            if (held == 0 && i + 1 < blocks)
                in.fail(QStringLiteral("a count of %1 entry blocks, but block %2 before byte %3 is empty")
                            .arg(blocks)
                            .arg(i + 1)
                            .arg(in.position()));
            if (held > 0 && before < word_block_entries)
                in.fail(QStringLiteral("a count of %1 entry blocks, but block %2 before byte %3 holds only %4 of "
                                       "its %5 entries and is not the last")
                            .arg(blocks)
                            .arg(i)
                            .arg(in.position())
                            .arg(before)
                            .arg(word_block_entries));
            before = held;
        }
    }

    void read32(bool &languageStored, uint8_t &language)
    {
        settings = ReadSaveRec(reinterpret_cast<const uint8_t *>(in.bytes(save_rec_size).constData()));
        // This layout has a language byte in every file, while read16 finds one only behind a
        // negative original_entries.
        languageStored = true;
        language = in.u8();
        const int32_t records = in.count(in.i32(), stats32_min);
        for (int32_t i = 0; i < records; ++i) {
            const oldstats_rec rec = statsRecord();
            addStats(rec, in.str());
        }
        if (statisticsOnly)
            return;
        readBlocks(in.count(in.i32(), block32_min), false);
    }

    void read16(bool &languageStored, uint8_t &language)
    {
        settings = save_rec_type{};
        settings.codepage = in.u16();
        // A code page of 0 becomes 1252, the same start value that the shared state has.
        if (settings.codepage == 0)
            settings.codepage = 1252;
        settings.run_words = in.i32();
        settings.original_entries = in.i32();
        settings.entries = in.i32();
        settings.maximumWordFrequency = in.i32();
        settings.minimumWordFrequency = in.u8();
        settings.minimumWordLength = in.u8();
        settings.maximumWordLength = in.u8();
        // The sign is a flag and must be tested before it is removed: -5,000 means 5,000 entries
        // with a language byte next in the file, while for 5,000 no such byte is read.
        if (settings.original_entries < 0) {
            languageStored = true;
            language = in.u8();
            settings.original_entries = in.positive(settings.original_entries);
        }
        settings.entries = in.positive(settings.entries);

        const int32_t statsCount = in.header().count;
        const int32_t records = in.count(statsCount, stats16_min);
        for (int32_t i = 0; i < records; ++i) {
            const int16_t tag = in.i16();
            const oldstats_rec rec = statsRecord();
            QByteArray name;
            // A positive tag goes with a name field of 80 bytes, and an empty name there becomes
            // "overall". Any other tag goes with a string, which must not be missing.
            if (tag > 0) {
                name = FixedFieldText(reinterpret_cast<const uint8_t *>(in.bytes(stats_name16).constData()),
                                      stats_name16);
                if (name.isEmpty())
                    name = QByteArray("overall");
            } else {
                name = in.str();
                if (name.isNull()) {
                    // Comes before ShowFailedToRead, which puts in the general "cannot be read"
                    // when no reason has been given yet.
                    in.fault(QStringLiteral("a statistics record without the name of its text"));
                    ShowFailedToRead(fileName + QStringLiteral(" (stats)"));
                    nameMissing = true;
                    return;
                }
            }
            addStats(rec, name);
        }
        // A list made from one text keeps one record, named after the text.
        if (statsCount == 2 && statistics.Count() == 2 && statistics.Items(0)->sr.filename == "overall"
            && statistics.Items(0)->sr.file_size == statistics.Items(1)->sr.file_size) {
            // The name is taken over before its record is deleted. The first record is the one
            // that stays, so totalWords still agrees with it.
            statistics.Items(0)->ChangeFileNameTo(statistics.Items(1)->sr.filename);
            statistics.Delete(1);
        }
        if (statisticsOnly)
            return;
        readBlocks(in.count(in.header().count, block16_min), true);
    }
};

}  // namespace

bool LoadOldWordList(const QString &FileName, int32_t &StartPosition, int32_t &ListCount, bool &Was16Bit,
                     bool &MoreFollows, bool &LanguageStored, bool &CodePageChanged, uint8_t &LanguageGroup,
                     uint8_t &Language, save_rec_type &Settings, std::unique_ptr<TStatsHolderList> &Statistics,
                     std::unique_ptr<TWdList> &Words, int32_t &TotalWords, uint8_t &Kind, bool StatisticsOnly)
{
    TLegacyUnitState &state = LegacyState();
    LanguageStored = false;
    MoreFollows = false;
    // This stands unless the file stores a language of its own; the readers then overwrite it and
    // set LanguageStored.
    Language = state.current_language != 0 ? state.current_language : uint8_t(English);
    TotalWords = 1;
    MyYieldProcess();
    bool result = true;
    bool recognised = false;
    state.load_fault.clear();
    {
        TMyMemStream stream(FileName, StartPosition, mode_read);
        TOldReader in(stream);
        try {
            // Any signature in the two tables is accepted here. Kind tells the caller which one it
            // was, so the choice of wanted kinds is the caller's.
            Kind = OldListKindOfSignature(in.str(), recognised);
            if (recognised) {
                Statistics = std::make_unique<TStatsHolderList>();
                Words = std::make_unique<TWdList>();
                ListCount = 1;
                TWordListLoad load{in, FileName, Settings, *Statistics, *Words, TotalWords, StatisticsOnly};
                Was16Bit = !state.is_32bit_layout;
                if (state.is_32bit_layout)
                    load.read32(LanguageStored, Language);
                else
                    load.read16(LanguageStored, Language);
                if (load.nameMissing) {
                    // Handled like an unknown signature: the result becomes false and the code
                    // page step below is skipped. StartPosition keeps the value it came in with.
                    recognised = false;
                } else {
                    const int64_t position = in.position();
                    // If a list in a composite file ends at byte 6,000 of 10,000, MoreFollows is
                    // true and StartPosition becomes 6,000, ready for the next call. At the file's
                    // end StartPosition goes back to 0.
                    MoreFollows = stream.is_composite_file && position < stream.f_size;
                    StartPosition = position >= stream.f_size ? 0 : int32_t(position);
                }
            }
        } catch (const TOldFileFault &) {
            result = false;
        } catch (const std::exception &e) {
            in.fault(QStringLiteral("cannot be read: ") + QString::fromLocal8Bit(e.what()));
            result = false;
        }
        stream.Free();
    }
    // stream_ok is read after the stream has been closed and joins the two local flags, so a
    // failure marked on the stream refuses the list even if no exception was caught.
    result = result && recognised && state.stream_ok;
    // This tests recognised and not result, so the code page is also settled for a list that broke
    // off behind its signature. The copy taken first lets CodePageChanged tell whether the call
    // altered Settings.codepage; for an unknown signature CodePageChanged is left as the caller
    // passed it.
    if (recognised) {
        const uint16_t remembered = Settings.codepage;
        ReconcileCodePage(LanguageGroup, Language, Settings.codepage);
        CodePageChanged = Settings.codepage != remembered;
    }
    return result;
}
