// The workbook's data and rules, with no widgets: its sheets (each with its raw texts, number
// formats, cell styles and column widths), what the document holds besides (kept to be written
// back), the edit history, which state was last opened or saved, and the recompute pass that
// turns every raw text of every sheet into the text a view shows. One sheet is the current one:
// the cell commands and the view's reads are of it. Views listen to its signals and hold no data
// of their own.
// Invariant: every change is made inside a Change, which opens its history step, recomputes what
// the change can reach and announces which positions now show something else.
#pragma once

#include "cellstyle.h"
#include "dependencies.h"
#include "formula/formula.h"
#include "geometry.h"
#include "rearrange.h"
#include "search.h"
#include "valuekind.h"
#include "workbook.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QIODevice;

class SheetModel : public QObject {
    Q_OBJECT

public:
    using Map = QHash<QString, QString>;
    using Styles = QHash<QString, CellStyle>;

    // What a step changed on one sheet: for each key, what it held on the other side of the step
    // (empty text, no format, a plain style, no other keys or the default width for an absent one).
    struct SheetChanges {
        Map cells;
        Map formats;
        Styles styles;
        QHash<QString, QJsonObject> extras;
        QHash<int, int> widths;
        std::optional<QJsonObject> rest; // the sheet's other parts (Workbook::Data::rest)

        bool isEmpty() const
        {
            return cells.isEmpty() && formats.isEmpty() && styles.isEmpty() && extras.isEmpty() && widths.isEmpty()
                && !rest;
        }
    };
    // The sheets in order, by the numbers the model gives them (which never change while it
    // holds the workbook), with their names and the current one.
    struct Layout {
        QList<int> order;
        QStringList names;
        int current = 0;
    };
    // One history step: what it changed on each sheet (by the sheet's number), on the rest of
    // the document and in the layout of the sheets, each as it is on the other side of the step,
    // and the state the workbook is in there.
    struct Step {
        QHash<int, SheetChanges> sheets;
        std::optional<QJsonObject> rest;
        std::optional<Layout> layout;
        quint64 state = 0;
        // A step of one column's width alone, which the next width of that column on that sheet
        // joins, so that dragging a column's edge is one step.
        int widthOf = -1;
        int widthSheet = -1;

        bool isEmpty() const
        {
            return std::all_of(sheets.cbegin(), sheets.cend(), [](const SheetChanges &c) { return c.isEmpty(); })
                && !rest && !layout;
        }
    };

    // Steps kept for undo; the oldest is dropped first.
    static constexpr int kMaxSteps = 100;
    // Positions of one sheet.
    static constexpr int kCells = Geometry::kRows * Geometry::kColumns;

    explicit SheetModel(QObject *parent = nullptr);
    ~SheetModel() override;

    // The current sheet's data.
    const Map &cells() const { return current().cells; }
    const Map &formats() const { return current().formats; }
    const Styles &styles() const { return current().styles; }
    QString raw(int row, int col) const { return current().cells.value(cellKey(row, col)); }
    QString format(int row, int col) const { return current().formats.value(cellKey(row, col)); }
    CellStyle style(int row, int col) const { return current().styles.value(cellKey(row, col)); }
    // A column's width in pixels, or 0 for the view's default.
    int columnWidth(int col) const { return current().widths.value(col); }
    Formula &engine() { return *formulaEngine; }

    // The sheets, by their place in the workbook's order.
    int sheetCount() const { return int(tabs.size()); }
    QStringList sheetNames() const;
    int currentSheet() const { return layout.current; }
    // Shows another sheet: not a change of the workbook, and no step of the history.
    void setCurrentSheet(int sheet);
    // A new empty sheet after the last, named by Workbook::newSheetName, made the current one;
    // false, adding none, when the workbook has Workbook::kMaxSheets already.
    bool addSheet();
    // What is wrong with a name for the sheet, if anything: none, empty, another sheet's name
    // without regard to case, or holding a character a reference to it could not hold.
    enum class NameProblem { None, Empty, Taken, BadCharacter };
    NameProblem nameProblem(int sheet, const QString &name) const;
    // Renames the sheet and every reference to it in every formula, as one step; false, changing
    // nothing, when the name has a problem. Spaces around the name are dropped.
    bool renameSheet(int sheet, const QString &name);
    // Deletes the sheet, every reference to it becoming #REF!, as one step; false for the last one.
    bool removeSheet(int sheet);
    // Moves the sheet to the place `to` among the others, as one step.
    void moveSheet(int from, int to);

    // A user's edit of one cell: a history step only when the text is new, an announcement always.
    void editCell(int row, int col, const QString &raw);
    // What a user typed into a cell, read as spreadsheets read it (Input::understood): "10%" is
    // stored as 0.1 with the percent format. Otherwise as editCell.
    void enterCell(int row, int col, const QString &typed);
    // AutoSum and its kin: name (SUM, AVERAGE, ...) over the numbers the user means, as one step.
    // With a rectangle of several cells selected, a call over each of its columns below it (or, for
    // one row, over the row to its right); with one cell, a call in it over the numbers right above
    // it (or else to its left). Returns the cells written.
    QRect quickFunction(const QString &name, const QRect &selection);
    // A command's write of one cell (a quick function): always its own history step.
    void writeCell(int row, int col, const QString &raw);
    // The number format word of every cell of the areas (x a column, y a row); empty removes it.
    void setFormat(const QList<QRect> &areas, const QString &word);
    void setFormat(int row, int col, const QString &word) { setFormat({QRect(col, row, 1, 1)}, word); }
    // Styles of every cell of the areas, as one step each. A toggle follows the first cell of the
    // first area: bold there makes every cell plain, and the other way round.
    void toggleBold(const QList<QRect> &areas);
    void toggleItalic(const QList<QRect> &areas);
    void toggleUnderline(const QList<QRect> &areas);
    // nullopt takes the colour away.
    void setFill(const QList<QRect> &areas, std::optional<quint32> rgb);
    void setFontColor(const QList<QRect> &areas, std::optional<quint32> rgb);
    // Fills some cells, each its own colour, as one step (a colour scale).
    void setFills(const QHash<QString, quint32> &fills);
    // A column's width in pixels; 0 returns it to the view's default. Widths set one after another
    // on one column make one step.
    void setColumnWidth(int col, int width);

    // Empties every cell of the areas, as one history step; formats and styles stay, as they do
    // when a cell is typed over.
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
    // The block of data around a cell, bounded by empty rows and columns (Sorting::region).
    QRect dataRegion(int row, int col) const;
    // Orders the rows of area by their values in column col, as one history step that moves each
    // row's texts, formats and styles together; a formula moved down or up reads from cells moved
    // as far, its "$" parts aside. With findHeader, a first row that is a header stays.
    void sortRows(QRect area, int col, Qt::SortOrder direction, bool findHeader);

    // Cells moved about as a whole, each one history step (Rearrange).
    Rearrange::Block copyBlock(const QRect &area) const;
    // A copied block pasted with its top-left cell at (row, col), its formulas shifted as far as
    // the block moved; returns the area written and how much of the block lay beyond the sheet.
    Pasted pasteBlock(int row, int col, const Rearrange::Block &block);
    // Cut and paste: the cells of from moved to have their top-left cell at (row, col).
    void moveCells(const QRect &from, int row, int col);
    // The first row of area copied over the rest of it (fill down), or the first column (right).
    void fillDown(const QRect &area);
    void fillRight(const QRect &area);
    // The fill handle: source extended over target, which reaches further down or right.
    void extend(const QRect &source, const QRect &target);
    // Rows or columns inserted before `at`; false, changing nothing, when a text would be pushed
    // beyond the sheet.
    bool insertLines(Rearrange::Axis axis, int at, int count);
    void removeLines(Rearrange::Axis axis, int at, int count);

    // Find and replace: the positions (row-major) whose value shown, or formula as written, matches.
    QList<int> find(const QString &needle, const Search::Options &options) const;
    // Replaces every match in the cells' raw texts (a value shown by a formula is not replaced),
    // as one step; returns how many were replaced.
    int replaceAll(const QString &needle, const QString &replacement, const Search::Options &options);
    // The same in one cell; false when it holds no match.
    bool replaceAt(int row, int col, const QString &needle, const QString &replacement, const Search::Options &options);
    // Import CSV's rows into the cells, as one history step; returns the number of rows read.
    int importCsv(QIODevice &device);

    // Replaces the whole workbook with an opened document's content: no history, nothing unsaved,
    // the first sheet current.
    void open(const QJsonObject &content);
    // Makes the workbook content's as one history step, so that it is unsaved and undo returns to
    // what was there (kept work restored, a merge with another device's version).
    void restore(const QJsonObject &content);
    // The workbook as it will be stored: its sheets and everything else the document held.
    QJsonObject workbook() const;
    // Whether the workbook holds something that this program does not show.
    bool hasHiddenParts() const;

    // Edit history.
    bool undo();
    bool redo();
    const QList<Step> &undoStack() const { return undoSteps; }
    const QList<Step> &redoStack() const { return redoSteps; }

    // Every state the workbook takes has its own number; undo and redo return to earlier ones.
    quint64 state() const { return stateId; }
    // Counts every change and every announcement, so a listener can tell whether any came since.
    quint64 changeCount() const { return changes; }
    // Unsaved changes: the workbook is not in the state last opened or stored.
    bool hasUnsavedChanges() const { return stateId != savedStateId; }
    // A save stored the workbook as it was in state.
    void markSaved(quint64 state) { savedStateId = state; }

    // The recompute pass: every position's shown text (a formula's result, rewritten by the
    // cell's number format), in one pass of the engine. A view reads both texts of a position as
    // of the last pass: the shown one to display, the raw one to edit. The model recomputes after
    // each of its own changes; these are for callers that want it again.
    //
    // recompute() evaluates only what the changes since the last pass can reach: the edited
    // positions and every formula reading them, directly or through a range; every other value
    // is taken from the last pass. The result is the full recompute's. It recomputes everything
    // when there is no record yet, or when the last pass came near the engine's bounds, where
    // what a cell gets depends on the work the whole pass spends.
    void recompute();
    void recomputeAll();
    // A full recompute, announced: what a user asks for to be sure every value is current.
    void recalculate();
    // Positions of the workbook (sheet * kCells + row * Geometry::kColumns + column) whose shown
    // text, its kind or the raw text the last recompute changed.
    const QList<int> &changedPositions() const { return changedAt; }
    // The current sheet's position's texts.
    const QString &shown(int row, int col) const { return shownTexts[at(row, col)]; }
    const QString &shownRaw(int row, int col) const { return rawTexts[at(row, col)]; }
    // The kind of the position's value before its number format, as of the last recompute.
    ValueKind shownKind(int row, int col) const { return shownKinds[at(row, col)]; }
    // The position's value as the sheet's tools read it, without its number format: the raw text
    // or the formula's result, so a tool sees 0.5 where the grid may show 50%.
    const QString &valueText(int row, int col) const { return results[at(row, col)]; }
    // The shown text of a cell of any sheet.
    const QString &shownOn(int sheet, int row, int col) const
    {
        return shownTexts[sheet * kCells + row * Geometry::kColumns + col];
    }
    // From A1 to the last row and the last column that hold a raw text; empty for an empty sheet.
    QRect usedArea() const;
    // The shown texts of an area inside the sheet, one list per row, as of the last recompute.
    QList<QStringList> shownArea(const QRect &area) const;
    // The raw texts of an area inside the sheet, one list per row.
    QList<QStringList> rawArea(const QRect &area) const;
    // The value texts of one column from the top.
    QStringList columnValues(int col) const;
    // The rows of one column whose value is a number, with that number.
    QList<std::pair<int, double>> columnNumbers(int col) const;

signals:
    // Something changed, or a command ran that might have; the model has recomputed.
    void changed();
    // These positions of the current sheet (row-major) show something else now: a text, its kind
    // or its style.
    void shownChanged(const QList<int> &positions);
    // Many cells changed at once (undo, redo, an import, an open, another sheet shown): marks a
    // view keeps on positions of its own no longer belong to them.
    void replaced();
    // A column of the current sheet has another width.
    void columnWidthChanged(int col);
    // The sheets' names, their order, their number or the current one changed.
    void sheetsChanged();

private:
    class Change;
    friend class Change;

    const Workbook::Data &current() const { return *tabs[size_t(layout.current)]; }
    int currentId() const { return layout.order[layout.current]; }
    // A position of the current sheet in the workbook's.
    int at(int row, int col) const { return layout.current * kCells + row * Geometry::kColumns + col; }
    // The place of the sheet with this number in the order, or -1 for a deleted one.
    int tabOf(int id) const { return int(layout.order.indexOf(id)); }
    // The position in the workbook of a key of the sheet with this number, or -1.
    int positionIn(int id, const QString &key) const;

    static void put(Map &map, const QString &key, const QString &text);
    // The writes of a change to the sheet with this number, each noting in the step under way
    // what it replaces.
    SheetChanges *replacedOn(int id);
    void setCell(int id, const QString &key, const QString &text);
    void setFormatOf(int id, const QString &key, const QString &word);
    void setStyle(int id, const QString &key, const CellStyle &style);
    void setExtra(int id, const QString &key, const QJsonObject &extra);
    void setWidth(int id, int col, int width);
    void setSheetRest(int id, const QJsonObject &rest);
    void setRest(const QJsonObject &rest);
    // The sheets' order, names and current one.
    void setLayout(const Layout &next);
    // The sheets as the layout now has them: the engine's sheets, the positions of the pass.
    void placeSheets();
    // Writes the sheet's data over the sheet with this number, within the step under way.
    void assign(int id, const Workbook::Data &data);
    // The current sheet as data, and data made the current sheet as one step announcing many cells.
    Workbook::Data data() const;
    void rearrange(const Workbook::Data &next);
    // As rearrange, with every formula of the other sheets passed through rewrite, which is given
    // the scope of a formula outside the changed sheet.
    void rearrange(const Workbook::Data &next, const std::function<QString(const QString &)> &rewriteElsewhere);
    // Every formula of every sheet passed through rewrite, within the step under way.
    void rewriteFormulas(const std::function<QString(int id, const QString &formula)> &rewrite);
    Workbook::Book book() const;
    // Replaces the matches in the raw text at a position, within the step under way.
    int replaceIn(int at, const QString &needle, const QString &replacement, const Search::Options &options);
    // Makes cells the current sheet's cell map, writing only the keys that differ, within the
    // step under way.
    void assignCells(int id, const Map &cells);
    void restyle(const QList<QRect> &areas, const std::function<void(CellStyle &)> &change);
    void toggle(const QList<QRect> &areas, bool CellStyle::*flag);
    // Writes the values of a history step into the workbook; returns the step that takes them back.
    Step swapIn(const Step &step);
    // Recomputes and tells the views what the change did.
    void announce(bool many);
    // The raw text at a position of the workbook.
    QString rawAt(int at) const;
    // Notes the cells as the pass under way sees them, with no writes since.
    void markPassed();
    // Evaluates the positions `at` (row-major order) in the pass under way and keeps their texts;
    // false when an evaluation was cut short.
    bool evaluate(const QList<int> &at);
    // The shown texts of `at` with their number formats, noting which changed.
    void show(const QList<int> &at, const QList<int> &rawEdited);
    // What the last pass leaves for the next: which values it may reuse.
    void keepValues(const QList<int> &at);

    // Every sheet the model has held since the workbook was opened, by its number: those the
    // layout leaves out were deleted, and stay for undo to bring back.
    std::map<int, Workbook::Data> store;
    Layout layout;
    int nextId = 0;
    // The sheets of the layout, in order.
    std::vector<Workbook::Data *> tabs;
    QJsonObject restContent;
    bool sheetsMoved = false; // the change under way changed the layout's sheets or names
    bool currentMoved = false; // ... or showed another sheet
    QList<Step> undoSteps;
    QList<Step> redoSteps;
    quint64 stateId = 0;
    quint64 savedStateId = 0;
    quint64 lastStateId = 0; // the newest number given to a state
    quint64 changes = 0;
    quint64 widthJoinsAt = 0; // changes when the last width step was made or joined
    Step *stepUnderWay = nullptr;
    QList<int> restyled; // positions whose style the change under way touched

    // By position of the workbook, kCells for each sheet: every position's key in the engine
    // (Formula::sheetKey), made when the sheets are placed, and its texts as of the last recompute.
    QStringList keys;
    QStringList shownTexts;
    QStringList rawTexts;
    QList<ValueKind> shownKinds;
    std::unique_ptr<Formula> formulaEngine;

    // The record of the last pass. Results (formula values before their number format, with their
    // kinds) and the values a later pass may reuse: those that met no cycle cut, the same whoever
    // reads them. recorded is false until a full pass leaves a record the next may build on.
    QStringList results;
    QList<ValueKind> resultKinds;
    std::vector<Formula::Value> values;
    std::vector<bool> reusable;
    // During an incremental pass, the reusable values the edit cannot reach, which the engine may
    // take as it meets them (Formula::knownSource).
    std::vector<bool> offered;
    // Whether each position's result came from a formula, whose result kind the engine gave.
    std::vector<bool> formulaResults;
    Dependencies dependencies;
    QList<int> reformatted; // positions whose format was written since the last pass
    // Positions of the cell map written since the last pass, which a recompute looks at alone;
    // when the whole map was replaced, or a key beyond the sheet written, it looks at every position.
    std::vector<int> written;
    bool allWritten = false;
    bool recorded = false;
    QList<int> changedAt;
};
