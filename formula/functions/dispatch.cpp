// The library's entry point: callFn looks the name up in the one function table, answers a call
// missing a required argument, and hands the arguments to the implementation. Also the helpers
// every family shares: argument reading, the whole-number rule and the two flattenings.
#include "table.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace fn {

// Truncation comes after the range test because converting an out-of-range double to int is
// undefined. The bounds lie one beyond the int range and are excluded, so fractions at the edges
// still fit: 2147483647.9 gives 2147483647, while 2147483648.0 gives INT_MIN.
int wholeNum(double x)
{
    // The comparison is false for NaN, so NaN lands on INT_MIN with the out-of-range numbers.
    if (!(x > -2147483649.0 && x < 2147483648.0))
        return INT_MIN;
    return int(std::trunc(x));
}

int wrapAdd(int a, int b)
{
    // Added as unsigned because signed overflow is undefined, whereas unsigned sums wrap.
    return int(quint32(a) + quint32(b));
}

Value numV(double x)
{
    return Value::makeNum(x);
}
Value textV(const QString &s)
{
    return Value::makeStr(s);
}
Value boolV(bool b)
{
    return Value::makeBool(b);
}
Value errV(const QString &code)
{
    return Value::makeErr(code);
}

// The fixed limit is tested first, so a text beyond it answers "#VALUE!" without marking the
// allowance as exceeded.
std::optional<Value> refusal(qint64 length)
{
    if (length > kMaxText)
        return errV(Error::value());
    return overAllowance(length);
}

// Only compares and, on refusal, sets the flag; the allowance itself is not reduced here.
std::optional<Value> overAllowance(qint64 length)
{
    TextAllowance &allowance = textAllowance();
    if (length <= allowance.chars)
        return std::nullopt;
    allowance.exceeded = true;
    return errV(Error::err());
}

QString foldedText(const Value &v)
{
    return Formula::toStr(v).toLower();
}

// Returns a reference into v's payload, so v must outlive its use. The shared empty list is static
// for the same reason.
const Rows &rowsOf(const Value &v)
{
    static const Rows none;
    return v.kind == Value::Range && v.range ? *v.range : none;
}

Value Args::argAt(int i) const
{
    return has(i) ? Formula::scalar(list.at(i)) : Value::makeEmpty();
}

RangeCells Args::cellsAt(int i) const
{
    static const Value none;
    return RangeCells(has(i) ? list.at(i) : none);
}

// Keeps pointers into v, including one to its shared pointer, so v must outlive this object.
RangeCells::RangeCells(const Value &v)
{
    if (v.kind != Value::Range || !v.range)
        return;
    rows = v.range.get();
    payload = &v.range;
    width = rows->isEmpty() ? 0 : rows->first().size();
    for (const QList<Value> &row : std::as_const(*rows)) {
        // Once set to -1, width stays there, since no row size can equal it.
        if (row.size() != width)
            width = -1;
        count += row.size();
    }
    // Rows of 2, 3 and 1 cells give the starts 0, 2, 5 and a count of 6.
    if (width < 0) {
        starts.reserve(size_t(rows->size()));
        qsizetype start = 0;
        for (const QList<Value> &row : std::as_const(*rows)) {
            starts.push_back(start);
            start += row.size();
        }
    }
}

RangeCells RangeCells::orSingle(const Value &v)
{
    if (v.kind == Value::Range)
        return RangeCells(v);
    RangeCells cells;
    cells.one = &v;
    cells.count = 1;
    return cells;
}

// Requires 0 <= k < size(); nothing is checked here. With starts 0, 2, 5, k = 4 finds 5 as the
// first greater start, so it reads row 1, cell 2. An empty row shares its start with the next row,
// and upper_bound passes over it to the row that holds the cell.
const Value &RangeCells::at(qsizetype k) const
{
    if (one)
        return *one;
    if (width > 0)
        return rows->at(k / width).at(k % width);
    // Rows of unequal length: the last row starting at or before k holds it.
    const qsizetype r = std::upper_bound(starts.cbegin(), starts.cend(), k) - starts.cbegin() - 1;
    return rows->at(r).at(k - starts[size_t(r)]);
}

const Value &RangeCells::atOrEmpty(qsizetype k) const
{
    static const Value empty = Value::makeEmpty();
    return k < count ? at(k) : empty;
}

// An empty row has no first cell: its result is the next row's start, or size(), so callers test
// for emptiness before reading there.
qsizetype RangeCells::rowStart(qsizetype r) const
{
    if (!rows || r >= rows->size())
        return count;
    return width >= 0 ? r * width : starts[size_t(r)];
}

const QString &RangeCells::folded(qsizetype k) const
{
    // The choice between the pass's store and own texts is made on the first call and then kept. A
    // single value has no payload and uses its own.
    if (!shared && ownTexts.empty()) {
        if (FoldedRanges *store = payload ? foldedRanges() : nullptr)
            shared = store->entryFor(*payload, count);
        if (!shared) {
            ownTexts.resize(size_t(count));
            ownMade.resize(size_t(count));
        }
    }
    std::vector<QString> &texts = shared ? shared->texts : ownTexts;
    std::vector<bool> &made = shared ? shared->made : ownMade;
    // A separate flag is needed because an empty text is a valid folded result.
    if (!made[size_t(k)]) {
        texts[size_t(k)] = foldedText(at(k));
        made[size_t(k)] = true;
    }
    return texts[size_t(k)];
}

} // namespace fn

namespace {
// Bit values, tested with &, so an entry can combine them.
enum Flags { Plain = 0, SeesErrors = 1, Unlisted = 2 };
} // namespace

struct FunctionEntry {
    fn::Impl impl;
    int minArgs;
    int flags;
};

// The table is built once and never changed, so the returned pointers stay valid. Names must match
// exactly, case included; an unknown one gives null.
const FunctionEntry *functionEntry(const QString &name)
{
    static const QHash<QString, FunctionEntry> table = {
#define VADIDE_TABLE_ENTRY(name, minArgs, impl, flags, arguments, summary) \
    {QStringLiteral(name), {&fn::impl, minArgs, flags}},
        VADIDE_FUNCTION_TABLE(VADIDE_TABLE_ENTRY)
#undef VADIDE_TABLE_ENTRY
    };
    const auto entry = table.constFind(name);
    return entry == table.cend() ? nullptr : &*entry;
}

bool seesErrors(const FunctionEntry *entry)
{
    return entry && (entry->flags & SeesErrors);
}

const QList<Formula::Function> &Formula::functions()
{
    static const QList<Function> offered = [] {
        QList<Function> all{
#define VADIDE_OFFERED_ENTRY(name, minArgs, impl, flags, arguments, summary) \
    {QStringLiteral(name), QStringLiteral(arguments), QStringLiteral(summary), (flags & Unlisted) == 0},
            VADIDE_FUNCTION_TABLE(VADIDE_OFFERED_ENTRY)
#undef VADIDE_OFFERED_ENTRY
        };
        all.removeIf([](const Function &f) { return !f.offered; });
        std::sort(all.begin(), all.end(), [](const Function &a, const Function &b) { return a.name < b.name; });
        return all;
    }();
    return offered;
}

bool Formula::isFunction(const QString &name)
{
    return functionEntry(name) != nullptr;
}

// Implementations read required arguments through at(), which has no bounds check, so the count
// must be tested before the call. Arguments beyond the minimum are passed on uncounted.
Formula::Value callEntry(const FunctionEntry *entry, QList<Formula::Value> &args)
{
    if (!entry)
        return fn::errV(Formula::Error::name());
    // A call short of its required arguments (the insert-function dialog writes calls without
    // any) has nothing to work on. An unknown name wins over it, and an error argument wins over
    // both: evalCall answers with that error before calling.
    if (args.size() < entry->minArgs)
        return fn::errV(Formula::Error::value());
    return entry->impl(fn::Args(args));
}

Formula::Value Formula::callFn(const QString &name, QList<Value> &args)
{
    return callEntry(functionEntry(name), args);
}

QList<double> Formula::flatNums(const QList<Value> &args)
{
    QList<double> nums;
    fn::eachNumber(args, [&nums](double x) { nums.append(x); });
    return nums;
}

// The first pass only counts, so the list is allocated once: a 2 by 3 range and a single number
// reserve 7 places. A range without cells adds nothing.
QList<Formula::Value> Formula::flatAll(const QList<Value> &args)
{
    QList<Value> all;
    qsizetype total = 0;
    for (const Value &arg : args) {
        for (const auto &row : fn::rowsOf(arg))
            total += row.size();
        total += arg.kind == Value::Range ? 0 : 1;
    }
    all.reserve(total);
    for (const Value &arg : args) {
        if (arg.kind == Value::Range) {
            for (const auto &row : fn::rowsOf(arg))
                all.append(row);
        } else {
            all.append(arg);
        }
    }
    return all;
}
