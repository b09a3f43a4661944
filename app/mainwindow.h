// The program's one top-level window: a view of the sheet model and the wiring of every command.
// The model holds the sheet's data, the document lifecycle knows where the workbook stands on the
// service, and the sheet tools do the work; the window turns user actions into calls on them and
// shows their outcomes in the grid and the status label. It holds no data of its own.
#pragma once

#include "cloud/documentlifecycle.h"
#include "cloud/recoverystore.h"

#include <QMainWindow>
#include <QString>

#include <QRect>

#include <functional>
#include <optional>

class FrozenRow;
class QCloseEvent;
class QComboBox;
class QLabel;
class QNetworkAccessManager;
class QTimer;
class QTableWidgetItem;
class SheetGrid;
class SheetModel;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Cell store: the current cell's item (made when missing) and the handler of a user's edit.
    QTableWidgetItem *curItem();
    void onItemChanged(QTableWidgetItem *item);

    // Display recompute: the grid's texts from the model; reloadGrid also drops every item first,
    // so styles go with a sheet that was replaced.
    void recomputeDisplay();
    void reloadGrid();
    void setFmt(const QString &word);
    void insertFn(const QString &text);

    // Edit history.
    void undo();
    void redo();

    // Everyday editing of the selection: empty its cells, put it on the system clipboard (cut
    // empties it too), or paste a rectangle from the current cell. Each change is one history step.
    void clearSelection();
    void copySelection();
    void cutSelection();
    void paste();

    // Sheet tools on the current cell or column.
    void sortCurrentColumn(Qt::SortOrder order);
    void toggleFreeze();
    void colorScaleColumn();
    void filterHighlight();
    void importCsv();
    void exportCsv();
    void chartCurrentColumn();
    void insertFunctionDialog();

    // Documents on the service.
    void refreshList(bool openFirst);
    void newDoc();
    void openDoc(const QString &id);
    void save();
    void onDocSelected(int index);
    // Unsaved changes: what Save would store differs from what was last opened or saved.
    bool hasUnsavedChanges() const;
    // Asks Save, Discard or Cancel when there are unsaved changes; true when the caller may go on
    // (Save then only once the cells are stored).
    bool settleUnsavedChanges();
    // Save, then done(stored) once the outcome is known.
    void saveThen(std::function<void(bool)> done);
    // Opens a document just made from a file-store import.
    void openImported(const QString &id);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    enum class Settled { GoOn, Cancelled, SaveFailed };
    // The unsaved-changes question and its outcome; settleUnsavedChanges is its yes-or-no form.
    Settled settle();
    // Writes the sheet's unsaved edits to the recovery store, unless the user discarded them.
    void keepUnsaved();
    // Writes them whatever the state; false, with the reason in the status, when it could not.
    bool keepNow();
    // Kept work: offered at start-up (the newest entry) and when its document is opened.
    void offerKeptWork();
    void offerKeptFor(const QString &docId);
    enum class KeptChoice { Restore, Discard, Later };
    KeptChoice askAboutKept(const RecoveryStore::Entry &entry);
    void restoreKept(const RecoveryStore::Entry &entry);
    DocumentLifecycle::ConflictChoice askAboutConflict();
    QWidget *buildRibbon();
    void showStatus(const QString &text);
    // The one area to copy or cut, or none (and a status saying why) when the selection is not one.
    std::optional<QRect> singleSelectedArea();
    // Selects the open document's entry in the list, or none while no document is open.
    void showOpenEntry();

    SheetModel *model;
    QNetworkAccessManager *net;
    DocumentLifecycle *documents;
    SheetGrid *grid = nullptr;
    FrozenRow *frozenRow = nullptr;
    QComboBox *docCombo = nullptr;
    QLabel *statusLabel = nullptr;
    RecoveryStore recovery;
    QTimer *recoveryTimer = nullptr;
    quint64 sheetChanges = 0; // the model's announcements so far
    std::optional<quint64> discardedAt; // sheetChanges when the user last chose Discard
    std::optional<RecoveryStore::Entry> pendingRestore; // kept work waiting for its document to open
    QString noOfferFor; // a document just opened in place of edits that were set aside
};
