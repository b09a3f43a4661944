// Direct edits of a server's database while no server has it open, for the tests that prepare an
// old or damaged database: an SQLite file, or a PostgreSQL database named by its URL.
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QUrl>

// Runs statements in order; false when the database would not open or any statement failed.
inline bool runSqlOn(const QString &database, const QStringList &statements)
{
    bool ok = true;
    {
        const QUrl url(database);
        const bool postgres = url.scheme().startsWith(QLatin1String("postgres"));
        QSqlDatabase db = QSqlDatabase::addDatabase(postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"),
                                                    QStringLiteral("edit"));
        if (postgres) {
            db.setHostName(url.host());
            db.setPort(url.port());
            db.setUserName(url.userName());
            db.setPassword(url.password());
            db.setDatabaseName(url.path().mid(1));
        } else {
            db.setDatabaseName(database);
        }
        ok = db.open();
        for (const QString &statement : statements) {
            QSqlQuery q(db);
            ok = ok && q.exec(statement);
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("edit"));
    return ok;
}
