// The program's one top-level window: the frame that wires the parts together. The model holds
// the workbook's data, the grid shows it, the document lifecycle knows where the workbook stands
// on the service, the unsaved-work workflow keeps edits safe, and the sheet tools do the work;
// the window turns user actions into calls on them, asks their questions in message boxes and
// shows their outcomes in the status label. It holds no data and no workflow of its own.
#pragma once

#include "cloud/documentlifecycle.h"
#include "cloud/unsavedwork.h"

#include <QMainWindow>
#include <QString>

#include <QRect>

#include <optional>

class FindBar;
class FormulaBar;
class FrozenRow;
class QCloseEvent;
class QComboBox;
class QLabel;
class QNetworkAccessManager;
class QSpinBox;
class QTabWidget;
class SheetGrid;
class SheetModel;
class SheetTabs;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // A full recompute of the sheet, as the user may ask for.
    void recomputeDisplay();
    // The number format of the selected cells; empty removes it.
    void setFmt(const QString &word);
    // Writes a quick function into the current cell.
    void insertFn(const QString &text);
    // AutoSum and its kin over the selection, or over the numbers above the current cell.
    void quickFunction(const QString &name);

    // Styles of the selected cells.
    void toggleBold();
    void toggleItalic();
    void toggleUnderline();
    void fillSelection();
    void colorSelection();

    // Edit history.
    void undo();
    void redo();

    // Everyday editing of the selection: empty its cells, put it on the system clipboard, or paste
    // a rectangle from the current cell (the cells of a cut move there). Each change is one step.
    void clearSelection();
    void copySelection();
    void cutSelection();
    void paste();
    // The first row (or column) of the selection copied over the rest of it.
    void fillDown();
    void fillRight();
    // Rows above, or columns left of, the selection, as many as it spans; and the selected ones
    // deleted.
    void insertRows();
    void insertColumns();
    void deleteRows();
    void deleteColumns();
    // Ctrl++ and Ctrl+-: on whole selected rows or columns they insert and delete; on anything else
    // they zoom, as Ctrl+= does.
    void insertSelectedLines();
    void deleteSelectedLines();
    // The grid's zoom, remembered for the next start.
    void zoomBy(int steps);
    void setZoom(int percent);
    // The find bar, for finding alone or with replacing.
    void find();
    void replace();

    // Sheet tools on the current cell or column.
    void sortCurrentColumn(Qt::SortOrder order);
    void toggleFreeze();
    void colorScaleColumn();
    void filterHighlight();
    void importCsv();
    void exportCsv();
    // Files of other spreadsheets on this computer: one opened as a new workbook on the service,
    // titled by its name; the workbook written as .xlsx, .ods or (its current sheet) .csv. What a
    // file could not take is said in the status.
    void openFile();
    void saveCopy();
    // Asks, then deletes the sheet.
    void deleteSheet(int sheet);
    void chartCurrentColumn();
    void insertFunctionDialog();

    // The used area on paper: printed through a preview (Ctrl+P), or written to a PDF file.
    void printSheet();
    void exportPdf();

    // Documents on the service.
    void refreshList(bool openFirst);
    void newDoc();
    void openDoc(const QString &id);
    void save();
    void onDocSelected(int index);
    // Asks for a new title for the open workbook and stores it.
    void renameWorkbook();
    // The workbook list opened, to pick one.
    void chooseWorkbook();
    // F6: the focus to the next of the grid, the formula bar and the ribbon.
    void nextPane();
    // Unsaved changes: the workbook is not in the state last opened or saved.
    bool hasUnsavedChanges() const;
    // Asks Save, Discard or Cancel when there are unsaved changes; true when the caller may go on.
    bool settleUnsavedChanges();
    // Opens a document just made from a file-store import.
    void openImported(const QString &id);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildRibbon();
    void showStatus(const QString &text);
    // The one area to copy or cut, or none (and a status saying why) when the selection is not one.
    std::optional<QRect> singleSelectedArea();
    // Selects the open document's entry in the list, or none while no document is open.
    void showOpenEntry();
    // The questions of the unsaved-work workflow, asked in message boxes.
    UnsavedWork::KeptChoice askAboutKept(const RecoveryStore::Entry &entry);
    UnsavedWork::SettleChoice askToSettle();
    bool askToKeepForLater();
    DocumentLifecycle::ConflictChoice askAboutConflict(const QStringList &cells);
    // Runs a style command on the selection, reporting the edit.
    void restyle(void (SheetModel::*command)(const QList<QRect> &));
    void insertLines(bool rows);
    void deleteLines(bool rows);
    void showMenu(const QPoint &pos);
    // "<workbook title> – Zentoria Vadide", with "*" before it while there are unsaved changes.
    void showTitle();

    SheetModel *model;
    QNetworkAccessManager *net;
    DocumentLifecycle *documents;
    UnsavedWork *work = nullptr;
    SheetGrid *grid = nullptr;
    FrozenRow *frozenRow = nullptr;
    FindBar *findBar = nullptr;
    FormulaBar *formulaBar = nullptr;
    SheetTabs *sheetTabs = nullptr;
    // What to say once a workbook opened from a file is open.
    QString fileNotes;
    // The mark of the last cut made here and the cells it took (which sheet, among which), until a
    // paste moves them.
    QString cutMark;
    QRect cutArea;
    int cutSheet = 0;
    QStringList cutSheets;
    QComboBox *docCombo = nullptr;
    QLabel *statusLabel = nullptr;
    QSpinBox *zoomBox = nullptr;
    QTabWidget *ribbon = nullptr;
};
