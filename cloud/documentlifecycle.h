// Where the workbook stands on the service: the user's document list, the open document's id and
// what was last stored, and the requests that create, open and save documents. It fills the sheet
// model when a document opens and tells the model what a save stored; the window hears the
// outcomes through signals. Every reply is handled asynchronously.
// Two rules keep edits from being lost: a document that arrives after the user edited the sheet
// while it was on its way replaces nothing unless the replace check allows it, and a save names
// the revision it builds on (If-Match), so a save over another device's newer one is refused and
// handed to the conflict handler instead of overwriting it.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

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

    // Asked when a document arrives over edits made while it was on its way; true lets it replace
    // them (the check may save them first). Without a check it never does.
    void setReplaceCheck(std::function<bool()> check) { replaceCheck = std::move(check); }
    // Asked when a save is refused because the document changed elsewhere since it was opened or
    // last saved here. Without a handler the save fails.
    void setConflictHandler(std::function<ConflictChoice()> handler) { conflictHandler = std::move(handler); }

    // Asks for the list; with openFirst, then opens its first document or, when it is empty,
    // creates one.
    void refreshList(bool openFirst);
    // Creates an empty workbook on the service and makes it the open document.
    void newDoc();
    // Replaces the model's cells with the document's once it arrives; of several opens on their
    // way, only the last one asked for counts.
    void openDoc(const QString &id);
    // Stores the cells as they are now under title (kUntitled when empty) into the open document,
    // or into a new one when none is open, so a save never drops edits; done(stored) follows the
    // outcome signal.
    void save(const QString &title, std::function<void(bool stored)> done = {});

signals:
    void listed(const QList<DocumentLifecycle::Entry> &documents);
    void opened();
    // status: the HTTP status of the refusal, 0 when the service was not reached.
    void openFailed(int status);
    // The document arrived, but the replace check kept the edits made meanwhile.
    void openDeclined();
    void saved();
    void saveFailed(int status);

private:
    void create(std::function<void(bool created)> then);
    // conditional: name the revision this program last saw, when the service told it one.
    void store(const QString &id, const QString &title, bool conditional, std::function<void(bool)> done);
    void conflicted(const QString &id, const QString &title, std::function<void(bool)> done);

    QNetworkAccessManager *net;
    SheetModel *model;
    QString openId;
    QByteArray openTag; // the open document's revision as last fetched or stored; empty when unknown
    QString pendingOpen; // the latest document asked for and not yet arrived
    quint64 edits = 0; // counts the model's changes, to tell whether any came while an open was on its way
    std::function<bool()> replaceCheck;
    std::function<ConflictChoice()> conflictHandler;
};
