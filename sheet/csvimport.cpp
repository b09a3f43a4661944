// Import CSV: the first 50 non-empty lines of a file into rows 1 to 50, at most 26 fields each,
// as one undo step. The file is read as a stream and only as far as those lines, so its size
// does not matter.
#include "app/mainwindow.h"
#include "csv.h"

#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QTableWidget>

void MainWindow::importCsv()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Import CSV"), QString(),
                                                      QStringLiteral("CSV files (*.csv);;All files (*.*)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        statusLabel->setText(QStringLiteral("  Import failed: can't read file"));
        return;
    }
    record();

    const int rows = Csv::importInto(file, cells);

    suppressItemChanged = true;
    grid->clearContents();
    suppressItemChanged = false;
    recomputeDisplay();
    statusLabel->setText(QStringLiteral("  Imported %1 row(s) from CSV").arg(rows));
}
