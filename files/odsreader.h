// Reads an .ods file (OpenDocument spreadsheet) into the workbook content: the tables in order,
// each cell's value or formula, number formats, styles and column widths.
#pragma once

#include "sheetfiles.h"

namespace OdsReader {
SheetFiles::Read read(const QByteArray &bytes);
}
