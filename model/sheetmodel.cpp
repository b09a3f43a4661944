// The sheet model. A history step holds only the texts its change replaced, so an edit of one cell
// costs the same on a full sheet as on an empty one: a copy of either map, even an implicitly
// shared one, is copied in full by the next write to the live map.
#include "sheetmodel.h"

#include "csv.h"
#include "numberformat.h"
#include "workbook.h"

#include <algorithm>

namespace {
// Beyond this share of the engine's work allowance, a pass is repeated in full next time: near
// the allowance, what a cell gets depends on the work the whole pass spends before it.
constexpr double kTightWorkShare = 0.5;

// The row-major position of a key of the sheet, or -1.
int positionOf(const QString &key)
{
    if (key.size() < 2)
        return -1;
    const int col = key.front().unicode() - u'A';
    bool ok = false;
    const int row = QStringView(key).mid(1).toInt(&ok) - 1;
    if (!ok || col < 0 || col >= Geometry::kColumns || row < 0 || row >= Geometry::kRows)
        return -1;
    return row * Geometry::kColumns + col;
}

bool isFormula(const QString &raw)
{
    return raw.startsWith(QLatin1Char('='));
}
} // namespace

SheetModel::SheetModel(QObject *parent)
    : QObject(parent), formulaEngine(std::make_unique<Formula>()), values(size_t(Geometry::kRows * Geometry::kColumns)),
      reusable(size_t(Geometry::kRows * Geometry::kColumns)),
      numberResults(size_t(Geometry::kRows * Geometry::kColumns)),
      offered(size_t(Geometry::kRows * Geometry::kColumns)), dependencies(Geometry::kRows * Geometry::kColumns)
{
    // Reads the map at call time, so the engine always sees the current cells.
    formulaEngine->cellSource = [this](const QString &key) { return cellMap.value(key); };
    constexpr qsizetype positions = Geometry::kRows * Geometry::kColumns;
    keys.reserve(positions);
    for (int row = 0; row < Geometry::kRows; ++row) {
        for (int col = 0; col < Geometry::kColumns; ++col)
            keys.append(cellKey(row, col));
    }
    shownTexts.resize(positions);
    rawTexts.resize(positions);
    shownKinds.fill(ValueKind::Text, positions);
    results.resize(positions);
    kindResults.resize(positions);
}

SheetModel::~SheetModel() = default;

void SheetModel::put(Map &map, const QString &key, const QString &text)
{
    if (text.isEmpty())
        map.remove(key);
    else
        map.insert(key, text.left(Geometry::kMaxCellText));
}

void SheetModel::set(Map &map, const QString &key, const QString &text)
{
    const QString before = map.value(key);
    if (text.left(Geometry::kMaxCellText) == before)
        return;
    // Every change follows record(), so the newest step is the one under way; the first text a
    // key had in it is what undo restores.
    if (!undoSnapshots.isEmpty()) {
        Map &replaced = &map == &cellMap ? undoSnapshots.last().first : undoSnapshots.last().second;
        if (!replaced.contains(key))
            replaced.insert(key, before);
    }
    put(map, key, text);
    if (&map == &cellMap)
        noteWritten(key);
}

void SheetModel::noteWritten(const QString &key)
{
    const int at = positionOf(key);
    if (at >= 0)
        written.push_back(at);
    else
        allWritten = true;
}

void SheetModel::editCell(int row, int col, const QString &raw)
{
    const QString key = cellKey(row, col);
    if (raw != cellMap.value(key))
        record();
    set(cellMap, key, raw);
    emit changed();
}

void SheetModel::writeCell(int row, int col, const QString &raw)
{
    record();
    set(cellMap, cellKey(row, col), raw);
    emit changed();
}

void SheetModel::markPassed()
{
    passFormats = formatMap;
    written.clear();
    allWritten = false;
}

void SheetModel::setFormat(int row, int col, const QString &word)
{
    record();
    set(formatMap, cellKey(row, col), word);
    emit changed();
}

void SheetModel::assignCells(const Map &cells)
{
    QList<QString> gone;
    for (auto it = cellMap.cbegin(); it != cellMap.cend(); ++it) {
        if (!cells.contains(it.key()))
            gone.append(it.key());
    }
    for (const QString &key : std::as_const(gone))
        set(cellMap, key, QString());
    // A text equal to the present one is left alone, though it may be longer than a written one.
    for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
        if (it.value() != cellMap.value(it.key()))
            set(cellMap, it.key(), it.value());
    }
}

void SheetModel::replaceCells(const Map &cells)
{
    if (cells != cellMap) {
        record();
        assignCells(cells);
    }
    emit changed();
}

void SheetModel::clearCells(const QList<QRect> &areas)
{
    Map cleared = cellMap;
    for (const QRect &area : areas)
        for (int row = area.top(); row <= area.bottom(); ++row)
            for (int col = area.left(); col <= area.right(); ++col)
                cleared.remove(cellKey(row, col));
    replaceCells(cleared);
}

SheetModel::Pasted SheetModel::pasteTexts(int row, int col, const QList<QStringList> &texts)
{
    qsizetype width = 0;
    for (const QStringList &line : texts)
        width = std::max(width, line.size());
    const int rows = int(std::min<qsizetype>(texts.size(), Geometry::kRows - row));
    const int cols = int(std::min<qsizetype>(width, Geometry::kColumns - col));
    Map pasted = cellMap;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            put(pasted, cellKey(row + r, col + c), texts[r].value(c));
    replaceCells(pasted);
    return {QRect(col, row, cols, rows), int(texts.size()) - rows, int(width) - cols};
}

int SheetModel::importCsv(QIODevice &device)
{
    record();
    Map imported = cellMap;
    const int rows = Csv::importInto(device, imported);
    assignCells(imported);
    emit replaced();
    return rows;
}

void SheetModel::open(const QJsonObject &content)
{
    undoSnapshots.clear();
    redoSnapshots.clear();
    cellMap = Workbook::read(content);
    allWritten = true;
    savedCells = cellMap;
    emit replaced();
}

void SheetModel::restore(const Map &cells)
{
    record();
    Map restored;
    for (auto it = cells.cbegin(); it != cells.cend(); ++it)
        put(restored, it.key(), it.value());
    assignCells(restored);
    emit replaced();
}

void SheetModel::record()
{
    undoSnapshots.append(Snapshot());
    if (undoSnapshots.size() > kMaxSnapshots)
        undoSnapshots.removeFirst();
    redoSnapshots.clear();
}

SheetModel::Snapshot SheetModel::swapIn(const Snapshot &step)
{
    Snapshot replaced;
    for (auto it = step.first.cbegin(); it != step.first.cend(); ++it) {
        replaced.first.insert(it.key(), cellMap.value(it.key()));
        put(cellMap, it.key(), it.value());
        noteWritten(it.key());
    }
    for (auto it = step.second.cbegin(); it != step.second.cend(); ++it) {
        replaced.second.insert(it.key(), formatMap.value(it.key()));
        put(formatMap, it.key(), it.value());
    }
    return replaced;
}

bool SheetModel::undo()
{
    if (undoSnapshots.isEmpty())
        return false;
    redoSnapshots.append(swapIn(undoSnapshots.takeLast()));
    emit replaced();
    return true;
}

bool SheetModel::redo()
{
    if (redoSnapshots.isEmpty())
        return false;
    // Redo does not trim: undo and redo only move steps between the stacks.
    undoSnapshots.append(swapIn(redoSnapshots.takeLast()));
    emit replaced();
    return true;
}

bool SheetModel::hasUnsavedChanges() const
{
    // Compared as stored, so an emptied cell and an absent one are the same.
    return Workbook::write(cellMap) != Workbook::write(savedCells);
}

QJsonObject SheetModel::workbook() const
{
    return Workbook::write(cellMap);
}

QString SheetModel::valueOf(const QString &raw)
{
    return raw.startsWith(QLatin1Char('=')) ? formulaEngine->eval(raw) : raw;
}

QString SheetModel::valueText(int row, int col)
{
    return valueOf(cellMap.value(cellKey(row, col)));
}

void SheetModel::recompute()
{
    if (!recorded) {
        recomputeAll();
        return;
    }
    changedAt.clear();
    QList<int> edited;
    {
        const auto look = [&](int at) {
            const QString raw = cellMap.value(keys[at]);
            if (raw != rawTexts[at]) {
                rawTexts[at] = raw;
                edited.append(at);
                dependencies.setReads(at, isFormula(raw) ? formulaEngine->cellsRead(raw) : QList<Formula::Area>());
            }
        };
        if (allWritten) {
            for (int at = 0; at < keys.size(); ++at)
                look(at);
        } else {
            for (int at : written)
                look(at);
        }
    }
    QList<int> reformatted;
    if (!formatMap.isSharedWith(passFormats)) {
        for (const Map *map : {&formatMap, &passFormats}) {
            for (auto it = map->cbegin(); it != map->cend(); ++it) {
                const int at = positionOf(it.key());
                if (at >= 0 && formatMap.value(it.key()) != passFormats.value(it.key()))
                    reformatted.append(at);
            }
        }
    }
    markPassed();
    if (edited.isEmpty() && reformatted.isEmpty())
        return;

    const QList<int> affected = dependencies.reach(edited);
    bool whole;
    {
        Formula::Pass pass(*formulaEngine);
        offered = reusable;
        for (int at : affected)
            offered[at] = false;
        // The last pass's values that the edits leave as they were, taken only by the formulas
        // that read them. Offered in this pass alone: a full pass would only ask in vain.
        formulaEngine->knownSource = [this](const QString &key, int row, int col) -> const Formula::Value * {
            const int at = row < 0
                ? positionOf(key)
                : (row < Geometry::kRows && col < Geometry::kColumns ? row * Geometry::kColumns + col : -1);
            return at >= 0 && offered[at] ? &values[at] : nullptr;
        };
        whole = evaluate(affected) && formulaEngine->passWorkShare() <= kTightWorkShare;
        if (whole)
            keepValues(affected);
        formulaEngine->knownSource = nullptr;
    }
    // A full pass gives each cell what the whole pass leaves it; the pass above may have given
    // the cut cell more or less.
    if (!whole) {
        recomputeAll();
        return;
    }
    // The reach comes in order of position; only reformatted positions need merging into it.
    QList<int> shown = affected;
    if (!reformatted.isEmpty()) {
        shown += reformatted;
        std::sort(shown.begin(), shown.end());
        shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    }
    show(shown, edited);
}

void SheetModel::recomputeAll()
{
    // The raw texts and what they read are as the last pass left them when the map is the one it saw.
    const bool sameCells = recorded && written.empty() && !allWritten;
    QList<int> all;
    all.reserve(keys.size());
    for (int at = 0; at < keys.size(); ++at) {
        all.append(at);
        if (sameCells)
            continue;
        const QString raw = cellMap.value(keys[at]);
        if (raw != rawTexts[at] || !recorded)
            dependencies.setReads(at, isFormula(raw) ? formulaEngine->cellsRead(raw) : QList<Formula::Area>());
        rawTexts[at] = raw;
    }
    markPassed();
    changedAt.clear();
    {
        Formula::Pass pass(*formulaEngine);
        recorded = evaluate(all) && formulaEngine->passWorkShare() <= kTightWorkShare;
        keepValues(all);
    }
    // Every position counts as changed: a full pass also serves a grid that starts afresh.
    show(all, all);
}

bool SheetModel::evaluate(const QList<int> &at)
{
    bool whole = true;
    for (int i : at) {
        const QString &raw = rawTexts[i];
        if (isFormula(raw)) {
            results[i] = formulaEngine->evalCell(keys[i], raw);
            whole = whole && !formulaEngine->lastWasCut();
            numberResults[i] = formulaEngine->lastWasNumber();
        } else {
            results[i] = raw;
            numberResults[i] = false;
        }
    }
    return whole;
}

void SheetModel::keepValues(const QList<int> &at)
{
    // A number or text that a formula read is kept as well: reading it again means a lookup of
    // its text and a conversion, for every edit of a sheet whose formulas sum long columns.
    for (int i : at) {
        const Formula::Value *value = rawTexts[i].isEmpty()
            ? nullptr
            : formulaEngine->remembered(keys[i], i / Geometry::kColumns, i % Geometry::kColumns);
        reusable[i] = value != nullptr;
        values[i] = value ? *value : Formula::Value();
    }
}

void SheetModel::show(const QList<int> &at, const QList<int> &rawEdited)
{
    std::vector<bool> edited(keys.size(), false);
    for (int i : rawEdited)
        edited[i] = true;
    for (int i : at) {
        QString shown = results[i];
        // Reading a kind parses the text as a number; a result the pass left as it was keeps its kind.
        const bool newResult = shown != kindResults[i];
        // A number the engine wrote is a number, unless it is the error of one too large to write.
        const ValueKind kind = !newResult ? shownKinds[i]
            : numberResults[i]            ? (shown == Formula::Error::num() ? ValueKind::Error : ValueKind::Number)
                                          : kindOf(shown);
        if (newResult)
            kindResults[i] = shown;
        const auto format = formatMap.constFind(keys[i]);
        if (format != formatMap.cend())
            shown = NumberFormat::apply(*format, shown);
        // A number format can show a number and a text alike, so the kind is compared apart.
        if (edited[i] || shown != shownTexts[i] || kind != shownKinds[i]) {
            shownTexts[i] = shown;
            shownKinds[i] = kind;
            changedAt.append(i);
        }
    }
}

QRect SheetModel::usedArea() const
{
    int lastRow = -1;
    int lastCol = -1;
    for (int at = 0; at < keys.size(); ++at) {
        if (cellMap.value(keys[at]).isEmpty())
            continue;
        lastRow = std::max(lastRow, at / Geometry::kColumns);
        lastCol = std::max(lastCol, at % Geometry::kColumns);
    }
    return lastRow < 0 ? QRect() : QRect(0, 0, lastCol + 1, lastRow + 1);
}

QList<QStringList> SheetModel::shownArea(const QRect &area) const
{
    QList<QStringList> rows;
    for (int row = area.top(); row <= area.bottom(); ++row) {
        QStringList line;
        for (int col = area.left(); col <= area.right(); ++col)
            line << shown(row, col);
        rows << line;
    }
    return rows;
}

QStringList SheetModel::columnValues(int col)
{
    QStringList values;
    Formula::Pass pass(*formulaEngine);
    for (int row = 0; row < Geometry::kRows; ++row)
        values.append(valueText(row, col));
    return values;
}

QList<std::pair<int, double>> SheetModel::columnNumbers(int col)
{
    QList<std::pair<int, double>> numbers;
    const QStringList values = columnValues(col);
    for (int row = 0; row < values.size(); ++row) {
        bool ok = false;
        const double number = values[row].toDouble(&ok);
        if (ok)
            numbers.append({row, number});
    }
    return numbers;
}
