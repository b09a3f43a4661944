// Arbitrary sheets and edits through the model's recompute: after every edit, what the model shows
// after recomputing only what the edit reaches must be what a fresh model computing everything
// shows. The input is split into lines: the first twenty fill A1:D5 row by row; every later line is
// an edit, its first character choosing the cell of A1:D5 (its code modulo 20) and the rest being
// the new text. Besides a differing result, crashes, leaks and hangs fail.
#include "fuzz/volatile.h"
#include "model/geometry.h"
#include "model/sheetmodel.h"
#include "model/workbook.h"

#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr int kColumns = 4;
constexpr int kCells = 20;
constexpr int kMaxEdits = 16;

void compareWithFullRecompute(const SheetModel &model, int edit)
{
    SheetModel fresh;
    fresh.open(Workbook::write(model.cells()));
    fresh.recompute();
    for (int row = 0; row < Geometry::kRows; ++row) {
        for (int col = 0; col < Geometry::kColumns; ++col) {
            if (model.shown(row, col) == fresh.shown(row, col))
                continue;
            std::fprintf(stderr, "after edit %d, %s shows \"%s\" where a full recompute shows \"%s\"\n", edit,
                         qPrintable(cellKey(row, col)), qPrintable(model.shown(row, col)),
                         qPrintable(fresh.shown(row, col)));
            std::abort();
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    if (isVolatile(input))
        return 0;
    const QStringList lines = input.split(QLatin1Char('\n'));
    SheetModel::Map cells;
    for (int i = 0; i < lines.size() && i < kCells; ++i) {
        if (!lines[i].isEmpty())
            cells.insert(cellKey(i / kColumns, i % kColumns), lines[i]);
    }
    SheetModel model;
    model.open(Workbook::write(cells));
    model.recompute();
    for (int i = kCells; i < lines.size() && i < kCells + kMaxEdits; ++i) {
        const QString &line = lines[i];
        const int at = line.isEmpty() ? 0 : line.front().unicode() % kCells;
        model.editCell(at / kColumns, at % kColumns, line.mid(1));
        model.recompute();
        compareWithFullRecompute(model, i - kCells);
    }
    return 0;
}
