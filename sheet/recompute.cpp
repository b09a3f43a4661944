// Display recompute: every grid position rewritten from the cell map and the format map in one
// pass. The grid never holds data; it shows what this pass derives.
#include "app/mainwindow.h"
#include "cellkey.h"
#include "griditem.h"
#include "numberformat.h"

#include <QTableWidget>

void MainWindow::recomputeDisplay()
{
    suppressItemChanged = true;
    Formula::Pass pass(*engine);
    for (int row = 0; row < grid->rowCount(); ++row) {
        for (int col = 0; col < grid->columnCount(); ++col) {
            const QString key = cellKey(row, col);
            const QString raw = cells.value(key);
            QString shown = raw.startsWith(QLatin1Char('=')) ? engine->eval(raw) : raw;
            shown = NumberFormat::apply(formats.value(key), shown);

            QTableWidgetItem *item = grid->item(row, col);
            // A formula whose result is empty still needs an item, or its editor would open empty.
            if (!item && raw.isEmpty())
                continue;
            if (!item) {
                item = new GridItem;
                grid->setItem(row, col, item);
            }
            if (auto *gridItem = dynamic_cast<GridItem *>(item)) {
                gridItem->setTexts(shown, raw);
            } else {
                item->setData(Qt::DisplayRole, shown);
            }
        }
    }
    suppressItemChanged = false;
}

void MainWindow::setFmt(const QString &word)
{
    const int row = grid->currentRow();
    const int col = grid->currentColumn();
    if (row < 0 || col < 0)
        return;
    record();
    const QString key = cellKey(row, col);
    if (word.isEmpty())
        formats.remove(key);
    else
        formats.insert(key, word);
    recomputeDisplay();
}
