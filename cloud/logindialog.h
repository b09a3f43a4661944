// The modal sign-in dialog: a work e-mail address and a password exchanged for a bearer token,
// which is then held by Session and stored in protected form.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class LoginDialog : public QDialog {
    Q_OBJECT

public:
    explicit LoginDialog(QWidget *parent = nullptr);
    ~LoginDialog() override;

    void doLogin();

    QLineEdit *emailEdit = nullptr;
    QLineEdit *passwordEdit = nullptr;
    QLabel *errorLabel = nullptr;
    QPushButton *signInButton = nullptr;
};
