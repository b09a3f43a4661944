// The one table of the function library: every name a formula can call, the fewest arguments a
// call of it needs, the function that answers it, how it treats errors, and what the sheet tells
// a user of it (its arguments and one line on what it does). callFn dispatches through it, the
// families' functions are declared from it, and the insert-function dialog, the ribbon and the
// completion of names list from it, so adding a function is one row here plus its body in its
// family's file. A call with fewer arguments than its row asks for answers "#VALUE!" before the
// function runs, so a body may read its required arguments without checking for them.
//
// Flags: Plain; SeesErrors, for a function that receives error arguments instead of answering
// with the first of them (IFERROR and the IS... tests); Unlisted, for a name the library accepts
// but does not offer.
#pragma once

#include "args.h"

// The table is a macro that takes another macro: a user passes its own ROW and gets it expanded
// once per row, picking the columns it needs. A minimum of 0 leaves missing arguments to the body,
// even where the argument text shows no brackets: MID("abc", 2) reaches mid, which reads the count
// as 0 and gives the empty text, and LOG(100) sees fewer than two arguments and takes base 10,
// giving 2. Each line but the last must end in a backslash, and notes between rows must be block
// comments, since a // comment would run on through the joined lines and swallow the remaining
// rows.
#define VADIDE_FUNCTION_TABLE(ROW) \
    /* aggregates and math (math.cpp) */ \
    ROW("SUM", 0, sum, Plain, "number1, [number2], ...", "Adds all the numbers.") \
    ROW("AVERAGE", 0, average, Plain, "number1, [number2], ...", "The arithmetic mean of the numbers.") \
    ROW("COUNT", 0, count, Plain, "value1, [value2], ...", "Counts the values that are numbers.") \
    ROW("COUNTA", 0, countA, Plain, "value1, [value2], ...", "Counts the values that are not empty.") \
    ROW("COUNTBLANK", 0, countBlank, Plain, "range", "Counts the empty cells of a range.") \
    ROW("MAX", 0, max, Plain, "number1, [number2], ...", "The largest of the numbers.") \
    ROW("MIN", 0, min, Plain, "number1, [number2], ...", "The smallest of the numbers.") \
    ROW("PRODUCT", 0, product, Plain, "number1, [number2], ...", "Multiplies all the numbers.") \
    ROW("MEDIAN", 0, median, Plain, "number1, [number2], ...", "The middle value of the numbers.") \
    ROW("STDEV", 0, stdev, Plain, "number1, [number2], ...", "The standard deviation of a sample.") \
    ROW("VAR", 0, var, Plain, "number1, [number2], ...", "The variance of a sample.") \
    ROW("SUMPRODUCT", 0, sumProduct, Plain, "array1, [array2], ...", \
        "Multiplies matching cells of the ranges and adds the products.") \
    ROW("ROUND", 0, round, Plain, "number, digits", "Rounds a number to so many decimal places.") \
    ROW("ROUNDUP", 0, roundUp, Plain, "number, digits", "Rounds a number away from zero.") \
    ROW("ROUNDDOWN", 0, roundDown, Plain, "number, digits", "Rounds a number toward zero.") \
    ROW("INT", 0, intFloor, Plain, "number", "Rounds a number down to a whole number.") \
    ROW("TRUNC", 0, trunc, Plain, "number, [digits]", "Cuts a number to so many decimal places.") \
    ROW("MOD", 0, mod, Plain, "number, divisor", "The remainder of a division.") \
    ROW("POWER", 0, power, Plain, "number, power", "A number raised to a power.") \
    ROW("SQRT", 0, sqrt, Plain, "number", "The square root of a number.") \
    ROW("ABS", 0, abs, Plain, "number", "The number without its sign.") \
    ROW("SIGN", 0, sign, Plain, "number", "1, 0 or -1 by the sign of a number.") \
    ROW("EXP", 0, exp, Plain, "number", "e raised to the power of a number.") \
    ROW("LN", 0, ln, Plain, "number", "The natural logarithm of a number.") \
    ROW("LOG", 0, log, Plain, "number, [base]", "The logarithm of a number to a base (10 unless given).") \
    ROW("LOG10", 0, log10, Plain, "number", "The base-10 logarithm of a number.") \
    ROW("CEILING", 0, ceiling, Plain, "number, [significance]", "Rounds a number up to a multiple of significance.") \
    ROW("FLOOR", 0, floor, Plain, "number, [significance]", "Rounds a number down to a multiple of significance.") \
    ROW("PI", 0, pi, Plain, "", "The number pi.") \
    /* criteria and conditional aggregates (criteria.cpp) */ \
    ROW("SUMIF", 1, sumIf, Plain, "range, criterion, [sum_range]", "Adds the cells that meet a criterion.") \
    ROW("COUNTIF", 1, countIf, Plain, "range, criterion", "Counts the cells that meet a criterion.") \
    ROW("AVERAGEIF", 1, averageIf, Plain, "range, criterion, [average_range]", \
        "The mean of the cells that meet a criterion.") \
    ROW("SUMIFS", 1, sumIfs, Plain, "sum_range, range1, criterion1, ...", "Adds the cells that meet every criterion.") \
    ROW("COUNTIFS", 1, countIfs, Plain, "range1, criterion1, ...", "Counts the rows that meet every criterion.") \
    /* logical (logical.cpp) */ \
    ROW("IF", 0, ifThen, Plain, "test, [if_true], [if_false]", \
        "One value when a test is true, another when it is false.") \
    ROW("IFS", 0, ifs, Plain, "test1, value1, [test2, value2], ...", "The value of the first test that is true.") \
    ROW("IFERROR", 1, ifError, SeesErrors, "value, if_error", "A value, or another when it is an error.") \
    ROW("IFNA", 1, ifNa, SeesErrors, "value, if_na", "A value, or another when it is #N/A.") \
    ROW("AND", 0, logicalAnd, Plain, "logical1, [logical2], ...", "TRUE when every argument is true.") \
    ROW("OR", 0, logicalOr, Plain, "logical1, [logical2], ...", "TRUE when any argument is true.") \
    ROW("XOR", 0, logicalXor, Plain, "logical1, [logical2], ...", "TRUE when an odd number of arguments are true.") \
    ROW("NOT", 0, logicalNot, Plain, "logical", "The opposite truth value.") \
    ROW("TRUE", 0, trueValue, Plain, "", "The truth value TRUE.") \
    ROW("FALSE", 0, falseValue, Plain, "", "The truth value FALSE.") \
    ROW("SWITCH", 1, switchCase, Plain, "expression, value1, result1, ..., [default]", \
        "The result paired with the first value that matches.") \
    ROW("CHOOSE", 0, choose, Plain, "index, value1, [value2], ...", "The value at a position in the list.") \
    ROW("NA", 0, na, Plain, "", "The error #N/A.") \
    /* lookup and reference (lookup.cpp) */ \
    ROW("VLOOKUP", 2, vlookup, Plain, "lookup, table, column, [approximate]", \
        "Finds a value in a table's first column and returns a cell of its row.") \
    ROW("HLOOKUP", 2, hlookup, Plain, "lookup, table, row, [approximate]", \
        "Finds a value in a table's first row and returns a cell of its column.") \
    ROW("INDEX", 1, index, Plain, "range, row, [column]", "The cell at a row and column of a range.") \
    ROW("MATCH", 2, match, Plain, "lookup, range, [match_type]", "The position of a value in a range.") \
    ROW("ROWS", 1, rows, Plain, "range", "The number of rows of a range.") \
    ROW("COLUMNS", 1, columns, Plain, "range", "The number of columns of a range.") \
    /* text (text.cpp) */ \
    ROW("CONCAT", 0, concat, Plain, "text1, [text2], ...", "Joins texts.") \
    ROW("CONCATENATE", 0, concat, Plain, "text1, [text2], ...", "Joins texts.") \
    ROW("TEXTJOIN", 0, textJoin, Plain, "delimiter, ignore_empty, text1, ...", \
        "Joins texts with a delimiter between them.") \
    ROW("LEFT", 0, left, Plain, "text, [count]", "The first characters of a text.") \
    ROW("RIGHT", 0, right, Plain, "text, [count]", "The last characters of a text.") \
    ROW("MID", 0, mid, Plain, "text, start, count", "Characters from the middle of a text.") \
    ROW("LEN", 0, len, Plain, "text", "The number of characters of a text.") \
    ROW("UPPER", 0, upper, Plain, "text", "A text in capitals.") \
    ROW("LOWER", 0, lower, Plain, "text", "A text in small letters.") \
    ROW("PROPER", 0, proper, Plain, "text", "A text with each word capitalised.") \
    ROW("TRIM", 0, trim, Plain, "text", "A text without extra spaces.") \
    ROW("REPT", 0, rept, Plain, "text, times", "A text repeated.") \
    ROW("SUBSTITUTE", 0, substitute, Plain, "text, old, new, [instance]", "Replaces old text with new text.") \
    ROW("REPLACE", 0, replace, Plain, "text, start, count, new", "Replaces characters at a position.") \
    ROW("FIND", 0, find, Plain, "find, within, [start]", "The position of a text in another (case-sensitive).") \
    ROW("SEARCH", 0, search, Plain, "find, within, [start]", \
        "The position of a text in another (ignoring case, with wildcards).") \
    ROW("EXACT", 0, exact, Plain, "text1, text2", "TRUE when two texts are the same, case included.") \
    ROW("VALUE", 0, value, Plain, "text", "The number a text stands for.") \
    ROW("NUMBERVALUE", 0, value, Plain, "text", "The number a text stands for.") \
    ROW("CHAR", 0, charOf, Plain, "number", "The character with a code.") \
    ROW("CODE", 0, code, Plain, "text", "The code of a text's first character.") \
    ROW("TEXT", 0, text, Plain, "value, format", "A number written in a format.") \
    /* dates (dates.cpp) */ \
    ROW("TODAY", 0, today, Plain, "", "Today's date.") \
    ROW("NOW", 0, today, Plain, "", "Today's date.") \
    ROW("DATE", 0, date, Plain, "year, month, day", "The date of a year, month and day.") \
    ROW("YEAR", 0, year, Plain, "date", "The year of a date.") \
    ROW("MONTH", 0, month, Plain, "date", "The month of a date.") \
    ROW("DAY", 0, day, Plain, "date", "The day of the month of a date.") \
    ROW("WEEKDAY", 0, weekday, Plain, "date, [type]", "The day of the week of a date.") \
    ROW("DAYS", 0, days, Plain, "end, start", "The number of days between two dates.") \
    ROW("EDATE", 0, edate, Plain, "start, months", "The date so many months later.") \
    ROW("DATEDIF", 0, dateDif, Plain, "start, end, unit", "The time between two dates in years, months or days.") \
    /* information (info.cpp) */ \
    ROW("ISBLANK", 1, isBlank, Plain, "value", "TRUE when the value is empty.") \
    ROW("ISNUMBER", 1, isNumber, Plain, "value", "TRUE when the value is a number.") \
    ROW("ISTEXT", 1, isText, Plain, "value", "TRUE when the value is a text.") \
    ROW("ISLOGICAL", 1, isLogical, Plain, "value", "TRUE when the value is a truth value.") \
    ROW("ISERROR", 1, isError, SeesErrors, "value", "TRUE when the value is any error.") \
    ROW("ISERR", 1, isErr, SeesErrors, "value", "TRUE when the value is an error other than #N/A.") \
    ROW("ISNA", 1, isNa, SeesErrors, "value", "TRUE when the value is #N/A.") \
    ROW("N", 1, n, Unlisted, "value", "The value as a number.")

namespace fn {

using Impl = Value (*)(const Args &);

// The parameters stand in the column order of the rows, so a new column has to be added here and
// in every other macro handed to the table. Only impl is used; the other columns are dropped
// during preprocessing, which is why Plain, SeesErrors and Unlisted need no definition for this
// expansion. The semicolon belongs to the macro because the rows follow one another without
// separators. The macro is undefined right after its one use, so it does not leak into the files
// that include this header.
#define VADIDE_DECLARE_FUNCTION(name, minArgs, impl, flags, arguments, summary) Value impl(const Args &);
// The SUM row becomes "Value sum(const Args &);", the signature that Impl points to. Rows may
// share a function, as CONCAT and CONCATENATE share concat: the declaration is then repeated,
// which C++ allows, while the body is still defined once. The expansion must stay inside fn,
// because names such as floor, log, sqrt and abs also belong to the C library. Within fn those
// plain names find these functions first, so a body that wants the library one writes std::floor.
// A body must be defined in fn itself, outside the unnamed namespace, or it would be a different
// function from the one declared here.
VADIDE_FUNCTION_TABLE(VADIDE_DECLARE_FUNCTION)
#undef VADIDE_DECLARE_FUNCTION

} // namespace fn
