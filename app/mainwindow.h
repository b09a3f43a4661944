// The program's one top-level window. It owns the sheet's data (the cell map, the format map,
// the edit history, the open document's id) and the formula engine; widgets go with it through
// Qt's parent-child ownership. Each member function lives in the file of the subsystem that owns
// it: the frame here, cell editing and recompute in sheet/, documents in cloud/.
#pragma once

#include "formula.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

class QCloseEvent;
class QComboBox;
class QLabel;
class QNetworkAccessManager;
class QTableView;
class QTableWidget;
class QTableWidgetItem;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    using Map = QHash<QString, QString>;
    using Snapshot = std::pair<Map, Map>; // cell map, format map

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    // Ribbon and commands.
    QWidget *buildRibbon();
    void insertFn(const QString &text);

    // Cell store.
    QTableWidgetItem *curItem();
    void onItemChanged(QTableWidgetItem *item);

    // Display recompute and number formats.
    void recomputeDisplay();
    void setFmt(const QString &word);

    // Edit history.
    void record();
    void undo();
    void redo();

    // Sort and frozen top row.
    void sortCurrentColumn(Qt::SortOrder order);
    void toggleFreeze();
    void updateFrozenGeometry();

    // Colour scale and match highlight.
    void colorScaleColumn();
    void filterHighlight();

    // CSV import.
    void importCsv();

    // Chart of the current column.
    void chartCurrentColumn();

    // Insert-function dialog.
    void insertFunctionDialog();

    // Documents on the service.
    QString base() const;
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

public:
    QList<Snapshot> undoStack;
    QList<Snapshot> redoStack;
    QNetworkAccessManager *net = nullptr;
    QTableWidget *grid = nullptr;
    QTableView *frozenView = nullptr;
    QComboBox *docCombo = nullptr;
    QLabel *statusLabel = nullptr;
    QString docId;
    Map cells;
    Map formats;
    Map savedCells; // the cell map as last opened or saved
    std::unique_ptr<Formula> engine;
    bool suppressItemChanged = false;
};
