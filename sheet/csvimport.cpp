#include "app/mainwindow.h"

void MainWindow::importCsv() {}
