#include "sheetgrid.h"

#include "celldelegate.h"
#include "model/geometry.h"
#include "model/sheetmodel.h"
#include "sheetitemmodel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

SheetGrid::SheetGrid(SheetModel *sheet, QWidget *parent)
    : QTableView(parent), sheet(sheet), itemModel(new SheetItemModel(sheet, this))
{
    itemModel->setBaseFont(font());
    setModel(itemModel);
    // Typing on a selected cell starts editing over it, as the keys of any spreadsheet expect.
    setEditTriggers(editTriggers() | AnyKeyPressed);
    auto *cells = new CellDelegate(this);
    setItemDelegate(cells);
    connect(cells, &CellDelegate::committed, this, &SheetGrid::step);

    for (int col = 0; col < Geometry::kColumns; ++col)
        showWidth(col);
    connect(sheet, &SheetModel::columnWidthChanged, this, &SheetGrid::showWidth);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int col, int, int width) {
        if (!showingWidths)
            this->sheet->setColumnWidth(col, width == horizontalHeader()->defaultSectionSize() ? 0 : width);
    });
}

SheetGrid::~SheetGrid() = default;

void SheetGrid::showWidth(int col)
{
    showingWidths = true;
    const int width = sheet->columnWidth(col);
    setColumnWidth(col, width > 0 ? width : horizontalHeader()->defaultSectionSize());
    showingWidths = false;
}

void SheetGrid::setCurrentCell(int row, int col)
{
    setCurrentIndex(itemModel->index(row, col));
}

QList<QRect> SheetGrid::selectedAreas() const
{
    QList<QRect> areas;
    const QItemSelection ranges = selectionModel()->selection();
    for (const QItemSelectionRange &range : ranges)
        areas << QRect(range.left(), range.top(), range.width(), range.height());
    if (areas.isEmpty() && currentRow() >= 0 && currentColumn() >= 0)
        areas << QRect(currentColumn(), currentRow(), 1, 1);
    return areas;
}

void SheetGrid::selectArea(const QRect &area)
{
    selectionModel()->setCurrentIndex(itemModel->index(area.top(), area.left()), QItemSelectionModel::NoUpdate);
    selectionModel()->select(QItemSelection(itemModel->index(area.top(), area.left()),
                                            itemModel->index(area.bottom(), area.right())),
                             QItemSelectionModel::ClearAndSelect);
}

void SheetGrid::step(int rows, int cols)
{
    const int row = std::clamp(std::max(currentRow(), 0) + rows, 0, Geometry::kRows - 1);
    const int col = std::clamp(std::max(currentColumn(), 0) + cols, 0, Geometry::kColumns - 1);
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
        QTableView::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool SheetGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (!QTableView::edit(index, trigger, event))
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
