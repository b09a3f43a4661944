// Formulas between this program's syntax and the two file formats': each row is one formula as
// this program writes it and as each format does, read one way and written the other.
#include "files/formulasyntax.h"

#include <QTest>

using FormulaSyntax::Outcome;

// Qt Test runs the function ending in _data first, then the test of the same name once for each
// row it added. QFETCH finds a column by name and type, so both must match the addColumn calls,
// and a row must stream its values in column order.
class TestFormulaSyntax : public QObject {
    Q_OBJECT

private slots:
    // Rows that translate exactly both ways.
    void translatesBothWays_data()
    {
        // Only this program's form begins with a bare "="; the xlsx form has no sign at all and
        // the ods form begins with "of:=".
        QTest::addColumn<QString>("ours");
        QTest::addColumn<QString>("xlsx");
        QTest::addColumn<QString>("ods");

        // In ods one pair of brackets holds a whole range, and each end has its own dot: C3:$D4
        // becomes [.C3:.$D4].
        QTest::newRow("references, absolute parts and a range") << "=$A$1+B$2*SUM(C3:$D4)"
                                                                << "$A$1+B$2*SUM(C3:$D4)"
                                                                << "of:=[.$A$1]+[.B$2]*SUM([.C3:.$D4])";
        // The ods form moves the sheet name inside the brackets and puts "$" before it. The second
        // end of a range does not repeat the sheet, so B2:C9 ends in ":.C9".
        QTest::newRow("other sheets, bare and quoted, a quote doubled")
            << "=Data!A1+'Q1 budget'!B2:C9+'It''s'!A1"
            << "Data!A1+'Q1 budget'!B2:C9+'It''s'!A1"
            << "of:=[$Data.A1]+[$'Q1 budget'.B2:.C9]+[$'It''s'.A1]";
        // Without its quotes the sheet name A1 could not be told from the cell A1, so they must
        // survive in all three forms.
        QTest::newRow("a sheet named like a cell is quoted") << "='A1'!B2"
                                                             << "'A1'!B2"
                                                             << "of:=[$'A1'.B2]";
        QTest::newRow("arguments, strings with quotes, comparisons") << "=IF(A1<>2,\"say \"\"hi\"\"\",A1>=3)"
                                                                     << "IF(A1<>2,\"say \"\"hi\"\"\",A1>=3)"
                                                                     << "of:=IF([.A1]<>2;\"say \"\"hi\"\"\";[.A1]>=3)";
        // Numbers keep their spelling: .5 gains no leading zero, and the "+" in 1.5E+3 belongs to
        // the number and is not an addition.
        QTest::newRow("signs, percent, power, concatenation, numbers") << "=-A1%^2&\"x\"+1.5E+3-.5"
                                                                       << "-A1%^2&\"x\"+1.5E+3-.5"
                                                                       << "of:=-[.A1]%^2&\"x\"+1.5E+3-.5";
        // The prefix depends on the format as well as the function: IFNA has one in xlsx and none
        // in ods. The comma inside the string stays while the separators around it become
        // semicolons, and TRUE is written as a call in ods but reads back without parentheses.
        QTest::newRow("newer functions take the formats' prefixes")
            << "=CONCAT(\"a\",TEXTJOIN(\",\",TRUE,A1:A2))+IFNA(1,2)"
            << "_xlfn.CONCAT(\"a\",_xlfn.TEXTJOIN(\",\",TRUE,A1:A2))+_xlfn.IFNA(1,2)"
            << "of:=COM.MICROSOFT.CONCAT(\"a\";COM.MICROSOFT.TEXTJOIN(\",\";TRUE();[.A1:.A2]))+IFNA(1;2)";
        // The empty argument must keep both its separators, or PI() would move from third place to
        // second. PI keeps its parentheses on reading, unlike TRUE.
        QTest::newRow("an empty argument and no arguments") << "=IF(A1,,PI())"
                                                            << "IF(A1,,PI())"
                                                            << "of:=IF([.A1];;PI())";
        QTest::newRow("the #REF! literal") << "=#REF!+1"
                                           << "#REF!+1"
                                           << "of:=#REF!+1";
        QTest::newRow("spaces kept") << "=SUM( A1 , 2 )"
                                     << "SUM( A1 , 2 )"
                                     << "of:=SUM( [.A1] ; 2 )";
    }

    void translatesBothWays()
    {
        QFETCH(QString, ours);
        QFETCH(QString, xlsx);
        QFETCH(QString, ods);
        // The writers return an empty optional when they refuse a formula, so a refusal fails here
        // and cannot pass for an empty text.
        QCOMPARE(FormulaSyntax::toXlsx(ours), std::optional<QString>(xlsx));
        QCOMPARE(FormulaSyntax::toOds(ours), std::optional<QString>(ods));
        // Reading starts from the table's text, not from what the writer returned, so two mistakes
        // that cancel each other out still show.
        const FormulaSyntax::Reading fromXlsx = FormulaSyntax::fromXlsx(xlsx);
        QCOMPARE(fromXlsx.raw, ours);
        // The raw text alone proves little, as a formula that was not understood also comes back
        // with "=" in front; the outcome tells the two apart.
        QCOMPARE(fromXlsx.outcome, Outcome::Translated);
        const FormulaSyntax::Reading fromOds = FormulaSyntax::fromOds(ods);
        QCOMPARE(fromOds.raw, ours);
        QCOMPARE(fromOds.outcome, Outcome::Translated);
    }

    // What files hold that reads into this program's syntax another way, or not at all.
    void readsFileFormulas_data()
    {
        QTest::addColumn<bool>("fromOds");
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<Outcome>("outcome");

        QTest::newRow("xlsx: lower case references, names upper") << false << "sum(a1:b2)+c3"
                                                                  << "=SUM(A1:B2)+C3" << Outcome::Translated;
        // A whole column has no row that could move when the formula is copied, so the rows added
        // are absolute while the columns stay relative.
        QTest::newRow("xlsx: a whole column is its 50 rows") << false << "SUM(A:B)"
                                                             << "=SUM(A$1:B$50)" << Outcome::Translated;
        // This program's syntax has no #N/A literal, so the reader puts in the call that gives the
        // same error.
        QTest::newRow("xlsx: #N/A is NA()") << false << "IFERROR(A1,#N/A)"
                                            << "=IFERROR(A1,NA())" << Outcome::Translated;
        QTest::newRow("xlsx: a worksheet function's prefix") << false << "_xlws.SUM(1)"
                                                             << "=SUM(1)" << Outcome::Translated;
        // The text would look the same had it been kept unread; only the outcome shows that it was
        // parsed and that just the function is unknown.
        QTest::newRow("xlsx: unknown function translated, noted")
            << false << "FORECAST(1,A1:A3,'My s'!B1:B3)"
            << "=FORECAST(1,A1:A3,'My s'!B1:B3)" << Outcome::UnknownFunction;
        QTest::newRow("xlsx: array constant kept") << false << "SUM({1,2})"
                                                   << "=SUM({1,2})" << Outcome::Unread;
        QTest::newRow("xlsx: defined name kept") << false << "Rate*2"
                                                 << "=Rate*2" << Outcome::Unread;
        QTest::newRow("xlsx: structured reference kept") << false << "SUM(Table1[Col])"
                                                         << "=SUM(Table1[Col])" << Outcome::Unread;
        QTest::newRow("xlsx: 3-D reference kept") << false << "SUM(S1:S3!A1)"
                                                  << "=SUM(S1:S3!A1)" << Outcome::Unread;
        QTest::newRow("xlsx: other workbook kept") << false << "[1]Sheet1!A1"
                                                   << "=[1]Sheet1!A1" << Outcome::Unread;
        // The space between two ranges is an operator here, while spaces beside a separator or
        // parenthesis are merely kept, so the reader cannot skip every space alike.
        QTest::newRow("xlsx: intersection kept") << false << "SUM(A1:B2 B1:C3)"
                                                 << "=SUM(A1:B2 B1:C3)" << Outcome::Unread;
        QTest::newRow("xlsx: other error literal kept") << false << "#DIV/0!"
                                                        << "=#DIV/0!" << Outcome::Unread;
        QTest::newRow("xlsx: row range kept") << false << "SUM(1:3)"
                                              << "=SUM(1:3)" << Outcome::Unread;
        QTest::newRow("xlsx: unclosed string kept") << false << "\"abc"
                                                    << "=\"abc" << Outcome::Unread;

        QTest::newRow("ods: no namespace") << true << "=SUM([.A1:.A2])"
                                           << "=SUM(A1:A2)" << Outcome::Translated;
        // Naming the sheet twice is harmless when both ends name the same one: $S.A1:$S.B2 becomes
        // S!A1:B2. With two different sheets the range stays unread, as a later row shows.
        QTest::newRow("ods: second sheet named again") << true << "of:=SUM([$S.A1:$S.B2])"
                                                       << "=SUM(S!A1:B2)" << Outcome::Translated;
        QTest::newRow("ods: whole columns") << true << "of:=SUM([.A:.A])"
                                            << "=SUM(A$1:A$50)" << Outcome::Translated;
        QTest::newRow("ods: a reference to a deleted place") << true << "of:=[.#REF!]+1"
                                                             << "=#REF!+1" << Outcome::Translated;
        // This prefix announces plain A1 references and comma separators, so the text must not be
        // parsed as bracketed ods syntax.
        QTest::newRow("ods: A1 syntax of another program") << true << "msoxl:=SUM(A1:A2)"
                                                           << "=SUM(A1:A2)" << Outcome::Translated;
        // The semicolon becomes a comma although the function is unknown, so the rest of the
        // formula is still translated.
        QTest::newRow("ods: unknown function") << true << "of:=ORG.OPENOFFICE.WEEKS(1;2)"
                                               << "=ORG.OPENOFFICE.WEEKS(1,2)" << Outcome::UnknownFunction;
        // An unread ods formula loses its prefix but keeps its brackets, since nothing after the
        // "=" is touched.
        QTest::newRow("ods: range across sheets kept") << true << "of:=SUM([$A.A1:$B.A2])"
                                                       << "=SUM([$A.A1:$B.A2])" << Outcome::Unread;
        QTest::newRow("ods: other file kept") << true << "of:=['file:///x.ods'#$S.A1]"
                                              << "=['file:///x.ods'#$S.A1]" << Outcome::Unread;
        QTest::newRow("ods: union operator kept") << true << "of:=SUM([.A1]~[.B1])"
                                                  << "=SUM([.A1]~[.B1])" << Outcome::Unread;
        QTest::newRow("ods: named expression kept") << true << "of:=Rate*2"
                                                    << "=Rate*2" << Outcome::Unread;
        // A1 alone would parse, but an unfamiliar prefix leaves its meaning open, so the outcome
        // must be Unread.
        QTest::newRow("ods: another syntax kept") << true << "foo:=A1"
                                                  << "=A1" << Outcome::Unread;
    }

    void readsFileFormulas()
    {
        QFETCH(bool, fromOds);
        QFETCH(QString, formula);
        QFETCH(QString, raw);
        QFETCH(Outcome, outcome);
        const FormulaSyntax::Reading reading = fromOds ? FormulaSyntax::fromOds(formula)
                                                       : FormulaSyntax::fromXlsx(formula);
        QCOMPARE(reading.raw, raw);
        QCOMPARE(reading.outcome, outcome);
    }

    // Raw texts a file program would refuse as formulas; the writers keep them as text.
    void refusesIllFormedFormulas_data()
    {
        // One column is enough, because both writers must refuse each of these texts.
        QTest::addColumn<QString>("raw");
        QTest::newRow("not a formula") << "12";
        QTest::newRow("nothing after =") << "=";
        QTest::newRow("unclosed parenthesis") << "=SUM(A1";
        QTest::newRow("one closed too many") << "=A1)";
        QTest::newRow("missing operand") << "=1+";
        QTest::newRow("two operands side by side") << "=A1 B1";
        QTest::newRow("a name: a lower-case reference is one to this program") << "=b7+1";
        // Reading and writing differ here: #N/A in an xlsx file reads as NA(), but the same
        // literal typed into this program is refused.
        QTest::newRow("an error literal this program does not read") << "=#N/A";
        QTest::newRow("unclosed string") << "=\"abc";
        // The semicolon separates arguments in ods files only; in this program's syntax it is no
        // token.
        QTest::newRow("a character that begins nothing") << "=1;2";
        // The parentheses balance and hold an operand, so the depth of 300 is the only ground for
        // refusal.
        QTest::newRow("nesting past the bound") << QString("=") + QString(300, '(') + "1" + QString(300, ')');
    }

    void refusesIllFormedFormulas()
    {
        QFETCH(QString, raw);
        QCOMPARE(FormulaSyntax::toXlsx(raw), std::nullopt);
        QCOMPARE(FormulaSyntax::toOds(raw), std::nullopt);
    }
};

// This main creates no application object, so nothing under test may need one. The .moc include
// after it is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_APPLESS_MAIN(TestFormulaSyntax)
#include "tst_formulasyntax.moc"
