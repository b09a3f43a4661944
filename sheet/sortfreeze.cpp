// Sort by the current column and the frozen top row. Both act on the grid only: the cell map keeps
// its keys, so a sort lasts until the next recompute, and the overlay shares the grid's model so it
// shows the grid's own items without copying them.
#include "app/mainwindow.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>

void MainWindow::sortCurrentColumn(Qt::SortOrder order)
{
    const int col = grid->currentColumn();
    if (col < 0)
        return;
    suppressItemChanged = true;
    grid->sortItems(col, order);
    suppressItemChanged = false;
    statusLabel->setText(order == Qt::AscendingOrder ? QStringLiteral("  Sorted A->Z")
                                                     : QStringLiteral("  Sorted Z->A"));
}

void MainWindow::toggleFreeze()
{
    if (frozenView) {
        frozenView->deleteLater();
        frozenView = nullptr;
        statusLabel->setText(QStringLiteral("  Top row unfrozen"));
        return;
    }

    frozenView = new QTableView(grid);
    frozenView->setModel(grid->model());
    frozenView->setFocusPolicy(Qt::NoFocus);
    frozenView->horizontalHeader()->hide();
    frozenView->verticalHeader()->hide();
    frozenView->setSelectionMode(QAbstractItemView::NoSelection);
    frozenView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    frozenView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozenView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozenView->setStyleSheet(
        QStringLiteral("QTableView { border: none; border-bottom: 2px solid #107c41; background: #f4f8f5; }"));
    for (int row = 1; row < grid->rowCount(); ++row)
        frozenView->setRowHidden(row, true);
    for (int col = 0; col < grid->columnCount(); ++col)
        frozenView->setColumnWidth(col, grid->columnWidth(col));

    // Both connections are made anew with each overlay and end when it is deleted; the handler
    // reads the member, so it does nothing once the overlay is gone.
    connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, frozenView->horizontalScrollBar(),
            &QScrollBar::setValue);
    connect(grid->horizontalHeader(), &QHeaderView::sectionResized, frozenView,
            [this](int col, int, int newWidth) {
                if (frozenView)
                    frozenView->setColumnWidth(col, newWidth);
            });
    // Installing again only moves the filter to the front; it stays after unfreezing, idle.
    grid->installEventFilter(this);

    updateFrozenGeometry();
    frozenView->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->value());
    frozenView->show();
    statusLabel->setText(QStringLiteral("  Top row frozen"));
}

void MainWindow::updateFrozenGeometry()
{
    if (!frozenView)
        return;
    const int frame = grid->frameWidth();
    frozenView->setGeometry(frame + grid->verticalHeader()->width(), frame + grid->horizontalHeader()->height(),
                            grid->viewport()->width(), grid->rowHeight(0));
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grid && event->type() == QEvent::Resize) {
        updateFrozenGeometry();
        // The grid lays out its viewport only after this filter has seen the resize, so the width
        // read now is the old one; place the overlay again once the new layout stands.
        QMetaObject::invokeMethod(this, &MainWindow::updateFrozenGeometry, Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}
