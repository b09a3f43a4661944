#include "logindialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

LoginDialog::LoginDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Sign in — Zentoria Vadide"));
    auto *layout = new QVBoxLayout(this);
    emailEdit = new QLineEdit(this);
    passwordEdit = new QLineEdit(this);
    passwordEdit->setEchoMode(QLineEdit::Password);
    errorLabel = new QLabel(this);
    signInButton = new QPushButton(QStringLiteral("Sign in"), this);
    layout->addWidget(emailEdit);
    layout->addWidget(passwordEdit);
    layout->addWidget(errorLabel);
    layout->addWidget(signInButton);
    connect(signInButton, &QPushButton::clicked, this, &LoginDialog::doLogin);
    connect(passwordEdit, &QLineEdit::returnPressed, this, &LoginDialog::doLogin);
}

LoginDialog::~LoginDialog() = default;

void LoginDialog::doLogin()
{
}
