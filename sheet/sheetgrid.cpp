#include "sheetgrid.h"

#include "griditem.h"
#include "model/geometry.h"
#include "model/sheetmodel.h"

SheetGrid::SheetGrid(QWidget *parent) : QTableWidget(Geometry::kRows, Geometry::kColumns, parent)
{
    setItemPrototype(new GridItem);
    QStringList letters;
    for (int col = 0; col < Geometry::kColumns; ++col)
        letters << Geometry::columnLetter(col);
    setHorizontalHeaderLabels(letters);
}

SheetGrid::~SheetGrid() = default;

SheetGrid::Writing::Writing(SheetGrid &grid) : grid(grid), previous(grid.writing)
{
    grid.writing = true;
}

SheetGrid::Writing::~Writing()
{
    grid.writing = previous;
}

QTableWidgetItem *SheetGrid::ensureItem(int row, int col)
{
    if (QTableWidgetItem *existing = item(row, col))
        return existing;
    auto *made = new GridItem;
    const Writing guard(*this);
    setItem(row, col, made);
    return made;
}

void SheetGrid::showModel(const SheetModel &model)
{
    const Writing guard(*this);
    for (int row = 0; row < rowCount(); ++row) {
        for (int col = 0; col < columnCount(); ++col)
            showAt(model, row, col);
    }
    stale = false;
}

void SheetGrid::showChanges(const SheetModel &model)
{
    if (stale) {
        showModel(model);
        return;
    }
    const Writing guard(*this);
    for (int at : model.changedPositions())
        showAt(model, at / Geometry::kColumns, at % Geometry::kColumns);
}

void SheetGrid::showAt(const SheetModel &model, int row, int col)
{
    const QString &raw = model.shownRaw(row, col);
    QTableWidgetItem *cell = item(row, col);
    // A formula whose result is empty still needs an item, or its editor would open empty.
    if (!cell && raw.isEmpty())
        return;
    if (!cell) {
        cell = new GridItem;
        setItem(row, col, cell);
    }
    if (auto *gridItem = dynamic_cast<GridItem *>(cell))
        gridItem->setTexts(model.shown(row, col), raw);
    else
        cell->setData(Qt::DisplayRole, model.shown(row, col));
}

void SheetGrid::clearItems()
{
    const Writing guard(*this);
    clearContents();
    stale = true;
}

void SheetGrid::sortColumn(int col, Qt::SortOrder order)
{
    const Writing guard(*this);
    sortItems(col, order);
    stale = true;
}
