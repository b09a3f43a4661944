// The evaluator: walks a syntax tree to a Value, and eval(), formula text in, shown text out.
// Errors are values that travel outward through operators and calls. A bound reached sets the
// engine's cut flag and every stage returns at once; eval() shows such an evaluation, and any
// exception (a missing cell source), as "#ERR".
#include "formula.h"
#include "formula_p.h"

#include <cmath>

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

bool isComparison(const QString &op)
{
    return op == QLatin1String("=") || op == QLatin1String("<>") || op == QLatin1String("<")
        || op == QLatin1String(">") || op == QLatin1String("<=") || op == QLatin1String(">=");
}

Formula::Value compareValues(const QString &op, const Formula::Value &l, const Formula::Value &r)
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
    if (op == QLatin1String("="))
        result = c == 0;
    else if (op == QLatin1String("<>"))
        result = c != 0;
    else if (op == QLatin1String("<"))
        result = c < 0;
    else if (op == QLatin1String(">"))
        result = c > 0;
    else if (op == QLatin1String("<="))
        result = c <= 0;
    else
        result = c >= 0;
    return Formula::Value::makeBool(result);
}

Formula::Value arithmetic(const QString &op, const Formula::Value &l, const Formula::Value &r)
{
    const double x = Formula::toNum(Formula::scalar(l));
    const double y = Formula::toNum(Formula::scalar(r));
    if (op == QLatin1String("+"))
        return Formula::Value::makeNum(x + y);
    if (op == QLatin1String("-"))
        return Formula::Value::makeNum(x - y);
    if (op == QLatin1String("*"))
        return Formula::Value::makeNum(x * y);
    if (op == QLatin1String("/")) {
        if (y == 0)
            return Formula::Value::makeErr(QStringLiteral("#DIV/0!"));
        return Formula::Value::makeNum(x / y);
    }
    if (op == QLatin1String("^"))
        return Formula::Value::makeNum(std::pow(x, y));
    return Formula::Value::makeErr(QStringLiteral("#ERR"));
}
} // namespace

// Direct calls of evalAst or resolveCell, outside eval(), share one allowance for the engine's life.
Formula::Formula() : workLimit(Bounds::kPassWork) {}
Formula::~Formula() = default;

Formula::Pass::Pass(Formula &engine) : engine(engine)
{
    if (!engine.pass) {
        engine.pass = std::make_unique<PassCache>();
        owner = true;
    }
}

Formula::Pass::~Pass()
{
    if (owner)
        engine.pass.reset();
}

const QSet<QString> &Formula::guarded()
{
    static const QSet<QString> names{QStringLiteral("IFERROR"), QStringLiteral("IFNA"), QStringLiteral("ISERROR"),
                                     QStringLiteral("ISERR"), QStringLiteral("ISNA")};
    return names;
}

bool Formula::charge(qint64 steps)
{
    workUsed += steps;
    if (workUsed > workLimit)
        boundReached = true;
    return !boundReached;
}

Formula::Value Formula::cutShort()
{
    boundReached = true;
    return Value::makeErr(QStringLiteral("#ERR"));
}

QString Formula::eval(const QString &src)
{
    const QString body = src.startsWith(QLatin1Char('=')) ? src.mid(1) : src;
    // Without a surrounding pass, one evaluation is its own pass.
    Pass own(*this);
    workUsed = 0;
    workLimit = std::max(Bounds::kFloorWork, Bounds::kPassWork - pass->workUsed);
    evalDepth = 0;
    boundReached = false;
    QString shown;
    try {
        QSet<QString> visiting;
        const std::shared_ptr<Node> tree = parsed(body);
        const Value v = tree ? evalAst(tree, visiting) : cutShort();
        shown = boundReached ? QStringLiteral("#ERR") : toStr(scalar(v));
    } catch (...) {
        shown = QStringLiteral("#ERR");
    }
    pass->workUsed += workUsed;
    // Direct calls of evalAst or resolveCell after this one start with a fresh allowance.
    workUsed = 0;
    workLimit = Bounds::kPassWork;
    boundReached = false;
    return shown;
}

Formula::Value Formula::evalAst(const std::shared_ptr<Node> &n, QSet<QString> &visiting)
{
    if (!charge())
        return cutShort();
    Frame frame(evalDepth, stackBase);
    if (frame.deep())
        return cutShort();
    const QString &kind = n->kind;
    if (kind == QLatin1String("num"))
        return Value::makeNum(n->num);
    if (kind == QLatin1String("str"))
        return Value::makeStr(n->text);
    if (kind == QLatin1String("bool"))
        return Value::makeBool(n->boolean);
    if (kind == QLatin1String("ref"))
        return resolveCell(n->text, visiting);
    if (kind == QLatin1String("range"))
        return evalRange(n, visiting);
    if (kind == QLatin1String("unary")) {
        // toNum straight away: an error does not pass through a sign, so -(1/0) is 0.
        const double x = toNum(evalAst(n->operand, visiting));
        if (n->op == QLatin1String("%"))
            return Value::makeNum(x / 100);
        if (n->op == QLatin1String("-"))
            return Value::makeNum(-x);
        return Value::makeNum(x);
    }
    if (kind == QLatin1String("bin"))
        return evalBin(n, visiting);
    if (kind == QLatin1String("call"))
        return evalCall(n, visiting);
    return Value::makeErr(QStringLiteral("#ERR"));
}

Formula::Value Formula::evalBin(const std::shared_ptr<Node> &n, QSet<QString> &visiting)
{
    const Value l = evalAst(n->lhs, visiting);
    const Value r = evalAst(n->rhs, visiting);
    if (boundReached)
        return cutShort();
    if (l.isErr())
        return l;
    if (r.isErr())
        return r;
    if (n->op == QLatin1String("&")) {
        const QString left = toStr(scalar(l));
        const QString right = toStr(scalar(r));
        if (left.size() + right.size() > Bounds::kMaxText)
            return cutShort();
        return Value::makeStr(left + right);
    }
    if (isComparison(n->op))
        return compareValues(n->op, l, r);
    return arithmetic(n->op, l, r);
}

Formula::Value Formula::evalCall(const std::shared_ptr<Node> &n, QSet<QString> &visiting)
{
    QList<Value> args;
    args.reserve(n->args.size());
    for (const std::shared_ptr<Node> &arg : n->args) {
        args.append(evalAst(arg, visiting));
        if (boundReached)
            return cutShort();
    }
    if (!guarded().contains(n->fnName)) {
        for (const Value &arg : std::as_const(args)) {
            if (arg.isErr())
                return arg;
        }
    }
    return callFn(n->fnName, args);
}
