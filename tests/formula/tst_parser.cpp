// The parser: precedence, grouping and the forgiving recovery, shown as fully parenthesised trees.
#include "formula/formula.h"

#include <QTest>

namespace {
// Builds the text by recursion from the nodes alone, so a parenthesis in the result marks a Unary
// or Bin node, never one typed in the source. A null child shows as null instead of being
// dereferenced.
QString render(const std::shared_ptr<Formula::Node> &n)
{
    if (!n)
        return QStringLiteral("null");
    switch (n->kind) {
    case Formula::Node::Num:
        return QString::number(n->num);
    case Formula::Node::Str:
        return QLatin1Char('"') + n->text + QLatin1Char('"');
    case Formula::Node::Bool:
        return n->boolean ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Formula::Node::Err:
        return n->text;
    case Formula::Node::Ref:
        return n->text;
    case Formula::Node::Range:
        return n->from + QLatin1Char(':') + n->to;
    case Formula::Node::Unary:
        // The operator is put first even when the source has it last, so 50% becomes (% 50). The
        // two-argument arg() fills both places in one pass, so a %1 inside an operand's text is
        // not taken for a place marker.
        return QStringLiteral("(%1 %2)").arg(n->op, render(n->operand));
    case Formula::Node::Bin:
        return QStringLiteral("(%1 %2 %3)").arg(render(n->lhs), n->op, render(n->rhs));
    // Both kinds leave the switch for the name-and-arguments form below, which shows an empty
    // argument list as F[].
    case Formula::Node::Call:
    case Formula::Node::Other:
        break;
    }
    QStringList args;
    for (const auto &a : n->args)
        args << render(a);
    return n->fnName + QLatin1Char('[') + args.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Starts at compare(), the loosest level, and takes the source without a leading equals sign.
// endPos receives the index of the first token left unread.
QString parse(const QString &src, int *endPos = nullptr)
{
    const QList<Formula::Tok> toks = Formula::tokenize(src);
    Formula::PS ps{toks};
    const QString tree = render(Formula::compare(ps));
    if (endPos)
        *endPos = ps.pos;
    return tree;
}
}

// Qt Test runs each private slot as a test, except that one ending in _data supplies the rows for
// the slot it is named after.
class TestParser : public QObject {
    Q_OBJECT

private slots:
    void trees_data();
    void trees();
    void leftoverTokensAreNotConsumed();
    void mkClearsEveryField();
    void opIsLooksWithoutMoving();
    void boundsCutTheParse_data();
    void boundsCutTheParse();
};

void TestParser::trees_data()
{
    QTest::addColumn<QString>("src");
    QTest::addColumn<QString>("tree");
    QTest::newRow("product binds tighter") << "1+2*3"
                                           << "(1 + (2 * 3))";
    QTest::newRow("parentheses leave no node") << "(1+2)*3"
                                               << "((1 + 2) * 3)";
    // Grouping decides the value: to the left this is -4, to the right it would be 2.
    QTest::newRow("subtraction groups left") << "1-2-3"
                                             << "((1 - 2) - 3)";
    // Grouped to the left this is 64; grouped to the right it would be 512.
    QTest::newRow("power groups left") << "2^3^2"
                                       << "((2 ^ 3) ^ 2)";
    // The sign is applied first, so this tree stands for 4, not -4.
    QTest::newRow("sign binds tighter than power") << "-2^2"
                                                   << "((- 2) ^ 2)";
    QTest::newRow("sign in the exponent") << "2^-2"
                                          << "(2 ^ (- 2))";
    QTest::newRow("percent binds tighter than sign") << "-50%"
                                                     << "(- (% 50))";
    QTest::newRow("percents repeat") << "50%%"
                                     << "(% (% 50))";
    QTest::newRow("signs nest") << "--1"
                                << "(- (- 1))";
    QTest::newRow("concatenation below addition") << "1+2&3"
                                                  << "((1 + 2) & 3)";
    QTest::newRow("comparison loosest") << "1&2=12"
                                        << "((1 & 2) = 12)";
    QTest::newRow("comparisons chain left") << "1<2<3"
                                            << "((1 < 2) < 3)";
    // A missing operand becomes the number 0, so a Bin node still has both children.
    QTest::newRow("missing right operand") << "1="
                                           << "(1 = 0)";
    QTest::newRow("unclosed parenthesis") << "(1"
                                          << "1";
    // Only a closing parenthesis straight after the opening one gives an empty list, as in F()
    // below. Here the end comes instead, so an argument is parsed and yields 0.
    QTest::newRow("unclosed call") << "SUM("
                                   << "SUM[0]";
    QTest::newRow("call without arguments") << "F()"
                                            << "F[]";
    QTest::newRow("trailing comma") << "F(1,)"
                                    << "F[1,0]";
    // The comma stands where an operand is expected and yields 0; the 1 after it does not become a
    // second argument.
    QTest::newRow("leading comma") << "F(,1)"
                                   << "F[0]";
    QTest::newRow("plain name") << "FOO"
                                << "0";
    // The space keeps the name from being a call, so it yields 0 like the plain name above.
    QTest::newRow("name before parentheses") << "SUM (1)"
                                             << "0";
    QTest::newRow("nothing") << ""
                             << "0";
    QTest::newRow("operator as operand") << "*3"
                                         << "0";
    // References lose their dollar signs and come out in upper case.
    QTest::newRow("literals") << "\"a\"&TRUE&$B$2&a1:b2"
                              << "(((\"a\" & TRUE) & B2) & A1:B2)";
    QTest::newRow("error literal is an operand") << "-#REF!^2"
                                                 << "((- #REF!) ^ 2)";
    QTest::newRow("nested calls") << "IF(A1>0,SUM(B1:B3),-1)"
                                  << "IF[(A1 > 0),SUM[B1:B3],(- 1)]";
}

void TestParser::trees()
{
    QFETCH(QString, src);
    QFETCH(QString, tree);
    QCOMPARE(parse(src), tree);
}

void TestParser::leftoverTokensAreNotConsumed()
{
    // Tokens count from 0, so position 1 means that only the first 1 was consumed.
    int pos = 0;
    QCOMPARE(parse(QStringLiteral("1 2"), &pos), QStringLiteral("1"));
    QCOMPARE(pos, 1);
    QCOMPARE(parse(QStringLiteral("1)"), &pos), QStringLiteral("1"));
    QCOMPARE(pos, 1);
    // The position stops at the end token, however often the parser asks for more.
    QCOMPARE(parse(QStringLiteral("1+"), &pos), QStringLiteral("(1 + 0)"));
    QCOMPARE(pos, 2);
}

void TestParser::mkClearsEveryField()
{
    const auto n = Formula::mk(Formula::Node::Call);
    QCOMPARE(n->kind, Formula::Node::Call);
    // QCOMPARE allows doubles a relative tolerance, which against 0.0 accepts nothing but zero.
    QCOMPARE(n->num, 0.0);
    QVERIFY(n->text.isEmpty() && n->op.isEmpty() && n->from.isEmpty() && n->to.isEmpty() && n->fnName.isEmpty());
    QVERIFY(!n->boolean && !n->lhs && !n->rhs && !n->operand && n->args.isEmpty());
}

void TestParser::opIsLooksWithoutMoving()
{
    const QList<Formula::Tok> toks = Formula::tokenize(QStringLiteral("<= x"));
    Formula::PS ps{toks};
    QVERIFY(ps.opIs({"<", "<="}));
    // The whole operator text has to match: <= is one token, and < does not match its beginning.
    QVERIFY(!ps.opIs({"<"}));
    QCOMPARE(ps.pos, 0);
    ps.next();
    QVERIFY(!ps.opIs({"<="})); // a name, not an operator
}

// A parse past a bound is cut where the bound is reached and reads no token after it; up to the
// bound it reaches the end token as usual.
void TestParser::boundsCutTheParse_data()
{
    QTest::addColumn<QString>("src");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<int>("stopsAt");
    // Appended so that a parse carrying on after a cut would show up as a larger stopping
    // position.
    const QString two = QStringLiteral("+2");
    // The deepest nesting allowed: 256 + 1 + 256 + 2 = 515 tokens, so the end token has index 515.
    QTest::newRow("256 parentheses") << QString(256, '(') + '1' + QString(256, ')') + two << false << 515;
    QTest::newRow("257 parentheses") << QString(257, '(') + '1' + QString(257, ')') + two << true << 257;
    QTest::newRow("257 signs") << QString(257, '-') + '1' + two << true << 257;
    // Each F( is two tokens, so the cut at the 257th level comes after 2 * 257 = 514 tokens.
    QTest::newRow("257 nested calls") << QStringLiteral("F(").repeated(257) + '1' + QString(257, ')') + two << true
                                      << 514;
    QTest::newRow("4095 tokens and the end") << '1' + QStringLiteral("+1").repeated(2047) << false << 4095;
    // 1 + 2 * 2048 = 4097 tokens and the end make 4098, and the parse is cut before it reads the
    // first. The row above totals 4096 and passes.
    QTest::newRow("4097 tokens and the end") << '1' + QStringLiteral("+1").repeated(2048) << true << 0;
}

void TestParser::boundsCutTheParse()
{
    QFETCH(QString, src);
    QFETCH(bool, cut);
    QFETCH(int, stopsAt);
    const QList<Formula::Tok> toks = Formula::tokenize(src);
    Formula::PS ps{toks};
    // The tree is dropped; the test looks only at the state left in ps.
    Formula::compare(ps);
    QCOMPARE(ps.cut, cut);
    QCOMPARE(ps.pos, stopsAt);
    // Depth must return to 0 after a cut as well, so each level entered is also left on that path.
    QCOMPARE(ps.depth, 0);
}

// Runs the tests without creating an application object. The moc include must follow because the
// Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestParser)
#include "tst_parser.moc"
