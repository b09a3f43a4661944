// The workbook content stored as a document's "content": {"sheets":[{"name":"Sheet1","cells":
// {"A1":{"v":"12"}}}]}. Widget-free so the command-line tool reads workbooks the same way.
//
// Every reader of the format takes a cell's "v" and a sheet's "name". This program also writes,
// beside them, the keys below, which such readers pass over: a number format, the cell's style,
// and on the sheet object the widths of columns a user resized. Everything else a document holds
// (cells outside A1:Z50, other keys on cells, on sheets and at the top level, sheets beyond
// kMaxSheets) is kept as it was read and written back unchanged, so no other client's work is lost
// by a save here.
#pragma once

#include "cellstyle.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

namespace Workbook {

using Map = QHash<QString, QString>;

// The keys this program writes beside "v".
namespace Key {
inline const QString value = QStringLiteral("v");
inline const QString format = QStringLiteral("format");
inline const QString bold = QStringLiteral("bold");
inline const QString italic = QStringLiteral("italic");
inline const QString underline = QStringLiteral("underline");
inline const QString fill = QStringLiteral("fill");
inline const QString color = QStringLiteral("color");
inline const QString columnWidths = QStringLiteral("columnWidths");
} // namespace Key

// The sheets a workbook shows; further ones are kept unread, and counted as hidden parts.
constexpr int kMaxSheets = 256;

// One sheet, taken apart.
struct Data {
    QString name;
    Map cells; // cell key -> raw text
    Map formats; // cell key -> number format word
    QHash<QString, CellStyle> styles; // only cells whose style is not plain
    QHash<QString, QJsonObject> extras; // the keys of a shown cell's object that this program does not read
    QHash<int, int> widths; // column -> width in pixels, for columns a user resized
    // The sheet's object without its name and what is taken apart above: its other keys, and
    // under "cells" the members that are no cell of the sheet.
    QJsonObject rest;
};

// The whole content: its sheets, and the rest of it.
struct Book {
    QList<Data> sheets; // in order; never empty once read
    // The content without the sheets above: its other keys, and under "sheets" the ones past
    // kMaxSheets.
    QJsonObject rest;
};

// The sheet object's cells whose member names are cell keys of the sheet ("A1" to "Z50", leading
// zeros allowed); of several names for one cell the last sorted wins. A member whose name is no
// such key, whose value is not an object or that loses to another name stays in rest. A sheet
// without a name is called "SheetN", N its place from 1.
Data readSheet(const QJsonObject &sheet, int place);
QJsonObject writeSheet(const Data &data);
// Every sheet of the content; a content without sheets reads as one empty "Sheet1".
Book read(const QJsonObject &content);
// The content again, with the sheets as book holds them now.
QJsonObject write(const Book &book);
// A workbook of one sheet holding these texts alone.
QJsonObject write(const Map &cells);

// The content of a new, empty workbook.
QJsonObject empty();

// One cell object: extra's keys with this program's beside them.
QJsonObject cellObject(const QJsonObject &extra, const QString &text, const QString &format, const CellStyle &style);
// Takes this program's keys out of a cell object into text, format and style, leaving in it only
// what another client put there (and a key whose value this program cannot read).
void takeApart(QJsonObject &cell, QString &text, QString &format, CellStyle &style);

// Whether the content holds something this program does not show: other cells, other keys
// anywhere, sheets past kMaxSheets.
bool hasHiddenParts(const Book &book);

// The name of a new sheet beside sheets of these names: "SheetN" for the first N past their count
// that none of them has, without regard to case.
QString newSheetName(const QStringList &names);

} // namespace Workbook
