// The sheet's data and rules, with no widgets: the cell map (raw texts) and the format map, the
// edit history, what was last opened or saved, and the recompute pass that turns every raw text
// into the text the grid shows. Views listen to its two signals and never hold data of their own.
// Invariant: every change of either map is preceded by record(), which opens its history step,
// and is announced.
#pragma once

#include "dependencies.h"
#include "formula/formula.h"
#include "geometry.h"
#include "valuekind.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class QIODevice;

class SheetModel : public QObject {
    Q_OBJECT

public:
    using Map = QHash<QString, QString>;
    // One history step: for each key of the cell map and of the format map that the step changed,
    // the text it had on the other side of the step (empty for an absent key).
    using Snapshot = std::pair<Map, Map>;

    // Steps kept for undo; the oldest is dropped first.
    static constexpr int kMaxSnapshots = 100;

    explicit SheetModel(QObject *parent = nullptr);
    ~SheetModel() override;

    const Map &cells() const { return cellMap; }
    const Map &formats() const { return formatMap; }
    QString raw(int row, int col) const { return cellMap.value(cellKey(row, col)); }
    Formula &engine() { return *formulaEngine; }

    // A user's edit of one cell: a history step only when the text is new, an announcement always.
    void editCell(int row, int col, const QString &raw);
    // A command's write of one cell (a quick function): always its own history step.
    void writeCell(int row, int col, const QString &raw);
    // The cell's number format word; empty removes it.
    void setFormat(int row, int col, const QString &word);
    // Empties every cell of the areas (x a column, y a row), as one history step; formats stay, as
    // they do when a cell is typed over.
    void clearCells(const QList<QRect> &areas);
    // What a paste wrote, and how much of what was given lay beyond the sheet.
    struct Pasted {
        QRect area;
        int rowsLeftOut = 0;
        int columnsLeftOut = 0;
    };
    // Writes a rectangle of raw texts with its top-left cell at (row, col), as one history step.
    // Short rows count as padded with empty texts, and an empty text empties its cell, so the
    // whole rectangle takes what was given; what lies beyond the sheet is left out.
    Pasted pasteTexts(int row, int col, const QList<QStringList> &texts);
    // Import CSV's rows into the cells, as one history step; returns the number of rows read.
    int importCsv(QIODevice &device);
    // Replaces the cells with an opened document's: no history, nothing unsaved. Formats stay,
    // since they are not part of a document.
    void open(const QJsonObject &content);

    // Replaces the cells with recovered ones as one history step, so they are unsaved and undo
    // returns to what was opened.
    void restore(const Map &cells);

    // Edit history. record() also serves commands that change neither map but must be undone
    // with the grid (a colour scale).
    void record();
    bool undo();
    bool redo();
    const QList<Snapshot> &undoStack() const { return undoSnapshots; }
    const QList<Snapshot> &redoStack() const { return redoSnapshots; }

    // Unsaved changes: what a save would store differs from what was last opened or saved.
    bool hasUnsavedChanges() const;
    // The cells as they will be stored, and the cells as they were stored (a save's outcome).
    QJsonObject workbook() const;
    void markSaved(const Map &stored) { savedCells = stored; }

    // The recompute pass: every position's shown text (a formula's result, rewritten by the
    // cell's number format), in one pass of the engine. A view reads both texts of a position as
    // of the last pass: the shown one to display, the raw one to edit.
    //
    // recompute() evaluates only what the changes since the last pass can reach: the edited
    // positions and every formula reading them, directly or through a range; every other value
    // is taken from the last pass. The result is the full recompute's. It recomputes everything
    // when there is no record yet, or when the last pass came near the engine's bounds, where
    // what a cell gets depends on the work the whole pass spends.
    void recompute();
    void recomputeAll();
    // Row-major positions (row * Geometry::kColumns + column) whose shown text, its kind or the raw
    // text the last recompute changed.
    const QList<int> &changedPositions() const { return changedAt; }
    const QString &shown(int row, int col) const { return shownTexts[row * Geometry::kColumns + col]; }
    const QString &shownRaw(int row, int col) const { return rawTexts[row * Geometry::kColumns + col]; }
    // The kind of the position's value before its number format, as of the last recompute.
    ValueKind shownKind(int row, int col) const { return shownKinds[row * Geometry::kColumns + col]; }
    // From A1 to the last row and the last column that hold a raw text; empty for an empty sheet.
    QRect usedArea() const;
    // The shown texts of an area inside the sheet, one list per row, as of the last recompute.
    QList<QStringList> shownArea(const QRect &area) const;

    // A cell's value as the sheet's tools read it: the raw text or a formula's result, without
    // its number format, so a tool sees 0.5 where the grid may show 50%.
    QString valueText(int row, int col);
    // The value texts of one column from the top, all in one pass of the engine.
    QStringList columnValues(int col);
    // The rows of one column whose value text reads as a number, with that number.
    QList<std::pair<int, double>> columnNumbers(int col);

signals:
    // The maps changed; what the grid shows must be recomputed.
    void changed();
    // The whole sheet was replaced (undo, redo, import, open): the grid starts afresh, so styles
    // that live only on its items go.
    void replaced();

private:
    static void put(Map &map, const QString &key, const QString &text);
    // Writes one text of either map, noting in the newest history step the text it replaces and,
    // for a cell, its position for the next recompute.
    void set(Map &map, const QString &key, const QString &text);
    void noteWritten(const QString &key);
    // Writes the texts of a history step into the maps; returns the step that takes them back.
    Snapshot swapIn(const Snapshot &step);
    // Notes the maps as the pass under way sees them, with no writes since.
    void markPassed();
    // Makes cells the cell map, writing only the keys that differ, within the step under way.
    void assignCells(const Map &cells);
    // Makes cells the cell map: a history step when it differs, an announcement always.
    void replaceCells(const Map &cells);
    QString valueOf(const QString &raw);
    // Evaluates the positions `at` (row-major order) in the pass under way and keeps their texts;
    // false when an evaluation was cut short.
    bool evaluate(const QList<int> &at);
    // The shown texts of `at` with their number formats, noting which changed.
    void show(const QList<int> &at, const QList<int> &rawEdited);
    // What the last pass leaves for the next: which values it may reuse.
    void keepValues(const QList<int> &at);

    Map cellMap;
    Map formatMap;
    Map savedCells; // the cell map as last opened or saved
    QList<Snapshot> undoSnapshots;
    QList<Snapshot> redoSnapshots;
    // Row-major, kRows * kColumns: every position's key, made once, and its texts as of the last
    // recompute.
    QStringList keys;
    QStringList shownTexts;
    QStringList rawTexts;
    QList<ValueKind> shownKinds;
    std::unique_ptr<Formula> formulaEngine;

    // The record of the last pass. Results (formula values before their number format) and the
    // values a later pass may reuse: those that met no cycle cut, the same whoever reads them.
    // recorded is false until a full pass leaves a record the next may build on.
    QStringList results;
    // Each position's result as its kind (shownKinds) was last read from it.
    QStringList kindResults;
    std::vector<Formula::Value> values;
    std::vector<bool> reusable;
    // Whether each position's result is a number the engine wrote, whose kind needs no reading.
    std::vector<bool> numberResults;
    // During an incremental pass, the reusable values the edit cannot reach, which the engine may
    // take as it meets them (Formula::knownSource).
    std::vector<bool> offered;
    Dependencies dependencies;
    Map passFormats; // the format map as of the last pass
    // Positions of the cell map written since the last pass, which a recompute looks at alone;
    // when the whole map was replaced, or a key beyond the sheet written, it looks at every position.
    std::vector<int> written;
    bool allWritten = false;
    bool recorded = false;
    QList<int> changedAt;
};
