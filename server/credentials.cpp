// Wraps the few libsodium calls the server needs.
#include "credentials.h"

#include <sodium.h>

namespace {

// Each byte becomes two hex digits, so randomHex(16) returns 32 characters and randomHex(32)
// returns 64.
QString randomHex(size_t bytes)
{
    QByteArray raw(int(bytes), Qt::Uninitialized);
    randombytes_buf(raw.data(), bytes);
    return QString::fromLatin1(raw.toHex());
}

} // namespace

namespace Credentials {

bool initialize()
{
    // sodium_init returns 0 the first time, 1 when it has already run and -1 on failure, so
    // calling this again still succeeds.
    return sodium_init() >= 0;
}

QString hashPassword(const QByteArray &password)
{
    char hash[crypto_pwhash_STRBYTES];
    // The resulting string carries its own salt and cost limits. Changing the limits here
    // therefore affects new hashes only, and older ones still verify.
    if (crypto_pwhash_str_alg(hash, password.constData(), quint64(password.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        return {};
    return QString::fromLatin1(hash);
}

bool verifyPassword(const QString &hash, const QByteArray &password)
{
    const QByteArray stored = hash.toLatin1();
    return crypto_pwhash_str_verify(stored.constData(), password.constData(), quint64(password.size())) == 0;
}

bool isWellFormedHash(const QString &hash)
{
    const QByteArray stored = hash.toLatin1();
    // The call returns 0 when the limits match, 1 when they differ and -1 when the text cannot be
    // parsed. Only -1 counts as damage, so a hash made with other limits stays usable.
    return crypto_pwhash_str_needs_rehash(stored.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != -1;
}

void verifyNothing(const QByteArray &password)
{
    // Made on first use so that start-up stays quick; from random bytes, so no text matches it.
    static const QString decoy = hashPassword(QByteArray::fromHex(randomHex(16).toLatin1()));
    verifyPassword(decoy, password);
}

QString newToken()
{
    return randomHex(32);
}

QByteArray tokenDigest(const QString &token)
{
    const QByteArray text = token.toUtf8();
    QByteArray digest(crypto_hash_sha256_BYTES, Qt::Uninitialized);
    // The digest covers the token's text, not the bytes its hex digits stand for, and comes back
    // as 32 raw bytes.
    crypto_hash_sha256(reinterpret_cast<unsigned char *>(digest.data()),
                       reinterpret_cast<const unsigned char *>(text.constData()), quint64(text.size()));
    return digest;
}

QString newId()
{
    return randomHex(16);
}

} // namespace Credentials
