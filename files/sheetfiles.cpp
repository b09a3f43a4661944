// The entry point: the kind from the name, the file read whole within the size limit (so that the
// bytes checked are the bytes parsed), the reader or writer of that kind, and writes that replace
// a file only once it is complete.
#include "sheetfiles.h"

#include "losses.h"
#include "odsreader.h"
#include "odswriter.h"
#include "package.h"
#include "sheetlist.h"
#include "xlsxreader.h"
#include "xlsxwriter.h"

#include "model/csv.h"
#include "model/sheetmodel.h"
#include "model/workbook.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <climits>

namespace SheetFiles {

namespace {
const QString kSheets = QStringLiteral("sheets");

// A leading ':' would make QFile look among the program's resources instead of on disk.
QString diskPath(const QString &path)
{
    return path.startsWith(QLatin1Char(':')) ? QStringLiteral("./") + path : path;
}

QString tooLarge()
{
    return QStringLiteral("The file is larger than %1 MiB, more than a workbook of this program can hold.")
        .arg(Limits::kMaxFileSize >> 20);
}

Read readCsv(const QByteArray &bytes)
{
    Read result;
    Workbook::Map cells;
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly | QIODevice::Text);
    Csv::importInto(device, cells);
    result.content = Workbook::write(cells);
    // What Import CSV passes over: rows past the sheet's last and fields past its last column.
    device.seek(0);
    Losses losses;
    const QList<QStringList> rows = Csv::readRows(device, INT_MAX);
    for (qsizetype row = 0; row < rows.size(); ++row)
        for (qsizetype col = 0; col < rows[row].size(); ++col)
            if ((row >= Geometry::kRows || col >= Geometry::kColumns) && !rows[row][col].trimmed().isEmpty())
                losses.add(Losses::CellsOutside);
    result.notes = losses.notes();
    return result;
}

Read readWorkbook(const QByteArray &bytes)
{
    Read result;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        result.error =
            QStringLiteral("invalid JSON: %1 at offset %2").arg(parseError.errorString()).arg(parseError.offset);
    else if (!doc.isObject())
        result.error = QStringLiteral("invalid JSON: workbook content must be an object");
    else
        result.content = doc.object();
    return result;
}

// The shown values of one sheet, as Export CSV writes them. The sheet is moved first, since the
// model shows the first sheet; the others stay for its formulas to read.
Written writeCsv(const QString &path, const QJsonObject &content, int sheet)
{
    QJsonObject shown = content;
    QJsonArray sheets = content.value(kSheets).toArray();
    if (sheet > 0 && sheet < sheets.size()) {
        sheets.prepend(sheets.takeAt(sheet));
        shown.insert(kSheets, sheets);
    }
    SheetModel model;
    model.open(shown);
    const Csv::Saved saved = Csv::save(path, model.shownArea(model.usedArea()));
    Written written;
    if (!saved.ok())
        written.error = QStringLiteral("cannot write file: ") + saved.error;
    return written;
}
} // namespace

Kind kindOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("csv"))
        return Kind::Csv;
    if (suffix == QLatin1String("xlsx"))
        return Kind::Xlsx;
    if (suffix == QLatin1String("ods"))
        return Kind::Ods;
    if (suffix == QLatin1String("json"))
        return Kind::Workbook;
    return Kind::Unknown;
}

Read read(const QString &path)
{
    return read(path, SheetFiles::kindOf(path));
}

Read read(const QString &path, Kind kind)
{
    Read result;
    if (kind == Kind::Unknown) {
        result.error = QStringLiteral("Only .xlsx, .ods, .csv and .json files can be opened.");
        return result;
    }
    QFile file(diskPath(path));
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("cannot read file: ") + file.errorString();
        return result;
    }
    if (file.size() > Limits::kMaxFileSize) {
        result.error = tooLarge();
        return result;
    }
    // One byte past the limit tells a file that grew since its size was asked.
    const QByteArray bytes = file.read(Limits::kMaxFileSize + 1);
    if (file.error() != QFileDevice::NoError) {
        result.error = QStringLiteral("cannot read file: ") + file.errorString();
        return result;
    }
    return readBytes(bytes, kind);
}

Read readBytes(const QByteArray &bytes, Kind kind)
{
    if (bytes.size() > Limits::kMaxFileSize)
        return {QJsonObject(), {}, tooLarge()};
    switch (kind) {
    case Kind::Csv:
        return readCsv(bytes);
    case Kind::Xlsx:
        return XlsxReader::read(bytes);
    case Kind::Ods:
        return OdsReader::read(bytes);
    case Kind::Workbook:
        return readWorkbook(bytes);
    case Kind::Unknown:
        break;
    }
    return {QJsonObject(), {}, QStringLiteral("Only .xlsx, .ods, .csv and .json files can be opened.")};
}

Written write(const QString &path, const QJsonObject &content, int sheet)
{
    return write(path, SheetFiles::kindOf(path), content, sheet);
}

Written write(const QString &path, Kind kind, const QJsonObject &content, int sheet)
{
    if (kind == Kind::Csv)
        return writeCsv(diskPath(path), content, sheet);
    Written written;
    const QByteArray bytes = writeBytes(kind, content, written);
    if (!written.ok())
        return written;
    QSaveFile file(diskPath(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        written.error = QStringLiteral("cannot write file: ") + file.errorString();
    return written;
}

QByteArray writeBytes(Kind kind, const QJsonObject &content, Written &written)
{
    Losses losses;
    const QList<SheetList::Sheet> sheets = SheetList::split(content, losses);
    QByteArray bytes;
    switch (kind) {
    case Kind::Xlsx:
        bytes = XlsxWriter::write(sheets, losses);
        break;
    case Kind::Ods:
        bytes = OdsWriter::write(sheets, losses);
        break;
    case Kind::Workbook:
        bytes = QJsonDocument(content).toJson(QJsonDocument::Compact);
        break;
    case Kind::Csv:
    case Kind::Unknown:
        written.error = QStringLiteral("Only .xlsx, .ods, .csv and .json files can be written.");
        return QByteArray();
    }
    if (bytes.isEmpty())
        written.error = QStringLiteral("the file could not be put together (zip archive failed)");
    if (kind != Kind::Workbook)
        written.notes = losses.notes();
    return bytes;
}

} // namespace SheetFiles
