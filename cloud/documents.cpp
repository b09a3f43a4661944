#include "app/mainwindow.h"
#include "session.h"

QString MainWindow::base() const
{
    return Session::apiBase();
}

void MainWindow::refreshList(bool openFirst)
{
    Q_UNUSED(openFirst);
}

void MainWindow::newDoc() {}

void MainWindow::openDoc(const QString &id)
{
    Q_UNUSED(id);
}

void MainWindow::save() {}

void MainWindow::onDocSelected(int index)
{
    Q_UNUSED(index);
}
