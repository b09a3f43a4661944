// The server's command line: where to listen, which database, what to report as the latest
// client version, and the account subcommands. Parsing never exits; it returns what it found
// or the message to show.
#pragma once

#include "buildconfig.h"
#include "listener.h"
#include "storage.h"

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

struct Options {
    enum class Command { Serve, UserAdd, UserPasswd, UserList, Help };

    Command command = Command::Serve;
    QHostAddress host = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 8765;
    // The database (an SQLite file or a PostgreSQL URL) and its lock and statement time-outs.
    StorageSettings storage;
    // Connections to the database, one per database worker thread.
    int databaseConnections = 8;
    QString latestVersion = QString::fromUtf8(BuildConfig::kVersion);
    QString tlsCert;
    QString tlsKey;

    // How long a sign-in token stays valid.
    qint64 tokenLifetimeSeconds = 30 * 24 * 3600;
    // Failed sign-ins an account may have before each further attempt must wait; an address
    // may have four times as many, since several people may share one.
    int signInAllowance = 5;
    // Networks whose connections are proxies that name the client in X-Forwarded-For.
    QList<QPair<QHostAddress, int>> trustedProxies;
    // Failure counts not of an existing account (unknown e-mail addresses, client addresses) kept
    // at most, and how often old counts, sessions and device tokens are swept away.
    int signInRecords = 100000;
    int sweepIntervalMs = 60000;

    ConnectionLimits connections;

    // Account subcommands.
    QString email;
    QString name;
    QString planLabel;
    bool included = false;

    bool usesTls() const { return !tlsCert.isEmpty(); }
};

struct ParsedOptions {
    Options options;
    QString error; // empty when the command line was understood
    QString helpText;
};

ParsedOptions parseOptions(const QStringList &arguments);

// The database used when --db is not given: under the user's data location.
QString defaultDatabasePath();
