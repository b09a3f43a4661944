/*
 * Writes a block of cells to the clipboard in two forms at once and reads back the richer one
 * present. put() stores the shown texts as plain text and the cells as JSON under the program's
 * own type; read() takes the JSON when it holds an array of cells and otherwise decodes the text.
 * The keys below are shared by both, so the two functions must change together.
 */
#include "sheetclipboard.h"

#include "model/clipboardtext.h"
#include "model/workbook.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>

namespace {
const QString kRow = QStringLiteral("row");
const QString kColumn = QStringLiteral("column");
const QString kCells = QStringLiteral("cells");
const QString kCut = QStringLiteral("cut");
} // namespace

void SheetClipboard::put(const QList<QStringList> &shown, const Rearrange::Block &block, const QString &cut)
{
    QJsonArray rows;
    for (const QList<Rearrange::Cell> &line : block.rows) {
        QJsonArray cells;
        for (const Rearrange::Cell &cell : line)
            cells.append(Workbook::cellObject({}, cell.text, cell.format, cell.style));
        rows.append(cells);
    }
    // The origin is a point with the column as x and the row as y; read() puts them back in that
    // order.
    QJsonObject own{{kRow, block.origin.y()}, {kColumn, block.origin.x()}, {kCells, rows}};
    if (!cut.isEmpty())
        own.insert(kCut, cut);
    auto *data = new QMimeData;
    data->setText(ClipboardText::encode(shown));
    data->setData(QString::fromLatin1(kMimeType), QJsonDocument(own).toJson(QJsonDocument::Compact));
    // The clipboard takes ownership of the data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

SheetClipboard::Contents SheetClipboard::read()
{
    Contents contents;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return contents;
    const QString own = QString::fromLatin1(kMimeType);
    // Data that doesn't parse gives an empty object, which has no array of cells, so reading falls
    // through to the plain text.
    const QJsonObject json = data->hasFormat(own) ? QJsonDocument::fromJson(data->data(own)).object() : QJsonObject();
    if (json.value(kCells).isArray()) {
        Rearrange::Block block;
        block.origin = QPoint(json.value(kColumn).toInt(), json.value(kRow).toInt());
        const QJsonArray rows = json.value(kCells).toArray();
        for (const QJsonValue &row : rows) {
            QList<Rearrange::Cell> line;
            const QJsonArray cells = row.toArray();
            for (const QJsonValue &value : cells) {
                QJsonObject object = value.toObject();
                Rearrange::Cell cell;
                Workbook::takeApart(object, cell.text, cell.format, cell.style);
                line << cell;
            }
            block.rows << line;
        }
        contents.block = block;
        // A copy has no such key, and a missing value reads as an empty string.
        contents.cut = json.value(kCut).toString();
        return contents;
    }
    contents.texts = ClipboardText::decode(data->text());
    return contents;
}
