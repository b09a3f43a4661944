// The document list and the open document's lifecycle: list, create, open, save. Every reply is
// handled asynchronously through the window's own network access manager. The window remembers
// the cells as last opened or saved, so no path that would replace or drop the sheet (closing,
// opening another document, signing out) does so without asking first.
#include "app/mainwindow.h"
#include "session.h"
#include "workbook.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QUrl>

#include <memory>

namespace {

const QString kUntitled = QStringLiteral("Untitled workbook");

QNetworkRequest request(const MainWindow &window, const QString &path)
{
    return Session::authReq(QUrl(window.base() + path));
}

// With no document open, no entry is shown.
void showOpenEntry(MainWindow &window)
{
    const QSignalBlocker block(window.docCombo);
    window.docCombo->setCurrentIndex(window.docId.isEmpty() ? -1 : window.docCombo->findData(window.docId));
}

// Creates an empty workbook on the service and makes it the open document.
void createDocument(MainWindow &window, std::function<void(bool created)> then)
{
    QJsonObject body;
    body.insert(QStringLiteral("app"), QStringLiteral("sheets"));
    body.insert(QStringLiteral("title"), kUntitled);
    body.insert(QStringLiteral("content"), Workbook::empty());
    QNetworkReply *reply = Session::sendJson(window.net, Session::Verb::Post,
                                             request(window, QStringLiteral("/api/documents")), body,
                                             QJsonDocument::Indented);
    QObject::connect(reply, &QNetworkReply::finished, &window, [&window, reply, then] {
        window.docId = Session::take(reply).json.value(QStringLiteral("id")).toString();
        window.refreshList(false);
        if (then)
            then(!window.docId.isEmpty());
    });
}

void reportSaveFailure(MainWindow &window)
{
    window.statusLabel->setText(QStringLiteral("  Couldn't save the workbook. Check your connection."));
}

// Stores the cells as they are now into document id.
void storeCells(MainWindow &window, const QString &id, const QString &title,
                std::function<void(bool)> done)
{
    const MainWindow::Map sent = window.cells;
    QJsonObject body;
    body.insert(QStringLiteral("title"), title);
    body.insert(QStringLiteral("content"), Workbook::write(sent));
    QNetworkReply *reply = Session::sendJson(window.net, Session::Verb::Put,
                                             request(window, QStringLiteral("/api/documents/") + id), body,
                                             QJsonDocument::Indented);
    QObject::connect(reply, &QNetworkReply::finished, &window, [&window, reply, id, sent, done] {
        const bool stored = Session::take(reply).ok;
        if (stored) {
            // Another document may have been opened meanwhile; its cells are not the ones sent.
            if (window.docId == id)
                window.savedCells = sent;
            window.statusLabel->setText(QStringLiteral("  Saved"));
        } else {
            reportSaveFailure(window);
        }
        if (done)
            done(stored);
    });
}

}

QString MainWindow::base() const
{
    return Session::apiBase();
}

void MainWindow::refreshList(bool openFirst)
{
    QNetworkReply *reply = Session::send(net, Session::Verb::Get,
                                         request(*this, QStringLiteral("/api/documents?app=sheets")));
    connect(reply, &QNetworkReply::finished, this, [this, reply, openFirst] {
        const QJsonArray documents = Session::take(reply).json.value(QStringLiteral("documents")).toArray();
        {
            const QSignalBlocker block(docCombo);
            docCombo->clear();
            for (const QJsonValue &entry : documents) {
                const QJsonObject document = entry.toObject();
                docCombo->addItem(document.value(QStringLiteral("title")).toString(),
                                  document.value(QStringLiteral("id")).toString());
            }
            // The entry shown is the one Save names, so it must be the open document's.
            const int open = docId.isEmpty() ? -1 : docCombo->findData(docId);
            if (open >= 0)
                docCombo->setCurrentIndex(open);
        }
        if (!openFirst)
            return;
        if (docCombo->count() == 0)
            newDoc();
        else
            openDoc(docCombo->itemData(0).toString());
    });
}

void MainWindow::newDoc()
{
    createDocument(*this, {});
}

void MainWindow::openDoc(const QString &id)
{
    QNetworkReply *reply = Session::send(net, Session::Verb::Get,
                                         request(*this, QStringLiteral("/api/documents/") + id));
    connect(reply, &QNetworkReply::finished, this, [this, reply, id] {
        const Session::Reply result = Session::take(reply);
        if (!result.ok) {
            statusLabel->setText(QStringLiteral("  Couldn't open the workbook. Check your connection."));
            showOpenEntry(*this);
            return;
        }
        docId = id;
        suppressItemChanged = true;
        grid->clearContents();
        suppressItemChanged = false;
        undoStack.clear();
        redoStack.clear();
        // Number formats are not part of a document: the format map stays.
        cells = Workbook::read(result.json.value(QStringLiteral("content")).toObject());
        savedCells = cells;
        showOpenEntry(*this);
        recomputeDisplay();
        statusLabel->setText(QStringLiteral("  Opened"));
    });
}

void MainWindow::save()
{
    saveThen({});
}

void MainWindow::saveThen(std::function<void(bool)> done)
{
    if (!docId.isEmpty()) {
        const QString title = docCombo->currentText();
        storeCells(*this, docId, title.isEmpty() ? kUntitled : title, done);
        return;
    }
    // Nothing open yet: make the document, then store the cells in it, so Save never drops edits.
    createDocument(*this, [this, done](bool created) {
        if (created) {
            storeCells(*this, docId, kUntitled, done);
            return;
        }
        reportSaveFailure(*this);
        if (done)
            done(false);
    });
}

void MainWindow::onDocSelected(int)
{
    const QString id = docCombo->currentData().toString();
    if (id.isEmpty() || id == docId)
        return;
    if (hasUnsavedChanges()) {
        // The question, and the Save it may lead to, concern the open document and its title.
        showOpenEntry(*this);
        if (!settleUnsavedChanges())
            return;
        const QSignalBlocker block(docCombo);
        docCombo->setCurrentIndex(docCombo->findData(id));
    }
    openDoc(id);
}

void MainWindow::openImported(const QString &id)
{
    const bool replace = settleUnsavedChanges();
    refreshList(false);
    if (replace)
        openDoc(id);
}

bool MainWindow::hasUnsavedChanges() const
{
    // Compared as stored, so an emptied cell and an absent one are the same.
    return Workbook::write(cells) != Workbook::write(savedCells);
}

bool MainWindow::settleUnsavedChanges()
{
    if (!hasUnsavedChanges())
        return true;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Zentoria Vadide"),
                    QStringLiteral("This workbook has changes that are not saved."),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setInformativeText(QStringLiteral("Save them before going on?"));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    const int answer = box.exec();
    if (answer == QMessageBox::Discard)
        return true;
    if (answer != QMessageBox::Save)
        return false;

    // The caller goes on only once the cells are stored; a failed save keeps them here.
    struct Outcome {
        bool done = false;
        bool stored = false;
    };
    auto outcome = std::make_shared<Outcome>();
    QEventLoop loop;
    QPointer<QEventLoop> loopGuard(&loop);
    saveThen([outcome, loopGuard](bool stored) {
        outcome->done = true;
        outcome->stored = stored;
        if (loopGuard)
            loopGuard->quit();
    });
    if (!outcome->done)
        loop.exec();
    return outcome->stored;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (settleUnsavedChanges())
        event->accept();
    else
        event->ignore();
}
