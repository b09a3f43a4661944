/*
 * Takes workbook content apart into sheets and puts it together again through Workbook::read() and
 * Workbook::write(), and fits sheet names to the rules of a file format. The functions share no
 * state: losses go to the Losses passed in, and sheets travel as a list whose order matters.
 * allowedNames() gives one name per sheet at the same index, and renamedIn() pairs old and new
 * names by that index, so both need the same list.
 */
#include "sheetlist.h"

#include "losses.h"

#include "formula/refmoves.h"
#include "model/geometry.h"

#include <QJsonArray>
#include <QSet>

namespace SheetList {

namespace {
const QString kCells = QStringLiteral("cells");
} // namespace

QList<Sheet> split(const QJsonObject &content, Losses &losses)
{
    const QList<Sheet> sheets = Workbook::read(content).sheets;
    for (const Sheet &sheet : sheets)
        losses.add(Losses::CellsOutside, sheet.rest.value(kCells).toObject().size());
    return sheets;
}

QJsonObject join(const QList<Sheet> &sheets)
{
    Workbook::Book book;
    for (const Sheet &sheet : sheets) {
        // The leftovers in rest are cleared on the copy, so they do not reach Workbook::write()
        // and the caller's sheets stay as they were.
        book.sheets.append(sheet);
        book.sheets.last().rest = QJsonObject();
    }
    return Workbook::write(book);
}

QList<Place> usedPlaces(const Workbook::Data &data)
{
    QList<Place> places;
    for (int row = 0; row < Geometry::kRows; ++row) {
        for (int col = 0; col < Geometry::kColumns; ++col) {
            const QString key = cellKey(row, col);
            if (!data.cells.value(key).isEmpty() || data.formats.contains(key) || data.styles.contains(key))
                places.append({row, col, key});
        }
    }
    return places;
}

QStringList allowedNames(const QList<Sheet> &sheets, const QString &forbidden, int maxLength, Losses &losses)
{
    QStringList names;
    QSet<QString> taken;
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        QString name = sheets[i].name;
        for (QChar &c : name)
            if (forbidden.contains(c) || c.unicode() < 0x20)
                c = QLatin1Char('_');
        // Cut before the quotes go, since the cut itself can leave a quote at the end.
        name = name.left(maxLength);
        while (name.startsWith(QLatin1Char('\'')))
            name.remove(0, 1);
        while (name.endsWith(QLatin1Char('\'')))
            name.chop(1);
        if (name.trimmed().isEmpty())
            name = QStringLiteral("Sheet%1").arg(i + 1);
        // A clash is settled by a number at the end, cut so that the name stays within the length.
        const QString base = name;
        for (int n = 2; taken.contains(name.toCaseFolded()); ++n) {
            // The suffix " (2)" takes 4 characters, so with a maxLength of 31 the base keeps at
            // most 27.
            const QString suffix = QStringLiteral(" (%1)").arg(n);
            name = base.left(maxLength - suffix.size()) + suffix;
        }
        taken.insert(name.toCaseFolded());
        if (name != sheets[i].name)
            losses.add(Losses::RenamedSheets);
        names << name;
    }
    return names;
}

QString renamedIn(QString raw, const QList<Sheet> &sheets, const QStringList &names)
{
    if (!raw.startsWith(QLatin1Char('=')))
        return raw;
    // Through a placeholder no sheet has, so that a name given to one sheet that another had
    // before is not renamed twice.
    for (qsizetype i = 0; i < sheets.size(); ++i)
        if (sheets[i].name != names[i])
            raw = RefMoves::sheetRenamed(raw, sheets[i].name, QStringLiteral("\x01%1").arg(i));
    // Take "a/b" and "a_b", now "a_b" and "a_b (2)": renamed directly, a reference to the first
    // would end as "a_b (2)".
    for (qsizetype i = 0; i < sheets.size(); ++i)
        if (sheets[i].name != names[i])
            raw = RefMoves::sheetRenamed(raw, QStringLiteral("\x01%1").arg(i), names[i]);
    return raw;
}

} // namespace SheetList
