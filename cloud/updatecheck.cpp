// The update check compares version texts exactly: any difference, older versions included, is
// offered as an update. Each check has its own network access manager, so several may run.
#include "updatecheck.h"

#include "session.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

namespace {

const QString kTitle = QStringLiteral("Zentoria");

// Asks the service where the download for appKey lies and hands the address to the desktop's
// browser. The answer's "url" is a path, so apiBase() goes in front of it; an answer without one
// gives an empty path and ends in the warning.
void download(QWidget *window, const QString &appKey)
{
    auto *net = new QNetworkAccessManager(window);
    QNetworkReply *reply = Session::send(net, Session::Verb::Post,
                                         Session::apiReq(QStringLiteral("/api/download/qt/") + appKey));
    QObject::connect(reply, &QNetworkReply::finished, window, [window, net, reply] {
        net->deleteLater();
        const QString path = Session::take(reply).json.value(QStringLiteral("url")).toString();
        if (path.isEmpty()) {
            QMessageBox::warning(window, kTitle, QStringLiteral("The download could not be started. Try again later."));
            return;
        }
        QDesktopServices::openUrl(QUrl(Session::apiBase() + path));
    });
}

}

void UpdateCheck::start(QWidget *window, const QString &appKey, const QString &version)
{
    auto *net = new QNetworkAccessManager(window);
    QNetworkReply *reply = Session::send(net, Session::Verb::Get,
                                         Session::apiReq(QStringLiteral("/api/updates?client=qt&app=") + appKey));
    // appKey and version are copied, since the references passed to start() may be gone when the
    // reply comes. With window as the context, destroying it drops this handler, and net goes too
    // as its child.
    QObject::connect(reply, &QNetworkReply::finished, window, [window, net, reply, appKey, version] {
        // Deferred, because this code runs inside a signal of the reply, which take() still has to
        // read.
        net->deleteLater();
        const QString latest = Session::take(reply).json.value(QStringLiteral("version")).toString();
        if (latest.isEmpty()) {
            QMessageBox::warning(window, kTitle, QStringLiteral("Couldn't check for updates right now."));
            return;
        }
        if (latest == version) {
            QMessageBox::information(window, kTitle,
                                     QStringLiteral("You're on the latest version (v%1).").arg(version));
            return;
        }
        const QMessageBox::StandardButton answer = QMessageBox::question(
            window, kTitle,
            QStringLiteral("Update available: v%1 (you have v%2).\n\nDownload now?").arg(latest, version),
            QMessageBox::Yes | QMessageBox::No);
        // The download sends a second request through a manager of its own; the one used for the
        // check is already due for deletion.
        if (answer == QMessageBox::Yes)
            download(window, appKey);
    });
}
