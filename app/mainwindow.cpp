#include "mainwindow.h"

#include "buildconfig.h"
#include "cloud/drivedialog.h"
#include "cloud/profilemenu.h"
#include "model/csv.h"
#include "model/sheetmodel.h"
#include "model/workbook.h"
#include "sheet/chartdialog.h"
#include "sheet/columnstyles.h"
#include "sheet/frozenrow.h"
#include "sheet/insertfunction.h"
#include "sheet/sheetclipboard.h"
#include "sheet/sheetgrid.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace {

// Unsaved edits reach the recovery store at most this long after they were made.
const int kKeepDelayMs = 1500;

const QString kTitle = QStringLiteral("Zentoria Vadide");

// What a failed request's HTTP status (0: no reply) tells the user; verb is "open" or "save".
QString failureText(const QString &verb, int status)
{
    if (status == 0)
        return QStringLiteral("  Couldn't %1 the workbook. Check your connection.").arg(verb);
    if (status == 413)
        return QStringLiteral("  This workbook is too large to save.");
    if (status == 401)
        return QStringLiteral("  Couldn't %1 the workbook: your session has ended. Sign in again.").arg(verb);
    if (status == 404)
        return QStringLiteral("  Couldn't %1 the workbook: it is no longer on the service.").arg(verb);
    if (status >= 500)
        return QStringLiteral("  Couldn't %1 the workbook: the service has a problem (HTTP %2). Try again later.")
            .arg(verb)
            .arg(status);
    return QStringLiteral("  Couldn't %1 the workbook: the service refused it (HTTP %2).").arg(verb).arg(status);
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), model(new SheetModel(this)), net(new QNetworkAccessManager(this)),
      documents(new DocumentLifecycle(net, model, this))
{
    setWindowTitle(kTitle);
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
    auto *exportKey = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+E")), this);
    exportKey->setContext(Qt::WindowShortcut);
    connect(exportKey, &QShortcut::activated, this, &MainWindow::exportCsv);

    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("status"));
    // A fixed width, so that the buttons after it stay put whatever a message says; a message too
    // long for it is cut off and can be read whole in its tooltip.
    statusLabel->setFixedWidth(statusLabel->fontMetrics().averageCharWidth() * 44);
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
    connect(grid, &SheetGrid::clearRequested, this, &MainWindow::clearSelection);
    connect(grid, &SheetGrid::copyRequested, this, &MainWindow::copySelection);
    connect(grid, &SheetGrid::cutRequested, this, &MainWindow::cutSelection);
    connect(grid, &SheetGrid::pasteRequested, this, &MainWindow::paste);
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
        if (pendingRestore && pendingRestore->docId == documents->docId())
            restoreKept(*std::exchange(pendingRestore, std::nullopt));
        else
            offerKeptFor(documents->docId());
    });
    connect(documents, &DocumentLifecycle::openFailed, this, [this](int status) {
        // Kept work waiting for this document stays in the store, to be offered when it opens.
        pendingRestore.reset();
        showStatus(failureText(QStringLiteral("open"), status));
        showOpenEntry();
    });
    connect(documents, &DocumentLifecycle::openDeclined, this, [this] {
        showStatus(QStringLiteral("  Kept your edits; the other workbook was not opened."));
        showOpenEntry();
    });
    connect(documents, &DocumentLifecycle::saved, this, [this] { showStatus(QStringLiteral("  Saved")); });
    connect(documents, &DocumentLifecycle::saveFailed, this, [this](int status) {
        showStatus(status == 412 ? QStringLiteral("  Not saved: the workbook was changed on another device.")
                                 : failureText(QStringLiteral("save"), status));
    });
    documents->setReplaceCheck([this] { return settleUnsavedChanges(); });
    documents->setConflictHandler([this] { return askAboutConflict(); });

    recoveryTimer = new QTimer(this);
    recoveryTimer->setSingleShot(true);
    recoveryTimer->setInterval(kKeepDelayMs);
    connect(recoveryTimer, &QTimer::timeout, this, &MainWindow::keepUnsaved);
    // Not restarted by each change, so a steady stream of edits is still kept every interval.
    const auto noteChange = [this] {
        ++sheetChanges;
        if (!recoveryTimer->isActive())
            recoveryTimer->start();
    };
    connect(model, &SheetModel::changed, this, noteChange);
    connect(model, &SheetModel::replaced, this, noteChange);

    offerKeptWork();
}

MainWindow::~MainWindow() = default;

void MainWindow::showStatus(const QString &text)
{
    statusLabel->setText(text);
    statusLabel->setToolTip(text.trimmed());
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

void MainWindow::clearSelection()
{
    const QList<QRect> areas = grid->selectedAreas();
    if (areas.isEmpty())
        return;
    showStatus(QStringLiteral("  Edited"));
    model->clearCells(areas);
}

std::optional<QRect> MainWindow::singleSelectedArea()
{
    const QList<QRect> areas = grid->selectedAreas();
    if (areas.size() > 1)
        showStatus(QStringLiteral("  Select one rectangle of cells to copy or cut"));
    if (areas.size() != 1)
        return std::nullopt;
    return areas.first();
}

namespace {
QString cellCount(const QRect &area)
{
    return QStringLiteral("%1 row(s) x %2 column(s)").arg(area.height()).arg(area.width());
}
} // namespace

void MainWindow::copySelection()
{
    if (const auto area = singleSelectedArea()) {
        SheetClipboard::put(grid->itemTexts(*area, Qt::DisplayRole), grid->itemTexts(*area, Qt::EditRole));
        showStatus(QStringLiteral("  Copied ") + cellCount(*area));
    }
}

void MainWindow::cutSelection()
{
    if (const auto area = singleSelectedArea()) {
        SheetClipboard::put(grid->itemTexts(*area, Qt::DisplayRole), grid->itemTexts(*area, Qt::EditRole));
        showStatus(QStringLiteral("  Cut ") + cellCount(*area));
        model->clearCells({*area});
    }
}

void MainWindow::paste()
{
    const int row = grid->currentRow();
    const int col = grid->currentColumn();
    if (row < 0 || col < 0)
        return;
    const QList<QStringList> texts = SheetClipboard::read();
    if (texts.isEmpty()) {
        showStatus(QStringLiteral("  Nothing to paste"));
        return;
    }
    const SheetModel::Pasted pasted = model->pasteTexts(row, col, texts);
    grid->selectArea(pasted.area);
    QStringList leftOut;
    if (pasted.rowsLeftOut > 0)
        leftOut << QStringLiteral("%1 row(s)").arg(pasted.rowsLeftOut);
    if (pasted.columnsLeftOut > 0)
        leftOut << QStringLiteral("%1 column(s)").arg(pasted.columnsLeftOut);
    showStatus(QStringLiteral("  Pasted ") + cellCount(pasted.area)
               + (leftOut.isEmpty()
                      ? QString()
                      : QStringLiteral("; %1 beyond the sheet left out").arg(leftOut.join(QStringLiteral(" and ")))));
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

void MainWindow::exportCsv()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export CSV"), QString(),
                                                      QStringLiteral("CSV files (*.csv);;All files (*.*)"));
    if (path.isEmpty())
        return;
    const Csv::Saved saved = Csv::save(path, model->shownArea(model->usedArea()));
    showStatus(saved.ok() ? QStringLiteral("  Exported %1 row(s) to CSV").arg(saved.rows)
                          : QStringLiteral("  Export failed: %1").arg(saved.error));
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
    const bool wasNew = documents->docId().isEmpty();
    documents->save(docCombo->currentText(), [this, wasNew, done = std::move(done)](bool stored) {
        if (stored) {
            recovery.remove(RecoveryStore::Kind::Unsaved, documents->docId());
            if (wasNew)
                recovery.remove(RecoveryStore::Kind::Unsaved, QString());
            keepUnsaved(); // edits made while the save was on its way
        }
        if (done)
            done(stored);
    });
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
    return settle() == Settled::GoOn;
}

MainWindow::Settled MainWindow::settle()
{
    if (!hasUnsavedChanges())
        return Settled::GoOn;
    QMessageBox box(QMessageBox::Warning, kTitle, QStringLiteral("This workbook has changes that are not saved."),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setInformativeText(QStringLiteral("Save them before going on?"));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    const int answer = box.exec();
    if (answer == QMessageBox::Discard) {
        recovery.remove(RecoveryStore::Kind::Unsaved, documents->docId());
        discardedAt = sheetChanges;
        return Settled::GoOn;
    }
    if (answer != QMessageBox::Save)
        return Settled::Cancelled;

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
    return outcome->stored ? Settled::GoOn : Settled::SaveFailed;
}

void MainWindow::keepUnsaved()
{
    if (hasUnsavedChanges() && discardedAt != sheetChanges)
        keepNow();
}

bool MainWindow::keepNow()
{
    if (recovery.keep(RecoveryStore::Kind::Unsaved, documents->docId(), docCombo->currentText(), model->cells()))
        return true;
    showStatus(QStringLiteral("  Couldn't keep unsaved changes on this computer: ") + recovery.lastError());
    return false;
}

void MainWindow::offerKeptWork()
{
    const QList<RecoveryStore::Entry> kept = recovery.entries();
    if (!kept.isEmpty()) {
        const RecoveryStore::Entry &newest = kept.first();
        switch (askAboutKept(newest)) {
        case KeptChoice::Restore:
            refreshList(false);
            if (newest.docId.isEmpty()) {
                restoreKept(newest);
            } else {
                pendingRestore = newest;
                openDoc(newest.docId);
            }
            return;
        case KeptChoice::Discard:
            recovery.remove(newest);
            break;
        case KeptChoice::Later:
            noOfferFor = newest.docId; // asked already in this run
            break;
        }
    }
    refreshList(true);
}

void MainWindow::offerKeptFor(const QString &docId)
{
    if (docId == noOfferFor) {
        noOfferFor.clear();
        return;
    }
    for (const RecoveryStore::Entry &entry : recovery.entriesFor(docId)) {
        if (Workbook::write(entry.cells) == model->workbook()) {
            recovery.remove(entry); // nothing in it that the document lacks
            continue;
        }
        switch (askAboutKept(entry)) {
        case KeptChoice::Restore:
            restoreKept(entry);
            return;
        case KeptChoice::Discard:
            recovery.remove(entry);
            break;
        case KeptChoice::Later:
            return;
        }
    }
}

MainWindow::KeptChoice MainWindow::askAboutKept(const RecoveryStore::Entry &entry)
{
    QMessageBox box(QMessageBox::Question, kTitle,
                    entry.docId.isEmpty()
                        ? QStringLiteral("Changes to a new workbook were not saved.")
                        : QStringLiteral("Changes to \u201C%1\u201D were not saved.").arg(entry.title),
                    QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText); // the title comes from the service
    box.setInformativeText(QStringLiteral("They were kept on this computer on %1. Restore them?")
                               .arg(QLocale().toString(entry.written.toLocalTime(), QLocale::ShortFormat)));
    QPushButton *restore = box.addButton(QStringLiteral("Restore"), QMessageBox::AcceptRole);
    QPushButton *discard = box.addButton(QMessageBox::Discard);
    QPushButton *later = box.addButton(QStringLiteral("Not now"), QMessageBox::RejectRole);
    box.setDefaultButton(restore);
    box.setEscapeButton(later);
    box.exec();
    if (box.clickedButton() == restore)
        return KeptChoice::Restore;
    return box.clickedButton() == discard ? KeptChoice::Discard : KeptChoice::Later;
}

void MainWindow::restoreKept(const RecoveryStore::Entry &entry)
{
    model->restore(entry.cells);
    // Set-aside edits now live in the sheet, and from there in its own entry.
    if (entry.kind == RecoveryStore::Kind::SetAside)
        recovery.remove(entry);
    showStatus(QStringLiteral("  Restored the changes kept on %1")
                   .arg(QLocale().toString(entry.written.toLocalTime(), QLocale::ShortFormat)));
}

DocumentLifecycle::ConflictChoice MainWindow::askAboutConflict()
{
    QMessageBox box(QMessageBox::Warning, kTitle,
                    QStringLiteral("This workbook was changed on another device after you opened it."),
                    QMessageBox::NoButton, this);
    box.setInformativeText(
        QStringLiteral("Overwrite those changes with your version, or open the version on the service? If you open "
                       "it, your changes are kept on this computer and offered again."));
    QPushButton *mine = box.addButton(QStringLiteral("Overwrite with my version"), QMessageBox::DestructiveRole);
    QPushButton *theirs = box.addButton(QStringLiteral("Open theirs"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == mine)
        return DocumentLifecycle::ConflictChoice::Overwrite;
    if (box.clickedButton() != theirs)
        return DocumentLifecycle::ConflictChoice::Cancel;
    const QString id = documents->docId();
    if (!recovery.keep(RecoveryStore::Kind::SetAside, id, docCombo->currentText(), model->cells())) {
        showStatus(QStringLiteral("  Couldn't keep your changes on this computer: ") + recovery.lastError());
        return DocumentLifecycle::ConflictChoice::Cancel;
    }
    recovery.remove(RecoveryStore::Kind::Unsaved, id);
    noOfferFor = id;
    return DocumentLifecycle::ConflictChoice::OpenTheirs;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    const Settled settled = settle();
    if (settled != Settled::SaveFailed) {
        event->setAccepted(settled == Settled::GoOn);
        return;
    }
    QMessageBox box(QMessageBox::Warning, kTitle, QStringLiteral("The workbook could not be saved."),
                    QMessageBox::NoButton, this);
    box.setInformativeText(QStringLiteral("Keep your changes on this computer? They are offered again the next "
                                          "time Zentoria Vadide starts."));
    QPushButton *keep = box.addButton(QStringLiteral("Keep for later"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(keep);
    box.setEscapeButton(cancel);
    box.exec();
    event->setAccepted(box.clickedButton() == keep && keepNow());
}
