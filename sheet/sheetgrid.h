// The grid: a table view of the sheet model through its item model, which holds no cell data of
// its own. It moves and edits by the keys of other spreadsheets and asks the window, through its
// signals, for the commands those keys stand for. Column widths are the workbook's: a user's
// resize goes to the model, and the model's widths (an open, an undo) come back to the header.
#pragma once

#include <QList>
#include <QRect>
#include <QTableView>

class SheetItemModel;
class SheetModel;

class SheetGrid : public QTableView {
    Q_OBJECT

public:
    explicit SheetGrid(SheetModel *sheet, QWidget *parent = nullptr);
    ~SheetGrid() override;

    SheetItemModel *items() const { return itemModel; }

    int currentRow() const { return currentIndex().row(); }
    int currentColumn() const { return currentIndex().column(); }
    void setCurrentCell(int row, int col);

    // Areas are rectangles of positions, x a column and y a row. The selected ones, or the current
    // cell alone when nothing is selected; none without a current cell.
    QList<QRect> selectedAreas() const;
    // Selects an area and makes its top-left cell current.
    void selectArea(const QRect &area);
    // Moves the current cell, stopping at the sheet's edges.
    void step(int rows, int cols);

    using QTableView::edit;

signals:
    void clearRequested();
    void copyRequested();
    void cutRequested();
    void pasteRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;

private:
    void showWidth(int col);

    SheetModel *sheet;
    SheetItemModel *itemModel;
    bool showingWidths = false; // the header is being set from the model, not by the user
};
