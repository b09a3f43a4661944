// Arbitrary bytes as a CSV file and as workbook content, through the code that reads them into a
// cell map. Checks, besides crashes and leaks, that what reading yields survives writing and
// reading again unchanged, and that a CSV import stays within the sheet's 50 rows and 26 columns.
#include "cloud/workbook.h"
#include "sheet/csv.h"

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
    return ok && row >= 1 && row <= 50 && QString::number(row) == key.mid(1);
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
        QHash<QString, QString> cells;
        const int rows = Csv::importInto(device, cells);
        check(rows >= 0 && rows <= 50, "CSV import read more than 50 rows");
        for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
            check(isSheetKey(it.key()), "CSV import wrote outside the sheet");
            check(!it.value().isEmpty() && it.value() == it.value().trimmed(), "CSV import stored an untrimmed field");
        }
    }

    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    QHash<QString, QString> cells = Workbook::read(doc.object());
    for (auto it = cells.cbegin(); it != cells.cend(); ++it)
        check(isSheetKey(it.key()), "workbook read a cell outside the sheet");
    cells.removeIf([](QHash<QString, QString>::iterator it) { return it.value().isEmpty(); });
    check(Workbook::read(Workbook::write(cells)) == cells, "workbook content did not survive writing and reading");
    return 0;
}
