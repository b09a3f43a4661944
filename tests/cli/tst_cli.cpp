// vadide-cli as a script sees it: arguments, standard input, standard output, standard error and
// the exit status of the real executable.
#include "files/sheetfiles.h"
#include "tests/support/endswithtest.h"

#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {
// What one finished process left behind. The -1 default is also what run() stores for a crash, so
// it can never equal the 0, 1 or 2 a test expects.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// JSON written with single quotes, which read as double quotes, keeps the tables legible.
QByteArray jq(const char *text)
{
    // Each single quote is replaced, escaped ones too: \' in the text becomes \", the JSON escape
    // for a quote inside a string. An apostrophe therefore cannot be written through this helper.
    return QByteArray(text).replace('\'', '"');
}

// Workbook content with one sheet holding the given members, written as the service stores it.
QByteArray workbook(const QByteArray &cells)
{
    // The cells are spliced in as they stand, so they must be comma-separated JSON members without
    // the outer braces.
    return "{\"sheets\":[{\"name\":\"Sheet1\",\"cells\":{" + cells + "}}]}";
}
} // namespace

// Qt Test runs each slot ending in _data first and then calls the slot of the same name once per
// row. Most tests write their input into one shared temporary folder, start a fresh process
// through run() and compare its exit status and both output streams exactly or by a telling part.
// The folder lives as long as the test object, so files of earlier rows are still there: a test
// that relies on a file being absent needs a name no other test writes.
class TestCli : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // A workbook of two sheets, the first reading the second, as the service stores it.
    static QByteArray twoSheets()
    {
        // B1 is 2*10 = 20, which the percent format shows as 2000%, so expected texts reveal
        // whether the format survived. A2 holds a comma, so a CSV has to quote it.
        return jq("{'sheets':[{'name':'Sheet1','cells':{'A1':{'v':'2'},'B1':{'v':'=A1*10','format':'percent'},"
                  "'A2':{'v':'x, y'}}},{'name':'More','cells':{'A1':{'v':'7'}}}]}");
    }

    // The workbook as a file of the kind its name says, written by the files library.
    QString workbookFile(const QString &name)
    {
        // The content is the same whatever the name; only the file kind differs. That is why one
        // expected text can serve .json, .xlsx and .ods alike.
        const QJsonObject content = QJsonDocument::fromJson(twoSheets()).object();
        SheetFiles::Written written;
        const QByteArray bytes = SheetFiles::writeBytes(SheetFiles::kindOf(name), content, written);
        // QVERIFY cannot be used here, as it returns without a value on failure; qFatal ends the
        // whole test program instead.
        if (!written.ok())
            qFatal("cannot make %s", qPrintable(name));
        return fileWith(name, bytes);
    }

    // Writes content under the temporary folder and returns the full path. Opening for writing
    // truncates, so reusing a name replaces the earlier file.
    QString fileWith(const QString &name, const QByteArray &content)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        // A short write counts as a failure too, or a test would go on with a truncated file. The
        // destructor of f flushes and closes it on return, before any process is started on the
        // path.
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // Runs the executable to its end with input as its whole standard input. Failing to start or
    // to finish aborts the test program, so callers always get the result of a finished process.
    static Run run(const QStringList &args, const QByteArray &input = QByteArray())
    {
        QProcess p;
        endsWithTest(p);
        p.start(QStringLiteral(VADIDE_CLI), args);
        if (!p.waitForStarted())
            qFatal("cannot start %s", VADIDE_CLI);
        p.write(input);
        // Signals end of input once the pending bytes are written. Without it a program that reads
        // standard input to its end would wait until the time limit below.
        p.closeWriteChannel();
        // The wait also passes on the pending input and collects both output streams, so no event
        // loop is needed and a long output cannot block the process on a full pipe.
        if (!p.waitForFinished(30000))
            qFatal("vadide-cli did not finish");
        Run r;
        // QProcess gives a meaningful exit code only after a normal exit; a crash is mapped to -1
        // so that it cannot pass for a status.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }

private slots:
    // When this fails Qt Test runs none of the other tests, so they can take a usable folder for
    // granted.
    void initTestCase() { QVERIFY(dir.isValid()); }

    // Each row is one file and one layout; the expected text is the whole standard output.
    void printsShownTexts_data()
    {
        // Each row must stream its values in this column order and with these types. A bare
        // literal is stored as a QString, which is why byte columns get jq() or an explicit
        // QByteArray.
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QByteArray>("expected");

        // B1 is 12*2 = 24 and B2 stays empty; the same sheet goes through all three layouts, so
        // their treatment of the gap can be compared.
        const QByteArray basic = workbook(jq("'A1':{'v':'12'},'B1':{'v':'=A1*2'},'A2':{'v':'x'}"));
        QTest::newRow("json: formula evaluated, raw text otherwise")
            << "basic.json" << basic << "--json" << jq("{'A1':'12','B1':'24','A2':'x'}\n");
        // B2 is empty but lies inside the rectangle A1:B2, so the second line still has its comma.
        QTest::newRow("csv: rectangle from A1") << "basic.json" << basic << "--csv" << QByteArray("12,24\nx,\n");
        // Columns are as wide as their longest text and two spaces apart. Row 2 ends after x:
        // nothing pads the line for the empty B2.
        QTest::newRow("table: letters, row numbers, aligned columns") << "basic.json" << basic << ""
                                                                      << QByteArray("   A   B\n"
                                                                                    "1  12  24\n"
                                                                                    "2  x\n");

        // Output is compared byte for byte, so key order matters: row 1 gives B1 and Z1, then come
        // rows 2 and 10. Sorting the names as text would put A10 before A2.
        QTest::newRow("json: keys in row-major order, not sorted")
            << "order.json" << workbook(jq("'A10':{'v':'3'},'A2':{'v':'2'},'Z1':{'v':'1'},'B1':{'v':'0'}")) << "--json"
            << jq("{'B1':'0','Z1':'1','A2':'2','A10':'3'}\n");
        // A1 holds an empty text and C1 null, so neither counts as a cell. B1 has a formula, so it
        // is printed even though the empty C9 gives it an empty result.
        QTest::newRow("json: empty raw left out, empty result kept")
            << "empty.json" << workbook(jq("'A1':{'v':''},'B1':{'v':'=C9'},'C1':{'v':null}")) << "--json"
            << jq("{'B1':''}\n");
        QTest::newRow("json: quotes, backslashes and control characters escaped")
            << "escape.json" << workbook(jq("'A1':{'v':'say \\'hi\\'\\\\ now\\nthen\\t\\u0001'}")) << "--json"
            << jq("{'A1':'say \\'hi\\'\\\\ now\\nthen\\t\\u0001'}\n");
        // The input uses JSON escapes while the output must hold the characters themselves.
        // Upper-casing the sharp s yields two letters, so six letters become the seven of STRASSE.
        QTest::newRow("json: non-ASCII text as UTF-8")
            << "utf8.json" << workbook(jq("'A1':{'v':'\\u20b9 5'},'B1':{'v':'=UPPER(\\'stra\\u00dfe\\')'}")) << "--json"
            << QByteArray("{\"A1\":\"\u20b9 5\",\"B1\":\"STRASSE\"}\n");
        // 1/3 is shown with ten decimals, and 0.1+0.2, which is slightly more than 0.3 in binary,
        // is shown as 0.3. F1 names a range on its own and shows the value of its first cell, A1.
        QTest::newRow("json: number text, truth values and errors as the grid shows them")
            << "values.json"
            << workbook(jq("'A1':{'v':'=1/3'},'B1':{'v':'=0.1+0.2'},'C1':{'v':'=1>0'},'D1':{'v':'=1/0'},"
                           "'E1':{'v':'=NOPE(1)'},'F1':{'v':'=A1:B2'}"))
            << "--json"
            << jq("{'A1':'0.3333333333','B1':'0.3','C1':'TRUE','D1':'#DIV/0!','E1':'#NAME?','F1':'0.3333333333'}\n");
        // xA2, a3 and A51 are not accepted as cell names, while A02 is read as A2. The number 2.5
        // and the value true become texts, C3 is passed over because it is a bare string instead
        // of an object, and the sheet needs no name.
        QTest::newRow("json: workbook reading rules (first sheet, cell names of rows 1 to 50)")
            << "rules.json"
            << jq("{'sheets':[{'cells':{'xA2':{'v':'no'},'A02':{'v':'a'},'A51':{'v':'no'},'a3':{'v':'no'},"
                  "'Z50':{'v':2.5},'B3':{'v':true},'C3':'bare'}},{'cells':{'A1':{'v':'second sheet'}}}]}")
            << "--json" << jq("{'A2':'a','B3':'true','Z50':'2.5'}\n");
        // A missing sheets member is not an error: the status stays 0 and an empty object is
        // printed.
        QTest::newRow("json: no sheets is an empty sheet")
            << "nosheets.json" << QByteArray("{}") << "--json" << QByteArray("{}\n");
        // Not even the column letters or a line break appear.
        QTest::newRow("table: empty sheet prints nothing") << "nosheets.json" << QByteArray("{}") << "" << QByteArray();
        QTest::newRow("csv: empty sheet prints nothing")
            << "nosheets.json" << QByteArray("{}") << "--csv" << QByteArray();

        // One sheet holds all that could upset a layout: a comma, quotes, a line break, and spaces
        // at both ends. B2 gets its comma from a formula.
        const QByteArray quoting = workbook(jq("'A1':{'v':'a,b'},'B1':{'v':'say \\'hi\\''},'C1':{'v':'two\\nlines'},"
                                               "'D1':{'v':' plain '},'B2':{'v':'=CONCATENATE(A1,\\'!\\')'}"));
        // The spaces around plain do not call for quotes. B2 is quoted because its result, a,b!,
        // holds a comma, and the empty cells of row 2 up to column D keep their commas.
        QTest::newRow("csv: quoting only where needed, quotes doubled")
            << "quoting.json" << quoting << "--csv"
            << QByteArray("\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\", plain \n,\"a,b!\",,\n");
        // The line break in C1 is shown as a space, so each row stays on one line. The leading
        // space of D1 is kept and its trailing one dropped at the end of the line.
        QTest::newRow("table: control characters do not break the layout")
            << "quoting.json" << quoting << ""
            << QByteArray("   A    B         C          D\n"
                          "1  a,b  say \"hi\"  two lines   plain\n"
                          "2       a,b!\n");

        // C2 is the only cell used, so the rectangle is A1:C2: row 1 is two bare commas and row 2
        // ends in 2.
        QTest::newRow("csv: last used row and column bound the rectangle")
            << "corner.json" << workbook(jq("'C2':{'v':'=1+1'}")) << "--csv" << QByteArray(",,\n,,2\n");
        // LEN of top is 3. The two digits of row 10 widen the number column for all rows, and the
        // empty rows 2 to 9 still print their number.
        QTest::newRow("table: row numbers right-aligned past row 9")
            << "tall.json" << workbook(jq("'A1':{'v':'top'},'B10':{'v':'=LEN(A1)'}")) << ""
            << QByteArray("    A    B\n"
                          " 1  top\n"
                          " 2\n 3\n 4\n 5\n 6\n 7\n 8\n 9\n"
                          "10       3\n");

        // Two empty lines follow 1,2 and take up no row, so the last line becomes row 3. Its
        // formula then adds A2 and B2, 1+2 = 3. Both kinds of line break are accepted in one file.
        QTest::newRow("csv file: trimmed fields, empty lines skipped, quotes, formulas")
            << "import.csv" << QByteArray("a , b\r\n1,2\n\n\n 3 ,\"x,\"\"y\"\"\",=A2+B2\n") << "--json"
            << jq("{'A1':'a','B1':'b','A2':'1','B2':'2','A3':'3','B3':'x,\\'y\\'','C3':'3'}\n");
        // The 3 must stay in column C; dropping the empty field would move it to B.
        QTest::newRow("csv file: an empty field leaves its cell empty")
            << "gap.csv" << QByteArray("1,,3\n") << "--csv" << QByteArray("1,,3\n");
        // Taken as JSON, this text would fail as invalid, like the data.txt row of
        // reportsUnusableInput.
        QTest::newRow("csv file: name ending in upper-case .CSV")
            << "UPPER.CSV" << QByteArray("p,q\n") << "--json" << jq("{'A1':'p','B1':'q'}\n");
    }

    void printsShownTexts()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(QString, option);
        QFETCH(QByteArray, expected);

        QStringList args{QStringLiteral("eval")};
        // An empty option stands for the table layout. It must be left out, as an empty string
        // would reach the program as one more argument.
        if (!option.isEmpty())
            args << option;
        args << fileWith(fileName, content);
        const Run r = run(args);
        // Checked first, so that a failing run shows the program's own message and not just a
        // wrong status.
        QVERIFY2(r.err.isEmpty(), r.err.constData());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, expected);
    }

    void csvFileKeepsTheSheetsBounds()
    {
        // A field's value is row*100 + column, which is unique here because columns stop at 30.
        // Any value in the output thus tells where it came from.
        QByteArray lines;
        for (int i = 1; i <= 60; ++i) {
            QByteArray fields;
            for (int c = 1; c <= 30; ++c)
                fields += (c > 1 ? "," : "") + QByteArray::number(i * 100 + c);
            lines += fields + "\n";
        }
        // 60 rows of 30 fields go in. What lies beyond the sheet is dropped and the status remains
        // 0.
        const Run r = run({QStringLiteral("eval"), QStringLiteral("--csv"),
                           fileWith(QStringLiteral("big.csv"), lines)});
        QCOMPARE(r.exitCode, 0);
        const QList<QByteArray> rows = r.out.split('\n');
        QCOMPARE(rows.size(), 51); // 50 rows and the empty piece after the last line break
        // Columns A to Z are kept, so row 1 ends with 1*100 + 26 = 126; the 50th row, index 49,
        // begins with 50*100 + 1 = 5001.
        QCOMPARE(rows.first().split(',').size(), 26);
        QCOMPARE(rows.first().split(',').last(), QByteArray("126"));
        QCOMPARE(rows.at(49).split(',').first(), QByteArray("5001"));
    }

    void readsStandardInput_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("json") << "--json" << jq("{'A1':'4','A2':'8'}\n");
        QTest::newRow("csv") << "--csv" << QByteArray("4\n8\n");
        QTest::newRow("table") << "" << QByteArray("   A\n1  4\n2  8\n");
    }

    void readsStandardInput()
    {
        QFETCH(QString, option);
        QFETCH(QByteArray, expected);
        QStringList args{QStringLiteral("eval")};
        if (!option.isEmpty())
            args << option;
        // A lone dash takes the place of the file name. With no extension to go by, the input is
        // workbook JSON.
        args << QStringLiteral("-");
        const Run r = run(args, workbook(jq("'A1':{'v':'4'},'A2':{'v':'=A1*2'}")));
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, expected);
    }

    // Exit status 1: nothing on standard output, one line on standard error naming the input.
    void reportsUnusableInput_data()
    {
        QTest::addColumn<QString>("fileName"); // "-": standard input; content null: no such file
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("problem");
        QTest::newRow("missing file") << "missing.json" << QByteArray() << QByteArray("No such file");
        QTest::newRow("missing csv file") << "missing.csv" << QByteArray() << QByteArray("No such file");
        QTest::newRow("unterminated object") << "broken.json" << jq("{'sheets':[") << QByteArray("invalid JSON");
        // QByteArray("") is empty but not null, so a file of zero bytes is really written. A null
        // QByteArray() would make this another missing-file row.
        QTest::newRow("empty file") << "blank.json" << QByteArray("") << QByteArray("invalid JSON");
        QTest::newRow("array instead of object") << "array.json" << QByteArray("[1,2]") << QByteArray("invalid JSON");
        // A .txt name does not select the CSV reader; the content is parsed as JSON.
        QTest::newRow("csv text given as JSON") << "data.txt" << QByteArray("a,b\n") << QByteArray("invalid JSON");
        QTest::newRow("standard input not JSON") << "-" << QByteArray("a,b\n") << QByteArray("invalid JSON");
    }

    void reportsUnusableInput()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, problem);
        QString path;
        QByteArray input;
        // Only the path is made up here; nothing may create that file.
        if (content.isNull()) {
            path = dir.filePath(fileName);
        } else if (fileName == QLatin1String("-")) {
            path = fileName;
            input = content;
        } else {
            path = fileWith(fileName, content);
        }
        const Run r = run({QStringLiteral("eval"), QStringLiteral("--json"), path}, input);
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.out.isEmpty());
        // One line break in all, and at the very end, means exactly one complete line.
        QCOMPARE(r.err.count('\n'), 1);
        QVERIFY(r.err.endsWith('\n'));
        // The message calls the dash by what it stands for, and any other input by the path as it
        // was given.
        const QByteArray named = fileName == QLatin1String("-") ? QByteArray("standard input") : path.toUtf8();
        QVERIFY2(r.err.startsWith("vadide-cli: " + named + ": "), r.err.constData());
        QVERIFY2(r.err.contains(problem), r.err.constData());
    }

    // A directory exists, unlike a missing file, yet must end the same way. Only the path is
    // checked in the message, not the reason given.
    void directoryIsUnreadable()
    {
        const Run r = run({QStringLiteral("eval"), dir.path()});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.out.isEmpty());
        QCOMPARE(r.err.count('\n'), 1);
        QVERIFY(r.err.contains(dir.path().toUtf8()));
    }

    // .xlsx and .ods files are read like workbook JSON: the first sheet's shown values.
    void readsOtherSpreadsheets_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("xlsx") << "two.xlsx";
        QTest::newRow("ods") << "two.ods";
        QTest::newRow("upper-case extension") << "TWO.XLSX";
    }

    void readsOtherSpreadsheets()
    {
        QFETCH(QString, fileName);
        const Run r = run({QStringLiteral("eval"), QStringLiteral("--csv"), workbookFile(fileName)});
        QVERIFY2(r.err.isEmpty(), r.err.constData());
        QCOMPARE(r.exitCode, 0);
        // B1 shows 2000%, so the formula and its percent format both came through the file. The 7
        // of the second sheet does not appear.
        QCOMPARE(r.out, QByteArray("2,2000%\n\"x, y\",\n"));
    }

    // Each row converts the workbook from one kind to another; evaluating the result gives the
    // values of the original (a .csv holds the first sheet's shown values, read back as texts).
    void convertsBetweenKinds_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QByteArray>("expected");
        // The percent format has to survive each conversion: if it were lost, B1 would read 20.
        // From the .csv, 2000% comes back as the text that was written there.
        const QByteArray values = jq("{'A1':'2','B1':'2000%','A2':'x, y'}\n");
        QTest::newRow("json to xlsx") << "a.json"
                                      << "b.xlsx" << values;
        QTest::newRow("json to ods") << "a.json"
                                     << "b.ods" << values;
        QTest::newRow("xlsx to ods") << "a.xlsx"
                                     << "b.ods" << values;
        QTest::newRow("ods to xlsx") << "a.ods"
                                     << "b.xlsx" << values;
        QTest::newRow("ods to json") << "a.ods"
                                     << "b.json" << values;
        QTest::newRow("xlsx to csv: shown values") << "a.xlsx"
                                                   << "b.csv" << values;
    }

    void convertsBetweenKinds()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QByteArray, expected);
        // The output is not made beforehand by this test; the program creates it next to the
        // input.
        const QString out = dir.filePath(to);
        const Run converted = run({QStringLiteral("convert"), workbookFile(from), out});
        // A conversion that loses nothing is silent on both streams.
        QVERIFY2(converted.err.isEmpty(), converted.err.constData());
        QCOMPARE(converted.exitCode, 0);
        QVERIFY(converted.out.isEmpty());
        // The result is read back by the program itself, so each row exercises its writer for one
        // kind and its reader for the same kind.
        const Run r = run({QStringLiteral("eval"), QStringLiteral("--json"), out});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, expected);
    }

    // --sheet picks the sheet printed, or written to a .csv, by name in any case; formulas read
    // every sheet either way.
    void sheetOptionPicksTheSheet_data()
    {
        QTest::addColumn<QStringList>("args"); // FILE stands for a two-sheet .ods, OUT for an output .csv
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out"); // standard output, or the .csv written
        QTest::addColumn<QByteArray>("err");
        // Stands for no expected output as well as for a standard error that must be empty.
        const QByteArray none;
        // B1 of the second sheet is Sheet1!B1-11. It uses the value 20 and not the shown 2000%,
        // giving 9, which proves that the sheet not printed is evaluated too.
        QTest::newRow("eval the second sheet")
            << QStringList{"eval", "--sheet", "more", "--json", "FILE"} << 0 << jq("{'A1':'7','B1':'9'}\n") << none;
        QTest::newRow("eval the first by name") << QStringList{"eval", "--csv", "--sheet", "SHEET1", "FILE"} << 0
                                                << QByteArray("2,2000%\n\"x, y\",\n") << none;
        QTest::newRow("convert the second to csv")
            << QStringList{"convert", "--sheet", "More", "FILE", "OUT"} << 0 << QByteArray("7,9\n") << none;
        QTest::newRow("no such sheet") << QStringList{"eval", "--sheet", "Less", "FILE"} << 1 << none
                                       << QByteArray("no sheet is called Less (the sheets: Sheet1, More)\n");
        // No .csv may come of this, so the expected content is empty.
        QTest::newRow("convert: no such sheet") << QStringList{"convert", "--sheet", "Less", "FILE", "OUT"} << 1 << none
                                                << QByteArray("no sheet is called Less");
    }
    // The extra formula is added by replacing text. Only the second sheet has an A1 of 7, so the
    // first sheet is left as it was.
    void sheetOptionPicksTheSheet()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        // The two sheets, the second reading the first.
        const QJsonObject content = QJsonDocument::fromJson(
                                        twoSheets().replace(jq("'A1':{'v':'7'}"),
                                                            jq("'A1':{'v':'7'},'B1':{'v':'=Sheet1!B1-11'}")))
                                        .object();
        SheetFiles::Written written;
        const QString file = fileWith(QStringLiteral("sheets.ods"),
                                      SheetFiles::writeBytes(SheetFiles::Kind::Ods, content, written));
        const QString csv = dir.filePath(QStringLiteral("sheet.csv"));
        // Rows share this output name; a file left by an earlier row must not pass for the result
        // of this one.
        QFile::remove(csv);
        // The anchors limit the replacement to an argument that is the whole word, leaving names
        // and options alone.
        args.replaceInStrings(QRegularExpression(QStringLiteral("^FILE$")), file);
        args.replaceInStrings(QRegularExpression(QStringLiteral("^OUT$")), csv);
        const Run r = run(args);
        QCOMPARE(r.exitCode, exitCode);
        // An empty expectation demands silence; otherwise the expected text need only occur
        // somewhere in the message.
        QVERIFY2(err.isEmpty() ? r.err.isEmpty() : r.err.contains(err), r.err.constData());
        QFile csvFile(csv);
        // A conversion is judged by the file it wrote, and a file that is not there reads as
        // empty. An evaluation is judged by its standard output.
        const QByteArray got = args.first() == QLatin1String("convert")
            ? (csvFile.open(QIODevice::ReadOnly) ? csvFile.readAll() : QByteArray())
            : r.out;
        QCOMPARE(got, out);
    }

    // What a file holds that the workbook cannot is told on stderr, the conversion still done.
    void convertTellsWhatWasLeftOut()
    {
        const QString out = dir.filePath(QStringLiteral("fixture.json"));
        const QString in = QStringLiteral(VADIDE_FIXTURES "/workbook.ods");
        const Run r = run({QStringLiteral("convert"), in, out});
        QCOMPARE(r.exitCode, 0);
        // Only the first of the three lines is fixed in its wording and its count of cells; the
        // other two are merely counted.
        QVERIFY2(r.err.startsWith("vadide-cli: " + in.toUtf8() + ": 2 cells outside A1:Z50 were left out\n"),
                 r.err.constData());
        QCOMPARE(r.err.count('\n'), 3);
        QVERIFY(QFile::exists(out));
    }

    // Exit status 1 with one line naming the file; nothing written.
    void convertReportsUnusableFiles_data()
    {
        // Both names are relative to the temporary folder. The problem text begins with the file
        // at fault, which is the input in the first two rows and the output in the last.
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QByteArray>("problem");
        QTest::newRow("missing input") << "missing.xlsx"
                                       << "unmade.ods" << QByteArray("missing.xlsx: cannot read file");
        QTest::newRow("input not a zip") << "bad.xlsx"
                                         << "unmade.ods" << QByteArray("bad.xlsx: This is not an .xlsx file");
        QTest::newRow("output in a missing folder") << "a.json"
                                                    << "no/such/b.xlsx" << QByteArray("b.xlsx: cannot write file");
    }

    void convertReportsUnusableFiles()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QFETCH(QByteArray, problem);
        QString inPath = dir.filePath(in);
        // Only these two inputs are created; missing.xlsx must stay absent for its row to mean
        // anything.
        if (in == QLatin1String("bad.xlsx"))
            inPath = fileWith(in, "not a zip");
        else if (in == QLatin1String("a.json"))
            inPath = workbookFile(in);
        const Run r = run({QStringLiteral("convert"), inPath, dir.filePath(out)});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err.count('\n'), 1);
        QVERIFY2(r.err.contains(problem), r.err.constData());
        // No other test writes these output names, so a file found here could only come from this
        // run.
        QVERIFY(!QFile::exists(dir.filePath(out)));
    }

    void rejectsBadUsage_data()
    {
        // The named files are not created by this test. Arguments are to be refused for their form
        // alone, with status 2 instead of the 1 that an unreadable file gives.
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no arguments") << QStringList();
        QTest::newRow("no file") << QStringList{"eval"};
        QTest::newRow("only an option") << QStringList{"eval", "--json"};
        QTest::newRow("unknown command") << QStringList{"show", "a.json"};
        QTest::newRow("unknown option") << QStringList{"eval", "--xml", "a.json"};
        QTest::newRow("two layouts") << QStringList{"eval", "--json", "--csv", "a.json"};
        // Repeating a layout is refused even though the two do not contradict each other.
        QTest::newRow("same layout twice") << QStringList{"eval", "--csv", "--csv", "a.json"};
        QTest::newRow("two files") << QStringList{"eval", "a.json", "b.json"};
        QTest::newRow("convert: one file") << QStringList{"convert", "a.json"};
        QTest::newRow("convert: three files") << QStringList{"convert", "a.json", "b.xlsx", "c.ods"};
        // Layout options belong to eval; of the options, convert takes --sheet.
        QTest::newRow("convert: an option") << QStringList{"convert", "--json", "a.json", "b.xlsx"};
        QTest::newRow("no sheet name") << QStringList{"eval", "a.json", "--sheet"};
        QTest::newRow("two sheets") << QStringList{"eval", "--sheet", "A", "--sheet", "B", "a.json"};
        // The output's kind comes from its name, so an unknown ending is a usage error. An input
        // with such an ending is still read as JSON by eval.
        QTest::newRow("convert: output of no known kind") << QStringList{"convert", "a.json", "b.txt"};
    }

    void rejectsBadUsage()
    {
        QFETCH(QStringList, args);
        const Run r = run(args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.out.isEmpty());
        // Looks for both usage lines anywhere in the output, so a line about the particular
        // mistake may stand before them.
        QVERIFY2(r.err.contains("Usage: vadide-cli eval [--json | --csv] [--sheet NAME] FILE\n"
                                "       vadide-cli convert [--sheet NAME] IN OUT\n"),
                 r.err.constData());
    }

    // Help that was asked for is a success on standard output; the same text after a mistake goes
    // to standard error with status 2.
    void helpGoesToStandardOutput()
    {
        const Run r = run({QStringLiteral("--help")});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.startsWith("Usage: vadide-cli eval [--json | --csv] [--sheet NAME] FILE\n"));
        QVERIFY(r.err.isEmpty());
    }

    void fileNamedLikeAnOptionAfterDoubleDash()
    {
        const QString path = fileWith(QStringLiteral("--csv"), workbook(jq("'A1':{'v':'1'}")));
        // The double dash must count neither as an unknown option nor as a second file, either of
        // which would end with status 2.
        const Run r = run({QStringLiteral("eval"), QStringLiteral("--json"), QStringLiteral("--"), path});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, jq("{'A1':'1'}\n"));
    }
};

// Creates no application object: run() relies on the blocking waits of QProcess, which need no
// event loop.
QTEST_APPLESS_MAIN(TestCli)
#include "tst_cli.moc"
