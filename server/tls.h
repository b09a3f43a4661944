// The server's TLS identity, read from PEM files and checked before the server listens: a
// certificate and a key that do not belong together would otherwise start, then fail every
// handshake.
#pragma once

#include <QSslConfiguration>
#include <QString>

// False, with error set to what is wrong, when the files cannot serve as one identity.
bool loadTlsIdentity(const QString &certPath, const QString &keyPath, QSslConfiguration &tls, QString &error);
