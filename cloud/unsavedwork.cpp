/*
 * Moves edits from the sheet to the recovery store and back, and settles what becomes of them when
 * a document is saved, replaced, closed or in conflict. A model change starts a single-shot timer
 * whose timeout writes the workbook under the current document id; a stored save, an undo to the
 * clean state or a discard removes that entry. In the other direction, start() and the opened
 * handler lead to restoreKept(). noOfferFor, pendingRestore and discardedAt carry a decision from
 * one step to a later one.
 */
#include "unsavedwork.h"

#include "model/sheetmodel.h"

#include <QEventLoop>
#include <QLocale>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <utility>

UnsavedWork::UnsavedWork(SheetModel *model, DocumentLifecycle *documents, QObject *parent)
    : QObject(parent), model(model), documents(documents), timer(new QTimer(this))
{
    timer->setSingleShot(true);
    timer->setInterval(kKeepDelayMs);
    connect(timer, &QTimer::timeout, this, &UnsavedWork::keepUnsaved);
    connect(model, &SheetModel::changed, this, &UnsavedWork::changed);
    // The exchange empties pendingRestore as it hands the entry over, so one answer restores once.
    // Restore was already chosen in start(), which is why this branch asks nothing.
    connect(documents, &DocumentLifecycle::opened, this, [this] {
        if (pendingRestore && pendingRestore->docId == this->documents->docId())
            restoreKept(*std::exchange(pendingRestore, std::nullopt));
        else
            offerKeptFor(this->documents->docId());
    });
    // Kept work waiting for a document that did not open stays in the store, to be offered when
    // it does.
    connect(documents, &DocumentLifecycle::openFailed, this, [this] { pendingRestore.reset(); });
    documents->setReplaceCheck([this] { return settleUnsavedChanges(); });
    documents->setConflictHandler([this](const QStringList &cells) { return resolveConflict(cells); });
}

UnsavedWork::~UnsavedWork() = default;

void UnsavedWork::changed()
{
    const QString id = documents->docId();
    // Compares the previous unsavedIn with the current id while storing the new state. Set for A
    // and now clean under A gives true, and A's entry goes. Set for A but clean under B gives
    // false, so B's entry survives for offerKeptFor().
    const bool wasUnsaved = std::exchange(unsavedIn,
                                          model->hasUnsavedChanges() ? std::optional<QString>(id) : std::nullopt)
        == std::optional<QString>(id);
    if (!unsavedIn) {
        // Undo back to what the service holds leaves nothing to keep. An open is no such change:
        // the document's own kept work is still to be offered.
        timer->stop();
        if (wasUnsaved)
            recovery.remove(RecoveryStore::Kind::Unsaved, id);
        return;
    }
    // Not restarted by each change, so a steady stream of edits is still kept every interval.
    if (!timer->isActive())
        timer->start();
}

void UnsavedWork::keepUnsaved()
{
    // An empty discardedAt differs from every count, so nothing is held back before a Discard.
    // After one at count 12, a timer still running writes nothing at 12, but the edit that makes
    // it 13 is kept again.
    if (model->hasUnsavedChanges() && discardedAt != model->changeCount())
        keepNow();
}

bool UnsavedWork::keepNow()
{
    const QString id = documents->docId();
    if (recovery.keep(RecoveryStore::Kind::Unsaved, id, documents->titleOf(id), model->workbook()))
        return true;
    emit status(QStringLiteral("  Couldn't keep unsaved changes on this computer: ") + recovery.lastError());
    return false;
}

void UnsavedWork::start()
{
    const QList<RecoveryStore::Entry> kept = recovery.entries();
    if (!kept.isEmpty()) {
        const RecoveryStore::Entry &newest = kept.first();
        switch (keptQuestion ? keptQuestion(newest) : KeptChoice::Later) {
        case KeptChoice::Restore:
            documents->refreshList(false);
            if (newest.docId.isEmpty()) {
                restoreKept(newest);
            } else {
                // Set before openDoc(), because the opened handler looks for it there.
                pendingRestore = newest;
                documents->openDoc(newest.docId);
            }
            return;
        case KeptChoice::Discard:
            recovery.remove(newest);
            break;
        case KeptChoice::Later:
            noOfferFor = newest.docId; // asked already in this run
            break;
        }
    }
    documents->refreshList(true);
}

void UnsavedWork::offerKeptFor(const QString &docId)
{
    // The skip works once, so the next opening asks again. While noOfferFor is empty, a document
    // without an id also ends here.
    if (docId == noOfferFor) {
        noOfferFor.clear();
        return;
    }
    for (const RecoveryStore::Entry &entry : recovery.entriesFor(docId)) {
        if (entry.content == model->workbook()) {
            recovery.remove(entry); // nothing in it that the document lacks
            continue;
        }
        switch (keptQuestion ? keptQuestion(entry) : KeptChoice::Later) {
        case KeptChoice::Restore:
            restoreKept(entry);
            return;
        case KeptChoice::Discard:
            recovery.remove(entry);
            break;
        case KeptChoice::Later:
            return;
        }
    }
}

void UnsavedWork::restoreKept(const RecoveryStore::Entry &entry)
{
    model->restore(entry.content);
    // Set-aside edits now live in the sheet, and from there in its own entry.
    if (entry.kind == RecoveryStore::Kind::SetAside)
        recovery.remove(entry);
    emit status(QStringLiteral("  Restored the changes kept on %1")
                    .arg(QLocale().toString(entry.written.toLocalTime(), QLocale::ShortFormat)));
}

std::function<void(bool)> UnsavedWork::afterSave(std::function<void(bool)> done)
{
    // Read before the save, which can give a new workbook its id. Copies kept until then lie under
    // the empty id, so both entries have to go.
    const bool wasNew = documents->docId().isEmpty();
    return [this, wasNew, done = std::move(done)](bool stored) {
        if (stored) {
            recovery.remove(RecoveryStore::Kind::Unsaved, documents->docId());
            if (wasNew)
                recovery.remove(RecoveryStore::Kind::Unsaved, QString());
            keepUnsaved(); // edits made while the save was on its way
        }
        if (done)
            done(stored);
    };
}

void UnsavedWork::save(std::function<void(bool)> done)
{
    documents->save(documents->titleOf(documents->docId()), afterSave(std::move(done)));
}

bool UnsavedWork::rename(const QString &title)
{
    return documents->rename(title, afterSave({}));
}

UnsavedWork::Settled UnsavedWork::settle()
{
    if (!model->hasUnsavedChanges())
        return Settled::GoOn;
    const SettleChoice answer = settleQuestion ? settleQuestion() : SettleChoice::Cancel;
    if (answer == SettleChoice::Discard) {
        recovery.remove(RecoveryStore::Kind::Unsaved, documents->docId());
        discardedAt = model->changeCount();
        return Settled::GoOn;
    }
    if (answer != SettleChoice::Save)
        return Settled::Cancelled;

    // The caller goes on only once the workbook is stored; a failed save keeps it here.
    struct Outcome {
        bool done = false;
        bool stored = false;
    };
    auto outcome = std::make_shared<Outcome>();
    QEventLoop loop;
    QPointer<QEventLoop> loopGuard(&loop);
    // The shared outcome and the guarded pointer let this callback run even after settle() has
    // returned and the loop is gone.
    save([outcome, loopGuard](bool stored) {
        outcome->done = true;
        outcome->stored = stored;
        if (loopGuard)
            loopGuard->quit();
    });
    // A save that reports at once has called quit() on a loop not yet running, which has no
    // effect, and exec() would then wait for a call that already came. If the loop ends without a
    // report, stored is still false and counts as a failed save.
    if (!outcome->done)
        loop.exec();
    return outcome->stored ? Settled::GoOn : Settled::SaveFailed;
}

bool UnsavedWork::close()
{
    const Settled settled = settle();
    // Cancelled refuses the close here. Only a failed save reaches the next question, and closing
    // then takes both a yes and a written entry; without a handler it is refused.
    if (settled != Settled::SaveFailed)
        return settled == Settled::GoOn;
    return keepForLaterQuestion && keepForLaterQuestion() && keepNow();
}

DocumentLifecycle::ConflictChoice UnsavedWork::resolveConflict(const QStringList &cells)
{
    const DocumentLifecycle::ConflictChoice choice = conflictQuestion ? conflictQuestion(cells)
                                                                      : DocumentLifecycle::ConflictChoice::Cancel;
    if (choice != DocumentLifecycle::ConflictChoice::OpenTheirs)
        return choice;
    const QString id = documents->docId();
    // The local edits must be written before OpenTheirs lets the other version replace them, so a
    // failed write turns the choice into Cancel.
    if (!recovery.keep(RecoveryStore::Kind::SetAside, id, documents->titleOf(id), model->workbook())) {
        emit status(QStringLiteral("  Couldn't keep your changes on this computer: ") + recovery.lastError());
        return DocumentLifecycle::ConflictChoice::Cancel;
    }
    // The set-aside entry holds the same workbook, so the Unsaved one would only be offered as a
    // second copy. noOfferFor then stops the next opening from asking about edits just set aside.
    recovery.remove(RecoveryStore::Kind::Unsaved, id);
    noOfferFor = id;
    return DocumentLifecycle::ConflictChoice::OpenTheirs;
}
