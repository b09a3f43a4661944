// Two devices' versions of a workbook of several sheets merged against the one both opened: each
// sheet with the same sheet of the other side wherever it was moved or renamed, sheets added on
// either side kept, deleted ones gone unless changed on the other side, and what both changed
// differently named as a conflict.
#include "model/merge.h"
#include "model/workbook.h"

#include <QtTest>

namespace {
// "A: A1=1, B2=x; B: A1=2" is sheet A holding A1 and B2, then sheet B holding A1.
QJsonObject book(const QString &text)
{
    Workbook::Book content;
    // The notation has no escapes, so names and values can't hold any of its separators:
    // semicolon, colon, comma and equals sign.
    for (const QString &sheetText : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList parts = sheetText.split(QLatin1Char(':'));
        Workbook::Data sheet;
        sheet.name = parts.at(0).trimmed();
        // A sheet written without a colon gets no cells, as value(1) gives an empty string where
        // at(1) would assert. A cell without an equals sign has no such fallback.
        for (const QString &cell : parts.value(1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QStringList kv = cell.split(QLatin1Char('='));
            sheet.cells.insert(kv.at(0).trimmed(), kv.at(1).trimmed());
        }
        content.sheets.append(sheet);
    }
    return Workbook::write(content);
}
} // namespace

// Every data row is merged twice, once with each side winning conflicts. Where nothing conflicts
// the two expected results are the same, and the list of conflicts must not depend on who wins.
class TestMerge : public QObject {
    Q_OBJECT

private slots:
    void sheetsMergeWhereverEachSideMovedThem_data()
    {
        QTest::addColumn<QString>("mine");
        QTest::addColumn<QString>("theirs");
        QTest::addColumn<QString>("preferMine"); // the result when mine wins a conflict
        QTest::addColumn<QString>("preferTheirs");
        QTest::addColumn<QStringList>("conflicts");
        // All rows start from "A: A1=1; B: A1=2; C: A1=3".
        QTest::newRow("edits on different sheets") << "A: A1=10; B: A1=2; C: A1=3"
                                                   << "A: A1=1; B: A1=20; C: A1=3"
                                                   << "A: A1=10; B: A1=20; C: A1=3"
                                                   << "A: A1=10; B: A1=20; C: A1=3" << QStringList();
        // The order comes from the side that moved a sheet and the cells from the side that edited
        // them. C is matched with C although it stands first here and last there.
        QTest::newRow("moved here, edited there") << "C: A1=3; A: A1=1; B: A1=2"
                                                  << "A: A1=1; B: A1=2, B1=y; C: A1=30"
                                                  << "C: A1=30; A: A1=1; B: A1=2, B1=y"
                                                  << "C: A1=30; A: A1=1; B: A1=2, B1=y" << QStringList();
        QTest::newRow("edited here, moved there") << "A: A1=10; B: A1=2; C: A1=3"
                                                  << "B: A1=2; C: A1=3; A: A1=1"
                                                  << "B: A1=2; C: A1=3; A: A1=10"
                                                  << "B: A1=2; C: A1=3; A: A1=10" << QStringList();
        // Bee has no namesake on the other side, yet it must be paired with B: the edit to 20
        // lands in the renamed sheet, and no second sheet B appears.
        QTest::newRow("renamed here, edited there") << "A: A1=1; Bee: A1=2; C: A1=3"
                                                    << "A: A1=1; B: A1=20; C: A1=3"
                                                    << "A: A1=1; Bee: A1=20; C: A1=3"
                                                    << "A: A1=1; Bee: A1=20; C: A1=3" << QStringList();
        // Both additions follow the shared sheets, mine before theirs, whichever side wins
        // conflicts.
        QTest::newRow("added on both sides") << "A: A1=1; B: A1=2; C: A1=3; E: A1=5"
                                             << "A: A1=1; B: A1=2; C: A1=3; D: A1=4"
                                             << "A: A1=1; B: A1=2; C: A1=3; E: A1=5; D: A1=4"
                                             << "A: A1=1; B: A1=2; C: A1=3; E: A1=5; D: A1=4" << QStringList();
        // D and d differ only in case and count as one sheet, so their cells are joined: A1 is
        // equal on both sides, A2 comes from mine and A3 from theirs. What remains in dispute is
        // the spelling, reported by the sheet's position counted from 0: 3 is the fourth sheet.
        QTest::newRow("the same name added on both sides")
            << "A: A1=1; B: A1=2; C: A1=3; D: A1=4, A2=x"
            << "A: A1=1; B: A1=2; C: A1=3; d: A1=4, A3=y"
            << "A: A1=1; B: A1=2; C: A1=3; D: A1=4, A2=x, A3=y"
            << "A: A1=1; B: A1=2; C: A1=3; d: A1=4, A2=x, A3=y" << QStringList{"sheets/3/name"};
        // B still holds the 2 it had in the base, so deleting it loses nobody's work and is no
        // conflict. The edit of A on the other side is kept all the same.
        QTest::newRow("deleted here, untouched there") << "A: A1=1; C: A1=3"
                                                       << "A: A1=10; B: A1=2; C: A1=3"
                                                       << "A: A1=10; C: A1=3"
                                                       << "A: A1=10; C: A1=3" << QStringList();
        // Here the deletion would lose the 20 typed into B, so the winner decides. When the edited
        // sheet survives it comes after C, not back in its old place between A and C.
        QTest::newRow("deleted there, edited here") << "A: A1=1; B: A1=20; C: A1=3"
                                                    << "A: A1=1; C: A1=30"
                                                    << "A: A1=1; C: A1=30; B: A1=20"
                                                    << "A: A1=1; C: A1=30" << QStringList{"the sheet B"};
        QTest::newRow("deleted here, edited there") << "A: A1=1; C: A1=3"
                                                    << "A: A1=1; B: A1=20; C: A1=3"
                                                    << "A: A1=1; C: A1=3"
                                                    << "A: A1=1; C: A1=3; B: A1=20" << QStringList{"the sheet B"};
        // B2 is not in the base, so this covers a cell added differently on both sides as well as
        // one edited differently. The conflict on sheet A is named by its cell alone, the one on B
        // with its sheet in front.
        QTest::newRow("one cell changed differently")
            << "A: A1=10; B: A1=2, B2=m; C: A1=3"
            << "A: A1=11; B: A1=2, B2=t; C: A1=3"
            << "A: A1=10; B: A1=2, B2=m; C: A1=3"
            << "A: A1=11; B: A1=2, B2=t; C: A1=3" << QStringList{"A1", "B!B2"};
    }
    void sheetsMergeWhereverEachSideMovedThem()
    {
        QFETCH(QString, mine);
        QFETCH(QString, theirs);
        QFETCH(QString, preferMine);
        QFETCH(QString, preferTheirs);
        QFETCH(QStringList, conflicts);
        const QJsonObject base = book(QStringLiteral("A: A1=1; B: A1=2; C: A1=3"));
        const Merge::Result mineWins = Merge::threeWay(base, book(mine), book(theirs), true);
        QCOMPARE(mineWins.conflicts, conflicts);
        // Compared before the whole content because a lost or doubled sheet then fails with two
        // plain numbers, which are easier to read than a mismatch of two JSON objects.
        QCOMPARE(Workbook::read(mineWins.content).sheets.size(), Workbook::read(book(preferMine)).sheets.size());
        // Compares the whole written workbook, so sheet order, names and cells must all agree.
        QCOMPARE(mineWins.content, book(preferMine));
        const Merge::Result theirsWin = Merge::threeWay(base, book(mine), book(theirs), false);
        QCOMPARE(theirsWin.conflicts, conflicts);
        QCOMPARE(theirsWin.content, book(preferTheirs));
    }
};

QTEST_APPLESS_MAIN(TestMerge)
#include "tst_merge.moc"
