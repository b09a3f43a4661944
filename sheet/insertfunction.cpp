#include "app/mainwindow.h"

void MainWindow::insertFunctionDialog() {}
