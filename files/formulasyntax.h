// Formulas between this program's syntax and the two file formats': .xlsx's A1 syntax (no "=",
// "_xlfn." before newer functions) and .ods's OpenFormula ("of:=", references in brackets as
// [.A1], [$Sheet2.A1:.B2], ";" between arguments). Both directions go through one list of tokens,
// so a reference, a string or a name is read and written the same way everywhere.
// Invariant: a formula is either translated whole or kept as written, never half-translated; and
// a formula is written to a file only when it is well-formed there (a file program would refuse
// or "repair" anything else).
#pragma once

#include <QString>

#include <optional>

namespace FormulaSyntax {
enum class Outcome {
    Translated,
    UnknownFunction, // translated, but it calls a function the engine does not have
    Unread // syntax this program lacks (arrays, names, other workbooks...): kept as written
};

struct Reading {
    QString raw; // this program's raw text, "=" first
    Outcome outcome = Outcome::Translated;
};

Reading fromXlsx(const QString &formula);
Reading fromOds(const QString &formula);

// A raw text that starts with "=" in a file's syntax, or nothing when it is not a well-formed
// formula there.
std::optional<QString> toXlsx(const QString &raw);
std::optional<QString> toOds(const QString &raw);
} // namespace FormulaSyntax
