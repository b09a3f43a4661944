#include "app/mainwindow.h"

void MainWindow::chartCurrentColumn() {}
