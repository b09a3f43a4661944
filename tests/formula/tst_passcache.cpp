// Caching within a pass: a cell whose evaluation met no cycle cut is computed once per pass, and
// every result equals the uncached reference evaluation. The property test compares both modes on
// many random small sheets with cycles, ranges, errors and mixed kinds.
#include "enginefixture.h"
#include "formula/formula_p.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {
constexpr int kRows = 3;
constexpr int kCols = 4;

QString key(int row, int col)
{
    return QChar(u'A' + col) + QString::number(row + 1);
}

// Random formulas over a small grid: references (self and mutual ones make cycles), small ranges,
// literals of every kind, errors and the common functions.
class SheetGenerator {
public:
    explicit SheetGenerator(quint32 seed) : rng(seed) {}

    QHash<QString, QString> sheet()
    {
        QHash<QString, QString> cells;
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kCols; ++c) {
                const int pick = below(100);
                if (pick < 20)
                    continue;
                if (pick < 35)
                    cells.insert(key(r, c), QString::number(below(20) - 5));
                else if (pick < 45)
                    cells.insert(key(r, c), oneOf({"abc", "TRUE", "1,5", " 7 ", "-0", "x"}));
                else
                    cells.insert(key(r, c), QLatin1Char('=') + expr(2));
            }
        }
        return cells;
    }

    void shuffle(QStringList &keys)
    {
        for (int i = keys.size() - 1; i > 0; --i)
            keys.swapItemsAt(i, below(i + 1));
    }

private:
    int below(int n) { return int(rng.bounded(quint32(n))); }

    QString oneOf(std::initializer_list<const char *> options)
    {
        return QString::fromLatin1(*(options.begin() + below(int(options.size()))));
    }

    QString ref() { return (below(4) == 0 ? QStringLiteral("$") : QString()) + key(below(kRows), below(kCols)); }

    QString range()
    {
        const int r = below(kRows);
        const int c = below(kCols);
        const bool down = below(2) == 0 && r + 1 < kRows;
        return key(r, c) + QLatin1Char(':') + key(down ? r + 1 : r, down || c + 1 >= kCols ? c : c + 1);
    }

    QString expr(int depth)
    {
        const int pick = below(depth > 0 ? 10 : 5);
        switch (pick) {
        case 0:
            return QString::number(below(10));
        case 1:
            return oneOf({"\"a\"", "\"7\"", "TRUE", "1/0", "0.5"});
        case 2:
        case 3:
            return ref();
        case 4:
            return range();
        case 5:
        case 6:
            return expr(depth - 1) + oneOf({"+", "-", "*", "/", "&", "=", "<", "^"}) + expr(depth - 1);
        case 7:
            return oneOf({"-", "+"}) + expr(depth - 1) + (below(3) == 0 ? QStringLiteral("%") : QString());
        default:
            return oneOf({"SUM(", "MAX(", "COUNT(", "IFERROR(", "ISERROR(", "IF("}) + expr(depth - 1) + QLatin1Char(',')
                + expr(depth - 1) + QLatin1Char(')');
        }
    }

    QRandomGenerator rng;
};

// Whether some formula cell reaches itself through references and ranges, read from the tokens.
bool hasCycle(const QHash<QString, QString> &cells)
{
    QHash<QString, QStringList> edges;
    for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
        if (!it.value().startsWith(QLatin1Char('=')))
            continue;
        for (const Formula::Tok &t : Formula::tokenize(it.value().mid(1))) {
            if (t.kind == QLatin1String("ref"))
                edges[it.key()] << t.text;
            if (t.kind == QLatin1String("range")) {
                const Formula::RefPos a = Formula::parseRef(t.parts[0]);
                const Formula::RefPos b = Formula::parseRef(t.parts[1]);
                for (int r = std::min(a.row, b.row); r <= std::max(a.row, b.row); ++r) {
                    for (int c = std::min(a.col, b.col); c <= std::max(a.col, b.col); ++c)
                        edges[it.key()] << key(r, c);
                }
            }
        }
    }
    std::function<bool(const QString &, QSet<QString> &)> reaches = [&](const QString &from, QSet<QString> &path) {
        if (path.contains(from))
            return true;
        path.insert(from);
        for (const QString &to : edges.value(from)) {
            if (reaches(to, path))
                return true;
        }
        path.remove(from);
        return false;
    };
    for (auto it = edges.cbegin(); it != edges.cend(); ++it) {
        QSet<QString> path;
        if (reaches(it.key(), path))
            return true;
    }
    return false;
}

QHash<QString, QString> shownAll(EngineFixture &sheet, const QStringList &order)
{
    QHash<QString, QString> shown;
    Formula::Pass pass(sheet.engine);
    for (const QString &k : order)
        shown.insert(k, sheet.shown(k));
    return shown;
}
}

class TestPassCache : public QObject {
    Q_OBJECT

private slots:
    void cachedEqualsUncachedOnRandomSheets();
    void doublingColumnFinishesInAPass();
    void cellReadOnceInAPass();
    void rangeReusedOnlyWithoutCut_data();
    void rangeReusedOnlyWithoutCut();
    void innerPassKeepsOuterCache();
    void passesDoNotShareValues();
    void cyclicColumnIsCutAndThePassGoesOn();
    void spentPassLeavesAWholeSheetFormula();
};

void TestPassCache::cachedEqualsUncachedOnRandomSheets()
{
    SheetGenerator gen(20240611);
    QStringList rowMajor;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c)
            rowMajor << key(r, c);
    }
    int cyclic = 0;
    int withErrors = 0;
    for (int i = 0; i < 1500; ++i) {
        EngineFixture sheet;
        sheet.cells = gen.sheet();
        sheet.engine.setCaching(false);
        const QHash<QString, QString> reference = shownAll(sheet, rowMajor);
        QStringList order = rowMajor;
        gen.shuffle(order);
        sheet.engine.setCaching(true);
        const QHash<QString, QString> cached = shownAll(sheet, order);
        for (const QString &k : rowMajor) {
            const QString formula = sheet.cells.value(k);
            QVERIFY2(reference[k] != QLatin1String("#ERR"),
                     qPrintable(QStringLiteral("sheet %1 exceeds the work bound").arg(i)));
            QVERIFY2(cached[k] == reference[k],
                     qPrintable(QStringLiteral("sheet %1, %2 %3: cached %4, reference %5")
                                    .arg(i)
                                    .arg(k, formula, cached[k], reference[k])));
        }
        cyclic += hasCycle(sheet.cells) ? 1 : 0;
        withErrors += std::any_of(reference.cbegin(), reference.cend(),
                                  [](const QString &s) { return s.startsWith(QLatin1Char('#')); });
    }
    // The comparison means something only if the sheets exercise cycles and errors often.
    QVERIFY2(cyclic > 300, qPrintable(QString::number(cyclic)));
    QVERIFY2(withErrors > 300, qPrintable(QString::number(withErrors)));
}

void TestPassCache::doublingColumnFinishesInAPass()
{
    // B_i = SUM(B$1:B_(i-1)) + 1 needs about 2^49 evaluations without reuse.
    EngineFixture sheet;
    sheet.cells.insert(QStringLiteral("B1"), QStringLiteral("1"));
    for (int i = 2; i <= 50; ++i)
        sheet.cells.insert(QStringLiteral("B%1").arg(i), QStringLiteral("=SUM(B$1:B%1)+1").arg(i - 1));
    Formula::Pass pass(sheet.engine);
    for (int i = 2; i <= 50; ++i)
        QCOMPARE(sheet.shown(QStringLiteral("B%1").arg(i)), Formula::numberText(std::ldexp(1.0, i - 1)));
    QCOMPARE(sheet.shown(QStringLiteral("B50")), QStringLiteral("562949953421312"));
}

void TestPassCache::cellReadOnceInAPass()
{
    for (bool caching : {true, false}) {
        EngineFixture sheet({{QStringLiteral("=B1+B1"), QStringLiteral("5")}});
        sheet.engine.setCaching(caching);
        Formula::Pass pass(sheet.engine);
        QCOMPARE(sheet.engine.eval(QStringLiteral("=A1+A1")), QStringLiteral("20"));
        QCOMPARE(sheet.reads, caching ? 2 : 6);
    }
}

// Empty cells are never remembered one by one, so reads show whether the range as a whole was.
void TestPassCache::rangeReusedOnlyWithoutCut_data()
{
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("readsCached");
    QTest::addColumn<int>("readsUncached");

    // The same bounds however written: the second range costs no read.
    QTest::newRow("empty range named twice")
        << QList<QStringList>{} << QStringLiteral("=SUM(C1:C3)+COUNT(C$1:$C$3)") << QStringLiteral("0") << 3 << 6;
    // A1 meets the cut of its own reference, so the range holding it is built afresh each time.
    QTest::newRow("range through a cycle")
        << QList<QStringList>{{QStringLiteral("=SUM(A1:A2)")}, {QStringLiteral("5")}}
        << QStringLiteral("=SUM(A1:A2)+SUM(A1:A2)") << QStringLiteral("20") << 3 << 6;
}

void TestPassCache::rangeReusedOnlyWithoutCut()
{
    QFETCH(QList<QStringList>, rows);
    QFETCH(QString, formula);
    QFETCH(QString, expected);
    QFETCH(int, readsCached);
    QFETCH(int, readsUncached);
    for (bool caching : {true, false}) {
        EngineFixture sheet(rows);
        sheet.engine.setCaching(caching);
        Formula::Pass pass(sheet.engine);
        QCOMPARE(sheet.engine.eval(formula), expected);
        QCOMPARE(sheet.reads, caching ? readsCached : readsUncached);
    }
}

void TestPassCache::innerPassKeepsOuterCache()
{
    EngineFixture sheet({{QStringLiteral("=1+1")}});
    Formula::Pass outer(sheet.engine);
    QCOMPARE(sheet.engine.eval(QStringLiteral("=A1")), QStringLiteral("2"));
    {
        Formula::Pass inner(sheet.engine);
        QCOMPARE(sheet.engine.eval(QStringLiteral("=A1")), QStringLiteral("2"));
    }
    QCOMPARE(sheet.engine.eval(QStringLiteral("=A1")), QStringLiteral("2"));
    QCOMPARE(sheet.reads, 1);
}

void TestPassCache::passesDoNotShareValues()
{
    EngineFixture sheet({{QStringLiteral("1"), QStringLiteral("=A1*10")}});
    {
        Formula::Pass pass(sheet.engine);
        QCOMPARE(sheet.engine.eval(QStringLiteral("=B1")), QStringLiteral("10"));
    }
    sheet.cells.insert(QStringLiteral("A1"), QStringLiteral("2"));
    Formula::Pass pass(sheet.engine);
    QCOMPARE(sheet.engine.eval(QStringLiteral("=B1")), QStringLiteral("20"));
}

void TestPassCache::cyclicColumnIsCutAndThePassGoesOn()
{
    EngineFixture sheet;
    for (int i = 1; i <= 50; ++i)
        sheet.cells.insert(QStringLiteral("B%1").arg(i), QStringLiteral("=SUM(B$1:B$50)"));
    sheet.cells.insert(QStringLiteral("A1"), QStringLiteral("5"));
    sheet.cells.insert(QStringLiteral("C1"), QStringLiteral("=A1*2"));
    sheet.cells.insert(QStringLiteral("C2"), QStringLiteral("=SUM(A1:A50)+C1"));
    Formula::Pass pass(sheet.engine);
    for (int i = 1; i <= 50; ++i)
        QCOMPARE(sheet.shown(QStringLiteral("B%1").arg(i)), QStringLiteral("#ERR"));
    QCOMPARE(sheet.shown(QStringLiteral("C1")), QStringLiteral("10"));
    QCOMPARE(sheet.shown(QStringLiteral("C2")), QStringLiteral("15"));
}

// Once cycles have spent the pass's work, a formula over the rest of the sheet still gets its value,
// and the cell source is read no more often than the bounds allow.
void TestPassCache::spentPassLeavesAWholeSheetFormula()
{
    EngineFixture sheet;
    for (int row = 1; row <= 50; ++row) {
        sheet.cells.insert(QStringLiteral("B%1").arg(row), QStringLiteral("=SUM(B$1:B$50)"));
        for (char16_t col = u'C'; col <= u'Z'; ++col)
            sheet.cells.insert(QChar(col) + QString::number(row), QStringLiteral("1"));
    }
    sheet.cells.insert(QStringLiteral("A1"), QStringLiteral("=SUM(C1:Z50)"));
    Formula::Pass pass(sheet.engine);
    for (int row = 1; row <= 50; ++row)
        QCOMPARE(sheet.shown(QStringLiteral("B%1").arg(row)), QStringLiteral("#ERR"));
    QCOMPARE(sheet.shown(QStringLiteral("A1")), QStringLiteral("1200"));
    QVERIFY2(sheet.reads <= Bounds::kPassWork + 51 * Bounds::kFloorWork, qPrintable(QString::number(sheet.reads)));
}

QTEST_APPLESS_MAIN(TestPassCache)
#include "tst_passcache.moc"
