// The server's HTTP API over real sockets: each endpoint's keys, each error status, isolation
// between two users, listing order, and values that look like SQL or paths kept verbatim.
#include "apiclient.h"
#include "server/router.h"
#include "serverprocess.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Content of the documents made in initTestCase and of those the revision test makes. The "open
// document" row also splices it as raw text into a larger pattern, so it must stay a complete JSON
// object with no placeholder in it.
const QByteArray kContent = R"({"sheets":[{"name":"Sheet1","cells":{"A1":{"v":"2"},"B2":{"v":"=A1*3"}}}]})";

// Malformed JSON, or JSON whose top level is not an object, gives an empty object and no error.
// Patterns and contents written in this file must therefore be valid: an empty pattern would match
// any object at all.
QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// expected is a pattern: objects need their listed keys (others may exist), arrays match element
// by element, "<id>" and "<token>" stand for any 128-bit and 256-bit hex value.
bool matches(const QJsonValue &actual, const QJsonValue &expected, QString &where)
{
    // Recurses along the pattern rather than the answer, which is why extra keys in the answer go
    // unnoticed. The caller passes where empty; it is filled only on the way back from a mismatch.
    if (expected.isObject()) {
        const QJsonObject want = expected.toObject();
        for (auto it = want.begin(); it != want.end(); ++it) {
            // toObject() of a value that is no object is an empty object, so an answer of the
            // wrong type fails here as a missing key. The contains() test comes first so that the
            // recursion compares only keys that are really there.
            if (!actual.toObject().contains(it.key()) || !matches(actual[it.key()], it.value(), where)) {
                where.prepend(QLatin1Char('.') + it.key());
                // The path grows from the inside out, each level putting its own step in front. A
                // wrong title in the second document gives ".title", then "[1].title", then
                // ".documents[1].title".
                return false;
            }
        }
        // Still needed after the loop: with an empty pattern object the loop runs zero times, and
        // a string or a missing value would otherwise pass as an object.
        return actual.isObject();
    }
    if (expected.isArray()) {
        const QJsonArray want = expected.toArray();
        // Sizes must agree before the loop indexes both arrays. A difference in length adds no
        // step of its own, so where then ends at the key that holds the array.
        if (!actual.isArray() || actual.toArray().size() != want.size())
            return false;
        for (int i = 0; i < want.size(); ++i)
            if (!matches(actual[i], want[i], where)) {
                where.prepend(QStringLiteral("[%1]").arg(i));
                return false;
            }
        return true;
    }
    // toString() is empty for anything but a string, so a number or a missing value fails the
    // expression. The hex digits must be lower case, 32 of them at 4 bits each for the 128 bits.
    if (expected == QLatin1String("<id>"))
        return QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(actual.toString()).hasMatch();
    if (expected == QLatin1String("<token>"))
        return QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(actual.toString()).hasMatch();
    // Type and value must both agree: the number 1 does not match the text "1", and null does not
    // match an empty text.
    return actual == expected;
}

} // namespace

// One server and one database serve nearly all tests here. initTestCase() starts the server, makes
// the accounts and records tokens and ids; the data functions write those ids as placeholders, and
// fill() puts the real ones in when a row runs. Qt Test runs the slots in the order of their
// declaration and what they store stays, so a test that needs an exact listing must run before
// others add to it, use an account nobody else writes to, or start its own server.
class TestServerApi : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this by its name before the first test and its data function. When it fails or
    // skips, none of the tests run.
    void initTestCase();

    // Must stay the first test: its listing rows expect exactly the documents and files
    // initTestCase() made for ann, and later tests create more for her.
    void endpointAnswersWithItsKeys_data();
    void endpointAnswersWithItsKeys();
    void errorsAnswerWithStatusAndDetail_data();
    void errorsAnswerWithStatusAndDetail();
    void signedInAddressesWantAKnownToken_data();
    void signedInAddressesWantAKnownToken();
    void othersDocumentsAndFilesAreOutOfReach_data();
    void othersDocumentsAndFilesAreOutOfReach();
    void copiesCarryTheContent();
    void listsAreNewestFirstPerApp();
    void trickyValuesAreStoredVerbatim_data();
    void trickyValuesAreStoredVerbatim();
    void signInIgnoresEmailCase_data();
    void signInIgnoresEmailCase();
    void updatesAreConditionalOnTheRevisionSeen_data();
    void updatesAreConditionalOnTheRevisionSeen();
    void aNewDocumentNamesItsRevision();

private:
    // Sends one request as who, a key of tokens. A name without an entry there, such as the empty
    // one in the sign-in rows, gives the client an empty token.
    ApiReply call(const QString &who, const QByteArray &verb, const QString &path,
                  const QByteArray &body = QByteArray());
    // Takes its text by value and replaces in that copy. A placeholder that is not in the table
    // stays in the text as written.
    QString fill(QString text) const;
    // Returns the new document's id, or an empty string for any answer but 201, so a caller that
    // needs the document has to check the result.
    QString create(const QString &who, const QString &app, const QString &title, const QJsonObject &content);

    // Runs nothing until initTestCase() starts it, and its destructor ends it together with the
    // test object.
    ServerProcess server;
    // Short account name to bearer token, as call() looks it up. Besides the real accounts it
    // holds "bogus", a token the server never gave out.
    QHash<QString, QString> tokens;
    QHash<QString, QString> placeholders; // "{annDoc}" -> id
};

void TestServerApi::initTestCase()
{
    // Must come before start(): where PostgreSQL is asked for but cannot run, the whole class is
    // then skipped instead of failing.
    SKIP_WITHOUT_TEST_DATABASE();
    // The version is repeated in the "update check", "download" and "download address" rows, which
    // have to change together with it.
    QVERIFY2(server.start({QStringLiteral("--latest-version"), QStringLiteral("9.1.0")}),
             qPrintable(server.errorString()));
    // The label and the included flag come back in the "account" row. Bob gets neither, so that
    // "account without plan" can expect an empty label and false.
    QVERIFY(server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("ann secret"), QStringLiteral("Ann Lee"),
                           QStringLiteral("Pro plan"), true));
    QVERIFY(server.addUser(QStringLiteral("bob@example.com"), QStringLiteral("bob secret"),
                           QStringLiteral("Bob Stone")));
    // An account for the tests that store whatever they like. Keeping those writes away from bob
    // matters, as his single file is counted later.
    QVERIFY(server.addUser(QStringLiteral("cat@example.com"), QStringLiteral("cat secret"), QStringLiteral("Cat Roe")));
    // Works because each password above is the short name followed by " secret". A new account has
    // to follow the same form to be signed in here.
    for (const QString &who : {QStringLiteral("ann"), QStringLiteral("bob"), QStringLiteral("cat")}) {
        tokens[who] = server.login(who + QStringLiteral("@example.com"), who + QStringLiteral(" secret"));
        QVERIFY(!tokens[who].isEmpty());
    }
    // Has the 64 hex digits of an issued token, so the row using it is refused because the token
    // is unknown and not because of its form.
    tokens[QStringLiteral("bogus")] = QString(64, QLatin1Char('a'));

    const QJsonObject content = parse(kContent);
    // Ann and bob get items with equal titles and content, so an answer that mixed up the two
    // users would show in the ids, not in the titles.
    for (const QString &who : {QStringLiteral("ann"), QStringLiteral("bob")}) {
        const QString doc = create(who, QStringLiteral("sheets"), QStringLiteral("Budget"), content);
        QVERIFY(!doc.isEmpty());
        // The key is put together from the name: "ann" gives "{annDoc}" here and "{annFile}"
        // below.
        placeholders[QLatin1Char('{') + who + QStringLiteral("Doc}")] = doc;
        const ApiReply saved = call(who, "POST", QStringLiteral("/api/drive/save"),
                                    QJsonDocument(QJsonObject{{QStringLiteral("doc_id"), doc},
                                                              {QStringLiteral("title"), QStringLiteral("Budget copy")}})
                                        .toJson());
        QCOMPARE(saved.status, 201);
        placeholders[QLatin1Char('{') + who + QStringLiteral("File}")] = saved.json.value(QLatin1String("id"))
                                                                             .toString();
    }
    // Made after "Budget" so that it is the newer one: the first listing row expects "Plan" before
    // "Budget". It is also the document the "save document" row overwrites, which leaves {annDoc}
    // with its first title.
    placeholders[QStringLiteral("{annDoc2}")] = create(QStringLiteral("ann"), QStringLiteral("sheets"),
                                                       QStringLiteral("Plan"), content);
}

ApiReply TestServerApi::call(const QString &who, const QByteArray &verb, const QString &path, const QByteArray &body)
{
    ApiClient client(server.baseUrl(), tokens.value(who));
    return client.send(verb, path, body);
}

QString TestServerApi::fill(QString text) const
{
    // The hash has no fixed order, and none is needed. The closing brace is part of each key, so
    // "{annDoc}" cannot match inside "{annDoc2}", and the ids put in contain no braces that could
    // form another placeholder.
    for (auto it = placeholders.cbegin(); it != placeholders.cend(); ++it)
        text.replace(it.key(), it.value());
    return text;
}

QString TestServerApi::create(const QString &who, const QString &app, const QString &title, const QJsonObject &content)
{
    const QJsonObject body{{QStringLiteral("app"), app},
                           {QStringLiteral("title"), title},
                           {QStringLiteral("content"), content}};
    const ApiReply reply = call(who, "POST", QStringLiteral("/api/documents"), QJsonDocument(body).toJson());
    return reply.status == 201 ? reply.json.value(QLatin1String("id")).toString() : QString();
}

void TestServerApi::endpointAnswersWithItsKeys_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    // A pattern for matches() whose placeholders are filled in when the row runs. It lists just
    // the keys a client relies on, so the server may add others without breaking a row.
    QTest::addColumn<QByteArray>("expected");

    // The listings come first: later rows add documents and files.
    QTest::newRow("list documents")
        << "ann" << QByteArray("GET") << "/api/documents?app=sheets" << QByteArray() << 200
        << QByteArray(R"({"documents":[{"id":"{annDoc2}","title":"Plan"},{"id":"{annDoc}","title":"Budget"}]})");
    QTest::newRow("list files") << "ann" << QByteArray("GET") << "/api/drive/files?app=sheets" << QByteArray() << 200
                                << QByteArray(R"({"files":[{"id":"{annFile}","title":"Budget copy"}]})");
    // kContent goes in unquoted, as JSON inside JSON, so the whole stored content is compared and
    // not just its presence.
    QTest::newRow("open document") << "ann" << QByteArray("GET") << "/api/documents/{annDoc}" << QByteArray() << 200
                                   << QByteArray(R"({"id":"{annDoc}","title":"Budget","app":"sheets","content":)"
                                                 + kContent + "}");
    // The token is matched by its form because a new sign-in gives a new one, different from the
    // one kept in tokens.
    QTest::newRow("sign in") << "" << QByteArray("POST") << "/api/auth/native-login"
                             << QByteArray(R"({"email":"ann@example.com","password":"ann secret"})") << 200
                             << QByteArray(R"({"token":"<token>"})");
    QTest::newRow("account")
        << "ann" << QByteArray("GET") << "/api/me" << QByteArray() << 200
        << QByteArray(
               R"({"user":{"name":"Ann Lee","email":"ann@example.com"},"plan_label":"Pro plan","zentoria":{"included":true}})");
    QTest::newRow("account without plan")
        << "bob" << QByteArray("GET") << "/api/me" << QByteArray() << 200
        << QByteArray(
               R"({"user":{"name":"Bob Stone","email":"bob@example.com"},"plan_label":"","zentoria":{"included":false}})");
    QTest::newRow("update check") << "ann" << QByteArray("GET") << "/api/updates?client=qt&app=sheets" << QByteArray()
                                  << 200 << QByteArray(R"({"version":"9.1.0"})");
    QTest::newRow("download") << "ann" << QByteArray("POST") << "/api/download/qt/sheets" << QByteArray() << 200
                              << QByteArray(R"({"url":"/downloads/vadide-9.1.0.tar.gz"})");
    QTest::newRow("create document")
        << "ann" << QByteArray("POST") << "/api/documents"
        << QByteArray(
               R"({"app":"sheets","title":"Untitled workbook","content":{"sheets":[{"name":"Sheet1","cells":{}}]}})")
        << 201 << QByteArray(R"({"id":"<id>"})");
    // Renames {annDoc2} from "Plan" to "Plan B", so it has to come after the row that lists the
    // documents by title. An update answers 200, while the rows that make something new expect
    // 201.
    QTest::newRow("save document") << "ann" << QByteArray("PUT") << "/api/documents/{annDoc2}"
                                   << QByteArray(R"({"title":"Plan B","content":{"sheets":[]}})") << 200
                                   << QByteArray(R"({"id":"{annDoc2}"})");
    QTest::newRow("import file") << "ann" << QByteArray("POST") << "/api/drive/import"
                                 << QByteArray(R"({"file_id":"{annFile}"})") << 201 << QByteArray(R"({"id":"<id>"})");
    // Adds a second file to ann's drive under "sheets", which is why "list files" has to run
    // earlier.
    QTest::newRow("save to drive") << "ann" << QByteArray("POST") << "/api/drive/save"
                                   << QByteArray(R"({"doc_id":"{annDoc}","title":"Untitled"})") << 201
                                   << QByteArray(R"({"id":"<id>"})");
}

void TestServerApi::endpointAnswersWithItsKeys()
{
    QFETCH(QString, who);
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QByteArray, expected);

    // Path and body are both filled, since ids occur in either: an import names its file in the
    // body, an update its document in the path.
    const ApiReply reply = call(who, verb, fill(path), fill(QString::fromUtf8(body)).toUtf8());
    QCOMPARE(reply.status, status);
    // Compares the beginning only, so a charset parameter after the type is accepted.
    QVERIFY(reply.header("Content-Type").startsWith("application/json"));
    QString where;
    // Filled first and parsed afterwards, so the ids stand in the pattern as ordinary strings. On
    // failure the message gives the path to the mismatch and the whole body received.
    QVERIFY2(matches(reply.json, parse(fill(QString::fromUtf8(expected)).toUtf8()), where),
             qPrintable(where + QStringLiteral(" in ") + QString::fromUtf8(reply.body)));
}

void TestServerApi::errorsAnswerWithStatusAndDetail_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("detail"); // empty: any non-empty text

    // Shared by the wrong password and the unknown address, so the answer does not tell whether an
    // account exists.
    const QString refused = QStringLiteral("Incorrect email or password.");
    const QString notFound = QStringLiteral("Not found.");
    QTest::newRow("no token") << "" << QByteArray("GET") << "/api/me" << QByteArray() << 401 << QString();
    QTest::newRow("unknown token") << "bogus" << QByteArray("GET") << "/api/documents?app=sheets" << QByteArray() << 401
                                   << QString();
    QTest::newRow("wrong password") << "" << QByteArray("POST") << "/api/auth/native-login"
                                    << QByteArray(R"({"email":"ann@example.com","password":"ann SECRET"})") << 401
                                    << refused;
    QTest::newRow("unknown e-mail") << "" << QByteArray("POST") << "/api/auth/native-login"
                                    << QByteArray(R"({"email":"zed@example.com","password":"ann secret"})") << 401
                                    << refused;
    // The address is ann's real one, yet the status is 400 and not 401: a field of the wrong type
    // is a malformed request, not a failed sign-in.
    QTest::newRow("password not text") << "" << QByteArray("POST") << "/api/auth/native-login"
                                       << QByteArray(R"({"email":"ann@example.com","password":1})") << 400 << QString();
    QTest::newRow("missing document") << "ann" << QByteArray("GET") << "/api/documents/00000000000000000000000000000000"
                                      << QByteArray() << 404 << notFound;
    // The slashes are percent-encoded, so the row asks for a single odd id and not for a path of
    // several parts. It gets the same answer as any id that does not exist.
    QTest::newRow("dot-dot id") << "ann" << QByteArray("GET") << "/api/documents/..%2F..%2Fetc%2Fpasswd" << QByteArray()
                                << 404 << notFound;
    QTest::newRow("sql id") << "ann" << QByteArray("GET") << "/api/documents/x'%20OR%20'1'='1" << QByteArray() << 404
                            << notFound;
    QTest::newRow("missing file") << "ann" << QByteArray("POST") << "/api/drive/import"
                                  << QByteArray(R"({"file_id":"ffffffffffffffffffffffffffffffff"})") << 404 << notFound;
    const QByteArray nulTitle = R"({"app":"sheets","title":"a\u0000b","content":{}})";
    QTest::newRow("NUL in a title") << "ann" << QByteArray("POST") << "/api/documents" << nulTitle << 400 << QString();
    QTest::newRow("NUL in an id") << "ann" << QByteArray("GET") << "/api/documents/a%00b" << QByteArray() << 400
                                  << QString();
    QTest::newRow("NUL in an app") << "ann" << QByteArray("GET") << "/api/documents?app=she%00ets" << QByteArray()
                                   << 400 << QString();
    QTest::newRow("NUL in an e-mail") << "" << QByteArray("POST") << "/api/auth/native-login"
                                      << QByteArray(R"({"email":"ann@example.com\u0000","password":"ann secret"})")
                                      << 400 << QString();
    // The text inside the string would be a fine object if parsed again. The row pins down that
    // content has to be an object itself.
    QTest::newRow("content as a string") << "ann" << QByteArray("PUT") << "/api/documents/{annDoc}"
                                         << QByteArray(R"({"title":"x","content":"{\"sheets\":[]}"})") << 400
                                         << QString();
    QTest::newRow("body not JSON") << "ann" << QByteArray("PUT") << "/api/documents/{annDoc}" << QByteArray("{title")
                                   << 400 << QString();
    QTest::newRow("body an array") << "ann" << QByteArray("POST") << "/api/documents" << QByteArray("[]") << 400
                                   << QString();
    QTest::newRow("create without app") << "ann" << QByteArray("POST") << "/api/documents"
                                        << QByteArray(R"({"title":"x","content":{}})") << 400 << QString();
    QTest::newRow("file id a number") << "ann" << QByteArray("POST") << "/api/drive/import"
                                      << QByteArray(R"({"file_id":5})") << 400 << QString();
    QTest::newRow("save without title") << "ann" << QByteArray("POST") << "/api/drive/save"
                                        << QByteArray(R"({"doc_id":"{annDoc}"})") << 400 << QString();
    QTest::newRow("list without app") << "ann" << QByteArray("GET") << "/api/documents" << QByteArray() << 400
                                      << QString();
    // A marker that the test function swaps for a body of the real size, which keeps megabytes out
    // of the table.
    QTest::newRow("body over the limit") << "ann" << QByteArray("PUT") << "/api/documents/{annDoc}"
                                         << QByteArray("<huge>") << 413 << QString();
    // A known address with a verb it does not take is 405, while an unknown address is 404. For
    // 405 the test function also wants an Allow header.
    QTest::newRow("delete a document") << "ann" << QByteArray("DELETE") << "/api/documents/{annDoc}" << QByteArray()
                                       << 405 << QString();
    QTest::newRow("get the sign-in") << "" << QByteArray("GET") << "/api/auth/native-login" << QByteArray() << 405
                                     << QString();
    QTest::newRow("unknown address") << "ann" << QByteArray("GET") << "/api/nothing" << QByteArray() << 404 << notFound;
    QTest::newRow("update a missing document")
        << "ann" << QByteArray("PUT") << "/api/documents/00000000000000000000000000000000"
        << QByteArray(R"({"title":"x","content":{}})") << 404 << notFound;
    QTest::newRow("save a missing document")
        << "ann" << QByteArray("POST") << "/api/drive/save"
        << QByteArray(R"({"doc_id":"00000000000000000000000000000000","title":"x"})") << 404 << notFound;
    // The id is real and belongs to ann, but it names a document. Files are looked up among files
    // alone, so it counts as missing.
    QTest::newRow("import with a document id") << "ann" << QByteArray("POST") << "/api/drive/import"
                                               << QByteArray(R"({"file_id":"{annDoc}"})") << 404 << notFound;
    QTest::newRow("files without app") << "ann" << QByteArray("GET") << "/api/drive/files" << QByteArray() << 400
                                       << QString();
    QTest::newRow("update check for another client")
        << "ann" << QByteArray("GET") << "/api/updates?client=web&app=sheets" << QByteArray() << 400 << QString();
    QTest::newRow("download for an unknown app")
        << "ann" << QByteArray("POST") << "/api/download/qt/..%2Fsheets" << QByteArray() << 404 << QString();
    // The address the "download" row gets as its url. It is asked without a token and still
    // answers 404 rather than 401, with a text that tells the user what to do.
    QTest::newRow("download address")
        << "" << QByteArray("GET") << "/downloads/vadide-9.1.0.tar.gz" << QByteArray() << 404
        << "This local service keeps no client packages; build the new version from its source.";
    // Valid JSON whose top level is a string, so it gets past the parser and must be refused for
    // not being an object.
    QTest::newRow("sign-in body a string")
        << "" << QByteArray("POST") << "/api/auth/native-login" << QByteArray(R"("ann")") << 400 << QString();
    QTest::newRow("sign-in without body")
        << "" << QByteArray("POST") << "/api/auth/native-login" << QByteArray() << 400 << QString();
    QTest::newRow("body far over the limit")
        << "ann" << QByteArray("PUT") << "/api/documents/{annDoc}" << QByteArray("<flood>") << 413 << QString();
    QTest::newRow("delete the listing") << "ann" << QByteArray("DELETE") << "/api/documents" << QByteArray() << 405
                                        << QString();
    QTest::newRow("put the account") << "ann" << QByteArray("PUT") << "/api/me" << QByteArray(R"({})") << 405
                                     << QString();
    QTest::newRow("get the import") << "ann" << QByteArray("GET") << "/api/drive/import" << QByteArray() << 405
                                    << QString();
}

void TestServerApi::errorsAnswerWithStatusAndDetail()
{
    QFETCH(QString, who);
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, detail);

    // The text around the padding is 33 bytes before and 3 after, so the body is kMaxBody + 36
    // bytes long. Being well formed, it can be refused for its size alone. The flood is kMaxBody
    // plus 8 MiB of spaces.
    if (body == "<huge>") // valid JSON, just past the limit
        body = R"({"title":"big","content":{"pad":")" + QByteArray(Router::kMaxBody, 'x') + "\"}}";
    else if (body == "<flood>") // cut off before the server would hold it all
        body = QByteArray(Router::kMaxBody + 8 * 1024 * 1024, ' ');
    const ApiReply reply = call(who, verb, fill(path), fill(QString::fromUtf8(body)).toUtf8());
    QCOMPARE(reply.status, status);
    const QString sent = reply.json.value(QLatin1String("detail")).toString();
    // Checked for all rows, also those with an empty expected detail: an error without a readable
    // text fails, and the raw body is then shown.
    QVERIFY2(!sent.isEmpty(), reply.body.constData());
    if (!detail.isEmpty())
        QCOMPARE(sent, detail);
    // HTTP asks a 405 answer to list the verbs the address does take.
    if (status == 405)
        QVERIFY(!reply.header("Allow").isEmpty());
}

void TestServerApi::signedInAddressesWantAKnownToken_data()
{
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");

    struct Address {
        const char *verb;
        const char *path;
        const char *body;
    };
    // The bodies are complete and the ids real, so a request that got past the token check would
    // succeed or change something instead of failing with another 4xx status.
    const Address addresses[] = {
        {"GET", "/api/documents?app=sheets", ""},
        {"POST", "/api/documents", R"({"app":"sheets","title":"x","content":{}})"},
        {"GET", "/api/documents/{annDoc}", ""},
        {"PUT", "/api/documents/{annDoc}", R"({"title":"taken","content":{}})"},
        {"GET", "/api/drive/files?app=sheets", ""},
        {"POST", "/api/drive/import", R"({"file_id":"{annFile}"})"},
        {"POST", "/api/drive/save", R"({"doc_id":"{annDoc}","title":"taken"})"},
        {"GET", "/api/me", ""},
        {"GET", "/api/updates?client=qt&app=sheets", ""},
        {"POST", "/api/download/qt/sheets", ""},
    };
    const QByteArray unknown = "Bearer " + QByteArray(64, 'a');
    // No header at all, a scheme with an empty token, a well-formed token nobody was given, and a
    // different scheme. Crossed with the 10 addresses above this makes 40 rows.
    const QByteArray credentials[] = {QByteArray(), QByteArray("Bearer "), unknown, QByteArray("Basic YW5uOnB3")};
    for (const Address &address : addresses) {
        for (const QByteArray &authorization : credentials) {
            // Cuts the credential to 12 characters to keep row names short: the unknown token
            // shows as "Bearer aaaaa". The four credentials still differ after the cut, so the
            // names stay unique.
            const QByteArray name = QByteArray(address.verb) + ' ' + address.path + " with \"" + authorization.left(12)
                + '"';
            QTest::newRow(name.constData()) << authorization << QByteArray(address.verb)
                                            << QString::fromLatin1(address.path) << QByteArray(address.body);
        }
    }
}

void TestServerApi::signedInAddressesWantAKnownToken()
{
    QFETCH(QByteArray, authorization);
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);

    // Uses Qt's network classes directly because a row gives the whole Authorization value,
    // including forms that cannot be expressed as the token call() passes on.
    QNetworkAccessManager net;
    QNetworkRequest request(QUrl(server.baseUrl() + fill(path)));
    // An empty value means that the header is left out, which is a different case from a header
    // without a token.
    if (!authorization.isEmpty())
        request.setRawHeader("Authorization", authorization);
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = net.sendCustomRequest(request, verb, fill(QString::fromUtf8(body)).toUtf8());
    // Connecting after the request was sent misses nothing: the reply finishes from the event
    // loop, which first runs inside wait().
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(20000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
    // The challenge that goes with a 401 in HTTP, naming the scheme the client should use.
    QCOMPARE(reply->rawHeader("WWW-Authenticate"), QByteArray("Bearer"));
    QVERIFY(!parse(reply->readAll()).value(QLatin1String("detail")).toString().isEmpty());
    delete reply;

    // Nothing was taken over on the way.
    const ApiReply doc = call(QStringLiteral("ann"), "GET", fill(QStringLiteral("/api/documents/{annDoc}")));
    // "taken" is the title in the PUT row's body, so finding it here would mean that the update
    // was stored in spite of the 401.
    QVERIFY(doc.json.value(QLatin1String("title")).toString() != QLatin1String("taken"));
}

void TestServerApi::othersDocumentsAndFilesAreOutOfReach_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("open") << QByteArray("GET") << "/api/documents/{bobDoc}" << QByteArray();
    QTest::newRow("overwrite") << QByteArray("PUT") << "/api/documents/{bobDoc}"
                               << QByteArray(R"({"title":"mine now","content":{}})");
    QTest::newRow("import") << QByteArray("POST") << "/api/drive/import" << QByteArray(R"({"file_id":"{bobFile}"})");
    QTest::newRow("save to drive") << QByteArray("POST") << "/api/drive/save"
                                   << QByteArray(R"({"doc_id":"{bobDoc}","title":"stolen"})");
}

void TestServerApi::othersDocumentsAndFilesAreOutOfReach()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);

    // Someone else's item answers exactly like one that does not exist.
    const ApiReply missing = call(QStringLiteral("ann"), "GET",
                                  QStringLiteral("/api/documents/%1").arg(QString(32, QLatin1Char('0'))));
    // Ann is signed in correctly, so the refusal rests on ownership alone. Comparing the bodies
    // byte for byte with the answer for an id of 32 zeros shows that she cannot tell bob's item
    // from none.
    const ApiReply reply = call(QStringLiteral("ann"), verb, fill(path), fill(QString::fromUtf8(body)).toUtf8());
    QCOMPARE(reply.status, 404);
    QCOMPARE(reply.body, missing.body);

    // A refusal is not enough: bob's document is read back with his own token after each row, to
    // see that title and content are still those of initTestCase().
    const ApiReply bobs = call(QStringLiteral("bob"), "GET", fill(QStringLiteral("/api/documents/{bobDoc}")));
    QCOMPARE(bobs.json.value(QLatin1String("title")).toString(), QStringLiteral("Budget"));
    QCOMPARE(bobs.json.value(QLatin1String("content")).toObject(), parse(kContent));
    const ApiReply bobsFiles = call(QStringLiteral("bob"), "GET", QStringLiteral("/api/drive/files?app=sheets"));
    // The one file initTestCase() saved for bob. A test that saved another for him under "sheets"
    // before this one would break the count.
    QCOMPARE(bobsFiles.json.value(QLatin1String("files")).toArray().size(), 1);
    for (const QString &list :
         {QStringLiteral("/api/documents?app=sheets"), QStringLiteral("/api/drive/files?app=sheets")}) {
        // Searches the raw body, so one of bob's ids is found wherever in the answer it might
        // appear.
        const QByteArray annSees = call(QStringLiteral("ann"), "GET", list).body;
        QVERIFY(!annSees.contains(placeholders.value(QStringLiteral("{bobDoc}")).toLatin1()));
        QVERIFY(!annSees.contains(placeholders.value(QStringLiteral("{bobFile}")).toLatin1()));
    }
}

void TestServerApi::copiesCarryTheContent()
{
    const QString cat = QStringLiteral("cat");
    const QJsonObject original{
        {QStringLiteral("sheets"), QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("S")}}}}};
    const QString doc = create(cat, QStringLiteral("sheets"), QStringLiteral("Source"), original);
    const ApiReply saved = call(cat, "POST", QStringLiteral("/api/drive/save"),
                                QJsonDocument(QJsonObject{{QStringLiteral("doc_id"), doc},
                                                          {QStringLiteral("title"), QStringLiteral("Filed")}})
                                    .toJson());
    QCOMPARE(saved.status, 201);

    // The file is a copy: changing the document afterwards leaves it as it was.
    ApiClient client(server.baseUrl(), tokens.value(cat));
    // Empties the document between saving and importing. If the file merely pointed at the
    // document, the import below would bring back {} instead of the original content.
    QCOMPARE(client
                 .put(QStringLiteral("/api/documents/") + doc,
                      {{QStringLiteral("title"), QStringLiteral("Source")}, {QStringLiteral("content"), QJsonObject()}})
                 .status,
             200);
    const ApiReply imported = client.post(QStringLiteral("/api/drive/import"),
                                          {{QStringLiteral("file_id"), saved.json.value(QLatin1String("id"))}});
    QCOMPARE(imported.status, 201);
    const QString copy = imported.json.value(QLatin1String("id")).toString();
    // Importing makes a new document and does not lead back to the one the file was saved from.
    QVERIFY(copy != doc);
    const ApiReply opened = client.get(QStringLiteral("/api/documents/") + copy);
    QCOMPARE(opened.json.value(QLatin1String("title")).toString(), QStringLiteral("Filed"));
    // The save request names no app, so "sheets" must have travelled from the document to the file
    // and on to the imported copy.
    QCOMPARE(opened.json.value(QLatin1String("app")).toString(), QStringLiteral("sheets"));
    QCOMPARE(opened.json.value(QLatin1String("content")).toObject(), original);
}

void TestServerApi::listsAreNewestFirstPerApp()
{
    // A server and database of its own, because the exact listings checked below would be upset by
    // what other tests have stored.
    ServerProcess fresh;
    QVERIFY2(fresh.start(), qPrintable(fresh.errorString()));
    QVERIFY(fresh.addUser(QStringLiteral("dee@example.com"), QStringLiteral("dee secret"), QStringLiteral("Dee")));
    ApiClient client(fresh.baseUrl(), fresh.login(QStringLiteral("dee@example.com"), QStringLiteral("dee secret")));
    QHash<QString, QString> ids;
    for (const QString &title :
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("other")}) {
        const QString app = title == QLatin1String("other") ? QStringLiteral("slides") : QStringLiteral("sheets");
        const ApiReply made = client.post(QStringLiteral("/api/documents"),
                                          {{QStringLiteral("app"), app},
                                           {QStringLiteral("title"), title},
                                           {QStringLiteral("content"), QJsonObject()}});
        ids[title] = made.json.value(QLatin1String("id")).toString();
    }
    // Updates the oldest document after all are made. This is what separates the two possible
    // orders: by creation the list would be c, b, a2, by last change it is a2, c, b.
    QCOMPARE(client
                 .put(QStringLiteral("/api/documents/") + ids[QStringLiteral("a")],
                      {{QStringLiteral("title"), QStringLiteral("a2")}, {QStringLiteral("content"), QJsonObject()}})
                 .status,
             200);

    QStringList order;
    const QJsonArray listed =
        client.get(QStringLiteral("/api/documents?app=sheets")).json.value(QLatin1String("documents")).toArray();
    for (const QJsonValue &entry : listed)
        order << entry[QLatin1String("title")].toString();
    QCOMPARE(order, (QStringList{QStringLiteral("a2"), QStringLiteral("c"), QStringLiteral("b")}));
    const QJsonArray slides =
        client.get(QStringLiteral("/api/documents?app=slides")).json.value(QLatin1String("documents")).toArray();
    // "other" was created after c but under another app, so it must be missing from the list above
    // and be alone in this one.
    QCOMPARE(slides.size(), 1);
    QCOMPARE(slides[0][QLatin1String("id")].toString(), ids[QStringLiteral("other")]);
}

void TestServerApi::trickyValuesAreStoredVerbatim_data()
{
    QTest::addColumn<QString>("app");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("SQL")
        << "sheets"
        << "Robert'); DROP TABLE documents;--"
        << QByteArray(R"({"sheets":[{"name":"' OR 1=1 --","cells":{"A1":{"v":"=1'; DELETE FROM accounts"}}}]})");
    QTest::newRow("paths") << "sheets"
                           << "../../../etc/passwd"
                           << QByteArray(R"({"../x":{"v":"..\\..\\windows"},"%2e%2e/":"/api/documents/.."})");
    QTest::newRow("JSON in text")
        << "sheets"
        << R"({"id":"x"})" << QByteArray(R"({"content":"{\"a\":1}","nested":{"deep":[1,2.5,true,null,"x",-0.001]}})");
    // NUL is allowed inside content, in keys as well as values. The title has none, since a title
    // with NUL is refused with 400.
    QTest::newRow("NUL and non-Latin") << "sheets" << QString::fromUtf8("ü ✓ 😀")
                                       << QByteArray(R"({"k\u0000":"v\u0000","ключ":"値"})");
    QTest::newRow("empty") << "sheets"
                           << "" << QByteArray("{}");
    // The quote closes a text literal if the app is pasted into SQL, and the condition would then
    // hold for any row. The listing check in the test function is aimed at this case.
    QTest::newRow("SQL in app") << "sheets' OR '1'='1"
                                << "app trick" << QByteArray("{}");
}

void TestServerApi::trickyValuesAreStoredVerbatim()
{
    QFETCH(QString, app);
    QFETCH(QString, title);
    QFETCH(QByteArray, content);

    const QString who = QStringLiteral("cat");
    const QString id = create(who, app, title, parse(content));
    QVERIFY(!id.isEmpty());
    const ApiReply opened = call(who, "GET", QStringLiteral("/api/documents/") + id);
    QCOMPARE(opened.json.value(QLatin1String("title")).toString(), title);
    QCOMPARE(opened.json.value(QLatin1String("app")).toString(), app);
    // Both sides are compared as parsed objects, so the server may store or send the keys in
    // another order or with other spacing.
    QCOMPARE(opened.json.value(QLatin1String("content")).toObject(), parse(content));

    // Quotes, spaces and equals signs must be encoded to arrive as one value: "sheets' OR '1'='1"
    // becomes "sheets%27%20OR%20%271%27%3D%271".
    const QString query = QString::fromLatin1(QUrl::toPercentEncoding(app));
    const QJsonArray listed = call(who, "GET", QStringLiteral("/api/documents?app=") + query)
                                  .json.value(QLatin1String("documents"))
                                  .toArray();
    // Cat's listing also holds documents from earlier rows and tests, so the new one is looked up
    // by its id and not by position or count.
    const auto entry = std::find_if(listed.begin(), listed.end(),
                                    [&](const QJsonValue &v) { return v[QLatin1String("id")].toString() == id; });
    QVERIFY(entry != listed.end());
    QCOMPARE((*entry)[QLatin1String("title")].toString(), title);
    // Opens each listed document to read its app. Cat already has documents under "sheets" when
    // the "SQL in app" row runs, so a condition that let everything through would show them here.
    for (const QJsonValue &v : listed) // the app is matched as text, never as SQL
        QCOMPARE(call(who, "GET", QStringLiteral("/api/documents/") + v[QLatin1String("id")].toString())
                     .json.value(QLatin1String("app"))
                     .toString(),
                 app);
}

void TestServerApi::signInIgnoresEmailCase_data()
{
    QTest::addColumn<QString>("email");
    QTest::newRow("upper case") << "ANN@EXAMPLE.COM";
    // Covers spaces around the address as well as its case.
    QTest::newRow("mixed case with spaces") << " Ann@Example.Com ";
}

void TestServerApi::signInIgnoresEmailCase()
{
    QFETCH(QString, email);
    const QString token = server.login(email, QStringLiteral("ann secret"));
    QVERIFY(!token.isEmpty());
    // Signing in again gives a new token; the first one stays in use for the other tests.
    QVERIFY(token != tokens.value(QStringLiteral("ann")));
    ApiClient client(server.baseUrl(), token);
    // The account reports its address as it was added, in lower case, whatever form was typed at
    // sign-in.
    QCOMPARE(client.get(QStringLiteral("/api/me")).json.value(QLatin1String("user"))[QLatin1String("email")].toString(),
             QStringLiteral("ann@example.com"));
}

// The create answer carries the revision a fetch would name, so a client's first update can be
// conditional like every later one.
void TestServerApi::aNewDocumentNamesItsRevision()
{
    ApiClient client(server.baseUrl(), tokens.value(QStringLiteral("ann")));
    const ApiReply made = client.post(QStringLiteral("/api/documents"),
                                      {{QStringLiteral("app"), QStringLiteral("sheets")},
                                       {QStringLiteral("title"), QStringLiteral("New")},
                                       {QStringLiteral("content"), QJsonObject()}});
    QCOMPARE(made.status, 201);
    const QString path = QStringLiteral("/api/documents/") + made.json.value(QLatin1String("id")).toString();
    QVERIFY(!made.header("ETag").isEmpty());
    // Has to come before the update, which gives the document a new revision and with it another
    // tag.
    QCOMPARE(client.get(path).header("ETag"), made.header("ETag"));
    const QJsonObject body{{QStringLiteral("title"), QStringLiteral("New")},
                           {QStringLiteral("content"), QJsonObject()}};
    QCOMPARE(client.send("PUT", path, QJsonDocument(body).toJson(), {{"If-Match", made.header("ETag")}}).status, 200);
}

// Makes main() with a QCoreApplication, enough for the network classes, and without a GUI. The
// functions defined below take part as well, since moc works from the class declaration above.
QTEST_GUILESS_MAIN(TestServerApi)
#include "tst_serverapi.moc"

void TestServerApi::updatesAreConditionalOnTheRevisionSeen_data()
{
    // If-Match as sent: "{seen}" is the tag of the last GET, "{older}" the tag before it.
    QTest::addColumn<QByteArray>("ifMatch");
    // 200 when the update was stored, 412 (Precondition Failed) when If-Match did not name the
    // current revision.
    QTest::addColumn<int>("status");

    QTest::newRow("no If-Match: unconditional") << QByteArray() << 200;
    QTest::newRow("the revision seen") << QByteArray("{seen}") << 200;
    QTest::newRow("any revision") << QByteArray("*") << 200;
    // One matching tag in the list is enough; the other one is there to be passed over.
    QTest::newRow("a list holding it") << QByteArray("\"0\", {seen}") << 200;
    QTest::newRow("an older revision") << QByteArray("{older}") << 412;
    // If-Match compares strongly in HTTP, so a weak tag does not match even when the text in its
    // quotes is the current one.
    QTest::newRow("the revision seen, weak") << QByteArray("W/{seen}") << 412;
    QTest::newRow("not a tag") << QByteArray("yesterday") << 412;
}

void TestServerApi::updatesAreConditionalOnTheRevisionSeen()
{
    QFETCH(QByteArray, ifMatch);
    QFETCH(int, status);

    // A new document for each row, so no row depends on the revisions an earlier one left behind.
    const QString path = QStringLiteral("/api/documents/")
        + create(QStringLiteral("ann"), QStringLiteral("sheets"), QStringLiteral("Shared"), parse(kContent));
    ApiClient client(server.baseUrl(), tokens.value(QStringLiteral("ann")));
    // Must be read before the next update, which makes this tag the outdated one that the "older
    // revision" row sends.
    const QByteArray older = client.get(path).header("ETag");
    const QJsonObject theirs{{QStringLiteral("title"), QStringLiteral("Shared")},
                             {QStringLiteral("content"), QJsonObject{{QStringLiteral("by"), QStringLiteral("them")}}}};
    QCOMPARE(client.put(path, theirs).status, 200);
    const ApiReply seen = client.get(path);
    // A quoted, non-empty tag without W/ in front. The weak row relies on that, as it builds its
    // header by putting W/ before this very tag.
    QVERIFY(
        QRegularExpression(QStringLiteral("^\"[^\"]+\"$")).match(QString::fromLatin1(seen.header("ETag"))).hasMatch());
    QVERIFY(seen.header("ETag") != older); // every stored update is a new revision

    QList<QNetworkReply::RawHeaderPair> headers;
    // Replaces inside the row's own copy. If the tag seen were "7" with its quotes, the list row
    // would send "0", "7". Without a value no header is added, which makes the update
    // unconditional.
    if (!ifMatch.isEmpty())
        headers.append({"If-Match", ifMatch.replace("{seen}", seen.header("ETag")).replace("{older}", older)});
    // Same title as the other update, so the "by" field in the content tells whose version the
    // document holds in the end.
    const QJsonObject mine{{QStringLiteral("title"), QStringLiteral("Shared")},
                           {QStringLiteral("content"), QJsonObject{{QStringLiteral("by"), QStringLiteral("me")}}}};
    const ApiReply put = client.send("PUT", path, QJsonDocument(mine).toJson(QJsonDocument::Compact), headers);
    QCOMPARE(put.status, status);
    const ApiReply after = client.get(path);
    QCOMPARE(put.header("ETag"), after.header("ETag")); // a refusal names the revision that stays
    if (status == 200) {
        QVERIFY(after.header("ETag") != seen.header("ETag"));
        QCOMPARE(after.json.value(QLatin1String("content")).toObject(),
                 mine.value(QLatin1String("content")).toObject());
    } else {
        QVERIFY(!put.json.value(QLatin1String("detail")).toString().isEmpty());
        // After a refusal both the tag and the content must be those of the other update: nothing
        // of the refused one was stored, and no new revision was counted.
        QCOMPARE(after.header("ETag"), seen.header("ETag"));
        QCOMPARE(after.json.value(QLatin1String("content")).toObject(),
                 theirs.value(QLatin1String("content")).toObject());
    }
}
