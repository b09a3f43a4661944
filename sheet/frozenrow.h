// The frozen top row: an overlay over the grid's first row, its row header included, that stays
// while the grid scrolls down. It shares the grid's item model, so it shows the same cells and
// follows every change without copying anything.
#pragma once

#include <QObject>
#include <QPointer>

class QTableView;

class FrozenRow : public QObject {
    Q_OBJECT

public:
    explicit FrozenRow(QTableView *grid);
    ~FrozenRow() override;

    // Shows the overlay, or removes the one shown; returns whether the row is now frozen.
    bool toggle();
    QTableView *view() const { return overlay; }
    void updateGeometry();

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTableView *grid;
    QPointer<QTableView> overlay;
};
