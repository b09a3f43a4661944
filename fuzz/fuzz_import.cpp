// Arbitrary bytes as a CSV file and as workbook content, through the sheet model that reads them
// into its cell map. Checks, besides crashes and leaks, that what reading yields survives writing
// and reading again unchanged, and that a CSV import stays within the sheet's rows and columns.
#include "model/csv.h"
#include "model/sheetmodel.h"
#include "model/workbook.h"

#include <QBuffer>
#include <QJsonDocument>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

bool isSheetKey(const QString &key)
{
    if (key.size() < 2 || key.front() < QLatin1Char('A') || key.front() > QLatin1Char('Z'))
        return false;
    bool ok = false;
    const int row = key.mid(1).toInt(&ok);
    return ok && row >= 1 && row <= Geometry::kRows && QString::number(row) == key.mid(1);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    (void)Csv::splitLine(QString::fromUtf8(bytes));
    {
        QBuffer device;
        device.setData(bytes);
        device.open(QIODevice::ReadOnly | QIODevice::Text);
        SheetModel model;
        const int rows = model.importCsv(device);
        check(rows >= 0 && rows <= Geometry::kRows, "CSV import read more rows than the sheet has");
        for (auto it = model.cells().cbegin(); it != model.cells().cend(); ++it) {
            check(isSheetKey(it.key()), "CSV import wrote outside the sheet");
            check(!it.value().isEmpty() && it.value() == it.value().trimmed(), "CSV import stored an untrimmed field");
        }
    }

    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    SheetModel model;
    model.open(doc.object());
    QHash<QString, QString> cells = model.cells();
    for (auto it = cells.cbegin(); it != cells.cend(); ++it)
        check(isSheetKey(it.key()), "workbook read a cell outside the sheet");
    cells.removeIf([](QHash<QString, QString>::iterator it) { return it.value().isEmpty(); });
    const QJsonObject written = model.workbook();
    check(Workbook::read(written).sheets.first().cells == cells,
          "workbook content did not survive writing and reading");
    check(Workbook::write(Workbook::read(written)) == written, "a written workbook changed when written again");
    check(!model.hasUnsavedChanges(), "an opened workbook counts as changed");
    return 0;
}
