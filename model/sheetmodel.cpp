// The sheet model. A history step holds only the texts its change replaced, so an edit of one cell
// costs the same on a full sheet as on an empty one: a copy of either map, even an implicitly
// shared one, is copied in full by the next write to the live map.
#include "sheetmodel.h"

#include "csv.h"
#include "input.h"
#include "numberformat.h"
#include "sorting.h"
#include "workbook.h"

#include "formula/refmoves.h"

#include <algorithm>

namespace {
// Beyond this share of the engine's work allowance, a pass is repeated in full next time: near
// the allowance, what a cell gets depends on the work the whole pass spends before it.
constexpr double kTightWorkShare = 0.5;

// The first character alone decides: " =1" with a blank in front and "'=1" with an apostrophe are
// both literals.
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
    // The new step is the last of undoSteps and stepUnderWay points at it, so that list must not
    // be appended to or cut while the Change lives. The step notes the state id from before the
    // change, which undo puts back.
    explicit Change(SheetModel &model, bool many = false, Kind kind = Kind::OneStep)
        : model(model), many(many), forced(kind == Kind::ForcedStep)
    {
        if (kind == Kind::NoStep)
            return;
        model.undoSteps.append(Step());
        model.undoSteps.last().state = model.stateId;
        model.stepUnderWay = &model.undoSteps.last();
    }
    // A kept step clears the redo steps, which started from a state now left behind; a dropped
    // empty one leaves them standing. With NoStep the history is not touched here, but the change
    // is announced all the same.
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
                // The counter only grows, so a state reached by a new edit is not taken for one
                // that was undone: after an undo from 5 to 4, the next edit gives 6.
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

SheetModel::SheetModel(QObject *parent) : QObject(parent), formulaEngine(std::make_unique<Formula>())
{
    // Reads the maps at call time, so the engine always sees the current cells.
    formulaEngine->cellSource = [this](const QString &key) {
        QStringView cell;
        const int sheet = Formula::sheetOfKey(key, &cell);
        // Keys of the first sheet are the plain cell keys its map uses, so the key is looked up as
        // it stands.
        if (sheet == 0)
            return tabs.front()->cells.value(key);
        // A sheet number beyond the tabs reads as an empty text. So does a negative one, since the
        // cast makes it a huge number.
        return size_t(sheet) < tabs.size() ? tabs[size_t(sheet)]->cells.value(cell.toString()) : QString();
    };
    const Workbook::Book empty = Workbook::read(Workbook::empty());
    store.emplace(nextId, empty.sheets.first());
    layout = {{nextId}, {empty.sheets.first().name}, 0};
    ++nextId;
    restContent = empty.rest;
    placeSheets();
}

SheetModel::~SheetModel() = default;

QStringList SheetModel::sheetNames() const
{
    return layout.names;
}

// Rebuilds everything that is indexed by position after the sheets or their names changed. Results
// of the last pass are thrown away, because a position may now belong to another sheet; clearing
// recorded makes the next recompute a full one.
void SheetModel::placeSheets()
{
    tabs.clear();
    for (int i = 0; i < layout.order.size(); ++i) {
        Workbook::Data &sheet = store.at(layout.order[i]);
        // The layout is the authority on names. The copy in the sheet's data is brought in line
        // here, since moveCells, insertLines and removeLines take the sheet's name from that data
        // when they rewrite references.
        sheet.name = layout.names[i];
        tabs.push_back(&sheet);
    }
    formulaEngine->setSheets(layout.names);
    // One index runs through all sheets: sheet * kCells + row * Geometry::kColumns + col. The
    // loops below must nest in this order so that keys[i] is the key of position i.
    const qsizetype positions = qsizetype(tabs.size()) * kCells;
    keys.clear();
    keys.reserve(positions);
    for (int sheet = 0; sheet < int(tabs.size()); ++sheet)
        for (int row = 0; row < Geometry::kRows; ++row)
            for (int col = 0; col < Geometry::kColumns; ++col)
                keys.append(Formula::sheetKey(sheet, cellKey(row, col)));
    shownTexts = QStringList(positions);
    rawTexts = QStringList(positions);
    shownKinds = QList<ValueKind>(positions, ValueKind::Text);
    results = QStringList(positions);
    resultKinds = QList<ValueKind>(positions, ValueKind::Text);
    values.assign(size_t(positions), Formula::Value());
    reusable.assign(size_t(positions), false);
    offered.assign(size_t(positions), false);
    formulaResults.assign(size_t(positions), false);
    dependencies = Dependencies(int(positions));
    recorded = false;
    allWritten = true;
}

// The position of a cell across all sheets, or -1 when the sheet is not in the layout (a removed
// one still in the store) or the key is not on the grid.
int SheetModel::positionIn(int id, const QString &key) const
{
    const int sheet = tabOf(id);
    const int at = positionOfKey(key);
    return sheet < 0 || at < 0 ? -1 : sheet * kCells + at;
}

// Null when no step is under way, and the setters then write without recording. Otherwise the
// sheet's entry is created by asking for it, even if the write that follows changes nothing.
SheetModel::SheetChanges *SheetModel::replacedOn(int id)
{
    return stepUnderWay ? &stepUnderWay->sheets[id] : nullptr;
}

namespace {
// Writes text under key, noting in replaced what the key held first in the step under way; false
// when the text was there already.
bool writeText(QHash<QString, QString> &map, QHash<QString, QString> *replaced, const QString &key, const QString &text)
{
    const QString before = map.value(key);
    // The cut text is compared, so writing an overlong text again, whose cut form is already
    // there, changes nothing.
    if (text.left(Geometry::kMaxCellText) == before)
        return false;
    // Only the first text a step replaces is noted: where one step writes "b" and then "c" over
    // "a", undo must bring back "a", not "b".
    if (replaced && !replaced->contains(key))
        replaced->insert(key, before);
    if (text.isEmpty())
        map.remove(key);
    else
        map.insert(key, text.left(Geometry::kMaxCellText));
    return true;
}
} // namespace

// Writes a cell's text and notes its position for the next recompute, which looks at the noted
// positions alone. All changes of a text after loading go through here; a direct write to the map
// would be missing from both undo and the next pass.
void SheetModel::setCell(int id, const QString &key, const QString &text)
{
    SheetChanges *replaced = replacedOn(id);
    if (!writeText(store.at(id).cells, replaced ? &replaced->cells : nullptr, key, text))
        return;
    const int at = positionIn(id, key);
    if (at >= 0)
        written.push_back(at);
    else if (tabOf(id) >= 0)
        allWritten = true;
}

// An empty word removes the format. The position goes to reformatted rather than written, because
// the cell's value stays as it is and only its shown text has to be made again.
void SheetModel::setFormatOf(int id, const QString &key, const QString &word)
{
    SheetChanges *replaced = replacedOn(id);
    if (!writeText(store.at(id).formats, replaced ? &replaced->formats : nullptr, key, word))
        return;
    if (const int at = positionIn(id, key); at >= 0)
        reformatted.append(at);
}

namespace {
// Writes value under key (a value that stands for nothing removes the key), noting in replaced what
// the key held first in the step under way; false when the value was there already.
template<typename Key, typename Value>
bool writeInto(QHash<Key, Value> &map, QHash<Key, Value> *replaced, const Key &key, const Value &value, bool absent)
{
    // A missing key reads as the default value, so writing such a value where nothing is stored
    // counts as no change. What is noted for undo is then that default, and writing it back
    // removes the key again.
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

// A plain style removes the key. The position goes to restyled, which announce reads directly: a
// style needs no calculation, yet the cell has to be drawn again.
void SheetModel::setStyle(int id, const QString &key, const CellStyle &style)
{
    SheetChanges *replaced = replacedOn(id);
    if (!writeInto(store.at(id).styles, replaced ? &replaced->styles : nullptr, key, style, style.isPlain()))
        return;
    if (const int at = positionIn(id, key); at >= 0)
        restyled.append(at);
}

void SheetModel::setExtra(int id, const QString &key, const QJsonObject &extra)
{
    SheetChanges *replaced = replacedOn(id);
    writeInto(store.at(id).extras, replaced ? &replaced->extras : nullptr, key, extra, extra.isEmpty());
}

// A width of 0 or less removes the entry. The signal goes out at once, ahead of announce, and only
// for the sheet on show; when another sheet is brought up, announce sends it for all its columns.
void SheetModel::setWidth(int id, int col, int width)
{
    SheetChanges *replaced = replacedOn(id);
    if (writeInto(store.at(id).widths, replaced ? &replaced->widths : nullptr, col, width, width <= 0)
        && id == currentId())
        emit columnWidthChanged(col);
}

// The old content is noted whole and only once per step, so a second write in the same step keeps
// what the first one replaced.
void SheetModel::setSheetRest(int id, const QJsonObject &rest)
{
    QJsonObject &now = store.at(id).rest;
    if (rest == now)
        return;
    if (SheetChanges *replaced = replacedOn(id); replaced && !replaced->rest)
        replaced->rest = now;
    now = rest;
}

void SheetModel::setRest(const QJsonObject &rest)
{
    if (rest == restContent)
        return;
    if (stepUnderWay && !stepUnderWay->rest)
        stepUnderWay->rest = restContent;
    restContent = rest;
}

// The one way to change the order, names or current sheet within a step; the old layout is noted
// whole, once. Positions are rebuilt only if the order or the names differ, so merely showing
// another sheet keeps all results.
void SheetModel::setLayout(const Layout &next)
{
    if (stepUnderWay && !stepUnderWay->layout)
        stepUnderWay->layout = layout;
    const bool moved = next.order != layout.order || next.names != layout.names;
    // The flag is kept up across several calls within one change, and announce takes it down.
    currentMoved = currentMoved || next.current != layout.current;
    layout = next;
    if (moved) {
        sheetsMoved = true;
        placeSheets();
    }
}

// Showing another sheet is no step of the history, so undo does not go back through the tabs
// looked at.
void SheetModel::setCurrentSheet(int sheet)
{
    if (sheet < 0 || sheet >= sheetCount() || sheet == layout.current)
        return;
    const Change change(*this, true, Change::Kind::NoStep);
    Layout next = layout;
    next.current = sheet;
    setLayout(next);
}

bool SheetModel::addSheet()
{
    if (sheetCount() >= Workbook::kMaxSheets)
        return false;
    const Change change(*this, true);
    Workbook::Data sheet = Workbook::readSheet({}, 0);
    sheet.name = Workbook::newSheetName(layout.names);
    // The sheet must be in the store before setLayout runs, since placeSheets looks up each id of
    // the new order there.
    store.emplace(nextId, sheet);
    Layout next = layout;
    next.order.append(nextId++);
    next.names.append(sheet.name);
    next.current = int(next.order.size()) - 1;
    setLayout(next);
    return true;
}

// Names are judged trimmed, as renameSheet stores them, and compared without regard to case. The
// sheet's own name is left out of the comparison, so "data" may become "Data".
SheetModel::NameProblem SheetModel::nameProblem(int sheet, const QString &name) const
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return NameProblem::Empty;
    // A reference names its sheet in quotes where it must; a double quote would begin a string
    // there, and a line break or other control character could not be typed back.
    if (std::any_of(trimmed.cbegin(), trimmed.cend(),
                    [](QChar c) { return c == QLatin1Char('"') || c.unicode() < 0x20; }))
        return NameProblem::BadCharacter;
    for (int i = 0; i < sheetCount(); ++i)
        if (i != sheet && layout.names[i].compare(trimmed, Qt::CaseInsensitive) == 0)
            return NameProblem::Taken;
    return NameProblem::None;
}

// Rewriting the formulas and changing the layout make one step, so undo takes back both together.
// A name that is the same once trimmed succeeds without a step.
bool SheetModel::renameSheet(int sheet, const QString &name)
{
    if (sheet < 0 || sheet >= sheetCount() || nameProblem(sheet, name) != NameProblem::None)
        return false;
    const QString oldName = layout.names[sheet];
    const QString newName = name.trimmed();
    if (newName == oldName)
        return true;
    const Change change(*this, true);
    rewriteFormulas([&](int, const QString &formula) { return RefMoves::sheetRenamed(formula, oldName, newName); });
    Layout next = layout;
    next.names[sheet] = newName;
    setLayout(next);
    return true;
}

bool SheetModel::removeSheet(int sheet)
{
    if (sheet < 0 || sheet >= sheetCount() || sheetCount() == 1)
        return false;
    const Change change(*this, true);
    const int id = layout.order[sheet];
    const QString name = layout.names[sheet];
    // The formulas of the leaving sheet itself stay as written. Its data remains in the store
    // under its id, so undo needs only the old layout to bring it back with its cells.
    rewriteFormulas([&](int on, const QString &formula) {
        return on == id ? formula : RefMoves::sheetDeleted(formula, name);
    });
    Layout next = layout;
    next.order.removeAt(sheet);
    next.names.removeAt(sheet);
    // The sheet that followed is shown, or the new last one: of three sheets, removing index 0
    // shows index 0, removing index 2 shows index 1.
    next.current = std::min(sheet, int(next.order.size()) - 1);
    setLayout(next);
    return true;
}

void SheetModel::moveSheet(int from, int to)
{
    if (from < 0 || from >= sheetCount() || to < 0 || to >= sheetCount() || from == to)
        return;
    const Change change(*this, true);
    // The shown sheet is remembered by id, because its index may shift: with A, B, C and A shown,
    // moving A from 0 to 2 gives B, C, A and the current index 2.
    const int shown = layout.order[layout.current];
    Layout next = layout;
    next.order.move(from, to);
    next.names.move(from, to);
    next.current = int(next.order.indexOf(shown));
    setLayout(next);
}

// Passes each formula on the sheets of the layout through rewrite, which is told the id of the
// sheet it stands on. Formulas that come back unchanged are not recorded, as setCell drops equal
// texts.
void SheetModel::rewriteFormulas(const std::function<QString(int id, const QString &formula)> &rewrite)
{
    for (int id : std::as_const(layout.order)) {
        // The loop runs over a copy, since setCell writes to the live map, which would upset an
        // iterator on it.
        const Map cells = store.at(id).cells;
        for (auto it = cells.cbegin(); it != cells.cend(); ++it)
            if (isFormula(it.value()))
                setCell(id, it.key(), rewrite(id, it.value()));
    }
}

void SheetModel::editCell(int row, int col, const QString &raw)
{
    const Change change(*this);
    setCell(currentId(), cellKey(row, col), raw);
}

// One typed entry can set both the text and the number format. Both belong to one step, so a
// single undo takes the whole entry back.
void SheetModel::enterCell(int row, int col, const QString &typed)
{
    const Input::Entry entry = Input::understood(typed);
    const Change change(*this);
    const QString key = cellKey(row, col);
    setCell(currentId(), key, entry.raw);
    if (entry.format)
        setFormatOf(currentId(), key, *entry.format);
}

// Writes a call of the function where its range suggests and returns the cells meant for it, or an
// empty rectangle when there is no room below or to the right. A selection of several rows gets
// one call per column in the row below: rows 0 to 4 of columns 1 and 2 put two formulas in row 5.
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
                setCell(currentId(), cellKey(below, col), call(selection.top(), col, selection.bottom(), col));
            return QRect(selection.left(), below, selection.width(), 1);
        }
        // A selection within one row gets a single call, in the cell to its right.
        const int right = selection.right() + 1;
        if (right >= Geometry::kColumns)
            return {};
        setCell(currentId(), cellKey(selection.top(), right),
                call(selection.top(), selection.left(), selection.top(), selection.right()));
        return QRect(right, selection.top(), 1, 1);
    }
    // The run of numbers right above the cell, or else right to its left.
    const int row = selection.top();
    const int col = selection.left();
    // The kind comes from the last pass, so a formula counts when its result is a number.
    const auto isNumber = [this](int r, int c) { return resultKinds[at(r, c)] == ValueKind::Number; };
    int top = row;
    while (top > 0 && isNumber(top - 1, col))
        --top;
    int left = col;
    // The run to the left is looked for only if there is none above. For a cell in row 5 with
    // numbers in rows 2 to 4 above it, top stops at 2 and the call covers rows 2 to 4.
    while (top == row && left > 0 && isNumber(row, left - 1))
        --left;
    // With no numbers next to the cell, the call is written with nothing between its brackets.
    QString formula = QStringLiteral("=%1()").arg(name);
    if (top < row)
        formula = call(top, col, row - 1, col);
    else if (left < col)
        formula = call(row, left, row, col - 1);
    if (sheet.contains(col, row))
        setCell(currentId(), cellKey(row, col), formula);
    return QRect(col, row, 1, 1);
}

void SheetModel::writeCell(int row, int col, const QString &raw)
{
    const Change change(*this, false, Change::Kind::ForcedStep);
    setCell(currentId(), cellKey(row, col), raw);
}

// Forgets the writes noted since the last pass. It may run only once their texts have been
// compared or the whole sheet set has been taken in; otherwise those cells keep their old results.
void SheetModel::markPassed()
{
    written.clear();
    allWritten = false;
    reformatted.clear();
}

namespace {
// Every key of the areas, row by row, each once however the areas overlap.
QStringList keysOf(const QList<QRect> &areas)
{
    QStringList found;
    QSet<int> seen;
    for (const QRect &area : areas) {
        // Parts of an area beyond the grid are dropped here, so callers may hand over areas that
        // reach past it.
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
        setFormatOf(currentId(), key, word);
}

// Each cell's own style is fetched, altered and written back, so the properties that change does
// not touch are kept cell by cell.
void SheetModel::restyle(const QList<QRect> &areas, const std::function<void(CellStyle &)> &change)
{
    const Change step(*this);
    for (const QString &key : keysOf(areas)) {
        CellStyle style = current().styles.value(key);
        change(style);
        setStyle(currentId(), key, style);
    }
}

void SheetModel::toggle(const QList<QRect> &areas, bool CellStyle::*flag)
{
    const QStringList all = keysOf(areas);
    if (all.isEmpty())
        return;
    // The first cell decides for all: if it is bold in a mixed selection, all cells lose bold; if
    // not, all get it. A flip per cell would only swap the mixture.
    const bool on = !(current().styles.value(all.first()).*flag);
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
        CellStyle style = current().styles.value(it.key());
        style.fill = it.value();
        setStyle(currentId(), it.key(), style);
    }
}

// Successive widths of one column join into one step, as when it is dragged: from 80 through 90 to
// 100, one undo returns to 80. They join only if nothing else was announced in between, which
// widthJoinsAt tells by matching changes.
void SheetModel::setColumnWidth(int col, int width)
{
    if (col < 0 || col >= Geometry::kColumns)
        return;
    // The step of the last change, when it was this column's width alone, takes this one too.
    if (!undoSteps.isEmpty() && undoSteps.last().widthOf == col && undoSteps.last().widthSheet == currentId()
        && widthJoinsAt == changes) {
        // No step is under way here, so the width is written without a record and the earlier step
        // keeps the width from before the first change.
        setWidth(currentId(), col, width);
        ++changes;
        widthJoinsAt = changes;
        emit changed();
        return;
    }
    {
        const Change change(*this);
        stepUnderWay->widthOf = col;
        stepUnderWay->widthSheet = currentId();
        setWidth(currentId(), col, width);
    }
    // Taken after the block, because the Change counts changes up as it is left; taken inside, the
    // number would never match the next call.
    widthJoinsAt = changes;
}

// Turns a whole map into single writes, so that the step holds just the cells that differ and the
// next pass looks at those alone.
void SheetModel::assignCells(int id, const Map &cells)
{
    const Map &now = store.at(id).cells;
    // Keys are gathered first, as clearing a cell removes it from the map being walked.
    QList<QString> gone;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (!cells.contains(it.key()))
            gone.append(it.key());
    }
    for (const QString &key : std::as_const(gone))
        setCell(id, key, QString());
    // A text equal to the present one is left alone, though it may be longer than a written one.
    for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
        if (it.value() != store.at(id).cells.value(it.key()))
            setCell(id, it.key(), it.value());
    }
}

// Makes a sheet equal to data by way of the setters, so that each difference is recorded for undo.
// The name in data is not taken over; names change through the layout.
void SheetModel::assign(int id, const Workbook::Data &data)
{
    assignCells(id, data.cells);
    const Workbook::Data &sheet = store.at(id);
    // The union of both key sets is needed: a key that is only in the present sheet is written
    // with a default value, which removes it. Being a separate set, it also stays whole while the
    // setters alter the maps.
    const auto keysOfBoth = [](const auto &now, const auto &wanted) {
        QSet<QString> both;
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            both.insert(it.key());
        for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
            both.insert(it.key());
        return both;
    };
    for (const QString &key : keysOfBoth(sheet.formats, data.formats))
        setFormatOf(id, key, data.formats.value(key));
    for (const QString &key : keysOfBoth(sheet.styles, data.styles))
        setStyle(id, key, data.styles.value(key));
    for (const QString &key : keysOfBoth(sheet.extras, data.extras))
        setExtra(id, key, data.extras.value(key));
    for (int col = 0; col < Geometry::kColumns; ++col)
        setWidth(id, col, data.widths.value(col));
    setSheetRest(id, data.rest);
}

// Clears the texts alone; formats, styles and other keys of the cells remain.
void SheetModel::clearCells(const QList<QRect> &areas)
{
    const Change change(*this);
    for (const QString &key : keysOf(areas))
        setCell(currentId(), key, QString());
}

// Returns the area written and how many rows and columns did not fit: five lines pasted where
// three rows are left write three and report two. Lines shorter than the widest one clear the
// cells they lack.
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
                setCell(currentId(), cellKey(row + r, col + c), texts[r].value(c));
    }
    return {QRect(col, row, cols, rows), int(texts.size()) - rows, int(width) - cols};
}

int SheetModel::importCsv(QIODevice &device)
{
    const Change change(*this, true, Change::Kind::ForcedStep);
    // The import works on a copy of the cells, which assignCells then compares with the live ones,
    // so that undo covers it like any other edit.
    Map imported = current().cells;
    const int rows = Csv::importInto(device, imported);
    assignCells(currentId(), imported);
    return rows;
}

namespace {
// The names of a book's sheets, in order.
QStringList namesOf(const Workbook::Book &book)
{
    QStringList names;
    for (const Workbook::Data &sheet : book.sheets)
        names.append(sheet.name);
    return names;
}
} // namespace

// Replaces the whole book and cannot be undone. The old steps go first, since they refer to sheets
// by ids that leave the store with it.
void SheetModel::open(const QJsonObject &content)
{
    undoSteps.clear();
    redoSteps.clear();
    {
        const Change change(*this, true, Change::Kind::NoStep);
        const Workbook::Book opened = Workbook::read(content);
        // From here until placeSheets the pointers in tabs refer to sheets that are gone, so
        // nothing between may read through them.
        store.clear();
        Layout next{{}, namesOf(opened), 0};
        for (const Workbook::Data &sheet : opened.sheets) {
            store.emplace(nextId, sheet);
            next.order.append(nextId++);
        }
        restContent = opened.rest;
        layout = next;
        sheetsMoved = true;
        currentMoved = true;
        placeSheets();
        stateId = ++lastStateId;
        // A book just opened counts as saved: both ids are the same until a change gives a new
        // one.
        savedStateId = stateId;
    }
}

// Unlike open, this is a step that undo can take back. Sheets of the present book whose names are
// not in the restored one drop out of the layout.
void SheetModel::restore(const QJsonObject &content)
{
    const Change change(*this, true);
    const Workbook::Book restored = Workbook::read(content);
    // Sheets of the same name take the restored ones' data, so that their cells are the step's
    // changes; the others come and go with the layout, kept in the store for undo.
    Layout next{{}, namesOf(restored), 0};
    for (const Workbook::Data &sheet : restored.sheets) {
        const int was = layout.names.indexOf(sheet.name);
        // An id is used once: if two restored sheets bear the same name, the second gets an id of
        // its own instead of overwriting the first.
        const int id = was >= 0 && !next.order.contains(layout.order[was]) ? layout.order[was] : -1;
        if (id >= 0) {
            assign(id, sheet);
            next.order.append(id);
        } else {
            store.emplace(nextId, sheet);
            next.order.append(nextId++);
        }
    }
    next.current = std::min(layout.current, int(next.order.size()) - 1);
    setLayout(next);
    setRest(restored.rest);
}

Workbook::Data SheetModel::data() const
{
    return current();
}

Workbook::Book SheetModel::book() const
{
    Workbook::Book book;
    for (const Workbook::Data *sheet : tabs)
        book.sheets.append(*sheet);
    book.rest = restContent;
    return book;
}

QJsonObject SheetModel::workbook() const
{
    return Workbook::write(book());
}

bool SheetModel::hasHiddenParts() const
{
    return Workbook::hasHiddenParts(book());
}

void SheetModel::rearrange(const Workbook::Data &next)
{
    rearrange(next, nullptr);
}

// Applies a rearranged sheet as one step and then rewrites the formulas on the other sheets. The
// shown sheet's own formulas come already rewritten in next, so they are skipped; a second rewrite
// would shift their references twice.
void SheetModel::rearrange(const Workbook::Data &next, const std::function<QString(const QString &)> &rewriteElsewhere)
{
    // A command the user gave is a step of the history even where it found nothing to move.
    const Change change(*this, true, Change::Kind::ForcedStep);
    const int changed = currentId();
    assign(changed, next);
    if (rewriteElsewhere && sheetCount() > 1)
        rewriteFormulas([&](int id, const QString &formula) {
            return id == changed ? formula : rewriteElsewhere(formula);
        });
}

// Writes back what a step holds and returns the step that reverses this. The setters note the
// replaced texts in back just as they do for an ordinary change, so the same function serves undo
// and redo.
SheetModel::Step SheetModel::swapIn(const Step &step)
{
    Step back;
    stepUnderWay = &back;
    // The layout first: a step's cells are on the sheets it has.
    if (step.layout)
        setLayout(*step.layout);
    for (auto sheet = step.sheets.cbegin(); sheet != step.sheets.cend(); ++sheet) {
        const int id = sheet.key();
        const SheetChanges &changes = sheet.value();
        for (auto it = changes.cells.cbegin(); it != changes.cells.cend(); ++it)
            setCell(id, it.key(), it.value());
        for (auto it = changes.formats.cbegin(); it != changes.formats.cend(); ++it)
            setFormatOf(id, it.key(), it.value());
        for (auto it = changes.styles.cbegin(); it != changes.styles.cend(); ++it)
            setStyle(id, it.key(), it.value());
        for (auto it = changes.extras.cbegin(); it != changes.extras.cend(); ++it)
            setExtra(id, it.key(), it.value());
        for (auto it = changes.widths.cbegin(); it != changes.widths.cend(); ++it)
            setWidth(id, it.key(), it.value());
        if (changes.rest)
            setSheetRest(id, *changes.rest);
    }
    if (step.rest)
        setRest(*step.rest);
    // Recording ends before the view is switched below, so that the switch does not get into the
    // returned step.
    stepUnderWay = nullptr;
    // What is undone is shown: a step of cells on other sheets alone brings the first of them up,
    // which is no part of the step.
    if (!step.layout && !step.sheets.contains(currentId())) {
        for (int sheet = 0; sheet < sheetCount(); ++sheet) {
            if (step.sheets.contains(layout.order[sheet])) {
                Layout next = layout;
                next.current = sheet;
                setLayout(next);
                break;
            }
        }
    }
    // The id still belongs to the state being left, as the callers set the new one afterwards.
    // Undoing a step from 4 to 5 returns a step with 5 and sets 4; redo reverses the two.
    back.state = stateId;
    back.widthOf = step.widthOf;
    back.widthSheet = step.widthSheet;
    return back;
}

bool SheetModel::undo()
{
    if (undoSteps.isEmpty())
        return false;
    // NoStep matters here: an ordinary step would clear the redo steps on leaving, and with them
    // the one just added.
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

// Brings the results up to date and then sends the signals, so that listeners find the new values.
// changed goes out last and in all cases, even when nothing was written.
void SheetModel::announce(bool many)
{
    const bool sheetsChange = std::exchange(sheetsMoved, false);
    const bool otherSheet = std::exchange(currentMoved, false) || sheetsChange;
    recompute();
    QList<int> positions;
    // Changed positions count through all sheets, while the signal speaks of the shown one: base +
    // 5 is sent as 5, and positions on other sheets are left out.
    const int base = layout.current * kCells;
    if (otherSheet) {
        // Another sheet, or the same at another place: all of it shows something new.
        many = true;
        positions.reserve(kCells);
        for (int at = 0; at < kCells; ++at)
            positions.append(at);
    } else {
        for (const QList<int> *list : {&changedAt, &restyled})
            for (int at : *list)
                if (at >= base && at < base + kCells)
                    positions.append(at - base);
        // A restyled cell may also be among the changed ones; sorting lets the duplicates be
        // removed.
        if (!restyled.isEmpty()) {
            std::sort(positions.begin(), positions.end());
            positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        }
    }
    restyled.clear();
    ++changes;
    if (sheetsChange || otherSheet)
        emit sheetsChanged();
    if (otherSheet)
        for (int col = 0; col < Geometry::kColumns; ++col)
            emit columnWidthChanged(col);
    if (many)
        emit replaced();
    if (!positions.isEmpty())
        emit shownChanged(positions);
    emit changed();
}

QString SheetModel::rawAt(int at) const
{
    const int local = at % kCells;
    return tabs[size_t(at / kCells)]->cells.value(cellKey(local / Geometry::kColumns, local % Geometry::kColumns));
}

// Brings results up to date after writes. It finds the texts that really differ from the last
// pass, evaluates what they reach, and falls back to a full pass when there is no complete earlier
// one or this one proves too heavy.
void SheetModel::recompute()
{
    if (!recorded) {
        recomputeAll();
        return;
    }
    changedAt.clear();
    QList<int> edited;
    {
        // Comparing with the text of the last pass weeds out cells written twice or changed back.
        // What a formula reads is recorded anew at once, so that reach below follows the new
        // references.
        const auto look = [&](int at) {
            const QString raw = rawAt(at);
            if (raw != rawTexts[at]) {
                rawTexts[at] = raw;
                edited.append(at);
                dependencies.setReads(at,
                                      isFormula(raw) ? formulaEngine->cellsRead(raw, at / kCells)
                                                     : QList<Formula::Area>());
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
    // Copied because markPassed clears the list.
    const QList<int> formatsWritten = reformatted;
    markPassed();
    if (edited.isEmpty() && formatsWritten.isEmpty())
        return;

    const QList<int> affected = dependencies.reach(edited);
    bool whole;
    {
        Formula::Pass pass(*formulaEngine);
        // Affected cells are struck from the offer, or a formula evaluated early could take the
        // old value of one that is yet to be evaluated.
        offered = reusable;
        for (int at : affected)
            offered[at] = false;
        // The last pass's values that the edits leave as they were, taken only by the formulas
        // that read them. Offered in this pass alone: a full pass would only ask in vain.
        formulaEngine->knownSource = [this](const QString &key, int sheet, int row, int col) -> const Formula::Value * {
            // A cell is asked for either by key, with a negative row, or by sheet, row and column.
            // Anything off the grid or not on offer gives null.
            int at = -1;
            if (row < 0) {
                QStringView cell;
                sheet = Formula::sheetOfKey(key, &cell);
                const int local = positionOfKey(cell.toString());
                at = local >= 0 && sheet < sheetCount() ? sheet * kCells + local : -1;
            } else if (sheet < sheetCount() && row < Geometry::kRows && col < Geometry::kColumns) {
                at = sheet * kCells + row * Geometry::kColumns + col;
            }
            return at >= 0 && offered[at] ? &values[at] : nullptr;
        };
        // The pass holds only if no formula was cut short and at most half the work allowance was
        // spent: a share of 0.5 is accepted, 0.6 leads to a full pass.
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
    if (!formatsWritten.isEmpty()) {
        shown += formatsWritten;
        std::sort(shown.begin(), shown.end());
        shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    }
    show(shown, edited);
}

// Evaluates all positions of all sheets. recorded becomes true only if nothing was cut and the
// work share is low; otherwise each later recompute comes back here until a pass meets both.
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
        const QString raw = rawAt(at);
        if (raw != rawTexts[at] || !recorded)
            dependencies.setReads(at,
                                  isFormula(raw) ? formulaEngine->cellsRead(raw, at / kCells) : QList<Formula::Area>());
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

// Runs a full pass outside any Change, so the history stays as it is. Counting changes up keeps a
// later column width from joining a step made before it.
void SheetModel::recalculate()
{
    recomputeAll();
    ++changes;
    emit shownChanged(changedAt);
    emit changed();
}

namespace {
// Kinds other than number, truth value and error are treated as text.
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

// Fills results and resultKinds for the given positions and returns false if any formula was cut
// short. It does not stop at that formula, so the remaining positions still get their results.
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

// Copies the values the engine remembers from this pass, for the next partial pass to offer.
// Positions with no such value, and empty cells, are marked as not reusable so that an older value
// cannot be handed out.
void SheetModel::keepValues(const QList<int> &at)
{
    // A number or text that a formula read is kept as well: reading it again means a lookup of
    // its text and a conversion, for every edit of a sheet whose formulas sum long columns.
    for (int i : at) {
        const int local = i % kCells;
        const Formula::Value *value = rawTexts[i].isEmpty()
            ? nullptr
            : formulaEngine->remembered(keys[i], local / Geometry::kColumns, local % Geometry::kColumns);
        reusable[i] = value != nullptr;
        values[i] = value ? *value : Formula::Value();
    }
}

// Applies number formats to the results and collects in changedAt the positions whose display or
// kind differs. The results themselves stay unformatted, as sorting and numeric reads use them.
void SheetModel::show(const QList<int> &at, const QList<int> &rawEdited)
{
    // An edited cell is reported even if it looks the same: replacing =1+1 by 2 shows 2 both
    // times, but the text behind it has changed.
    std::vector<bool> edited(keys.size(), false);
    for (int i : rawEdited)
        edited[i] = true;
    for (int i : at) {
        QString shown = results[i];
        const ValueKind kind = resultKinds[i];
        const int local = i % kCells;
        const Map &formats = tabs[size_t(i / kCells)]->formats;
        const auto format = formats.constFind(cellKey(local / Geometry::kColumns, local % Geometry::kColumns));
        if (format != formats.cend())
            shown = NumberFormat::apply(*format, shown);
        // A number format can show a number and a text alike, so the kind is compared apart.
        if (edited[i] || shown != shownTexts[i] || kind != shownKinds[i]) {
            shownTexts[i] = shown;
            shownKinds[i] = kind;
            changedAt.append(i);
        }
    }
}

// The area starts at the top-left cell of the sheet, not at the first filled one: a single text in
// row 4, column 2 gives 3 columns by 5 rows. It is an empty rectangle when there are no texts.
QRect SheetModel::usedArea() const
{
    int lastRow = -1;
    int lastCol = -1;
    for (auto it = current().cells.cbegin(); it != current().cells.cend(); ++it) {
        const int at = positionOfKey(it.key());
        if (at < 0 || it->isEmpty())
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
    return Sorting::region(row, col, [this](int r, int c) { return !current().cells.contains(cellKey(r, c)); });
}

// Sorts by the calculated results, not by the formatted texts. A recognised header row stays in
// place, and nothing happens if fewer than two rows remain or the key column lies outside the
// area.
void SheetModel::sortRows(QRect area, int col, Qt::SortOrder direction, bool findHeader)
{
    area &= QRect(0, 0, Geometry::kColumns, Geometry::kRows);
    const auto valueAt = [this](int row, int c) {
        const int i = at(row, c);
        return Sorting::Value{resultKinds[i], results[i]};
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

// Returns the area that fits on the sheet along with the number of rows and columns cut off, as
// pasteTexts does.
SheetModel::Pasted SheetModel::pasteBlock(int row, int col, const Rearrange::Block &block)
{
    rearrange(Rearrange::pasted(data(), QPoint(col, row), block));
    const int rows = std::min(block.height(), Geometry::kRows - row);
    const int cols = std::min(block.width(), Geometry::kColumns - col);
    return {QRect(col, row, cols, rows), block.height() - rows, block.width() - cols};
}

// Formulas on the other sheets must follow the moved cells too. The scope passed with each names
// the changed sheet and says, with false, that the formula does not live there.
void SheetModel::moveCells(const QRect &from, int row, int col)
{
    const Rearrange::Rewrite rewrite = Rearrange::movedRefs(from, QPoint(col, row));
    const QString name = current().name;
    rearrange(Rearrange::moved(data(), from, QPoint(col, row)), [&](const QString &formula) {
        return rewrite(formula, {name, false});
    });
}

// The top row is the source for the whole area. A single row has nothing to fill and leaves no
// step.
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

// The check comes before anything is written, so a refused insert leaves both the sheet and the
// history untouched.
bool SheetModel::insertLines(Rearrange::Axis axis, int at, int count)
{
    const Workbook::Data now = data();
    if (count <= 0 || Rearrange::pushedOff(now, axis, count))
        return false;
    const Rearrange::Rewrite rewrite = Rearrange::insertedRefs(axis, at, count);
    rearrange(Rearrange::inserted(now, axis, at, count), [&](const QString &formula) {
        return rewrite(formula, {now.name, false});
    });
    return true;
}

void SheetModel::removeLines(Rearrange::Axis axis, int at, int count)
{
    if (count <= 0)
        return;
    const Rearrange::Rewrite rewrite = Rearrange::removedRefs(axis, at, count);
    const QString name = current().name;
    rearrange(Rearrange::removed(data(), axis, at, count), [&](const QString &formula) {
        return rewrite(formula, {name, false});
    });
}

// Returns positions within the shown sheet, row by row from the top. With the formulas option the
// texts as entered are searched, otherwise the formatted ones.
QList<int> SheetModel::find(const QString &needle, const Search::Options &options) const
{
    QList<int> found;
    const int base = layout.current * kCells;
    for (int at = 0; at < kCells; ++at) {
        const QString &text = options.formulas ? rawTexts[base + at] : shownTexts[base + at];
        if (Search::matches(text, needle, options))
            found << at;
    }
    return found;
}

// All replacements form one step, and none remains if nothing was written. Texts are read from the
// last pass, which stays unchanged until the Change is left.
int SheetModel::replaceAll(const QString &needle, const QString &replacement, const Search::Options &options)
{
    int total = 0;
    const Change change(*this, true);
    for (int at = 0; at < kCells; ++at)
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
    // Replacing works on the text as entered. A match that exists only in the formatted display,
    // which find reports, is therefore not replaced and counts as 0.
    const QString &raw = rawTexts[layout.current * kCells + at];
    // A formula's value is not its text: only a search of formulas replaces within them.
    if (!options.formulas && isFormula(raw))
        return 0;
    int count = 0;
    const QString text = Search::replaced(raw, needle, replacement, options, count);
    if (count > 0)
        setCell(currentId(), cellKey(at / Geometry::kColumns, at % Geometry::kColumns), text);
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

// One entry per row of the grid, so the index in the list is the row number.
QStringList SheetModel::columnValues(int col) const
{
    QStringList column;
    for (int row = 0; row < Geometry::kRows; ++row)
        column.append(valueText(row, col));
    return column;
}

// Pairs each number with its row, since cells of other kinds are skipped and the list index no
// longer tells the row.
QList<std::pair<int, double>> SheetModel::columnNumbers(int col) const
{
    QList<std::pair<int, double>> numbers;
    for (int row = 0; row < Geometry::kRows; ++row) {
        const int i = at(row, col);
        if (resultKinds[i] == ValueKind::Number)
            numbers.append({row, results[i].toDouble()});
    }
    return numbers;
}
