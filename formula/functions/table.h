// The one table of the function library: every name a formula can call, the fewest arguments a
// call of it needs, and the function that answers it. callFn dispatches through it and the
// families' functions are declared from it, so adding a function is one row here plus its body in
// its family's file. A call with fewer arguments than its row asks for answers "#VALUE!" before
// the function runs, so a body may read its required arguments without checking for them.
#pragma once

#include "args.h"

#define VADIDE_FUNCTION_TABLE(ROW) \
    /* aggregates and math (math.cpp) */ \
    ROW("SUM", 0, sum) \
    ROW("AVERAGE", 0, average) \
    ROW("COUNT", 0, count) \
    ROW("COUNTA", 0, countA) \
    ROW("COUNTBLANK", 0, countBlank) \
    ROW("MAX", 0, max) \
    ROW("MIN", 0, min) \
    ROW("PRODUCT", 0, product) \
    ROW("MEDIAN", 0, median) \
    ROW("STDEV", 0, stdev) \
    ROW("VAR", 0, var) \
    ROW("SUMPRODUCT", 0, sumProduct) \
    ROW("ROUND", 0, round) \
    ROW("ROUNDUP", 0, roundUp) \
    ROW("ROUNDDOWN", 0, roundDown) \
    ROW("INT", 0, intFloor) \
    ROW("TRUNC", 0, trunc) \
    ROW("MOD", 0, mod) \
    ROW("POWER", 0, power) \
    ROW("SQRT", 0, sqrt) \
    ROW("ABS", 0, abs) \
    ROW("SIGN", 0, sign) \
    ROW("EXP", 0, exp) \
    ROW("LN", 0, ln) \
    ROW("LOG", 0, log) \
    ROW("LOG10", 0, log10) \
    ROW("CEILING", 0, ceiling) \
    ROW("FLOOR", 0, floor) \
    ROW("PI", 0, pi) \
    /* criteria and conditional aggregates (criteria.cpp) */ \
    ROW("SUMIF", 1, sumIf) \
    ROW("COUNTIF", 1, countIf) \
    ROW("AVERAGEIF", 1, averageIf) \
    ROW("SUMIFS", 1, sumIfs) \
    ROW("COUNTIFS", 1, countIfs) \
    /* logical (logical.cpp) */ \
    ROW("IF", 0, ifThen) \
    ROW("IFS", 0, ifs) \
    ROW("IFERROR", 1, ifError) \
    ROW("IFNA", 1, ifNa) \
    ROW("AND", 0, logicalAnd) \
    ROW("OR", 0, logicalOr) \
    ROW("XOR", 0, logicalXor) \
    ROW("NOT", 0, logicalNot) \
    ROW("TRUE", 0, trueValue) \
    ROW("FALSE", 0, falseValue) \
    ROW("SWITCH", 1, switchCase) \
    ROW("CHOOSE", 0, choose) \
    ROW("NA", 0, na) \
    /* lookup and reference (lookup.cpp) */ \
    ROW("VLOOKUP", 2, vlookup) \
    ROW("HLOOKUP", 2, hlookup) \
    ROW("INDEX", 1, index) \
    ROW("MATCH", 2, match) \
    ROW("ROWS", 1, rows) \
    ROW("COLUMNS", 1, columns) \
    /* text (text.cpp) */ \
    ROW("CONCAT", 0, concat) \
    ROW("CONCATENATE", 0, concat) \
    ROW("TEXTJOIN", 0, textJoin) \
    ROW("LEFT", 0, left) \
    ROW("RIGHT", 0, right) \
    ROW("MID", 0, mid) \
    ROW("LEN", 0, len) \
    ROW("UPPER", 0, upper) \
    ROW("LOWER", 0, lower) \
    ROW("PROPER", 0, proper) \
    ROW("TRIM", 0, trim) \
    ROW("REPT", 0, rept) \
    ROW("SUBSTITUTE", 0, substitute) \
    ROW("REPLACE", 0, replace) \
    ROW("FIND", 0, find) \
    ROW("SEARCH", 0, search) \
    ROW("EXACT", 0, exact) \
    ROW("VALUE", 0, value) \
    ROW("NUMBERVALUE", 0, value) \
    ROW("CHAR", 0, charOf) \
    ROW("CODE", 0, code) \
    ROW("TEXT", 0, text) \
    /* dates (dates.cpp) */ \
    ROW("TODAY", 0, today) \
    ROW("NOW", 0, today) \
    ROW("DATE", 0, date) \
    ROW("YEAR", 0, year) \
    ROW("MONTH", 0, month) \
    ROW("DAY", 0, day) \
    ROW("WEEKDAY", 0, weekday) \
    ROW("DAYS", 0, days) \
    ROW("EDATE", 0, edate) \
    ROW("DATEDIF", 0, dateDif) \
    /* information (info.cpp) */ \
    ROW("ISBLANK", 1, isBlank) \
    ROW("ISNUMBER", 1, isNumber) \
    ROW("ISTEXT", 1, isText) \
    ROW("ISLOGICAL", 1, isLogical) \
    ROW("ISERROR", 1, isError) \
    ROW("ISERR", 1, isErr) \
    ROW("ISNA", 1, isNa) \
    ROW("N", 1, n)

namespace fn {

using Impl = Value (*)(const Args &);

#define VADIDE_DECLARE_FUNCTION(name, minArgs, impl) Value impl(const Args &);
VADIDE_FUNCTION_TABLE(VADIDE_DECLARE_FUNCTION)
#undef VADIDE_DECLARE_FUNCTION

} // namespace fn
