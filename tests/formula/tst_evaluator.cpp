// The evaluator and references, through eval() on small sheets: operators, error travel,
// comparisons, how cells read, ranges, cycles, and the bounds that cut hostile input to "#ERR".
#include "enginefixture.h"

#include <QTest>

#include <stdexcept>

using V = Formula::Value;

namespace {
// Taking a QString lets the data rows pass plain literals, and makes sums such as "=" +
// repeated("(", 256) + "7" QString joins instead of pointer arithmetic.
QString repeated(const QString &piece, int times)
{
    return piece.repeated(times);
}

// A column A1..A<length> where each cell adds 1 to the one below it, the last holding 1.
QHash<QString, QString> chain(int length)
{
    QHash<QString, QString> cells;
    // chain(3) gives A1 "=A2+1", A2 "=A3+1" and A3 "1", so A1 comes to 3: the value of A1 equals
    // the length. With length 1 the loop is skipped and A1 holds 1.
    for (int i = 1; i < length; ++i)
        cells.insert(QStringLiteral("A%1").arg(i), QStringLiteral("=A%1+1").arg(i + 1));
    cells.insert(QStringLiteral("A%1").arg(length), QStringLiteral("1"));
    return cells;
}
}

// Qt Test calls the private slots in turn and runs a test once for each row that its _data twin
// adds. Each run builds its own engine, so neither cells nor cached values carry over from one row
// or test to the next.
class TestEvaluator : public QObject {
    Q_OBJECT

private slots:
    void formulas_data();
    void formulas();
    void cellReading_data();
    void cellReading();
    void cycles_data();
    void cycles();
    void rangeKeepsErrorsAsElements();
    void rangeCellHoldingARangeIsOneElement();
    void reversedCornersCoverTheSameCells();
    void rangeResolvesRowByRow();
    void guardedNames();
    void missingCellSourceIsErr();
    void unknownNodeKindIsErr();
    void bounds_data();
    void bounds();
    void longChains_data();
    void longChains();
    void wholeGridChainsAreExact_data();
    void wholeGridChainsAreExact();
    void failingCellSourceLeavesNoPath();
    void doublingTextIsCut();
    void textCountsAgainstTheAllowance_data();
    void textCountsAgainstTheAllowance();
    void ordinaryTextSheetIsNeverCut();
    void treesOutliveTheirCache();
    void cellSourceMayEvaluate_data();
    void cellSourceMayEvaluate();
};

// The rows are read against the sheet built in formulas(): A1 "abc", B1 "ABC", C1 "7", D1 "8",
// with every other cell empty. Changing that sheet changes the answers expected here.
void TestEvaluator::formulas_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("shown");
    QTest::newRow("division by zero") << "=1/0"
                                      << "#DIV/0!";
    // The sign reads its error operand as the number 0 instead of passing the error on, unlike the
    // binary operators in the rows around it. Percent does the same in the next row.
    QTest::newRow("sign swallows an error") << "=-(1/0)"
                                            << "0";
    QTest::newRow("percent swallows an error") << "=(1/0)%"
                                               << "0";
    QTest::newRow("error passes through &") << "=A1&1/0"
                                            << "#DIV/0!";
    // The condition picks the 1, yet the error in the branch not chosen decides the result,
    // because arguments are worked out before the function chooses among them.
    QTest::newRow("both branches are evaluated") << "=IF(TRUE,1,1/0)"
                                                 << "#DIV/0!";
    // Both operands fail in this row and in the next one, and the left operand's error is
    // returned, so swapping the sides swaps #NAME? for #DIV/0!.
    QTest::newRow("left error wins") << "=NOSUCH()+1/0"
                                     << "#NAME?";
    QTest::newRow("right error when left is fine") << "=1/0+NOSUCH()"
                                                   << "#DIV/0!";
    // The argument's error wins over the unknown name; without an argument the same call gives
    // #NAME?, as in the rows above.
    QTest::newRow("error argument short-circuits unknown name") << "=NOSUCH(1/0)"
                                                                << "#DIV/0!";
    QTest::newRow("text counts as 0") << "=1+A1"
                                      << "1";
    QTest::newRow("truth values add") << "=TRUE+TRUE"
                                      << "2";
    // The shown text is rounded to ten decimals: 1.41421356237 becomes 1.4142135624.
    QTest::newRow("square root text") << "=2^0.5"
                                      << "1.4142135624";
    // The real cube root would be -2, but a negative base with a fractional exponent is answered
    // with #NUM!. The parentheses matter, since they make the exponent a fraction.
    QTest::newRow("negative base, fractional power") << "=(-8)^(1/3)"
                                                     << "#NUM!";
    QTest::newRow("rounding hides binary noise") << "=1/3*3"
                                                 << "1";
    // 10^400 is beyond the largest double, about 1.8e308, so there is no finite number to write.
    QTest::newRow("overflow is a number written #NUM!") << "=10^400"
                                                        << "#NUM!";
    QTest::newRow("percent") << "=50%"
                             << "0.5";
    // The sign is applied first, so this is (-2)^2 = 4 and not -(2^2) = -4.
    QTest::newRow("sign binds tighter than power") << "=-2^2"
                                                   << "4";
    // The & gives the text "12", and a number compared with a text is equal when it reads the
    // same.
    QTest::newRow("number equals text reading as it") << "=(1&2)=12"
                                                      << "TRUE";
    // TRUE counts as 1 when added, as the row of truth values shows, but a comparison does not
    // convert it.
    QTest::newRow("truth value never equals a number") << "=TRUE=1"
                                                       << "FALSE";
    QTest::newRow("texts compare without case") << "=A1=B1"
                                                << "TRUE";
    QTest::newRow("text order puts letters after digits") << "=A1>5"
                                                          << "TRUE";
    // Comparisons group from the left: 1<2 gives TRUE, then TRUE<3 compares the texts "TRUE" and
    // "3". Letters come after digits, so the answer is FALSE.
    QTest::newRow("comparisons chain as texts") << "=1<2<3"
                                                << "FALSE";
    QTest::newRow("empty equals empty text") << "=Z9=\"\""
                                             << "TRUE";
    // An empty cell equals empty text but not 0, although arithmetic counts it as 0 in the next
    // row. Comparison and arithmetic therefore need separate readings of an empty value.
    QTest::newRow("empty does not equal 0") << "=Z9=0"
                                            << "FALSE";
    QTest::newRow("empty is 0 in arithmetic") << "=Z9+1"
                                              << "1";
    QTest::newRow("empty is empty text in &") << "=Z9&\"x\""
                                              << "x";
    QTest::newRow("not-equal and order") << "=(2<>3)&(2<=2)&(3>=4)"
                                         << "TRUETRUEFALSE";
    QTest::newRow("empty text") << ""
                                << "0";
    QTest::newRow("equals sign alone") << "="
                                       << "0";
    // eval() takes its argument as a formula even without "=", so a bare word is a name that
    // counts as 0. The same text held in a cell stays text, which is why A1 can be compared as
    // "abc" above.
    QTest::newRow("plain word") << "abc"
                                << "0";
    QTest::newRow("number without =") << "5"
                                      << "5";
    // eval() has one text to return, so a range is shown by its top left cell, here C1 with 7.
    QTest::newRow("range shows its first cell") << "=C1:D2"
                                                << "7";
    QTest::newRow("range of nothing shows nothing") << "=X1:Y2"
                                                    << "";
    // A single lower-case corner is taken as a name and counts as 0; read as a reference it would
    // show 7.
    QTest::newRow("lower-case single reference is a name") << "=c1"
                                                           << "0";
    QTest::newRow("absolute reference") << "=$C$1*2"
                                        << "14";
    // Parsing ends after the first complete expression, and the 2 left over is no error.
    QTest::newRow("surplus tokens ignored") << "=1 2"
                                            << "1";
    QTest::newRow("text literal with quote") << "=\"a\"\"b\""
                                             << "a\"b";
    QTest::newRow("reference error literal") << "=#REF!"
                                             << "#REF!";
    QTest::newRow("reference error passes through +") << "=C1+#REF!+1"
                                                      << "#REF!";
    QTest::newRow("reference error stops a sum") << "=SUM(C1,#REF!)"
                                                 << "#REF!";
    QTest::newRow("reference error is caught") << "=IFERROR(#REF!,5)"
                                               << "5";
    QTest::newRow("reference error in lower case") << "=ISERR(#ref!)"
                                                   << "TRUE";
    // The error literal is recognised when it stands alone. With a letter directly behind it the
    // text is read as something else that counts as 0, and adding 1 gives 1.
    QTest::newRow("hash before a longer word is still dropped") << "=#REF!x+1"
                                                                << "1";
}

void TestEvaluator::formulas()
{
    QFETCH(QString, formula);
    QFETCH(QString, shown);
    EngineFixture sheet({{QStringLiteral("abc"), QStringLiteral("ABC"), QStringLiteral("7"), QStringLiteral("8")}});
    QCOMPARE(sheet.engine.eval(formula), shown);
}

void TestEvaluator::cellReading_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    // The text column is what toStr() makes of the resolved value, not the raw text, so the
    // leading zeros are gone from a number but would remain in a text.
    QTest::newRow("leading zeros") << "007" << int(V::Num) << "7";
    QTest::newRow("spaces around a number") << " 12 " << int(V::Num) << "12";
    QTest::newRow("exponent with plus") << "1E+5" << int(V::Num) << "100000";
    QTest::newRow("leading dot") << ".5" << int(V::Num) << "0.5";
    QTest::newRow("negative") << "-3.5" << int(V::Num) << "-3.5";
    QTest::newRow("negative leading dot") << "-.5" << int(V::Num) << "-0.5";
    QTest::newRow("trailing dot") << "5." << int(V::Num) << "5";
    // Numbers are written with fifteen significant digits, so the last two digits, 56, are rounded
    // to 6 and the exponent form appears.
    QTest::newRow("sixteen digits") << "1234567890123456" << int(V::Num) << "1.23456789012346e+15";
    QTest::newRow("decimal comma stays text") << "1,5" << int(V::Str) << "1,5";
    QTest::newRow("percent stays text") << "5%" << int(V::Str) << "5%";
    QTest::newRow("e alone stays text") << "e" << int(V::Str) << "e";
    QTest::newRow("dots alone stay text") << "..." << int(V::Str) << "...";
    QTest::newRow("lower-case true") << "true" << int(V::Bool) << "TRUE";
    QTest::newRow("mixed-case false") << "fAlSe" << int(V::Bool) << "FALSE";
    // Spaces around a number are accepted, as in " 12 " above, but a truth word must fill the cell
    // exactly; the space is also kept in the text.
    QTest::newRow("true after a space stays text") << " TRUE" << int(V::Str) << " TRUE";
    QTest::newRow("infinity word stays text") << "inf" << int(V::Str) << "inf";
    QTest::newRow("formula") << "=2*3" << int(V::Num) << "6";
    // The cell keeps the whole range as its value. toStr() gives empty text for it although B1
    // holds 1; showing the first cell is done by eval(), not by toStr().
    QTest::newRow("formula of a bare range") << "=B1:B2" << int(V::Range) << "";
}

void TestEvaluator::cellReading()
{
    QFETCH(QString, raw);
    QFETCH(int, kind);
    QFETCH(QString, text);
    EngineFixture sheet({{raw, QStringLiteral("1")}});
    QSet<QString> visiting;
    // The sheet's map has the key A1 alone for this cell, so finding it from "$a$1" requires the
    // engine to drop the marks and raise the case before asking.
    const V v = sheet.engine.resolveCell(QStringLiteral("$a$1"), visiting);
    QCOMPARE(v.kind, kind);
    QCOMPARE(Formula::toStr(v), text);
    // The set holds the cells on the current path. A cell left in it would be taken for part of a
    // cycle by the next read with the same set.
    QVERIFY(visiting.isEmpty());
    QCOMPARE(sheet.engine.resolveCell(QStringLiteral("Q7"), visiting).kind, int(V::Empty));
}

void TestEvaluator::cycles_data()
{
    QTest::addColumn<QStringList>("row");
    QTest::addColumn<QStringList>("shown");
    // A cell met again on its own path counts as 0. shown() passes only the formula text, so A1 is
    // not yet on the path: the outer formula reads A1, whose formula reads A1 again as 0 and gives
    // 1, and the outer sum is 2.
    QTest::newRow("self reference") << QStringList{"=A1+1"} << QStringList{"2"};
    QTest::newRow("two cells") << QStringList{"=B1+1", "=A1+1"} << QStringList{"3", "3"};
    // For A1 the path is B1, C1, A1 and then B1 again as 0: A1 is 1, C1 is 11, B1 is 22, and the
    // outer formula adds 1 to give 23.
    QTest::newRow("three cells") << QStringList{"=B1+1", "=C1*2", "=A1+10"} << QStringList{"23", "22", "31"};
    QTest::newRow("range over itself") << QStringList{"5", "=A1:C1", "=B1&\"x\""} << QStringList{"5", "5", "5x"};
}

void TestEvaluator::cycles()
{
    QFETCH(QStringList, row);
    QFETCH(QStringList, shown);
    // Both ways of evaluating must give the same answers, cycles included, so the cached one has
    // to reproduce the path rule exactly.
    for (bool caching : {true, false}) {
        EngineFixture sheet({row});
        sheet.engine.setCaching(caching);
        // One pass covers the whole row. With two cells, B1 comes to 2 on the way to A1 but must
        // itself show 3, so a value found inside a cycle cannot be reused as the cell's own.
        Formula::Pass pass(sheet.engine);
        for (int c = 0; c < row.size(); ++c)
            QCOMPARE(sheet.shown(QChar(u'A' + c) + QStringLiteral("1")), shown[c]);
    }
}

void TestEvaluator::rangeKeepsErrorsAsElements()
{
    EngineFixture sheet({{QStringLiteral("1")}, {QStringLiteral("=1/0")}, {QStringLiteral("x")}});
    // The node is built by hand because evalAst() returns the range itself, while eval() would
    // reduce it to the text of one cell.
    auto node = Formula::mk(Formula::Node::Range);
    node->from = QStringLiteral("A1");
    node->to = QStringLiteral("A3");
    QSet<QString> visiting;
    const V v = sheet.engine.evalAst(node, visiting);
    QCOMPARE(v.kind, int(V::Range));
    const QList<V> cells = Formula::flatRange(v);
    QCOMPARE(cells.size(), 3);
    QCOMPARE(cells[1].kind, int(V::Err));
    QCOMPARE(cells[1].text, QStringLiteral("#DIV/0!"));
    QCOMPARE(cells[2].text, QStringLiteral("x"));
    // A value that is no range, and a range value with a null pointer, both flatten to an empty
    // list, so callers need not test for either first.
    QVERIFY(Formula::flatRange(V::makeNum(1)).isEmpty());
    QVERIFY(Formula::flatRange(V::makeRange(nullptr)).isEmpty());
}

void TestEvaluator::rangeCellHoldingARangeIsOneElement()
{
    EngineFixture sheet({{QStringLiteral("=A2:A3")}, {QStringLiteral("4")}, {QStringLiteral("5")}});
    QSet<QString> visiting;
    const V inner = sheet.engine.resolveCell(QStringLiteral("A1"), visiting);
    QCOMPARE(inner.kind, int(V::Range));
    QCOMPARE(Formula::flatRange(inner).size(), 2);

    // The range A1:A1 covers one cell whose value is itself a range of two. flatRange() joins the
    // rows of the outer range but does not open its elements, so the size is 1 and not 2.
    auto node = Formula::mk(Formula::Node::Range);
    node->from = QStringLiteral("A1");
    node->to = QStringLiteral("A1");
    const QList<V> outer = Formula::flatRange(sheet.engine.evalAst(node, visiting));
    QCOMPARE(outer.size(), 1);
    QCOMPARE(outer[0].kind, int(V::Range));
}

void TestEvaluator::reversedCornersCoverTheSameCells()
{
    EngineFixture sheet({{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}});
    QSet<QString> visiting;
    QStringList seen[2];
    const QString corners[2][2] = {{QStringLiteral("C3"), QStringLiteral("A1")},
                                   {QStringLiteral("A1"), QStringLiteral("C3")}};
    for (int i = 0; i < 2; ++i) {
        auto node = Formula::mk(Formula::Node::Range);
        node->from = corners[i][0];
        node->to = corners[i][1];
        const V v = sheet.engine.evalAst(node, visiting);
        // The range is stored as a list of rows, so its size is 3 here while the flattened list
        // has 9 elements.
        QCOMPARE(v.range->size(), 3);
        for (const V &cell : Formula::flatRange(v))
            seen[i] << Formula::toStr(cell);
    }
    // Comparing the two lists proves the corners are put in order before reading; the next check
    // fixes that order as row by row from the top left.
    QCOMPARE(seen[0], seen[1]);
    QCOMPARE(seen[1].join(QLatin1Char(',')), QStringLiteral("1,2,3,4,5,6,7,8,9"));
}

void TestEvaluator::rangeResolvesRowByRow()
{
    EngineFixture sheet;
    QStringList asked;
    // This source replaces the fixture's own and records each key in the order asked.
    sheet.engine.cellSource = [&asked](const QString &key) {
        asked << key;
        return QString();
    };
    sheet.engine.setCaching(false);
    // The columns run from Z on to AA and the rows from 0 to 1, both columns being read before the
    // row advances. Row 0 is asked for like another row, and the keys arrive in upper case without
    // "$".
    QCOMPARE(sheet.engine.eval(QStringLiteral("=z0:$AA$1")), QString());
    QCOMPARE(asked.join(QLatin1Char(' ')), QStringLiteral("Z0 AA0 Z1 AA1"));
}

// Only the functions that are there to look at errors receive them; any other call answers with
// its first error argument.
void TestEvaluator::guardedNames()
{
    EngineFixture sheet;
    for (const char *call :
         {"=IFERROR(1/0,5)", "=IFNA(NA(),5)", "=IF(ISERROR(1/0),5,0)", "=IF(ISERR(1/0),5,0)", "=IF(ISNA(NA()),5,0)"})
        QCOMPARE(sheet.engine.eval(QString::fromLatin1(call)), QStringLiteral("5"));
    QCOMPARE(sheet.engine.eval(QStringLiteral("=IF(1/0,5,5)")), QStringLiteral("#DIV/0!"));
    // ISNUMBER is not among the functions that receive errors, so the error comes back where FALSE
    // might be expected.
    QCOMPARE(sheet.engine.eval(QStringLiteral("=ISNUMBER(1/0)")), QStringLiteral("#DIV/0!"));
}

void TestEvaluator::missingCellSourceIsErr()
{
    Formula engine;
    // The lack of a source matters when a cell is read, and it gives an error text instead of a
    // crash; a formula without references still works.
    QCOMPARE(engine.eval(QStringLiteral("=1+A1")), QStringLiteral("#ERR"));
    QCOMPARE(engine.eval(QStringLiteral("=1+1")), QStringLiteral("2"));
}

void TestEvaluator::unknownNodeKindIsErr()
{
    EngineFixture sheet;
    QSet<QString> visiting;
    // Both operands are valid numbers, so the unknown operator alone causes the error. The
    // evaluator answers with an error value and does not throw.
    auto bin = Formula::mk(Formula::Node::Bin);
    bin->op = QStringLiteral("?");
    bin->lhs = Formula::mk(Formula::Node::Num);
    bin->rhs = Formula::mk(Formula::Node::Num);
    QCOMPARE(sheet.engine.evalAst(bin, visiting).text, QStringLiteral("#ERR"));
    QCOMPARE(sheet.engine.evalAst(Formula::mk(Formula::Node::Other), visiting).text, QStringLiteral("#ERR"));
}

void TestEvaluator::bounds_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("shown");
    QTest::newRow("256 parentheses") << "=" + repeated("(", 256) + "7" + repeated(")", 256) << "7";
    // One level more than the row above crosses the nesting bound; the two rows together fix it at
    // 256.
    QTest::newRow("257 parentheses") << "=" + repeated("(", 257) + "7" + repeated(")", 257) << "#ERR";
    QTest::newRow("100000 unclosed parentheses") << "=" + repeated("(", 100000) << "#ERR";
    // An even number of signs cancels out, so the result is 7 and not -7.
    QTest::newRow("256 signs") << "=" + repeated("-", 256) + "7"
                               << "7";
    QTest::newRow("many signs") << "=" + repeated("-", 50000) + "7"
                                << "#ERR";
    // The cut is not an error value that IFERROR could catch: it ends the whole evaluation, even
    // with IFERROR at each level.
    QTest::newRow("deeply nested calls") << "=" + repeated("IFERROR(", 300) << "#ERR";
    // A flat sum is not nesting, so 1500 operators pass where 257 parentheses do not: 1 + 1500 =
    // 1501.
    QTest::newRow("long sum") << "=1" + repeated("+1", 1500) << "1501";
    QTest::newRow("sum too long to hold") << "=1" + repeated("+1", 100000) << "#ERR";
    // 24 columns by 4000 rows make 96000 cells, which is within the bound; the next row asks for
    // 26 million.
    QTest::newRow("range of a hundred thousand cells") << "=C1:Z4000"
                                                       << "7";
    QTest::newRow("range of millions of cells") << "=A1:Z1000000"
                                                << "#ERR";
    // The row number does not fit in 32 bits, so it must be bounded without wrapping round to a
    // small range.
    QTest::newRow("range as far as references go") << "=A1:ZZZZZZZZ99999999999"
                                                   << "#ERR";
}

void TestEvaluator::bounds()
{
    QFETCH(QString, formula);
    QFETCH(QString, shown);
    EngineFixture sheet({{"abc", "ABC", "7"}});
    QCOMPARE(sheet.engine.eval(formula), shown);
    // A cut leaves the engine as it was: the next formula evaluates normally.
    QCOMPARE(sheet.engine.eval(QStringLiteral("=C1+1")), QStringLiteral("8"));
}

// The evaluation in dependency order follows a chain of any length; the uncached reference
// recursion stops at its depth bound.
void TestEvaluator::longChains_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("cached");
    QTest::addColumn<QString>("uncached");
    QTest::newRow("a thousand cells deep") << 1000 << "1000"
                                           << "1000";
    QTest::newRow("a hundred thousand cells deep") << 100000 << "100000"
                                                   << "#ERR";
}

void TestEvaluator::longChains()
{
    QFETCH(int, length);
    QFETCH(QString, cached);
    QFETCH(QString, uncached);
    for (bool caching : {true, false}) {
        EngineFixture sheet;
        sheet.cells = chain(length);
        sheet.engine.setCaching(caching);
        // A1 equals the length of the chain, so one missed or repeated link would show in the
        // result.
        QCOMPARE(sheet.engine.eval(QStringLiteral("=A1")), caching ? cached : uncached);
    }
}

// Every cell of the grid in one chain, each reading its neighbour in reading order, evaluated
// row by row as the recompute does: the first cell visited needs the whole chain below it.
void TestEvaluator::wholeGridChainsAreExact_data()
{
    QTest::addColumn<bool>("towardsTheEnd");
    QTest::newRow("each cell reads the next") << true;
    QTest::newRow("each cell reads the previous") << false;
}

void TestEvaluator::wholeGridChainsAreExact()
{
    QFETCH(bool, towardsTheEnd);
    constexpr int kRows = 50;
    constexpr int kColumns = 26;
    constexpr int kCells = kRows * kColumns;
    // Positions run in reading order: 0 is A1, 25 is Z1, 26 is A2 and 1299 is Z50.
    const auto key = [](int at) { return QChar(u'A' + at % kColumns) + QString::number(at / kColumns + 1); };
    EngineFixture sheet;
    for (int at = 0; at < kCells; ++at) {
        const int read = towardsTheEnd ? at + 1 : at - 1;
        sheet.cells.insert(key(at),
                           read < 0 || read >= kCells ? QStringLiteral("1") : QStringLiteral("=%1*1+1").arg(key(read)));
    }
    Formula::Pass pass(sheet.engine);
    for (int at = 0; at < kCells; ++at) {
        // A cell's value is the number of cells from it to the end holding 1. Towards the end A1
        // shows 1300 and Z50 shows 1; in the other direction it is the reverse.
        const int links = towardsTheEnd ? kCells - at : at + 1;
        QCOMPARE(sheet.shown(key(at)), QString::number(links));
    }
}

// The cell source may throw halfway down a chain: the cells under evaluation leave the path, so the
// next evaluation reads the same cells as it would have without the failure.
void TestEvaluator::failingCellSourceLeavesNoPath()
{
    EngineFixture sheet;
    sheet.cells = chain(6);
    bool failing = true;
    // The flag is captured by reference, so clearing it later repairs the source without replacing
    // it.
    sheet.engine.cellSource = [&](const QString &key) {
        if (failing && key == QLatin1String("A5"))
            throw std::runtime_error("unreadable");
        return sheet.cells.value(key);
    };
    QCOMPARE(sheet.engine.eval(QStringLiteral("=A1")), QStringLiteral("#ERR"));
    failing = false;
    // With the source working, A1 is 6 and A2 is 5. A cell left on the path by the exception would
    // count as 0, and a kept error would show as #ERR; either would spoil the 11.
    QCOMPARE(sheet.engine.eval(QStringLiteral("=A1+A2")), QStringLiteral("11"));
}

void TestEvaluator::doublingTextIsCut()
{
    EngineFixture sheet;
    sheet.cells.insert(QStringLiteral("A1"), QString(1024, QLatin1Char('x')));
    for (int i = 2; i <= 30; ++i)
        sheet.cells.insert(QStringLiteral("A%1").arg(i), QStringLiteral("=A%1&A%1").arg(i - 1));
    Formula::Pass pass(sheet.engine);
    // Three doublings of 1024 give 8192 characters, well within the bounds. A30 would need 1024
    // times 2^29, some 550 billion characters, so it has to be refused before it is built.
    QCOMPARE(sheet.shown(QStringLiteral("A4")), QString(8192, QLatin1Char('x')));
    QCOMPARE(sheet.shown(QStringLiteral("A30")), QStringLiteral("#ERR"));
}

// Text counts against a pass's work: a workbook whose every cell builds megabytes is cut, and once
// the allowance is spent, a cell may build only what the floor allowance pays for; a sheet of
// ordinary texts is never cut.
void TestEvaluator::textCountsAgainstTheAllowance_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("afterSpending");
    // Each part stays within the text bound, the whole does not: every cell is cut.
    QTest::newRow("megabytes in every cell") << "=LEN(REPT(\"ab\",2000000)&REPT(\"cd\",2000000))"
                                             << "#ERR"
                                             << "#ERR";
    QTest::newRow("a long text") << "=LEN(REPT(\"ab\",100000))"
                                 << "200000"
                                 << "#ERR";
    QTest::newRow("a long join") << "=LEN(A1&REPT(\"x\",99999))"
                                 << "100000"
                                 << "#ERR";
    QTest::newRow("a long substring") << "=LEN(LEFT(B1,150000))"
                                      << "150000"
                                      << "#ERR";
    QTest::newRow("an ordinary text") << "=UPPER(REPT(A1,50))&\"!\""
                                      << "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX!"
                                      << "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX!";
}

void TestEvaluator::textCountsAgainstTheAllowance()
{
    QFETCH(QString, formula);
    QFETCH(QString, first);
    QFETCH(QString, afterSpending);
    EngineFixture sheet({{"x", QString(200000, QLatin1Char('y'))}});
    // The allowance belongs to the pass, so one pass must span all the evaluations below; a new
    // one would not see what was spent.
    Formula::Pass pass(sheet.engine);
    QCOMPARE(sheet.engine.eval(formula), first);
    // A text the allowance cannot pay for is refused unbuilt and costs nothing; texts of forty
    // thousand characters spend the allowance down to the floor.
    QCOMPARE(sheet.engine.eval(QStringLiteral("=LEN(REPT(\"ab\",20000))")), QStringLiteral("40000"));
    // A thousand texts of 40000 characters ask for 40 million in all. Their results are not
    // checked, because the later ones may be refused as the allowance runs out.
    for (int cell = 0; cell < 1000; ++cell)
        sheet.engine.eval(QStringLiteral("=LEN(REPT(\"ab\",20000))"));
    // A share of 1 or more means the allowance is used up, without which the loop below would
    // prove nothing about the floor.
    QVERIFY(sheet.engine.passWorkShare() >= 1);
    // Every further cell of a full sheet is refused before it builds its text.
    for (int cell = 0; cell < 1300; ++cell)
        QCOMPARE(sheet.engine.eval(formula), afterSpending);
}

// A whole sheet of ordinary text formulas finishes uncut, every cell with its text.
void TestEvaluator::ordinaryTextSheetIsNeverCut()
{
    EngineFixture sheet;
    for (int row = 1; row <= 50; ++row) {
        sheet.cells.insert(QStringLiteral("A%1").arg(row), QStringLiteral("word %1 ").arg(row).repeated(20));
        for (char16_t col = u'B'; col <= u'Z'; ++col) {
            // One arg() call fills both marks with the row number. In row 1 the text has 140 + 1 +
            // 140 + 200 = 481 characters, and 25 such columns over 50 rows make 1250 formulas.
            sheet.cells.insert(
                QChar(col) + QString::number(row),
                QStringLiteral("=CONCATENATE(UPPER(A%1),\"-\",SUBSTITUTE(A%1,\" \",\"_\"))&REPT(\"ab\",100)").arg(row));
        }
    }
    Formula::Pass pass(sheet.engine);
    for (int row = 1; row <= 50; ++row) {
        // The expected text is built with QString alone, so a mistake in the engine's text
        // functions cannot hide in both sides.
        const QString word = QStringLiteral("word %1 ").arg(row).repeated(20);
        const QString expected = word.toUpper() + QLatin1Char('-')
            + QString(word).replace(QLatin1Char(' '), QLatin1Char('_')) + QStringLiteral("ab").repeated(100);
        for (char16_t col = u'B'; col <= u'Z'; ++col)
            QCOMPARE(sheet.shown(QChar(col) + QString::number(row)), expected);
    }
}

// Formulas holding megabytes of literal text empty the tree cache; a formula whose evaluation is
// under way when that happens keeps its tree.
void TestEvaluator::treesOutliveTheirCache()
{
    EngineFixture sheet;
    sheet.cells.insert(QStringLiteral("A1"), QStringLiteral("=B1+C1+1"));
    sheet.cells.insert(QStringLiteral("B1"), QStringLiteral("=LEN(\"%1\")").arg(QString(4'500'000, QLatin1Char('x'))));
    sheet.cells.insert(QStringLiteral("C1"), QStringLiteral("=LEN(\"%1\")").arg(QString(4'500'000, QLatin1Char('y'))));
    // Each round opens and closes its own pass. The second must give the same sum, 4500000 +
    // 4500000 + 1, whether a tree is still cached or has to be parsed again.
    for (int pass = 0; pass < 2; ++pass) {
        Formula::Pass p(sheet.engine);
        QCOMPARE(sheet.shown(QStringLiteral("A1")), QStringLiteral("9000001"));
    }
}

// A cell source may evaluate formulas of its own while the engine evaluates one: the inner
// evaluation, even one cut short, leaves the outer one's state as it was.
void TestEvaluator::cellSourceMayEvaluate_data()
{
    QTest::addColumn<QString>("inner");
    QTest::addColumn<QString>("shown");
    // The inner formula gives 5 * 2 = 10, which the outer engine reads as the raw text of B1, so
    // A1 shows 11.
    QTest::newRow("a formula over another cell") << "=C1*2"
                                                 << "11";
    // The inner evaluation returns "#ERR" as plain text. As the raw text of B1 it counts as 0, not
    // as an error, so A1 shows 1.
    QTest::newRow("a formula cut by a bound") << "=" + repeated("(", 300) << "1";
}

void TestEvaluator::cellSourceMayEvaluate()
{
    QFETCH(QString, inner);
    QFETCH(QString, shown);
    EngineFixture sheet({{"=B1+1", "", "5"}});
    // The source calls eval() on the same engine that is asking for B1, so the outer path and
    // counters must survive a nested evaluation.
    sheet.engine.cellSource = [&](const QString &key) {
        return key == QLatin1String("B1") ? sheet.engine.eval(inner) : sheet.cells.value(key);
    };
    QCOMPARE(sheet.shown(QStringLiteral("A1")), shown);
}

// The tests need no event loop, so this main function creates no application object.
QTEST_APPLESS_MAIN(TestEvaluator)
#include "tst_evaluator.moc"
