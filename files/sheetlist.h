// The workbook content as a list of sheets, each taken apart by the model's own reading of the
// workbook format (Workbook::read), and put together again the same way; and the sheet names a
// file format allows. Invariant: a sheet's keys are read and written only through model/workbook.h,
// so the files layer names no key of the format itself.
#pragma once

#include "model/workbook.h"

#include <QList>
#include <QString>

class Losses;

namespace SheetList {
// The most sheets a workbook holds; a file's further sheets are left out.
constexpr int kMaxSheets = 26;

using Sheet = Workbook::Data;

// Every sheet of the content, in order; an unnamed sheet is called "SheetN" after its place.
// Cells outside A1:Z50 (which the model keeps in rest) count as left out.
QList<Sheet> split(const QJsonObject &content, Losses &losses);
// The content of these sheets.
QJsonObject join(const QList<Sheet> &sheets);

// A cell of a sheet that holds a text, a format or a style.
struct Place {
    int row = 0;
    int col = 0;
    QString key;
};
// Those cells in row-major order.
QList<Place> usedPlaces(const Workbook::Data &data);

// Names for the sheets that a format with these rules accepts, in order: characters it forbids
// replaced by "_", cut to maxLength, never empty or starting or ending with a quote, and unique
// without regard to case. Each name changed counts as a loss.
QStringList allowedNames(const QList<Sheet> &sheets, const QString &forbidden, int maxLength, Losses &losses);
// The formula with references to each sheet whose name allowedNames() changed rewritten to the
// new name.
QString renamedIn(QString raw, const QList<Sheet> &sheets, const QStringList &names);
} // namespace SheetList
