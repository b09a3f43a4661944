// The token's persistent copy: never clear text under "token", sealed under an owner-only key
// where no credential store is used, a clear-text value from an earlier run read and rewritten,
// and every form gone after removal.
#include "tests/cloud/cloudfixture.h"

#include "cloud/tokenstore.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace CloudFixture;

// Every test starts without a key file, on settings kept apart from the user's own. The token
// lives in two places, the sealed text in the settings and the key in a file, and load() gives it
// back only when both are present and intact. The tests store through TokenStore, look at or alter
// one of the two directly, then load again; anything unusable must read as an empty string.
class TestTokenStore : public QObject {
    Q_OBJECT

    QTemporaryDir settingsDir;

    // Reads the raw setting past TokenStore, so that the tests see the form that is kept and not
    // the token load() makes of it.
    static QString stored() { return settings().value(QStringLiteral("token")).toString(); }

private slots:
    void initTestCase()
    {
        isolate(settingsDir.path());
        // The tests below expect the "secretbox:" form, which is used only while the credential
        // store is off.
        QVERIFY(!TokenStore::usesKeychain());
    }
    void init()
    {
        reset();
        // Without this a key made by one row would serve the next, and the creation of a key would
        // be tested only once.
        QFile::remove(TokenStore::keyFilePath());
    }

    void storedTokenIsSealedUnderAnOwnerOnlyKey_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("plain") << "tok-123";
        // U+2603 does not exist in Latin-1, so a conversion through it on the way in or out would
        // lose the character.
        QTest::newRow("non-ASCII") << "t\u00f6k\u00e9n \u2603";
    }
    void storedTokenIsSealedUnderAnOwnerOnlyKey()
    {
        QFETCH(QString, token);
        QVERIFY(TokenStore::store(token));
        QVERIFY(stored().startsWith(QStringLiteral("secretbox:")));
        QVERIFY(!stored().contains(token));
        const QByteArray settingsFile = [] {
            QFile file(settings().fileName());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        // An unreadable or missing file gives an empty array, in which the token would of course
        // not be found; this check keeps the next one meaningful.
        QVERIFY(!settingsFile.isEmpty());
        QVERIFY(!settingsFile.contains(token.toUtf8()));

        const QFileInfo key(TokenStore::keyFilePath());
        QVERIFY(key.exists());
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        // One of these six bits is enough to fail, be it for the group or for others.
        QVERIFY(!(key.permissions() & others));
        QVERIFY(key.permissions() & QFileDevice::ReadOwner);
        QCOMPARE(TokenStore::load(), token);
    }

    void sealingTwiceGivesDifferentTexts()
    {
        QVERIFY(TokenStore::store(QStringLiteral("same")));
        const QString first = stored();
        QVERIFY(TokenStore::store(QStringLiteral("same")));
        // Equal tokens must not give equal texts, or the settings would reveal that a token had
        // not changed.
        QVERIFY(stored() != first);
        QCOMPARE(TokenStore::load(), QStringLiteral("same"));
    }

    void clearTextFromAnEarlierRunIsReadAndRewritten()
    {
        settings().setValue(QStringLiteral("token"), QStringLiteral("legacy-token"));
        // Loading has a side effect: it replaces the clear text with the sealed form, which the
        // second load() below then reads.
        QCOMPARE(TokenStore::load(), QStringLiteral("legacy-token"));
        QVERIFY(stored().startsWith(QStringLiteral("secretbox:")));
        QVERIFY(!stored().contains(QStringLiteral("legacy-token")));
        QCOMPARE(TokenStore::load(), QStringLiteral("legacy-token"));
    }

    void removalRemovesEveryForm_data()
    {
        QTest::addColumn<bool>("sealed");
        QTest::newRow("sealed") << true;
        QTest::newRow("clear text of an earlier run") << false;
    }
    void removalRemovesEveryForm()
    {
        QFETCH(bool, sealed);
        // The clear-text row never makes a key file, so remove() must also cope with its absence.
        if (sealed)
            QVERIFY(TokenStore::store(QStringLiteral("tok")));
        else
            settings().setValue(QStringLiteral("token"), QStringLiteral("tok"));
        TokenStore::remove();
        QVERIFY(!settings().contains(QStringLiteral("token")));
        QVERIFY(!QFile::exists(TokenStore::keyFilePath()));
        QCOMPARE(TokenStore::load(), QString());
    }

    void sealedValueIsUselessWithoutItsKey()
    {
        QVERIFY(TokenStore::store(QStringLiteral("tok")));
        const QString sealedText = stored();
        // This deletes the key as well, so the text put back below has nothing left that could
        // open it.
        TokenStore::remove();
        settings().setValue(QStringLiteral("token"), sealedText); // a restored settings backup
        QCOMPARE(TokenStore::load(), QString());
    }

    void keyOthersCanReadIsNotTrusted()
    {
        QVERIFY(TokenStore::store(QStringLiteral("tok")));
        QFile key(TokenStore::keyFilePath());
        QVERIFY(key.setPermissions(key.permissions() | QFileDevice::ReadOther));
        // Key and sealed text still match; the one added permission bit is enough for load() to
        // refuse them.
        QCOMPARE(TokenStore::load(), QString());

        // Storing again replaces the exposed key with a fresh private one.
        QVERIFY(TokenStore::store(QStringLiteral("tok2")));
        QVERIFY(!(QFileInfo(TokenStore::keyFilePath()).permissions() & QFileDevice::ReadOther));
        QCOMPARE(TokenStore::load(), QStringLiteral("tok2"));
    }

    void tamperedSealReadsAsNoToken()
    {
        QVERIFY(TokenStore::store(QStringLiteral("tok")));
        const QString prefix = QStringLiteral("secretbox:");
        QByteArray box = QByteArray::fromBase64(stored().mid(prefix.size()).toLatin1());
        // Flipping the lowest bit always changes the byte, while the length and the base64 stay
        // valid, so only the integrity check of the seal can notice.
        box[box.size() - 1] = char(box.at(box.size() - 1) ^ 0x01);
        const QString text = prefix + QString::fromLatin1(box.toBase64());
        settings().setValue(QStringLiteral("token"), text);
        QCOMPARE(TokenStore::load(), QString());
    }

    // With the credential store asked for but unreachable (no session bus, as on CI), the token is
    // sealed instead. The bus address points nowhere, so no real credential store is touched.
    void unreachableCredentialStoreFallsBackToSealing()
    {
        const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vadide-test-bus");
        qunsetenv("VADIDE_NO_KEYCHAIN");
        // True although no bus answers: it tells whether the credential store is to be used, not
        // whether it can be reached.
        QVERIFY(TokenStore::usesKeychain());
        const bool stored = TokenStore::store(QStringLiteral("tok"));
        // The local bool hides the function of the same name, hence this->.
        const QString form = this->stored();
        const QString loaded = TokenStore::load();
        TokenStore::remove();
        const bool gone = !settings().contains(QStringLiteral("token")) && !QFile::exists(TokenStore::keyFilePath());
        qputenv("VADIDE_NO_KEYCHAIN", "1");
        // qgetenv() gives an empty array for an unset variable, so empty is restored as unset. The
        // checks wait until the environment is back, because a failing QVERIFY returns at once and
        // would leave it changed for later tests.
        if (bus.isEmpty())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", bus);

        QVERIFY(stored);
        QVERIFY(form.startsWith(QStringLiteral("secretbox:")));
        QCOMPARE(loaded, QStringLiteral("tok"));
        QVERIFY(gone);
    }

    void emptyTokenStoresNothing()
    {
        QVERIFY(TokenStore::store(QStringLiteral("tok")));
        // Storing an empty token counts as success and also clears the one stored before.
        QVERIFY(TokenStore::store(QString()));
        QVERIFY(!settings().contains(QStringLiteral("token")));
        QCOMPARE(TokenStore::load(), QString());
    }
};

QTEST_MAIN(TestTokenStore)
#include "tst_tokenstore.moc"
