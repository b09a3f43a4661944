// Arbitrary formula text and a few cells through the tokenizer, the parser and eval().
// The input is split into lines: the first is the formula, the next twelve fill A1:D3 row by row.
// Besides crashes, leaks and hangs it checks that the pass cache changes no result: the cached
// and the uncached engine must agree wherever the uncached one finished within its bounds.
#include "formula/formula.h"
#include "fuzz/volatile.h"
#include "model/geometry.h"

#include <QHash>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr int kColumns = 4;
constexpr int kCells = 12;

// The formula and every formula cell, evaluated in one pass as a display recompute does.
QStringList evaluate(const QString &formula, const QHash<QString, QString> &cells, bool caching)
{
    Formula engine;
    engine.setCaching(caching);
    engine.cellSource = [&cells](const QString &key) { return cells.value(key); };
    Formula::Pass pass(engine);
    QStringList shown{engine.eval(formula)};
    for (int i = 0; i < kCells; ++i) {
        const QString raw = cells.value(cellKey(i / kColumns, i % kColumns));
        if (raw.startsWith(QLatin1Char('=')))
            shown << engine.eval(raw);
    }
    return shown;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList lines = input.split(QLatin1Char('\n'));
    QHash<QString, QString> cells;
    for (int i = 1; i < lines.size() && i <= kCells; ++i)
        cells.insert(cellKey((i - 1) / kColumns, (i - 1) % kColumns), lines[i]);

    // The tokenizer alone, on text that need not begin with "=".
    (void)Formula::tokenize(lines.first());

    const QStringList cached = evaluate(lines.first(), cells, true);
    if (isVolatile(input))
        return 0;
    const QStringList uncached = evaluate(lines.first(), cells, false);
    for (qsizetype i = 0; i < cached.size(); ++i) {
        if (uncached[i] != QLatin1String("#ERR") && cached[i] != uncached[i]) {
            std::fprintf(stderr, "pass cache changed result %d: cached \"%s\", uncached \"%s\"\n", int(i),
                         cached[i].toUtf8().constData(), uncached[i].toUtf8().constData());
            std::abort();
        }
    }
    return 0;
}
