// Writes sheets as a minimal .ods file that other spreadsheet programs open: the media type
// first and uncompressed, the manifest, the content with its automatic styles, and the styles.
#pragma once

#include "sheetlist.h"

#include <QByteArray>

class Losses;

namespace OdsWriter {
QByteArray write(const QList<SheetList::Sheet> &sheets, Losses &losses);
}
