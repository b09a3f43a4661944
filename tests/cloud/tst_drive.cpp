// The file-store dialog against the real service: the listing, the empty state, the exact
// import and save bodies, Open, double-click and Cancel, the time-out, and the window's Drive
// button that opens an imported file after asking about unsaved edits.
#include "tests/cloud/cloudfixture.h"

#include "app/mainwindow.h"
#include "cloud/drivedialog.h"
#include "model/workbook.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QJsonArray>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace CloudFixture;

namespace {

// What the dialog looked like when it came up.
struct Seen {
    // Stays false when the modal that came up was not a QDialog, and the fields below then keep
    // their defaults, so tests check it before trusting the rest.
    bool shown = false;
    QString title;
    QSize size;
    QStringList items;
    QStringList ids;
    // Text of the first QLabel in the dialog. findChild also finds hidden widgets, so this alone
    // does not show that the label was on screen; listVisible tells the two states apart.
    QString emptyText;
    bool listVisible = false;
    bool saveEnabled = false;
    QStringList buttons;
    // Set only by "open" and "focus, then open": whether the dialog was still up after Open was
    // clicked with no row chosen.
    bool openWithoutItemKeptOpen = false;
    bool currentAfterFocus = false;
};

// Matches the exact text among children at any depth and returns the first hit, or null. It serves
// the main window's Drive button as well as the dialog's own buttons.
QPushButton *buttonNamed(QWidget *dialog, const QString &text)
{
    for (QPushButton *button : dialog->findChildren<QPushButton *>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// Records the dialog, then does what is asked: "open" row 0 with the Open button, "double-click"
// row 0, "save", or "cancel".
std::shared_ptr<Seen> driveDialog(const QString &what)
{
    // Shared because the handler fills it after this function has returned. The caller arms the
    // handler first, then shows the dialog, and reads the record once the dialog has closed.
    auto seen = std::make_shared<Seen>();
    whenModal(qApp, [seen, what](QWidget *modal) {
        auto *dialog = qobject_cast<QDialog *>(modal);
        if (!dialog)
            return;
        seen->shown = true;
        seen->title = dialog->windowTitle();
        seen->size = dialog->size();
        auto *list = dialog->findChild<QListWidget *>();
        // The null test sits in the loop condition, so a dialog without a list simply leaves items
        // and ids empty.
        for (int i = 0; list && i < list->count(); ++i) {
            seen->items << list->item(i)->text();
            seen->ids << list->item(i)->data(Qt::UserRole).toString();
        }
        // Has to be read while the dialog is up, since isVisible() is false for every child once
        // the dialog is hidden.
        seen->listVisible = list && list->isVisible();
        if (auto *label = dialog->findChild<QLabel *>())
            seen->emptyText = label->text();
        auto *box = dialog->findChild<QDialogButtonBox *>();
        // The box places buttons by role, so each is recorded with its role.
        for (QAbstractButton *button : box->buttons())
            seen->buttons << QStringLiteral("%1:%2").arg(button->text()).arg(int(box->buttonRole(button)));
        QPushButton *save = buttonNamed(dialog, QStringLiteral("Save current to Drive"));
        seen->saveEnabled = save && save->isEnabled();

        if (what == QLatin1String("open")) {
            // Row -1 clears the current item, so the first click on Open has nothing to act on.
            // The flag is read before the second click, which opens row 0.
            list->setCurrentRow(-1);
            buttonNamed(dialog, QStringLiteral("Open"))->click();
            seen->openWithoutItemKeptOpen = dialog->isVisible();
            list->setCurrentRow(0);
            buttonNamed(dialog, QStringLiteral("Open"))->click();
        } else if (what == QLatin1String("focus, then open")) {
            // What a user's Tab into the list does: its first row becomes current, unselected.
            QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
            // sendEvent delivers synchronously, so the list has already reacted when its current
            // item is read on the next line.
            QApplication::sendEvent(list, &focusIn);
            seen->currentAfterFocus = list->currentItem() != nullptr;
            buttonNamed(dialog, QStringLiteral("Open"))->click();
            seen->openWithoutItemKeptOpen = dialog->isVisible();
            // The click on Open is expected to leave the dialog up, so Cancel is what ends it and
            // lets the test go on.
            box->button(QDialogButtonBox::Cancel)->click();
        } else if (what == QLatin1String("double-click")) {
            list->setCurrentRow(0);
            // Emits the signal itself instead of simulating mouse events, so this covers the
            // dialog's reaction to a double-click, not the list's detection of one.
            emit list->itemDoubleClicked(list->item(0));
        } else if (what == QLatin1String("save")) {
            save->click();
        } else {
            // Every word not matched above lands here, so a mistyped action cancels the dialog
            // instead of failing.
            box->button(QDialogButtonBox::Cancel)->click();
        }
    });
    return seen;
}

}

// Two routes lead to the server. The dialog and the window use the address in ZENTORIA_API, which
// is the recording relay, while seeding and checking go straight to the server through api(). Only
// the first kind appears in wire.requests, so request counts are not disturbed by a test's own
// set-up.
class TestDrive : public QObject {
    Q_OBJECT

    Suite suite;
    // Bound to a member of suite, so suite must stay declared above it: members are initialised in
    // declaration order.
    ServerProcess &server = suite.server;
    FakeService wire; // a recording relay to the real server

    // Built anew on each call, so it carries the token Session holds at that moment rather than
    // one from an earlier test.
    ApiClient api() const { return ApiClient(server.baseUrl(), Session::token); }

    QString seed(const QString &title, const QHash<QString, QString> &cells) const
    {
        return seedDocument(server, title, cells);
    }

    // Asks with the same app filter as the dialog, in the service's own order. A reply without a
    // "files" array gives an empty array.
    QJsonArray files() const
    {
        return api().get(QStringLiteral("/api/drive/files?app=sheets")).json.value(QStringLiteral("files")).toArray();
    }

    // Puts document docId into the drive as a file titled title; returns the file's id.
    QString driveFile(const QString &docId, const QString &title) const
    {
        // The result is an empty string when the reply has no "id".
        return api()
            .post(QStringLiteral("/api/drive/save"),
                  {{QStringLiteral("doc_id"), docId}, {QStringLiteral("title"), title}})
            .json.value(QStringLiteral("id"))
            .toString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(suite.start(), qPrintable(server.errorString()));
        QVERIFY(wire.listen());
        relay(wire, server.baseUrl());
    }
    void init()
    {
        QVERIFY(suite.freshAccount(QStringLiteral("drive")));
        // Set again before every data row, because oddTitlesAndFailures points the variable at a
        // service that lives only as long as that test.
        qputenv("ZENTORIA_API", wire.baseUrl().toUtf8());
        wire.requests.clear();
    }

    void emptyDriveShowsTheLabelAndSaveFollowsTheOpenDocument_data()
    {
        QTest::addColumn<bool>("docOpen");
        QTest::newRow("no document open: Save disabled") << false;
        QTest::newRow("document open: Save enabled") << true;
    }
    void emptyDriveShowsTheLabelAndSaveFollowsTheOpenDocument()
    {
        QFETCH(bool, docOpen);
        QWidget window;
        const auto seen = driveDialog(QStringLiteral("cancel"));
        // An empty document id is what stands for "no document open". The id "d1" need not exist
        // on the server, because Cancel never sends it.
        DriveDialog::show(&window, QStringLiteral("sheets"), docOpen ? QStringLiteral("d1") : QString(),
                          QStringLiteral("T"), {});
        QVERIFY(seen->shown);
        QCOMPARE(seen->title, QStringLiteral("Drovella"));
        QCOMPARE(seen->size, QSize(430, 460));
        QCOMPARE(seen->emptyText, QStringLiteral("No files in your Drovella yet."));
        QVERIFY(!seen->listVisible);
        // The button box orders its buttons by platform convention, so the list is sorted before
        // comparing. With Qt's role values the expected entries are "Cancel:1", "Open:0" and "Save
        // current to Drive:3".
        QStringList buttons = seen->buttons;
        buttons.sort();
        QCOMPARE(buttons,
                 QStringList({QStringLiteral("Cancel:%1").arg(int(QDialogButtonBox::RejectRole)),
                              QStringLiteral("Open:%1").arg(int(QDialogButtonBox::AcceptRole)),
                              QStringLiteral("Save current to Drive:%1").arg(int(QDialogButtonBox::ActionRole))}));
        QCOMPARE(seen->saveEnabled, docOpen);

        QCOMPARE(wire.requests.size(), 1); // the listing only; Cancel sends nothing
        QCOMPARE(wire.requests[0].method, QByteArray("GET"));
        QCOMPARE(wire.requests[0].path, QStringLiteral("/api/drive/files?app=sheets"));
        QCOMPARE(wire.requests[0].header("Authorization"), QByteArray("Bearer ") + Session::token.toUtf8());
    }

    void saveCurrentSendsTheExactBodyAndTheFileIsListed_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("sent");
        QTest::newRow("titled") << "Budget"
                                << "Budget";
        QTest::newRow("empty title sent as Untitled") << ""
                                                      << "Untitled";
    }
    void saveCurrentSendsTheExactBodyAndTheFileIsListed()
    {
        QFETCH(QString, title);
        QFETCH(QString, sent);
        // The document's own title differs from both expected titles, so a match proves that the
        // title sent comes from the argument to show().
        const QString doc = seed(QStringLiteral("whatever"), {{QStringLiteral("A1"), QStringLiteral("7")}});
        QWidget window;
        const auto seen = driveDialog(QStringLiteral("save"));
        DriveDialog::show(&window, QStringLiteral("sheets"), doc, title, {});
        QVERIFY(seen->saveEnabled);
        // Filtered by path, since the relay also records the dialog's listing request.
        const QList<FakeRequest> saves = wire.to(QStringLiteral("/api/drive/save"));
        QCOMPARE(saves.size(), 1);
        QCOMPARE(saves[0].method, QByteArray("POST"));
        QCOMPARE(saves[0].header("Content-Type"), QByteArray("application/json"));
        // Compared byte for byte: compact JSON with doc_id before title. For the second row the
        // body ends in "title":"Untitled" although show() was given an empty title.
        QCOMPARE(saves[0].body,
                 QByteArray("{\"doc_id\":\"") + doc.toUtf8() + "\",\"title\":\"" + sent.toUtf8() + "\"}");
        // Read directly from the server, so this shows that the relayed save took effect. The
        // count is exactly one because init() makes a fresh account for each row.
        QCOMPARE(files().size(), 1);
        QCOMPARE(files()[0].toObject().value(QStringLiteral("title")).toString(), sent);
    }

    void openAndDoubleClickImportTheChosenFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Open button") << "open";
        QTest::newRow("double-click") << "double-click";
    }
    void openAndDoubleClickImportTheChosenFile()
    {
        QFETCH(QString, how);
        // A formula is used so that the check at the end can tell its text, "=1+1", from a
        // computed 2.
        const QString doc = seed(QStringLiteral("Source"), {{QStringLiteral("B2"), QStringLiteral("=1+1")}});
        driveFile(doc, QStringLiteral("First"));
        driveFile(doc, QStringLiteral("Second"));
        // The order is taken from the service rather than assumed, so the test holds whichever of
        // the two files is listed first.
        const QJsonArray listing = files();
        QWidget window;
        QStringList imported;
        const auto seen = driveDialog(how);
        DriveDialog::show(&window, QStringLiteral("sheets"), QString(), QString(),
                          [&imported](const QString &id) { imported << id; });
        QCOMPARE(seen->items.size(), 2);
        QVERIFY(seen->listVisible);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(seen->items[i], listing[i].toObject().value(QStringLiteral("title")).toString());
            QCOMPARE(seen->ids[i], listing[i].toObject().value(QStringLiteral("id")).toString());
        }
        // The double-click path never sets this flag, so it is checked for the Open button only.
        if (how == QLatin1String("open"))
            QVERIFY(seen->openWithoutItemKeptOpen);

        const QList<FakeRequest> imports = wire.to(QStringLiteral("/api/drive/import"));
        QCOMPARE(imports.size(), 1);
        QCOMPARE(imports[0].header("Content-Type"), QByteArray("application/json"));
        // One import naming row 0 also proves that the earlier click with no row chosen sent
        // nothing.
        QCOMPARE(imports[0].body, QByteArray("{\"file_id\":\"") + seen->ids[0].toUtf8() + "\"}");
        QCOMPARE(imported.size(), 1);
        // The callback receives the id of a document the import created, which is fetched to see
        // that the cell came across.
        const ApiReply made = api().get(QStringLiteral("/api/documents/") + imported[0]);
        QCOMPARE(made.status, 200);
        QCOMPARE(Workbook::read(made.json.value(QStringLiteral("content")).toObject())
                     .sheets.first()
                     .cells.value(QStringLiteral("B2")),
                 QStringLiteral("=1+1"));
    }

    void openWithNothingChosenDoesNothing()
    {
        const QString doc = seed(QStringLiteral("Source"), {{QStringLiteral("A1"), QStringLiteral("1")}});
        driveFile(doc, QStringLiteral("Only"));
        QWidget window;
        QStringList imported;
        const auto seen = driveDialog(QStringLiteral("focus, then open"));
        DriveDialog::show(&window, QStringLiteral("sheets"), QString(), QString(),
                          [&imported](const QString &id) { imported << id; });
        QVERIFY(seen->shown);
        // Guards the point of the test: a row is current but not selected, and Open must still do
        // nothing. Without a current row the test would pass even if Open went by the current
        // item.
        QVERIFY(seen->currentAfterFocus);
        QVERIFY(seen->openWithoutItemKeptOpen);
        QVERIFY(imported.isEmpty());
        QVERIFY(wire.to(QStringLiteral("/api/drive/import")).isEmpty());
    }

    // Listings the real service never sends.
    void oddTitlesAndFailures_data()
    {
        QTest::addColumn<QByteArray>("listing");
        QTest::addColumn<bool>("never");
        QTest::addColumn<QStringList>("items");
        // A missing title and the number 5 both show as "Untitled", but an empty string is a valid
        // title and is shown as it is.
        QTest::newRow("missing, non-text and empty titles")
            << QByteArray("{\"files\":[{\"id\":\"a\"},{\"id\":\"b\",\"title\":5},{\"id\":\"c\",\"title\":\"\"}]}")
            << false << QStringList({QStringLiteral("Untitled"), QStringLiteral("Untitled"), QString()});
        // An unreadable listing and one that times out are both expected to look like an empty
        // drive.
        QTest::newRow("not JSON") << QByteArray("oops") << false << QStringList();
        QTest::newRow("never answers") << QByteArray() << true << QStringList();
    }
    void oddTitlesAndFailures()
    {
        QFETCH(QByteArray, listing);
        QFETCH(bool, never);
        QFETCH(QStringList, items);
        FakeService fake;
        QVERIFY(fake.listen());
        // Answers every path alike, so the import or save that follows the listing gets the same
        // reply, or none in the "never answers" row.
        fake.respond = [=](const FakeRequest &) { return FakeResponse{200, listing, never, {}, {}}; };
        qputenv("ZENTORIA_API", fake.baseUrl().toUtf8());
        // Keeps the "never answers" row short: a request is given up after 300 ms.
        Session::timeoutMs = 300;
        QWidget window;
        QStringList imported;
        // Without rows there is nothing to open, so those cases press Save instead, which document
        // id "d1" makes possible.
        const auto seen = driveDialog(items.isEmpty() ? QStringLiteral("save") : QStringLiteral("open"));
        DriveDialog::show(&window, QStringLiteral("sheets"), QStringLiteral("d1"), QString(),
                          [&imported](const QString &id) { imported << id; });
        QVERIFY(seen->shown);
        QCOMPARE(seen->items, items);
        if (items.isEmpty())
            QCOMPARE(seen->emptyText, QStringLiteral("No files in your Drovella yet."));
        QVERIFY(imported.isEmpty()); // the import reply carries no "id"
    }

    void driveButtonOpensTheImportedDocumentAfterAsking_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("opened");
        QTest::newRow("Discard opens it") << int(QMessageBox::Discard) << true;
        QTest::newRow("Cancel keeps the sheet") << int(QMessageBox::Cancel) << false;
    }
    void driveButtonOpensTheImportedDocumentAfterAsking()
    {
        QFETCH(int, answer);
        QFETCH(bool, opened);
        const QString doc = seed(QStringLiteral("Source"), {{QStringLiteral("C3"), QStringLiteral("from drive")}});
        driveFile(doc, QStringLiteral("Shared"));
        MainWindow w;
        w.show();
        // Typing has to wait until the document has loaded, so that the edit lands in it.
        QTRY_COMPARE_WITH_TIMEOUT(statusLabel(w)->text(), QStringLiteral("  Opened"), 10000);
        // Row 0, column 0 is A1. This edit is what makes the window ask before it replaces the
        // sheet.
        type(w, 0, 0, QStringLiteral("unsaved"));

        // Both the dialog and the question run inside click(), so both answers must be armed
        // before it. That is also why they can be checked right after it without waiting.
        const auto seen = driveDialog(QStringLiteral("open"));
        const auto box = answerNextBox(QMessageBox::StandardButton(answer));
        QPushButton *drive = buttonNamed(&w, QStringLiteral("Drive"));
        QVERIFY(drive);
        QCOMPARE(drive->toolTip(), QStringLiteral("Open from / save to your Drovella"));
        // Removes the "  Opened" left by the first load, which would otherwise satisfy the later
        // wait at once.
        statusLabel(w)->clear();
        drive->click();
        QVERIFY(seen->shown);
        QVERIFY(box->asked);
        // Two entries are the source and its imported copy: the import has already made the
        // document by the time the user is asked, so Cancel keeps the sheet but does not undo the
        // import.
        QTRY_COMPARE(docCombo(w)->count(), 2); // the list is fetched again either way
        if (opened) {
            QTRY_COMPARE(statusLabel(w)->text(), QStringLiteral("  Opened"));
            // The import makes a separate document with its own id. The missing A1 below shows
            // that the sheet was replaced, not merged with the unsaved edit.
            QVERIFY(docId(w) != doc);
            QCOMPARE(model(w).cells().value(QStringLiteral("C3")), QStringLiteral("from drive"));
            QVERIFY(!model(w).cells().contains(QStringLiteral("A1")));
        } else {
            QCOMPARE(docId(w), doc);
            QCOMPARE(model(w).cells().value(QStringLiteral("A1")), QStringLiteral("unsaved"));
        }
        // Holds for both answers: refilling the list must leave the document that is actually open
        // selected.
        QCOMPARE(docCombo(w)->currentData().toString(), docId(w));
    }
};

// Q_OBJECT is used in a .cpp here, so the moc output is included below, after the class it refers
// to.
QTEST_MAIN(TestDrive)
#include "tst_drive.moc"
