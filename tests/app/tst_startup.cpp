// Start-up: the stored token decides whether the sign-in dialog comes first, and a dismissed
// dialog ends the program with 0 before any window exists. Runs the real start-up sequence on
// the test's application object, with a private settings store and no credential store.
#include "app/mainwindow.h"
#include "app/startup.h"
#include "cloud/logindialog.h"
#include "cloud/session.h"
#include "cloud/tokenstore.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

QSettings store()
{
    return QSettings(QStringLiteral("Zentoria"), QStringLiteral("Vadide"));
}

bool windowVisible()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (qobject_cast<MainWindow *>(widget) && widget->isVisible())
            return true;
    return false;
}

// What start-up showed, watched from inside its event loops.
struct Watch {
    bool loginShown = false;
    bool windowShown = false;
};

// Closes the sign-in dialog when it appears, and ends the window's event loop with 7 once the
// window is up; gives up after about ten seconds.
void watch(Watch &seen, int attempts = 1000)
{
    QTimer::singleShot(10, qApp, [&seen, attempts] {
        if (auto *login = qobject_cast<LoginDialog *>(QApplication::activeModalWidget())) {
            seen.loginShown = true;
            login->close();
            return; // a dismissed sign-in ends start-up: nothing more to watch
        }
        if (windowVisible()) {
            seen.windowShown = true;
            QApplication::exit(7);
            return;
        }
        if (attempts > 0)
            watch(seen, attempts - 1);
        else
            QApplication::exit(99);
    });
}

}

class TestStartup : public QObject {
    Q_OBJECT

    QTemporaryDir settingsDir;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        qputenv("VADIDE_NO_KEYCHAIN", "1");
        qputenv("ZENTORIA_API", "http://127.0.0.1:9"); // the window's requests fail at once
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void init()
    {
        Session::token.clear();
        TokenStore::remove();
    }

    void storedTokenDecidesTheSignIn_data()
    {
        QTest::addColumn<QString>("form"); // how the token is stored
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("signIn");
        QTest::newRow("protected token: straight to the window") << "protected"
                                                                 << "tok-1" << false;
        QTest::newRow("clear text of an earlier run: straight to the window") << "clear"
                                                                              << "tok-2" << false;
        QTest::newRow("empty text: sign-in") << "clear"
                                             << "" << true;
        QTest::newRow("nothing stored: sign-in") << "none"
                                                 << "" << true;
    }
    void storedTokenDecidesTheSignIn()
    {
        QFETCH(QString, form);
        QFETCH(QString, token);
        QFETCH(bool, signIn);
        if (form == QLatin1String("protected"))
            QVERIFY(TokenStore::store(token));
        else if (form == QLatin1String("clear"))
            store().setValue(QStringLiteral("token"), token);

        Watch seen;
        watch(seen);
        const int code = runApplication();
        QCOMPARE(seen.loginShown, signIn);
        QCOMPARE(seen.windowShown, !signIn);
        // A dismissed sign-in ends start-up with 0; otherwise the window's loop gave the code.
        QCOMPARE(code, signIn ? 0 : 7);
        QCOMPARE(Session::token, token);
        QVERIFY(!windowVisible()); // the window goes with the loop
        if (!token.isEmpty())
            QVERIFY(store().value(QStringLiteral("token")).toString() != token);
    }

    void storeIsReadOnce()
    {
        QVERIFY(TokenStore::store(QStringLiteral("first")));
        QString duringRun;
        QTimer::singleShot(0, qApp, [&duringRun] {
            TokenStore::store(QStringLiteral("second"));
            QTimer::singleShot(10, qApp, [&duringRun] {
                duringRun = Session::token;
                QApplication::exit(3);
            });
        });
        QCOMPARE(runApplication(), 3);
        QCOMPARE(duringRun, QStringLiteral("first"));
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
