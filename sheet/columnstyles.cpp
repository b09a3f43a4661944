#include "columnstyles.h"

#include "model/sheetmodel.h"
#include "sheetgrid.h"

#include <QBrush>
#include <QColor>

#include <utility>

namespace {

// Truncated per channel toward zero. u is kept within [0, 1] (NaN, from an infinite cell, counts
// as 0) so that no channel leaves 0..255 or reaches an undefined conversion.
QColor blend(const QColor &from, const QColor &to, double u)
{
    u = u > 1 ? 1 : (u >= 0 ? u : 0);
    const auto channel = [u](int a, int b) { return static_cast<int>(a + (b - a) * u); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

QColor scaleColor(double number, double low, double high)
{
    static const QColor lowEnd = QColor::fromString("#f8696b");
    static const QColor middle = QColor::fromString("#ffeb84");
    static const QColor highEnd = QColor::fromString("#63be7b");
    if (high == low)
        return blend(middle, highEnd, 0);
    // Halved first so that the span of two huge numbers of opposite sign does not overflow.
    const double t = (number / 2 - low / 2) / (high / 2 - low / 2);
    return t < 0.5 ? blend(lowEnd, middle, 2 * t) : blend(middle, highEnd, 2 * (t - 0.5));
}

} // namespace

QString ColumnStyles::colorScale(SheetGrid &grid, SheetModel &model, int col)
{
    if (col < 0)
        return QStringLiteral("  Select a column first");
    // Changes neither map, but undo clears the grid and so takes the scale away.
    model.record();

    const QList<std::pair<int, double>> numbers = model.columnNumbers(col);
    if (numbers.isEmpty())
        return QStringLiteral("  No numbers in this column");
    double low = 1e300;
    double high = -1e300;
    for (const auto &[row, number] : numbers) {
        // Plain comparisons: a cell reading "nan" must neither lower nor raise the ends.
        if (number < low)
            low = number;
        if (number > high)
            high = number;
    }

    const SheetGrid::Writing writing(grid);
    for (const auto &[row, number] : numbers)
        grid.ensureItem(row, col)->setBackground(QBrush(scaleColor(number, low, high)));
    return QStringLiteral("  Color scale applied");
}

QString ColumnStyles::highlight(SheetGrid &grid, SheetModel &model, int row, int col)
{
    if (col < 0 || row < 0)
        return QStringLiteral("  Select a cell first");
    const QStringList values = model.columnValues(col);
    const QString &target = values[row];
    if (target.trimmed().isEmpty())
        return QStringLiteral("  Select a cell with a value");

    static const QColor marked = QColor::fromString("#FFF3B0");
    const SheetGrid::Writing writing(grid);
    int count = 0;
    for (int r = 0; r < values.size(); ++r) {
        // Whole texts, untrimmed: " 5" is not 5 even though the target check trims.
        if (!values[r].isEmpty() && values[r].compare(target, Qt::CaseInsensitive) == 0) {
            grid.ensureItem(r, col)->setBackground(QBrush(marked));
            ++count;
        } else if (QTableWidgetItem *item = grid.item(r, col)) {
            item->setBackground(QBrush());
        }
    }
    return QStringLiteral("  Highlighted %1 matching cell(s)").arg(count);
}
