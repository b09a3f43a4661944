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
    connect(model, &SheetModel::changed, this, [this] { ++edits; });
    connect(model, &SheetModel::replaced, this, [this] { ++edits; });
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
        openTag.clear();
        refreshList(false);
        if (then)
            then(!openId.isEmpty());
    });
}

void DocumentLifecycle::openDoc(const QString &id)
{
    pendingOpen = id;
    const quint64 editsBefore = edits;
    QNetworkReply *reply = Session::send(net, Session::Verb::Get,
                                         Session::apiReq(QStringLiteral("/api/documents/") + id));
    connect(reply, &QNetworkReply::finished, this, [this, reply, id, editsBefore] {
        const Session::Reply result = Session::take(reply);
        if (pendingOpen != id)
            return; // another open was asked for since
        pendingOpen.clear();
        if (!result.ok) {
            emit openFailed(result.status);
            return;
        }
        if (edits != editsBefore && model->hasUnsavedChanges() && !(replaceCheck && replaceCheck())) {
            emit openDeclined();
            return;
        }
        openId = id;
        openTag = result.etag;
        model->open(result.json.value(QStringLiteral("content")).toObject());
        emit opened();
    });
}

void DocumentLifecycle::save(const QString &title, std::function<void(bool stored)> done)
{
    if (!openId.isEmpty()) {
        store(openId, title.isEmpty() ? kUntitled : title, true, done);
        return;
    }
    create([this, done](bool created) {
        if (created) {
            store(openId, kUntitled, true, done);
            return;
        }
        emit saveFailed(0);
        if (done)
            done(false);
    });
}

void DocumentLifecycle::store(const QString &id, const QString &title, bool conditional, std::function<void(bool)> done)
{
    const QHash<QString, QString> sent = model->cells();
    QJsonObject body;
    body.insert(QStringLiteral("title"), title);
    body.insert(QStringLiteral("content"), model->workbook());
    QNetworkRequest request = Session::apiReq(QStringLiteral("/api/documents/") + id);
    if (conditional && !openTag.isEmpty())
        request.setRawHeader("If-Match", openTag);
    QNetworkReply *reply = Session::sendJson(net, Session::Verb::Put, request, body, QJsonDocument::Indented);
    connect(reply, &QNetworkReply::finished, this, [this, reply, id, title, sent, done] {
        const Session::Reply result = Session::take(reply);
        if (result.status == 412 && openId == id) {
            conflicted(id, title, done);
            return;
        }
        if (result.ok) {
            // Another document may have been opened meanwhile; its cells are not the ones sent.
            if (openId == id) {
                model->markSaved(sent);
                openTag = result.etag;
            }
            emit saved();
        } else {
            emit saveFailed(result.status);
        }
        if (done)
            done(result.ok);
    });
}

void DocumentLifecycle::conflicted(const QString &id, const QString &title, std::function<void(bool)> done)
{
    const ConflictChoice choice = conflictHandler ? conflictHandler() : ConflictChoice::Cancel;
    if (choice == ConflictChoice::Overwrite) {
        store(id, title, false, done);
        return;
    }
    emit saveFailed(412);
    if (done)
        done(false);
    if (choice == ConflictChoice::OpenTheirs) {
        // The handler set the edits aside; the sheet becomes what is stored now.
        openDoc(id);
    }
}
