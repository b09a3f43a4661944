// The document list and the open document's lifecycle, driven through the real window against
// the real service: first start, the exact create and update bodies, the open-edit-save-reopen
// round trip, failures that keep the sheet, and the unsaved-changes question.
#include "tests/cloud/cloudfixture.h"

#include "app/mainwindow.h"
#include "cloud/recoverystore.h"
#include "model/workbook.h"

#include <QComboBox>
#include <QInputDialog>
#include <QJsonArray>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

using namespace CloudFixture;

// All rows share one server process, but init() gives each its own new account, so every document
// list begins empty and exact counts can be compared. The tests lean on the order of the list: the
// document seeded last is at position 0, and that is the one a new window opens. Checks of what
// was stored go straight to the server, past the window.
class TestDocuments : public QObject {
    Q_OBJECT

    Suite suite;
    ServerProcess &server = suite.server;

    // The label's text as it stands, with the two leading spaces the messages begin with; the
    // comparisons below include them.
    static QString status(const MainWindow &w) { return statusLabel(w)->text(); }

    // Talks to the server's own address and not to ZENTORIA_API, so a test can read the service
    // while the window is pointed at a relay or a dead port. The token is read at each call, since
    // init() changes accounts.
    ApiClient api() const { return ApiClient(server.baseUrl(), Session::token); }

    QJsonArray listed() const
    {
        // A reply without a documents list turns into an empty array, so a failed request looks
        // like an empty account here.
        return api().get(QStringLiteral("/api/documents?app=sheets")).json.value(QStringLiteral("documents")).toArray();
    }

    // A document on the service holding cells; returns its id.
    QString seed(const QString &title, const QHash<QString, QString> &cells) const
    {
        return seedDocument(server, title, cells);
    }

    // The id of the document the service lists at position i; start-up opens position 0.
    QString listedId(int i) const { return listed().at(i).toObject().value(QStringLiteral("id")).toString(); }

    // The qualified name is needed: inside the class, this member hides the fixture's function of
    // the same name.
    QHash<QString, QString> storedCells(const QString &id) const { return CloudFixture::storedCells(server, id); }

private slots:
    void initTestCase() { QVERIFY2(suite.start(), qPrintable(server.errorString())); }
    // Runs before each data row, not just each test, so seeded documents never carry over from one
    // row to the next.
    void init() { QVERIFY(suite.freshAccount(QStringLiteral("doc"))); }

    void firstStartWithNoDocumentsCreatesOneAndKeepsTheSheet()
    {
        MainWindow w;
        // Start-up finds no documents, creates one and lists again; the single entry in the box
        // marks the end of that sequence.
        QTRY_COMPARE_WITH_TIMEOUT(docCombo(w)->count(), 1, 10000);
        QCOMPARE(docCombo(w)->currentText(), QStringLiteral("Untitled workbook"));
        QVERIFY(!docId(w).isEmpty());
        // Each list entry carries its document's id as item data, and that has to be the id of the
        // document the window holds.
        QCOMPARE(docCombo(w)->currentData().toString(), docId(w));
        QCOMPARE(listed().size(), 1);
        QVERIFY(model(w).cells().isEmpty());
        QVERIFY(status(w).isEmpty()); // listed again without opening
    }

    void createAndUpdateBodiesAreExact()
    {
        // Declared before the window, so it is destroyed after it and stays there for any request
        // the window still has under way.
        FakeService wire;
        QVERIFY(wire.listen());
        relay(wire, server.baseUrl());
        qputenv("ZENTORIA_API", wire.baseUrl().toUtf8());
        MainWindow w;
        // Waits for two things: the id comes from the create reply and the entry from the list
        // that follows it. With both present, all three start-up requests have been made.
        QTRY_VERIFY_WITH_TIMEOUT(!docId(w).isEmpty() && docCombo(w)->count() == 1, 10000);

        const QList<FakeRequest> creates = wire.to(QStringLiteral("/api/documents"));
        QCOMPARE(creates.size(), 3); // list, create, list again
        QCOMPARE(creates[0].method, QByteArray("GET"));
        QCOMPARE(creates[0].path, QStringLiteral("/api/documents?app=sheets"));
        QCOMPARE(creates[1].method, QByteArray("POST"));
        QCOMPARE(creates[1].header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(creates[1].header("Authorization"), QByteArray("Bearer ") + Session::token.toUtf8());
        const QJsonObject emptyContent{{QStringLiteral("sheets"),
                                        QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Sheet1")},
                                                               {QStringLiteral("cells"), QJsonObject()}}}}};
        const QJsonObject create{{QStringLiteral("app"), QStringLiteral("sheets")},
                                 {QStringLiteral("title"), QStringLiteral("Untitled workbook")},
                                 {QStringLiteral("content"), emptyContent}};
        // Compared byte for byte, in the indented form. QJsonObject keeps its keys sorted, so the
        // order they are written in above does not matter.
        QCOMPARE(creates[1].body, QJsonDocument(create).toJson(QJsonDocument::Indented));

        type(w, 0, 0, QStringLiteral("12"));
        type(w, 1, 0, QStringLiteral("=A1*2"));
        // A3 is filled and then emptied. A cleared cell has to be missing from the body
        // altogether, not stored as an empty text.
        type(w, 2, 0, QStringLiteral("gone"));
        type(w, 2, 0, QString());
        w.save();
        QTRY_COMPARE(status(w), QStringLiteral("  Saved"));
        const QList<FakeRequest> updates = wire.to(QStringLiteral("/api/documents/") + docId(w));
        QCOMPARE(updates.size(), 1);
        QCOMPARE(updates[0].method, QByteArray("PUT"));
        QCOMPARE(updates[0].header("Content-Type"), QByteArray("application/json"));
        // Rows and columns count from zero, so (1, 0) is A2. A cell is an object with its text
        // under "v", and a formula is stored as typed, "=A1*2", not as its result 24.
        const QJsonObject content{
            {QStringLiteral("sheets"),
             QJsonArray{QJsonObject{
                 {QStringLiteral("name"), QStringLiteral("Sheet1")},
                 {QStringLiteral("cells"),
                  QJsonObject{{QStringLiteral("A1"), QJsonObject{{QStringLiteral("v"), QStringLiteral("12")}}},
                              {QStringLiteral("A2"), QJsonObject{{QStringLiteral("v"), QStringLiteral("=A1*2")}}}}}}}}};
        const QJsonObject update{{QStringLiteral("title"), QStringLiteral("Untitled workbook")},
                                 {QStringLiteral("content"), content}};
        QCOMPARE(updates[0].body, QJsonDocument(update).toJson(QJsonDocument::Indented));
    }

    void openEditSaveReopenRoundTrip()
    {
        // Seeded first, so it is listed second: "Budget", made after it, takes position 0 and is
        // the one the window opens.
        seed(QStringLiteral("Plan"), {});
        seed(QStringLiteral("Budget"), {{QStringLiteral("A1"), QStringLiteral("2")}});
        const QJsonArray docs = listed();
        QCOMPARE(docs.size(), 2);
        QCOMPARE(docs[0].toObject().value(QStringLiteral("title")).toString(), QStringLiteral("Budget"));
        const QString first = listedId(0);
        {
            auto w = openedWindow();
            QCOMPARE(status(*w), QStringLiteral("  Opened"));
            QCOMPARE(docId(*w), first);
            QCOMPARE(docCombo(*w)->count(), 2);
            QCOMPARE(docCombo(*w)->itemText(0), QStringLiteral("Budget")); // the service's order
            QCOMPARE(docCombo(*w)->itemText(1), QStringLiteral("Plan"));
            QCOMPARE(docCombo(*w)->itemData(1).toString(), listedId(1));
            QCOMPARE(shown(*w, 0, 0), QStringLiteral("2"));
            // Filling the sheet from the service is not an edit, so undo must not be able to empty
            // it again.
            QVERIFY(model(*w).undoStack().isEmpty());
            type(*w, 0, 1, QStringLiteral("=A1*21"));
            // A1 holds 2, so the formula shows 2 * 21 = 42, while the cell itself goes on holding
            // the formula.
            QCOMPARE(shown(*w, 0, 1), QStringLiteral("42"));
            w->save();
            QTRY_COMPARE(status(*w), QStringLiteral("  Saved"));
            QVERIFY(!w->hasUnsavedChanges());
        }
        // The first window went out of scope with the block above, so what this one shows has come
        // back from the service.
        auto again = openedWindow();
        QCOMPARE(status(*again), QStringLiteral("  Opened"));
        QCOMPARE(docId(*again), first);
        QCOMPARE(model(*again).cells().value(QStringLiteral("B1")), QStringLiteral("=A1*21"));
        QCOMPARE(shown(*again, 0, 1), QStringLiteral("42"));
        QCOMPARE(storedCells(first).value(QStringLiteral("B1")), QStringLiteral("=A1*21"));
    }

    void saveWithNoDocumentCreatesOneAndStoresTheCells()
    {
        qputenv("ZENTORIA_API", "http://127.0.0.1:9"); // start-up cannot list or create
        MainWindow w;
        // An empty list is also the state before start-up has tried anything, so the test also
        // waits until no reply is left; otherwise a start-up request could still be running when
        // the address changes.
        QTRY_VERIFY(docCombo(w)->count() == 0 && w.findChildren<QNetworkReply *>().isEmpty());
        QVERIFY(docId(w).isEmpty());
        // The window is already built, so it has to read the address again for its next request
        // instead of keeping the one it started with.
        qputenv("ZENTORIA_API", server.baseUrl().toUtf8());
        // Row 4, column 2, counted from zero, is C5. With no document open, saving has to create
        // one and put this text into it.
        type(w, 4, 2, QStringLiteral("kept"));
        w.save();
        QTRY_COMPARE(status(w), QStringLiteral("  Saved"));
        QVERIFY(!docId(w).isEmpty());
        QCOMPARE(storedCells(docId(w)).value(QStringLiteral("C5")), QStringLiteral("kept"));
        QCOMPARE(listed().size(), 1);
        QVERIFY(!w.hasUnsavedChanges());
    }

    // New asks about unsaved changes first; the answer decides what becomes of them, and the new
    // document opens as an empty sheet either way.
    void newAsksThenOpensAnEmptySheet_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("storedInOld"); // A1 of the old document afterwards
        // The old workbook was seeded empty, so its A1 is "0.5" after Save and still empty after
        // Discard.
        QTest::newRow("save") << "Save"
                              << "0.5";
        QTest::newRow("discard") << "Discard"
                                 << "";
    }
    void newAsksThenOpensAnEmptySheet()
    {
        QFETCH(QString, answer);
        QFETCH(QString, storedInOld);
        seed(QStringLiteral("Old"), {});
        auto w = openedWindow();
        QCOMPARE(status(*w), QStringLiteral("  Opened"));
        const QString old = docId(*w);
        // Gives the old sheet a number format as well as a text, so that the check for empty
        // formats further down has something to prove.
        model(*w).setFormat(0, 0, QStringLiteral("percent"));
        type(*w, 0, 0, QStringLiteral("0.5"));
        const auto boxes = answerBoxes({answer});
        w->newDoc();
        // The id may be empty for a while during the change, so being different from the old one
        // is not enough.
        QTRY_VERIFY(docId(*w) != old && !docId(*w).isEmpty());
        QCOMPARE(boxes->size(), 1);
        // The list is fetched again after the new document has been created, so its second entry
        // can arrive later than the id.
        QTRY_COMPARE(docCombo(*w)->count(), 2);
        QCOMPARE(docCombo(*w)->currentData().toString(), docId(*w));
        QVERIFY(model(*w).cells().isEmpty());
        QVERIFY(model(*w).formats().isEmpty());
        QVERIFY(model(*w).undoStack().isEmpty());
        QVERIFY(!w->hasUnsavedChanges());
        QCOMPARE(shown(*w, 0, 0), QString());
        QCOMPARE(storedCells(old).value(QStringLiteral("A1")), storedInOld);

        type(*w, 1, 1, QStringLiteral("new"));
        w->save();
        QTRY_COMPARE(status(*w), QStringLiteral("  Saved"));
        // Compares the whole map: one cell and no more, so nothing of the old sheet was saved into
        // the new workbook.
        QCOMPARE(storedCells(docId(*w)), (QHash<QString, QString>{{QStringLiteral("B2"), QStringLiteral("new")}}));
    }

    // Number formats and styles are the workbook's: saved with it, back after a restart, and never
    // shown on another workbook.
    void formatsAndStylesBelongToTheirWorkbook()
    {
        seed(QStringLiteral("Plain"), {{QStringLiteral("A1"), QStringLiteral("0.75")}});
        seed(QStringLiteral("Styled"), {{QStringLiteral("A1"), QStringLiteral("0.25")}});
        // "Styled" was seeded last, so it is at position 0 and opens first; "Plain" is at index 1.
        const QString styled = listedId(0);
        QCOMPARE(storedCells(styled).value(QStringLiteral("A1")), QStringLiteral("0.25"));
        {
            auto w = openedWindow();
            QCOMPARE(docId(*w), styled);
            // The three commands below act on the current cell, so it is chosen first. With the
            // percent format, 0.25 shows as "25%".
            grid(*w)->setCurrentCell(0, 0);
            w->setFmt(QStringLiteral("percent"));
            w->toggleBold();
            w->fillSelection();
            QCOMPARE(shown(*w, 0, 0), QStringLiteral("25%"));
            w->save();
            QTRY_COMPARE(status(*w), QStringLiteral("  Saved"));

            // Emptied so that the "Opened" awaited next can only come from opening the other
            // workbook.
            statusLabel(*w)->clear();
            docCombo(*w)->setCurrentIndex(1);
            QTRY_COMPARE(status(*w), QStringLiteral("  Opened"));
            // "Plain" has a number in the same cell, so a percent format left over from "Styled"
            // would show here as "75%".
            QCOMPARE(shown(*w, 0, 0), QStringLiteral("0.75"));
            QVERIFY(!cellData(*w, 0, 0, Qt::FontRole).value<QFont>().bold());
            QVERIFY(!cellData(*w, 0, 0, Qt::BackgroundRole).isValid());
        }
        auto again = openedWindow();
        QCOMPARE(docId(*again), styled);
        QCOMPARE(shown(*again, 0, 0), QStringLiteral("25%"));
        QVERIFY(cellData(*again, 0, 0, Qt::FontRole).value<QFont>().bold());
        // The colour fillSelection() put on the cell, now read back from the service by a new
        // window.
        QCOMPARE(cellData(*again, 0, 0, Qt::BackgroundRole).value<QBrush>().color(), QColor(0xFF, 0xF3, 0x8A));
    }

    void selectingTheOpenEntrySendsNothing()
    {
        seed(QStringLiteral("One"), {{QStringLiteral("A1"), QStringLiteral("0.25")}});
        seed(QStringLiteral("Two"), {{QStringLiteral("A1"), QStringLiteral("0.75")}});
        FakeService wire;
        QVERIFY(wire.listen());
        relay(wire, server.baseUrl());
        qputenv("ZENTORIA_API", wire.baseUrl().toUtf8());
        auto w = openedWindow();
        QCOMPARE(status(*w), QStringLiteral("  Opened"));
        // Two counts are taken because the relay records a request only once events have run,
        // while a reply object appears the moment the window sends something.
        const int sent = wire.requests.size();
        const int pending = w->findChildren<QNetworkReply *>().size();
        docCombo(*w)->setCurrentIndex(0); // already open
        // A request would have made its reply at once; no event has run since.
        QCOMPARE(w->findChildren<QNetworkReply *>().size(), pending);
        QCOMPARE(wire.requests.size(), sent);
    }

    void failedOpenKeepsSheetHistoryAndDocument()
    {
        seed(QStringLiteral("Other"), {});
        seed(QStringLiteral("Mine"), {{QStringLiteral("A1"), QStringLiteral("1")}});
        QCOMPARE(listed().at(0).toObject().value(QStringLiteral("title")).toString(), QStringLiteral("Mine"));
        auto w = openedWindow();
        QCOMPARE(status(*w), QStringLiteral("  Opened"));
        const QString open = docId(*w);
        type(*w, 0, 0, QStringLiteral("5"));
        w->save();
        QTRY_COMPARE(status(*w), QStringLiteral("  Saved"));
        // One saved edit and one unsaved: the failed opens below have to keep the open document,
        // its text and the undo steps of both.
        type(*w, 1, 0, QStringLiteral("6")); // saved, then edited again
        const auto undo = model(*w).undoStack();

        qputenv("ZENTORIA_API", "http://127.0.0.1:9");
        // Discard lets the change go ahead, yet the edits may be dropped only once the other
        // workbook has really arrived, and here it does not.
        answerNextBox(QMessageBox::Discard);
        docCombo(*w)->setCurrentIndex(1);
        QTRY_COMPARE(status(*w), QStringLiteral("  Couldn't open the workbook. Check your connection."));
        QCOMPARE(docId(*w), open);
        // Choosing the entry had already moved the list to "Other", so a failed open has to move
        // it back.
        QCOMPARE(docCombo(*w)->currentText(), QStringLiteral("Mine"));
        QCOMPARE(model(*w).cells().value(QStringLiteral("A2")), QStringLiteral("6"));
        QCOMPARE(model(*w).undoStack().size(), undo.size());
        QCOMPARE(shown(*w, 1, 0), QStringLiteral("6"));

        // An id the service does not know keeps everything too, and says so.
        qputenv("ZENTORIA_API", server.baseUrl().toUtf8());
        statusLabel(*w)->clear();
        // Called directly, since the list offers only ids that the service knows.
        w->openDoc(QStringLiteral("no-such-document"));
        QTRY_COMPARE(status(*w), QStringLiteral("  Couldn't open the workbook: it is no longer on the service."));
        QCOMPARE(docId(*w), open);
        QCOMPARE(model(*w).cells().value(QStringLiteral("A2")), QStringLiteral("6"));
    }

    void failedSaveIsReportedAndKeepsTheEditsUnsaved()
    {
        seed(QStringLiteral("Mine"), {});
        auto w = openedWindow();
        QCOMPARE(status(*w), QStringLiteral("  Opened"));
        type(*w, 0, 0, QStringLiteral("x"));
        // Changed after the workbook has opened, so that it is the save and not the open that
        // fails.
        qputenv("ZENTORIA_API", "http://127.0.0.1:9");
        w->save();
        QTRY_COMPARE(status(*w), QStringLiteral("  Couldn't save the workbook. Check your connection."));
        QVERIFY(w->hasUnsavedChanges());
    }

    // The question before edits would be lost: closing, opening another document.
    void unsavedChangesQuestion_data()
    {
        QTest::addColumn<QString>("action"); // "close" or "open"
        QTest::addColumn<int>("answer");
        // goesOn says whether the action was carried out, and stored whether the edit reached the
        // service. They differ for Discard, which goes on without storing.
        QTest::addColumn<bool>("goesOn");
        QTest::addColumn<bool>("stored");
        QTest::newRow("close, Cancel") << "close" << int(QMessageBox::Cancel) << false << false;
        QTest::newRow("close, Discard") << "close" << int(QMessageBox::Discard) << true << false;
        QTest::newRow("close, Save") << "close" << int(QMessageBox::Save) << true << true;
        QTest::newRow("open, Cancel") << "open" << int(QMessageBox::Cancel) << false << false;
        QTest::newRow("open, Discard") << "open" << int(QMessageBox::Discard) << true << false;
        QTest::newRow("open, Save") << "open" << int(QMessageBox::Save) << true << true;
    }
    void unsavedChangesQuestion()
    {
        QFETCH(QString, action);
        QFETCH(int, answer);
        QFETCH(bool, goesOn);
        QFETCH(bool, stored);
        seed(QStringLiteral("Other"), {});
        seed(QStringLiteral("Mine"), {});
        // "Mine" was seeded last, so it is at position 0 and is the workbook the window opens and
        // edits.
        const QString mine = listedId(0);
        const QString other = listedId(1);
        auto w = openedWindow();
        QCOMPARE(status(*w), QStringLiteral("  Opened"));
        type(*w, 0, 0, QStringLiteral("edit"));

        const auto box = answerNextBox(QMessageBox::StandardButton(answer));
        bool wentOn = false;
        if (action == QLatin1String("close")) {
            // close() returns false when the window refuses to close, which is how Cancel shows.
            wentOn = w->close();
        } else {
            docCombo(*w)->setCurrentIndex(1);
            // The other document arrives over the network, so a change that should happen is
            // waited for. After Cancel there is nothing to wait for, and the id is compared at
            // once.
            if (goesOn)
                QTRY_COMPARE(docId(*w), other);
            wentOn = docId(*w) == other;
            // Whatever the answer, the list has to point at the document that is really open,
            // which after Cancel means it has gone back to "Mine".
            QCOMPARE(docCombo(*w)->currentData().toString(), docId(*w));
        }
        QVERIFY(box->asked);
        QCOMPARE(box->title, QStringLiteral("Zentoria Vadide"));
        QCOMPARE(box->text, QStringLiteral("This workbook has changes that are not saved."));
        QCOMPARE(wentOn, goesOn);
        QCOMPARE(storedCells(mine).value(QStringLiteral("A1")), stored ? QStringLiteral("edit") : QString());
        // Checked when the action was called off: the edit then has to be in the sheet still.
        if (!goesOn)
            QCOMPARE(model(*w).cells().value(QStringLiteral("A1")), QStringLiteral("edit"));
    }

    // A workbook another client wrote, with what this program does not show: all of it comes back
    // from an open, an edit and a save, beside the edit.
    void contentShownOnlyElsewhereSurvivesASave()
    {
        // Four things a save could lose: a member beside "v" (the note on A1), the cells AA1 and
        // A60, and the whole second sheet.
        const QJsonObject content = QJsonDocument::fromJson(R"j({"sheets":[
            {"name":"Sheet1","cells":{"A1":{"v":"1","note":"checked"},"AA1":{"v":"beyond Z"},"A60":{"v":"=A1*60"}}},
            {"name":"Second","cells":{"B2":{"v":"there"}}}]})j")
                                        .object();
        // Posted directly because seed() takes a plain map of cell texts, which cannot express a
        // note or a second sheet.
        const QString id = ApiClient(server.baseUrl(), Session::token)
                               .post(QStringLiteral("/api/documents"),
                                     {{QStringLiteral("app"), QStringLiteral("sheets")},
                                      {QStringLiteral("title"), QStringLiteral("Shared")},
                                      {QStringLiteral("content"), content}})
                               .json.value(QStringLiteral("id"))
                               .toString();
        auto w = openedWindow();
        QCOMPARE(docId(*w), id);
        QCOMPARE(status(*w), QStringLiteral("  Opened. This workbook has parts shown only in other clients."));
        QCOMPARE(shown(*w, 0, 0), QStringLiteral("1"));
        type(*w, 1, 1, QStringLiteral("=A1+1"));
        w->save();
        QTRY_COMPARE(status(*w), QStringLiteral("  Saved"));
        // toArray() and toObject() return copies, so after B2 is added, each level has to be put
        // back into the one above it: cells into the sheet, the sheet into the array, the array
        // into the content.
        QJsonObject expected = content;
        QJsonArray sheets = expected.value(QStringLiteral("sheets")).toArray();
        QJsonObject first = sheets.at(0).toObject();
        QJsonObject cells = first.value(QStringLiteral("cells")).toObject();
        cells.insert(QStringLiteral("B2"), QJsonObject{{QStringLiteral("v"), QStringLiteral("=A1+1")}});
        first.insert(QStringLiteral("cells"), cells);
        sheets.replace(0, first);
        expected.insert(QStringLiteral("sheets"), sheets);
        // Compares the complete content, so anything lost, added or altered apart from B2 fails.
        QCOMPARE(storedContent(server, id), expected);
    }

    // A workbook renamed in the window is stored under its new name, with what it holds, and the
    // list and the title say so.
    void renameIsStoredAndListed()
    {
        const QString id = seed(QStringLiteral("Old name"), {{QStringLiteral("A1"), QStringLiteral("1")}});
        auto w = openedWindow();
        QCOMPARE(docId(*w), id);
        QCOMPARE(w->windowTitle(), QStringLiteral("Old name \u2013 Zentoria Vadide"));
        // An edit that is still unsaved when the rename happens. The rename stores the sheet as
        // well, so B1 has to be on the service afterwards and nothing may be left unsaved.
        type(*w, 0, 1, QStringLiteral("edited"));
        // Arranged before renameWorkbook() is called, so that the name is filled in and accepted
        // when the dialog opens. Other modal widgets are ignored.
        whenModal(w.get(), [](QWidget *modal) {
            if (auto *dialog = qobject_cast<QInputDialog *>(modal)) {
                dialog->setTextValue(QStringLiteral("Budget 2027"));
                dialog->accept();
            }
        });
        w->renameWorkbook();
        QTRY_COMPARE(status(*w), QStringLiteral("  Saved"));
        QCOMPARE(listed().at(0).toObject().value(QStringLiteral("title")).toString(), QStringLiteral("Budget 2027"));
        QCOMPARE(docCombo(*w)->currentText(), QStringLiteral("Budget 2027"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Budget 2027 \u2013 Zentoria Vadide"));
        QCOMPARE(storedCells(id).value(QStringLiteral("B1")), QStringLiteral("edited"));
        QVERIFY(!w->hasUnsavedChanges());
    }

    // Undo back to what was opened leaves nothing unsaved; typing the old text again is an edit.
    void noQuestionAfterUndoingBackToWhatWasOpened()
    {
        seed(QStringLiteral("Mine"), {{QStringLiteral("A1"), QStringLiteral("1")}});
        auto w = openedWindow();
        QCOMPARE(status(*w), QStringLiteral("  Opened"));
        type(*w, 0, 0, QStringLiteral("2"));
        QVERIFY(w->hasUnsavedChanges());
        // One undo takes A1 from "2" back to the "1" it was opened with, so the window has to
        // count as saved again although edits took place.
        w->undo();
        QVERIFY(!w->hasUnsavedChanges());
        // A box that ought not to appear. Should it come, Cancel would keep the window open, so
        // close() would fail as well as the check on asked.
        const auto box = answerNextBox(QMessageBox::Cancel);
        QVERIFY(w->close());
        QVERIFY(!box->asked);
        box->expired = true;
    }

    void failedSaveFromTheQuestionKeepsTheWindow()
    {
        seed(QStringLiteral("Mine"), {});
        auto w = openedWindow();
        QCOMPARE(status(*w), QStringLiteral("  Opened"));
        type(*w, 0, 0, QStringLiteral("edit"));
        qputenv("ZENTORIA_API", "http://127.0.0.1:9");
        // Two boxes in turn: Save answers the question about the changes, the save fails, and
        // Cancel answers the box that reports it, so close() has to return false.
        const auto boxes = answerBoxes({QStringLiteral("Save"), QStringLiteral("Cancel")});
        QVERIFY(!w->close());
        QCOMPARE(*boxes,
                 QStringList({QStringLiteral("This workbook has changes that are not saved."),
                              QStringLiteral("The workbook could not be saved.")}));
        QCOMPARE(status(*w), QStringLiteral("  Couldn't save the workbook. Check your connection."));
        QVERIFY(w->hasUnsavedChanges());
    }

    // Text typed while a document is on its way is never replaced without the user's choice.
    void lateOpenAsksBeforeReplacingEdits_data()
    {
        QTest::addColumn<bool>("atStart"); // the first open, or one chosen later from the list
        QTest::addColumn<QString>("answer");
        // Two moments times three answers make six rows, named for example "start-up, Cancel" and
        // "later, Save".
        for (const bool atStart : {true, false}) {
            for (const QString &answer : {QStringLiteral("Cancel"), QStringLiteral("Discard"), QStringLiteral("Save")})
                QTest::addRow("%s, %s", atStart ? "start-up" : "later", qPrintable(answer)) << atStart << answer;
        }
    }
    void lateOpenAsksBeforeReplacingEdits()
    {
        QFETCH(bool, atStart);
        QFETCH(QString, answer);
        seed(QStringLiteral("Other"), {{QStringLiteral("A1"), QStringLiteral("other")}});
        seed(QStringLiteral("Mine"), {{QStringLiteral("A1"), QStringLiteral("mine")}});
        const QString mine = listedId(0);
        const QString other = listedId(1);
        // The document held back is the one on its way in: position 0 at start-up, or the second
        // entry once the first is open.
        const QString slow = atStart ? mine : other;
        FakeService wire;
        QVERIFY(wire.listen());
        auto gate = std::make_shared<Gate>();
        // Holds the request that fetches this one document and lets everything else pass, so the
        // list, the other document and a save still go through while it waits.
        gate->holds = [slow](const FakeRequest &request) {
            return request.method == "GET" && request.path == QStringLiteral("/api/documents/") + slow;
        };
        relay(wire, server.baseUrl(), gate);
        qputenv("ZENTORIA_API", wire.baseUrl().toUtf8());

        MainWindow w;
        w.show();
        // The edit is made while the document is held back, then the document goes on its way.
        const auto boxes = std::make_shared<QStringList>();
        // A plain pointer: the gate owning a lambda that owns the gate would never be freed.
        gate->whileHeld = [&w, held = gate.get(), boxes, answer] {
            // Row 4, column 1 is B5, a cell that neither seeded document uses, so finding it later
            // shows where the edit went.
            type(w, 4, 1, QStringLiteral("typed"));
            // The answer is in place before the gate opens, because the question comes when the
            // document arrives.
            answerBoxesInto(boxes, {answer});
            held->open = true;
        };
        // Stays empty in the start-up rows, where no document is open yet; the Cancel checks then
        // expect an empty id and no current entry in the list.
        QString before; // the open document while the other is on its way
        if (!atStart) {
            QTRY_COMPARE_WITH_TIMEOUT(status(w), QStringLiteral("  Opened"), 10000);
            // Read before the other entry is chosen, so that it names the document the edit
            // belongs to.
            before = docId(w);
            docCombo(w)->setCurrentIndex(1);
        }
        QTRY_COMPARE_WITH_TIMEOUT(boxes->size(), 1, 10000);
        QCOMPARE(boxes->first(), QStringLiteral("This workbook has changes that are not saved."));

        if (answer == QLatin1String("Cancel")) {
            QTRY_COMPARE(status(w), QStringLiteral("  Kept your edits; the other workbook was not opened."));
            QCOMPARE(docId(w), before);
            QCOMPARE(model(w).cells().value(QStringLiteral("B5")), QStringLiteral("typed"));
            QCOMPARE(shown(w, 4, 1), QStringLiteral("typed"));
            QCOMPARE(docCombo(w)->currentData().toString(), before);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(docId(w), slow, 10000);
        // Discard and Save both end with the arriving document on the sheet. The whole map is
        // compared, so the typed B5 must not have been mixed into it.
        QCOMPARE(model(w).cells(), storedCells(slow));
        if (answer == QLatin1String("Discard"))
            return;
        // Saved where the edit was made: the document open then, or a new one at start-up.
        QString savedTo = before;
        // At start-up the edit belonged to no document, so Save has to create one. It is found as
        // the listed id that is neither of the two seeded; in the later rows savedTo keeps its
        // value.
        for (const QJsonValue &entry : listed()) {
            const QString id = entry.toObject().value(QStringLiteral("id")).toString();
            if (atStart && id != mine && id != other)
                savedTo = id;
        }
        QCOMPARE(storedCells(savedTo).value(QStringLiteral("B5")), QStringLiteral("typed"));
    }

    // Two programs on one document: the second save is refused and the user chooses.
    // Two programs on one workbook, each saving cells the other did not touch: both keep their
    // edits without a question, whether the service names revisions or not, and a workbook just
    // made with New included.
    void twoDevicesEditingDifferentCellsBothKeepTheirEdits_data()
    {
        QTest::addColumn<bool>("revisions"); // the service sends ETags
        QTest::addColumn<bool>("made"); // the workbook was made by New in the first program
        QTest::newRow("with revisions") << true << false;
        QTest::newRow("a new workbook's first save") << true << true;
        QTest::newRow("a service without revisions") << false << false;
    }
    void twoDevicesEditingDifferentCellsBothKeepTheirEdits()
    {
        QFETCH(bool, revisions);
        QFETCH(bool, made);
        // Not const, because the rows that use New put the new workbook's id here and carry on
        // with that one.
        QString id = seed(QStringLiteral("Shared"), {{QStringLiteral("A1"), QStringLiteral("1")}});
        FakeService wire;
        QVERIFY(wire.listen());
        // No gate is passed, so nothing is held back. The last argument decides whether the
        // programs get to see revisions.
        relay(wire, server.baseUrl(), {}, revisions);
        qputenv("ZENTORIA_API", wire.baseUrl().toUtf8());
        auto first = openedWindow();
        if (made) {
            first->newDoc();
            QTRY_VERIFY(docId(*first) != id && !docId(*first).isEmpty());
            id = docId(*first);
        }
        auto second = openedWindow();
        if (made) {
            QTRY_COMPARE(docCombo(*second)->count(), 2);
            // The entry is looked up by its id, so the test does not depend on which of the two
            // workbooks is listed first.
            docCombo(*second)->setCurrentIndex(docCombo(*second)->findData(id));
            QTRY_COMPARE(docId(*second), id);
        }
        QCOMPARE(docId(*first), id);
        // Row 19 is A20; the edits that follow go to A21 and A22, so the two programs never touch
        // the same cell.
        type(*second, 19, 0, QStringLiteral("theirs"));
        second->save();
        QTRY_COMPARE(status(*second), QStringLiteral("  Saved"));

        // A question would hold the save in its box, and the status would never come.
        type(*first, 20, 0, QStringLiteral("mine"));
        first->save();
        // This status, in place of the plain "Saved", shows that the save noticed the other
        // program's change and took it in.
        QTRY_COMPARE(status(*first), QStringLiteral("  Saved, with changes from another device"));
        QCOMPARE(storedCells(id).value(QStringLiteral("A20")), QStringLiteral("theirs"));
        QCOMPARE(storedCells(id).value(QStringLiteral("A21")), QStringLiteral("mine"));
        // The merge has to reach the sheet of the program that saved as well as the service, so
        // A20 appears here without the workbook being opened again.
        QCOMPARE(model(*first).cells(), storedCells(id));
        QCOMPARE(shown(*first, 19, 0), QStringLiteral("theirs"));
        QVERIFY(!first->hasUnsavedChanges());

        // And the other way round.
        type(*second, 21, 0, QStringLiteral("again"));
        second->save();
        QTRY_COMPARE(status(*second), QStringLiteral("  Saved, with changes from another device"));
        // A20, A21 and A22 make three; the seeded workbook has its A1 besides, which makes four.
        QCOMPARE(storedCells(id).size(), made ? 3 : 4);
        QCOMPARE(model(*second).cells(), storedCells(id));
    }

    // The same cell changed differently on two devices is the one case that asks.
    void theSameCellChangedDifferentlyAsks_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("cancel") << QStringLiteral("Cancel");
        QTest::newRow("overwrite") << QStringLiteral("Overwrite with my version");
        QTest::newRow("open theirs") << QStringLiteral("Open theirs");
    }
    void theSameCellChangedDifferentlyAsks()
    {
        QFETCH(QString, answer);
        const QString id = seed(QStringLiteral("Shared"), {{QStringLiteral("A1"), QStringLiteral("1")}});
        auto first = openedWindow();
        // Both windows open before either edits, so they start from the same stored content.
        auto second = openedWindow();
        QCOMPARE(docId(*first), id);
        QCOMPARE(docId(*second), id);
        // A21 is the cell both will change. A23 is changed here alone and shows what becomes of
        // edits that do not collide.
        type(*second, 20, 0, QStringLiteral("theirs"));
        type(*second, 22, 0, QStringLiteral("only theirs"));
        second->save();
        QTRY_COMPARE(status(*second), QStringLiteral("  Saved"));

        type(*first, 20, 0, QStringLiteral("mine"));
        const auto boxes = answerBoxes({answer});
        first->save();
        // The question comes once the service has answered the save, so it has to be waited for.
        QTRY_COMPARE(boxes->size(), 1);
        QCOMPARE(boxes->first(), QStringLiteral("This workbook was changed on another device after you opened it."));

        if (answer == QLatin1String("Cancel")) {
            QTRY_COMPARE(status(*first), QStringLiteral("  Not saved: the workbook was changed on another device."));
            // Cancel leaves both sides as they were: "theirs" on the service, "mine" still unsaved
            // in this window.
            QCOMPARE(storedCells(id).value(QStringLiteral("A21")), QStringLiteral("theirs"));
            QCOMPARE(model(*first).cells().value(QStringLiteral("A21")), QStringLiteral("mine"));
            QVERIFY(first->hasUnsavedChanges());
        } else if (answer == QLatin1String("Overwrite with my version")) {
            // Mine where both changed the cell, theirs everywhere else.
            QTRY_COMPARE(status(*first), QStringLiteral("  Saved, with changes from another device"));
            QCOMPARE(storedCells(id).value(QStringLiteral("A21")), QStringLiteral("mine"));
            QCOMPARE(storedCells(id).value(QStringLiteral("A23")), QStringLiteral("only theirs"));
            QCOMPARE(storedCells(id), model(*first).cells());
            // The other program's cell is now changed under it: its next edit of it asks in turn.
            type(*second, 20, 0, QStringLiteral("again"));
            // The second program last saw its own "theirs" in A21, and the service now holds
            // "mine", so its new text "again" collides in the same way. Cancel then leaves the
            // service's text alone.
            const auto again = answerBoxes({QStringLiteral("Cancel")});
            second->save();
            QTRY_COMPARE(status(*second), QStringLiteral("  Not saved: the workbook was changed on another device."));
            QCOMPARE(again->size(), 1);
            QCOMPARE(storedCells(id).value(QStringLiteral("A21")), QStringLiteral("mine"));
        } else {
            QTRY_COMPARE(status(*first), QStringLiteral("  Opened"));
            QCOMPARE(model(*first).cells(), storedCells(id));
            QVERIFY(!first->hasUnsavedChanges());
            // Opening the other version takes this window's edits off the sheet, so they have to
            // be found on this computer, kept as set aside rather than as unsaved.
            const QList<RecoveryStore::Entry> kept = RecoveryStore().entriesFor(id);
            QCOMPARE(kept.size(), 1);
            QCOMPARE(kept.first().kind, RecoveryStore::Kind::SetAside);
            QCOMPARE(Workbook::read(kept.first().content).sheets.first().cells.value(QStringLiteral("A21")),
                     QStringLiteral("mine"));
            // Offered again the next time the document opens.
            const auto offer = answerBoxes({QStringLiteral("Restore")});
            MainWindow third;
            QTRY_COMPARE(offer->size(), 1);
            QCOMPARE(offer->first(), QStringLiteral("Changes to \u201CShared\u201D were not saved."));
            // Just the beginning is compared, since the message goes on after these words.
            QTRY_VERIFY(status(third).startsWith(QStringLiteral("  Restored the changes kept on")));
            QCOMPARE(docId(third), id);
            // Restoring brings back the sheet as it was set aside, not a merge with the stored
            // one, and the restored cells count as unsaved. The entry was copied into kept above,
            // so it can still be compared after the store has let go of it.
            QCOMPARE(model(third).cells(), Workbook::read(kept.first().content).sheets.first().cells);
            QVERIFY(third.hasUnsavedChanges());
            // The set-aside entry has to be gone. An entry of the unsaved kind may already have
            // taken its place, as the restored cells are themselves unsaved, so both outcomes are
            // accepted.
            QVERIFY(RecoveryStore().entriesFor(id).isEmpty()
                    || RecoveryStore().entriesFor(id).first().kind == RecoveryStore::Kind::Unsaved);
        }
    }

    // A failed save says what went wrong, keeps the edits, and a service that sends no revision
    // is sent no If-Match.
    void failedSaveSaysWhatWentWrong_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("too large") << 413 << "  This workbook is too large to save.";
        QTest::newRow("signed out") << 401 << "  Couldn't save the workbook: your session has ended. Sign in again.";
        QTest::newRow("gone") << 404 << "  Couldn't save the workbook: it is no longer on the service.";
        QTest::newRow("service fault")
            << 503 << "  Couldn't save the workbook: the service has a problem (HTTP 503). Try again later.";
        QTest::newRow("refused") << 400 << "  Couldn't save the workbook: the service refused it (HTTP 400).";
        // Code 0 is not an HTTP status; the fake takes it to mean that no answer comes at all.
        QTest::newRow("stalled") << 0 << "  Couldn't save the workbook. Check your connection.";
    }
    void failedSaveSaysWhatWentWrong()
    {
        QFETCH(int, code);
        QFETCH(QString, message);
        FakeService fake;
        QVERIFY(fake.listen());
        // The service is played entirely by the fake here, so each row can choose how the save is
        // refused while the list and the open still succeed.
        fake.respond = [code](const FakeRequest &request) {
            // The question mark sets the list request apart from requests for a single document,
            // whose path goes on with a slash.
            if (request.path.startsWith(QStringLiteral("/api/documents?")))
                return json({{QStringLiteral("documents"),
                              QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("d1")},
                                                     {QStringLiteral("title"), QStringLiteral("Plain")}}}}});
            // A GET that gets this far is for the document itself, which opens empty. What is
            // left, the save among it, is refused below.
            if (request.method == "GET")
                return json({{QStringLiteral("content"), Workbook::empty()}});
            FakeResponse refusal = json({{QStringLiteral("detail"), QStringLiteral("no")}}, code);
            refusal.never = code == 0; // a service that falls silent
            return refusal;
        };
        qputenv("ZENTORIA_API", fake.baseUrl().toUtf8());
        // Half a second, so the row without an answer runs into the time limit well within the
        // time QTRY_COMPARE waits.
        Session::timeoutMs = 500;
        MainWindow w;
        QTRY_COMPARE(status(w), QStringLiteral("  Opened"));
        type(w, 0, 0, QStringLiteral("kept"));
        w.save();
        QTRY_COMPARE(status(w), message);
        // The edits stay unsaved, and kept on this computer, until a save stores them.
        QVERIFY(w.hasUnsavedChanges());
        // The copy on this computer may be written some time after the edit, so it is waited for
        // too.
        QTRY_COMPARE_WITH_TIMEOUT(RecoveryStore().entriesFor(QStringLiteral("d1")).size(), 1, 5000);
        QCOMPARE(RecoveryStore().entriesFor(QStringLiteral("d1")).first().content, model(w).workbook());
        // The same path was used to open the document, so the save is the last entry and not the
        // first.
        const QList<FakeRequest> puts = fake.to(QStringLiteral("/api/documents/d1"));
        QCOMPARE(puts.last().method, QByteArray("PUT"));
        QVERIFY(!puts.last().hasHeader("If-Match"));
    }

    // The largest workbook the sheet can hold: every cell at the longest text, in characters the
    // body must escape.
    void fullSheetOfLongestTextsSaves()
    {
        const QString id = seed(QStringLiteral("Big"), {});
        auto w = openedWindow();
        QCOMPARE(docId(*w), id);
        SheetModel::Map cells;
        for (int row = 0; row < Geometry::kRows; ++row)
            for (int col = 0; col < Geometry::kColumns; ++col)
                cells.insert(cellKey(row, col), QString(Geometry::kMaxCellText, QChar(u'\u0001')));
        // Puts the cells in as one content, which spares the test from typing them one at a time.
        model(*w).restore(Workbook::write(cells));
        const QString before = status(*w);
        w->save();
        // Waits for any change of status and not just for "Saved", so a refused save ends the wait
        // at once and its message shows in the next comparison. The limit is two minutes because
        // the body is so large.
        QVERIFY2(waitUntil([&] { return status(*w) != before; }, 120000), "the save never ended");
        QCOMPARE(status(*w), QStringLiteral("  Saved"));
        // Reads the whole sheet back, so a text that was cut short or escaped wrongly would be
        // found.
        QCOMPARE(storedCells(id), cells);
    }
};

// As with any Q_OBJECT class defined in a .cpp file, the generated moc source has to be included
// after the class, which is why it comes last.
QTEST_MAIN(TestDocuments)
#include "tst_documents.moc"
