#include "app/mainwindow.h"

void MainWindow::colorScaleColumn() {}

void MainWindow::filterHighlight() {}
