// Throwaway TLS identities for the server tests, made with the openssl program.
//
//     TlsIdentity tls;
//     if (!tls.make())
//         QSKIP(TlsIdentity::kMissing);
//     server.start({"--tls-cert", tls.cert, "--tls-key", tls.key});
//     QNetworkRequest request = tls.trustingRequest(url);   // trusts only this certificate
#pragma once

#include <QNetworkRequest>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

struct TlsIdentity {
    static constexpr const char *kMissing = "TLS needs Qt Network's TLS backend and the openssl program to make a "
                                            "throwaway certificate";

    QTemporaryDir dir;
    QString cert;
    QString key;

    // A self-signed P-256 certificate for 127.0.0.1 and its key; false when TLS or openssl is missing.
    bool make()
    {
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (!QSslSocket::supportsSsl() || openssl.isEmpty() || !dir.isValid())
            return false;
        cert = dir.filePath(QStringLiteral("cert.pem"));
        key = dir.filePath(QStringLiteral("key.pem"));
        return QProcess::execute(openssl,
                                 {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                                  QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                                  QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
                                  QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-days"),
                                  QStringLiteral("1"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert})
            == 0;
    }

    QStringList serverArguments() const
    {
        return {QStringLiteral("--tls-cert"), cert, QStringLiteral("--tls-key"), key};
    }

    QNetworkRequest trustingRequest(const QString &url) const
    {
        QNetworkRequest request{QUrl(url)};
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(QSslCertificate::fromPath(cert));
        request.setSslConfiguration(tls);
        return request;
    }
};
