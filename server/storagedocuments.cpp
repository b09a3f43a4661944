// Documents and drive files, which share one shape. Table names come only from the Table enum;
// every value is bound. Each write to an owner's items first takes the owner's lock, so revisions
// and listing order are decided by one writer at a time, across processes too.
#include "storage.h"

#include "credentials.h"
#include "dialect.h"

#include <QSqlQuery>
#include <QVariant>

QString Storage::tableName(Table table)
{
    return table == Table::Documents ? QStringLiteral("documents") : QStringLiteral("files");
}

// A dialect with an empty lock statement counts as locked without running anything. False means
// the statement failed, and both callers then give up before reading or writing an item.
bool Storage::lockOwner(qint64 owner)
{
    const QLatin1String lock = dialect().lockOwner;
    if (lock.isEmpty())
        return true;
    return run(lock, {owner});
}

// Order comes from seq, not from updated_at, so the item written last is first. An owner with no
// items gets Ok and an empty list; each run of the lambda empties out first, so rows never pile
// up.
StoreStatus Storage::list(Table table, qint64 owner, const QString &app, QList<ListEntry> &out)
{
    return attempt([&] {
        out.clear();
        QSqlQuery *q = select(QStringLiteral("SELECT id, title, updated_at FROM %1 WHERE owner = ? AND app = ?"
                                             " ORDER BY seq DESC")
                                  .arg(tableName(table)),
                              {owner, app});
        if (!q)
            return StoreStatus::Failed;
        while (q->next())
            out.append({q->value(0).toString(), q->value(1).toString(), q->value(2).toString()});
        return StoreStatus::Ok;
    });
}

// Opens no transaction itself: createDocument and copy call it inside theirs, which keeps the
// lock, the new seq and the row together. id is set before the row is written, so it means
// something only when the result is Ok.
StoreStatus Storage::insert(Table table, qint64 owner, const QString &app, const QString &title,
                            const QByteArray &content, QString &id)
{
    if (!lockOwner(owner))
        return StoreStatus::Failed;
    id = Credentials::newId();
    // The new seq is one above the highest for this owner and app: 1, 2, 3 gives 4, and COALESCE
    // turns the NULL of an empty listing into 0, so the first item gets 1. Owner and app are bound
    // twice, for the columns and for the subquery.
    const bool inserted = run(
        QStringLiteral("INSERT INTO %1 (id, owner, app, title, content, updated_at, seq) VALUES (?, ?, ?, ?, ?, ?,"
                       " (SELECT COALESCE(MAX(seq), 0) + 1 FROM %1 WHERE owner = ? AND app = ?))")
            .arg(tableName(table)),
        {id, owner, app, title, QString::fromUtf8(content), now(), owner, app});
    return inserted ? StoreStatus::Ok : StoreStatus::Failed;
}

// The copy is a new row with its own id under the source's app. An id that belongs to another
// owner gives NotFound, just like a missing one. A null newTitle keeps the source's title.
StoreStatus Storage::copy(Table from, Table to, qint64 owner, const QString &sourceId, const QString *newTitle,
                          QString &newId)
{
    return transaction([&] {
        QSqlQuery *source = select(
            QStringLiteral("SELECT app, title, content FROM %1 WHERE id = ? AND owner = ?").arg(tableName(from)),
            {sourceId, owner});
        if (!source)
            return StoreStatus::Failed;
        if (!source->next())
            return StoreStatus::NotFound;
        // The values are taken out before finish() gives up the result; they cannot be read from
        // the query after it.
        const QString app = source->value(0).toString();
        const QString title = newTitle ? *newTitle : source->value(1).toString();
        const QByteArray content = source->value(2).toString().toUtf8();
        source->finish();
        return insert(to, owner, app, title, content, newId);
    });
}

StoreStatus Storage::documents(qint64 owner, const QString &app, QList<ListEntry> &out)
{
    return list(Table::Documents, owner, app, out);
}

StoreStatus Storage::document(qint64 owner, const QString &id, StoredDocument &out)
{
    return attempt([&] {
        QSqlQuery *q = select(
            QStringLiteral("SELECT id, app, title, content, revision FROM documents WHERE id = ? AND owner = ?"),
            {id, owner});
        if (!q)
            return StoreStatus::Failed;
        if (!q->next())
            return StoreStatus::NotFound;
        // The braces fill StoredDocument by position, so its field order and the SELECT's column
        // order must change together. out is left as it was unless the row is found.
        out = {q->value(0).toString(), q->value(1).toString(), q->value(2).toString(), q->value(3).toString().toUtf8(),
               q->value(4).toLongLong()};
        return StoreStatus::Ok;
    });
}

StoreStatus Storage::createDocument(qint64 owner, const QString &app, const QString &title, const QByteArray &content,
                                    QString &id)
{
    return transaction([&] { return insert(Table::Documents, owner, app, title, content, id); });
}

// An empty matches writes unconditionally. With revision 7 stored, a refusal gives Stale and
// leaves revision at 7, so the caller learns what is current; a successful write gives Ok and 8.
StoreStatus Storage::updateDocument(qint64 owner, const QString &id, const QString &title, const QByteArray &content,
                                    const std::function<bool(qint64)> &matches, qint64 &revision)
{
    return transaction([&] {
        // Checked and written under one lock, so no other writer slips in between.
        if (!lockOwner(owner))
            return StoreStatus::Failed;
        QSqlQuery *current = select(QStringLiteral("SELECT revision FROM documents WHERE id = ? AND owner = ?"),
                                    {id, owner});
        if (!current)
            return StoreStatus::Failed;
        if (!current->next())
            return StoreStatus::NotFound;
        revision = current->value(0).toLongLong();
        current->finish();
        if (matches && !matches(revision))
            return StoreStatus::Stale;
        // An edit also moves the document to the top of its listing: with seqs 1, 2, 3, editing
        // the first makes it 4. No COALESCE is needed, since the row being updated is itself among
        // those counted.
        if (!run(QStringLiteral("UPDATE documents SET title = ?, content = ?, updated_at = ?, revision = revision + 1,"
                                " seq = (SELECT MAX(seq) + 1 FROM documents d WHERE d.owner = documents.owner"
                                " AND d.app = documents.app) WHERE id = ? AND owner = ?"),
                 {title, QString::fromUtf8(content), now(), id, owner}))
            return StoreStatus::Failed;
        // Follows the SQL's own revision + 1, which saves reading the row again.
        ++revision;
        return StoreStatus::Ok;
    });
}

StoreStatus Storage::files(qint64 owner, const QString &app, QList<ListEntry> &out)
{
    return list(Table::Files, owner, app, out);
}

StoreStatus Storage::importFile(qint64 owner, const QString &fileId, QString &documentId)
{
    return copy(Table::Files, Table::Documents, owner, fileId, nullptr, documentId);
}

// Each save makes a new file, so saving the same document twice leaves two files in the drive.
StoreStatus Storage::saveToDrive(qint64 owner, const QString &documentId, const QString &title, QString &fileId)
{
    return copy(Table::Documents, Table::Files, owner, documentId, &title, fileId);
}
