// The benchmark sheets: cell maps of the full sheet shaped like the workloads recompute
// must stay fast on (dense arithmetic, running totals, chains, lookups, a cumulative column,
// text, whole-grid chains in both reading directions, a criteria table, and a cycle-heavy column).
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <utility>

class SheetModel;

namespace BenchSheets {
using Map = QHash<QString, QString>;

struct Sheet {
    Sheet(const char *name, Map cells, bool cyclic, QString probeKey, QString probeShown)
        : name(name), cells(std::move(cells)), cyclic(cyclic), probeKey(std::move(probeKey)),
          probeShown(std::move(probeShown))
    {
    }

    const char *name;
    Map cells;
    bool cyclic = false;
    // A cell whose shown text proves the sheet was computed, not cut short.
    QString probeKey;
    QString probeShown;
    // One cell near the top of the data and two texts for it: an edit benchmark writes them in
    // turn, so every edit changes the sheet.
    QString editKey;
    QString editTexts[2];
    // The cells as a stored workbook, written once: opening the sheet reads it as opening a
    // document does, and writing it is no part of what a benchmark times.
    QJsonObject stored;
};

QList<Sheet> all();

// Opens the sheet's cells in the model as a document.
void load(SheetModel &model, const Sheet &sheet);
// The probe cell's shown text as of the model's last recompute.
QString probe(const SheetModel &model, const Sheet &sheet);
// Writes the sheet's edit cell with its text number `turn % 2`, as the user's edit would.
void edit(SheetModel &model, const Sheet &sheet, int turn);
// Recomputes every position, whatever the model knows about what changed.
void recomputeAll(SheetModel &model);

// The sheet as "Sheet1" of a workbook whose second sheet, "Reader", reads each position of the
// first in the same place, so an edit of the first reaches as far on the second.
QJsonObject withReader(const Sheet &sheet);
// The probe cell's shown text as the second sheet of withReader shows it.
QString readerProbe(const SheetModel &model, const Sheet &sheet);

// A workbook of 26 dense sheets, "Month 1" to "Month 26", each one's A1 one more than the A1
// of the sheet before, so the last sheet's values depend on all the others.
QJsonObject twentySixSheets();
// The last sheet's A1 as shown, and what it must show.
QString twentySixProbe(const SheetModel &model);
inline const QString kTwentySixProbe = QStringLiteral("26");

}
