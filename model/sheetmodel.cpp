// The sheet model. A history step holds only the texts its change replaced, so an edit of one cell
// costs the same on a full sheet as on an empty one: a copy of either map, even an implicitly
// shared one, is copied in full by the next write to the live map.
#include "sheetmodel.h"

#include "csv.h"
#include "input.h"
#include "numberformat.h"
#include "sorting.h"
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

// Opens a history step for one change (unless told not to), and on leaving drops the step if the
// change wrote nothing, gives the workbook its new state otherwise, and announces the change.
class SheetModel::Change {
public:
    // A forced step is kept even when the change wrote nothing: a command the user gave (a quick
    // function, a number format) is one step of the history whatever it found.
    enum class Kind { OneStep, ForcedStep, NoStep };
    explicit Change(SheetModel &model, bool many = false, Kind kind = Kind::OneStep)
        : model(model), many(many), forced(kind == Kind::ForcedStep)
    {
        if (kind == Kind::NoStep)
            return;
        model.undoSteps.append(Step());
        model.undoSteps.last().state = model.stateId;
        model.stepUnderWay = &model.undoSteps.last();
    }
    ~Change()
    {
        if (model.stepUnderWay) {
            model.stepUnderWay = nullptr;
            if (model.undoSteps.last().isEmpty() && !forced) {
                model.undoSteps.removeLast();
            } else {
                model.redoSteps.clear();
                if (model.undoSteps.size() > kMaxSteps)
                    model.undoSteps.removeFirst();
                model.stateId = ++model.lastStateId;
            }
        }
        model.announce(many);
    }
    Change(const Change &) = delete;
    Change &operator=(const Change &) = delete;

private:
    SheetModel &model;
    bool many;
    bool forced;
};

SheetModel::SheetModel(QObject *parent)
    : QObject(parent), formulaEngine(std::make_unique<Formula>()), values(size_t(Geometry::kRows * Geometry::kColumns)),
      reusable(size_t(Geometry::kRows * Geometry::kColumns)), offered(size_t(Geometry::kRows * Geometry::kColumns)),
      formulaResults(size_t(Geometry::kRows * Geometry::kColumns)), dependencies(Geometry::kRows * Geometry::kColumns)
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
    resultKinds.fill(ValueKind::Text, positions);
    restContent = Workbook::read(Workbook::empty()).rest;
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
    // The first value a key had in the step under way is what undo restores.
    if (stepUnderWay) {
        Map &replaced = &map == &cellMap ? stepUnderWay->cells : stepUnderWay->formats;
        if (!replaced.contains(key))
            replaced.insert(key, before);
    }
    put(map, key, text);
    if (&map == &cellMap)
        noteWritten(key);
}

namespace {
// Writes value under key (a value that stands for nothing removes the key), noting in replaced what
// the key held first in the step under way; false when the value was there already.
template<typename Key, typename Value>
bool writeInto(QHash<Key, Value> &map, QHash<Key, Value> *replaced, const Key &key, const Value &value, bool absent)
{
    const Value before = map.value(key);
    if (value == before)
        return false;
    if (replaced && !replaced->contains(key))
        replaced->insert(key, before);
    if (absent)
        map.remove(key);
    else
        map.insert(key, value);
    return true;
}
} // namespace

void SheetModel::setStyle(const QString &key, const CellStyle &style)
{
    if (!writeInto(styleMap, stepUnderWay ? &stepUnderWay->styles : nullptr, key, style, style.isPlain()))
        return;
    const int at = positionOf(key);
    if (at >= 0)
        restyled.append(at);
}

void SheetModel::setExtra(const QString &key, const QJsonObject &extra)
{
    writeInto(extraMap, stepUnderWay ? &stepUnderWay->extras : nullptr, key, extra, extra.isEmpty());
}

void SheetModel::setWidth(int col, int width)
{
    if (writeInto(widthMap, stepUnderWay ? &stepUnderWay->widths : nullptr, col, width, width <= 0))
        emit columnWidthChanged(col);
}

void SheetModel::setRest(const QJsonObject &rest)
{
    if (rest == restContent)
        return;
    if (stepUnderWay && !stepUnderWay->rest)
        stepUnderWay->rest = restContent;
    restContent = rest;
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
    const Change change(*this);
    set(cellMap, cellKey(row, col), raw);
}

void SheetModel::enterCell(int row, int col, const QString &typed)
{
    const Input::Entry entry = Input::understood(typed);
    const Change change(*this);
    const QString key = cellKey(row, col);
    set(cellMap, key, entry.raw);
    if (entry.format)
        set(formatMap, key, *entry.format);
}

QRect SheetModel::quickFunction(const QString &name, const QRect &selection)
{
    const auto call = [&name](int top, int left, int bottom, int right) {
        return QStringLiteral("=%1(%2:%3)").arg(name, cellKey(top, left), cellKey(bottom, right));
    };
    const QRect sheet(0, 0, Geometry::kColumns, Geometry::kRows);
    const Change change(*this, false, Change::Kind::ForcedStep);
    if (selection.width() * selection.height() > 1) {
        if (selection.height() > 1) {
            const int below = selection.bottom() + 1;
            if (below >= Geometry::kRows)
                return {};
            for (int col = selection.left(); col <= selection.right(); ++col)
                set(cellMap, cellKey(below, col), call(selection.top(), col, selection.bottom(), col));
            return QRect(selection.left(), below, selection.width(), 1);
        }
        const int right = selection.right() + 1;
        if (right >= Geometry::kColumns)
            return {};
        set(cellMap, cellKey(selection.top(), right),
            call(selection.top(), selection.left(), selection.top(), selection.right()));
        return QRect(right, selection.top(), 1, 1);
    }
    // The run of numbers right above the cell, or else right to its left.
    const int row = selection.top();
    const int col = selection.left();
    const auto isNumber = [this](int r, int c) { return resultKinds[r * Geometry::kColumns + c] == ValueKind::Number; };
    int top = row;
    while (top > 0 && isNumber(top - 1, col))
        --top;
    int left = col;
    while (top == row && left > 0 && isNumber(row, left - 1))
        --left;
    QString formula = QStringLiteral("=%1()").arg(name);
    if (top < row)
        formula = call(top, col, row - 1, col);
    else if (left < col)
        formula = call(row, left, row, col - 1);
    if (sheet.contains(col, row))
        set(cellMap, cellKey(row, col), formula);
    return QRect(col, row, 1, 1);
}

void SheetModel::writeCell(int row, int col, const QString &raw)
{
    const Change change(*this, false, Change::Kind::ForcedStep);
    set(cellMap, cellKey(row, col), raw);
}

void SheetModel::markPassed()
{
    passFormats = formatMap;
    written.clear();
    allWritten = false;
}

namespace {
// Every key of the areas, row by row, each once however the areas overlap.
QStringList keysOf(const QList<QRect> &areas)
{
    QStringList found;
    QSet<int> seen;
    for (const QRect &area : areas) {
        const QRect inside = area & QRect(0, 0, Geometry::kColumns, Geometry::kRows);
        for (int row = inside.top(); row <= inside.bottom(); ++row)
            for (int col = inside.left(); col <= inside.right(); ++col)
                if (!seen.contains(row * Geometry::kColumns + col)) {
                    seen.insert(row * Geometry::kColumns + col);
                    found.append(cellKey(row, col));
                }
    }
    return found;
}
} // namespace

void SheetModel::setFormat(const QList<QRect> &areas, const QString &word)
{
    const Change change(*this, false, Change::Kind::ForcedStep);
    for (const QString &key : keysOf(areas))
        set(formatMap, key, word);
}

void SheetModel::restyle(const QList<QRect> &areas, const std::function<void(CellStyle &)> &change)
{
    const Change step(*this);
    for (const QString &key : keysOf(areas)) {
        CellStyle style = styleMap.value(key);
        change(style);
        setStyle(key, style);
    }
}

void SheetModel::toggle(const QList<QRect> &areas, bool CellStyle::*flag)
{
    const QStringList all = keysOf(areas);
    if (all.isEmpty())
        return;
    const bool on = !(styleMap.value(all.first()).*flag);
    restyle(areas, [flag, on](CellStyle &style) { style.*flag = on; });
}

void SheetModel::toggleBold(const QList<QRect> &areas)
{
    toggle(areas, &CellStyle::bold);
}

void SheetModel::toggleItalic(const QList<QRect> &areas)
{
    toggle(areas, &CellStyle::italic);
}

void SheetModel::toggleUnderline(const QList<QRect> &areas)
{
    toggle(areas, &CellStyle::underline);
}

void SheetModel::setFill(const QList<QRect> &areas, std::optional<quint32> rgb)
{
    restyle(areas, [rgb](CellStyle &style) { style.fill = rgb; });
}

void SheetModel::setFontColor(const QList<QRect> &areas, std::optional<quint32> rgb)
{
    restyle(areas, [rgb](CellStyle &style) { style.color = rgb; });
}

void SheetModel::setFills(const QHash<QString, quint32> &fills)
{
    const Change change(*this);
    for (auto it = fills.cbegin(); it != fills.cend(); ++it) {
        CellStyle style = styleMap.value(it.key());
        style.fill = it.value();
        setStyle(it.key(), style);
    }
}

void SheetModel::setColumnWidth(int col, int width)
{
    if (col < 0 || col >= Geometry::kColumns)
        return;
    // The step of the last change, when it was this column's width alone, takes this one too.
    if (!undoSteps.isEmpty() && undoSteps.last().widthOf == col && widthJoinsAt == changes) {
        setWidth(col, width);
        ++changes;
        widthJoinsAt = changes;
        emit changed();
        return;
    }
    {
        const Change change(*this);
        stepUnderWay->widthOf = col;
        setWidth(col, width);
    }
    widthJoinsAt = changes;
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

void SheetModel::assign(const Workbook::Data &data)
{
    assignCells(data.cells);
    const auto keysOfBoth = [](const auto &now, const auto &wanted) {
        QSet<QString> both;
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            both.insert(it.key());
        for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
            both.insert(it.key());
        return both;
    };
    for (const QString &key : keysOfBoth(formatMap, data.formats))
        set(formatMap, key, data.formats.value(key));
    for (const QString &key : keysOfBoth(styleMap, data.styles))
        setStyle(key, data.styles.value(key));
    for (const QString &key : keysOfBoth(extraMap, data.extras))
        setExtra(key, data.extras.value(key));
    for (int col = 0; col < Geometry::kColumns; ++col)
        setWidth(col, data.widths.value(col));
    setRest(data.rest);
}

void SheetModel::clearCells(const QList<QRect> &areas)
{
    const Change change(*this);
    for (const QString &key : keysOf(areas))
        set(cellMap, key, QString());
}

SheetModel::Pasted SheetModel::pasteTexts(int row, int col, const QList<QStringList> &texts)
{
    qsizetype width = 0;
    for (const QStringList &line : texts)
        width = std::max(width, line.size());
    const int rows = int(std::min<qsizetype>(texts.size(), Geometry::kRows - row));
    const int cols = int(std::min<qsizetype>(width, Geometry::kColumns - col));
    {
        const Change change(*this);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                set(cellMap, cellKey(row + r, col + c), texts[r].value(c));
    }
    return {QRect(col, row, cols, rows), int(texts.size()) - rows, int(width) - cols};
}

int SheetModel::importCsv(QIODevice &device)
{
    const Change change(*this, true, Change::Kind::ForcedStep);
    Map imported = cellMap;
    const int rows = Csv::importInto(device, imported);
    assignCells(imported);
    return rows;
}

void SheetModel::open(const QJsonObject &content)
{
    undoSteps.clear();
    redoSteps.clear();
    {
        const Change change(*this, true, Change::Kind::NoStep);
        assign(Workbook::read(content));
        allWritten = true;
        stateId = ++lastStateId;
        savedStateId = stateId;
    }
}

void SheetModel::restore(const QJsonObject &content)
{
    const Change change(*this, true);
    assign(Workbook::read(content));
}

Workbook::Data SheetModel::data() const
{
    Workbook::Data data;
    data.cells = cellMap;
    data.formats = formatMap;
    data.styles = styleMap;
    data.extras = extraMap;
    data.widths = widthMap;
    data.rest = restContent;
    return data;
}

QJsonObject SheetModel::workbook() const
{
    return Workbook::write(data());
}

bool SheetModel::hasHiddenParts() const
{
    return Workbook::hasHiddenParts(data());
}

void SheetModel::rearrange(const Workbook::Data &next)
{
    // A command the user gave is a step of the history even where it found nothing to move.
    const Change change(*this, true, Change::Kind::ForcedStep);
    assign(next);
}

SheetModel::Step SheetModel::swapIn(const Step &step)
{
    Step back;
    stepUnderWay = &back;
    for (auto it = step.cells.cbegin(); it != step.cells.cend(); ++it)
        set(cellMap, it.key(), it.value());
    for (auto it = step.formats.cbegin(); it != step.formats.cend(); ++it)
        set(formatMap, it.key(), it.value());
    for (auto it = step.styles.cbegin(); it != step.styles.cend(); ++it)
        setStyle(it.key(), it.value());
    for (auto it = step.extras.cbegin(); it != step.extras.cend(); ++it)
        setExtra(it.key(), it.value());
    for (auto it = step.widths.cbegin(); it != step.widths.cend(); ++it)
        setWidth(it.key(), it.value());
    if (step.rest)
        setRest(*step.rest);
    stepUnderWay = nullptr;
    back.state = stateId;
    back.widthOf = step.widthOf;
    return back;
}

bool SheetModel::undo()
{
    if (undoSteps.isEmpty())
        return false;
    const Change change(*this, true, Change::Kind::NoStep);
    const Step step = undoSteps.takeLast();
    redoSteps.append(swapIn(step));
    stateId = step.state;
    return true;
}

bool SheetModel::redo()
{
    if (redoSteps.isEmpty())
        return false;
    const Change change(*this, true, Change::Kind::NoStep);
    // Redo does not trim: undo and redo only move steps between the stacks.
    const Step step = redoSteps.takeLast();
    undoSteps.append(swapIn(step));
    stateId = step.state;
    return true;
}

void SheetModel::announce(bool many)
{
    recompute();
    QList<int> positions = changedAt;
    if (!restyled.isEmpty()) {
        positions += restyled;
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        restyled.clear();
    }
    ++changes;
    if (many)
        emit replaced();
    if (!positions.isEmpty())
        emit shownChanged(positions);
    emit changed();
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

void SheetModel::recalculate()
{
    recomputeAll();
    ++changes;
    emit shownChanged(changedAt);
    emit changed();
}

namespace {
ValueKind kindOfResult(int kind)
{
    switch (kind) {
    case Formula::Value::Num:
        return ValueKind::Number;
    case Formula::Value::Bool:
        return ValueKind::Truth;
    case Formula::Value::Err:
        return ValueKind::Error;
    default:
        return ValueKind::Text;
    }
}
} // namespace

bool SheetModel::evaluate(const QList<int> &at)
{
    bool whole = true;
    for (int i : at) {
        const QString &raw = rawTexts[i];
        if (isFormula(raw)) {
            const Formula::Shown result = formulaEngine->evalCell(keys[i], raw);
            whole = whole && !result.cut;
            results[i] = result.text;
            resultKinds[i] = kindOfResult(result.kind);
            formulaResults[i] = true;
        } else if (raw != results[i] || formulaResults[i]) {
            // A literal is read for its kind only when it is new: that reads it as a number. After a
            // leading apostrophe it is a text, without the apostrophe.
            const bool text = raw.startsWith(QLatin1Char('\''));
            results[i] = text ? raw.mid(1) : raw;
            resultKinds[i] = text ? ValueKind::Text : kindOf(raw);
            formulaResults[i] = false;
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
        const ValueKind kind = resultKinds[i];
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

QList<QStringList> SheetModel::rawArea(const QRect &area) const
{
    QList<QStringList> rows;
    for (int row = area.top(); row <= area.bottom(); ++row) {
        QStringList line;
        for (int col = area.left(); col <= area.right(); ++col)
            line << raw(row, col);
        rows << line;
    }
    return rows;
}

QRect SheetModel::dataRegion(int row, int col) const
{
    return Sorting::region(row, col, [this](int r, int c) { return !cellMap.contains(cellKey(r, c)); });
}

void SheetModel::sortRows(QRect area, int col, Qt::SortOrder direction, bool findHeader)
{
    area &= QRect(0, 0, Geometry::kColumns, Geometry::kRows);
    const auto valueAt = [this](int row, int c) {
        const int at = row * Geometry::kColumns + c;
        return Sorting::Value{resultKinds[at], results[at]};
    };
    if (findHeader && Sorting::hasHeader(area, valueAt))
        area.setTop(area.top() + 1);
    if (area.height() < 2 || col < area.left() || col > area.right())
        return;
    QList<Sorting::Value> keyValues;
    for (int row = area.top(); row <= area.bottom(); ++row)
        keyValues << valueAt(row, col);
    const QList<int> order = Sorting::order(keyValues, direction);
    // Rows already in order are left as they are, with no step to undo.
    for (int i = 0; i < order.size(); ++i)
        if (order[i] != i) {
            rearrange(Rearrange::reordered(data(), area, order));
            return;
        }
}

Rearrange::Block SheetModel::copyBlock(const QRect &area) const
{
    return Rearrange::copied(data(), area);
}

SheetModel::Pasted SheetModel::pasteBlock(int row, int col, const Rearrange::Block &block)
{
    rearrange(Rearrange::pasted(data(), QPoint(col, row), block));
    const int rows = std::min(block.height(), Geometry::kRows - row);
    const int cols = std::min(block.width(), Geometry::kColumns - col);
    return {QRect(col, row, cols, rows), block.height() - rows, block.width() - cols};
}

void SheetModel::moveCells(const QRect &from, int row, int col)
{
    rearrange(Rearrange::moved(data(), from, QPoint(col, row)));
}

void SheetModel::fillDown(const QRect &area)
{
    if (area.height() > 1)
        extend(QRect(area.left(), area.top(), area.width(), 1), area);
}

void SheetModel::fillRight(const QRect &area)
{
    if (area.width() > 1)
        extend(QRect(area.left(), area.top(), 1, area.height()), area);
}

void SheetModel::extend(const QRect &source, const QRect &target)
{
    rearrange(Rearrange::extended(data(), source, target));
}

bool SheetModel::insertLines(Rearrange::Axis axis, int at, int count)
{
    const Workbook::Data now = data();
    if (count <= 0 || Rearrange::pushedOff(now, axis, count))
        return false;
    rearrange(Rearrange::inserted(now, axis, at, count));
    return true;
}

void SheetModel::removeLines(Rearrange::Axis axis, int at, int count)
{
    if (count > 0)
        rearrange(Rearrange::removed(data(), axis, at, count));
}

QList<int> SheetModel::find(const QString &needle, const Search::Options &options) const
{
    QList<int> found;
    for (int at = 0; at < keys.size(); ++at) {
        const QString &text = options.formulas ? rawTexts[at] : shownTexts[at];
        if (Search::matches(text, needle, options))
            found << at;
    }
    return found;
}

int SheetModel::replaceAll(const QString &needle, const QString &replacement, const Search::Options &options)
{
    int total = 0;
    const Change change(*this, true);
    for (int at = 0; at < keys.size(); ++at)
        total += replaceIn(at, needle, replacement, options);
    return total;
}

bool SheetModel::replaceAt(int row, int col, const QString &needle, const QString &replacement,
                           const Search::Options &options)
{
    const Change change(*this);
    return replaceIn(row * Geometry::kColumns + col, needle, replacement, options) > 0;
}

int SheetModel::replaceIn(int at, const QString &needle, const QString &replacement, const Search::Options &options)
{
    const QString &raw = rawTexts[at];
    // A formula's value is not its text: only a search of formulas replaces within them.
    if (!options.formulas && isFormula(raw))
        return 0;
    int count = 0;
    const QString text = Search::replaced(raw, needle, replacement, options, count);
    if (count > 0)
        set(cellMap, keys[at], text);
    return count;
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

QStringList SheetModel::columnValues(int col) const
{
    QStringList column;
    for (int row = 0; row < Geometry::kRows; ++row)
        column.append(valueText(row, col));
    return column;
}

QList<std::pair<int, double>> SheetModel::columnNumbers(int col) const
{
    QList<std::pair<int, double>> numbers;
    for (int row = 0; row < Geometry::kRows; ++row) {
        const int at = row * Geometry::kColumns + col;
        if (resultKinds[at] == ValueKind::Number)
            numbers.append({row, results[at].toDouble()});
    }
    return numbers;
}
