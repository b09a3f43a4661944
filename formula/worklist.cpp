// Evaluation in dependency order: before a formula's tree is evaluated, every cell it reads is
// resolved from an explicit work list, a formula cell by a Step of its own on top of the list, so
// a chain of references costs list entries instead of stack frames and has no depth limit.
//
// The result is the one the recursion through resolveKey gives, cycles included: the cells a tree
// reads are resolved in the order its evaluation reads them, each formula cell with the path of
// cells under evaluation that the recursion would have (the keys of the Steps below it), and a
// reference to a cell on that path reads 0. What a cell resolves to is then found by the tree:
// in the pass when it met no cycle cut (then it is the same on every path), otherwise in the
// Step, which holds it for this formula on this path only.
#include "formula/formula.h"
#include "formula/formula_p.h"

#include <algorithm>
#include <vector>

namespace {
void pushArea(Formula::Reads &reads, const Formula::Node &n)
{
    Formula::Reads::Area area;
    if (n.code == NodeCode::Range || (!n.code && NodeCode::of(n) == NodeCode::Range)) {
        area.bounds = Cells::bounds(n);
        area.sheet = n.sheet;
    } else
        area.key = n.code == NodeCode::RefKey ? n.text : Formula::normRef(n.text);
    reads.areas.push_back(std::move(area));
}
} // namespace

std::shared_ptr<const Formula::Reads> Formula::readsOf(const std::shared_ptr<Node> &tree)
{
    if (tree->reads)
        return tree->reads;
    auto reads = std::make_shared<Reads>();
    // Depth first, left to right, as the evaluator visits; a stack instead of recursion, since a
    // long sum is a tree thousands of levels tall.
    std::vector<const Node *> todo{tree.get()};
    while (!todo.empty()) {
        const Node *n = todo.back();
        todo.pop_back();
        switch (n->code ? n->code : NodeCode::of(*n)) {
        case NodeCode::Num:
        case NodeCode::Str:
        case NodeCode::Bool:
        case NodeCode::Err:
        case NodeCode::Other:
            break;
        case NodeCode::Ref:
        case NodeCode::RefKey:
        case NodeCode::Range:
            pushArea(*reads, *n);
            break;
        case NodeCode::Percent:
        case NodeCode::Minus:
        case NodeCode::Plus:
            todo.push_back(n->operand.get());
            break;
        case NodeCode::Call:
            for (auto arg = n->args.crbegin(); arg != n->args.crend(); ++arg)
                todo.push_back(arg->get());
            break;
        default:
            todo.push_back(n->rhs.get());
            todo.push_back(n->lhs.get());
            break;
        }
    }
    tree->reads = reads;
    return reads;
}

QList<Formula::Area> Formula::cellsRead(const QString &src, int sheet)
{
    const QString body = src.startsWith(QLatin1Char('=')) ? QString::fromRawData(src.constData() + 1, src.size() - 1)
                                                          : src;
    QList<Area> areas;
    const std::shared_ptr<Node> tree = parsed(body, sheet);
    if (!tree)
        return areas;
    for (const Reads::Area &area : readsOf(tree)->areas) {
        if (area.key.isEmpty()) {
            areas.append({area.bounds[0], area.bounds[1], area.bounds[2], area.bounds[3], area.sheet});
        } else {
            QStringView cell;
            const int on = sheetOfKey(area.key, &cell);
            const RefPos at = parseRef(cell.toString());
            areas.append({at.row, at.row, at.col, at.col, on});
        }
    }
    return areas;
}

namespace {
// What resolving one cell for a Step yields: its value is known, or its formula must be
// evaluated first, or a bound cut the evaluation.
enum class Resolution { Known, Evaluate, Cut };
} // namespace

Formula::Value Formula::evalInOrder(const std::shared_ptr<Node> &root, QSet<QString> &visiting)
{
    // Restores the evaluation's state however the work list ends, an exception from the cell
    // source included: the path loses the Steps' keys, no Step stays current, and the emptied
    // list goes back to the engine with its memory for the next evaluation.
    class StepsInUse {
    public:
        StepsInUse(std::vector<Step> &steps, std::vector<Step> &spare, QSet<QString> &visiting, Step *&current)
            : steps(steps), spare(spare), visiting(visiting), current(current), outer(current)
        {
            // A cell source that evaluates again meanwhile finds no spare list and makes its own.
            steps.swap(spare);
        }
        ~StepsInUse()
        {
            current = outer;
            for (size_t i = 1; i < steps.size(); ++i)
                visiting.remove(steps[i].key);
            steps.clear();
            if (steps.capacity() > spare.capacity())
                steps.swap(spare);
        }
        StepsInUse(const StepsInUse &) = delete;
        StepsInUse &operator=(const StepsInUse &) = delete;

    private:
        std::vector<Step> &steps;
        std::vector<Step> &spare;
        QSet<QString> &visiting;
        Step *&current;
        Step *outer;
    };

    double number = 0;
    if (plainArithmetic(*root, number))
        return Value::makeNum(number);
    PassCache &cache = *pass;
    // Most formulas of a pass read only what the pass already knows, and their trees need no work
    // list: every read finds its value in the pass as it would after the list.
    const std::shared_ptr<const Reads> rootReads = readsOf(root);
    const bool allKnown = std::all_of(rootReads->areas.cbegin(), rootReads->areas.cend(),
                                      [this, &cache](const Reads::Area &area) {
                                          if (!area.key.isEmpty())
                                              return knownInPass(area.key, PassCache::slotOf(area.key)) != nullptr;
                                          return Cells::cellCount(area.bounds) <= PassCache::kMaxRangeCells
                                              && cache.hasRange(PassCache::rangeKey(area.sheet, area.bounds));
                                      });
    if (allKnown)
        return evalAst(root, visiting);

    // The work list of a chain through the whole sheet holds a Step for each of its cells: growing
    // it afresh on every pass cost that pass more than its formulas, mostly in fresh pages.
    std::vector<Step> steps;
    StepsInUse inUse(steps, spareSteps, visiting, run->step);

    const auto start = [&](QString key, std::shared_ptr<Node> tree) {
        Step &step = steps.emplace_back();
        step.key = std::move(key);
        step.reads = readsOf(tree);
        step.tree = std::move(tree);
        step.cutsBefore = run->cuts;
    };

    // One cell a Step reads: known at once, or a formula to evaluate first.
    Value value;
    std::shared_ptr<Node> tree;
    const auto resolve = [&](Step &step, const QString &key) {
        // A remembered cell costs no work: it cannot be on the path, which holds only cells whose
        // formula is under way, and those are not remembered yet.
        const int slot = PassCache::slotOf(key);
        if (const Value *hit = knownInPass(key, slot)) {
            value = *hit;
            return Resolution::Known;
        }
        if (!charge())
            return Resolution::Cut;
        if (!visiting.isEmpty() && visiting.contains(key)) {
            ++run->cuts;
            value = Value();
            return Resolution::Known;
        }
        const auto here = step.cells.constFind(key);
        if (here != step.cells.cend()) {
            // It met a cut when resolved for this formula, and so does whatever reads it now.
            ++run->cuts;
            value = *here;
            return Resolution::Known;
        }
        const QString raw = cellSource(key);
        if (raw.isEmpty()) {
            value = Value::makeEmpty();
            return Resolution::Known;
        }
        if (raw.at(0) != QLatin1Char('=')) {
            value = Cells::literal(raw);
            cache.insert(key, slot, value);
            return Resolution::Known;
        }
        tree = parsed(QString::fromRawData(raw.constData() + 1, raw.size() - 1), sheetOfKey(key));
        if (!tree) {
            cutShort();
            return Resolution::Cut;
        }
        return Resolution::Evaluate;
    };

    // The next cell of the range under way, as a key.
    const auto rangeKey = [](Step::RangeRead &range, const Reads::Area &area) -> const QString & {
        const std::array<qint64, 4> &bounds = area.bounds;
        const qint64 width = bounds[3] - bounds[2] + 1;
        const qint64 row = bounds[0] + range.cell / width;
        if (row != range.numberedRow) {
            range.numberedRow = row;
            range.rowNumber = Cells::rowNumber(row);
        }
        if (range.letters.isEmpty()) {
            range.prefix = Cells::keyPrefix(area.sheet);
            for (qint64 col = bounds[2]; col <= bounds[3]; ++col)
                range.letters.append(Cells::columnLetters(col));
        }
        const qint64 col = range.cell % width;
        Cells::rangeCellKey(range.keyBuffer, range.prefix, range.letters.at(col), range.rowNumber);
        return range.keyBuffer;
    };
    const auto addToRange = [](Step::RangeRead &range, const std::array<qint64, 4> &bounds, const Value &v) {
        const qint64 width = bounds[3] - bounds[2] + 1;
        if (range.cell % width == 0) {
            range.rows->append(QList<Value>());
            range.rows->back().reserve(width);
        }
        range.rows->back().append(v);
        ++range.cell;
    };

    // Resolves the Step's reads from where it stopped. Returns true when a formula cell must be
    // evaluated first (its key and tree set), false when every read is resolved or a bound cut.
    QString childKey;
    const auto advance = [&](Step &step) {
        for (; step.area < step.reads->areas.size(); ++step.area) {
            const Reads::Area &area = step.reads->areas[step.area];
            if (!area.key.isEmpty()) {
                const Resolution r = resolve(step, area.key);
                if (r == Resolution::Cut)
                    return false;
                if (r == Resolution::Evaluate) {
                    childKey = area.key;
                    ++step.area; // the value reaches the Step when the formula is done
                    return true;
                }
                continue;
            }
            const std::array<qint64, 4> &bounds = area.bounds;
            const PassCache::RangeKey whole = PassCache::rangeKey(area.sheet, bounds);
            const qint64 cells = Cells::cellCount(bounds);
            if (!step.range) {
                if (cells <= PassCache::kMaxRangeCells && cache.hasRange(whole))
                    continue;
                if (step.rangeAt(whole))
                    continue;
                // Only the cells not yet known cost work, so what is left of the allowance
                // decides as the cells are read.
                if (cells > Bounds::kMaxRangeCells) {
                    cutShort();
                    return false;
                }
                step.range = std::make_unique<Step::RangeRead>();
                step.range->rows = std::make_shared<QList<QList<Value>>>();
                const qint64 height = bounds[1] - bounds[0] + 1;
                if (const Value *kept = cache.rangeSharingTop(whole)) {
                    *step.range->rows = kept->range->mid(0, height);
                    step.range->cell = step.range->rows->size() * (bounds[3] - bounds[2] + 1);
                }
                step.range->rows->reserve(height);
                step.range->cutsBefore = run->cuts;
            }
            Step::RangeRead &range = *step.range;
            const qint64 width = bounds[3] - bounds[2] + 1;
            while (range.cell < cells) {
                // A cell the pass knows, or is offered, by its place needs no key.
                const int slot = PassCache::slotAt(area.sheet, bounds[0] + range.cell / width,
                                                   bounds[2] + range.cell % width);
                const Value *known = slot >= 0 ? cache.atSlot(slot) : nullptr;
                if (!known && slot >= 0)
                    known = offeredAt(slot);
                if (known) {
                    addToRange(range, bounds, *known);
                    continue;
                }
                const QString &key = rangeKey(range, area);
                const Resolution r = resolve(step, key);
                if (r == Resolution::Cut)
                    return false;
                if (r == Resolution::Evaluate) {
                    childKey = key;
                    return true; // the value joins the range when the formula is done
                }
                addToRange(range, bounds, value);
            }
            Value read = Value::makeRange(std::move(range.rows));
            const bool metCut = run->cuts != range.cutsBefore;
            step.range.reset();
            if (!metCut && cells <= PassCache::kMaxRangeCells)
                cache.keepRange(whole, std::move(read));
            else
                step.ranges.emplace_back(whole, std::move(read));
        }
        return false;
    };

    start(QString(), root);
    for (;;) {
        if (advance(steps.back())) {
            visiting.insert(childKey);
            start(childKey, std::move(tree));
            continue;
        }
        if (run->cut)
            return cutShort();
        Step &step = steps.back();
        run->step = &step;
        const Value v = plainArithmetic(*step.tree, number) ? Value::makeNum(number) : evalAst(step.tree, visiting);
        run->step = nullptr;
        if (steps.size() == 1 || run->cut)
            return v;
        const bool metCut = run->cuts != step.cutsBefore;
        const QString key = std::move(step.key);
        steps.pop_back();
        visiting.remove(key);
        Step &reader = steps.back();
        if (metCut)
            reader.cells.insert(key, v);
        else
            cache.insert(key, PassCache::slotOf(key), v);
        if (reader.range)
            addToRange(*reader.range, reader.reads->areas[reader.area].bounds, v);
    }
}
