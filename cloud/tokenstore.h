// The bearer token's persistent copy. The settings value "token" (organisation "Zentoria",
// application "Vadide") never holds the token in clear: it says "keychain:" when the platform's
// credential store holds the token, or holds "secretbox:" and the token sealed with a per-user key
// kept in an owner-only file next to the settings file. A clear-text value left by an earlier run
// is still read, and rewritten in a protected form on the spot.
#pragma once

#include <QString>

namespace TokenStore {
// Empty when nothing usable is stored.
QString load();
// False when no protected form could be written; the token is then not kept at all.
bool store(const QString &token);
// Removes every stored form: the settings value, the credential-store entry and the key file.
void remove();

// The owner-only file that holds the sealing key.
QString keyFilePath();
// The environment variable VADIDE_NO_KEYCHAIN (any value) skips the credential store, for
// machines without one and for tests, where a secret service would only add a wait.
bool usesKeychain();
}
