// The workbook content stored as a document's "content": {"sheets":[{"name":"Sheet1","cells":
// {"A1":{"v":"12"}}}]}. Widget-free so the command-line tool reads workbooks the same way.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>

namespace Workbook {
// The cell map written as workbook content; empty texts are left out.
QJsonObject write(const QHash<QString, QString> &cells);

// The content of a new, empty workbook.
QJsonObject empty();

// The cells of the first sheet, keyed by canonical cell key (the sheet's rows and columns).
QHash<QString, QString> read(const QJsonObject &content);
}
