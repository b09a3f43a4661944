// Reads an .xlsx file (Office Open XML spreadsheet) into the workbook content: the workbook's
// sheets in order, each cell's value or formula, number formats, styles and column widths.
#pragma once

#include "sheetfiles.h"

namespace XlsxReader {
SheetFiles::Read read(const QByteArray &bytes);
}
