// The one path from a user's edit to the cell map, and the edit guard that keeps the program's
// own writes to the grid from being taken for edits.
#include "app/mainwindow.h"
#include "cellkey.h"
#include "griditem.h"

#include <QLabel>
#include <QTableWidget>

QTableWidgetItem *MainWindow::curItem()
{
    const int row = grid->currentRow();
    const int col = grid->currentColumn();
    if (row < 0 || col < 0)
        return nullptr;
    if (QTableWidgetItem *item = grid->item(row, col))
        return item;
    auto *item = new GridItem;
    suppressItemChanged = true;
    grid->setItem(row, col, item);
    suppressItemChanged = false;
    return item;
}

void MainWindow::onItemChanged(QTableWidgetItem *item)
{
    if (suppressItemChanged || !item)
        return;
    const QString key = cellKey(item->row(), item->column());
    const QString raw = item->data(Qt::EditRole).toString();
    if (raw != cells.value(key))
        record();
    if (raw.isEmpty())
        cells.remove(key);
    else
        cells.insert(key, raw);
    statusLabel->setText(QStringLiteral("  Edited"));
    recomputeDisplay();
}
