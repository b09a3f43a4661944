// Direct edits of a server's database file while no server has it open, for the tests that
// prepare an old or damaged database.
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>

// Runs statements in order; false when the file would not open or any statement failed.
inline bool runSqlOn(const QString &path, const QStringList &statements)
{
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("edit"));
        db.setDatabaseName(path);
        ok = db.open();
        for (const QString &statement : statements) {
            QSqlQuery q(db);
            ok = ok && q.exec(statement);
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("edit"));
    return ok;
}
