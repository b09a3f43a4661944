// Protected storage of the bearer token: the platform's credential store through QtKeychain when
// one answers, otherwise libsodium's secretbox under a random per-user key. Removing the key file
// on sign-out also makes any stray copy of an old sealed value (a settings backup) unreadable.
#include "tokenstore.h"

#include "buildconfig.h"

#include <qt6keychain/keychain.h>
#include <sodium.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

const QString kKey = QStringLiteral("token");
const QString kKeychainMark = QStringLiteral("keychain:");
const QString kSealedPrefix = QStringLiteral("secretbox:");
const QString kKeychainService = QStringLiteral("Zentoria Vadide");
// A credential store may ask the user to unlock it, so the wait is generous; one that never
// answers is treated as absent.
constexpr int kKeychainTimeoutMs = 20000;

QSettings openSettings()
{
    return QSettings(QString::fromLatin1(BuildConfig::kSettingsOrganization),
                     QString::fromLatin1(BuildConfig::kSettingsApplication));
}

// The job's outcome outlives a wait that timed out: the job may still finish later.
struct JobOutcome {
    bool done = false;
    bool ok = false;
    QString text;
};

JobOutcome runJob(QKeychain::Job *job)
{
    auto outcome = std::make_shared<JobOutcome>();
    QEventLoop loop;
    QPointer<QEventLoop> loopGuard(&loop);
    QObject::connect(job, &QKeychain::Job::finished, job, [outcome, loopGuard](QKeychain::Job *j) {
        outcome->done = true;
        outcome->ok = j->error() == QKeychain::NoError;
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(j))
            outcome->text = read->textData();
        if (loopGuard)
            loopGuard->quit();
    });
    QTimer::singleShot(kKeychainTimeoutMs, &loop, &QEventLoop::quit);
    job->setAutoDelete(true);
    job->start();
    if (!outcome->done)
        loop.exec();
    return *outcome;
}

template<class Job>
Job *newJob()
{
    auto *job = new Job(kKeychainService);
    job->setKey(kKey);
    job->setInsecureFallback(false); // its fallback would write clear text
    return job;
}

QString keychainRead()
{
    const JobOutcome outcome = runJob(newJob<QKeychain::ReadPasswordJob>());
    return outcome.ok ? outcome.text : QString();
}

bool keychainWrite(const QString &token)
{
    auto *job = newJob<QKeychain::WritePasswordJob>();
    job->setTextData(token);
    return runJob(job).ok;
}

void keychainDelete()
{
    runJob(newJob<QKeychain::DeletePasswordJob>());
}

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool keyFileIsPrivate(const QString &path)
{
    const QFileInfo info(path);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (info.permissions() & others)
        return false;
#ifdef Q_OS_UNIX
    if (info.ownerId() != ::getuid())
        return false;
#endif
    return true;
}

// The key, or empty when there is none that only its owner can read.
QByteArray readKey()
{
    const QString path = TokenStore::keyFilePath();
    QFile file(path);
    if (!file.exists() || !keyFileIsPrivate(path) || !file.open(QIODevice::ReadOnly))
        return {};
    QByteArray key = file.readAll();
    if (key.size() != int(crypto_secretbox_KEYBYTES))
        return {};
    return key;
}

QByteArray readOrCreateKey()
{
    QByteArray key = readKey();
    if (!key.isEmpty())
        return key;
    const QString path = TokenStore::keyFilePath();
    // A key others could read, or a damaged one, is worthless: replace it.
    QFile::remove(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return {};
    key.resize(crypto_secretbox_KEYBYTES);
    randombytes_buf(key.data(), size_t(key.size()));
    if (file.write(key) != key.size() || !file.flush()) {
        file.remove();
        return {};
    }
    return key;
}

QString seal(const QString &token)
{
    if (!sodiumReady())
        return {};
    QByteArray key = readOrCreateKey();
    if (key.isEmpty())
        return {};
    const QByteArray plain = token.toUtf8();
    QByteArray box(int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + plain.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(box.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.constData()), quint64(plain.size()), nonce,
                          reinterpret_cast<const unsigned char *>(key.constData()));
    sodium_memzero(key.data(), size_t(key.size()));
    return kSealedPrefix + QString::fromLatin1(box.toBase64());
}

QString unseal(const QString &sealed)
{
    if (!sodiumReady())
        return {};
    const QByteArray box = QByteArray::fromBase64(sealed.mid(kSealedPrefix.size()).toLatin1());
    const int headerSize = int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
    if (box.size() < headerSize)
        return {};
    QByteArray key = readKey();
    if (key.isEmpty())
        return {};
    QByteArray plain(box.size() - headerSize, '\0');
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    const int opened = crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                                  nonce + crypto_secretbox_NONCEBYTES,
                                                  quint64(box.size()) - crypto_secretbox_NONCEBYTES, nonce,
                                                  reinterpret_cast<const unsigned char *>(key.constData()));
    sodium_memzero(key.data(), size_t(key.size()));
    return opened == 0 ? QString::fromUtf8(plain) : QString();
}

}

namespace TokenStore {

bool usesKeychain()
{
    return !qEnvironmentVariableIsSet("VADIDE_NO_KEYCHAIN");
}

QString keyFilePath()
{
#ifdef Q_OS_WIN
    // The native settings store is the registry there, which has no folder to sit in.
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/token.key");
#else
    const QFileInfo settingsFile(openSettings().fileName());
    return settingsFile.absolutePath() + QLatin1Char('/') + settingsFile.completeBaseName() + QStringLiteral(".key");
#endif
}

QString load()
{
    QString stored;
    {
        QSettings settings = openSettings();
        stored = settings.value(kKey).toString();
    }
    if (stored.isEmpty())
        return {};
    if (stored == kKeychainMark)
        return usesKeychain() ? keychainRead() : QString();
    if (stored.startsWith(kSealedPrefix))
        return unseal(stored);
    // Clear text from an earlier run: still the token, but it does not stay that way.
    store(stored);
    return stored;
}

bool store(const QString &token)
{
    if (token.isEmpty()) {
        remove();
        return true;
    }
    QString protectedForm;
    if (usesKeychain() && keychainWrite(token)) {
        protectedForm = kKeychainMark;
        QFile::remove(keyFilePath()); // a sealing key of an earlier run now protects nothing
    } else
        protectedForm = seal(token);

    QSettings settings = openSettings();
    if (protectedForm.isEmpty()) {
        settings.remove(kKey); // never leave an older value, least of all clear text
        return false;
    }
    settings.setValue(kKey, protectedForm);
    return true;
}

void remove()
{
    {
        QSettings settings = openSettings();
        settings.remove(kKey);
    }
    if (usesKeychain())
        keychainDelete();
    QFile::remove(keyFilePath());
}

}
