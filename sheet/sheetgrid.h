// The grid: a table view of the sheet model through its item model, which holds no cell data of
// its own. It moves and selects by the keys of other spreadsheets (Ctrl+arrows to the edge of the
// data, Shift to extend, the selection always following the cursor), offers a fill handle at the
// selection's corner, and asks the window, through its signals, for the commands that keys, the
// handle and right clicks stand for. Column widths are the workbook's: a user's resize goes to the
// model, and the model's widths (an open, an undo) come back to the header.
#pragma once

#include <QFont>
#include <QList>
#include <QRect>
#include <QTableView>

#include <optional>
#include <utility>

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
    // Ends an edit under way in a cell as Enter would, writing its text to the cell.
    void commitEdit();

    // The one rectangle selected, or none when the selection is several or empty.
    std::optional<QRect> selectedArea() const;
    // Whole rows (vertical) or whole columns (horizontal) the selection spans, or none.
    std::optional<std::pair<Qt::Orientation, QRect>> selectedLines() const;

    // The view's magnification, kZoomMin to kZoomMax per cent; widths stored in the workbook stay
    // those at 100 per cent.
    static constexpr int kZoomMin = 50;
    static constexpr int kZoomMax = 200;
    static constexpr int kZoomStep = 10;
    int zoom() const { return zoomPercent; }
    void setZoom(int percent);

    // Where Ctrl and an arrow key go from a cell: to the last cell of the run of filled cells it
    // starts, or to the next filled cell, or to the sheet's edge.
    QPoint dataEdge(const QPoint &from, const QPoint &direction) const;

signals:
    void clearRequested();
    void copyRequested();
    void cutRequested();
    void pasteRequested();
    // The fill handle was dragged from source to target, further down or right.
    void extendRequested(const QRect &source, const QRect &target);
    // A right click on the cells, or on a row or column header (rows: vertical), at pos (global).
    void menuRequested(const QPoint &pos);
    void zoomChanged(int percent);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void showWidth(int col);
    // The handle's square in the viewport, when one rectangle is selected.
    std::optional<QRect> handleRect() const;
    QRect visualArea(const QRect &area) const;
    void headerMenu(Qt::Orientation orientation, const QPoint &pos);

    // While the fill handle is dragged: the selection it started from and where it reaches.
    std::optional<QRect> handleSource;
    QRect handleTarget;

    SheetModel *sheet;
    SheetItemModel *itemModel;
    bool showingWidths = false; // the header is being set from the model, not by the user
    int zoomPercent = 100;
    QFont baseFont; // the view's font at 100 per cent
    int baseColumnWidth = 0;
    int baseRowHeight = 0;
};
