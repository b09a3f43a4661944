// The one CSV writer, shared by Export CSV and `vadide-cli eval --csv`: RFC 4180 quoting, UTF-8,
// and a file that is either written whole or left as it was.
#include "model/csv.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// Checks the text Csv::write makes of rows, then what Csv::save leaves on disk. The save tests
// work in a temporary directory of their own and list it afterwards, hidden files included, so a
// forgotten helper file fails them as surely as wrong bytes.
class TestCsvWriter : public QObject {
    Q_OBJECT

    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        // The placeholder keeps a file that can't be opened from passing as an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

private slots:
    void writeQuotesAsRfc4180_data()
    {
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QString>("csv");
        QTest::newRow("plain") << QList<QStringList>{{"a", "1"}, {"", "2"}} << "a,1\n,2\n";
        QTest::newRow("comma, quote and line breaks are quoted")
            << QList<QStringList>{{"x,y", "say \"hi\"", "two\nlines", "cr\r"}}
            << "\"x,y\",\"say \"\"hi\"\"\",\"two\nlines\",\"cr\r\"\n";
        QTest::newRow("a tab needs no quotes in CSV") << QList<QStringList>{{"a\tb"}} << "a\tb\n";
        QTest::newRow("nothing") << QList<QStringList>{} << "";
    }
    void writeQuotesAsRfc4180()
    {
        QFETCH(QList<QStringList>, rows);
        QFETCH(QString, csv);
        QCOMPARE(Csv::write(rows), csv);
    }

    void saveReplacesTheFileWhole()
    {
        QTemporaryDir dir;
        // The inner block closes the old file before the save, so its bytes are on disk by then.
        const QString path = dir.filePath(QStringLiteral("out.csv"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an older and much longer file that must not show through\n");
        }
        const Csv::Saved saved = Csv::save(path, {{QStringLiteral("\u20B91,234.50"), QStringLiteral("b")}});
        QVERIFY2(saved.ok(), qPrintable(saved.error));
        QCOMPARE(saved.rows, 1);
        // The rupee sign is three bytes in UTF-8, and the comma in the number forces the quotes.
        // The literal is split because a hex escape takes every hex digit that follows: \xB9 and
        // the 1 would otherwise be read as one number.
        QCOMPARE(contents(path),
                 QByteArray("\"\xE2\x82\xB9"
                            "1,234.50\",b\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.csv")});
    }

    void failedSaveLeavesNoFile()
    {
        QTemporaryDir dir;
        // The directory "missing" is never made, so the save can't create its file there.
        const QString path = dir.filePath(QStringLiteral("missing/out.csv"));
        const Csv::Saved saved = Csv::save(path, {{QStringLiteral("a")}});
        QVERIFY(!saved.ok());
        QVERIFY(!saved.error.isEmpty());
        QCOMPARE(saved.rows, 0);
        QVERIFY(!QFile::exists(path));
        // Neither the directory nor a temporary file may appear as a side effect.
        QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }
};

QTEST_APPLESS_MAIN(TestCsvWriter)
#include "tst_csvwriter.moc"
