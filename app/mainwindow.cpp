#include "mainwindow.h"

#include "buildconfig.h"
#include "cloud/documentlifecycle.h"
#include "cloud/drivedialog.h"
#include "cloud/profilemenu.h"
#include "model/sheetmodel.h"
#include "sheet/chartdialog.h"
#include "sheet/columnstyles.h"
#include "sheet/frozenrow.h"
#include "sheet/insertfunction.h"
#include "sheet/sheetgrid.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), model(new SheetModel(this)), net(new QNetworkAccessManager(this)),
      documents(new DocumentLifecycle(net, model, this))
{
    setWindowTitle(QStringLiteral("Zentoria Vadide"));
    resize(1080, 680);

    QToolBar *bar = addToolBar(QStringLiteral("Main"));
    docCombo = new QComboBox(this);
    docCombo->setObjectName(QStringLiteral("documents"));
    docCombo->setMinimumWidth(240);

    bar->addWidget(new QLabel(QStringLiteral(" Zentoria Vadide   "), this));
    bar->addWidget(docCombo);
    connect(bar->addAction(QStringLiteral("New")), &QAction::triggered, this, &MainWindow::newDoc);
    connect(bar->addAction(QStringLiteral("Save")), &QAction::triggered, this, &MainWindow::save);
    QAction *undoAction = bar->addAction(QStringLiteral("\u21B6 Undo"));
    undoAction->setToolTip(QStringLiteral("Undo (Ctrl+Z)"));
    connect(undoAction, &QAction::triggered, this, &MainWindow::undo);
    QAction *redoAction = bar->addAction(QStringLiteral("\u21B7 Redo"));
    redoAction->setToolTip(QStringLiteral("Redo (Ctrl+Y)"));
    connect(redoAction, &QAction::triggered, this, &MainWindow::redo);

    auto *undoKey = new QShortcut(QKeySequence::Undo, this);
    undoKey->setContext(Qt::WindowShortcut);
    connect(undoKey, &QShortcut::activated, this, &MainWindow::undo);
    auto *redoKey = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Y")), this);
    redoKey->setContext(Qt::WindowShortcut);
    connect(redoKey, &QShortcut::activated, this, &MainWindow::redo);

    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("status"));
    bar->addWidget(statusLabel);

    auto *driveButton = new QPushButton(QStringLiteral("Drive"), this);
    driveButton->setToolTip(QStringLiteral("Open from / save to your Drovella"));
    bar->addWidget(driveButton);
    connect(driveButton, &QPushButton::clicked, this, [this] {
        DriveDialog::show(this, QStringLiteral("sheets"), documents->docId(), docCombo->currentText(),
                          [this](const QString &id) { openImported(id); });
    });

    auto *chartButton = new QPushButton(QStringLiteral("Chart"), this);
    chartButton->setToolTip(QStringLiteral("Bar / line / pie chart from the selected column"));
    bar->addWidget(chartButton);
    connect(chartButton, &QPushButton::clicked, this, &MainWindow::chartCurrentColumn);

    bar->addWidget(ProfileMenu::makeButton(this, QStringLiteral("Vadide"), QStringLiteral("sheets"),
                                           QString::fromUtf8(BuildConfig::kVersion)));

    grid = new SheetGrid(this);
    frozenRow = new FrozenRow(grid);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildRibbon(), 0);
    layout->addWidget(grid, 1);
    setCentralWidget(central);

    connect(grid, &QTableWidget::itemChanged, this, &MainWindow::onItemChanged);
    connect(docCombo, &QComboBox::currentIndexChanged, this, &MainWindow::onDocSelected);
    connect(model, &SheetModel::changed, this, &MainWindow::recomputeDisplay);
    connect(model, &SheetModel::replaced, this, &MainWindow::reloadGrid);

    connect(documents, &DocumentLifecycle::listed, this, [this](const QList<DocumentLifecycle::Entry> &list) {
        const QSignalBlocker block(docCombo);
        docCombo->clear();
        for (const DocumentLifecycle::Entry &entry : list)
            docCombo->addItem(entry.title, entry.id);
        // The entry shown is the one Save names, so it must be the open document's.
        const int open = documents->docId().isEmpty() ? -1 : docCombo->findData(documents->docId());
        if (open >= 0)
            docCombo->setCurrentIndex(open);
    });
    connect(documents, &DocumentLifecycle::opened, this, [this] {
        showOpenEntry();
        showStatus(QStringLiteral("  Opened"));
    });
    connect(documents, &DocumentLifecycle::openFailed, this, [this] {
        showStatus(QStringLiteral("  Couldn't open the workbook. Check your connection."));
        showOpenEntry();
    });
    connect(documents, &DocumentLifecycle::saved, this, [this] { showStatus(QStringLiteral("  Saved")); });
    connect(documents, &DocumentLifecycle::saveFailed, this,
            [this] { showStatus(QStringLiteral("  Couldn't save the workbook. Check your connection.")); });

    refreshList(true);
}

MainWindow::~MainWindow() = default;

void MainWindow::showStatus(const QString &text)
{
    statusLabel->setText(text);
}

QTableWidgetItem *MainWindow::curItem()
{
    const int row = grid->currentRow();
    const int col = grid->currentColumn();
    if (row < 0 || col < 0)
        return nullptr;
    return grid->ensureItem(row, col);
}

void MainWindow::onItemChanged(QTableWidgetItem *item)
{
    if (grid->isWriting() || !item)
        return;
    // The status comes first: the model's announcement recomputes the grid.
    const QString raw = item->data(Qt::EditRole).toString();
    showStatus(QStringLiteral("  Edited"));
    model->editCell(item->row(), item->column(), raw);
}

void MainWindow::recomputeDisplay()
{
    model->recompute();
    grid->showChanges(*model);
}

void MainWindow::reloadGrid()
{
    grid->clearItems();
    recomputeDisplay();
}

void MainWindow::setFmt(const QString &word)
{
    const int row = grid->currentRow();
    const int col = grid->currentColumn();
    if (row < 0 || col < 0)
        return;
    model->setFormat(row, col, word);
}

void MainWindow::insertFn(const QString &text)
{
    const int row = grid->currentRow();
    const int col = grid->currentColumn();
    if (row < 0 || col < 0)
        return;
    showStatus(QStringLiteral("  Edited"));
    model->writeCell(row, col, text);
}

void MainWindow::undo()
{
    showStatus(model->undo() ? QStringLiteral("  Undo") : QStringLiteral("  Nothing to undo"));
}

void MainWindow::redo()
{
    showStatus(model->redo() ? QStringLiteral("  Redo") : QStringLiteral("  Nothing to redo"));
}

void MainWindow::sortCurrentColumn(Qt::SortOrder order)
{
    const int col = grid->currentColumn();
    if (col < 0)
        return;
    grid->sortColumn(col, order);
    showStatus(order == Qt::AscendingOrder ? QStringLiteral("  Sorted A->Z") : QStringLiteral("  Sorted Z->A"));
}

void MainWindow::toggleFreeze()
{
    showStatus(frozenRow->toggle() ? QStringLiteral("  Top row frozen") : QStringLiteral("  Top row unfrozen"));
}

void MainWindow::colorScaleColumn()
{
    showStatus(ColumnStyles::colorScale(*grid, *model, grid->currentColumn()));
}

void MainWindow::filterHighlight()
{
    showStatus(ColumnStyles::highlight(*grid, *model, grid->currentRow(), grid->currentColumn()));
}

void MainWindow::importCsv()
{
    // Only the first rows of the file are read, so its size does not matter.
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Import CSV"), QString(),
                                                      QStringLiteral("CSV files (*.csv);;All files (*.*)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        showStatus(QStringLiteral("  Import failed: can't read file"));
        return;
    }
    const int rows = model->importCsv(file);
    showStatus(QStringLiteral("  Imported %1 row(s) from CSV").arg(rows));
}

void MainWindow::chartCurrentColumn()
{
    if (!ChartDialog::showColumn(this, *model, grid->currentColumn()))
        showStatus(QStringLiteral("Select a column with numbers first."));
}

void MainWindow::insertFunctionDialog()
{
    const QString call = InsertFunctionDialog::choose(this);
    if (!call.isEmpty())
        insertFn(call);
}

void MainWindow::refreshList(bool openFirst)
{
    documents->refreshList(openFirst);
}

void MainWindow::newDoc()
{
    documents->newDoc();
}

void MainWindow::openDoc(const QString &id)
{
    documents->openDoc(id);
}

void MainWindow::save()
{
    saveThen({});
}

void MainWindow::saveThen(std::function<void(bool)> done)
{
    documents->save(docCombo->currentText(), std::move(done));
}

void MainWindow::showOpenEntry()
{
    const QSignalBlocker block(docCombo);
    const QString open = documents->docId();
    docCombo->setCurrentIndex(open.isEmpty() ? -1 : docCombo->findData(open));
}

void MainWindow::onDocSelected(int)
{
    const QString id = docCombo->currentData().toString();
    if (id.isEmpty() || id == documents->docId())
        return;
    if (hasUnsavedChanges()) {
        // The question, and the Save it may lead to, concern the open document and its title.
        showOpenEntry();
        if (!settleUnsavedChanges())
            return;
        const QSignalBlocker block(docCombo);
        docCombo->setCurrentIndex(docCombo->findData(id));
    }
    openDoc(id);
}

void MainWindow::openImported(const QString &id)
{
    const bool replace = settleUnsavedChanges();
    refreshList(false);
    if (replace)
        openDoc(id);
}

bool MainWindow::hasUnsavedChanges() const
{
    return model->hasUnsavedChanges();
}

bool MainWindow::settleUnsavedChanges()
{
    if (!hasUnsavedChanges())
        return true;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Zentoria Vadide"),
                    QStringLiteral("This workbook has changes that are not saved."),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setInformativeText(QStringLiteral("Save them before going on?"));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    const int answer = box.exec();
    if (answer == QMessageBox::Discard)
        return true;
    if (answer != QMessageBox::Save)
        return false;

    // The caller goes on only once the cells are stored; a failed save keeps them here.
    struct Outcome {
        bool done = false;
        bool stored = false;
    };
    auto outcome = std::make_shared<Outcome>();
    QEventLoop loop;
    QPointer<QEventLoop> loopGuard(&loop);
    saveThen([outcome, loopGuard](bool stored) {
        outcome->done = true;
        outcome->stored = stored;
        if (loopGuard)
            loopGuard->quit();
    });
    if (!outcome->done)
        loop.exec();
    return outcome->stored;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (settleUnsavedChanges())
        event->accept();
    else
        event->ignore();
}
