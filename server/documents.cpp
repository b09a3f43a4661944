// A user's documents: list per application (most recently updated first), create, fetch and
// update. "content" must be a JSON object; it is stored as sent and handed back unchanged. A
// create, fetch or update names the revision it made or saw as an ETag; an update with If-Match is stored only
// over that revision, so two devices cannot overwrite each other unknowingly.
#include "resources.h"
#include "router.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <optional>

namespace {

QString badBody()
{
    return QStringLiteral("Send \"title\" as text and \"content\" as a JSON object.");
}

bool readDocumentBody(const QJsonObject &body, QString &title, QByteArray &content)
{
    const QJsonValue titleValue = body.value(QLatin1String("title"));
    const QJsonValue contentValue = body.value(QLatin1String("content"));
    if (!titleValue.isString() || !contentValue.isObject())
        return false;
    title = titleValue.toString();
    content = QJsonDocument(contentValue.toObject()).toJson(QJsonDocument::Compact);
    return true;
}

// A document's revision as a strong entity tag: "7", quotes included.
QByteArray entityTag(qint64 revision)
{
    return '"' + QByteArray::number(revision) + '"';
}

// Whether an If-Match header (a list of entity tags, or "*") names the current revision. Weak
// tags never match, since a conditional update needs strong comparison.
bool ifMatchAccepts(const QByteArray &header, qint64 revision)
{
    const QByteArray current = entityTag(revision);
    for (const QByteArray &tag : header.split(',')) {
        const QByteArray trimmed = tag.trimmed();
        if (trimmed == "*" || trimmed == current)
            return true;
    }
    return false;
}

QHttpServerResponse withTag(QHttpServerResponse response, qint64 revision)
{
    response.setHeader("ETag", entityTag(revision));
    return response;
}

} // namespace

QHttpServerResponse listingReply(const Router::Call &call, Storage &storage, Listing list, const QString &key)
{
    const QString app = Router::queryValue(call, QStringLiteral("app"));
    if (app.isEmpty())
        return Router::error(Router::Status::BadRequest, QStringLiteral("Say which application: ?app=NAME."));
    QList<ListEntry> entries;
    const StoreStatus status = (storage.*list)(call.account.id, app, entries);
    if (status != StoreStatus::Ok)
        return Router::storeFailure(status, storage);
    QJsonArray array;
    for (const ListEntry &entry : entries)
        array.append(QJsonObject{{QStringLiteral("id"), entry.id},
                                 {QStringLiteral("title"), entry.title},
                                 {QStringLiteral("updated_at"), entry.updatedAt}});
    return Router::reply({{key, array}});
}

void addDocumentRoutes(Router &router)
{
    const QString collection = QStringLiteral("/api/documents");
    const QString item = QStringLiteral("/api/documents/<arg>");
    using Access = Router::Access;
    using Body = Router::Body;
    using Method = Router::Method;
    using Status = Router::Status;

    router.addStored(Method::Get, collection, Access::SignedIn, Body::None,
                     [](const Router::Call &call, Storage &storage) {
                         return listingReply(call, storage, &Storage::documents, QStringLiteral("documents"));
                     });

    router.addStored(
        Method::Post, collection, Access::SignedIn, Body::LargeJsonObject,
        [](const Router::Call &call, Storage &storage) {
            const QJsonValue app = call.body.value(QLatin1String("app"));
            QString title;
            QByteArray content;
            if (!app.isString() || app.toString().isEmpty() || !readDocumentBody(call.body, title, content))
                return Router::error(Status::BadRequest,
                                     QStringLiteral("Send \"app\" as non-empty text, \"title\" as text and "
                                                    "\"content\" as a JSON object."));
            QString id;
            const StoreStatus status = storage.createDocument(call.account.id, app.toString(), title, content, id);
            if (status != StoreStatus::Ok)
                return Router::storeFailure(status, storage);
            // The new document's revision comes with it, so that even the first update can
            // name the revision it builds on.
            return withTag(Router::reply({{QStringLiteral("id"), id}}, Status::Created), Storage::kFirstRevision);
        });

    router.addStored(Method::Get, item, Access::SignedIn, Body::None, [](const Router::Call &call, Storage &storage) {
        StoredDocument document;
        const StoreStatus status = storage.document(call.account.id, call.arg, document);
        if (status != StoreStatus::Ok)
            return Router::storeFailure(status, storage);
        return withTag(Router::reply({{QStringLiteral("id"), document.id},
                                      {QStringLiteral("title"), document.title},
                                      {QStringLiteral("app"), document.app},
                                      {QStringLiteral("content"), QJsonDocument::fromJson(document.content).object()}}),
                       document.revision);
    });

    router.addStored(
        Method::Put, item, Access::SignedIn, Body::LargeJsonObject, [](const Router::Call &call, Storage &storage) {
            QString title;
            QByteArray content;
            if (!readDocumentBody(call.body, title, content))
                return Router::error(Status::BadRequest, badBody());
            // Without If-Match the update is unconditional, as for a client that knows no revisions.
            const std::optional<QByteArray> ifMatch = call.header("If-Match");
            std::function<bool(qint64)> matches;
            if (ifMatch)
                matches = [tags = *ifMatch](qint64 revision) { return ifMatchAccepts(tags, revision); };
            qint64 revision = 0;
            const StoreStatus status = storage.updateDocument(call.account.id, call.arg, title, content, matches,
                                                              revision);
            if (status == StoreStatus::Stale)
                return withTag(
                    Router::error(Status::PreconditionFailed,
                                  QStringLiteral("This document was changed elsewhere after you opened it.")),
                    revision);
            if (status != StoreStatus::Ok)
                return Router::storeFailure(status, storage);
            return withTag(Router::reply({{QStringLiteral("id"), call.arg}}), revision);
        });
}
