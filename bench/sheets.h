// The benchmark sheets: cell maps of the full 50 x 26 sheet shaped like the workloads recompute
// must stay fast on (dense arithmetic, running totals, chains, lookups, a cumulative column,
// text, and a cycle-heavy column).
#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace BenchSheets {
using Map = QHash<QString, QString>;

struct Sheet {
    const char *name;
    Map cells;
    bool cyclic = false;
    // A cell whose shown text proves the sheet was computed, not cut short.
    QString probeKey;
    QString probeShown;
};

QList<Sheet> all();

}
