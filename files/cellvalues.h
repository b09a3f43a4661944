// What readers and writers of both formats share about a cell: how a raw text is stored (a number,
// a truth value, an error or text), numbers and dates as text, column widths in each format's
// unit, and how a reader puts a cell into a sheet. Invariant: a reader writes a sheet only
// through put(), so every cell outside A1:Z50 and every text cut is counted as a loss.
#pragma once

#include "formulasyntax.h"
#include "sheetfiles.h"
#include "sheetlist.h"

#include "model/cellstyle.h"

#include <QString>

#include <optional>

class Losses;

namespace CellValues {
// A raw text as a file stores it. Formula: starts with "=" (text() is the raw text).
enum class Kind { Empty, Formula, Number, Truth, Error, Text };
Kind kindOf(const QString &raw);
// The number a raw text of Kind::Number holds.
double numberOf(const QString &raw);
// A number read from a file as this program writes it: the shortest text that reads back exactly.
QString numberText(double x);
// The file's text of a number, as numberText() writes it; nothing when it is no finite number.
std::optional<QString> numberText(QStringView fileText);

// Dates as serial numbers (days since 1899-12-30, a fraction for the time of day) and as the
// ISO 8601 texts of .ods ("2024-03-15" or "2024-03-15T12:00:00").
std::optional<double> serialOf(QStringView isoDate);
QString isoDateOf(double serial);

// Column widths: this program's pixels from and to .xlsx's characters (of a 7-pixel digit) and
// .ods's lengths ("1.4583in", "3.5cm", ...), at 96 pixels to the inch. Nothing for widths that
// are no sensible column width.
std::optional<int> pixelsOfCharacters(double characters);
double charactersOf(int pixels);
std::optional<int> pixelsOfLength(QStringView length);
QString lengthOf(int pixels);

// The raw text a formula read from a file becomes, counting what could not be translated.
QString formulaRead(const FormulaSyntax::Reading &reading, Losses &losses);

// What a reader gives: the sheets read and the notes, or why it could not read the file (error,
// or no sheet at all). type names the file type (".xlsx"), noSheet what it lacks.
SheetFiles::Read readResult(const QList<SheetList::Sheet> &sheets, const Losses &losses, const QString &error,
                            const QString &type, const QString &noSheet);

// A reader's writes into a sheet. Content outside A1:Z50 is counted as left out, not kept.
class SheetFill {
public:
    SheetFill(SheetList::Sheet &sheet, Losses &losses) : sheet(sheet), losses(losses) {}
    static bool inside(qint64 row, qint64 col);
    // Text, format word (empty for none) and style of one cell.
    void put(qint64 row, qint64 col, const QString &raw, const QString &format, const CellStyle &style);
    void setWidth(qint64 col, int pixels);
    // Content of count cells that lie outside the sheet.
    void leaveOut(qint64 count);

private:
    SheetList::Sheet &sheet;
    Losses &losses;
};
} // namespace CellValues
