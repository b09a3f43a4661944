// The evaluator: walks a syntax tree to a Value, and eval(), formula text in, shown text out.
// Errors are values that travel outward through operators and calls; a bound reached cuts the
// evaluation as formula.h describes. eval() builds each evaluation's state afresh and shows a cut
// evaluation, like any exception (a missing cell source), as "#ERR".
#include "formula/formula.h"
#include "formula/formula_p.h"

#include <cmath>
#include <utility>

namespace {
// The address of the caller's frame, for measuring how much stack an evaluation has used.
quintptr stackHere()
{
#if defined(__GNUC__)
    return quintptr(__builtin_frame_address(0));
#else
    volatile char here = 0;
    return quintptr(&here);
#endif
}

// Counts one evaluation frame for as long as it is on the stack; deep() says whether the bounds
// on nesting (frames, and stack bytes since the outermost frame) are passed.
class Frame {
public:
    Frame(int &depth, quintptr &base) : depth(depth)
    {
        const quintptr here = stackHere();
        if (depth++ == 0)
            base = here;
        // The stack grows down on every platform we build for; the difference is taken both ways.
        const quintptr used = base > here ? base - here : here - base;
        tooDeep = depth > Bounds::kMaxEvalDepth || used > quintptr(Bounds::kMaxStackBytes);
    }
    ~Frame() { --depth; }
    Frame(const Frame &) = delete;
    Frame &operator=(const Frame &) = delete;
    bool deep() const { return tooDeep; }

private:
    int &depth;
    bool tooDeep = false;
};

int sign(double x, double y)
{
    return x < y ? -1 : (x > y ? 1 : 0); // a NaN compares equal to everything
}

bool isComparison(int code)
{
    return code >= NodeCode::Eq && code <= NodeCode::Ge;
}

Formula::Value compareValues(int code, const Formula::Value &l, const Formula::Value &r)
{
    const Formula::Value a = Formula::scalar(l);
    const Formula::Value b = Formula::scalar(r);
    int c;
    if (Formula::isNumV(a) && Formula::isNumV(b)) {
        c = sign(Formula::toNum(a), Formula::toNum(b));
    } else {
        // Texts compare without regard to case; a truth value never equals a number this way.
        const int raw = QString::compare(Formula::toStr(a).toLower(), Formula::toStr(b).toLower(), Qt::CaseSensitive);
        c = raw < 0 ? -1 : (raw > 0 ? 1 : 0);
    }
    bool result = false;
    switch (code) {
    case NodeCode::Eq:
        result = c == 0;
        break;
    case NodeCode::Ne:
        result = c != 0;
        break;
    case NodeCode::Lt:
        result = c < 0;
        break;
    case NodeCode::Gt:
        result = c > 0;
        break;
    case NodeCode::Le:
        result = c <= 0;
        break;
    default:
        result = c >= 0;
        break;
    }
    return Formula::Value::makeBool(result);
}

// x and y joined by an arithmetic operator; a division by zero is the caller's to refuse.
double applyArithmetic(int code, double x, double y)
{
    switch (code) {
    case NodeCode::Add:
        return x + y;
    case NodeCode::Sub:
        return x - y;
    case NodeCode::Mul:
        return x * y;
    case NodeCode::Div:
        return x / y;
    default:
        return std::pow(x, y);
    }
}

Formula::Value arithmetic(int code, const Formula::Value &l, const Formula::Value &r)
{
    const double x = Formula::toNum(Formula::scalar(l));
    const double y = Formula::toNum(Formula::scalar(r));
    if (code < NodeCode::Add || code > NodeCode::Pow)
        return Formula::Value::makeErr(Formula::Error::err());
    if (code == NodeCode::Div && y == 0)
        return Formula::Value::makeErr(Formula::Error::divZero());
    return Formula::Value::makeNum(applyArithmetic(code, x, y));
}
} // namespace

namespace {
// Lends the pass's folded texts to one function call, and takes them back however the call ends,
// so no call outside the pass can reach them.
class FoldsLent {
public:
    explicit FoldsLent(FoldedRanges *store) { foldedRanges() = store; }
    ~FoldsLent() { foldedRanges() = nullptr; }
    FoldsLent(const FoldsLent &) = delete;
    FoldsLent &operator=(const FoldsLent &) = delete;
};
} // namespace

// Makes an evaluation the one under way for as long as eval() works on it. When the outermost
// one ends, direct calls of evalAst or resolveCell start again with a fresh allowance.
class Formula::Running {
public:
    Running(Formula &engine, Evaluation &evaluation) : engine(engine), outer(std::exchange(engine.run, &evaluation)) {}
    ~Running()
    {
        engine.run = outer;
        if (outer == &engine.loose)
            engine.loose = Evaluation(Bounds::kPassWork);
    }
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;

private:
    Formula &engine;
    Evaluation *outer;
};

Formula::Formula() : loose(Bounds::kPassWork) {}
Formula::~Formula() = default;

Formula::Pass::Pass(Formula &engine) : engine(engine)
{
    if (!engine.pass) {
        engine.pass = engine.sparePass ? std::move(engine.sparePass) : std::make_unique<PassCache>();
        owner = true;
    }
}

Formula::Pass::~Pass()
{
    if (owner) {
        engine.pass->clear();
        engine.sparePass = std::move(engine.pass);
    }
}

TextAllowance &textAllowance()
{
    static TextAllowance allowance;
    return allowance;
}

FoldedRanges *&foldedRanges()
{
    static FoldedRanges *store = nullptr;
    return store;
}

bool Formula::charge(qint64 steps)
{
    run->workUsed += steps;
    if (run->workUsed > run->workLimit)
        run->cut = true;
    return !run->cut;
}

Formula::Value Formula::cutShort()
{
    run->cut = true;
    return Value::makeErr(Error::err());
}

QString Formula::eval(const QString &src)
{
    return evalShown(src, nullptr).text;
}

Formula::Shown Formula::shownOf(const Value &value)
{
    const Value shown = scalar(value);
    const QString text = toStr(shown);
    // A number too large to write, or not a number at all, is written as the number error.
    if (shown.kind == Value::Num && text == Error::num())
        return {text, Value::Err, false};
    return {text, shown.kind, false};
}

Formula::Shown Formula::evalCell(const QString &key, const QString &src)
{
    return evalShown(src, &key);
}

Formula::Shown Formula::evalShown(const QString &src, const QString *key)
{
    // A view, not a copy: parsed() copies the text only when it is new.
    const QString body = src.startsWith(QLatin1Char('=')) ? QString::fromRawData(src.constData() + 1, src.size() - 1)
                                                          : src;
    // Without a surrounding pass, one evaluation is its own pass.
    Pass own(*this);
    // A cell another formula has already read in this pass has its value: it met no cycle cut, so
    // its own key was never read and its place on the path made no difference.
    const int slot = key ? PassCache::slotOf(*key) : -1;
    if (key && caching) {
        if (const Value *known = knownInPass(*key, slot))
            return shownOf(*known);
    }
    Evaluation evaluation(std::max(Bounds::kFloorWork, Bounds::kPassWork - pass->workUsed));
    // A cell source that calls eval() again finds the table lent out and builds its own.
    evaluation.path.swap(spareTable);
    Running running(*this, evaluation);
    Shown shown;
    try {
        const std::shared_ptr<Node> tree = parsed(body, key ? sheetOfKey(*key) : 0);
        const Value v = tree ? evalFormula(tree, evaluation.path) : cutShort();
        shown = evaluation.cut ? Shown{Error::err(), Value::Err, true} : shownOf(v);
        // Evaluated with nothing on the path and no cut met, the cell has the value any other
        // formula reading it would find.
        if (key && caching && !evaluation.cut && evaluation.cuts == 0)
            pass->insert(*key, slot, v);
    } catch (...) {
        shown = {Error::err(), Value::Err, true};
    }
    pass->workUsed += evaluation.workUsed;
    spareTable.swap(evaluation.path);
    return shown;
}

const Formula::Value *Formula::knownInPass(const QString &key, int slot)
{
    if (const Value *hit = pass->find(key, slot))
        return hit;
    if (slot >= 0)
        return offeredAt(slot);
    const Value *offered = knownSource ? knownSource(key, -1, -1, -1) : nullptr;
    if (!offered)
        return nullptr;
    pass->insert(key, slot, *offered);
    return pass->find(key, slot);
}

const Formula::Value *Formula::offeredAt(int slot)
{
    if (!knownSource)
        return nullptr;
    // A place in the table needs no key: the source reads the sheet, row and column.
    const int within = slot % PassCache::kSheetSlots;
    const Value *offered = knownSource(QString(), slot / PassCache::kSheetSlots, within / PassCache::kGridColumns,
                                       within % PassCache::kGridColumns);
    if (!offered)
        return nullptr;
    pass->insert(QString(), slot, *offered);
    return pass->atSlot(slot);
}

const Formula::Value *Formula::remembered(const QString &key, int row, int col) const
{
    return pass ? pass->find(key, row >= 0 ? PassCache::slotAt(sheetOfKey(key), row, col) : PassCache::slotOf(key))
                : nullptr;
}

void Formula::setSheets(const QStringList &names)
{
    if (names == sheetNames)
        return;
    sheetNames = names;
    sheetIndex.clear();
    for (int i = 0; i < names.size(); ++i)
        sheetIndex.insert(names[i].toCaseFolded(), i);
    // A tree holds the sheets its references named as they were placed when it was parsed.
    parseCache.clear();
    parseOrder.clear();
    parseCacheCost = 0;
}

double Formula::passWorkShare() const
{
    return pass ? double(pass->workUsed) / double(Bounds::kPassWork) : 0.0;
}

Formula::Value Formula::evalFormula(const std::shared_ptr<Node> &tree, QSet<QString> &visiting)
{
    // The uncached mode keeps the plain recursion through resolveKey as the reference.
    return caching && pass ? evalInOrder(tree, visiting) : evalAst(tree, visiting);
}

Formula::Value Formula::evalAst(const std::shared_ptr<Node> &n, QSet<QString> &visiting)
{
    if (!charge())
        return cutShort();
    Frame frame(run->depth, run->stackBase);
    if (frame.deep())
        return cutShort();
    switch (n->code ? n->code : NodeCode::of(*n)) {
    case NodeCode::Num:
        return Value::makeNum(n->num);
    case NodeCode::Str:
        return Value::makeStr(n->text);
    case NodeCode::Bool:
        return Value::makeBool(n->boolean);
    case NodeCode::Err:
        return Value::makeErr(n->text);
    case NodeCode::Ref:
        return resolveCell(n->text, visiting);
    case NodeCode::RefKey:
        return resolveKey(n->text, visiting);
    case NodeCode::Range:
        return evalRange(n, visiting);
    // toNum straight away: an error does not pass through a sign, so -(1/0) is 0.
    case NodeCode::Percent:
        return Value::makeNum(toNum(evalAst(n->operand, visiting)) / 100);
    case NodeCode::Minus:
        return Value::makeNum(-toNum(evalAst(n->operand, visiting)));
    case NodeCode::Plus:
        return Value::makeNum(toNum(evalAst(n->operand, visiting)));
    case NodeCode::Call:
        return evalCall(n, visiting);
    case NodeCode::Other:
        return Value::makeErr(Error::err());
    default:
        return evalBin(n, visiting);
    }
}

namespace {
// Trees deeper than this take the full evaluation, which keeps the bounds on frames and stack.
constexpr int kMaxPlainDepth = 64;

bool isArithmeticRoot(int code)
{
    return (code >= NodeCode::Add && code <= NodeCode::Pow) || code == NodeCode::Plus || code == NodeCode::Minus
        || code == NodeCode::Percent;
}
} // namespace

bool Formula::plainArithmetic(const Node &root, double &result)
{
    // Most formulas of a sheet are sums and products of numbers and of cells the pass already
    // knows: on doubles alone, without a Value for every node, they cost a fraction of evalAst.
    // Anything else evalAst could meet (another kind of value, an error, a division by zero, a
    // cell still to compute, a bound) declines with nothing spent, and evalAst takes over. Only
    // an operator at the root: a bare reference gives the cell's own value, whatever its kind.
    if (!isArithmeticRoot(root.code))
        return false;
    qint64 nodes = 0;
    if (!arithmeticOf(root, 0, nodes, result))
        return false;
    // evalAst charges a step for each node and nothing for a cell the pass knows.
    if (run->workUsed + nodes > run->workLimit)
        return false;
    run->workUsed += nodes;
    return true;
}

bool Formula::arithmeticOf(const Node &n, int depth, qint64 &nodes, double &result)
{
    if (depth > kMaxPlainDepth)
        return false;
    ++nodes;
    switch (n.code) {
    case NodeCode::Num:
        result = n.num;
        return true;
    case NodeCode::RefKey: {
        const Value *known = knownInPass(n.text, PassCache::slotOf(n.text));
        if (!known || (known->kind != Value::Num && known->kind != Value::Empty))
            return false;
        result = toNum(*known);
        return true;
    }
    case NodeCode::Plus:
    case NodeCode::Minus:
    case NodeCode::Percent: {
        double x = 0;
        if (!arithmeticOf(*n.operand, depth + 1, nodes, x))
            return false;
        result = n.code == NodeCode::Minus ? -x : (n.code == NodeCode::Percent ? x / 100 : x);
        return true;
    }
    case NodeCode::Add:
    case NodeCode::Sub:
    case NodeCode::Mul:
    case NodeCode::Div:
    case NodeCode::Pow: {
        double x = 0;
        double y = 0;
        if (!arithmeticOf(*n.lhs, depth + 1, nodes, x) || !arithmeticOf(*n.rhs, depth + 1, nodes, y))
            return false;
        if (n.code == NodeCode::Div && y == 0)
            return false;
        result = applyArithmetic(n.code, x, y);
        return true;
    }
    default:
        return false;
    }
}

Formula::Value Formula::evalBin(const std::shared_ptr<Node> &n, QSet<QString> &visiting)
{
    const Value l = evalAst(n->lhs, visiting);
    const Value r = evalAst(n->rhs, visiting);
    if (run->cut)
        return cutShort();
    if (l.isErr())
        return l;
    if (r.isErr())
        return r;
    // Called directly, evalBin reads only the operator, whatever the node's kind.
    const int code = n->code >= NodeCode::Concat && n->code <= NodeCode::OtherBin ? n->code : NodeCode::binary(n->op);
    if (code == NodeCode::Concat) {
        const QString left = toStr(scalar(l));
        const QString right = toStr(scalar(r));
        const qint64 length = left.size() + right.size();
        if (length > Bounds::kMaxText || !charge(length / Bounds::kCharsPerStep))
            return cutShort();
        return Value::makeStr(left + right);
    }
    if (isComparison(code))
        return compareValues(code, l, r);
    return arithmetic(code, l, r);
}

Formula::Value Formula::evalCall(const std::shared_ptr<Node> &n, QSet<QString> &visiting)
{
    // A call's arguments go in a list an earlier call emptied: allocating one for each call cost
    // a sheet of short sums about a twentieth of its edit. Calls nest, so each takes its own.
    class ArgsLent {
    public:
        explicit ArgsLent(std::vector<QList<Value>> &spare) : spare(spare)
        {
            if (!spare.empty()) {
                list = std::move(spare.back());
                spare.pop_back();
            }
        }
        ~ArgsLent()
        {
            list.clear();
            spare.push_back(std::move(list));
        }
        ArgsLent(const ArgsLent &) = delete;
        ArgsLent &operator=(const ArgsLent &) = delete;
        QList<Value> list;

    private:
        std::vector<QList<Value>> &spare;
    };
    ArgsLent lent(spareArgs);
    QList<Value> &args = lent.list;
    args.reserve(n->args.size());
    for (const std::shared_ptr<Node> &arg : n->args) {
        args.append(evalAst(arg, visiting));
        if (run->cut)
            return cutShort();
    }
    if (!n->functionFound) {
        n->function = functionEntry(n->fnName);
        n->guardedCall = seesErrors(n->function);
        n->functionFound = true;
    }
    if (!n->guardedCall) {
        for (const Value &arg : std::as_const(args)) {
            if (arg.isErr())
                return arg;
        }
    }
    // The allowance and the pass's folded texts are lent to this call alone: callFn evaluates
    // nothing, so no other call can start before it returns.
    TextAllowance &allowance = textAllowance();
    allowance = {std::min<qint64>(Bounds::kMaxText, (run->workLimit - run->workUsed) * Bounds::kCharsPerStep), false};
    const FoldsLent folds(pass ? &pass->folds : nullptr);
    const Value v = callEntry(n->function, args);
    const bool exceeded = allowance.exceeded;
    allowance = TextAllowance();
    if (exceeded || (v.kind == Value::Str && !charge(v.text.size() / Bounds::kCharsPerStep)))
        return cutShort();
    return v;
}
