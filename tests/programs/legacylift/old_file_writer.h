#pragma once
// Writes the files of versions 1 to 3 of the suite for the tests: old
// concordances and old word lists in the 16-bit tagged layout and the later
// 32-bit one, field by field from their byte layouts. Nothing here uses
// the readers' code; each description below is the writer's own.

#include <QByteArray>
#include <QList>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace oldfile {

// Little-endian bytes in a growing buffer.
class TOldBytes {
public:
    void u8(uint8_t v) { data.append(char(v)); }
    void u16(uint16_t v)
    {
        u8(uint8_t(v));
        u8(uint8_t(v >> 8));
    }
    void i16(int16_t v) { u16(uint16_t(v)); }
    void i32(int32_t v)
    {
        const uint32_t u = uint32_t(v);
        for (int k = 0; k < 4; ++k)
            u8(uint8_t(u >> (8 * k)));
    }
    void bytes(const QByteArray &b) { data.append(b); }
    // A 16-bit length, then the bytes without a terminator.
    void str(const QByteArray &text)
    {
        u16(uint16_t(text.size()));
        data.append(text);
    }
    // A section header: collno, count, limit, delta.
    void header(int16_t count)
    {
        i16(7);
        i16(count);
        i16(9);
        i16(3);
    }
    // A length byte, then the text, the field filled with filler to size.
    void shortString(const QByteArray &text, int size, uint8_t length, char filler = 'x')
    {
        u8(length);
        QByteArray field = text.left(size - 1);
        field.append(QByteArray(size - 1 - field.size(), filler));
        data.append(field);
    }
    // The text in a field of size bytes, then zeros.
    void fixed(const QByteArray &text, int size)
    {
        QByteArray field = text.left(size);
        field.append(QByteArray(size - field.size(), '\0'));
        data.append(field);
    }

    QByteArray data;
};

// Puts little-endian values at offsets of a raw record.
inline void put16(QByteArray &r, int offset, int16_t v)
{
    r[offset] = char(uint16_t(v) & 0xFF);
    r[offset + 1] = char(uint16_t(v) >> 8);
}
inline void put32(QByteArray &r, int offset, int32_t v)
{
    for (int k = 0; k < 4; ++k)
        r[offset + k] = char((uint32_t(v) >> (8 * k)) & 0xFF);
}

// The bytes that a writing program left in padding and in the address part
// of a tag reference.
constexpr char padding = char(0xCC);

// ---------------------------------------------------------------- concordances

struct ConcSettings {
    QByteArray concordance_word = "house";
    QByteArray exclusion_word = "";
    QByteArray concordance_context_word = "";
    // Stored length bytes; -1 writes the text's length.
    int concordance_word_length = -1;
    int context_word_length = -1;
    uint8_t language = 12;
    int16_t colloc_left = 5, colloc_right = 4;
    int16_t context_left = 3, context_right = 2;
    uint8_t spare_text_format = 6;
    uint8_t blanking = 1;
    uint8_t with_collocates = 1;
    uint8_t with_exclusion = 0;
    uint8_t with_context = 1;
    int32_t current_entries = 999;  // what the file says
    uint8_t min_coll_len = 2;
    uint8_t has_any_tags = 0;
    uint16_t min_coll_freq = 3;
    uint8_t flag_a = 0, flag_b = 0;  // 16-bit display flags
    uint8_t display_set = 0;         // 32-bit display set
    int32_t coll_entries = 11;
    int32_t original_entries = 12;
    uint8_t sort0 = 5, sort1 = 4;
    int32_t spare1 = 21, spare2 = 22, spare3 = 23;
};

struct ConcLine {
    QByteArray line;  // up to 255 characters, zeros behind
    int32_t wordnum = 0;
    int32_t where = 0;
    int32_t filenum = 0;
    int32_t tag_distance = 0;
    uint8_t deleted = 0;
    uint8_t categ = 0;
    std::array<int16_t, 15> order{};
    int32_t entry = 0;
    QByteArray inline_tag;  // up to 5 characters
    bool held_apart = false;
    QByteArray held_tag;  // the text behind the record when held_apart
};

struct FileDetail {
    int32_t size = 0;
    int32_t words = 0;
    int16_t direc_num = 0;
    QByteArray name;
    // 16-bit layout: the tag (negative: the name as a stored string,
    // otherwise in a 14-byte field).
    int16_t tag16 = -1187;
};

struct Colloc {
    int32_t next = 0;
    std::array<int32_t, 52> values{};  // 32-bit: the 52 slots; 16-bit: the first 51 values
    QByteArray w;
};

struct OldConc {
    QByteArray signature = "Concordancer";
    ConcSettings settings;
    QList<QByteArray> notes;
    bool with_notes = false;
    QList<QByteArray> folders;
    std::vector<FileDetail> details;
    std::vector<Colloc> collocs;
    std::vector<ConcLine> lines;
    // 16-bit: a line count above the lines written and the end tag behind
    // them.
    int16_t line_count16 = -1;  // -1: the number of lines
    bool end_tag16 = false;
    // Tags of the 16-bit layout; a test may spoil one.
    uint16_t folder_tag = 1186;
    uint16_t colloc_tag = 1184;
    uint16_t line_tag = 1188;
    QByteArray trailer = "end of concordance";
};

inline QByteArray ConcRec313(const ConcLine &l)
{
    QByteArray r(313, '\0');
    std::memcpy(r.data(), l.line.constData(), size_t(std::min<qsizetype>(l.line.size(), 255)));
    put32(r, 255, l.wordnum);
    put32(r, 259, l.where);
    put32(r, 263, l.filenum);
    put32(r, 267, l.tag_distance);
    r[271] = char(l.deleted);
    r[272] = char(l.categ);
    for (int k = 0; k < 15; ++k)
        put16(r, 273 + 2 * k, l.order[size_t(k)]);
    put32(r, 303, l.entry);
    if (l.held_apart) {
        r[307] = char(31);
        for (int k = 308; k < 313; ++k)
            r[k] = padding;
    } else {
        std::memcpy(r.data() + 307, l.inline_tag.constData(), size_t(std::min<qsizetype>(l.inline_tag.size(), 5)));
    }
    return r;
}

inline QByteArray ConcSettings296(const ConcSettings &s)
{
    QByteArray r(296, padding);
    auto shortAt = [&r](int offset, const QByteArray &text, int size, int length) {
        r[offset] = char(length < 0 ? text.size() : length);
        for (int k = 1; k < size; ++k)
            r[offset + k] = k - 1 < text.size() ? text[k - 1] : 'x';
    };
    shortAt(0, s.concordance_word, 81, s.concordance_word_length);
    shortAt(81, s.exclusion_word, 81, -1);
    shortAt(162, s.concordance_context_word, 80, s.context_word_length);
    r[242] = char(s.language);
    put16(r, 244, s.colloc_left);
    put16(r, 246, s.colloc_right);
    put16(r, 248, s.context_left);
    put16(r, 250, s.context_right);
    r[252] = char(s.spare_text_format);
    r[253] = char(s.blanking);
    r[254] = char(s.with_collocates);
    r[255] = char(s.with_exclusion);
    r[256] = char(s.with_context);
    put32(r, 260, s.current_entries);
    r[264] = char(s.min_coll_len);
    r[265] = char(s.has_any_tags);
    put16(r, 266, int16_t(s.min_coll_freq));
    r[268] = char(s.display_set);
    put32(r, 272, s.coll_entries);
    put32(r, 276, s.original_entries);
    r[280] = char(s.sort0);
    r[281] = char(s.sort1);
    put32(r, 284, s.spare1);
    put32(r, 288, s.spare2);
    put32(r, 292, s.spare3);
    return r;
}

// The 16-bit settings block: the three words in short-string fields, then
// the settings, the counts in 16 bits.
inline void ConcSettings16(TOldBytes &o, const ConcSettings &s)
{
    o.shortString(s.concordance_word, 81,
                  uint8_t(s.concordance_word_length < 0 ? s.concordance_word.size() : s.concordance_word_length));
    o.shortString(s.exclusion_word, 81, uint8_t(s.exclusion_word.size()));
    o.shortString(s.concordance_context_word, 80,
                  uint8_t(s.context_word_length < 0 ? s.concordance_context_word.size() : s.context_word_length));
    o.u8(s.language);
    o.i16(s.colloc_left);
    o.i16(s.colloc_right);
    o.i16(s.context_left);
    o.i16(s.context_right);
    o.u8(s.spare_text_format);
    o.u8(s.blanking);
    o.u8(s.with_collocates);
    o.u8(s.with_exclusion);
    o.u8(s.with_context);
    o.u16(uint16_t(s.current_entries));
    o.u8(s.min_coll_len);
    o.u8(s.has_any_tags);
    o.u16(s.min_coll_freq);
    o.u8(s.flag_a);
    o.u8(s.flag_b);
    o.u16(uint16_t(s.coll_entries));
    o.u16(uint16_t(s.original_entries));
    o.u8(s.sort0);
    o.u8(s.sort1);
}

// The folder section; with notes its count is negative and the notes lead.
inline void ConcFolders16(TOldBytes &o, const OldConc &c)
{
    o.header(int16_t(c.with_notes ? -c.folders.size() : c.folders.size()));
    if (c.with_notes) {
        o.u16(uint16_t(c.notes.size()));
        for (const QByteArray &note : c.notes)
            o.str(note);
    }
    for (const QByteArray &folder : c.folders) {
        o.u16(c.folder_tag);
        o.str(folder);
    }
}

inline void ConcDetails16(TOldBytes &o, const OldConc &c)
{
    o.header(int16_t(c.details.size()));
    for (const FileDetail &d : c.details) {
        o.i16(d.tag16);
        o.i32(d.size);
        o.i32(d.words);
        o.i16(d.direc_num);
        if (d.tag16 < 0)
            o.str(d.name);
        else
            o.fixed(d.name, 14);
    }
}

inline void ConcCollocates16(TOldBytes &o, const OldConc &c)
{
    o.header(int16_t(c.collocs.size()));
    for (const Colloc &k : c.collocs) {
        o.u16(c.colloc_tag);
        o.i32(0x5A5A5A5A);  // skipped
        o.u16(uint16_t(k.next));
        for (int v = 0; v < 51; ++v)
            o.i32(k.values[size_t(v)]);
        o.str(k.w);
    }
}

inline void ConcLines16(TOldBytes &o, const OldConc &c)
{
    o.header(c.line_count16 < 0 ? int16_t(c.lines.size()) : c.line_count16);
    for (const ConcLine &l : c.lines) {
        o.u16(c.line_tag);
        o.fixed(l.line, 255);
        o.i32(l.wordnum);
        o.i32(l.where);
        o.u16(uint16_t(l.filenum));
        o.u16(uint16_t(l.tag_distance));
        o.u8(l.deleted);
        o.u8(l.categ);
        for (int k = 0; k < 15; ++k)
            o.u8(uint8_t(l.order[size_t(k)]));
        o.u16(uint16_t(l.entry));
        if (l.held_apart) {
            o.u8(31);
            o.bytes(QByteArray(5, padding));
            o.str(l.held_tag);
        } else {
            o.fixed(l.inline_tag, 6);
        }
    }
}

inline QByteArray Conc16(const OldConc &c)
{
    TOldBytes o;
    o.str(c.signature);
    ConcSettings16(o, c.settings);
    ConcFolders16(o, c);
    ConcDetails16(o, c);
    if (c.settings.with_collocates)
        ConcCollocates16(o, c);
    ConcLines16(o, c);
    if (c.end_tag16)
        o.u16(0xFB5C);
    return o.data;
}

inline QByteArray Conc32(const OldConc &c)
{
    TOldBytes o;
    o.str(c.signature);
    o.bytes(ConcSettings296(c.settings));
    o.i32(int32_t(c.notes.size()));
    for (const QByteArray &note : c.notes)
        o.str(note);
    o.i32(int32_t(c.folders.size()));
    for (const QByteArray &folder : c.folders)
        o.str(folder);
    o.i32(int32_t(c.details.size()));
    for (const FileDetail &d : c.details) {
        QByteArray r(12, padding);
        put32(r, 0, d.size);
        put32(r, 4, d.words);
        put16(r, 8, d.direc_num);
        o.bytes(r);
        o.str(d.name);
    }
    if (c.settings.with_collocates) {
        o.i32(int32_t(c.collocs.size()));
        for (const Colloc &k : c.collocs) {
            QByteArray r(212, '\0');
            put32(r, 0, k.next);
            for (int v = 0; v < 52; ++v)
                put32(r, 4 + 4 * v, k.values[size_t(v)]);
            o.bytes(r);
            o.str(k.w);
        }
    }
    o.i32(int32_t(c.lines.size()));
    for (const ConcLine &l : c.lines) {
        o.bytes(ConcRec313(l));
        if (l.held_apart)
            o.str(l.held_tag);
    }
    o.str(c.trailer);
    return o.data;
}

// ---------------------------------------------------------------- word lists

using Real48 = std::array<uint8_t, 6>;

struct Stats {
    int32_t file_size = 0;
    int32_t sentences = 0;
    int32_t words = 0;
    int32_t paragraphs = 0;
    int32_t headings = 0;
    int32_t entries = 0;
    std::array<Real48, 7> reals{};
    std::array<int32_t, 51> word_lengths{};
    int16_t filenum = 0;
    QByteArray name;
    // 16-bit layout: a positive tag stores the name in an 80-byte field,
    // any other tag as a string.
    int16_t tag16 = -1;
};

struct Form {
    int32_t f = 0;
    QByteArray w;
};

struct Entry {
    int32_t f = 1;
    QByteArray w;
    int32_t next = 1;  // below 1: a lemma head with forms
    std::vector<Form> forms;
};

struct OldWordList {
    QByteArray signature = "Word Lister";
    uint16_t codepage = 1252;
    int32_t run_words = 0;
    int32_t original_entries = 0;  // 16-bit: made negative when with_language (give it above 0)
    int32_t entries = 0;
    int32_t maximumWordFrequency = 0;
    uint8_t minimumWordFrequency = 0;
    uint8_t minimumWordLength = 0;
    uint8_t maximumWordLength = 0;
    bool with_language = false;  // 16-bit only; 32-bit files always hold it
    uint8_t language = 12;
    std::vector<Stats> stats;
    // Each block's entries; a block of fewer than 512 is closed by f = 0.
    std::vector<std::vector<Entry>> blocks;
};

inline QByteArray Stats272(const Stats &s)
{
    QByteArray r(272, '\0');
    put32(r, 0, s.file_size);
    put32(r, 4, s.sentences);
    put32(r, 8, s.words);
    put32(r, 12, s.paragraphs);
    put32(r, 16, s.headings);
    put32(r, 20, s.entries);
    for (int k = 0; k < 7; ++k)
        std::memcpy(r.data() + 24 + 6 * k, s.reals[size_t(k)].data(), 6);
    for (int k = 0; k < 51; ++k)
        put32(r, 66 + 4 * k, s.word_lengths[size_t(k)]);
    put16(r, 270, s.filenum);
    return r;
}

inline void WordBlocks(TOldBytes &o, const OldWordList &w, bool tagged)
{
    for (const std::vector<Entry> &block : w.blocks) {
        if (tagged)
            o.i16(1190);
        for (const Entry &e : block) {
            o.i32(e.f);
            if (e.f < 1)
                break;
            o.str(e.w);
            o.i32(e.next);
            if (e.next < 1) {
                if (tagged)
                    o.header(int16_t(e.forms.size()));
                else
                    o.i32(int32_t(e.forms.size()));
                for (const Form &form : e.forms) {
                    if (tagged)
                        o.i16(1191);
                    o.i32(form.f);
                    o.str(form.w);
                }
            }
        }
        if (block.size() < 512 && (block.empty() || block.back().f >= 1))
            o.i32(0);
    }
}

inline QByteArray WordList32(const OldWordList &w)
{
    TOldBytes o;
    o.str(w.signature);
    QByteArray r(24, padding);
    put16(r, 0, int16_t(w.codepage));
    put32(r, 4, w.run_words);
    put32(r, 8, w.original_entries);
    put32(r, 12, w.entries);
    put32(r, 16, w.maximumWordFrequency);
    r[20] = char(w.minimumWordFrequency);
    r[21] = char(w.minimumWordLength);
    r[22] = char(w.maximumWordLength);
    o.bytes(r);
    o.u8(w.language);
    o.i32(int32_t(w.stats.size()));
    for (const Stats &s : w.stats) {
        o.bytes(Stats272(s));
        o.str(s.name);
    }
    o.i32(int32_t(w.blocks.size()));
    WordBlocks(o, w, false);
    return o.data;
}

inline QByteArray WordList16(const OldWordList &w)
{
    TOldBytes o;
    o.str(w.signature);
    o.u16(w.codepage);
    o.i32(w.run_words);
    o.i32(w.with_language ? -w.original_entries : w.original_entries);
    o.i32(w.entries);
    o.i32(w.maximumWordFrequency);
    o.u8(w.minimumWordFrequency);
    o.u8(w.minimumWordLength);
    o.u8(w.maximumWordLength);
    if (w.with_language)
        o.u8(w.language);
    o.header(int16_t(w.stats.size()));
    for (const Stats &s : w.stats) {
        o.i16(s.tag16);
        o.bytes(Stats272(s));
        if (s.tag16 > 0)
            o.fixed(s.name, 80);
        else
            o.str(s.name);
    }
    o.header(int16_t(w.blocks.size()));
    WordBlocks(o, w, true);
    return o.data;
}

}  // namespace oldfile
