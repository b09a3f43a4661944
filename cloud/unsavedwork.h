// What happens to edits that are not on the service yet. They are kept on this computer
// (RecoveryStore) within moments of being made, and the entry is always the workbook as it stands:
// it goes as soon as a save stores it, or undo returns the workbook to what the service holds.
// Kept work is offered at start-up and when its document opens; the unsaved-changes question
// comes before anything would replace the sheet; a close whose save fails may keep the work for
// later; edits set aside for another device's version are kept to be offered again.
// Every question goes through a handler, so the workflow runs the same under a test as in the
// window; outcomes a user should read come out as status texts.
#pragma once

#include "documentlifecycle.h"
#include "recoverystore.h"

#include <QObject>

#include <functional>
#include <optional>

class QTimer;
class SheetModel;

class UnsavedWork : public QObject {
    Q_OBJECT

public:
    enum class KeptChoice { Restore, Discard, Later };
    enum class SettleChoice { Save, Discard, Cancel };
    enum class Settled { GoOn, Cancelled, SaveFailed };

    // Unsaved edits reach the recovery store at most this long after they were made.
    static constexpr int kKeepDelayMs = 1500;

    UnsavedWork(SheetModel *model, DocumentLifecycle *documents, QObject *parent = nullptr);
    ~UnsavedWork() override;

    // What to do with kept work: asked with its entry.
    void setKeptQuestion(std::function<KeptChoice(const RecoveryStore::Entry &)> ask) { keptQuestion = std::move(ask); }
    // Save, Discard or Cancel, before unsaved changes would be replaced.
    void setSettleQuestion(std::function<SettleChoice()> ask) { settleQuestion = std::move(ask); }
    // After a close whose save failed: true keeps the work for the next start.
    void setKeepForLaterQuestion(std::function<bool()> ask) { keepForLaterQuestion = std::move(ask); }
    // When a save meets cells another device changed differently.
    void setConflictQuestion(std::function<DocumentLifecycle::ConflictChoice(const QStringList &cells)> ask)
    {
        conflictQuestion = std::move(ask);
    }

    // At start-up: offers the newest kept work, then opens its document, or the first listed one.
    void start();
    // Saves the workbook under its title; done(stored) once the outcome is known.
    void save(std::function<void(bool)> done = {});
    // Gives the workbook a new title, stored with a save of it as it stands; false when it cannot
    // be renamed (no document open, an empty title).
    bool rename(const QString &title);
    // The unsaved-changes question and its outcome; Save waits until the save's outcome is known.
    Settled settle();
    bool settleUnsavedChanges() { return settle() == Settled::GoOn; }
    // Whether the program may close: the question, and after a failed save, keep for later.
    bool close();

signals:
    void status(const QString &text);

private:
    void changed();
    // What a save's outcome leaves: a stored workbook has nothing left to keep.
    std::function<void(bool)> afterSave(std::function<void(bool)> done);
    // Writes the workbook to the store, unless the user discarded the edits since.
    void keepUnsaved();
    // Writes it whatever the state; false, with the reason in the status, when it could not.
    bool keepNow();
    void offerKeptFor(const QString &docId);
    void restoreKept(const RecoveryStore::Entry &entry);
    DocumentLifecycle::ConflictChoice resolveConflict(const QStringList &cells);

    SheetModel *model;
    DocumentLifecycle *documents;
    RecoveryStore recovery;
    QTimer *timer;
    std::optional<quint64> discardedAt; // the model's change count when the user last chose Discard
    std::optional<RecoveryStore::Entry> pendingRestore; // kept work waiting for its document to open
    QString noOfferFor; // a document just opened in place of edits that were set aside
    std::optional<QString> unsavedIn; // the document whose workbook had unsaved changes at the last change
    std::function<KeptChoice(const RecoveryStore::Entry &)> keptQuestion;
    std::function<SettleChoice()> settleQuestion;
    std::function<bool()> keepForLaterQuestion;
    std::function<DocumentLifecycle::ConflictChoice(const QStringList &)> conflictQuestion;
};
