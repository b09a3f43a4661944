// Export CSV through the real window: the Data tab's button and its key, the save dialog, what the
// file holds (the shown values of the used area, as the command-line tool writes them), and what
// a failed write leaves behind.
#include "tests/support/windowfixture.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace WindowFixture;

// Each test loads a sheet into its own new window, starts the export by button or key through
// exportThroughDialog(), then checks the file on disk and the status text.
class TestCsvExport : public QObject {
    Q_OBJECT

    QTemporaryDir settingsDir;
    std::unique_ptr<MainWindow> w;

    // Answers the save dialog with path (or cancels it when path is empty) once start has opened
    // it; returns the dialog's caption.
    QString exportThroughDialog(const QString &path, const std::function<void()> &start)
    {
        QString caption;
        QObject answer;
        // The answer is arranged before start() runs, because start() opens the dialog and has to
        // come back with it closed: the caption is filled in while the dialog is open and returned
        // straight afterwards.
        answerFileDialog(&answer, path, [&caption](QFileDialog *dialog) { caption = dialog->windowTitle(); });
        start();
        return caption;
    }

    void pressExport()
    {
        // The button is looked up by this exact text, so a change of wording in the window has to
        // be repeated here.
        button(*w, QStringLiteral("Save the sheet's shown values as a .csv file on this PC (Ctrl+Shift+E)"))->click();
    }

    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        // A file that can't be opened gives the same empty array as an empty file; the status
        // check beside it tells the two apart.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase() { isolate(settingsDir.path()); }
    void init() { w = std::make_unique<MainWindow>(); }
    void cleanup() { w.reset(); }

    void exportWritesTheShownValuesOfTheUsedArea_data()
    {
        QTest::addColumn<QList<QStringList>>("sheet");
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("message");
        // The currency format is set on A1 alone. Its shown text has a comma and is therefore
        // quoted, while =A1*2 works from the value and gives a bare 2469. Rows are padded to the
        // width of the used area, so the second ends in a comma and the third starts with two. The
        // byte literal is split after \xB9 because the digit 1 that follows would otherwise be
        // read as part of the hex escape.
        QTest::newRow("formulas as results, formats applied, quotes where needed")
            << QList<QStringList>{{"1234.5", "=A1*2", "a,b"}, {"", "say \"hi\""}, {"", "", "=1>0"}}
            << QByteArray("\"\xE2\x82\xB9"
                          "1,234.50\",2469,\"a,b\"\n,\"say \"\"hi\"\"\",\n,,TRUE\n")
            << "  Exported 3 row(s) to CSV";
        // No rows means no bytes at all, not even a line end.
        QTest::newRow("an empty sheet is an empty file")
            << QList<QStringList>{} << QByteArray() << "  Exported 0 row(s) to CSV";
    }
    void exportWritesTheShownValuesOfTheUsedArea()
    {
        QFETCH(QList<QStringList>, sheet);
        QFETCH(QByteArray, csv);
        QFETCH(QString, message);
        load(*w, sheet);
        // The empty sheet is left without a format, so its used area stays empty.
        if (!sheet.isEmpty()) {
            grid(*w)->setCurrentCell(0, 0);
            w->setFmt(QStringLiteral("currency"));
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.csv"));
        QCOMPARE(exportThroughDialog(path, [this] { pressExport(); }), QStringLiteral("Export CSV"));
        QCOMPARE(contents(path), csv);
        QCOMPARE(status(*w), message);
    }

    void keyOpensTheSameDialog()
    {
        load(*w, {{"x"}});
        w->show();
        // Key shortcuts reach the active window, so the window must be shown and active before the
        // key is sent.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("key.csv"));
        exportThroughDialog(path,
                            [this] { QTest::keyClick(grid(*w), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier); });
        QCOMPARE(contents(path), QByteArray("x\n"));
    }

    void failedWriteIsReportedAndLeavesNoFile()
    {
        load(*w, {{"x"}});
        QTemporaryDir dir;
        // The folder "gone" is never created, so the file can't be opened for writing.
        const QString path = dir.filePath(QStringLiteral("gone/out.csv"));
        exportThroughDialog(path, [this] { pressExport(); });
        QVERIFY2(status(*w).startsWith(QStringLiteral("  Export failed: ")), qPrintable(status(*w)));
        // Some reason has to follow the prefix; its wording depends on the system and is not
        // compared.
        QVERIFY(status(*w).size() > QStringLiteral("  Export failed: ").size());
        // Hidden entries are listed too, so a leftover temporary file would fail the test as well
        // as a half-written target or a newly made folder.
        QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }

    void cancelledDialogWritesNothing()
    {
        load(*w, {{"x"}});
        exportThroughDialog(QString(), [this] { pressExport(); });
        // A cancelled dialog is neither a success nor a failure, so no message may appear.
        QVERIFY(status(*w).isEmpty());
    }
};

QTEST_MAIN(TestCsvExport)
#include "tst_csvexport.moc"
