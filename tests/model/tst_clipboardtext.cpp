// Clipboard text as spreadsheets exchange it: what a copied rectangle becomes, and how text from
// elsewhere reads back as rows of fields.
#include "model/clipboardtext.h"

#include <QtTest>

// Checks the text form of a copied rectangle in two data-driven tests. The first encodes rows and
// decodes the result again, so writer and reader must agree. The second only decodes, for input
// the writer would not produce itself: other line ends, a missing final one, stray quotes. In
// both, a _data slot fills the table that QTest hands row by row to the slot of the same name.
class TestClipboardText : public QObject {
    Q_OBJECT

private slots:
    void encodeQuotesOnlyWhatWouldTearTheTable_data()
    {
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain rectangle") << QList<QStringList>{{"a", "1"}, {"", "=x"}} << "a\t1\n\t=x\n";
        // A quote inside a quoted field is doubled: 5" pipe is written as "5"" pipe".
        QTest::newRow("tab, line break and quote are quoted")
            << QList<QStringList>{{"a\tb", "two\nlines", "5\" pipe", "cr\r"}}
            << "\"a\tb\"\t\"two\nlines\"\t\"5\"\" pipe\"\t\"cr\r\"\n";
        QTest::newRow("commas and spaces stay plain") << QList<QStringList>{{" x, y "}} << " x, y \n";
        // The line end tells one empty cell from no cells, which encode to an empty text.
        QTest::newRow("one empty cell is one line") << QList<QStringList>{{""}} << "\n";
        QTest::newRow("nothing") << QList<QStringList>{} << "";
    }
    void encodeQuotesOnlyWhatWouldTearTheTable()
    {
        QFETCH(QList<QStringList>, rows);
        QFETCH(QString, text);
        QCOMPARE(ClipboardText::encode(rows), text);
        QCOMPARE(ClipboardText::decode(text), rows);
    }

    void decodeReadsTextFromElsewhere_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::newRow("one line without tabs is one cell") << "hello, world" << QList<QStringList>{{"hello, world"}};
        // CR and LF together count as one line end; taken apart they would put an empty row
        // between the two.
        QTest::newRow("CRLF lines, last one unended") << "a\tb\r\nc\td" << QList<QStringList>{{"a", "b"}, {"c", "d"}};
        QTest::newRow("a lone CR ends a line") << "a\rb\r" << QList<QStringList>{{"a"}, {"b"}};
        QTest::newRow("an empty line in the middle is an empty row") << "a\n\nb\n"
                                                                     << QList<QStringList>{{"a"}, {""}, {"b"}};
        QTest::newRow("ragged rows stay ragged") << "a\tb\tc\nd\n" << QList<QStringList>{{"a", "b", "c"}, {"d"}};
        QTest::newRow("a trailing tab is a last, empty field") << "a\t" << QList<QStringList>{{"a", ""}};
        QTest::newRow("quoted field with a line break inside") << "\"x\ny\"\tz\n" << QList<QStringList>{{"x\ny", "z"}};
        // The second quote is followed by a space, not a tab or line end, so it closes nothing and
        // both quotes stay in the text. The last field's quote is never closed and stays too.
        QTest::newRow("quotes that do not end the field are text")
            << "\"so-called\" words\t\"open" << QList<QStringList>{{"\"so-called\" words", "\"open"}};
        QTest::newRow("quote in the middle is text") << "5\" pipe" << QList<QStringList>{{"5\" pipe"}};
        QTest::newRow("empty text gives no rows") << "" << QList<QStringList>{};
    }
    void decodeReadsTextFromElsewhere()
    {
        QFETCH(QString, text);
        QFETCH(QList<QStringList>, rows);
        QCOMPARE(ClipboardText::decode(text), rows);
    }
};

QTEST_APPLESS_MAIN(TestClipboardText)
#include "tst_clipboardtext.moc"
