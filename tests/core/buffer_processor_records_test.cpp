// Byte layouts of the records a pre-parsed text copy and the text reader
// keep, against bytes written out by hand.

#include "outside/mdef.h"

#include "testsupport.h"

#include <gtest/gtest.h>

using testsupport::hexBytes;

namespace {

// QByteArray::mid clips at the end of the array, so a record that is too short gives a shorter
// slice and a failed comparison, not a read past the end.
QByteArray at(const QByteArray &bytes, int offset, int length) { return bytes.mid(offset, length); }

}  // namespace

TEST(BufferRecords, SignatureHasVersionFirstAndItsCharactersAt832)
{
    TBufferSignature head;
    head.version_num = 1;
    // Five different bytes make the byte order visible: the lowest goes first, so the field reads
    // 05 04 03 02 01 and then three zeros.
    head.text_size = 0x0102030405;
    head.text_modified_ms = -2;
    head.settings_fingerprint = 0x1122334455667788;
    head.chunk_count = 3;
    head.signature_const = BufferSignatureChars;
    const QByteArray bytes = head.ToBytes();
    // 4 + 8 + 8 + 8 + 4 bytes of fields, 800 zero bytes and the 8 closing characters make 840. The
    // slices below rest on this total.
    ASSERT_EQ(bytes.size(), 840);
    EXPECT_EQ(at(bytes, 0, 4), hexBytes("01000000"));
    EXPECT_EQ(at(bytes, 4, 8), hexBytes("0504030201000000"));
    EXPECT_EQ(at(bytes, 12, 8), hexBytes("FEFFFFFFFFFFFFFF"));
    EXPECT_EQ(at(bytes, 20, 8), hexBytes("8877665544332211"));
    EXPECT_EQ(at(bytes, 28, 4), hexBytes("03000000"));
    EXPECT_EQ(at(bytes, 32, 800), QByteArray(800, '\0'));
    EXPECT_EQ(at(bytes, 832, 8), hexBytes("08006300FFFE99AE"));

    TBufferSignature back;
    ASSERT_TRUE(back.FromBytes(bytes));
    EXPECT_EQ(back.text_size, head.text_size);
    EXPECT_EQ(back.settings_fingerprint, head.settings_fingerprint);
    EXPECT_EQ(back.signature_const, BufferSignatureChars);
    // One byte less than the full record is refused.
    EXPECT_FALSE(back.FromBytes(bytes.left(839)));
}

TEST(BufferRecords, DetailsHoldFlagsCountAndMarkerCounts)
{
    TBufferDetailsRec details;
    details.HasMediaTags = 1;
    details.HasSectionTags = 1;
    details.ValidBufferCharacters = 0x01020304;
    for (int i = 0; i < 8; ++i)
        details.ArrayOfTextMarkersFound[size_t(i)] = i + 1;
    details.chunk_from = 0x10;
    details.chunk_ended_at = 0x20;
    details.text_is_unicode = 1;
    const QByteArray bytes = details.ToBytes();
    ASSERT_EQ(bytes.size(), 80);
    // The two flag bytes are followed by two zero bytes, so that the 32-bit count starts at offset
    // 4.
    EXPECT_EQ(at(bytes, 0, 8), hexBytes("0101000004030201"));
    EXPECT_EQ(at(bytes, 8, 4), hexBytes("00000000"));  // the list's slot
    EXPECT_EQ(at(bytes, 12, 32), hexBytes("01000000020000000300000004000000"
                                          "05000000060000000700000008000000"));
    EXPECT_EQ(at(bytes, 44, 9), hexBytes("100000002000000001"));
    EXPECT_EQ(at(bytes, 53, 27), QByteArray(27, '\0'));
}

TEST(BufferRecords, SelectionEntriesKeepTheirFlagsAtTheEnd)
{
    Ttext_select_betweensW wide;
    SetWideText(wide.text, QStringLiteral("ab"));
    SetWideText(wide.text3, QStringLiteral("z"));
    wide.in_use = 2;
    wide.flag1 = 1;
    wide.flag2 = 1;
    const QByteArray w = wide.ToBytes();
    ASSERT_EQ(w.size(), 496);
    EXPECT_EQ(at(w, 0, 6), hexBytes("610062000000"));
    EXPECT_EQ(at(w, 324, 4), hexBytes("7A000000"));
    // The wide texts take 162 bytes each, which puts text3 at 324 and their end at 486. Two bytes
    // of padding bring in_use to 488, and the flags follow at 492 and 493.
    EXPECT_EQ(at(w, 488, 8), hexBytes("0200000001010000"));

    Ttext_select_betweensA narrow;
    narrow.text[0] = 'a';
    narrow.text2[0] = 27;
    narrow.in_use = 1;
    narrow.flag2 = 1;
    const QByteArray a = narrow.ToBytes();
    ASSERT_EQ(a.size(), 252);
    EXPECT_EQ(at(a, 0, 2), hexBytes("6100"));
    EXPECT_EQ(at(a, 81, 1), hexBytes("1B"));
    // Here a text takes 81 bytes, so three end at 243 and one byte of padding brings in_use to
    // 244.
    EXPECT_EQ(at(a, 244, 8), hexBytes("0100000000010000"));
}

TEST(BufferRecords, FileHandledRecordHasSizeThenSixFlags)
{
    TFileHandledRec rec;
    rec.size = 0x0A0B0C;
    // Six different values show a swapped pair of flags, which six ones would hide.
    rec.is_html = 1;
    rec.is_zip_member = 2;
    rec.is_unicode = 3;
    rec.rejected_by_criteria = 4;
    rec.converted_to_unicode = 5;
    rec.utf8_signature = 6;
    const QByteArray bytes = rec.ToBytes();
    ASSERT_EQ(bytes.size(), 56);
    EXPECT_EQ(at(bytes, 0, 14), hexBytes("0C0B0A0000000000010203040506"));
    EXPECT_EQ(at(bytes, 14, 42), QByteArray(42, '\0'));
}

TEST(BufferRecords, InWordCharactersAndWithinPairKinds)
{
    std::array<char16_t, 10> chars{};
    EXPECT_EQ(TenWideCharTostring(chars), QString());
    // The list fills four places and leaves the rest zero. Reading stops at the first zero, so the
    // x behind it must not appear.
    chars = {u'\'', u'_', 0, u'x'};
    EXPECT_EQ(TenWideCharTostring(chars), QStringLiteral("'_"));
    // With all ten places filled there is no closing zero, and the length has to come from the
    // array.
    chars.fill(u'a');
    EXPECT_EQ(TenWideCharTostring(chars), QString(10, u'a'));

    struct Case {
        int32_t entry;
        int32_t type;
    };
    // The entries sit on both sides of each border: 1 to 14 give 1, 15 to 22 give 2, 23 to 28 give
    // 3, and 0 and 29 give 0.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{14, 1}, Case{15, 2}, Case{22, 2}, Case{23, 3}, Case{28, 3},
                         Case{29, 0}})
        EXPECT_EQ(SelectWithinTypeFromNumber(c.entry), c.type) << c.entry;
}
