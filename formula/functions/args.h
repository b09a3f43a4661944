// The argument helpers every family of the function library reads its arguments through, the
// whole-number rule, and the bound on the length of text results. Internal to formula/functions.
#pragma once

#include "formula/formula.h"
#include "formula/formula_p.h"

#include <optional>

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

// Whether v is the error "#N/A", the one error that ISNA and IFNA single out.
inline bool isNaError(const Value &v)
{
    return v.kind == Value::Err && v.text == Error::na();
}

// The rows of a Range value; none for any other value or a range without a payload.
const Rows &rowsOf(const Value &v);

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
    // The cells of a range argument, row by row; nothing for any other or a missing argument.
    QList<Value> cellsAt(int i) const;

    const QList<Value> &all() const { return list; }
    QList<Value> from(int i) const { return list.mid(i); }

private:
    const QList<Value> &list;
};

} // namespace fn
