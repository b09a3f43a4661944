// The criterion test, the conditional aggregates and the logical functions.
#include "tst_fn_support.h"

#include <QRandomGenerator>
#include <QRegularExpression>

using namespace fnt;

// Checks how a criterion picks cells and how the functions built on conditions turn their
// arguments into a result. The criterion rows and the random wildcard trials call
// Formula::matchCrit directly, while the two call tables name a function, its arguments and the
// expected result as text, and leave the comparison to checkCall. A changed criterion rule
// therefore tends to show twice, first as a single verdict and then as a different count or sum.
class TestFnConditional : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds a table by name: it runs the slot with the suffix _data first and then its
    // partner once for each row. Rename both together, or the test runs without its rows.
    void criterion_data();
    void criterion();
    void wildcardsMatchAsTheirPattern();
    void conditionalAggregates_data();
    void conditionalAggregates();
    void logical_data();
    void logical();
};

// A criterion's kind decides how the cell is read. A number compares by numeric value, while a
// text may start with an operator and may hold wildcards.
void TestFnConditional::criterion_data()
{
    // The rows below stream their values in this column order, and criterion() fetches them by
    // these names.
    QTest::addColumn<V>("value");
    QTest::addColumn<V>("criterion");
    QTest::addColumn<bool>("matches");

    // Against a number, whatever has no numeric reading counts as 0, so both an empty cell and
    // "abc" equal 0. COUNTIF with the criterion 0 counts such cells too.
    QTest::newRow("number criterion: empty cell counts as 0") << blank() << num(0) << true;
    QTest::newRow("number criterion: non-numeric text counts as 0") << txt("abc") << num(0) << true;
    QTest::newRow("number criterion: TRUE counts as 1") << bln(true) << num(1) << true;
    QTest::newRow("number criterion: numeric text") << txt("5") << num(5) << true;
    QTest::newRow("number criterion: other number") << num(4) << num(5) << false;
    QTest::newRow(">4 on a number") << num(5) << txt(">4") << true;
    QTest::newRow(">4 on a numeric text") << txt("5") << txt(">4") << true;
    // TRUE equals the number 1 above, yet it is not read as a number when the criterion is a text
    // with an operator. The comparison falls back to texts, where ">" holds only for equal texts,
    // and "TRUE" is not "4".
    QTest::newRow(">4 on TRUE compares texts") << bln(true) << txt(">4") << false;
    QTest::newRow(">4 on an empty cell compares texts") << blank() << txt(">4") << false;
    QTest::newRow("<=5 on 5") << num(5) << txt("<=5") << true;
    QTest::newRow("<5 on 5") << num(5) << txt("<5") << false;
    QTest::newRow(">=5 on 4") << num(4) << txt(">=5") << false;
    QTest::newRow("<>5 on 5") << num(5) << txt("<>5") << false;
    QTest::newRow("<>5 on a text") << txt("abc") << txt("<>5") << true;
    // The blanks around the operand are ignored and the exponent is read, so " 1e1 " is the number
    // 10.
    QTest::newRow("operand read with toDouble") << num(10) << txt("= 1e1 ") << true;
    // With nothing after the operator, the value is compared with the empty text: "<>" drops empty
    // cells and keeps the rest.
    QTest::newRow("<> alone excludes empty cells") << blank() << txt("<>") << false;
    QTest::newRow("<> alone keeps a number") << num(5) << txt("<>") << true;
    QTest::newRow("empty criterion matches an empty cell") << blank() << txt("") << true;
    QTest::newRow("empty criterion matches an empty text") << txt("") << txt("") << true;
    // This does not mirror the first row: the number 0 matches an empty cell, but the empty
    // criterion does not match 0, because it compares with the text "0".
    QTest::newRow("empty criterion does not match 0") << num(0) << txt("") << false;
    QTest::newRow("= alone matches an empty cell") << blank() << txt("=") << true;
    QTest::newRow("Empty criterion matches an empty cell") << blank() << blank() << true;
    // Wildcards ignore case and must cover the whole text. "*" may stand for no characters at all,
    // while "?" needs exactly one, so "?at" rejects "at".
    QTest::newRow("a* matches Apple") << txt("Apple") << txt("a*") << true;
    QTest::newRow("a* matches a") << txt("a") << txt("a*") << true;
    QTest::newRow("a* does not match banana") << txt("banana") << txt("a*") << false;
    QTest::newRow("?at matches Hat") << txt("Hat") << txt("?at") << true;
    QTest::newRow("?at does not match at") << txt("at") << txt("?at") << false;
    // Only "*" and "?" are special. Were the dot read as pattern syntax, "a.c*" would accept
    // "abcde".
    QTest::newRow("wildcard escapes other pattern characters") << txt("abcde") << txt("a.c*") << false;
    QTest::newRow("wildcard with a literal dot") << txt("a.cde") << txt("a.c*") << true;
    QTest::newRow("wildcard on a number's text") << num(123) << txt("1*") << true;
    // After "<>" the star is an ordinary character: "abc" differs from the literal text "a*", so
    // the row is true. Read as a wildcard, it would be false.
    QTest::newRow("<> takes no wildcards") << txt("abc") << txt("<>a*") << true;
    // On texts ">" gives no ordering. "B" matches ">b" because the two are equal without regard to
    // case, and "c" in the next row fails although it sorts after "b".
    QTest::newRow(">b on texts is equality") << txt("B") << txt(">b") << true;
    QTest::newRow(">b does not match c") << txt("c") << txt(">b") << false;
    // "=>" is not an operator of its own. "=" is taken alone and the remaining ">5" is compared as
    // text.
    QTest::newRow("=> reads as = with operand >5") << txt(">5") << txt("=>5") << true;
    QTest::newRow("TRUE criterion matches a truth value") << bln(true) << bln(true) << true;
    QTest::newRow("TRUE criterion matches the text true") << txt("true") << bln(true) << true;
    QTest::newRow("error cells compare by code") << err("#N/A") << txt("#n/a") << true;
    QTest::newRow("a line break inside keeps the whole operand") << txt("A\nb") << txt("a\nb") << true;
    // Guards against an operand that gets lost at the line break: an empty operand would match the
    // empty cell and turn this row true.
    QTest::newRow("a line break inside does not match an empty cell") << blank() << txt("a\nb") << false;
    // The break in the operand matches the break in the text, "*" takes the "x" and "?" takes the
    // "y".
    QTest::newRow("a line break inside a wildcard criterion") << txt("ax\nby") << txt("=a*\nb?") << true;
    QTest::newRow("<> with a line break inside") << txt("a\nb") << txt("<>a\nb") << false;
    QTest::newRow("wildcards do not cross a line break") << txt("a\nb") << txt("a*b") << false;
    // The closing "$" of a pattern also matches just before a final line break, so "*" needs to
    // take only the "b".
    QTest::newRow("a wildcard pattern ignores one final line break") << txt("ab\n") << txt("a*") << true;
    // The emoji is two UTF-16 units in a QString. A matcher that stepped by units would need two
    // "?" for it.
    QTest::newRow("? takes a whole surrogate pair") << txt(QString::fromUtf8("a\U0001F600")) << txt("a?") << true;
    // The only "b" stands before all the letters "a", so the pattern's last part can never be
    // found. A matcher that retried each "*" at every position would need a number of steps that
    // grows as a high power of 5000, so this row guards the running time as well as the verdict.
    QTest::newRow("many runs against a long text finish")
        << txt("b" + QString(5000, QLatin1Char('a'))) << txt("*a*a*a*a*a*a*a*a*b*") << false;
}

void TestFnConditional::criterion()
{
    QFETCH(V, value);
    QFETCH(V, criterion);
    QFETCH(bool, matches);
    QCOMPARE(Formula::matchCrit(value, criterion), matches);
}

// A wildcard criterion matches as the pattern "^" + escaped operand + "$" does, with "*" read as
// ".*" and "?" as "." (default options), on texts full of the characters where a hand-made matcher
// could differ: line breaks, pattern syntax, surrogate pairs and lone surrogates.
void TestFnConditional::wildcardsMatchAsTheirPattern()
{
    // There are no digits and no operator characters here, so an operand is not taken for a number
    // and the "=" put in front stays the only operator. The lone surrogate and the zero character
    // are built from QChar because a plain literal cannot carry them.
    const QStringList alphabet = {"a",
                                  "b",
                                  "A",
                                  "\n",
                                  "\r",
                                  "*",
                                  "?",
                                  ".",
                                  "\\",
                                  "$",
                                  "(",
                                  "\u00e9",
                                  QString::fromUtf8("\U0001F600"),
                                  QString(QChar(0xD800)),
                                  QString(QChar(0))};
    // The fixed seed gives the same trials on each run, so a reported failure can be repeated.
    QRandomGenerator rng(4711);
    // Draws 0 to 6 entries of the alphabet. Without wild, a drawn "*" or "?" is dropped and not
    // replaced, so the text can come out shorter than the drawn length.
    const auto randomText = [&](bool wild) {
        QString s;
        const int length = int(rng.bounded(7));
        for (int i = 0; i < length; ++i) {
            const QString c = alphabet.at(int(rng.bounded(quint32(alphabet.size()))));
            if (wild || (c != QLatin1String("*") && c != QLatin1String("?")))
                s += c;
        }
        return s;
    };
    int matched = 0;
    for (int i = 0; i < 20000; ++i) {
        QString operand = randomText(true);
        // The criterion's own pattern leaves a final line break out of the operand.
        if (operand.endsWith(QLatin1Char('\n')))
            operand += QLatin1Char('a');
        // Runs are more telling when the text often has the pattern's letters in place.
        QString text = rng.bounded(2) ? randomText(false) : operand;
        text.replace(QLatin1Char('*'), QStringLiteral("ab")).replace(QLatin1Char('?'), QStringLiteral("\u00e9"));
        // Both sides are lower-cased before anything is compared, which puts the rule that case is
        // ignored into the expected verdict.
        const QString a = text.toLower();
        const QString b = operand.toLower();
        bool expected = a == b;
        if (b.isEmpty()) {
            expected = a.isEmpty();
        } else if (b.contains(QLatin1Char('*')) || b.contains(QLatin1Char('?'))) {
            // Escaping has to come first, since it would otherwise make the inserted ".*" literal.
            // The operand "a.*" becomes "a\.\*" and then "a\..*", so its own dot stays a plain
            // dot.
            QString re = QRegularExpression::escape(b);
            re.replace(QLatin1String("\\*"), QLatin1String(".*"));
            re.replace(QLatin1String("\\?"), QLatin1String("."));
            // A pattern that is not valid UTF-16 (a lone surrogate) matches nothing.
            const QRegularExpression pattern(QLatin1Char('^') + re + QLatin1Char('$'));
            expected = pattern.isValid() && pattern.match(a).hasMatch();
        }
        matched += expected ? 1 : 0;
        // Percent-encoding keeps line breaks and zero characters visible in the failure message.
        QVERIFY2(Formula::matchCrit(txt(text), txt(QLatin1Char('=') + operand)) == expected,
                 qPrintable(QStringLiteral("text %1, criterion %2")
                                .arg(text.toUtf8().toPercentEncoding(), operand.toUtf8().toPercentEncoding())));
    }
    // Two sides that nearly always said "no match" would agree without proving much, so more than
    // a tenth of the 20000 trials must be real matches.
    QVERIFY2(matched > 2000, qPrintable(QString::number(matched)));
}

void TestFnConditional::conditionalAggregates_data()
{
    // Defines the columns for name, arguments and expected text, so it has to run before the first
    // row is added.
    addCallColumns();

    // One cell of each kind, so each criterion picks its own subset: ">4" takes 5 and "5", the
    // number 0 takes the empty cell and "abc", "<>" drops only the empty cell, and the empty text
    // takes only that one.
    const V mixed = column({num(5), txt("5"), bln(true), blank(), txt("abc")});
    const V keys = column({txt("x"), txt("y"), txt("x")});
    const V shortSums = column({num(10), num(20)});
    QTest::newRow("COUNTIF >4") << "COUNTIF" << Args{mixed, txt(">4")} << "2";
    QTest::newRow("COUNTIF number 0") << "COUNTIF" << Args{mixed, num(0)} << "2";
    QTest::newRow("COUNTIF <>") << "COUNTIF" << Args{mixed, txt("<>")} << "4";
    QTest::newRow("COUNTIF empty text") << "COUNTIF" << Args{mixed, txt("")} << "1";
    // A missing criterion acts as an empty one and finds the single empty cell.
    QTest::newRow("COUNTIF without criterion counts empty cells") << "COUNTIF" << Args{mixed} << "1";
    QTest::newRow("COUNTIF tests a single value") << "COUNTIF" << Args{num(5), num(5)} << "1";
    // The first and third keys match, but the sum range has only two cells. The third match adds
    // 0, which leaves 10.
    QTest::newRow("SUMIF past the end of the sum range adds 0") << "SUMIF" << Args{keys, txt("x"), shortSums} << "10";
    // A sum argument that is not a range is ignored, so the matching cells themselves are added: 2
    // + 3.
    QTest::newRow("SUMIF with a number as sum range sums the criteria range")
        << "SUMIF" << Args{column({num(1), num(2), num(3)}), txt(">1"), num(100)} << "5";
    QTest::newRow("SUMIF reads numeric texts and TRUE")
        << "SUMIF" << Args{keys, txt("x"), column({txt("2"), num(9), bln(true)})} << "3";
    // A single value is no range to sum over and gives 0, whereas COUNTIF above tests such a value
    // as if it were one cell.
    QTest::newRow("SUMIF over a non-range") << "SUMIF" << Args{num(5), num(5)} << "0";
    // The match without a cell to average still counts in the divisor: 10 / 2 = 5.
    QTest::newRow("AVERAGEIF counts matches beyond the average range")
        << "AVERAGEIF" << Args{keys, txt("x"), shortSums} << "5";
    QTest::newRow("AVERAGEIF without a match") << "AVERAGEIF" << Args{keys, txt("z")} << "#DIV/0!";
    const V sums = column({num(1), num(2), num(3), num(4)});
    // "a" holds in rows 1 and 3 and ">1" in rows 3 and 4, so SUMIFS adds only row 3. For COUNTIFS,
    // "b" and level 2 meet only in row 4.
    const V letters = column({txt("a"), txt("b"), txt("a"), txt("b")});
    const V levels = column({num(1), num(1), num(2), num(2)});
    QTest::newRow("SUMIFS with two pairs") << "SUMIFS" << Args{sums, letters, txt("a"), levels, txt(">1")} << "3";
    QTest::newRow("SUMIFS with its last criterion missing matches empty cells")
        << "SUMIFS" << Args{column({num(1), num(2)}), column({blank(), txt("x")})} << "1";
    // The second row lies past the criteria range and reads as empty, which is not "a", so only
    // the first amount is added.
    QTest::newRow("SUMIFS reads past a short criteria range as empty")
        << "SUMIFS" << Args{column({num(1), num(2)}), column({txt("a")}), txt("a")} << "1";
    // With no pairs, no row is ruled out and the whole range is added.
    QTest::newRow("SUMIFS of the sum range alone") << "SUMIFS" << Args{sums} << "10";
    QTest::newRow("COUNTIFS with two pairs") << "COUNTIFS" << Args{letters, txt("b"), levels, num(2)} << "1";
    QTest::newRow("COUNTIFS runs over its first range")
        << "COUNTIFS" << Args{column({txt("a"), txt("a")}), txt("a"), column({txt("a")}), txt("a")} << "1";
    for (const char *name : {"SUMIF", "COUNTIF", "AVERAGEIF", "SUMIFS", "COUNTIFS"})
        QTest::addRow("%s without arguments", name) << name << Args{} << "#VALUE!";
}

void TestFnConditional::conditionalAggregates()
{
    checkCall();
}

// The expected text shows the kind of a result as well as its value: a text stands in quotes, a
// number stands bare and an empty cell is "(empty)".
void TestFnConditional::logical_data()
{
    addCallColumns();

    // A branch that was not given is replaced by the truth value of the condition: TRUE without a
    // then, FALSE without an else.
    QTest::newRow("IF with only a true condition") << "IF" << Args{bln(true)} << "TRUE";
    QTest::newRow("IF false with only a then") << "IF" << Args{bln(false), num(1)} << "FALSE";
    QTest::newRow("IF picks then") << "IF" << Args{num(1), txt("a"), txt("b")} << "'a'";
    QTest::newRow("IF reads the text false") << "IF" << Args{txt("false"), num(1), num(2)} << "2";
    QTest::newRow("IF returns a range branch's top-left cell")
        << "IF" << Args{bln(true), grid({{num(7), num(8)}})} << "7";
    QTest::newRow("IF without arguments") << "IF" << Args{} << "FALSE";
    // Arguments are read as pairs of condition and value. The number 3 counts as true, so its
    // value 2 wins and the later TRUE pair has no effect.
    QTest::newRow("IFS takes the first true condition")
        << "IFS" << Args{bln(false), num(1), num(3), num(2), bln(true), num(4)} << "2";
    QTest::newRow("IFS without a true condition") << "IFS" << Args{bln(false), num(1)} << "#N/A";
    // The last condition has no value beside it and so forms no pair. Its TRUE cannot save the
    // call from #N/A.
    QTest::newRow("IFS never tests a trailing condition") << "IFS" << Args{bln(false), num(1), bln(true)} << "#N/A";
    QTest::newRow("IFERROR replaces an error") << "IFERROR" << Args{err("#DIV/0!"), num(5)} << "5";
    QTest::newRow("IFERROR passes a value") << "IFERROR" << Args{num(3), num(5)} << "3";
    QTest::newRow("IFERROR looks at a range's top-left cell")
        << "IFERROR" << Args{column({err("#N/A"), num(1)}), txt("f")} << "'f'";
    QTest::newRow("IFERROR without a fallback") << "IFERROR" << Args{err("#N/A")} << "(empty)";
    QTest::newRow("IFNA replaces #N/A") << "IFNA" << Args{err("#N/A"), num(1)} << "1";
    QTest::newRow("IFNA passes other errors") << "IFNA" << Args{err("#DIV/0!"), num(1)} << "#DIV/0!";
    QTest::newRow("IFERROR without arguments") << "IFERROR" << Args{} << "#VALUE!";
    QTest::newRow("IFNA without arguments") << "IFNA" << Args{} << "#VALUE!";
    // Empty and error cells in a range are not skipped: each counts as false, and the error is not
    // passed on.
    QTest::newRow("AND with an empty cell in a range") << "AND" << Args{column({bln(true), blank()})} << "FALSE";
    QTest::newRow("AND takes an error cell as false") << "AND" << Args{column({bln(true), err("#N/A")})} << "FALSE";
    QTest::newRow("AND of texts") << "AND" << Args{txt("true"), txt("2")} << "TRUE";
    // The results without any operand are the neutral ones: AND starts from TRUE and OR from
    // FALSE.
    QTest::newRow("AND of nothing") << "AND" << Args{} << "TRUE";
    QTest::newRow("OR of nothing") << "OR" << Args{} << "FALSE";
    QTest::newRow("OR of a word and 0") << "OR" << Args{txt("abc"), num(0)} << "FALSE";
    QTest::newRow("OR finds a true cell") << "OR" << Args{column({num(0), num(2)})} << "TRUE";
    // XOR tells whether the number of true values is odd: three give TRUE and two give FALSE.
    QTest::newRow("XOR of three TRUE") << "XOR" << Args{bln(true), bln(true), bln(true)} << "TRUE";
    QTest::newRow("XOR of two TRUE") << "XOR" << Args{column({bln(true), bln(true)})} << "FALSE";
    QTest::newRow("NOT of 0") << "NOT" << Args{num(0)} << "TRUE";
    // NaN is not equal to 0 and therefore counts as true.
    QTest::newRow("NOT of a NaN") << "NOT" << Args{num(NAN)} << "FALSE";
    QTest::newRow("NOT without an argument") << "NOT" << Args{} << "TRUE";
    QTest::newRow("TRUE") << "TRUE" << Args{} << "TRUE";
    QTest::newRow("FALSE ignores arguments") << "FALSE" << Args{bln(true)} << "FALSE";
    QTest::newRow("SWITCH finds a case") << "SWITCH" << Args{num(2), num(1), txt("a"), num(2), txt("b")} << "'b'";
    QTest::newRow("SWITCH without a match or default")
        << "SWITCH" << Args{num(3), num(1), txt("a"), num(2), txt("b")} << "#N/A";
    // After the expression come pairs of case and result, and a single argument left over is the
    // default. Here 3 fails against 1, and "z" has no partner.
    QTest::newRow("SWITCH falls back to the default") << "SWITCH" << Args{num(3), num(1), txt("a"), txt("z")} << "'z'";
    // Cases are compared by their text without regard to case, so the number 1 finds "1" and "ABC"
    // finds "abc".
    QTest::newRow("SWITCH matches a number to its text") << "SWITCH" << Args{num(1), txt("1"), txt("one")} << "'one'";
    QTest::newRow("SWITCH ignores case") << "SWITCH" << Args{txt("ABC"), txt("abc"), num(1)} << "1";
    QTest::newRow("SWITCH with only a default") << "SWITCH" << Args{num(5), txt("d")} << "'d'";
    QTest::newRow("SWITCH with only an expression") << "SWITCH" << Args{num(5)} << "#N/A";
    QTest::newRow("SWITCH without arguments") << "SWITCH" << Args{} << "#VALUE!";
    QTest::newRow("CHOOSE the second") << "CHOOSE" << Args{num(2), txt("a"), txt("b")} << "'b'";
    QTest::newRow("CHOOSE past the end") << "CHOOSE" << Args{num(3), txt("a"), txt("b")} << "#VALUE!";
    // Positions start at 1 and the fraction is cut off, so 1.9 picks the first value. An index
    // below 1 or past the last value gives #VALUE!.
    QTest::newRow("CHOOSE truncates the index") << "CHOOSE" << Args{num(1.9), txt("a"), txt("b")} << "'a'";
    QTest::newRow("CHOOSE 0") << "CHOOSE" << Args{num(0), txt("a")} << "#VALUE!";
    QTest::newRow("CHOOSE with a NaN index") << "CHOOSE" << Args{num(NAN), txt("a")} << "#VALUE!";
    QTest::newRow("CHOOSE a range's top-left cell") << "CHOOSE" << Args{num(1), grid({{num(5), num(6)}})} << "5";
    QTest::newRow("NA") << "NA" << Args{} << "#N/A";
}

void TestFnConditional::logical()
{
    checkCall();
}

// The tests need no application object. The include below it brings in the code moc generates for
// a Q_OBJECT class defined in a .cpp file, and linking fails without it.
QTEST_APPLESS_MAIN(TestFnConditional)
#include "tst_fn_conditional.moc"
