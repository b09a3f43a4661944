// The argument helpers every family of the function library reads its arguments through, the
// whole-number rule, and the bound on the length of text results. Internal to formula/functions.
#pragma once

#include "formula/formula.h"
#include "formula/formula_p.h"

#include <optional>
#include <vector>

namespace fn {

using Value = Formula::Value;
using Error = Formula::Error;
using Rows = QList<QList<Value>>;

// The longest text a function builds. Functions that can multiply a text (REPT, SUBSTITUTE, the
// joins) compute the length first and answer "#VALUE!" beyond it, so a formula cannot exhaust memory.
constexpr qint64 kMaxText = Bounds::kMaxText;

// Whether a function may build a text of `length` characters: not beyond what the evaluation may
// still build (the evaluation is cut). Asked before building, so a refused text costs nothing.
std::optional<Value> overAllowance(qint64 length);
// The same for a text that multiplies its inputs, which must also stay within kMaxText ("#VALUE!").
std::optional<Value> refusal(qint64 length);

// A position, length, count or date part: truncated toward zero to 32 bits. NaN and numbers
// outside the 32-bit range become INT_MIN, which every caller's fallback then handles.
int wholeNum(double x);

// Positions and counts combine with 32-bit wrap-around, so INT_MIN - 1 is INT_MAX.
int wrapAdd(int a, int b);

Value numV(double x);
Value textV(const QString &s);
Value boolV(bool b);
Value errV(const QString &code);

// The text form under which lookups, SWITCH and criteria compare values: toStr lower-cased, so
// the number 1 equals the text 1 and case does not count.
QString foldedText(const Value &v);

// The rows of a Range value; none for any other value or a range without a payload.
const Rows &rowsOf(const Value &v);

// The cells of a range read in place, row by row, as one list: nothing is copied. The folded
// text of a cell is made on first use and, inside a pass, kept with the range for every later
// call that compares it (FoldedRanges).
class RangeCells {
public:
    // The cells of a Range value; none for any other value or a range without a payload.
    explicit RangeCells(const Value &v);
    // A single value as a list of one; a range as its cells.
    static RangeCells orSingle(const Value &v);

    qsizetype size() const { return count; }
    const Value &at(qsizetype k) const;
    // The cell k, or Empty at or beyond the end.
    const Value &atOrEmpty(qsizetype k) const;
    const QString &folded(qsizetype k) const;
    // The place of row r's first cell in the list; size() for a row past the end.
    qsizetype rowStart(qsizetype r) const;

private:
    RangeCells() = default;

    const Value *one = nullptr; // the single value, when not a range
    const Rows *rows = nullptr;
    const std::shared_ptr<Rows> *payload = nullptr; // the range's, for the pass's store
    qsizetype count = 0;
    qsizetype width = 0; // of every row; -1 when rows differ in length, then `starts` places them
    std::vector<qsizetype> starts;
    mutable FoldedRanges::Entry *shared = nullptr;
    mutable std::vector<QString> ownTexts; // outside a pass, or with the pass's store full
    mutable std::vector<bool> ownMade;
};

// Visits every value of the arguments in place, a range's cells row by row.
template<typename Visit>
void eachValue(const QList<Value> &args, Visit visit)
{
    for (const Value &arg : args) {
        if (arg.kind != Value::Range) {
            visit(arg);
            continue;
        }
        for (const auto &row : rowsOf(arg))
            for (const Value &cell : row)
                visit(cell);
    }
}

// Visits the numbers aggregates count, in place: a Num, or a text that reads as a number. A truth
// value is no number here, not even when written as an argument.
template<typename Visit>
void eachNumber(const QList<Value> &args, Visit visit)
{
    eachValue(args, [&visit](const Value &v) {
        if (v.kind == Value::Num)
            visit(v.num);
        else if (v.kind == Value::Str && Formula::isNumV(v))
            visit(Formula::toNum(v));
    });
}

// Whether v is the error "#N/A", the one error that ISNA and IFNA single out.
inline bool isNaError(const Value &v)
{
    return v.kind == Value::Err && v.text == Error::na();
}

// The argument list of one call. Reading never goes past its end: a missing argument reads as
// Empty (argAt), 0 (numAt) or the empty text (textAt).
class Args {
public:
    explicit Args(const QList<Value> &list) : list(list) {}

    int count() const { return int(list.size()); }
    bool has(int i) const { return i >= 0 && i < list.size(); }
    bool isRangeAt(int i) const { return has(i) && list.at(i).kind == Value::Range; }

    // The argument as written: a range stays a range. Callers check has(i) first.
    const Value &at(int i) const { return list.at(i); }
    // The argument, a range standing for its top-left cell.
    Value argAt(int i) const;
    double numAt(int i) const { return Formula::toNum(argAt(i)); }
    int wholeAt(int i) const { return wholeNum(numAt(i)); }
    QString textAt(int i) const { return Formula::toStr(argAt(i)); }
    // The cells of a range argument, row by row, in place; nothing for any other or a missing
    // argument.
    RangeCells cellsAt(int i) const;

    const QList<Value> &all() const { return list; }
    QList<Value> from(int i) const { return list.mid(i); }

private:
    const QList<Value> &list;
};

} // namespace fn
