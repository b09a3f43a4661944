// The frozen top row: an overlay over the grid's first row, its row header included, that stays
// while the grid scrolls down. It shares the grid's model, so it shows the grid's own items
// without copying them.
#pragma once

#include <QObject>
#include <QPointer>

class QTableView;
class QTableWidget;

class FrozenRow : public QObject {
    Q_OBJECT

public:
    explicit FrozenRow(QTableWidget *grid);
    ~FrozenRow() override;

    // Shows the overlay, or removes the one shown; returns whether the row is now frozen.
    bool toggle();
    QTableView *view() const { return overlay; }
    void updateGeometry();

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTableWidget *grid;
    QPointer<QTableView> overlay;
};
