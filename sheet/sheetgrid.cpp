#include "sheetgrid.h"

#include "celldelegate.h"
#include "griditem.h"
#include "model/geometry.h"
#include "model/sheetmodel.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>
#include <numeric>

namespace {
Qt::Alignment alignmentFor(ValueKind kind)
{
    switch (kind) {
    case ValueKind::Number:
        return Qt::AlignRight | Qt::AlignVCenter;
    case ValueKind::Truth:
    case ValueKind::Error:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case ValueKind::Text:
        break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}
} // namespace

SheetGrid::SheetGrid(QWidget *parent) : QTableWidget(Geometry::kRows, Geometry::kColumns, parent)
{
    setItemPrototype(new GridItem);
    QStringList letters;
    for (int col = 0; col < Geometry::kColumns; ++col)
        letters << Geometry::columnLetter(col);
    setHorizontalHeaderLabels(letters);
    // Typing on a selected cell starts editing over it, as the keys of any spreadsheet expect.
    setEditTriggers(editTriggers() | AnyKeyPressed);
    auto *cells = new CellDelegate(this);
    setItemDelegate(cells);
    connect(cells, &CellDelegate::committed, this, &SheetGrid::step);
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
    QList<int> all(qsizetype(rowCount()) * columnCount());
    std::iota(all.begin(), all.end(), 0);
    showPositions(model, all);
    stale = false;
}

void SheetGrid::showChanges(const SheetModel &model)
{
    if (stale) {
        showModel(model);
        return;
    }
    showPositions(model, model.changedPositions());
}

void SheetGrid::showPositions(const SheetModel &sheet, const QList<int> &positions)
{
    if (positions.isEmpty())
        return;
    const Writing guard(*this);
    // One announcement for the area of all the writes instead of one per item: an edit that
    // changes a thousand cells spent more on the view's handling of each item's change than on
    // recomputing the sheet.
    int top = rowCount();
    int bottom = -1;
    int left = columnCount();
    int right = -1;
    {
        const QSignalBlocker quiet(model());
        for (int at : positions) {
            const int row = at / Geometry::kColumns;
            const int col = at % Geometry::kColumns;
            showAt(sheet, row, col);
            top = std::min(top, row);
            bottom = std::max(bottom, row);
            left = std::min(left, col);
            right = std::max(right, col);
        }
    }
    emit model()->dataChanged(model()->index(top, left), model()->index(bottom, right));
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
    const QString &shown = model.shown(row, col);
    const Qt::Alignment alignment = alignmentFor(model.shownKind(row, col));
    if (cell->type() == GridItem::Type) {
        static_cast<GridItem *>(cell)->show(shown, raw, alignment);
        return;
    }
    cell->setData(Qt::DisplayRole, shown);
    cell->setTextAlignment(alignment);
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

QList<QRect> SheetGrid::selectedAreas() const
{
    QList<QRect> areas;
    const auto ranges = selectedRanges();
    for (const QTableWidgetSelectionRange &range : ranges)
        areas << QRect(range.leftColumn(), range.topRow(), range.columnCount(), range.rowCount());
    if (areas.isEmpty() && currentRow() >= 0 && currentColumn() >= 0)
        areas << QRect(currentColumn(), currentRow(), 1, 1);
    return areas;
}

QList<QStringList> SheetGrid::itemTexts(const QRect &area, int role) const
{
    QList<QStringList> rows;
    for (int row = area.top(); row <= area.bottom(); ++row) {
        QStringList line;
        for (int col = area.left(); col <= area.right(); ++col) {
            const QTableWidgetItem *cell = item(row, col);
            line << (cell ? cell->data(role).toString() : QString());
        }
        rows << line;
    }
    return rows;
}

void SheetGrid::selectArea(const QRect &area)
{
    setCurrentCell(area.top(), area.left(), QItemSelectionModel::NoUpdate);
    selectionModel()->select(QItemSelection(model()->index(area.top(), area.left()),
                                            model()->index(area.bottom(), area.right())),
                             QItemSelectionModel::ClearAndSelect);
}

void SheetGrid::step(int rows, int cols)
{
    const int row = std::clamp(std::max(currentRow(), 0) + rows, 0, rowCount() - 1);
    const int col = std::clamp(std::max(currentColumn(), 0) + cols, 0, columnCount() - 1);
    setCurrentCell(row, col);
}

void SheetGrid::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool clears = (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)
        && modifiers == Qt::NoModifier;
    // Cut first: Shift+Delete is one of its keys.
    if (event->matches(QKeySequence::Cut)) {
        emit cutRequested();
    } else if (event->matches(QKeySequence::Copy)) {
        emit copyRequested();
    } else if (event->matches(QKeySequence::Paste)) {
        emit pasteRequested();
    } else if (clears) {
        emit clearRequested();
    } else if (const auto move = CellDelegate::stepFor(*event)) {
        step(move->y(), move->x());
    } else {
        QTableWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool SheetGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (!QTableWidget::edit(index, trigger, event))
        return false;
    // Editing in place (F2, a double click) goes on from the end of the text; only typing over a
    // cell replaces it. The view has just selected the whole text of the editor it opened.
    if (trigger == EditKeyPressed || trigger == DoubleClicked) {
        const auto editors = viewport()->findChildren<QLineEdit *>();
        for (QLineEdit *editor : editors)
            if (!editor->isHidden())
                editor->end(false);
    }
    return true;
}
