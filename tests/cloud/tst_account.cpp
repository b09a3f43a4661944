// The account button and its menu against the real service: the header from "/api/me" with
// escaping and initials, the accent swatches and their persistence across a restart of the
// window, the settings page, the update check's three outcomes and its download, and sign-out.
#include "tests/cloud/cloudfixture.h"

#include "app/mainwindow.h"
#include "buildconfig.h"
#include "cloud/profilemenu.h"
#include "cloud/tokenstore.h"
#include "cloud/updatecheck.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWidgetAction>
#include <QtTest>

using namespace CloudFixture;

// Stands in for the desktop's URL handler.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Addresses in the order they were opened. init() empties the list, so a test can count
    // openings from zero.
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this by the name given to setUrlHandler(), so it has to stay a slot
    // called "open" that takes one QUrl.
    void open(const QUrl &url) { opened << url; }
};

namespace {

// Handed to the server as its newest version. The expected messages and the archive name below
// spell out 0.3.8 themselves, so a change here has to be made there too.
const QString kLatest = QStringLiteral("0.3.8");

// The expected button style, compared as one whole string: a changed space or a reordered property
// in the program's style fails the test.
QString buttonStyle(const QString &c)
{
    return QStringLiteral("QToolButton{background:%1;color:white;font-weight:bold;border:none;border-radius:14px;"
                          "min-width:28px;max-width:28px;min-height:28px;max-height:28px;}"
                          "QToolButton::menu-indicator{image:none;}")
        .arg(c);
}

// One arg() call fills all three %1 markers, so the tab text, its underline and the primary button
// share the accent.
QString applicationStyle(const QString &c)
{
    return QStringLiteral("QTabBar::tab:selected{color:%1;border-bottom:2px solid %1;}"
                          "QPushButton#ztPrimary{background:%1;color:white;}")
        .arg(c);
}

QString planStyle(const QString &c)
{
    return QStringLiteral("color:%1;font-size:11px;font-weight:bold;").arg(c);
}

// Finds the button by its tooltip, which has to read exactly "Account", and returns null when no
// tool button in the window has it.
QToolButton *accountButton(QWidget *window)
{
    for (QToolButton *button : window->findChildren<QToolButton *>())
        if (button->toolTip() == QLatin1String("Account"))
            return button;
    return nullptr;
}

// The search goes through the whole menu at any depth and matches the object name, so the program
// has to keep the names nameLabel, emailLabel and planLabel.
QLabel *label(QToolButton *button, const char *name)
{
    return button->menu()->findChild<QLabel *>(QLatin1String(name));
}

// Matches the full text exactly, so a shortcut marker such as "&Sign out" would count as a
// different entry. Returns null when nothing matches.
QAction *menuAction(QToolButton *button, const QString &text)
{
    for (QAction *action : button->menu()->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// Takes every tool button inside the menu for a swatch and keeps the order findChildren() gives.
// Tests rely on the positions (index 1 is Blue), so another tool button in the menu would upset
// both the count and the indexes.
QList<QToolButton *> swatches(QToolButton *button)
{
    QList<QToolButton *> found;
    for (QToolButton *b : button->menu()->findChildren<QToolButton *>())
        found << b;
    return found;
}

}

// Qt Test runs initTestCase() once and init() before every test function and data row. The server
// process, the relay and the URL catcher are shared by the whole run; init() clears what they
// recorded, and tests that need an account sign in a new one, so rows do not see each other's
// requests.
class TestAccount : public QObject {
    Q_OBJECT

    Suite suite;
    // Bound to a member of suite, which is therefore declared first.
    ServerProcess &server = suite.server;
    FakeService wire; // a recording relay to the real server
    UrlCatcher urls;

    // A fresh account with these details, signed in.
    bool signInAs(const QString &name, const QString &plan, bool included, QString email = QString())
    {
        if (email.isEmpty())
            email = QStringLiteral("acct%1@example.com").arg(++suite.accounts);
        if (!server.addUser(email, kPassword, name, plan, included))
            return false;
        // The token goes into the Session global, where the program's own requests find it. An
        // empty token means the login failed, and the caller's QVERIFY stops the test there.
        Session::token = server.login(email, kPassword);
        return !Session::token.isEmpty();
    }

private slots:
    void initTestCase()
    {
        // The server has to be running before the relay is set up, because relay() is given its
        // base address.
        QVERIFY2(suite.start({QStringLiteral("--latest-version"), kLatest}), qPrintable(server.errorString()));
        QVERIFY(wire.listen());
        relay(wire, server.baseUrl());
        // Both web schemes are caught, so the account page and downloads end up in urls.opened and
        // no browser starts during the run.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &urls, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &urls, "open");
    }
    void cleanupTestCase()
    {
        // The handlers point at a member of this object, so they are removed before it is
        // destroyed.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }
    void init()
    {
        reset();
        // The style sheet belongs to the application and outlives a test's windows, so an accent
        // set by an earlier test would otherwise still be in force.
        qApp->setStyleSheet(QString());
        // Some tests point this variable at a dead port; setting it again for every row brings the
        // program back to the relay.
        qputenv("ZENTORIA_API", wire.baseUrl().toUtf8());
        wire.requests.clear();
        urls.opened.clear();
        // Starts no process and reports success. It also replaces the functions left by the
        // sign-out tests, which hold references to local variables that are gone once those tests
        // return.
        ProfileMenu::startDetached = [](const QString &, const QStringList &) { return true; };
    }

    void headerComesFromTheAccount_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("plan");
        QTest::addColumn<bool>("included");
        QTest::addColumn<QString>("nameText");
        QTest::addColumn<QString>("planText");
        QTest::addColumn<QString>("initials");
        // With the suite included, the plan line is the plan, two spaces, a middle dot, two more
        // spaces and the suffix.
        QTest::newRow("plan with the suite") << "Ann Lee"
                                             << "Business" << true << "<b>Ann Lee</b>"
                                             << "Business  \u00B7  Zentoria included"
                                             << "AL";
        QTest::newRow("plan alone") << "ann marie lee"
                                    << "Free" << false << "<b>ann marie lee</b>"
                                    << "Free"
                                    << "AM";
        // The name is escaped for the label, which shows rich text, but the initials are taken
        // from the raw name: the words are "<i>Bo</i>", "&" and "Co", and the first characters of
        // the first two give "<&". An empty plan leaves the line empty.
        QTest::newRow("markup escaped") << "<i>Bo</i> & Co"
                                        << "" << false << "<b>&lt;i&gt;Bo&lt;/i&gt; &amp; Co</b>"
                                        << ""
                                        << "<&";
    }
    void headerComesFromTheAccount()
    {
        QFETCH(QString, name);
        QFETCH(QString, plan);
        QFETCH(bool, included);
        QFETCH(QString, nameText);
        QFETCH(QString, planText);
        QFETCH(QString, initials);
        // Signing in comes before the button is made, because making the button is what sends the
        // request for the account.
        QVERIFY(signInAs(name, plan, included));
        QWidget window;
        QToolButton *button = ProfileMenu::makeButton(&window, QStringLiteral("Vadide"), QStringLiteral("sheets"),
                                                      QStringLiteral("0.3.7"));
        // No event has run since the button was made, so the reply cannot have been handled yet
        // and the placeholders must still be showing.
        QCOMPARE(button->text(), QStringLiteral("U"));
        QCOMPARE(label(button, "nameLabel")->text(), QStringLiteral("<b>User</b>"));
        // Runs the event loop until the reply changes the button. The labels below are compared
        // without a further wait, so the program has to have filled them by the time the initials
        // can be seen.
        QTRY_COMPARE(button->text(), initials);
        QCOMPARE(label(button, "nameLabel")->text(), nameText);
        QCOMPARE(label(button, "emailLabel")->text(), QStringLiteral("acct%1@example.com").arg(suite.accounts));
        QCOMPARE(label(button, "planLabel")->text(), planText);

        const QList<FakeRequest> me = wire.to(QStringLiteral("/api/me"));
        // One button asks for the account once; a repeated request would fail here.
        QCOMPARE(me.size(), 1);
        QCOMPARE(me[0].method, QByteArray("GET"));
        QCOMPARE(me[0].header("Authorization"), QByteArray("Bearer ") + Session::token.toUtf8());
    }

    void unreachableAccountLeavesTheDefaults()
    {
        // Replaces the relay address from init() with a loopback port where no service is
        // expected, so the request fails.
        qputenv("ZENTORIA_API", "http://127.0.0.1:9");
        QWidget window;
        QToolButton *button = ProfileMenu::makeButton(&window, QStringLiteral("Vadide"), QStringLiteral("sheets"),
                                                      QStringLiteral("0.3.7"));
        // The wait is needed because the defaults are on show from the start: without it the
        // comparisons would pass before the failed reply had been handled at all.
        QTRY_VERIFY(window.findChildren<QNetworkAccessManager *>().isEmpty()); // the reply was handled
        QCOMPARE(button->text(), QStringLiteral("U"));
        QCOMPARE(label(button, "nameLabel")->text(), QStringLiteral("<b>User</b>"));
        QVERIFY(label(button, "emailLabel")->text().isEmpty());
        QVERIFY(label(button, "planLabel")->text().isEmpty());
    }

    // The rows fix the rule: the name is split at spaces, dots, hyphens and underscores, the first
    // characters of the first two parts are raised to upper case, a blank name falls back to the
    // e-mail's part before the at sign, and with nothing usable the result is "U".
    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("expected");
        QTest::newRow("three words: first two") << "Ann Marie Lee"
                                                << "x@y"
                                                << "AM";
        QTest::newRow("one word: one letter") << "Ann"
                                              << "x@y"
                                              << "A";
        // A name made of separators is not blank, so the e-mail is not tried: the result is "U"
        // and not "X".
        QTest::newRow("only separators") << "."
                                         << "x@y"
                                         << "U";
        QTest::newRow("lower case raised") << "ann lee"
                                           << ""
                                           << "AL";
        QTest::newRow("separators in a run") << "ann.-_ lee"
                                             << ""
                                             << "AL";
        // Spaces alone do count as blank. The local part "jane_doe" is then split at the
        // underscore into "jane" and "doe", giving "JD".
        QTest::newRow("blank name: e-mail local part") << "  "
                                                       << "jane_doe@example.com"
                                                       << "JD";
        QTest::newRow("e-mail without at sign") << ""
                                                << "solo"
                                                << "S";
        QTest::newRow("nothing at all") << ""
                                        << ""
                                        << "U";
        // This character takes two UTF-16 units, so code that took a single QChar would cut it in
        // half.
        QTest::newRow("a character outside the BMP stays whole") << "\U0001F600 Lee"
                                                                 << ""
                                                                 << "\U0001F600L";
        // The accent here is a separate code point after the "e". Both belong to one visible
        // character, so they are taken together, and raising the case keeps the mark.
        QTest::newRow("a letter keeps its combining mark") << "e\u0301mile zola"
                                                           << ""
                                                           << "E\u0301Z";
        // A flag is two code points, four UTF-16 units, that show as one character. It makes up
        // the first part, the dot ends it, and "dev" supplies the "D".
        QTest::newRow("e-mail beginning with a flag") << ""
                                                      << "\U0001F1EE\U0001F1F3.dev@example.com"
                                                      << "\U0001F1EE\U0001F1F3D";
    }
    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, expected);
        QCOMPARE(ProfileMenu::initials(name, email), expected);
    }

    void menuHoldsItsEntriesAndSwatches()
    {
        QWidget window;
        QToolButton *button = ProfileMenu::makeButton(&window, QStringLiteral("Vadide"), QStringLiteral("sheets"),
                                                      QStringLiteral("0.3.7"));
        QCOMPARE(button->popupMode(), QToolButton::InstantPopup);
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
        const QList<QAction *> actions = button->menu()->actions();
        // In order: the account header, a separator, two entries, the row of swatches, a separator
        // and sign-out. The checks below go by index, so a new entry shifts all that follow it.
        QCOMPARE(actions.size(), 7);
        QVERIFY(qobject_cast<QWidgetAction *>(actions[0]));
        QVERIFY(actions[1]->isSeparator());
        QCOMPARE(actions[2]->text(), QStringLiteral("Profile settings"));
        QCOMPARE(actions[3]->text(), QStringLiteral("Check for updates"));
        QVERIFY(qobject_cast<QWidgetAction *>(actions[4]));
        QVERIFY(actions[5]->isSeparator());
        QCOMPARE(actions[6]->text(), QStringLiteral("Sign out"));

        const QList<QToolButton *> found = swatches(button);
        // Checked before the loop, which indexes the two lists below by swatch position. An eighth
        // accent in kAccents needs an eighth name and colour in them.
        QCOMPARE(found.size(), int(ProfileMenu::kAccents.size()));
        const QStringList names{"Green", "Blue", "Orange", "Red", "Purple", "Teal", "Slate"};
        const QStringList colours{"#107C41", "#2F6FED", "#C4581C", "#C62F22", "#6D3BD1", "#0F8F8F", "#334155"};
        for (int i = 0; i < found.size(); ++i) {
            QCOMPARE(found[i]->toolTip(), names[i]);
            QCOMPARE(found[i]->styleSheet(),
                     QStringLiteral("QToolButton{background:%1;border:none;border-radius:10px;min-width:20px;"
                                    "max-width:20px;min-height:20px;max-height:20px;}")
                         .arg(colours[i]));
        }
    }

    void profileSettingsOpensTheAccountPage()
    {
        QWidget window;
        QToolButton *button = ProfileMenu::makeButton(&window, QStringLiteral("Vadide"), QStringLiteral("sheets"),
                                                      QStringLiteral("0.3.7"));
        menuAction(button, QStringLiteral("Profile settings"))->trigger();
        // Nothing is waited for: triggering the entry has to open the page before trigger()
        // returns. The address is taken from the build configuration, so the test holds for any
        // configured page.
        QCOMPARE(urls.opened, QList<QUrl>{QUrl(QString::fromUtf8(BuildConfig::kAccountPage))});
    }

    void accentIsAppliedAndPersistsAcrossARestartOfTheWindow()
    {
        QVERIFY(signInAs(kName, QStringLiteral("Business"), true));
        // A harmless but non-empty sheet, so that a window that leaves the application alone can
        // be told apart from one that sets an empty style.
        const QString untouched = QStringLiteral("QLabel{}");
        qApp->setStyleSheet(untouched);
        {
            // The inner block destroys this window before the next one is built, which is how the
            // test restarts the window within one process.
            MainWindow w;
            QToolButton *button = accountButton(&w);
            QVERIFY(button);
            // Nothing stored: the default colour on the button and plan line, the application alone.
            QCOMPARE(button->styleSheet(), buttonStyle(QStringLiteral("#107C41")));
            QCOMPARE(label(button, "planLabel")->styleSheet(), planStyle(QStringLiteral("#107C41")));
            QCOMPARE(qApp->styleSheet(), untouched);

            swatches(button).at(1)->click(); // Blue
            QCOMPARE(qApp->styleSheet(), applicationStyle(QStringLiteral("#2F6FED")));
            QCOMPARE(button->styleSheet(), buttonStyle(QStringLiteral("#2F6FED")));
            QCOMPARE(label(button, "planLabel")->styleSheet(), planStyle(QStringLiteral("#2F6FED")));
            // Read through a QSettings object of its own, so the value has to have reached the
            // stored settings and not just the window.
            QCOMPARE(QSettings(QStringLiteral("Zentoria"), QStringLiteral("Vadide"))
                         .value(QStringLiteral("accent"))
                         .toString(),
                     QStringLiteral("#2F6FED"));
        }
        // Takes the accent off the application again, so the second window has to apply it from
        // the stored setting.
        qApp->setStyleSheet(untouched);
        MainWindow again;
        QToolButton *button = accountButton(&again);
        QCOMPARE(button->styleSheet(), buttonStyle(QStringLiteral("#2F6FED")));
        QCOMPARE(label(button, "planLabel")->styleSheet(), planStyle(QStringLiteral("#2F6FED")));
        QCOMPARE(qApp->styleSheet(), applicationStyle(QStringLiteral("#2F6FED")));
        qApp->setStyleSheet(QString());
    }

    void updateCheckOutcomes_data()
    {
        QTest::addColumn<QString>("base"); // empty: the real server through the relay
        QTest::addColumn<QString>("version");
        // Held as an int so that the test can begin with -1, which is not one of the QMessageBox
        // icons.
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("text");
        QTest::newRow("unreachable") << "http://127.0.0.1:9"
                                     << "0.3.7" << int(QMessageBox::Warning) << "Couldn't check for updates right now.";
        QTest::newRow("same version") << "" << kLatest << int(QMessageBox::Information)
                                      << "You're on the latest version (v0.3.8).";
        QTest::newRow("newer on the service")
            << ""
            << "0.3.7" << int(QMessageBox::Question) << "Update available: v0.3.8 (you have v0.3.7).\n\nDownload now?";
        // The check looks for any difference and not for a higher number: someone on 0.4.0 is
        // still offered 0.3.8.
        QTest::newRow("older on the service")
            << ""
            << "0.4.0" << int(QMessageBox::Question) << "Update available: v0.3.8 (you have v0.4.0).\n\nDownload now?";
        // Versions are compared as they stand, without trimming, so "0.3.8 " differs from "0.3.8"
        // and the space shows in the message.
        QTest::newRow("differs by a space") << "" << (kLatest + QLatin1Char(' ')) << int(QMessageBox::Question)
                                            << "Update available: v0.3.8 (you have v0.3.8 ).\n\nDownload now?";
    }
    void updateCheckOutcomes()
    {
        QFETCH(QString, base);
        QFETCH(QString, version);
        QFETCH(int, icon);
        QFETCH(QString, text);
        QVERIFY(signInAs(kName, QString(), false));
        // Rows with an address of their own bypass the relay; the others keep the one set by
        // init().
        if (!base.isEmpty())
            qputenv("ZENTORIA_API", base.toUtf8());
        QWidget window;
        int shownIcon = -1;
        auto box = std::make_shared<BoxAnswer>();
        // Set up before the check starts, so that the box is read and answered whenever it
        // appears. A modal widget that is not a message box is left alone, and the wait below then
        // fails.
        whenModal(qApp, [&shownIcon, box](QWidget *modal) {
            auto *b = qobject_cast<QMessageBox *>(modal);
            if (!b)
                return;
            box->asked = true;
            box->title = b->windowTitle();
            box->text = b->text();
            shownIcon = b->icon();
            // The question is declined, so no download may follow; the warning and the information
            // box are closed with OK.
            b->button(b->icon() == QMessageBox::Question ? QMessageBox::No : QMessageBox::Ok)->click();
        });
        UpdateCheck::start(&window, QStringLiteral("sheets"), version);
        QTRY_VERIFY(box->asked);
        QCOMPARE(box->title, QStringLiteral("Zentoria"));
        QCOMPARE(box->text, text);
        QCOMPARE(shownIcon, icon);
        // The unreachable row never touches the relay, so there is no recorded request to look at.
        if (base.isEmpty()) {
            const QList<FakeRequest> asked = wire.to(QStringLiteral("/api/updates"));
            QCOMPARE(asked.size(), 1);
            QCOMPARE(asked[0].path, QStringLiteral("/api/updates?client=qt&app=sheets"));
            QCOMPARE(asked[0].header("Authorization"), QByteArray("Bearer ") + Session::token.toUtf8());
        }
        // A download would keep a request manager of its own until its reply came, so once every
        // manager is gone the wire holds whatever was sent.
        QTRY_VERIFY(window.findChildren<QNetworkAccessManager *>().isEmpty());
        QVERIFY(wire.to(QStringLiteral("/api/download")).isEmpty()); // No, or nothing offered
        QVERIFY(urls.opened.isEmpty());
    }

    void yesDownloadsThroughTheBrowser()
    {
        QVERIFY(signInAs(kName, QString(), false));
        QWidget window;
        // The answer is arranged first because the question appears as soon as the update reply
        // has been handled.
        const auto question = answerNextBox(QMessageBox::Yes);
        UpdateCheck::start(&window, QStringLiteral("sheets"), QStringLiteral("0.3.7"));
        QTRY_VERIFY(question->asked);
        // A second wait, since the browser is opened only after another round trip, the download
        // request, has returned an address.
        QTRY_COMPARE(urls.opened.size(), 1);
        // The address lies under the relay's base, the one the program was given, and not under
        // the server's own.
        QCOMPARE(urls.opened[0], QUrl(wire.baseUrl() + QStringLiteral("/downloads/vadide-0.3.8.tar.gz")));
        const QList<FakeRequest> downloads = wire.to(QStringLiteral("/api/download/qt/sheets"));
        QCOMPARE(downloads.size(), 1);
        QCOMPARE(downloads[0].method, QByteArray("POST"));
        // The POST has nothing to send, so it must carry neither a body nor a content type.
        QVERIFY(downloads[0].body.isEmpty());
        QVERIFY(!downloads[0].hasHeader("Content-Type"));
        QCOMPARE(downloads[0].header("Authorization"), QByteArray("Bearer ") + Session::token.toUtf8());
    }

    void downloadWithoutAnAddressSaysSo()
    {
        QVERIFY(signInAs(kName, QString(), false));
        QWidget window;
        // Yes to the question, then OK to whatever follows; each box recorded.
        QStringList seen;
        // Kept in a named std::function so that it can arm itself again from inside its own call.
        std::function<void(QWidget *)> answer = [&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box)
                return;
            seen << box->windowTitle() + QLatin1Char('|') + box->text();
            if (box->icon() == QMessageBox::Question) {
                // Armed again before the click, because the click ends this box and the next one
                // may follow at any point after it.
                whenModal(qApp, answer);
                box->button(QMessageBox::Yes)->click();
            } else {
                box->button(QMessageBox::Ok)->click();
            }
        };
        whenModal(qApp, answer);
        // The service reports a newer version for this unknown app as well, so the question still
        // comes; it is the download request that yields no address.
        UpdateCheck::start(&window, QStringLiteral("no-such-app"), QStringLiteral("0.3.7"));
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 2, 10000);
        QCOMPARE(seen[1], QStringLiteral("Zentoria|The download could not be started. Try again later."));
        // One request and no silent retry after the failure.
        QCOMPARE(wire.to(QStringLiteral("/api/download/qt/no-such-app")).size(), 1);
        QVERIFY(urls.opened.isEmpty());
    }

    void checkForUpdatesInTheMenuUsesTheWindowsVersion()
    {
        QVERIFY(signInAs(kName, QString(), false));
        QWidget window;
        // The button is given the service's own version. If the menu entry used any other version,
        // the box would be the download question and its text would not match.
        QToolButton *button = ProfileMenu::makeButton(&window, QStringLiteral("Vadide"), QStringLiteral("sheets"),
                                                      kLatest);
        const auto box = answerNextBox(QMessageBox::Ok);
        menuAction(button, QStringLiteral("Check for updates"))->trigger();
        QTRY_VERIFY(box->asked);
        QCOMPARE(box->text, QStringLiteral("You're on the latest version (v0.3.8)."));
    }

    // Sign-out runs inside the event loop it ends, as in the program.
    void signOutForgetsTheTokenRestartsAndQuits()
    {
        QVERIFY(signInAs(kName, QString(), false));
        // Puts the token on disk as well as in memory, so that there is something for sign-out to
        // remove; the next line proves the key file was there beforehand.
        QVERIFY(TokenStore::store(Session::token));
        QVERIFY(QFile::exists(TokenStore::keyFilePath()));
        QStringList started;
        ProfileMenu::startDetached = [&started](const QString &program, const QStringList &arguments) {
            // The program and its arguments go into one flat list, so the single-element
            // comparison at the end also shows that no arguments were passed.
            started << program << arguments;
            return true;
        };
        MainWindow w;
        w.show();
        QAction *signOut = menuAction(accountButton(&w), QStringLiteral("Sign out"));
        QVERIFY(signOut);
        // A zero timer fires once exec() is running. Triggered directly, sign-out would call for a
        // quit before there was a loop to end.
        QTimer::singleShot(0, signOut, &QAction::trigger);
        QTimer fallback;
        fallback.setSingleShot(true);
        // If sign-out does not end the loop, this does after 15 seconds with code 99, so the test
        // fails on the exec() comparison instead of hanging.
        QObject::connect(&fallback, &QTimer::timeout, qApp, [] { QApplication::exit(99); });
        fallback.start(15000);
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(Session::token.isEmpty());
        QVERIFY(!settings().contains(QStringLiteral("token")));
        QVERIFY(!QFile::exists(TokenStore::keyFilePath()));
        QCOMPARE(TokenStore::load(), QString());
        QCOMPARE(started, QStringList{QCoreApplication::applicationFilePath()});
    }

    void signOutAsksAboutUnsavedEdits_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("signedOut");
        QTest::newRow("Cancel stays signed in") << int(QMessageBox::Cancel) << false;
        QTest::newRow("Discard signs out") << int(QMessageBox::Discard) << true;
    }
    void signOutAsksAboutUnsavedEdits()
    {
        QFETCH(int, answer);
        QFETCH(bool, signedOut);
        QVERIFY(signInAs(kName, QString(), false));
        QVERIFY(TokenStore::store(Session::token));
        int restarts = 0;
        // Counts the call and returns true in one expression, since the count is at least 1 after
        // the increment.
        ProfileMenu::startDetached = [&restarts](const QString &, const QStringList &) { return ++restarts > 0; };
        MainWindow w;
        w.show();
        // A new account has no workbooks, so start-up creates one and lists it. The edit waits for
        // that, which keeps it apart from start-up's own work.
        QTRY_COMPARE_WITH_TIMEOUT(docCombo(w)->count(), 1, 10000);
        type(w, 0, 0, QStringLiteral("unsaved"));
        const auto box = answerNextBox(QMessageBox::StandardButton(answer));
        menuAction(accountButton(&w), QStringLiteral("Sign out"))->trigger(); // outside a loop: no quit
        // Checked without a wait: trigger() returns after the question has been answered and acted
        // on.
        QVERIFY(box->asked);
        QCOMPARE(Session::token.isEmpty(), signedOut);
        QCOMPARE(settings().contains(QStringLiteral("token")), !signedOut);
        QCOMPARE(restarts, signedOut ? 1 : 0);
        QCOMPARE(w.isVisible(), !signedOut);
    }
};

// QTEST_MAIN creates the QApplication these widget tests need. The moc output is included below it
// because the Q_OBJECT classes are defined in this source file and not in a header.
QTEST_MAIN(TestAccount)
#include "tst_account.moc"
