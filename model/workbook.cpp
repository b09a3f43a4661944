// The workbook content: each sheet taken apart into what this program shows and the rest, and put
// together again. Reading is lenient where nothing is lost by it (a "v" of any JSON type becomes
// text) and strict where leniency would overwrite: a member that is not a cell of the sheet
// ("AB1", a column beyond Z; "A60"; "a1") is never read into one, since writing it back under
// that cell's key would destroy both.
#include "workbook.h"

#include "geometry.h"
#include "numberformat.h"

#include <QJsonArray>
#include <QSet>

namespace Workbook {

namespace {

const QString kSheets = QStringLiteral("sheets");
const QString kCells = QStringLiteral("cells");
const QString kName = QStringLiteral("name");

// The position a member name stands for: one capital letter and a row of the sheet, leading
// zeros allowed; -1 for any other name.
int positionOf(const QString &name)
{
    // The upper bound leaves room for a letter and eleven digits, leading zeros included.
    if (name.size() < 2 || name.size() > 12)
        return -1;
    const int col = name.front().unicode() - u'A';
    if (col < 0 || col >= Geometry::kColumns)
        return -1;
    int row = 0;
    for (qsizetype i = 1; i < name.size(); ++i) {
        const int digit = name.at(i).unicode() - u'0';
        if (digit < 0 || digit > 9)
            return -1;
        row = row * 10 + digit;
        // Checked after each digit, so a long run of digits is turned away before row can
        // overflow.
        if (row > Geometry::kRows)
            return -1;
    }
    // Positions count along the rows from zero: "C5" gives 4 * kColumns + 2. Row 0 does not exist,
    // so "A0" is refused.
    return row < 1 ? -1 : (row - 1) * Geometry::kColumns + col;
}

QString cellText(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double:
        // The shortest form that reads back as the same double, so 0.1 becomes "0.1" and not a
        // long run of digits.
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString();
    }
}

// Reads a colour written as # and six hex digits. A value that is not a string gives an empty text
// here and so no colour.
std::optional<quint32> colorOf(const QJsonValue &v)
{
    const QString text = v.toString();
    if (text.size() != 7 || !text.startsWith(QLatin1Char('#')))
        return std::nullopt;
    bool ok = false;
    const quint32 rgb = QStringView(text).mid(1).toUInt(&ok, 16);
    return ok ? std::optional<quint32>(rgb) : std::nullopt;
}

QString colorText(quint32 rgb)
{
    // Padding to six digits keeps the text in the form colorOf accepts: 0xFF becomes "#0000FF".
    return QLatin1Char('#') + QStringLiteral("%1").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

// Column widths as {"B": 120}; none when any member is not a column of the sheet with a
// sensible width, so that the key then stays as it was read.
bool readWidths(const QJsonValue &value, QHash<int, int> &widths)
{
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    // Collected apart from the caller's map, so one bad member leaves that map as it was.
    QHash<int, int> read;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const int col = it.key().size() == 1 ? it.key().front().unicode() - u'A' : -1;
        const double width = it.value().toDouble(-1);
        // A width that is not a number arrives as -1 and fails here. The range is tested before
        // the conversion to int, and fractions such as 120.5 are refused.
        if (col < 0 || col >= Geometry::kColumns || width < 1 || width > 10000 || width != int(width))
            return false;
        read.insert(col, int(width));
    }
    widths = read;
    return true;
}

} // namespace

// Moves what can be read out of cell into the other arguments and leaves the remainder in cell,
// for the caller to keep. Except for text, an argument is set only when its member is readable, so
// the caller must pass in defaults. A "bold" member holding a string, for example, stays in cell
// and style.bold keeps its value.
void takeApart(QJsonObject &cell, QString &text, QString &format, CellStyle &style)
{
    text = cellText(cell.take(Key::value));
    const QJsonValue word = cell.value(Key::format);
    if (word.isString() && NumberFormat::isWord(word.toString())) {
        format = word.toString();
        cell.remove(Key::format);
    }
    for (const auto &[key, flag] : {std::pair<const QString &, bool *>{Key::bold, &style.bold},
                                    {Key::italic, &style.italic},
                                    {Key::underline, &style.underline}}) {
        const QJsonValue v = cell.value(key);
        if (v.isBool()) {
            *flag = v.toBool();
            cell.remove(key);
        }
    }
    for (const auto &[key, colour] :
         {std::pair<const QString &, std::optional<quint32> *>{Key::fill, &style.fill}, {Key::color, &style.color}}) {
        if (const auto rgb = colorOf(cell.value(key))) {
            *colour = rgb;
            cell.remove(key);
        }
    }
}

// The reverse of takeApart. The extra members go in first, so a value set in the program replaces
// an unreadable one kept under the same key. Defaults are not written, and a cell with nothing set
// and no extras comes out as an empty object.
QJsonObject cellObject(const QJsonObject &extra, const QString &text, const QString &format, const CellStyle &style)
{
    QJsonObject cell = extra;
    if (!text.isEmpty())
        cell.insert(Key::value, text);
    if (!format.isEmpty())
        cell.insert(Key::format, format);
    if (style.bold)
        cell.insert(Key::bold, true);
    if (style.italic)
        cell.insert(Key::italic, true);
    if (style.underline)
        cell.insert(Key::underline, true);
    if (style.fill)
        cell.insert(Key::fill, colorText(*style.fill));
    if (style.color)
        cell.insert(Key::color, colorText(*style.color));
    return cell;
}

Data readSheet(const QJsonObject &object, int place)
{
    Data data;
    data.rest = object;
    data.name = data.rest.take(kName).toString();
    // place counts from zero, so a nameless first sheet becomes "Sheet1".
    if (data.name.isEmpty())
        data.name = QStringLiteral("Sheet%1").arg(place + 1);
    const QJsonObject members = object.value(kCells).toObject();
    QJsonObject kept;
    // The name each shown cell was read from: of several names for one cell the last sorted wins
    // (QJsonObject keeps its names sorted), and the others stay as they were.
    QHash<QString, QString> readFrom;
    for (auto it = members.constBegin(); it != members.constEnd(); ++it) {
        const int at = positionOf(it.key());
        if (at < 0 || !it.value().isObject()) {
            kept.insert(it.key(), it.value());
            continue;
        }
        const QString key = cellKey(at / Geometry::kColumns, at % Geometry::kColumns);
        // With both "A01" and "A1" present, "A01" sorts first and is read, then "A1" takes its
        // place and "A01" goes to kept in its original form.
        if (const auto earlier = readFrom.constFind(key); earlier != readFrom.cend())
            kept.insert(*earlier, members.value(*earlier));
        readFrom.insert(key, it.key());
        QJsonObject cell = it.value().toObject();
        QString text;
        QString format;
        CellStyle style;
        takeApart(cell, text, format, style);
        data.cells.insert(key, text);
        // Clears what an earlier name for the same cell left behind; otherwise its format or style
        // would mix with the text of the later one.
        data.formats.remove(key);
        data.styles.remove(key);
        data.extras.remove(key);
        if (!format.isEmpty())
            data.formats.insert(key, format);
        if (!style.isPlain())
            data.styles.insert(key, style);
        if (!cell.isEmpty())
            data.extras.insert(key, cell);
    }
    // Only the members not read as cells go back, so writeSheet can add the shown cells beside
    // them. The key is present after every read, even when the sheet had no cells.
    data.rest.insert(kCells, kept);
    // Widths that could not be read stay in rest and are written back from there.
    if (readWidths(data.rest.value(Key::columnWidths), data.widths))
        data.rest.remove(Key::columnWidths);
    return data;
}

QJsonObject writeSheet(const Data &data)
{
    QJsonObject sheet = data.rest;
    sheet.insert(kName, data.name);
    QJsonObject cells = sheet.value(kCells).toObject();
    // A cell can be in one map and not in the others, such as a filled cell without text, so the
    // keys of all four maps are joined before writing.
    QSet<QString> keys;
    for (const auto *map : {&data.cells, &data.formats})
        for (auto it = map->cbegin(); it != map->cend(); ++it)
            keys.insert(it.key());
    for (auto it = data.styles.cbegin(); it != data.styles.cend(); ++it)
        keys.insert(it.key());
    for (auto it = data.extras.cbegin(); it != data.extras.cend(); ++it)
        keys.insert(it.key());
    for (const QString &key : std::as_const(keys)) {
        const QJsonObject cell = cellObject(data.extras.value(key), data.cells.value(key), data.formats.value(key),
                                            data.styles.value(key));
        // A cell with nothing left to store gets no member at all.
        if (!cell.isEmpty())
            cells.insert(key, cell);
    }
    sheet.insert(kCells, cells);
    // With no widths in data, a member left in rest by readSheet goes out unchanged; otherwise
    // this one replaces it.
    if (!data.widths.isEmpty()) {
        QJsonObject widths;
        for (auto it = data.widths.cbegin(); it != data.widths.cend(); ++it)
            widths.insert(Geometry::columnLetter(it.key()), it.value());
        sheet.insert(Key::columnWidths, widths);
    }
    return sheet;
}

Book read(const QJsonObject &content)
{
    Book book;
    book.rest = content;
    QJsonArray sheets = book.rest.take(kSheets).toArray();
    for (int i = 0; i < sheets.size() && i < kMaxSheets; ++i)
        book.sheets.append(readSheet(sheets.at(i).toObject(), i));
    // A book that was read has at least one sheet, even from empty content.
    if (book.sheets.isEmpty())
        book.sheets.append(readSheet({}, 0));
    // Sheets past the limit go back into rest untouched, and write appends them after the shown
    // ones, so their order holds.
    if (sheets.size() > kMaxSheets) {
        QJsonArray further;
        for (qsizetype i = kMaxSheets; i < sheets.size(); ++i)
            further.append(sheets.at(i));
        book.rest.insert(kSheets, further);
    }
    return book;
}

QJsonObject write(const Book &book)
{
    QJsonObject content = book.rest;
    QJsonArray sheets;
    for (const Data &data : book.sheets)
        sheets.append(writeSheet(data));
    for (const QJsonValue &further : content.value(kSheets).toArray())
        sheets.append(further);
    // Must come after the loop above, which still reads the further sheets from the key that this
    // replaces.
    content.insert(kSheets, sheets);
    return content;
}

QJsonObject write(const Map &cells)
{
    Book book;
    // Reading an empty object supplies the default name and the empty cells member.
    book.sheets.append(readSheet({}, 0));
    book.sheets.first().cells = cells;
    return write(book);
}

QJsonObject empty()
{
    return write(Map());
}

// Tells whether the book holds anything read but not taken into the shown fields, sheets past the
// limit included, since these sit in book.rest.
bool hasHiddenParts(const Book &book)
{
    if (!book.rest.isEmpty())
        return true;
    for (const Data &sheet : book.sheets) {
        if (!sheet.extras.isEmpty())
            return true;
        // An empty cells object does not count, because readSheet puts one into every sheet.
        for (auto it = sheet.rest.constBegin(); it != sheet.rest.constEnd(); ++it)
            if (it.key() != kCells || !it.value().toObject().isEmpty())
                return true;
    }
    return false;
}

QString newSheetName(const QStringList &names)
{
    QSet<QString> taken;
    // Names are compared without regard to case, so "sheet2" also blocks "Sheet2".
    for (const QString &name : names)
        taken.insert(name.toCaseFolded());
    // Starts one past the number of sheets and counts up to a free name: with "Sheet1" and
    // "sheet3", n = 3 is taken and the result is "Sheet4". The list is finite, so the loop ends.
    for (qsizetype n = names.size() + 1;; ++n) {
        const QString name = QStringLiteral("Sheet%1").arg(n);
        if (!taken.contains(name.toCaseFolded()))
            return name;
    }
}

} // namespace Workbook
