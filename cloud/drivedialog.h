// The modal dialog that lists the user's files in the cloud file store, imports one as a new
// workbook or saves a copy of the open one there.
#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

class QNetworkReply;
class QWidget;

class DriveDialog {
public:
    DriveDialog() = delete;

    static void show(QWidget *window, const QString &appKey, const QString &docId, const QString &title,
                     std::function<void(QString)> onImported);
    static QJsonObject syncJson(QNetworkReply *reply);
};
