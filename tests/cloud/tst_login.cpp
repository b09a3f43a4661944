// The sign-in dialog against the real service: its face, the exact request it sends, each
// failure text, the button while waiting, the token kept in protected form, and the start-up
// path from a dismissed or successful sign-in.
#include "tests/cloud/cloudfixture.h"

#include "app/mainwindow.h"
#include "app/startup.h"
#include "cloud/logindialog.h"
#include "cloud/tokenstore.h"

#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace CloudFixture;

// Drives LoginDialog through its own widgets, then checks what the user sees, what went over the
// wire and what was left in Session::token and the settings. The dialog cases set ZENTORIA_API
// first, fill the fields and submit, and can check the outcome on the next line because the click
// returns only once the exchange is over. Cases that must see a request, or need a reply the
// service would not give, put an in-process FakeService in its place. The last two run
// runApplication() and act on the dialog from callbacks that have to be registered beforehand.
class TestLogin : public QObject {
    Q_OBJECT

    QTemporaryDir settingsDir;
    // Started once in initTestCase() and shared by the whole class, so no case may count on a
    // newly started service.
    ServerProcess server;

    // Sets the text directly, without key events, so Return handling is tested only where a case
    // sends the key itself. It is static so that the captureless callback in the last case can
    // call it.
    static void fill(LoginDialog &dialog, const QString &email, const QString &password)
    {
        dialog.emailEdit->setText(email);
        dialog.passwordEdit->setText(password);
    }

private slots:
    void initTestCase()
    {
        isolate(settingsDir.path());
        // A failure here makes Qt Test skip the test functions, and the process's own error text
        // becomes the message.
        QVERIFY2(startServer(server), qPrintable(server.errorString()));
    }
    // Qt Test calls this before each test function and again before each data row, so rows of one
    // test do not inherit from each other what reset() clears.
    void init() { reset(); }

    void dialogShowsItsTextsAndStyles()
    {
        LoginDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Sign in \u2014 Zentoria Vadide"));
        QCOMPARE(dialog.minimumWidth(), 380);
        QCOMPARE(dialog.emailEdit->placeholderText(), QStringLiteral("Work email"));
        QCOMPARE(dialog.passwordEdit->placeholderText(), QStringLiteral("Password"));
        QCOMPARE(dialog.passwordEdit->echoMode(), QLineEdit::Password);
        QVERIFY(dialog.errorLabel->text().isEmpty());
        QCOMPARE(dialog.errorLabel->styleSheet(), QStringLiteral("color:#c62828"));
        QVERIFY(dialog.errorLabel->wordWrap());
        QCOMPARE(dialog.signInButton->text(), QStringLiteral("Sign in"));
        QCOMPARE(dialog.signInButton->styleSheet(),
                 QStringLiteral("background:#217346;color:white;padding:8px;font-weight:600;"));
        // The dialog holds other labels too, so the header is picked by its exact rich text.
        // Taking the label's wordWrap() as the flag makes the check fail both when the header is
        // missing and when it does not wrap.
        bool headerFound = false;
        for (QLabel *label : dialog.findChildren<QLabel *>())
            if (label->text()
                == QStringLiteral("<b style='font-size:16px;color:#217346'>Zentoria Vadide</b>"
                                  "<br>Sign in with your Brackwell organization account"))
                headerFound = label->wordWrap();
        QVERIFY(headerFound);
    }

    void signInStoresTheTokenProtectedAndAccepts_data()
    {
        QTest::addColumn<bool>("byReturnKey");
        QTest::newRow("button") << false;
        QTest::newRow("Return in the password field") << true;
    }
    void signInStoresTheTokenProtectedAndAccepts()
    {
        QFETCH(bool, byReturnKey);
        // The extra slash checks that a base address ending in one still leads to a working
        // sign-in.
        qputenv("ZENTORIA_API", (server.baseUrl() + QLatin1Char('/')).toUtf8());
        LoginDialog dialog;
        // The spaces around the email must be dropped for this to succeed, while the password goes
        // through exactly as typed.
        fill(dialog, QStringLiteral("  ") + kEmail + QStringLiteral(" "), kPassword);
        if (byReturnKey)
            QTest::keyClick(dialog.passwordEdit, Qt::Key_Return);
        else
            dialog.signInButton->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!Session::token.isEmpty());
        // After a success the button stays disabled; after a failure it is enabled again for
        // another try.
        QVERIFY(!dialog.signInButton->isEnabled());

        // The stored copy is protected and is the token the service accepts.
        const QString stored = settings().value(QStringLiteral("token")).toString();
        QVERIFY(!stored.isEmpty());
        // Looks for the token anywhere inside the stored text, so a prefix or wrapper around the
        // plain token would fail as well. load() must then turn that text back into the same
        // token.
        QVERIFY(!stored.contains(Session::token));
        QCOMPARE(TokenStore::load(), Session::token);
        ApiClient api(server.baseUrl(), Session::token);
        QCOMPARE(api.get(QStringLiteral("/api/me")).status, 200);
    }

    void failuresShowTheirTextAndKeepTheFields_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("base"); // empty: the real server
        QTest::addColumn<QString>("message");
        QTest::newRow("no e-mail") << "" << kPassword << ""
                                   << "Enter your email and password.";
        QTest::newRow("no password") << kEmail << ""
                                     << ""
                                     << "Enter your email and password.";
        QTest::newRow("wrong password") << kEmail << "wrong"
                                        << ""
                                        << "Incorrect email or password.";
        QTest::newRow("unknown account") << "bob@example.com" << kPassword << ""
                                         << "Incorrect email or password.";
        // If the dialog trimmed the password, this row would sign in with the right one and show
        // no error.
        QTest::newRow("password spaces are kept") << kEmail << (QStringLiteral(" ") + kPassword) << ""
                                                  << "Incorrect email or password.";
        // Relies on nothing listening on port 9 of this computer, so the connection fails.
        QTest::newRow("unreachable") << kEmail << kPassword << "http://127.0.0.1:9"
                                     << "Can't reach the server. Check your connection.";
        // The row above also uses plain http but gets the connection text, because its address is
        // this computer. Here the scheme itself is refused and the message quotes the address.
        QTest::newRow("plain http to another host")
            << kEmail << kPassword << "http://svc.example"
            << "The server address must use https (http://svc.example). Plain http is only allowed "
               "to this computer.";
    }
    void failuresShowTheirTextAndKeepTheFields()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, base);
        QFETCH(QString, message);
        qputenv("ZENTORIA_API", (base.isEmpty() ? server.baseUrl() : base).toUtf8());
        LoginDialog dialog;
        fill(dialog, email, password);
        dialog.signInButton->click();
        QCOMPARE(dialog.errorLabel->text(), message);
        QVERIFY(dialog.signInButton->isEnabled());
        QCOMPARE(dialog.emailEdit->text(), email);
        QCOMPARE(dialog.passwordEdit->text(), password);
        // Zero is both QDialog::Rejected and the starting value, so this shows that the dialog was
        // not accepted, not that it was closed.
        QCOMPARE(dialog.result(), 0);
        QVERIFY(Session::token.isEmpty());
        QVERIFY(!settings().contains(QStringLiteral("token")));
    }

    // The exact body and headers on the wire, seen through a recording relay to the real server.
    void requestCarriesTrimmedEmailAndExactPasswordWithoutAuthorization()
    {
        FakeService relayService;
        QVERIFY(relayService.listen());
        relay(relayService, server.baseUrl());
        qputenv("ZENTORIA_API", relayService.baseUrl().toUtf8());
        // With an empty token, the missing Authorization header checked below would prove little.
        Session::token = QStringLiteral("left-over"); // sign-in never sends a bearer
        LoginDialog dialog;
        // Three spaces are not an empty field, so the "Enter your email and password." check lets
        // them pass. Trimming then turns them into "", which is the email expected in the body.
        fill(dialog, QStringLiteral("   "), QStringLiteral(" pw "));
        dialog.signInButton->click();

        // QCOMPARE leaves the function on a mismatch, so requests[0] below is read only when
        // exactly one request arrived.
        QCOMPARE(relayService.requests.size(), 1);
        const FakeRequest &sent = relayService.requests[0];
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.path, QStringLiteral("/api/auth/native-login"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
        QVERIFY(!sent.hasHeader("Authorization"));
        const QJsonObject expected{{QStringLiteral("email"), QString()},
                                   {QStringLiteral("password"), QStringLiteral(" pw ")}};
        // A byte-for-byte comparison, so the indented layout counts too. QJsonObject keeps its
        // keys sorted, which puts email before password.
        QCOMPARE(sent.body, QJsonDocument(expected).toJson(QJsonDocument::Indented));
        QCOMPARE(dialog.errorLabel->text(), QStringLiteral("Incorrect email or password."));
    }

    void buttonIsDisabledWhileWaiting()
    {
        FakeService fake;
        QVERIFY(fake.listen());
        LoginDialog dialog;
        // Starts as true so that the test fails if the handler never runs.
        bool wasEnabled = true;
        QString shown;
        // The handler runs while click() is still waiting for the reply, the one moment when the
        // waiting state can be read.
        fake.respond = [&](const FakeRequest &) {
            wasEnabled = dialog.signInButton->isEnabled();
            shown = dialog.errorLabel->text();
            return json({{QStringLiteral("detail"), QStringLiteral("Account locked.")}}, 403);
        };
        qputenv("ZENTORIA_API", fake.baseUrl().toUtf8());
        fill(dialog, kEmail, kPassword);
        dialog.signInButton->click();
        QCOMPARE(fake.requests.size(), 1);
        QVERIFY(!wasEnabled);
        QCOMPARE(shown, QStringLiteral("Signing in\u2026"));
        QCOMPARE(dialog.errorLabel->text(), QStringLiteral("Account locked."));
        QVERIFY(dialog.signInButton->isEnabled());
    }

    // Replies the real service never gives.
    void repliesWithoutAUsableToken_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // An empty token counts as none, even with status 200. With no detail text to show either,
        // the dialog falls back to the connection message.
        QTest::newRow("success without token or detail")
            << 200 << QByteArray("{\"token\":\"\"}") << "Can't reach the server. Check your connection.";
        QTest::newRow("success without token, with detail")
            << 200 << QByteArray("{\"detail\":\"Try later.\"}") << "Try later.";
        // The status decides first: the token "abc" in a 500 reply must be neither used nor
        // stored.
        QTest::newRow("error reply holding a token")
            << 500 << QByteArray("{\"token\":\"abc\"}") << "Can't reach the server. Check your connection.";
        QTest::newRow("body not JSON") << 200 << QByteArray("<html>")
                                       << "Can't reach the server. Check your connection.";
    }
    void repliesWithoutAUsableToken()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        FakeService fake;
        QVERIFY(fake.listen());
        fake.respond = [=](const FakeRequest &) { return FakeResponse{status, body, false, {}, {}}; };
        qputenv("ZENTORIA_API", fake.baseUrl().toUtf8());
        LoginDialog dialog;
        fill(dialog, kEmail, kPassword);
        dialog.signInButton->click();
        QCOMPARE(dialog.errorLabel->text(), message);
        QVERIFY(Session::token.isEmpty());
        QVERIFY(!settings().contains(QStringLiteral("token")));
    }

    // Return in the password field signs in once: the dialog's default-button handling must not
    // click the re-enabled button for the same key press.
    void returnKeySendsOneRequest()
    {
        FakeService relayService;
        QVERIFY(relayService.listen());
        relay(relayService, server.baseUrl());
        qputenv("ZENTORIA_API", relayService.baseUrl().toUtf8());
        LoginDialog dialog;
        // QDialog answers Return by clicking its default button only if that button is visible and
        // enabled. In a hidden dialog the second request could not happen, and the test would pass
        // without proving anything.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // A refused sign-in leaves the dialog open with the button enabled again, the state in
        // which the same key press could click it. After a success the button stays disabled,
        // which would hide the mistake.
        fill(dialog, kEmail, QStringLiteral("wrong"));
        dialog.passwordEdit->setFocus();
        QTest::keyClick(dialog.passwordEdit, Qt::Key_Return); // returns after the whole exchange
        QCOMPARE(relayService.requests.size(), 1);
        QCOMPARE(dialog.errorLabel->text(), QStringLiteral("Incorrect email or password."));
    }

    void silentServiceTimesOutWithTheConnectionMessage()
    {
        FakeService fake;
        QVERIFY(fake.listen());
        // The true in the third field keeps the fake silent; the replies in
        // repliesWithoutAUsableToken() have false there.
        fake.respond = [](const FakeRequest &) { return FakeResponse{200, {}, true, {}, {}}; };
        qputenv("ZENTORIA_API", fake.baseUrl().toUtf8());
        // Set before the click so that the wait ends after about 0.3 seconds.
        Session::timeoutMs = 300;
        LoginDialog dialog;
        fill(dialog, kEmail, kPassword);
        dialog.signInButton->click();
        QCOMPARE(dialog.errorLabel->text(), QStringLiteral("Can't reach the server. Check your connection."));
        QVERIFY(dialog.signInButton->isEnabled());
    }

    // Start-up with no stored token: the dialog decides whether the window ever appears.
    void dismissedSignInEndsStartUpWithZero()
    {
        bool sawLogin = false;
        // Registered first because runApplication() does not return until the application ends.
        whenModal(qApp, [&](QWidget *modal) {
            sawLogin = qobject_cast<LoginDialog *>(modal) != nullptr;
            modal->close();
        });
        QCOMPARE(runApplication(), 0);
        // Without this, a start-up that returned 0 without asking for a sign-in would pass too.
        QVERIFY(sawLogin);
        for (QWidget *widget : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<MainWindow *>(widget));
    }

    void successfulSignInOpensTheWindowInTheSameProcess()
    {
        qputenv("ZENTORIA_API", server.baseUrl().toUtf8());
        whenModal(qApp, [](QWidget *modal) {
            auto *login = qobject_cast<LoginDialog *>(modal);
            // Any other modal window is left alone.
            if (!login)
                return;
            fill(*login, kEmail, kPassword);
            login->signInButton->click();
        });
        bool windowShown = false;
        QString token;
        // Serves both as the condition to wait for and as the check inside the callback.
        const auto windowVisible = [] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (qobject_cast<MainWindow *>(widget) && widget->isVisible())
                    return true;
            return false;
        };
        when(windowVisible, [&] {
            windowShown = windowVisible();
            // Read while the application is still running, then compared after it has ended with
            // the token the session uses.
            token = TokenStore::load();
            // The 7 tells this ending apart from the 0 of a dismissed sign-in.
            QApplication::exit(7);
        });
        QCOMPARE(runApplication(), 7);
        QVERIFY(windowShown);
        QVERIFY(!Session::token.isEmpty());
        QCOMPARE(token, Session::token);
    }
};

// Supplies main() and the application object that the widgets and qApp need.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
