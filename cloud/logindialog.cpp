// Sign-in waits for its one reply in a nested event loop, so the dialog keeps repainting while
// only the button is disabled. A reply that ended with an error is never read for a token.
#include "logindialog.h"

#include "session.h"
#include "tokenstore.h"

#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

LoginDialog::LoginDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Sign in \u2014 Zentoria Vadide"));
    setMinimumWidth(380);
    auto *layout = new QVBoxLayout(this);

    auto *header = new QLabel(QStringLiteral("<b style='font-size:16px;color:#217346'>Zentoria Vadide</b>"
                                             "<br>Sign in with your Brackwell organization account"),
                              this);
    header->setWordWrap(true);
    layout->addWidget(header);

    emailEdit = new QLineEdit(this);
    emailEdit->setPlaceholderText(QStringLiteral("Work email"));
    layout->addWidget(emailEdit);

    passwordEdit = new QLineEdit(this);
    passwordEdit->setPlaceholderText(QStringLiteral("Password"));
    passwordEdit->setEchoMode(QLineEdit::Password);
    layout->addWidget(passwordEdit);

    // Starts empty and serves for both errors and progress; it wraps because the service's own
    // wording, shown here too, can be of any length.
    errorLabel = new QLabel(this);
    errorLabel->setStyleSheet(QStringLiteral("color:#c62828"));
    errorLabel->setWordWrap(true);
    layout->addWidget(errorLabel);

    signInButton = new QPushButton(QStringLiteral("Sign in"), this);
    signInButton->setStyleSheet(QStringLiteral("background:#217346;color:white;padding:8px;font-weight:600;"));
    // Not the dialog's default button: Return in the password field already signs in, and the
    // dialog would click a default button for the same key press, sending a second request.
    signInButton->setAutoDefault(false);
    layout->addWidget(signInButton);

    connect(signInButton, &QPushButton::clicked, this, &LoginDialog::doLogin);
    connect(passwordEdit, &QLineEdit::returnPressed, this, &LoginDialog::doLogin);
}

LoginDialog::~LoginDialog() = default;

// Checks the input and the address, posts the credentials and waits for the answer. Only a
// non-empty token closes the dialog; every other outcome leaves it open with a message in
// errorLabel.
void LoginDialog::doLogin()
{
    if (emailEdit->text().isEmpty() || passwordEdit->text().isEmpty()) {
        errorLabel->setText(QStringLiteral("Enter your email and password."));
        return;
    }

    const QUrl url(Session::apiBase() + QStringLiteral("/api/auth/native-login"));
    // Tested before the body is built, because the request carries the password itself.
    if (!Session::isSafeUrl(url)) {
        errorLabel->setText(QStringLiteral("The server address must use https (%1). Plain http is "
                                           "only allowed to this computer.")
                                .arg(Session::apiBase()));
        return;
    }

    // The nested event loop below still delivers clicks, so an enabled button could start a second
    // sign-in during the wait. Each path that keeps the dialog open after this point must enable
    // it again.
    signInButton->setEnabled(false);
    errorLabel->setText(QStringLiteral("Signing in\u2026"));

    QJsonObject body;
    body.insert(QStringLiteral("email"), emailEdit->text().trimmed());
    // Sent exactly as typed, unlike the email, since spaces can belong to a password.
    body.insert(QStringLiteral("password"), passwordEdit->text());

    // A local manager is enough because the reply is waited for and taken before this method
    // returns; it must outlive both steps.
    QNetworkAccessManager net;
    QNetworkReply *reply = Session::sendJson(&net, Session::Verb::Post, Session::plainReq(url), body,
                                             QJsonDocument::Indented);
    Session::wait(reply);
    const Session::Reply result = Session::take(reply);

    // A failed reply, a missing token and one that is not a string all come out empty, so the
    // single test below covers them.
    const QString token = result.ok ? result.json.value(QStringLiteral("token")).toString() : QString();
    if (!token.isEmpty()) {
        // The token is put in place before accept() ends the dialog, so code that goes on after an
        // accepted sign-in already finds it.
        Session::token = token;
        TokenStore::store(token);
        accept();
        return;
    }

    // An explanation from the service takes precedence; with none, as when no answer came, the
    // connection message stands in.
    const QString detail = result.json.value(QStringLiteral("detail")).toString();
    errorLabel->setText(detail.isEmpty() ? QStringLiteral("Can't reach the server. Check your connection.") : detail);
    signInButton->setEnabled(true);
}
