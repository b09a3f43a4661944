// Logical functions: IF, IFS, IFERROR, IFNA, AND, OR, XOR, NOT, TRUE, FALSE, SWITCH, CHOOSE and
// NA. Every argument has been evaluated before the call, so IF cannot spare its caller an error
// in the branch it does not take; only IFERROR and IFNA ever receive an error argument.
#include "table.h"

namespace fn {
namespace {

int countTrue(const Args &a)
{
    int n = 0;
    eachValue(a.all(), [&n](const Value &v) { n += Formula::toBool(v) ? 1 : 0; });
    return n;
}

} // namespace

Value ifThen(const Args &a)
{
    if (Formula::toBool(a.argAt(0)))
        return a.count() >= 2 ? a.argAt(1) : boolV(true);
    return a.count() >= 3 ? a.argAt(2) : boolV(false);
}

Value ifs(const Args &a)
{
    // A trailing condition without a value is never tested.
    for (int k = 1; k < a.count(); k += 2)
        if (Formula::toBool(Formula::scalar(a.at(k - 1))))
            return Formula::scalar(a.at(k));
    return errV(Error::na());
}

Value ifError(const Args &a)
{
    const Value v = Formula::scalar(a.at(0));
    return v.kind == Value::Err ? a.argAt(1) : v;
}

Value ifNa(const Args &a)
{
    const Value v = Formula::scalar(a.at(0));
    return isNaError(v) ? a.argAt(1) : v;
}

// AND and OR decide on the first deciding value; an empty cell in a range counts as false.
Value logicalAnd(const Args &a)
{
    bool all = true;
    eachValue(a.all(), [&all](const Value &v) { all = all && Formula::toBool(v); });
    return boolV(all);
}

Value logicalOr(const Args &a)
{
    bool any = false;
    eachValue(a.all(), [&any](const Value &v) { any = any || Formula::toBool(v); });
    return boolV(any);
}

Value logicalXor(const Args &a)
{
    return boolV(countTrue(a) % 2 == 1);
}

Value logicalNot(const Args &a)
{
    return boolV(!Formula::toBool(a.argAt(0)));
}

Value trueValue(const Args &)
{
    return boolV(true);
}

Value falseValue(const Args &)
{
    return boolV(false);
}

// With an even argument count the last argument is the default. Cases compare by their texts,
// ignoring case, so the number 1 matches the text 1.
Value switchCase(const Args &a)
{
    const int n = a.count();
    const QString key = foldedText(a.argAt(0));
    for (int k = 2; k < n; k += 2)
        if (foldedText(Formula::scalar(a.at(k - 1))) == key)
            return Formula::scalar(a.at(k));
    return n % 2 == 0 ? Formula::scalar(a.at(n - 1)) : errV(Error::na());
}

Value choose(const Args &a)
{
    const int i = a.wholeAt(0);
    if (i > 0 && i < a.count())
        return Formula::scalar(a.at(i));
    return errV(Error::value());
}

Value na(const Args &)
{
    return errV(Error::na());
}

} // namespace fn
