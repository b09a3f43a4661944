// Where the workbook stands on the service: the user's document list, the open document's id and
// what was last stored, and the requests that create, open and save documents. It fills the sheet
// model when a document opens and tells the model what a save stored; the window hears the
// outcomes through signals. Every reply is handled asynchronously.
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

    // The title a document gets when it is made, and that a save uses when it has none.
    static const QString kUntitled;

    DocumentLifecycle(QNetworkAccessManager *net, SheetModel *model, QObject *parent = nullptr);
    ~DocumentLifecycle() override;

    // The open document, empty while none is.
    QString docId() const { return openId; }

    // Asks for the list; with openFirst, then opens its first document or, when it is empty,
    // creates one.
    void refreshList(bool openFirst);
    // Creates an empty workbook on the service and makes it the open document.
    void newDoc();
    // Replaces the model's cells with the document's once it arrives.
    void openDoc(const QString &id);
    // Stores the cells as they are now under title (kUntitled when empty) into the open document,
    // or into a new one when none is open, so a save never drops edits; done(stored) follows the
    // outcome signal.
    void save(const QString &title, std::function<void(bool stored)> done = {});

signals:
    void listed(const QList<DocumentLifecycle::Entry> &documents);
    void opened();
    void openFailed();
    void saved();
    void saveFailed();

private:
    void create(std::function<void(bool created)> then);
    void store(const QString &id, const QString &title, std::function<void(bool)> done);

    QNetworkAccessManager *net;
    SheetModel *model;
    QString openId;
};
