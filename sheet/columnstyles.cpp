#include "columnstyles.h"

#include "model/geometry.h"
#include "model/sheetmodel.h"
#include "sheetitemmodel.h"

#include <QBrush>
#include <QColor>
#include <QSet>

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

QString ColumnStyles::colorScale(SheetModel &model, int col)
{
    if (col < 0)
        return QStringLiteral("  Select a column first");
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
    QHash<QString, quint32> fills;
    for (const auto &[row, number] : numbers)
        fills.insert(cellKey(row, col), scaleColor(number, low, high).rgb() & 0xFFFFFF);
    model.setFills(fills);
    return QStringLiteral("  Color scale applied");
}

QString ColumnStyles::highlight(SheetItemModel &view, const SheetModel &model, int row, int col)
{
    if (col < 0 || row < 0)
        return QStringLiteral("  Select a cell first");
    const QStringList values = model.columnValues(col);
    const QString &target = values[row];
    if (target.trimmed().isEmpty())
        return QStringLiteral("  Select a cell with a value");

    QSet<int> marked;
    for (int r = 0; r < values.size(); ++r) {
        // Whole texts, untrimmed: " 5" is not 5 even though the target check trims.
        if (!values[r].isEmpty() && values[r].compare(target, Qt::CaseInsensitive) == 0)
            marked.insert(r * Geometry::kColumns + col);
    }
    view.setHighlight(marked);
    return QStringLiteral("  Highlighted %1 matching cell(s)").arg(marked.size());
}
