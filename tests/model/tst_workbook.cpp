// The workbook content: the cell map written as one sheet of {"v": raw text} cells, and the
// lenient reading of a stored workbook back into canonical cell keys.
#include "model/workbook.h"

#include "model/geometry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

class TestWorkbook : public QObject {
    Q_OBJECT

    using Cells = QHash<QString, QString>;

    static QJsonObject parse(const char *json) { return QJsonDocument::fromJson(json).object(); }

private slots:
    void writeKeepsRawTextsAndLeavesOutEmptyOnes()
    {
        const Cells cells{{QStringLiteral("A1"), QStringLiteral("=SUM(B1:B3)")},
                          {QStringLiteral("Z50"), QStringLiteral(" 12 ")},
                          {QStringLiteral("B2"), QString()}};
        QCOMPARE(Workbook::write(cells),
                 parse(R"j({"sheets":[{"name":"Sheet1","cells":{"A1":{"v":"=SUM(B1:B3)"},"Z50":{"v":" 12 "}}}]})j"));
    }

    void emptySheetWritesAnEmptyCellsObject()
    {
        const QJsonObject written = Workbook::write({{QStringLiteral("A1"), QString()}});
        const QJsonValue cells =
            written.value(QStringLiteral("sheets")).toArray().at(0).toObject().value(QStringLiteral("cells"));
        QVERIFY(cells.isObject());
        QVERIFY(cells.toObject().isEmpty());
        QCOMPARE(written, Workbook::empty());
        QCOMPARE(Workbook::empty(), parse(R"j({"sheets":[{"name":"Sheet1","cells":{}}]})j"));
    }

    void read_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<Cells>("cells");
        QTest::newRow("no sheets key") << QByteArray("{}") << Cells();
        QTest::newRow("empty sheets") << QByteArray(R"j({"sheets":[]})j") << Cells();
        QTest::newRow("first sheet only, name ignored")
            << QByteArray(R"j({"sheets":[{"name":"X","cells":{"A1":{"v":"1"}}},{"cells":{"B1":{"v":"2"}}}]})j")
            << Cells{{"A1", "1"}};
        QTest::newRow("A01, xA1 and AB1 all load into A1; the last sorted wins")
            << QByteArray(R"j({"sheets":[{"cells":{"A01":{"v":"a"},"AB1":{"v":"b"},"xA1":{"v":"c"}}}]})j")
            << Cells{{"A1", "c"}};
        QTest::newRow("A0, A51 and a1 load nothing; Z50 loads")
            << QByteArray(R"j({"sheets":[{"cells":{"A0":{"v":"x"},"A51":{"v":"x"},"a1":{"v":"x"},"Z50":{"v":"z"}}}]})j")
            << Cells{{"Z50", "z"}};
        QTest::newRow("row too large for an integer")
            << QByteArray(R"j({"sheets":[{"cells":{"A99999999999999999999":{"v":"x"}}}]})j") << Cells();
        QTest::newRow("v of every JSON type") << QByteArray(
            R"j({"sheets":[{"cells":{"A1":{"v":2.5},"A2":{"v":true},"A3":{"v":null},"A4":{},"A5":"bare","A6":{"v":"=A1"}}}]})j")
                                              << Cells{{"A1", "2.5"}, {"A2", "true"}, {"A3", ""},
                                                       {"A4", ""},    {"A5", ""},     {"A6", "=A1"}};
    }
    void read()
    {
        QFETCH(QByteArray, content);
        QFETCH(Cells, cells);
        QCOMPARE(Workbook::read(QJsonDocument::fromJson(content).object()), cells);
    }

    // Member names are searched for a cell key by hand; the pattern below is the definition. Random
    // names built from pieces near its edges must load the same cells.
    void namesReadAsThePatternFindsThem()
    {
        static const QRegularExpression pattern(QStringLiteral("([A-Z]+)(\\d+)"));
        static const QStringList pieces{QStringLiteral("A"), QStringLiteral("Z"),  QStringLiteral("a"),
                                        QStringLiteral("0"), QStringLiteral("7"),  QStringLiteral("50"),
                                        QStringLiteral("$"), QStringLiteral(" "),  QString::fromUtf8("\u0663"),
                                        QStringLiteral("x"), QStringLiteral("AB"), QString::fromUtf8("\u00c9")};
        QRandomGenerator rng(15);
        int loaded = 0;
        for (int round = 0; round < 2000; ++round) {
            QJsonObject members;
            Cells expected;
            for (int k = 0; k < 5; ++k) {
                const auto piece = [&] { return pieces.at(int(rng.bounded(quint32(pieces.size())))); };
                // Half the names hold a cell key, the rest are random pieces.
                QString name = rng.bounded(2) ? piece() + pieces.at(int(rng.bounded(2))) + pieces.at(4) : QString();
                for (int p = int(rng.bounded(4)); p > 0; --p)
                    name.insert(qsizetype(rng.bounded(quint32(name.size() + 1))), piece());
                members.insert(name, QJsonObject{{QStringLiteral("v"), name}});
            }
            // The reference reading, in the order QJsonObject keeps its names.
            for (auto it = members.constBegin(); it != members.constEnd(); ++it) {
                const QRegularExpressionMatch m = pattern.match(it.key());
                bool ok = false;
                const int row = m.hasMatch() ? m.capturedView(2).toInt(&ok) : 0;
                if (ok && row >= 1 && row <= Geometry::kRows)
                    expected.insert(cellKey(row - 1, m.capturedView(1).front().unicode() - u'A'), it.key());
            }
            loaded += int(expected.size());
            const QJsonObject sheet{{QStringLiteral("cells"), members}};
            QCOMPARE(Workbook::read(QJsonObject{{QStringLiteral("sheets"), QJsonArray{sheet}}}), expected);
        }
        QVERIFY(loaded > 1000);
    }

    void writtenCellsReadBack()
    {
        const Cells cells{{QStringLiteral("C7"), QStringLiteral("=C6&\"x\"")},
                          {QStringLiteral("Z1"), QStringLiteral("\u00e9")}};
        QCOMPARE(Workbook::read(Workbook::write(cells)), cells);
    }
};

QTEST_APPLESS_MAIN(TestWorkbook)
#include "tst_workbook.moc"
