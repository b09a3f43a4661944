// Direct use of a server's database, beside the server or while no server has it open: an SQLite
// file, or a PostgreSQL database named by its URL. Tests prepare an old or damaged database with
// it, count what the server keeps, and hold locks as another program would.
//
//     QVERIFY(runSqlOn(server.database(), {"UPDATE accounts SET password_hash = 'x'"}));
//     DirectSql held(server.database());               // stays open while it lives
//     QVERIFY(held.run({"BEGIN IMMEDIATE"}));
//     held.value("SELECT count(*) FROM sign_in_failures");
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariant>

class DirectSql {
public:
    explicit DirectSql(const QString &database) : name(QUuid::createUuid().toString(QUuid::Id128))
    {
        const QUrl url(database);
        const bool postgres = url.scheme().startsWith(QLatin1String("postgres"));
        QSqlDatabase db = QSqlDatabase::addDatabase(postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"),
                                                    name);
        if (postgres) {
            db.setHostName(url.host());
            db.setPort(url.port());
            db.setUserName(url.userName());
            db.setPassword(url.password());
            db.setDatabaseName(url.path().mid(1));
        } else {
            db.setDatabaseName(database);
        }
        db.open();
    }
    ~DirectSql()
    {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    DirectSql(const DirectSql &) = delete;
    DirectSql &operator=(const DirectSql &) = delete;

    // Runs statements in order; false when the database did not open or any statement failed.
    bool run(const QStringList &statements)
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        bool ok = db.isOpen();
        for (const QString &statement : statements) {
            QSqlQuery q(db);
            ok = ok && q.exec(statement);
        }
        return ok;
    }

    // The first column of the first row the query gives; invalid when it gives none or fails.
    QVariant value(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(name, false));
        return q.exec(sql) && q.next() ? q.value(0) : QVariant();
    }

private:
    const QString name;
};

inline bool runSqlOn(const QString &database, const QStringList &statements)
{
    return DirectSql(database).run(statements);
}
