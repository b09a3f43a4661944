// The one table of the function library: every name a formula can call and the function that
// answers it. callFn dispatches through it and the families' functions are declared from it, so
// adding a function is one row here plus its body in its family's file.
#pragma once

#include "args.h"

#define VADIDE_FUNCTION_TABLE(ROW) \
    /* aggregates and math (math.cpp) */ \
    ROW("SUM", sum) \
    ROW("AVERAGE", average) \
    ROW("COUNT", count) \
    ROW("COUNTA", countA) \
    ROW("COUNTBLANK", countBlank) \
    ROW("MAX", max) \
    ROW("MIN", min) \
    ROW("PRODUCT", product) \
    ROW("MEDIAN", median) \
    ROW("STDEV", stdev) \
    ROW("VAR", var) \
    ROW("SUMPRODUCT", sumProduct) \
    ROW("ROUND", round) \
    ROW("ROUNDUP", roundUp) \
    ROW("ROUNDDOWN", roundDown) \
    ROW("INT", intFloor) \
    ROW("TRUNC", trunc) \
    ROW("MOD", mod) \
    ROW("POWER", power) \
    ROW("SQRT", sqrt) \
    ROW("ABS", abs) \
    ROW("SIGN", sign) \
    ROW("EXP", exp) \
    ROW("LN", ln) \
    ROW("LOG", log) \
    ROW("LOG10", log10) \
    ROW("CEILING", ceiling) \
    ROW("FLOOR", floor) \
    ROW("PI", pi) \
    /* criteria and conditional aggregates (criteria.cpp) */ \
    ROW("SUMIF", sumIf) \
    ROW("COUNTIF", countIf) \
    ROW("AVERAGEIF", averageIf) \
    ROW("SUMIFS", sumIfs) \
    ROW("COUNTIFS", countIfs) \
    /* logical (logical.cpp) */ \
    ROW("IF", ifThen) \
    ROW("IFS", ifs) \
    ROW("IFERROR", ifError) \
    ROW("IFNA", ifNa) \
    ROW("AND", logicalAnd) \
    ROW("OR", logicalOr) \
    ROW("XOR", logicalXor) \
    ROW("NOT", logicalNot) \
    ROW("TRUE", trueValue) \
    ROW("FALSE", falseValue) \
    ROW("SWITCH", switchCase) \
    ROW("CHOOSE", choose) \
    ROW("NA", na) \
    /* lookup and reference (lookup.cpp) */ \
    ROW("VLOOKUP", vlookup) \
    ROW("HLOOKUP", hlookup) \
    ROW("INDEX", index) \
    ROW("MATCH", match) \
    ROW("ROWS", rows) \
    ROW("COLUMNS", columns) \
    /* text (text.cpp) */ \
    ROW("CONCAT", concat) \
    ROW("CONCATENATE", concat) \
    ROW("TEXTJOIN", textJoin) \
    ROW("LEFT", left) \
    ROW("RIGHT", right) \
    ROW("MID", mid) \
    ROW("LEN", len) \
    ROW("UPPER", upper) \
    ROW("LOWER", lower) \
    ROW("PROPER", proper) \
    ROW("TRIM", trim) \
    ROW("REPT", rept) \
    ROW("SUBSTITUTE", substitute) \
    ROW("REPLACE", replace) \
    ROW("FIND", find) \
    ROW("SEARCH", search) \
    ROW("EXACT", exact) \
    ROW("VALUE", value) \
    ROW("NUMBERVALUE", value) \
    ROW("CHAR", charOf) \
    ROW("CODE", code) \
    ROW("TEXT", text) \
    /* dates (dates.cpp) */ \
    ROW("TODAY", today) \
    ROW("NOW", today) \
    ROW("DATE", date) \
    ROW("YEAR", year) \
    ROW("MONTH", month) \
    ROW("DAY", day) \
    ROW("WEEKDAY", weekday) \
    ROW("DAYS", days) \
    ROW("EDATE", edate) \
    ROW("DATEDIF", dateDif) \
    /* information (info.cpp) */ \
    ROW("ISBLANK", isBlank) \
    ROW("ISNUMBER", isNumber) \
    ROW("ISTEXT", isText) \
    ROW("ISLOGICAL", isLogical) \
    ROW("ISERROR", isError) \
    ROW("ISERR", isErr) \
    ROW("ISNA", isNa) \
    ROW("N", n)

namespace fn {

using Impl = Value (*)(const Args &);

#define VADIDE_DECLARE_FUNCTION(name, impl) Value impl(const Args &);
VADIDE_FUNCTION_TABLE(VADIDE_DECLARE_FUNCTION)
#undef VADIDE_DECLARE_FUNCTION

} // namespace fn
