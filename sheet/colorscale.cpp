// Colour scale and match highlight on the current column. Both read values from the cell map
// through the engine, never from the grid, and paint only item backgrounds: styles that are not
// part of the maps, the history or the saved document.
#include "app/mainwindow.h"
#include "cellvalue.h"
#include "griditem.h"

#include <QBrush>
#include <QColor>
#include <QLabel>
#include <QTableWidget>

#include <utility>

namespace {

// Truncated per channel toward zero. u is kept within [0, 1] (NaN, from an infinite cell, counts
// as 0) so that no channel leaves 0..255 or reaches an undefined conversion.
QColor blend(const QColor &from, const QColor &to, double u)
{
    u = u > 1 ? 1 : (u >= 0 ? u : 0);
    const auto channel = [u](int a, int b) { return static_cast<int>(a + (b - a) * u); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                  channel(from.blue(), to.blue()));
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

QTableWidgetItem *itemAt(QTableWidget *grid, int row, int col)
{
    if (QTableWidgetItem *item = grid->item(row, col))
        return item;
    auto *item = new GridItem;
    grid->setItem(row, col, item);
    return item;
}

} // namespace

void MainWindow::colorScaleColumn()
{
    const int col = grid->currentColumn();
    if (col < 0) {
        statusLabel->setText(QStringLiteral("  Select a column first"));
        return;
    }
    // Changes neither map, but undo clears the grid and so takes the scale away.
    record();

    const QList<std::pair<int, double>> numbers = columnNumbers(*engine, cells, grid->rowCount(), col);
    if (numbers.isEmpty()) {
        statusLabel->setText(QStringLiteral("  No numbers in this column"));
        return;
    }
    double low = 1e300;
    double high = -1e300;
    for (const auto &[row, number] : numbers) {
        // Plain comparisons: a cell reading "nan" must neither lower nor raise the ends.
        if (number < low)
            low = number;
        if (number > high)
            high = number;
    }

    suppressItemChanged = true;
    for (const auto &[row, number] : numbers)
        itemAt(grid, row, col)->setBackground(QBrush(scaleColor(number, low, high)));
    suppressItemChanged = false;
    statusLabel->setText(QStringLiteral("  Color scale applied"));
}

void MainWindow::filterHighlight()
{
    const int col = grid->currentColumn();
    const int currentRow = grid->currentRow();
    if (col < 0 || currentRow < 0) {
        statusLabel->setText(QStringLiteral("  Select a cell first"));
        return;
    }
    Formula::Pass pass(*engine);
    const QString target = cellValueText(*engine, cells, currentRow, col);
    if (target.trimmed().isEmpty()) {
        statusLabel->setText(QStringLiteral("  Select a cell with a value"));
        return;
    }

    static const QColor highlight = QColor::fromString("#FFF3B0");
    suppressItemChanged = true;
    int count = 0;
    for (int row = 0; row < grid->rowCount(); ++row) {
        // Whole texts, untrimmed: " 5" is not 5 even though the target check trims.
        const QString value = cellValueText(*engine, cells, row, col);
        if (!value.isEmpty() && value.compare(target, Qt::CaseInsensitive) == 0) {
            itemAt(grid, row, col)->setBackground(QBrush(highlight));
            ++count;
        } else if (QTableWidgetItem *item = grid->item(row, col)) {
            item->setBackground(QBrush());
        }
    }
    suppressItemChanged = false;
    statusLabel->setText(QStringLiteral("  Highlighted %1 matching cell(s)").arg(count));
}
