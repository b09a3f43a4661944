/*
 * Builds the spreadsheet's main window and routes user commands between the grid, the sheet model,
 * the clipboard and the document services. Toolbar buttons, shortcuts and the context menu call
 * small slots that read the grid's selection, pass it to the model as rectangles and report the
 * outcome in one status label. Opening, creating and saving go through the document lifecycle,
 * whose signals bring the workbook list, the title and the status up to date. Work that would
 * replace the open workbook first passes the unsaved-changes check, and that workflow gets its
 * questions to the user from callbacks installed at the end of the constructor.
 */
#include "mainwindow.h"

#include "buildconfig.h"
#include "cloud/drivedialog.h"
#include "cloud/profilemenu.h"
#include "files/sheetfiles.h"
#include "model/csv.h"
#include "model/geometry.h"
#include "model/sheetmodel.h"
#include "sheet/chartdialog.h"
#include "sheet/columnstyles.h"
#include "sheet/findbar.h"
#include "sheet/formulabar.h"
#include "sheet/frozenrow.h"
#include "sheet/insertfunction.h"
#include "sheet/sheetclipboard.h"
#include "sheet/sheetgrid.h"
#include "sheet/sheetitemmodel.h"
#include "sheet/sheetprinter.h"
#include "sheet/sheettabs.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

namespace {

// Used for the window title and for several message box captions. The toolbar label and the text
// in askToKeepForLater() spell the name out themselves, so a new name has to be changed there as
// well.
const QString kTitle = QStringLiteral("Zentoria Vadide");
// The settings key under which the grid's zoom is remembered per user.
const QString kZoomKey = QStringLiteral("zoom");

// QSettings can't be copied or moved, so the object has to be built directly in the return
// statement. A named local variable returned from here would not compile.
QSettings userSettings()
{
    return QSettings(QString::fromLatin1(BuildConfig::kSettingsOrganization),
                     QString::fromLatin1(BuildConfig::kSettingsApplication));
}

// The colours of the ribbon's Fill and Font colour buttons.
constexpr quint32 kFillColor = 0xFFF38A;
constexpr quint32 kFontColor = 0xC62F22;

// Areas are rectangles with columns along x and rows along y, so the height counts rows. QRect(0,
// 0, 3, 2) gives "2 row(s) x 3 column(s)".
QString cellCount(const QRect &area)
{
    return QStringLiteral("%1 row(s) x %2 column(s)").arg(area.height()).arg(area.width());
}

} // namespace

// The lifecycle object is handed net and model while the members are still being initialised.
// Members are initialised in the order the class declares them, not in the order written here, so
// both must be declared before documents.
MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), model(new SheetModel(this)), net(new QNetworkAccessManager(this)),
      documents(new DocumentLifecycle(net, model, this))
{
    resize(1080, 680);

    QToolBar *bar = addToolBar(QStringLiteral("Main"));
    docCombo = new QComboBox(this);
    docCombo->setObjectName(QStringLiteral("documents"));
    docCombo->setMinimumWidth(240);

    bar->addWidget(new QLabel(QStringLiteral(" Zentoria Vadide   "), this));
    bar->addWidget(docCombo);
    docCombo->installEventFilter(this); // a double click renames
    QAction *newAction = bar->addAction(QStringLiteral("New"));
    newAction->setToolTip(QStringLiteral("New workbook (Ctrl+N)"));
    connect(newAction, &QAction::triggered, this, &MainWindow::newDoc);
    QAction *saveAction = bar->addAction(QStringLiteral("Save"));
    saveAction->setToolTip(QStringLiteral("Save (Ctrl+S)"));
    connect(saveAction, &QAction::triggered, this, &MainWindow::save);
    QAction *renameAction = bar->addAction(QStringLiteral("Rename"));
    renameAction->setToolTip(QStringLiteral("Rename this workbook (or double-click its name)"));
    connect(renameAction, &QAction::triggered, this, &MainWindow::renameWorkbook);
    QAction *undoAction = bar->addAction(QStringLiteral("\u21B6 Undo"));
    undoAction->setToolTip(QStringLiteral("Undo (Ctrl+Z)"));
    connect(undoAction, &QAction::triggered, this, &MainWindow::undo);
    QAction *redoAction = bar->addAction(QStringLiteral("\u21B7 Redo"));
    redoAction->setToolTip(QStringLiteral("Redo (Ctrl+Y)"));
    connect(redoAction, &QAction::triggered, this, &MainWindow::redo);

    // Binds a key sequence to a command, which may be a member function or a lambda because
    // connect() takes both with this as the receiver. A standard key such as QKeySequence::Undo
    // turns into the platform's first binding for it, so further platform bindings are not
    // registered here.
    const auto key = [this](const QKeySequence &sequence, auto command) {
        auto *shortcut = new QShortcut(sequence, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, command);
    };
    key(QKeySequence::Undo, &MainWindow::undo);
    key(QKeySequence(QStringLiteral("Ctrl+Y")), &MainWindow::redo);
    key(QKeySequence(QStringLiteral("Ctrl+Shift+E")), &MainWindow::exportCsv);
    key(QKeySequence::Print, &MainWindow::printSheet);
    key(QKeySequence(QStringLiteral("F9")), &MainWindow::recomputeDisplay);
    key(QKeySequence::Bold, &MainWindow::toggleBold);
    key(QKeySequence::Italic, &MainWindow::toggleItalic);
    key(QKeySequence::Underline, &MainWindow::toggleUnderline);
    key(QKeySequence(QStringLiteral("Ctrl+D")), &MainWindow::fillDown);
    key(QKeySequence(QStringLiteral("Ctrl+R")), &MainWindow::fillRight);
    // This and the next binding insert rows or columns when whole lines are selected and zoom in
    // otherwise. Plain Ctrl+= further down zooms whatever is selected.
    key(QKeySequence(QStringLiteral("Ctrl++")), &MainWindow::insertSelectedLines);
    key(QKeySequence(QStringLiteral("Ctrl+Shift+=")), &MainWindow::insertSelectedLines);
    // The counterpart of Ctrl++: it deletes the selected whole rows or columns, and zooms out when
    // there are none.
    key(QKeySequence(QStringLiteral("Ctrl+-")), &MainWindow::deleteSelectedLines);
    key(QKeySequence::Find, &MainWindow::find);
    key(QKeySequence(QStringLiteral("Ctrl+H")), &MainWindow::replace);
    key(QKeySequence(QStringLiteral("Ctrl+=")), [this] { zoomBy(1); });
    key(QKeySequence(QStringLiteral("Ctrl+0")), [this] { setZoom(100); });
    key(QKeySequence(QStringLiteral("Alt+=")), [this] { quickFunction(QStringLiteral("SUM")); });
    key(QKeySequence(QStringLiteral("Shift+F3")), &MainWindow::insertFunctionDialog);
    // The ribbon and the sheet tabs don't exist yet at this point. The lambdas read the members
    // when the key is pressed, by which time the constructor has set them.
    key(QKeySequence(QStringLiteral("F10")), [this] { ribbon->tabBar()->setFocus(); });
    key(QKeySequence(QStringLiteral("F6")), &MainWindow::nextPane);
    key(QKeySequence::Save, &MainWindow::save);
    key(QKeySequence::Open, &MainWindow::chooseWorkbook);
    key(QKeySequence::New, &MainWindow::newDoc);
    key(QKeySequence(QStringLiteral("Ctrl+Shift+O")), &MainWindow::openFile);
    key(QKeySequence(QStringLiteral("Ctrl+PgDown")), [this] { sheetTabs->step(1); });
    key(QKeySequence(QStringLiteral("Ctrl+PgUp")), [this] { sheetTabs->step(-1); });

    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("status"));
    // A fixed width, so that the buttons after it stay put whatever a message says; a message too
    // long for it is cut off and can be read whole in its tooltip.
    statusLabel->setFixedWidth(statusLabel->fontMetrics().averageCharWidth() * 44);
    bar->addWidget(statusLabel);
    zoomBox = new QSpinBox(this);
    zoomBox->setAccessibleName(QStringLiteral("Zoom"));
    zoomBox->setToolTip(QStringLiteral("Zoom (Ctrl+wheel, Ctrl+=, Ctrl+-, Ctrl+0 for 100%)"));
    // The range has to come before the value: a spin box starts with a maximum of 99, so setting
    // 100 first would leave it at 99.
    zoomBox->setRange(SheetGrid::kZoomMin, SheetGrid::kZoomMax);
    zoomBox->setSingleStep(SheetGrid::kZoomStep);
    zoomBox->setSuffix(QStringLiteral("%"));
    zoomBox->setValue(100);
    bar->addWidget(zoomBox);

    auto *driveButton = new QPushButton(QStringLiteral("Drive"), this);
    driveButton->setToolTip(QStringLiteral("Open from / save to your Drovella"));
    bar->addWidget(driveButton);
    // The dialog gets the open document's id and its name as shown in the list. When it hands back
    // an id, openImported() takes over, so unsaved changes are settled before that workbook opens.
    connect(driveButton, &QPushButton::clicked, this, [this] {
        DriveDialog::show(this, QStringLiteral("sheets"), documents->docId(), docCombo->currentText(),
                          [this](const QString &id) { openImported(id); });
    });

    auto *chartButton = new QPushButton(QStringLiteral("Chart"), this);
    chartButton->setToolTip(QStringLiteral("Bar / line / pie chart from the selected column"));
    bar->addWidget(chartButton);
    connect(chartButton, &QPushButton::clicked, this, &MainWindow::chartCurrentColumn);

    bar->addWidget(ProfileMenu::makeButton(this, QString::fromLatin1(BuildConfig::kSettingsApplication),
                                           QStringLiteral("sheets"), QString::fromUtf8(BuildConfig::kVersion)));

    // The grid comes before the find bar and the formula bar because both are given its pointer,
    // and before the stored zoom is applied, because setZoom() goes straight to it.
    grid = new SheetGrid(model, this);
    frozenRow = new FrozenRow(grid);
    findBar = new FindBar(model, grid, this);
    connect(findBar, &FindBar::status, this, &MainWindow::showStatus);
    // The grid is the source of the zoom, and the box and the stored setting follow it. Without
    // the blocker, setValue() would emit valueChanged and call setZoom() again from inside the
    // grid's own notification.
    connect(grid, &SheetGrid::zoomChanged, this, [this](int percent) {
        const QSignalBlocker quiet(zoomBox);
        zoomBox->setValue(percent);
        userSettings().setValue(kZoomKey, percent);
    });
    connect(zoomBox, &QSpinBox::valueChanged, this, &MainWindow::setZoom);
    // Restored only after zoomChanged is connected, so that a change the grid reports here also
    // reaches the zoom box. With nothing stored yet the zoom is 100.
    setZoom(userSettings().value(kZoomKey, 100).toInt());
    sheetTabs = new SheetTabs(model, this);
    connect(sheetTabs, &SheetTabs::status, this, &MainWindow::showStatus);
    connect(sheetTabs, &SheetTabs::deleteRequested, this, &MainWindow::deleteSheet);
    // Text still being typed in the grid or the formula bar is committed when the tabs announce
    // the switch. The formula bar is created just below, so this signal must not be emitted before
    // the constructor gets there.
    connect(sheetTabs, &SheetTabs::leaving, this, [this] {
        grid->commitEdit();
        formulaBar->commitEdit();
    });
    formulaBar = new FormulaBar(model, grid, this);
    connect(formulaBar, &FormulaBar::committed, this, [this] { showStatus(QStringLiteral("  Edited")); });

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The cast is unchecked, so buildRibbon() has to return a QTabWidget. F10 and nextPane() rely
    // on its tab bar.
    ribbon = static_cast<QTabWidget *>(buildRibbon());
    layout->addWidget(ribbon, 0);
    layout->addWidget(formulaBar, 0);
    // The grid is the one widget with a stretch factor, so it takes the extra height when the
    // window grows while the bars around it keep theirs.
    layout->addWidget(grid, 1);
    layout->addWidget(sheetTabs, 0);
    layout->addWidget(findBar, 0);
    setCentralWidget(central);

    connect(grid->items(), &SheetItemModel::edited, this, [this] { showStatus(QStringLiteral("  Edited")); });
    connect(grid, &SheetGrid::clearRequested, this, &MainWindow::clearSelection);
    connect(grid, &SheetGrid::copyRequested, this, &MainWindow::copySelection);
    connect(grid, &SheetGrid::cutRequested, this, &MainWindow::cutSelection);
    connect(grid, &SheetGrid::pasteRequested, this, &MainWindow::paste);
    // The message is set before the model changes, as in several commands below. A status raised
    // by a signal during the change then stays visible instead of being overwritten.
    connect(grid, &SheetGrid::extendRequested, this, [this](const QRect &source, const QRect &target) {
        showStatus(QStringLiteral("  Filled"));
        model->extend(source, target);
    });
    connect(grid, &SheetGrid::menuRequested, this, &MainWindow::showMenu);
    // This fires for changes made by code as well as by the user. Every place here that refills
    // the box or moves its index therefore blocks its signals first, or a refresh of the list
    // could start opening a workbook.
    connect(docCombo, &QComboBox::currentIndexChanged, this, &MainWindow::onDocSelected);

    connect(documents, &DocumentLifecycle::listed, this, [this](const QList<DocumentLifecycle::Entry> &list) {
        // Clearing and refilling moves the current index several times. Unblocked, each move would
        // reach onDocSelected() as if the user had chosen a workbook.
        const QSignalBlocker block(docCombo);
        docCombo->clear();
        for (const DocumentLifecycle::Entry &entry : list)
            docCombo->addItem(entry.title, entry.id);
        // The entry shown is the open document's.
        const int open = documents->docId().isEmpty() ? -1 : docCombo->findData(documents->docId());
        if (open >= 0)
            docCombo->setCurrentIndex(open);
    });
    connect(documents, &DocumentLifecycle::opened, this, [this] {
        showOpenEntry();
        showStatus(model->hasHiddenParts()
                       ? QStringLiteral("  Opened. This workbook has parts shown only in other clients.")
                       : QStringLiteral("  Opened"));
    });
    // A new document is announced only when openFile() left notes for it; a plain new workbook
    // adds no message here. The exchange empties the notes as it shows them, so they can't appear
    // again for the next workbook created.
    connect(documents, &DocumentLifecycle::created, this, [this] {
        showOpenEntry();
        if (!fileNotes.isEmpty())
            showStatus(std::exchange(fileNotes, QString()));
    });
    connect(documents, &DocumentLifecycle::createFailed, this, [this](const Failure &failure) {
        // The notes belong to the file that was being opened. Left in place, they would be shown
        // when some later, unrelated workbook is created.
        fileNotes.clear();
        showStatus(failure.text(QStringLiteral("create")));
    });
    connect(documents, &DocumentLifecycle::openFailed, this, [this](const Failure &failure) {
        showStatus(failure.text(QStringLiteral("open")));
        // The box may already show the workbook that failed to open, since onDocSelected() runs
        // after the index has moved. This puts it back on the one still open.
        showOpenEntry();
    });
    connect(documents, &DocumentLifecycle::openDeclined, this, [this] {
        showStatus(QStringLiteral("  Kept your edits; the other workbook was not opened."));
        // As after a failed open, the box must go back to the workbook whose edits were kept.
        showOpenEntry();
    });
    connect(documents, &DocumentLifecycle::saved, this, [this](bool merged) {
        showStatus(merged ? QStringLiteral("  Saved, with changes from another device") : QStringLiteral("  Saved"));
    });
    connect(documents, &DocumentLifecycle::saveFailed, this,
            [this](const Failure &failure) { showStatus(failure.text(QStringLiteral("save"))); });

    // The loop works because these two signals have the same signature. The signals listed and
    // saved carry arguments, so they are connected separately, and Qt drops the arguments that
    // showTitle() doesn't take.
    for (auto signal : {&DocumentLifecycle::opened, &DocumentLifecycle::created})
        connect(documents, signal, this, &MainWindow::showTitle);
    connect(documents, &DocumentLifecycle::listed, this, &MainWindow::showTitle);
    connect(documents, &DocumentLifecycle::saved, this, &MainWindow::showTitle);
    connect(model, &SheetModel::changed, this, &MainWindow::showTitle);

    // Made after the window hears the lifecycle, so that what the workflow does when a document
    // opens (restoring kept work) is said after "Opened".
    work = new UnsavedWork(model, documents, this);
    connect(work, &UnsavedWork::status, this, &MainWindow::showStatus);
    // All four questions are installed before start() runs, so whatever the workflow needs to ask
    // from then on already has a handler. Each handler blocks on a modal box and returns the
    // choice.
    work->setKeptQuestion([this](const RecoveryStore::Entry &entry) { return askAboutKept(entry); });
    work->setSettleQuestion([this] { return askToSettle(); });
    work->setKeepForLaterQuestion([this] { return askToKeepForLater(); });
    work->setConflictQuestion([this](const QStringList &cells) { return askAboutConflict(cells); });
    showTitle();
    work->start();
}

MainWindow::~MainWindow() = default;

void MainWindow::showTitle()
{
    const QString title = documents->titleOf(documents->docId());
    setWindowTitle((model->hasUnsavedChanges() ? QStringLiteral("*") : QString()) + title + QStringLiteral(" \u2013 ")
                   + kTitle);
}

// Reached from the toolbar and from a double click on the workbook list. The new name goes through
// the unsaved-work object, and "Renamed" is shown only if that accepts it; a cancelled dialog
// changes nothing.
void MainWindow::renameWorkbook()
{
    if (documents->docId().isEmpty()) {
        showStatus(QStringLiteral("  No workbook is open to rename"));
        return;
    }
    bool ok = false;
    const QString title = QInputDialog::getText(this, QStringLiteral("Rename workbook"), QStringLiteral("Name:"),
                                                QLineEdit::Normal, documents->titleOf(documents->docId()), &ok);
    if (ok && work->rename(title))
        showStatus(QStringLiteral("  Renamed"));
}

// Moves the focus one pane on. With the focus in the grid, at becomes 1 and the formula field is
// next; on the ribbon's tabs it becomes 3, and 3 % 3 leads back to the grid. Focus anywhere else
// leaves it at 0, which also means the grid.
void MainWindow::nextPane()
{
    // The grid, the formula bar's contents, the ribbon's tabs, and round again.
    const QList<QWidget *> panes{grid, formulaBar->contentsField(), ribbon->tabBar()};
    // The loop below also looks for the focus inside a pane, because a child widget can hold it
    // while the pane's own hasFocus() is false.
    qsizetype at = 0;
    for (qsizetype i = 0; i < panes.size(); ++i)
        if (panes[i]->hasFocus() || panes[i]->isAncestorOf(QApplication::focusWidget()))
            at = i + 1;
    panes[at % panes.size()]->setFocus();
}

// Only drops the list down. A choice made in it arrives at onDocSelected(), which does the
// opening.
void MainWindow::chooseWorkbook()
{
    docCombo->setFocus();
    docCombo->showPopup();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == docCombo && event->type() == QEvent::MouseButtonDblClick) {
        renameWorkbook();
        // Returning true consumes the double click, so the combo box doesn't act on it as well.
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// The label has a fixed width and may cut the text off, so the tooltip carries the whole message,
// without the leading spaces that set it off from its neighbours in the toolbar.
void MainWindow::showStatus(const QString &text)
{
    statusLabel->setText(text);
    statusLabel->setToolTip(text.trimmed());
}

void MainWindow::recomputeDisplay()
{
    model->recalculate();
}

// The word is passed to the model as it is, for all selected rectangles at once. Unlike restyle(),
// this doesn't touch the status label.
void MainWindow::setFmt(const QString &word)
{
    const QList<QRect> areas = grid->selectedAreas();
    if (!areas.isEmpty())
        model->setFormat(areas, word);
}

// Writes to the current cell, not to the whole selection. The row and column are negative when
// there is no current cell, and then nothing happens.
void MainWindow::insertFn(const QString &text)
{
    const int row = grid->currentRow();
    const int col = grid->currentColumn();
    if (row < 0 || col < 0)
        return;
    showStatus(QStringLiteral("  Edited"));
    model->writeCell(row, col, text);
}

// Applies a function by name to the one selected rectangle. The model returns the area it wrote,
// and the selection moves there only if that area isn't empty and differs from the one already
// selected.
void MainWindow::quickFunction(const QString &name)
{
    const std::optional<QRect> area = grid->selectedArea();
    if (!area)
        return;
    showStatus(QStringLiteral("  Edited"));
    const QRect written = model->quickFunction(name, *area);
    if (!written.isEmpty() && written != *area)
        grid->selectArea(written);
}

// Shared by bold, italic and underline: the caller passes a pointer to the model's method, which
// gets all selected rectangles in one call. An empty selection leaves both the model and the
// status alone.
void MainWindow::restyle(void (SheetModel::*command)(const QList<QRect> &))
{
    if (const QList<QRect> areas = grid->selectedAreas(); !areas.isEmpty()) {
        showStatus(QStringLiteral("  Edited"));
        (model->*command)(areas);
    }
}

void MainWindow::toggleBold()
{
    restyle(&SheetModel::toggleBold);
}

void MainWindow::toggleItalic()
{
    restyle(&SheetModel::toggleItalic);
}

void MainWindow::toggleUnderline()
{
    restyle(&SheetModel::toggleUnderline);
}

void MainWindow::fillSelection()
{
    if (const QList<QRect> areas = grid->selectedAreas(); !areas.isEmpty()) {
        showStatus(QStringLiteral("  Edited"));
        model->setFill(areas, kFillColor);
    }
}

void MainWindow::colorSelection()
{
    if (const QList<QRect> areas = grid->selectedAreas(); !areas.isEmpty()) {
        showStatus(QStringLiteral("  Edited"));
        model->setFontColor(areas, kFontColor);
    }
}

// The model's return value decides the message: false means there was no step to take back.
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

// Copy and cut work on one rectangle only. Several rectangles give a message and no area; no
// selection gives no area without a word. Callers only need to test the result.
std::optional<QRect> MainWindow::singleSelectedArea()
{
    const QList<QRect> areas = grid->selectedAreas();
    if (areas.size() > 1)
        showStatus(QStringLiteral("  Select one rectangle of cells to copy or cut"));
    if (areas.size() != 1)
        return std::nullopt;
    return areas.first();
}

void MainWindow::copySelection()
{
    if (const auto area = singleSelectedArea()) {
        // Two forms go to the clipboard: the area as it is shown, and a block of the cells.
        // paste() uses the block when it finds one and the texts otherwise.
        SheetClipboard::put(model->shownArea(*area), model->copyBlock(*area));
        // A copy ends a pending cut, so the area cut earlier can no longer be moved.
        cutMark.clear();
        showStatus(QStringLiteral("  Copied ") + cellCount(*area));
    }
}

void MainWindow::cutSelection()
{
    // The cells stay until the paste, which moves them; a cut that is never pasted changes nothing.
    if (const auto area = singleSelectedArea()) {
        // The mark goes both into this window and onto the clipboard. paste() compares the two, so
        // a cut made by another window, or one since replaced on the clipboard, never moves cells
        // here.
        cutMark = QUuid::createUuid().toString(QUuid::WithoutBraces);
        cutArea = *area;
        cutSheet = model->currentSheet();
        // The sheet names are remembered in their order as well as the sheet itself. If they
        // differ at paste time, the remembered sheet may no longer be the one the cells came from.
        cutSheets = model->sheetNames();
        SheetClipboard::put(model->shownArea(*area), model->copyBlock(*area), cutMark);
        showStatus(QStringLiteral("  Cut ") + cellCount(*area));
    }
}

// Takes one of two paths from the current cell: moving the cells of this window's own cut, or
// pasting a copy of whatever the clipboard holds. Either way the area written ends up selected.
void MainWindow::paste()
{
    const int row = grid->currentRow();
    const int col = grid->currentColumn();
    if (row < 0 || col < 0)
        return;
    const SheetClipboard::Contents contents = SheetClipboard::read();
    if (contents.isEmpty()) {
        showStatus(QStringLiteral("  Nothing to paste"));
        return;
    }
    // A cut pasted on another sheet, or after the sheets were renamed or reordered, is pasted as a
    // copy: cells move only within their sheet, and the originals stay where they were.
    const bool crossSheet = !cutMark.isEmpty() && contents.cut == cutMark
        && (cutSheet != model->currentSheet() || cutSheets != model->sheetNames());
    // Both marks must match, and this window's must not be empty. When only the sheet check fails,
    // the cut mark is kept, so going back to the original sheet and pasting there still moves the
    // cells.
    if (!cutMark.isEmpty() && contents.cut == cutMark && !crossSheet) {
        // The cells of this window's cut go where they are pasted, once.
        cutMark.clear();
        const QRect from = cutArea;
        // QPoint takes the column first, while moveCells() takes the row first. The intersection
        // trims the selection to the sheet: an area of 2 rows and 3 columns pasted at the last
        // column selects 2 rows and 1 column.
        const QRect to = QRect(QPoint(col, row), from.size()) & QRect(0, 0, Geometry::kColumns, Geometry::kRows);
        model->moveCells(from, row, col);
        grid->selectArea(to);
        showStatus(QStringLiteral("  Moved ") + cellCount(from));
        return;
    }
    const SheetModel::Pasted pasted = contents.block ? model->pasteBlock(row, col, *contents.block)
                                                     : model->pasteTexts(row, col, contents.texts);
    grid->selectArea(pasted.area);
    // Collects what didn't fit on the sheet. With 2 rows and 1 column left out, the message ends
    // in "; 2 row(s) and 1 column(s) beyond the sheet left out".
    QStringList leftOut;
    if (pasted.rowsLeftOut > 0)
        leftOut << QStringLiteral("%1 row(s)").arg(pasted.rowsLeftOut);
    if (pasted.columnsLeftOut > 0)
        leftOut << QStringLiteral("%1 column(s)").arg(pasted.columnsLeftOut);
    showStatus(QStringLiteral("  Pasted ") + cellCount(pasted.area)
               + (leftOut.isEmpty()
                      ? QString()
                      : QStringLiteral("; %1 beyond the sheet left out").arg(leftOut.join(QStringLiteral(" and "))))
               + (crossSheet ? QStringLiteral("; cut cells move only within their sheet, so these were copied")
                             : QString()));
}

// Needs a single rectangle of at least two rows, since one row leaves nothing below it to fill.
// Otherwise the key does nothing, and no message appears.
void MainWindow::fillDown()
{
    if (const auto area = grid->selectedArea(); area && area->height() > 1) {
        showStatus(QStringLiteral("  Filled down"));
        model->fillDown(*area);
    }
}

// The same rule as fillDown(), applied to columns: the rectangle has to be at least two columns
// wide.
void MainWindow::fillRight()
{
    if (const auto area = grid->selectedArea(); area && area->width() > 1) {
        showStatus(QStringLiteral("  Filled right"));
        model->fillRight(*area);
    }
}

// Inserts as many lines as the selection spans, at its top or left edge. A selection with top 4
// and height 3 inserts three rows at row index 4.
void MainWindow::insertLines(bool rows)
{
    const std::optional<QRect> area = grid->selectedArea();
    if (!area)
        return;
    const Rearrange::Axis axis = rows ? Rearrange::Axis::Rows : Rearrange::Axis::Columns;
    const int at = rows ? area->top() : area->left();
    const int count = rows ? area->height() : area->width();
    // The model refuses, and the status says why, when the insertion would push filled cells off
    // the end of the sheet.
    if (!model->insertLines(axis, at, count)) {
        showStatus(
            rows ? QStringLiteral("  Not inserted: rows with data would be pushed off the bottom of the sheet")
                 : QStringLiteral("  Not inserted: columns with data would be pushed off the right of the sheet"));
        return;
    }
    showStatus(rows ? QStringLiteral("  Inserted %1 row(s)").arg(count)
                    : QStringLiteral("  Inserted %1 column(s)").arg(count));
}

// Deletes the rows or columns that the selected rectangle spans, over its full height or width,
// even when only some of their cells are selected.
void MainWindow::deleteLines(bool rows)
{
    const std::optional<QRect> area = grid->selectedArea();
    if (!area)
        return;
    const int count = rows ? area->height() : area->width();
    model->removeLines(rows ? Rearrange::Axis::Rows : Rearrange::Axis::Columns, rows ? area->top() : area->left(),
                       count);
    showStatus(rows ? QStringLiteral("  Deleted %1 row(s)").arg(count)
                    : QStringLiteral("  Deleted %1 column(s)").arg(count));
}

void MainWindow::insertRows()
{
    insertLines(true);
}

void MainWindow::insertColumns()
{
    insertLines(false);
}

void MainWindow::deleteRows()
{
    deleteLines(true);
}

void MainWindow::deleteColumns()
{
    deleteLines(false);
}

// Qt::Vertical stands for rows here, as with a table's row header. Only the direction is taken
// from the result; insertLines() reads the position and the count from the selection itself.
void MainWindow::insertSelectedLines()
{
    if (const auto lines = grid->selectedLines())
        insertLines(lines->first == Qt::Vertical);
    else
        zoomBy(1);
}

void MainWindow::deleteSelectedLines()
{
    if (const auto lines = grid->selectedLines())
        deleteLines(lines->first == Qt::Vertical);
    else
        zoomBy(-1);
}

// Steps may be negative. Each one changes the percentage by kZoomStep, the same amount as the
// arrows of the zoom box.
void MainWindow::zoomBy(int steps)
{
    setZoom(grid->zoom() + steps * SheetGrid::kZoomStep);
}

// The zoom box, the keys and the restored setting all come through here. Nothing is stored or
// shown at this point; that happens when the grid answers with zoomChanged.
void MainWindow::setZoom(int percent)
{
    grid->setZoom(percent);
}

void MainWindow::find()
{
    findBar->open(false);
}

void MainWindow::replace()
{
    findBar->open(true);
}

// The position is handed to exec(), so it must be in global screen coordinates. exec() blocks
// until the menu closes, which is why the menu and the lambda's reference to it can live on the
// stack.
void MainWindow::showMenu(const QPoint &pos)
{
    QMenu menu(this);
    const auto item = [&menu, this](const QString &text, const QKeySequence &keys, void (MainWindow::*command)()) {
        QAction *action = menu.addAction(text, this, command);
        // The keys are set so that the menu can show them next to the entries. An empty sequence,
        // as for the row and column commands, shows none.
        action->setShortcut(keys);
        action->setShortcutVisibleInContextMenu(true);
        return action;
    };
    item(QStringLiteral("Cut"), QKeySequence::Cut, &MainWindow::cutSelection);
    item(QStringLiteral("Copy"), QKeySequence::Copy, &MainWindow::copySelection);
    item(QStringLiteral("Paste"), QKeySequence::Paste, &MainWindow::paste);
    item(QStringLiteral("Clear"), QKeySequence::Delete, &MainWindow::clearSelection);
    menu.addSeparator();
    item(QStringLiteral("Insert row above"), QKeySequence(), &MainWindow::insertRows);
    item(QStringLiteral("Insert column left"), QKeySequence(), &MainWindow::insertColumns);
    item(QStringLiteral("Delete row"), QKeySequence(), &MainWindow::deleteRows);
    item(QStringLiteral("Delete column"), QKeySequence(), &MainWindow::deleteColumns);
    menu.exec(pos);
}

// Sorts whole rows of an area by the current cell's column. Without a current cell there is no
// column to sort by, and nothing happens.
void MainWindow::sortCurrentColumn(Qt::SortOrder order)
{
    const int row = grid->currentRow();
    const int col = grid->currentColumn();
    if (row < 0 || col < 0)
        return;
    // A rectangle of several rows is sorted as it is; otherwise the block of data around the cell.
    const QList<QRect> areas = grid->selectedAreas();
    // One rectangle of five rows is used as selected. A single cell, a selection one row high or
    // several rectangles leave this empty, and the model's data region around the current cell is
    // used instead.
    const std::optional<QRect> chosen = areas.size() == 1 && areas.first().height() > 1
        ? std::optional<QRect>(areas.first())
        : std::nullopt;
    // The last argument tells the model whether the area was worked out from the data (true) or
    // picked by the user (false).
    model->sortRows(chosen ? *chosen : model->dataRegion(row, col), col, order, !chosen);
    showStatus(order == Qt::AscendingOrder ? QStringLiteral("  Sorted A->Z") : QStringLiteral("  Sorted Z->A"));
}

// toggle() returns the new state, so the message says what is now in force.
void MainWindow::toggleFreeze()
{
    showStatus(frozenRow->toggle() ? QStringLiteral("  Top row frozen") : QStringLiteral("  Top row unfrozen"));
}

// The helper does the styling and returns the text for the status label, whatever the outcome;
// filterHighlight() works the same way.
void MainWindow::colorScaleColumn()
{
    showStatus(ColumnStyles::colorScale(*model, grid->currentColumn()));
}

void MainWindow::filterHighlight()
{
    showStatus(ColumnStyles::highlight(*grid->items(), *model, grid->currentRow(), grid->currentColumn()));
}

void MainWindow::importCsv()
{
    // Only the first rows of the file are read, so its size does not matter.
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Import CSV"), QString(),
                                                      QStringLiteral("CSV files (*.csv);;All files (*.*)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    // Text mode turns Windows line ends into plain newlines before the model sees them.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        showStatus(QStringLiteral("  Import failed: can't read file"));
        return;
    }
    // The rows go into the workbook that is already open. openFile(), by contrast, makes a new
    // document out of a CSV file.
    const int rows = model->importCsv(file);
    showStatus(QStringLiteral("  Imported %1 row(s) from CSV").arg(rows));
}

void MainWindow::exportCsv()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export CSV"), QString(),
                                                      QStringLiteral("CSV files (*.csv);;All files (*.*)"));
    if (path.isEmpty())
        return;
    // What is written is the used area as it is shown, the same form that copySelection() puts on
    // the clipboard, rather than the block of cells.
    const Csv::Saved saved = Csv::save(path, model->shownArea(model->usedArea()));
    showStatus(saved.ok() ? QStringLiteral("  Exported %1 row(s) to CSV").arg(saved.rows)
                          : QStringLiteral("  Export failed: %1").arg(saved.error));
}

// Turns a file on disk into a new document. The steps run in a fixed order: read the file, settle
// the open workbook, set the notes, then create; the created or createFailed handler finishes the
// job.
void MainWindow::openFile()
{
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Open file"), QString(),
        QStringLiteral("Spreadsheets (*.xlsx *.ods *.csv);;All files (*)"));
    if (path.isEmpty())
        return;
    const QString name = QFileInfo(path).fileName();
    // Read before anything is asked about unsaved changes, so a file that can't be read neither
    // raises that question nor disturbs the open workbook.
    const SheetFiles::Read read = SheetFiles::read(path);
    if (!read.ok()) {
        showStatus(QStringLiteral("  Couldn't open %1: %2").arg(name, read.error));
        return;
    }
    if (!work->settleUnsavedChanges())
        return;
    // Said once the workbook is open, with what the file held that it could not take.
    fileNotes = (QStringList(QStringLiteral("  Opened %1").arg(name)) + read.notes).join(QStringLiteral("; "));
    // The title is the file name without its last ending only, so "budget.2024.xlsx" becomes
    // "budget.2024".
    documents->newDocFrom(QFileInfo(path).completeBaseName(), read.content);
}

// Writes the model's present contents to a file without going through the document lifecycle, so
// the open document stays the one being edited and its unsaved changes stay unsaved.
void MainWindow::saveCopy()
{
    const QString title = documents->titleOf(documents->docId());
    // The dialog fills this with the type the user picked. A name typed as "report" with the .ods
    // type becomes "report.ods"; if neither .ods nor .csv was picked, the ending is .xlsx.
    QString filter;
    QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save a copy as"), title + QStringLiteral(".xlsx"),
        QStringLiteral(".xlsx workbook (*.xlsx);;.ods spreadsheet (*.ods);;CSV, the current sheet (*.csv)"), &filter);
    if (path.isEmpty())
        return;
    // A name without a known ending takes the one of the type chosen.
    if (SheetFiles::kindOf(path) == SheetFiles::Kind::Unknown)
        path += filter.contains(QLatin1String(".ods")) ? QStringLiteral(".ods")
            : filter.contains(QLatin1String(".csv"))   ? QStringLiteral(".csv")
                                                       : QStringLiteral(".xlsx");
    // The current sheet is passed along because a CSV copy holds just that one.
    const SheetFiles::Written written = SheetFiles::write(path, model->workbook(), model->currentSheet());
    if (!written.ok()) {
        showStatus(QStringLiteral("  Couldn't save a copy: %1").arg(written.error));
        return;
    }
    showStatus((QStringList(QStringLiteral("  Saved a copy as %1").arg(QFileInfo(path).fileName())) + written.notes)
                   .join(QStringLiteral("; ")));
}

void MainWindow::deleteSheet(int sheet)
{
    // Checked before the question is asked, so that a workbook never loses its last sheet through
    // this command.
    if (model->sheetCount() < 2) {
        showStatus(QStringLiteral("  A workbook keeps at least one sheet"));
        return;
    }
    // Read before the removal, because the closing message still needs the name when the sheet is
    // gone.
    const QString name = model->sheetNames().at(sheet);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Delete sheet"),
                    QStringLiteral("Delete the sheet \u201C%1\u201D?").arg(name), QMessageBox::NoButton, this);
    box.setInformativeText(
        QStringLiteral("Its cells go with it, and formulas that read it will show #REF!. Undo brings it back."));
    QPushButton *remove = box.addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    // Cancel is the default, so pressing Enter by habit doesn't delete anything.
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    if (box.clickedButton() != remove)
        return;
    model->removeSheet(sheet);
    showStatus(QStringLiteral("  Deleted the sheet %1").arg(name));
}

// Three outcomes are told apart: an error, some pages, or no error and no pages. The last leaves
// the status label as it was.
void MainWindow::printSheet()
{
    const SheetPrinter::Result printed = SheetPrinter::print(this, *model);
    if (!printed.ok())
        showStatus(QStringLiteral("  Print failed: %1").arg(printed.error));
    else if (printed.pages > 0)
        showStatus(QStringLiteral("  Printed %1 page(s)").arg(printed.pages));
}

void MainWindow::exportPdf()
{
    // The options are asked for before the file name, and cancelling either dialog ends the export
    // with nothing written.
    const std::optional<SheetPrinter::Options> options = SheetPrinter::askOptions(this);
    if (!options)
        return;
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export PDF"), QString(),
                                                      QStringLiteral("PDF files (*.pdf);;All files (*.*)"));
    if (path.isEmpty())
        return;
    const SheetPrinter::Result written = SheetPrinter::exportPdf(*model, path, *options);
    showStatus(written.ok() ? QStringLiteral("  Exported %1 page(s) to PDF").arg(written.pages)
                            : QStringLiteral("  Export failed: %1").arg(written.error));
}

void MainWindow::chartCurrentColumn()
{
    // Without a single selected rectangle an empty one is passed, and the current column alone
    // says what to chart.
    if (!ChartDialog::showColumn(this, *model, grid->currentColumn(), grid->selectedArea().value_or(QRect())))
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

// False from the settling step means that the user chose to stay with the open workbook, so no new
// one is made.
void MainWindow::newDoc()
{
    if (work->settleUnsavedChanges())
        documents->newDoc();
}

void MainWindow::openDoc(const QString &id)
{
    documents->openDoc(id);
}

// Goes through the unsaved-work object rather than straight to the lifecycle. The result is shown
// by the handlers for saved and saveFailed.
void MainWindow::save()
{
    work->save();
}

// Puts the workbook list back on the open document without triggering onDocSelected(). With no
// open document, or one that isn't in the list, the index is -1 and the box shows no entry.
void MainWindow::showOpenEntry()
{
    const QSignalBlocker block(docCombo);
    const QString open = documents->docId();
    docCombo->setCurrentIndex(open.isEmpty() ? -1 : docCombo->findData(open));
}

// Runs when the user picks another workbook. An entry without an id, or the one already open, is
// ignored; otherwise unsaved changes are settled and the chosen workbook is opened.
void MainWindow::onDocSelected(int)
{
    const QString id = docCombo->currentData().toString();
    if (id.isEmpty() || id == documents->docId())
        return;
    if (hasUnsavedChanges()) {
        // The question, and the Save it may lead to, concern the open document.
        showOpenEntry();
        // On a refusal the box already shows the open document again, so nothing is left to undo.
        if (!settleUnsavedChanges())
            return;
        const QSignalBlocker block(docCombo);
        // The entry is looked up again by id, because the list may have been refilled while the
        // question was on screen and its old position may no longer hold.
        docCombo->setCurrentIndex(docCombo->findData(id));
    }
    openDoc(id);
}

// The list is refreshed whatever the answer, so the imported workbook can turn up there even if
// the user stays with the open one. It is opened only when the unsaved changes are settled.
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
    return work->settleUnsavedChanges();
}

// Only an explicit Save or Discard counts. Escape and closing the box are mapped to Cancel, so no
// edits are dropped by dismissing the question.
UnsavedWork::SettleChoice MainWindow::askToSettle()
{
    QMessageBox box(QMessageBox::Warning, kTitle, QStringLiteral("This workbook has changes that are not saved."),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setInformativeText(QStringLiteral("Save them before going on?"));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    const int answer = box.exec();
    if (answer == QMessageBox::Save)
        return UnsavedWork::SettleChoice::Save;
    return answer == QMessageBox::Discard ? UnsavedWork::SettleChoice::Discard : UnsavedWork::SettleChoice::Cancel;
}

// An entry without a document id belongs to a workbook that has no title to show, so the text just
// calls it new. The time kept is converted to local time for display.
UnsavedWork::KeptChoice MainWindow::askAboutKept(const RecoveryStore::Entry &entry)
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
    // Escape means "Not now", and so does any result other than Restore or Discard, so dismissing
    // the box doesn't throw the kept work away.
    box.setEscapeButton(later);
    box.exec();
    if (box.clickedButton() == restore)
        return UnsavedWork::KeptChoice::Restore;
    return box.clickedButton() == discard ? UnsavedWork::KeptChoice::Discard : UnsavedWork::KeptChoice::Later;
}

// Names the cells that both sides changed and asks whose version wins.
DocumentLifecycle::ConflictChoice MainWindow::askAboutConflict(const QStringList &cells)
{
    QMessageBox box(QMessageBox::Warning, kTitle,
                    QStringLiteral("This workbook was changed on another device after you opened it."),
                    QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(
        QStringLiteral("Both of you changed %1 differently. Overwrite those with your version (the other device's "
                       "other changes are kept), or open the version on the service? If you open it, your changes "
                       "are kept on this computer and offered again.")
            .arg(cells.join(QStringLiteral(", "))));
    QPushButton *mine = box.addButton(QStringLiteral("Overwrite with my version"), QMessageBox::DestructiveRole);
    QPushButton *theirs = box.addButton(QStringLiteral("Open theirs"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    // Both other answers set one side's changes aside, so Enter and Escape alike lead to Cancel.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    // The buttons have custom labels, so the answer is found by comparing the clicked button with
    // the stored pointers instead of using the value exec() returns.
    if (box.clickedButton() == mine)
        return DocumentLifecycle::ConflictChoice::Overwrite;
    return box.clickedButton() == theirs ? DocumentLifecycle::ConflictChoice::OpenTheirs
                                         : DocumentLifecycle::ConflictChoice::Cancel;
}

// Returns true only for "Keep for later", which Enter also picks. Cancel and Escape return false.
bool MainWindow::askToKeepForLater()
{
    QMessageBox box(QMessageBox::Warning, kTitle, QStringLiteral("The workbook could not be saved."),
                    QMessageBox::NoButton, this);
    box.setInformativeText(QStringLiteral("Keep your changes on this computer? They are offered again the next "
                                          "time Zentoria Vadide starts."));
    QPushButton *keep = box.addButton(QStringLiteral("Keep for later"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(keep);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == keep;
}

// The unsaved-work object decides whether the window may close. When it returns false the event is
// ignored, and the window stays open with its workbook.
void MainWindow::closeEvent(QCloseEvent *event)
{
    event->setAccepted(work->close());
}
