/*
 * Converts single cell properties between the workbook's raw texts and pixels and the forms
 * spreadsheet files use, and collects what a reader finds. Conversions that can fail return
 * nothing instead of a substitute value. On reading, SheetFill bounds and stores each cell and
 * reports what is dropped to the shared Losses, whose notes readResult() finally joins with the
 * sheets.
 */
#include "cellvalues.h"

#include "losses.h"

#include "formula/formula.h"
#include "model/geometry.h"
#include "model/valuekind.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace CellValues {

namespace {
constexpr double kPixelsPerCharacter = 7;
constexpr double kPixelsPerInch = 96;
// The widths the workbook format takes (model/workbook.cpp reads 1 to 10000).
constexpr int kMinWidth = 1;
constexpr int kMaxWidth = 10000;

std::optional<int> width(double pixels)
{
    // NaN would pass both range comparisons below, as each is false for it, and reach the int
    // conversion, which is undefined for it.
    if (!std::isfinite(pixels))
        return std::nullopt;
    const double rounded = std::round(pixels);
    if (rounded < kMinWidth || rounded > kMaxWidth)
        return std::nullopt;
    return int(rounded);
}
} // namespace

Kind kindOf(const QString &raw)
{
    if (raw.isEmpty())
        return Kind::Empty;
    if (raw.startsWith(QLatin1Char('=')))
        return Kind::Formula;
    // The global kindOf() needs the "::", since the function of the same name in this namespace
    // hides it.
    switch (::kindOf(raw)) {
    case ValueKind::Number:
        // Spaces around a number would be lost in a file's number; such a text stays text.
        return raw.trimmed() == raw ? Kind::Number : Kind::Text;
    case ValueKind::Truth:
        return Kind::Truth;
    case ValueKind::Error:
        return Kind::Error;
    case ValueKind::Text:
        break;
    }
    return Kind::Text;
}

double numberOf(const QString &raw)
{
    return raw.toDouble();
}

QString numberText(double x)
{
    return QString::number(x, 'g', QLocale::FloatingPointShortest);
}

std::optional<QString> numberText(QStringView fileText)
{
    bool ok = false;
    const double x = fileText.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(x))
        return std::nullopt;
    return numberText(x);
}

// The first ten characters are the date, then "T" and eight characters of time; anything after
// those is not read. "2024-03-15T12:00:00" gives 45366 + 43200000 / 86400000 = 45366.5.
std::optional<double> serialOf(QStringView isoDate)
{
    const QString text = isoDate.trimmed().toString();
    const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    double serial = Formula::toSerial(date);
    if (text.size() > 10) {
        const QTime time = QTime::fromString(text.mid(11, 8), Qt::ISODate);
        if (text.at(10) != QLatin1Char('T') || !time.isValid())
            return std::nullopt;
        serial += time.msecsSinceStartOfDay() / 86400000.0;
    }
    return serial;
}

QString isoDateOf(double serial)
{
    // floor() keeps the time of day positive for serials below zero too: -0.25 is day -1 and 0.75
    // of a day, 18:00.
    const double day = std::floor(serial);
    const QDate date = Formula::fromSerial(day);
    const int seconds = int(std::round((serial - day) * 86400));
    // Rounding can reach a full day: 45366.999999 gives 86400 seconds, which QTime would wrap to
    // midnight of the same day. The date moves on by one instead, and a midnight is written
    // without a time.
    if (seconds == 0 || seconds >= 86400)
        return date.addDays(seconds >= 86400 ? 1 : 0).toString(Qt::ISODate);
    return date.toString(Qt::ISODate) + QLatin1Char('T') + QTime(0, 0).addSecs(seconds).toString(Qt::ISODate);
}

std::optional<int> pixelsOfCharacters(double characters)
{
    return width(characters * kPixelsPerCharacter);
}

// Two decimals are enough to get the same pixels back: 100 / 7 is written as 14.29, and 14.29 * 7
// = 100.03 rounds to 100.
double charactersOf(int pixels)
{
    return std::round(pixels / kPixelsPerCharacter * 100) / 100;
}

std::optional<int> pixelsOfLength(QStringView length)
{
    static const std::pair<const char *, double> kUnits[] = {
        {"in", kPixelsPerInch},      {"cm", kPixelsPerInch / 2.54}, {"mm", kPixelsPerInch / 25.4},
        {"pt", kPixelsPerInch / 72}, {"pc", kPixelsPerInch / 6},    {"px", 1}};
    for (const auto &[unit, pixels] : kUnits) {
        if (length.endsWith(QLatin1String(unit))) {
            bool ok = false;
            // Each unit in the table has two letters, hence chopped(2). "2.54cm" gives 96 pixels;
            // a bare unit or an unlisted one gives nothing.
            const double value = length.chopped(2).toDouble(&ok);
            return ok ? width(value * pixels) : std::nullopt;
        }
    }
    return std::nullopt;
}

QString lengthOf(int pixels)
{
    return QString::number(pixels / kPixelsPerInch, 'f', 4) + QStringLiteral("in");
}

QString formulaRead(const FormulaSyntax::Reading &reading, Losses &losses)
{
    if (reading.outcome == FormulaSyntax::Outcome::UnknownFunction)
        losses.add(Losses::UnknownFunctions);
    else if (reading.outcome == FormulaSyntax::Outcome::Unread)
        losses.add(Losses::UnreadFormulas);
    return reading.raw;
}

// An error outranks an empty sheet list, and notes accompany only a file that could be read.
SheetFiles::Read readResult(const QList<SheetList::Sheet> &sheets, const Losses &losses, const QString &error,
                            const QString &type, const QString &noSheet)
{
    SheetFiles::Read result;
    if (!error.isEmpty())
        result.error = QStringLiteral("This %1 file cannot be read: %2.").arg(type, error);
    else if (sheets.isEmpty())
        result.error = QStringLiteral("This %1 file holds no %2.").arg(type, noSheet);
    else
        result.content = SheetList::join(sheets);
    if (result.error.isEmpty())
        result.notes = losses.notes();
    return result;
}

// Takes 64-bit positions so that a file's large row and column numbers are tested before put()
// narrows them to int.
bool SheetFill::inside(qint64 row, qint64 col)
{
    return row >= 0 && row < Geometry::kRows && col >= 0 && col < Geometry::kColumns;
}

// Outside the sheet, only a cell with text counts as left out. Inside, an empty text, empty format
// or plain style writes no key, so an earlier value for that cell stays.
void SheetFill::put(qint64 row, qint64 col, const QString &raw, const QString &format, const CellStyle &style)
{
    if (!inside(row, col)) {
        if (!raw.isEmpty())
            leaveOut(1);
        return;
    }
    const QString key = cellKey(int(row), int(col));
    Workbook::Data &data = sheet;
    if (!raw.isEmpty()) {
        if (raw.size() > Geometry::kMaxCellText)
            losses.add(Losses::LongTexts);
        data.cells.insert(key, raw.left(Geometry::kMaxCellText));
    }
    if (!format.isEmpty())
        data.formats.insert(key, format);
    if (!style.isPlain())
        data.styles.insert(key, style);
}

void SheetFill::leaveOut(qint64 count)
{
    losses.add(Losses::CellsOutside, count);
}

// A column outside the sheet is passed over without counting a loss. The pixels are stored as
// given, so callers bring a width already within range.
void SheetFill::setWidth(qint64 col, int pixels)
{
    if (col >= 0 && col < Geometry::kColumns)
        sheet.widths.insert(int(col), pixels);
}

} // namespace CellValues
