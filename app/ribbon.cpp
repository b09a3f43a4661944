// The ribbon of commands between the toolbar and the grid.
#include "mainwindow.h"

#include <QTabWidget>

QWidget *MainWindow::buildRibbon()
{
    auto *ribbon = new QTabWidget;
    ribbon->setMaximumHeight(96);
    return ribbon;
}

void MainWindow::insertFn(const QString &text)
{
    Q_UNUSED(text);
}
