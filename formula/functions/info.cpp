// Information functions: ISBLANK, ISNUMBER, ISTEXT, ISLOGICAL, ISERROR, ISERR, ISNA and N. Each
// looks at its argument's top-left cell. Only the three error tests ever receive an error; for
// the others the evaluator has already answered with it.
#include "table.h"

namespace fn {
namespace {

// f applied to the argument under test, which the function table makes every call pass.
template<typename F>
Value inspect(const Args &a, F f)
{
    return f(Formula::scalar(a.at(0)));
}

template<typename Test>
Value test(const Args &a, Test t)
{
    return inspect(a, [&t](const Value &v) { return boolV(t(v)); });
}

} // namespace

Value isBlank(const Args &a)
{
    return test(a, [](const Value &v) { return v.kind == Value::Empty; });
}

Value isNumber(const Args &a)
{
    return test(a, [](const Value &v) { return v.kind == Value::Num || Formula::isNumV(v); });
}

// An empty text is text; a text that reads as a number is not.
Value isText(const Args &a)
{
    return test(a, [](const Value &v) { return v.kind == Value::Str && !Formula::isNumV(v); });
}

Value isLogical(const Args &a)
{
    return test(a, [](const Value &v) { return v.kind == Value::Bool; });
}

Value isError(const Args &a)
{
    return test(a, [](const Value &v) { return v.kind == Value::Err; });
}

Value isErr(const Args &a)
{
    return test(a, [](const Value &v) { return v.kind == Value::Err && !isNaError(v); });
}

Value isNa(const Args &a)
{
    return test(a, isNaError);
}

Value n(const Args &a)
{
    return inspect(a, [](const Value &v) { return numV(Formula::toNum(v)); });
}

} // namespace fn
