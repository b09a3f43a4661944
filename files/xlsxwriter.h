// Writes sheets as a minimal .xlsx file that other spreadsheet programs open: the workbook, one
// part per sheet, the styles and the shared strings, with formulas in the format's syntax.
#pragma once

#include "sheetlist.h"

#include <QByteArray>

class Losses;

namespace XlsxWriter {
QByteArray write(const QList<SheetList::Sheet> &sheets, Losses &losses);
}
