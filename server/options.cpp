// Command-line parsing. A listening address other than loopback is refused without TLS,
// because bearer tokens and passwords must never cross a network in the clear.
#include "options.h"

#include "credentials.h"

#include <QCommandLineParser>
#include <QHash>
#include <QStandardPaths>

#include <limits>

namespace {

// Turns the argument list into an Options value, or into an error text for the caller to show.
// parseOptions describes the options to a QCommandLineParser, takes the defaults it prints from a
// fresh Options, then reads the values back in stages: listening address and TLS files, time-outs,
// counts, memory and proxies, and last the command words. The small parsers above it return false
// for bad text and leave the wording of the error to parseOptions. It stops at the first error
// with the options only partly filled, so a caller must look at error before using them.
const char kUsage[] = "\n"
                      "Commands:\n"
                      "  (none)                        serve the API\n"
                      "  user add EMAIL --name NAME [--plan-label TEXT] [--included]\n"
                      "                                create an account; the password is read from stdin\n"
                      "  user passwd EMAIL             set a new password (read from stdin); signs the user out\n"
                      "  user list                     list the accounts\n";

// Splits "HOST:PORT" or "[V6HOST]:PORT"; "localhost" means the IPv4 loopback.
bool parseListen(const QString &text, QHostAddress &host, quint16 &port)
{
    // The last colon is the separator, so an IPv6 host keeps its own colons: "[::1]:8765" splits
    // into "[::1]" and "8765".
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    // Covers both a missing colon (-1) and an empty host such as ":8765" (0).
    if (colon <= 0)
        return false;
    QString hostText = text.left(colon);
    // Brackets are dropped only as a pair; with one of them missing, the text goes on to
    // setAddress as it stands and is refused there.
    if (hostText.startsWith(QLatin1Char('[')) && hostText.endsWith(QLatin1Char(']')))
        hostText = hostText.mid(1, hostText.size() - 2);
    bool ok = false;
    const uint portNumber = text.mid(colon + 1).toUInt(&ok);
    // The range is checked before the narrowing to quint16 below, which would otherwise turn 70000
    // into 4464. Port 0 passes, as it asks for a free port.
    if (!ok || portNumber > 65535)
        return false;
    // setAddress reads numeric addresses and does no name lookup, so this one name has to be
    // handled by itself; other host names are refused.
    if (hostText.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        host = QHostAddress(QHostAddress::LocalHost);
    else if (!host.setAddress(hostText))
        return false;
    port = quint16(portNumber);
    return true;
}

// A number with an optional unit letter after it, in the units of the table (bare numbers are in
// bareUnit); false for anything else, for zero, and for more than anyone means.
bool parseQuantity(const QString &text, const QHash<QChar, qint64> &units, qint64 bareUnit, qint64 &result)
{
    // Lower-casing lets "512M" and "512m" mean the same, and it is why the keys of the unit tables
    // must be lower-case letters.
    QString number = text.trimmed().toLower();
    qint64 unit = bareUnit;
    if (!number.isEmpty() && units.contains(number.back())) {
        unit = units.value(number.back());
        number.chop(1);
    }
    bool ok = false;
    const double value = number.toDouble(&ok);
    // The product is limited while it is still a double: 1e15 lies well inside both qint64 and the
    // whole numbers a double holds exactly. Fractions are welcome, so "1.5h" becomes 5400000
    // milliseconds.
    if (!ok || value <= 0 || value * double(unit) > 1e15)
        return false;
    result = qint64(value * double(unit));
    // A tiny positive value can be cut down to 0 by the conversion, as "0.0001s" is (0.1 ms), and
    // it counts as zero here. The result has been written by then, so callers must not use it
    // after false.
    return result > 0;
}

// "90", "90s", "15m", "12h" or "30d" as milliseconds.
bool parseDuration(const QString &text, qint64 &milliseconds)
{
    // Units are in milliseconds, and the bare unit passed below is 1000, so "90" and "90s" both
    // give 90000.
    static const QHash<QChar, qint64> kUnits = {{QLatin1Char('s'), 1000},
                                                {QLatin1Char('m'), 60000},
                                                {QLatin1Char('h'), 3600000},
                                                {QLatin1Char('d'), 86400000}};
    return parseQuantity(text, kUnits, 1000, milliseconds);
}

// "512M", "1G", "64K" or a number of bytes.
bool parseSize(const QString &text, qint64 &bytes)
{
    // Powers of 1024, so "512M" is 536870912 bytes. The largest product, 1073741824, still fits
    // the int it is computed in; a bigger unit would need 64-bit literals.
    static const QHash<QChar, qint64> kUnits = {{QLatin1Char('k'), 1024},
                                                {QLatin1Char('m'), 1024 * 1024},
                                                {QLatin1Char('g'), 1024 * 1024 * 1024}};
    return parseQuantity(text, kUnits, 1, bytes);
}

} // namespace

QString defaultDatabasePath()
{
    // Qt builds this directory from the application's name, so that name must be set before the
    // call. Qt only names the directory here and does not create it.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/vadide.sqlite");
}

// The first argument is taken as the program's name and skipped by the parser. Where an option is
// given twice, value() returns the last one; only --trusted-proxy reads them all.
ParsedOptions parseOptions(const QStringList &arguments)
{
    ParsedOptions result;
    // An alias into result, so whatever is stored through it is part of what the early returns
    // hand back.
    Options &o = result.options;

    QCommandLineParser parser;
    // The parser knows nothing of subcommands, so their list travels as part of the description
    // that helpText() prints. It is read as Latin-1 and should stay plain ASCII.
    parser.setApplicationDescription(QStringLiteral("Local web service for Zentoria Vadide.") + QLatin1String(kUsage));
    // Declared by hand and tested below, because the parser's own handling of help belongs to
    // process(), which ends the program.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption listen(
        QStringLiteral("listen"),
        QStringLiteral("Address to listen on (default 127.0.0.1:8765; port 0 picks a free port)."),
        QStringLiteral("HOST:PORT"));
    const QCommandLineOption db(QStringLiteral("db"),
                                QStringLiteral("SQLite database file (default %1), or a PostgreSQL database "
                                               "shared by several servers, as postgresql://USER@HOST:PORT/NAME "
                                               "(password from PGPASSWORD or ~/.pgpass).")
                                    .arg(defaultDatabasePath()),
                                QStringLiteral("PATH|URL"));
    const QCommandLineOption latest(QStringLiteral("latest-version"),
                                    QStringLiteral("Client version reported by the update endpoint (default %1).")
                                        .arg(QString::fromUtf8(BuildConfig::kVersion)),
                                    QStringLiteral("TEXT"));
    const QCommandLineOption cert(QStringLiteral("tls-cert"),
                                  QStringLiteral("PEM certificate; required to listen beyond loopback."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption key(QStringLiteral("tls-key"), QStringLiteral("PEM private key for --tls-cert."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption name(QStringLiteral("name"), QStringLiteral("Display name (user add)."),
                                  QStringLiteral("NAME"));
    const QCommandLineOption plan(QStringLiteral("plan-label"),
                                  QStringLiteral("Plan shown in the account menu (user add)."), QStringLiteral("TEXT"));
    const QCommandLineOption included(QStringLiteral("included"),
                                      QStringLiteral("The plan includes Zentoria (user add)."));
    // An untouched Options supplies the defaults shown in the help, so the text follows the
    // initial values in options.h.
    const Options defaults;
    const QCommandLineOption tokenLifetime(
        QStringLiteral("token-lifetime"),
        QStringLiteral("How long a sign-in stays valid, as 90s, 15m, 12h or 30d (default %1d).")
            .arg(defaults.tokenLifetimeSeconds / 86400),
        QStringLiteral("TIME"));
    // The second arg() also searches the text the first one inserted, so a meaning must not
    // contain a place marker such as %1.
    const auto countOption = [](const char *name, const char *meaning, int defaultCount) {
        return QCommandLineOption(QLatin1String(name),
                                  QStringLiteral("%1 (default %2).").arg(QLatin1String(meaning)).arg(defaultCount),
                                  QStringLiteral("N"));
    };
    const QCommandLineOption signInAllowance = countOption(
        "sign-in-allowance",
        "Failed sign-ins an account may have before further attempts must wait; an address may have four times as "
        "many",
        defaults.signInAllowance);
    // The default is kept in milliseconds but shown in whole seconds, 60000 as 60s; a default
    // under a second would be shown as 0s.
    const auto timeOption = [](const char *name, const char *meaning, int defaultMilliseconds) {
        return QCommandLineOption(
            QLatin1String(name),
            QStringLiteral("%1 (default %2s).").arg(QLatin1String(meaning)).arg(defaultMilliseconds / 1000),
            QStringLiteral("TIME"));
    };
    const QCommandLineOption requestTimeout = timeOption(
        "request-timeout", "Time a request's head may take to arrive whole, and its body may stay silent",
        defaults.connections.requestTimeoutMs);
    const QCommandLineOption idleTimeout = timeOption(
        "idle-timeout", "Time a connection may stay silent between requests, or a client may leave an answer unread",
        defaults.connections.idleTimeoutMs);
    const QCommandLineOption handshakeTimeout = timeOption("handshake-timeout", "Time a TLS handshake may take",
                                                           defaults.connections.handshakeTimeoutMs);
    const QCommandLineOption lockTimeout = timeOption(
        "lock-timeout",
        "Time a database call may wait for a lock another connection holds; then the request is "
        "answered 503",
        defaults.storage.lockTimeoutMs);
    const QCommandLineOption statementTimeout = timeOption(
        "statement-timeout", "Time one database statement may run, and a PostgreSQL transaction may stay idle",
        defaults.storage.statementTimeoutMs);
    const QCommandLineOption sweepInterval = timeOption(
        "sweep-interval", "Time between sweeps of old sign-in records, sessions and device tokens",
        defaults.sweepIntervalMs);
    const QCommandLineOption databaseConnections = countOption(
        "database-connections", "Connections to the database, each used by one worker thread",
        defaults.databaseConnections);
    const QCommandLineOption signInRecords = countOption(
        "sign-in-records",
        "Failed sign-in counts kept for e-mail addresses without an account and for client addresses; past it the "
        "oldest go",
        defaults.signInRecords);
    const QCommandLineOption trustedProxy(
        QStringLiteral("trusted-proxy"),
        QStringLiteral("A proxy or load balancer, as an address or a network (10.0.0.0/8): a client's address "
                       "is read from the X-Forwarded-For of connections from it. May be given several times."),
        QStringLiteral("CIDR"));
    const QCommandLineOption bodyMemory(
        QStringLiteral("body-memory"),
        QStringLiteral("Memory that request bodies may take at once, over all connections, as 512M or 2G; a "
                       "body takes twice its size while it arrives, and one past the limit is answered 503 "
                       "(default %1M).")
            .arg(defaults.connections.bodyMemory / (1024 * 1024)),
        QStringLiteral("SIZE"));
    const QCommandLineOption maxConnections = countOption(
        "max-connections",
        "Connections served at once, and always below the process's descriptor limit; more are closed at once",
        defaults.connections.maxConnections);
    // An option left out of this list is unknown to the parser: giving it is an error, and isSet()
    // reports it as absent.
    parser.addOptions({help,
                       listen,
                       db,
                       latest,
                       cert,
                       key,
                       name,
                       plan,
                       included,
                       tokenLifetime,
                       signInAllowance,
                       requestTimeout,
                       idleTimeout,
                       handshakeTimeout,
                       maxConnections,
                       lockTimeout,
                       statementTimeout,
                       sweepInterval,
                       databaseConnections,
                       signInRecords,
                       trustedProxy,
                       bodyMemory});
    // Taken after the options are added, so that it lists them, and before the first return, so
    // that it comes along with errors too.
    result.helpText = parser.helpText();

    // parse() reports problems such as an unknown option or a missing value through its return
    // value, where process() would end the program.
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        return result;
    }
    // Help wins over the checks that follow, so it is shown even beside a malformed --listen. An
    // unknown option has already been reported above.
    if (parser.isSet(help)) {
        o.command = Options::Command::Help;
        return result;
    }

    // An absent --listen keeps the address and port that Options starts with. A failed parse may
    // have changed the host, which is why the return follows at once.
    if (parser.isSet(listen) && !parseListen(parser.value(listen), o.host, o.port)) {
        result.error = QStringLiteral("--listen wants HOST:PORT, for example 127.0.0.1:8765.");
        return result;
    }
    o.storage.where = parser.isSet(db) ? parser.value(db) : defaultDatabasePath();
    if (parser.isSet(latest))
        o.latestVersion = parser.value(latest);
    // value() is empty for an option that was not given, and an empty certificate path is what
    // usesTls() takes to mean no TLS.
    o.tlsCert = parser.value(cert);
    o.tlsKey = parser.value(key);
    // True when exactly one of the two is empty. Since usesTls() looks only at the certificate,
    // this check is what ensures that a key comes with it.
    if (o.tlsCert.isEmpty() != o.tlsKey.isEmpty()) {
        result.error = QStringLiteral("--tls-cert and --tls-key go together.");
        return result;
    }
    if (!o.host.isLoopback() && !o.usesTls()) {
        result.error = QStringLiteral("Refusing to listen on %1 without TLS: tokens and passwords "
                                      "would cross the network in the clear. Give --tls-cert and "
                                      "--tls-key, or listen on 127.0.0.1.")
                           .arg(o.host.toString());
        return result;
    }

    // Pairs an option with the int it sets, in milliseconds. The rows hold a reference and a
    // pointer to locals of this function and must not outlive it. A new time option needs a row
    // here and an entry in addOptions().
    const struct {
        const QCommandLineOption &option;
        int *target;
    } durations[] = {{requestTimeout, &o.connections.requestTimeoutMs},     {idleTimeout, &o.connections.idleTimeoutMs},
                     {handshakeTimeout, &o.connections.handshakeTimeoutMs}, {lockTimeout, &o.storage.lockTimeoutMs},
                     {statementTimeout, &o.storage.statementTimeoutMs},     {sweepInterval, &o.sweepIntervalMs}};
    for (const auto &duration : durations) {
        qint64 milliseconds = 0;
        // Skipping an absent option leaves its default in place.
        if (!parser.isSet(duration.option))
            continue;
        // The targets are ints, which end at 2147483647 ms, a little under 25 days. "24d" is
        // 2073600000 and fits; "30d" is 2592000000 and is refused instead of wrapping to a
        // negative time.
        if (!parseDuration(parser.value(duration.option), milliseconds)
            || milliseconds > std::numeric_limits<int>::max()) {
            result.error = QStringLiteral("--%1 wants a time such as 30s or 5m.").arg(duration.option.names().first());
            return result;
        }
        *duration.target = int(milliseconds);
    }
    // Kept out of the table above because its target is a 64-bit number of seconds, so 30 days
    // fit.
    if (parser.isSet(tokenLifetime)) {
        qint64 milliseconds = 0;
        // Less than a second would become 0 in the division below. Longer times lose their
        // fraction: "1.5s" is stored as 1 second.
        if (!parseDuration(parser.value(tokenLifetime), milliseconds) || milliseconds < 1000) {
            result.error = QStringLiteral("--token-lifetime wants a time of at least a second, such as 30d or 12h.");
            return result;
        }
        o.tokenLifetimeSeconds = milliseconds / 1000;
    }
    // The same pairing for plain numbers, which take no unit letter.
    const struct {
        const QCommandLineOption &option;
        int *target;
    } counts[] = {{signInAllowance, &o.signInAllowance},
                  {maxConnections, &o.connections.maxConnections},
                  {databaseConnections, &o.databaseConnections},
                  {signInRecords, &o.signInRecords}};
    for (const auto &count : counts) {
        if (!parser.isSet(count.option))
            continue;
        bool ok = false;
        *count.target = parser.value(count.option).toInt(&ok);
        // toInt() gives 0 for text it cannot read or that exceeds an int, and that 0 is already in
        // the target. The return keeps it from being used as a setting.
        if (!ok || *count.target < 1) {
            result.error = QStringLiteral("--%1 wants a whole number of at least 1.").arg(count.option.names().first());
            return result;
        }
    }

    // Writes straight into the limits, so a refused size such as "0" may leave 0 there, together
    // with the error.
    if (parser.isSet(bodyMemory) && !parseSize(parser.value(bodyMemory), o.connections.bodyMemory)) {
        result.error = QStringLiteral("--body-memory wants a size such as 512M or 2G.");
        return result;
    }
    // values() returns every occurrence, so the networks add up.
    for (const QString &network : parser.values(trustedProxy)) {
        const QString cidr = network.contains(QLatin1Char('/'))
            ? network
            : network + (network.contains(QLatin1Char(':')) ? QStringLiteral("/128") : QStringLiteral("/32"));
        const QPair<QHostAddress, int> subnet = QHostAddress::parseSubnet(cidr);
        // parseSubnet() reports text it cannot read with a prefix length of -1. The message quotes
        // what was typed, not the form with the added suffix.
        if (subnet.second < 0) {
            result.error = QStringLiteral("--trusted-proxy wants an address or a network such as 10.0.0.0/8, not "
                                          "\"%1\".")
                               .arg(network);
            return result;
        }
        o.trustedProxies << subnet;
    }

    const QStringList words = parser.positionalArguments();
    // Noted before the command is known and judged after it, so the order of options and command
    // words does not matter.
    const bool accountOptions = parser.isSet(name) || parser.isSet(plan) || parser.isSet(included);
    if (words.isEmpty()) {
        o.command = Options::Command::Serve;
    } else if (words.size() == 3 && words[0] == QLatin1String("user") && words[1] == QLatin1String("add")) {
        o.command = Options::Command::UserAdd;
        // Space around the address is cut before the checks for "@" and for length below, so those
        // judge the text that is kept.
        o.email = words[2].trimmed();
        o.name = parser.value(name);
        o.planLabel = parser.value(plan);
        o.included = parser.isSet(included);
        if (!parser.isSet(name)) {
            result.error = QStringLiteral("user add needs --name NAME.");
            return result;
        }
    } else if (words.size() == 3 && words[0] == QLatin1String("user") && words[1] == QLatin1String("passwd")) {
        o.command = Options::Command::UserPasswd;
        o.email = words[2].trimmed();
    } else if (words.size() == 2 && words[0] == QLatin1String("user") && words[1] == QLatin1String("list")) {
        o.command = Options::Command::UserList;
    } else {
        // Also reached by a known command with the wrong number of words: "user add" without an
        // address ends here.
        result.error = QStringLiteral("Unknown command \"%1\"; see --help.").arg(words.join(QLatin1Char(' ')));
        return result;
    }
    // Refused instead of ignored, so that "user passwd" with --name does not look as if it had
    // renamed the account.
    if (accountOptions && o.command != Options::Command::UserAdd) {
        result.error = QStringLiteral("--name, --plan-label and --included belong to \"user add\".");
        return result;
    }
    // Only the presence of "@" is tested, which is enough to catch a name typed in place of an
    // address.
    if ((o.command == Options::Command::UserAdd || o.command == Options::Command::UserPasswd)
        && !o.email.contains(QLatin1Char('@'))) {
        result.error = QStringLiteral("\"%1\" is not an e-mail address.").arg(o.email);
        return result;
    }
    // Sign-in refuses longer addresses before looking at them: such an account could never sign in.
    if (o.command == Options::Command::UserAdd && o.email.toUtf8().size() > Credentials::kMaxEmailBytes) {
        result.error = QStringLiteral("An e-mail address has at most %1 characters.").arg(Credentials::kMaxEmailBytes);
        return result;
    }
    // error is still empty here, which marks the whole command line as understood.
    return result;
}
