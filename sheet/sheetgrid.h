// The grid: a view of the sheet model's shown texts, one item per position that has something to
// show. The program's own writes to items happen inside a Writing scope, so that the window's
// edit handler can tell them from a user's edit. It moves and edits by the keys of other
// spreadsheets and asks the window, through its signals, for the commands those keys stand for.
#pragma once

#include <QList>
#include <QRect>
#include <QStringList>
#include <QTableWidget>

class SheetModel;

class SheetGrid : public QTableWidget {
    Q_OBJECT

public:
    explicit SheetGrid(QWidget *parent = nullptr);
    ~SheetGrid() override;

    // Marks the program's writes for as long as it lives, in the manner of QSignalBlocker.
    class Writing {
    public:
        explicit Writing(SheetGrid &grid);
        ~Writing();
        Writing(const Writing &) = delete;
        Writing &operator=(const Writing &) = delete;

    private:
        SheetGrid &grid;
        bool previous;
    };
    bool isWriting() const { return writing; }

    // The item at a position, made (as a program write) when there is none yet.
    QTableWidgetItem *ensureItem(int row, int col);
    // Writes the model's raw and shown texts, as of its last recompute, into the items, each
    // aligned by the kind of its value.
    void showModel(const SheetModel &model);
    // Writes only the positions the model's last recompute changed; every position when the
    // items no longer hold the texts of the model's last pass (after clearing or sorting them).
    void showChanges(const SheetModel &model);
    // Drops every item, and with them the styles that live only on items.
    void clearItems();
    // Reorders the rows' items by one column; the model keeps its keys.
    void sortColumn(int col, Qt::SortOrder order);

    // Areas are rectangles of positions, x a column and y a row. The selected ones, or the current
    // cell alone when nothing is selected; none without a current cell.
    QList<QRect> selectedAreas() const;
    // The items' texts of an area for one role (display: shown, edit: raw), empty where no item is.
    QList<QStringList> itemTexts(const QRect &area, int role) const;
    // Selects an area and makes its top-left cell current.
    void selectArea(const QRect &area);
    // Moves the current cell, stopping at the sheet's edges.
    void step(int rows, int cols);

    using QTableWidget::edit;

signals:
    void clearRequested();
    void copyRequested();
    void cutRequested();
    void pasteRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;

private:
    void showAt(const SheetModel &model, int row, int col);
    // Writes the given positions (row-major numbers) and announces them to the view at once.
    void showPositions(const SheetModel &sheet, const QList<int> &positions);

    bool writing = false;
    bool stale = true; // the items may differ from what showModel last wrote
};
