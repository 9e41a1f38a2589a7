// MD5, RC4, the protection-password verifier and the BIFF8 RC4 key handling.

#include "spreadsheet/XLSProtect.h"

#include "outside/rtl_exceptions.h"
#include "spreadsheet/XLSText.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Sets up a new key state on every call, so the key stream starts at its beginning. RC4 combines
// data and stream by XOR, hence the same call encrypts and decrypts.
QByteArray cryptBytes(const QByteArray &key, const QByteArray &data)
{
    TRC4Key state;
    RC4Init(state, reinterpret_cast<const uint8_t *>(key.constData()), key.size());
    QByteArray out(data.size(), '\0');
    RC4Crypt(state, reinterpret_cast<const uint8_t *>(data.constData()), reinterpret_cast<uint8_t *>(out.data()),
             data.size());
    return out;
}

// The substitute text equals no expected message, so a call that raises nothing shows up as a
// readable mismatch. Exceptions not derived from Exception pass through.
QString exceptionText(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QStringLiteral("(nothing raised)");
}

TEST(MD5, GivesTheDigestsOfTheStandardTestSuite)
{
    // The lengths run from 0 to 80 bytes. MD5 works on 64-byte blocks and adds at least 9 bytes of
    // padding and length, so the 62-byte input spills into a second block (62 + 9 = 71), as does
    // the one of 80 bytes.
    const struct {
        const char *input;
        const char *digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MD5Digest(QByteArray(c.input)).Bytes().toHex(), QByteArray(c.digest)) << c.input;
}

TEST(MD5, DigestWordsAreTheBytesInLittleEndianOrder)
{
    const TMD5Digest d = MD5Digest(QByteArray("abc"));
    // The digest of "abc" begins with the bytes 90 01 50 98, which read low byte first give
    // 0x98500190.
    EXPECT_EQ(d.A, 0x98500190u);
    EXPECT_EQ(d.B, 0xb04fd23cu);
    EXPECT_EQ(d.C, 0x7d3f96d6u);
    EXPECT_EQ(d.D, 0x727fe128u);
    EXPECT_EQ(TMD5Digest::FromBytes(d.Bytes()), d);
}

TEST(RC4, GivesThePublishedTestVectors)
{
    EXPECT_EQ(cryptBytes("Key", "Plaintext").toHex(), QByteArray("bbf316e8d940af0ad3"));
    EXPECT_EQ(cryptBytes("Wiki", "pedia").toHex(), QByteArray("1021bf0420"));
    EXPECT_EQ(cryptBytes("Secret", "Attack at dawn").toHex(), QByteArray("4543cb48deea40ac797757fb1333"));
    // A 40-bit key, as the workbook scheme uses: the first 32 bytes of its key stream.
    EXPECT_EQ(cryptBytes(testsupport::hexBytes("0102030405"), QByteArray(32, '\0')).toHex(),
              QByteArray("b2396305f03dc027ccc3524a0a1118a8"
                         "6982944f18fc82d589c403a47a0d0919"));
}

TEST(RC4, SuccessiveCallsContinueOneKeyStream)
{
    const QByteArray key = "Secret";
    const QByteArray whole = cryptBytes(key, "Attack at dawn");
    TRC4Key state;
    RC4Init(state, reinterpret_cast<const uint8_t *>(key.constData()), key.size());
    QByteArray parts(14, '\0');
    // The state keeps its position between calls, so bytes 6 to 13 must be encrypted with the
    // stream from position 6 on. A restart would spoil the second part while the first still
    // matched.
    RC4Crypt(state, reinterpret_cast<const uint8_t *>("Attack"), reinterpret_cast<uint8_t *>(parts.data()), 6);
    RC4Crypt(state, reinterpret_cast<const uint8_t *>(" at dawn"), reinterpret_cast<uint8_t *>(parts.data()) + 6, 8);
    EXPECT_EQ(parts, whole);
}

TEST(SheetPasswordHash, GivesTheFormatsVerifiers)
{
    // The empty password gives the constant of the verifier itself.
    EXPECT_EQ(SheetPasswordHash(QByteArray()), 0xCE4B);
    // Verifiers that workbook applications store for these passwords.
    EXPECT_EQ(SheetPasswordHash(QByteArray("password")), 0x83AF);
    EXPECT_EQ(SheetPasswordHash(QByteArray("test")), 0xCBEB);
    // Bytes above 127 take part as they are.
    EXPECT_NE(SheetPasswordHash(QByteArray("\xe9")), SheetPasswordHash(QByteArray("e")));
}

TEST(SheetPasswordHash, AcceptsFifteenCharactersAndRefusesSixteen)
{
    // The limit is inclusive: 15 bytes pass and 16 raise.
    EXPECT_NO_THROW(SheetPasswordHash(QByteArray(15, 'x')));
    EXPECT_EQ(exceptionText([] { SheetPasswordHash(QByteArray(16, 'x')); }),
              QStringLiteral("Sheet protection password must have 0-15 characters."));
}

TEST(SheetPasswordHash, TakesTextInTheLibraryCodePage)
{
    // The code page is shared by the whole library, so it is saved here and put back below. A
    // failed EXPECT does not leave the function, so the later line that restores it is still
    // reached.
    const uint32_t saved = XLSCodePage();
    SetXLSCodePage(1252);
    EXPECT_EQ(SheetPasswordHash(QStringLiteral("password")), 0x83AF);
    // In code page 1252 the last two characters are the single bytes E9 and 80, so the hash must
    // work on the converted bytes, not on UTF-8 or UTF-16.
    EXPECT_EQ(SheetPasswordHash(QStringLiteral("caf\u00e9\u20ac")), SheetPasswordHash(QByteArray("caf\xe9\x80")));
    // A character the page lacks becomes its substitution character, every time.
    const uint16_t cyrillic = SheetPasswordHash(QStringLiteral("x\u0416"));
    EXPECT_EQ(cyrillic, SheetPasswordHash(QByteArray("x?")));
    EXPECT_EQ(SheetPasswordHash(QStringLiteral("x\u0416")), cyrillic);
    SetXLSCodePage(1251);
    // Code page 1251 does have this letter, as byte C6, so the same text now gives the hash of
    // other bytes than before.
    EXPECT_EQ(SheetPasswordHash(QStringLiteral("x\u0416")), SheetPasswordHash(QByteArray("x\xc6")));
    SetXLSCodePage(saved);
    EXPECT_EQ(exceptionText([] { SheetPasswordHash(QString(16, QChar(u'k'))); }),
              QStringLiteral("Sheet protection password must have 0-15 characters."));
}

// The length is counted in UTF-16 units, and the three functions that take a password share the
// limit. The last check has 7 + 2 + 7 = 16 units in only 15 characters and must be refused.
TEST(FilePassword, AcceptsFifteenUnitsAndRefusesSixteenBeforeComputing)
{
    // These 15 units would be 30 bytes in UTF-8, so a limit counted in bytes would wrongly refuse
    // them.
    const QString fifteen(15, QChar(u'\u00e9'));
    const QString sixteen(16, QChar(u'a'));
    const QString message = QStringLiteral("File protection password must have 0-15 characters.");
    QByteArray salt, verifier, verifierHash;
    TMD5Digest digest;
    EXPECT_NO_THROW(CreateBIFF8PasswordData(fifteen, salt, verifier, digest, verifierHash));

    // Stands in the place of the salt, an output. Its old value must survive, which shows that the
    // length is checked before any result is stored there.
    QByteArray untouched = "unchanged";
    EXPECT_EQ(exceptionText([&] { CreateBIFF8PasswordData(sixteen, untouched, verifier, digest, verifierHash); }),
              message);
    EXPECT_EQ(untouched, QByteArray("unchanged"));
    EXPECT_EQ(exceptionText([&] { VerifyBIFF8Password(sixteen, salt, verifier, digest, verifierHash); }), message);
    EXPECT_EQ(exceptionText([&] { MakeKeyDigest(sixteen, salt); }), message);
    // A character outside the BMP counts as two units.
    EXPECT_EQ(exceptionText([&] { MakeKeyDigest(QString(7, QChar(u'a')) + QString::fromUcs4(U"\U0001F600") +
                                                    QString(7, QChar(u'b')),
                                                salt); }),
              message);
}

TEST(FilePassword, ValuesMadeForAPasswordVerifyWithItAndFailWithAnother)
{
    const QString password = QStringLiteral("Geheim\u00e4");
    QByteArray salt, verifier, verifierHash;
    TMD5Digest made;
    CreateBIFF8PasswordData(password, salt, verifier, made, verifierHash);
    ASSERT_EQ(salt.size(), 16);
    ASSERT_EQ(verifierHash.size(), 16);
    // Creation uses the salt as the verifier too, so the two are equal in what it returns.
    EXPECT_EQ(verifier, salt);

    TMD5Digest found;
    EXPECT_TRUE(VerifyBIFF8Password(password, salt, verifier, found, verifierHash));
    EXPECT_EQ(found, made);
    // The digest depends on nothing but the password and the salt, so a reader can derive it again
    // from what the file stores.
    EXPECT_EQ(made, MakeKeyDigest(password, salt));

    // A failed check must leave the caller's digest alone. The first wrong password differs only
    // in the case of one letter, the second is empty.
    const TMD5Digest before = found;
    EXPECT_FALSE(VerifyBIFF8Password(QStringLiteral("geheim\u00e4"), salt, verifier, found, verifierHash));
    EXPECT_FALSE(VerifyBIFF8Password(QString(), salt, verifier, found, verifierHash));
    EXPECT_EQ(found, before);

    // A new salt every time.
    QByteArray salt2, verifier2, verifierHash2;
    TMD5Digest made2;
    CreateBIFF8PasswordData(password, salt2, verifier2, made2, verifierHash2);
    // The salt is random, and 16 equal random bytes are too unlikely to matter here.
    EXPECT_NE(salt2, salt);
}

TEST(FilePassword, ShortFilePassValuesNeverVerify)
{
    QByteArray salt, verifier, verifierHash;
    TMD5Digest digest;
    CreateBIFF8PasswordData(BIFF8DefaultPassword, salt, verifier, digest, verifierHash);
    // The complete values must verify first; otherwise the failures below could have another cause
    // than the missing bytes. Those calls have to return false, not raise.
    EXPECT_TRUE(VerifyBIFF8Password(BIFF8DefaultPassword, salt, verifier, digest, verifierHash));
    EXPECT_FALSE(VerifyBIFF8Password(BIFF8DefaultPassword, salt.left(15), verifier, digest, verifierHash));
    EXPECT_FALSE(VerifyBIFF8Password(BIFF8DefaultPassword, salt, verifier.left(8), digest, verifierHash));
    EXPECT_FALSE(VerifyBIFF8Password(BIFF8DefaultPassword, salt, verifier, digest, QByteArray()));
}

TEST(KeyDerivation, FollowsTheSchemesThreeDigests)
{
    // Built here step by step from the scheme's description.
    const QString password = QStringLiteral("abc");
    const QByteArray salt = testsupport::hexBytes("000102030405060708090a0b0c0d0e0f");
    // The password goes in as UTF-16 with the low byte first and without a terminator. The
    // explicit length of 6 keeps the zero bytes.
    const QByteArray h0 = MD5Digest(QByteArray("a\0b\0c\0", 6)).Bytes();
    // Sixteen rounds of 5 digest bytes and 16 salt bytes give 16 * 21 = 336 bytes. Just 5 bytes of
    // the first digest are used, the 40 bits of the scheme.
    QByteArray repeated;
    for (int i = 0; i < 16; ++i)
        repeated += h0.left(5) + salt;
    ASSERT_EQ(repeated.size(), 336);
    const TMD5Digest h1 = MD5Digest(repeated);
    EXPECT_EQ(MakeKeyDigest(password, salt), h1);

    // The block number follows the 5 digest bytes as four bytes, low byte first, so block 7 is 07
    // 00 00 00. All 16 bytes of the resulting digest become the RC4 key.
    const QByteArray blockKey = MD5Digest(h1.Bytes().left(5) + testsupport::hexBytes("07000000")).Bytes();
    TRC4Key expected;
    RC4Init(expected, reinterpret_cast<const uint8_t *>(blockKey.constData()), 16);
    TRC4Key made;
    MakeBlockKey(7, made, h1);
    // Equal permutations with both indexes at zero mean that the key stream for the block starts
    // at its first byte.
    EXPECT_EQ(std::memcmp(made.State, expected.State, 256), 0);
    EXPECT_EQ(made.x, 0);
    EXPECT_EQ(made.y, 0);
}

TEST(CryptBIFF8Block, IsItsOwnInverseAndDependsOnTheBlockNumber)
{
    const TMD5Digest digest = MakeKeyDigest(BIFF8DefaultPassword, QByteArray(16, '\x5a'));
    uint8_t plain[BIFF8BlockSize];
    for (int i = 0; i < BIFF8BlockSize; ++i)
        plain[i] = static_cast<uint8_t>(i * 7);
    uint8_t once[BIFF8BlockSize], twice[BIFF8BlockSize], otherBlock[BIFF8BlockSize];
    TRC4Key key;
    CryptBIFF8Block(plain, once, 3, digest, key);
    // The same key object is passed again after it was used, yet block 3 decrypts properly. So the
    // call makes the block's key anew and does not continue the old stream.
    CryptBIFF8Block(once, twice, 3, digest, key);
    EXPECT_EQ(std::memcmp(twice, plain, BIFF8BlockSize), 0);
    EXPECT_NE(std::memcmp(once, plain, BIFF8BlockSize), 0);
    CryptBIFF8Block(plain, otherBlock, 4, digest, key);
    // Another block number gives another key stream, so equal data in two blocks does not encrypt
    // to equal bytes.
    EXPECT_NE(std::memcmp(otherBlock, once, BIFF8BlockSize), 0);

    // One continuing key stream over the block, and in place gives the same.
    TRC4Key direct;
    MakeBlockKey(3, direct, digest);
    uint8_t streamed[BIFF8BlockSize];
    RC4Crypt(direct, plain, streamed, BIFF8BlockSize);
    EXPECT_EQ(std::memcmp(streamed, once, BIFF8BlockSize), 0);
    uint8_t inPlace[BIFF8BlockSize];
    std::memcpy(inPlace, plain, BIFF8BlockSize);
    // Source and target may be the same buffer.
    CryptBIFF8Block(inPlace, inPlace, 3, digest, key);
    EXPECT_EQ(std::memcmp(inPlace, once, BIFF8BlockSize), 0);
}

}  // namespace
