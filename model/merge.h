// Two devices' edits of one workbook brought together: a three-way merge of workbook content
// against the version both started from. A cell is the unit of a change: two sides that changed
// different cells, or made the same change, merge without a question; a cell both changed
// differently is a conflict. Everything else in the content (other sheets, keys anywhere) merges
// key by key down to its values in the same way.
#pragma once

#include <QJsonObject>
#include <QStringList>

namespace Merge {

struct Result {
    QJsonObject content;
    // What both sides changed differently: the shown sheet's cells by key ("B2"), a cell of
    // another sheet as "Sheet2!B2", anything else by its place in the content.
    QStringList conflicts;
};

// Where both sides changed a thing differently, the result takes mine when preferMine, theirs
// otherwise; the conflicts are listed either way.
Result threeWay(const QJsonObject &base, const QJsonObject &mine, const QJsonObject &theirs, bool preferMine);

} // namespace Merge
