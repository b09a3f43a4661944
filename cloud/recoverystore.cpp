// Entries are named by kind and a digest of the document id, so an id sent by the service never
// becomes part of a path.
#include "recoverystore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString kindName(RecoveryStore::Kind kind)
{
    return kind == RecoveryStore::Kind::Unsaved ? QStringLiteral("unsaved") : QStringLiteral("aside");
}

} // namespace

RecoveryStore::RecoveryStore(const QString &folder)
    : dir(folder.isEmpty()
              ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/recovery")
              : folder)
{
}

QString RecoveryStore::fileName(Kind kind, const QString &docId) const
{
    const QString name = docId.isEmpty()
        ? QStringLiteral("new")
        : QString::fromLatin1(QCryptographicHash::hash(docId.toUtf8(), QCryptographicHash::Sha256).toHex());
    return dir + QLatin1Char('/') + kindName(kind) + QLatin1Char('-') + name + QStringLiteral(".json");
}

bool RecoveryStore::keep(Kind kind, const QString &docId, const QString &title, const QJsonObject &content)
{
    if (!QDir().mkpath(dir)) {
        error = QStringLiteral("cannot create %1").arg(dir);
        return false;
    }
    QFile::setPermissions(dir, kOwnerOnly | QFileDevice::ExeOwner);
    const QJsonObject entry{{QStringLiteral("document"), docId},
                            {QStringLiteral("title"), title},
                            {QStringLiteral("written"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                            {QStringLiteral("content"), content}};
    // QSaveFile writes a temporary file and renames it over the entry only once it is complete and
    // synced, so a kill at any moment leaves the old entry or the new one, never half of one.
    QSaveFile file(fileName(kind, docId));
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kOwnerOnly)
        || file.write(QJsonDocument(entry).toJson(QJsonDocument::Compact)) < 0 || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

void RecoveryStore::remove(Kind kind, const QString &docId)
{
    QFile::remove(fileName(kind, docId));
}

QList<RecoveryStore::Entry> RecoveryStore::entries() const
{
    QList<Entry> found;
    for (const Kind kind : {Kind::Unsaved, Kind::SetAside}) {
        const QStringList names = QDir(dir).entryList({kindName(kind) + QStringLiteral("-*.json")}, QDir::Files);
        for (const QString &name : names) {
            QFile file(dir + QLatin1Char('/') + name);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
            Entry entry{kind, json.value(QStringLiteral("document")).toString(),
                        json.value(QStringLiteral("title")).toString(),
                        QDateTime::fromString(json.value(QStringLiteral("written")).toString(), Qt::ISODateWithMs),
                        json.value(QStringLiteral("content")).toObject()};
            // Only a file this store wrote for that id counts; anything else in the folder is left alone.
            if (entry.written.isValid() && fileName(kind, entry.docId) == file.fileName())
                found.append(entry);
        }
    }
    std::sort(found.begin(), found.end(), [](const Entry &a, const Entry &b) { return a.written > b.written; });
    return found;
}

QList<RecoveryStore::Entry> RecoveryStore::entriesFor(const QString &docId) const
{
    QList<Entry> found = entries();
    found.removeIf([&docId](const Entry &entry) { return entry.docId != docId; });
    return found;
}
