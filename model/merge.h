// Two devices' edits of one workbook brought together: a three-way merge of workbook content
// against the version both started from. A cell is the unit of a change: two sides that changed
// different cells, or made the same change, merge without a question; a cell both changed
// differently is a conflict. Sheets are merged as the same sheet wherever each side moved it: by
// name, or as renamed; one side's added sheets join, one side's deleted sheets go unless the other
// side changed them, which is a conflict. Everything else in the content (keys anywhere) merges
// key by key down to its values in the same way.
#pragma once

#include <QJsonObject>
#include <QStringList>

namespace Merge {

struct Result {
    QJsonObject content;
    // What both sides changed differently: the first sheet's cells by key ("B2"), a cell of
    // another sheet as "Sheet2!B2", a sheet deleted on one side and changed on the other as
    // "the sheet Sheet2", anything else by its place in the content.
    QStringList conflicts;
};

// Where both sides changed a thing differently, the result takes mine when preferMine, theirs
// otherwise; the conflicts are listed either way.
Result threeWay(const QJsonObject &base, const QJsonObject &mine, const QJsonObject &theirs, bool preferMine);

} // namespace Merge
