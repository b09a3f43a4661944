// The file store: list a user's files per application, import a file as a new document, save a
// copy of a document as a new file. Both copies are made inside one transaction.
#include "resources.h"
#include "router.h"

// Each handler passes call.account.id to storage, so the user comes from the sign-in and never
// from the request body.
void addDriveRoutes(Router &router)
{
    using Access = Router::Access;
    using Body = Router::Body;
    using Method = Router::Method;
    using Status = Router::Status;

    router.addStored(Method::Get, QStringLiteral("/api/drive/files"), Access::SignedIn, Body::None,
                     [](const Router::Call &call, Storage &storage) {
                         // The listing is shared with the documents route: the member pointer
                         // picks the storage query and the last argument names the array in the
                         // reply. A request without an app is refused there.
                         return listingReply(call, storage, &Storage::files, QStringLiteral("files"));
                     });

    router.addStored(Method::Post, QStringLiteral("/api/drive/import"), Access::SignedIn, Body::LargeJsonObject,
                     [](const Router::Call &call, Storage &storage) {
                         const QJsonValue fileId = call.body.value(QLatin1String("file_id"));
                         // A missing key reads as undefined, so this one test turns away absent,
                         // null and numeric ids alike. An empty string passes and is left to
                         // importFile.
                         if (!fileId.isString())
                             return Router::error(Status::BadRequest, QStringLiteral("Send \"file_id\" as text."));
                         QString documentId;
                         const StoreStatus status = storage.importFile(call.account.id, fileId.toString(), documentId);
                         if (status != StoreStatus::Ok)
                             return Router::storeFailure(status, storage);
                         // This id names the new document, not the file it came from. Unlike
                         // creating a document, the reply carries no ETag, so a client learns the
                         // revision by fetching the document.
                         return Router::reply({{QStringLiteral("id"), documentId}}, Status::Created);
                     });

    router.addStored(Method::Post, QStringLiteral("/api/drive/save"), Access::SignedIn, Body::LargeJsonObject,
                     [](const Router::Call &call, Storage &storage) {
                         const QJsonValue documentId = call.body.value(QLatin1String("doc_id"));
                         const QJsonValue title = call.body.value(QLatin1String("title"));
                         if (!documentId.isString() || !title.isString())
                             return Router::error(Status::BadRequest,
                                                  QStringLiteral("Send \"doc_id\" and \"title\" as text."));
                         QString fileId;
                         // Only the document's id and a title are passed on, so the copy is made
                         // from what the server has stored; edits the client has not yet saved are
                         // not in it.
                         const StoreStatus status = storage.saveToDrive(call.account.id, documentId.toString(),
                                                                        title.toString(), fileId);
                         if (status != StoreStatus::Ok)
                             return Router::storeFailure(status, storage);
                         // Here "id" is a file's id, the kind that import takes as "file_id",
                         // whereas import answers with a document's id under the same key.
                         return Router::reply({{QStringLiteral("id"), fileId}}, Status::Created);
                     });
}
