/*
 * Decodes fixed-layout binary records into structs, field by field at explicit offsets, so neither
 * the compiler's padding nor the machine's byte order affects the result. Small helpers read
 * little-endian integers, aligned or not, and cut text out of fixed-size fields; the record
 * readers combine them. The readers take no length, so the caller must pass a pointer to a whole
 * record. They share no state and can be called in any order.
 */
#include "oldrecords16.h"

#include "real48.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

int16_t i16At(const uint8_t *p, int offset) { return qFromLittleEndian<int16_t>(p + offset); }
uint16_t u16At(const uint8_t *p, int offset) { return qFromLittleEndian<uint16_t>(p + offset); }
int32_t i32At(const uint8_t *p, int offset) { return qFromLittleEndian<int32_t>(p + offset); }

}  // namespace

// The first byte holds the length and the text follows it, so a field occupies max + 1 bytes.
QByteArray ShortStringText(const uint8_t *field, int max)
{
    // The cap keeps a damaged length byte from reaching into the next field: a length of 200 with
    // max 80 yields 80 bytes.
    const int length = std::min<int>(field[0], max);
    return QByteArray(reinterpret_cast<const char *>(field + 1), length);
}

QByteArray FixedFieldText(const uint8_t *field, int size)
{
    // Text that fills the whole field has no terminating zero, so the search stops at size and the
    // full field is then taken.
    const void *zero = std::memchr(field, 0, size_t(size));
    const int length = zero ? int(static_cast<const uint8_t *>(zero) - field) : size;
    return QByteArray(reinterpret_cast<const char *>(field), length);
}

old_conc_save_rec_type ReadOldConcSaveRec(const uint8_t *p)
{
    old_conc_save_rec_type r;
    r.concordance_word = ShortStringText(p + 0, search_word_max);
    r.exclusion_word = ShortStringText(p + 81, search_word_max);
    r.concordance_context_word = ShortStringText(p + 162, smaller_search_word_max);
    r.language = p[242];
    // Byte 243 is skipped, because in this layout the 16-bit values start on even offsets and the
    // 32-bit ones on multiples of four.
    r.colloc_horizons = {i16At(p, 244), i16At(p, 246)};
    r.context_horizons = {i16At(p, 248), i16At(p, 250)};
    r.spare_text_format = p[252];
    r.blanking = p[253] != 0;
    r.with_collocates = p[254] != 0;
    r.with_exclusion = p[255] != 0;
    r.with_context = p[256] != 0;
    r.current_entries = i32At(p, 260);
    r.min_coll_len = p[264];
    r.has_any_tags = p[265] != 0;
    r.min_coll_freq = u16At(p, 266);
    r.conc_display_setting = p[268];
    r.coll_entries = i32At(p, 272);
    r.original_entries = i32At(p, 276);
    r.sort = {p[280], p[281]};
    r.spare_int1 = i32At(p, 284);
    r.spare_int2 = i32At(p, 288);
    r.spare_int3 = i32At(p, 292);
    return r;
}

// Same leading text fields as ReadOldConcSaveRec, but packed without gaps from byte 243 on and
// with 16-bit entry counts, so the offsets of the two readers are not interchangeable.
old_conc_save_rec_type ReadOldConcSaveRec16(const uint8_t *p)
{
    old_conc_save_rec_type r;
    r.concordance_word = ShortStringText(p + 0, search_word_max);
    r.exclusion_word = ShortStringText(p + 81, search_word_max);
    r.concordance_context_word = ShortStringText(p + 162, smaller_search_word_max);
    r.language = p[242];
    r.colloc_horizons = {i16At(p, 243), i16At(p, 245)};
    r.context_horizons = {i16At(p, 247), i16At(p, 249)};
    r.spare_text_format = p[251];
    r.blanking = p[252] != 0;
    r.with_collocates = p[253] != 0;
    r.with_exclusion = p[254] != 0;
    r.with_context = p[255] != 0;
    // Read unsigned, so that bytes FF FF give 65535 entries rather than -1.
    r.current_entries = u16At(p, 256);
    r.min_coll_len = p[258];
    r.has_any_tags = p[259] != 0;
    r.min_coll_freq = u16At(p, 260);
    // Two separate boolean bytes here become flag bits in the single byte that the other layout
    // stores directly.
    r.conc_display_setting = uint8_t((p[262] ? old_display_flag_a : 0) | (p[263] ? old_display_flag_b : 0));
    r.coll_entries = u16At(p, 264);
    r.original_entries = u16At(p, 266);
    r.sort = {p[268], p[269]};
    return r;
}

conc_rec ReadConcRec(const uint8_t *p)
{
    conc_rec r;
    std::memcpy(r.line.data(), p, conc_line_length);
    r.wordnum = i32At(p, 255);
    r.where = i32At(p, 259);
    r.filenum = i32At(p, 263);
    r.tag_distance = i32At(p, 267);
    r.deleted = p[271] != 0;
    r.categ = p[272];
    // The 16-bit positions start at 273 and entry follows at 303, which leaves room for exactly
    // fifteen.
    for (int k = 0; k < old_sort_count; ++k)
        r.order[size_t(k)] = i16At(p, 273 + 2 * k);
    r.entry = i32At(p, 303);
    std::memcpy(r.last_tag.data(), p + 307, last_tag_size);
    return r;
}

colloc_rec ReadCollocRec(const uint8_t *p)
{
    colloc_rec r;
    r.next = i32At(p, 0);
    for (int k = 0; k < colloc_slots; ++k)
        r.indiv_freq[size_t(k)] = i32At(p, 4 + 4 * k);
    return r;
}

FileDetails_rec ReadFileDetailsRec(const uint8_t *p)
{
    FileDetails_rec r;
    r.Size = i32At(p, 0);
    r.Words = i32At(p, 4);
    r.direc_num = i16At(p, 8);
    return r;
}

oldstats_rec ReadOldStatsRec(const uint8_t *p)
{
    oldstats_rec r;
    r.file_size = i32At(p, 0);
    r.sentences_in_file = i32At(p, 4);
    r.words_in_file = i32At(p, 8);
    r.paragraphs = i32At(p, 12);
    r.headings = i32At(p, 16);
    r.entries = i32At(p, 20);
    // The pointers stand in the order the values have in the record; reordering them would put
    // figures into the wrong fields.
    double *reals[stats_reals] = {&r.type_token100_ratio, &r.mean_sent_length, &r.mean_parag_length,
                                  &r.mean_heading_length, &r.sd_sent_length,   &r.sd_parag_length,
                                  &r.sd_heading_length};
    // Seven six-byte reals from byte 24 end at 66, where the word length counts begin.
    for (int k = 0; k < stats_reals; ++k)
        *reals[k] = Real48ToDouble(p + 24 + real48_size * k);
    for (int k = 0; k < word_length_counts; ++k)
        r.word_lengths[size_t(k)] = i32At(p, 66 + 4 * k);
    r.filenum = i16At(p, 270);
    return r;
}

save_rec_type ReadSaveRec(const uint8_t *p)
{
    save_rec_type r;
    r.codepage = u16At(p, 0);
    r.run_words = i32At(p, 4);
    r.original_entries = i32At(p, 8);
    r.entries = i32At(p, 12);
    r.maximumWordFrequency = i32At(p, 16);
    r.minimumWordFrequency = p[20];
    r.minimumWordLength = p[21];
    r.maximumWordLength = p[22];
    return r;
}
