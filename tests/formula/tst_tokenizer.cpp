// The tokenizer and the reference syntax. Token lists are written as "kind:payload" words so a
// table row reads like the formula it tokenizes.
#include "formula/formula.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

namespace {
// Flattens a token list into one line, so a single string comparison checks kinds, payloads and
// order together. Each kind prints just the field that carries its payload: the number, the truth
// value, the corner list of a range, or the text. Payloads are not escaped, so a text with a space
// in it would look like two words in the expected column.
QString render(const QList<Formula::Tok> &toks)
{
    using Tok = Formula::Tok;
    // A kind that is missing from this table reads as an empty string, so its token would show as
    // ":text" instead of failing loudly. A new token kind needs an entry here.
    static const QHash<int, QString> names{{Tok::Num, QStringLiteral("num")},     {Tok::Str, QStringLiteral("str")},
                                           {Tok::Bool, QStringLiteral("bool")},   {Tok::Ref, QStringLiteral("ref")},
                                           {Tok::Range, QStringLiteral("range")}, {Tok::Name, QStringLiteral("name")},
                                           {Tok::Func, QStringLiteral("func")},   {Tok::Op, QStringLiteral("op")},
                                           {Tok::Err, QStringLiteral("err")},     {Tok::Eof, QStringLiteral("eof")}};
    QStringList words;
    for (const Tok &t : toks) {
        const QString kind = names.value(t.kind);
        // The brackets depend on the qualified flag and not on the sheet text, and they are
        // printed for references and ranges alone. The sheet name keeps the case it was typed in:
        // "sheet2!$b$2:c3" becomes "range:[sheet2]B2,C3".
        const QString sheet = t.qualified ? QLatin1Char('[') + t.sheet + QStringLiteral("]") : QString();
        // The default number format keeps six significant digits, which is enough for the table.
        // Exact values are compared in numbersReadAsTheFullConversionReadsThem.
        if (t.kind == Tok::Num)
            words << QStringLiteral("num:") + QString::number(t.num);
        else if (t.kind == Tok::Bool)
            words << (t.boolean ? QStringLiteral("bool:true") : QStringLiteral("bool:false"));
        else if (t.kind == Tok::Range)
            words << QStringLiteral("range:") + sheet + t.parts.join(QLatin1Char(','));
        else if (t.kind == Tok::Ref)
            words << QStringLiteral("ref:") + sheet + t.text;
        else if (t.kind == Tok::Eof)
            words << kind;
        else
            words << kind + QLatin1Char(':') + t.text;
    }
    return words.join(QLatin1Char(' '));
}
}

// Qt Test runs the private slots in order and pairs them by name: tokenize_data fills a table,
// then tokenize runs once for each row. Renaming one of such a pair without the other separates
// the test from its rows. The last two slots have no table; they compare the hand-written readers
// with a slower definition on random input.
class TestTokenizer : public QObject {
    Q_OBJECT

private slots:
    void tokenize_data();
    void tokenize();
    void parseRef_data();
    void parseRef();
    void normRef_data();
    void normRef();
    void refPatternIsSharedAndAsciiOnly();
    void handReadingAgreesWithPatternOnRandomTexts();
    void numbersReadAsTheFullConversionReadsThem();
};

// The second column is what render makes of the tokens. It ends in "eof" even for an empty text,
// so a lost end token fails the row too.
void TestTokenizer::tokenize_data()
{
    QTest::addColumn<QString>("src");
    QTest::addColumn<QString>("tokens");
    QTest::newRow("empty text") << ""
                                << "eof";
    QTest::newRow("exponent") << "1.5e3"
                              << "num:1500 eof";
    QTest::newRow("leading dot") << ".5"
                                 << "num:0.5 eof";
    // An exponent needs something after the "e". With nothing there, the number stops at 1 and the
    // letter starts a word of its own, which is upper-cased.
    QTest::newRow("e at the very end is a name") << "1e"
                                                 << "num:1 name:E eof";
    // Here the sign after the "E" is taken into the number, so "2E+" is converted as a whole,
    // fails and gives 0. No "op:+" comes out, and "x" is read afterwards as a name.
    QTest::newRow("sign without digits does not read") << "2E+x"
                                                       << "num:0 name:X eof";
    // The whole run of digits and dots is one token. It is not split into 1.2 and .3, and a failed
    // conversion gives 0 and not an error token.
    QTest::newRow("two dots do not read") << "1.2.3"
                                          << "num:0 eof";
    QTest::newRow("doubled quote") << "\"a\"\"b\""
                                   << "str:a\"b eof";
    QTest::newRow("unterminated literal") << "\"ab+1"
                                          << "str:ab+1 eof";
    QTest::newRow("function") << "sum(A1)"
                              << "func:SUM op:( ref:A1 op:) eof";
    // The parenthesis must follow the word directly to make it a function; with a space between
    // them the word stays a name.
    QTest::newRow("space before parenthesis") << "SUM (A1)"
                                              << "name:SUM op:( ref:A1 op:) eof";
    QTest::newRow("absolute reference") << "$B$2"
                                        << "ref:B2 eof";
    // A single reference must be in upper case, while the corners of a range may be in any case,
    // as the next row shows. The name payload is upper-cased, so it looks like a reference
    // although its kind differs.
    QTest::newRow("lower-case reference is a name") << "b2"
                                                    << "name:B2 eof";
    QTest::newRow("range in any case") << "a1:$b$2"
                                       << "range:A1,B2 eof";
    // A word keeps its colons while it is being read, and just the form with exactly two corners
    // becomes a range. Anything else falls back to one name holding the whole word.
    QTest::newRow("three corners") << "A1:B2:C3"
                                   << "name:A1:B2:C3 eof";
    QTest::newRow("open range") << "A1:"
                                << "name:A1: eof";
    QTest::newRow("sheet-qualified reference") << "Sheet1!A1+sheet2!$b$2:c3"
                                               << "ref:[Sheet1]A1 op:+ range:[sheet2]B2,C3 eof";
    QTest::newRow("quoted sheet name") << "'Q1 budget'!B2*'it''s'!A1:A3"
                                       << "ref:[Q1 budget]B2 op:* range:[it's]A1,A3 eof";
    // The two spellings fall back differently: the bare one stays a single name with the "!"
    // inside, while the quoted one loses its apostrophes and "!" and leaves x and SUM as separate
    // tokens.
    QTest::newRow("a qualifier needs a reference after it")
        << "Sheet1!foo+'x'!SUM(1)"
        << "name:SHEET1!FOO op:+ name:X func:SUM op:( num:1 op:) eof";
    // A dot keeps "a.b" from being a sheet name. In the second half the double quote spoils the
    // quoted name: the apostrophe is dropped, "a" becomes a name, and the quote opens a literal
    // that runs to the end of the text.
    QTest::newRow("only a bare name qualifies without quotes") << "a.b!A1+'a\"b'!A1"
                                                               << "name:A.B!A1 op:+ name:A str:b'!A1 eof";
    QTest::newRow("dot continues a word") << "A1.5"
                                          << "name:A1.5 eof";
    QTest::newRow("two-character operator") << "x<=1"
                                            << "name:X op:<= num:1 eof";
    QTest::newRow("no such pair") << "=<"
                                  << "op:= op:< eof";
    QTest::newRow("hash is dropped") << "a#b"
                                     << "name:A name:B eof";
    QTest::newRow("reference error literal") << "#REF!+#ref!"
                                             << "err:#REF! op:+ err:#REF! eof";
    QTest::newRow("reference error literal after a word") << "A1#REF!,1"
                                                          << "ref:A1 err:#REF! op:, num:1 eof";
    // Both hashes are dropped because the literal must end where the word ends. What is left of
    // the first word, "REF!A1", then reads as cell A1 on a sheet called REF.
    QTest::newRow("hash before a longer word is dropped") << "#REF!A1 #REFS"
                                                          << "ref:[REF]A1 name:REFS eof";
    QTest::newRow("other error codes are not literals") << "#N/A"
                                                        << "name:N op:/ name:A eof";
    QTest::newRow("truth value as function") << "true("
                                             << "func:TRUE op:( eof";
    QTest::newRow("truth values in any case") << "tRuE+FALSE"
                                              << "bool:true op:+ bool:false eof";
    QTest::newRow("white space and carriage return") << "1\t+\r\n2"
                                                     << "num:1 op:+ num:2 eof";
    // The order matters: "<" must not be followed by "=", or the two would join into one operator
    // as in "x<=1".
    QTest::newRow("every single operator") << "+-*/^%&=<(),>"
                                           << "op:+ op:- op:* op:/ op:^ op:% op:& op:= op:< op:( op:) op:, op:> eof";
    QTest::newRow("letters outside ASCII make words")
        << QString::fromUtf8("ñandú") << QString::fromUtf8("name:ÑANDÚ eof");
    // The digit is taken as the start of a number, but the conversion refuses it, so the token is
    // a number with value 0 and not a name.
    QTest::newRow("Arabic-Indic digits do not read") << QString::fromUtf8("٣+1") << "num:0 op:+ num:1 eof";
    QTest::newRow("zero row is still a reference") << "A0"
                                                   << "ref:A0 eof";
}

void TestTokenizer::tokenize()
{
    QFETCH(QString, src);
    QFETCH(QString, tokens);
    QCOMPARE(render(Formula::tokenize(src)), tokens);
}

// Columns and rows count from zero, and the letters work as base 26 with A as 1: AZ is 1*26+26-1 =
// 51 and BA is 2*26+1-1 = 52.
void TestTokenizer::parseRef_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("ok");
    QTest::newRow("A1") << "A1" << 0 << 0 << true;
    QTest::newRow("absolute two letters") << "$aa$10" << 26 << 9 << true;
    QTest::newRow("AZ") << "AZ3" << 51 << 2 << true;
    QTest::newRow("BA") << "BA3" << 52 << 2 << true;
    // A row of zero still reads as a reference, so ok alone does not prove that the cell exists; a
    // caller must also look for a negative row. The too-large row below gives the same -1.
    QTest::newRow("zero row") << "A0" << 0 << -1 << true;
    QTest::newRow("row beyond int") << "A99999999999" << 0 << -1 << true;
    // A refused text leaves column and row at 0, which is also the position of A1. Only ok tells
    // the two apart.
    QTest::newRow("digits first") << "10A" << 0 << 0 << false;
    QTest::newRow("two dollars") << "$$A1" << 0 << 0 << false;
    QTest::newRow("empty") << "" << 0 << 0 << false;
}

void TestTokenizer::parseRef()
{
    QFETCH(QString, text);
    QFETCH(int, col);
    QFETCH(int, row);
    QFETCH(bool, ok);
    const Formula::RefPos pos = Formula::parseRef(text);
    QCOMPARE(pos.ok, ok);
    QCOMPARE(pos.col, col);
    QCOMPARE(pos.row, row);
}

void TestTokenizer::normRef_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    // The key is made from the text and not from the row number, so "B07" and "B7" are different
    // keys.
    QTest::newRow("dollars dropped, zeros kept") << "$b$07"
                                                 << "B07";
    QTest::newRow("not a reference, upper-cased") << "Sheet1!A1"
                                                  << "SHEET1!A1";
    QTest::newRow("already a key") << "Z50"
                                   << "Z50";
    QTest::newRow("dollar on the row only") << "c$3"
                                            << "C3";
}

void TestTokenizer::normRef()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QCOMPARE(Formula::normRef(text), key);
}

void TestTokenizer::refPatternIsSharedAndAsciiOnly()
{
    // Comparing addresses proves that both calls return the same object, not two equal patterns.
    QCOMPARE(&Formula::refRe(), &Formula::refRe());
    QVERIFY(Formula::refRe().match(QStringLiteral("$A$1")).hasMatch());
    // The pattern takes capitals only, whereas parseRef and normRef also accept lower-case
    // letters.
    QVERIFY(!Formula::refRe().match(QStringLiteral("a1")).hasMatch());
    QVERIFY(!Formula::refRe().match(QString::fromUtf8("A٣")).hasMatch());
    // Very long column letters saturate instead of overflowing; the reference still reads.
    QVERIFY(Formula::parseRef(QStringLiteral("ZZZZZZZZZZ1")).ok);
    // Ten Z's stand for about 1.5e14, far beyond an int. A wrapped result could be negative, hence
    // the check on the sign.
    QVERIFY(Formula::parseRef(QStringLiteral("ZZZZZZZZZZ1")).col > 0);
}

// References are read by hand; the pattern is the definition. Random texts built from pieces
// that sit near its edges (signs, case, non-ASCII digits, line breaks where "$" may match) must
// get the same answer, and a match the same key as the pattern's two groups.
void TestTokenizer::handReadingAgreesWithPatternOnRandomTexts()
{
    // The letters come at 1 to 3 and the digits at 5 to 7.
    static const QStringList pieces{QStringLiteral("$"),  QStringLiteral("A"),  QStringLiteral("Z"),
                                    QStringLiteral("AB"), QStringLiteral("a"),  QStringLiteral("0"),
                                    QStringLiteral("9"),  QStringLiteral("12"), QString::fromUtf8("٣"),
                                    QStringLiteral("\n"), QStringLiteral("\r"), QStringLiteral(" "),
                                    QStringLiteral(":"),  QStringLiteral("_"),  QString::fromUtf8("É")};
    // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
    QRandomGenerator rng(12);
    const auto piece = [&rng] { return pieces.at(int(rng.bounded(quint32(pieces.size())))); };
    const auto maybe = [&rng](const QString &s) { return rng.bounded(2) ? s : QString(); };
    int matched = 0;
    int refused = 0;
    for (int round = 0; round < 20000; ++round) {
        // Half the texts are shaped like a reference, and most of those then get a random piece
        // somewhere; the rest are random pieces.
        QString text;
        if (rng.bounded(2)) {
            // This builds shapes such as "$AB$12" by position in the list above, so a piece
            // inserted or moved there must keep the letters and digits at these indexes.
            text = maybe(QStringLiteral("$")) + pieces.at(1 + int(rng.bounded(3))) + maybe(QStringLiteral("$"))
                + pieces.at(5 + int(rng.bounded(3)));
            // The bound is one more than the length, so the extra piece can also land after the
            // last character.
            if (rng.bounded(3))
                text.insert(qsizetype(rng.bounded(quint32(text.size() + 1))), piece());
        } else {
            // Zero to six pieces are joined, so the empty text is among the cases.
            for (int k = int(rng.bounded(7)); k > 0; --k)
                text += piece();
        }
        const QRegularExpressionMatch m = Formula::refRe().match(text);
        // Percent-encoding makes line breaks and non-ASCII digits visible in the failure message.
        QVERIFY2(Formula::isRef(text) == m.hasMatch(), qPrintable(text.toUtf8().toPercentEncoding()));
        if (m.hasMatch()) {
            ++matched;
            // The two groups leave out the dollar signs, and a match is already in upper case, so
            // joining them must give the key exactly.
            QCOMPARE(Formula::normRef(text), m.captured(1) + m.captured(2));
        } else {
            ++refused;
        }
    }
    // Both answers must come up often, or the texts test nothing.
    QVERIFY(matched > 500);
    QVERIFY(refused > 500);
}

// Short plain numbers are read by hand; the full conversion is the definition. Random runs of
// digits and dots, some long enough to need the full conversion, with an exponent now and then.
void TestTokenizer::numbersReadAsTheFullConversionReadsThem()
{
    QRandomGenerator rng(14);
    for (int round = 0; round < 20000; ++round) {
        // A digit is certain to be present, with a dot before it in about one text in five, so the
        // text starts as a number in either form.
        QString text = (rng.bounded(5) == 0 ? QStringLiteral(".") : QString()) + QString::number(rng.bounded(10));
        // Up to nineteen more characters follow, each a dot about once in twelve. Two dots in one
        // text are therefore common and exercise the refused case.
        for (int k = int(rng.bounded(20)); k > 0; --k)
            text += rng.bounded(12) == 0 ? QLatin1Char('.') : QChar(u'0' + char16_t(rng.bounded(10)));
        // Exponents reach e-399, beyond the smallest double, so underflow must agree as well.
        if (rng.bounded(10) == 0)
            text += QStringLiteral("e-") + QString::number(rng.bounded(400));
        const QList<Formula::Tok> toks = Formula::tokenize(text);
        // Exactly one number and the end token: the whole run must be consumed as one piece, or
        // the comparison of the first token would mean little.
        QCOMPARE(toks.size(), 2);
        bool ok = false;
        const double expected = text.toDouble(&ok);
        // The plain == is deliberate in effect: QCOMPARE on doubles allows a small relative
        // difference, while this fails on a difference in the last bit. A text that does not
        // convert must read as 0.
        QVERIFY2(toks.first().num == (ok ? expected : 0), qPrintable(text));
    }
}

// Runs the slots without creating an application object. The generated include below is needed
// because the Q_OBJECT class is defined in a source file.
QTEST_APPLESS_MAIN(TestTokenizer)
#include "tst_tokenizer.moc"
