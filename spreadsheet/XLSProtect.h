#pragma once
// Workbook encryption (the RC4 scheme of BIFF8 files) and the 16-bit password
// verifier of sheet and workbook protection.
//
// The RC4 key is 40 bits, as the file format fixes it: this keeps a workbook
// from casual reading, it is not strong protection.

#include <QByteArray>
#include <QString>

#include <cstdint>

// The result of MD5: four 32-bit words. As bytes, the digest is the words in
// little-endian order, A first.
struct TMD5Digest {
    uint32_t A = 0;
    uint32_t B = 0;
    uint32_t C = 0;
    uint32_t D = 0;

    QByteArray Bytes() const;
    // The first 16 bytes of Bytes (missing bytes count as zero).
    static TMD5Digest FromBytes(const QByteArray &Bytes);

    friend bool operator==(const TMD5Digest &, const TMD5Digest &) = default;
};

// The RC4 permutation and its two indexes, kept between calls so that
// successive calls continue one key stream.
struct TRC4Key {
    uint8_t State[256] = {};
    uint8_t x = 0;
    uint8_t y = 0;
};

// The password that the file format publishes for workbooks that are
// encrypted without a password of their own; every reader opens them with it.
extern const QString BIFF8DefaultPassword;

// The longest sheet and file passwords, in characters (UTF-16 units for the
// file password).
constexpr int MaxProtectPasswordLength = 15;

// The size of a FILEPASS body this library writes and reads: type, major and
// minor version, salt, encrypted verifier, encrypted verifier hash.
constexpr int BIFF8FilePassSize = 54;

// The cipher works on blocks of this many bytes, restarting its key stream at
// each block.
constexpr int BIFF8BlockSize = 1024;

TMD5Digest MD5Digest(const QByteArray &Data);
TMD5Digest MD5Digest(const void *Data, qint64 Size);

// RC4 key scheduling; the indexes start at 0.
void RC4Init(TRC4Key &Key, const uint8_t *KeyBytes, int KeyLength);
// Runs Size bytes of Source through the key stream into Dest (which may be
// Source itself); en- and decryption are the same operation.
void RC4Crypt(TRC4Key &Key, const uint8_t *Source, uint8_t *Dest, qint64 Size);

// The 16-bit verifier that sheet and workbook protection store. A password of
// more than 15 characters raises Exception("Sheet protection password must
// have 0-15 characters.").
uint16_t SheetPasswordHash(const QByteArray &Password);
// The same for a password given as text: it is converted to the library code
// page first, a character that page lacks becoming its substitution
// character, so the same text always gives the same verifier.
uint16_t SheetPasswordHash(const QString &Password);

// The key digest (H1) of a file password and a 16-byte salt. A password of
// more than 15 UTF-16 units raises Exception("File protection password must
// have 0-15 characters.").
TMD5Digest MakeKeyDigest(const QString &Password, const QByteArray &Salt);

// The RC4 state for a block of the stream.
void MakeBlockKey(uint32_t BlockNumber, TRC4Key &Key, const TMD5Digest &KeyDigest);

// The values of a new FILEPASS record (each 16 bytes) and the key digest the
// writer encrypts the stream with. The salt comes from the system's
// cryptographic generator; the encrypted verifier equals the salt.
void CreateBIFF8PasswordData(const QString &Password, QByteArray &Salt, QByteArray &EncryptedVerifier,
                             TMD5Digest &KeyDigest, QByteArray &EncryptedVerifierHash);

// True when Password opens a file with these FILEPASS values; KeyDigest is
// then the digest to decrypt with. Values that are not 16 bytes each never
// verify.
bool VerifyBIFF8Password(const QString &Password, const QByteArray &Salt, const QByteArray &EncryptedVerifier,
                         TMD5Digest &KeyDigest, const QByteArray &EncryptedVerifierHash);

// Transforms the 1024 bytes of Source into Dest with the key stream of block
// BlockNumber; Key is left holding the state after the block.
void CryptBIFF8Block(const uint8_t *Source, uint8_t *Dest, uint32_t BlockNumber, const TMD5Digest &KeyDigest,
                     TRC4Key &Key);
