// Where the workbook stands on the service: the user's document list, the open document's id,
// its revision and the content last opened or stored there, and the requests that create, open
// and save documents. It fills the sheet model when a document opens and tells the model what a
// save stored; the window hears the outcomes through signals. Every reply is handled
// asynchronously.
//
// Rules that keep edits from being lost:
// - A document that arrives after the user edited the sheet while it was on its way replaces
//   nothing unless the replace check allows it.
// - Every save names the revision it builds on (If-Match), the first of a new document too. A
//   service that sent no revision is asked for it before the save; one that keeps none has its
//   stored content read before each save instead.
// - A save that meets another device's newer version merges the two, cell by cell, against the
//   version opened here, and saves the merge; only cells both changed differently are put to the
//   conflict handler.
#pragma once

#include "failure.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QNetworkAccessManager;
class SheetModel;

class DocumentLifecycle : public QObject {
    Q_OBJECT

public:
    struct Entry {
        QString id;
        QString title;
    };

    enum class ConflictChoice { Overwrite, OpenTheirs, Cancel };

    // The title a document gets when it is made, and that a save uses when it has none.
    static const QString kUntitled;

    DocumentLifecycle(QNetworkAccessManager *net, SheetModel *model, QObject *parent = nullptr);
    ~DocumentLifecycle() override;

    // The open document, empty while none is.
    QString docId() const { return openId; }
    // The title of a listed document, kUntitled for one not listed.
    QString titleOf(const QString &id) const;

    // Asked when a document arrives over edits made while it was on its way; true lets it replace
    // them (the check may save them first). Without a check it never does.
    void setReplaceCheck(std::function<bool()> check) { replaceCheck = std::move(check); }
    // Asked with the cells both devices changed differently, when a save meets another device's
    // version. Without a handler the save fails.
    void setConflictHandler(std::function<ConflictChoice(const QStringList &cells)> handler)
    {
        conflictHandler = std::move(handler);
    }

    // Asks for the list; with openFirst, then opens its first document or, when it is empty,
    // creates one.
    void refreshList(bool openFirst);
    // Creates an empty workbook on the service, makes it the open document and empties the sheet.
    void newDoc();
    // Creates a workbook of this content under title on the service (a file brought in from this
    // computer), makes it the open document and shows it.
    void newDocFrom(const QString &title, const QJsonObject &content);
    // Replaces the workbook with the document's once it arrives; of several opens on their way,
    // only the last one asked for counts.
    void openDoc(const QString &id);
    // Gives the open document a new title: listed at once, and stored with a save of the workbook
    // as it stands (done as for save). False when no document is open or the title is empty.
    bool rename(const QString &title, std::function<void(bool stored)> done = {});
    // Stores the workbook as it is now under title (kUntitled when empty) into the open document,
    // or into a new one when none is open, so a save never drops edits; done(stored) follows the
    // outcome signal.
    void save(const QString &title, std::function<void(bool stored)> done = {});

signals:
    void listed(const QList<DocumentLifecycle::Entry> &documents);
    void opened();
    // A new workbook is open.
    void created();
    // No workbook was made; the one open before stays open.
    void createFailed(const Failure &failure);
    void openFailed(const Failure &failure);
    // The document arrived, but the replace check kept the edits made meanwhile.
    void openDeclined();
    // merged: the save brought in changes another device had stored meanwhile.
    void saved(bool merged);
    void saveFailed(const Failure &failure);

private:
    struct Saving;
    // Makes a document of content on the service and opens it; createFailed when none was made
    // and reportFailure holds.
    void createAndOpen(const QString &title, const QJsonObject &content, bool reportFailure);
    // Makes a document on the service; then(made, why not) once the service has answered. The
    // document open until then stays open when none was made.
    void create(const QString &title, const QJsonObject &content,
                std::function<void(bool made, const Failure &failure)> then);
    // Learns what the service holds now, then writes the workbook over it.
    void fetchThenStore(const std::shared_ptr<Saving> &saving);
    // Merges the stored content into the workbook when it differs from the base; false when the
    // user kept their version back (the save then ends).
    bool mergeIn(const std::shared_ptr<Saving> &saving, const QJsonObject &stored);
    void store(const std::shared_ptr<Saving> &saving);
    void finish(const std::shared_ptr<Saving> &saving, bool stored, const Failure &failure = {});

    QNetworkAccessManager *net;
    SheetModel *model;
    QList<Entry> entries;
    QString openId;
    QByteArray openTag; // the open document's revision as last fetched or stored; empty when unknown
    QJsonObject baseContent; // the content the service held when it was last opened or stored here
    QString pendingOpen; // the latest document asked for and not yet arrived
    std::function<bool()> replaceCheck;
    std::function<ConflictChoice(const QStringList &)> conflictHandler;
};
