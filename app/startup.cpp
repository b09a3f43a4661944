#include "startup.h"

#include "cloud/logindialog.h"
#include "cloud/session.h"
#include "cloud/tokenstore.h"
#include "mainwindow.h"

#include <QApplication>

int qMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zentoria Vadide"));
    return runApplication();
}

int runApplication()
{
    // Read once: a token stored later by another process does not change this run.
    Session::token = TokenStore::load();

    if (Session::token.isEmpty()) {
        auto *login = new LoginDialog(nullptr);
        const int result = login->exec();
        delete login;
        if (result != QDialog::Accepted)
            return 0;
    }

    MainWindow window;
    window.show();
    return QApplication::exec();
}
