/*
 * Keeps the open workbook in step with a document service through asynchronous requests, reporting
 * results by signals and callbacks. The open document is tracked by three values that belong
 * together: its id, the revision tag sent as If-Match, and baseContent, the content last known to
 * be stored, which serves as the common ancestor for merges. A save sends the whole workbook; if
 * the service answers 412, the stored version is fetched, merged into the sheet and sent again.
 * Another document can be opened while a request is under way, so open and save replies are
 * matched against the wanted id before they touch the sheet.
 */
#include "documentlifecycle.h"

#include "model/merge.h"
#include "model/sheetmodel.h"
#include "model/workbook.h"
#include "session.h"

#include <QJsonArray>
#include <QNetworkReply>
#include <QUrl>

#include <memory>

const QString DocumentLifecycle::kUntitled = QStringLiteral("Untitled workbook");

namespace {
// Saves that meet another device's newer version again and again give up after this many merges:
// two programs saving the same workbook without pause would otherwise chase each other forever.
constexpr int kMaxMerges = 3;
} // namespace

// State of one save, shared by the reply handlers so that it outlives each request. The id is
// fixed when the save gets its document, which lets later replies tell whether that document is
// still open.
struct DocumentLifecycle::Saving {
    QString id;
    QString title;
    std::function<void(bool)> done;
    int merges = 0;
    bool merged = false;
};

DocumentLifecycle::DocumentLifecycle(QNetworkAccessManager *net, SheetModel *model, QObject *parent)
    : QObject(parent), net(net), model(model)
{
}

DocumentLifecycle::~DocumentLifecycle() = default;

QString DocumentLifecycle::titleOf(const QString &id) const
{
    for (const Entry &entry : entries)
        if (entry.id == id)
            return entry.title;
    return kUntitled;
}

void DocumentLifecycle::refreshList(bool openFirst)
{
    QNetworkReply *reply = Session::send(net, Session::Verb::Get,
                                         Session::apiReq(QStringLiteral("/api/documents?app=sheets")));
    connect(reply, &QNetworkReply::finished, this, [this, reply, openFirst] {
        // A reply without a documents array gives an empty list, the same as a service that holds
        // none, so with openFirst it leads to creating a workbook.
        const QJsonArray documents = Session::take(reply).json.value(QStringLiteral("documents")).toArray();
        entries.clear();
        for (const QJsonValue &entry : documents) {
            const QJsonObject document = entry.toObject();
            entries.append({document.value(QStringLiteral("id")).toString(),
                            document.value(QStringLiteral("title")).toString()});
        }
        emit listed(entries);
        if (!openFirst)
            return;
        // The first start makes a workbook quietly: a service out of reach says so on the first save.
        if (entries.isEmpty())
            createAndOpen(kUntitled, Workbook::empty(), false);
        else
            openDoc(entries.first().id);
    });
}

void DocumentLifecycle::newDoc()
{
    newDocFrom(kUntitled, Workbook::empty());
}

void DocumentLifecycle::newDocFrom(const QString &title, const QJsonObject &content)
{
    createAndOpen(title.isEmpty() ? kUntitled : title, content, true);
}

void DocumentLifecycle::createAndOpen(const QString &title, const QJsonObject &content, bool reportFailure)
{
    create(title, content, [this, reportFailure](bool made, const Failure &failure) {
        if (!made) {
            if (reportFailure)
                emit createFailed(failure);
            return;
        }
        // create has already set openId, openTag and baseContent, so the sheet loaded here is
        // exactly the merge base.
        model->open(baseContent);
        emit created();
    });
}

// Posts the document and makes it the open one, but leaves the model alone: createAndOpen then
// loads the content, while save keeps the user's sheet and stores it over the new document.
void DocumentLifecycle::create(const QString &title, const QJsonObject &content,
                               std::function<void(bool made, const Failure &failure)> then)
{
    QJsonObject body;
    body.insert(QStringLiteral("app"), QStringLiteral("sheets"));
    body.insert(QStringLiteral("title"), title);
    body.insert(QStringLiteral("content"), content);
    QNetworkReply *reply = Session::sendJson(net, Session::Verb::Post,
                                             Session::apiReq(QStringLiteral("/api/documents")), body,
                                             QJsonDocument::Indented);
    connect(reply, &QNetworkReply::finished, this, [this, reply, content, then] {
        const Session::Reply result = Session::take(reply);
        const QString id = result.json.value(QStringLiteral("id")).toString();
        // A success without an id counts as a failure, since every later request for the document
        // needs the id in its path.
        if (!result.ok || id.isEmpty()) {
            then(false, Failure::fromStatus(result.status));
            return;
        }
        openId = id;
        // A service that sends no revision with the new document is asked for it before the
        // first save, which then names it like every other.
        openTag = result.etag;
        baseContent = content;
        refreshList(false);
        then(true, {});
    });
}

void DocumentLifecycle::openDoc(const QString &id)
{
    // Only the latest request may load. If A and then B are asked for, A's reply is dropped
    // whether it comes before B's, when B is pending, or after it, when nothing is.
    pendingOpen = id;
    const quint64 changesBefore = model->changeCount();
    QNetworkReply *reply = Session::send(net, Session::Verb::Get,
                                         Session::apiReq(QStringLiteral("/api/documents/") + id));
    connect(reply, &QNetworkReply::finished, this, [this, reply, id, changesBefore] {
        const Session::Reply result = Session::take(reply);
        if (pendingOpen != id)
            return; // another open was asked for since
        pendingOpen.clear();
        if (!result.ok) {
            emit openFailed(Failure::fromStatus(result.status));
            return;
        }
        // Only edits made while the request was under way are asked about here. Without a
        // replaceCheck the answer counts as no, and the sheet stays as it is.
        if (model->changeCount() != changesBefore && model->hasUnsavedChanges() && !(replaceCheck && replaceCheck())) {
            emit openDeclined();
            return;
        }
        openId = id;
        openTag = result.etag;
        baseContent = result.json.value(QStringLiteral("content")).toObject();
        model->open(baseContent);
        emit opened();
    });
}

// Returns false, without calling done, when no document is open or the title is blank. Otherwise
// the title travels with a full save, so the sheet's current content is stored too.
bool DocumentLifecycle::rename(const QString &title, std::function<void(bool stored)> done)
{
    const QString trimmed = title.trimmed();
    if (openId.isEmpty() || trimmed.isEmpty())
        return false;
    bool listedHere = false;
    for (Entry &entry : entries)
        if (entry.id == openId) {
            entry.title = trimmed;
            listedHere = true;
        }
    if (!listedHere)
        entries.prepend({openId, trimmed});
    emit listed(entries);
    save(trimmed, std::move(done));
    return true;
}

void DocumentLifecycle::save(const QString &title, std::function<void(bool stored)> done)
{
    auto saving = std::make_shared<Saving>();
    saving->title = title.isEmpty() ? kUntitled : title;
    saving->done = std::move(done);
    if (!openId.isEmpty()) {
        saving->id = openId;
        openTag.isEmpty() ? fetchThenStore(saving) : store(saving);
        return;
    }
    // With no document open, an empty one is created first and the sheet follows in the update.
    // The base is then the empty workbook, so everything in the sheet counts as a local change.
    create(kUntitled, Workbook::empty(), [this, saving](bool made, const Failure &failure) {
        if (!made) {
            finish(saving, false, failure);
            return;
        }
        saving->id = openId;
        saving->title = kUntitled;
        openTag.isEmpty() ? fetchThenStore(saving) : store(saving);
    });
}

void DocumentLifecycle::fetchThenStore(const std::shared_ptr<Saving> &saving)
{
    QNetworkReply *reply = Session::send(net, Session::Verb::Get,
                                         Session::apiReq(QStringLiteral("/api/documents/") + saving->id));
    connect(reply, &QNetworkReply::finished, this, [this, reply, saving] {
        const Session::Reply result = Session::take(reply);
        // This must come before the merge, which would otherwise write this document's content
        // into the sheet of another.
        if (openId != saving->id) {
            finish(saving, false); // another document was opened meanwhile
            return;
        }
        if (!result.ok) {
            finish(saving, false, Failure::fromStatus(result.status));
            return;
        }
        if (!mergeIn(saving, result.json.value(QStringLiteral("content")).toObject()))
            return;
        // Taken only after the merge succeeds. A cancelled merge keeps the old tag, so the next
        // save meets the newer version again instead of overwriting it.
        openTag = result.etag;
        store(saving);
    });
}

// Returns false when it has already finished the save, so the caller must simply stop. Without a
// conflictHandler, conflicts cancel the save.
bool DocumentLifecycle::mergeIn(const std::shared_ptr<Saving> &saving, const QJsonObject &stored)
{
    if (stored == baseContent)
        return true;
    const QJsonObject mine = model->workbook();
    Merge::Result merged = Merge::threeWay(baseContent, mine, stored, false);
    if (!merged.conflicts.isEmpty()) {
        const ConflictChoice choice = conflictHandler ? conflictHandler(merged.conflicts) : ConflictChoice::Cancel;
        if (choice != ConflictChoice::Overwrite) {
            finish(saving, false, Failure::fromStatus(412));
            // The handler set the edits aside; the sheet becomes what is stored now.
            if (choice == ConflictChoice::OpenTheirs)
                openDoc(saving->id);
            return false;
        }
        merged = Merge::threeWay(baseContent, mine, stored, true);
    }
    // The sheet is replaced only if the merge brought in something new.
    if (merged.content != mine) {
        model->restore(merged.content);
        saving->merged = true;
    }
    // The base moves to the version just merged, so a further retry treats only changes made after
    // it as the other side's.
    baseContent = stored;
    return true;
}

void DocumentLifecycle::store(const std::shared_ptr<Saving> &saving)
{
    // Content and state are captured together at sending. Edits made before the reply arrives are
    // in neither, so markSaved covers only what was sent.
    const QJsonObject content = model->workbook();
    const quint64 state = model->state();
    QJsonObject body;
    body.insert(QStringLiteral("title"), saving->title);
    body.insert(QStringLiteral("content"), content);
    QNetworkRequest request = Session::apiReq(QStringLiteral("/api/documents/") + saving->id);
    if (!openTag.isEmpty())
        request.setRawHeader("If-Match", openTag);
    QNetworkReply *reply = Session::sendJson(net, Session::Verb::Put, request, body, QJsonDocument::Indented);
    connect(reply, &QNetworkReply::finished, this, [this, reply, saving, content, state] {
        const Session::Reply result = Session::take(reply);
        // Another document may have been opened meanwhile; its workbook is not the one sent.
        const bool stillOpen = openId == saving->id;
        // Three 412 answers each lead to a fetch and another attempt; a fourth, to the fourth
        // update sent, falls through and is reported as a failure.
        if (result.status == 412 && stillOpen && saving->merges < kMaxMerges) {
            ++saving->merges;
            fetchThenStore(saving);
            return;
        }
        if (!result.ok) {
            finish(saving, false, Failure::fromStatus(result.status));
            return;
        }
        // If another document is open by now, the save still succeeded, but the tag, base and
        // saved state belong to that other document and stay untouched.
        if (stillOpen) {
            model->markSaved(state);
            openTag = result.etag;
            baseContent = content;
        }
        finish(saving, true);
    });
}

// Every path of a save ends here once, with the signal sent before the caller's callback.
void DocumentLifecycle::finish(const std::shared_ptr<Saving> &saving, bool stored, const Failure &failure)
{
    if (stored)
        emit saved(saving->merged);
    else
        emit saveFailed(failure);
    if (saving->done)
        saving->done(stored);
}
