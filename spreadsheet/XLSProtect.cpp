/*
 * Computes the two password schemes of BIFF8 files: a 16-bit verifier for sheet and workbook
 * protection, and MD5-based keys for the RC4 stream of encrypted workbooks. A file password and
 * salt become a key digest, MakeBlockKey turns that digest and a block number into a TRC4Key, and
 * RC4Crypt runs bytes through it. Creating and verifying password data both use the key of block 0
 * and run the verifier before its hash, because the two share one key stream. The TRC4Key carries
 * the position in that stream, so call order matters.
 */
#include "spreadsheet/XLSProtect.h"

#include "outside/rtl_exceptions.h"
#include "spreadsheet/XLSText.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <cstring>
#include <utility>

const QString BIFF8DefaultPassword = QStringLiteral("VelvetSweatshop");

namespace {

constexpr int SaltSize = 16;
// Bytes of a digest that go into the next stage of the key derivation: the
// 40 bits of the scheme's key.
constexpr int KeyBytesUsed = 5;

// Least significant byte first: the bytes 01 02 00 00 give 0x00000201. A byte past the end counts
// as zero, so a short array is read without leaving its bounds.
uint32_t wordAt(const QByteArray &bytes, int offset)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const int at = offset + i;
        const uint8_t b = at < bytes.size() ? static_cast<uint8_t>(bytes[at]) : 0;
        v |= static_cast<uint32_t>(b) << (8 * i);
    }
    return v;
}

void appendWord(QByteArray &bytes, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void checkFilePasswordLength(const QString &Password)
{
    if (Password.size() > MaxProtectPasswordLength)
        throw Exception(QStringLiteral("File protection password must have 0-15 characters."));
}

// UTF-16LE bytes of the password: the input of the first digest.
QByteArray passwordBytes(const QString &Password)
{
    QByteArray bytes;
    bytes.reserve(Password.size() * 2);
    for (QChar c : Password) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

}  // namespace

QByteArray TMD5Digest::Bytes() const
{
    QByteArray bytes;
    bytes.reserve(16);
    appendWord(bytes, A);
    appendWord(bytes, B);
    appendWord(bytes, C);
    appendWord(bytes, D);
    return bytes;
}

TMD5Digest TMD5Digest::FromBytes(const QByteArray &Bytes)
{
    TMD5Digest d;
    d.A = wordAt(Bytes, 0);
    d.B = wordAt(Bytes, 4);
    d.C = wordAt(Bytes, 8);
    d.D = wordAt(Bytes, 12);
    return d;
}

TMD5Digest MD5Digest(const QByteArray &Data)
{
    return TMD5Digest::FromBytes(QCryptographicHash::hash(Data, QCryptographicHash::Md5));
}

TMD5Digest MD5Digest(const void *Data, qint64 Size)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(QByteArrayView(static_cast<const char *>(Data), Size));
    return TMD5Digest::FromBytes(hash.result());
}

// A key shorter than 256 bytes is repeated through i % KeyLength. A length of zero or less leaves
// the identity permutation and KeyBytes unread, which also avoids a division by zero.
void RC4Init(TRC4Key &Key, const uint8_t *KeyBytes, int KeyLength)
{
    for (int i = 0; i < 256; ++i)
        Key.State[i] = static_cast<uint8_t>(i);
    Key.x = 0;
    Key.y = 0;
    if (KeyLength <= 0)
        return;
    uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        j = static_cast<uint8_t>(j + Key.State[i] + KeyBytes[i % KeyLength]);
        std::swap(Key.State[i], Key.State[j]);
    }
}

void RC4Crypt(TRC4Key &Key, const uint8_t *Source, uint8_t *Dest, qint64 Size)
{
    // Works on copies of the indexes and writes them back at the end, so a following call carries
    // on at the next key byte. The 8-bit casts make both indexes wrap from 255 to 0, which keeps
    // them inside State.
    uint8_t x = Key.x;
    uint8_t y = Key.y;
    for (qint64 i = 0; i < Size; ++i) {
        x = static_cast<uint8_t>(x + 1);
        y = static_cast<uint8_t>(y + Key.State[x]);
        std::swap(Key.State[x], Key.State[y]);
        const uint8_t k = Key.State[static_cast<uint8_t>(Key.State[x] + Key.State[y])];
        Dest[i] = static_cast<uint8_t>(Source[i] ^ k);
    }
    Key.x = x;
    Key.y = y;
}

uint16_t SheetPasswordHash(const QByteArray &Password)
{
    if (Password.size() > MaxProtectPasswordLength)
        throw Exception(QStringLiteral("Sheet protection password must have 0-15 characters."));
    // The password bytes from last to first, then its length, each folded in
    // after a 15-bit rotate to the left.
    uint16_t verifier = 0;
    auto fold = [&verifier](uint8_t byte) {
        const uint16_t carry = (verifier & 0x4000) ? 1 : 0;
        verifier = static_cast<uint16_t>((((verifier << 1) & 0x7FFF) | carry) ^ byte);
    };
    // For the single byte 0x61: 0 rotated is 0, XOR 0x61 gives 0x61; rotated that is 0xC2, XOR the
    // length 1 gives 0xC3; the last XOR with 0xCE4B gives 0xCE88. An empty password folds in just
    // its zero length and yields 0xCE4B.
    for (qsizetype i = Password.size() - 1; i >= 0; --i)
        fold(static_cast<uint8_t>(Password[i]));
    fold(static_cast<uint8_t>(Password.size()));
    return static_cast<uint16_t>(verifier ^ 0xCE4B);
}

uint16_t SheetPasswordHash(const QString &Password)
{
    return SheetPasswordHash(WideToAnsi(Password));
}

TMD5Digest MakeKeyDigest(const QString &Password, const QByteArray &Salt)
{
    checkFilePasswordLength(Password);
    const QByteArray h0 = MD5Digest(passwordBytes(Password)).Bytes();
    // A salt of another length is cut or zero-padded to 16 bytes, so the hashed block has a fixed
    // size: 16 rounds of 5 + 16 bytes, 336 in all.
    const QByteArray salt = Salt.left(SaltSize).leftJustified(SaltSize, '\0');
    QByteArray block;
    block.reserve(16 * (KeyBytesUsed + SaltSize));
    for (int i = 0; i < 16; ++i) {
        block.append(h0.constData(), KeyBytesUsed);
        block.append(salt);
    }
    return MD5Digest(block);
}

void MakeBlockKey(uint32_t BlockNumber, TRC4Key &Key, const TMD5Digest &KeyDigest)
{
    // Hashes 9 bytes, five of the digest and the block number in little-endian order, and keys RC4
    // with the full 16-byte result. The key depends on nothing but the digest and the number, so a
    // block can be processed without its predecessors.
    QByteArray input = KeyDigest.Bytes().left(KeyBytesUsed);
    appendWord(input, BlockNumber);
    const QByteArray blockKey = MD5Digest(input).Bytes();
    RC4Init(Key, reinterpret_cast<const uint8_t *>(blockKey.constData()), blockKey.size());
}

void CreateBIFF8PasswordData(const QString &Password, QByteArray &Salt, QByteArray &EncryptedVerifier,
                             TMD5Digest &KeyDigest, QByteArray &EncryptedVerifierHash)
{
    checkFilePasswordLength(Password);
    QByteArray random(SaltSize, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(random.data()), SaltSize / 4);

    KeyDigest = MakeKeyDigest(Password, random);
    TRC4Key key;
    MakeBlockKey(0, key, KeyDigest);
    // The stored encrypted verifier is the random value itself: the verifier
    // is what it deciphers to, so a reader of the format finds it.
    uint8_t verifier[SaltSize];
    RC4Crypt(key, reinterpret_cast<const uint8_t *>(random.constData()), verifier, SaltSize);
    const QByteArray verifierHash = MD5Digest(verifier, SaltSize).Bytes();
    EncryptedVerifierHash = QByteArray(SaltSize, '\0');
    // Goes on with the same key, so the hash is enciphered with bytes 16 to 31 of the key stream.
    // VerifyBIFF8Password consumes the stream in the same order; changing one without the other
    // makes correct passwords fail.
    RC4Crypt(key, reinterpret_cast<const uint8_t *>(verifierHash.constData()),
             reinterpret_cast<uint8_t *>(EncryptedVerifierHash.data()), SaltSize);

    Salt = random;
    EncryptedVerifier = random;
}

bool VerifyBIFF8Password(const QString &Password, const QByteArray &Salt, const QByteArray &EncryptedVerifier,
                         TMD5Digest &KeyDigest, const QByteArray &EncryptedVerifierHash)
{
    checkFilePasswordLength(Password);
    if (Salt.size() != SaltSize || EncryptedVerifier.size() != SaltSize || EncryptedVerifierHash.size() != SaltSize)
        return false;
    const TMD5Digest digest = MakeKeyDigest(Password, Salt);
    TRC4Key key;
    MakeBlockKey(0, key, digest);
    uint8_t verifier[SaltSize];
    uint8_t verifierHash[SaltSize];
    RC4Crypt(key, reinterpret_cast<const uint8_t *>(EncryptedVerifier.constData()), verifier, SaltSize);
    RC4Crypt(key, reinterpret_cast<const uint8_t *>(EncryptedVerifierHash.constData()), verifierHash, SaltSize);
    const QByteArray expected = MD5Digest(verifier, SaltSize).Bytes();
    if (std::memcmp(expected.constData(), verifierHash, SaltSize) != 0)
        return false;
    // Assigned after the comparison succeeded, so a failed attempt leaves the caller's digest as
    // it was.
    KeyDigest = digest;
    return true;
}

void CryptBIFF8Block(const uint8_t *Source, uint8_t *Dest, uint32_t BlockNumber, const TMD5Digest &KeyDigest,
                     TRC4Key &Key)
{
    // Every byte of Dest is written, so Source may be Dest itself.
    MakeBlockKey(BlockNumber, Key, KeyDigest);
    // The 64 runs of 16 bytes continue one key stream and give the same bytes as a single run of
    // 1024. Source and Dest must both hold a whole block.
    for (int offset = 0; offset < BIFF8BlockSize; offset += 16)
        RC4Crypt(Key, Source + offset, Dest + offset, 16);
}
