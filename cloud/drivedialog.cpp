#include "drivedialog.h"

#include <QNetworkReply>

void DriveDialog::show(QWidget *window, const QString &appKey, const QString &docId, const QString &title,
                       std::function<void(QString)> onImported)
{
    Q_UNUSED(window);
    Q_UNUSED(appKey);
    Q_UNUSED(docId);
    Q_UNUSED(title);
    Q_UNUSED(onImported);
}

QJsonObject DriveDialog::syncJson(QNetworkReply *reply)
{
    Q_UNUSED(reply);
    return {};
}
