// Passwords, tokens and ids, all from libsodium. Passwords are kept only as Argon2id hashes;
// tokens are 256-bit random values of which only the SHA-256 digest is stored, so a copy of the
// database signs nobody in. Ids are 128-bit random values, so they cannot be guessed.
#pragma once

#include <QByteArray>
#include <QString>

namespace Credentials {

// Must succeed once before anything else here is used.
bool initialize();

// Shorter passwords fall to guessing even at the rate sign-in limits allow.
constexpr int kMinPasswordLength = 8;
// The longest e-mail address SMTP carries (RFC 5321: a 64-byte local part, "@", a 255-byte
// domain); longer ones are refused before any work.
constexpr int kMaxEmailBytes = 320;

// An Argon2id hash string; empty when the hash could not be computed (out of memory).
QString hashPassword(const QByteArray &password);
bool verifyPassword(const QString &hash, const QByteArray &password);
// False for stored text that no hashing made: a damaged record, not a wrong password.
bool isWellFormedHash(const QString &hash);
// Spends the time of one verification, so an unknown e-mail answers as slowly as a wrong password.
void verifyNothing(const QByteArray &password);

QString newToken();
QByteArray tokenDigest(const QString &token);
QString newId();

} // namespace Credentials
