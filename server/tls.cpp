// Qt reads the files for the sockets; OpenSSL, which Qt's TLS backend uses as well, answers
// whether the private key is the certificate's, which Qt cannot tell.
#include "tls.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace {

// A PEM that does not parse counts as no match. Only the first certificate in certPem is read, so
// in a chain file the server's own must come before the intermediates.
bool keyMatchesCertificate(const QByteArray &certPem, const QByteArray &keyPem)
{
    // The BIO reads the bytes in place rather than copying them, so both arrays must outlive it.
    const std::unique_ptr<BIO, decltype(&BIO_free)> certBio(BIO_new_mem_buf(certPem.constData(), int(certPem.size())),
                                                            BIO_free);
    const std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(BIO_new_mem_buf(keyPem.constData(), int(keyPem.size())),
                                                           BIO_free);
    if (!certBio || !keyBio)
        return false;
    const std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr),
                                                           X509_free);
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr,
                                                                                          nullptr, nullptr),
                                                                  EVP_PKEY_free);
    return cert && key && X509_check_private_key(cert.get(), key.get()) == 1;
}

} // namespace

// tls is assigned only on success and error only on failure, so a caller's configuration survives
// a refused identity.
bool loadTlsIdentity(const QString &certPath, const QString &keyPath, QSslConfiguration &tls, QString &error)
{
    QFile certFile(certPath);
    QFile keyFile(keyPath);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot read %1 or %2.").arg(certPath, keyPath);
        return false;
    }
    const QByteArray certPem = certFile.readAll();
    const QByteArray keyPem = keyFile.readAll();
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certPem, QSsl::Pem);
    // QSslKey has to be told the algorithm, so RSA is tried first and then EC. A key that is
    // neither stays null and is refused below.
    QSslKey key(keyPem, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
    if (chain.isEmpty() || key.isNull()) {
        error = QStringLiteral("%1 must hold a PEM certificate and %2 its PEM private key.").arg(certPath, keyPath);
        return false;
    }
    if (!keyMatchesCertificate(certPem, keyPem)) {
        error = QStringLiteral("The private key in %1 does not belong to the certificate in %2.")
                    .arg(keyPath, certPath);
        return false;
    }
    // Starting from the default configuration keeps Qt's other settings; only the identity is
    // replaced.
    tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    return true;
}
