#include "documentlifecycle.h"

#include "model/sheetmodel.h"
#include "model/workbook.h"
#include "session.h"

#include <QJsonArray>
#include <QNetworkReply>
#include <QUrl>

const QString DocumentLifecycle::kUntitled = QStringLiteral("Untitled workbook");

DocumentLifecycle::DocumentLifecycle(QNetworkAccessManager *net, SheetModel *model, QObject *parent)
    : QObject(parent), net(net), model(model)
{
}

DocumentLifecycle::~DocumentLifecycle() = default;

void DocumentLifecycle::refreshList(bool openFirst)
{
    QNetworkReply *reply = Session::send(net, Session::Verb::Get,
                                         Session::apiReq(QStringLiteral("/api/documents?app=sheets")));
    connect(reply, &QNetworkReply::finished, this, [this, reply, openFirst] {
        const QJsonArray documents = Session::take(reply).json.value(QStringLiteral("documents")).toArray();
        QList<Entry> entries;
        for (const QJsonValue &entry : documents) {
            const QJsonObject document = entry.toObject();
            entries.append({document.value(QStringLiteral("id")).toString(),
                            document.value(QStringLiteral("title")).toString()});
        }
        emit listed(entries);
        if (!openFirst)
            return;
        if (entries.isEmpty())
            newDoc();
        else
            openDoc(entries.first().id);
    });
}

void DocumentLifecycle::newDoc()
{
    create({});
}

void DocumentLifecycle::create(std::function<void(bool created)> then)
{
    QJsonObject body;
    body.insert(QStringLiteral("app"), QStringLiteral("sheets"));
    body.insert(QStringLiteral("title"), kUntitled);
    body.insert(QStringLiteral("content"), Workbook::empty());
    QNetworkReply *reply = Session::sendJson(net, Session::Verb::Post,
                                             Session::apiReq(QStringLiteral("/api/documents")), body,
                                             QJsonDocument::Indented);
    connect(reply, &QNetworkReply::finished, this, [this, reply, then] {
        openId = Session::take(reply).json.value(QStringLiteral("id")).toString();
        refreshList(false);
        if (then)
            then(!openId.isEmpty());
    });
}

void DocumentLifecycle::openDoc(const QString &id)
{
    QNetworkReply *reply = Session::send(net, Session::Verb::Get,
                                         Session::apiReq(QStringLiteral("/api/documents/") + id));
    connect(reply, &QNetworkReply::finished, this, [this, reply, id] {
        const Session::Reply result = Session::take(reply);
        if (!result.ok) {
            emit openFailed();
            return;
        }
        openId = id;
        model->open(result.json.value(QStringLiteral("content")).toObject());
        emit opened();
    });
}

void DocumentLifecycle::save(const QString &title, std::function<void(bool stored)> done)
{
    if (!openId.isEmpty()) {
        store(openId, title.isEmpty() ? kUntitled : title, done);
        return;
    }
    create([this, done](bool created) {
        if (created) {
            store(openId, kUntitled, done);
            return;
        }
        emit saveFailed();
        if (done)
            done(false);
    });
}

void DocumentLifecycle::store(const QString &id, const QString &title, std::function<void(bool)> done)
{
    const QHash<QString, QString> sent = model->cells();
    QJsonObject body;
    body.insert(QStringLiteral("title"), title);
    body.insert(QStringLiteral("content"), model->workbook());
    QNetworkReply *reply = Session::sendJson(net, Session::Verb::Put,
                                             Session::apiReq(QStringLiteral("/api/documents/") + id), body,
                                             QJsonDocument::Indented);
    connect(reply, &QNetworkReply::finished, this, [this, reply, id, sent, done] {
        const bool stored = Session::take(reply).ok;
        if (stored) {
            // Another document may have been opened meanwhile; its cells are not the ones sent.
            if (openId == id)
                model->markSaved(sent);
            emit saved();
        } else {
            emit saveFailed();
        }
        if (done)
            done(stored);
    });
}
