// Import CSV through the real window, its file dialog answered from the test: rows and fields as
// they land in the cell map, quoting, the 50 by 26 limits, the messages and the one undo step.
#include "tests/support/windowfixture.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace WindowFixture;

namespace {
// The cells of the top-left rows x cols block as rows of strings.
QList<QStringList> block(const MainWindow &w, int rows, int cols)
{
    QList<QStringList> out;
    for (int r = 0; r < rows; ++r) {
        // Reads raw texts from the cell map, so formulas appear as typed and a cell without an
        // entry gives an empty string. Row 0, column 2 becomes the key "C1"; a single letter is
        // enough for the 26 columns.
        QStringList line;
        for (int c = 0; c < cols; ++c)
            line << model(w).cells().value(QChar(u'A' + c) + QString::number(r + 1));
        out << line;
    }
    return out;
}
} // namespace

class TestCsvImport : public QObject {
    Q_OBJECT

    QTemporaryDir settingsDir;
    // One directory serves every test in the class. writeFile() truncates and reuses the same file
    // name in it, so a path it returned earlier refers to the newest content.
    QTemporaryDir files;
    std::unique_ptr<MainWindow> w;

    QString writeFile(const QByteArray &content)
    {
        const QString path = files.filePath(QStringLiteral("data.csv"));
        // The file object is closed when the function returns, so the content is on disk before an
        // import opens it. On failure the empty path would make importThroughDialog() cancel the
        // dialog.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        file.write(content);
        return path;
    }

    // Presses "Import CSV" and answers the file dialog with path, or cancels it when path is empty;
    // afterAnswer runs once the dialog has been answered but before the import reads the file.
    QString importThroughDialog(const QString &path, const std::function<void()> &afterAnswer = {})
    {
        QString caption;
        QString filter;
        QObject answer;
        answerFileDialog(
            &answer, path,
            [&](QFileDialog *dialog) {
                // Caption and filters are copied out while the dialog exists, then joined with "|"
                // so that a test can check both in one comparison.
                caption = dialog->windowTitle();
                filter = dialog->nameFilters().join(QStringLiteral(";;"));
            },
            afterAnswer);
        button(*w, QStringLiteral("Load a .csv file from this PC into the sheet"))->click();
        return caption + QLatin1Char('|') + filter;
    }

private slots:
    void initTestCase() { isolate(settingsDir.path()); }
    void init() { w = std::make_unique<MainWindow>(); }
    void cleanup() { w.reset(); }

    void importFillsRowsFromTheTop_data()
    {
        QTest::addColumn<QList<QStringList>>("before");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<QStringList>>("after");
        QTest::addColumn<int>("rows");
        // The blank third line is skipped rather than imported as an empty row, so "3" lands in
        // row 3 and the count is 3, not 4.
        QTest::newRow("empty lines make no rows")
            << QList<QStringList>{} << QByteArray("a,b\n1,2\n\n3\n")
            << QList<QStringList>{{"a", "b"}, {"1", "2"}, {"3", ""}, {"", ""}} << 3;
        QTest::newRow("fields are trimmed")
            << QList<QStringList>{} << QByteArray("x, y ,z") << QList<QStringList>{{"x", "y", "z"}} << 1;
        // The file's empty second field overwrites the "o" in B1. D1 lies beyond the file's three
        // fields and row 2 beyond its single line, so both keep their texts.
        QTest::newRow("an empty field empties its cell, cells to the right stay")
            << QList<QStringList>{{"o", "o", "o", "keep"}, {"below"}} << QByteArray("1,,3\n")
            << QList<QStringList>{{"1", "", "3", "keep"}, {"below", "", "", ""}} << 1;
        QTest::newRow("quoted comma and doubled quote")
            << QList<QStringList>{} << QByteArray("\"a,b\",\"say \"\"hi\"\"\"\n")
            << QList<QStringList>{{"a,b", "say \"hi\""}} << 1;
        // A quote switches quoting on or off wherever it stands and is itself dropped: the comma
        // between y and z is text, the one after w separates fields.
        QTest::newRow("a quote may open inside a field")
            << QList<QStringList>{} << QByteArray("x\"y,z\"w,v") << QList<QStringList>{{"xy,zw", "v"}} << 1;
        // The carriage return must not end up in a cell, nor the trailing comma reach further than
        // B1: "old" in C1 stays.
        QTest::newRow("carriage returns and a trailing comma")
            << QList<QStringList>{{"", "", "old"}} << QByteArray("a,\r\nb\r\n")
            << QList<QStringList>{{"a", "", "old"}, {"b", "", ""}} << 2;
        // Spaces around the field go, but the leading zeros stay because nothing is converted to a
        // number on the way in.
        QTest::newRow("formulas and numbers stay raw text")
            << QList<QStringList>{} << QByteArray("=1+2, 007 ") << QList<QStringList>{{"=1+2", "007"}} << 1;
        QTest::newRow("UTF-8 text") << QList<QStringList>{} << QByteArray("caf\xc3\xa9,\xe2\x82\xb9")
                                    << QList<QStringList>{{"caf\u00e9", "\u20B9"}} << 1;
        // Nothing is imported, yet the test below still expects a success message with 0 rows and
        // one undo step.
        QTest::newRow("no lines at all") << QList<QStringList>{{"stay"}} << QByteArray("\n\r\n\n")
                                         << QList<QStringList>{{"stay"}} << 0;
    }
    void importFillsRowsFromTheTop()
    {
        QFETCH(QList<QStringList>, before);
        QFETCH(QByteArray, file);
        QFETCH(QList<QStringList>, after);
        QFETCH(int, rows);
        load(*w, before);
        // The current cell is put at H8, away from the corner, to show that an import starts at A1
        // wherever the selection is.
        grid(*w)->setCurrentCell(7, 7);
        // A copy taken before the import, so the undo can be checked against the complete map and
        // not just the block that was read.
        const SheetModel::Map old = model(*w).cells();
        QCOMPARE(importThroughDialog(writeFile(file)), QStringLiteral("Import CSV|CSV files (*.csv);;All files (*.*)"));
        QCOMPARE(block(*w, after.size(), after.value(0).size()), after);
        QCOMPARE(status(*w), QStringLiteral("  Imported %1 row(s) from CSV").arg(rows));
        QCOMPARE(model(*w).undoStack().size(), 1);
        w->undo();
        QCOMPARE(model(*w).cells(), old);
    }

    void importStopsAtFiftyRowsAndTwentySixColumns()
    {
        QByteArray file;
        for (int i = 1; i <= 60; ++i) {
            QStringList fields;
            for (int c = 1; c <= 30; ++c)
                fields << QStringLiteral("r%1c%2").arg(i).arg(c);
            file += fields.join(QLatin1Char(',')).toUtf8() + (i % 7 ? "\n" : "\n\n");
        }
        importThroughDialog(writeFile(file));
        QCOMPARE(status(*w), QStringLiteral("  Imported 50 row(s) from CSV"));
        // 1300 cells: nothing was stored from the extra rows or from columns 27 to 30.
        QCOMPARE(model(*w).cells().size(), 50 * 26);
        QCOMPARE(model(*w).cells().value(QStringLiteral("Z50")), QStringLiteral("r50c26"));
        // shown() counts rows and columns from 0, so 49 and 25 are the cell Z50.
        QCOMPARE(shown(*w, 49, 25), QStringLiteral("r50c26"));
    }

    // An import writes texts, one step; the cells' styles stay theirs.
    void importShowsResultsAndKeepsStyles()
    {
        load(*w, {{"x"}});
        // The fill is a step of its own, made before the import, so the undo further down takes
        // back the text and not the colour.
        model(*w).setFill({QRect(0, 0, 1, 1)}, 0xFFFF00);
        importThroughDialog(writeFile("=2*21\n"));
        QCOMPARE(shown(*w, 0, 0), QStringLiteral("42"));
        QCOMPARE(cellData(*w, 0, 0, Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::yellow));
        w->undo();
        QCOMPARE(shown(*w, 0, 0), QStringLiteral("x"));
    }

    void cancelledDialogChangesNothing()
    {
        load(*w, {{"x"}});
        importThroughDialog(QString());
        // The whole map is compared, so a stray new cell would be noticed as well as a changed A1.
        QCOMPARE(model(*w).cells(), (SheetModel::Map{{"A1", "x"}}));
        QVERIFY(model(*w).undoStack().isEmpty());
        QVERIFY(status(*w).isEmpty());
    }

    void unreadableFileReportsAndChangesNothing()
    {
        load(*w, {{"x"}});
        // The file has to exist when the dialog is answered, so that the failure comes from the
        // later read.
        const QString path = writeFile("a\n");
        // Gone between the dialog and the read, the way a file on a removed drive would be.
        importThroughDialog(path, [path] { QFile::remove(path); });
        QCOMPARE(status(*w), QStringLiteral("  Import failed: can't read file"));
        QCOMPARE(model(*w).cells(), (SheetModel::Map{{"A1", "x"}}));
        // A failed read must not leave an undo step that would appear to do nothing.
        QVERIFY(model(*w).undoStack().isEmpty());
    }
};

QTEST_MAIN(TestCsvImport)
#include "tst_csvimport.moc"
