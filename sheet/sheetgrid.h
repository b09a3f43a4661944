// The grid: a view of the sheet model's shown texts, one item per position that has something to
// show. The program's own writes to items happen inside a Writing scope, so that the window's
// edit handler can tell them from a user's edit.
#pragma once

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
    // Writes the model's raw and shown texts, as of its last recompute, into the items.
    void showModel(const SheetModel &model);
    // Writes only the positions the model's last recompute changed; every position when the
    // items no longer hold the texts of the model's last pass (after clearing or sorting them).
    void showChanges(const SheetModel &model);
    // Drops every item, and with them the styles that live only on items.
    void clearItems();
    // Reorders the rows' items by one column; the model keeps its keys.
    void sortColumn(int col, Qt::SortOrder order);

private:
    void showAt(const SheetModel &model, int row, int col);

    bool writing = false;
    bool stale = true; // the items may differ from what showModel last wrote
};
