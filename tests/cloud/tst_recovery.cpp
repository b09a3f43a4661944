// Unsaved work kept on this computer: written shortly after each edit, owner-only, gone after a
// save or a Discard, kept through a hard kill of the program and a close whose save failed, and
// offered again at the next start. The kill is real: this test runs itself as a second program.
#include "tests/cloud/cloudfixture.h"

#include "app/mainwindow.h"
#include "cloud/recoverystore.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace CloudFixture;

namespace {

// The title given to seeded documents, expected again in the kept entry and in the restore
// question.
const QString kMine = QStringLiteral("Mine");

// The second program: opens the account's first document, edits it, says "kept" once the edit is
// in the recovery store, then waits to be killed.
int runChild()
{
    // Uses the parent's settings folder, so the entry written here is the one the parent finds
    // after the kill.
    isolate(qEnvironmentVariable("VADIDE_TEST_SETTINGS"));
    qputenv("ZENTORIA_API", qgetenv("VADIDE_TEST_API"));
    Session::token = qEnvironmentVariable("VADIDE_TEST_TOKEN");
    MainWindow w;
    w.show();
    // The edit must go into the opened document, so typing waits for this status. Codes 2, 3 and 4
    // tell which step failed; the parent itself just sees that "kept" never came.
    if (!QTest::qWaitFor([&w] { return status(w) == QLatin1String("  Opened"); }, 20000))
        return 2;
    // Row and column count from zero, so 1, 1 is cell B2, where the parent looks for the text.
    type(w, 1, 1, QStringLiteral("typed before the kill"));
    if (!QTest::qWaitFor([] { return !RecoveryStore().entries().isEmpty(); }, 20000))
        return 3;
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 4;
    out.write("kept\n");
    // exec() below does not return before the kill, so without the flush the word could stay in
    // the buffer and the parent would wait in vain.
    out.flush();
    return QApplication::exec();
}

} // namespace

// Each case seeds a document or works without one, edits it in a real MainWindow and then ends
// that window in a different way: save, Discard, undo, kill or failed save. What survived is read
// through newly made RecoveryStore objects, which look at the same folder as the window. Questions
// are answered by answerBoxes(), which must be set up before the step that raises them and returns
// a list of the boxes met.
class TestRecovery : public QObject {
    Q_OBJECT

    Suite suite;
    // Refers into suite, so it must stay declared after it.
    ServerProcess &server = suite.server;

    QString seed(const QHash<QString, QString> &cells) const { return seedDocument(server, kMine, cells); }

    // The result of the wait is dropped: a window that never opened its document is returned all
    // the same, and the caller's checks must catch it. The unique_ptr lets a case destroy the
    // window midway with reset().
    static std::unique_ptr<MainWindow> openedWindow()
    {
        auto w = std::make_unique<MainWindow>();
        w->show();
        (void)QTest::qWaitFor([&w] { return status(*w) == QLatin1String("  Opened"); }, 10000);
        return w;
    }

private slots:
    void initTestCase() { QVERIFY2(suite.start(), qPrintable(server.errorString())); }
    // Runs before each data row as well. With a fresh account, the document a case seeds is the
    // one its window opens.
    void init() { QVERIFY(suite.freshAccount(QStringLiteral("kept"))); }

    void entriesStayInsideTheFolderAndRoundTrip_data()
    {
        QTest::addColumn<QString>("docId");
        QTest::newRow("plain") << QStringLiteral("0123abcd");
        // Used as a file name, this id and the next would lead out of the folder.
        QTest::newRow("climbs out") << QStringLiteral("../../escaped");
        QTest::newRow("slashes and dots") << QStringLiteral("/etc/passwd/.");
        QTest::newRow("no document yet") << QString();
    }
    void entriesStayInsideTheFolderAndRoundTrip()
    {
        QFETCH(QString, docId);
        QTemporaryDir dir;
        RecoveryStore store(dir.filePath(QStringLiteral("kept")));
        // A formula, an accented letter and a control character, all of which must come back
        // unchanged.
        const QHash<QString, QString> cells{{QStringLiteral("A1"), QStringLiteral("=1/0")},
                                            {QStringLiteral("C3"), QStringLiteral("\u00e9\u0001")}};
        QVERIFY2(store.keep(RecoveryStore::Kind::SetAside, docId, QStringLiteral("T"), Workbook::write(cells)),
                 qPrintable(store.lastError()));
        // Same id but another kind, so it must stand beside the first entry and not replace it.
        // Its empty content must still count as an entry.
        QVERIFY(store.keep(RecoveryStore::Kind::Unsaved, docId, QStringLiteral("T"), {}));
        // Named like an entry but not readable as JSON; it must be passed over without hiding the
        // good ones.
        QFile stray(dir.filePath(QStringLiteral("kept/unsaved-stray.json")));
        QVERIFY(stray.open(QIODevice::WriteOnly) && stray.write("{not json") > 0);
        stray.close();

        const QStringList files = QDir(store.folder()).entryList(QDir::Files);
        QCOMPARE(files.size(), 3);
        for (const QString &name : files) {
            // Every string contains the empty string, so the row without a document has to skip
            // this check.
            QVERIFY(docId.isEmpty() || !name.contains(docId));
            QCOMPARE(QFileInfo(store.folder() + QLatin1Char('/') + name).absolutePath(), store.folder());
        }
        // In QFileDevice::Permissions, 0x0070 covers the group and 0x0007 everyone else. No bit
        // left under the mask means owner-only.
        QCOMPARE(QFileInfo(store.folder()).permissions() & 0x0077, QFileDevice::Permissions());
        const QList<RecoveryStore::Entry> kept = store.entriesFor(docId);
        QCOMPARE(kept.size(), 2); // the stray file is not an entry
        // The order of the two entries is not relied on.
        const RecoveryStore::Entry &aside = kept[0].kind == RecoveryStore::Kind::SetAside ? kept[0] : kept[1];
        QCOMPARE(Workbook::read(aside.content).sheets.first().cells, cells);
        // The id comes back whole although the file name does not contain it.
        QCOMPARE(aside.docId, docId);
        QVERIFY(aside.written.secsTo(QDateTime::currentDateTimeUtc()) < 60);
        store.remove(RecoveryStore::Kind::SetAside, docId);
        QCOMPARE(store.entriesFor(docId).size(), 1);
        QCOMPARE(store.entriesFor(docId).first().kind, RecoveryStore::Kind::Unsaved);
    }

    void editsAreKeptUntilSavedOrDiscarded()
    {
        const QString id = seed({{QStringLiteral("A1"), QStringLiteral("1")}});
        auto w = openedWindow();
        QCOMPARE(docId(*w), id);
        type(*w, 0, 1, QStringLiteral("kept"));
        // The entry is written a little after the edit, so the test polls for it.
        QTRY_COMPARE_WITH_TIMEOUT(RecoveryStore().entriesFor(id).size(), 1, 5000);
        const RecoveryStore::Entry entry = RecoveryStore().entriesFor(id).first();
        // The entry holds the whole workbook, not just the changed cell.
        QCOMPARE(entry.content, model(*w).workbook());
        QCOMPARE(entry.title, kMine);
        const QStringList files = QDir(RecoveryStore().folder()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QCOMPARE(QFileInfo(RecoveryStore().folder() + QLatin1Char('/') + files.first()).permissions() & 0x0077,
                 QFileDevice::Permissions());

        w->save();
        QTRY_COMPARE(status(*w), QStringLiteral("  Saved"));
        QVERIFY(RecoveryStore().entries().isEmpty());

        type(*w, 0, 2, QStringLiteral("again"));
        QTRY_COMPARE_WITH_TIMEOUT(RecoveryStore().entriesFor(id).size(), 1, 5000);
        const auto boxes = answerBoxes({QStringLiteral("Discard")});
        QVERIFY(w->close());
        QCOMPARE(boxes->size(), 1);
        QVERIFY(RecoveryStore().entries().isEmpty());
    }

    // The kept entry is the workbook as it stands: undo back to what the service holds takes it
    // away at once, and redo brings it back.
    void undoBackToWhatIsStoredDropsTheKeptEntry()
    {
        const QString id = seed({{QStringLiteral("A1"), QStringLiteral("1")}});
        auto w = openedWindow();
        QCOMPARE(docId(*w), id);
        type(*w, 0, 0, QStringLiteral("edited"));
        QTRY_COMPARE_WITH_TIMEOUT(RecoveryStore().entriesFor(id).size(), 1, 5000);
        w->undo();
        // No polling here: the entry must be gone by the time undo() returns.
        QVERIFY(RecoveryStore().entriesFor(id).isEmpty());
        w->redo();
        QTRY_COMPARE_WITH_TIMEOUT(RecoveryStore().entriesFor(id).size(), 1, 5000);
        QCOMPARE(RecoveryStore().entriesFor(id).first().content, model(*w).workbook());
        // Nothing is offered at the next start for a workbook undone to what is stored.
        w->undo();
        // Destroying the window sends no close event, so the usual question about unsaved work is
        // not asked.
        w.reset();
        QVERIFY(RecoveryStore().entries().isEmpty());
    }

    void workKeptThroughAKillIsRestoredAtTheNextStart()
    {
        const QString id = seed({{QStringLiteral("A1"), QStringLiteral("1")}});
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Makes main() call runChild(). Without it the child would run all the tests and start
        // children of its own.
        env.insert(QStringLiteral("VADIDE_TEST_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("VADIDE_TEST_SETTINGS"), suite.settingsDir.path());
        env.insert(QStringLiteral("VADIDE_TEST_API"), server.baseUrl());
        env.insert(QStringLiteral("VADIDE_TEST_TOKEN"), Session::token);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        endsWithTest(child);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QByteArray said;
        // Output can arrive in pieces and each read empties the buffer, so the pieces are added up
        // before the search.
        QTRY_VERIFY_WITH_TIMEOUT((said += child.readAllStandardOutput()).contains("kept\n"), 30000);
        child.kill(); // SIGKILL: no handler, no clean-up
        QVERIFY(child.waitForFinished());
        // Confirms that the child was killed and did not leave by itself with one of its error
        // codes.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const auto boxes = answerBoxes({QStringLiteral("Restore")});
        MainWindow w;
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(status(w).startsWith(QStringLiteral("  Restored the changes kept on")), 10000);
        QCOMPARE(*boxes, QStringList{QStringLiteral("Changes to \u201CMine\u201D were not saved.")});
        QCOMPARE(docId(w), id);
        QCOMPARE(model(w).cells().value(QStringLiteral("B2")), QStringLiteral("typed before the kill"));
        QCOMPARE(shown(w, 1, 1), QStringLiteral("typed before the kill"));
        QVERIFY(w.hasUnsavedChanges());
        // A single undo must take back the whole restore, so the restored work lies as one step on
        // top of the stored document.
        QVERIFY(w.findChild<SheetModel *>()->undo()); // back to what the service holds
        QCOMPARE(model(w).cells(), storedCells(server, id));
        QVERIFY(w.findChild<SheetModel *>()->redo());
        w.save();
        QTRY_COMPARE(status(w), QStringLiteral("  Saved"));
        QCOMPARE(storedCells(server, id).value(QStringLiteral("B2")), QStringLiteral("typed before the kill"));
        QVERIFY(RecoveryStore().entries().isEmpty());
    }

    void closeWhoseSaveFailsKeepsTheWorkForLater()
    {
        const QString id = seed({});
        auto w = openedWindow();
        type(*w, 2, 0, QStringLiteral("offline edit"));
        // Changed only after the document has opened, so that the save is what fails.
        qputenv("ZENTORIA_API", "http://127.0.0.1:9");
        // Two boxes in turn: the first asks about the unsaved work, and the second comes up
        // because the chosen save failed.
        const auto closing = answerBoxes({QStringLiteral("Save"), QStringLiteral("Keep for later")});
        QVERIFY(w->close());
        QCOMPARE(closing->size(), 2);
        w.reset();
        QCOMPARE(RecoveryStore().entriesFor(id).size(), 1);

        // Not now: the document opens as stored and the work stays for another time.
        qputenv("ZENTORIA_API", server.baseUrl().toUtf8());
        const auto later = answerBoxes({QStringLiteral("Not now")});
        auto second = openedWindow();
        QCOMPARE(later->size(), 1);
        QCOMPARE(docId(*second), id);
        // Declining the offer must leave the document as stored, with the kept entry untouched.
        QVERIFY(!second->hasUnsavedChanges());
        QCOMPARE(RecoveryStore().entriesFor(id).size(), 1);
        second.reset();

        const auto discard = answerBoxes({QStringLiteral("Discard")});
        auto third = openedWindow();
        QCOMPARE(discard->size(), 1);
        QVERIFY(RecoveryStore().entries().isEmpty());
        // The document was seeded without cells, so an empty sheet shows that the discarded edit
        // did not get in.
        QVERIFY(model(*third).cells().isEmpty());
    }

    void workWithNoDocumentIsRestoredIntoANewWorkbook()
    {
        qputenv("ZENTORIA_API", "http://127.0.0.1:9");
        {
            MainWindow offline; // the service is unreachable: no document is ever open
            // Typing starts only once the status text is empty.
            QTRY_COMPARE(status(offline), QString());
            type(offline, 0, 0, QStringLiteral("draft"));
            // Work that belongs to no document is kept under the empty id.
            QTRY_COMPARE_WITH_TIMEOUT(RecoveryStore().entriesFor(QString()).size(), 1, 5000);
        }
        const auto boxes = answerBoxes({QStringLiteral("Restore")});
        // The address is still the unreachable one, so restoring has to work without the service.
        MainWindow w;
        QTRY_COMPARE(boxes->size(), 1);
        QCOMPARE(boxes->first(), QStringLiteral("Changes to a new workbook were not saved."));
        QCOMPARE(model(w).cells().value(QStringLiteral("A1")), QStringLiteral("draft"));
        // Restoring must not tie the draft to a document; it stays new and unsaved.
        QVERIFY(docId(w).isEmpty());
        QVERIFY(w.hasUnsavedChanges());
    }
};

// Written by hand in place of QTEST_MAIN because the same program must also be able to run as the
// child.
int main(int argc, char **argv)
{
    // Comes before the branch because both the tests and the child open windows.
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("VADIDE_TEST_CHILD"))
        return runChild();
    TestRecovery test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recovery.moc"
