#include "app/mainwindow.h"

void MainWindow::sortCurrentColumn(Qt::SortOrder order)
{
    Q_UNUSED(order);
}

void MainWindow::toggleFreeze() {}

void MainWindow::updateFrozenGeometry() {}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    return QMainWindow::eventFilter(watched, event);
}
